// Fuzzes the host kit's EXIF orientation parser and the picture turning it
// feeds. Each input is parsed twice: as a JPEG's bytes (the marker walk),
// and as the body of an APP1 segment after "Exif\0\0" right after SOI (the
// TIFF header and directory), so every input reaches the offsets the
// parser must check. The answer must be 0 to 8, and a small 8-bit and a
// 24-bit picture turned by it must have the sides the orientation gives
// and pass JpegSave's acceptance rules.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tolvan_host.h"

namespace {

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "exif fuzzer: %s\n", what);
        std::abort();
    }
}

void check_turned(const HostVar &picture, unsigned orientation)
{
    HostVar turned = {nullptr, 0};
    require(tolvan_picture_orient(&turned, tolvan_heap_allocate, &picture, orientation) == 1, "orient refused");
    bool swapped = orientation >= 5;
    require(tolvan_picture_width(&turned) == (swapped ? 3u : 5u), "turned width");
    require(tolvan_picture_height(&turned) == (swapped ? 5u : 3u), "turned height");
    require(tolvan_picture_check(&turned) == TOLVAN_PICTURE_ACCEPTED, "turned picture refused by the rules");
    tolvan_heap_release(turned.data, turned.length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    unsigned as_jpeg = tolvan_jpeg_orientation_parse(data, size);
    require(as_jpeg <= 8, "orientation above 8 from the marker walk");
    unsigned as_segment = 0;
    if (size <= 65535 - 2 - 6) {
        std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>((size + 8) >> 8),
                                     static_cast<uint8_t>(size + 8), 'E', 'x', 'i', 'f', 0, 0};
        jpeg.insert(jpeg.end(), data, data + size);
        // The bytes copied, so a read past the segment is a read past the
        // block the sanitizer watches.
        as_segment = tolvan_jpeg_orientation_parse(jpeg.data(), jpeg.size());
        require(as_segment <= 8, "orientation above 8 from a segment");
    }
    static HostVar indexed = {nullptr, 0}, true_colour = {nullptr, 0};
    if (indexed.data == nullptr) {
        uint8_t palette[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        uint8_t indexes[15], rgb[45];
        for (int i = 0; i < 15; ++i) {
            indexes[i] = static_cast<uint8_t>(i % 4);
        }
        for (int i = 0; i < 45; ++i) {
            rgb[i] = static_cast<uint8_t>(i);
        }
        require(tolvan_picture_build_indexed(&indexed, tolvan_heap_allocate, 5, 3, palette, 4, indexes, 0) == 1,
                "build indexed");
        require(tolvan_picture_build_rgb(&true_colour, tolvan_heap_allocate, 5, 3, rgb, 0) == 1, "build rgb");
    }
    for (unsigned orientation : {as_jpeg, as_segment}) {
        check_turned(indexed, orientation);
        check_turned(true_colour, orientation);
    }
    return 0;
}
