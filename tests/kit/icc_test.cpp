// The embedded ICC profile: chunks put together in sequence order whatever
// order the file has them in, the same from memory and from a file, and
// nothing for an incomplete or damaged set of chunks (every length
// checked, so the sanitizer stages see no read outside the bytes); a
// refused allocation is told apart from no profile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/exif_fixtures.h"
#include "support/icc_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

// A "profile" of 700 bytes, no two neighbours alike, so a chunk out of
// place shows.
std::vector<uint8_t> profile_bytes()
{
    std::vector<uint8_t> bytes(700);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    return bytes;
}

std::vector<uint8_t> small_jpeg()
{
    return read_file(pattern_jpeg("icc-base", 16, 8));
}

std::vector<uint8_t> cat(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t> &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct IccCase {
    const char *label;
    std::vector<uint8_t> jpeg;
    bool found;
};

std::vector<IccCase> icc_cases()
{
    std::vector<uint8_t> jpeg = small_jpeg(), profile = profile_bytes();
    const uint8_t *p = profile.data();
    std::vector<uint8_t> other_app2 = {0xFF, 0xE2, 0x00, 0x08, 'F', 'P', 'X', 'R', 0, 0};
    std::vector<uint8_t> soi = {0xFF, 0xD8};
    std::vector<uint8_t> rest(jpeg.begin() + 2, jpeg.end());
    std::vector<uint8_t> tagged = with_icc_profile(jpeg, profile, 700);
    return {
        {"one_chunk", with_icc_profile(jpeg, profile, 1000), true},
        {"three_chunks_in_order", with_icc_profile(jpeg, profile, 250), true},
        {"three_chunks_out_of_order", with_icc_profile(jpeg, profile, 250, {3, 1, 2}), true},
        {"among_other_app2_segments", with_segment_after_soi(with_icc_profile(jpeg, profile, 300, {2, 1, 3}), other_app2),
         true},
        {"no_profile", jpeg, false},
        {"a_chunk_missing", with_icc_profile(jpeg, profile, 250, {1, 3}), false},
        {"a_chunk_twice", with_icc_profile(jpeg, profile, 250, {1, 2, 2, 3}), false},
        {"counts_disagree",
         cat({soi, icc_segment(1, 2, p, 350), icc_segment(2, 3, p + 350, 350), rest}), false},
        {"sequence_zero", cat({soi, icc_segment(0, 1, p, 700), rest}), false},
        {"sequence_past_count", cat({soi, icc_segment(2, 1, p, 700), rest}), false},
        {"count_zero", cat({soi, icc_segment(0, 0, p, 700), rest}), false},
        {"only_empty_chunks", cat({soi, icc_segment(1, 1, p, 0), rest}), false},
        {"cut_short_in_a_chunk", std::vector<uint8_t>(tagged.begin(), tagged.begin() + 2 + 18 + 300), false},
        {"cut_short_in_the_signature", cat({soi, std::vector<uint8_t>{0xFF, 0xE2, 0x00, 0x20, 'I', 'C', 'C'}}), false},
        {"not_a_jpeg", std::vector<uint8_t>(tagged.begin() + 2, tagged.end()), false},
    };
}

void *TOLVAN_CALL refuse_all(uint32_t)
{
    return nullptr;
}

} // namespace

TEST(KitIcc, PutsTheChunksTogetherOrFindsNone)
{
    for (const IccCase &c : icc_cases()) {
        SCOPED_TRACE(c.label);
        reset_test_host();
        std::string path = scratch_dir() + "/icc-" + c.label + ".jpg";
        write_file(path, c.jpeg);
        HostVar from_memory{nullptr, 0}, from_file{nullptr, 0};
        int memory_found = tolvan_jpeg_icc_parse(c.jpeg.data(), c.jpeg.size(), test_host_services()->allocate, &from_memory);
        int file_found = tolvan_jpeg_icc_read(path.c_str(), test_host_services()->allocate, &from_file);
        EXPECT_EQ(memory_found, c.found ? 1 : 0);
        EXPECT_EQ(file_found, memory_found);
        if (c.found) {
            const uint8_t *got = static_cast<const uint8_t *>(from_memory.data);
            EXPECT_EQ(std::vector<uint8_t>(got, got + from_memory.length), profile_bytes());
            ASSERT_EQ(from_file.length, from_memory.length);
            EXPECT_EQ(std::memcmp(from_file.data, from_memory.data, from_memory.length), 0);
            release_host_variable(&from_file);
            release_host_variable(&from_memory);
        } else {
            EXPECT_EQ(from_memory.data, nullptr);
            EXPECT_EQ(from_file.data, nullptr);
        }
        expect_ledger_balanced();
    }
}

TEST(KitIcc, RefusedMemoryIsToldApartFromNoProfile)
{
    std::vector<uint8_t> jpeg = with_icc_profile(small_jpeg(), profile_bytes(), 250);
    HostVar profile{nullptr, 0};
    EXPECT_EQ(tolvan_jpeg_icc_parse(jpeg.data(), jpeg.size(), refuse_all, &profile), -1);
    EXPECT_EQ(profile.data, nullptr);
    EXPECT_EQ(tolvan_jpeg_icc_read((scratch_dir() + "/no-such-file.jpg").c_str(), tolvan_heap_allocate, &profile), 0);
}
