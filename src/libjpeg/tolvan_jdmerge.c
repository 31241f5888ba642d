/*
 * tolvan_jdmerge.c: the library's merged upsampler (jdmerge.c), built into
 * the module's library in place of the tarball's file, which it includes
 * unchanged. The library's merged routines are a box filter followed by
 * the colour deconverter's YCbCr -> RGB arithmetic with the same tables,
 * so widening each chroma row to the output width (every sample twice)
 * and running the SIMD colour row (tolvan_simd_dispatch.c) over it gives
 * the same bytes. The initializer is the library's; where the file is
 * YCbCr (the sYCC tables) and the processor has a SIMD path, the h2v1 and
 * h2v2 routines are replaced by ones that do that. The library's routines
 * stay reachable as tolvan_ijg_h2v1_merged_upsample and
 * tolvan_ijg_h2v2_merged_upsample: the reference tests/libjpeg compares
 * the replacements with.
 */

#define jinit_merged_upsampler tolvan_ijg_jinit_merged_upsampler
#include "jdmerge.c"
#undef jinit_merged_upsampler

#include "tolvan_simd.h"

#ifdef UPSAMPLE_MERGING_SUPPORTED

EXTERN(void) jinit_merged_upsampler JPP((j_decompress_ptr cinfo));

#if BITS_IN_JSAMPLE != 8 || RGB_RED != 0 || RGB_GREEN != 1 || RGB_BLUE != 2 || RGB_PIXELSIZE != 3
#error "tolvan_jdmerge.c is written for 8-bit samples in R, G, B order"
#endif

typedef JMETHOD(void, tolvan_merged_upsample_method,
		(j_decompress_ptr cinfo, JSAMPIMAGE input_buf,
		 JDIMENSION in_row_group_ctr, JSAMPARRAY output_buf));
EXTERN(const tolvan_merged_upsample_method) tolvan_ijg_h2v1_merged_upsample;
EXTERN(const tolvan_merged_upsample_method) tolvan_ijg_h2v2_merged_upsample;
EXTERN(const tolvan_merged_upsample_method) tolvan_h2v1_merged_upsample_simd;
EXTERN(const tolvan_merged_upsample_method) tolvan_h2v2_merged_upsample_simd;
GLOBAL(const tolvan_merged_upsample_method) tolvan_ijg_h2v1_merged_upsample = h2v1_merged_upsample;
GLOBAL(const tolvan_merged_upsample_method) tolvan_ijg_h2v2_merged_upsample = h2v2_merged_upsample;

/* The library's upsampler and the two chroma rows widened to the output
 * width. */
typedef struct {
  my_upsampler base;
  JSAMPROW wide_cb;
  JSAMPROW wide_cr;
} tolvan_merged_upsampler;

/* Cb and Cr of one row group, each sample written twice, for width output
 * pixels; an odd last pixel takes the last chroma sample, as the library's
 * routines do. */
LOCAL(void)
widen_chroma (tolvan_merged_upsampler * upsample, JSAMPIMAGE input_buf,
	      JDIMENSION in_row_group_ctr, JDIMENSION width)
{
  const JSAMPLE * cb = input_buf[1][in_row_group_ctr];
  const JSAMPLE * cr = input_buf[2][in_row_group_ctr];
  JSAMPROW wide_cb = upsample->wide_cb;
  JSAMPROW wide_cr = upsample->wide_cr;
  JDIMENSION col;

  for (col = 0; col < width >> 1; col++) {
    wide_cb[2 * col] = wide_cb[2 * col + 1] = cb[col];
    wide_cr[2 * col] = wide_cr[2 * col + 1] = cr[col];
  }
  if (width & 1) {
    wide_cb[width - 1] = cb[width >> 1];
    wide_cr[width - 1] = cr[width >> 1];
  }
}

/* One output row from a luma row and the widened chroma: the SIMD row,
 * then the pixels it leaves with the library's tables, statement for
 * statement as h2v1_merged_upsample's last column. */
