// The fit choice on headers that claim huge sizes, read from a small grey
// JPEG whose frame header is rewritten; nothing is decoded. Enlarging such
// a file could make a picture of 4 GiB or more, which the 32-bit size
// fields cannot describe: those scales count as not fitting.
#include <cstdio>
#include <cstring>
#include <ostream>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "image/fit.h"
#include "support/jpeg_fixtures.h"
#include "support/reference.h"

namespace {

struct ChoiceCase {
    const char *name;
    uint16_t width, height;
    uint32_t max_width, max_height;
    unsigned want_scale_num;
    uint32_t want_width, want_height;  // checked when a limit is set
};

// Sizes worked out by hand: output = ceil(size x n / 8), picture bytes =
// 1080 + (width rounded up to 4) x height, at most 2^32 - 1.
const ChoiceCase choice_cases[] = {
    {"no_limits_leaves_the_default", 65500, 65500, 0, 0, 8, 0, 0},
    {"largest_file_stays_1_to_1", 65500, 65500, UINT32_MAX, UINT32_MAX, 8, 65500, 65500},
    {"square_file_enlarged_13_8", 40000, 40000, UINT32_MAX, UINT32_MAX, 13, 65000, 65000},
    {"limit_binds_first", 40000, 40000, 0, 60000, 12, 60000, 60000},
    {"wide_file_enlarged_11_8", 65500, 30000, UINT32_MAX, UINT32_MAX, 11, 90063, 41250},
    {"padding_decides", 65277, 16449, UINT32_MAX, 0, 15, 122395, 30842},
    {"header_decides", 65174, 16475, 0, UINT32_MAX, 15, 122202, 30891},
    {"one_row_enlarged_twice", 65500, 1, UINT32_MAX, UINT32_MAX, 16, 131000, 2},
    {"ordinary_reduction", 640, 480, 320, 0, 4, 320, 240},
    {"nothing_fits", 640, 480, 50, 50, 1, 80, 60},
};

void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class FitChoice : public testing::TestWithParam<ChoiceCase> {};

} // namespace

TEST_P(FitChoice, SkipsScalesTooLargeToRepresent)
{
    const ChoiceCase &c = GetParam();
    std::vector<uint8_t> bytes = read_file(pattern_jpeg("small", 16, 16, "-grayscale"));
    set_frame_size(bytes, c.width, c.height);

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    ASSERT_EQ(cinfo.image_width, c.width);
    ASSERT_EQ(cinfo.image_height, c.height);
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 256;

    choose_fit_scale(&cinfo, &c.max_width, &c.max_height);
    EXPECT_EQ(cinfo.scale_num, c.want_scale_num);
    EXPECT_EQ(cinfo.scale_denom, 8u);
    if (c.max_width != 0 || c.max_height != 0) {
        EXPECT_EQ(cinfo.output_width, c.want_width);
        EXPECT_EQ(cinfo.output_height, c.want_height);
    }
    jpeg_destroy_decompress(&cinfo);
}

INSTANTIATE_TEST_SUITE_P(Unit, FitChoice, testing::ValuesIn(choice_cases),
                         [](const testing::TestParamInfo<ChoiceCase> &param_info) { return param_info.param.name; });
