/*
 * tolvan_idct_kernels.h: the library's islow IDCTs (jidctint.c: the 8x8
 * and the 16x16 from 8x8 coefficients; the 4x4 is in
 * tolvan_idct4_kernels.h), written once over the eight 32-bit lanes of
 * tolvan_lanes.h. The same constants, the same sums and the same
 * descaling as the C routines; additions, multiplications and left shifts
 * are exact modulo 2^32, so the results equal the C routine's wherever the
 * value reaching each right shift fits in 32 bits, which the range checks
 * (tolvan_simd.h) make sure of before anything is written.
 *
 * Pass 1 runs down the columns with one column per lane. Pass 2 runs
 * along the rows: the workspace is transposed so that each lane holds one
 * row, and the results transposed back to rows of samples.
 */

#define IDCT_FIX(x)  ((int) ((x) * 8192 + 0.5))	/* CONST_BITS = 13 */
#define IDCT_PASS1_BIAS  (1 << 10)	/* rounding of pass 1's >> 11 */
/* Pass 2: the range centre and the rounding of the final >> 18, added to
 * the DC term before it is scaled by 2^13. */
#define IDCT_PASS2_BIAS  (((RANGE_CENTER << 5) + (1 << 4)) << 13)

/* Pass 1's inputs: the coefficients of rows 0..ROWS-1 times their
 * quantizer values, with the lanes that exceed LIMIT marked in *over. */
LANES_FN void idct_dequantize(const JCOEF *coef, const int *quant, int rows, int limit,
			      lanes x[8], lanes *over)
{
  const lanes high = l_set1(limit), low = l_set1(-limit);
  int r;
  for (r = 0; r < rows; r++) {
    x[r] = l_mul(l_load_coef(coef + r * DCTSIZE), l_load_int(quant + r * DCTSIZE));
    *over = l_or(*over, l_or(l_cmpgt(x[r], high), l_cmpgt(low, x[r])));
  }
}

LANES_FN lanes idct_exceeds(lanes v, int limit)
{
  return l_or(l_cmpgt(v, l_set1(limit)), l_cmpgt(l_set1(-limit), v));
}

/* The final descaling and range limit: the library's table
 * range_limit[(v >> 18) & RANGE_MASK] is the value less RANGE_SUBSET,
 * limited to 0..MAXJSAMPLE, which l_store_u8's saturation does. */
LANES_FN lanes idct_final(lanes v)
{
  return l_sub(l_and(l_sar(v, 18), l_set1(RANGE_MASK)), l_set1(RANGE_SUBSET));
}

/* The 8-point islow IDCT: out[k] before the descaling shift. */
LANES_FN void idct_islow_8(const lanes x[8], lanes bias, lanes out[8])
{
  lanes tmp0, tmp1, tmp2, tmp3, tmp10, tmp11, tmp12, tmp13, z1, z2, z3;

  z2 = l_add(l_shl(x[0], 13), bias);
  z3 = l_shl(x[4], 13);
  tmp0 = l_add(z2, z3);
  tmp1 = l_sub(z2, z3);
  z2 = x[2];
  z3 = x[6];
  z1 = l_mulc(l_add(z2, z3), IDCT_FIX(0.541196100));
  tmp2 = l_add(z1, l_mulc(z2, IDCT_FIX(0.765366865)));
  tmp3 = l_sub(z1, l_mulc(z3, IDCT_FIX(1.847759065)));
  tmp10 = l_add(tmp0, tmp2);
  tmp13 = l_sub(tmp0, tmp2);
  tmp11 = l_add(tmp1, tmp3);
  tmp12 = l_sub(tmp1, tmp3);

  tmp0 = x[7];
  tmp1 = x[5];
  tmp2 = x[3];
  tmp3 = x[1];
  z2 = l_add(tmp0, tmp2);
  z3 = l_add(tmp1, tmp3);
  z1 = l_mulc(l_add(z2, z3), IDCT_FIX(1.175875602));
  z2 = l_add(l_mulc(z2, -IDCT_FIX(1.961570560)), z1);
  z3 = l_add(l_mulc(z3, -IDCT_FIX(0.390180644)), z1);
  z1 = l_mulc(l_add(tmp0, tmp3), -IDCT_FIX(0.899976223));
  tmp0 = l_add(l_mulc(tmp0, IDCT_FIX(0.298631336)), l_add(z1, z2));
  tmp3 = l_add(l_mulc(tmp3, IDCT_FIX(1.501321110)), l_add(z1, z3));
  z1 = l_mulc(l_add(tmp1, tmp2), -IDCT_FIX(2.562915447));
  tmp1 = l_add(l_mulc(tmp1, IDCT_FIX(2.053119869)), l_add(z1, z3));
  tmp2 = l_add(l_mulc(tmp2, IDCT_FIX(3.072711026)), l_add(z1, z2));

  out[0] = l_add(tmp10, tmp3);
  out[7] = l_sub(tmp10, tmp3);
  out[1] = l_add(tmp11, tmp2);
  out[6] = l_sub(tmp11, tmp2);
  out[2] = l_add(tmp12, tmp1);
  out[5] = l_sub(tmp12, tmp1);
  out[3] = l_add(tmp13, tmp0);
  out[4] = l_sub(tmp13, tmp0);
}

