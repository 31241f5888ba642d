// The kit's box filter: reducing and enlarging by whole and odd ratios
// against an area average worked out in floating point here (at most one
// level apart, where rounding of an exact half may differ), exact where
// the answer is plain (a flat picture stays flat, halving is the mean of
// each 2x2 block rounded, enlarging by a whole factor repeats pixels, white
// stays white however tall), 8-bit pictures through their palette, and
// the refusals: sizes at the edges of the BMP's 32-bit sizes and of a
// 32-bit size_t, which a 32-bit host's scratch sizes would wrap at, and,
// on 64-bit, a picture too big to make refused before its scratch tables
// take any memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "support/case_table.h"
#include "support/test_host.h"

namespace {

std::vector<uint8_t> rgb_of(const HostVar &picture)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(tolvan_picture_width(&picture)) * tolvan_picture_height(&picture) * 3);
    EXPECT_TRUE(tolvan_picture_rgb_rows(&picture, rgb.data(), 0, 3));
    return rgb;
}

// The mean of the old pixels under each new one, weighted by the area of
// each that it covers, in doubles.
std::vector<double> area_average(const std::vector<uint8_t> &rgb, uint32_t from_w, uint32_t from_h, uint32_t w,
                                 uint32_t h)
{
    std::vector<double> out(static_cast<size_t>(w) * h * 3, 0.0);
    double sx = double(from_w) / w, sy = double(from_h) / h;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            for (uint32_t j = uint32_t(y0); j < from_h && j < y1; ++j) {
                double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
                for (uint32_t i = uint32_t(x0); i < from_w && i < x1; ++i) {
                    double wx = std::min<double>(i + 1, x1) - std::max<double>(i, x0);
                    for (int c = 0; c < 3; ++c) {
                        out[(y * w + x) * 3 + c] += wx * wy * rgb[(j * from_w + i) * 3 + c] / (sx * sy);
                    }
                }
            }
        }
    }
    return out;
}

struct ResampleCase {
    const char *label;
    uint32_t from_width, from_height, width, height;
};

const ResampleCase resample_cases[] = {
    {"halve", 40, 30, 20, 15},
    {"third", 33, 21, 11, 7},
    {"odd_ratio_down", 37, 23, 10, 9},
    {"odd_ratio_up", 7, 5, 19, 13},
    {"down_across_up_down", 50, 6, 13, 17},
    {"to_one_pixel", 9, 8, 1, 1},
    {"one_pixel_up", 1, 1, 5, 3},
    {"same_size", 12, 9, 12, 9},
    // Taller than the height whose column sums pack three channels into
    // one word: each channel summed apart.
    {"taller_than_packed_sums", 3, 8300, 2, 7},
};

void PrintTo(const ResampleCase &c, std::ostream *out)
{
    *out << c.label;
}

class KitResample : public testing::TestWithParam<ResampleCase> {};

} // namespace

TEST_P(KitResample, IsTheAreaAverage)
{
    const ResampleCase &c = GetParam();
    std::vector<uint8_t> rgb(static_cast<size_t>(c.from_width) * c.from_height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<uint8_t>((i * 37 + (i / 3) * (i / 7)) % 256);
    }
    HostVar from{nullptr, 0}, to{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_rgb(&from, tolvan_heap_allocate, c.from_width, c.from_height, rgb.data(), 0));
    ASSERT_TRUE(tolvan_picture_resample(&to, tolvan_heap_allocate, &from, c.width, c.height));
    EXPECT_EQ(tolvan_picture_check(&to), TOLVAN_PICTURE_ACCEPTED);
    ASSERT_EQ(tolvan_picture_width(&to), c.width);
    ASSERT_EQ(tolvan_picture_height(&to), c.height);
    EXPECT_EQ(tolvan_picture_bits(&to), 24u);
    std::vector<uint8_t> got = rgb_of(to);
    std::vector<double> want = area_average(rgb, c.from_width, c.from_height, c.width, c.height);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(int(got[i]) - int(std::lround(want[i]))));
    }
    EXPECT_LE(worst, 1);
    if (c.from_width == 2 * c.width && c.from_height == 2 * c.height) {
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                for (int k = 0; k < 3; ++k) {
                    auto at = [&](uint32_t i, uint32_t j) { return int(rgb[(j * c.from_width + i) * 3 + k]); };
                    int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                    ASSERT_EQ(got[(y * c.width + x) * 3 + k], (sum + 2) / 4) << x << "," << y;
                }
            }
        }
    }
    if (c.from_width == c.width && c.from_height == c.height) {
        EXPECT_TRUE(got == rgb);
    }
    tolvan_heap_release(from.data, from.length);
    tolvan_heap_release(to.data, to.length);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitResample, testing::ValuesIn(resample_cases), CaseLabel());

