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

void palette_from_colormap(const jpeg_decompress_struct *cinfo, PaletteColours *palette)
{
    int count = cinfo->actual_number_of_colors;
    if (count > static_cast<int>(PALETTE_ENTRIES)) {
        count = PALETTE_ENTRIES;
    }
    palette->count = count > 0 ? static_cast<uint32_t>(count) : 0;
    JSAMPARRAY map = cinfo->colormap;
    for (uint32_t i = 0; i < palette->count; ++i) {
        switch (cinfo->out_color_components) {
        case 3:
            palette->red[i] = map[0][i];
            palette->green[i] = map[1][i];
            palette->blue[i] = map[2][i];
            break;
        case 4: {
            unsigned c = map[0][i], m = map[1][i], y = map[2][i], k = map[3][i];
            if (cinfo->saw_Adobe_marker) {
                palette->red[i] = scaled_product(c, k);
                palette->green[i] = scaled_product(m, k);
                palette->blue[i] = scaled_product(y, k);
            } else {
                palette->red[i] = scaled_product(255 - c, 255 - k);
                palette->green[i] = scaled_product(255 - m, 255 - k);
                palette->blue[i] = scaled_product(255 - y, 255 - k);
            }
            break;
        }
        default:
            palette->red[i] = palette->green[i] = palette->blue[i] = map[0][i];
            break;
        }
    }
}
