// What the pixels become: stored rows and channel order in a 24-bit
// picture, palette lookup in an 8-bit one, checked by decoding the written
// JPEG with djpeg.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/picture_builder.h"
#include "save_call.h"
#include "save_reference.h"
#include "support/reference.h"

namespace {

struct Colour {
    int red, green, blue;
};

int difference(const uint8_t *pixel, Colour want)
{
    int d = std::abs(pixel[0] - want.red);
    d = std::max(d, std::abs(pixel[1] - want.green));
    return std::max(d, std::abs(pixel[2] - want.blue));
}

// Largest channel difference from want over a rectangle of the decoding.
int worst_difference(const RgbPixels &pixels, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                     Colour want)
{
    int worst = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            worst = std::max(worst, difference(pixels.at(x, y), want));
        }
    }
    return worst;
}

// A 24-bit picture of uniform colour per region; colour_at gets the stored
// row (0 is the bottom) and the column and gives blue, green, red bytes.
template <typename ColourAt>
std::vector<uint8_t> truecolour_picture(uint32_t width, uint32_t height, ColourAt colour_at)
{
    std::vector<uint8_t> picture = small_picture(width, height);
    size_t stride = static_cast<size_t>(stride_of(width, 24));
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t x = 0; x < width; ++x) {
            Colour c = colour_at(row, x);
            uint8_t *p = &picture[54 + row * stride + x * 3];
            p[0] = static_cast<uint8_t>(c.blue);
            p[1] = static_cast<uint8_t>(c.green);
            p[2] = static_cast<uint8_t>(c.red);
        }
    }
    return picture;
}

RgbPixels save_and_decode(const std::vector<uint8_t> &picture)
{
    std::string file = scratch_dir() + "/saved.jpg";
    SaveOutcome outcome = save_picture_bytes(file, picture);
    EXPECT_EQ(outcome.result, TOLVAN_OK) << outcome.printed;
    EXPECT_EQ(outcome.printed, "");
    return djpeg_rgb(file);
}

constexpr Colour RED = {255, 0, 0};
constexpr Colour GREEN = {0, 255, 0};
constexpr Colour BLUE = {0, 0, 255};
constexpr Colour YELLOW = {255, 255, 0};
constexpr Colour ORANGE = {255, 128, 0};

// Stored rows 0 to 7 hold the bytes 255, 0, 0 (blue, in the picture's
// blue-green-red order) and are the bottom of the picture; rows 8 to 15
// hold 0, 0, 255, red, the top.
TEST(Conversion, RedTopBlueBottom)
{
    std::vector<uint8_t> picture =
        truecolour_picture(16, 16, [](uint32_t row, uint32_t) { return row < 8 ? BLUE : RED; });
    RgbPixels decoded = save_and_decode(picture);
    ASSERT_EQ(decoded.width, 16u);
    ASSERT_EQ(decoded.height, 16u);
    // Every row decodes nearer its own colour than the other half's ...
    for (uint32_t y = 0; y < 16; ++y) {
        Colour own = y < 8 ? RED : BLUE;
        Colour other = y < 8 ? BLUE : RED;
        for (uint32_t x = 0; x < 16; ++x) {
            EXPECT_LT(difference(decoded.at(x, y), own), difference(decoded.at(x, y), other))
                << "pixel " << x << "," << y;
        }
    }
    // ... and, one row away from the edge between them, close to it. Both
    // halves share one 8x8 chroma block (chroma is sampled 2x2), so the
    // quantized edge rings by up to about 20 levels at quality 75.
    EXPECT_LE(worst_difference(decoded, 0, 0, 16, 7, RED), 24);
    EXPECT_LE(worst_difference(decoded, 0, 9, 16, 16, BLUE), 24);
}

// Halves alone cannot tell a swapped channel order from upside-down rows
// (the two mistakes together give the same picture); quadrants can, and
// show a mirrored row as well. Each quadrant is one 16x16 block of the
// encoder, so only the pixels next to an inner edge are smoothed; inside,
// a quadrant decodes within a level or two of its colour.
TEST(Conversion, QuadrantsKeepTheirPlaceAndColour)
{
    std::vector<uint8_t> picture = truecolour_picture(32, 32, [](uint32_t row, uint32_t x) {
        bool top = row >= 16;
        bool left = x < 16;
        return top ? (left ? RED : GREEN) : (left ? BLUE : YELLOW);
    });
    RgbPixels decoded = save_and_decode(picture);
    ASSERT_EQ(decoded.width, 32u);
    ASSERT_EQ(decoded.height, 32u);
    EXPECT_LE(worst_difference(decoded, 0, 0, 14, 14, RED), 4);
    EXPECT_LE(worst_difference(decoded, 18, 0, 32, 14, GREEN), 4);
    EXPECT_LE(worst_difference(decoded, 0, 18, 14, 32, BLUE), 4);
    EXPECT_LE(worst_difference(decoded, 18, 18, 32, 32, YELLOW), 4);
}

// Every pixel is index 7, whose palette entry holds 0, 128, 255, 0; the
// other entries hold other colours, and bytes that are not the palette
// (a larger header's tail, row padding) hold junk.
class PaletteOrange : public testing::TestWithParam<uint32_t> {};

TEST_P(PaletteOrange, IndexSevenIsOrange)
{
    PictureRecipe recipe = picture_recipe(13, 11, 8);
    recipe.info_size = GetParam();
    std::vector<uint8_t> picture = build_picture(recipe);
    size_t palette_at = 14 + recipe.info_size;
    const uint8_t orange_entry[4] = {0, 128, 255, 0};
    std::copy(orange_entry, orange_entry + 4, &picture[palette_at + 7 * 4]);
    size_t stride = static_cast<size_t>(stride_of(recipe.width, 8));
    uint32_t off_bits = le32(&picture[10]);
    for (uint32_t row = 0; row < recipe.height; ++row) {
        std::fill_n(&picture[off_bits + row * stride], recipe.width, uint8_t{7});
    }
    RgbPixels decoded = save_and_decode(picture);
    ASSERT_EQ(decoded.width, 13u);
    ASSERT_EQ(decoded.height, 11u);
    // A flat picture keeps only its DC terms; their quantization moves a
    // channel by a level or two.
    EXPECT_LE(worst_difference(decoded, 0, 0, 13, 11, ORANGE), 3);
}

INSTANTIATE_TEST_SUITE_P(InformationHeader, PaletteOrange, testing::Values(40u, 108u));

} // namespace
