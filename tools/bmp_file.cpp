// BMP header reading for the report lines, and the one repair a careful
// host makes before saving: a biSizeImage of 0, which the format allows for
// uncompressed pictures, written in from the picture's own size. Every
// offset is checked against the block; sums and products are 64-bit.
#include "bmp_file.h"

#include <cstring>

namespace {

// Reads the fixed fields of a BMP header byte by byte, and on that basis counts the palette
// entries in use or fills in a missing image size. Both operations go through read_bmp_facts
// first, which makes sure the 54 header bytes are there, so their own header reads need no further
// length check. Both take the distance between rows from stride_of. Only fill_in_image_size writes
// to the block, and it does so in place after its last check.
constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t HEADERS_BYTES = 54;  // file header and the smallest information header
constexpr uint32_t PALETTE_BYTES = 256 * 4;

uint32_t le16_at(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t le32_at(const uint8_t *p)
{
    // Built from single bytes, so neither alignment nor the host's byte order matters: 36 00 00 00
    // in hex gives 54.
    return le16_at(p) | (le16_at(p + 2) << 16);
}

void put_le32(uint8_t *p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t stride_of(uint64_t width, uint32_t bits_per_pixel)
{
    // Rows are padded to a multiple of 4 bytes. Five pixels of 24 bits take 15 bytes, and (15 + 3)
    // / 4 * 4 gives 16.
    return (width * (bits_per_pixel / 8) + 3) / 4 * 4;
}

} // namespace

bool read_bmp_facts(const HostVar *picture, BmpFacts *facts)
{
    const uint8_t *block = static_cast<const uint8_t *>(picture->data);
    // The length test stands before the signature test, so the two letters are read only from a
    // block that has them. On false, facts is left untouched.
    if (block == nullptr || picture->length < HEADERS_BYTES || block[0] != 'B' || block[1] != 'M') {
        return false;
    }
    facts->width = le32_at(block + 18);
    // The cast turns the stored bits into a signed height: FFFFFFFF in hex becomes -1, a top-down
    // picture of one row.
    facts->height = static_cast<int32_t>(le32_at(block + 22));
    facts->bits_per_pixel = le16_at(block + 28);
    facts->compression = le32_at(block + 30);
    facts->image_size = le32_at(block + 34);
    return true;
}

int count_colours_used(const HostVar *picture)
{
    BmpFacts facts;
    if (!read_bmp_facts(picture, &facts) || facts.bits_per_pixel != 8 || facts.height < 0) {
        return -1;
    }
    const uint8_t *block = static_cast<const uint8_t *>(picture->data);
    uint64_t off_bits = le32_at(block + 10);
    uint64_t stride = stride_of(facts.width, 8);
    uint64_t rows = static_cast<uint64_t>(facts.height);
    // Covers the last row with its padding, so the loops below need no check of their own. For 8
    // bits the stride is at most 2^32 and rows stay below 2^31, so the sum fits in 64 bits.
    if (off_bits + stride * rows > picture->length) {
        return -1;
    }
    bool used[256];
    std::memset(used, 0, sizeof used);
    for (uint64_t r = 0; r < rows; ++r) {
        const uint8_t *row = block + off_bits + r * stride;
        for (uint32_t x = 0; x < facts.width; ++x) {
            // A pixel is one byte, so it cannot index past the 256 entries.
            used[row[x]] = true;
        }
    }
    int count = 0;
    for (bool entry : used) {
        count += entry ? 1 : 0;
    }
    return count;
}

uint32_t fill_in_image_size(HostVar *picture)
{
    BmpFacts facts;
    if (!read_bmp_facts(picture, &facts) || facts.image_size != 0 || facts.compression != 0 ||
        facts.height <= 0 || (facts.bits_per_pixel != 8 && facts.bits_per_pixel != 24)) {
        return 0;
    }
    uint8_t *block = static_cast<uint8_t *>(picture->data);
    uint64_t file_size = le32_at(block + 2);
    uint64_t off_bits = le32_at(block + 10);
    uint64_t info_size = le32_at(block + 14);
    uint64_t palette = facts.bits_per_pixel == 8 ? PALETTE_BYTES : 0;
    // The pixels must begin after both headers and any palette: at 54 or later for 24 bits with a
    // 40-byte information header, at 1078 or later for 8 bits.
    if (le16_at(block + 26) != 1 || info_size < 40 || off_bits < FILE_HEADER_BYTES + info_size + palette) {
        return 0;
    }
    uint64_t image_size = stride_of(facts.width, facts.bits_per_pixel) * static_cast<uint64_t>(facts.height);
    // The rows must end exactly at the block's end, and the header's own file size must agree. A 2
    // x 2 picture of 24 bits has a stride of 8 and 16 bytes of rows, so with an offset of 54 both
    // lengths must be 70.
    if (image_size == 0 || off_bits + image_size != picture->length || file_size != picture->length) {
        return 0;
    }
    put_le32(block + 34, static_cast<uint32_t>(image_size));
    return static_cast<uint32_t>(image_size);
}
