// The steps of driving the JPEG library directly that the test fixtures
// and the benchmark's bare loops share: a fatal error's return to a
// recovery point with its message kept, a decode started with JpegLoad's
// settings, and rows compressed one per call as JpegSave writes them.
//
// Header-only and internal to each file that includes it: the benchmark
// compiles its bare loops once over the module's library and once over
// the stock one, whose names a header of defines renames, so each copy of
// these steps must call its own library. Include it after jpeglib.h (and
// after that renaming header). Each step is called once per picture, so
// the compiler folds it into its caller and a timed loop gains no call.
// Reading the rows stays with each caller, because they want different
// rows: the benchmark reads padded picture rows, as many as the library
// gives a call; the fixtures read tight rows, one a call.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// Where a fatal library error returns to; the manager first, so the
// library's pointer to it reaches the rest.
struct LibraryErrors {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];  // the fatal error's text
};

[[noreturn]] inline void keep_message_and_return(j_common_ptr cinfo)
{
    LibraryErrors *errors = reinterpret_cast<LibraryErrors *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->recovery, 1);
}

// The library's standard manager, except that a fatal error keeps its text
// in errors->message and returns to errors->recovery, which the caller
// sets before the first library call. Warnings go out as the library's
// standard manager sends them.
inline jpeg_error_mgr *recovering_errors(LibraryErrors *errors)
{
    errors->message[0] = '\0';
    jpeg_error_mgr *manager = jpeg_std_error(&errors->manager);
    manager->error_exit = keep_message_and_return;
    return manager;
}

// Reads file's header and starts decoding it as JpegLoad does: quantized
// to 256 colours at scale scale_num/8, all else as the header set it.
inline void start_quantized_decode(jpeg_decompress_struct *cinfo, FILE *file, unsigned scale_num)
{
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = 256;
    cinfo->scale_num = scale_num;
    jpeg_start_decompress(cinfo);
}

// Creates a compressor writing into file for width x height pixels of
// components samples each in colour space space, with the library's
// defaults set; the caller may change them before compress_rows.
inline void start_compress_defaults(jpeg_compress_struct *cinfo, FILE *file, uint32_t width,
                                    uint32_t height, int components, J_COLOR_SPACE space)
{
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = components;
    cinfo->in_color_space = space;
    jpeg_set_defaults(cinfo);
}

// Compresses every row of pixels (top row first, row_bytes apart) one row
// per call, as JpegSave does, and finishes the file.
inline void compress_rows(jpeg_compress_struct *cinfo, const uint8_t *pixels, size_t row_bytes)
{
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<uint8_t *>(pixels) + cinfo->next_scanline * row_bytes;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
}

} // namespace
