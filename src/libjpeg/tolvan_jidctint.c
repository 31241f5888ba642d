/*
 * tolvan_jidctint.c: the library's islow IDCTs (jidctint.c), built into the
 * module's library in place of the tarball's file, which it includes
 * unchanged. Three of its routines, jpeg_idct_islow (8x8),
 * jpeg_idct_16x16 (the 1:1 chroma of 2x2-sampled files, and 2x scaling)
 * and jpeg_idct_4x4 (1/2 scaling), take the SIMD path
 * (tolvan_simd_dispatch.c) where the processor has one and the block's
 * values are in the range where its lanes are exact; every other block
 * runs the library's own routine, which stays here as
 * tolvan_ijg_jpeg_idct_*: the reference tests/libjpeg compares the SIMD
 * routines with.
 */

#define jpeg_idct_islow tolvan_ijg_jpeg_idct_islow
#define jpeg_idct_16x16 tolvan_ijg_jpeg_idct_16x16
#define jpeg_idct_4x4 tolvan_ijg_jpeg_idct_4x4
#include "jidctint.c"
#undef jpeg_idct_islow
#undef jpeg_idct_16x16
#undef jpeg_idct_4x4

#include "tolvan_simd.h"

EXTERN(void) jpeg_idct_islow
    JPP((j_decompress_ptr cinfo, jpeg_component_info * compptr,
	 JCOEFPTR coef_block, JSAMPARRAY output_buf, JDIMENSION output_col));
EXTERN(void) jpeg_idct_16x16
    JPP((j_decompress_ptr cinfo, jpeg_component_info * compptr,
	 JCOEFPTR coef_block, JSAMPARRAY output_buf, JDIMENSION output_col));
EXTERN(void) jpeg_idct_4x4
    JPP((j_decompress_ptr cinfo, jpeg_component_info * compptr,
	 JCOEFPTR coef_block, JSAMPARRAY output_buf, JDIMENSION output_col));

#ifdef DCT_ISLOW_SUPPORTED

#if BITS_IN_JSAMPLE != 8 || DCTSIZE != 8
#error "tolvan_jidctint.c is written for 8-bit samples and 8x8 blocks"
#endif

GLOBAL(void)
jpeg_idct_islow (j_decompress_ptr cinfo, jpeg_component_info * compptr,
		 JCOEFPTR coef_block,
		 JSAMPARRAY output_buf, JDIMENSION output_col)
{
  if (!tolvan_idct_islow_simd(coef_block, (const int *) compptr->dct_table, output_buf, output_col))
    tolvan_ijg_jpeg_idct_islow(cinfo, compptr, coef_block, output_buf, output_col);
}

#ifdef IDCT_SCALING_SUPPORTED

GLOBAL(void)
jpeg_idct_16x16 (j_decompress_ptr cinfo, jpeg_component_info * compptr,
		 JCOEFPTR coef_block,
		 JSAMPARRAY output_buf, JDIMENSION output_col)
{
  if (!tolvan_idct_16x16_simd(coef_block, (const int *) compptr->dct_table, output_buf, output_col))
    tolvan_ijg_jpeg_idct_16x16(cinfo, compptr, coef_block, output_buf, output_col);
}

GLOBAL(void)
jpeg_idct_4x4 (j_decompress_ptr cinfo, jpeg_component_info * compptr,
	       JCOEFPTR coef_block,
	       JSAMPARRAY output_buf, JDIMENSION output_col)
{
  if (!tolvan_idct_4x4_simd(coef_block, (const int *) compptr->dct_table, output_buf, output_col))
    tolvan_ijg_jpeg_idct_4x4(cinfo, compptr, coef_block, output_buf, output_col);
}

#endif /* IDCT_SCALING_SUPPORTED */

#endif /* DCT_ISLOW_SUPPORTED */
