// Names that are not ordinary files: a folder, a device that reads empty, a
// device that refuses every write, and files the caller may not read or
// write (on Windows: files another program holds without sharing). The
// module opens what it is given, with no check of its own on the file's
// kind, so each code is the one the platform's open and the library's
// reading or writing give. A failed load leaves the picture variable as it
// was, a save never changes the picture, and no call leaves a host block
// or a file open.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/open_files.h"
#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"
#include "support/unprivileged.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char EMPTY_DEVICE[] = "NUL";
#else
const char EMPTY_DEVICE[] = "/dev/null";
#endif

const std::vector<uint8_t> OLD_CONTENT = {'o', 'l', 'd', ' ', 'p', 'i', 'c'};

// An 8x8 24-bit picture in the layout hosts hand over.
std::vector<uint8_t> small_true_colour_picture()
{
    return build_picture({.width = 8, .height = 8, .bits = 24});
}

// Loads name into a variable that already holds content. The call fails, so
// the variable keeps that content and nothing else is live; no file stays
// open.
void expect_failed_load(const std::string &name, uint8_t code, const std::string &printed)
{
    const LoadedModule &module = built_module();
    reset_test_host();
    HostVar picture = host_variable_from(OLD_CONTENT);
    const HostVar before = picture;
    HostVar name_var = name_variable(name);
    int files = open_file_count();
    EXPECT_EQ(call_load(module, &name_var, &picture, 0, 0), code);
    const HostLedger &ledger = test_host_ledger();
    EXPECT_EQ(ledger.printed, printed);
    EXPECT_EQ(open_file_count(), files);
    EXPECT_EQ(picture.data, before.data);
    EXPECT_EQ(picture.length, before.length);
    expect_ledger_balanced(1);
    release_host_variable(&picture);
}

// Saves a small picture as name; the picture is only read.
void expect_save(const std::string &name, uint8_t code, const std::string &printed)
{
    const LoadedModule &module = built_module();
    reset_test_host();
    const std::vector<uint8_t> bytes = small_true_colour_picture();
    HostVar picture = host_variable_from(bytes);
    HostVar name_var = name_variable(name);
    int files = open_file_count();
    EXPECT_EQ(call_save(module, &name_var, &picture), code);
    const HostLedger &ledger = test_host_ledger();
    EXPECT_EQ(ledger.printed, printed);
    EXPECT_EQ(open_file_count(), files);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(picture.data),
                                   static_cast<uint8_t *>(picture.data) + picture.length),
              bytes);
    expect_ledger_balanced(1);
    release_host_variable(&picture);
}

