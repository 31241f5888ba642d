/*
 * tolvan_simd_dispatch.c: the run-time choice of the SIMD routines. Each
 * entry point tolvan_NAME_simd of the list (tolvan_simd_routines.h)
 * passes its call to the routine of the best level tolvan_simd_level()
 * reports, or returns 0 where there is none, leaving the work to the
 * library's C routine.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "tolvan_simd.h"

/* The cases of the level switch, for each level built here. */
#ifdef TOLVAN_BUILD_AVX2
#define TOLVAN_AVX2_CASE(name, args, where) \
  TOLVAN_WHERE_##where##_avx2(case TOLVAN_SIMD_AVX2: return tolvan_##name##_avx2 args;, )
#else
#define TOLVAN_AVX2_CASE(name, args, where)
#endif
#ifdef TOLVAN_BUILD_SSE2
#define TOLVAN_SSE2_CASE(name, args, where) \
  TOLVAN_WHERE_##where##_sse2(case TOLVAN_SIMD_SSE2: return tolvan_##name##_sse2 args;, )
#else
#define TOLVAN_SSE2_CASE(name, args, where)
#endif
#ifdef TOLVAN_BUILD_NEON
#define TOLVAN_NEON_CASE(name, args, where) \
  TOLVAN_WHERE_##where##_neon(case TOLVAN_SIMD_NEON: return tolvan_##name##_neon args;, )
#else
#define TOLVAN_NEON_CASE(name, args, where)
#endif

/* Takes the arguments a target without a routine leaves unused. */
LOCAL(void)
tolvan_simd_unused (int none, ...)
{
  (void) none;
}
#define TOLVAN_UNPAREN(...) __VA_ARGS__

#define TOLVAN_DEFINE_DISPATCH(unused, type, name, params, args, where) \
  GLOBAL(type) \
  tolvan_##name##_simd params \
  { \
    switch (tolvan_simd_level()) { \
    TOLVAN_AVX2_CASE(name, args, where) \
    TOLVAN_SSE2_CASE(name, args, where) \
    TOLVAN_NEON_CASE(name, args, where) \
    default: \
      tolvan_simd_unused(0, TOLVAN_UNPAREN args); \
      break; \
    } \
    return 0; \
  }

TOLVAN_SIMD_ROUTINES(TOLVAN_DEFINE_DISPATCH, unused)

#define TOLVAN_DEFINE_CHOICE(unused, type, name, params, args, where) \
  GLOBAL(tolvan_##name##_routine) \
  tolvan_##name##_simd_routine (void) \
  { \
    switch (tolvan_simd_level()) { \
    TOLVAN_AVX2_CASE(name, , where) \
    TOLVAN_SSE2_CASE(name, , where) \
    TOLVAN_NEON_CASE(name, , where) \
    default: \
      break; \
    } \
    return NULL; \
  }

TOLVAN_SIMD_ROUTINES(TOLVAN_DEFINE_CHOICE, unused)
