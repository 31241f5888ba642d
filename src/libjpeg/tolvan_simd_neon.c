/*
 * tolvan_simd_neon.c: every SIMD routine of the list (tolvan_simd_routines.h)
 * for NEON: its kernels over the lanes of tolvan_lanes_neon.h. Chosen at
 * run time by tolvan_simd_dispatch.c.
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
