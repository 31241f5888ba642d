// The kit's private files, its BMP writer and its removal of files in
// flight. A private file sits alone in a folder only its user may enter,
// its name reaches that very file, and nothing is left once it is removed,
// whatever path made or failed it. tolvan_bmp_file_write keeps the old
// file when writing fails (past the file-size limit, the process not ended
// by SIGXFSZ) and gives the errno. A signal handler that calls
// tolvan_remove_in_flight while threads save leaves no kit file behind,
// and every private file the kit lets a host make is recorded for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/picture_builder.h"
#include "support/pipe_reader.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace {

TEST(PrivateFile, IsAloneInAPrivateFolderAndRemovedWithIt)
{
    std::string folder = scratch_dir();
    TolvanPrivateFile file;
    int error = -1;
    ASSERT_EQ(tolvan_private_file_make(&file, folder.c_str(), &error), 1) << error;
    EXPECT_EQ(error, 0);
    std::set<std::string> made = names_in(folder);
    ASSERT_EQ(made.size(), 1u);
    std::string private_folder = folder + "/" + *made.begin();
    EXPECT_EQ(names_in(private_folder).size(), 1u);
    // The name the module is given writes the file the kit holds.
    std::vector<uint8_t> content = {1, 2, 3, 4, 5};
    write_file(file.name, content);
    EXPECT_TRUE(read_file(file.path) == content);
#ifndef _WIN32
    EXPECT_EQ(std::string(file.name).rfind("/proc/self/fd/", 0), 0u) << file.name;
    struct stat facts;
    ASSERT_EQ(stat(private_folder.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0700u);
    ASSERT_EQ(fstat(file.descriptor, &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
#endif
    tolvan_private_file_remove(&file);
    EXPECT_TRUE(names_in(folder).empty());
    tolvan_private_file_remove(&file); // a second time does nothing

    // A folder that is not there: the cause, and nothing made.
    EXPECT_EQ(tolvan_private_file_make(&file, (folder + "/missing").c_str(), &error), 0);
    EXPECT_EQ(error, ENOENT);
    tolvan_private_file_remove(&file);
    EXPECT_TRUE(names_in(folder).empty());
}

TEST(PrivateFile, MoveReplacesTheTargetAndLeavesOnlyIt)
{
    std::string folder = scratch_dir();
    std::string target = folder + "/kept.bin";
    write_file(target, {9, 9, 9});
    TolvanPrivateFile file;
    ASSERT_EQ(tolvan_private_file_make(&file, folder.c_str(), nullptr), 1);
    write_file(file.name, {7, 7});
    int error = -1;
    EXPECT_EQ(tolvan_private_file_move(&file, target.c_str(), &error), 1) << error;
    tolvan_private_file_remove(&file);
    EXPECT_TRUE(read_file(target) == (std::vector<uint8_t>{7, 7}));
    EXPECT_EQ(names_in(folder), std::set<std::string>{"kept.bin"});
}

// As many private files as the kit records at once are made; one more is
// refused (EMFILE) with nothing left behind, rather than made where a
// signal handler could not find it.
int fill_the_table(const std::string &folder, std::vector<TolvanPrivateFile> &files)
{
    files.resize(TOLVAN_HOST_IN_FLIGHT_MAX + 1);
    for (size_t i = 0; i < TOLVAN_HOST_IN_FLIGHT_MAX; ++i) {
        int error = 0;
        if (!tolvan_private_file_make(&files[i], folder.c_str(), &error)) {
            std::fprintf(stderr, "private file %zu: %s\n", i, std::strerror(error));
            return 1;
        }
    }
    int error = 0;
    if (tolvan_private_file_make(&files[TOLVAN_HOST_IN_FLIGHT_MAX], folder.c_str(), &error) != 0 || error != EMFILE) {
        return 2;
    }
    return names_in(folder).size() == TOLVAN_HOST_IN_FLIGHT_MAX ? 0 : 3;
}

#ifdef _WIN32

TEST(InFlight, EveryPrivateFileIsRecordedAndOneMoreRefused)
{
    std::string folder = scratch_dir();
    std::vector<TolvanPrivateFile> files;
    EXPECT_EQ(fill_the_table(folder, files), 0);
    for (TolvanPrivateFile &file : files) {
        tolvan_private_file_remove(&file);
    }
    EXPECT_TRUE(names_in(folder).empty());
}

#else

// In a child process: the removal ends the making of private files for
// the process that calls it. Each file holds three descriptors.
TEST(InFlight, EveryPrivateFileIsRecordedAndOneMoreRefused)
{
    std::string folder = scratch_dir();
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit descriptors;
        getrlimit(RLIMIT_NOFILE, &descriptors);
        descriptors.rlim_cur = std::max<rlim_t>(descriptors.rlim_cur,
                                                std::min<rlim_t>(descriptors.rlim_max, 4 * TOLVAN_HOST_IN_FLIGHT_MAX));
        if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur < 3 * TOLVAN_HOST_IN_FLIGHT_MAX + 64) {
            _exit(77);
        }
        std::vector<TolvanPrivateFile> files;
        int filled = fill_the_table(folder, files);
        tolvan_remove_in_flight();
        _exit(filled != 0 ? filled : names_in(folder).empty() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "the descriptor limit is too low for the whole table";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file in the table refused, 2: one more made, 3: a folder too "
                                         "many or too few, 4: left after the removal: "
                                      << names_in(folder).size();
}

#endif

TEST(BmpFileWrite, WritesTheBytesReplacingAndKeepsPermissions)
{
    std::string folder = scratch_dir();
    std::string target = folder + "/picture.bmp";
    write_file(target, {1, 2, 3});
#ifndef _WIN32
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
#endif
    std::vector<uint8_t> bytes = small_picture(40, 30, 24, 5);
    HostVar picture{bytes.data(), static_cast<uint32_t>(bytes.size())};
    TolvanSaveWay way = TOLVAN_SAVE_IN_PLACE_WINDOWS_LINK;
    int error = -1;
    ASSERT_EQ(tolvan_bmp_file_write(target.c_str(), &picture, &way, &error), 1) << error;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(way, TOLVAN_SAVE_REPLACING);
    EXPECT_TRUE(read_file(target) == bytes);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"picture.bmp"});
#ifndef _WIN32
    struct stat facts;
    ASSERT_EQ(stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
#endif
    EXPECT_EQ(tolvan_bmp_file_write("", &picture, &way, &error), 0);
    EXPECT_EQ(error, ENOENT);
}

#ifndef _WIN32

constexpr int CHILD_FAILED = 99;

int wait_for(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Past the file-size limit, with SIGXFSZ at its default: the writer says
// EFBIG, the old file is whole and the new one gone; and into a FIFO whose
// reader has gone, EPIPE, the process not ended by SIGPIPE.
TEST(BmpFileWrite, FailedWriteKeepsTheOldFileAndEndsNoProcess)
{
    std::string folder = scratch_dir();
    std::string target = folder + "/picture.bmp";
    std::vector<uint8_t> old_bytes(5000, 0x33);
    write_file(target, old_bytes);
    std::vector<uint8_t> bytes = small_picture(200, 200, 24, 5);
    std::string fifo = folder + "/pipe.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        HostVar picture{bytes.data(), static_cast<uint32_t>(bytes.size())};
        TolvanSaveWay way;
        int error = 0;
        rlimit saved_limit, limited;
        getrlimit(RLIMIT_FSIZE, &saved_limit);
        limited = saved_limit;
        limited.rlim_cur = 10000;
        setrlimit(RLIMIT_FSIZE, &limited);
        int wrote = tolvan_bmp_file_write(target.c_str(), &picture, &way, &error);
        setrlimit(RLIMIT_FSIZE, &saved_limit);
        if (wrote != 0 || error != EFBIG || way != TOLVAN_SAVE_REPLACING) {
            _exit(10);
        }
        std::thread reader = one_byte_reader(fifo);
        wrote = tolvan_bmp_file_write(fifo.c_str(), &picture, &way, &error);
        reader.join();
        _exit(wrote == 0 && error == EPIPE && way == TOLVAN_SAVE_IN_PLACE_NOT_FILE ? 0 : 11);
    }
    EXPECT_EQ(wait_for(child), 0) << "25 is SIGXFSZ, 141 SIGPIPE";
    EXPECT_TRUE(read_file(target) == old_bytes);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"picture.bmp", "pipe.bmp"}));
}

