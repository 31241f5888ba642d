// Handing the picture to the host: the variable's old content goes back
// through release once, with the length the variable recorded, and only
// when there is content; a host whose allocate gives nothing gets 80 and
// keeps its variable as it was.
#include <cstring>

#include <gtest/gtest.h>

#include "load_steps.h"
#include "support/jpeg_fixtures.h"

TEST(HandOver, OldContentReleasedOnceWithItsLength)
{
    reset_test_host();
    std::string jpeg = pattern_jpeg("pic", 17, 9);
    HostVar picture = host_variable_from(std::vector<uint8_t>(77, 0x11));
    const void *host_made = picture.data;
    const HostLedger &ledger = test_host_ledger();

    ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK) << ledger.printed;
    EXPECT_EQ(ledger.releases, 1u);
    EXPECT_TRUE(ledger.bad_releases.empty()) << ledger.bad_releases.front();
    EXPECT_EQ(ledger.live.count(host_made), 0u);
    ASSERT_EQ(ledger.live.size(), 1u);
    EXPECT_EQ(ledger.live.begin()->first, picture.data);
    EXPECT_EQ(ledger.live.begin()->second, picture.length);

    // Loading again into the same variable gives the first picture back.
    uint32_t first_length = picture.length;
    ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK) << ledger.printed;
    EXPECT_EQ(ledger.releases, 2u);
    EXPECT_TRUE(ledger.bad_releases.empty()) << ledger.bad_releases.front();
    EXPECT_EQ(picture.length, first_length);
    ASSERT_EQ(ledger.live.size(), 1u);
    release_and_expect_balanced(&picture);
}

// A variable with an address but length 0 holds nothing to release; one
// with a null address and a length holds nothing either.
TEST(HandOver, NothingReleasedWithoutContent)
{
    reset_test_host();
    std::string jpeg = pattern_jpeg("pic", 5, 3);
    const HostLedger &ledger = test_host_ledger();
    HostVar kept = host_variable_from(std::vector<uint8_t>(16, 0x22));

    HostVar picture{kept.data, 0};
    ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK) << ledger.printed;
    EXPECT_EQ(ledger.releases, 0u);
    EXPECT_EQ(ledger.live.count(kept.data), 1u);
    EXPECT_NE(picture.data, kept.data);
    release_host_variable(&picture);

    HostVar empty{nullptr, 99};
    ASSERT_EQ(load_file(jpeg, &empty), TOLVAN_OK) << ledger.printed;
    EXPECT_EQ(ledger.releases, 1u);  // only the picture released above
    release_host_variable(&empty);
    release_host_variable(&kept);
    expect_ledger_balanced();
}

class AllocateFails : public testing::TestWithParam<const char *> {};

// The decoder may already hold a whole-image buffer (progressive), a colour
// map from a full analysis pass (colour) or a one-pass map (grey) when the
// host refuses; all of it must be returned.
TEST_P(AllocateFails, Returns80AndKeepsTheVariable)
{
    reset_test_host();
    std::string jpeg = pattern_jpeg("pic", 33, 21, GetParam());
    const std::vector<uint8_t> old_bytes(40, 0x33);
    HostVar picture = host_variable_from(old_bytes);
    const HostVar before = picture;
    HostLedger &ledger = test_host_ledger();
    ledger.refuse_all = true;

    EXPECT_EQ(load_file(jpeg, &picture), TOLVAN_NO_MEMORY);
    // The old content, then the picture: 1080 + stride 36 x 21 rows.
    EXPECT_EQ(ledger.requested, (std::vector<uint32_t>{40, 1080 + 36 * 21}));
    EXPECT_EQ(picture.data, before.data);
    EXPECT_EQ(picture.length, before.length);
    EXPECT_EQ(std::memcmp(picture.data, old_bytes.data(), old_bytes.size()), 0);
    EXPECT_EQ(ledger.releases, 0u);
    EXPECT_EQ(ledger.printed, "");
    release_and_expect_balanced(&picture);
}

INSTANTIATE_TEST_SUITE_P(Load, AllocateFails, testing::Values("", "-progressive", "-grayscale"),
                         [](const testing::TestParamInfo<const char *> &param_info) {
                             std::string kind = param_info.param;
                             return kind.empty() ? std::string("baseline") : kind.substr(1);
                         });
