// Files that claim a huge size: the fit never picks a scale whose picture
// would not fit the 32-bit size fields, and the block asked of the host is
// the whole picture at the scale it picked, which the kit's
// tolvan_load_size foretells. The files are a small grey
// JPEG whose frame header is rewritten; grey output is quantized in one
// pass, so nothing reads the image before the block is asked for, and the
// host refuses every request, so each call ends at once with 80. Sizes
// worked out by hand: output = ceil(size x n / 8), picture bytes = 1080 +
// (width rounded up to 4) x height, at most 2^32 - 1.
#include <ostream>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "load_steps.h"
#include "support/jpeg_fixtures.h"

namespace {

struct LargeCase {
    const char *label;
    uint16_t width, height;
    uint32_t max_width, max_height;
    uint32_t want_request;  // 1080 + stride x height at the scale the fit must choose
};

const LargeCase large_cases[] = {
    // 1:1 is the largest scale below 2^32 bytes: 1080 + 65500 x 65500.
    {"largest_file_no_limits", 65500, 65500, 0, 0, 4290251080u},
    {"largest_file_unbounded_limits", 65500, 65500, UINT32_MAX, UINT32_MAX, 4290251080u},
    // 11/8: 90063 wide (stride 90064) x 41250; 12/8 would be 4.42e9 bytes.
    {"wide_file_enlarged_11_8", 65500, 30000, UINT32_MAX, UINT32_MAX, 3715141080u},
    // At 16/8 the 130554 x 32898 pixels fit 32 bits only without row
    // padding; 15/8 gives 122395 wide (stride 122396) x 30842.
    {"padding_decides", 65277, 16449, UINT32_MAX, 0, 3774938512u},
    // At 16/8 the 130348 x 32950 rows fit, but not with the 1080 header
    // bytes; 15/8 gives 122202 wide (stride 122204) x 30891.
    {"header_decides", 65174, 16475, 0, UINT32_MAX, 3775004844u},
    // 13/8: 65000 x 65000; 14/8 would be 4.9e9 bytes.
    {"square_file_enlarged_13_8", 40000, 40000, UINT32_MAX, UINT32_MAX, 4225001080u},
    // The limit stops the enlarging first: 12/8, 60000 x 60000.
    {"limit_binds_first", 40000, 40000, 0, 60000, 3600001080u},
    // One row goes to the largest scale, 16/8: 131000 x 2.
    {"one_row_enlarged_twice", 65500, 1, UINT32_MAX, UINT32_MAX, 263080u},
};

// Names the case in test output.
void PrintTo(const LargeCase &c, std::ostream *out)
{
    *out << c.label;
}

class LargePicture : public testing::TestWithParam<LargeCase> {};

} // namespace

TEST_P(LargePicture, AsksForTheRepresentablePicture)
{
    const LargeCase &c = GetParam();
    std::vector<uint8_t> bytes = read_file(pattern_jpeg("small", 16, 16, "-grayscale"));
    set_frame_size(bytes, c.width, c.height);
    std::string jpeg = scratch_dir() + "/claims-large.jpg";
    write_file(jpeg, bytes);

    reset_test_host();
    HostLedger &ledger = test_host_ledger();
    ledger.refuse_all = true;
    HostVar picture{nullptr, 0};
    EXPECT_EQ(load_file(jpeg, &picture, c.max_width, c.max_height), TOLVAN_NO_MEMORY);
    EXPECT_EQ(ledger.requested, std::vector<uint32_t>{c.want_request});
    // The kit's fit foretells the picture the module asked for.
    TolvanJpegFrame frame;
    TolvanLoadSize kit;
    ASSERT_TRUE(tolvan_jpeg_frame_parse(bytes.data(), bytes.size(), &frame));
    ASSERT_TRUE(tolvan_load_size(&frame, c.max_width, c.max_height, &kit));
    EXPECT_EQ(TOLVAN_BMP_LOADED_PIXELS_AT + tolvan_bmp_stride(kit.width, 8) * kit.height, c.want_request);
    EXPECT_EQ(picture.data, nullptr);
    EXPECT_EQ(picture.length, 0u);
    EXPECT_EQ(ledger.printed, "");
    expect_ledger_balanced();
}

INSTANTIATE_TEST_SUITE_P(Load, LargePicture, testing::ValuesIn(large_cases),
                         CaseLabel());
