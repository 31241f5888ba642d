// Counting the palette entries a picture's pixels use, row by row through
// the kit's row accessor, which checks every row against the block.
#include "colours_used.h"

#include <cstring>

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
    bool used[256];
    std::memset(used, 0, sizeof used);
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t *row = tolvan_picture_row(picture, r);
        if (row == nullptr) {
            return -1;
        }
        for (uint32_t x = 0; x < width; ++x) {
            used[row[x]] = true;
        }
    }
    int count = 0;
    for (bool entry : used) {
        count += entry ? 1 : 0;
    }
    return count;
}
