/*
 * tolvan_simd_sse2.c: every SIMD routine of the list (tolvan_simd_routines.h)
 * for SSE2: the kernels over the lanes of tolvan_lanes_sse2.h. Chosen at
 * run time by tolvan_simd_dispatch.c.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jdct.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_SSE2

#include "tolvan_lanes_sse2.h"
#include "tolvan_simd_routines.h"

#else
typedef int tolvan_simd_sse2_unused;	/* no empty translation unit */
#endif
