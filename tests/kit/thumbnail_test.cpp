// The kit's thumbnails: the exact size within the box (one side equal)
// for landscape, portrait, turned, enlarged and one-sided boxes, and for
// sizes and boxes at the edges of 32 bits, whose products need 64, or the
// box filled with its centre cut out (the same pixels as the centre of
// the covering thumbnail), loaded at the smallest n/8 at least three
// times that size (once: fast; four times: finest); quadrant pictures
// come out upright for every orientation; the pixels are the area average of what
// djpeg decodes at that scale, a host's colour conversion applied to the
// palette before the average; a bad file fails with the module's code and
// every host block comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/exif_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

struct ThumbCase {
    const char *label;
    uint32_t width, height;  // as stored
    unsigned orientation;    // 0: no EXIF segment
    uint32_t box_width, box_height;
    unsigned flags;
    uint32_t want_width, want_height;  // upright
    unsigned want_scale;               // n of the load, n/8
};

// By default the load is the smallest n/8 at least three times the size
// reduced to on each side; with crop that size covers the box.
const ThumbCase thumb_cases[] = {
    {"landscape", 640, 480, 0, 200, 200, 0, 200, 150, 8},
    {"portrait", 480, 640, 0, 200, 200, 0, 150, 200, 8},
    {"turned_portrait", 640, 480, 6, 200, 200, 0, 150, 200, 8},
    {"turned_into_a_wide_box", 640, 480, 8, 300, 100, 0, 75, 100, 4},
    {"mirrored_keeps_sides", 640, 480, 2, 100, 300, 0, 100, 75, 4},
    {"enlarged", 100, 80, 0, 200, 200, 0, 200, 160, 16},
    {"exact_three_eighths", 1600, 1200, 0, 200, 200, 0, 200, 150, 3},
    {"height_only", 640, 480, 0, 0, 120, 0, 160, 120, 6},
    {"odd_sides_round", 227, 149, 0, 100, 100, 0, 100, 66, 11},
    {"fast_smallest_covering_load", 640, 480, 0, 200, 200, TOLVAN_THUMB_FAST, 200, 150, 3},
    {"fast_exact_eighth", 1600, 1200, 0, 200, 200, TOLVAN_THUMB_FAST, 200, 150, 1},
    {"finest_four_times", 1600, 1200, 0, 200, 200, TOLVAN_THUMB_FINEST, 200, 150, 4},
    {"finest_enlarged", 100, 80, 0, 200, 200, TOLVAN_THUMB_FINEST, 200, 160, 16},
    {"crop_landscape", 640, 480, 0, 200, 200, TOLVAN_THUMB_CROP, 200, 200, 11},
    {"crop_portrait_into_wide_box", 480, 640, 0, 300, 100, TOLVAN_THUMB_CROP, 300, 100, 15},
    {"crop_turned", 640, 480, 6, 100, 300, TOLVAN_THUMB_CROP, 100, 300, 12},
    {"crop_enlarged", 100, 80, 0, 50, 200, TOLVAN_THUMB_CROP, 50, 200, 16},
    {"crop_one_sided_box_fits", 640, 480, 0, 0, 120, TOLVAN_THUMB_CROP, 160, 120, 6},
    // Kept at its own size, a crop is no larger than the picture.
    {"crop_kept_small", 100, 80, 0, 200, 200, TOLVAN_THUMB_CROP | TOLVAN_THUMB_NO_ENLARGE, 100, 80, 16},
    {"crop_kept_small_cut", 100, 80, 0, 90, 90, TOLVAN_THUMB_CROP | TOLVAN_THUMB_NO_ENLARGE, 90, 80, 16},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ThumbCase; without it a failing case is printed as raw bytes.
void PrintTo(const ThumbCase &c, std::ostream *out)
{
    *out << c.label;
}

// The instantiated cases run as suite Kit/KitThumbnail, so the plain TESTs under KitThumbnail
// don't clash with this fixture class.
class KitThumbnail : public testing::TestWithParam<ThumbCase> {};

std::string jpeg_with_orientation(const std::string &name, const std::string &plain, unsigned orientation)
{
    std::vector<uint8_t> bytes = read_file(plain);
    if (orientation != 0) {
        // Even values pass true and odd ones false, so a run over 1 to 8 covers both settings of
        // the fixture's flag.
        bytes = with_segment_after_soi(bytes, exif_orientation_segment(orientation, orientation % 2 == 0));
    }
    // NAME has to differ from case to case, or a later file overwrites an earlier one.
    std::string path = scratch_dir() + "/" + name + ".jpg";
    write_file(path, bytes);
    return path;
}

std::vector<uint8_t> rgb_of(const HostVar &picture)
{
    // Rows are packed without padding, so the sample k of pixel (x, y) is at (y * width + x) * 3 +
    // k, which the callers rely on. The cast makes the product size_t before it can overflow 32
    // bits.
    std::vector<uint8_t> rgb(static_cast<size_t>(tolvan_picture_width(&picture)) * tolvan_picture_height(&picture) * 3);
    EXPECT_TRUE(tolvan_picture_rgb_rows(&picture, rgb.data(), 0, 3));
    return rgb;
}

struct FitCase {
    const char *label;
    uint32_t width, height, box_width, box_height;
    uint32_t want_width, want_height;
};

constexpr uint32_t MAX32 = UINT32_MAX;
const FitCase fit_cases[] = {
    {"one_pixel", 1, 1, 1, 1, 1, 1},
    {"half_rounds_up", 4, 3, 2, 0, 2, 2},
    {"third_rounds_down", 2, 3, 0, 2, 1, 2},
    {"square_2_16_in_a_wide_box", 1u << 16, 1u << 16, MAX32, 65535, 65535, 65535},
    {"square_3e9_in_a_4e9_box", 3000000000u, 3000000000u, 4000000000u, 4000000000u, 4000000000u, 4000000000u},
    {"largest_square", MAX32, MAX32, MAX32, MAX32, MAX32, MAX32},
    {"just_taller", MAX32 - 1u, MAX32, MAX32, MAX32, MAX32 - 1u, MAX32},
    {"just_wider", (1u << 31) + 1u, 1u << 31, MAX32, MAX32, MAX32, MAX32 - 2u},
    {"past_2_31_5", 3037000500u, 3037000499u, MAX32, MAX32 - 1u, MAX32, MAX32 - 1u},
    {"thinnest", 1, MAX32, MAX32, MAX32, 1, MAX32},
    {"flattest", MAX32, 1, MAX32, MAX32, MAX32, 1},
    {"three_wide", 3, MAX32, MAX32, MAX32, 3, MAX32},
    {"width_only", MAX32, 2, MAX32, 0, MAX32, 2},
    {"width_only_2_31", 1u << 31, 3, MAX32, 0, MAX32, 6},
    // One box side: the other side would pass 32 bits and stops there.
    {"width_only_past_32_bits", 1, MAX32, MAX32, 0, MAX32, MAX32},
    {"height_only_past_32_bits", MAX32, 1, 0, MAX32, MAX32, MAX32},
};

void PrintTo(const FitCase &c, std::ostream *out)
{
    *out << c.label;
}

class KitFitWithin : public testing::TestWithParam<FitCase> {};

} // namespace

