/*
 * tolvan_jccolor.c: the library's colour converter (jccolor.c), built into
 * the module's library in place of the tarball's file, which it includes
 * unchanged. Its initializer is the library's, except that RGB -> YCbCr
 * takes a routine that converts each row with the SIMD path where the
 * processor has one (tolvan_simd_dispatch.c) and the pixels it leaves with
 * the library's table, statement for statement as rgb_ycc_convert. The
 * library's initializer stays here as tolvan_ijg_jinit_color_converter,
 * and tolvan_ijg_rgb_ycc_convert points to its routine: the reference
 * tests/libjpeg compares the SIMD rows with.
 */

#define jinit_color_converter tolvan_ijg_jinit_color_converter
#include "jccolor.c"
#undef jinit_color_converter

#include "tolvan_simd.h"

EXTERN(void) jinit_color_converter JPP((j_compress_ptr cinfo));

#if BITS_IN_JSAMPLE != 8 || RGB_RED != 0 || RGB_GREEN != 1 || RGB_BLUE != 2 || RGB_PIXELSIZE != 3
#error "tolvan_jccolor.c is written for 8-bit samples in R, G, B order"
#endif

/* The library's own routine, for the test to know it by. */
typedef JMETHOD(void, tolvan_color_convert_method,
		(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
		 JDIMENSION output_row, int num_rows));
EXTERN(const tolvan_color_convert_method) tolvan_ijg_rgb_ycc_convert;
GLOBAL(const tolvan_color_convert_method) tolvan_ijg_rgb_ycc_convert = rgb_ycc_convert;

METHODDEF(void)
tolvan_rgb_ycc_convert (j_compress_ptr cinfo,
			JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
			JDIMENSION output_row, int num_rows)
{
  my_cconvert_ptr cconvert = (my_cconvert_ptr) cinfo->cconvert;
  register int r, g, b;
  register INT32 * ctab = cconvert->rgb_ycc_tab;
  register JSAMPROW inptr;
  register JSAMPROW outptr0, outptr1, outptr2;
  register JDIMENSION col;
  JDIMENSION num_cols = cinfo->image_width;

  while (--num_rows >= 0) {
    inptr = *input_buf++;
    outptr0 = output_buf[0][output_row];
    outptr1 = output_buf[1][output_row];
    outptr2 = output_buf[2][output_row];
    output_row++;
    col = tolvan_rgb_ycc_row_simd(inptr, outptr0, outptr1, outptr2, num_cols);
    inptr += col * RGB_PIXELSIZE;
    for (; col < num_cols; col++) {
      r = GETJSAMPLE(inptr[RGB_RED]);
      g = GETJSAMPLE(inptr[RGB_GREEN]);
      b = GETJSAMPLE(inptr[RGB_BLUE]);
      inptr += RGB_PIXELSIZE;
      outptr0[col] = (JSAMPLE)
		((ctab[r+R_Y_OFF] + ctab[g+G_Y_OFF] + ctab[b+B_Y_OFF])
		 >> SCALEBITS);
      outptr1[col] = (JSAMPLE)
		((ctab[r+R_CB_OFF] + ctab[g+G_CB_OFF] + ctab[b+B_CB_OFF])
		 >> SCALEBITS);
      outptr2[col] = (JSAMPLE)
		((ctab[r+R_CR_OFF] + ctab[g+G_CR_OFF] + ctab[b+B_CR_OFF])
		 >> SCALEBITS);
    }
  }
}

GLOBAL(void)
jinit_color_converter (j_compress_ptr cinfo)
{
  tolvan_ijg_jinit_color_converter(cinfo);
  if (cinfo->cconvert->color_convert == rgb_ycc_convert &&
      cinfo->in_color_space == JCS_RGB && cinfo->jpeg_color_space == JCS_YCbCr &&
      tolvan_simd_level() != TOLVAN_SIMD_NONE)
    cinfo->cconvert->color_convert = tolvan_rgb_ycc_convert;
}
