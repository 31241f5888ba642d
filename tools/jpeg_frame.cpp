// Walking a JPEG file's marker segments up to the frame header. Only the
// segment lengths are trusted, each read with its bounds checked against
// the end of the file; nothing here decodes.
#include "jpeg_frame.h"

#include <cstdio>

namespace {

bool is_frame_marker(int marker)
{
    // SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool has_no_length(int marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);  // TEM, RSTn, SOI
}

bool read_be16(FILE *file, uint32_t *value)
{
    int high = std::fgetc(file);
    int low = std::fgetc(file);
    if (high == EOF || low == EOF) {
        return false;
    }
    *value = (static_cast<uint32_t>(high) << 8) | static_cast<uint32_t>(low);
    return true;
}

bool find_frame(FILE *file, uint32_t *width, uint32_t *height)
{
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) {
        return false;
    }
    for (;;) {
        int marker = std::fgetc(file);
        if (marker != 0xFF) {
            return false;  // not at a marker: leave damaged files to the decoder
        }
        while (marker == 0xFF) {
            marker = std::fgetc(file);  // fill bytes
        }
        if (marker == EOF || marker == 0xD9 || marker == 0xDA) {
            return false;  // end of image or start of scan before any frame
        }
        if (has_no_length(marker)) {
            continue;
        }
        uint32_t length = 0;
        if (!read_be16(file, &length) || length < 2) {
            return false;
        }
        if (is_frame_marker(marker)) {
            uint32_t stored_height = 0;
            uint32_t stored_width = 0;
            if (std::fgetc(file) == EOF || !read_be16(file, &stored_height) ||
                !read_be16(file, &stored_width) || stored_width == 0 || stored_height == 0) {
                return false;
            }
            *width = stored_width;
            *height = stored_height;
            return true;
        }
        if (std::fseek(file, static_cast<long>(length) - 2, SEEK_CUR) != 0) {
            return false;
        }
    }
}

uint64_t scaled(uint64_t size, uint64_t n)
{
    return (size * n + 7) / 8;
}

} // namespace

bool read_jpeg_frame_size(const std::string &path, uint32_t *width, uint32_t *height)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bool found = find_frame(file, width, height);
    std::fclose(file);
    return found;
}

uint32_t scale_eighths(uint32_t stored_width, uint32_t stored_height,
                       uint32_t decoded_width, uint32_t decoded_height)
{
    for (uint32_t n = 16; n >= 1; --n) {
        if (scaled(stored_width, n) == decoded_width && scaled(stored_height, n) == decoded_height) {
            return n;
        }
    }
    return 0;
}