TEST_P(KitFitWithin, IsExactAtTheEdgesOf32Bits)
{
    const FitCase &c = GetParam();
    uint32_t width = 0, height = 0;
    tolvan_fit_within(c.width, c.height, c.box_width, c.box_height, &width, &height);
    EXPECT_EQ(width, c.want_width);
    EXPECT_EQ(height, c.want_height);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitFitWithin, testing::ValuesIn(fit_cases), CaseLabel());

TEST_P(KitThumbnail, FitsTheBoxExactly)
{
    const ThumbCase &c = GetParam();
    reset_test_host();
    std::string jpeg = jpeg_with_orientation(c.label, pattern_jpeg("thumb-plain", c.width, c.height), c.orientation);
    HostVar thumb{nullptr, 0};
    TolvanThumbInfo info;
    ASSERT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), jpeg.c_str(), &thumb, c.box_width, c.box_height,
                               c.flags, &info),
              TOLVAN_OK)
        << test_host_ledger().printed;
    EXPECT_EQ(tolvan_picture_width(&thumb), c.want_width);
    EXPECT_EQ(tolvan_picture_height(&thumb), c.want_height);
    EXPECT_EQ(tolvan_picture_bits(&thumb), 24u);
    EXPECT_EQ(tolvan_picture_check(&thumb), TOLVAN_PICTURE_ACCEPTED);
    EXPECT_EQ(info.width, c.want_width);
    EXPECT_EQ(info.height, c.want_height);
    EXPECT_EQ(info.orientation, c.orientation == 0 ? 1u : c.orientation);
    EXPECT_EQ(info.loaded.scale_num, c.want_scale);
    EXPECT_EQ(info.frame.width, c.width);
    release_and_expect_balanced(&thumb);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitThumbnail, testing::ValuesIn(thumb_cases), CaseLabel());

