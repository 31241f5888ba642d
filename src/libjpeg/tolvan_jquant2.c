/*
 * tolvan_jquant2.c: TOLVAN's two-pass colour quantizer for libjpeg 9f, built
 * into the module's library in place of the tarball's jquant2.c. It
 * includes the tarball's jquant2.c unchanged, so the histogram pass, the
 * colour selection, the inverse colour map and every table are the
 * library's own code; it replaces two things:
 *
 *  - jinit_2pass_quantizer: the library's, except that the 32 planes of the
 *    histogram (the inverse colour map in pass 2) are one contiguous block
 *    instead of 32 blocks, so a cell's address is arithmetic on the three
 *    components rather than a pointer read first, and that its start_pass
 *    chooses this file's dithering routine;
 *  - the Floyd-Steinberg pass (the library's pass2_fs_dither): the same
 *    arithmetic in the same order, with fewer dependent memory reads on the
 *    chain that carries each pixel's error to the next: the sample range
 *    limit is a clamp instead of a table read (the decoder's
 *    sample_range_limit table is exactly that clamp over the values that
 *    reach it), the cell is found without reading a plane pointer, and each
 *    direction of the serpentine scan is its own loop with constant steps.
 *    Pictures of at least tolvan_dither_filled_map_pixels pixels take a
 *    second form of it, without a branch on the chain: the whole inverse
 *    colour map is filled before the pass (all 512 boxes, each as the
 *    library fills it on demand, so every cell holds what the lazy fill
 *    would have put there), and two tables made from the library's own
 *    remove the steps between one pixel and the next: one gives
 *    range_limit[sample + error_limit[t]] for every sample and limited
 *    error t in one read, the other holds, per cell of the inverse map,
 *    its colour's index and 7 x each of its components, the part of the
 *    error that is carried to the next pixel.
 *
 * The library's initializer stays here as tolvan_ijg_jinit_2pass_quantizer,
 * and tolvan_ijg_pass2_fs_dither points to its routine: the reference the
 * dithering test (tests/libjpeg) compares this file's with.
 */

#define jinit_2pass_quantizer tolvan_ijg_jinit_2pass_quantizer
#include "jquant2.c"
#undef jinit_2pass_quantizer

/* Filling the whole map takes about 3.3 ms, the lazy fill only the boxes a
 * picture meets; the filled form saves 2-3 ns a pixel. Measured (bench/,
 * loads at every scale of the 0.3, 2 and 12 MP pictures) the two forms
 * break even at 0.3-0.5 MP; from 0.6 MP on the filled form is faster on
 * every picture measured. (The fuzz build lowers it, to reach both.) */
#ifndef FILLED_MAP_PIXELS
#define FILLED_MAP_PIXELS  600000
#endif

#ifdef QUANT_2PASS_SUPPORTED

#if BITS_IN_JSAMPLE != 8
#error "tolvan_jquant2.c is written for 8-bit samples"
#endif

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define TOLVAN_INLINE __attribute__((always_inline)) inline
#else
#define TOLVAN_INLINE
#endif

EXTERN(void) jinit_2pass_quantizer JPP((j_decompress_ptr cinfo));
/* The library's own routine, for the test to know it by. */
typedef JMETHOD(void, tolvan_quantize_method,
		(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows));
EXTERN(const tolvan_quantize_method) tolvan_ijg_pass2_fs_dither;
GLOBAL(const tolvan_quantize_method) tolvan_ijg_pass2_fs_dither = pass2_fs_dither;

/* Pictures of at least this many output pixels are dithered through the
 * filled inverse map. A variable, so that the dithering test can send any
 * picture down either form. */
EXTERN(size_t) tolvan_dither_filled_map_pixels;
GLOBAL(size_t) tolvan_dither_filled_map_pixels = (size_t) FILLED_MAP_PIXELS;

/* The library's quantizer record, with the filled form's two tables. */
typedef struct {
  my_cquantizer library;
  /* limited_sample[(s << LIMIT_ROW_BITS) + t] =
   *   range_limit[s + error_limit[t]], s 0..255, t -255..255 */
  JSAMPLE * limited_sample;
  /* per inverse-map cell: 7 x colour component k in bits 16k..16k+15 and
   * the colour's index in bits 48..55 */
  uint64_t * cells;
} tolvan_cquantizer;

