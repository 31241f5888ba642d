// A walk over the markers as the library's reader takes them: the file
// must start with SOI; bytes before a marker's 0xFF are skipped, as are fill
// 0xFF bytes and 0xFF 0x00 pairs; parameterless markers have no length;
// every other marker's segment is skipped by its length field. The walk
// stops at the first frame header it cannot read past, at end of data, or
// at the first scan header after the frame header, whose end-of-band
// index gives the block size.
// Stays independent of the host kit because it is an oracle re-deriving the
// library's walk and the fit.
#include "frame_claim.h"

#include <cstdlib>

namespace {

constexpr int SOI = 0xD8;
constexpr int EOI = 0xD9;
constexpr int SOS = 0xDA;
constexpr int TEM = 0x01;

bool is_restart(int marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The frame types the library decodes.
bool is_decoded_frame(int marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

bool is_progressive_frame(int marker) { return marker == 0xC2 || marker == 0xCA; }

// The other frame types, and markers the library refuses outright.
bool ends_the_header(int marker)
{
    bool other_frame = marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC &&
                       !is_decoded_frame(marker);
    bool reserved = (marker >= 0x02 && marker <= 0xBF) || marker == 0xDE || marker == 0xDF ||
                    (marker >= 0xF0 && marker <= 0xFD && marker != 0xF8);
    return other_frame || reserved;
}

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at;

    bool has(size_t count) const { return size - at >= count; }
    int byte(size_t offset) const { return data[at + offset]; }
    unsigned word(size_t offset) const { return static_cast<unsigned>(byte(offset) << 8 | byte(offset + 1)); }
};

// Finds the next marker as the library's next_marker does; -1 at the end.
int next_marker(Reader &in)
{
    for (;;) {
        while (in.has(1) && in.byte(0) != 0xFF) {
            in.at++;
        }
        while (in.has(1) && in.byte(0) == 0xFF) {
            in.at++;
        }
        if (!in.has(1)) {
            return -1;
        }
        int marker = in.byte(0);
        in.at++;
        if (marker != 0) {
            return marker;
        }
    }
}

// Block size from a first scan's end of band, as the library derives it:
// k x k blocks end at index k*k - 1. Unknown ends (which the library
// refuses) count as the smallest block, the largest enlargement.
uint32_t block_size_for(int end_of_band)
{
    for (uint32_t k = 1; k <= 16; ++k) {
        if (static_cast<uint32_t>(end_of_band) == k * k - 1) {
            return k;
        }
    }
    return 1;
}

uint64_t scaled(uint64_t size, uint32_t n, uint32_t block_size)
{
    return (size * n + block_size - 1) / block_size;
}

} // namespace

FrameClaim read_frame_claim(const uint8_t *file, size_t size)
{
    FrameClaim claim{false, 0, 0, 1, false};
    Reader in{file, size, 0};
    if (size < 2 || file[0] != 0xFF || file[1] != SOI) {
        return claim;
    }
    in.at = 2;
    int frame = -1;
    // Where the data ends, a frame header already read may still decode.
    auto cut_off = [&]() {
        claim.decodable = frame >= 0;
        return claim;
    };
    for (;;) {
        int marker = next_marker(in);
        if (marker < 0) {
            return cut_off();
        }
        if (marker == SOI || marker == EOI || ends_the_header(marker)) {
            return claim;
        }
        if (is_restart(marker) || marker == TEM) {
            continue;
        }
        if (!in.has(2)) {
            return cut_off();
        }
        unsigned length = in.word(0);
        if (is_decoded_frame(marker)) {
            if (frame >= 0) {
                return claim;
            }
            if (!in.has(7)) {
                return claim;  // the library reads a made-up frame it refuses
            }
            frame = marker;
            claim.height = in.word(3);
            claim.width = in.word(5);
        } else if (marker == SOS) {
            if (frame < 0) {
                return claim;
            }
            size_t components = in.has(3) ? static_cast<size_t>(in.byte(2)) : 0;
            if (!in.has(3 + 2 * components + 2)) {
                return cut_off();
            }
            int end_of_band = in.byte(3 + 2 * components + 1);
            bool eight = frame == 0xC0 || (is_progressive_frame(frame) && components != 0);
            claim.block_size = eight ? 8 : block_size_for(end_of_band);
            claim.block_size_known = true;
            claim.decodable = true;
            return claim;
        }
        size_t skip = length < 2 ? 2 : length;
        if (!in.has(skip)) {
            return cut_off();
        }
        in.at += skip;
    }
}

FittedSize fitted_size(const FrameClaim &claim, uint32_t max_width, uint32_t max_height)
{
    if (max_width == 0 && max_height == 0) {
        return {claim.width, claim.height};
    }
    FittedSize size{0, 0};
    for (uint32_t n = 16; n >= 1; --n) {
        size = {scaled(claim.width, n, claim.block_size), scaled(claim.height, n, claim.block_size)};
        bool fits = (max_width == 0 || size.width <= max_width) && (max_height == 0 || size.height <= max_height);
        uint64_t stride = (size.width + 3) & ~static_cast<uint64_t>(3);
        if (fits && 1080 + stride * size.height <= UINT32_MAX) {
            break;
        }
    }
    return size;
}

uint64_t fuzz_max_pixels()
{
    static const uint64_t most = [] {
        const char *set = std::getenv("TOLVAN_FUZZ_MAX_PIXELS");
        uint64_t value = set != nullptr ? std::strtoull(set, nullptr, 10) : 0;
        return value != 0 ? value : uint64_t{4} << 20;
    }();
    return most;
}