TEST(KitThumbnail, NoEnlargeKeepsASmallPicturesOwnSize)
{
    struct Case {
        const char *label;
        uint32_t box_width, box_height, want_width, want_height;
        unsigned want_scale;
    };
    // 100 x 80 stored, turned by 6 to 80 x 100 upright; loaded, as every
    // thumbnail, at the smallest n/8 at least three times the size kept.
    const Case cases[] = {
        {"smaller than the box", 200, 200, 80, 100, 16},
        {"one side of the box only", 0, 120, 80, 100, 16},
        {"reduced as before", 40, 40, 32, 40, 10},
    };
    std::string jpeg = jpeg_with_orientation("small-turned", pattern_jpeg("small", 100, 80), 6);
    for (const Case &c : cases) {
        reset_test_host();
        HostVar thumb{nullptr, 0};
        TolvanThumbInfo info;
        ASSERT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), jpeg.c_str(), &thumb, c.box_width,
                                   c.box_height, TOLVAN_THUMB_NO_ENLARGE, &info),
                  TOLVAN_OK)
            << c.label;
        EXPECT_EQ(tolvan_picture_width(&thumb), c.want_width) << c.label;
        EXPECT_EQ(tolvan_picture_height(&thumb), c.want_height) << c.label;
        EXPECT_EQ(info.loaded.scale_num, c.want_scale) << c.label;
        release_and_expect_balanced(&thumb);
    }
}

TEST(KitThumbnail, EveryOrientationComesOutUpright)
{
    // Stored quadrants 0 1 / 2 3; upright, as EXIF describes each value.
    const char *upright[9] = {"", "0123", "1032", "3210", "2301", "0213", "2031", "3120", "1302"};
    // Each string reads top left, top right, bottom left, bottom right: for orientation 6, "2031"
    // puts stored quadrant 2 at the top left and 0 beside it. The empty entry lets the orientation
    // index the array directly.
    HostVar stored{nullptr, 0};
    std::vector<uint8_t> rgb = quadrant_rgb(64, 48);
    ASSERT_TRUE(tolvan_picture_build_rgb(&stored, tolvan_heap_allocate, 64, 48, rgb.data(), 0));
    std::string plain = scratch_dir() + "/quadrants.jpg";
    ASSERT_EQ(tolvan_save(&built_module(), tolvan_heap_host(), plain.c_str(), &stored), TOLVAN_OK);
    tolvan_heap_release(stored.data, stored.length);
    for (unsigned orientation = 1; orientation <= 8; ++orientation) {
        reset_test_host();
        std::string jpeg = jpeg_with_orientation("quadrants-" + std::to_string(orientation), plain, orientation);
        HostVar thumb{nullptr, 0};
        ASSERT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), jpeg.c_str(), &thumb, 32, 32, 0, nullptr),
                  TOLVAN_OK);
        uint32_t w = tolvan_picture_width(&thumb), h = tolvan_picture_height(&thumb);
        // 64 x 48 fits the box as 32 x 24; orientations 5 to 8 swap the sides, so there the height
        // is the 32.
        EXPECT_EQ(orientation >= 5 ? h : w, 32u);
        std::vector<uint8_t> got = rgb_of(thumb);
        // The middle of each quadrant of the upright thumbnail.
        for (int q = 0; q < 4; ++q) {
            // For 32 x 24, quadrant 3 is sampled at (24, 18), well away from the borders where
            // scaling and JPEG coding mix the colours.
            uint32_t x = (q % 2 == 0 ? w / 4 : 3 * w / 4), y = (q < 2 ? h / 4 : 3 * h / 4);
            const uint8_t *want = QUADRANT_RGB[upright[orientation][q] - '0'];
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[(y * w + x) * 3 + k], want[k], 40) << "orientation " << orientation << " quadrant " << q;
            }
        }
        // Asked to leave it as stored, the thumbnail keeps the stored way up.
        HostVar as_stored{nullptr, 0};
        TolvanThumbInfo info;
        ASSERT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), jpeg.c_str(), &as_stored, 32, 32,
                                   TOLVAN_THUMB_IGNORE_ORIENTATION, &info),
                  TOLVAN_OK);
        EXPECT_EQ(info.orientation, 1u);
        EXPECT_EQ(tolvan_picture_width(&as_stored), 32u);
        // Both thumbnails are alive at this point, so this one has to go back before the balance
        // check on the other.
        release_host_variable(&as_stored);
        release_and_expect_balanced(&thumb);
    }
}

