// The fit loop: the largest scale n/B, n from 16 down to 1 over the file's
// block size B (8 for ordinary JPEGs: 2x down to 1/8), at which the picture
// fits the host's limits. Enlarging a big file could make a picture
// whose size does not fit the layout's 32-bit fields; such scales are
// passed over as not fitting.
#include "image/fit.h"

#include "image/bitmap_layout.h"

namespace {

constexpr unsigned LARGEST_SCALE_NUM = 16;

// The limits live in the host's memory, which the host may change during
// the call (another thread, or the host's own allocate); a volatile read
// takes the value as it is at each step instead of a copy the compiler
// kept from the first read.
uint32_t read_limit(const uint32_t *limit)
{
    return *static_cast<const volatile uint32_t *>(limit);
}

bool representable(const jpeg_decompress_struct *cinfo)
{
    return palette_picture_size(cinfo->output_width, cinfo->output_height) <= UINT32_MAX;
}

} // namespace

void choose_fit_scale(jpeg_decompress_struct *cinfo, const uint32_t *max_width,
                      const uint32_t *max_height)
{
    if (read_limit(max_width) == 0 && read_limit(max_height) == 0) {
        return;
    }
    for (unsigned n = LARGEST_SCALE_NUM; n >= 1; --n) {
        cinfo->scale_num = n;
        jpeg_core_output_dimensions(cinfo);
        uint32_t width_limit = read_limit(max_width);
        uint32_t height_limit = read_limit(max_height);
        bool fits = (width_limit == 0 || cinfo->output_width <= width_limit) &&
                    (height_limit == 0 || cinfo->output_height <= height_limit);
        if (fits && representable(cinfo)) {
            return;
        }
    }
}
