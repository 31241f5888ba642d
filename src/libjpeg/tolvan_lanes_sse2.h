/*
 * tolvan_lanes_sse2.h: eight 32-bit lanes in two SSE2 registers (lanes 0-3
 * and 4-7), for the kernels written once over lanes (tolvan_lanes.h states what
 * each operation does and how far it reads and writes).
 * SSE2 has no 32-bit multiply that keeps the low halves; two unsigned
 * 32x32->64 multiplies give them, which is exact modulo 2^32 for signed
 * values too. On 32-bit x86, where the rest of the library is built for
 * processors without SSE2, every function is compiled for SSE2 alone and
 * runs only where the dispatch has found it.
 */

#include <emmintrin.h>

#define LANES_ISA(name) name##_sse2
#define LANES_RGB8_READS 25
#define LANES_RGB8_WRITES 28
#ifdef __SSE2__
#define LANES_TARGET
#define LANES_FN static inline __attribute__((always_inline))
#else
#define LANES_TARGET __attribute__((target("sse2")))
#define LANES_FN static inline __attribute__((target("sse2"), always_inline))
#endif

typedef struct { __m128i lo, hi; } lanes;

LANES_FN lanes l_make(__m128i lo, __m128i hi) { lanes r; r.lo = lo; r.hi = hi; return r; }
LANES_FN lanes l_set1(int v) { return l_make(_mm_set1_epi32(v), _mm_set1_epi32(v)); }
LANES_FN lanes l_add(lanes a, lanes b) { return l_make(_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)); }
LANES_FN lanes l_sub(lanes a, lanes b) { return l_make(_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)); }
LANES_FN __m128i mullo_epi32(__m128i a, __m128i b)
{
  __m128i even = _mm_mul_epu32(a, b);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
			    _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
/* The high 32 bits of the unsigned 64-bit products. */
LANES_FN __m128i mulhi_epu32(__m128i a, __m128i b)
{
  __m128i even = _mm_mul_epu32(a, b);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 3, 1)),
			    _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 3, 1)));
}
LANES_FN lanes l_mulhi_u32(lanes a, lanes b) { return l_make(mulhi_epu32(a.lo, b.lo), mulhi_epu32(a.hi, b.hi)); }
LANES_FN lanes l_mul(lanes a, lanes b) { return l_make(mullo_epi32(a.lo, b.lo), mullo_epi32(a.hi, b.hi)); }
LANES_FN lanes l_mulc(lanes a, int c) { return l_mul(a, l_set1(c)); }
/* Each lane's 16-bit halves times (c, 0), summed: a * c exactly where a
 * is a sign-extended 16-bit value, in one instruction. */
LANES_FN lanes l_mulc16(lanes a, int c)
{
  const __m128i k = _mm_set1_epi32(c & 0xFFFF);
  return l_make(_mm_madd_epi16(a.lo, k), _mm_madd_epi16(a.hi, k));
}
LANES_FN lanes l_and(lanes a, lanes b) { return l_make(_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)); }
LANES_FN lanes l_or(lanes a, lanes b) { return l_make(_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)); }
LANES_FN lanes l_xor(lanes a, lanes b) { return l_make(_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)); }
LANES_FN lanes l_cmpgt(lanes a, lanes b) { return l_make(_mm_cmpgt_epi32(a.lo, b.lo), _mm_cmpgt_epi32(a.hi, b.hi)); }
LANES_FN int l_any(lanes m) { return _mm_movemask_epi8(_mm_or_si128(m.lo, m.hi)) != 0; }
#define l_shl(a, n) l_make(_mm_slli_epi32((a).lo, (n)), _mm_slli_epi32((a).hi, (n)))
#define l_sar(a, n) l_make(_mm_srai_epi32((a).lo, (n)), _mm_srai_epi32((a).hi, (n)))

/* Eight 16-bit coefficients, sign-extended. */
LANES_FN lanes l_load_coef(const JCOEF *p)
{
  __m128i v = _mm_loadu_si128((const __m128i *) p);
  return l_make(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
}
LANES_FN lanes l_load_int(const int *p)
{
  return l_make(_mm_loadu_si128((const __m128i *) p), _mm_loadu_si128((const __m128i *) (p + 4)));
}
LANES_FN void l_store_int(int *p, lanes v)
{
  _mm_storeu_si128((__m128i *) p, v.lo);
  _mm_storeu_si128((__m128i *) (p + 4), v.hi);
}
/* The low 16 bits of each lane as eight coefficients (what a cast to
 * JCOEF keeps). */
LANES_FN void l_store_coef(JCOEF *p, lanes v)
{
  __m128i lo = _mm_srai_epi32(_mm_slli_epi32(v.lo, 16), 16), hi = _mm_srai_epi32(_mm_slli_epi32(v.hi, 16), 16);
  _mm_storeu_si128((__m128i *) p, _mm_packs_epi32(lo, hi));
}
/* Eight samples, zero-extended. */
LANES_FN lanes l_load_u8(const JSAMPLE *p)
{
  __m128i zero = _mm_setzero_si128();
  __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *) p), zero);
  return l_make(_mm_unpacklo_epi16(words, zero), _mm_unpackhi_epi16(words, zero));
}
/* The eight lanes limited to 0..255 as eight samples. */
LANES_FN void l_store_u8(JSAMPLE *p, lanes v)
{
  __m128i words = _mm_packs_epi32(v.lo, v.hi);
  _mm_storel_epi64((__m128i *) p, _mm_packus_epi16(words, words));
}

/* Lanes 0-3 limited to 0..255 as four samples. */
LANES_FN void l_store_u8x4(JSAMPLE *p, lanes v)
{
  __m128i words = _mm_packs_epi32(v.lo, v.lo);
  int w = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  memcpy(p, &w, sizeof(w));
}

