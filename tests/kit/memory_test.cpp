// The kit's load from and save to memory: the same picture and the same
// JPEG bytes as the calls by file name, the module's code and message for
// bad bytes, nothing left in the temporary folder on any path, and a
// temporary folder that cannot be used told as such with the variables
// untouched.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

#ifdef _WIN32
const char *const TEMPORARY_VARIABLES[] = {"TMP", "TEMP"};
#else
const char *const TEMPORARY_VARIABLES[] = {"TMPDIR"};
#endif
constexpr size_t TEMPORARY_COUNT = std::size(TEMPORARY_VARIABLES);

void set_temporary_folder(const std::string &folder)
{
    for (const char *name : TEMPORARY_VARIABLES) {
#ifdef _WIN32
        _putenv_s(name, folder.c_str());
#else
        setenv(name, folder.c_str(), 1);
#endif
    }
}

// The temporary-folder variables as they were, put back after each test:
// the suites may run every case in one process, and a later case (one that
// saves as another user, say) must see the folder the run was given.
struct TemporaryVariables {
    bool set[TEMPORARY_COUNT];
    std::string value[TEMPORARY_COUNT];
};

TemporaryVariables temporary_variables()
{
    TemporaryVariables saved;
    for (size_t i = 0; i < TEMPORARY_COUNT; ++i) {
        const char *value = std::getenv(TEMPORARY_VARIABLES[i]);
        saved.set[i] = value != nullptr;
        saved.value[i] = value != nullptr ? value : "";
    }
    return saved;
}

void restore_temporary_variables(const TemporaryVariables &saved)
{
    for (size_t i = 0; i < TEMPORARY_COUNT; ++i) {
#ifdef _WIN32
        // An empty value removes the variable.
        _putenv_s(TEMPORARY_VARIABLES[i], saved.set[i] ? saved.value[i].c_str() : "");
#else
        if (saved.set[i]) {
            setenv(TEMPORARY_VARIABLES[i], saved.value[i].c_str(), 1);
        } else {
            unsetenv(TEMPORARY_VARIABLES[i]);
        }
#endif
    }
}

// The entries of a folder (none expected: every temporary removed).
std::string entries_of(const std::string &folder)
{
    // The listing is written beside the folder under test, not in it: the shell creates the output
    // file before the command runs, so a listing inside would list itself.
    std::string listing = scratch_dir() + "/listing.txt";
#ifdef _WIN32
    run_line_as_written("dir /b \"" + native_path(folder) + "\" > \"" + native_path(listing) + "\"");
#else
    // -A leaves out "." and ".." but keeps other dot files, so an empty folder gives an empty
    // string and a hidden leftover still shows.
    run_line_as_written("ls -A \"" + folder + "\" > \"" + listing + "\"");
#endif
    std::vector<uint8_t> bytes = read_file(listing);
    return std::string(bytes.begin(), bytes.end());
}

// Copies the bytes out, so the result stays valid after the variable is released; the variable
// keeps its block. Null data with length 0 gives an empty vector.
std::vector<uint8_t> bytes_of(const HostVar &variable)
{
    const uint8_t *data = static_cast<const uint8_t *>(variable.data);
    return std::vector<uint8_t>(data, data + variable.length);
}

class KitMemory : public testing::Test {
protected:
    void SetUp() override
    {
        temporary = scratch_dir() + "/tmp";
        run_line_as_written("mkdir \"" + native_path(temporary) + "\"");
        before = temporary_variables();
        set_temporary_folder(native_path(temporary));
    }
    void TearDown() override
    {
        EXPECT_EQ(entries_of(temporary), "") << "temporaries left behind";
        restore_temporary_variables(before);
    }
    std::string temporary;
    TemporaryVariables before;
};

} // namespace

