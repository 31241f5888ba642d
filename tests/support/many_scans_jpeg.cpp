// Writes a progressive JPEG of a flat grey picture with a chosen number of
// scans, made by the library's own encoder from a scan list. After one
// interleaved DC scan, every scan carries one coefficient of one component,
// first its high bits and then one more bit at a time: the longest
// progression the library's encoder accepts. The picture is flat, so every
// AC scan codes nothing but end-of-band and costs a few bytes however large
// the picture is, while a decoder still visits every block once per scan.
//
//   many_scans_jpeg OUTPUT WIDTH HEIGHT SCANS [huffman|arithmetic]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int COMPONENTS = 3;
constexpr int AC_COEFFICIENTS = 63;
// The encoder's highest successive-approximation bit for 8-bit samples.
constexpr int HIGHEST_BIT = 10;
constexpr int LONGEST_PROGRESSION = 1 + COMPONENTS * AC_COEFFICIENTS * (HIGHEST_BIT + 1);

jpeg_scan_info scan(int component, int coefficient, int ah, int al)
{
    jpeg_scan_info info{};
    info.comps_in_scan = 1;
    info.component_index[0] = component;
    info.Ss = coefficient;
    info.Se = coefficient;
    info.Ah = ah;
    info.Al = al;
    return info;
}

std::vector<jpeg_scan_info> progression(int count)
{
    std::vector<jpeg_scan_info> scans;
    jpeg_scan_info dc{};
    dc.comps_in_scan = COMPONENTS;
    for (int c = 0; c < COMPONENTS; ++c) {
        dc.component_index[c] = c;
    }
    scans.push_back(dc);
    for (int c = 0; c < COMPONENTS; ++c) {
        for (int k = 1; k <= AC_COEFFICIENTS; ++k) {
            scans.push_back(scan(c, k, 0, HIGHEST_BIT));
            for (int bit = HIGHEST_BIT; bit >= 1; --bit) {
                scans.push_back(scan(c, k, bit, bit - 1));
            }
        }
    }
    scans.resize(static_cast<size_t>(count));
    return scans;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: %s OUTPUT WIDTH HEIGHT SCANS [huffman|arithmetic]\n", argv[0]);
        return 2;
    }
    long width = std::atol(argv[2]);
    long height = std::atol(argv[3]);
    int count = std::atoi(argv[4]);
    bool arithmetic = argc == 6 && std::strcmp(argv[5], "arithmetic") == 0;
    if (width < 1 || width > JPEG_MAX_DIMENSION || height < 1 || height > JPEG_MAX_DIMENSION ||
        count < 1 || count > LONGEST_PROGRESSION) {
        std::fprintf(stderr, "%s: sizes 1..%ld, scans 1..%d\n", argv[0], JPEG_MAX_DIMENSION,
                     LONGEST_PROGRESSION);
        return 2;
    }
    FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }

    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = COMPONENTS;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Full-size chroma: as many blocks in each component's scans as in luma.
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> scans = progression(count);
    cinfo.scan_info = scans.data();
    cinfo.num_scans = count;
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<JSAMPLE> row(static_cast<size_t>(width) * COMPONENTS, 128);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) {
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0 ? 0 : 1;
}