TEST(KitThumbnail, CropIsTheCentreOfTheCoveringThumbnail)
{
    // 640 x 480 into 200 x 200: the covering size is 267 x 200 (a box of
    // 0 x 200), both from the 11/8 load; the crop is its middle 200 columns.
    reset_test_host();
    std::string wide = pattern_jpeg("thumb-crop", 640, 480);
    HostVar crop{nullptr, 0}, cover{nullptr, 0};
    TolvanThumbInfo crop_info, cover_info;
    ASSERT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), wide.c_str(), &crop, 200, 200, TOLVAN_THUMB_CROP,
                               &crop_info),
              TOLVAN_OK);
    ASSERT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), wide.c_str(), &cover, 0, 200, 0, &cover_info),
              TOLVAN_OK);
    ASSERT_EQ(tolvan_picture_width(&cover), 267u);
    EXPECT_EQ(crop_info.loaded.scale_num, cover_info.loaded.scale_num);
    std::vector<uint8_t> got = rgb_of(crop), whole = rgb_of(cover);
    for (uint32_t y = 0; y < 200; ++y) {
        ASSERT_TRUE(std::equal(got.begin() + y * 600, got.begin() + (y + 1) * 600, whole.begin() + (y * 267 + 33) * 3))
            << "row " << y;
    }
    release_host_variable(&cover);
    release_and_expect_balanced(&crop);
}

namespace {

// A colour conversion far from a straight line that also trades the
// channels round: each colour converted is counted in calls.
struct ConversionCalls {
    int calls = 0;
    uint32_t colours = 0;
};

void squared_and_rotated(void *context, uint8_t *bgr, uint32_t count)
{
    auto *seen = static_cast<ConversionCalls *>(context);
    ++seen->calls;
    seen->colours += count;
    for (uint32_t i = 0; i < count; ++i, bgr += 3) {
        uint8_t blue = bgr[0], green = bgr[1], red = bgr[2];
        bgr[0] = uint8_t((green * green + 127) / 255);
        bgr[1] = uint8_t((red * red + 127) / 255);
        bgr[2] = uint8_t((blue * blue + 127) / 255);
    }
}

} // namespace

