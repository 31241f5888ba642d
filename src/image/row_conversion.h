// Turning one stored picture row into the red-green-blue row the encoder
// is given: palette indexes looked up, or 24-bit blue-green-red reordered.
#pragma once

#include <cstdint>

#include "image/bitmap_layout.h"

// A palette's colours, apart and as words holding red, green, blue, 0 in
// memory order.
struct ColourLookup {
    uint8_t red[PALETTE_ENTRIES];
    uint8_t green[PALETTE_ENTRIES];
    uint8_t blue[PALETTE_ENTRIES];
    uint32_t rgb_words[PALETTE_ENTRIES];
};

// Fills lookup from 256 palette entries (blue, green, red, unused each).
void colour_lookup_from_palette(const uint8_t *palette, ColourLookup *lookup);

// Converts width pixels of a stored row into rgb (3 x width bytes).
void convert_palette_row(const ColourLookup *lookup, const uint8_t *source, uint32_t width,
                         uint8_t *rgb);
void convert_bgr_row(const uint8_t *source, uint32_t width, uint8_t *rgb);
