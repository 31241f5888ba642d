// ICC profile fixtures; see icc_fixtures.h.
#include "support/icc_fixtures.h"

#include <algorithm>
#include <cstring>

#include "support/exif_fixtures.h"

std::vector<uint8_t> icc_segment(unsigned sequence, unsigned count, const uint8_t *bytes, size_t size)
{
    size_t length = 2 + 14 + size;
    std::vector<uint8_t> segment(2 + length);
    segment[0] = 0xFF;
    segment[1] = 0xE2;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length);
    std::memcpy(segment.data() + 4, "ICC_PROFILE", 12);  // with its 0
    segment[16] = static_cast<uint8_t>(sequence);
    segment[17] = static_cast<uint8_t>(count);
    if (size != 0) {
        std::memcpy(segment.data() + 18, bytes, size);
    }
    return segment;
}

std::vector<uint8_t> with_icc_profile(const std::vector<uint8_t> &jpeg, const std::vector<uint8_t> &profile,
                                      size_t chunk_size, const std::vector<unsigned> &order)
{
    unsigned count = static_cast<unsigned>((profile.size() + chunk_size - 1) / chunk_size);
    std::vector<unsigned> sequence = order;
    for (unsigned number = 1; order.empty() && number <= count; ++number) {
        sequence.push_back(number);
    }
    std::vector<uint8_t> segments;
    for (unsigned number : sequence) {
        size_t at = (number - 1) * chunk_size;
        size_t size = at < profile.size() ? std::min(chunk_size, profile.size() - at) : 0;
        std::vector<uint8_t> one = icc_segment(number, count, profile.data() + (at < profile.size() ? at : 0), size);
        segments.insert(segments.end(), one.begin(), one.end());
    }
    return with_segment_after_soi(jpeg, segments);
}
