// Fuzzes JpegSave through its entry point. An input is a byte of host
// flags and then a picture block, given to the module as a host variable of
// exactly that many bytes; with SIZES_AGREE the target first makes the
// block's sizes consistent with the width, height and bit count its header
// gives (so most inputs reach the encoder), within a few megapixels.
//
// After every call the result must be the one the picture calls for, by
// acceptance rules written out here independently of the module's: 69 for a
// rejected picture (and no file made), 6 for a missing or uncreatable name,
// 5 after the library's message for a width or height of 0 or above 65500,
// else 0 with a complete JPEG written. The picture is never changed, the
// host's allocate and release are never called, no file is left open.
// The rules stay independent of the host kit because they are an oracle re-deriving the acceptance rules.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "picture_sizes.h"

namespace {

constexpr uint8_t SIZES_AGREE = 0x01;
constexpr uint8_t NO_PICTURE = 0x02;    // the variable is empty
constexpr uint8_t NO_NAME = 0x04;       // the name variable has no data
constexpr uint8_t UNCREATABLE = 0x08;   // the name is in a folder that does not exist

constexpr uint32_t LIBRARY_MAX_DIMENSION = 65500;

// The picture rules, in their own order, with every sum exact.
bool acceptable(const uint8_t *block, uint64_t length)
{
    if (block == nullptr || length < 54) {
        return false;
    }
    uint32_t bits = fuzz_le16(block + 28);
    if (block[0] != 'B' || block[1] != 'M' || fuzz_le16(block + 26) != 1 || (bits != 8 && bits != 24)) {
        return false;
    }
    uint64_t info = fuzz_le32(block + 14);
    uint64_t off_bits = fuzz_le32(block + 10);
    uint64_t image = fuzz_le32(block + 34);
    unsigned __int128 stored = static_cast<unsigned __int128>(bmp_stride(fuzz_le32(block + 18), bits)) *
                               fuzz_le32(block + 22);
    return info >= 40 && off_bits >= (bits == 8 ? 1024u : 0u) + info + 14 &&
           fuzz_le32(block + 2) == off_bits + image && stored == image && length == off_bits + image;
}

bool file_exists(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

void check_jpeg_file(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    fuzz_check(file != nullptr, "success without the file");
    uint8_t head[3] = {};
    uint8_t tail[2] = {};
    bool read = std::fread(head, 1, 3, file) == 3 && std::fseek(file, -2, SEEK_END) == 0 &&
                std::fread(tail, 1, 2, file) == 2;
    std::fclose(file);
    fuzz_check(read && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && tail[0] == 0xFF &&
                   tail[1] == 0xD9,
               "the written file is not a complete JPEG stream");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_scratch_name(".out.jpg");
    static const std::string uncreatable = fuzz_scratch_name(".no-such-folder") + "/out.jpg";

    uint8_t flags = size > 0 ? data[0] : 0;
    std::vector<uint8_t> bytes(data + (size > 0 ? 1 : 0), data + size);
    if ((flags & SIZES_AGREE) && !make_sizes_agree(bytes)) {
        return -1;
    }

    fuzz_host_begin_input();
    HostVar picture{nullptr, 0};
    if (!(flags & NO_PICTURE)) {
        picture.length = static_cast<uint32_t>(bytes.size());
        picture.data = fuzz_host_block(picture.length);
        if (!bytes.empty()) {
            std::memcpy(picture.data, bytes.data(), bytes.size());
        }
    }
    const HostVar given = picture;
    const std::string &target = (flags & UNCREATABLE) ? uncreatable : path;
    HostVar name{(flags & NO_NAME) ? nullptr : const_cast<char *>(target.data()),
                 static_cast<uint32_t>(target.size())};
    unlink(path.c_str());
    int free_descriptor = fuzz_lowest_free_descriptor();

    uint8_t result = tolvan_call_save(fuzz_module(), fuzz_host_services(), &name, &picture);

    fuzz_check(fuzz_lowest_free_descriptor() == free_descriptor, "a file was left open");
    fuzz_host_check_prints();
    fuzz_check(fuzz_host_allocations() == 0 && fuzz_host_releases() == 0, "a save called allocate or release");
    const uint8_t *block = static_cast<const uint8_t *>(picture.data);
    fuzz_check(picture.data == given.data && picture.length == given.length, "the picture variable changed");
    fuzz_check(block == nullptr || bytes.empty() || std::memcmp(block, bytes.data(), bytes.size()) == 0,
               "the picture's bytes changed");

    bool accepted = acceptable(block, picture.length);
    bool named = !(flags & (NO_NAME | UNCREATABLE));
    uint8_t expected = TOLVAN_OK;
    if (!accepted) {
        expected = TOLVAN_SAVE_REJECTED;
    } else if (!named) {
        expected = TOLVAN_SAVE_CANNOT_CREATE;
    } else {
        uint32_t width = fuzz_le32(block + 18);
        uint32_t height = fuzz_le32(block + 22);
        if (width == 0 || height == 0 || width > LIBRARY_MAX_DIMENSION || height > LIBRARY_MAX_DIMENSION) {
            expected = TOLVAN_SAVE_LIBRARY_FAILED;
        }
    }
    fuzz_check(result == expected, "the result is not the one this picture and name call for");
    if (result == TOLVAN_SAVE_REJECTED || result == TOLVAN_SAVE_CANNOT_CREATE) {
        fuzz_check(fuzz_host_messages() == 0, "a message printed for a picture the library never saw");
        fuzz_check(!file_exists(path.c_str()), "a file made for a rejected picture or name");
    } else if (result == TOLVAN_SAVE_LIBRARY_FAILED) {
        fuzz_check(fuzz_host_messages() >= 1, "5 without the library's message");
        fuzz_check(file_exists(path.c_str()), "the library failed but no file was made");
    } else {
        check_jpeg_file(path.c_str());
    }

    unlink(path.c_str());
    if (picture.data != nullptr) {
        fuzz_host_drop(picture.data, picture.length);
    }
    fuzz_check(fuzz_host_live_blocks() == 0, "host blocks left after the input");
    return 0;
}
