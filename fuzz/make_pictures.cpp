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

#include "tolvan.h"

namespace {

void *allocate(uint32_t size) { return std::malloc(size); }
void release(void *block, uint32_t) { std::free(block); }
void print(const char *text) { std::fputs(text, stderr); }
const HostServices host = {nullptr, nullptr, allocate, release, print};

uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The 8-bit picture as a 24-bit one: same headers but for the bit count
// and the sizes, no palette, each pixel its palette entry's blue, green, red.
std::vector<uint8_t> true_colour(const uint8_t *bmp)
{
    uint32_t width = le32(bmp + 18);
    uint32_t height = le32(bmp + 22);
    uint32_t stride8 = (width + 3) & ~3u;
    uint32_t stride24 = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> out(54 + static_cast<size_t>(stride24) * height, 0);
    std::memcpy(out.data(), bmp, 54);
    put_le32(out.data() + 2, static_cast<uint32_t>(out.size()));
    put_le32(out.data() + 10, 54);
    out[28] = 24;
    put_le32(out.data() + 34, stride24 * height);
    put_le32(out.data() + 46, 0);
    const uint8_t *palette = bmp + 54;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *from = bmp + 1080 + static_cast<size_t>(y) * stride8;
        uint8_t *to = out.data() + 54 + static_cast<size_t>(y) * stride24;
        for (uint32_t x = 0; x < width; ++x) {
            std::memcpy(to + 3 * x, palette + 4 * from[x], 3);
        }
    }
    return out;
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
    for (int i = 4; i < argc; ++i) {
        std::string jpeg = argv[i];
        HostVar name{jpeg.data(), static_cast<uint32_t>(jpeg.size())};
        HostVar picture{nullptr, 0};
        uint8_t result = JpegLoad(4, &host, ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&name),
                                  ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&picture), ARG_TAG_UINT_REF,
                                  reinterpret_cast<TolvanValue>(&max_width), ARG_TAG_UINT_REF,
                                  reinterpret_cast<TolvanValue>(&max_height));
        if (result != TOLVAN_OK) {
            std::fprintf(stderr, "%s: JpegLoad gave %u\n", jpeg.c_str(), result);
            failures++;
            continue;
        }
        std::string base = jpeg.substr(jpeg.find_last_of('/') + 1);
        base = folder + "/" + base.substr(0, base.find_last_of('.')) + "-" + argv[2] + "x" + argv[3];
        const uint8_t *bmp = static_cast<const uint8_t *>(picture.data);
        std::vector<uint8_t> rgb = true_colour(bmp);
        if (!write_input(base + "-8bit.in", bmp, picture.length) ||
            !write_input(base + "-24bit.in", rgb.data(), rgb.size())) {
            std::fprintf(stderr, "%s: cannot write into %s\n", jpeg.c_str(), folder.c_str());
            failures++;
        }
        release(picture.data, picture.length);
    }
    return failures == 0 ? 0 : 1;
}
