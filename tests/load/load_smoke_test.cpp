// The sample JPEG loads at 1:1 and matches djpeg's quantized rows.
#include <gtest/gtest.h>

#include "support/reference.h"
#include "support/test_host.h"

// Takes one sample file from name variable through the module's load call to a parsed bitmap, then
// compares that with djpeg's.
TEST(LoadSmoke, SampleMatchesReference)
{
    reset_test_host();
    const LoadedModule &module = built_module();
    std::string name = sample_path("testimg.jpg");
    HostVar name_var = name_variable(name);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(call_load(module, &name_var, &picture, 0, 0), TOLVAN_OK) << test_host_ledger().printed;
    BmpImage got = parse_bmp(static_cast<const uint8_t *>(picture.data), picture.length);
    BmpImage want = djpeg_reference(name);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    // Entries past the last colour are zero here but mid-grey in djpeg's palette, so equality
    // needs a sample that fills all 256.
    EXPECT_EQ(got.palette, want.palette);
    EXPECT_EQ(got.rows, want.rows);
    release_host_variable(&picture);
    expect_ledger_balanced();
}
