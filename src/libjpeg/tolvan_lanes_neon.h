/*
 * tolvan_lanes_neon.h: eight 32-bit lanes in two NEON registers (lanes 0-3
 * and 4-7), for the kernels written once over lanes (tolvan_lanes.h states what
 * each operation does and how far it reads and writes).
 * NEON's 32-bit multiply keeps the low halves, exact modulo 2^32 as the
 * kernels need; its narrowing moves saturate as the x86 packs do. The
 * colour rows' loads and stores de-interleave and interleave exactly 24
 * bytes for eight pixels.
 */

#include <arm_neon.h>

#define LANES_ISA(name) name##_neon
#define LANES_RGB8_READS 24
#define LANES_RGB8_WRITES 24
#define LANES_TARGET
#define LANES_FN static inline __attribute__((always_inline))

typedef struct { int32x4_t lo, hi; } lanes;

LANES_FN lanes l_make(int32x4_t lo, int32x4_t hi) { lanes r; r.lo = lo; r.hi = hi; return r; }
LANES_FN lanes l_set1(int v) { return l_make(vdupq_n_s32(v), vdupq_n_s32(v)); }
LANES_FN lanes l_add(lanes a, lanes b) { return l_make(vaddq_s32(a.lo, b.lo), vaddq_s32(a.hi, b.hi)); }
LANES_FN lanes l_sub(lanes a, lanes b) { return l_make(vsubq_s32(a.lo, b.lo), vsubq_s32(a.hi, b.hi)); }
LANES_FN lanes l_mul(lanes a, lanes b) { return l_make(vmulq_s32(a.lo, b.lo), vmulq_s32(a.hi, b.hi)); }
/* The high 32 bits of the unsigned 64-bit products. */
LANES_FN int32x4_t mulhi_u32(int32x4_t a, int32x4_t b)
{
  uint32x4_t ua = vreinterpretq_u32_s32(a), ub = vreinterpretq_u32_s32(b);
  uint64x2_t low = vmull_u32(vget_low_u32(ua), vget_low_u32(ub)), high = vmull_high_u32(ua, ub);
  return vreinterpretq_s32_u32(vuzp2q_u32(vreinterpretq_u32_u64(low), vreinterpretq_u32_u64(high)));
}
LANES_FN lanes l_mulhi_u32(lanes a, lanes b) { return l_make(mulhi_u32(a.lo, b.lo), mulhi_u32(a.hi, b.hi)); }
LANES_FN lanes l_mulc(lanes a, int c) { return l_make(vmulq_n_s32(a.lo, c), vmulq_n_s32(a.hi, c)); }
LANES_FN lanes l_and(lanes a, lanes b) { return l_make(vandq_s32(a.lo, b.lo), vandq_s32(a.hi, b.hi)); }
LANES_FN lanes l_or(lanes a, lanes b) { return l_make(vorrq_s32(a.lo, b.lo), vorrq_s32(a.hi, b.hi)); }
LANES_FN lanes l_xor(lanes a, lanes b) { return l_make(veorq_s32(a.lo, b.lo), veorq_s32(a.hi, b.hi)); }
LANES_FN lanes l_cmpgt(lanes a, lanes b)
{
  return l_make(vreinterpretq_s32_u32(vcgtq_s32(a.lo, b.lo)), vreinterpretq_s32_u32(vcgtq_s32(a.hi, b.hi)));
}
LANES_FN int l_any(lanes m) { return vmaxvq_u32(vreinterpretq_u32_s32(vorrq_s32(m.lo, m.hi))) != 0; }
/* The shift counts are constants, as NEON's immediate shifts need. */
#define l_shl(a, n) l_make(vshlq_n_s32((a).lo, (n)), vshlq_n_s32((a).hi, (n)))
#define l_sar(a, n) l_make(vshrq_n_s32((a).lo, (n)), vshrq_n_s32((a).hi, (n)))

/* Eight 16-bit coefficients, sign-extended. */
LANES_FN lanes l_load_coef(const JCOEF *p)
{
  int16x8_t v = vld1q_s16(p);
  return l_make(vmovl_s16(vget_low_s16(v)), vmovl_high_s16(v));
}
LANES_FN lanes l_load_int(const int *p) { return l_make(vld1q_s32(p), vld1q_s32(p + 4)); }
LANES_FN void l_store_int(int *p, lanes v)
{
  vst1q_s32(p, v.lo);
  vst1q_s32(p + 4, v.hi);
}
/* The low 16 bits of each lane as eight coefficients (what a cast to
 * JCOEF keeps). */
