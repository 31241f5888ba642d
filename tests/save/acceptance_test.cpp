// The layout rules a picture must pass before anything is written, each at
// its edge: the last picture a rule lets through and the first it stops.
// Every rejected picture must leave the file system alone: a new name is
// not created and an existing file keeps its bytes.
#include <gtest/gtest.h>

#include "support/picture_builder.h"
#include "save_call.h"
#include "save_reference.h"
#include "support/reference.h"

namespace {

constexpr uint8_t REJECTED = TOLVAN_SAVE_REJECTED;

struct AcceptanceCase {
    const char *label;
    PictureRecipe recipe;
    uint8_t expected;  // REJECTED, or what the accepted picture then gives
};

PictureRecipe palette(uint32_t width, uint32_t height)
{
    PictureRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bits = 8;
    return recipe;
}

PictureRecipe truecolour(uint32_t width, uint32_t height)
{
    PictureRecipe recipe = palette(width, height);
    recipe.bits = 24;
    return recipe;
}

template <typename Edit> PictureRecipe with(PictureRecipe recipe, Edit edit)
{
    edit(recipe);
    return recipe;
}

const AcceptanceCase CASES[] = {
    // At least 54 bytes. A 54-byte picture holds no pixels, so the
    // library refuses it after it passes.
    {"length_54_accepted", truecolour(4, 0), TOLVAN_SAVE_LIBRARY_FAILED},
    {"length_53", with(truecolour(4, 0), [](auto &s) { s.length_delta = -1; }), REJECTED},

    // "BM", one plane, 8 or 24 bits.
    {"palette_accepted", palette(4, 2), TOLVAN_OK},
    {"truecolour_accepted", truecolour(4, 2), TOLVAN_OK},
    {"type_MB", with(palette(4, 2), [](auto &s) { s.type[0] = 'M'; s.type[1] = 'B'; }), REJECTED},
    {"type_BA", with(palette(4, 2), [](auto &s) { s.type[1] = 'A'; }), REJECTED},
    {"planes_0", with(palette(4, 2), [](auto &s) { s.planes = 0; }), REJECTED},
    {"planes_2", with(palette(4, 2), [](auto &s) { s.planes = 2; }), REJECTED},
    // Whole 1- and 4-bit pictures: their palettes, 4-byte rows.
    {"bits_1",
     with(truecolour(32, 2), [](auto &s) { s.bits = 1; s.off_bits = 54 + 8; s.size_image = 8; }),
     REJECTED},
    {"bits_4",
     with(truecolour(8, 2), [](auto &s) { s.bits = 4; s.off_bits = 54 + 64; s.size_image = 8; }),
     REJECTED},
    {"bits_16", with(truecolour(4, 2), [](auto &s) { s.bits = 16; }), REJECTED},
    {"bits_32", with(truecolour(4, 2), [](auto &s) { s.bits = 32; }), REJECTED},

    // An information header of at least 40 bytes; larger ones are
    // skipped, the palette following them.
    {"info_39", with(palette(4, 2), [](auto &s) { s.info_size = 39; }), REJECTED},
    {"info_39_truecolour", with(truecolour(4, 2), [](auto &s) { s.info_size = 39; }), REJECTED},
    {"info_108_palette", with(palette(4, 2), [](auto &s) { s.info_size = 108; }), TOLVAN_OK},
    {"info_108_truecolour", with(truecolour(4, 2), [](auto &s) { s.info_size = 108; }), TOLVAN_OK},

    // The pixels start after the headers and, at 8 bits, all 256
    // palette entries.
    {"off_bits_gap_palette", with(palette(4, 2), [](auto &s) { s.off_bits = 1078 + 5; }), TOLVAN_OK},
    {"off_bits_1077", with(palette(4, 2), [](auto &s) { s.off_bits = 1077; }), REJECTED},
    {"off_bits_gap_truecolour", with(truecolour(4, 2), [](auto &s) { s.off_bits = 54 + 3; }), TOLVAN_OK},
    {"off_bits_53_truecolour", with(truecolour(4, 2), [](auto &s) { s.off_bits = 53; }), REJECTED},
    {"short_palette_16_colours",
     with(palette(4, 2), [](auto &s) { s.clr_used = 16; s.off_bits = 14 + 40 + 64; }), REJECTED},
    {"info_108_off_bits_1145",
     with(palette(4, 2), [](auto &s) { s.info_size = 108; s.off_bits = 122 + 1023; }), REJECTED},
    // 14 + biSize + 1024 is 2^32: wrapped, it would let the palette start
    // 4 GiB past the block.
    {"info_size_sum_wraps",
     with(palette(4, 2), [](auto &s) { s.info_size = 0xFFFFFBF2u; s.off_bits = 1078; }), REJECTED},

    // bfSize is bfOffBits + biSizeImage.
    {"bf_size_one_more", with(palette(4, 2), [](auto &s) { s.bf_size_delta = 1; }), REJECTED},
    {"bf_size_one_less", with(truecolour(4, 2), [](auto &s) { s.bf_size_delta = -1; }), REJECTED},

    // biSizeImage is stride x biHeight, rows padded to 4 bytes.
    {"size_image_one_more", with(palette(4, 2), [](auto &s) { s.size_image = 9; }), REJECTED},
    {"size_image_one_less", with(truecolour(4, 2), [](auto &s) { s.size_image = 23; }), REJECTED},
    {"width_5_palette_stride_8", palette(5, 3), TOLVAN_OK},
    {"width_5_palette_unpadded", with(palette(5, 3), [](auto &s) { s.size_image = 15; }), REJECTED},
    {"width_5_truecolour_stride_16", truecolour(5, 3), TOLVAN_OK},
    {"width_5_truecolour_unpadded", with(truecolour(5, 3), [](auto &s) { s.size_image = 45; }), REJECTED},
    {"one_by_one_palette", palette(1, 1), TOLVAN_OK},
    {"one_by_one_truecolour", truecolour(1, 1), TOLVAN_OK},
    // A top-down picture: its rows stored as if the height were positive.
    {"negative_height",
     with(palette(4, 2), [](auto &s) { s.height = static_cast<uint32_t>(-2); s.size_image = 8; }), REJECTED},
    // stride x height is 2^32, 0 when wrapped.
    {"size_product_wraps_32_to_0",
     with(palette(65536, 65536), [](auto &s) { s.size_image = 0; }), REJECTED},
    // 4 x (2^30 + 16) is 2^32 + 64, 64 when wrapped.
    {"size_product_wraps_32_to_64",
     with(truecolour(1, 0x40000010u), [](auto &s) { s.size_image = 64; }), REJECTED},
    // The stride alone, 3 x (2^32 - 1) rounded up, is 0 in 32 bits.
    {"stride_wraps_32", with(truecolour(0xFFFFFFFFu, 1), [](auto &s) { s.size_image = 0; }), REJECTED},
    // Past 64 bits: 3 x 2^32 x (2^32 - 1), whose low 32 bits are 0.
    {"size_product_past_64",
     with(truecolour(0xFFFFFFFFu, 0xFFFFFFFFu), [](auto &s) { s.size_image = 0; }), REJECTED},
    // A stride of 2^33 times a height of 2^31 is exactly 2^64, 0 when
    // wrapped in 64 bits.
    {"size_product_wraps_64_to_0",
     with(truecolour(2863311530u, 0x80000000u), [](auto &s) { s.size_image = 0; }), REJECTED},

    // The variable holds exactly bfOffBits + biSizeImage bytes.
    {"length_one_more", with(palette(4, 2), [](auto &s) { s.length_delta = 1; }), REJECTED},
    {"length_one_less", with(truecolour(4, 2), [](auto &s) { s.length_delta = -1; }), REJECTED},
    // 256 + 0xFFFFFF40 is 2^32 + 64: a 64-byte block agrees with the
    // wrapped sum in bfSize and in its length.
    {"length_sum_wraps",
     with(truecolour(1, 0x3FFFFFD0u), [](auto &s) { s.off_bits = 0x100; s.size_image = 0xFFFFFF40u; }),
     REJECTED},

    // Fields the rules do not read.
    {"unread_fields_hold_junk", with(palette(4, 2), [](auto &s) {
         s.compression = 1;
         s.clr_used = 9999;
         s.clr_important = 77;
         s.x_pels_per_meter = 0xFFFFFFFFu;
         s.y_pels_per_meter = 12345;
     }),
     TOLVAN_OK},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AcceptanceCase &c, std::ostream *os)
{
    *os << c.label;
}

class Acceptance : public testing::TestWithParam<AcceptanceCase> {};

TEST_P(Acceptance, RuleAtItsEdge)
{
    const AcceptanceCase &c = GetParam();
    std::vector<uint8_t> picture = build_picture(c.recipe);
    std::string fresh = scratch_dir() + "/fresh.jpg";
    std::string existing = scratch_dir() + "/existing.jpg";
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    write_file(existing, kept);

    SaveOutcome outcome = save_picture_bytes(fresh, picture);
    EXPECT_EQ(outcome.result, c.expected) << outcome.printed;
    if (c.expected == REJECTED) {
        EXPECT_EQ(outcome.printed, "");
        EXPECT_FALSE(file_exists(fresh)) << "a rejected picture created its file";
        EXPECT_EQ(save_picture_bytes(existing, picture).result, REJECTED);
        EXPECT_EQ(read_file(existing), kept) << "a rejected picture changed an existing file";
        return;
    }
    EXPECT_TRUE(file_exists(fresh));
    if (c.expected == TOLVAN_OK) {
        RgbPixels decoded = djpeg_rgb(fresh);
        EXPECT_EQ(decoded.width, c.recipe.width);
        EXPECT_EQ(decoded.height, c.recipe.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Acceptance, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<AcceptanceCase> &param) {
                             return std::string(param.param.label);
                         });

// No picture at all, or a block present with nothing in it: rejected
// before a field is read.
TEST(AcceptanceEmpty, EmptyVariablesAreRejected)
{
    std::string file = scratch_dir() + "/out.jpg";
    HostVar name = name_variable(file);
    uint8_t lone_byte = 'B';
    const HostVar empties[] = {
        {nullptr, 0},
        {nullptr, 2000},
        {&lone_byte, 0},
    };
    for (const HostVar &picture : empties) {
        SaveOutcome outcome = save_variables(name, picture);
        EXPECT_EQ(outcome.result, REJECTED) << "length " << picture.length;
        EXPECT_EQ(outcome.printed, "");
        EXPECT_FALSE(file_exists(file));
    }
}

// The library's sample BMP leaves biSizeImage 0, as many BMP files do; the
// rules are exact, so a host must fill it in (the reference suite does).
TEST(AcceptanceSample, SizeImageZeroIsRejected)
{
    std::vector<uint8_t> picture = read_file(sample_path("testimg.bmp"));
    ASSERT_EQ(le32(&picture[BI_SIZE_IMAGE_AT]), 0u);
    std::string file = scratch_dir() + "/out.jpg";
    EXPECT_EQ(save_picture_bytes(file, picture).result, REJECTED);
    EXPECT_FALSE(file_exists(file));
}

} // namespace
