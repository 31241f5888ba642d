// Differential fuzzing of the module's faster libjpeg build against the
// stock one: the same module code built twice, TOLVAN (the faster library)
// and TOLVAN_stock (the stock library), both loaded into this process. Each
// module keeps its library's symbols to itself, so the two libraries never
// meet. Every input goes to both; the result code, every message printed
// and, on success, the picture (load) or the JPEG file's bytes (save) must
// be the same, corrupt files included. Built twice: with
// TOLVAN_DIFFERENTIAL_SAVE the input is the save target's (a flags byte,
// of which only SIZES_AGREE is used, then a picture block for JpegSave),
// otherwise the load target's (maximum width and height, a flags byte, the
// file).
// The two modules are loaded and called through the host kit; the host
// table is the target's own (malloc, free, a message log).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_claim.h"
#include "picture_sizes.h"
#include "tolvan_host.h"

namespace {


struct Outcome {
    uint8_t result = 0;
    std::string messages;
    std::vector<uint8_t> output;  // the picture, or the written file
};

std::string *messages_now = nullptr;

void *TOLVAN_CALL host_allocate(uint32_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void TOLVAN_CALL host_release(void *block, uint32_t)
{
    std::free(block);
}

void TOLVAN_CALL host_print(const char *text)
{
    messages_now->append(text);
}

const HostServices host = {nullptr, nullptr, host_allocate, host_release, host_print};

[[noreturn]] void differ(const char *what)
{
    std::fprintf(stderr, "differential: the faster and the stock library differ: %s\n", what);
    std::abort();
}

TolvanModule open_module(const char *path)
{
    TolvanModule module;
    if (!tolvan_module_open(&module, path)) {
        std::fprintf(stderr, "differential: %s\n", module.error);
        std::abort();
    }
    return module;
}

std::string scratch(const char *suffix)
{
    const char *folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/tolvan-differential-" + std::to_string(getpid()) + suffix;
}

[[maybe_unused]] bool write_file(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(file);
    return bytes;
}

[[maybe_unused]] Outcome load_with(const TolvanModule &module, const std::string &path, uint32_t max_width, uint32_t max_height)
{
    Outcome outcome;
    messages_now = &outcome.messages;
    HostVar name{const_cast<char *>(path.data()), static_cast<uint32_t>(path.size())};
    HostVar picture{nullptr, 0};
    outcome.result = tolvan_call_load(&module, &host, &name, &picture, max_width, max_height);
    if (picture.data != nullptr) {
        const uint8_t *bytes = static_cast<const uint8_t *>(picture.data);
        outcome.output.assign(bytes, bytes + picture.length);
        host_release(picture.data, picture.length);
    }
    return outcome;
}

[[maybe_unused]] Outcome save_with(const TolvanModule &module, const std::string &path, std::vector<uint8_t> &block)
{
    Outcome outcome;
    messages_now = &outcome.messages;
    unlink(path.c_str());
    HostVar name{const_cast<char *>(path.data()), static_cast<uint32_t>(path.size())};
    HostVar picture{block.empty() ? nullptr : block.data(), static_cast<uint32_t>(block.size())};
    outcome.result = tolvan_call_save(&module, &host, &name, &picture);
    outcome.output = read_file(path);
    unlink(path.c_str());
    return outcome;
}

void compare(const Outcome &fast, const Outcome &stock)
{
    if (fast.result != stock.result) {
        differ("result codes");
    }
    if (fast.messages != stock.messages) {
        differ("messages");
    }
    if (fast.output != stock.output) {
        differ(fast.output.size() == stock.output.size() ? "output bytes" : "output lengths");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TolvanModule fast = open_module(TOLVAN_FAST_MODULE);
    static const TolvanModule stock = open_module(TOLVAN_STOCK_MODULE);
#ifdef TOLVAN_DIFFERENTIAL_SAVE
    static const std::string path = scratch(".out.jpg");
    if (size < 1) {
        return -1;
    }
    constexpr uint8_t SIZES_AGREE = 0x01;  // as the save target
    std::vector<uint8_t> block(data + 1, data + size);
    if ((data[0] & SIZES_AGREE) && !make_sizes_agree(block)) {
        return -1;
    }
    // Pictures claiming more than a few megapixels cost too much per input.
    if (block.size() >= 26 &&
        static_cast<uint64_t>(tolvan_get_le32(&block[TOLVAN_BMP_WIDTH_AT])) *
                (tolvan_get_le32(&block[TOLVAN_BMP_HEIGHT_AT]) & 0x7FFFFFFF) >
            fuzz_max_pixels()) {
        return -1;
    }
    std::vector<uint8_t> copy = block;
    Outcome a = save_with(fast, path, block);
    Outcome b = save_with(stock, path, copy);
    compare(a, b);
#else
    static const std::string path = scratch(".jpg");
    constexpr size_t PREFIX_SIZE = 9;  // as the load target: width, height, flags
    if (size < PREFIX_SIZE) {
        return -1;
    }
    uint32_t max_width = tolvan_get_le32(data);
    uint32_t max_height = tolvan_get_le32(data + 4);
    const uint8_t *file = data + PREFIX_SIZE;
    size_t file_size = size - PREFIX_SIZE;
    FrameClaim claim = read_frame_claim(file, file_size);
    FittedSize fitted = fitted_size(claim, max_width, max_height);
    if (claim.decodable && (static_cast<uint64_t>(claim.width) * claim.height > fuzz_max_pixels() ||
                            fitted.width * fitted.height > fuzz_max_pixels())) {
        return -1;
    }
    if (!write_file(path, file, file_size)) {
        std::abort();
    }
    Outcome a = load_with(fast, path, max_width, max_height);
    Outcome b = load_with(stock, path, max_width, max_height);
    unlink(path.c_str());
    compare(a, b);
#endif
    return 0;
}
