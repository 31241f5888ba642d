// The kit's picture builder and accessors against the module and the
// library's tools: a built picture passes the rule check, JpegSave turns
// it into exactly the file cjpeg makes of it, and the accessors read back
// the picture JpegLoad hands over as djpeg lays it out.
#include <gtest/gtest.h>

#include "support/case_table.h"

#include <string>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

std::vector<uint8_t> bytes_of(const HostVar &picture)
{
    const uint8_t *data = static_cast<const uint8_t *>(picture.data);
    return std::vector<uint8_t>(data, data + picture.length);
}

// Saves picture through the kit and compares with cjpeg run on the same
// picture written as a BMP file.
void expect_saved_as_cjpeg_saves(const LoadedModule &module, const HostVar &picture, const std::string &name)
{
    std::string ours = scratch_dir() + "/" + name + ".jpg";
    ASSERT_EQ(tolvan_save(&module, test_host_services(), ours.c_str(), &picture), TOLVAN_OK)
        << test_host_ledger().printed;
    EXPECT_EQ(read_file(ours), cjpeg_of_picture(bytes_of(picture), name)) << name << ": JpegSave and cjpeg differ";
}

struct BuildCase {
    const char *label;
    uint32_t width;
    uint32_t height;
};

class KitBuilder : public testing::TestWithParam<BuildCase> {};

// Odd widths give padded rows; a row pitch wider than the row shows the
// builder reads only width pixels of each.
TEST_P(KitBuilder, BuiltPicturesSaveAsCjpegSavesThem)
{
    const BuildCase &c = GetParam();
    reset_test_host();
    const LoadedModule &module = built_module();
    const size_t pitch = static_cast<size_t>(c.width) * 3 + 5;
    std::vector<uint8_t> rgb(pitch * c.height);
    std::vector<uint8_t> indexes(static_cast<size_t>(c.width + 2) * c.height);
    std::vector<uint8_t> palette(3 * 40);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<uint8_t>(i * 7 + i / pitch * 13);
    }
    for (size_t i = 0; i < indexes.size(); ++i) {
        indexes[i] = static_cast<uint8_t>((i * 5 + i / (c.width + 2)) % 40);
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<uint8_t>(i * 37);
    }

    HostVar truecolour{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_rgb(&truecolour, test_host_services()->allocate, c.width, c.height,
                                         rgb.data(), pitch));
    EXPECT_EQ(tolvan_picture_check(&truecolour), TOLVAN_PICTURE_ACCEPTED);
    EXPECT_EQ(tolvan_picture_bits(&truecolour), 24u);
    for (uint32_t r = 0; r < c.height; ++r) {
        const uint8_t *row = tolvan_picture_row(&truecolour, r);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[0], rgb[r * pitch + 2]) << "blue of row " << r;
        EXPECT_EQ(row[2], rgb[r * pitch]) << "red of row " << r;
    }
    EXPECT_EQ(tolvan_picture_row(&truecolour, c.height), nullptr);
    expect_saved_as_cjpeg_saves(module, truecolour, std::string(c.label) + "-24");

    HostVar indexed{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_indexed(&indexed, test_host_services()->allocate, c.width, c.height,
                                             palette.data(), 40, indexes.data(), c.width + 2));
    EXPECT_EQ(tolvan_picture_check(&indexed), TOLVAN_PICTURE_ACCEPTED);
    const uint8_t *entries = tolvan_picture_palette(&indexed);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[4 * 39 + 2], palette[3 * 39]) << "red of the last colour";
    EXPECT_EQ(entries[4 * 40 + 2], 0) << "entries past the colours given are black";
    EXPECT_EQ(tolvan_picture_row(&indexed, c.height - 1)[c.width - 1],
              indexes[(c.height - 1) * (c.width + 2) + c.width - 1]);
    expect_saved_as_cjpeg_saves(module, indexed, std::string(c.label) + "-8");

    release_host_variable(&truecolour);
    release_host_variable(&indexed);
    expect_ledger_balanced();
}

INSTANTIATE_TEST_SUITE_P(Sizes, KitBuilder,
                         testing::Values(BuildCase{"one_by_one", 1, 1}, BuildCase{"odd_37x23", 37, 23},
                                         BuildCase{"wide_130x3", 130, 3}),
                         CaseLabel());

// A picture too large for 32-bit sizes is refused before allocate is asked.
TEST(KitBuilderLimits, PicturesPast32BitSizesAreRefused)
{
    reset_test_host();
    HostVar picture{nullptr, 0};
    uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(tolvan_picture_build_rgb(&picture, test_host_services()->allocate, 65536, 65536, pixel, 0));
    EXPECT_TRUE(test_host_ledger().requested.empty());
    EXPECT_EQ(picture.data, nullptr);
}

