// The pictures a benchmark run measures: four photo-like scenes from a
// third of a megapixel to 48, each kept as files in one folder (the JPEG
// that loads read, and the 24-bit and 8-bit BMP files that saves are given)
// so in-process calls and whole processes work on the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_host.h"

struct PictureSize {
    const char *label;  // "12MP"
    uint32_t width;
    uint32_t height;
};

// All sizes, smallest first.
const std::vector<PictureSize> &picture_sizes();
// The size with this label, or null.
const PictureSize *find_picture_size(const std::string &label);

struct PictureFiles {
    std::string jpeg;   // label.jpg: the scene at quality 90
    std::string bmp24;  // label-24.bmp: the scene as a 24-bit BMP
    std::string bmp8;   // label-8.bmp: the JPEG as JpegLoad gives it
};

PictureFiles picture_files(const std::string &dir, const PictureSize &size);

// Makes the files of one size in dir, unless all three are there already:
// of the made scene (make_photo), or with photo given, of a piece of it
// at its own scale (photo_piece).
struct RgbPicture;
bool make_picture_files(const BenchModule &module, const std::string &dir,
                        const PictureSize &size, const RgbPicture *photo = nullptr);

std::vector<uint8_t> read_whole_file(const std::string &path);
bool write_whole_file(const std::string &path, const void *bytes, size_t size);
