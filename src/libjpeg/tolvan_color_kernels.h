/*
 * tolvan_color_kernels.h: the library's colour conversions between YCbCr
 * and RGB (jdcolor.c's ycc_rgb_convert with the sYCC tables, jccolor.c's
 * rgb_ycc_convert), written once over the eight 32-bit lanes of
 * tolvan_lanes.h, one pixel per lane. Where the library reads a table, the
 * lanes compute the entry's own formula (the tables are built from exactly
 * these products, and every sum fits 32 bits). Each row routine converts
 * eight pixels at a time while its loads and stores stay inside the row
 * (how far they reach is the lanes header's to say) and returns how many
 * it converted; the caller converts the rest with the library's tables.
 */

#define COLOR_FIX(x)  ((int) ((x) * 65536 + 0.5))	/* SCALEBITS = 16 */
#define COLOR_HALF  (1 << 15)
#define COLOR_CBCR_OFFSET  (CENTERJSAMPLE << 16)

LANES_TARGET GLOBAL(JDIMENSION)
LANES_ISA(tolvan_ycc_rgb_row) (const JSAMPLE * y, const JSAMPLE * cb, const JSAMPLE * cr,
			       JSAMPLE * rgb, JDIMENSION width)
{
  const lanes centre = l_set1(CENTERJSAMPLE), half = l_set1(COLOR_HALF);
  JDIMENSION col;

  for (col = 0; col + LANES_RGB_PIXELS_SPANNED(LANES_RGB8_WRITES) <= width; col += 8) {
    lanes luma = l_load_u8(y + col);
    lanes blue_diff = l_sub(l_load_u8(cb + col), centre);
    lanes red_diff = l_sub(l_load_u8(cr + col), centre);
    lanes red = l_add(luma, l_sar(l_add(l_mulc(red_diff, COLOR_FIX(1.402)), half), 16));
    lanes blue = l_add(luma, l_sar(l_add(l_mulc(blue_diff, COLOR_FIX(1.772)), half), 16));
    lanes green = l_add(luma, l_sar(l_add(l_add(l_mulc(blue_diff, -COLOR_FIX(0.344136286)), half),
					  l_mulc(red_diff, -COLOR_FIX(0.714136286))), 16));
    l_store_rgb8(rgb + col * 3, red, green, blue);
  }
  return col;
}

LANES_TARGET GLOBAL(JDIMENSION)
LANES_ISA(tolvan_rgb_ycc_row) (const JSAMPLE * rgb, JSAMPLE * y, JSAMPLE * cb, JSAMPLE * cr,
			       JDIMENSION width)
{
  const lanes half = l_set1(COLOR_HALF);
  const lanes chroma_bias = l_set1(COLOR_CBCR_OFFSET + COLOR_HALF - 1);
  JDIMENSION col;

  for (col = 0; col + LANES_RGB_PIXELS_SPANNED(LANES_RGB8_READS) <= width; col += 8) {
    lanes red, green, blue;
    l_load_rgb8(rgb + col * 3, &red, &green, &blue);
    l_store_u8(y + col, l_sar(l_add(l_add(l_mulc(red, COLOR_FIX(0.299)), l_mulc(green, COLOR_FIX(0.587))),
				    l_add(l_mulc(blue, COLOR_FIX(0.114)), half)), 16));
    l_store_u8(cb + col, l_sar(l_add(l_add(l_mulc(red, -COLOR_FIX(0.168735892)),
					   l_mulc(green, -COLOR_FIX(0.331264108))),
				     l_add(l_shl(blue, 15), chroma_bias)), 16));
    l_store_u8(cr + col, l_sar(l_add(l_add(l_shl(red, 15), chroma_bias),
				     l_add(l_mulc(green, -COLOR_FIX(0.418687589)),
					   l_mulc(blue, -COLOR_FIX(0.081312411)))), 16));
  }
  return col;
}
