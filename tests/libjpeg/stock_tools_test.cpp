// The module's library decoding and encoding the library's sample files
// exactly as the stock djpeg and cjpeg do: 1:1 (which takes the 16x16
// IDCT for 2x2-sampled chroma), 1/2 (the 4x4) and 2x, and cjpeg's
// defaults (the 16x16 FDCT for the chroma). Compiled into both the SIMD
// suite and the C-path suite (SIMD switched off by linking), so both paths
// are held to the stock tools; TOLVAN_LIBRARY_PATH names the suite.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/jpeg_library.h"
#include "library_codec.h"
#include "support/reference.h"

namespace {

// The binary PPM the library's decoder gives at SCALE_NUM/8 in RGB.
std::vector<uint8_t> library_ppm(const std::vector<uint8_t> &jpeg, unsigned scale_num)
{
    MemoryDecoder decoder(jpeg);
    jpeg_decompress_struct &cinfo = decoder.cinfo;
    decoder.start_rgb(scale_num);
    std::string header = "P6\n" + std::to_string(cinfo.output_width) + " " + std::to_string(cinfo.output_height) + "\n255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    std::vector<JSAMPLE> row(size_t{cinfo.output_width} * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        ppm.insert(ppm.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&cinfo);
    return ppm;
}

// The library's encoding of the sample PPM with cjpeg's defaults.
std::vector<uint8_t> library_jpeg_of_sample()
{
    std::vector<uint8_t> ppm = read_file(sample_path("testimg.ppm"));
    unsigned width = 0, height = 0, maxval = 0;
    int offset = 0;
    // The header, as a terminated string for sscanf.
    const std::string header(ppm.begin(), ppm.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(ppm.size(), 64)));
    EXPECT_EQ(std::sscanf(header.c_str(), "P6 %u %u %u%n", &width, &height, &maxval, &offset), 3);
    const uint8_t *pixels = ppm.data() + offset + 1;
    MemoryEncoder encoder(width, height);
    while (encoder.cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t{encoder.cinfo.next_scanline} * width * 3);
        jpeg_write_scanlines(&encoder.cinfo, &row, 1);
    }
    return encoder.finish();
}

TEST(TOLVAN_LIBRARY_PATH, DecodesAsTheStockDjpeg)
{
    for (const char *name : {"testimg.jpg", "testimgp.jpg"})
        for (unsigned scale_num : {8u, 16u, 4u}) {
            std::string out = scratch_dir() + "/stock-" + std::to_string(scale_num) + ".ppm";
            ASSERT_EQ(run_command(command_line(djpeg_path(), {"-scale", std::to_string(scale_num) + "/8", "-outfile", out,
                                                              sample_path(name)})), 0);
            EXPECT_EQ(library_ppm(read_file(sample_path(name)), scale_num), read_file(out))
                << name << " at " << scale_num << "/8";
        }
}

TEST(TOLVAN_LIBRARY_PATH, EncodesAsTheStockCjpeg)
{
    std::string out = scratch_dir() + "/stock.jpg";
    ASSERT_EQ(run_command(command_line(cjpeg_path(), {"-outfile", out, sample_path("testimg.ppm")})), 0);
    EXPECT_EQ(library_jpeg_of_sample(), read_file(out));
}

} // namespace
