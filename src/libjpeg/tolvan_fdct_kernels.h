/*
 * tolvan_fdct_kernels.h: the library's islow FDCTs (jfdctint.c: the 8x8
 * and the 16x16 to 8x8 coefficients), written once over the eight 32-bit
 * lanes of tolvan_lanes.h. The same constants, sums and descaling as the
 * C routines. Their inputs are samples, for which the library's arithmetic
 * is designed to fit 32 bits, so the lanes are exact on every input.
 *
 * Pass 1 runs along the rows: the samples are transposed so that each lane
 * holds one row, and the results transposed back. Pass 2 runs down the
 * columns with one column per lane and stores the coefficients as rows.
 */

#define FDCT_FIX(x)  ((int) ((x) * 8192 + 0.5))	/* CONST_BITS = 13 */

/* Eight rows of eight samples from START_COL, transposed: s[c] lane r is
 * row r's sample c. */
LANES_FN void fdct_load_transposed(JSAMPARRAY sample_data, JDIMENSION start_col, lanes s[8])
{
  int r;
  for (r = 0; r < 8; r++)
    s[r] = l_load_u8(sample_data[r] + start_col);
  l_transpose(s);
}

/* The 8-point FDCT. PASS1: out[0] and out[4] are scaled up by 2^2 with the
 * sample centre taken off, the rest descaled by 2^11; otherwise out[0] and
 * out[4] are descaled by 2^2, the rest by 2^15. */
LANES_FN void fdct_islow_8(const lanes in[8], int pass1, lanes out[8])
{
  lanes tmp0, tmp1, tmp2, tmp3, tmp10, tmp11, tmp12, tmp13, z1;
  const int shift = pass1 ? 11 : 15;
  const lanes bias = l_set1(1 << (shift - 1));

  tmp0 = l_add(in[0], in[7]);
  tmp1 = l_add(in[1], in[6]);
  tmp2 = l_add(in[2], in[5]);
  tmp3 = l_add(in[3], in[4]);
  tmp10 = l_add(tmp0, tmp3);
  tmp12 = l_sub(tmp0, tmp3);
  tmp11 = l_add(tmp1, tmp2);
  tmp13 = l_sub(tmp1, tmp2);
  tmp0 = l_sub(in[0], in[7]);
  tmp1 = l_sub(in[1], in[6]);
  tmp2 = l_sub(in[2], in[5]);
  tmp3 = l_sub(in[3], in[4]);

  if (pass1) {
    out[0] = l_shl(l_sub(l_add(tmp10, tmp11), l_set1(8 * CENTERJSAMPLE)), 2);
    out[4] = l_shl(l_sub(tmp10, tmp11), 2);
  } else {
    tmp10 = l_add(tmp10, l_set1(1 << 1));
    out[0] = l_sar(l_add(tmp10, tmp11), 2);
    out[4] = l_sar(l_sub(tmp10, tmp11), 2);
  }
  z1 = l_add(l_mulc(l_add(tmp12, tmp13), FDCT_FIX(0.541196100)), bias);
  if (pass1) {
    out[2] = l_sar(l_add(z1, l_mulc(tmp12, FDCT_FIX(0.765366865))), 11);
    out[6] = l_sar(l_sub(z1, l_mulc(tmp13, FDCT_FIX(1.847759065))), 11);
  } else {
    out[2] = l_sar(l_add(z1, l_mulc(tmp12, FDCT_FIX(0.765366865))), 15);
    out[6] = l_sar(l_sub(z1, l_mulc(tmp13, FDCT_FIX(1.847759065))), 15);
  }

  tmp12 = l_add(tmp0, tmp2);
  tmp13 = l_add(tmp1, tmp3);
  z1 = l_add(l_mulc(l_add(tmp12, tmp13), FDCT_FIX(1.175875602)), bias);
  tmp12 = l_add(l_mulc(tmp12, -FDCT_FIX(0.390180644)), z1);
  tmp13 = l_add(l_mulc(tmp13, -FDCT_FIX(1.961570560)), z1);
  z1 = l_mulc(l_add(tmp0, tmp3), -FDCT_FIX(0.899976223));
  tmp0 = l_add(l_mulc(tmp0, FDCT_FIX(1.501321110)), l_add(z1, tmp12));
  tmp3 = l_add(l_mulc(tmp3, FDCT_FIX(0.298631336)), l_add(z1, tmp13));
  z1 = l_mulc(l_add(tmp1, tmp2), -FDCT_FIX(2.562915447));
  tmp1 = l_add(l_mulc(tmp1, FDCT_FIX(3.072711026)), l_add(z1, tmp13));
  tmp2 = l_add(l_mulc(tmp2, FDCT_FIX(2.053119869)), l_add(z1, tmp12));
  if (pass1) {
    out[1] = l_sar(tmp0, 11);
    out[3] = l_sar(tmp1, 11);
    out[5] = l_sar(tmp2, 11);
    out[7] = l_sar(tmp3, 11);
  } else {
    out[1] = l_sar(tmp0, 15);
    out[3] = l_sar(tmp1, 15);
    out[5] = l_sar(tmp2, 15);
    out[7] = l_sar(tmp3, 15);
  }
}

