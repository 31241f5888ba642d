/*
 * tolvan_quantize_kernels.h: the encoder's quantization by reciprocals
 * (tolvan_jcdctmgr.c's tolvan_quantize_block), written once over the
 * eight 32-bit lanes of tolvan_lanes.h. The same sums as the C routine:
 * the dividend is the coefficient's magnitude plus half the divisor, the
 * quotient the high 32 bits of the dividend times the reciprocal, and the
 * sign put back; the JCOEF kept is the quotient's low 16 bits, as the C
 * routine's cast keeps them. The reciprocal is exact only below
 * TOLVAN_RECIPROCAL_DIVIDENDS, so a block with any dividend at or above it
 * is left to the C routine, which divides those (no valid picture gives
 * them).
 */

LANES_TARGET GLOBAL(int)
LANES_ISA(tolvan_quantize) (const tolvan_quantizer * q, const int * workspace, JCOEF * output)
{
  const lanes zero = l_set1(0), top = l_set1((int) TOLVAN_RECIPROCAL_DIVIDENDS - 1);
  lanes over = zero;
  int k;

  /* The block is written as it goes: where it is declined, the C routine
   * writes all of it again. */
  for (k = 0; k < DCTSIZE2; k += 8) {
    lanes x = l_load_int(workspace + k);
    lanes sign = l_sar(x, 31);	/* all ones if negative */
    lanes dividend = l_add(l_sub(l_xor(x, sign), sign), l_load_int((const int *) q->half + k));
    lanes quotient = l_mulhi_u32(dividend, l_load_int((const int *) q->reciprocal + k));
    /* A magnitude of 2^31 and more reads as negative here. */
    over = l_or(over, l_or(l_cmpgt(dividend, top), l_cmpgt(zero, dividend)));
    l_store_coef(output + k, l_sub(l_xor(quotient, sign), sign));
  }
  return !l_any(over);
}
