// The picture layout shared by loading and saving: one block holding a
// complete BMP file image (file header, information header, palette, pixel
// rows stored bottom-up), all fields little-endian.
#pragma once

#include <cstdint>

#include "tolvan.h"

constexpr uint32_t FILE_HEADER_SIZE = 14;
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t PALETTE_ENTRIES = 256;
constexpr uint32_t PALETTE_BYTES = PALETTE_ENTRIES * 4;
// Where loading puts the pixel rows: headers, palette, two zero bytes.
constexpr uint32_t PALETTE_PICTURE_OFF_BITS = 1080;
// Pictures of this depth carry a palette; the only other depth is 24.
constexpr uint32_t PALETTE_PICTURE_BITS = 8;

// Where each header field stands in the block; 32 bits unless marked. The
// host kit names the same fields for hosts; the module keeps its own so the
// kit's rule check and the module's acceptance stay independent.
constexpr uint32_t BF_TYPE_AT = 0;           // "BM"
constexpr uint32_t BF_SIZE_AT = 2;           // bfSize: the whole file image
constexpr uint32_t BF_OFF_BITS_AT = 10;      // bfOffBits: where the pixel rows start
constexpr uint32_t BI_SIZE_AT = 14;          // biSize: the information header's size
constexpr uint32_t BI_WIDTH_AT = 18;         // biWidth
constexpr uint32_t BI_HEIGHT_AT = 22;        // biHeight: rows stored bottom-up
constexpr uint32_t BI_PLANES_AT = 26;        // biPlanes, 16 bits
constexpr uint32_t BI_BIT_COUNT_AT = 28;     // biBitCount, 16 bits
constexpr uint32_t BI_SIZE_IMAGE_AT = 34;    // biSizeImage: stride x height
constexpr uint32_t BI_X_PELS_AT = 38;        // biXPelsPerMeter
constexpr uint32_t BI_Y_PELS_AT = 42;        // biYPelsPerMeter
constexpr uint32_t BI_CLR_USED_AT = 46;      // biClrUsed

// Bytes per stored row: the row's pixel bytes rounded up to a multiple of 4.
uint64_t bitmap_stride(uint64_t width, uint32_t bits_per_pixel);

// Total size of an 8-bit picture as loading writes it; may exceed 32 bits,
// in which case the picture cannot be represented.
uint64_t palette_picture_size(uint64_t width, uint64_t height);

// Writes the headers of an 8-bit picture into a zeroed block of
// palette_picture_size(width, height) bytes; the palette entries follow
// them at palette_picture_entries(block).
void write_palette_picture_headers(uint8_t *block, uint32_t width, uint32_t height,
                                   uint32_t x_pels_per_meter, uint32_t y_pels_per_meter);

inline uint8_t *palette_picture_entries(uint8_t *block)
{
    return block + FILE_HEADER_SIZE + INFO_HEADER_SIZE;
}

// Start of image row r, counted from the top, in a picture whose rows are
// stored bottom-up.
inline uint8_t *bitmap_row(uint8_t *block, uint32_t off_bits, uint64_t stride, uint32_t height,
                           uint32_t r)
{
    return block + off_bits + static_cast<uint64_t>(height - 1 - r) * stride;
}
inline const uint8_t *bitmap_row(const uint8_t *block, uint32_t off_bits, uint64_t stride,
                                 uint32_t height, uint32_t r)
{
    return block + off_bits + static_cast<uint64_t>(height - 1 - r) * stride;
}

// What saving needs to know of a picture that passed the acceptance rules.
struct AcceptedBitmap {
    const uint8_t *block;
    uint32_t width;
    uint32_t height;
    uint64_t stride;          // may pass 32 bits when the height is 0
    uint32_t info_size;       // biSize
    uint32_t off_bits;        // bfOffBits
    const uint8_t *palette;   // 256 entries for 8-bit pictures, null for 24-bit ones
};

// The reasons a picture is rejected, one for each acceptance rule, in the
// order the rules are applied.
enum class BitmapVerdict {
    accepted,
    too_short,        // no block, or shorter than both headers
    wrong_kind,       // not "BM", planes not 1, or not 8 or 24 bits
    info_too_small,   // biSize below 40
    pixels_overlap,   // bfOffBits leaves no room for headers and palette
    file_size_wrong,  // bfSize is not bfOffBits + biSizeImage
    image_size_wrong, // biSizeImage is not stride x biHeight
    length_wrong,     // the variable's length is not bfOffBits + biSizeImage
};

// Applies the acceptance rules in order; all arithmetic exact, so an
// accepted picture lies wholly inside its block.
BitmapVerdict accept_bitmap(const HostVar *picture, AcceptedBitmap *accepted);

uint16_t read_le16(const uint8_t *p);
uint32_t read_le32(const uint8_t *p);
