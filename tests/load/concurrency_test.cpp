// Two loads running at once, each with its own host table: every block a
// call asks for and gives back goes through the table that call was given
// (only messages go through the table recorded last), and each picture
// comes out as it does alone.
#include <thread>

#include <gtest/gtest.h>

#include "load_steps.h"
#include "support/jpeg_fixtures.h"

TEST(Concurrency, EachCallUsesItsOwnHostTable)
{
    const int rounds = 20;
    std::string jpegs[HOST_TABLES] = {pattern_jpeg("first", 61, 37), pattern_jpeg("second", 40, 90, "-progressive")};
    std::vector<uint8_t> alone[HOST_TABLES];
    for (int t = 0; t < HOST_TABLES; ++t) {
        reset_test_host(t);
        HostVar name = name_variable(jpegs[t]);
        HostVar picture{nullptr, 0};
        ASSERT_EQ(call_load(tolvan(), &name, &picture, 0, 0, t), TOLVAN_OK);
        alone[t].assign(picture_bytes(picture), picture_bytes(picture) + picture.length);
        release_host_variable(&picture, t);
        reset_test_host(t);
    }

    int failures[HOST_TABLES] = {0, 0};
    auto run = [&](int t) {
        HostVar name = name_variable(jpegs[t]);
        HostVar picture{nullptr, 0};
        for (int i = 0; i < rounds; ++i) {
            // Each round hands the previous picture back through release.
            bool same = call_load(tolvan(), &name, &picture, 0, 0, t) == TOLVAN_OK &&
                        std::vector<uint8_t>(picture_bytes(picture), picture_bytes(picture) + picture.length) ==
                            alone[t];
            failures[t] += same ? 0 : 1;
        }
        release_host_variable(&picture, t);
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();

    for (int t = 0; t < HOST_TABLES; ++t) {
        SCOPED_TRACE("host table " + std::to_string(t));
        EXPECT_EQ(failures[t], 0);
        const HostLedger &ledger = test_host_ledger(t);
        EXPECT_EQ(ledger.requested.size(), static_cast<size_t>(rounds));
        EXPECT_EQ(ledger.releases, static_cast<uint32_t>(rounds));
        expect_ledger_balanced(t);
    }
}