TEST(SpecialNames, FolderAsName)
{
    std::string folder = scratch_dir();
#ifdef _WIN32
    // The platform refuses to open a folder as a file.
    expect_failed_load(folder, TOLVAN_LOAD_CANNOT_OPEN, "");
#else
    // The open succeeds; the first read fails, which the library takes for
    // an empty file.
    expect_failed_load(folder, TOLVAN_LOAD_LIBRARY_FAILED, "Empty input file\r\n");
#endif
    expect_save(folder, TOLVAN_SAVE_CANNOT_CREATE, "");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(SpecialNames, DeviceThatReadsEmpty)
{
    expect_failed_load(EMPTY_DEVICE, TOLVAN_LOAD_LIBRARY_FAILED, "Empty input file\r\n");
    expect_save(EMPTY_DEVICE, TOLVAN_OK, "");
}

TEST(SpecialNames, DeviceThatIsFull)
{
#ifdef __linux__
    // Reads give zero bytes without end; every write fails for want of space.
    expect_failed_load("/dev/full", TOLVAN_LOAD_LIBRARY_FAILED, "Not a JPEG file: starts with 0x00 0x00\r\n");
    expect_save("/dev/full", TOLVAN_SAVE_LIBRARY_FAILED, "Output file write error --- out of disk space?\r\n");
#else
    GTEST_SKIP() << "no device that refuses writes on this platform";
#endif
}

#ifdef _WIN32

// Another program's handle on name that shares nothing: while it is open,
// every other open of the file fails, whatever it asks for. This is how a
// file is out of a program's reach on Windows; permission bits are not
// (a read-only attribute does not bind an administrator, nor Wine run as
// root).
HANDLE hold_without_sharing(const std::string &name)
{
    HANDLE holder = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(holder, INVALID_HANDLE_VALUE) << name << ": error " << GetLastError();
    return holder;
}

#else

struct PermissionCase {
    std::string name;     // what the module is given
    std::string control;  // a file beside it the ordinary user can read
};

// Runs in the process bound by permissions: a load of an unreadable file
// returns 5 and leaves the variable and the ledger as they were.
int load_unreadable(const void *context)
{
    const PermissionCase &c = *static_cast<const PermissionCase *>(context);
    if (std::FILE *control = std::fopen(c.control.c_str(), "rb")) {
        std::fclose(control);
    } else {
        return CHECK_UNREACHABLE;
    }
    const LoadedModule &module = built_module();
    reset_test_host();
    HostVar picture{nullptr, 0};
    HostVar name_var = name_variable(c.name);
    int code = call_load(module, &name_var, &picture, 0, 0);
    const HostLedger &ledger = test_host_ledger();
    if (picture.data != nullptr || !ledger.printed.empty() || !ledger.live.empty()) {
        return CHECK_WRONG_STATE;
    }
    return code;
}

// A save the caller may not write returns 6 and creates or changes nothing.
int save_unwritable(const void *context)
{
    const PermissionCase &c = *static_cast<const PermissionCase *>(context);
    if (std::FILE *control = std::fopen(c.control.c_str(), "rb")) {
        std::fclose(control);
    } else {
        return CHECK_UNREACHABLE;
    }
    bool existed = file_exists(c.name);
    std::vector<uint8_t> before = existed ? read_file(c.name) : std::vector<uint8_t>();
    const LoadedModule &module = built_module();
    reset_test_host();
    HostVar picture = host_variable_from(small_true_colour_picture());
    HostVar name_var = name_variable(c.name);
    int code = call_save(module, &name_var, &picture);
    release_host_variable(&picture);
    const HostLedger &ledger = test_host_ledger();
    bool unchanged = existed ? read_file(c.name) == before : !file_exists(c.name);
    if (!unchanged || !ledger.printed.empty() || !ledger.live.empty()) {
        return CHECK_WRONG_STATE;
    }
    return code;
}

void expect_bound_result(int result, int code)
{
    if (result == -1) {
        GTEST_SKIP() << "running with the right to read and write any file, and unable to "
                        "give it up in a child process, so permission bits cannot apply";
    }
    if (result == CHECK_UNREACHABLE) {
        GTEST_SKIP() << "user 65534 cannot reach the test's folder " << scratch_dir();
    }
    EXPECT_NE(result, CHECK_WRONG_STATE) << "the host's variables or ledger changed";
    EXPECT_EQ(result, code);
}

#endif

TEST(SpecialNames, UnreadableFile)
{
#ifdef _WIN32
    std::string name = scratch_dir() + "/held.jpg";
    write_file(name, read_file(sample_path("testimg.jpg")));
    HANDLE holder = hold_without_sharing(name);
    expect_failed_load(name, TOLVAN_LOAD_CANNOT_OPEN, "");
    CloseHandle(holder);
#else
    PermissionCase c{scratch_dir() + "/unreadable.jpg", scratch_dir() + "/readable.jpg"};
    write_file(c.name, read_file(sample_path("testimg.jpg")));
    write_file(c.control, read_file(sample_path("testimg.jpg")));
    ASSERT_EQ(chmod(c.name.c_str(), 0), 0);
    // As root, the open would succeed; the call then runs as user 65534.
    expect_bound_result(run_bound_by_permissions(c.name.c_str(), R_OK, load_unreadable, &c), TOLVAN_LOAD_CANNOT_OPEN);
#endif
}

TEST(SpecialNames, UnwritableFileOrFolder)
{
#ifdef _WIN32
    std::string name = scratch_dir() + "/held.jpg";
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
    write_file(name, kept);
    HANDLE holder = hold_without_sharing(name);
    expect_save(name, TOLVAN_SAVE_CANNOT_CREATE, "");
    CloseHandle(holder);
    EXPECT_EQ(read_file(name), kept);
#else
    std::string dir = scratch_dir();
    std::string locked_folder = dir + "/locked";
    fs::create_directory(locked_folder);
    write_file(dir + "/readable.txt", {'r'});
    write_file(dir + "/read-only.jpg", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(chmod((dir + "/read-only.jpg").c_str(), 0444), 0);
    ASSERT_EQ(chmod(locked_folder.c_str(), 0555), 0);
    const PermissionCase cases[] = {
        {dir + "/read-only.jpg", dir + "/readable.txt"},
        {locked_folder + "/new.jpg", dir + "/readable.txt"},
    };
    for (const PermissionCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string probe = c.name == cases[0].name ? c.name : locked_folder;
        expect_bound_result(run_bound_by_permissions(probe.c_str(), W_OK, save_unwritable, &c),
                            TOLVAN_SAVE_CANNOT_CREATE);
    }
    chmod(locked_folder.c_str(), 0755);  // so the next run can empty the folder
#endif
}

} // namespace
