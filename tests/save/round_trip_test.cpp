// Load, save, load again: the sample comes back at its size with its
// colours close to those of the first load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "save_call.h"
#include "save_reference.h"
#include "support/reference.h"

namespace {

struct Closeness {
    double mean[3];         // mean absolute difference per channel
    int most[3];            // largest difference per channel
    double worst_block;     // largest mean difference of a channel over an 8x8 block
};

Closeness closeness(const RgbPixels &a, const RgbPixels &b)
{
    Closeness c{{0, 0, 0}, {0, 0, 0}, 0};
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        int d = std::abs(a.rgb[i] - b.rgb[i]);
        c.mean[i % 3] += d;
        c.most[i % 3] = std::max(c.most[i % 3], d);
    }
    for (double &m : c.mean) {
        m /= static_cast<double>(a.width) * a.height;
    }
    for (uint32_t by = 0; by + 8 <= a.height; by += 8) {
        for (uint32_t bx = 0; bx + 8 <= a.width; bx += 8) {
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (uint32_t y = by; y < by + 8; ++y) {
                    for (uint32_t x = bx; x < bx + 8; ++x) {
                        sum += a.at(x, y)[ch] - b.at(x, y)[ch];
                    }
                }
                c.worst_block = std::max(c.worst_block, std::fabs(sum / 64.0));
            }
        }
    }
    return c;
}

// The bounds come from the sample itself. One load (JPEG decoding plus
// 256-colour quantization with Floyd-Steinberg dithering) moves its
// channels from djpeg's full-colour decoding by about 5 on average (4.9,
// 3.2, 5.6) and single pixels by up to 59. The round trip adds a quality 75
// encoding and a second quantization, and its result differs from the
// first load by about the same: 4.8, 3.5, 5.4 on average, at most 68 in
// one pixel, at most 7.3 in an 8x8 block's mean. So: a mean of at most 7
// per channel, a pixel at most 96 off (dithering scatters single pixels
// widely, so only a gross fault passes this), and an 8x8 block mean at
// most 12 off. Against these, swapped red and blue give means of 70,
// upside-down rows 45 or more, and rows shifted by one a block mean of 24
// and single pixels 119 or more off.
TEST(RoundTrip, LoadSaveLoadStaysClose)
{
    std::vector<uint8_t> first = load_picture_bytes(sample_path("testimg.jpg"));
    ASSERT_FALSE(first.empty());
    std::string file = scratch_dir() + "/round-trip.jpg";
    SaveOutcome saved = save_picture_bytes(file, first);
    ASSERT_EQ(saved.result, TOLVAN_OK) << saved.printed;
    std::vector<uint8_t> second = load_picture_bytes(file);
    ASSERT_FALSE(second.empty());

    RgbPixels before = palette_picture_rgb(first.data(), first.size());
    RgbPixels after = palette_picture_rgb(second.data(), second.size());
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    Closeness c = closeness(before, after);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LE(c.mean[ch], 7.0) << "channel " << ch;
        EXPECT_LE(c.most[ch], 96) << "channel " << ch;
    }
    EXPECT_LE(c.worst_block, 12.0);
}

} // namespace