/* The 16-point IDCT from 8 coefficients: out[k] before the shift. */
LANES_FN void idct_16_from_8(const lanes x[8], lanes bias, lanes out[16])
{
  lanes tmp0, tmp1, tmp2, tmp3, tmp10, tmp11, tmp12, tmp13;
  lanes tmp20, tmp21, tmp22, tmp23, tmp24, tmp25, tmp26, tmp27;
  lanes z1, z2, z3, z4;

  tmp0 = l_add(l_shl(x[0], 13), bias);
  z1 = x[4];
  tmp1 = l_mulc(z1, IDCT_FIX(1.306562965));
  tmp2 = l_mulc(z1, IDCT_FIX(0.541196100));
  tmp10 = l_add(tmp0, tmp1);
  tmp11 = l_sub(tmp0, tmp1);
  tmp12 = l_add(tmp0, tmp2);
  tmp13 = l_sub(tmp0, tmp2);

  z1 = x[2];
  z2 = x[6];
  z3 = l_sub(z1, z2);
  z4 = l_mulc(z3, IDCT_FIX(0.275899379));
  z3 = l_mulc(z3, IDCT_FIX(1.387039845));
  tmp0 = l_add(z3, l_mulc(z2, IDCT_FIX(2.562915447)));
  tmp1 = l_add(z4, l_mulc(z1, IDCT_FIX(0.899976223)));
  tmp2 = l_sub(z3, l_mulc(z1, IDCT_FIX(0.601344887)));
  tmp3 = l_sub(z4, l_mulc(z2, IDCT_FIX(0.509795579)));

  tmp20 = l_add(tmp10, tmp0);
  tmp27 = l_sub(tmp10, tmp0);
  tmp21 = l_add(tmp12, tmp1);
  tmp26 = l_sub(tmp12, tmp1);
  tmp22 = l_add(tmp13, tmp2);
  tmp25 = l_sub(tmp13, tmp2);
  tmp23 = l_add(tmp11, tmp3);
  tmp24 = l_sub(tmp11, tmp3);

  z1 = x[1];
  z2 = x[3];
  z3 = x[5];
  z4 = x[7];
  tmp11 = l_add(z1, z3);
  tmp1 = l_mulc(l_add(z1, z2), IDCT_FIX(1.353318001));
  tmp2 = l_mulc(tmp11, IDCT_FIX(1.247225013));
  tmp3 = l_mulc(l_add(z1, z4), IDCT_FIX(1.093201867));
  tmp10 = l_mulc(l_sub(z1, z4), IDCT_FIX(0.897167586));
  tmp11 = l_mulc(tmp11, IDCT_FIX(0.666655658));
  tmp12 = l_mulc(l_sub(z1, z2), IDCT_FIX(0.410524528));
  tmp0 = l_sub(l_add(l_add(tmp1, tmp2), tmp3), l_mulc(z1, IDCT_FIX(2.286341144)));
  tmp13 = l_sub(l_add(l_add(tmp10, tmp11), tmp12), l_mulc(z1, IDCT_FIX(1.835730603)));
  z1 = l_mulc(l_add(z2, z3), IDCT_FIX(0.138617169));
  tmp1 = l_add(tmp1, l_add(z1, l_mulc(z2, IDCT_FIX(0.071888074))));
  tmp2 = l_add(tmp2, l_sub(z1, l_mulc(z3, IDCT_FIX(1.125726048))));
  z1 = l_mulc(l_sub(z3, z2), IDCT_FIX(1.407403738));
  tmp11 = l_add(tmp11, l_sub(z1, l_mulc(z3, IDCT_FIX(0.766367282))));
  tmp12 = l_add(tmp12, l_add(z1, l_mulc(z2, IDCT_FIX(1.971951411))));
  z2 = l_add(z2, z4);
  z1 = l_mulc(z2, -IDCT_FIX(0.666655658));
  tmp1 = l_add(tmp1, z1);
  tmp3 = l_add(tmp3, l_add(z1, l_mulc(z4, IDCT_FIX(1.065388962))));
  z2 = l_mulc(z2, -IDCT_FIX(1.247225013));
  tmp10 = l_add(tmp10, l_add(z2, l_mulc(z4, IDCT_FIX(3.141271809))));
  tmp12 = l_add(tmp12, z2);
  z2 = l_mulc(l_add(z3, z4), -IDCT_FIX(1.353318001));
  tmp2 = l_add(tmp2, z2);
  tmp3 = l_add(tmp3, z2);
  z2 = l_mulc(l_sub(z4, z3), IDCT_FIX(0.410524528));
  tmp10 = l_add(tmp10, z2);
  tmp11 = l_add(tmp11, z2);

  out[0] = l_add(tmp20, tmp0);
  out[15] = l_sub(tmp20, tmp0);
  out[1] = l_add(tmp21, tmp1);
  out[14] = l_sub(tmp21, tmp1);
  out[2] = l_add(tmp22, tmp2);
  out[13] = l_sub(tmp22, tmp2);
  out[3] = l_add(tmp23, tmp3);
  out[12] = l_sub(tmp23, tmp3);
  out[4] = l_add(tmp24, tmp10);
  out[11] = l_sub(tmp24, tmp10);
  out[5] = l_add(tmp25, tmp11);
  out[10] = l_sub(tmp25, tmp11);
  out[6] = l_add(tmp26, tmp12);
  out[9] = l_sub(tmp26, tmp12);
  out[7] = l_add(tmp27, tmp13);
  out[8] = l_sub(tmp27, tmp13);
}

