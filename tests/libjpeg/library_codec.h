// The library's decompressor and compressor over memory, set up as the
// tests of its replaced routines need them, and released with the object.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "image/jpeg_library.h"

// A decompressor past jpeg_read_header on a JPEG held in memory.
struct MemoryDecoder {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::vector<uint8_t> file;
    explicit MemoryDecoder(std::vector<uint8_t> jpeg) : file(std::move(jpeg))
    {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
    }
    MemoryDecoder(const MemoryDecoder &) = delete;
    MemoryDecoder &operator=(const MemoryDecoder &) = delete;
    ~MemoryDecoder() { jpeg_destroy_decompress(&cinfo); }
    // Starts decompressing to RGB at SCALE_NUM/8: what the C routines read
    // (the range-limit table, the colour tables) is then set up.
    void start_rgb(unsigned scale_num = 8)
    {
        cinfo.scale_num = scale_num;
        cinfo.scale_denom = 8;
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
    }
};

// A compressor of WIDTH x HEIGHT RGB pixels into memory with the library's
// defaults (cjpeg's; luma sampled 2x2 unless LUMA_H x LUMA_V is given),
// started: its converter's tables are built.
struct MemoryEncoder {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    unsigned char *out = nullptr;
    size_t out_size = 0;
    MemoryEncoder(unsigned width, unsigned height, int luma_h = 2, int luma_v = 2)
    {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out, &out_size);
        cinfo.image_width = width;
        cinfo.image_height = height;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        cinfo.comp_info[0].h_samp_factor = luma_h;
        cinfo.comp_info[0].v_samp_factor = luma_v;
        jpeg_start_compress(&cinfo, TRUE);
    }
    MemoryEncoder(const MemoryEncoder &) = delete;
    MemoryEncoder &operator=(const MemoryEncoder &) = delete;
    ~MemoryEncoder()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
    }
    // Finishes the file and gives its bytes.
    std::vector<uint8_t> finish()
    {
        jpeg_finish_compress(&cinfo);
        return std::vector<uint8_t>(out, out + out_size);
    }
};
