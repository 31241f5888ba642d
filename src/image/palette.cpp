// Colour map to palette. Grey output gets a grey palette, as the library's
// own BMP writer gives it. CMYK output comes as the file stores it: files
// with an Adobe marker hold inverted values (255 is no ink), others hold
// plain ink amounts.
#include "image/palette.h"

namespace {

uint8_t scaled_product(unsigned a, unsigned b)
{
    return static_cast<uint8_t>((a * b + 127) / 255);
}

} // namespace

void palette_from_colormap(const jpeg_decompress_struct *cinfo, uint8_t *entries)
{
    // The quantizer makes no more colours than were asked for (256); the
    // clamp keeps the entries inside the block whatever it reports.
    int colours = cinfo->actual_number_of_colors;
    uint32_t count = colours > 0 ? static_cast<uint32_t>(colours) : 0;
    if (count > PALETTE_ENTRIES) {
        count = PALETTE_ENTRIES;
    }
    JSAMPARRAY map = cinfo->colormap;
    for (uint32_t i = 0; i < count; ++i, entries += 4) {
        uint8_t &blue = entries[0], &green = entries[1], &red = entries[2];
        switch (cinfo->out_color_components) {
        case 3:
            red = map[0][i];
            green = map[1][i];
            blue = map[2][i];
            break;
        case 4: {
            unsigned c = map[0][i], m = map[1][i], y = map[2][i], k = map[3][i];
            if (cinfo->saw_Adobe_marker) {
                red = scaled_product(c, k);
                green = scaled_product(m, k);
                blue = scaled_product(y, k);
            } else {
                red = scaled_product(255 - c, 255 - k);
                green = scaled_product(255 - m, 255 - k);
                blue = scaled_product(255 - y, 255 - k);
            }
            break;
        }
        default:
            red = green = blue = map[0][i];
            break;
        }
    }
}
