/*
 * tolvan_jquant2.c: TOLVAN's two-pass colour quantizer for libjpeg 9f, built
 * into the module's library in place of the tarball's jquant2.c. It
 * includes the tarball's jquant2.c unchanged, so the colour selection, the
 * candidate rule of the inverse colour map and every table are the
 * library's own code; it replaces four things:
 *
 *  - jinit_2pass_quantizer: the library's, except that the 32 planes of the
 *    histogram (the inverse colour map in pass 2) are one contiguous block
 *    instead of 32 blocks, so a cell's address is arithmetic on the three
 *    components rather than a pointer read first, that it allocates this
 *    file's rows and tables (where the output takes the filled form below,
 *    the histogram and the second histogram share the block of its table,
 *    which is made over them, so that they cost no memory of their own),
 *    and that its start_pass chooses this file's routines;
 *  - the first pass's count of the pixels (the library's
 *    prescan_quantize): every other pixel of a row is counted in a second
 *    histogram, added to the library's (each count limited as the library
 *    limits it) before the colours are chosen, so that two pixels of one
 *    colour in a row do not wait for each other's count;
 *  - the filling of a box of the inverse map (the library's
 *    fill_inverse_cmap with find_nearby_colors and find_best_colors): the
 *    same candidates and the same nearest colour, ties to the first
 *    candidate, with the distances computed for all cells of the box at
 *    once instead of by the incremental method, in loops the compiler
 *    turns into vector code (the sums are exact integers either way);
 *  - the Floyd-Steinberg pass (the library's pass2_fs_dither): the same
 *    arithmetic in the same order, split in two. A serial loop runs only
 *    the chain that carries each pixel's error to the next: the limited
 *    sample, the cell of the inverse map, the colour's index out and 7 x
 *    the error carried ahead, which it stores per pixel. Then a pass over
 *    the row, with no chain and so in vector code, spreads each pixel's
 *    error into the next row's entries (3, 5 and 1 sixteenths behind,
 *    below and ahead), as the library does pixel by pixel. Small pictures
 *    fill the inverse map on demand, as the library does; pictures of at
 *    least tolvan_dither_filled_map_pixels pixels take a second form of
 *    the loop, without a branch on the chain: the whole map is filled
 *    before the pass (all 512 boxes, so every cell holds what the lazy
 *    fill would have put there), and two tables made from the library's
 *    remove the steps between one pixel and the next: one gives
 *    range_limit[sample + error_limit[t]] for every sample and limited
 *    error t in one read, the other holds, per cell of the inverse map,
 *    7 x each of its colour's components and the colour's index.
 *
 * The library's initializer stays here as tolvan_ijg_jinit_2pass_quantizer,
 * and tolvan_ijg_pass2_fs_dither points to its routine: the reference the
 * dithering test (tests/libjpeg) compares this file's with.
 */

#define jinit_2pass_quantizer tolvan_ijg_jinit_2pass_quantizer
#include "jquant2.c"
#undef jinit_2pass_quantizer

/* The picture size from which the filled form pays for filling the whole
 * map (docs/library-changes.md gives the measurements). The fuzz build
 * lowers it, to reach both forms. */
#ifndef FILLED_MAP_PIXELS
#define FILLED_MAP_PIXELS  600000
#endif
#ifdef QUANT_2PASS_SUPPORTED

#if BITS_IN_JSAMPLE != 8
#error "tolvan_jquant2.c is written for 8-bit samples"
#endif

#include <stddef.h>
#include <stdint.h>
#if defined(__aarch64__)
#include <arm_neon.h>
#endif
#include "tolvan_simd.h"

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

