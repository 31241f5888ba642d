// The picture block a load hands over: every header field, the two zero
// bytes before the rows, zero padding at the end of each stored row, and
// the JFIF densities carried into the resolution fields times 100.
#include <ostream>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "load_steps.h"
#include "support/jpeg_fixtures.h"

namespace {

struct SizeCase {
    uint32_t width, height;
    uint32_t stride;  // width rounded up to a multiple of 4
};

const SizeCase size_cases[] = {
    {1, 1, 4}, {3, 1, 4}, {5, 3, 8}, {8, 2, 8}, {17, 9, 20}, {1000, 1, 1000}, {1, 1000, 4}, {227, 149, 228},
};

// Names the case in test output.
void PrintTo(const SizeCase &c, std::ostream *out)
{
    *out << c.width << "x" << c.height;
}

class Layout : public testing::TestWithParam<SizeCase> {};

} // namespace

TEST_P(Layout, HeadersAndPadding)
{
    reset_test_host();
    const SizeCase &c = GetParam();
    std::string jpeg = pattern_jpeg("layout", c.width, c.height);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK) << test_host_ledger().printed;
    const uint32_t image_size = c.stride * c.height;
    const uint32_t total = 1080 + image_size;
    ASSERT_EQ(picture.length, total);
    ASSERT_EQ(test_host_ledger().requested, std::vector<uint32_t>{total});
    const uint8_t *b = picture_bytes(picture);

    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b + 2), total);        // bfSize
    EXPECT_EQ(le16(b + 6), 0u);           // bfReserved1
    EXPECT_EQ(le16(b + 8), 0u);           // bfReserved2
    EXPECT_EQ(le32(b + 10), 1080u);       // bfOffBits
    EXPECT_EQ(le32(b + 14), 40u);         // biSize
    EXPECT_EQ(le32(b + 18), c.width);     // biWidth
    EXPECT_EQ(le32(b + 22), c.height);    // biHeight, positive: bottom-up
    EXPECT_EQ(le16(b + 26), 1u);          // biPlanes
    EXPECT_EQ(le16(b + 28), 8u);          // biBitCount
    EXPECT_EQ(le32(b + 30), 0u);          // biCompression
    EXPECT_EQ(le32(b + 34), image_size);  // biSizeImage
    EXPECT_EQ(le32(b + 38), 100u);        // biXPelsPerMeter: cjpeg writes density 1
    EXPECT_EQ(le32(b + 42), 100u);        // biYPelsPerMeter
    EXPECT_EQ(le32(b + 46), 256u);        // biClrUsed
    EXPECT_EQ(le32(b + 50), 0u);          // biClrImportant
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(b[54 + 4 * i + 3], 0) << "palette entry " << i << " has a non-zero fourth byte";
    }
    EXPECT_EQ(b[1078], 0);
    EXPECT_EQ(b[1079], 0);
    for (uint32_t row = 0; row < c.height; ++row) {
        for (uint32_t x = c.width; x < c.stride; ++x) {
            ASSERT_EQ(b[1080 + row * c.stride + x], 0) << "padding byte " << x << " of stored row " << row;
        }
    }
    release_and_expect_balanced(&picture);
}

INSTANTIATE_TEST_SUITE_P(Load, Layout, testing::ValuesIn(size_cases),
                         [](const testing::TestParamInfo<SizeCase> &param_info) {
                             return std::to_string(param_info.param.width) + "x" + std::to_string(param_info.param.height);
                         });

namespace {

struct DensityCase {
    const char *label;
    bool jfif;  // false: the JFIF marker is removed
    uint8_t unit;
    uint16_t x_density, y_density;
    uint32_t want_x, want_y;
};

// The factor is 100 whatever the unit: hosts read the fields back as the
// file's own density values.
const DensityCase density_cases[] = {
    {"unit_0", true, 0, 3, 5, 300, 500},
    {"unit_1_per_inch", true, 1, 3, 5, 300, 500},
    {"unit_2_per_cm", true, 2, 3, 5, 300, 500},
    {"unit_1_at_72_by_96", true, 1, 72, 96, 7200, 9600},
    {"largest_density", true, 2, 65535, 1, 6553500, 100},
    {"no_jfif_marker", false, 0, 0, 0, 100, 100},
};

// Names the case in test output.
void PrintTo(const DensityCase &c, std::ostream *out)
{
    *out << c.label;
}

class Density : public testing::TestWithParam<DensityCase> {};

} // namespace

TEST_P(Density, GoesIntoResolutionFieldsTimes100)
{
    reset_test_host();
    const DensityCase &c = GetParam();
    std::vector<uint8_t> bytes = read_file(pattern_jpeg("plain", 9, 7));
    if (c.jfif) {
        set_jfif_density(bytes, c.unit, c.x_density, c.y_density);
    } else {
        bytes = without_segment(bytes, MARKER_APP0);
        ASSERT_NE(bytes[3], MARKER_APP0) << "the APP0 marker is still there";
    }
    std::string jpeg = scratch_dir() + "/density.jpg";
    write_file(jpeg, bytes);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK) << test_host_ledger().printed;
    EXPECT_EQ(test_host_ledger().printed, "");
    EXPECT_EQ(le32(picture_bytes(picture) + 38), c.want_x);
    EXPECT_EQ(le32(picture_bytes(picture) + 42), c.want_y);
    // The rest of the picture is the file's, whatever its density says.
    BmpImage got = picture_image(picture);
    BmpImage want = djpeg_reference(jpeg);
    EXPECT_TRUE(got.rows == want.rows);
    release_and_expect_balanced(&picture);
}

INSTANTIATE_TEST_SUITE_P(Load, Density, testing::ValuesIn(density_cases),
                         CaseLabel());
