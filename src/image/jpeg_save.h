// The save path: a picture from the host, checked and converted row by row
// to RGB, encoded by the library into an open file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/bitmap_layout.h"
#include "image/row_conversion.h"
#include "tolvan.h"

// What a save holds between checking the picture and writing the file.
struct SavePlan {
    AcceptedBitmap bitmap;
    ColourLookup colours;  // 8-bit pictures only
    uint8_t *row_buffer;  // one row as RGB triples; null for width 0
};

// Checks the picture and readies the colour lookup and row buffer.
// Returns TOLVAN_OK, TOLVAN_SAVE_REJECTED (the picture is rejected) or
// TOLVAN_NO_MEMORY. On failure nothing is held.
uint8_t prepare_save(const HostVar *picture, SavePlan *plan);

// Encodes the planned picture into file. Returns TOLVAN_OK or, after the
// library's message, TOLVAN_SAVE_LIBRARY_FAILED. The caller closes the file.
uint8_t save_picture(FILE *file, const HostServices *host, const SavePlan *plan);

void release_save_plan(SavePlan *plan);
