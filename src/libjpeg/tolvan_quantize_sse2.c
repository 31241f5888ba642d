/*
 * tolvan_quantize_sse2.c: the encoder's quantization by reciprocals for
 * SSE2: the kernel of tolvan_quantize_kernels.h over the lanes of
 * tolvan_lanes_sse2.h. Chosen at run time by tolvan_simd_dispatch.c.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "tolvan_simd.h"

#ifdef TOLVAN_BUILD_SSE2

#include "tolvan_lanes_sse2.h"
#include "tolvan_quantize_kernels.h"

#else
typedef int tolvan_quantize_sse2_unused;	/* no empty translation unit */
#endif
