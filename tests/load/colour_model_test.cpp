// Palettes for decoded output that is not three-component colour. Four
// components (CMYK, or YCCK decoded to CMYK) become red, green and blue:
// with an Adobe marker the values are stored inverted, as Adobe's tools
// write them, so R = C*K/255; without one they are ink amounts, so
// R = (255-C)(255-K)/255; both rounded. Two components give a grey palette
// from the first. djpeg writes none of these as BMP, so the reference is
// the library's own colour map and indices from a bare decode with the same
// settings. (Grey files are compared with djpeg in the reference suite.)
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "load_steps.h"
#include "support/library_fixtures.h"

namespace {

struct ColourCase {
    const char *label;
    StoredColours kind;
};

const ColourCase colour_cases[] = {
    {"cmyk_plain", StoredColours::cmyk_plain},
    {"cmyk_adobe", StoredColours::cmyk_adobe},
    {"ycck_adobe", StoredColours::ycck_adobe},
    {"two_components", StoredColours::two_components},
};

bool four_components(StoredColours kind)
{
    return kind != StoredColours::two_components;
}

uint8_t scaled(unsigned a, unsigned b)
{
    return static_cast<uint8_t>(std::lround(a * b / 255.0));
}

std::vector<uint8_t> gradient_pixels(uint32_t width, uint32_t height, unsigned components)
{
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            pixels.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
            pixels.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
            if (components == 4) {
                pixels.push_back(static_cast<uint8_t>(((x / 5) ^ (y / 3)) * 37));
                pixels.push_back(static_cast<uint8_t>((x + 2 * y) * 3));
            }
        }
    }
    return pixels;
}

// The palette entry (blue, green, red, 0) the rule gives for colour map
// entry i.
std::vector<uint8_t> expected_entry(const QuantizedDecode &library, size_t i)
{
    const auto &map = library.colormap;
    if (library.components == 2) {
        return {map[0][i], map[0][i], map[0][i], 0};
    }
    unsigned c = map[0][i], m = map[1][i], y = map[2][i], k = map[3][i];
    if (library.saw_adobe_marker) {
        return {scaled(y, k), scaled(m, k), scaled(c, k), 0};
    }
    return {scaled(255 - y, 255 - k), scaled(255 - m, 255 - k), scaled(255 - c, 255 - k), 0};
}

// Names the case in test output.
void PrintTo(const ColourCase &c, std::ostream *out)
{
    *out << c.label;
}

class ColourModel : public testing::TestWithParam<ColourCase> {};

} // namespace

TEST_P(ColourModel, PaletteFollowsTheRuleAndRowsMatchTheLibrary)
{
    reset_test_host();
    const ColourCase &c = GetParam();
    const uint32_t width = 37, height = 23;
    unsigned components = four_components(c.kind) ? 4 : 2;
    std::string jpeg = scratch_dir() + "/picture.jpg";
    write_library_jpeg(jpeg, width, height, gradient_pixels(width, height, components), c.kind);

    QuantizedDecode library = quantized_decode(jpeg);
    ASSERT_TRUE(library.ok) << library.message;
    ASSERT_EQ(library.components, static_cast<int>(components));
    ASSERT_EQ(library.saw_adobe_marker, c.kind == StoredColours::cmyk_adobe || c.kind == StoredColours::ycck_adobe);
    size_t colours = library.colormap[0].size();
    ASSERT_GT(colours, 1u);
    ASSERT_LE(colours, 256u);

    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK) << test_host_ledger().printed;
    BmpImage got = picture_image(picture);
    ASSERT_EQ(got.width, width);
    ASSERT_EQ(got.height, height);
    for (size_t i = 0; i < 256; ++i) {
        std::vector<uint8_t> entry(got.palette.begin() + static_cast<std::ptrdiff_t>(4 * i),
                                   got.palette.begin() + static_cast<std::ptrdiff_t>(4 * i + 4));
        std::vector<uint8_t> want = i < colours ? expected_entry(library, i) : std::vector<uint8_t>(4, 0);
        ASSERT_EQ(entry, want) << "palette entry " << i;
    }
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t *stored = &got.rows[(height - 1 - r) * got.stride];
        std::vector<uint8_t> row(stored, stored + width);
        std::vector<uint8_t> want(library.rows.begin() + r * width, library.rows.begin() + (r + 1) * width);
        ASSERT_EQ(row, want) << "image row " << r;
    }
    release_and_expect_balanced(&picture);
}

INSTANTIATE_TEST_SUITE_P(Load, ColourModel, testing::ValuesIn(colour_cases),
                         CaseLabel());

// Bands of white, red and black in 8-row blocks: solid blocks come back
// from the codec exactly, and 0 and 255 are levels of the quantizer, so
// each band's pixels show exactly its colour once the palette undoes the
// stored convention.
TEST(ColourModel, CmykBandsShowTheirColours)
{
    struct Band {
        uint8_t cmyk[4];
        uint8_t bgr[3];
    };
    const Band bands[] = {
        {{0, 0, 0, 0}, {255, 255, 255}},    // no ink: white
        {{0, 255, 255, 0}, {0, 0, 255}},    // magenta and yellow: red
        {{0, 0, 0, 255}, {0, 0, 0}},        // black ink: black
        {{255, 0, 255, 0}, {0, 255, 0}},    // cyan and yellow: green
    };
    const uint32_t width = 16, band_rows = 8, height = 4 * band_rows;
    for (bool adobe : {false, true}) {
        SCOPED_TRACE(adobe ? "inverted, with an Adobe marker" : "ink amounts, no Adobe marker");
        reset_test_host();
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                for (uint8_t v : bands[y / band_rows].cmyk) {
                    pixels.push_back(adobe ? static_cast<uint8_t>(255 - v) : v);
                }
            }
        }
        std::string jpeg = scratch_dir() + (adobe ? "/adobe.jpg" : "/plain.jpg");
        write_library_jpeg(jpeg, width, height, pixels,
                           adobe ? StoredColours::cmyk_adobe : StoredColours::cmyk_plain);
        HostVar picture{nullptr, 0};
        ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK) << test_host_ledger().printed;
        BmpImage got = picture_image(picture);
        for (uint32_t r = 0; r < height; ++r) {
            const uint8_t *stored = &got.rows[(height - 1 - r) * got.stride];
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t *entry = &got.palette[4 * stored[x]];
                const uint8_t *want = bands[r / band_rows].bgr;
                ASSERT_TRUE(entry[0] == want[0] && entry[1] == want[1] && entry[2] == want[2])
                    << "pixel " << x << " of row " << r << " shows " << int(entry[2]) << "," << int(entry[1])
                    << "," << int(entry[0]);
            }
        }
        release_and_expect_balanced(&picture);
    }
}