// A host's SIGTERM handler as the reference host has it: the kit's files
// in flight removed, then the process ends. Eight threads keep saving (four
// through JpegSave, four BMP files) and three private files are held when
// the signal comes; afterwards the folder holds only complete targets.
const std::vector<uint8_t> *in_flight_picture;

void remove_and_end(int)
{
    tolvan_remove_in_flight();
    _exit(0);
}

[[noreturn]] void save_until_signalled(const std::string &folder)
{
    struct sigaction ending = {};
    ending.sa_handler = remove_and_end;
    sigaction(SIGTERM, &ending, nullptr);
    TolvanPrivateFile held[3];
    for (TolvanPrivateFile &file : held) {
        if (!tolvan_private_file_make(&file, folder.c_str(), nullptr)) {
            _exit(CHILD_FAILED);
        }
    }
    std::vector<std::thread> savers;
    for (int t = 0; t < 8; ++t) {
        savers.emplace_back([t, &folder] {
            std::string target = folder + "/" + std::to_string(t) + (t < 4 ? ".jpg" : ".bmp");
            HostVar picture{const_cast<uint8_t *>(in_flight_picture->data()),
                            static_cast<uint32_t>(in_flight_picture->size())};
            for (;;) {
                if (t < 4) {
                    tolvan_save_replace(&built_module(), tolvan_heap_host(), target.c_str(), &picture, nullptr);
                } else {
                    tolvan_bmp_file_write(target.c_str(), &picture, nullptr, nullptr);
                }
            }
        });
    }
    for (;;) {
        pause();
    }
}

TEST(InFlight, SignalHandlerRemovesEveryKitFileWhileThreadsSave)
{
    std::vector<uint8_t> bytes = small_picture(300, 200, 24, 5);
    in_flight_picture = &bytes;
    (void)built_module();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::string folder = scratch_dir() + "/round-" + std::to_string(round);
        fs::create_directory(folder);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            save_until_signalled(folder);
        }
        usleep(static_cast<useconds_t>(30000 + 7000 * round));
        kill(child, SIGTERM);
        ASSERT_EQ(wait_for(child), 0);
        for (const std::string &name : names_in(folder)) {
            EXPECT_EQ(name.find(".tolvan"), std::string::npos) << "left behind: " << name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp") {
                EXPECT_TRUE(read_file(folder + "/" + name) == bytes) << name << " is not complete";
            }
        }
    }
}

#endif

} // namespace
