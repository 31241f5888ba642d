// The two-pass quantizer's Floyd-Steinberg pass: TOLVAN's routine
// (src/libjpeg/tolvan_jquant2.c) against the library's own, which the
// module's library keeps as tolvan_ijg_pass2_fs_dither. Each case sets up
// two quantizers, one through TOLVAN's initializer and one through the
// library's, on the same picture and colour map, feeds both the same rows
// in the same chunks, and requires the same palette indexes. TOLVAN's
// routine has two forms, the lazy fill of the inverse map for small
// pictures and the filled map with its tables for large ones; every case
// runs through both. Pictures and maps are random (seeded), with the
// extremes: errors that saturate the limiter (black and white against
// black, grey, or black-and-white maps: the largest error carried either
// way), one- and two-colour maps, every width from 1 to 64 (every
// remainder of a row), odd widths, the widths of every scale of a
// picture, and maps chosen by the quantizer's own first pass. Then the
// passes one quantizer may run, in the orders a decoder may run them, and
// pictures one after another through one decompressor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// The quantizer's method table is in the library's internal header.
#define JPEG_INTERNALS
#include "image/jpeg_library.h"
#include "library_codec.h"

extern "C" {
void jinit_2pass_quantizer(j_decompress_ptr cinfo);
void tolvan_ijg_jinit_2pass_quantizer(j_decompress_ptr cinfo);
extern void (*const tolvan_ijg_pass2_fs_dither)(j_decompress_ptr cinfo, JSAMPARRAY input_buf,
                                               JSAMPARRAY output_buf, int num_rows);
// Pictures of at least this many pixels take the filled form.
extern size_t tolvan_dither_filled_map_pixels;
}

namespace {

enum class Picture { random, saturating, gradient, few_levels };
enum class Map { random, one_colour, black, two_colours, black_and_white, from_first_pass };
enum class Form { lazy_fill, filled_map };

struct Case {
    Picture picture;
    Map map;
    int colours;  // for random maps, and the first pass's wish
    Form form = Form::lazy_fill;
    J_DITHER_MODE first_mode = JDITHER_FS;  // as the quantizer is made
};

using Rows = std::vector<std::vector<JSAMPLE>>;

// Puts the threshold of the filled form back as it was.
struct ThresholdKept {
    size_t saved = tolvan_dither_filled_map_pixels;
    ~ThresholdKept() { tolvan_dither_filled_map_pixels = saved; }
};

Rows make_picture(Picture kind, unsigned width, unsigned height, std::mt19937 &random)
{
    Rows rows(height, std::vector<JSAMPLE>(width * 3));
    std::uniform_int_distribution<int> sample(0, 255);
    std::uniform_int_distribution<int> level(0, 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width * 3; ++x) {
            int v = 0;
            switch (kind) {
            case Picture::random: v = sample(random); break;
            // Black and white only: against a map of greys every pixel's
            // error is large and accumulates to the limiter's bounds.
            case Picture::saturating: v = (sample(random) & 1) ? 255 : 0; break;
            case Picture::gradient: v = static_cast<int>((x / 3 * 255 + y * 37 + x % 3 * 80) / (width + 1)) & 255; break;
            case Picture::few_levels: v = level(random) * 85; break;
            }
            rows[y][x] = static_cast<JSAMPLE>(v);
        }
    }
    return rows;
}

