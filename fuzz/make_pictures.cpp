// Makes seed pictures for the save target from JPEG files: each is loaded
// with JpegLoad, as a host would, and written out as a save input (a flags
// byte of 0, then the picture block) both as the 8-bit picture the module
// made and as the same picture turned into a 24-bit one.
//
//   make_pictures OUTPUT_FOLDER MAX_WIDTH MAX_HEIGHT JPEG...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tolvan_host.h"

namespace {

// The 8-bit picture as a 24-bit one: each pixel its palette entry's red,
// green, blue, built by the kit as JpegSave accepts it.
bool true_colour(const HostVar *picture, HostVar *out)
{
    uint32_t width = tolvan_picture_width(picture);
    uint32_t height = tolvan_picture_height(picture);
    const uint8_t *palette = tolvan_picture_palette(picture);
    if (palette == nullptr) {
        return false;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t *row = tolvan_picture_row(picture, r);
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *entry = palette + 4 * row[x];
            uint8_t *to = &rgb[(static_cast<size_t>(r) * width + x) * 3];
            to[0] = entry[2];
            to[1] = entry[1];
            to[2] = entry[0];
        }
    }
    return tolvan_picture_build_rgb(out, tolvan_heap_allocate, width, height, rgb.data(), 0) != 0;
}

bool write_input(const std::string &path, const uint8_t *block, size_t size)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    uint8_t flags = 0;
    bool ok = std::fwrite(&flags, 1, 1, file) == 1 && std::fwrite(block, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER MAX_WIDTH MAX_HEIGHT JPEG...\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    uint32_t max_width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    uint32_t max_height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    int failures = 0;
    TolvanModule module;
    tolvan_module_linked(&module, JpegLoad, JpegSave);
    for (int i = 4; i < argc; ++i) {
        std::string jpeg = argv[i];
        HostVar picture{nullptr, 0};
        uint8_t result = tolvan_load(&module, tolvan_heap_host(), jpeg.c_str(), &picture, max_width, max_height);
        if (result != TOLVAN_OK) {
            std::fprintf(stderr, "%s: JpegLoad gave %u: %s\n", jpeg.c_str(), result,
                         tolvan_load_result_text(result));
            failures++;
            continue;
        }
        std::string base = jpeg.substr(jpeg.find_last_of('/') + 1);
        base = folder + "/" + base.substr(0, base.find_last_of('.')) + "-" + argv[2] + "x" + argv[3];
        HostVar rgb{nullptr, 0};
        if (!true_colour(&picture, &rgb) ||
            !write_input(base + "-8bit.in", static_cast<const uint8_t *>(picture.data), picture.length) ||
            !write_input(base + "-24bit.in", static_cast<const uint8_t *>(rgb.data), rgb.length)) {
            std::fprintf(stderr, "%s: cannot write into %s\n", jpeg.c_str(), folder.c_str());
            failures++;
        }
        tolvan_heap_release(rgb.data, rgb.length);
        tolvan_heap_release(picture.data, picture.length);
    }
    return failures == 0 ? 0 : 1;
}