/* The library's quantizer record, with this file's rows and tables. */
typedef struct {
  my_cquantizer library;
  /* 7 x each pixel's error + 8, per component, as the serial loop leaves
   * it, made into each pixel's error in place before it is spread: entry
   * 3 x (column + 2) + component, columns -2..width+1, those outside the
   * picture staying 0 */
  FSERRPTR carried;
  /* the histogram of every other pixel in the first pass, added to the
   * library's at its end */
  histptr second_histogram;
  /* limited_sample[s * LIMIT_ROW_STRIDE + t] =
   *   range_limit[s + error_limit[t]], s 0..255, t -255..255 */
  JSAMPLE * limited_sample;
  /* per inverse-map cell, four entries: 7 x each of its colour's
   * components - 8, and the colour's index. Where the output takes the
   * filled form, this block also holds the histogram, as its last
   * quarter, and the second histogram, as its first (see
   * jinit_2pass_quantizer). */
  int16_t * cells;
  /* TRUE once the cells are made over the histogram, which then no longer
   * holds the inverse map */
  boolean map_in_cells;
} tolvan_cquantizer;

/* A row of limited_sample holds 511 entries in 512 bytes, and is followed
 * by one cache line more, so that the lines the pixels read (those of
 * small errors, at the same place in every row) fall in different cache
 * sets from one row to the next, not in the same few. */
#define LIMIT_ROW_STRIDE  (512 + 64)
#define HIST_CELLS  (HIST_C0_ELEMS * HIST_C1_ELEMS * HIST_C2_ELEMS)
/* The cell of the samples V0, V1, V2 in the histogram (the planes are
 * one block) and in the filled form's table. */
#define CELL_INDEX(v0, v1, v2)  \
  ((((v0) >> C0_SHIFT) << (HIST_C1_BITS + HIST_C2_BITS)) + \
   (((v1) >> C1_SHIFT) << HIST_C2_BITS) + ((v2) >> C2_SHIFT))

/* The decoder's sample_range_limit[x]: x limited to 0..MAXJSAMPLE. */
#define CLAMP_SAMPLE(x)  ((x) < 0 ? 0 : ((x) > MAXJSAMPLE ? MAXJSAMPLE : (x)))

/* The error from what the serial loop carries ahead, 7 x error + 8,
 * exactly, by a multiply: for every a = 7e + 8 with -255 <= e <= 255,
 * (a * 9363 - 42136) >> 16 is e. */
#define ERROR_FROM_AHEAD(a)  (((a) * 9363 - 42136) >> 16)


/* The inverse map's fill. */

#define BOX_CELLS  (BOX_C0_ELEMS * BOX_C1_ELEMS * BOX_C2_ELEMS)

/* The distance term of one component, (x - c) * scale: its least and
 * greatest square over LO..HI, LO <= CENTER <= HI, as the library's
 * find_nearby_colors takes them. */
#define NEARBY_TERMS(x, lo, hi, center, scale, min_term, max_term)  \
  { int32_t below_ = ((x) - (lo)) * (scale), above_ = ((x) - (hi)) * (scale); \
    int32_t near_ = (x) < (lo) ? below_ : ((x) > (hi) ? above_ : 0); \
    int32_t far_ = (x) <= (center) ? above_ : below_; \
    min_term = near_ * near_; \
    max_term = far_ * far_; }

/* The library's find_nearby_colors, without branches on the colours.
 * (Distances are below 2^20, so 32 bits hold them; the library's INT32
 * may be 64.) */
LOCAL(int)
tolvan_find_nearby_colors (j_decompress_ptr cinfo, int minc0, int minc1, int minc2,
			   JSAMPLE colorlist[])
{
  int numcolors = cinfo->actual_number_of_colors;
  JSAMPROW colormap0 = cinfo->colormap[0];
  JSAMPROW colormap1 = cinfo->colormap[1];
  JSAMPROW colormap2 = cinfo->colormap[2];
  int maxc0 = minc0 + ((1 << BOX_C0_SHIFT) - (1 << C0_SHIFT));
  int maxc1 = minc1 + ((1 << BOX_C1_SHIFT) - (1 << C1_SHIFT));
  int maxc2 = minc2 + ((1 << BOX_C2_SHIFT) - (1 << C2_SHIFT));
  int centerc0 = (minc0 + maxc0) >> 1;
  int centerc1 = (minc1 + maxc1) >> 1;
  int centerc2 = (minc2 + maxc2) >> 1;
  int32_t minmaxdist = 0x7FFFFFFF;
  int32_t mindist[MAXNUMCOLORS];
  int i, ncolors;

  for (i = 0; i < numcolors; i++) {
    int x0 = GETJSAMPLE(colormap0[i]);
    int x1 = GETJSAMPLE(colormap1[i]);
    int x2 = GETJSAMPLE(colormap2[i]);
    int32_t min0, max0, min1, max1, min2, max2, max_dist;
    NEARBY_TERMS(x0, minc0, maxc0, centerc0, C0_SCALE, min0, max0);
    NEARBY_TERMS(x1, minc1, maxc1, centerc1, C1_SCALE, min1, max1);
    NEARBY_TERMS(x2, minc2, maxc2, centerc2, C2_SCALE, min2, max2);
    mindist[i] = min0 + min1 + min2;
    max_dist = max0 + max1 + max2;
    minmaxdist = max_dist < minmaxdist ? max_dist : minmaxdist;
  }

  ncolors = 0;
  for (i = 0; i < numcolors; i++) {
    colorlist[ncolors] = (JSAMPLE) i;
    ncolors += mindist[i] <= minmaxdist;
  }
  return ncolors;
}

