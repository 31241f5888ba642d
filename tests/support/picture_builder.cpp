// Builds BMP picture blocks from a PictureRecipe.
#include "support/picture_builder.h"

#include "tolvan_host.h"

namespace {

// A small fixed generator, so every run builds the same pictures.
uint32_t next_pattern(uint32_t *state)
{
    *state = *state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after very few steps.
    // From state 0 the first result is 60.
    return *state >> 24;
}

} // namespace

uint64_t stride_of(uint64_t width, uint32_t bits)
{
    return tolvan_bmp_stride(width, bits);
}

void put_le16(std::vector<uint8_t> &bytes, size_t at, uint16_t value)
{
    // The checked access is on the last byte to be written, then steps back to the first, so a
    // field that would overrun the vector throws before anything is stored: in 54 bytes, at 53
    // throws.
    tolvan_put_le16(&bytes.at(at + 1) - 1, value);
}

void put_le32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    tolvan_put_le32(&bytes.at(at + 3) - 3, value);
}

PictureRecipe picture_recipe(uint32_t width, uint32_t height, uint16_t bits, uint32_t seed)
{
    PictureRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bits = bits;
    recipe.seed = seed;
    return recipe;
}

std::vector<uint8_t> small_picture(uint32_t width, uint32_t height, uint16_t bits, uint32_t seed)
{
    return build_picture(picture_recipe(width, height, bits, seed));
}

std::vector<uint8_t> build_picture(const PictureRecipe &recipe)
{
    uint32_t palette_bytes = recipe.bits == 8 ? TOLVAN_BMP_PALETTE_SIZE : 0;
    // Without an override the pixels follow the headers and palette directly: an info_size of 40
    // at 24 bits gives 54.
    uint32_t off_bits = recipe.off_bits.value_or(14 + recipe.info_size + palette_bytes);
    uint32_t size_image = recipe.size_image.value_or(
        static_cast<uint32_t>(stride_of(recipe.width, recipe.bits) * recipe.height));
    uint32_t stated = off_bits + size_image;  // wraps on purpose, as a 32-bit host would
    // A negative delta works through unsigned wrap: -1 adds 0xFFFFFFFF and leaves one byte less.
    // The stated file size takes its own delta from the same base, so the two can be made to
    // disagree.
    uint32_t length = stated + static_cast<uint32_t>(recipe.length_delta);

    // Headers are written into at least 54 bytes, then cut to the length.
    std::vector<uint8_t> bytes(length < 54 ? 54 : length);
    uint32_t state = recipe.seed;
    for (uint8_t &b : bytes) {
        // The whole buffer is filled before the headers go over it, so palette, pixels and any gap
        // get seeded bytes. Setting the low bit keeps each of them nonzero.
        b = static_cast<uint8_t>(next_pattern(&state) | 1);
    }
    bytes[TOLVAN_BMP_TYPE_AT] = static_cast<uint8_t>(recipe.type[0]);
    bytes[TOLVAN_BMP_TYPE_AT + 1] = static_cast<uint8_t>(recipe.type[1]);
    put_le32(bytes, TOLVAN_BMP_FILE_SIZE_AT, stated + static_cast<uint32_t>(recipe.bf_size_delta));
    put_le32(bytes, 6, 0);  // bfReserved1 and 2
    put_le32(bytes, TOLVAN_BMP_OFF_BITS_AT, off_bits);
    put_le32(bytes, TOLVAN_BMP_INFO_SIZE_AT, recipe.info_size);
    put_le32(bytes, TOLVAN_BMP_WIDTH_AT, recipe.width);
    put_le32(bytes, TOLVAN_BMP_HEIGHT_AT, recipe.height);
    put_le16(bytes, TOLVAN_BMP_PLANES_AT, recipe.planes);
    put_le16(bytes, TOLVAN_BMP_BIT_COUNT_AT, recipe.bits);
    put_le32(bytes, TOLVAN_BMP_COMPRESSION_AT, recipe.compression);
    put_le32(bytes, TOLVAN_BMP_SIZE_IMAGE_AT, size_image);
    put_le32(bytes, TOLVAN_BMP_X_PELS_AT, recipe.x_pels_per_meter);
    put_le32(bytes, TOLVAN_BMP_Y_PELS_AT, recipe.y_pels_per_meter);
    put_le32(bytes, TOLVAN_BMP_CLR_USED_AT, recipe.clr_used);
    put_le32(bytes, TOLVAN_BMP_CLR_IMPORTANT_AT, recipe.clr_important);
    // Shortens only blocks below 54 bytes: a length of 20 keeps the first 20 header bytes.
    bytes.resize(length);
    return bytes;
}