#define LIMIT_ROW_BITS  9	/* a row of limited_sample: 512 > 2*255+1 */
#define CELL_INDEX(v0, v1, v2)  \
  ((((v0) >> C0_SHIFT) << (HIST_C1_BITS + HIST_C2_BITS)) + \
   (((v1) >> C1_SHIFT) << HIST_C2_BITS) + ((v2) >> C2_SHIFT))

/* The decoder's sample_range_limit[x]: x limited to 0..MAXJSAMPLE. */
#define CLAMP_SAMPLE(x)  ((x) < 0 ? 0 : ((x) > MAXJSAMPLE ? MAXJSAMPLE : (x)))

/* The error-diffusion of one row in the direction DIR (+1 or -1), from the
 * pixel INPTR/OUTPTR on, with ERRORPTR at the entry before it; as the
 * library's inner loop, statement for statement. */
LOCAL(TOLVAN_INLINE void)
fs_dither_row (j_decompress_ptr cinfo, histptr cache,
	       JSAMPROW inptr, JSAMPROW outptr, FSERRPTR errorptr,
	       JDIMENSION width, const int dir)
{
  const int dir3 = dir * 3;
  const int *error_limit = ((my_cquantize_ptr) cinfo->cquantize)->error_limiter;
  JSAMPROW colormap0 = cinfo->colormap[0];
  JSAMPROW colormap1 = cinfo->colormap[1];
  JSAMPROW colormap2 = cinfo->colormap[2];
  LOCFSERROR cur0 = 0, cur1 = 0, cur2 = 0;
  LOCFSERROR belowerr0 = 0, belowerr1 = 0, belowerr2 = 0;
  LOCFSERROR bpreverr0 = 0, bpreverr1 = 0, bpreverr2 = 0;
  JDIMENSION col;
  SHIFT_TEMPS

  for (col = width; col > 0; col--) {
    histptr cachep;
    int c0, c1, c2, pixcode;
    LOCFSERROR bnexterr, delta;

    cur0 = RIGHT_SHIFT(cur0 + errorptr[dir3+0] + 8, 4);
    cur1 = RIGHT_SHIFT(cur1 + errorptr[dir3+1] + 8, 4);
    cur2 = RIGHT_SHIFT(cur2 + errorptr[dir3+2] + 8, 4);
    cur0 = error_limit[cur0];
    cur1 = error_limit[cur1];
    cur2 = error_limit[cur2];
    cur0 += GETJSAMPLE(inptr[0]);
    cur1 += GETJSAMPLE(inptr[1]);
    cur2 += GETJSAMPLE(inptr[2]);
    cur0 = CLAMP_SAMPLE(cur0);
    cur1 = CLAMP_SAMPLE(cur1);
    cur2 = CLAMP_SAMPLE(cur2);
    c0 = cur0 >> C0_SHIFT;
    c1 = cur1 >> C1_SHIFT;
    c2 = cur2 >> C2_SHIFT;
    cachep = cache + (((c0 << HIST_C1_BITS) + c1) << HIST_C2_BITS) + c2;
    if (*cachep == 0)
      fill_inverse_cmap(cinfo, c0, c1, c2);
    pixcode = *cachep - 1;
    *outptr = (JSAMPLE) pixcode;
    cur0 -= GETJSAMPLE(colormap0[pixcode]);
    cur1 -= GETJSAMPLE(colormap1[pixcode]);
    cur2 -= GETJSAMPLE(colormap2[pixcode]);

    /* The error spread below, ahead and behind, one component after the
     * other, statement for statement as the library's routine does it. */
    bnexterr = cur0;
    delta = cur0 * 2;
    cur0 += delta;		/* error * 3 */
    errorptr[0] = (FSERROR) (bpreverr0 + cur0);
    cur0 += delta;		/* error * 5 */
    bpreverr0 = belowerr0 + cur0;
    belowerr0 = bnexterr;
    cur0 += delta;		/* error * 7 */
    bnexterr = cur1;
    delta = cur1 * 2;
    cur1 += delta;
    errorptr[1] = (FSERROR) (bpreverr1 + cur1);
    cur1 += delta;
    bpreverr1 = belowerr1 + cur1;
    belowerr1 = bnexterr;
    cur1 += delta;
    bnexterr = cur2;
    delta = cur2 * 2;
    cur2 += delta;
    errorptr[2] = (FSERROR) (bpreverr2 + cur2);
    cur2 += delta;
    bpreverr2 = belowerr2 + cur2;
    belowerr2 = bnexterr;
    cur2 += delta;

    inptr += dir3;
    outptr += dir;
    errorptr += dir3;
  }
  errorptr[0] = (FSERROR) bpreverr0;
  errorptr[1] = (FSERROR) bpreverr1;
  errorptr[2] = (FSERROR) bpreverr2;
}