// One quantizer as the decoder drives it, set up through INIT.
struct Quantizer {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};

    Quantizer(void (*init)(j_decompress_ptr), unsigned width, const Case &c,
              const std::vector<JSAMPLE> &map, const Rows &picture)
    {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        cinfo.output_width = width;
        cinfo.out_color_components = 3;
        cinfo.dither_mode = c.first_mode;
        cinfo.enable_2pass_quant = c.map == Map::from_first_pass ? TRUE : FALSE;
        cinfo.desired_number_of_colors = c.colours;
        // The decoder's range-limit table, as jdmaster.c makes it.
        auto *table = static_cast<JSAMPLE *>(
            (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, RANGE_CENTER * 2 + MAXJSAMPLE + 1));
        std::memset(table, 0, RANGE_CENTER);
        for (int i = 0; i <= MAXJSAMPLE + RANGE_CENTER; ++i) {
            table[RANGE_CENTER + i] = static_cast<JSAMPLE>(i < 256 ? i : 255);
        }
        cinfo.sample_range_limit = table + RANGE_CENTER;
        init(&cinfo);
        if (c.map == Map::from_first_pass) {
            first_pass(picture);
        } else {
            use_map(map);
        }
        cinfo.cquantize->start_pass(&cinfo, FALSE);
    }
    ~Quantizer() { jpeg_destroy_decompress(&cinfo); }
    Quantizer(const Quantizer &) = delete;
    Quantizer &operator=(const Quantizer &) = delete;

    // The histogram pass and the choice of colours.
    void first_pass(const Rows &picture)
    {
        cinfo.cquantize->start_pass(&cinfo, TRUE);
        for (const auto &row : picture) {
            JSAMPROW in = const_cast<JSAMPROW>(row.data());
            cinfo.cquantize->color_quantize(&cinfo, &in, nullptr, 1);
        }
        cinfo.cquantize->finish_pass(&cinfo);
    }

    // An external colour map (as djpeg -map gives one): 3 x n samples.
    void use_map(const std::vector<JSAMPLE> &map)
    {
        int n = static_cast<int>(map.size() / 3);
        cinfo.colormap = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                    static_cast<JDIMENSION>(n), 3);
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < n; ++i) {
                cinfo.colormap[c][i] = map[static_cast<size_t>(i * 3 + c)];
            }
        }
        cinfo.actual_number_of_colors = n;
    }

    // Dithers the picture in chunks of CHUNKS rows (cycled), row order kept.
    Rows dither(const Rows &picture, const std::vector<int> &chunks)
    {
        Rows out(picture.size(), std::vector<JSAMPLE>(cinfo.output_width, 0xEE));
        size_t y = 0;
        for (size_t k = 0; y < picture.size(); ++k) {
            int n = std::min<int>(chunks[k % chunks.size()], static_cast<int>(picture.size() - y));
            std::vector<JSAMPROW> in, to;
            for (int i = 0; i < n; ++i) {
                in.push_back(const_cast<JSAMPROW>(picture[y + i].data()));
                to.push_back(out[y + i].data());
            }
            cinfo.cquantize->color_quantize(&cinfo, in.data(), to.data(), n);
            y += static_cast<size_t>(n);
        }
        return out;
    }
};

std::vector<JSAMPLE> make_map(const Case &c, std::mt19937 &random)
{
    std::uniform_int_distribution<int> sample(0, 255);
    std::vector<JSAMPLE> map;
    switch (c.map) {
    case Map::one_colour: map = {128, 128, 128}; break;
    case Map::black: map = {0, 0, 0}; break;
    case Map::two_colours: map = {96, 96, 96, 160, 160, 160}; break;
    case Map::black_and_white: map = {0, 0, 0, 255, 255, 255}; break;
    case Map::random:
        for (int i = 0; i < c.colours * 3; ++i) {
            map.push_back(static_cast<JSAMPLE>(sample(random)));
        }
        break;
    case Map::from_first_pass: break;
    }
    return map;
}

std::string case_name(const Case &c)
{
    static const char *const pictures[] = {"random", "saturating", "gradient", "few_levels"};
    static const char *const maps[] = {"random_map",  "one_colour",      "black",
                                       "two_colours", "black_and_white", "first_pass_map"};
    static const char *const forms[] = {"lazy_fill", "filled_map"};
    return std::string(pictures[static_cast<int>(c.picture)]) + "_" + maps[static_cast<int>(c.map)] + "_" +
           std::to_string(c.colours) + "_" + forms[static_cast<int>(c.form)];
}

class Dither : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        saved = tolvan_dither_filled_map_pixels;
        tolvan_dither_filled_map_pixels = GetParam().form == Form::filled_map ? 0 : std::numeric_limits<size_t>::max();
    }
    void TearDown() override { tolvan_dither_filled_map_pixels = saved; }
    size_t saved = 0;
};

// Every width from 1 to 64, odd and larger widths, and the widths of each
// scale n/8 (1..16) of a 227-pixel-wide picture.
std::vector<unsigned> widths()
{
    std::vector<unsigned> list;
    for (unsigned w = 1; w <= 64; ++w) {
        list.push_back(w);
    }
    for (unsigned w : {97u, 255u, 257u, 1001u}) {
        list.push_back(w);
    }
    for (unsigned n = 1; n <= 16; ++n) {
        list.push_back((227 * n + 7) / 8);
    }
    return list;
}

