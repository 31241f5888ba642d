// The bare loops the module is measured against: the same JPEG library,
// linked straight into the benchmark, driven with the same settings as
// JpegLoad and JpegSave and nothing around them.
#pragma once

#include <cstdint>
#include <string>

// A decoded picture as the bare loop leaves it: palette indexes, top row
// first, each row padded to a multiple of 4 bytes like a picture's rows.
struct BareDecoded {
    uint8_t *pixels;  // stride x height bytes from malloc, or null
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    int colours;
    uint8_t palette[3][256];  // red, green, blue of each colour
};

// Decodes path quantized to 256 colours at scale scale_num/8 into a buffer
// of the picture's size. With kept null the buffer is dropped at the end,
// as a timed loop does; otherwise the caller frees kept->pixels. Returns
// false (after the library's message) when the file cannot be decoded.
bool bare_decode(const std::string &path, unsigned scale_num, BareDecoded *kept);

// Encodes rgb (height rows of 3 x width bytes, top row first) into path
// with the library's default settings, one row per call, as the module
// does. A quality of 0 keeps the defaults; another one sets it.
bool bare_encode(const std::string &path, const uint8_t *rgb, uint32_t width, uint32_t height,
                 int quality = 0);
