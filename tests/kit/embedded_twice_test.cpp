// Libraries of one program each embed the kit statically beside the
// shared kit this suite links: the whole kit (TOLVAN_HOST_STATIC) and each
// of its three headers alone, each compiled once as C and once as C++.
// The program links, each copy is its own, and each loads a picture
// exactly as the shared kit does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded_kit.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

TEST(KitEmbedded, EveryHeaderEmbedsStaticallyTwiceAndLoadsAsTheSharedKit)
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

    const struct {
        const char *copy;
        EmbeddedKitLoadFunction *load;
    } copies[] = {
        {"the whole kit, C", embedded_kit_c_load},     {"the whole kit, C++", embedded_kit_cxx_load},
        {"the core, C", embedded_core_c_load},         {"the core, C++", embedded_core_cxx_load},
        {"the files header, C", embedded_files_c_load}, {"the files header, C++", embedded_files_cxx_load},
        {"the image header, C", embedded_image_c_load}, {"the image header, C++", embedded_image_cxx_load},
    };
    std::vector<const HostServices *> heaps;
    for (const auto &copy : copies) {
        SCOPED_TRACE(copy.copy);
        EmbeddedKitLoad loaded = copy.load(module_path.c_str(), jpeg.c_str(), 100, 100);
        ASSERT_TRUE(loaded.module_opened);
        EXPECT_EQ(loaded.code, TOLVAN_OK);
        EXPECT_EQ(loaded.width, width);
        EXPECT_EQ(loaded.height, height);
        EXPECT_EQ(loaded.first_row_sum, first_row_sum);
        EXPECT_NE(loaded.heap_host, tolvan_heap_host()) << "an embedded copy is the shared kit";
        for (const HostServices *other : heaps) {
            EXPECT_NE(loaded.heap_host, other) << "two embedded copies are one";
        }
        heaps.push_back(loaded.heap_host);
    }
}

} // namespace
