// The acceptance table: each rule at its edge.
#include "support/acceptance_cases.h"

#include "tolvan.h"

namespace {

template <typename Edit> PictureRecipe with(PictureRecipe recipe, Edit edit)
{
    edit(recipe);
    return recipe;
}

} // namespace

const std::vector<AcceptanceCase> &acceptance_cases()
{
    static const std::vector<AcceptanceCase> cases = {
    // At least 54 bytes. A 54-byte picture holds no pixels, so the
    // library refuses it after it passes.
    {"length_54_accepted", picture_recipe(4, 0, 24), TOLVAN_SAVE_LIBRARY_FAILED},
    {"length_53", with(picture_recipe(4, 0, 24), [](auto &s) { s.length_delta = -1; }), TOLVAN_SAVE_REJECTED},

    // "BM", one plane, 8 or 24 bits.
    {"palette_accepted", picture_recipe(4, 2, 8), TOLVAN_OK},
    {"truecolour_accepted", picture_recipe(4, 2, 24), TOLVAN_OK},
    {"type_MB", with(picture_recipe(4, 2, 8), [](auto &s) { s.type[0] = 'M'; s.type[1] = 'B'; }), TOLVAN_SAVE_REJECTED},
    {"type_BA", with(picture_recipe(4, 2, 8), [](auto &s) { s.type[1] = 'A'; }), TOLVAN_SAVE_REJECTED},
    {"planes_0", with(picture_recipe(4, 2, 8), [](auto &s) { s.planes = 0; }), TOLVAN_SAVE_REJECTED},
    {"planes_2", with(picture_recipe(4, 2, 8), [](auto &s) { s.planes = 2; }), TOLVAN_SAVE_REJECTED},
    // Whole 1- and 4-bit pictures: their palettes, 4-byte rows.
    {"bits_1",
     with(picture_recipe(32, 2, 24), [](auto &s) { s.bits = 1; s.off_bits = 54 + 8; s.size_image = 8; }),
     TOLVAN_SAVE_REJECTED},
    {"bits_4",
     with(picture_recipe(8, 2, 24), [](auto &s) { s.bits = 4; s.off_bits = 54 + 64; s.size_image = 8; }),
     TOLVAN_SAVE_REJECTED},
    {"bits_16", with(picture_recipe(4, 2, 24), [](auto &s) { s.bits = 16; }), TOLVAN_SAVE_REJECTED},
    {"bits_32", with(picture_recipe(4, 2, 24), [](auto &s) { s.bits = 32; }), TOLVAN_SAVE_REJECTED},

    // An information header of at least 40 bytes; larger ones are
    // skipped, the palette following them.
    {"info_39", with(picture_recipe(4, 2, 8), [](auto &s) { s.info_size = 39; }), TOLVAN_SAVE_REJECTED},
    {"info_39_truecolour", with(picture_recipe(4, 2, 24), [](auto &s) { s.info_size = 39; }), TOLVAN_SAVE_REJECTED},
    {"info_108_palette", with(picture_recipe(4, 2, 8), [](auto &s) { s.info_size = 108; }), TOLVAN_OK},
    {"info_108_truecolour", with(picture_recipe(4, 2, 24), [](auto &s) { s.info_size = 108; }), TOLVAN_OK},

    // The pixels start after the headers and, at 8 bits, all 256
    // palette entries.
    {"off_bits_gap_palette", with(picture_recipe(4, 2, 8), [](auto &s) { s.off_bits = 1078 + 5; }), TOLVAN_OK},
    {"off_bits_1077", with(picture_recipe(4, 2, 8), [](auto &s) { s.off_bits = 1077; }), TOLVAN_SAVE_REJECTED},
    {"off_bits_gap_truecolour", with(picture_recipe(4, 2, 24), [](auto &s) { s.off_bits = 54 + 3; }), TOLVAN_OK},
    {"off_bits_53_truecolour", with(picture_recipe(4, 2, 24), [](auto &s) { s.off_bits = 53; }), TOLVAN_SAVE_REJECTED},
    {"short_palette_16_colours",
     with(picture_recipe(4, 2, 8), [](auto &s) { s.clr_used = 16; s.off_bits = 14 + 40 + 64; }), TOLVAN_SAVE_REJECTED},
    {"info_108_off_bits_1145",
     with(picture_recipe(4, 2, 8), [](auto &s) { s.info_size = 108; s.off_bits = 122 + 1023; }), TOLVAN_SAVE_REJECTED},
    // 14 + biSize + 1024 is 2^32: wrapped, it would let the palette start
    // 4 GiB past the block.
    {"info_size_sum_wraps",
     with(picture_recipe(4, 2, 8), [](auto &s) { s.info_size = 0xFFFFFBF2u; s.off_bits = 1078; }), TOLVAN_SAVE_REJECTED},

    // bfSize is bfOffBits + biSizeImage.
    {"bf_size_one_more", with(picture_recipe(4, 2, 8), [](auto &s) { s.bf_size_delta = 1; }), TOLVAN_SAVE_REJECTED},
    {"bf_size_one_less", with(picture_recipe(4, 2, 24), [](auto &s) { s.bf_size_delta = -1; }), TOLVAN_SAVE_REJECTED},

    // biSizeImage is stride x biHeight, rows padded to 4 bytes.
    {"size_image_one_more", with(picture_recipe(4, 2, 8), [](auto &s) { s.size_image = 9; }), TOLVAN_SAVE_REJECTED},
    {"size_image_one_less", with(picture_recipe(4, 2, 24), [](auto &s) { s.size_image = 23; }), TOLVAN_SAVE_REJECTED},
    {"width_5_palette_stride_8", picture_recipe(5, 3, 8), TOLVAN_OK},
    {"width_5_palette_unpadded", with(picture_recipe(5, 3, 8), [](auto &s) { s.size_image = 15; }), TOLVAN_SAVE_REJECTED},
    {"width_5_truecolour_stride_16", picture_recipe(5, 3, 24), TOLVAN_OK},
    {"width_5_truecolour_unpadded", with(picture_recipe(5, 3, 24), [](auto &s) { s.size_image = 45; }), TOLVAN_SAVE_REJECTED},
    {"one_by_one_palette", picture_recipe(1, 1, 8), TOLVAN_OK},
    {"one_by_one_truecolour", picture_recipe(1, 1, 24), TOLVAN_OK},
    // A top-down picture: its rows stored as if the height were positive.
    {"negative_height",
     with(picture_recipe(4, 2, 8), [](auto &s) { s.height = static_cast<uint32_t>(-2); s.size_image = 8; }), TOLVAN_SAVE_REJECTED},
    // stride x height is 2^32, 0 when wrapped.
    {"size_product_wraps_32_to_0",
     with(picture_recipe(65536, 65536, 8), [](auto &s) { s.size_image = 0; }), TOLVAN_SAVE_REJECTED},
    // 4 x (2^30 + 16) is 2^32 + 64, 64 when wrapped.
    {"size_product_wraps_32_to_64",
     with(picture_recipe(1, 0x40000010u, 24), [](auto &s) { s.size_image = 64; }), TOLVAN_SAVE_REJECTED},
    // The stride alone, 3 x (2^32 - 1) rounded up, is 0 in 32 bits.
    {"stride_wraps_32", with(picture_recipe(0xFFFFFFFFu, 1, 24), [](auto &s) { s.size_image = 0; }), TOLVAN_SAVE_REJECTED},
    // Past 64 bits: 3 x 2^32 x (2^32 - 1), whose low 32 bits are 0.
    {"size_product_past_64",
     with(picture_recipe(0xFFFFFFFFu, 0xFFFFFFFFu, 24), [](auto &s) { s.size_image = 0; }), TOLVAN_SAVE_REJECTED},
    // A stride of 2^33 times a height of 2^31 is exactly 2^64, 0 when
    // wrapped in 64 bits.
    {"size_product_wraps_64_to_0",
     with(picture_recipe(2863311530u, 0x80000000u, 24), [](auto &s) { s.size_image = 0; }), TOLVAN_SAVE_REJECTED},

    // The variable holds exactly bfOffBits + biSizeImage bytes.
    {"length_one_more", with(picture_recipe(4, 2, 8), [](auto &s) { s.length_delta = 1; }), TOLVAN_SAVE_REJECTED},
    {"length_one_less", with(picture_recipe(4, 2, 24), [](auto &s) { s.length_delta = -1; }), TOLVAN_SAVE_REJECTED},
    // 256 + 0xFFFFFF40 is 2^32 + 64: a 64-byte block agrees with the
    // wrapped sum in bfSize and in its length.
    {"length_sum_wraps",
     with(picture_recipe(1, 0x3FFFFFD0u, 24), [](auto &s) { s.off_bits = 0x100; s.size_image = 0xFFFFFF40u; }),
     TOLVAN_SAVE_REJECTED},

    // Fields the rules do not read.
    {"unread_fields_hold_junk", with(picture_recipe(4, 2, 8), [](auto &s) {
         s.compression = 1;
         s.clr_used = 9999;
         s.clr_important = 77;
         s.x_pels_per_meter = 0xFFFFFFFFu;
         s.y_pels_per_meter = 12345;
     }),
     TOLVAN_OK},
    };
    return cases;
}

void PrintTo(const AcceptanceCase &c, std::ostream *os)
{
    *os << c.label;
}