// The accessors on what JpegLoad hands over, against djpeg's picture.
TEST(KitAccessors, ReadTheLoadedPictureAsDjpegLaysItOut)
{
    reset_test_host();
    const LoadedModule &module = built_module();
    std::string jpeg = sample_path("testimg.jpg");
    HostVar picture{nullptr, 0};
    ASSERT_EQ(tolvan_load(&module, test_host_services(), jpeg.c_str(), &picture, 100, 100), TOLVAN_OK);
    BmpImage want = djpeg_reference(jpeg, 3);
    EXPECT_EQ(tolvan_picture_width(&picture), want.width);
    EXPECT_EQ(tolvan_picture_height(&picture), want.height);
    EXPECT_EQ(tolvan_picture_bits(&picture), 8u);
    EXPECT_EQ(tolvan_picture_stride(&picture), want.stride);
    EXPECT_EQ(tolvan_picture_off_bits(&picture), TOLVAN_BMP_LOADED_PIXELS_AT);
    const uint8_t *palette = tolvan_picture_palette(&picture);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(palette, palette + TOLVAN_BMP_PALETTE_SIZE), want.palette);
    for (uint32_t r = 0; r < want.height; ++r) {
        const uint8_t *row = tolvan_picture_row(&picture, r);
        ASSERT_NE(row, nullptr);
        const uint8_t *stored = &want.rows[static_cast<size_t>(want.height - 1 - r) * want.stride];
        ASSERT_EQ(std::vector<uint8_t>(row, row + want.width), std::vector<uint8_t>(stored, stored + want.width))
            << "row " << r << " from the top";
    }
    release_host_variable(&picture);
}

// djpeg leaves biSizeImage 0; filled in, the picture is accepted and saves
// as cjpeg saves the file itself.
TEST(KitFillSizeImage, DjpegsPictureIsAcceptedOnceFilledIn)
{
    reset_test_host();
    const LoadedModule &module = built_module();
    std::vector<uint8_t> bytes = read_file(sample_path("testimg.bmp"));
    HostVar picture = host_variable_from(bytes);
    ASSERT_NE(tolvan_picture_check(&picture), TOLVAN_PICTURE_ACCEPTED);
    uint32_t filled = tolvan_picture_fill_size_image(&picture);
    EXPECT_EQ(filled, tolvan_picture_stride(&picture) * tolvan_picture_height(&picture));
    EXPECT_EQ(tolvan_picture_check(&picture), TOLVAN_PICTURE_ACCEPTED);
    EXPECT_EQ(tolvan_picture_fill_size_image(&picture), 0u) << "filled twice";
    std::string ours = scratch_dir() + "/filled.jpg";
    std::string theirs = scratch_dir() + "/filled-cjpeg.jpg";
    ASSERT_EQ(tolvan_save(&module, test_host_services(), ours.c_str(), &picture), TOLVAN_OK);
    run_cjpeg(sample_path("testimg.bmp"), "", theirs);
    EXPECT_EQ(read_file(ours), read_file(theirs));
    release_host_variable(&picture);
}

// Sizes whose stride x height passes 64 bits: 0xAAAC0001 x 0x7FFF0001 at
// 24 bits is 2^64 + 4, which a 64-bit product wraps to 4, the length of
// this block's rows. Refused, the block unchanged.
TEST(KitFillSizeImage, SizesPastThirtyTwoBitsAreRefused)
{
    std::vector<uint8_t> bytes(TOLVAN_BMP_HEADERS_SIZE + 4u, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    tolvan_put_le32(&bytes[TOLVAN_BMP_FILE_SIZE_AT], static_cast<uint32_t>(bytes.size()));
    tolvan_put_le32(&bytes[TOLVAN_BMP_OFF_BITS_AT], TOLVAN_BMP_HEADERS_SIZE);
    tolvan_put_le32(&bytes[TOLVAN_BMP_INFO_SIZE_AT], 40u);
    tolvan_put_le32(&bytes[TOLVAN_BMP_WIDTH_AT], 0xAAAC0001u);
    tolvan_put_le32(&bytes[TOLVAN_BMP_HEIGHT_AT], 0x7FFF0001u);
    tolvan_put_le16(&bytes[TOLVAN_BMP_PLANES_AT], 1u);
    tolvan_put_le16(&bytes[TOLVAN_BMP_BIT_COUNT_AT], 24u);
    const std::vector<uint8_t> before = bytes;
    HostVar picture{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_EQ(tolvan_picture_fill_size_image(&picture), 0u);
    EXPECT_TRUE(bytes == before) << "the block changed";
}

} // namespace
