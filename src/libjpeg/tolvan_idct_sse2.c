/*
 * tolvan_idct_sse2.c: the islow IDCTs (8x8, 16x16, 4x4) for SSE2: the kernels of
 * tolvan_idct_kernels.h over the lanes of tolvan_lanes_sse2.h. Chosen at run
 * time by tolvan_simd_dispatch.c.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jdct.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_SSE2

#include "tolvan_lanes_sse2.h"
#include "tolvan_idct_kernels.h"

#else
typedef int tolvan_idct_sse2_unused;	/* no empty translation unit */
#endif
