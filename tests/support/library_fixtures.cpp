// Fixtures and a reference decode made with the JPEG library directly. A
// fatal library error returns here through the error-exit hook, the
// library's own pattern; no object with a destructor lives in the frames
// that jump skips. The library steps themselves are the ones the
// benchmark's bare loops take (support/library_steps.h), so the reference
// decode here starts exactly as the benchmark's baseline does.
#include "support/library_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "support/library_steps.h"

namespace {

// Warnings are counted by the library whether or not they are output.
void drop_message(j_common_ptr) {}

jpeg_error_mgr *quiet_recovering_errors(LibraryErrors *errors)
{
    jpeg_error_mgr *manager = recovering_errors(errors);
    manager->output_message = drop_message;
    return manager;
}

bool compress_into(FILE *file, uint32_t width, uint32_t height, const uint8_t *pixels,
                   StoredColours kind, LibraryErrors *errors)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = quiet_recovering_errors(errors);
    if (setjmp(errors->recovery) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    bool four = kind != StoredColours::two_components;
    start_compress_defaults(&cinfo, file, width, height, four ? 4 : 2, four ? JCS_CMYK : JCS_UNKNOWN);
    if (kind == StoredColours::ycck_adobe) {
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    }
    if (kind == StoredColours::cmyk_plain) {
        cinfo.write_Adobe_marker = FALSE;
    }
    size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(cinfo.input_components);
    compress_rows(&cinfo, pixels, row_bytes);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool decompress_from(FILE *file, unsigned scale_num, LibraryErrors *errors, QuantizedDecode *out)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = quiet_recovering_errors(errors);
    if (setjmp(errors->recovery) != 0) {
        out->warnings = errors->manager.num_warnings;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    start_quantized_decode(&cinfo, file, scale_num);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->components = cinfo.out_color_components;
    out->saw_adobe_marker = cinfo.saw_Adobe_marker != FALSE;
    out->colormap.resize(static_cast<size_t>(cinfo.out_color_components));
    for (int c = 0; c < cinfo.out_color_components; ++c) {
        out->colormap[static_cast<size_t>(c)].assign(cinfo.colormap[c],
                                                     cinfo.colormap[c] + cinfo.actual_number_of_colors);
    }
    out->rows.resize(static_cast<size_t>(out->width) * out->height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out->rows[static_cast<size_t>(cinfo.output_scanline) * out->width];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    out->warnings = errors->manager.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

void write_library_jpeg(const std::string &path, uint32_t width, uint32_t height,
                        const std::vector<uint8_t> &pixels, StoredColours kind)
{
    size_t components = kind == StoredColours::two_components ? 2 : 4;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * components);
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    LibraryErrors errors;
    bool written = compress_into(file, width, height, pixels.data(), kind, &errors);
    std::fclose(file);
    EXPECT_TRUE(written) << "the library could not write " << path << ": " << errors.message;
}

QuantizedDecode quantized_decode(const std::string &path, unsigned scale_num)
{
    QuantizedDecode out;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        out.message = "cannot open " + path;
        return out;
    }
    LibraryErrors errors;
    out.ok = decompress_from(file, scale_num, &errors, &out);
    std::fclose(file);
    if (!out.ok) {
        out.message = errors.message;
    }
    return out;
}
