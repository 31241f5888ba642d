// Files naming a Huffman table number out of range: the JPEG library forms
// the table's address from the number before it checks it and refuses the
// file, which a sanitizer inside the library sees. Through the host the
// module must answer as djpeg does on the same file: 69 after the same
// messages, the picture variable unchanged, every block given back. The
// fuzz stage also runs them under the sanitizers as seeds.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

const char *const table_number_files[] = {
    "dht-ac-table-15.jpg",  // DHT defining AC table 15
    "dht-dc-table-96.jpg",  // DHT defining DC table 96
    "scan-dc-table-5.jpg",  // scan naming DC table 5
    "scan-ac-table-6.jpg",  // scan naming AC table 6, after a warning
};

class BadTableNumber : public testing::TestWithParam<const char *> {};

TEST_P(BadTableNumber, FailsAsTheLibraryDoesAndLeavesNothing)
{
    std::string file = std::string(TOLVAN_CORRUPT_FILES) + "/" + GetParam();
    ASSERT_TRUE(file_exists(file));
    reset_test_host();
    const LoadedModule &module = built_module();
    HostVar name = name_variable(file);
    HostVar picture = host_variable_from({1, 2, 3});
    HostVar before = picture;

    EXPECT_EQ(call_load(module, &name, &picture, 0, 0), TOLVAN_LOAD_LIBRARY_FAILED);
    DjpegRun djpeg = run_djpeg(file);
    EXPECT_NE(djpeg.status, 0) << "djpeg decoded " << file;
    EXPECT_EQ(test_host_ledger().printed, djpeg.messages);
    EXPECT_EQ(picture.data, before.data);
    EXPECT_EQ(picture.length, before.length);
    EXPECT_EQ(test_host_ledger().releases, 0u);
    release_host_variable(&picture);
    expect_ledger_balanced();
}

INSTANTIATE_TEST_SUITE_P(Load, BadTableNumber, testing::ValuesIn(table_number_files),
                         [](const testing::TestParamInfo<const char *> &param) {
                             std::string label = param.param;
                             label = label.substr(0, label.find('.'));
                             for (char &c : label) {
                                 c = c == '-' ? '_' : c;
                             }
                             return label;
                         });

} // namespace
