// The module's pictures against the library's own decoder: for the sample
// JPEGs and for JPEGs cjpeg makes here (grey, progressive, arithmetic,
// restart markers, chroma samplings, odd and tiny sizes), at a range of
// scales, the palette and every stored row equal what
// `djpeg -colors 256 -bmp -scale n/8` writes, byte for byte. (djpeg pads
// the palette entries its quantizer did not use with mid-grey; loading
// leaves them zero.) The module is driven to scale n by giving it djpeg's
// output size at n as its limits, and no limits at all for 8/8.
#include <algorithm>
#include <ostream>

#include <gtest/gtest.h>

#include "load_steps.h"
#include "support/jpeg_fixtures.h"

namespace {

// A sample JPEG as it is, or else cjpeg's output with switches for the
// pattern at width x height, or for the sample photo when width is 0.
struct Source {
    const char *name;
    const char *sample;
    uint32_t width;
    uint32_t height;
    const char *switches;
};

std::string make_source(const Source &source)
{
    if (source.sample != nullptr) {
        return sample_path(source.sample);
    }
    if (source.width == 0) {
        return sample_photo_jpeg(source.name, source.switches);
    }
    return pattern_jpeg(source.name, source.width, source.height, source.switches);
}

struct ReferenceCase {
    Source source;
    unsigned scale_num;
};

std::vector<ReferenceCase> cases(const Source &source, std::vector<unsigned> scales)
{
    std::vector<ReferenceCase> out;
    for (unsigned n : scales) out.push_back(ReferenceCase{source, n});
    return out;
}

const std::vector<unsigned> every_scale = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::vector<unsigned> some_scales = {1, 3, 5, 8, 11, 16};

std::vector<ReferenceCase> all_cases()
{
    std::vector<ReferenceCase> all;
    auto add = [&all](const std::vector<ReferenceCase> &more) { all.insert(all.end(), more.begin(), more.end()); };
    // Every scaled inverse DCT once, on the sample photo.
    add(cases({"testimg", "testimg.jpg", 0, 0, ""}, every_scale));
    add(cases({"testimgp", "testimgp.jpg", 0, 0, ""}, some_scales));
    const Source photos[] = {
        {"grey", nullptr, 0, 0, "-grayscale"},
        {"grey_progressive", nullptr, 0, 0, "-grayscale -progressive"},
        {"progressive", nullptr, 0, 0, "-progressive"},
        {"arithmetic", nullptr, 0, 0, "-arithmetic"},
        {"arithmetic_progressive", nullptr, 0, 0, "-arithmetic -progressive"},
        {"restart_every_row", nullptr, 0, 0, "-restart 1"},
        {"restart_every_5_blocks", nullptr, 0, 0, "-restart 5B"},
        {"sampling_1x1", nullptr, 0, 0, "-sample 1x1"},
        {"sampling_2x1", nullptr, 0, 0, "-sample 2x1"},
        {"sampling_1x2", nullptr, 0, 0, "-sample 1x2"},
        {"sampling_4x1", nullptr, 0, 0, "-sample 4x1"},
        {"sampling_mixed_chroma", nullptr, 0, 0, "-sample 2x2,2x1,1x1"},
        {"rgb_components", nullptr, 0, 0, "-rgb"},
        {"optimized_quality_95", nullptr, 0, 0, "-optimize -quality 95"},
        {"quality_10", nullptr, 0, 0, "-quality 10"},
    };
    for (const Source &photo : photos) add(cases(photo, some_scales));
    // Tiny sizes reach only the scales whose size differs from the next
    // larger one: a 1x1 file is 1x1 up to 8/8.
    add(cases({"size_1x1", nullptr, 1, 1, ""}, {8, 16}));
    add(cases({"size_5x3", nullptr, 5, 3, ""}, {1, 3, 5, 8, 16}));
    add(cases({"size_5x3_grey", nullptr, 5, 3, "-grayscale"}, {1, 8, 16}));
    add(cases({"size_17x9", nullptr, 17, 9, ""}, some_scales));
    add(cases({"size_17x9_progressive", nullptr, 17, 9, "-progressive"}, some_scales));
    add(cases({"size_1000x1", nullptr, 1000, 1, ""}, some_scales));
    add(cases({"size_1x1000", nullptr, 1, 1000, ""}, {8, 16}));
    add(cases({"size_1x1000_grey", nullptr, 1, 1000, "-grayscale"}, {8, 16}));
    // From 0.6 MP on the dithering takes its filled form: the first
    // picture that does, the last that does not, and one at 1/2 (lazy),
    // 1:1 and 2x.
    add(cases({"size_1000x600", nullptr, 1000, 600, ""}, {8}));
    add(cases({"size_999x600", nullptr, 999, 600, ""}, {8}));
    add(cases({"size_1024x768", nullptr, 1024, 768, ""}, {4, 8, 16}));
    // The library's largest side, enlarged past it.
    add(cases({"size_65500x1", nullptr, 65500, 1, ""}, {1, 8, 16}));
    add(cases({"size_1x65500_grey", nullptr, 1, 65500, "-grayscale"}, {8, 16}));
    return all;
}

// Names the case in test output.
void PrintTo(const ReferenceCase &c, std::ostream *out)
{
    *out << c.source.name << " at " << c.scale_num << "/8";
}

class Reference : public testing::TestWithParam<ReferenceCase> {};

} // namespace

TEST_P(Reference, EqualsDjpeg)
{
    reset_test_host();
    const ReferenceCase &c = GetParam();
    std::string jpeg = make_source(c.source);
    BmpImage want = djpeg_reference(jpeg, c.scale_num);
    ASSERT_GT(want.width, 0u);
    uint32_t max_width = c.scale_num == 8 ? 0 : want.width;
    uint32_t max_height = c.scale_num == 8 ? 0 : want.height;

    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_file(jpeg, &picture, max_width, max_height), TOLVAN_OK) << test_host_ledger().printed;
    EXPECT_EQ(test_host_ledger().printed, "");
    BmpImage got = picture_image(picture);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    expect_palette_matches(got, want, quantized_colours(jpeg, c.scale_num));
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (uint32_t row = 0; row < got.height; ++row) {
        auto from = static_cast<std::ptrdiff_t>(row) * got.stride;
        bool same = std::equal(got.rows.begin() + from, got.rows.begin() + from + got.stride,
                               want.rows.begin() + from);
        ASSERT_TRUE(same) << "stored row " << row << " differs";
    }
    release_and_expect_balanced(&picture);
}

INSTANTIATE_TEST_SUITE_P(Load, Reference, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<ReferenceCase> &param_info) {
                             return std::string(param_info.param.source.name) + "_at_" +
                                    std::to_string(param_info.param.scale_num) + "_8";
                         });
