/*
 * tolvan_quantize.h: the encoder's quantization by reciprocals
 * (tolvan_jcdctmgr.c), for the module's library and for the test that
 * proves it equal to the library's division. Include after jpeglib.h.
 */
#ifndef TOLVAN_QUANTIZE_H
#define TOLVAN_QUANTIZE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest divisor given to the reciprocal, and the least dividend
 * that is divided instead. */
#define TOLVAN_RECIPROCAL_DIVISORS  8192
#define TOLVAN_RECIPROCAL_DIVIDENDS  ((uint32_t) 1 << 17)

/* One component's quantization: per coefficient, the divisor, half of it
 * (the library's rounding term) and the reciprocal. */
typedef struct {
  uint32_t divisor[DCTSIZE2];
  uint32_t half[DCTSIZE2];
  uint32_t reciprocal[DCTSIZE2];
} tolvan_quantizer;

/* The tables for the library's divisor table DIVISORS (its DCTELEM is int
 * with 8-bit samples); FALSE, leaving Q unfinished, if a divisor is
 * outside 2..TOLVAN_RECIPROCAL_DIVISORS. */
boolean tolvan_quantizer_prepare(tolvan_quantizer *q, const int *divisors);

/* The library's quantization of one block: OUTPUT[i] is WORKSPACE[i]
 * divided by the divisor, rounded half away from zero, as a JCOEF. */
void tolvan_quantize_block(const tolvan_quantizer *q, const int *workspace, JCOEF *output);

#ifdef __cplusplus
}
#endif

#endif
