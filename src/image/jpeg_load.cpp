// Decoding a JPEG into the host's picture block. The library writes each
// decoded row straight into its bottom-up place in the block through a row
// table, and is asked for all remaining rows at once, so the picture is
// never copied.
#include "image/jpeg_load.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "image/bitmap_layout.h"
#include "image/fit.h"
#include "image/jpeg_library.h"
#include "image/message_bridge.h"
#include "image/palette.h"
#include "image/scan_limit.h"

namespace {

// JFIF densities are stored into the picture times 100, whatever the unit.
constexpr uint32_t DENSITY_FACTOR = 100;

// What the decoding has made so far, for the clean-up path to free; it is
// read there after a longjmp, so every field is volatile.
struct LoadHoldings {
    uint8_t *volatile block;
    volatile uint32_t block_size;
    JSAMPROW *volatile rows;
};

// Decodes the open file into a new block from the host's allocate, its
// rows written in place through a row table. Returns TOLVAN_OK with the
// picture in held->block, or TOLVAN_NO_MEMORY; a library failure jumps to
// the caller's recovery point instead.
uint8_t decode_picture(jpeg_decompress_struct *cinfo, jpeg_progress_mgr *scan_watch, FILE *file,
                       const HostServices *host, const uint32_t *max_width,
                       const uint32_t *max_height, LoadHoldings *held)
{
    jpeg_create_decompress(cinfo);
    scan_limit_install(cinfo, scan_watch);
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = PALETTE_ENTRIES;
    choose_fit_scale(cinfo, max_width, max_height);
    jpeg_start_decompress(cinfo);

    uint32_t width = cinfo->output_width;
    uint32_t height = cinfo->output_height;
    uint64_t total = palette_picture_size(width, height);
    if (total > UINT32_MAX) {
        return TOLVAN_NO_MEMORY;  // the fit never chooses such a scale; refuse rather than wrap
    }
    uint8_t *block = static_cast<uint8_t *>(host->allocate(static_cast<uint32_t>(total)));
    if (block == nullptr) {
        return TOLVAN_NO_MEMORY;
    }
    held->block = block;
    held->block_size = static_cast<uint32_t>(total);

    std::memset(block, 0, held->block_size);
    write_palette_picture_headers(block, width, height, cinfo->X_density * DENSITY_FACTOR,
                                  cinfo->Y_density * DENSITY_FACTOR);
    palette_from_colormap(cinfo, palette_picture_entries(block));

    JSAMPROW *rows = static_cast<JSAMPROW *>(std::malloc(sizeof(JSAMPROW) * height));
    if (rows == nullptr) {
        return TOLVAN_NO_MEMORY;
    }
    held->rows = rows;
    uint64_t stride = bitmap_stride(width, PALETTE_PICTURE_BITS);
    for (uint32_t r = 0; r < height; ++r) {
        rows[r] = bitmap_row(block, PALETTE_PICTURE_OFF_BITS, stride, height, r);
    }

    while (cinfo->output_scanline < height) {
        JDIMENSION done = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, rows + done, height - done) == 0) {
            break;  // cannot happen with a file source; finishing reports it
        }
    }
    jpeg_finish_decompress(cinfo);
    return TOLVAN_OK;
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

uint8_t load_picture(FILE *file, const HostServices *host, HostVar *picture,
                     const uint32_t *max_width, const uint32_t *max_height)
{
    jpeg_decompress_struct cinfo;
    LibraryErrorRecord errors;
    jpeg_progress_mgr scan_watch;
    LoadHoldings held = {nullptr, 0, nullptr};
    uint8_t result;

    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = message_bridge_install(&errors, host);
    if (setjmp(errors.recovery) != 0) {
        result = TOLVAN_LOAD_LIBRARY_FAILED;
    } else {
        result = decode_picture(&cinfo, &scan_watch, file, host, max_width, max_height, &held);
    }

    // The one clean-up path. The library object goes first (it no longer
    // reads the file), then the file is closed before the host is called
    // back with release, so a host may do what it likes with the file from
    // inside its release (on Windows, even delete it).
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    std::free(held.rows);
    if (result == TOLVAN_OK) {
        hand_over(host, picture, held.block, held.block_size);
    } else if (held.block != nullptr) {
        host->release(held.block, held.block_size);
    }
    return result;
}