/* The library's find_best_colors: for each cell of the box the first
 * candidate at the least distance, that is the least of distance x 256 +
 * colour index (distances are below 2^20, so that fits 31 bits). A cell's
 * distance is the sum of one square per component, so each candidate's
 * squares are made per row of the box and the least taken over its 128
 * cells in loops without a chain. */
LOCAL(void)
tolvan_find_best_colors (j_decompress_ptr cinfo, int minc0, int minc1, int minc2,
			 int numcolors, const JSAMPLE colorlist[], JSAMPLE bestcolor[])
{
  int32_t best[BOX_CELLS];	/* distance x 256 + index, the least so far */
  int32_t key0[BOX_C0_ELEMS];
  int32_t key12[BOX_C1_ELEMS * BOX_C2_ELEMS];
  int i, j, k;

  for (j = 0; j < BOX_CELLS; j++)
    best[j] = 0x7FFFFFFF;
  for (i = 0; i < numcolors; i++) {
    int32_t icolor = GETJSAMPLE(colorlist[i]);
    int32_t inc0 = (minc0 - GETJSAMPLE(cinfo->colormap[0][icolor])) * C0_SCALE;
    int32_t inc1 = (minc1 - GETJSAMPLE(cinfo->colormap[1][icolor])) * C1_SCALE;
    int32_t inc2 = (minc2 - GETJSAMPLE(cinfo->colormap[2][icolor])) * C2_SCALE;
    for (k = 0; k < BOX_C0_ELEMS; k++) {
      int32_t d = inc0 + k * STEP_C0;
      key0[k] = d * d * 256 + icolor;
    }
    for (j = 0; j < BOX_C1_ELEMS; j++)
      for (k = 0; k < BOX_C2_ELEMS; k++) {
	int32_t d1 = inc1 + j * STEP_C1, d2 = inc2 + k * STEP_C2;
	key12[j * BOX_C2_ELEMS + k] = (d1 * d1 + d2 * d2) * 256;
      }
    for (k = 0; k < BOX_C0_ELEMS; k++) {
      int32_t *bestp = best + k * (BOX_C1_ELEMS * BOX_C2_ELEMS);
      for (j = 0; j < BOX_C1_ELEMS * BOX_C2_ELEMS; j++) {
	int32_t key = key0[k] + key12[j];
	bestp[j] = key < bestp[j] ? key : bestp[j];
      }
    }
  }
  for (j = 0; j < BOX_CELLS; j++)
    bestcolor[j] = (JSAMPLE) (best[j] & 0xFF);
}

