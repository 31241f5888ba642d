// The bytes JpegSave writes are the bytes the library's own cjpeg writes
// from the same picture as a BMP file: real pictures, pictures made here
// with odd sizes and junk in every byte the encoder must not look at, and
// pictures JpegLoad made.
//
// cjpeg carries a BMP's resolution into the JFIF density and JpegSave does
// not, so cjpeg is given the picture with its resolution fields zeroed;
// JpegSave is given it as it is.
#include <gtest/gtest.h>

#include "support/case_table.h"

#include "support/picture_builder.h"
#include "save_call.h"
#include "save_reference.h"
#include "support/reference.h"

namespace {

// What JpegSave is given, and the same picture as cjpeg reads it.
struct ReferencePair {
    std::vector<uint8_t> saved;
    std::vector<uint8_t> for_cjpeg;
};

// BMP files often leave biSizeImage 0; a host fills it in before the call.
std::vector<uint8_t> with_size_image(std::vector<uint8_t> picture)
{
    if (le32(&picture[TOLVAN_BMP_SIZE_IMAGE_AT]) == 0) {
        uint64_t stride = stride_of(le32(&picture[18]), le16(&picture[28]));
        put_le32(picture, TOLVAN_BMP_SIZE_IMAGE_AT, static_cast<uint32_t>(stride * le32(&picture[22])));
    }
    return picture;
}

ReferencePair same_for_both(std::vector<uint8_t> picture)
{
    return {picture, picture};
}

ReferencePair made(uint32_t width, uint32_t height, uint16_t bits, uint32_t seed)
{
    PictureRecipe recipe = picture_recipe(width, height, bits);
    recipe.seed = seed;
    recipe.x_pels_per_meter = 2835;
    recipe.y_pels_per_meter = 3937;
    return same_for_both(build_picture(recipe));
}

ReferencePair sample_bmp()
{
    return same_for_both(with_size_image(read_file(sample_path("testimg.bmp"))));
}

// The sample decoded by djpeg to a 24-bit BMP, its image size filled in.
ReferencePair sample_truecolour()
{
    std::string bmp = scratch_dir() + "/testimg-24.bmp";
    std::string command = "\"" + djpeg_path() + "\" -bmp -outfile \"" + bmp + "\" \"" +
                          sample_path("testimg.jpg") + "\"";
    EXPECT_EQ(run_command(command), 0) << command;
    return same_for_both(with_size_image(read_file(bmp)));
}

ReferencePair loaded(const char *sample, uint32_t max_width, uint32_t max_height)
{
    return same_for_both(load_picture_bytes(sample_path(sample), max_width, max_height));
}

// Rows start 6 bytes after the palette; the gap holds junk.
ReferencePair with_gap(uint16_t bits)
{
    PictureRecipe recipe = picture_recipe(19, 5, bits);
    recipe.off_bits = 14 + 40 + (bits == 8 ? 1024 : 0) + 6;
    return same_for_both(build_picture(recipe));
}

// A 108-byte information header, its tail junk. cjpeg reads headers of
// up to 64 bytes, so it gets the same picture with a 40-byte header.
ReferencePair large_header(uint16_t bits)
{
    PictureRecipe recipe = picture_recipe(11, 6, bits);
    recipe.info_size = 108;
    std::vector<uint8_t> picture = build_picture(recipe);
    std::vector<uint8_t> plain(picture.size() - 68);
    std::copy(picture.begin(), picture.begin() + 54, plain.begin());
    std::copy(picture.begin() + 122, picture.end(), plain.begin() + 54);
    put_le32(plain, TOLVAN_BMP_INFO_SIZE_AT, 40);
    put_le32(plain, TOLVAN_BMP_OFF_BITS_AT, le32(&picture[TOLVAN_BMP_OFF_BITS_AT]) - 68);
    put_le32(plain, TOLVAN_BMP_FILE_SIZE_AT, static_cast<uint32_t>(plain.size()));
    return {picture, plain};
}

// The picture says 16 colours but its pixels use all 256 entries: all of
// them are looked up whatever it says. cjpeg, which believes the count, is
// told 256.
ReferencePair colour_count_ignored()
{
    PictureRecipe recipe;
    recipe.width = 16;
    recipe.height = 16;
    recipe.clr_used = 16;
    std::vector<uint8_t> picture = build_picture(recipe);
    for (uint32_t i = 0; i < 256; ++i) {
        picture[1078 + i] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> told = picture;
    put_le32(told, TOLVAN_BMP_CLR_USED_AT, 256);
    return {picture, told};
}

// Compression, colour counts and resolution are not read; cjpeg, which
// reads them, gets them plain.
ReferencePair unread_fields_junk()
{
    PictureRecipe recipe;
    recipe.width = 9;
    recipe.height = 4;
    std::vector<uint8_t> plain = build_picture(recipe);
    PictureRecipe junk_recipe = recipe;
    junk_recipe.compression = 2;
    junk_recipe.clr_used = 7777;
    junk_recipe.clr_important = 300;
    junk_recipe.x_pels_per_meter = 0xFFFFFFFFu;
    junk_recipe.y_pels_per_meter = 1;
    return {build_picture(junk_recipe), plain};
}

struct ReferenceCase {
    const char *label;
    ReferencePair (*make)();
};

void PrintTo(const ReferenceCase &c, std::ostream *os)
{
    *os << c.label;
}

const ReferenceCase reference_cases[] = {
    {"sample_bmp_palette", sample_bmp},
    {"sample_truecolour", sample_truecolour},
    {"made_palette_1x1", [] { return made(1, 1, 8, 11); }},
    {"made_truecolour_1x1", [] { return made(1, 1, 24, 12); }},
    {"made_palette_5x3", [] { return made(5, 3, 8, 13); }},
    {"made_truecolour_5x3", [] { return made(5, 3, 24, 14); }},
    {"made_palette_17x9", [] { return made(17, 9, 8, 15); }},
    {"made_truecolour_17x9", [] { return made(17, 9, 24, 16); }},
    {"made_palette_1000x1", [] { return made(1000, 1, 8, 17); }},
    {"made_truecolour_1x1000", [] { return made(1, 1000, 24, 18); }},
    {"made_truecolour_67x45", [] { return made(67, 45, 24, 19); }},
    {"gap_before_pixels_palette", [] { return with_gap(8); }},
    {"gap_before_pixels_truecolour", [] { return with_gap(24); }},
    {"info_108_palette", [] { return large_header(8); }},
    {"info_108_truecolour", [] { return large_header(24); }},
    {"colour_count_ignored", colour_count_ignored},
    {"unread_fields_junk", unread_fields_junk},
    {"loaded_sample_1_1", [] { return loaded("testimg.jpg", 0, 0); }},
    {"loaded_sample_reduced", [] { return loaded("testimg.jpg", 100, 100); }},
    {"loaded_sample_enlarged", [] { return loaded("testimg.jpg", 500, 500); }},
    {"loaded_progressive_sample", [] { return loaded("testimgp.jpg", 0, 0); }},
};

class Reference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(Reference, SameBytesAsCjpeg)
{
    ReferencePair pair = GetParam().make();
    ASSERT_FALSE(pair.saved.empty());
    std::vector<uint8_t> want = cjpeg_of_picture(pair.for_cjpeg, "picture");
    ASSERT_FALSE(want.empty());
    std::string file = scratch_dir() + "/jpegsave.jpg";
    SaveOutcome outcome = save_picture_bytes(file, pair.saved);
    ASSERT_EQ(outcome.result, TOLVAN_OK) << outcome.printed;
    EXPECT_EQ(outcome.printed, "");
    std::vector<uint8_t> got = read_file(file);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "JpegSave's file differs from cjpeg's; both are in " << scratch_dir();
}

INSTANTIATE_TEST_SUITE_P(Pictures, Reference, testing::ValuesIn(reference_cases),
                         CaseLabel());

} // namespace
