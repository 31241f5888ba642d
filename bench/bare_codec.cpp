// The bare decode and encode loops, written as the library's own example
// program drives it, through the steps the test fixtures share
// (tests/support/library_steps.h). Fatal library errors end these loops
// through a recovery point so a bad file cannot end the benchmark
// half-reported. Stays independent of the host kit because it is the bare
// library loop the benchmarks compare against.
#include "bare_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jpeglib.h"

#include "support/library_steps.h"

namespace {

// The library's text of a fatal error, as its standard manager would have
// sent it; a picture buffer the loop could not allocate has none.
void report_fatal(const LibraryErrors &errors)
{
    if (errors.message[0] != '\0') {
        std::fprintf(stderr, "%s\n", errors.message);
    }
}

} // namespace

bool bare_decode(const std::string &path, unsigned scale_num, BareDecoded *kept)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    jpeg_decompress_struct cinfo;
    LibraryErrors errors;
    uint8_t *volatile pixels = nullptr;
    JSAMPROW *volatile rows = nullptr;
    cinfo.err = recovering_errors(&errors);
    if (setjmp(errors.recovery) != 0) {
        report_fatal(errors);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        std::free(pixels);
        std::free(rows);
        return false;
    }
    start_quantized_decode(&cinfo, file, scale_num);

    uint32_t width = cinfo.output_width;
    uint32_t height = cinfo.output_height;
    uint32_t stride = (width + 3) & ~3u;
    pixels = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(stride) * height));
    rows = static_cast<JSAMPROW *>(std::malloc(sizeof(JSAMPROW) * height));
    if (pixels == nullptr || rows == nullptr) {
        std::longjmp(errors.recovery, 1);
    }
    for (uint32_t r = 0; r < height; ++r) {
        rows[r] = pixels + static_cast<size_t>(r) * stride;
    }
    while (cinfo.output_scanline < height) {
        JDIMENSION done = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, rows + done, height - done) == 0) {
            break;
        }
    }
    if (kept != nullptr) {
        // The colour map lives only until decompression is finished.
        kept->width = width;
        kept->height = height;
        kept->stride = stride;
        kept->colours = cinfo.actual_number_of_colors;
        std::memset(kept->palette, 0, sizeof kept->palette);
        for (int i = 0; i < cinfo.actual_number_of_colors && i < 256; ++i) {
            for (int c = 0; c < 3; ++c) {
                kept->palette[c][i] = cinfo.colormap[c][i];
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    std::free(rows);
    if (kept != nullptr) {
        kept->pixels = pixels;
    } else {
        std::free(pixels);
    }
    return true;
}

bool bare_encode(const std::string &path, const uint8_t *rgb, uint32_t width, uint32_t height,
                 int quality)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    jpeg_compress_struct cinfo;
    LibraryErrors errors;
    cinfo.err = recovering_errors(&errors);
    if (setjmp(errors.recovery) != 0) {
        report_fatal(errors);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        return false;
    }
    start_compress_defaults(&cinfo, file, width, height, 3, JCS_RGB);
    if (quality > 0) {
        jpeg_set_quality(&cinfo, quality, TRUE);
    }
    compress_rows(&cinfo, rgb, static_cast<size_t>(width) * 3);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}
