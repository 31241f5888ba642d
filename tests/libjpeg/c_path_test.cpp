// The module's library with its SIMD routines switched off by linking
// (tests/libjpeg/no_simd.c), as targets without SIMD build it: the
// dispatch then finds nothing and the replaced files run the library's C
// routines (stock_tools_test.cpp, compiled in here too, holds that path's
// decodes and encodes to the stock djpeg and cjpeg).
#include <gtest/gtest.h>

#include "image/jpeg_library.h"

extern "C" {
#include "libjpeg/tolvan_simd.h"
}

namespace {

TEST(CPath, TheDispatchFindsNoSimd)
{
    EXPECT_EQ(tolvan_simd_level(), TOLVAN_SIMD_NONE);
    JCOEF block[DCTSIZE2] = {};
    int quant[DCTSIZE2] = {};
    JSAMPLE bytes[DCTSIZE2];
    JSAMPROW rows[DCTSIZE];
    for (int r = 0; r < DCTSIZE; ++r)
        rows[r] = bytes + r * DCTSIZE;
    EXPECT_EQ(tolvan_idct_islow_simd(block, quant, rows, 0), 0);
    EXPECT_EQ(tolvan_idct_4x4_simd(block, quant, rows, 0), 0);
    tolvan_quantizer quantizer{};
    int workspace[DCTSIZE2] = {};
    EXPECT_EQ(tolvan_quantize_simd(&quantizer, workspace, block), 0);
    // What a start_pass method would choose: nothing.
    EXPECT_EQ(tolvan_idct_islow_simd_routine(), nullptr);
    EXPECT_EQ(tolvan_quantize_simd_routine(), nullptr);
}

} // namespace
