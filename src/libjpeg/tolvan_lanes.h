/*
 * tolvan_lanes.h: the contract between the kernels (tolvan_*_kernels.h)
 * and the lanes headers that carry them to an instruction set
 * (tolvan_lanes_sse2.h, _avx2.h, _neon.h). Included after the lanes header
 * and before the kernels (tolvan_simd_routines.h does so); it checks that
 * the lanes header gave what the kernels rely on.
 *
 * A lanes header defines:
 *   LANES_ISA(name)   name with the instruction set's suffix (name_sse2).
 *   LANES_TARGET      the attribute a kernel needs to be compiled for it.
 *   LANES_FN          the attributes of its own always-inlined helpers.
 *   lanes             eight signed 32-bit lanes, a value type.
 *   LANES_RGB8_READS  bytes l_load_rgb8 reads for its eight pixels' 24.
 *   LANES_RGB8_WRITES bytes l_store_rgb8 writes for its eight pixels' 24.
 *
 * and these operations, every one on all eight lanes; arithmetic wraps
 * modulo 2^32 as the library's INT32 sums do where they fit:
 *   l_set1(v)                    every lane v
 *   l_add, l_sub, l_mul(a, b)    a + b, a - b, the low 32 bits of a * b
 *   l_mulc(a, c)                 a * c for a constant int c
 *   l_mulc16(a, c)               the same where each lane of a and c are
 *                                in -32768..32767 (x86's lanes only, for
 *                                the dithering's spreading pass)
 *   l_mulhi_u32(a, b)            the high 32 bits of the unsigned a * b
 *   l_and, l_or, l_xor(a, b)     bitwise
 *   l_cmpgt(a, b)                all ones where a > b (signed), else 0
 *   l_any(m)                     nonzero if any lane of m is nonzero
 *   l_shl(a, n), l_sar(a, n)     shifts by a constant 0..31, the right
 *                                one arithmetic
 *   l_transpose(m[8])            lane c of m[r] to lane r of m[c]
 *   l_transpose4(m[4])           the same for r, c in 0..3, and again
 *                                within lanes 4..7 of the four (x86's
 *                                lanes only, for the 4x4 IDCT)
 * and these memory accesses, none needing alignment, none reading or
 * writing beyond what is said:
 *   l_load_coef(p)      reads 8 JCOEFs, sign-extended
 *   l_load_int(p)       reads 8 ints
 *   l_store_int(p, v)   writes 8 ints
 *   l_store_coef(p, v)  writes 8 JCOEFs: each lane's low 16 bits, as a
 *                       cast to JCOEF keeps them
 *   l_load_u8(p)        reads 8 samples, zero-extended
 *   l_store_u8(p, v)    writes 8 samples, each lane limited to 0..255
 *   l_store_u8x4(p, v)  writes 4 samples, lanes 0..3 limited to 0..255
 *                       (x86's lanes only, for the 4x4 IDCT)
 *   l_load_rgb8(p, &r, &g, &b)
 *                       reads LANES_RGB8_READS bytes from p: eight RGB
 *                       pixels, one per lane
 *   l_store_rgb8(p, r, g, b)
 *                       writes LANES_RGB8_WRITES bytes at p: eight RGB
 *                       pixels, each component limited to 0..255; bytes
 *                       past the 24th hold no pixel and are for the
 *                       caller to write again
 */

#if !defined(LANES_ISA) || !defined(LANES_TARGET) || !defined(LANES_FN)
#error "include an instruction set's lanes header before tolvan_lanes.h"
#endif
#if !defined(LANES_RGB8_READS) || !defined(LANES_RGB8_WRITES) || \
    LANES_RGB8_READS < 24 || LANES_RGB8_WRITES < 24
#error "the lanes header must say how far its RGB loads and stores reach"
#endif

/* How many pixels of an RGB row an access of BYTES at a pixel spans: the
 * colour rows run eight pixels at a time while col + this <= width. */
#define LANES_RGB_PIXELS_SPANNED(bytes)  (((bytes) + RGB_PIXELSIZE - 1) / RGB_PIXELSIZE)