/* The library's fill_inverse_cmap over this file's two routines. */
LOCAL(void)
tolvan_fill_inverse_cmap (j_decompress_ptr cinfo, int c0, int c1, int c2)
{
  my_cquantize_ptr cquantize = (my_cquantize_ptr) cinfo->cquantize;
  hist3d histogram = cquantize->histogram;
  int minc0, minc1, minc2, ic0, ic1, ic2, numcolors;
  JSAMPLE colorlist[MAXNUMCOLORS];
  JSAMPLE bestcolor[BOX_CELLS];
  JSAMPLE * cptr;

  c0 >>= BOX_C0_LOG;
  c1 >>= BOX_C1_LOG;
  c2 >>= BOX_C2_LOG;
  minc0 = (c0 << BOX_C0_SHIFT) + ((1 << C0_SHIFT) >> 1);
  minc1 = (c1 << BOX_C1_SHIFT) + ((1 << C1_SHIFT) >> 1);
  minc2 = (c2 << BOX_C2_SHIFT) + ((1 << C2_SHIFT) >> 1);
  numcolors = tolvan_find_nearby_colors(cinfo, minc0, minc1, minc2, colorlist);
  tolvan_find_best_colors(cinfo, minc0, minc1, minc2, numcolors, colorlist, bestcolor);

  c0 <<= BOX_C0_LOG;
  c1 <<= BOX_C1_LOG;
  c2 <<= BOX_C2_LOG;
  cptr = bestcolor;
  for (ic0 = 0; ic0 < BOX_C0_ELEMS; ic0++)
    for (ic1 = 0; ic1 < BOX_C1_ELEMS; ic1++) {
      histptr cachep = &histogram[c0+ic0][c1+ic1][c2];
      for (ic2 = 0; ic2 < BOX_C2_ELEMS; ic2++)
	*cachep++ = (histcell) (GETJSAMPLE(*cptr++) + 1);
    }
}


/* The first pass's histogram. */

/* One more pixel in the cell at HISTP, up to the most a cell holds. */
#define COUNT_PIXEL(histp)  (*(histp) = (histcell) (*(histp) + (*(histp) != (histcell) ~0)))

/* The library's prescan_quantize, counting every other pixel of a row in
 * a second histogram: two pixels of one colour in a row, the common case,
 * then count in two cells, not one after the other in the same cell. */
METHODDEF(void)
tolvan_prescan_quantize (j_decompress_ptr cinfo, JSAMPARRAY input_buf,
			 JSAMPARRAY output_buf, int num_rows)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  histptr first = &tq->library.histogram[0][0][0];
  histptr second = tq->second_histogram;
  JDIMENSION width = cinfo->output_width;
  int row;

  for (row = 0; row < num_rows; row++) {
    JSAMPROW ptr = input_buf[row];
    JDIMENSION col;
    for (col = width; col >= 2; col -= 2) {
      COUNT_PIXEL(first + CELL_INDEX(GETJSAMPLE(ptr[0]), GETJSAMPLE(ptr[1]), GETJSAMPLE(ptr[2])));
      COUNT_PIXEL(second + CELL_INDEX(GETJSAMPLE(ptr[3]), GETJSAMPLE(ptr[4]), GETJSAMPLE(ptr[5])));
      ptr += 6;
    }
    if (col)
      COUNT_PIXEL(first + CELL_INDEX(GETJSAMPLE(ptr[0]), GETJSAMPLE(ptr[1]), GETJSAMPLE(ptr[2])));
  }
}

/* The second histogram added to the library's, each sum limited as the
 * library limits a count, then the library's finish_pass1. */
METHODDEF(void)
tolvan_finish_pass1 (j_decompress_ptr cinfo)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  histptr first = &tq->library.histogram[0][0][0];
  const histcell *second = tq->second_histogram;
  long i;

  for (i = 0; i < HIST_CELLS; i++) {
    unsigned int sum = (unsigned int) first[i] + second[i];
    first[i] = (histcell) (sum > (histcell) ~0 ? (histcell) ~0 : sum);
  }
  finish_pass1(cinfo);
}


/* The dithering. */

/* After the serial loop over a row in the direction DIR: each pixel's
 * error into the next row's entries, as the library spreads it. The entry
 * of column c gets 3/16 of the error of the pixel after c in the scan,
 * 5/16 of c's own and 1/16 of the one before; the library writes columns
 * -1..width-1 going right and 0..width going left (entry 3 x (column + 1)
 * of fserrors), and so does this. */
