/*
 * tolvan_simd_avx2.c: every SIMD routine of the list (tolvan_simd_routines.h)
 * for AVX2: the kernels over the lanes of tolvan_lanes_avx2.h. Chosen at
 * run time by tolvan_simd_dispatch.c.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jdct.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_AVX2

#include "tolvan_lanes_avx2.h"
#include "tolvan_simd_routines.h"

#else
typedef int tolvan_simd_avx2_unused;	/* no empty translation unit */
#endif
