// The thumbnail benchmark's folder of photos: COUNT photo-like JPEGs from
// 2 to MAX megapixels (24 unless given), in 3:2, 4:3 and 16:9, some
// standing, every second one progressive, some with an EXIF orientation
// (6, 8 or 3) so the picture stored on its side must be turned:
//
//   tolvan_thumb_pictures FOLDER COUNT [MAX_MEGAPIXELS]
//
// writes FOLDER/photo-NN.jpg (quality 90, the library's encoder) and
// FOLDER/photos.txt, one line per file: name, width, height, progressive,
// orientation. The same files on every run.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "photo_pictures.h"

namespace {

// An APP1 "Exif" body: a little-endian TIFF header and one directory with
// the orientation alone.
std::vector<uint8_t> exif_body(unsigned orientation)
{
    std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<uint8_t>(orientation), 0, 0, 0,
                                 0, 0, 0, 0};
    return body;
}

bool write_jpeg(const std::string &path, const RgbPicture &picture, bool progressive, unsigned orientation)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = picture.width;
    cinfo.image_height = picture.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation != 0) {
        std::vector<uint8_t> body = exif_body(orientation);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, body.data(), static_cast<unsigned>(body.size()));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.pixels.data() + static_cast<size_t>(cinfo.next_scanline) * 3 *
                                                                         picture.width);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT [MAX_MEGAPIXELS]\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    int count = std::atoi(argv[2]);
    double most = argc > 3 ? std::atof(argv[3]) : 24.0;
    const double least = 2.0;
    const double aspects[3][2] = {{3, 2}, {4, 3}, {16, 9}};
    const unsigned orientations[4] = {0, 6, 0, 8};
    FILE *list = std::fopen((folder + "/photos.txt").c_str(), "w");
    if (list == nullptr || count < 1) {
        std::perror(folder.c_str());
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        // Sizes spread evenly from least to most, in an order that mixes
        // them with the kinds.
        int step = (i * 37) % count;
        double megapixels = count == 1 ? least : least + (most - least) * step / (count - 1);
        const double *aspect = aspects[i % 3];
        uint32_t width = static_cast<uint32_t>(std::sqrt(megapixels * 1e6 * aspect[0] / aspect[1]) + 0.5) & ~7u;
        uint32_t height = static_cast<uint32_t>(megapixels * 1e6 / width) & ~7u;
        if (i % 7 == 5) {
            std::swap(width, height);  // taken standing, stored so
        }
        bool progressive = i % 2 == 1;
        unsigned orientation = i % 16 == 11 ? 3 : orientations[i % 4];
        char name[32];
        std::snprintf(name, sizeof name, "photo-%02d.jpg", i);
        RgbPicture picture = make_photo(width, height);
        if (!write_jpeg(folder + "/" + name, picture, progressive, orientation)) {
            return 1;
        }
        std::fprintf(list, "%s %u %u %d %u\n", name, width, height, progressive ? 1 : 0, orientation);
    }
    return std::fclose(list) == 0 ? 0 : 1;
}
