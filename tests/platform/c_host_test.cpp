// tolvan.h as it is serves a host written in C (on Windows with windows.h
// before it): that host's picture and JPEG file are the ones the test host
// gets from the same calls.
#include <gtest/gtest.h>

#include "c_host.h"
#include "support/reference.h"
#include "support/test_host.h"

// The earlier code names that existing hosts still compile with: each is
// the code it stood for.
static_assert(TOLVAN_ERR_FILE == TOLVAN_LOAD_CANNOT_OPEN && TOLVAN_ERR_FILE == TOLVAN_SAVE_LIBRARY_FAILED);
static_assert(TOLVAN_ERR_CREATE == TOLVAN_SAVE_CANNOT_CREATE);
static_assert(TOLVAN_ERR_SIGNATURE == TOLVAN_BAD_SIGNATURE);
static_assert(TOLVAN_ERR_LIBRARY == TOLVAN_LOAD_LIBRARY_FAILED && TOLVAN_ERR_LIBRARY == TOLVAN_SAVE_REJECTED);
static_assert(TOLVAN_ERR_MEMORY == TOLVAN_NO_MEMORY);

TEST(CHost, PlainCHostGetsTheSamePictureAndJpeg)
{
    std::string dir = scratch_dir();
    std::string jpeg = sample_path("testimg.jpg");
    std::string c_bmp = dir + "/c-host.bmp";
    std::string c_jpeg = dir + "/c-host.jpg";
    CHostRun run = c_host_load_and_save(default_module_path().c_str(), jpeg.c_str(), c_bmp.c_str(), c_jpeg.c_str());
    ASSERT_TRUE(run.loaded);
    EXPECT_EQ(run.load_result, TOLVAN_OK);
    EXPECT_EQ(run.save_result, TOLVAN_OK);
    EXPECT_TRUE(run.picture_written);
    EXPECT_EQ(run.blocks_outstanding, 0);

    reset_test_host();
    const LoadedModule &module = built_module();
    HostVar name = name_variable(jpeg);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(call_load(module, &name, &picture, 0, 0), TOLVAN_OK);
    const uint8_t *block = static_cast<const uint8_t *>(picture.data);
    EXPECT_EQ(read_file(c_bmp), std::vector<uint8_t>(block, block + picture.length));
    std::string own_jpeg = dir + "/test-host.jpg";
    HostVar own_name = name_variable(own_jpeg);
    ASSERT_EQ(call_save(module, &own_name, &picture), TOLVAN_OK);
    EXPECT_EQ(read_file(c_jpeg), read_file(own_jpeg));
    release_host_variable(&picture);
}
