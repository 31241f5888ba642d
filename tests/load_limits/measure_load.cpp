// A host that measures one JpegLoad: it loads the module with the platform
// loader like any host, lends allocate, release and print services that
// note what they are asked, makes one call and prints the result code, the
// wall time, the process's peak resident memory, every size allocate was
// asked for and every line printed. Used on costly files, outside the tests.
//
//   measure_load MODULE FILE MAX_WIDTH MAX_HEIGHT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>

#include "tolvan.h"

namespace {

std::vector<uint32_t> asked;
std::string printed;

void *measure_allocate(uint32_t size)
{
    asked.push_back(size);
    return std::malloc(size == 0 ? 1 : size);
}

void measure_release(void *block, uint32_t)
{
    std::free(block);
}

void measure_print(const char *text)
{
    printed += std::strcmp(text, "\r\n") == 0 ? std::string("; ") : std::string(text);
}

const HostServices host = {nullptr, nullptr, measure_allocate, measure_release, measure_print};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MODULE FILE MAX_WIDTH MAX_HEIGHT\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    JpegLoadFn load = module != nullptr ? reinterpret_cast<JpegLoadFn>(dlsym(module, "JpegLoad")) : nullptr;
    if (load == nullptr) {
        std::fprintf(stderr, "%s: cannot load JpegLoad from %s: %s\n", argv[0], argv[1], dlerror());
        return 2;
    }
    std::string file = argv[2];
    HostVar name{file.data(), static_cast<uint32_t>(file.size())};
    HostVar picture{nullptr, 0};
    uint32_t max_width = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    uint32_t max_height = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));

    auto start = std::chrono::steady_clock::now();
    uint8_t result = load(4, &host, ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&name),
                          ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&picture),
                          ARG_TAG_UINT_REF, reinterpret_cast<TolvanValue>(&max_width),
                          ARG_TAG_UINT_REF, reinterpret_cast<TolvanValue>(&max_height));
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::string sizes;
    for (uint32_t size : asked) {
        sizes += (sizes.empty() ? "" : ",") + std::to_string(size);
    }
    unsigned width = 0, height = 0;
    if (result == TOLVAN_OK && picture.length >= 26) {
        const uint8_t *bmp = static_cast<const uint8_t *>(picture.data);
        width = bmp[18] | bmp[19] << 8 | bmp[20] << 16 | static_cast<unsigned>(bmp[21]) << 24;
        height = bmp[22] | bmp[23] << 8 | bmp[24] << 16 | static_cast<unsigned>(bmp[25]) << 24;
    }
    std::printf("result %u  picture %ux%u  %.2f s  peak %.0f MB  host asked [%s]  printed \"%s\"\n",
                result, width, height, seconds.count(), static_cast<double>(usage.ru_maxrss) / 1024.0,
                sizes.c_str(), printed.c_str());
    std::free(picture.data);
    return 0;
}
