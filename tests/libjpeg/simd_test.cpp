// The SIMD routines of the module's library (src/libjpeg/tolvan_simd_sse2.c,
// _avx2.c, _neon.c) against the library's C routines, which the module's
// library keeps beside them as tolvan_ijg_*. Every instruction set this processor
// runs is called directly (the dispatch alone would only ever run the
// best), then the library's entry points, which pass on to the best and
// take the C routine for blocks out of the SIMD lanes' exact range.
// Inputs: every coefficient block of the library's sample files, random
// blocks in range, at the range limits and far out of it (as corrupt files
// give), random and extreme sample blocks, and colour rows of every width
// up to 80 with all extremes, written into buffers that show a store past
// the row's end, and the dithering's spreading pass over every width up to
// 64 and the whole 16-bit range.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define JPEG_INTERNALS
#include "image/jpeg_library.h"
#include "library_codec.h"
#include "simd_variants.h"
#include "support/reference.h"

extern "C" {
void tolvan_ijg_jpeg_idct_islow(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void tolvan_ijg_jpeg_idct_16x16(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void tolvan_ijg_jpeg_idct_4x4(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void jpeg_idct_islow(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void jpeg_idct_16x16(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void jpeg_idct_4x4(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
void tolvan_ijg_jpeg_fdct_islow(int *, JSAMPARRAY, JDIMENSION);
void tolvan_ijg_jpeg_fdct_16x16(int *, JSAMPARRAY, JDIMENSION);
void jpeg_fdct_islow(int *, JSAMPARRAY, JDIMENSION);
void jpeg_fdct_16x16(int *, JSAMPARRAY, JDIMENSION);
extern void (*const tolvan_ijg_ycc_rgb_convert)(j_decompress_ptr, JSAMPIMAGE, JDIMENSION, JSAMPARRAY, int);
extern void (*const tolvan_ijg_rgb_ycc_convert)(j_compress_ptr, JSAMPARRAY, JSAMPIMAGE, JDIMENSION, int);
}

namespace {

using IdctC = void (*)(j_decompress_ptr, jpeg_component_info *, JCOEFPTR, JSAMPARRAY, JDIMENSION);
using FdctC = void (*)(int *, JSAMPARRAY, JDIMENSION);
using IdctSimd = decltype(SimdVariant::idct_islow);
using FdctSimd = decltype(SimdVariant::fdct_islow);

const std::vector<SimdVariant> variants = runnable_simd_variants();

// A decompressor started on a sample file, for the C routines' tables.
struct SampleDecoder : MemoryDecoder {
    explicit SampleDecoder(const char *name) : MemoryDecoder(read_file(sample_path(name))) { start_rgb(); }
};

// An output area of 16 rows, filled with a pattern before each call.
struct OutputRows {
    static constexpr int width = 16 + 8;
    std::vector<JSAMPLE> bytes = std::vector<JSAMPLE>(16 * width);
    JSAMPROW rows[16];
    OutputRows()
    {
        for (int r = 0; r < 16; ++r)
            rows[r] = bytes.data() + r * width;
    }
    void clear() { std::memset(bytes.data(), 0xA5, bytes.size()); }
};

struct IdctKind {
    const char *name;
    IdctC c_routine, entry;
    IdctSimd SimdVariant::*simd;
};
const IdctKind idct_kinds[] = {
    {"islow", tolvan_ijg_jpeg_idct_islow, jpeg_idct_islow, &SimdVariant::idct_islow},
    {"16x16", tolvan_ijg_jpeg_idct_16x16, jpeg_idct_16x16, &SimdVariant::idct_16x16},
    {"4x4", tolvan_ijg_jpeg_idct_4x4, jpeg_idct_4x4, &SimdVariant::idct_4x4},
};

// Runs a block through the C routine, each variant and the entry point:
// where a variant takes the block its bytes equal the C routine's, where
// it declines it writes nothing; the entry point always equals. Returns
// how many variants took it.
int check_idct_block(SampleDecoder &decoder, const IdctKind &kind, const JCOEF *coef, const int *quant)
{
    jpeg_component_info component{};
    component.dct_table = const_cast<int *>(quant);
    JCOEF block[DCTSIZE2];
    std::memcpy(block, coef, sizeof(block));
    OutputRows expected, got;
    expected.clear();
    kind.c_routine(&decoder.cinfo, &component, block, expected.rows, 4);
    OutputRows untouched;
    untouched.clear();
    int taken = 0;
    for (const SimdVariant &variant : variants) {
        if (variant.*kind.simd == nullptr)
            continue;
        got.clear();
        if ((variant.*kind.simd)(block, quant, got.rows, 4)) {
            ++taken;
            EXPECT_EQ(got.bytes, expected.bytes) << kind.name << " " << variant.isa;
        } else {
            EXPECT_EQ(got.bytes, untouched.bytes) << kind.name << " " << variant.isa << " declined but wrote";
        }
    }
    got.clear();
    kind.entry(&decoder.cinfo, &component, block, got.rows, 4);
    EXPECT_EQ(got.bytes, expected.bytes) << kind.name << " entry point";
    return taken;
}

TEST(SimdIdct, EveryBlockOfTheSampleFiles)
{
    if (variants.empty())
        GTEST_SKIP() << "no SIMD routines on this target";
    SampleDecoder tables("testimg.jpg");
    for (const char *name : {"testimg.jpg", "testimgp.jpg"}) {
        MemoryDecoder file(read_file(sample_path(name)));
        jvirt_barray_ptr *arrays = jpeg_read_coefficients(&file.cinfo);
        long offered = 0, taken = 0;
        for (int ci = 0; ci < file.cinfo.num_components; ++ci) {
            jpeg_component_info *comp = &file.cinfo.comp_info[ci];
            int quant[DCTSIZE2];
            for (int i = 0; i < DCTSIZE2; ++i)
                quant[i] = comp->quant_table->quantval[i];
            for (JDIMENSION row = 0; row < comp->height_in_blocks; ++row) {
                JBLOCKARRAY line = file.cinfo.mem->access_virt_barray(
                    reinterpret_cast<j_common_ptr>(&file.cinfo), arrays[ci], row, 1, FALSE);
                for (JDIMENSION col = 0; col < comp->width_in_blocks; ++col)
                    for (const IdctKind &kind : idct_kinds) {
                        for (const SimdVariant &variant : variants)
                            offered += variant.*kind.simd != nullptr;
                        taken += check_idct_block(tables, kind, line[0][col], quant);
                    }
            }
        }
        // Valid files stay inside the exact range: SIMD takes every block.
        EXPECT_EQ(taken, offered) << name;
    }
}

// Random blocks: magnitudes of valid files, then at the pass-1 limit
// (where the second pass's limit decides), then as corrupt files give.
TEST(SimdIdct, RandomBlocksInAndOutOfRange)
{
    if (variants.empty())
        GTEST_SKIP() << "no SIMD routines on this target";
    SampleDecoder tables("testimg.jpg");
    std::mt19937 random(22);
    struct Range {
        const char *name;
        int coef_max, quant_max;
        bool sparse;
    };
    const Range ranges[] = {
        {"valid", 2047, 1, false},
        {"valid, quantized", 127, 16, false},
        {"sparse", 1023, 8, true},
        {"at the limit", TOLVAN_IDCT8_PASS1_LIMIT, 1, false},
        {"near the 16x16 limit", TOLVAN_IDCT16_PASS1_LIMIT, 1, true},
        // The 4x4's pass-1 limit needs a quantizer above 1 to be reached.
        {"near the 4x4 limit", TOLVAN_IDCT4_PASS1_LIMIT / 3, 3, true},
        {"corrupt", 32767, 65535, false},
        {"corrupt, sparse", 32767, 255, true},
    };
    for (const Range &range : ranges) {
        std::uniform_int_distribution<int> coef(-range.coef_max, range.coef_max);
        std::uniform_int_distribution<int> quant(1, range.quant_max);
        std::uniform_int_distribution<int> pick(0, 7);
        for (int n = 0; n < 3000; ++n) {
            JCOEF block[DCTSIZE2];
            int table[DCTSIZE2];
            for (int i = 0; i < DCTSIZE2; ++i) {
                block[i] = static_cast<JCOEF>(range.sparse && pick(random) != 0 ? 0 : coef(random));
                table[i] = quant(random);
                // Products held to the range's magnitude where it is a limit.
                if (range.quant_max <= 3 && pick(random) == 0) {
                    block[i] = static_cast<JCOEF>(block[i] < 0 ? -range.coef_max : range.coef_max);
                    table[i] = range.quant_max;
                }
            }
            for (const IdctKind &kind : idct_kinds)
                check_idct_block(tables, kind, block, table);
        }
    }
}

TEST(SimdIdct, ExtremeBlocksTakeTheCRoutine)
{
    SampleDecoder tables("testimg.jpg");
    JCOEF block[DCTSIZE2];
    int table[DCTSIZE2];
    for (int i = 0; i < DCTSIZE2; ++i) {
        block[i] = static_cast<JCOEF>(i % 2 ? -32768 : 32767);
        table[i] = 65535;
    }
    for (const IdctKind &kind : idct_kinds)
        EXPECT_EQ(check_idct_block(tables, kind, block, table), 0) << kind.name;
    // In range for pass 1, beyond it for pass 2: signs that add up in
    // every column's first output.
    for (int i = 0; i < DCTSIZE2; ++i) {
        block[i] = static_cast<JCOEF>(TOLVAN_IDCT16_PASS1_LIMIT);
        table[i] = 1;
    }
    for (const IdctKind &kind : idct_kinds)
        EXPECT_EQ(check_idct_block(tables, kind, block, table), 0) << kind.name;
}

// Sample blocks at columns 0..8 of wider rows: random, only 0 and 255, flat.
TEST(SimdFdct, SameCoefficientsAsTheLibrarysRoutine)
{
    if (variants.empty())
        GTEST_SKIP() << "no SIMD routines on this target";
    struct Kind {
        const char *name;
        FdctC c_routine, entry;
        FdctSimd SimdVariant::*simd;
        int size;
    };
    const Kind kinds[] = {
        {"islow", tolvan_ijg_jpeg_fdct_islow, jpeg_fdct_islow, &SimdVariant::fdct_islow, 8},
        {"16x16", tolvan_ijg_jpeg_fdct_16x16, jpeg_fdct_16x16, &SimdVariant::fdct_16x16, 16},
    };
    std::mt19937 random(19);
    std::uniform_int_distribution<int> sample(0, 255), coin(0, 1);
    const int width = 16 + 8;
    std::vector<JSAMPLE> bytes(16 * width);
    JSAMPROW rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = bytes.data() + r * width;
    for (int pattern = 0; pattern < 4; ++pattern)
        for (int n = 0; n < 2000; ++n) {
            for (JSAMPLE &b : bytes)
                b = static_cast<JSAMPLE>(pattern == 0   ? sample(random)
                                         : pattern == 1 ? coin(random) * 255
                                         : pattern == 2 ? 255
                                                        : 0);
            for (const Kind &kind : kinds) {
                JDIMENSION col = static_cast<JDIMENSION>(n % 9);
                int expected[DCTSIZE2], got[DCTSIZE2];
                kind.c_routine(expected, rows, col);
                for (const SimdVariant &variant : variants) {
                    std::memset(got, 0x5A, sizeof(got));
                    ASSERT_EQ((variant.*kind.simd)(got, rows, col), 1) << kind.name << " " << variant.isa;
                    ASSERT_EQ(0, std::memcmp(got, expected, sizeof(got))) << kind.name << " " << variant.isa;
                }
                std::memset(got, 0x5A, sizeof(got));
                kind.entry(got, rows, col);
                ASSERT_EQ(0, std::memcmp(got, expected, sizeof(got))) << kind.name << " entry point";
            }
        }
}

// Random component bytes for WIDTH pixels, all 0/255 combinations first.
std::vector<JSAMPLE> colour_bytes(size_t count, std::mt19937 &random)
{
    std::uniform_int_distribution<int> sample(0, 255);
    std::vector<JSAMPLE> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<JSAMPLE>(i < 24 ? ((i / 3) >> (i % 3) & 1) * 255 : sample(random));
    return bytes;
}

const JDIMENSION colour_widths[] = {1, 2, 3, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 23, 24, 25, 31, 33,
                                    40, 47, 63, 64, 65, 79, 80, 1000, 1001};

TEST(SimdColour, YccToRgbAsTheLibrarysRoutine)
{
    SampleDecoder decoder("testimg.jpg");
    jpeg_color_deconverter *converter = decoder.cinfo.cconvert;
    std::mt19937 random(1);
    for (JDIMENSION width : colour_widths)
        for (int n = 0; n < 20; ++n) {
            std::vector<JSAMPLE> planes[3];
            for (auto &plane : planes)
                plane = colour_bytes(width, random);
            // The planes, each component's one row, as the converter reads them.
            JSAMPROW component_rows[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
            JSAMPARRAY components[3] = {&component_rows[0], &component_rows[1], &component_rows[2]};
            const size_t bytes = size_t{width} * 3, guard = 32;
            std::vector<JSAMPLE> expected(bytes + guard, 0xA5), got(bytes + guard, 0xA5);
            JSAMPROW out = expected.data();
            decoder.cinfo.output_width = width;
            tolvan_ijg_ycc_rgb_convert(&decoder.cinfo, components, 0, &out, 1);
            for (const SimdVariant &variant : variants) {
                std::fill(got.begin(), got.end(), 0xA5);
                JDIMENSION done = variant.ycc_rgb_row(planes[0].data(), planes[1].data(), planes[2].data(),
                                                      got.data(), width);
                ASSERT_LE(done, width);
                EXPECT_TRUE(std::equal(got.begin(), got.begin() + done * 3, expected.begin()))
                    << variant.isa << " width " << width;
                EXPECT_TRUE(std::all_of(got.begin() + bytes, got.end(), [](JSAMPLE b) { return b == 0xA5; }))
                    << variant.isa << " wrote past the row, width " << width;
                if (width >= 1000) {
                    EXPECT_GE(done, width - 10) << variant.isa;
                }
            }
            std::fill(got.begin(), got.end(), 0xA5);
            out = got.data();
            converter->color_convert(&decoder.cinfo, components, 0, &out, 1);
            EXPECT_EQ(got, expected) << "the converter the library chose, width " << width;
        }
}

TEST(SimdColour, RgbToYccAsTheLibrarysRoutine)
{
    MemoryEncoder encoder(8, 8);
    jpeg_compress_struct &cinfo = encoder.cinfo;
    std::mt19937 random(2);
    for (JDIMENSION width : colour_widths)
        for (int n = 0; n < 20; ++n) {
            // Exactly the row's bytes, so that a read past it is a fault
            // the sanitizers and Valgrind see.
            std::vector<JSAMPLE> rgb = colour_bytes(size_t{width} * 3, random);
            JSAMPROW in = rgb.data();
            std::vector<JSAMPLE> expected[3], got[3];
            JSAMPROW expected_rows[3], got_rows[3];
            JSAMPARRAY expected_planes[3], got_planes[3];
            for (int c = 0; c < 3; ++c) {
                expected[c].assign(width + 32, 0xA5);
                expected_rows[c] = expected[c].data();
                expected_planes[c] = &expected_rows[c];
                got_rows[c] = nullptr;
                got_planes[c] = &got_rows[c];
            }
            cinfo.image_width = width;
            tolvan_ijg_rgb_ycc_convert(&cinfo, &in, expected_planes, 0, 1);
            for (const SimdVariant &variant : variants) {
                for (int c = 0; c < 3; ++c)
                    got[c].assign(width + 32, 0xA5);
                JDIMENSION done = variant.rgb_ycc_row(rgb.data(), got[0].data(), got[1].data(), got[2].data(), width);
                ASSERT_LE(done, width);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_TRUE(std::equal(got[c].begin(), got[c].begin() + done, expected[c].begin()))
                        << variant.isa << " component " << c << " width " << width;
                    EXPECT_TRUE(std::all_of(got[c].begin() + width, got[c].end(), [](JSAMPLE b) { return b == 0xA5; }))
                        << variant.isa << " wrote past the row, width " << width;
                }
            }
            for (int c = 0; c < 3; ++c) {
                got[c].assign(width + 32, 0xA5);
                got_rows[c] = got[c].data();
            }
            cinfo.cconvert->color_convert(&cinfo, &in, got_planes, 0, 1);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got[c], expected[c]) << "the converter the library chose, width " << width;
        }
}

// The dithering's spreading pass as the library spreads each pixel's error:
// the carried value a made into the error (a * 9363 - 42136) >> 16 for
// columns 0..width-1, then the next row's entry gets 3 x the error ahead
// in the scan, 5 x its own and the one behind, kept to 16 bits as the
// library's store to its 16-bit entries keeps its int sum.
void spread_errors_as_the_library(std::vector<JCOEF> &carried, std::vector<JCOEF> &next, JDIMENSION width, int dir)
{
    JCOEF *errors = carried.data() + 3; // column -1
    const ptrdiff_t n = (static_cast<ptrdiff_t>(width) + 2) * 3;
    for (ptrdiff_t i = 3; i < n - 3; ++i)
        errors[i] = static_cast<JCOEF>((errors[i] * 9363 - 42136) >> 16);
    const ptrdiff_t start = dir > 0 ? 0 : 3, end = dir > 0 ? n - 3 : n;
    for (ptrdiff_t i = start; i < end; ++i)
        next[size_t(i)] = static_cast<JCOEF>(errors[i + 3 * dir] * 3 + errors[i] * 5 + errors[i - 3 * dir]);
}

// Every width 1..64 and a few long odd ones, both directions, values over
// the whole 16-bit range (the extremes first, where the sums wrap), into
// buffers that show a write outside the entries the pass owns.
TEST(SimdDither, SpreadsErrorsAsTheLibrary)
{
    std::vector<JDIMENSION> widths;
    for (JDIMENSION w = 1; w <= 64; ++w)
        widths.push_back(w);
    widths.insert(widths.end(), {127, 1000, 1001, 4095});
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-32768, 32767);
    const JCOEF extremes[] = {-32768, 32767, -32768, -32768, 32767, 32767, 0, -1, 1, -32767};
    int checked = 0;
    for (JDIMENSION width : widths)
        for (int dir : {1, -1})
            for (int n = 0; n < 8; ++n) {
                // columns -2..width+1 of carried values, the next row's
                // columns -1..width, each with a guard after it
                const size_t guard = 24;
                std::vector<JCOEF> carried((size_t{width} + 4) * 3 + guard), next((size_t{width} + 2) * 3 + guard, 0x5A5A);
                for (size_t i = 0; i < carried.size(); ++i)
                    carried[i] = n == 0 && i < std::size(extremes) ? extremes[i] : static_cast<JCOEF>(value(random));
                std::vector<JCOEF> expected_carried = carried, expected_next = next;
                spread_errors_as_the_library(expected_carried, expected_next, width, dir);
                for (const SimdVariant &variant : variants) {
                    if (!variant.spread_errors)
                        continue;
                    std::vector<JCOEF> got_carried = carried, got_next = next;
                    ASSERT_EQ(variant.spread_errors(got_carried.data() + 3, got_next.data(), width, dir), 1) << variant.isa;
                    EXPECT_EQ(got_carried, expected_carried) << variant.isa << " width " << width << " dir " << dir;
                    EXPECT_EQ(got_next, expected_next) << variant.isa << " width " << width << " dir " << dir;
                    ++checked;
                }
            }
#if defined(TOLVAN_BUILD_SSE2)
    if (tolvan_simd_level() != TOLVAN_SIMD_NONE) {
        EXPECT_GT(checked, 0) << "x86's SIMD levels all run the spreading pass";
    }
#endif
}

// The level the dispatch gives every routine, so the suites of each target
// run its SIMD routines: NEON on aarch64, SSE2 at least on x86-64, SSE2 on
// 32-bit x86 where the processor has it (every one the tests run on).
TEST(SimdDispatch, EachTargetRunsItsInstructionSet)
{
#if defined(TOLVAN_BUILD_NEON)
    EXPECT_EQ(tolvan_simd_level(), TOLVAN_SIMD_NEON);
#elif defined(TOLVAN_BUILD_SSE2) && defined(__x86_64__)
    EXPECT_GE(tolvan_simd_level(), TOLVAN_SIMD_SSE2);
#ifdef TOLVAN_BUILD_AVX2
    // The compiler's own check asks the processor and the system's XSAVE
    // state too: AVX2 is chosen exactly where it runs.
    EXPECT_EQ(tolvan_simd_level() == TOLVAN_SIMD_AVX2, __builtin_cpu_supports("avx2") != 0);
#endif
#elif defined(TOLVAN_BUILD_SSE2)
    __builtin_cpu_init();
    EXPECT_EQ(tolvan_simd_level(), __builtin_cpu_supports("sse2") ? TOLVAN_SIMD_SSE2 : TOLVAN_SIMD_NONE);
    EXPECT_TRUE(__builtin_cpu_supports("sse2")) << "this machine should run the SSE2 routines";
#else
    EXPECT_EQ(tolvan_simd_level(), TOLVAN_SIMD_NONE);
#endif
}

} // namespace
