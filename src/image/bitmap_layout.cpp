// Writing the 8-bit picture that loading hands over, and checking a picture
// that saving is given.
#include "image/bitmap_layout.h"

namespace {

// Writes the headers of an 8-bit picture into a caller's block and, in the other direction, checks
// a host's picture and reduces it to the values saving needs. Both directions move header fields a
// byte at a time, so neither the machine's byte order nor the block's alignment matters, and both
// take row sizes from bitmap_stride. The accepted result is filled only after the last rule holds,
// so it means nothing with another verdict.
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
    // Adding 3 and clearing the low two bits rounds up: 5 pixels at 24 bits make 15 bytes, stored
    // as 16.
    return (row_bytes + 3) & ~static_cast<uint64_t>(3);
}

uint64_t palette_picture_size(uint64_t width, uint64_t height)
{
    return PALETTE_PICTURE_OFF_BITS + bitmap_stride(width, PALETTE_PICTURE_BITS) * height;
}

void write_palette_picture_headers(uint8_t *block, uint32_t width, uint32_t height,
                                   uint32_t x_pels_per_meter, uint32_t y_pels_per_meter)
{
    // The narrowing and the bfSize sum are exact only if palette_picture_size fits 32 bits, which
    // the caller must check first.
    uint32_t image_size = static_cast<uint32_t>(bitmap_stride(width, PALETTE_PICTURE_BITS) * height);
    block[BF_TYPE_AT] = 'B';
    block[BF_TYPE_AT + 1] = 'M';
    put_le32(block + BF_SIZE_AT, PALETTE_PICTURE_OFF_BITS + image_size);
    put_le32(block + BF_OFF_BITS_AT, PALETTE_PICTURE_OFF_BITS);
    put_le32(block + BI_SIZE_AT, INFO_HEADER_SIZE);
    put_le32(block + BI_WIDTH_AT, width);
    put_le32(block + BI_HEIGHT_AT, height);
    put_le16(block + BI_PLANES_AT, 1);
    put_le16(block + BI_BIT_COUNT_AT, PALETTE_PICTURE_BITS);
    put_le32(block + BI_SIZE_IMAGE_AT, image_size);
    put_le32(block + BI_X_PELS_AT, x_pels_per_meter);
    put_le32(block + BI_Y_PELS_AT, y_pels_per_meter);
    put_le32(block + BI_CLR_USED_AT, PALETTE_ENTRIES);
}

BitmapVerdict accept_bitmap(const HostVar *picture, AcceptedBitmap *accepted)
{
    const uint8_t *block = static_cast<const uint8_t *>(picture->data);
    // These 54 bytes cover every header field read below, so this test must come first.
    if (block == nullptr || picture->length < FILE_HEADER_SIZE + INFO_HEADER_SIZE) {
        return BitmapVerdict::too_short;
    }
    uint32_t bits = read_le16(block + BI_BIT_COUNT_AT);
    bool has_palette = bits == PALETTE_PICTURE_BITS;
    if (block[BF_TYPE_AT] != 'B' || block[BF_TYPE_AT + 1] != 'M' ||
        read_le16(block + BI_PLANES_AT) != 1 || (!has_palette && bits != 24)) {
        return BitmapVerdict::wrong_kind;
    }
    // Held in 64 bits so that adding the header and palette sizes cannot wrap for a biSize near
    // the 32-bit limit.
    uint64_t info_size = read_le32(block + BI_SIZE_AT);
    if (FILE_HEADER_SIZE + info_size < FILE_HEADER_SIZE + INFO_HEADER_SIZE) {
        return BitmapVerdict::info_too_small;
    }
    uint64_t off_bits = read_le32(block + BF_OFF_BITS_AT);
    uint64_t palette_bytes = has_palette ? PALETTE_BYTES : 0;
    // With a 40-byte information header the least offset is 1078 for 8-bit pictures and 54 for
    // 24-bit ones, so loading's 1080 passes.
    if (off_bits < palette_bytes + info_size + FILE_HEADER_SIZE) {
        return BitmapVerdict::pixels_overlap;
    }
    uint64_t image_size = read_le32(block + BI_SIZE_IMAGE_AT);
    if (read_le32(block + BF_SIZE_AT) != off_bits + image_size) {
        return BitmapVerdict::file_size_wrong;
    }
    uint32_t width = read_le32(block + BI_WIDTH_AT);
    // Read as unsigned, so a height of -2 becomes 4294967294 rows, too many for a 32-bit image
    // size unless the width is 0.
    uint32_t height = read_le32(block + BI_HEIGHT_AT);
    uint64_t stride = bitmap_stride(width, bits);
    // stride x height can pass 64 bits; a product that large is never equal.
    uint64_t stored_size = 0;
    if (__builtin_mul_overflow(stride, static_cast<uint64_t>(height), &stored_size) ||
        stored_size != image_size) {
        return BitmapVerdict::image_size_wrong;
    }
    // The earlier rules compare header fields with each other; this one ties them to the bytes the
    // variable really holds.
    if (picture->length != off_bits + image_size) {
        return BitmapVerdict::length_wrong;
    }
    // The length is a 32-bit value, so both offsets fit 32 bits now.
    accepted->block = block;
    accepted->width = width;
    accepted->height = height;
    accepted->stride = stride;
    accepted->info_size = static_cast<uint32_t>(info_size);
    accepted->off_bits = static_cast<uint32_t>(off_bits);
    accepted->palette = has_palette ? block + FILE_HEADER_SIZE + info_size : nullptr;
    return BitmapVerdict::accepted;
}
