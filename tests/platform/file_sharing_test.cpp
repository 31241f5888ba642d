// While a call has its file open, other programs may still open that file
// for reading and writing: the module's open excludes no one. On Windows
// each open says what it shares, so this is the module's choice; elsewhere
// opens never exclude each other. The test host's services run inside the
// call, so they make the attempt then.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Opens name for reading and writing as another program would, sharing it
// fully; true when it could.
bool another_program_can_open(const std::string &name)
{
#ifdef _WIN32
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
#else
    std::FILE *file = std::fopen(name.c_str(), "r+b");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
#endif
}

struct Attempts {
    int made = 0;
    int opened = 0;
};

void try_during_call(const std::string &name, Attempts *attempts)
{
    test_host_ledger().during_call = [name, attempts] {
        attempts->made++;
        attempts->opened += another_program_can_open(name) ? 1 : 0;
    };
}

} // namespace

TEST(FileSharing, OthersMayOpenTheFileWhileTheCallHasItOpen)
{
    const LoadedModule &module = built_module();
    std::string dir = scratch_dir();

    // A load asks for the picture block while the JPEG is open.
    std::string jpeg = dir + "/shared.jpg";
    write_file(jpeg, read_file(sample_path("testimg.jpg")));
    reset_test_host();
    Attempts reading;
    try_during_call(jpeg, &reading);
    HostVar name = name_variable(jpeg);
    HostVar picture{nullptr, 0};
    EXPECT_EQ(call_load(module, &name, &picture, 0, 0), TOLVAN_OK) << test_host_ledger().printed;
    EXPECT_GT(reading.made, 0);
    EXPECT_EQ(reading.opened, reading.made) << "the file being read was closed to others";
    release_host_variable(&picture);

    // A save the library refuses prints its message while the new file is
    // open.
    std::string out = dir + "/refused.jpg";
    reset_test_host();
    HostVar out_name = name_variable(out);
    HostVar empty = host_variable_from(build_picture({.width = 0, .height = 1, .bits = 24}));
    Attempts writing;
    try_during_call(out, &writing);
    EXPECT_EQ(call_save(module, &out_name, &empty), TOLVAN_SAVE_LIBRARY_FAILED);
    EXPECT_EQ(test_host_ledger().printed, "Empty JPEG image (DNL not supported)\r\n");
    EXPECT_GT(writing.made, 0);
    EXPECT_EQ(writing.opened, writing.made) << "the file being written was closed to others";
    release_host_variable(&empty);
}
