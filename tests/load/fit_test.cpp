// The fit: the largest scale n/8, 16/8 down to 1/8, whose output fits both
// limits (0: no limit), else 1/8. Each case checks the size and that the
// picture is exactly what djpeg gives at the expected scale, and that the
// kit's tolvan_load_size foretells it.
#include <ostream>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "load_steps.h"
#include "support/jpeg_fixtures.h"
#include "support/kit_load_size.h"

namespace {

struct FitCase {
    const char *label;
    uint32_t file_width, file_height;
    uint32_t max_width, max_height;
    uint32_t want_width, want_height;
    unsigned scale_num;
};

const FitCase fit_cases[] = {
    {"no_limits", 640, 480, 0, 0, 640, 480, 8},
    {"small_file_enlarged_twice", 100, 100, 500, 500, 200, 200, 16},
    {"width_limit_only", 640, 480, 320, 0, 320, 240, 4},
    {"height_limit_only", 640, 480, 0, 240, 320, 240, 4},
    {"nothing_fits", 640, 480, 50, 50, 80, 60, 1},
    {"limit_of_one", 640, 480, 1, 0, 80, 60, 1},
    {"limits_equal_to_size", 640, 480, 640, 480, 640, 480, 8},
    {"one_short_of_size", 640, 480, 639, 479, 560, 420, 7},
    {"height_binds", 640, 480, 1000, 300, 400, 300, 5},
    {"width_binds", 640, 480, 500, 1000, 480, 360, 6},
    {"enlarged_with_rounding_up", 100, 100, 199, 199, 188, 188, 15},
    {"enlarged_by_height", 100, 100, 0, 150, 150, 150, 12},
    {"height_never_fits", 100, 100, UINT32_MAX, 1, 13, 13, 1},
    {"width_never_fits", 1000, 1, 100, 1, 125, 1, 1},
    {"odd_size_rounds_up", 17, 9, 10, 0, 9, 5, 4},
    // Limits are unsigned: the largest ones are no limit in effect.
    {"limits_above_2_to_31", 640, 480, 0x80000000u, 0x80000000u, 1280, 960, 16},
    {"largest_width_limit", 640, 480, UINT32_MAX, 0, 1280, 960, 16},
};

// Names the case in test output.
void PrintTo(const FitCase &c, std::ostream *out)
{
    *out << c.label;
}

class Fit : public testing::TestWithParam<FitCase> {};

} // namespace

TEST_P(Fit, ChoosesLargestScaleThatFits)
{
    reset_test_host();
    const FitCase &c = GetParam();
    std::string jpeg = pattern_jpeg("fit", c.file_width, c.file_height);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_file(jpeg, &picture, c.max_width, c.max_height), TOLVAN_OK)
        << test_host_ledger().printed;
    BmpImage got = picture_image(picture);
    EXPECT_EQ(got.width, c.want_width);
    EXPECT_EQ(got.height, c.want_height);
    BmpImage want = djpeg_reference(jpeg, c.scale_num);
    ASSERT_EQ(want.width, c.want_width);
    ASSERT_EQ(want.height, c.want_height);
    expect_palette_matches(got, want, quantized_colours(jpeg, c.scale_num));
    EXPECT_TRUE(got.rows == want.rows) << "rows differ from djpeg -scale " << c.scale_num << "/8";
    // The kit's second implementation of the fit gives the module's answer.
    TolvanLoadSize kit = expect_kit_load_size(jpeg, c.max_width, c.max_height, picture);
    EXPECT_EQ(kit.scale_num, c.scale_num);
    EXPECT_EQ(kit.scale_denom, 8u);
    release_and_expect_balanced(&picture);
}

INSTANTIATE_TEST_SUITE_P(Load, Fit, testing::ValuesIn(fit_cases),
                         CaseLabel());
