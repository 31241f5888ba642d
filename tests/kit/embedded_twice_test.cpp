// Two libraries of one program each embed the kit with TOLVAN_HOST_STATIC
// (one in C, one in C++) beside the shared kit this suite links: the
// program links, each copy is its own, and each loads a picture exactly as
// the shared kit does.
#include <gtest/gtest.h>

#include <string>

#include "embedded_kit.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

TEST(KitEmbedded, TwoStaticCopiesLinkAndLoadAsTheSharedKit)
{
    std::string jpeg = sample_path("testimg.jpg");
    std::string module_path = default_module_path();
    HostVar name = name_variable(jpeg);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(call_load(built_module(), &name, &picture, 100, 100), TOLVAN_OK);
    uint32_t width = tolvan_picture_width(&picture);
    uint32_t height = tolvan_picture_height(&picture);
    uint32_t first_row_sum = 0;
    for (uint32_t x = 0; x < width; x++) {
        first_row_sum += tolvan_picture_row(&picture, 0)[x];
    }
    release_and_expect_balanced(&picture);

    EmbeddedKitLoad copies[] = {
        embedded_kit_c_load(module_path.c_str(), jpeg.c_str(), 100, 100),
        embedded_kit_cxx_load(module_path.c_str(), jpeg.c_str(), 100, 100),
    };
    for (const EmbeddedKitLoad &copy : copies) {
        ASSERT_TRUE(copy.module_opened);
        EXPECT_EQ(copy.code, TOLVAN_OK);
        EXPECT_EQ(copy.width, width);
        EXPECT_EQ(copy.height, height);
        EXPECT_EQ(copy.first_row_sum, first_row_sum);
        EXPECT_NE(copy.heap_host, tolvan_heap_host()) << "an embedded copy is the shared kit";
    }
    EXPECT_NE(copies[0].heap_host, copies[1].heap_host) << "the two embedded copies are one";
}

} // namespace
