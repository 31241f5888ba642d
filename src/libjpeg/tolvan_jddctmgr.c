/*
 * tolvan_jddctmgr.c: the library's inverse-DCT manager (jddctmgr.c), built
 * into the module's library in place of the tarball's file, which it
 * includes unchanged. Each pass starts with the library's start_pass,
 * which chooses every component's IDCT; a component given one of the
 * islow IDCTs with a SIMD form (8x8, 16x16, 4x4: tolvan_jidctint.c) then
 * takes a method of this file that calls the form chosen once for the
 * pass, and the library's routine for a block the form declines (or for
 * every block, where the processor has no form). Choosing
 * per pass, not per block, saves the dispatch on every block (the figures
 * are in docs/simd.md). The library's initializer stays here as
 * tolvan_ijg_jinit_inverse_dct.
 */

#define jinit_inverse_dct tolvan_ijg_jinit_inverse_dct
#include "jddctmgr.c"
#undef jinit_inverse_dct

#include "tolvan_simd.h"

EXTERN(void) jinit_inverse_dct JPP((j_decompress_ptr cinfo));

#if defined(DCT_ISLOW_SUPPORTED) && defined(IDCT_SCALING_SUPPORTED)

/* The library's own routines (tolvan_jidctint.c). */
#define TOLVAN_IJG_IDCT(size) \
  EXTERN(void) tolvan_ijg_jpeg_idct_##size \
      JPP((j_decompress_ptr cinfo, jpeg_component_info * compptr, \
	   JCOEFPTR coef_block, JSAMPARRAY output_buf, JDIMENSION output_col));
TOLVAN_IJG_IDCT(islow)
TOLVAN_IJG_IDCT(16x16)
TOLVAN_IJG_IDCT(4x4)

typedef struct {
  my_idct_controller library;
  /* Per component, the SIMD form its method of this file calls. */
  tolvan_idct_islow_routine simd[MAX_COMPONENTS];
} tolvan_idct_controller;

/* The method for the islow IDCT of SIZE: the pass's SIMD form, and the
 * library's routine where it declines the block. */
#define TOLVAN_IDCT_PASS_METHOD(size) \
  METHODDEF(void) \
  tolvan_idct_##size##_pass (j_decompress_ptr cinfo, jpeg_component_info * compptr, \
			     JCOEFPTR coef_block, JSAMPARRAY output_buf, JDIMENSION output_col) \
  { \
    tolvan_idct_controller *idct = (tolvan_idct_controller *) cinfo->idct; \
    if (!(*idct->simd[compptr->component_index]) (coef_block, (const int *) compptr->dct_table, \
						    output_buf, output_col)) \
      tolvan_ijg_jpeg_idct_##size(cinfo, compptr, coef_block, output_buf, output_col); \
  }
TOLVAN_IDCT_PASS_METHOD(islow)
TOLVAN_IDCT_PASS_METHOD(16x16)
TOLVAN_IDCT_PASS_METHOD(4x4)

/* The IDCTs with a SIMD form: the entry point start_pass chooses
 * (tolvan_jidctint.c), the choice of its SIMD form, this file's method
 * that calls it, and the library's own routine, which runs directly where
 * the processor has no form. */
typedef JMETHOD(tolvan_idct_islow_routine, tolvan_idct_choice, (void));
static const struct {
  inverse_DCT_method_ptr entry;
  tolvan_idct_choice choose;
  inverse_DCT_method_ptr with_simd, without_simd;
} tolvan_idcts[] = {
  { jpeg_idct_islow, tolvan_idct_islow_simd_routine, tolvan_idct_islow_pass, tolvan_ijg_jpeg_idct_islow },
  { jpeg_idct_16x16, tolvan_idct_16x16_simd_routine, tolvan_idct_16x16_pass, tolvan_ijg_jpeg_idct_16x16 },
  { jpeg_idct_4x4, tolvan_idct_4x4_simd_routine, tolvan_idct_4x4_pass, tolvan_ijg_jpeg_idct_4x4 },
};

METHODDEF(void)
tolvan_start_pass (j_decompress_ptr cinfo)
{
  tolvan_idct_controller *idct = (tolvan_idct_controller *) cinfo->idct;
  inverse_DCT_method_ptr *methods = idct->library.pub.inverse_DCT;
  int ci;
  size_t i;

  start_pass(cinfo);
  for (ci = 0; ci < cinfo->num_components; ci++) {
    for (i = 0; i < SIZEOF(tolvan_idcts) / SIZEOF(tolvan_idcts[0]); i++) {
      if (methods[ci] == tolvan_idcts[i].entry) {
	idct->simd[ci] = (*tolvan_idcts[i].choose) ();
	methods[ci] = idct->simd[ci] != NULL ? tolvan_idcts[i].with_simd : tolvan_idcts[i].without_simd;
	break;
      }
    }
  }
}

/* The library's jinit_inverse_dct, in a record with room for the SIMD
 * forms. */
GLOBAL(void)
jinit_inverse_dct (j_decompress_ptr cinfo)
{
  tolvan_idct_controller *idct;
  int ci;
  jpeg_component_info *compptr;

  idct = (tolvan_idct_controller *)
    (*cinfo->mem->alloc_small) ((j_common_ptr) cinfo, JPOOL_IMAGE,
				SIZEOF(tolvan_idct_controller));
  cinfo->idct = &idct->library.pub;
  idct->library.pub.start_pass = tolvan_start_pass;

  for (ci = 0, compptr = cinfo->comp_info; ci < cinfo->num_components;
       ci++, compptr++) {
    compptr->dct_table =
      (*cinfo->mem->alloc_small) ((j_common_ptr) cinfo, JPOOL_IMAGE,
				  SIZEOF(multiplier_table));
    MEMZERO(compptr->dct_table, SIZEOF(multiplier_table));
    idct->library.cur_method[ci] = -1;
  }
}

#else

GLOBAL(void)
jinit_inverse_dct (j_decompress_ptr cinfo)
{
  tolvan_ijg_jinit_inverse_dct(cinfo);
}

#endif