TEST(KitResample, FlatStaysFlatAndWholeFactorsRepeat)
{
    // A flat 8-bit picture of an odd colour, reduced by an odd ratio.
    std::vector<uint8_t> palette = {0, 0, 0, 201, 77, 13}, indexes(31 * 17, 1);
    HostVar flat{nullptr, 0}, small{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_indexed(&flat, tolvan_heap_allocate, 31, 17, palette.data(), 2, indexes.data(), 0));
    ASSERT_TRUE(tolvan_picture_resample(&small, tolvan_heap_allocate, &flat, 9, 4));
    std::vector<uint8_t> flat_rgb = rgb_of(small);
    for (size_t i = 0; i < 9 * 4; ++i) {
        ASSERT_EQ(flat_rgb[3 * i], 201);
        ASSERT_EQ(flat_rgb[3 * i + 1], 77);
        ASSERT_EQ(flat_rgb[3 * i + 2], 13);
    }
    // White columns as tall as the packed sums serve and one row taller,
    // into one pixel: a channel's sum at its largest spills into no other.
    for (uint32_t tall : {8224u, 8225u}) {
        std::vector<uint8_t> white(2u * tall * 3u, 255);
        HostVar column{nullptr, 0}, pixel{nullptr, 0};
        ASSERT_TRUE(tolvan_picture_build_rgb(&column, tolvan_heap_allocate, 2, tall, white.data(), 0));
        ASSERT_TRUE(tolvan_picture_resample(&pixel, tolvan_heap_allocate, &column, 1, 1));
        EXPECT_EQ(rgb_of(pixel), std::vector<uint8_t>(3, 255)) << tall << " rows";
        tolvan_heap_release(column.data, column.length);
        tolvan_heap_release(pixel.data, pixel.length);
    }
    // 3x2 enlarged three times: each pixel becomes a 3x3 block of itself.
    std::vector<uint8_t> rgb = {1, 2, 3, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 250, 251, 252};
    HostVar tiny{nullptr, 0}, big{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_rgb(&tiny, tolvan_heap_allocate, 3, 2, rgb.data(), 0));
    ASSERT_TRUE(tolvan_picture_resample(&big, tolvan_heap_allocate, &tiny, 9, 6));
    std::vector<uint8_t> got = rgb_of(big);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 9; ++x) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(got[(y * 9 + x) * 3 + k], rgb[((y / 3) * 3 + x / 3) * 3 + k]);
            }
        }
    }
    // Refused: a size of 0, a block cut short; out stays as it was.
    HostVar untouched{nullptr, 0};
    EXPECT_FALSE(tolvan_picture_resample(&untouched, tolvan_heap_allocate, &tiny, 0, 5));
    HostVar cut = tiny;
    cut.length -= 1;
    EXPECT_FALSE(tolvan_picture_resample(&untouched, tolvan_heap_allocate, &cut, 2, 2));
    EXPECT_EQ(untouched.data, nullptr);
    for (HostVar *picture : {&flat, &small, &tiny, &big}) {
        tolvan_heap_release(picture->data, picture->length);
    }
}

