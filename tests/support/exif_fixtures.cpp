// EXIF segments written byte by byte, as a camera writes them.
#include "support/exif_fixtures.h"

namespace {

void put16(std::vector<uint8_t> &out, uint32_t value, bool big_endian)
{
    if (big_endian) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    } else {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
}

// Splits the value into halves and chooses only their order, leaving the bytes within each half to
// put16: 0x01020304 becomes 01 02 03 04 big-endian and 04 03 02 01 little-endian.
void put32(std::vector<uint8_t> &out, uint32_t value, bool big_endian)
{
    put16(out, big_endian ? value >> 16 : value & 0xFFFFu, big_endian);
    put16(out, big_endian ? value & 0xFFFFu : value >> 16, big_endian);
}

} // namespace

std::vector<uint8_t> exif_orientation_segment(unsigned orientation, bool big_endian)
{
    std::vector<uint8_t> tiff;
    tiff.push_back(big_endian ? 'M' : 'I');
    tiff.push_back(big_endian ? 'M' : 'I');
    put16(tiff, 42, big_endian);
    put32(tiff, 8, big_endian);  // the first directory follows the header
    // Make (ASCII, held elsewhere), Orientation (SHORT), XResolution
    // (RATIONAL, held elsewhere): the orientation is not the first entry.
    put16(tiff, 3, big_endian);
    put16(tiff, 0x010F, big_endian);
    put16(tiff, 2, big_endian);
    put32(tiff, 6, big_endian);
    // Offsets count from the TIFF header, not from the segment: 8 + 2 + 36 + 4 = 50, where the
    // Make text starts. Adding a directory entry moves both this offset and the one for
    // XResolution.
    put32(tiff, 8 + 2 + 3 * 12 + 4, big_endian);
    put16(tiff, 0x0112, big_endian);
    put16(tiff, 3, big_endian);
    put32(tiff, 1, big_endian);
    // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so it
    // is written as two put16 calls; a put32 would land it in the wrong half when big-endian.
    put16(tiff, orientation, big_endian);
    put16(tiff, 0, big_endian);
    put16(tiff, 0x011A, big_endian);
    put16(tiff, 5, big_endian);
    put32(tiff, 1, big_endian);
    put32(tiff, 8 + 2 + 3 * 12 + 4 + 6, big_endian);
    put32(tiff, 0, big_endian);  // no next directory
    // The explicit length 6 takes in the terminating null, to match the count of 6 in the Make
    // entry.
    for (char c : std::string("Maker", 6)) {
        tiff.push_back(static_cast<uint8_t>(c));
    }
    put32(tiff, 72, big_endian);
    put32(tiff, 1, big_endian);

    std::vector<uint8_t> segment = {0xFF, 0xE1};
    // The length counts itself and the Exif tag but not the marker: 2 + 6 + 64 = 72, stored as 00
    // 48. JPEG lengths are big-endian whatever order the TIFF part uses.
    size_t length = 2 + 6 + tiff.size();
    segment.push_back(static_cast<uint8_t>(length >> 8));
    segment.push_back(static_cast<uint8_t>(length));
    for (char c : std::string("Exif\0\0", 6)) {
        segment.push_back(static_cast<uint8_t>(c));
    }
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

std::vector<uint8_t> with_segment_after_soi(const std::vector<uint8_t> &jpeg, const std::vector<uint8_t> &segment)
{
    // The first two bytes are copied as SOI without a check, so jpeg must hold at least two.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

const uint8_t QUADRANT_RGB[4][3] = {{230, 20, 20}, {20, 200, 20}, {20, 20, 230}, {230, 230, 20}};

std::vector<uint8_t> quadrant_rgb(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Halves round down, so an odd middle row or column goes to the bottom or right: at
            // width 5, columns 0 and 1 are left and 2 to 4 are right.
            const uint8_t *colour = QUADRANT_RGB[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            for (int c = 0; c < 3; ++c) {
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = colour[c];
            }
        }
    }
    return rgb;
}
