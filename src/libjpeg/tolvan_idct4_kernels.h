/*
 * tolvan_idct4_kernels.h: the library's islow 4x4 IDCT (jidctint.c's
 * jpeg_idct_4x4, loads at 1/2) from the top-left 4x4 coefficients, over
 * the lanes of tolvan_lanes.h and the helpers of tolvan_idct_kernels.h,
 * with the same sums, descaling and range checks. Half of each pass's
 * lanes are idle; on x86 it still takes fewer instructions than the C
 * routine, on NEON more, so only the x86 instruction sets compile it
 * (tolvan_simd_routines.h; the figures are in docs/simd.md).
 */

/* The 4-point IDCT (jidctint.c's jpeg_idct_4x4, the even part of the 8x8
 * LL&M): out[k] before the descaling shift. Pass 1 shifts its odd part
 * alone, with its rounding (ODD_BIAS) and shift, and scales the even part
 * by 2^EVEN_SHIFT; pass 2 scales the even part by 2^13 and shifts all
 * four sums later. */
LANES_FN void idct_4(const lanes x[4], lanes even_bias, int even_shift, lanes odd_bias, int odd_shift,
		     lanes out[4])
{
  lanes tmp0 = l_add(x[0], even_bias), tmp2 = x[2], tmp10, tmp12, z1, z2 = x[1], z3 = x[3];

  tmp10 = l_shl(l_add(tmp0, tmp2), even_shift);
  tmp12 = l_shl(l_sub(tmp0, tmp2), even_shift);
  z1 = l_add(l_mulc(l_add(z2, z3), IDCT_FIX(0.541196100)), odd_bias);
  tmp0 = l_sar(l_add(z1, l_mulc(z2, IDCT_FIX(0.765366865))), odd_shift);
  tmp2 = l_sar(l_sub(z1, l_mulc(z3, IDCT_FIX(1.847759065))), odd_shift);

  out[0] = l_add(tmp10, tmp0);
  out[3] = l_sub(tmp10, tmp0);
  out[1] = l_add(tmp12, tmp2);
  out[2] = l_sub(tmp12, tmp2);
}

/* The 4x4 from the top-left 4x4 coefficients: columns 0-3 in lanes 0-3 in
 * pass 1, rows 0-3 in lanes 0-3 in pass 2; lanes 4-7 are kept zero. */
LANES_TARGET GLOBAL(int)
LANES_ISA(tolvan_idct_4x4) (const JCOEF * coef, const int * quant,
			    JSAMPARRAY output_buf, JDIMENSION output_col)
{
  static const int columns_0_to_3[8] = { -1, -1, -1, -1, 0, 0, 0, 0 };
  const lanes low_four = l_load_int(columns_0_to_3);
  lanes x[8], ws[4], out[4], over = l_set1(0);
  int k;

  idct_dequantize(coef, quant, 4, TOLVAN_IDCT4_PASS1_LIMIT, x, &over);
  for (k = 0; k < 4; k++)
    x[k] = l_and(x[k], low_four);
  over = l_and(over, low_four);
  if (l_any(over))
    return 0;
  /* Pass 1: the even part times 2^2, the odd part descaled by >> 11. */
  idct_4(x, l_set1(0), 2, l_set1(IDCT_PASS1_BIAS), 11, ws);
  for (k = 0; k < 4; k++)
    over = l_or(over, idct_exceeds(ws[k], TOLVAN_IDCT4_PASS2_LIMIT));
  if (l_any(over))
    return 0;

  l_transpose4(ws);
  /* Pass 2: the range centre and the rounding of the final >> 18 go with
   * the DC term, which with the even part is scaled by 2^13. */
  idct_4(ws, l_set1((RANGE_CENTER << 5) + (1 << 4)), 13, l_set1(0), 0, out);
  for (k = 0; k < 4; k++)
    out[k] = idct_final(out[k]);
  l_transpose4(out);
  for (k = 0; k < 4; k++)
    l_store_u8x4(output_buf[k] + output_col, out[k]);
  return 1;
}
