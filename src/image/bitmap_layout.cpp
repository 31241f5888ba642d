// Writing the 8-bit picture that loading hands over, and checking a picture
// that saving is given.
#include "image/bitmap_layout.h"

namespace {

void put_le16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

uint16_t read_le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t read_le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t bitmap_stride(uint64_t width, uint32_t bits_per_pixel)
{
    uint64_t row_bytes = width * (bits_per_pixel / 8);
    return (row_bytes + 3) & ~static_cast<uint64_t>(3);
}

uint64_t palette_picture_size(uint64_t width, uint64_t height)
{
    return PALETTE_PICTURE_OFF_BITS + bitmap_stride(width, 8) * height;
}

void write_palette_picture_headers(uint8_t *block, uint32_t width, uint32_t height,
                                   uint32_t x_pels_per_meter, uint32_t y_pels_per_meter,
                                   const PaletteColours &palette)
{
    uint32_t image_size = static_cast<uint32_t>(bitmap_stride(width, 8) * height);
    block[0] = 'B';
    block[1] = 'M';
    put_le32(block + 2, PALETTE_PICTURE_OFF_BITS + image_size);  // bfSize
    put_le32(block + 10, PALETTE_PICTURE_OFF_BITS);              // bfOffBits
    put_le32(block + 14, INFO_HEADER_SIZE);                      // biSize
    put_le32(block + 18, width);                                 // biWidth
    put_le32(block + 22, height);                                // biHeight
    put_le16(block + 26, 1);                                     // biPlanes
    put_le16(block + 28, 8);                                     // biBitCount
    put_le32(block + 34, image_size);                            // biSizeImage
    put_le32(block + 38, x_pels_per_meter);                      // biXPelsPerMeter
    put_le32(block + 42, y_pels_per_meter);                      // biYPelsPerMeter
    put_le32(block + 46, PALETTE_ENTRIES);                       // biClrUsed
    uint8_t *entry = block + FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    for (uint32_t i = 0; i < palette.count && i < PALETTE_ENTRIES; ++i, entry += 4) {
        entry[0] = palette.blue[i];
        entry[1] = palette.green[i];
        entry[2] = palette.red[i];
    }
}

BitmapVerdict accept_bitmap(const HostVar *picture, AcceptedBitmap *accepted)
{
    const uint8_t *block = static_cast<const uint8_t *>(picture->data);
    if (block == nullptr || picture->length < FILE_HEADER_SIZE + INFO_HEADER_SIZE) {
        return BitmapVerdict::too_short;
    }
    uint32_t bits = read_le16(block + 28);
    if (block[0] != 'B' || block[1] != 'M' || read_le16(block + 26) != 1 ||
        (bits != 8 && bits != 24)) {
        return BitmapVerdict::wrong_kind;
    }
    uint64_t info_size = read_le32(block + 14);
    if (FILE_HEADER_SIZE + info_size < FILE_HEADER_SIZE + INFO_HEADER_SIZE) {
        return BitmapVerdict::info_too_small;
    }
    uint64_t off_bits = read_le32(block + 10);
    uint64_t palette_bytes = bits == 8 ? PALETTE_BYTES : 0;
    if (off_bits < palette_bytes + info_size + FILE_HEADER_SIZE) {
        return BitmapVerdict::pixels_overlap;
    }
    uint64_t image_size = read_le32(block + 34);
    if (read_le32(block + 2) != off_bits + image_size) {
        return BitmapVerdict::file_size_wrong;
    }
    uint32_t width = read_le32(block + 18);
    uint32_t height = read_le32(block + 22);
    uint64_t stride = bitmap_stride(width, bits);
    // stride x height can pass 64 bits; a product that large is never equal.
    uint64_t stored_size = 0;
    if (__builtin_mul_overflow(stride, static_cast<uint64_t>(height), &stored_size) ||
        stored_size != image_size) {
        return BitmapVerdict::image_size_wrong;
    }
    if (picture->length != off_bits + image_size) {
        return BitmapVerdict::length_wrong;
    }
    // The length is a 32-bit value, so both offsets fit 32 bits now.
    accepted->block = block;
    accepted->width = width;
    accepted->height = height;
    accepted->bits_per_pixel = bits;
    accepted->stride = stride;
    accepted->info_size = static_cast<uint32_t>(info_size);
    accepted->off_bits = static_cast<uint32_t>(off_bits);
    accepted->palette = bits == 8 ? block + FILE_HEADER_SIZE + info_size : nullptr;
    return BitmapVerdict::accepted;
}