LOCAL(void)
spread_errors (tolvan_cquantizer *tq, JDIMENSION width, int dir)
{
  /* from column -1 on: the carried values, made into the errors in place
   * (the next row's serial loop writes them afresh) */
  FSERROR *errors = tq->carried + 3;
  FSERRPTR fserrors = tq->library.fserrors;
  ptrdiff_t n = ((ptrdiff_t) width + 2) * 3;
  ptrdiff_t i;

#if defined(__aarch64__)
  /* gcc -O2 leaves these loops scalar for aarch64 (vectorizing them would
   * take a check that the rows do not overlap, which its cheap cost model
   * does not make), so here they are in NEON lanes, eight entries at a
   * time. The error is the high half of a * 9363 - 42136, as the shift
   * takes it; the spread is summed modulo 2^16, which is what the store
   * to FSERROR keeps of the library's int sum. */
  const int32x4_t bias = vdupq_n_s32(-42136);
  const FSERROR *ahead, *behind;
  ptrdiff_t start, end;

  for (i = 3; i + 8 <= n - 3; i += 8) {
    int16x8_t a = vld1q_s16(errors + i);
    int16x4_t low = vaddhn_s32(vmull_n_s16(vget_low_s16(a), 9363), bias);
    vst1q_s16(errors + i, vaddhn_high_s32(low, vmull_high_n_s16(a, 9363), bias));
  }
  for (; i < n - 3; i++)
    errors[i] = (FSERROR) ERROR_FROM_AHEAD((LOCFSERROR) errors[i]);
  /* the entry gets 3 x the error ahead in the scan, 5 x its own and the
   * one behind */
  if (dir > 0) {
    ahead = errors + 3, behind = errors - 3, start = 0, end = n - 3;
  } else {
    ahead = errors - 3, behind = errors + 3, start = 3, end = n;
  }
  for (i = start; i + 8 <= end; i += 8) {
    int16x8_t sum = vmlaq_n_s16(vld1q_s16(behind + i), vld1q_s16(ahead + i), 3);
    vst1q_s16(fserrors + i, vmlaq_n_s16(sum, vld1q_s16(errors + i), 5));
  }
  for (; i < end; i++)
    fserrors[i] = (FSERROR) (ahead[i] * 3 + errors[i] * 5 + behind[i]);
#else
  /* gcc -O2 leaves these loops scalar for x86 as well (the i386 and
   * Windows builds), and the 32-bit builds have no SSE2 to count on: the
   * SIMD routine of the best level (the same sums, FSERROR being JCOEF's
   * 16-bit type), or the C form where there is none. */
  if (tolvan_spread_errors_simd(errors, fserrors, width, dir))
    return;
  for (i = 3; i < n - 3; i++)
    errors[i] = (FSERROR) ERROR_FROM_AHEAD((LOCFSERROR) errors[i]);
  if (dir > 0) {
    for (i = 0; i < n - 3; i++)
      fserrors[i] = (FSERROR) (errors[i+3] * 3 + errors[i] * 5 + errors[i-3]);
  } else {
    for (i = 3; i < n; i++)
      fserrors[i] = (FSERROR) (errors[i-3] * 3 + errors[i] * 5 + errors[i+3]);
  }
#endif
}

/* The serial loop over one row in the direction DIR (+1 or -1), from the
 * pixel INPTR/OUTPTR on, with ERRORPTR and CARRIED at the entries of the
 * column before it: the library's inner loop up to the error, statement
 * for statement, with the inverse map filled on demand. */
