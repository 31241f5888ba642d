/*
 * tolvan_jcdctmgr.c: TOLVAN's forward-DCT manager for libjpeg 9f, built into
 * the module's library in place of the tarball's jcdctmgr.c. It includes the
 * tarball's jcdctmgr.c unchanged, so the choice of DCT, the divisor tables
 * and the floating-point path are the library's own code; it replaces the
 * quantization of the integer path.
 *
 * The library divides each coefficient by its divisor, with a branch on the
 * sign and on whether the quotient is 0; most of a save's time went there.
 * Here the quotient of the same rounded dividend is a multiply by the
 * divisor's reciprocal, ceil(2^32 / d), and the high 32 bits of the
 * product, with the sign applied without a branch. That equals the
 * division for every dividend below 2^17 and every divisor from 2 to
 * 32768 (Granlund and Montgomery: the reciprocal's excess m * d - 2^32
 * is below d, so times any such dividend it stays below 2^32); with 8-bit
 * samples the DCT's coefficients plus half the divisor stay
 * far below 2^17. This file uses it for divisors from 2 to
 * TOLVAN_RECIPROCAL_DIVISORS, more than any 8-bit baseline table gives
 * (islow 8..4080, ifast 1..7850), and tests/libjpeg proves it equal to the
 * division there, on every dividend. A dividend at or above 2^17 is
 * divided, and a component with a divisor outside the range keeps the
 * library's routine, so no value the library could give is left to the
 * reciprocal unproven.
 *
 * The same sums run in SIMD lanes on every target that has them (SSE2
 * and AVX2 on x86, NEON on aarch64: tolvan_quantize_kernels.h); a block
 * they decline is quantized here.
 *
 * The library's initializer stays here as tolvan_ijg_jinit_forward_dct.
 */

#define jinit_forward_dct tolvan_ijg_jinit_forward_dct
#include "jcdctmgr.c"
#undef jinit_forward_dct

#include "tolvan_quantize.h"
#include "tolvan_simd.h"

#if BITS_IN_JSAMPLE != 8
#error "tolvan_jcdctmgr.c is written for 8-bit samples (DCTELEM is int)"
#endif

typedef struct {
  my_fdct_controller library;
  tolvan_quantizer quantizers[MAX_COMPONENTS];
  /* Chosen at the start of each pass: the SIMD quantization, and per
   * component the SIMD FDCT to call in place of the library's, or NULL. */
  tolvan_quantize_routine quantize;
  tolvan_fdct_islow_routine dct[MAX_COMPONENTS];
} tolvan_fdct_controller;

EXTERN(void) jinit_forward_dct JPP((j_compress_ptr cinfo));

GLOBAL(boolean)
tolvan_quantizer_prepare (tolvan_quantizer *q, const int *divisors)
{
  int i;

  for (i = 0; i < DCTSIZE2; i++) {
    int d = divisors[i];
    if (d < 2 || d > TOLVAN_RECIPROCAL_DIVISORS)
      return FALSE;
    q->divisor[i] = (uint32_t) d;
    q->half[i] = (uint32_t) (d >> 1);
    /* ceil(2^32 / d), in 32 bits: a 64-bit division would call the
     * compiler's runtime on 32-bit targets. */
    q->reciprocal[i] = (uint32_t) 0xFFFFFFFFu / (uint32_t) d + 1;
  }
  return TRUE;
}

GLOBAL(void)
tolvan_quantize_block (const tolvan_quantizer *q, const int *workspace, JCOEF *output)
{
  int i;

  for (i = 0; i < DCTSIZE2; i++) {
    /* All ones if negative. */
    uint32_t sign = (uint32_t) 0 - (uint32_t) (workspace[i] < 0);
    uint32_t dividend = (((uint32_t) workspace[i] ^ sign) - sign) + q->half[i];
    uint32_t quotient;
    if (dividend < TOLVAN_RECIPROCAL_DIVIDENDS)
      quotient = (uint32_t) (((uint64_t) dividend * q->reciprocal[i]) >> 32);
    else
      quotient = dividend / q->divisor[i];
    output[i] = (JCOEF) ((quotient ^ sign) - sign);
  }
}

/* The library's forward_DCT with the quantization above. */
METHODDEF(void)
tolvan_forward_DCT (j_compress_ptr cinfo, jpeg_component_info * compptr,
		    JSAMPARRAY sample_data, JBLOCKROW coef_blocks,
		    JDIMENSION start_col, JDIMENSION num_blocks)
{
  tolvan_fdct_controller *fdct = (tolvan_fdct_controller *) cinfo->fdct;
  forward_DCT_method_ptr do_dct = fdct->library.do_dct[compptr->component_index];
  tolvan_fdct_islow_routine simd_dct = fdct->dct[compptr->component_index];
  tolvan_quantize_routine quantize = fdct->quantize;
  const tolvan_quantizer *q = &fdct->quantizers[compptr->component_index];
  DCTELEM workspace[DCTSIZE2];
  JDIMENSION bi;

  for (bi = 0; bi < num_blocks; bi++, start_col += compptr->DCT_h_scaled_size) {
    if (simd_dct == NULL || !(*simd_dct) (workspace, sample_data, start_col))
      (*do_dct) (workspace, sample_data, start_col);
    if (quantize == NULL || !(*quantize) (q, workspace, coef_blocks[bi]))
      tolvan_quantize_block(q, workspace, coef_blocks[bi]);
  }
}

/* The library's start_pass, then this file's routine for every component
 * whose divisors the reciprocal covers. */
METHODDEF(void)
tolvan_start_pass_fdctmgr (j_compress_ptr cinfo)
{
  tolvan_fdct_controller *fdct = (tolvan_fdct_controller *) cinfo->fdct;
  jpeg_component_info *compptr;
  int ci;

  start_pass_fdctmgr(cinfo);
  fdct->quantize = tolvan_quantize_simd_routine();
  for (ci = 0, compptr = cinfo->comp_info; ci < cinfo->num_components; ci++, compptr++) {
    forward_DCT_method_ptr do_dct = fdct->library.do_dct[ci];
    fdct->dct[ci] = do_dct == jpeg_fdct_islow ? tolvan_fdct_islow_simd_routine() :
		    do_dct == jpeg_fdct_16x16 ? tolvan_fdct_16x16_simd_routine() : NULL;
    if (fdct->library.pub.forward_DCT[ci] == forward_DCT &&
	tolvan_quantizer_prepare(&fdct->quantizers[ci], (const int *) compptr->dct_table))
      fdct->library.pub.forward_DCT[ci] = tolvan_forward_DCT;
  }
}

/* The library's jinit_forward_dct, in a record with room for the
 * quantizers. */
GLOBAL(void)
jinit_forward_dct (j_compress_ptr cinfo)
{
  tolvan_fdct_controller *fdct;
  int ci;
  jpeg_component_info *compptr;

  fdct = (tolvan_fdct_controller *) (*cinfo->mem->alloc_small)
    ((j_common_ptr) cinfo, JPOOL_IMAGE, SIZEOF(tolvan_fdct_controller));
  cinfo->fdct = &fdct->library.pub;
  fdct->library.pub.start_pass = tolvan_start_pass_fdctmgr;

  for (ci = 0, compptr = cinfo->comp_info; ci < cinfo->num_components;
       ci++, compptr++) {
    compptr->dct_table = (*cinfo->mem->alloc_small)
      ((j_common_ptr) cinfo, JPOOL_IMAGE, SIZEOF(divisor_table));
  }
}
