// What a JPEG file claims about its picture, read the way the library's
// marker reader walks the file up to the first scan, and the size the
// module's fit makes of it. The load target uses it to pass over files
// that claim far more pixels than a fuzz input should cost, and to check
// the size of every picture the module hands over.
#pragma once

#include <cstddef>
#include <cstdint>

struct FrameClaim {
    // A frame header and then a scan header were found, or the file ends
    // after a frame header, where the library makes up the missing bytes
    // and may still decode.
    bool decodable;
    uint32_t width;  // from the frame header
    uint32_t height;
    // The DCT block size the first scan implies; when the scan header is
    // cut off it is not known, and 1 (the largest enlargement) stands in.
    uint32_t block_size;
    bool block_size_known;
};

FrameClaim read_frame_claim(const uint8_t *file, size_t size);

struct FittedSize {
    uint64_t width;
    uint64_t height;
};

// The picture size for limits max_width x max_height (0: none): the first
// scale n/block_size, n from 16 down to 1, whose size fits the limits and
// the picture's 32-bit size fields, else n = 1; 1:1 when both limits are 0.
FittedSize fitted_size(const FrameClaim &claim, uint32_t max_width, uint32_t max_height);

// The most pixels a fuzz input's picture may have before the targets pass
// it over: 4 megapixels, or TOLVAN_FUZZ_MAX_PIXELS when set (a campaign
// sets it lower to run more inputs in its time).
uint64_t fuzz_max_pixels();