LANES_FN void transpose4(__m128i *a, __m128i *b, __m128i *c, __m128i *d)
{
  __m128i t0 = _mm_unpacklo_epi32(*a, *b), t1 = _mm_unpackhi_epi32(*a, *b);
  __m128i t2 = _mm_unpacklo_epi32(*c, *d), t3 = _mm_unpackhi_epi32(*c, *d);
  *a = _mm_unpacklo_epi64(t0, t2);
  *b = _mm_unpackhi_epi64(t0, t2);
  *c = _mm_unpacklo_epi64(t1, t3);
  *d = _mm_unpackhi_epi64(t1, t3);
}

/* m[r] lane c becomes m[c] lane r: four 4x4 transposes, the two off the
 * diagonal trading places. */
LANES_FN void l_transpose(lanes m[8])
{
  __m128i a0 = m[0].lo, a1 = m[1].lo, a2 = m[2].lo, a3 = m[3].lo;	/* rows 0-3, columns 0-3 */
  __m128i b0 = m[0].hi, b1 = m[1].hi, b2 = m[2].hi, b3 = m[3].hi;	/* rows 0-3, columns 4-7 */
  __m128i c0 = m[4].lo, c1 = m[5].lo, c2 = m[6].lo, c3 = m[7].lo;	/* rows 4-7, columns 0-3 */
  __m128i d0 = m[4].hi, d1 = m[5].hi, d2 = m[6].hi, d3 = m[7].hi;	/* rows 4-7, columns 4-7 */
  transpose4(&a0, &a1, &a2, &a3);
  transpose4(&b0, &b1, &b2, &b3);
  transpose4(&c0, &c1, &c2, &c3);
  transpose4(&d0, &d1, &d2, &d3);
  m[0] = l_make(a0, c0); m[1] = l_make(a1, c1); m[2] = l_make(a2, c2); m[3] = l_make(a3, c3);
  m[4] = l_make(b0, d0); m[5] = l_make(b1, d1); m[6] = l_make(b2, d2); m[7] = l_make(b3, d3);
}

/* m[r] lane c becomes m[c] lane r for r, c in 0..3 (and likewise in lanes
 * 4-7 of the four). */
LANES_FN void l_transpose4(lanes m[4])
{
  transpose4(&m[0].lo, &m[1].lo, &m[2].lo, &m[3].lo);
  transpose4(&m[0].hi, &m[1].hi, &m[2].hi, &m[3].hi);
}

LANES_FN __m128i load_word(const JSAMPLE *p)
{
  int w;
  memcpy(&w, p, sizeof(w));
  return _mm_cvtsi32_si128(w);
}

/* Four RGB pixels from P, one 32-bit word each (the fourth byte is the
 * next pixel's); reads 13 bytes. */
LANES_FN __m128i load_rgb4(const JSAMPLE *p)
{
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(load_word(p), load_word(p + 3)),
			    _mm_unpacklo_epi32(load_word(p + 6), load_word(p + 9)));
}

/* Eight RGB pixels from P into one lane each; reads 25 bytes. */
LANES_FN void l_load_rgb8(const JSAMPLE *p, lanes *r, lanes *g, lanes *b)
{
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i lo = load_rgb4(p), hi = load_rgb4(p + 12);
  *r = l_make(_mm_and_si128(lo, byte), _mm_and_si128(hi, byte));
  *g = l_make(_mm_and_si128(_mm_srli_epi32(lo, 8), byte), _mm_and_si128(_mm_srli_epi32(hi, 8), byte));
  *b = l_make(_mm_and_si128(_mm_srli_epi32(lo, 16), byte), _mm_and_si128(_mm_srli_epi32(hi, 16), byte));
}

/* Four words r, g, b, 0 as twelve bytes at P (and four zero bytes). */
LANES_FN void store_rgb4(JSAMPLE *p, __m128i words)
{
  /* In each 64-bit half, the second pixel moves down one byte to follow
   * the first; then the high half's six bytes move down two to follow
   * the low half's. */
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i second = _mm_set_epi32(0xFFFF, (int) 0xFF000000, 0xFFFF, (int) 0xFF000000);
  __m128i halves = _mm_or_si128(_mm_and_si128(words, first), _mm_and_si128(_mm_srli_epi64(words, 8), second));
  const __m128i low6 = _mm_set_epi32(0, 0, 0xFFFF, -1);
  __m128i bytes = _mm_or_si128(_mm_and_si128(halves, low6), _mm_andnot_si128(low6, _mm_srli_si128(halves, 2)));
  _mm_storeu_si128((__m128i *) p, bytes);
}

/* Eight pixels, each component limited to 0..255, as RGB bytes at P;
 * writes 28 bytes (the last four are the next pixels' to overwrite). */
LANES_FN void l_store_rgb8(JSAMPLE *p, lanes r, lanes g, lanes b)
{
  const __m128i zero = _mm_setzero_si128();
  __m128i pr = _mm_packus_epi16(_mm_packs_epi32(r.lo, r.hi), zero);
  __m128i pg = _mm_packus_epi16(_mm_packs_epi32(g.lo, g.hi), zero);
  __m128i pb = _mm_packus_epi16(_mm_packs_epi32(b.lo, b.hi), zero);
  __m128i rg = _mm_unpacklo_epi8(pr, pg), b0 = _mm_unpacklo_epi8(pb, zero);
  store_rgb4(p, _mm_unpacklo_epi16(rg, b0));
  store_rgb4(p + 12, _mm_unpackhi_epi16(rg, b0));
}