// The sizes a thumbnail is reduced to: within the box (one side equal) and
// covering it (one side equal, the other at least the box's).
TEST(KitFit, WithinAndCoveringTheBox)
{
    struct {
        uint32_t width, height, box_width, box_height;
        uint32_t within_width, within_height, cover_width, cover_height;
    } cases[] = {
        {640, 480, 200, 200, 200, 150, 267, 200},
        {480, 640, 200, 200, 150, 200, 200, 267},
        {480, 640, 300, 100, 75, 100, 300, 400},
        {100, 80, 50, 200, 50, 40, 250, 200},
        {1000, 1, 10, 10, 10, 1, 10000, 10},  // the thin side rounds to 1, never 0
        {200, 200, 128, 128, 128, 128, 128, 128},
        {640, 480, 0, 120, 160, 120, 160, 120},  // a box side of 0: nothing to cover that way
        {640, 480, 0, 0, 640, 480, 640, 480},
        // At the edges of 32 bits: products that need 64, a side that stops at 2^32 - 1.
        {3000000000u, 3000000000u, 4000000000u, 4000000000u, 4000000000u, 4000000000u, 4000000000u, 4000000000u},
        {1, UINT32_MAX, 2, 2, 1, 2, 2, UINT32_MAX},
    };
    for (const auto &c : cases) {
        uint32_t w = 0, h = 0;
        tolvan_fit_within(c.width, c.height, c.box_width, c.box_height, &w, &h);
        EXPECT_EQ(w, c.within_width) << c.width << "x" << c.height << " in " << c.box_width << "x" << c.box_height;
        EXPECT_EQ(h, c.within_height) << c.width << "x" << c.height << " in " << c.box_width << "x" << c.box_height;
        tolvan_fit_covering(c.width, c.height, c.box_width, c.box_height, &w, &h);
        EXPECT_EQ(w, c.cover_width) << c.width << "x" << c.height << " over " << c.box_width << "x" << c.box_height;
        EXPECT_EQ(h, c.cover_height) << c.width << "x" << c.height << " over " << c.box_width << "x" << c.box_height;
    }
}

TEST(KitCrop, CutsThePartOutAndRefusesWhatLiesOutside)
{
    // 5 x 4, each pixel's red its column and green its row; as an 8-bit
    // picture too, whose palette the part keeps.
    std::vector<uint8_t> rgb, indexes, palette;
    for (uint8_t y = 0; y < 4; ++y) {
        for (uint8_t x = 0; x < 5; ++x) {
            rgb.insert(rgb.end(), {x, y, 7});
            indexes.push_back(static_cast<uint8_t>(y * 5 + x));
            palette.insert(palette.end(), {x, y, 7});
        }
    }
    HostVar full{nullptr, 0}, indexed{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_rgb(&full, tolvan_heap_allocate, 5, 4, rgb.data(), 0));
    ASSERT_TRUE(tolvan_picture_build_indexed(&indexed, tolvan_heap_allocate, 5, 4, palette.data(), 20, indexes.data(), 0));
    for (HostVar *picture : {&full, &indexed}) {
        HostVar part{nullptr, 0};
        ASSERT_TRUE(tolvan_picture_crop(&part, tolvan_heap_allocate, picture, 1, 2, 3, 2));
        EXPECT_EQ(tolvan_picture_bits(&part), tolvan_picture_bits(picture));
        EXPECT_EQ(tolvan_picture_check(&part), TOLVAN_PICTURE_ACCEPTED);
        ASSERT_EQ(tolvan_picture_width(&part), 3u);
        ASSERT_EQ(tolvan_picture_height(&part), 2u);
        std::vector<uint8_t> got = rgb_of(part);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(got[(y * 3 + x) * 3], x + 1);
                EXPECT_EQ(got[(y * 3 + x) * 3 + 1], y + 2);
            }
        }
        tolvan_heap_release(part.data, part.length);
        HostVar untouched{nullptr, 0};
        EXPECT_FALSE(tolvan_picture_crop(&untouched, tolvan_heap_allocate, picture, 3, 0, 3, 1));
        EXPECT_FALSE(tolvan_picture_crop(&untouched, tolvan_heap_allocate, picture, 0, 4, 1, 1));
        EXPECT_FALSE(tolvan_picture_crop(&untouched, tolvan_heap_allocate, picture, 0, 0, 0, 1));
        EXPECT_FALSE(tolvan_picture_crop(&untouched, tolvan_heap_allocate, picture, UINT32_MAX, 0, 2, 1));
        EXPECT_EQ(untouched.data, nullptr);
        tolvan_heap_release(picture->data, picture->length);
    }
}
namespace {

struct EdgeSize {
    const char *label;
    uint32_t width, height;
    bool made;         // a 24-bit picture of this size is made from a 1x1 one
    bool on_64_bit;    // run on 64-bit hosts too
};

// The large sides are tried on 32-bit hosts only: on a 64-bit one a kit
// that made its tables before its size checks would fill gigabytes
// (TooBigIsRefusedBeforeItsTablesTakeMemory shows it checks first).
constexpr uint32_t MAX32 = UINT32_MAX;
const EdgeSize edge_sizes[] = {
    {"one_pixel", 1, 1, true, true},
    {"wide_2_16", 1u << 16, 1, true, true},
    {"tall_2_16", 1, 1u << 16, true, true},
    // Past the BMP's 32-bit sizes.
    {"square_2_16", 1u << 16, 1u << 16, false, true},
    {"wide_2_31", 1u << 31, 1, false, false},
    {"tall_2_31", 1, 1u << 31, false, false},
    {"widest", MAX32, 1, false, false},
    {"tallest", 1, MAX32, false, false},
    {"largest", MAX32, MAX32, false, false},
    // Within the BMP's sizes, but a product just past a 32-bit SIZE_MAX:
    // the span tables (4 bytes an entry, one entry more than pixels), and
    // the size that wrapped the first table to 4 bytes.
    {"span_table_past_size_max", 0x3FFFFFFF, 1, false, false},
    {"span_table_wraps_to_4_bytes", 0x40000001, 1, false, false},
};

} // namespace

