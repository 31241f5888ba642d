/*
 * tolvan_jdcolor.c: the library's colour deconverter (jdcolor.c), built
 * into the module's library in place of the tarball's file, which it
 * includes unchanged. Its initializer is the library's, except that
 * YCbCr -> RGB (the sYCC tables, no colour transform) takes a routine that
 * converts each row with the SIMD path where the processor has one
 * (tolvan_simd_dispatch.c) and the pixels it leaves with the library's
 * tables, statement for statement as ycc_rgb_convert. The library's
 * initializer stays here as tolvan_ijg_jinit_color_deconverter, and
 * tolvan_ijg_ycc_rgb_convert points to its routine: the reference
 * tests/libjpeg compares the SIMD rows with.
 */

#define jinit_color_deconverter tolvan_ijg_jinit_color_deconverter
#include "jdcolor.c"
#undef jinit_color_deconverter

#include "tolvan_simd.h"

EXTERN(void) jinit_color_deconverter JPP((j_decompress_ptr cinfo));

#if BITS_IN_JSAMPLE != 8 || RGB_RED != 0 || RGB_GREEN != 1 || RGB_BLUE != 2 || RGB_PIXELSIZE != 3
#error "tolvan_jdcolor.c is written for 8-bit samples in R, G, B order"
#endif

/* The library's own routine, for the test to know it by. */
typedef JMETHOD(void, tolvan_color_deconvert_method,
		(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
		 JSAMPARRAY output_buf, int num_rows));
EXTERN(const tolvan_color_deconvert_method) tolvan_ijg_ycc_rgb_convert;
GLOBAL(const tolvan_color_deconvert_method) tolvan_ijg_ycc_rgb_convert = ycc_rgb_convert;

METHODDEF(void)
tolvan_ycc_rgb_convert (j_decompress_ptr cinfo,
			JSAMPIMAGE input_buf, JDIMENSION input_row,
			JSAMPARRAY output_buf, int num_rows)
{
  my_cconvert_ptr cconvert = (my_cconvert_ptr) cinfo->cconvert;
  register int y, cb, cr;
  register JSAMPROW outptr;
  register JSAMPROW inptr0, inptr1, inptr2;
  register JDIMENSION col;
  JDIMENSION num_cols = cinfo->output_width;
  register JSAMPLE * range_limit = cinfo->sample_range_limit;
  register int * Crrtab = cconvert->Cr_r_tab;
  register int * Cbbtab = cconvert->Cb_b_tab;
  register INT32 * Crgtab = cconvert->Cr_g_tab;
  register INT32 * Cbgtab = cconvert->Cb_g_tab;
  SHIFT_TEMPS

  while (--num_rows >= 0) {
    inptr0 = input_buf[0][input_row];
    inptr1 = input_buf[1][input_row];
    inptr2 = input_buf[2][input_row];
    input_row++;
    col = tolvan_ycc_rgb_row_simd(inptr0, inptr1, inptr2, *output_buf, num_cols);
    outptr = *output_buf++ + col * RGB_PIXELSIZE;
    for (; col < num_cols; col++) {
      y  = GETJSAMPLE(inptr0[col]);
      cb = GETJSAMPLE(inptr1[col]);
      cr = GETJSAMPLE(inptr2[col]);
      outptr[RGB_RED]   = range_limit[y + Crrtab[cr]];
      outptr[RGB_GREEN] = range_limit[y +
			      ((int) RIGHT_SHIFT(Cbgtab[cb] + Crgtab[cr],
						 SCALEBITS))];
      outptr[RGB_BLUE]  = range_limit[y + Cbbtab[cb]];
      outptr += RGB_PIXELSIZE;
    }
  }
}

GLOBAL(void)
jinit_color_deconverter (j_decompress_ptr cinfo)
{
  tolvan_ijg_jinit_color_deconverter(cinfo);
  if (cinfo->cconvert->color_convert == ycc_rgb_convert &&
      cinfo->jpeg_color_space == JCS_YCbCr && cinfo->out_color_space == JCS_RGB &&
      tolvan_simd_level() != TOLVAN_SIMD_NONE)
    cinfo->cconvert->color_convert = tolvan_ycc_rgb_convert;
}
