// A host that measures one JpegLoad: it loads the module with the host
// kit's loader like any host, lends allocate, release and print services that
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

#include <sys/resource.h>

#include "tolvan_host.h"

namespace {

std::vector<uint32_t> asked;
std::string printed;

void *TOLVAN_CALL measure_allocate(uint32_t size)
{
    asked.push_back(size);
    return std::malloc(size == 0 ? 1 : size);
}

void TOLVAN_CALL measure_release(void *block, uint32_t)
{
    std::free(block);
}

void TOLVAN_CALL measure_print(const char *text)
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
    TolvanModule module;
    if (!tolvan_module_open(&module, argv[1])) {
        std::fprintf(stderr, "%s: %s\n", argv[0], module.error);
        return 2;
    }
    HostVar picture{nullptr, 0};
    uint32_t max_width = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    uint32_t max_height = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));

    auto start = std::chrono::steady_clock::now();
    uint8_t result = tolvan_load(&module, &host, argv[2], &picture, max_width, max_height);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::string sizes;
    for (uint32_t size : asked) {
        sizes += (sizes.empty() ? "" : ",") + std::to_string(size);
    }
    unsigned width = result == TOLVAN_OK ? tolvan_picture_width(&picture) : 0;
    unsigned height = result == TOLVAN_OK ? tolvan_picture_height(&picture) : 0;
    std::printf("result %u  picture %ux%u  %.2f s  peak %.0f MB  host asked [%s]  printed \"%s\"\n",
                result, width, height, seconds.count(), static_cast<double>(usage.ru_maxrss) / 1024.0,
                sizes.c_str(), printed.c_str());
    std::free(picture.data);
    tolvan_module_close(&module);
    return 0;
}