METHODDEF(void)
tolvan_pass2_fs_dither (j_decompress_ptr cinfo,
			JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows)
{
  my_cquantize_ptr cquantize = (my_cquantize_ptr) cinfo->cquantize;
  /* The planes are contiguous (see jinit_2pass_quantizer below). */
  histptr cache = &cquantize->histogram[0][0][0];
  JDIMENSION width = cinfo->output_width;
  int row;

  for (row = 0; row < num_rows; row++) {
    if (cquantize->on_odd_row) {
      /* right to left */
      cquantize->on_odd_row = FALSE;
      fs_dither_row(cinfo, cache, input_buf[row] + (width-1) * 3, output_buf[row] + (width-1),
		    cquantize->fserrors + (width+1)*3, width, -1);
    } else {
      cquantize->on_odd_row = TRUE;
      fs_dither_row(cinfo, cache, input_buf[row], output_buf[row],
		    cquantize->fserrors, width, 1);
    }
  }
}


/* The filled form of fs_dither_row: the same values, with the range
 * limit, the error limit and the colour's carried error each one table
 * read. Only the 7 x error carried ahead is on the chain from one pixel to
 * the next; it is kept with the library's rounding term added
 * (7 x error + 8). The error itself, spread below and behind as in the
 * library, is that divided by 7, exactly, by a multiply: for every
 * a = 7e + 8 with -255 <= e <= 255, (a * 9363 - 42136) >> 16 is e. */
#define ERROR_FROM_AHEAD(a)  RIGHT_SHIFT((a) * 9363 - 42136, 16)

LOCAL(TOLVAN_INLINE void)
fs_dither_row_filled (const JSAMPLE *limited, const uint64_t *cells,
		      JSAMPROW inptr, JSAMPROW outptr, FSERRPTR errorptr,
		      JDIMENSION width, const int dir)
{
  const int dir3 = dir * 3;
  /* 7 x the last pixel's error + 8, per component */
  LOCFSERROR ahead0 = 8, ahead1 = 8, ahead2 = 8;
  LOCFSERROR belowerr0 = 0, belowerr1 = 0, belowerr2 = 0;
  LOCFSERROR bpreverr0 = 0, bpreverr1 = 0, bpreverr2 = 0;
  JDIMENSION col;
  SHIFT_TEMPS

  for (col = width; col > 0; col--) {
    const JSAMPLE *row0 = limited + ((size_t) GETJSAMPLE(inptr[0]) << LIMIT_ROW_BITS);
    const JSAMPLE *row1 = limited + ((size_t) GETJSAMPLE(inptr[1]) << LIMIT_ROW_BITS);
    const JSAMPLE *row2 = limited + ((size_t) GETJSAMPLE(inptr[2]) << LIMIT_ROW_BITS);
    int v0, v1, v2;
    LOCFSERROR err0, err1, err2;
    uint64_t cell;

    v0 = row0[RIGHT_SHIFT(ahead0 + errorptr[dir3+0], 4)];
    v1 = row1[RIGHT_SHIFT(ahead1 + errorptr[dir3+1], 4)];
    v2 = row2[RIGHT_SHIFT(ahead2 + errorptr[dir3+2], 4)];
    cell = cells[CELL_INDEX(v0, v1, v2)];
    ahead0 = v0 * 7 + 8 - (LOCFSERROR) (cell & 0xFFFF);
    ahead1 = v1 * 7 + 8 - (LOCFSERROR) ((cell >> 16) & 0xFFFF);
    ahead2 = v2 * 7 + 8 - (LOCFSERROR) ((cell >> 32) & 0xFFFF);
    *outptr = (JSAMPLE) (cell >> 48);

    err0 = ERROR_FROM_AHEAD(ahead0);
    err1 = ERROR_FROM_AHEAD(ahead1);
    err2 = ERROR_FROM_AHEAD(ahead2);
    errorptr[0] = (FSERROR) (bpreverr0 + err0 * 3);
    errorptr[1] = (FSERROR) (bpreverr1 + err1 * 3);
    errorptr[2] = (FSERROR) (bpreverr2 + err2 * 3);
    bpreverr0 = belowerr0 + err0 * 5;
    bpreverr1 = belowerr1 + err1 * 5;
    bpreverr2 = belowerr2 + err2 * 5;
    belowerr0 = err0;
    belowerr1 = err1;
    belowerr2 = err2;

    inptr += dir3;
    outptr += dir;
    errorptr += dir3;
  }
  errorptr[0] = (FSERROR) bpreverr0;
  errorptr[1] = (FSERROR) bpreverr1;
  errorptr[2] = (FSERROR) bpreverr2;
}

