// See picture_sizes.h. Reads the header itself, so the differential target
// needs nothing of the fuzz host.
// Stays independent of the host kit because the save target's oracle
// re-derives the acceptance rules with this stride.
#include "picture_sizes.h"

#include "frame_claim.h"

namespace {

constexpr uint64_t MAX_BLOCK = 64u << 20;

uint32_t get_le(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

void put_le32(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

uint64_t bmp_stride(uint64_t width, uint32_t bits)
{
    return (width * (bits / 8) + 3) & ~static_cast<uint64_t>(3);
}

bool make_sizes_agree(std::vector<uint8_t> &block)
{
    if (block.size() < 54) {
        block.resize(54, 0);
    }
    uint32_t bits = get_le(block.data() + 28, 2);
    if (bits != 8 && bits != 24) {
        return false;
    }
    uint64_t width = get_le(block.data() + 18, 4);
    uint64_t height = get_le(block.data() + 22, 4);
    uint64_t off_bits = get_le(block.data() + 10, 4);
    uint64_t image = bmp_stride(width, bits) * height;
    if ((height != 0 && width * height > fuzz_max_pixels()) || off_bits + image > MAX_BLOCK ||
        off_bits + image < 54 || image > UINT32_MAX || off_bits + image > UINT32_MAX) {
        return false;
    }
    put_le32(block.data() + 2, off_bits + image);
    put_le32(block.data() + 34, image);
    block.resize(off_bits + image, 0);
    return true;
}
