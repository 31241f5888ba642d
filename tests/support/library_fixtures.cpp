// Fixtures and a reference decode made with the JPEG library directly. A
// fatal library error returns here through the error-exit hook, the
// library's own pattern; no object with a destructor lives in the frames
// that jump skips.
// Stays apart from the benchmarks' bare loops (bench/bare_codec.cpp): each is an independent reference.
#include "support/library_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <gtest/gtest.h>

namespace {

// manager must stay the first member: the library hands back only a pointer to it, and
// keep_message_and_return casts that pointer to the whole struct.
struct FixtureErrors {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump, while cinfo still holds the error's details. The jump is
// valid only while the function that called setjmp on recovery is still running.
[[noreturn]] void keep_message_and_return(j_common_ptr cinfo)
{
    FixtureErrors *errors = reinterpret_cast<FixtureErrors *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->recovery, 1);
}

// Warnings are counted by the library whether or not they are output.
void drop_message(j_common_ptr) {}

// jpeg_std_error fills in the whole table, so the two hooks must be set after it or they would be
// overwritten. The message starts empty so that it is readable even when no error occurs.
jpeg_error_mgr *fixture_error_manager(FixtureErrors *errors)
{
    errors->message[0] = '\0';
    jpeg_error_mgr *manager = jpeg_std_error(&errors->manager);
    manager->error_exit = keep_message_and_return;
    manager->output_message = drop_message;
    return manager;
}

bool compress_into(FILE *file, uint32_t width, uint32_t height, const uint8_t *pixels,
                   StoredColours kind, FixtureErrors *errors)
{
    jpeg_compress_struct cinfo;
    // The struct is zeroed and given its error manager before setjmp, because jpeg_create_compress
    // can itself fail; the recovery branch then destroys an object whose memory manager is still
    // null, which the library accepts.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = fixture_error_manager(errors);
    if (setjmp(errors->recovery) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    bool four = kind != StoredColours::two_components;
    cinfo.input_components = four ? 4 : 2;
    cinfo.in_color_space = four ? JCS_CMYK : JCS_UNKNOWN;
    jpeg_set_defaults(&cinfo);
    // Both adjustments must follow jpeg_set_defaults, which would reset them. For CMYK input the
    // defaults store CMYK with an Adobe marker, so cmyk_adobe needs no branch and cmyk_plain has
    // to switch the marker off.
    if (kind == StoredColours::ycck_adobe) {
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    }
    if (kind == StoredColours::cmyk_plain) {
        cinfo.write_Adobe_marker = FALSE;
    }
    jpeg_start_compress(&cinfo, TRUE);
    size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library's row type is not const, but the compressor only reads the samples.
        // next_scanline is advanced by the write call, which is what ends the loop.
        JSAMPROW row = const_cast<uint8_t *>(pixels + cinfo.next_scanline * row_bytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Fills out as decoding goes along, so after a fatal error it keeps whatever was reached: the size
// and colormap may be set while the rows are incomplete. The vectors belong to the caller's object
// and so outlive the jump.
bool decompress_from(FILE *file, unsigned scale_num, FixtureErrors *errors, QuantizedDecode *out)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = fixture_error_manager(errors);
    if (setjmp(errors->recovery) != 0) {
        out->warnings = errors->manager.num_warnings;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // These settings belong between the two calls: jpeg_read_header sets the defaults and would
    // overwrite them, and jpeg_start_decompress acts on them.
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 256;
    cinfo.scale_num = scale_num;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->components = cinfo.out_color_components;
    out->saw_adobe_marker = cinfo.saw_Adobe_marker != FALSE;
    out->colormap.resize(static_cast<size_t>(cinfo.out_color_components));
    // The colormap is copied because the library frees its own when the decoder is destroyed. It
    // is indexed by component first, then by colour.
    for (int c = 0; c < cinfo.out_color_components; ++c) {
        out->colormap[static_cast<size_t>(c)].assign(cinfo.colormap[c],
                                                     cinfo.colormap[c] + cinfo.actual_number_of_colors);
    }
    // Quantized output is one palette index per pixel whatever the component count, so a row takes
    // exactly width bytes.
    out->rows.resize(static_cast<size_t>(out->width) * out->height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out->rows[static_cast<size_t>(cinfo.output_scanline) * out->width];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Read after jpeg_finish_decompress, which reads on to EOI and can still raise warnings, such
    // as for the strays from with_bytes_before_eoi.
    out->warnings = errors->manager.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

void write_library_jpeg(const std::string &path, uint32_t width, uint32_t height,
                        const std::vector<uint8_t> &pixels, StoredColours kind)
{
    size_t components = kind == StoredColours::two_components ? 2 : 4;
    // Keeps the compressor from reading past the pixels, and comes before the file is opened, so a
    // mismatch creates no file. A 2 x 2 CMYK picture needs 16 bytes.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * components);
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    FixtureErrors errors;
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
    FixtureErrors errors;
    out.ok = decompress_from(file, scale_num, &errors, &out);
    std::fclose(file);
    if (!out.ok) {
        out.message = errors.message;
    }
    return out;
}