TEST_F(KitMemory, LoadsAndSavesAsTheFileCallsDo)
{
    reset_test_host();
    std::string jpeg_path = sample_path("testimg.jpg");
    std::vector<uint8_t> jpeg = read_file(jpeg_path);
    HostVar from_memory{nullptr, 0}, from_file{nullptr, 0};
    ASSERT_EQ(tolvan_load_memory(&built_module(), test_host_services(), jpeg.data(), jpeg.size(), &from_memory, 100, 0),
              TOLVAN_OK);
    ASSERT_EQ(tolvan_load(&built_module(), test_host_services(), jpeg_path.c_str(), &from_file, 100, 0), TOLVAN_OK);
    EXPECT_TRUE(bytes_of(from_memory) == bytes_of(from_file));

    HostVar saved{nullptr, 0};
    ASSERT_EQ(tolvan_save_memory(&built_module(), test_host_services(), &from_memory, &saved), TOLVAN_OK);
    std::string file = scratch_dir() + "/saved.jpg";
    ASSERT_EQ(tolvan_save(&built_module(), test_host_services(), file.c_str(), &from_memory), TOLVAN_OK);
    EXPECT_TRUE(bytes_of(saved) == read_file(file));
    // Saving again into the same variable releases the old JPEG.
    ASSERT_EQ(tolvan_save_memory(&built_module(), test_host_services(), &from_memory, &saved), TOLVAN_OK);
    EXPECT_TRUE(bytes_of(saved) == read_file(file));
    release_host_variable(&saved);
    release_host_variable(&from_file);
    // The balance check comes with the last release, after the other two blocks have gone back.
    release_and_expect_balanced(&from_memory);
}

TEST_F(KitMemory, BadBytesGiveTheModulesAnswer)
{
    reset_test_host();
    HostVar picture{nullptr, 0}, jpeg{nullptr, 0};
    const char junk[] = "not a jpeg at all";
    // sizeof counts the terminating zero too, so 18 bytes are passed.
    EXPECT_EQ(tolvan_load_memory(&built_module(), test_host_services(), junk, sizeof junk, &picture, 0, 0),
              TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_NE(test_host_ledger().printed.find("Not a JPEG file"), std::string::npos);
    // Empty input gives the same code as junk, so only the printed message tells the two cases
    // apart.
    EXPECT_EQ(tolvan_load_memory(&built_module(), test_host_services(), nullptr, 0, &picture, 0, 0),
              TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_NE(test_host_ledger().printed.find("Empty input file"), std::string::npos);
    HostVar rejected = host_variable_from(std::vector<uint8_t>(60, 'B'));
    EXPECT_EQ(tolvan_save_memory(&built_module(), test_host_services(), &rejected, &jpeg), TOLVAN_SAVE_REJECTED);
    EXPECT_EQ(picture.data, nullptr);
    EXPECT_EQ(jpeg.data, nullptr);
    // The refused save leaves this block with the test, which must release it before the ledger is
    // checked.
    release_host_variable(&rejected);
    expect_ledger_balanced();
}

#ifndef _WIN32
TEST_F(KitMemory, UnusableTemporaryFolderIsTold)
{
    reset_test_host();
    std::string not_a_folder = scratch_dir() + "/plain-file";
    // A plain file used as the folder makes creating anything beneath it fail whatever the user's
    // permissions, which a read-only folder would not do for root.
    write_file(not_a_folder, {1, 2, 3});
    set_temporary_folder(not_a_folder);
    std::vector<uint8_t> jpeg = read_file(sample_path("testimg.jpg"));
    HostVar picture{nullptr, 0};
    EXPECT_EQ(tolvan_load_memory(&built_module(), test_host_services(), jpeg.data(), jpeg.size(), &picture, 0, 0),
              TOLVAN_HOST_NO_TEMPORARY);
    EXPECT_EQ(picture.data, nullptr);
    EXPECT_STREQ(tolvan_load_result_text(TOLVAN_HOST_NO_TEMPORARY),
                 "the host kit's private temporary file could not be made, written or read");
    expect_ledger_balanced();
}
#endif
