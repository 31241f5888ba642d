// What this host reads from and mends in BMP file images: the facts its
// report lines give, and the biSizeImage field many writers leave 0.
#pragma once

#include <cstdint>

#include "tolvan.h"

struct BmpFacts {
    uint32_t width;
    int32_t height;         // negative for a top-down picture
    uint32_t bits_per_pixel;
    uint32_t compression;   // biCompression; 0 is uncompressed
    uint32_t image_size;    // biSizeImage
};

// Reads the header fields; false when the block is too short or not "BM".
bool read_bmp_facts(const HostVar *picture, BmpFacts *facts);

// The number of distinct palette entries the pixels of an 8-bit picture
// use; -1 when the picture is not an 8-bit one wholly inside its block.
int count_colours_used(const HostVar *picture);

// When biSizeImage is 0 and the picture is otherwise a consistent
// uncompressed bottom-up 8-bit (256-entry palette) or 24-bit picture that
// ends exactly where its rows do, stores stride x height there and returns
// that value; otherwise changes nothing and returns 0.
uint32_t fill_in_image_size(HostVar *picture);