TEST_P(Dither, SameIndexesAsTheLibrarysRoutine)
{
    const Case &c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.colours * 131 + static_cast<int>(c.picture) * 17 +
                                              static_cast<int>(c.map)));
    std::uniform_int_distribution<int> chunk(1, 4);
    for (unsigned width : widths()) {
        const unsigned height = 9;  // odd: both directions, ending left to right
        Rows picture = make_picture(c.picture, width, height, random);
        std::vector<JSAMPLE> map = make_map(c, random);
        std::vector<int> chunks = {chunk(random), chunk(random), chunk(random)};

        Quantizer ours(jinit_2pass_quantizer, width, c, map, picture);
        Quantizer library(tolvan_ijg_jinit_2pass_quantizer, width, c, map, picture);
        ASSERT_NE(ours.cinfo.cquantize->color_quantize, library.cinfo.cquantize->color_quantize);
        {
            // The other form is another routine: the threshold chose this one.
            const size_t chosen = tolvan_dither_filled_map_pixels;
            tolvan_dither_filled_map_pixels = chosen == 0 ? std::numeric_limits<size_t>::max() : 0;
            Quantizer other(jinit_2pass_quantizer, width, c, map, picture);
            tolvan_dither_filled_map_pixels = chosen;
            ASSERT_NE(ours.cinfo.cquantize->color_quantize, other.cinfo.cquantize->color_quantize);
        }
        ASSERT_EQ(library.cinfo.cquantize->color_quantize, tolvan_ijg_pass2_fs_dither)
            << "the reference is not the library's routine";
        ASSERT_EQ(ours.cinfo.actual_number_of_colors, library.cinfo.actual_number_of_colors);
        ASSERT_EQ(ours.dither(picture, chunks), library.dither(picture, chunks)) << "width " << width;

        // A second output pass with another map: the inverse map is
        // emptied and filled again, the errors start over.
        if (c.map != Map::from_first_pass) {
            std::vector<JSAMPLE> other = make_map(c, random);
            for (Quantizer *q : {&ours, &library}) {
                q->use_map(other);
                q->cinfo.cquantize->new_color_map(&q->cinfo);
                q->cinfo.cquantize->start_pass(&q->cinfo, FALSE);
            }
            ASSERT_EQ(ours.dither(picture, chunks), library.dither(picture, chunks))
                << "width " << width << ", second map";
        }
    }
}

// Each case in both forms.
std::vector<Case> cases()
{
    const Case table[] = {
        {Picture::random, Map::random, 256},         {Picture::random, Map::random, 17},
        {Picture::random, Map::one_colour, 1},       {Picture::saturating, Map::one_colour, 1},
        {Picture::saturating, Map::black, 1},        {Picture::saturating, Map::two_colours, 2},
        {Picture::saturating, Map::black_and_white, 2}, {Picture::saturating, Map::random, 5},
        {Picture::gradient, Map::random, 64},        {Picture::few_levels, Map::two_colours, 2},
        {Picture::random, Map::from_first_pass, 256}, {Picture::gradient, Map::from_first_pass, 256},
        {Picture::few_levels, Map::from_first_pass, 8}, {Picture::saturating, Map::from_first_pass, 8},
    };
    std::vector<Case> list;
    for (Form form : {Form::lazy_fill, Form::filled_map}) {
        for (Case c : table) {
            c.form = form;
            list.push_back(c);
        }
    }
    return list;
}

// The first pass's histogram limits a cell's count to 65535, and the
// colours chosen weigh each cell by it: a picture where one colour covers
// more than 65535 pixels, and another more than half that, chooses the
// library's map only if the counts are limited as the library limits
// them. The picture's width is odd, so rows end on either half of a pair.
TEST(DitherFirstPass, ColoursOfCellsPastTheLargestCountAreTheLibrarys)
{
    const unsigned width = 401, height = 301;
    Rows picture(height, std::vector<JSAMPLE>(width * 3));
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            JSAMPLE *p = &picture[y][x * 3];
            if (y < 200) {  // 80200 pixels of one colour
                p[0] = 200, p[1] = 30, p[2] = 30;
            } else if (x < 200) {  // 20200 of another, near it
                p[0] = 150, p[1] = 60, p[2] = 40;
            } else {
                p[0] = static_cast<JSAMPLE>(x), p[1] = static_cast<JSAMPLE>(y), p[2] = static_cast<JSAMPLE>(x ^ y);
            }
        }
    }
    for (int colours : {8, 24}) {
        const Case c{Picture::random, Map::from_first_pass, colours};
        Quantizer ours(jinit_2pass_quantizer, width, c, {}, picture);
        Quantizer library(tolvan_ijg_jinit_2pass_quantizer, width, c, {}, picture);
        ASSERT_EQ(ours.cinfo.actual_number_of_colors, library.cinfo.actual_number_of_colors);
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < ours.cinfo.actual_number_of_colors; ++i) {
                ASSERT_EQ(ours.cinfo.colormap[k][i], library.cinfo.colormap[k][i]) << colours << " colours, colour " << i;
            }
        }
        ASSERT_EQ(ours.dither(picture, {16}), library.dither(picture, {16}));
    }
}