TEST(KitThumbnail, IsTheAreaAverageOfTheScaledLoadItsColoursConvertedFirst)
{
    std::string jpeg = sample_path("testimg.jpg");  // 227 x 149: 100 x 66 from the 4/8 load, 114 x 75
    std::string ppm = scratch_dir() + "/thumb-reference.ppm";
    ASSERT_EQ(run_command(command_line(djpeg_path(), {"-colors", "256", "-pnm", "-scale", "4/8", "-outfile", ppm, jpeg})),
              0);
    std::vector<uint8_t> bytes = read_file(ppm);
    unsigned w = 0, h = 0, maxval = 0;
    int used = 0;
    std::string text(bytes.begin(), bytes.end());
    ASSERT_EQ(std::sscanf(text.c_str(), "P6 %u %u %u%n", &w, &h, &maxval, &used), 3);
    ASSERT_EQ(w, 114u);
    ASSERT_EQ(h, 75u);
    const uint8_t *from = bytes.data() + used + 1;
    for (bool converted : {false, true}) {
        SCOPED_TRACE(converted ? "converted" : "as stored");
        reset_test_host();
        ConversionCalls seen;
        HostVar thumb{nullptr, 0};
        ASSERT_EQ(tolvan_thumbnail_converted(&built_module(), test_host_services(), jpeg.c_str(), &thumb, 100, 100,
                                             TOLVAN_THUMB_FAST, converted ? squared_and_rotated : nullptr, &seen,
                                             nullptr),
                  TOLVAN_OK);
        // The palette, once, not the pixels.
        EXPECT_EQ(seen.calls, converted ? 1 : 0);
        EXPECT_EQ(seen.colours, converted ? 256u : 0u);
        // Each old pixel as the conversion gives it, red, green, blue.
        std::vector<uint8_t> colours(from, from + 114 * 75 * 3);
        if (converted) {
            for (size_t i = 0; i < colours.size(); i += 3) {
                uint8_t bgr[3] = {colours[i + 2], colours[i + 1], colours[i]};
                ConversionCalls ignored;
                squared_and_rotated(&ignored, bgr, 1);
                colours[i] = bgr[2];
                colours[i + 1] = bgr[1];
                colours[i + 2] = bgr[0];
            }
        }
        std::vector<uint8_t> got = rgb_of(thumb);
        double sx = 114.0 / 100, sy = 75.0 / 66;
        int worst = 0, worst_after = 0;
        for (uint32_t y = 0; y < 66; ++y) {
            for (uint32_t x = 0; x < 100; ++x) {
                double sum[3] = {0, 0, 0}, stored[3] = {0, 0, 0};
                for (uint32_t j = uint32_t(y * sy); j < 75 && j < (y + 1) * sy; ++j) {
                    double wy = std::min<double>(j + 1, (y + 1) * sy) - std::max<double>(j, y * sy);
                    for (uint32_t i = uint32_t(x * sx); i < 114 && i < (x + 1) * sx; ++i) {
                        double wx = std::min<double>(i + 1, (x + 1) * sx) - std::max<double>(i, x * sx);
                        for (int k = 0; k < 3; ++k) {
                            sum[k] += wx * wy * colours[(j * 114 + i) * 3 + k];
                            stored[k] += wx * wy * from[(j * 114 + i) * 3 + k];
                        }
                    }
                }
                // The mean as stored, converted only then.
                uint8_t mean[3];
                for (int k = 0; k < 3; ++k) {
                    mean[2 - k] = uint8_t(std::lround(stored[k] / (sx * sy)));
                }
                ConversionCalls ignored;
                squared_and_rotated(&ignored, mean, 1);
                for (int k = 0; k < 3; ++k) {
                    int pixel = got[(y * 100 + x) * 3 + k];
                    worst = std::max(worst, std::abs(pixel - int(std::lround(sum[k] / (sx * sy)))));
                    worst_after = std::max(worst_after, std::abs(pixel - int(mean[2 - k])));
                }
            }
        }
        EXPECT_LE(worst, 1);
        if (converted) {
            // Converting the averaged pixels instead is far from it.
            EXPECT_GE(worst_after, 10);
        }
        release_and_expect_balanced(&thumb);
    }
}

TEST(KitThumbnail, BadFileFailsWithTheModulesCode)
{
    reset_test_host();
    std::string bad = scratch_dir() + "/not-a-jpeg.jpg";
    // A JPEG has to begin with the bytes FF D8, so the library rejects this file at its header.
    write_file(bad, std::vector<uint8_t>(100, 'x'));
    HostVar thumb{nullptr, 0};
    EXPECT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), bad.c_str(), &thumb, 50, 50, 0, nullptr),
              TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_NE(test_host_ledger().printed.find("Not a JPEG file"), std::string::npos);
    EXPECT_EQ(tolvan_thumbnail(&built_module(), test_host_services(), (scratch_dir() + "/none.jpg").c_str(), &thumb,
                               50, 50, 0, nullptr),
              TOLVAN_LOAD_CANNOT_OPEN);
    // Neither failure leaves a picture behind, so there is nothing to release before the ledger is
    // checked.
    EXPECT_EQ(thumb.data, nullptr);
    expect_ledger_balanced();
}