METHODDEF(void)
tolvan_pass2_fs_dither_filled (j_decompress_ptr cinfo,
			       JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  my_cquantize_ptr cquantize = &tq->library;
  const JSAMPLE *limited = tq->limited_sample + MAXJSAMPLE + 1;
  JDIMENSION width = cinfo->output_width;
  int row;

  for (row = 0; row < num_rows; row++) {
    if (cquantize->on_odd_row) {
      cquantize->on_odd_row = FALSE;
      fs_dither_row_filled(limited, tq->cells, input_buf[row] + (width-1) * 3,
			   output_buf[row] + (width-1), cquantize->fserrors + (width+1)*3, width, -1);
    } else {
      cquantize->on_odd_row = TRUE;
      fs_dither_row_filled(limited, tq->cells, input_buf[row], output_buf[row],
			   cquantize->fserrors, width, 1);
    }
  }
}

/* Fills every box of the inverse map the library has not filled yet, then
 * makes the filled form's tables from it, the colour map and the error
 * limit. */
LOCAL(void)
prepare_filled_map (j_decompress_ptr cinfo)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  my_cquantize_ptr cquantize = &tq->library;
  histptr cache = &cquantize->histogram[0][0][0];
  const int *error_limit = cquantize->error_limiter;
  int c0, c1, c2, s, t;
  long i;

  for (c0 = 0; c0 < HIST_C0_ELEMS; c0 += BOX_C0_ELEMS)
    for (c1 = 0; c1 < HIST_C1_ELEMS; c1 += BOX_C1_ELEMS)
      for (c2 = 0; c2 < HIST_C2_ELEMS; c2 += BOX_C2_ELEMS)
	if (cquantize->histogram[c0][c1][c2] == 0)
	  fill_inverse_cmap(cinfo, c0, c1, c2);

  if (tq->cells == NULL) {
    tq->limited_sample = (JSAMPLE *) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE, ((size_t) 256 << LIMIT_ROW_BITS) * SIZEOF(JSAMPLE));
    tq->cells = (uint64_t *) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE,
       (size_t) HIST_C0_ELEMS * HIST_C1_ELEMS * HIST_C2_ELEMS * SIZEOF(uint64_t));
  }
  for (s = 0; s <= MAXJSAMPLE; s++) {
    JSAMPLE *row = tq->limited_sample + ((size_t) s << LIMIT_ROW_BITS) + MAXJSAMPLE + 1;
    for (t = -MAXJSAMPLE; t <= MAXJSAMPLE; t++)
      row[t] = (JSAMPLE) CLAMP_SAMPLE(s + error_limit[t]);
  }
  for (i = 0; i < (long) HIST_C0_ELEMS * HIST_C1_ELEMS * HIST_C2_ELEMS; i++) {
    int pixcode = cache[i] - 1;
    tq->cells[i] = (uint64_t) (GETJSAMPLE(cinfo->colormap[0][pixcode]) * 7)
      | (uint64_t) (GETJSAMPLE(cinfo->colormap[1][pixcode]) * 7) << 16
      | (uint64_t) (GETJSAMPLE(cinfo->colormap[2][pixcode]) * 7) << 32
      | (uint64_t) pixcode << 48;
  }
}

