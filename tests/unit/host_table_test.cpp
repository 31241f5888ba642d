// The module-wide host table: every accepted call records the table it was
// given; a call rejected for its signature leaves the one recorded before.
// The entry point is called from the module's code linked into this test,
// so the recorded table can be read back directly. Stays independent of the
// kit for its rejected calls: a wrong count or tag is a call the kit cannot make.
#include <gtest/gtest.h>

#include "host/host_table.h"
#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

uint8_t load_with_table(const std::string &path, HostVar *picture, int table)
{
    LoadedModule linked_module;
    tolvan_module_linked(&linked_module, JpegLoad, JpegSave);
    HostVar name = name_variable(path);
    return call_load(linked_module, &name, picture, 0, 0, table);
}

} // namespace

TEST(HostTable, KeptWhenSignatureIsRejected)
{
    reset_test_host(0);
    reset_test_host(1);
    std::string jpeg = pattern_jpeg("pic", 5, 3);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_with_table(jpeg, &picture, 0), TOLVAN_OK);
    ASSERT_EQ(host_table_current(), test_host_services(0));

    HostVar name = name_variable(jpeg);
    uint32_t no_limit = 0;
    auto value = [](const void *p) { return reinterpret_cast<TolvanValue>(p); };
    EXPECT_EQ(JpegLoad(3, test_host_services(1), ARG_TAG_STRING_REF, value(&name), ARG_TAG_STRING_REF,
                       value(&picture), ARG_TAG_UINT_REF, value(&no_limit), ARG_TAG_UINT_REF, value(&no_limit)),
              TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(host_table_current(), test_host_services(0));
    EXPECT_EQ(JpegLoad(4, test_host_services(1), ARG_TAG_STRING_REF, value(&name), ARG_TAG_STRING_REF,
                       value(&picture), ARG_TAG_UINT_REF, value(&no_limit), ARG_TAG_STRING_REF, value(&no_limit)),
              TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(host_table_current(), test_host_services(0));

    // The next accepted call records its own table, and its messages go
    // there.
    std::string not_jpeg = scratch_dir() + "/not.jpg";
    write_file(not_jpeg, {'G', 'I', 'F', '8'});
    HostVar other{nullptr, 0};
    EXPECT_EQ(load_with_table(not_jpeg, &other, 1), TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_EQ(host_table_current(), test_host_services(1));
    EXPECT_EQ(test_host_ledger(1).printed, "Not a JPEG file: starts with 0x47 0x49\r\n");
    EXPECT_EQ(test_host_ledger(0).printed, "");

    release_host_variable(&picture, 0);
    EXPECT_TRUE(test_host_ledger(0).live.empty());
    EXPECT_TRUE(test_host_ledger(1).live.empty());
}
