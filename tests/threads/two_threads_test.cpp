// Two threads calling the module at once, each with its own file, its own
// limits and its own host table, get the same pictures and files as a call
// made alone, and every block a call asks for or gives back goes through
// the table that call was given: each round's load hands the previous
// round's picture back through release. The references are made beforehand
// in the main thread: the picture the module loads alone (checked against
// djpeg) and cjpeg's JPEG of that picture. The files are valid, so nothing
// is printed to either table (tests/unit/host_table_test shows that the
// messages of calls at once reach their own tables).
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/reference.h"
#include "support/test_host.h"

namespace {

constexpr int ROUNDS = 12;

struct ThreadWork {
    int host;                        // test host table, 0 or 1
    std::string jpeg;
    uint32_t max_width;
    uint32_t max_height;
    unsigned scale_num;              // the n/8 those limits give, for djpeg
    std::string out;                 // where this thread saves
    std::vector<uint8_t> picture;    // the picture loaded alone
    std::vector<uint8_t> saved;      // cjpeg's file of that picture
    std::vector<std::string> problems;
};

std::vector<uint8_t> content_of(const HostVar &variable)
{
    const uint8_t *data = static_cast<const uint8_t *>(variable.data);
    return std::vector<uint8_t>(data, data + variable.length);
}

// Loads the file alone, checks the picture against djpeg, and has cjpeg
// encode it: what each round of the thread must reproduce.
void make_references(const LoadedModule &module, ThreadWork *work)
{
    std::string dir = scratch_dir();
    HostVar name = name_variable(work->jpeg);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(call_load(module, &name, &picture, work->max_width, work->max_height, work->host), TOLVAN_OK);
    work->picture = content_of(picture);
    release_host_variable(&picture, work->host);

    BmpImage got = parse_bmp(work->picture);
    BmpImage want = djpeg_reference(work->jpeg, work->scale_num);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.palette, want.palette);
    ASSERT_EQ(got.rows, want.rows);

    work->saved = cjpeg_of_picture(work->picture, "alone-" + std::to_string(work->host));
    ASSERT_FALSE(work->saved.empty());
    work->out = dir + "/thread-" + std::to_string(work->host) + ".jpg";
}

// One thread's rounds: load, compare, save the loaded picture, compare.
// Problems are collected and reported by the main thread.
void run_rounds(const LoadedModule &module, ThreadWork *work, std::atomic<int> *ready)
{
    ready->fetch_add(1);
    while (ready->load() < 2) {
        std::this_thread::yield();  // start both threads' calls together
    }
    HostVar name = name_variable(work->jpeg);
    HostVar out = name_variable(work->out);
    HostVar picture{nullptr, 0};
    for (int round = 0; round < ROUNDS; ++round) {
        std::string at = "round " + std::to_string(round) + ": ";
        uint8_t code = call_load(module, &name, &picture, work->max_width, work->max_height, work->host);
        if (code != TOLVAN_OK) {
            work->problems.push_back(at + "load returned " + std::to_string(code));
            continue;
        }
        if (content_of(picture) != work->picture) {
            work->problems.push_back(at + "the picture differs from the one loaded alone");
        }
        code = call_save(module, &out, &picture, work->host);
        if (code != TOLVAN_OK) {
            work->problems.push_back(at + "save returned " + std::to_string(code));
        } else if (read_file(work->out) != work->saved) {
            work->problems.push_back(at + "the saved file differs from cjpeg's");
        }
    }
    release_host_variable(&picture, work->host);
}

TEST(TwoThreads, DifferentFilesAndTablesGiveTheirOwnResults)
{
    const LoadedModule &module = built_module();
    reset_test_host(0);
    reset_test_host(1);
    ThreadWork works[2] = {
        {0, sample_path("testimg.jpg"), 0, 0, 8, {}, {}, {}, {}},
        {1, sample_path("testimgp.jpg"), 120, 120, 4, {}, {}, {}, {}},
    };
    for (ThreadWork &work : works) {
        make_references(module, &work);
    }
    ASSERT_FALSE(HasFailure());
    reset_test_host(0);
    reset_test_host(1);

    std::atomic<int> ready{0};
    std::thread first(run_rounds, std::cref(module), &works[0], &ready);
    std::thread second(run_rounds, std::cref(module), &works[1], &ready);
    first.join();
    second.join();

    for (const ThreadWork &work : works) {
        SCOPED_TRACE("host table " + std::to_string(work.host) + ", " + work.jpeg);
        for (const std::string &problem : work.problems) {
            ADD_FAILURE() << problem;
        }
        const HostLedger &ledger = test_host_ledger(work.host);
        EXPECT_EQ(ledger.requested.size(), static_cast<size_t>(ROUNDS));
        EXPECT_EQ(ledger.releases, static_cast<uint32_t>(ROUNDS));
        expect_ledger_balanced(0, work.host);
    }
    EXPECT_EQ(test_host_ledger(0).printed, "");
    EXPECT_EQ(test_host_ledger(1).printed, "");
}

} // namespace
