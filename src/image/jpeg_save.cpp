// Encoding a host picture as a baseline JPEG with the library's defaults.
// Rows go to the encoder top first; palette pictures are looked up, and
// 24-bit rows turned from blue-green-red into red-green-blue, one row at a
// time in a small buffer, so the host's picture is only read.
#include "image/jpeg_save.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "image/jpeg_library.h"
#include "image/message_bridge.h"
#include "image/row_conversion.h"

namespace {

// The library refuses wider pictures, so no row buffer needs more pixels.
constexpr uint32_t LIBRARY_MAX_WIDTH = JPEG_MAX_DIMENSION;

void convert_row(const SavePlan *plan, const uint8_t *source, uint8_t *rgb)
{
    uint32_t width = plan->bitmap.width;
    if (plan->bitmap.palette != nullptr) {
        convert_palette_row(&plan->colours, source, width, rgb);
    } else {
        convert_bgr_row(source, width, rgb);
    }
}

// Encodes every row of the planned picture; a library failure jumps to the
// caller's recovery point.
void encode_picture(jpeg_compress_struct *cinfo, FILE *file, const SavePlan *plan)
{
    const AcceptedBitmap &bitmap = plan->bitmap;
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = bitmap.width;
    cinfo->image_height = bitmap.height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint8_t *source = bitmap_row(bitmap.block, bitmap.off_bits, bitmap.stride,
                                           bitmap.height, cinfo->next_scanline);
        convert_row(plan, source, plan->row_buffer);
        JSAMPROW row = plan->row_buffer;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
}

} // namespace

uint8_t prepare_save(const HostVar *picture, SavePlan *plan)
{
    if (accept_bitmap(picture, &plan->bitmap) != BitmapVerdict::accepted) {
        return TOLVAN_SAVE_REJECTED;
    }
    if (plan->bitmap.palette != nullptr) {
        colour_lookup_from_palette(plan->bitmap.palette, &plan->colours);
    }
    uint32_t pixels = plan->bitmap.width < LIBRARY_MAX_WIDTH ? plan->bitmap.width : LIBRARY_MAX_WIDTH;
    plan->row_buffer = nullptr;
    if (pixels > 0) {
        plan->row_buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(pixels) * 3));
        if (plan->row_buffer == nullptr) {
            return TOLVAN_NO_MEMORY;
        }
    }
    return TOLVAN_OK;
}

void release_save_plan(SavePlan *plan)
{
    std::free(plan->row_buffer);
    plan->row_buffer = nullptr;
}

uint8_t save_picture(FILE *file, const HostServices *host, const SavePlan *plan)
{
    jpeg_compress_struct cinfo;
    LibraryErrorRecord errors;
    uint8_t result;

    // The recovery point as load_picture has it, written in each: setjmp
    // must stand in the function whose frame the library jumps back to.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = message_bridge_install(&errors, host);
    if (setjmp(errors.recovery) != 0) {
        result = TOLVAN_SAVE_LIBRARY_FAILED;
    } else {
        encode_picture(&cinfo, file, plan);
        result = TOLVAN_OK;
    }
    jpeg_destroy_compress(&cinfo);
    return result;
}