/* The 16-point FDCT to 8 coefficients. PASS1: out[0] scaled up by 2^2
 * with the centre taken off, the rest descaled by 2^11; otherwise out[0]
 * descaled by 2^4, the rest by 2^17. */
LANES_FN void fdct_16_to_8(const lanes in[16], int pass1, lanes out[8])
{
  lanes tmp0, tmp1, tmp2, tmp3, tmp4, tmp5, tmp6, tmp7;
  lanes tmp10, tmp11, tmp12, tmp13, tmp14, tmp15, tmp16, tmp17;
  const lanes bias = l_set1(pass1 ? 1 << 10 : 1 << 16);

  tmp0 = l_add(in[0], in[15]);
  tmp1 = l_add(in[1], in[14]);
  tmp2 = l_add(in[2], in[13]);
  tmp3 = l_add(in[3], in[12]);
  tmp4 = l_add(in[4], in[11]);
  tmp5 = l_add(in[5], in[10]);
  tmp6 = l_add(in[6], in[9]);
  tmp7 = l_add(in[7], in[8]);
  tmp10 = l_add(tmp0, tmp7);
  tmp14 = l_sub(tmp0, tmp7);
  tmp11 = l_add(tmp1, tmp6);
  tmp15 = l_sub(tmp1, tmp6);
  tmp12 = l_add(tmp2, tmp5);
  tmp16 = l_sub(tmp2, tmp5);
  tmp13 = l_add(tmp3, tmp4);
  tmp17 = l_sub(tmp3, tmp4);
  tmp0 = l_sub(in[0], in[15]);
  tmp1 = l_sub(in[1], in[14]);
  tmp2 = l_sub(in[2], in[13]);
  tmp3 = l_sub(in[3], in[12]);
  tmp4 = l_sub(in[4], in[11]);
  tmp5 = l_sub(in[5], in[10]);
  tmp6 = l_sub(in[6], in[9]);
  tmp7 = l_sub(in[7], in[8]);

#define FDCT16_DESCALE(v) (pass1 ? l_sar(l_add((v), bias), 11) : l_sar(l_add((v), bias), 17))
  if (pass1)
    out[0] = l_shl(l_sub(l_add(l_add(tmp10, tmp11), l_add(tmp12, tmp13)), l_set1(16 * CENTERJSAMPLE)), 2);
  else
    out[0] = l_sar(l_add(l_add(l_add(tmp10, tmp11), l_add(tmp12, tmp13)), l_set1(1 << 3)), 4);
  out[4] = FDCT16_DESCALE(l_add(l_mulc(l_sub(tmp10, tmp13), FDCT_FIX(1.306562965)),
				l_mulc(l_sub(tmp11, tmp12), FDCT_FIX(0.541196100))));
  tmp10 = l_add(l_mulc(l_sub(tmp17, tmp15), FDCT_FIX(0.275899379)),
		l_mulc(l_sub(tmp14, tmp16), FDCT_FIX(1.387039845)));
  out[2] = FDCT16_DESCALE(l_add(l_add(tmp10, l_mulc(tmp15, FDCT_FIX(1.451774982))),
				l_mulc(tmp16, FDCT_FIX(2.172734804))));
  out[6] = FDCT16_DESCALE(l_sub(l_sub(tmp10, l_mulc(tmp14, FDCT_FIX(0.211164243))),
				l_mulc(tmp17, FDCT_FIX(1.061594338))));

  tmp11 = l_add(l_mulc(l_add(tmp0, tmp1), FDCT_FIX(1.353318001)),
		l_mulc(l_sub(tmp6, tmp7), FDCT_FIX(0.410524528)));
  tmp12 = l_add(l_mulc(l_add(tmp0, tmp2), FDCT_FIX(1.247225013)),
		l_mulc(l_add(tmp5, tmp7), FDCT_FIX(0.666655658)));
  tmp13 = l_add(l_mulc(l_add(tmp0, tmp3), FDCT_FIX(1.093201867)),
		l_mulc(l_sub(tmp4, tmp7), FDCT_FIX(0.897167586)));
  tmp14 = l_add(l_mulc(l_add(tmp1, tmp2), FDCT_FIX(0.138617169)),
		l_mulc(l_sub(tmp6, tmp5), FDCT_FIX(1.407403738)));
  tmp15 = l_add(l_mulc(l_add(tmp1, tmp3), -FDCT_FIX(0.666655658)),
		l_mulc(l_add(tmp4, tmp6), -FDCT_FIX(1.247225013)));
  tmp16 = l_add(l_mulc(l_add(tmp2, tmp3), -FDCT_FIX(1.353318001)),
		l_mulc(l_sub(tmp5, tmp4), FDCT_FIX(0.410524528)));
  tmp10 = l_add(l_sub(l_add(l_add(tmp11, tmp12), tmp13), l_mulc(tmp0, FDCT_FIX(2.286341144))),
		l_mulc(tmp7, FDCT_FIX(0.779653625)));
  tmp11 = l_add(tmp11, l_sub(l_add(l_add(tmp14, tmp15), l_mulc(tmp1, FDCT_FIX(0.071888074))),
			     l_mulc(tmp6, FDCT_FIX(1.663905119))));
  tmp12 = l_add(tmp12, l_add(l_sub(l_add(tmp14, tmp16), l_mulc(tmp2, FDCT_FIX(1.125726048))),
			     l_mulc(tmp5, FDCT_FIX(1.227391138))));
  tmp13 = l_add(tmp13, l_add(l_add(l_add(tmp15, tmp16), l_mulc(tmp3, FDCT_FIX(1.065388962))),
			     l_mulc(tmp4, FDCT_FIX(2.167985692))));
  out[1] = FDCT16_DESCALE(tmp10);
  out[3] = FDCT16_DESCALE(tmp11);
  out[5] = FDCT16_DESCALE(tmp12);
  out[7] = FDCT16_DESCALE(tmp13);
#undef FDCT16_DESCALE
}

