// Picture sizes and the files made from them. The JPEG comes from the
// library itself; the 8-bit BMP is what the module loads from that JPEG,
// the palette picture a host would hand back to be saved.
#include "picture_set.h"

#include <cstdio>
#include <filesystem>

#include "bare_codec.h"
#include "photo_pictures.h"

namespace {

// Camera-like pictures, 4:3.
const std::vector<PictureSize> SIZES = {
    {"0.3MP", 640, 480},
    {"2MP", 1632, 1224},
    {"12MP", 4000, 3000},
    {"48MP", 8000, 6000},
};

constexpr int JPEG_QUALITY = 90;

} // namespace

const std::vector<PictureSize> &picture_sizes()
{
    return SIZES;
}

// The label must match exactly, case included. The pointer leads into the constant table, so it
// stays valid while benchmarks run and is not the caller's to free.
const PictureSize *find_picture_size(const std::string &label)
{
    for (const PictureSize &size : SIZES) {
        if (label == size.label) {
            return &size;
        }
    }
    return nullptr;
}

// Builds names only and touches no disk. With dir "pics" and the 2MP size the stem is "pics/2MP",
// giving "pics/2MP.jpg", "pics/2MP-24.bmp" and "pics/2MP-8.bmp".
PictureFiles picture_files(const std::string &dir, const PictureSize &size)
{
    std::string stem = dir + "/" + size.label;
    return PictureFiles{stem + ".jpg", stem + "-24.bmp", stem + "-8.bmp"};
}

// An empty result stands for a file that cannot be opened, sized or read in full as well as for an
// empty one; callers cannot tell these apart.
std::vector<uint8_t> read_whole_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) {
        bytes.resize(size);
        // A short read drops everything, so a caller never gets part of a file padded with the
        // zeros that resize put there.
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            bytes.clear();
        }
    }
    std::fclose(file);
    return bytes;
}

bool write_whole_file(const std::string &path, const void *bytes, size_t size)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    bool written = std::fwrite(bytes, 1, size, file) == size;
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

bool make_picture_files(const BenchModule &module, const std::string &dir,
                        const PictureSize &size, const RgbPicture *photo)
{
    PictureFiles files = picture_files(dir, size);
    if (std::filesystem::exists(files.jpeg) && std::filesystem::exists(files.bmp24) &&
        std::filesystem::exists(files.bmp8)) {
        return true;
    }
    std::fprintf(stderr, "making the %s pictures (%ux%u) in %s\n", size.label, size.width,
                 size.height, dir.c_str());
    RgbPicture scene = photo != nullptr ? photo_piece(*photo, size.width, size.height)
                                        : make_photo(size.width, size.height);
    if (!bare_encode(files.jpeg, scene.pixels.data(), scene.width, scene.height, JPEG_QUALITY)) {
        return false;
    }
    std::vector<uint8_t> bmp24 = bmp24_from_rgb(scene);
    if (!write_whole_file(files.bmp24, bmp24.data(), bmp24.size())) {
        return false;
    }
    HostVar picture{nullptr, 0};
    uint8_t result = bench_load(module, files.jpeg, &picture, 0, 0);
    if (result != TOLVAN_OK) {
        std::fprintf(stderr, "JpegLoad of %s gave %u: %s\n", files.jpeg.c_str(), result,
                     take_module_messages().c_str());
        return false;
    }
    bool written = write_whole_file(files.bmp8, picture.data, picture.length);
    release_picture(&picture);
    return written;
}
