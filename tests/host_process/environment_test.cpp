// The module reads no configuration of any kind: the library is built
// without its environment variable (JPEGMEM, read by its memory manager
// unless NO_GETENV is defined), so a JPEGMEM in the host's environment
// changes nothing. With it read, JPEGMEM=1 (1000 bytes) makes the library
// want backing store, which it does not have: 69 "Backing store not
// supported".
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/reference.h"
#include "support/test_host.h"

namespace {

void set_environment(const char *name, const char *value)
{
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

} // namespace

TEST(Environment, JpegmemHasNoEffect)
{
    const LoadedModule &module = built_module();
    std::string jpeg = sample_path("testimg.jpg");
    HostVar name = name_variable(jpeg);
    reset_test_host(0);
    HostVar alone{nullptr, 0};
    ASSERT_EQ(call_load(module, &name, &alone, 0, 0), TOLVAN_OK);
    const std::vector<uint8_t> want(static_cast<uint8_t *>(alone.data),
                                    static_cast<uint8_t *>(alone.data) + alone.length);
    release_host_variable(&alone);

    for (const char *setting : {"1", "1M", "0"}) {
        SCOPED_TRACE(std::string("JPEGMEM=") + setting);
        set_environment("JPEGMEM", setting);
        reset_test_host(0);
        HostVar picture{nullptr, 0};
        EXPECT_EQ(call_load(module, &name, &picture, 0, 0), TOLVAN_OK);
        EXPECT_EQ(test_host_ledger(0).printed, "");
        if (picture.data != nullptr) {
            EXPECT_TRUE(std::vector<uint8_t>(static_cast<uint8_t *>(picture.data),
                                             static_cast<uint8_t *>(picture.data) + picture.length) == want);
        }
        release_host_variable(&picture);
        expect_ledger_balanced();
    }
    set_environment("JPEGMEM", nullptr);
}
