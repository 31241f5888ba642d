/*
 * tolvan_simd.h: the SIMD routines of the module's libjpeg and the
 * run-time choice between them. Each routine computes exactly what the
 * library's C routine computes; the DCT routines return 0 without writing
 * anything when a block's values leave the range where 32-bit lanes are
 * exact (a corrupt file), and the caller then runs the C routine; the
 * quantization returns 0 where a dividend is beyond its reciprocal's
 * reach, and the caller quantizes the block again in C.
 *
 * x86-64 has SSE2 always and AVX2 where the processor and the operating
 * system allow it; 32-bit x86 (Linux and Windows) has the same SSE2
 * routines where the processor has SSE2; aarch64 has NEON always. Each
 * runs every routine of the list (tolvan_simd_routines.h) but those it
 * marks X86: the 4x4 IDCT, which aarch64 leaves to the library, and the
 * dithering's spreading pass, which aarch64 runs in its own NEON lanes. Other
 * targets compile none of the SIMD files' code and tolvan_simd_level()
 * says TOLVAN_SIMD_NONE there, so the library's C routines run unchanged.
 * On the 32-bit-long platforms the C routines' INT32 has 32 bits, as the
 * lanes do, so the same range checks keep the bytes of their own build.
 */

#ifndef TOLVAN_SIMD_H
#define TOLVAN_SIMD_H

#include "tolvan_quantize.h"
#include "tolvan_simd_routines.h"

#if defined(__GNUC__) || defined(__clang__)
#if defined(__x86_64__) || defined(__i386__)
#define TOLVAN_BUILD_SSE2 1
#endif
/* gcc for 64-bit Windows keeps the stack 16-byte aligned only, and has
 * been known to spill 256-bit registers with aligned moves as if it were
 * aligned to 32; the win64 stage checks the module for any aligned
 * 256-bit memory move (scripts/tools/check-avx2-stack.sh). */
#if defined(__x86_64__)
#define TOLVAN_BUILD_AVX2 1
#endif
#if defined(__aarch64__)
#define TOLVAN_BUILD_NEON 1
#endif
#endif

/* Levels compare within one processor family only. */
enum tolvan_simd_level {
  TOLVAN_SIMD_NONE = 0,
  TOLVAN_SIMD_SSE2 = 1,
  TOLVAN_SIMD_AVX2 = 2,
  TOLVAN_SIMD_NEON = 3
};

/* The best level this processor and system run (tolvan_cpu_features.c). */
EXTERN(int) tolvan_simd_level JPP((void));

/* Each instruction set's routines, tolvan_NAME_sse2, _avx2 or _neon, and
 * the dispatch entry points tolvan_NAME_simd (tolvan_simd_dispatch.c),
 * which pass the call to the routine of the best level and return 0 where
 * there is none: the list is tolvan_simd_routines.h. */
#define TOLVAN_DECLARE_SIMD_ROUTINE(isa, type, name, params, args, where) \
  TOLVAN_WHERE_##where##_##isa(EXTERN(type) tolvan_##name##_##isa JPP(params);, )

#ifdef TOLVAN_BUILD_SSE2
TOLVAN_SIMD_ROUTINES(TOLVAN_DECLARE_SIMD_ROUTINE, sse2)
#endif
#ifdef TOLVAN_BUILD_AVX2
TOLVAN_SIMD_ROUTINES(TOLVAN_DECLARE_SIMD_ROUTINE, avx2)
#endif
#ifdef TOLVAN_BUILD_NEON
TOLVAN_SIMD_ROUTINES(TOLVAN_DECLARE_SIMD_ROUTINE, neon)
#endif
TOLVAN_SIMD_ROUTINES(TOLVAN_DECLARE_SIMD_ROUTINE, simd)

/* For a caller that chooses once per pass (a start_pass method): the type
 * tolvan_NAME_routine, and tolvan_NAME_simd_routine(), the routine of the
 * best level, or NULL where there is none. */
#define TOLVAN_DECLARE_SIMD_CHOICE(x, type, name, params, args, where) \
  typedef type (*tolvan_##name##_routine) params; \
  EXTERN(tolvan_##name##_routine) tolvan_##name##_simd_routine JPP((void));
TOLVAN_SIMD_ROUTINES(TOLVAN_DECLARE_SIMD_CHOICE, 0)

/* The ranges in which the lanes are exact. The islow and 16x16 IDCTs sum,
 * before each pass's descaling shift, at most S times the largest input
 * magnitude plus the rounding bias; S is the largest sum of the absolute
 * integer weights of one output (8-point: 61214, 16-point: 81678, worked
 * out from the constants), so |input| <= (2^31 - 1 - bias) / S keeps every
 * sum within 32 bits. Pass 1's inputs are the dequantized coefficients,
 * pass 2's the workspace. */
#define TOLVAN_IDCT8_PASS1_LIMIT   35081	/* (2^31-1-1024) / 61214 */
#define TOLVAN_IDCT8_PASS2_LIMIT   32886	/* (2^31-1-(16400<<13)) / 61214 */
#define TOLVAN_IDCT16_PASS1_LIMIT  26292	/* (2^31-1-1024) / 81678 */
#define TOLVAN_IDCT16_PASS2_LIMIT  24647	/* (2^31-1-(16400<<13)) / 81678 */
/* The 4x4 shifts only its odd part in pass 1 (the even part is scaled by
 * 2^2 and stored as the C routine stores it, modulo 2^32), whose sums
 * weigh at most 2 * 4433 + 15137 = 24003; pass 2 shifts everything, at
 * most 2 * 8192 + 2 * 4433 + 15137 = 40387 times the largest input plus
 * its range centre and rounding (as the 8x8). */
#define TOLVAN_IDCT4_PASS1_LIMIT   89467	/* (2^31-1-1024) / 24003 */
#define TOLVAN_IDCT4_PASS2_LIMIT   49846	/* (2^31-1-(16400<<13)) / 40387 */

#endif /* TOLVAN_SIMD_H */