LANES_FN void l_store_coef(JCOEF *p, lanes v) { vst1q_s16(p, vcombine_s16(vmovn_s32(v.lo), vmovn_s32(v.hi))); }

LANES_FN lanes widen_u8(uint8x8_t bytes)
{
  uint16x8_t words = vmovl_u8(bytes);
  return l_make(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(words))),
		vreinterpretq_s32_u32(vmovl_high_u16(words)));
}
/* The eight lanes limited to 0..255. */
LANES_FN uint8x8_t narrow_u8(lanes v)
{
  return vqmovun_s16(vcombine_s16(vqmovn_s32(v.lo), vqmovn_s32(v.hi)));
}

/* Eight samples, zero-extended. */
LANES_FN lanes l_load_u8(const JSAMPLE *p) { return widen_u8(vld1_u8(p)); }
/* The eight lanes limited to 0..255 as eight samples. */
LANES_FN void l_store_u8(JSAMPLE *p, lanes v) { vst1_u8(p, narrow_u8(v)); }
LANES_FN void transpose4(int32x4_t *a, int32x4_t *b, int32x4_t *c, int32x4_t *d)
{
  int64x2_t t0 = vreinterpretq_s64_s32(vtrn1q_s32(*a, *b)), t1 = vreinterpretq_s64_s32(vtrn2q_s32(*a, *b));
  int64x2_t t2 = vreinterpretq_s64_s32(vtrn1q_s32(*c, *d)), t3 = vreinterpretq_s64_s32(vtrn2q_s32(*c, *d));
  *a = vreinterpretq_s32_s64(vtrn1q_s64(t0, t2));
  *b = vreinterpretq_s32_s64(vtrn1q_s64(t1, t3));
  *c = vreinterpretq_s32_s64(vtrn2q_s64(t0, t2));
  *d = vreinterpretq_s32_s64(vtrn2q_s64(t1, t3));
}

/* m[r] lane c becomes m[c] lane r: four 4x4 transposes, the two off the
 * diagonal trading places. */
LANES_FN void l_transpose(lanes m[8])
{
  int32x4_t a0 = m[0].lo, a1 = m[1].lo, a2 = m[2].lo, a3 = m[3].lo;	/* rows 0-3, columns 0-3 */
  int32x4_t b0 = m[0].hi, b1 = m[1].hi, b2 = m[2].hi, b3 = m[3].hi;	/* rows 0-3, columns 4-7 */
  int32x4_t c0 = m[4].lo, c1 = m[5].lo, c2 = m[6].lo, c3 = m[7].lo;	/* rows 4-7, columns 0-3 */
  int32x4_t d0 = m[4].hi, d1 = m[5].hi, d2 = m[6].hi, d3 = m[7].hi;	/* rows 4-7, columns 4-7 */
  transpose4(&a0, &a1, &a2, &a3);
  transpose4(&b0, &b1, &b2, &b3);
  transpose4(&c0, &c1, &c2, &c3);
  transpose4(&d0, &d1, &d2, &d3);
  m[0] = l_make(a0, c0); m[1] = l_make(a1, c1); m[2] = l_make(a2, c2); m[3] = l_make(a3, c3);
  m[4] = l_make(b0, d0); m[5] = l_make(b1, d1); m[6] = l_make(b2, d2); m[7] = l_make(b3, d3);
}

/* Eight RGB pixels from P into one lane each; reads 24 bytes. */
LANES_FN void l_load_rgb8(const JSAMPLE *p, lanes *r, lanes *g, lanes *b)
{
  uint8x8x3_t pixels = vld3_u8(p);
  *r = widen_u8(pixels.val[0]);
  *g = widen_u8(pixels.val[1]);
  *b = widen_u8(pixels.val[2]);
}

/* Eight pixels, each component limited to 0..255, as RGB bytes at P;
 * writes 24 bytes. */
LANES_FN void l_store_rgb8(JSAMPLE *p, lanes r, lanes g, lanes b)
{
  uint8x8x3_t pixels;
  pixels.val[0] = narrow_u8(r);
  pixels.val[1] = narrow_u8(g);
  pixels.val[2] = narrow_u8(b);
  vst3_u8(p, pixels);
}