LOCAL(TOLVAN_INLINE void)
fs_dither_row (j_decompress_ptr cinfo, histptr cache,
	       JSAMPROW inptr, JSAMPROW outptr, const FSERROR *errorptr, FSERRPTR carried,
	       JDIMENSION width, const int dir)
{
  const int dir3 = dir * 3;
  const int *error_limit = ((my_cquantize_ptr) cinfo->cquantize)->error_limiter;
  JSAMPROW colormap0 = cinfo->colormap[0];
  JSAMPROW colormap1 = cinfo->colormap[1];
  JSAMPROW colormap2 = cinfo->colormap[2];
  /* 7 x the last pixel's error + 8, per component */
  LOCFSERROR ahead0 = 8, ahead1 = 8, ahead2 = 8;
  JDIMENSION col;
  SHIFT_TEMPS

  for (col = width; col > 0; col--) {
    histptr cachep;
    int c0, c1, c2, pixcode;
    LOCFSERROR cur0, cur1, cur2;

    cur0 = RIGHT_SHIFT(ahead0 + errorptr[dir3+0], 4);
    cur1 = RIGHT_SHIFT(ahead1 + errorptr[dir3+1], 4);
    cur2 = RIGHT_SHIFT(ahead2 + errorptr[dir3+2], 4);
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
      tolvan_fill_inverse_cmap(cinfo, c0, c1, c2);
    pixcode = *cachep - 1;
    *outptr = (JSAMPLE) pixcode;
    ahead0 = (cur0 - GETJSAMPLE(colormap0[pixcode])) * 7 + 8;
    ahead1 = (cur1 - GETJSAMPLE(colormap1[pixcode])) * 7 + 8;
    ahead2 = (cur2 - GETJSAMPLE(colormap2[pixcode])) * 7 + 8;
    carried[dir3+0] = (FSERROR) ahead0;
    carried[dir3+1] = (FSERROR) ahead1;
    carried[dir3+2] = (FSERROR) ahead2;

    inptr += dir3;
    outptr += dir;
    errorptr += dir3;
    carried += dir3;
  }
}

/* The filled form of fs_dither_row: the same values, with the range
 * limit, the error limit and the colour's carried error each one table
 * read. The chain's arithmetic is in the width of an address, and each
 * entry of a cell is read by itself, so that no step on the chain
 * widens or extracts a value. */
LOCAL(TOLVAN_INLINE void)
fs_dither_row_filled (const JSAMPLE *limited, const int16_t *cells,
		      JSAMPROW inptr, JSAMPROW outptr, const FSERROR *errorptr, FSERRPTR carried,
		      JDIMENSION width, const int dir)
{
  const int dir3 = dir * 3;
  ptrdiff_t ahead0 = 8, ahead1 = 8, ahead2 = 8;
  JDIMENSION col;
  SHIFT_TEMPS

  for (col = width; col > 0; col--) {
    const JSAMPLE *row0 = limited + (size_t) GETJSAMPLE(inptr[0]) * LIMIT_ROW_STRIDE;
    const JSAMPLE *row1 = limited + (size_t) GETJSAMPLE(inptr[1]) * LIMIT_ROW_STRIDE;
    const JSAMPLE *row2 = limited + (size_t) GETJSAMPLE(inptr[2]) * LIMIT_ROW_STRIDE;
    ptrdiff_t v0, v1, v2;
    const int16_t *cell;

    v0 = row0[RIGHT_SHIFT(ahead0 + errorptr[dir3+0], 4)];
    v1 = row1[RIGHT_SHIFT(ahead1 + errorptr[dir3+1], 4)];
    v2 = row2[RIGHT_SHIFT(ahead2 + errorptr[dir3+2], 4)];
    cell = cells + 4 * CELL_INDEX(v0, v1, v2);
    ahead0 = v0 * 7 - cell[0];
    ahead1 = v1 * 7 - cell[1];
    ahead2 = v2 * 7 - cell[2];
    *outptr = (JSAMPLE) cell[3];
    carried[dir3+0] = (FSERROR) ahead0;
    carried[dir3+1] = (FSERROR) ahead1;
    carried[dir3+2] = (FSERROR) ahead2;

    inptr += dir3;
    outptr += dir;
    errorptr += dir3;
    carried += dir3;
  }
}

METHODDEF(void)
tolvan_pass2_fs_dither (j_decompress_ptr cinfo,
			JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  my_cquantize_ptr cquantize = &tq->library;
  /* The planes are contiguous (see jinit_2pass_quantizer below). */
  histptr cache = &cquantize->histogram[0][0][0];
  JDIMENSION width = cinfo->output_width;
  FSERRPTR carried = tq->carried + 3;	/* column -1 */
  int row;

  for (row = 0; row < num_rows; row++) {
    if (cquantize->on_odd_row) {
      /* right to left */
      cquantize->on_odd_row = FALSE;
      fs_dither_row(cinfo, cache, input_buf[row] + (width-1) * 3, output_buf[row] + (width-1),
		    cquantize->fserrors + (width+1)*3, carried + (width+1)*3, width, -1);
      spread_errors(tq, width, -1);
    } else {
      cquantize->on_odd_row = TRUE;
      fs_dither_row(cinfo, cache, input_buf[row], output_buf[row],
		    cquantize->fserrors, carried, width, 1);
      spread_errors(tq, width, 1);
    }
  }
}

