// The merged upsampler of the module's library (src/libjpeg/tolvan_jdmerge.c:
// chroma widened, then the SIMD colour row) against the library's own
// merged routines, which the module's library keeps beside it. A decoder
// at 2x on an h2v1 and an h2v2 file sets up the tables; both routines then
// run on the same random rows, all 0/255 extremes first, at widths around
// the vector sizes and odd ones (the last pixel takes the last chroma
// sample), into rows with a guard that shows a store past the end.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#define JPEG_INTERNALS
#include "image/jpeg_library.h"
#include "library_codec.h"

extern "C" {
#include "libjpeg/tolvan_simd.h"

using MergedUpsample = void (*)(j_decompress_ptr, JSAMPIMAGE, JDIMENSION, JSAMPARRAY);
extern const MergedUpsample tolvan_ijg_h2v1_merged_upsample, tolvan_ijg_h2v2_merged_upsample;
extern const MergedUpsample tolvan_h2v1_merged_upsample_simd, tolvan_h2v2_merged_upsample_simd;
}

namespace {

constexpr JDIMENSION file_width = 520, file_height = 16;

// A YCbCr JPEG of file_width x file_height with luma sampled h x v, made
// by the library in memory.
std::vector<uint8_t> sampled_jpeg(int h, int v)
{
    MemoryEncoder encoder(file_width, file_height, h, v);
    std::vector<JSAMPLE> row(file_width * 3);
    for (JDIMENSION y = 0; y < file_height; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>(i * 7 + y * 13);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder.cinfo, rows, 1);
    }
    return encoder.finish();
}

// A decoder past jpeg_start_decompress at 2x, where the library takes the
// merged upsampler for 2:1 horizontal chroma.
struct TwiceDecoder {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::vector<uint8_t> file;
    TwiceDecoder(int h, int v) : file(sampled_jpeg(h, v))
    {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        cinfo.scale_num = 16;
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
    }
    ~TwiceDecoder() { jpeg_destroy_decompress(&cinfo); }
};

// Random samples, all 0/255 combinations of luma and the two chroma
// components first.
std::vector<JSAMPLE> samples(size_t count, int component, std::mt19937 &random)
{
    std::uniform_int_distribution<int> sample(0, 255);
    std::vector<JSAMPLE> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<JSAMPLE>(i < 16 ? ((i / 2) >> component & 1) * 255 : sample(random));
    return bytes;
}

struct Sampling {
    const char *name;
    int v;
    MergedUpsample library, simd;
};

const JDIMENSION widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49,
                             63, 64, 65, 95, 96, 97, 1001, 1039, 1040};

TEST(MergedUpsample, SameRowsAsTheLibrarysRoutines)
{
    if (tolvan_simd_level() == TOLVAN_SIMD_NONE)
        GTEST_SKIP() << "no SIMD routines on this target";
    const Sampling samplings[] = {
        {"h2v1", 1, tolvan_ijg_h2v1_merged_upsample, tolvan_h2v1_merged_upsample_simd},
        {"h2v2", 2, tolvan_ijg_h2v2_merged_upsample, tolvan_h2v2_merged_upsample_simd},
    };
    std::mt19937 random(7);
    for (const Sampling &sampling : samplings) {
        TwiceDecoder decoder(2, sampling.v);
        ASSERT_EQ(decoder.cinfo.output_width, 2 * file_width);
        for (JDIMENSION width : widths)
            for (int n = 0; n < 10; ++n) {
                // A row group: v luma rows of width, one chroma row of half.
                std::vector<JSAMPLE> luma[2] = {samples(width, 0, random), samples(width, 0, random)};
                std::vector<JSAMPLE> cb = samples((width + 1) / 2, 1, random);
                std::vector<JSAMPLE> cr = samples((width + 1) / 2, 2, random);
                JSAMPROW luma_rows[2] = {luma[0].data(), luma[1].data()};
                JSAMPROW cb_row[1] = {cb.data()}, cr_row[1] = {cr.data()};
                JSAMPARRAY input[3] = {luma_rows, cb_row, cr_row};
                const size_t bytes = size_t{width} * 3, guard = 48;
                std::vector<JSAMPLE> expected(2 * (bytes + guard), 0xA5), got(expected);
                JSAMPROW expected_rows[2] = {expected.data(), expected.data() + bytes + guard};
                JSAMPROW got_rows[2] = {got.data(), got.data() + bytes + guard};
                decoder.cinfo.output_width = width;
                sampling.library(&decoder.cinfo, input, 0, expected_rows);
                sampling.simd(&decoder.cinfo, input, 0, got_rows);
                ASSERT_EQ(got, expected) << sampling.name << " width " << width;
            }
        decoder.cinfo.output_width = 2 * file_width;
    }
}

// The upsampler the decoder set up at 2x, through its public entry, gives
// the library's rows at the picture's full width.
TEST(MergedUpsample, TheDecodersUpsamplerGivesTheLibrarysRows)
{
    if (tolvan_simd_level() == TOLVAN_SIMD_NONE)
        GTEST_SKIP() << "no SIMD routines on this target";
    for (int v : {1, 2}) {
        TwiceDecoder decoder(2, v);
        ASSERT_NE(decoder.cinfo.upsample, nullptr);
        const JDIMENSION width = decoder.cinfo.output_width;
        std::mt19937 random(11);
        std::vector<JSAMPLE> luma[2] = {samples(width, 0, random), samples(width, 0, random)};
        std::vector<JSAMPLE> cb = samples(width / 2, 1, random), cr = samples(width / 2, 2, random);
        JSAMPROW luma_rows[2] = {luma[0].data(), luma[1].data()};
        JSAMPROW cb_row[1] = {cb.data()}, cr_row[1] = {cr.data()};
        JSAMPARRAY input[3] = {luma_rows, cb_row, cr_row};
        std::vector<JSAMPLE> expected(2 * width * 3), got(expected.size());
        JSAMPROW expected_rows[2] = {expected.data(), expected.data() + width * 3};
        JSAMPROW got_rows[2] = {got.data(), got.data() + width * 3};
        (v == 2 ? tolvan_ijg_h2v2_merged_upsample : tolvan_ijg_h2v1_merged_upsample)(&decoder.cinfo, input, 0,
                                                                                      expected_rows);
        JDIMENSION group = 0, out_rows = 0;
        decoder.cinfo.upsample->upsample(&decoder.cinfo, input, &group, 1, got_rows, &out_rows,
                                         static_cast<JDIMENSION>(v));
        ASSERT_EQ(out_rows, static_cast<JDIMENSION>(v));
        EXPECT_EQ(got, expected) << "v " << v;
    }
}

} // namespace
