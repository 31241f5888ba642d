// The input file is closed before the host's release is called, on every
// path that releases: a successful load releasing the variable's old
// content, and a fatal library error after the host's block was had. (The
// row table refused is the third path; tests/faults makes that refusal.)
// The host's release looks at the process's open files when it is called:
// as many as before the call, while during the call (seen from allocate)
// there is one more, the input.
#include <vector>

#include <gtest/gtest.h>

#include "support/jpeg_fixtures.h"
#include "support/open_files.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

int files_before_call = -1;
std::vector<int> files_at_release;

void TOLVAN_CALL checking_release(void *block, uint32_t size)
{
    files_at_release.push_back(open_file_count());
    test_host_services(0)->release(block, size);
}

// Ledger 0's services, with release looking at the open files first.
HostServices checking_table()
{
    HostServices table = *test_host_services(0);
    table.release = checking_release;
    return table;
}

uint8_t load_checking(const std::string &path, HostVar *picture, std::vector<int> *files_at_allocate)
{
    HostServices table = checking_table();
    HostVar name = name_variable(path);
    files_at_release.clear();
    test_host_ledger(0).during_call = [files_at_allocate] { files_at_allocate->push_back(open_file_count()); };
    files_before_call = open_file_count();
    uint8_t result = tolvan_call_load(&built_module(), &table, &name, picture, 0, 0);
    test_host_ledger(0).during_call = nullptr;
    return result;
}

} // namespace

TEST(CloseBeforeRelease, OldContentReleasedAfterTheFileIsClosed)
{
    if (open_file_count() < 0) {
        GTEST_SKIP() << "open files cannot be counted here";
    }
    reset_test_host(0);
    HostVar picture = host_variable_from({'o', 'l', 'd'});
    std::vector<int> files_at_allocate;
    ASSERT_EQ(load_checking(pattern_jpeg("pic", 9, 7), &picture, &files_at_allocate), TOLVAN_OK);
    ASSERT_EQ(files_at_allocate.size(), 1u);
    EXPECT_EQ(files_at_allocate[0], files_before_call + 1) << "the input should be open during the call";
    ASSERT_EQ(files_at_release.size(), 1u) << "the old content should be released once";
    EXPECT_EQ(files_at_release[0], files_before_call) << "release was called with the input still open";
    EXPECT_EQ(open_file_count(), files_before_call);
    release_host_variable(&picture);
    expect_ledger_balanced();
}

TEST(CloseBeforeRelease, BlockReleasedAfterTheFileIsClosedOnALibraryError)
{
    if (open_file_count() < 0) {
        GTEST_SKIP() << "open files cannot be counted here";
    }
    reset_test_host(0);
    // One-pass grey decoding reaches the second scan header after the
    // host's block was had, and fails there.
    std::string jpeg = scratch_dir() + "/second-scan.jpg";
    write_file(jpeg, with_second_scan(read_file(pattern_jpeg("grey", 40, 24, "-grayscale"))));
    HostVar picture = host_variable_from({'o', 'l', 'd'});
    const HostVar before = picture;
    std::vector<int> files_at_allocate;
    ASSERT_EQ(load_checking(jpeg, &picture, &files_at_allocate), TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_EQ(test_host_ledger(0).printed, "Didn't expect more than one scan\r\n");
    // The block is asked for before the error; then the message's two prints.
    ASSERT_EQ(files_at_allocate.size(), 3u);
    EXPECT_EQ(files_at_allocate[0], files_before_call + 1) << "the input should be open during the call";
    ASSERT_EQ(files_at_release.size(), 1u) << "the call's block should be released once";
    EXPECT_EQ(files_at_release[0], files_before_call) << "release was called with the input still open";
    EXPECT_EQ(open_file_count(), files_before_call);
    EXPECT_EQ(picture.data, before.data);
    release_host_variable(&picture);
    expect_ledger_balanced();
}