METHODDEF(void)
tolvan_pass2_fs_dither_filled (j_decompress_ptr cinfo,
			       JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  my_cquantize_ptr cquantize = &tq->library;
  const JSAMPLE *limited = tq->limited_sample + MAXJSAMPLE + 1;
  JDIMENSION width = cinfo->output_width;
  FSERRPTR carried = tq->carried + 3;
  int row;

  for (row = 0; row < num_rows; row++) {
    if (cquantize->on_odd_row) {
      cquantize->on_odd_row = FALSE;
      fs_dither_row_filled(limited, tq->cells, input_buf[row] + (width-1) * 3,
			   output_buf[row] + (width-1), cquantize->fserrors + (width+1)*3,
			   carried + (width+1)*3, width, -1);
      spread_errors(tq, width, -1);
    } else {
      cquantize->on_odd_row = TRUE;
      fs_dither_row_filled(limited, tq->cells, input_buf[row], output_buf[row],
			   cquantize->fserrors, carried, width, 1);
      spread_errors(tq, width, 1);
    }
  }
}

/* Fills every box of the inverse map not filled yet, then makes the
 * filled form's tables from it, the colour map and the error limit. */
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
	  tolvan_fill_inverse_cmap(cinfo, c0, c1, c2);

  if (tq->limited_sample == NULL)
    tq->limited_sample = (JSAMPLE *) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE, (size_t) 256 * LIMIT_ROW_STRIDE * SIZEOF(JSAMPLE));
  if (tq->cells == NULL)	/* the output was not to take this form */
    tq->cells = (int16_t *) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE, (size_t) HIST_CELLS * 4 * SIZEOF(int16_t));
  for (s = 0; s <= MAXJSAMPLE; s++) {
    JSAMPLE *row = tq->limited_sample + (size_t) s * LIMIT_ROW_STRIDE + MAXJSAMPLE + 1;
    for (t = -MAXJSAMPLE; t <= MAXJSAMPLE; t++)
      row[t] = (JSAMPLE) CLAMP_SAMPLE(s + error_limit[t]);
  }
  /* In ascending order, and each cell's count read before its entries are
   * written: where the histogram is the block's last quarter, cell i's
   * four entries overwrite the counts of cells 4i - 3 x HIST_CELLS to
   * 4i - 3 x HIST_CELLS + 3, none of them after cell i. */
  {
    const JSAMPLE *map0 = cinfo->colormap[0];
    const JSAMPLE *map1 = cinfo->colormap[1];
    const JSAMPLE *map2 = cinfo->colormap[2];
    int16_t *cell = tq->cells;
    for (i = 0; i < HIST_CELLS; i++, cell += 4) {
      int pixcode = cache[i] - 1;
      cell[0] = (int16_t) (GETJSAMPLE(map0[pixcode]) * 7 - 8);
      cell[1] = (int16_t) (GETJSAMPLE(map1[pixcode]) * 7 - 8);
      cell[2] = (int16_t) (GETJSAMPLE(map2[pixcode]) * 7 - 8);
      cell[3] = (int16_t) pixcode;
    }
  }
  tq->map_in_cells = cache == (histptr) (tq->cells + 3 * HIST_CELLS);
}

/* The rows the serial loop carries its errors in, zeroed (the columns
 * outside the picture are read as 0). */
LOCAL(void)
alloc_carried (j_decompress_ptr cinfo)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  size_t size = ((size_t) cinfo->output_width + (size_t) 4) * (3 * SIZEOF(FSERROR));

  tq->carried = (FSERRPTR) (*cinfo->mem->alloc_large) ((j_common_ptr) cinfo, JPOOL_IMAGE, size);
  FMEMZERO((void FAR *) tq->carried, size);
}

