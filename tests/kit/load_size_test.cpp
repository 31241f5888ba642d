// The kit's size of a load for files of other block sizes (the fit and
// large-picture tables hold it to the module for ordinary files): for
// block sizes 1, 4 and 16 and a set of limits, tolvan_load_size gives the
// size JpegLoad hands over.
#include <gtest/gtest.h>

#include <string>

#include "support/jpeg_fixtures.h"
#include "support/kit_load_size.h"
#include "support/reference.h"
#include "support/test_host.h"

TEST(KitLoadSize, ForetellsTheModuleForEveryBlockSize)
{
    struct Limits {
        uint32_t width, height;
    };
    const Limits limits[] = {{0, 0}, {1, 1}, {10, 0}, {0, 33}, {45, 45}, {100, 100}, {321, 300}, {UINT32_MAX, 0}};
    for (unsigned block : {1u, 4u, 8u, 16u}) {
        std::string jpeg = pattern_jpeg("block-" + std::to_string(block), 23, 19, "-block " + std::to_string(block));
        TolvanJpegFrame frame;
        ASSERT_TRUE(tolvan_jpeg_frame_read(jpeg.c_str(), &frame));
        ASSERT_EQ(frame.block_size, block);
        for (const Limits &limit : limits) {
            reset_test_host();
            HostVar picture{nullptr, 0};
            ASSERT_EQ(tolvan_load(&built_module(), test_host_services(), jpeg.c_str(), &picture, limit.width,
                                  limit.height),
                      TOLVAN_OK);
            expect_kit_load_size(jpeg, limit.width, limit.height, picture);
            release_and_expect_balanced(&picture);
        }
    }
    TolvanJpegFrame unknown{};
    unknown.width = unknown.height = 10;
    TolvanLoadSize size;
    EXPECT_FALSE(tolvan_load_size(&unknown, 5, 5, &size));  // no scan header read: block size 0
}
