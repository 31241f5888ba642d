// The save path's row buffer, seen from inside the module: for a picture
// wider than the library's 65500 (accepted by the layout rules when it has
// no rows) the buffer holds 65500 pixels, not the picture's width.
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <malloc.h>
#define usable_size _msize
#else
#include <malloc.h>
#define usable_size malloc_usable_size
#endif

#include <gtest/gtest.h>

#include "image/jpeg_save.h"
#include "support/picture_builder.h"

namespace {

TEST(SaveRowBuffer, HoldsNoMoreThanTheLibrarysWidestRow)
{
    // 24 bits, width 0xFFFFFFFF, height 0: every size agrees at 54 bytes.
    std::vector<uint8_t> block = build_picture({.width = 0xFFFFFFFFu, .height = 0, .bits = 24});
    ASSERT_EQ(block.size(), 54u);
    HostVar picture{block.data(), static_cast<uint32_t>(block.size())};

    SavePlan plan;
    ASSERT_EQ(prepare_save(&picture, &plan), TOLVAN_OK);
    ASSERT_NE(plan.row_buffer, nullptr);
    size_t size = usable_size(plan.row_buffer);
    EXPECT_GE(size, 3u * 65500u);
    EXPECT_LT(size, 3u * 65500u + 4096u) << "row buffer sized by the picture's width";
    release_save_plan(&plan);
}

} // namespace