LOCAL(void)
merged_row (j_decompress_ptr cinfo, tolvan_merged_upsampler * upsample,
	    const JSAMPLE * luma, JSAMPROW outptr, JDIMENSION width)
{
  my_upsample_ptr base = &upsample->base;
  register JSAMPLE * range_limit = cinfo->sample_range_limit;
  int * Crrtab = base->Cr_r_tab;
  int * Cbbtab = base->Cb_b_tab;
  INT32 * Crgtab = base->Cr_g_tab;
  INT32 * Cbgtab = base->Cb_g_tab;
  register int y, cb, cr;
  JDIMENSION col;
  SHIFT_TEMPS

  col = tolvan_ycc_rgb_row_simd(luma, upsample->wide_cb, upsample->wide_cr, outptr, width);
  outptr += col * RGB_PIXELSIZE;
  for (; col < width; col++) {
    y  = GETJSAMPLE(luma[col]);
    cb = GETJSAMPLE(upsample->wide_cb[col]);
    cr = GETJSAMPLE(upsample->wide_cr[col]);
    outptr[RGB_RED]   = range_limit[y + Crrtab[cr]];
    outptr[RGB_GREEN] = range_limit[y +
			      ((int) RIGHT_SHIFT(Cbgtab[cb] + Crgtab[cr],
						 SCALEBITS))];
    outptr[RGB_BLUE]  = range_limit[y + Cbbtab[cb]];
    outptr += RGB_PIXELSIZE;
  }
}

METHODDEF(void)
tolvan_h2v1_merged_upsample (j_decompress_ptr cinfo,
			     JSAMPIMAGE input_buf, JDIMENSION in_row_group_ctr,
			     JSAMPARRAY output_buf)
{
  tolvan_merged_upsampler * upsample = (tolvan_merged_upsampler *) cinfo->upsample;

  widen_chroma(upsample, input_buf, in_row_group_ctr, cinfo->output_width);
  merged_row(cinfo, upsample, input_buf[0][in_row_group_ctr], output_buf[0],
	     cinfo->output_width);
}

METHODDEF(void)
tolvan_h2v2_merged_upsample (j_decompress_ptr cinfo,
			     JSAMPIMAGE input_buf, JDIMENSION in_row_group_ctr,
			     JSAMPARRAY output_buf)
{
  tolvan_merged_upsampler * upsample = (tolvan_merged_upsampler *) cinfo->upsample;

  widen_chroma(upsample, input_buf, in_row_group_ctr, cinfo->output_width);
  merged_row(cinfo, upsample, input_buf[0][in_row_group_ctr * 2], output_buf[0],
	     cinfo->output_width);
  merged_row(cinfo, upsample, input_buf[0][in_row_group_ctr * 2 + 1], output_buf[1],
	     cinfo->output_width);
}

GLOBAL(const tolvan_merged_upsample_method) tolvan_h2v1_merged_upsample_simd = tolvan_h2v1_merged_upsample;
GLOBAL(const tolvan_merged_upsample_method) tolvan_h2v2_merged_upsample_simd = tolvan_h2v2_merged_upsample;

GLOBAL(void)
jinit_merged_upsampler (j_decompress_ptr cinfo)
{
  tolvan_merged_upsampler * upsample;

  tolvan_ijg_jinit_merged_upsampler(cinfo);
  if (cinfo->jpeg_color_space != JCS_YCbCr || tolvan_simd_level() == TOLVAN_SIMD_NONE)
    return;
  /* The library's upsampler, copied into one with room for the widened
   * rows (the first stays in the image pool, a few dozen bytes). */
  upsample = (tolvan_merged_upsampler *) (*cinfo->mem->alloc_small)
    ((j_common_ptr) cinfo, JPOOL_IMAGE, SIZEOF(tolvan_merged_upsampler));
  MEMCOPY(&upsample->base, cinfo->upsample, SIZEOF(my_upsampler));
  upsample->wide_cb = (JSAMPROW) (*cinfo->mem->alloc_large)
    ((j_common_ptr) cinfo, JPOOL_IMAGE, (size_t) cinfo->output_width * 2 * SIZEOF(JSAMPLE));
  upsample->wide_cr = upsample->wide_cb + cinfo->output_width;
  if (upsample->base.upmethod == h2v2_merged_upsample)
    upsample->base.upmethod = tolvan_h2v2_merged_upsample;
  else
    upsample->base.upmethod = tolvan_h2v1_merged_upsample;
  cinfo->upsample = &upsample->base.pub;
}

#endif /* UPSAMPLE_MERGING_SUPPORTED */
