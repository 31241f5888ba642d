/*
 * tolvan_simd_routines.h: the one list of the module's SIMD routines, and
 * the kernels that implement them. The list generates each instruction
 * set's declarations (tolvan_simd.h), the dispatch entry points
 * (tolvan_simd_dispatch.c) and the tests' table of routines per
 * instruction set (tests/libjpeg/simd_variants.h).
 *
 * TOLVAN_SIMD_ROUTINES(R, x) calls R(x, TYPE, NAME, PARAMS, ARGS, WHERE)
 * once per routine: tolvan_NAME_sse2, _avx2 and _neon take PARAMS and
 * return TYPE, and the entry point tolvan_NAME_simd passes ARGS on to the
 * best instruction set that WHERE lets it run: ALL, or X86 for a routine
 * whose NEON form does not pay, which NEON then neither builds nor
 * declares (its kernel is included below for x86 alone). Every
 * routine returns 0 where it did nothing: the DCTs and the quantization
 * return 1 where they wrote the block and 0 where they declined it, the
 * colour rows how many pixels from the left they converted, the
 * dithering's spreading pass 1 (it does the whole row).
 *
 * A new routine is its kernel, written over the lanes (tolvan_lanes.h),
 * one line here, and its include below.
 */

#ifndef TOLVAN_SIMD_ROUTINES_H
#define TOLVAN_SIMD_ROUTINES_H

#define TOLVAN_IDCT_PARAMS \
  (const JCOEF * coef, const int * quant, JSAMPARRAY output_buf, JDIMENSION output_col)
#define TOLVAN_IDCT_ARGS  (coef, quant, output_buf, output_col)
#define TOLVAN_FDCT_PARAMS  (int * data, JSAMPARRAY sample_data, JDIMENSION start_col)
#define TOLVAN_FDCT_ARGS  (data, sample_data, start_col)

#define TOLVAN_SIMD_ROUTINES(R, x) \
  R(x, int, idct_islow, TOLVAN_IDCT_PARAMS, TOLVAN_IDCT_ARGS, ALL) \
  R(x, int, idct_16x16, TOLVAN_IDCT_PARAMS, TOLVAN_IDCT_ARGS, ALL) \
  R(x, int, idct_4x4, TOLVAN_IDCT_PARAMS, TOLVAN_IDCT_ARGS, X86) \
  R(x, int, fdct_islow, TOLVAN_FDCT_PARAMS, TOLVAN_FDCT_ARGS, ALL) \
  R(x, int, fdct_16x16, TOLVAN_FDCT_PARAMS, TOLVAN_FDCT_ARGS, ALL) \
  R(x, int, quantize, (const tolvan_quantizer * q, const int * workspace, JCOEF * output), \
    (q, workspace, output), ALL) \
  R(x, JDIMENSION, ycc_rgb_row, \
    (const JSAMPLE * y, const JSAMPLE * cb, const JSAMPLE * cr, JSAMPLE * rgb, JDIMENSION width), \
    (y, cb, cr, rgb, width), ALL) \
  R(x, JDIMENSION, rgb_ycc_row, \
    (const JSAMPLE * rgb, JSAMPLE * y, JSAMPLE * cb, JSAMPLE * cr, JDIMENSION width), \
    (rgb, y, cb, cr, width), ALL) \
  R(x, int, spread_errors, (JCOEF * errors, JCOEF * fserrors, JDIMENSION width, int dir), \
    (errors, fserrors, width, dir), X86)

/* TOLVAN_WHERE_<WHERE>_<isa>(yes, no): YES where WHERE runs on ISA (simd
 * stands for the dispatch entry points, which every routine has). */
#define TOLVAN_WHERE_ALL_sse2(yes, no) yes
#define TOLVAN_WHERE_ALL_avx2(yes, no) yes
#define TOLVAN_WHERE_ALL_neon(yes, no) yes
#define TOLVAN_WHERE_ALL_simd(yes, no) yes
#define TOLVAN_WHERE_X86_sse2(yes, no) yes
#define TOLVAN_WHERE_X86_avx2(yes, no) yes
#define TOLVAN_WHERE_X86_neon(yes, no) no
#define TOLVAN_WHERE_X86_simd(yes, no) yes

#endif /* TOLVAN_SIMD_ROUTINES_H */

/* Included a second time by an instruction set's file, after its lanes
 * header: the kernels, compiled for that instruction set. */
#if defined(LANES_ISA) && !defined(TOLVAN_SIMD_KERNELS_DONE)
#define TOLVAN_SIMD_KERNELS_DONE
#include "tolvan_lanes.h"
#include "tolvan_idct_kernels.h"
#include "tolvan_fdct_kernels.h"
#include "tolvan_quantize_kernels.h"
#include "tolvan_color_kernels.h"
/* The routines listed X86. */
#if defined(__x86_64__) || defined(__i386__)
#include "tolvan_idct4_kernels.h"
#include "tolvan_spread_kernels.h"
#endif
#endif
