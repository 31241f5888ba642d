/*
 * tolvan_jfdctint.c: the library's islow FDCTs (jfdctint.c), built into the
 * module's library in place of the tarball's file, which it includes
 * unchanged. jpeg_fdct_islow (8x8) and jpeg_fdct_16x16 (the chroma of
 * 2x2-sampled output) take the SIMD path where the processor has one
 * (tolvan_simd_dispatch.c), exact on every sample block; elsewhere the
 * library's own routine, which stays here as tolvan_ijg_jpeg_fdct_*: the
 * reference tests/libjpeg compares the SIMD routines with.
 */

#define jpeg_fdct_islow tolvan_ijg_jpeg_fdct_islow
#define jpeg_fdct_16x16 tolvan_ijg_jpeg_fdct_16x16
#include "jfdctint.c"
#undef jpeg_fdct_islow
#undef jpeg_fdct_16x16

#include "tolvan_simd.h"

EXTERN(void) jpeg_fdct_islow
    JPP((DCTELEM * data, JSAMPARRAY sample_data, JDIMENSION start_col));
EXTERN(void) jpeg_fdct_16x16
    JPP((DCTELEM * data, JSAMPARRAY sample_data, JDIMENSION start_col));

#ifdef DCT_ISLOW_SUPPORTED

#if BITS_IN_JSAMPLE != 8 || DCTSIZE != 8
#error "tolvan_jfdctint.c is written for 8-bit samples and 8x8 blocks"
#endif

GLOBAL(void)
jpeg_fdct_islow (DCTELEM * data, JSAMPARRAY sample_data, JDIMENSION start_col)
{
  if (!tolvan_fdct_islow_simd(data, sample_data, start_col))
    tolvan_ijg_jpeg_fdct_islow(data, sample_data, start_col);
}

#ifdef DCT_SCALING_SUPPORTED

GLOBAL(void)
jpeg_fdct_16x16 (DCTELEM * data, JSAMPARRAY sample_data, JDIMENSION start_col)
{
  if (!tolvan_fdct_16x16_simd(data, sample_data, start_col))
    tolvan_ijg_jpeg_fdct_16x16(data, sample_data, start_col);
}

#endif /* DCT_SCALING_SUPPORTED */

#endif /* DCT_ISLOW_SUPPORTED */
