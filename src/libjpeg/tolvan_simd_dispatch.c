/*
 * tolvan_simd_dispatch.c: the run-time choice of the SIMD routines. Each
 * tolvan_*_simd routine passes its call to the routine of the best level
 * tolvan_simd_level() reports, or does nothing (and says so) where there
 * is none, leaving the work to the library's C routine.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "tolvan_simd.h"

/* The cases of the level switch: CALL(isa) for each level built here. */
#ifdef TOLVAN_BUILD_AVX2
#define TOLVAN_AVX2_CASE(CALL)  case TOLVAN_SIMD_AVX2: CALL(avx2)
#else
#define TOLVAN_AVX2_CASE(CALL)
#endif
#ifdef TOLVAN_BUILD_SSE2
#define TOLVAN_SSE2_CASE(CALL)  case TOLVAN_SIMD_SSE2: CALL(sse2)
#else
#define TOLVAN_SSE2_CASE(CALL)
#endif
#ifdef TOLVAN_BUILD_NEON
#define TOLVAN_NEON_CASE(CALL)  case TOLVAN_SIMD_NEON: CALL(neon)
#else
#define TOLVAN_NEON_CASE(CALL)
#endif
#define TOLVAN_DISPATCH(CALL, NONE) \
  switch (tolvan_simd_level()) { \
  TOLVAN_AVX2_CASE(CALL) \
  TOLVAN_SSE2_CASE(CALL) \
  TOLVAN_NEON_CASE(CALL) \
  default: break; \
  } \
  return NONE;
/* The same without NEON, for a routine whose NEON form does not pay. */
#define TOLVAN_DISPATCH_X86(CALL, NONE) \
  switch (tolvan_simd_level()) { \
  TOLVAN_AVX2_CASE(CALL) \
  TOLVAN_SSE2_CASE(CALL) \
  default: break; \
  } \
  return NONE;

GLOBAL(int)
tolvan_idct_islow_simd (const JCOEF * coef, const int * quant,
			JSAMPARRAY output_buf, JDIMENSION output_col)
{
#define CALL(isa) return tolvan_idct_islow_##isa(coef, quant, output_buf, output_col);
  (void) coef; (void) quant; (void) output_buf; (void) output_col;
  TOLVAN_DISPATCH(CALL, 0)
#undef CALL
}

GLOBAL(int)
tolvan_idct_16x16_simd (const JCOEF * coef, const int * quant,
			JSAMPARRAY output_buf, JDIMENSION output_col)
{
#define CALL(isa) return tolvan_idct_16x16_##isa(coef, quant, output_buf, output_col);
  (void) coef; (void) quant; (void) output_buf; (void) output_col;
  TOLVAN_DISPATCH(CALL, 0)
#undef CALL
}

GLOBAL(int)
tolvan_idct_4x4_simd (const JCOEF * coef, const int * quant,
		      JSAMPARRAY output_buf, JDIMENSION output_col)
{
#define CALL(isa) return tolvan_idct_4x4_##isa(coef, quant, output_buf, output_col);
  (void) coef; (void) quant; (void) output_buf; (void) output_col;
  /* aarch64 keeps the library's 4x4: with NEON's four-lane halves half
   * idle, a 1/2 load of a 12 MP photo ran 718 M instructions against the
   * C routine's 680 M. */
  TOLVAN_DISPATCH_X86(CALL, 0)
#undef CALL
}

GLOBAL(int)
tolvan_fdct_islow_simd (int * data, JSAMPARRAY sample_data, JDIMENSION start_col)
{
#define CALL(isa) tolvan_fdct_islow_##isa(data, sample_data, start_col); return 1;
  (void) data; (void) sample_data; (void) start_col;
  TOLVAN_DISPATCH(CALL, 0)
#undef CALL
}

GLOBAL(int)
tolvan_fdct_16x16_simd (int * data, JSAMPARRAY sample_data, JDIMENSION start_col)
{
#define CALL(isa) tolvan_fdct_16x16_##isa(data, sample_data, start_col); return 1;
  (void) data; (void) sample_data; (void) start_col;
  TOLVAN_DISPATCH(CALL, 0)
#undef CALL
}

GLOBAL(int)
tolvan_quantize_simd (const tolvan_quantizer * q, const int * workspace, JCOEF * output)
{
#define CALL(isa) return tolvan_quantize_##isa(q, workspace, output);
  (void) q; (void) workspace; (void) output;
  TOLVAN_DISPATCH(CALL, 0)
#undef CALL
}

GLOBAL(JDIMENSION)
tolvan_ycc_rgb_row_simd (const JSAMPLE * y, const JSAMPLE * cb, const JSAMPLE * cr,
			  JSAMPLE * rgb, JDIMENSION width)
{
#define CALL(isa) return tolvan_ycc_rgb_row_##isa(y, cb, cr, rgb, width);
  (void) y; (void) cb; (void) cr; (void) rgb; (void) width;
  TOLVAN_DISPATCH(CALL, 0)
#undef CALL
}

GLOBAL(JDIMENSION)
tolvan_rgb_ycc_row_simd (const JSAMPLE * rgb, JSAMPLE * y, JSAMPLE * cb, JSAMPLE * cr,
			  JDIMENSION width)
{
#define CALL(isa) return tolvan_rgb_ycc_row_##isa(rgb, y, cb, cr, width);
  (void) y; (void) cb; (void) cr; (void) rgb; (void) width;
  TOLVAN_DISPATCH(CALL, 0)
#undef CALL
}