// Output passes in the orders a decoder in buffered-image mode may ask
// for them, each against the library's quantizer driven alike: the same
// map again (the filled form's cells replace the histogram in its block,
// so the inverse map must be made again, not read from it), a pass
// without dithering (the library's routine, reading the inverse map), the
// first pass over a block that held the cells, an external map, and a
// quantizer made without dithering that dithers in a later pass.
TEST(DitherPasses, EveryOrderOfPassesGivesTheLibrarysIndexes)
{
    ThresholdKept kept;
    for (Form form : {Form::lazy_fill, Form::filled_map}) {
        tolvan_dither_filled_map_pixels = form == Form::filled_map ? 0 : std::numeric_limits<size_t>::max();
        for (auto [map_kind, first_mode] : {std::pair{Map::from_first_pass, JDITHER_FS}, std::pair{Map::random, JDITHER_FS},
                                            std::pair{Map::from_first_pass, JDITHER_NONE}}) {
            std::mt19937 random(static_cast<unsigned>(map_kind) * 7 + 1);
            const unsigned width = 61;
            const Case c{Picture::random, map_kind, 64, form, first_mode};
            Rows picture = make_picture(Picture::random, width, 9, random);
            Rows other_picture = make_picture(Picture::gradient, width, 9, random);
            std::vector<JSAMPLE> map = make_map(c, random);
            Quantizer ours(jinit_2pass_quantizer, width, c, map, picture);
            Quantizer library(tolvan_ijg_jinit_2pass_quantizer, width, c, map, picture);
            const std::string where = case_name(c) + (first_mode == JDITHER_NONE ? ", made without dithering" : "");
            ASSERT_EQ(ours.dither(picture, {2}), library.dither(picture, {2})) << where;

            const std::vector<std::pair<const char *, J_DITHER_MODE>> passes = {
                {"the same map again", JDITHER_FS},
                {"without dithering", JDITHER_NONE},
                {"dithering after that", JDITHER_FS},
            };
            for (const auto &[name, mode] : passes) {
                for (Quantizer *q : {&ours, &library}) {
                    q->cinfo.dither_mode = mode;
                    q->cinfo.cquantize->start_pass(&q->cinfo, FALSE);
                }
                ASSERT_EQ(ours.dither(other_picture, {3}), library.dither(other_picture, {3})) << where << ", " << name;
            }
            if (map_kind == Map::from_first_pass) {
                for (Quantizer *q : {&ours, &library}) {
                    q->first_pass(other_picture);
                    q->cinfo.cquantize->start_pass(&q->cinfo, FALSE);
                }
                ASSERT_EQ(ours.dither(picture, {1}), library.dither(picture, {1})) << where << ", a second first pass";
            }
        }
    }
}

// A JPEG of the picture, by the library with its defaults.
std::vector<uint8_t> encode(const Rows &picture)
{
    MemoryEncoder encoder(static_cast<unsigned>(picture[0].size() / 3), static_cast<unsigned>(picture.size()));
    for (const auto &row : picture) {
        JSAMPROW in = const_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&encoder.cinfo, &in, 1);
    }
    return encoder.finish();
}

// A decompressor with no source yet.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    Decompressor()
    {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

// The colour map and the indexes of JPEG decoded by CINFO in 256 colours.
std::vector<JSAMPLE> decode_quantized(jpeg_decompress_struct *cinfo, const std::vector<uint8_t> &jpeg)
{
    jpeg_mem_src(cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(cinfo, TRUE);
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = 256;
    jpeg_start_decompress(cinfo);
    std::vector<JSAMPLE> out;
    for (int k = 0; k < 3; ++k) {
        out.insert(out.end(), cinfo->colormap[k], cinfo->colormap[k] + cinfo->actual_number_of_colors);
    }
    std::vector<JSAMPLE> row(cinfo->output_width);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(cinfo, rows, 1);
        out.insert(out.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(cinfo);
    return out;
}

// Pictures one after another through one decompressor, across the filled
// form's threshold (at it and one column under it) and back: each
// picture's blocks are made anew where the last one's were, and its map
// and indexes are those it gets through a decompressor of its own.
TEST(DitherPictures, ThroughOneDecompressorAsThroughEachOwn)
{
    ThresholdKept kept;
    tolvan_dither_filled_map_pixels = 64 * 48;
    const unsigned sizes[][2] = {{80, 60}, {64, 48}, {63, 48}, {80, 60}, {63, 48}, {64, 48}};
    std::mt19937 random(5);
    Decompressor shared;
    for (const auto &size : sizes) {
        Picture kind = size[0] == 80 ? Picture::random : Picture::gradient;
        std::vector<uint8_t> jpeg = encode(make_picture(kind, size[0], size[1], random));
        Decompressor own;
        const std::vector<JSAMPLE> expected = decode_quantized(&own.cinfo, jpeg);
        ASSERT_EQ(decode_quantized(&shared.cinfo, jpeg), expected) << size[0] << "x" << size[1];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Quantizer, Dither, testing::ValuesIn(cases()),
    [](const testing::TestParamInfo<Case> &param) { return case_name(param.param); });

}  // namespace
