// Making a fuzz input's picture block consistent: the save targets rewrite
// the header's sizes from its own width, height and bits so that most
// inputs reach the encoder instead of the acceptance rules.
#pragma once

#include <cstdint>
#include <vector>

// Bytes in one row of a BMP picture of this width and bit count.
uint64_t bmp_stride(uint64_t width, uint32_t bits);

// Rewrites bfSize and biSizeImage from the header's own width, height and
// bits, and gives the length they then call for. False when the header
// cannot be made consistent or the picture is too large for a fuzz input
// (a few megapixels).
bool make_sizes_agree(std::vector<uint8_t> &block);
