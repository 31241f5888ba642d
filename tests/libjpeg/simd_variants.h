// The SIMD routines of each instruction set this processor runs, as a
// table the SIMD tests loop over, generated from the one list of routines
// (src/libjpeg/tolvan_simd_routines.h): a new routine of the list is here
// for every instruction set without an edit.
#pragma once

#include <algorithm>
#include <vector>

extern "C" {
#include "libjpeg/tolvan_simd.h"
}

// One instruction set's routines, a member per routine of the list; null
// for a routine the list does not build for it.
struct SimdVariant {
    const char *isa;
    int level;
#define TOLVAN_VARIANT_MEMBER(x, type, name, params, args, where) type(*name) params;
    TOLVAN_SIMD_ROUTINES(TOLVAN_VARIANT_MEMBER, 0)
#undef TOLVAN_VARIANT_MEMBER
};

// The instruction sets built for this target that this processor runs.
inline std::vector<SimdVariant> runnable_simd_variants()
{
#define TOLVAN_VARIANT_ROUTINE(isa, type, name, params, args, where) \
    TOLVAN_WHERE_##where##_##isa(tolvan_##name##_##isa, nullptr),
    std::vector<SimdVariant> all = {
#ifdef TOLVAN_BUILD_SSE2
        {"sse2", TOLVAN_SIMD_SSE2, TOLVAN_SIMD_ROUTINES(TOLVAN_VARIANT_ROUTINE, sse2)},
#endif
#ifdef TOLVAN_BUILD_AVX2
        {"avx2", TOLVAN_SIMD_AVX2, TOLVAN_SIMD_ROUTINES(TOLVAN_VARIANT_ROUTINE, avx2)},
#endif
#ifdef TOLVAN_BUILD_NEON
        {"neon", TOLVAN_SIMD_NEON, TOLVAN_SIMD_ROUTINES(TOLVAN_VARIANT_ROUTINE, neon)},
#endif
    };
#undef TOLVAN_VARIANT_ROUTINE
    std::erase_if(all, [](const SimdVariant &variant) { return tolvan_simd_level() < variant.level; });
    return all;
}