LANES_TARGET GLOBAL(int)
LANES_ISA(tolvan_fdct_islow) (int * data, JSAMPARRAY sample_data, JDIMENSION start_col)
{
  lanes s[8], rows[8], out[8];
  int k;

  fdct_load_transposed(sample_data, start_col, s);
  fdct_islow_8(s, 1, rows);
  l_transpose(rows);
  fdct_islow_8(rows, 0, out);
  for (k = 0; k < 8; k++)
    l_store_int(data + k * DCTSIZE, out[k]);
  return 1;
}

LANES_TARGET GLOBAL(int)
LANES_ISA(tolvan_fdct_16x16) (int * data, JSAMPARRAY sample_data, JDIMENSION start_col)
{
  lanes s[16], rows[16], out[8];
  int k, half;

  /* Pass 1, rows 0-7 then 8-15, one row per lane: 16 samples give 8
   * coefficients; rows[r] holds row r's after the transpose back. */
  for (half = 0; half < 2; half++) {
    fdct_load_transposed(sample_data + 8 * half, start_col, s);
    fdct_load_transposed(sample_data + 8 * half, start_col + 8, s + 8);
    fdct_16_to_8(s, 1, rows + 8 * half);
    l_transpose(rows + 8 * half);
  }
  /* Pass 2, one column per lane down the 16 rows. */
  fdct_16_to_8(rows, 0, out);
  for (k = 0; k < 8; k++)
    l_store_int(data + k * DCTSIZE, out[k]);
  return 1;
}
