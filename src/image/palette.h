// The palette of a loaded picture, made from the colour map the library's
// quantizer built.
#pragma once

#include "image/bitmap_layout.h"
#include "image/jpeg_library.h"

// Writes the decompressor's colour map (valid after jpeg_start_decompress
// with quantize_colors set) as palette entries of blue, green, red, 0 into
// the zeroed entries of a picture; entries past the map's colours stay
// zero. Only the colour map rows that exist are read: one or two
// components give a grey palette from the first, three are red, green and
// blue, four are CMYK turned into RGB.
void palette_from_colormap(const jpeg_decompress_struct *cinfo, uint8_t *entries);
