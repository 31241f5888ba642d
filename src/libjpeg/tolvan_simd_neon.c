/*
 * tolvan_simd_neon.c: the SIMD routines of the list (tolvan_simd_routines.h)
 * for NEON, all but the 4x4 IDCT: their kernels over the lanes of
 * tolvan_lanes_neon.h. Every aarch64 processor has NEON; the dispatch
 * (tolvan_simd_dispatch.c) calls them there always.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jdct.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_NEON

#include "tolvan_lanes_neon.h"
#include "tolvan_simd_routines.h"

#else
typedef int tolvan_simd_neon_unused;	/* no empty translation unit */
#endif