/* Whether the output is large enough for the filled form. */
LOCAL(boolean)
takes_filled_form (j_decompress_ptr cinfo)
{
  return (double) cinfo->output_width * (double) cinfo->output_height
    >= (double) tolvan_dither_filled_map_pixels;
}

/* The library's start_pass, then this file's dithering routine in place of
 * the library's. */
METHODDEF(void)
tolvan_start_pass_2_quant (j_decompress_ptr cinfo, boolean is_pre_scan)
{
  tolvan_cquantizer *tq = (tolvan_cquantizer *) cinfo->cquantize;
  my_cquantize_ptr cquantize = &tq->library;

  /* Once the cells are made over the histogram, whatever pass comes next
   * starts from an empty map, which fills again as it was. */
  if (tq->map_in_cells) {
    cquantize->needs_zeroed = TRUE;
    tq->map_in_cells = FALSE;
  }
  start_pass_2_quant(cinfo, is_pre_scan);
  if (cquantize->pub.color_quantize == prescan_quantize) {
    FMEMZERO((void FAR *) tq->second_histogram, HIST_CELLS * SIZEOF(histcell));
    cquantize->pub.color_quantize = tolvan_prescan_quantize;
    cquantize->pub.finish_pass = tolvan_finish_pass1;
  }
  if (cquantize->pub.color_quantize == pass2_fs_dither) {
    if (tq->carried == NULL)	/* dithering was off when the quantizer was made */
      alloc_carried(cinfo);
    if (takes_filled_form(cinfo)) {
      prepare_filled_map(cinfo);
      cquantize->pub.color_quantize = tolvan_pass2_fs_dither_filled;
    } else
      cquantize->pub.color_quantize = tolvan_pass2_fs_dither;
  }
}

/* The library's jinit_2pass_quantizer with the histogram in one block,
 * in a record with room for this file's rows and tables. Where the output
 * takes the filled form, the histogram and the second histogram are parts
 * of the cells' block: the second histogram is needed only in the first
 * pass and the cells only once the colours are chosen, and the histogram
 * is made into the cells in place. */
GLOBAL(void)
jinit_2pass_quantizer (j_decompress_ptr cinfo)
{
  tolvan_cquantizer *tq;
  my_cquantize_ptr cquantize;
  histptr planes;
  int i;

  tq = (tolvan_cquantizer *) (*cinfo->mem->alloc_small)
    ((j_common_ptr) cinfo, JPOOL_IMAGE, SIZEOF(tolvan_cquantizer));
  tq->carried = NULL;
  tq->second_histogram = NULL;
  tq->limited_sample = NULL;
  tq->cells = NULL;
  tq->map_in_cells = FALSE;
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
  if (cinfo->dither_mode != JDITHER_NONE && takes_filled_form(cinfo)) {
    tq->cells = (int16_t *) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE, (size_t) HIST_CELLS * 4 * SIZEOF(int16_t));
    planes = (histptr) (tq->cells + 3 * HIST_CELLS);
  } else
    planes = (histptr) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE, HIST_CELLS * SIZEOF(histcell));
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
    if (tq->cells != NULL)
      tq->second_histogram = (histptr) tq->cells;
    else
      tq->second_histogram = (histptr) (*cinfo->mem->alloc_large)
	((j_common_ptr) cinfo, JPOOL_IMAGE, HIST_CELLS * SIZEOF(histcell));
  } else
    cquantize->sv_colormap = NULL;

  if (cinfo->dither_mode != JDITHER_NONE)
    cinfo->dither_mode = JDITHER_FS;

  if (cinfo->dither_mode == JDITHER_FS) {
    cquantize->fserrors = (FSERRPTR) (*cinfo->mem->alloc_large)
      ((j_common_ptr) cinfo, JPOOL_IMAGE,
       ((size_t) cinfo->output_width + (size_t) 2) * (3 * SIZEOF(FSERROR)));
    alloc_carried(cinfo);
    init_error_limit(cinfo);
  }
}

#endif /* QUANT_2PASS_SUPPORTED */
