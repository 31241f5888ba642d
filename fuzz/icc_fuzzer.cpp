// Fuzzes the host kit's ICC profile reader. Each input is read twice: as a
// JPEG's bytes (the marker walk and the chunk headers as they come), and
// cut into three APP2 "ICC_PROFILE" chunks right after SOI, numbered and
// ordered by the input's first bytes, so every input reaches the chunk
// checks and the putting together. The answer must be 0 or 1 (-1 only
// when memory ran out, which it does not here), and a profile must be no
// longer than the bytes it came from and, from the chunks, exactly the
// rest of the input when the chunks were whole and well numbered.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tolvan_host.h"

namespace {

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "icc fuzzer: %s\n", what);
        std::abort();
    }
}

void append_chunk(std::vector<uint8_t> &jpeg, uint8_t sequence, uint8_t count, const uint8_t *bytes, size_t size)
{
    size_t length = 2 + 14 + size;
    const uint8_t head[] = {0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    jpeg.insert(jpeg.end(), head, head + sizeof head);
    const char *signature = "ICC_PROFILE";
    jpeg.insert(jpeg.end(), signature, signature + 12);
    jpeg.push_back(sequence);
    jpeg.push_back(count);
    jpeg.insert(jpeg.end(), bytes, bytes + size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HostVar profile = {nullptr, 0};
    int found = tolvan_jpeg_icc_parse(data, size, tolvan_heap_allocate, &profile);
    require(found == 0 || found == 1, "an answer other than 0 or 1 from the marker walk");
    require((found == 1) == (profile.data != nullptr), "a profile without 1, or 1 without a profile");
    require(profile.length <= size, "a profile longer than the input");
    if (found == 1) {
        tolvan_heap_release(profile.data, profile.length);
    }
    if (size < 2 || size > 3 * 65000) {
        return 0;
    }
    // The first byte numbers the chunks (two bits each), the second says
    // the count they claim; the rest is the profile, cut in three.
    uint8_t numbers = data[0], count = data[1];
    const uint8_t *rest = data + 2;
    size_t rest_size = size - 2, third = (rest_size + 2) / 3;
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    for (int i = 0; i < 3; ++i) {
        size_t at = i * third < rest_size ? i * third : rest_size;
        size_t part = at + third <= rest_size ? third : rest_size - at;
        append_chunk(jpeg, static_cast<uint8_t>((numbers >> (2 * i)) & 3u), count, rest + at, part);
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    // The bytes copied into a block of their own size, so a read past
    // them is a read past the block the sanitizer watches.
    std::vector<uint8_t> block(jpeg);
    found = tolvan_jpeg_icc_parse(block.data(), block.size(), tolvan_heap_allocate, &profile);
    require(found == 0 || found == 1, "an answer other than 0 or 1 from chunks");
    // Chunks 1, 2, 3 of 3 in any order, with a byte in them, give the rest back whole.
    bool well_numbered = count == 3 && rest_size != 0;
    unsigned seen = 0;
    for (int i = 0; i < 3; ++i) {
        unsigned number = (numbers >> (2 * i)) & 3u;
        well_numbered = well_numbered && number != 0 && (seen & (1u << number)) == 0;
        seen |= 1u << number;
    }
    require(found == (well_numbered ? 1 : 0), "chunks found or refused against their numbering");
    if (found == 1) {
        std::vector<uint8_t> want;
        for (unsigned number = 1; number <= 3; ++number) {
            for (int i = 0; i < 3; ++i) {
                if (((numbers >> (2 * i)) & 3u) == number) {
                    size_t at = i * third < rest_size ? i * third : rest_size;
                    size_t part = at + third <= rest_size ? third : rest_size - at;
                    want.insert(want.end(), rest + at, rest + at + part);
                }
            }
        }
        require(profile.length == want.size() && std::memcmp(profile.data, want.data(), want.size()) == 0,
                "chunks put together out of order");
        tolvan_heap_release(profile.data, profile.length);
    }
    return 0;
}
