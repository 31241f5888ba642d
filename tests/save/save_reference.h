// The reference side of the save suite beyond cjpeg_of_picture: djpeg
// decoding a JPEG to full-colour pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as red, green, blue triples, top row first.
struct RgbPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// djpeg's full-colour decoding of the JPEG file at path.
RgbPixels djpeg_rgb(const std::string &path);

// The colours of an 8-bit picture block, looked up in its palette.
RgbPixels palette_picture_rgb(const uint8_t *block, size_t size);
