// Fuzzes the host kit's picture code: the rule check, the accessors, the
// biSizeImage fill and the builders. An input is a picture block, given as
// a host variable of exactly that many bytes (so any read past it is
// caught). The rule check must name the same rule as the module's own
// acceptance; no accessor may point outside the block; every row of an
// accepted picture is there; a fill either leaves the block as it was or
// makes a picture the module accepts; and the pictures the builders make
// from the input's bytes are accepted and hold those bytes. The kit's code
// is compiled into this target, instrumented, so the fuzzer steers by it;
// built 64-bit and 32-bit.
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/bitmap_layout.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "kit picture fuzzer: %s\n", what);
    std::abort();
}

// Reads the first and last byte of a span the kit gave, so that a span
// outside the block is caught here.
volatile uint8_t touched;
void touch(const uint8_t *at, uint64_t bytes)
{
    if (bytes != 0) {
        touched = at[0];
        touched = at[bytes - 1];
    }
}

bool inside(const HostVar &picture, const uint8_t *at, uint64_t bytes)
{
    const uint8_t *begin = static_cast<const uint8_t *>(picture.data);
    return at >= begin && static_cast<uint64_t>(at - begin) + bytes <= picture.length;
}

void check_accessors(const HostVar &picture, TolvanPictureRule rule)
{
    uint32_t height = tolvan_picture_height(&picture);
    uint64_t stride = tolvan_picture_stride(&picture);
    const uint8_t *palette = tolvan_picture_palette(&picture);
    if (palette != nullptr) {
        if (!inside(picture, palette, TOLVAN_BMP_PALETTE_SIZE)) fail("palette outside the block");
        touch(palette, TOLVAN_BMP_PALETTE_SIZE);
    }
    const uint32_t probes[] = {0u, 1u, height / 2u, height - 1u, height, UINT32_MAX};
    for (uint32_t r : probes) {
        const uint8_t *row = tolvan_picture_row(&picture, r);
        if (row == nullptr) {
            continue;
        }
        if (r >= height) fail("a row past the height");
        if (!inside(picture, row, stride)) fail("row outside the block");
        touch(row, stride);
    }
    if (rule == TOLVAN_PICTURE_ACCEPTED && stride != 0) {
        for (uint32_t r = 0; r < height && r < 4096u; ++r) {
            if (tolvan_picture_row(&picture, r) == nullptr) fail("a row of an accepted picture is missing");
        }
    }
}

void check_fill(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    HostVar picture{copy.data(), static_cast<uint32_t>(size)};
    uint32_t filled = tolvan_picture_fill_size_image(&picture);
    if (filled == 0) {
        if (size != 0 && std::memcmp(copy.data(), data, size) != 0) fail("a refused fill changed the block");
        return;
    }
    AcceptedBitmap accepted;
    if (accept_bitmap(&picture, &accepted) != BitmapVerdict::accepted) fail("a filled picture is not accepted");
    if (filled != tolvan_picture_stride(&picture) * tolvan_picture_height(&picture)) fail("filled a wrong size");
}

// Pictures built from the input's bytes: the first two give the width and
// height (1 to 64), the rest, repeated, the rows and the palette.
void check_builders(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return;
    }
    uint32_t width = 1u + data[0] % 64u;
    uint32_t height = 1u + data[1] % 64u;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3u + 768u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = data[2 + i % (size - 2)];
    }
    uint32_t colours = 1u + data[2] % 256u;
    HostVar rgb{nullptr, 0}, indexed{nullptr, 0};
    if (!tolvan_picture_build_rgb(&rgb, tolvan_heap_allocate, width, height, bytes.data(), 0) ||
        !tolvan_picture_build_indexed(&indexed, tolvan_heap_allocate, width, height, bytes.data(), colours,
                                      bytes.data() + 768u, 0)) {
        fail("a small picture was not built");
    }
    AcceptedBitmap accepted;
    if (tolvan_picture_check(&rgb) != TOLVAN_PICTURE_ACCEPTED || accept_bitmap(&rgb, &accepted) != BitmapVerdict::accepted ||
        tolvan_picture_check(&indexed) != TOLVAN_PICTURE_ACCEPTED ||
        accept_bitmap(&indexed, &accepted) != BitmapVerdict::accepted) {
        fail("a built picture is not accepted");
    }
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t *from = bytes.data() + static_cast<size_t>(r) * width * 3u;
        const uint8_t *row = tolvan_picture_row(&rgb, r);
        for (uint32_t x = 0; x < width; ++x) {
            if (row[3 * x] != from[3 * x + 2] || row[3 * x + 1] != from[3 * x + 1] || row[3 * x + 2] != from[3 * x]) {
                fail("an RGB row does not hold its pixels");
            }
        }
        if (std::memcmp(tolvan_picture_row(&indexed, r), bytes.data() + 768u + static_cast<size_t>(r) * width, width) != 0) {
            fail("an index row does not hold its indexes");
        }
    }
    const uint8_t *palette = tolvan_picture_palette(&indexed);
    for (uint32_t i = 0; i < 256u; ++i) {
        const uint8_t *entry = palette + 4u * i;
        bool used = i < colours;
        if (entry[0] != (used ? bytes[3 * i + 2] : 0) || entry[1] != (used ? bytes[3 * i + 1] : 0) ||
            entry[2] != (used ? bytes[3 * i] : 0) || entry[3] != 0) {
            fail("a palette entry is wrong");
        }
    }
    tolvan_heap_release(rgb.data, rgb.length);
    tolvan_heap_release(indexed.data, indexed.length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > UINT32_MAX) {
        return 0;
    }
    // A block of exactly the input's size, on the heap, so the sanitizer
    // sees its end.
    uint8_t *block = static_cast<uint8_t *>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) {
        std::memcpy(block, data, size);
    }
    HostVar picture{size == 0 ? nullptr : block, static_cast<uint32_t>(size)};
    TolvanPictureRule rule = tolvan_picture_check(&picture);
    AcceptedBitmap accepted;
    if (static_cast<int>(rule) != static_cast<int>(accept_bitmap(&picture, &accepted))) {
        fail("the kit's rule check and the module's acceptance differ");
    }
    check_accessors(picture, rule);
    check_fill(block, size);
    check_builders(data, size);
    std::free(block);
    return 0;
}
