// Photo-like test pictures: smooth gradients, a textured ground and sensor
// noise, generated deterministically so every run measures the same
// pixels, and the picture forms the benchmark moves between.
#pragma once

#include <cstdint>
#include <vector>

// A picture as RGB triples, top row first, rows 3 x width bytes.
struct RgbPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The same pixels for the same size on every run; pictures of different
// sizes show the same scene.
RgbPicture make_photo(uint32_t width, uint32_t height);

// A picture of width x height cut from photo at the photo's own scale:
// its centre where the photo is larger, and past the photo's edges its
// mirror image (the photo, flipped, beside itself) where it is smaller, so
// that every pixel has the detail of the photo's own.
RgbPicture photo_piece(const RgbPicture &photo, uint32_t width, uint32_t height);

// A complete 24-bit bottom-up BMP file image of the picture, as a host
// holds it in memory.
std::vector<uint8_t> bmp24_from_rgb(const RgbPicture &picture);

// The RGB rows a BMP file image (8 or 24 bits, bottom-up) stands for:
// what a bare encoder is fed. Empty when the image is not one of those.
RgbPicture rgb_from_bmp(const std::vector<uint8_t> &bmp);
