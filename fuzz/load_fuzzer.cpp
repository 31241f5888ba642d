// Fuzzes JpegLoad through its entry point. An input is the host's maximum
// width and height (4 bytes each, little-endian), a byte of host flags, and
// then the bytes of the file, which is written to a scratch file and named
// to the module. Inputs whose frame header claims more than a few
// megapixels, at the file's own size or after the fit, are passed over, so
// the time goes into parsing rather than into decoding huge pictures.
//
// After every call: the result is 0 or 69; on 0 the host holds exactly the
// new picture, of the size the fit gives, with consistent headers, and the
// variable's old content came back once; on 69 a message was printed and
// the variable and the ledger are as before; no file is left open.
// The picture check stays independent of the host kit because it is an oracle re-deriving the layout and the fit.
#include <unistd.h>

#include <cstring>

#include "frame_claim.h"
#include "fuzz_host.h"

namespace {

constexpr size_t PREFIX_SIZE = 9;

// Host flags: what the picture variable holds before the call.
constexpr uint8_t OLD_CONTENT = 0x01;        // an earlier picture of a few bytes
constexpr uint8_t OLD_CONTENT_EMPTY = 0x02;  // a block with recorded length 0
constexpr uint32_t OLD_SIZE = 64;

struct Variable {
    HostVar var;
    void *owned;        // the host's own block behind var, if any
    uint32_t owned_size;
};

Variable old_picture(uint8_t flags)
{
    Variable v{{nullptr, 0}, nullptr, 0};
    if (flags & (OLD_CONTENT | OLD_CONTENT_EMPTY)) {
        v.owned = fuzz_host_block(OLD_SIZE);
        v.owned_size = OLD_SIZE;
        std::memset(v.owned, 0xA5, OLD_SIZE);
        v.var = {v.owned, (flags & OLD_CONTENT) ? OLD_SIZE : 0};
    }
    return v;
}

void check_picture(const HostVar &picture, const FittedSize &expected)
{
    fuzz_check(picture.data != nullptr, "success without a picture");
    fuzz_check(fuzz_host_holds(picture.data, picture.length),
               "the picture is not a host block of its recorded length");
    const uint8_t *bmp = static_cast<const uint8_t *>(picture.data);
    fuzz_check(picture.length >= 1080, "picture shorter than its headers and palette");
    uint32_t width = fuzz_le32(bmp + 18);
    uint32_t height = fuzz_le32(bmp + 22);
    uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~static_cast<uint64_t>(3);
    fuzz_check(bmp[0] == 'B' && bmp[1] == 'M', "picture does not start with BM");
    fuzz_check(fuzz_le32(bmp + 2) == picture.length, "bfSize is not the picture's length");
    fuzz_check(fuzz_le32(bmp + 10) == 1080 && fuzz_le32(bmp + 14) == 40, "offsets of an 8-bit picture");
    fuzz_check(fuzz_le16(bmp + 26) == 1 && fuzz_le16(bmp + 28) == 8, "planes and bits of an 8-bit picture");
    fuzz_check(fuzz_le32(bmp + 34) == stride * height, "biSizeImage is not stride x height");
    fuzz_check(1080 + stride * height == picture.length, "length is not 1080 + stride x height");
    if (expected.width != 0) {
        fuzz_check(width == expected.width && height == expected.height,
                   "picture size is not what the fit gives");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_scratch_name(".jpg");

    uint8_t prefix[PREFIX_SIZE] = {};
    size_t prefix_size = size < PREFIX_SIZE ? size : PREFIX_SIZE;
    std::memcpy(prefix, data, prefix_size);
    const uint8_t *file = data + prefix_size;
    size_t file_size = size - prefix_size;
    uint32_t max_width = fuzz_le32(prefix);
    uint32_t max_height = fuzz_le32(prefix + 4);
    uint8_t flags = prefix[8];

    FrameClaim claim = read_frame_claim(file, file_size);
    FittedSize fitted = fitted_size(claim, max_width, max_height);
    if (claim.decodable && (static_cast<uint64_t>(claim.width) * claim.height > fuzz_max_pixels() ||
                            fitted.width * fitted.height > fuzz_max_pixels())) {
        return -1;
    }
    fuzz_write_file(path.c_str(), file, file_size);

    fuzz_host_begin_input();
    Variable before = old_picture(flags);
    HostVar picture = before.var;
    HostVar name{const_cast<char *>(path.data()), static_cast<uint32_t>(path.size())};
    int free_descriptor = fuzz_lowest_free_descriptor();

    uint8_t result = tolvan_call_load(fuzz_module(), fuzz_host_services(), &name, &picture, max_width, max_height);

    fuzz_check(fuzz_lowest_free_descriptor() == free_descriptor, "a file was left open");
    unlink(path.c_str());
    fuzz_host_check_prints();
    if (result == TOLVAN_OK) {
        fuzz_check(claim.decodable, "a picture from a file with no frame and scan header");
        check_picture(picture, claim.block_size_known ? fitted : FittedSize{0, 0});
        fuzz_check(fuzz_host_allocations() == 1, "more than one host block for one picture");
        bool old_released = before.owned != nullptr && before.var.length != 0;
        fuzz_check(fuzz_host_releases() == (old_released ? 1u : 0u),
                   "old content not released exactly when it had a length");
        fuzz_check(fuzz_host_live_blocks() == 1 + (before.owned != nullptr && !old_released ? 1u : 0u),
                   "host blocks live besides the picture");
        fuzz_host_drop(picture.data, picture.length);
        if (before.owned != nullptr && !old_released) {
            fuzz_host_drop(before.owned, before.owned_size);
        }
    } else {
        fuzz_check(result == TOLVAN_LOAD_LIBRARY_FAILED, "a result other than 0 or 69");
        fuzz_check(fuzz_host_messages() >= 1, "69 without the library's message");
        fuzz_check(picture.data == before.var.data && picture.length == before.var.length,
                   "a failed load changed the picture variable");
        fuzz_check(fuzz_host_releases() == fuzz_host_allocations(), "a failed load kept a host block");
        fuzz_check(fuzz_host_live_blocks() == (before.owned != nullptr ? 1u : 0u),
                   "host blocks live after a failed load");
        if (before.owned != nullptr) {
            fuzz_host_drop(before.owned, before.owned_size);
        }
    }
    fuzz_check(fuzz_host_live_blocks() == 0, "host blocks left after the input");
    return 0;
}
