// Counting the palette entries a picture's pixels use, row by row through
// the kit's row accessor, which checks every row against the block. A
// dithered photo uses all 256 entries somewhere in a few dozen rows, but a
// sky at its top may use few of them: the rows are taken in passes spread
// over the whole picture (every 64th row, then the rows after those, ...)
// and the count stops once all 256 are seen, rather than reading every
// pixel of a large picture.
#include "colours_used.h"

#include <cstring>

namespace {

int entries_used(const bool (&used)[256])
{
    int count = 0;
    for (bool entry : used) {
        count += entry ? 1 : 0;
    }
    return count;
}

} // namespace

int count_colours_used(const HostVar *picture)
{
    if (tolvan_picture_palette(picture) == nullptr) {
        return -1;
    }
    uint32_t width = tolvan_picture_width(picture);
    uint32_t height = tolvan_picture_height(picture);
    if (height > INT32_MAX) {
        return -1;  // a top-down picture
    }
    // The count may stop early: the stored row farthest from row 0 is
    // checked first, so every row between the two lies inside the block.
    if (height != 0 && tolvan_picture_row(picture, height - 1) == nullptr) {
        return -1;
    }
    bool used[256];
    std::memset(used, 0, sizeof used);
    const uint32_t spacing = 64;
    for (uint32_t first = 0; first < spacing && first < height; ++first) {
        for (uint32_t r = first; r < height; r += spacing) {
            const uint8_t *row = tolvan_picture_row(picture, r);
            if (row == nullptr) {
                return -1;
            }
            for (uint32_t x = 0; x < width; ++x) {
                used[row[x]] = true;
            }
        }
        if (entries_used(used) == 256) {
            return 256;
        }
    }
    return entries_used(used);
}
