// Decoding a JPEG into the host's picture block. The library writes each
// decoded row straight into its bottom-up place in the block through a row
// table, and is asked for all remaining rows at once, so the picture is
// never copied.
#include "image/jpeg_load.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "host/message_bridge.h"
#include "image/bitmap_layout.h"
#include "image/fit.h"
#include "image/jpeg_library.h"
#include "image/palette.h"
#include "image/scan_limit.h"

namespace {

// JFIF densities are stored into the picture times 100, whatever the unit.
constexpr uint32_t DENSITY_FACTOR = 100;

// The input is closed before the host is called back with release, on
// every path, so a host may do what it likes with the file from inside its
// release (on Windows, even delete it). The library object is destroyed
// first; it no longer reads the file.
void close_input(FILE *volatile *file)
{
    if (*file != nullptr) {
        std::fclose(*file);
        *file = nullptr;
    }
}

void hand_over(const HostServices *host, HostVar *picture, uint8_t *block, uint32_t size)
{
    if (picture->data != nullptr && picture->length != 0) {
        host->release(picture->data, picture->length);
    }
    picture->data = block;
    picture->length = size;
}

} // namespace

uint8_t load_picture(FILE *input, const HostServices *host, HostVar *picture,
                     const uint32_t *max_width, const uint32_t *max_height)
{
    jpeg_decompress_struct cinfo;
    LibraryErrorRecord errors;
    jpeg_progress_mgr scan_watch;
    // Read on the recovery path, so kept out of registers across setjmp.
    uint8_t *volatile block = nullptr;
    volatile uint32_t block_size = 0;
    JSAMPROW *volatile rows = nullptr;
    FILE *volatile file = input;

    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = message_bridge_install(&errors, host);
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_decompress(&cinfo);
        close_input(&file);
        if (block != nullptr) {
            host->release(block, block_size);
        }
        std::free(rows);
        return TOLVAN_LOAD_LIBRARY_FAILED;
    }

    jpeg_create_decompress(&cinfo);
    scan_limit_install(&cinfo, &scan_watch);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 256;
    choose_fit_scale(&cinfo, max_width, max_height);
    jpeg_start_decompress(&cinfo);

    uint32_t width = cinfo.output_width;
    uint32_t height = cinfo.output_height;
    uint64_t total = palette_picture_size(width, height);
    if (total > UINT32_MAX) {
        // The fit never chooses such a scale; refuse rather than wrap.
        jpeg_destroy_decompress(&cinfo);
        close_input(&file);
        return TOLVAN_NO_MEMORY;
    }
    uint8_t *new_block = static_cast<uint8_t *>(host->allocate(static_cast<uint32_t>(total)));
    if (new_block == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        close_input(&file);
        return TOLVAN_NO_MEMORY;
    }
    block = new_block;
    block_size = static_cast<uint32_t>(total);

    std::memset(new_block, 0, block_size);
    PaletteColours palette;
    palette_from_colormap(&cinfo, &palette);
    write_palette_picture_headers(new_block, width, height, cinfo.X_density * DENSITY_FACTOR,
                                  cinfo.Y_density * DENSITY_FACTOR, palette);

    JSAMPROW *table = static_cast<JSAMPROW *>(std::malloc(sizeof(JSAMPROW) * height));
    if (table == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        close_input(&file);
        host->release(new_block, block_size);
        return TOLVAN_NO_MEMORY;
    }
    rows = table;
    uint64_t stride = bitmap_stride(width, 8);
    for (uint32_t r = 0; r < height; ++r) {
        table[r] = bitmap_row(new_block, PALETTE_PICTURE_OFF_BITS, stride, height, r);
    }

    while (cinfo.output_scanline < height) {
        JDIMENSION done = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, table + done, height - done) == 0) {
            break;  // cannot happen with a file source; finishing reports it
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    close_input(&file);
    std::free(table);
    rows = nullptr;

    hand_over(host, picture, new_block, block_size);
    return TOLVAN_OK;
}
