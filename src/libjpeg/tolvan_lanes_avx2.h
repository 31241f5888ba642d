/*
 * tolvan_lanes_avx2.h: eight 32-bit lanes in one AVX2 register, for the
 * kernels written once over lanes (tolvan_lanes.h states what each
 * operation does and how far it reads and writes). Every function is
 * compiled for AVX2 alone, so the file that includes this runs only where
 * the dispatch has found AVX2.
 */

#include <immintrin.h>

#define LANES_ISA(name) name##_avx2
#define LANES_RGB8_READS 32
#define LANES_RGB8_WRITES 28
#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_FN static inline __attribute__((target("avx2"), always_inline))

typedef __m256i lanes;

LANES_FN lanes l_set1(int v) { return _mm256_set1_epi32(v); }
LANES_FN lanes l_add(lanes a, lanes b) { return _mm256_add_epi32(a, b); }
LANES_FN lanes l_sub(lanes a, lanes b) { return _mm256_sub_epi32(a, b); }
LANES_FN lanes l_mul(lanes a, lanes b) { return _mm256_mullo_epi32(a, b); }
/* The high 32 bits of the unsigned 64-bit products. */
LANES_FN lanes l_mulhi_u32(lanes a, lanes b)
{
  __m256i even = _mm256_mul_epu32(a, b);
  __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
  return _mm256_unpacklo_epi32(_mm256_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 3, 1)),
			       _mm256_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 3, 1)));
}
LANES_FN lanes l_mulc(lanes a, int c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
/* as l_mulc for 16-bit a and c: the halves times (c, 0), summed */
LANES_FN lanes l_mulc16(lanes a, int c) { return _mm256_madd_epi16(a, _mm256_set1_epi32(c & 0xFFFF)); }
LANES_FN lanes l_and(lanes a, lanes b) { return _mm256_and_si256(a, b); }
LANES_FN lanes l_or(lanes a, lanes b) { return _mm256_or_si256(a, b); }
LANES_FN lanes l_xor(lanes a, lanes b) { return _mm256_xor_si256(a, b); }
LANES_FN lanes l_cmpgt(lanes a, lanes b) { return _mm256_cmpgt_epi32(a, b); }
LANES_FN int l_any(lanes m) { return !_mm256_testz_si256(m, m); }
#define l_shl(a, n) _mm256_slli_epi32((a), (n))
#define l_sar(a, n) _mm256_srai_epi32((a), (n))

/* Eight 16-bit coefficients, sign-extended. */
LANES_FN lanes l_load_coef(const JCOEF *p)
{
  return _mm256_cvtepi16_epi32(_mm_loadu_si128((const __m128i *) p));
}
LANES_FN lanes l_load_int(const int *p) { return _mm256_loadu_si256((const __m256i *) p); }
LANES_FN void l_store_int(int *p, lanes v) { _mm256_storeu_si256((__m256i *) p, v); }
/* The low 16 bits of each lane as eight coefficients (what a cast to
 * JCOEF keeps). */
LANES_FN void l_store_coef(JCOEF *p, lanes v)
{
  v = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
  _mm_storeu_si128((__m128i *) p, _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}
/* Eight samples, zero-extended. */
LANES_FN lanes l_load_u8(const JSAMPLE *p)
{
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *) p));
}
/* The eight lanes limited to 0..255 as eight samples. */
LANES_FN void l_store_u8(JSAMPLE *p, lanes v)
{
  __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  _mm_storel_epi64((__m128i *) p, _mm_packus_epi16(words, words));
}

/* Lanes 0-3 limited to 0..255 as four samples. */
LANES_FN void l_store_u8x4(JSAMPLE *p, lanes v)
{
  __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_castsi256_si128(v));
  int w = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  memcpy(p, &w, sizeof(w));
}

/* m[r] lane c becomes m[c] lane r for r, c in 0..3 (and likewise in lanes
 * 4-7 of the four). */
LANES_FN void l_transpose4(lanes m[4])
{
  __m256i t0 = _mm256_unpacklo_epi32(m[0], m[1]), t1 = _mm256_unpackhi_epi32(m[0], m[1]);
  __m256i t2 = _mm256_unpacklo_epi32(m[2], m[3]), t3 = _mm256_unpackhi_epi32(m[2], m[3]);
  m[0] = _mm256_unpacklo_epi64(t0, t2);
  m[1] = _mm256_unpackhi_epi64(t0, t2);
  m[2] = _mm256_unpacklo_epi64(t1, t3);
  m[3] = _mm256_unpackhi_epi64(t1, t3);
}

/* m[r] lane c becomes m[c] lane r. */
LANES_FN void l_transpose(lanes m[8])
{
  __m256i t0 = _mm256_unpacklo_epi32(m[0], m[1]), t1 = _mm256_unpackhi_epi32(m[0], m[1]);
  __m256i t2 = _mm256_unpacklo_epi32(m[2], m[3]), t3 = _mm256_unpackhi_epi32(m[2], m[3]);
  __m256i t4 = _mm256_unpacklo_epi32(m[4], m[5]), t5 = _mm256_unpackhi_epi32(m[4], m[5]);
  __m256i t6 = _mm256_unpacklo_epi32(m[6], m[7]), t7 = _mm256_unpackhi_epi32(m[6], m[7]);
  __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  m[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  m[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  m[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  m[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  m[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  m[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  m[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  m[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

/* Eight RGB pixels from P into one lane each; reads 32 bytes. */
LANES_FN void l_load_rgb8(const JSAMPLE *p, lanes *r, lanes *g, lanes *b)
{
  /* Pixels 0-3 to the low 128 bits, 4-7 to the high, then each
   * component's bytes to the low byte of its pixel's lane. */
  __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i *) p),
					  _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5));
  *r = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1,
					       0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1));
  *g = _mm256_shuffle_epi8(v, _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1,
					       1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1));
  *b = _mm256_shuffle_epi8(v, _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
					       2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1));
}

/* Eight pixels, each component limited to 0..255, as RGB bytes at P;
 * writes 28 bytes (the last four are the next pixels' to overwrite). */
LANES_FN void l_store_rgb8(JSAMPLE *p, lanes r, lanes g, lanes b)
{
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(MAXJSAMPLE);
  r = _mm256_min_epi32(_mm256_max_epi32(r, zero), top);
  g = _mm256_min_epi32(_mm256_max_epi32(g, zero), top);
  b = _mm256_min_epi32(_mm256_max_epi32(b, zero), top);
  __m256i words = _mm256_or_si256(r, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(b, 16)));
  __m256i packed = _mm256_shuffle_epi8(words, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
							       0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  _mm_storeu_si128((__m128i *) p, _mm256_castsi256_si128(packed));
  _mm_storeu_si128((__m128i *) (p + 12), _mm256_extracti128_si256(packed, 1));
}
