// ICC profile fixtures: a profile's bytes cut into APP2 "ICC_PROFILE"
// chunks, numbered as a JPEG carries them, and put into a JPEG after SOI
// in any order a test asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One APP2 segment (FF E2, length, "ICC_PROFILE\0", sequence, count, bytes).
std::vector<uint8_t> icc_segment(unsigned sequence, unsigned count, const uint8_t *bytes, size_t size);

// jpeg with profile cut into chunks of at most chunk_size bytes, the
// segments in the order given by order (sequence numbers from 1; empty:
// in sequence order), right after SOI.
std::vector<uint8_t> with_icc_profile(const std::vector<uint8_t> &jpeg, const std::vector<uint8_t> &profile,
                                      size_t chunk_size, const std::vector<unsigned> &order = {});
