// Choosing the scale n/B (B the file's block size, 8 for ordinary JPEGs)
// at which a JPEG is decoded so that it fits the host's limits.
#pragma once

#include <cstdint>

#include "image/jpeg_library.h"

// Called after jpeg_read_header. When either limit is non-zero, tries
// scale_num = 16, 15, ..., 1 (scale_denom stays the library's default, the
// file's block size) and keeps the first whose output size fits both
// limits (a limit of 0 means none) and whose picture fits the 32-bit size
// fields; if none fits, the smallest scale stays. Both limits are read
// afresh every round. Leaves the library's output dimensions computed for
// the chosen scale.
void choose_fit_scale(jpeg_decompress_struct *cinfo, const uint32_t *max_width,
                      const uint32_t *max_height);
