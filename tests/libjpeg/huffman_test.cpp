// The Huffman encoder of sequential scans: TOLVAN's (src/libjpeg/
// tolvan_jchuff.c) against the library's own, which the module's library
// keeps as tolvan_ijg_jinit_huff_encoder. Each case compresses the same
// picture twice, once through the encoder the library is built with and
// once with the library's put in its place right after
// jpeg_start_compress, and requires the same file. The cases cover every
// kind of block the encoder meets: every DCT block size (1x1 with DC
// alone, 2..7 with their own zig-zag orders and optimized tables, 8 and
// the larger ones with the 8x8 order), noise (few zeros, long codes),
// gradients and flat areas (runs of zeros of 16 and more, blocks of DC
// alone), the largest coefficients quality 100 gives, and restart
// intervals.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

// The encoder's method table is in the library's internal header.
#define JPEG_INTERNALS
#include "image/jpeg_library.h"

extern "C" void tolvan_ijg_jinit_huff_encoder(j_compress_ptr cinfo);

namespace {

enum class Picture { noise, gradient, flat, edges };

struct Case {
    int block_size;
    Picture picture;
    int quality;
    unsigned restart_rows = 0;
    bool grey = false;
};

// How a case shows in GoogleTest's messages (its own would print the
// record's bytes, padding included).
void PrintTo(const Case &c, std::ostream *os)
{
    static const char *const pictures[] = {"noise", "gradient", "flat", "edges"};
    *os << c.block_size << "x" << c.block_size << " blocks, " << pictures[static_cast<int>(c.picture)] << ", quality "
        << c.quality << ", restart every " << c.restart_rows << " rows" << (c.grey ? ", grey" : "");
}

std::vector<JSAMPLE> make_picture(Picture kind, unsigned width, unsigned height, int components)
{
    std::vector<JSAMPLE> samples(size_t(width) * height * components);
    std::mt19937 random(width * 31 + height);
    std::uniform_int_distribution<int> sample(0, 255);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                int v = 0;
                switch (kind) {
                case Picture::noise: v = sample(random); break;
                case Picture::gradient: v = int((x * 3 + y * 2 + unsigned(c) * 40) % 256); break;
                case Picture::flat: v = 90 + c * 50; break;
                // Black and white squares of 3 pixels: the largest AC
                // coefficients, at every block size.
                case Picture::edges: v = ((x / 3 + y / 3) & 1) ? 255 : 0; break;
                }
                samples[(size_t(y) * width + x) * components + c] = JSAMPLE(v);
            }
        }
    }
    return samples;
}

// The JPEG file of the picture; with_library_encoder puts the library's
// Huffman encoder in place of the one the library is built with.
std::vector<uint8_t> compress(const Case &c, const std::vector<JSAMPLE> &samples, unsigned width,
                              unsigned height, bool with_library_encoder)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    size_t size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = c.grey ? 1 : 3;
    cinfo.in_color_space = c.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, c.quality, TRUE);
    cinfo.block_size = c.block_size;
    cinfo.restart_in_rows = int(c.restart_rows);
    jpeg_start_compress(&cinfo, TRUE);
    if (with_library_encoder) {
        tolvan_ijg_jinit_huff_encoder(&cinfo);
        (*cinfo.entropy->start_pass)(&cinfo, cinfo.optimize_coding);
    }
    const int row_size = int(width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[size_t(cinfo.next_scanline) * row_size]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return file;
}

class Huffman : public ::testing::TestWithParam<Case> {};

TEST_P(Huffman, FileIsTheLibraryEncodersFile)
{
    const Case &c = GetParam();
    // Odd sizes: partial blocks at the right and bottom edges.
    const unsigned width = 16 * unsigned(c.block_size) + 5, height = 8 * unsigned(c.block_size) + 3;
    auto samples = make_picture(c.picture, width, height, c.grey ? 1 : 3);
    auto ours = compress(c, samples, width, height, false);
    auto library = compress(c, samples, width, height, true);
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(ours.size(), library.size());
    EXPECT_TRUE(ours == library);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Huffman,
    ::testing::Values(
        Case{8, Picture::noise, 75}, Case{8, Picture::gradient, 75}, Case{8, Picture::flat, 75},
        Case{8, Picture::edges, 100}, Case{8, Picture::noise, 100, 1}, Case{8, Picture::gradient, 30, 2, true},
        Case{1, Picture::noise, 75}, Case{1, Picture::edges, 100, 1},
        Case{2, Picture::noise, 75}, Case{3, Picture::edges, 100}, Case{4, Picture::gradient, 75},
        Case{5, Picture::noise, 90, 1}, Case{6, Picture::flat, 75}, Case{7, Picture::edges, 100, 0, true},
        Case{9, Picture::noise, 75}, Case{12, Picture::gradient, 75, 1}, Case{16, Picture::edges, 100},
        Case{16, Picture::flat, 50, 0, true}));

}  // namespace