TEST(KitResample, EdgeSizesAreMadeOrRefusedWithoutOverrun)
{
    const uint8_t rgb[3] = {10, 20, 30};
    HostVar pixel{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_rgb(&pixel, tolvan_heap_allocate, 1, 1, rgb, 0));
    for (const EdgeSize &c : edge_sizes) {
        if (!c.on_64_bit && SIZE_MAX > UINT32_MAX) {
            continue;
        }
        SCOPED_TRACE(c.label);
        HostVar out{nullptr, 0};
        ASSERT_EQ(tolvan_picture_resample(&out, tolvan_heap_allocate, &pixel, c.width, c.height), c.made ? 1 : 0);
        if (!c.made) {
            EXPECT_EQ(out.data, nullptr);
            continue;
        }
        ASSERT_EQ(tolvan_picture_width(&out), c.width);
        ASSERT_EQ(tolvan_picture_height(&out), c.height);
        // An enlarged pixel is that pixel everywhere; the first and last
        // rows settle that the rows were written where they lie.
        for (uint32_t y : {0u, c.height - 1u}) {
            const uint8_t *row = tolvan_picture_row(&out, y);
            ASSERT_NE(row, nullptr);
            for (uint32_t x : {0u, c.width - 1u}) {
                ASSERT_EQ(row[3 * x], 30);
                ASSERT_EQ(row[3 * x + 1], 20);
                ASSERT_EQ(row[3 * x + 2], 10);
            }
        }
        tolvan_heap_release(out.data, out.length);
    }
    tolvan_heap_release(pixel.data, pixel.length);
}

// The sums down are kept per old column, 24 bytes each: on a 32-bit host
// a source of 178956971 columns needs just past SIZE_MAX of them (refused
// by the size check), and one of 178956970 just under it (refused when
// malloc says no). The sources are 8-bit rows of one byte a pixel.
TEST(KitResample, ColumnSumsPastA32BitSizeAreRefused)
{
    if (SIZE_MAX > UINT32_MAX) {
        GTEST_SKIP() << "a 64-bit size_t holds these sums";
    }
    const uint8_t palette[3] = {10, 20, 30};
    for (uint32_t width : {178956971u, 178956970u}) {
        SCOPED_TRACE(width);
        std::vector<uint8_t> indexes(width, 0);
        HostVar source{nullptr, 0}, out{nullptr, 0};
        ASSERT_TRUE(tolvan_picture_build_indexed(&source, tolvan_heap_allocate, width, 1, palette, 1, indexes.data(), 0));
        EXPECT_EQ(tolvan_picture_resample(&out, tolvan_heap_allocate, &source, 1, 1), 0);
        EXPECT_EQ(out.data, nullptr);
        tolvan_heap_release(source.data, source.length);
    }
}

#ifndef _WIN32
// A picture past the BMP's sizes is refused before the tables across are
// made: 2^25 x 43 at 24 bits is just past 4 GiB, and its tables across
// alone would be 400 MB written.
TEST(KitResample, TooBigIsRefusedBeforeItsTablesTakeMemory)
{
    const uint8_t rgb[3] = {1, 2, 3};
    HostVar pixel{nullptr, 0}, out{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_rgb(&pixel, tolvan_heap_allocate, 1, 1, rgb, 0));
    struct rusage before, after;
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    EXPECT_FALSE(tolvan_picture_resample(&out, tolvan_heap_allocate, &pixel, 1u << 25, 43));
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    // ru_maxrss is in kilobytes.
    long grown = after.ru_maxrss - before.ru_maxrss;
    EXPECT_LT(grown, 64L * 1024) << "peak memory grew by " << grown << " kB";
    EXPECT_EQ(out.data, nullptr);
    tolvan_heap_release(pixel.data, pixel.length);
}
#endif