/* The library's start_pass, then this file's dithering routine in place of
 * the library's. */
METHODDEF(void)
tolvan_start_pass_2_quant (j_decompress_ptr cinfo, boolean is_pre_scan)
{
  my_cquantize_ptr cquantize = (my_cquantize_ptr) cinfo->cquantize;

  start_pass_2_quant(cinfo, is_pre_scan);
  if (cquantize->pub.color_quantize == pass2_fs_dither) {
    if ((double) cinfo->output_width * (double) cinfo->output_height
	>= (double) tolvan_dither_filled_map_pixels) {
      prepare_filled_map(cinfo);
      cquantize->pub.color_quantize = tolvan_pass2_fs_dither_filled;
    } else
      cquantize->pub.color_quantize = tolvan_pass2_fs_dither;
  }
}

/* The library's jinit_2pass_quantizer with the histogram in one block,
 * in a record with room for the filled form's tables. */
GLOBAL(void)
jinit_2pass_quantizer (j_decompress_ptr cinfo)
{
  tolvan_cquantizer *tq;
  my_cquantize_ptr cquantize;
  histptr planes;
  int i;

  tq = (tolvan_cquantizer *) (*cinfo->mem->alloc_small)
    ((j_common_ptr) cinfo, JPOOL_IMAGE, SIZEOF(tolvan_cquantizer));
  tq->limited_sample = NULL;
  tq->cells = NULL;
  cquantize = &tq->library;
  cinfo->cquantize = &cquantize->pub;
  cquantize->pub.start_pass = tolvan_start_pass_2_quant;
  cquantize->pub.new_color_map = new_color_map_2_quant;
  cquantize->fserrors = NULL;
  cquantize->error_limiter = NULL;

  if (cinfo->out_color_components != 3)
    ERREXIT(cinfo, JERR_NOTIMPL);

  cquantize->histogram = (hist3d) (*cinfo->mem->alloc_small)
    ((j_common_ptr) cinfo, JPOOL_IMAGE, HIST_C0_ELEMS * SIZEOF(hist2d));
  planes = (histptr) (*cinfo->mem->alloc_large)
    ((j_common_ptr) cinfo, JPOOL_IMAGE,
     HIST_C0_ELEMS * HIST_C1_ELEMS * HIST_C2_ELEMS * SIZEOF(histcell));
  for (i = 0; i < HIST_C0_ELEMS; i++)
    cquantize->histogram[i] = (hist2d) (planes + i * HIST_C1_ELEMS * HIST_C2_ELEMS);
  cquantize->needs_zeroed = TRUE;

  if (cinfo->enable_2pass_quant) {
    int desired = cinfo->desired_number_of_colors;
    if (desired < 8)
      ERREXIT1(cinfo, JERR_QUANT_FEW_COLORS, 8);
    if (desired > MAXNUMCOLORS)
      ERREXIT1(cinfo, JERR_QUANT_MANY_COLORS, MAXNUMCOLORS);
    cquantize->sv_colormap = (*cinfo->mem->alloc_sarray)
      ((j_common_ptr) cinfo, JPOOL_IMAGE,
       (JDIMENSION) desired, (JDIMENSION) 3);
    cquantize->desired = desired;
  } else
    cquantize->sv_colormap = NULL;

  if (cinfo->dither_mode != JDITHER_NONE)
    cinfo->dither_mode = JDITHER_FS;

  if (cinfo->dither_mode == JDITHER_FS) {
    cquantize->fserrors = (FSERRPTR) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE,
       ((size_t) cinfo->output_width + (size_t) 2) * (3 * SIZEOF(FSERROR)));
    init_error_limit(cinfo);
  }
}

#endif /* QUANT_2PASS_SUPPORTED */