LANES_TARGET GLOBAL(int)
LANES_ISA(tolvan_idct_islow) (const JCOEF * coef, const int * quant,
			      JSAMPARRAY output_buf, JDIMENSION output_col)
{
  lanes x[8], ws[8], out[8], over = l_set1(0);
  int k;

  idct_dequantize(coef, quant, 8, TOLVAN_IDCT8_PASS1_LIMIT, x, &over);
  if (l_any(over))
    return 0;
  idct_islow_8(x, l_set1(IDCT_PASS1_BIAS), ws);
  for (k = 0; k < 8; k++) {
    ws[k] = l_sar(ws[k], 11);
    over = l_or(over, idct_exceeds(ws[k], TOLVAN_IDCT8_PASS2_LIMIT));
  }
  if (l_any(over))
    return 0;

  l_transpose(ws);
  idct_islow_8(ws, l_set1(IDCT_PASS2_BIAS), out);
  for (k = 0; k < 8; k++)
    out[k] = idct_final(out[k]);
  l_transpose(out);
  for (k = 0; k < 8; k++)
    l_store_u8(output_buf[k] + output_col, out[k]);
  return 1;
}

LANES_TARGET GLOBAL(int)
LANES_ISA(tolvan_idct_16x16) (const JCOEF * coef, const int * quant,
			      JSAMPARRAY output_buf, JDIMENSION output_col)
{
  lanes x[8], ws[16], out[16], over = l_set1(0);
  int k, half;

  idct_dequantize(coef, quant, 8, TOLVAN_IDCT16_PASS1_LIMIT, x, &over);
  if (l_any(over))
    return 0;
  idct_16_from_8(x, l_set1(IDCT_PASS1_BIAS), ws);
  for (k = 0; k < 16; k++) {
    ws[k] = l_sar(ws[k], 11);
    over = l_or(over, idct_exceeds(ws[k], TOLVAN_IDCT16_PASS2_LIMIT));
  }
  if (l_any(over))
    return 0;

  /* Rows 0-7, then rows 8-15, one row per lane. */
  for (half = 0; half < 2; half++) {
    lanes *rows = ws + 8 * half;
    l_transpose(rows);
    idct_16_from_8(rows, l_set1(IDCT_PASS2_BIAS), out);
    for (k = 0; k < 16; k++)
      out[k] = idct_final(out[k]);
    l_transpose(out);
    l_transpose(out + 8);
    for (k = 0; k < 8; k++) {
      JSAMPROW outptr = output_buf[8 * half + k] + output_col;
      l_store_u8(outptr, out[k]);
      l_store_u8(outptr + 8, out[8 + k]);
    }
  }
  return 1;
}
