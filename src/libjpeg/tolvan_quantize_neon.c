/*
 * tolvan_quantize_neon.c: the encoder's quantization by reciprocals for
 * NEON: the kernel of tolvan_quantize_kernels.h over the lanes of
 * tolvan_lanes_neon.h. Called through tolvan_simd_dispatch.c
 * (every aarch64 processor has NEON).
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_NEON

#include "tolvan_lanes_neon.h"
#include "tolvan_quantize_kernels.h"

#else
typedef int tolvan_quantize_neon_unused;	/* no empty translation unit */
#endif
