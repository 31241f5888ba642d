// The kit's RGB rows: a loaded 8-bit picture's rows, palette looked up,
// equal what djpeg writes as a PPM with the same quantizer; built pictures
// of both kinds give back the rows they were built from, with and without
// alpha; what cannot be read is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

// The pixels of a binary PPM (P6, maxval 255) as djpeg writes it.
std::vector<uint8_t> ppm_pixels(const std::vector<uint8_t> &ppm, uint32_t *width, uint32_t *height)
{
    std::string text(ppm.begin(), ppm.end());
    unsigned w = 0, h = 0, maxval = 0;
    int used = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "P6 %u %u %u%n", &w, &h, &maxval, &used), 3);
    EXPECT_EQ(maxval, 255u);
    *width = w;
    *height = h;
    return std::vector<uint8_t>(ppm.begin() + used + 1, ppm.end());
}

} // namespace

TEST(KitRgbRows, LoadedPictureMatchesDjpegPpm)
{
    for (unsigned scale : {8u, 3u}) {
        reset_test_host();
        std::string jpeg = sample_path("testimg.jpg");
        HostVar picture{nullptr, 0};
        ASSERT_EQ(tolvan_load(&built_module(), test_host_services(), jpeg.c_str(), &picture, scale == 8 ? 0 : 86,
                              0),
                  TOLVAN_OK);
        std::string ppm = scratch_dir() + "/rgb-rows.ppm";
        ASSERT_EQ(run_command(command_line(djpeg_path(), {"-colors", "256", "-pnm", "-scale",
                                                          std::to_string(scale) + "/8", "-outfile", ppm, jpeg})),
                  0);
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> want = ppm_pixels(read_file(ppm), &width, &height);
        ASSERT_EQ(tolvan_picture_width(&picture), width);
        ASSERT_EQ(tolvan_picture_height(&picture), height);
        std::vector<uint8_t> rgb(want.size());
        ASSERT_TRUE(tolvan_picture_rgb_rows(&picture, rgb.data(), 0, 3));
        EXPECT_TRUE(rgb == want) << "scale " << scale << "/8";
        release_and_expect_balanced(&picture);
    }
}

TEST(KitRgbRows, BuiltPicturesGiveTheirRowsBack)
{
    const uint32_t width = 7, height = 3;  // odd: padded rows
    std::vector<uint8_t> rgb(width * height * 3), indexes(width * height), palette(3 * 256);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<uint8_t>(i * 11 + 3);
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<uint8_t>(255 - i);
    }
    for (size_t i = 0; i < indexes.size(); ++i) {
        indexes[i] = static_cast<uint8_t>(i * 9);
    }
    HostVar true_colour{nullptr, 0}, indexed{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_rgb(&true_colour, tolvan_heap_allocate, width, height, rgb.data(), 0));
    ASSERT_TRUE(tolvan_picture_build_indexed(&indexed, tolvan_heap_allocate, width, height, palette.data(), 256,
                                             indexes.data(), 0));
    std::vector<uint8_t> from_indexes;
    for (uint8_t index : indexes) {
        from_indexes.insert(from_indexes.end(), palette.begin() + 3 * index, palette.begin() + 3 * index + 3);
    }
    struct Kind {
        const HostVar *picture;
        const std::vector<uint8_t> *want;
    };
    for (Kind kind : {Kind{&true_colour, &rgb}, Kind{&indexed, &from_indexes}}) {
        std::vector<uint8_t> got(width * height * 3);
        ASSERT_TRUE(tolvan_picture_rgb_rows(kind.picture, got.data(), 0, 3));
        EXPECT_TRUE(got == *kind.want);
        // Four channels, rows 40 bytes apart: alpha 255, the gap untouched.
        std::vector<uint8_t> rgba(40 * height, 0x5A);
        ASSERT_TRUE(tolvan_picture_rgb_rows(kind.picture, rgba.data(), 40, 4));
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(rgba[40 * y + 4 * x + c], (*kind.want)[(y * width + x) * 3 + c]);
                }
                EXPECT_EQ(rgba[40 * y + 4 * x + 3], 255);
            }
            EXPECT_EQ(rgba[40 * y + 4 * width], 0x5A);
        }
    }
    // Refused: channels other than 3 and 4, a row past the height, a block
    // cut inside its rows, a palette cut off.
    std::vector<uint8_t> row(width * 4);
    EXPECT_FALSE(tolvan_picture_rgb_row(&true_colour, 0, row.data(), 2));
    EXPECT_FALSE(tolvan_picture_rgb_row(&true_colour, height, row.data(), 3));
    HostVar cut = true_colour;
    cut.length -= 1;
    EXPECT_FALSE(tolvan_picture_rgb_row(&cut, 0, row.data(), 3));  // the top row is stored last
    EXPECT_TRUE(tolvan_picture_rgb_row(&cut, height - 1, row.data(), 3));
    HostVar no_palette = indexed;
    no_palette.length = TOLVAN_BMP_HEADERS_SIZE + 100;
    EXPECT_FALSE(tolvan_picture_rgb_row(&no_palette, height - 1, row.data(), 3));
    tolvan_heap_release(true_colour.data, true_colour.length);
    tolvan_heap_release(indexed.data, indexed.length);
}
