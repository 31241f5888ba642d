/*
 * tolvan_fdct_neon.c: the islow FDCTs (8x8, 16x16) for NEON: the kernels of
 * tolvan_fdct_kernels.h over the lanes of tolvan_lanes_neon.h. Called through
 * tolvan_simd_dispatch.c (every aarch64 processor has NEON).
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jdct.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_NEON

#include "tolvan_lanes_neon.h"
#include "tolvan_fdct_kernels.h"

#else
typedef int tolvan_fdct_neon_unused;	/* no empty translation unit */
#endif
