// Pictures for the suites, built byte by byte as a host would lay them
// out: a consistent BMP image unless the recipe overrides a field, so a
// case can show one layout rule at its edge.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tolvan_host.h"  // the header field offsets, TOLVAN_BMP_*_AT

struct PictureRecipe {
    uint32_t width = 4;
    uint32_t height = 2;
    uint16_t bits = 8;
    uint32_t info_size = 40;
    // Defaults: pixels right after headers (and palette); stride x height.
    std::optional<uint32_t> off_bits = std::nullopt;
    std::optional<uint32_t> size_image = std::nullopt;
    int32_t bf_size_delta = 0;
    // The block's length against bfOffBits + biSizeImage (taken mod 2^32,
    // so a wrapped sum builds the block a wrapped check would expect).
    int32_t length_delta = 0;
    uint16_t planes = 1;
    char type[2] = {'B', 'M'};
    uint32_t compression = 0;
    uint32_t clr_used = 256;
    uint32_t clr_important = 0;
    uint32_t x_pels_per_meter = 0;
    uint32_t y_pels_per_meter = 0;
    // Seeds the palette, the pixels and every byte not otherwise given
    // (padding, the gap before the pixels, the rest of a large header), so
    // none of them is zero by chance.
    uint32_t seed = 1;
};

uint64_t stride_of(uint64_t width, uint32_t bits);
std::vector<uint8_t> build_picture(const PictureRecipe &recipe);

// The recipe of a consistent picture of that size and depth, where a case
// starts before it changes a field, and its bytes.
PictureRecipe picture_recipe(uint32_t width, uint32_t height, uint16_t bits, uint32_t seed = 1);
std::vector<uint8_t> small_picture(uint32_t width, uint32_t height, uint16_t bits = 24, uint32_t seed = 1);

void put_le16(std::vector<uint8_t> &bytes, size_t at, uint16_t value);
void put_le32(std::vector<uint8_t> &bytes, size_t at, uint32_t value);
