/*
 * tolvan_fdct_avx2.c: the islow FDCTs (8x8, 16x16) for AVX2: the kernels of
 * tolvan_fdct_kernels.h over the lanes of tolvan_lanes_avx2.h. Chosen at run
 * time by tolvan_simd_dispatch.c.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jdct.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_AVX2

#include "tolvan_lanes_avx2.h"
#include "tolvan_fdct_kernels.h"

#else
typedef int tolvan_fdct_avx2_unused;	/* no empty translation unit */
#endif
