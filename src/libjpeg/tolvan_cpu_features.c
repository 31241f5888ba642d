/*
 * tolvan_cpu_features.c: which SIMD level this processor and operating
 * system run, found once and kept. On x86-64 SSE2 is always there; on
 * 32-bit x86 it is there where CPUID says so. AVX2 (x86-64 only) needs the
 * processor's flag and an operating system that saves the 256-bit
 * registers on a task switch (OSXSAVE set and XGETBV showing the SSE and
 * AVX state enabled). aarch64 always has NEON (Advanced SIMD is part of
 * the architecture), so nothing is asked there.
 *
 * A program that wants the library's C routines everywhere links a
 * tolvan_simd_level of its own that says TOLVAN_SIMD_NONE; this file is
 * then not taken from the archive.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "tolvan_simd.h"

#if defined(TOLVAN_BUILD_NEON)

GLOBAL(int)
tolvan_simd_level (void)
{
  return TOLVAN_SIMD_NEON;
}

#elif defined(TOLVAN_BUILD_SSE2)

#include <cpuid.h>

/* What every processor of this architecture runs. */
#ifdef __x86_64__
#define BASELINE_LEVEL TOLVAN_SIMD_SSE2
#else
#define BASELINE_LEVEL TOLVAN_SIMD_NONE
#endif

LOCAL(int)
detect_level (void)
{
  unsigned int eax, ebx, ecx, edx;
#ifdef TOLVAN_BUILD_AVX2
  unsigned int xcr0_low, xcr0_high;
#endif

  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    return BASELINE_LEVEL;
  /* SSE2: bit 26 of EDX. */
  if (!(edx & (1u << 26)))
    return BASELINE_LEVEL;
#ifdef TOLVAN_BUILD_AVX2
  /* OSXSAVE (bit 27) and AVX (bit 28). */
  if ((ecx & (3u << 27)) != (3u << 27))
    return TOLVAN_SIMD_SSE2;
  __asm__ volatile ("xgetbv" : "=a" (xcr0_low), "=d" (xcr0_high) : "c" (0));
  (void) xcr0_high;
  if ((xcr0_low & 6u) != 6u)
    return TOLVAN_SIMD_SSE2;
  if (__get_cpuid_max(0, NULL) < 7)
    return TOLVAN_SIMD_SSE2;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if (ebx & (1u << 5))
    return TOLVAN_SIMD_AVX2;
#endif
  return TOLVAN_SIMD_SSE2;
}

GLOBAL(int)
tolvan_simd_level (void)
{
  /* Threads that race here find the same answer; the atomic access only
   * keeps the race defined. */
  static int level = -1;
  int known = __atomic_load_n(&level, __ATOMIC_RELAXED);
  if (known < 0) {
    known = detect_level();
    __atomic_store_n(&level, known, __ATOMIC_RELAXED);
  }
  return known;
}

#else

GLOBAL(int)
tolvan_simd_level (void)
{
  return TOLVAN_SIMD_NONE;
}

#endif
