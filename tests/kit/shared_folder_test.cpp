// A save into a folder that others may write (mode 0777, no sticky bit)
// cannot be redirected. Another user's process watches the folder with
// inotify and, for every entry the save makes, puts a link to a file of
// the saving user's in its place: a new file is swapped for the link, a
// new folder is renamed away and replaced by one of the attacker's holding
// the link under the name the kit's file has. Every save must leave that
// file untouched and the target a regular file with the picture cjpeg
// makes. Runs as root, with the attacker as user 65534; POSIX only.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;

// The attacker: reports on ready (1 when it watches, 0 when it cannot
// reach the folder), then swaps every new entry until it is killed.
[[noreturn]] void attack(const std::string &folder, const std::string &precious, int ready)
{
    char ok = 0;
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
        (void)write(ready, &ok, 1);
        _exit(1);
    }
    int watch = inotify_init1(0);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
        (void)write(ready, &ok, 1);
        _exit(1);
    }
    ok = 1;
    (void)write(ready, &ok, 1);
    std::set<std::string> handled{"picture.jpg"};
    unsigned moved = 0;
    alignas(inotify_event) char events[16384];
    for (;;) {
        ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const inotify_event *event = reinterpret_cast<const inotify_event *>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || !handled.insert(event->name).second ||
                std::string(event->name).find(".moved") != std::string::npos) {
                continue;
            }
            std::string path = folder + "/" + event->name;
            struct stat facts;
            if (lstat(path.c_str(), &facts) != 0) {
                continue;
            }
            if (S_ISDIR(facts.st_mode)) {
                std::string away = path + ".moved" + std::to_string(moved++);
                if (rename(path.c_str(), away.c_str()) == 0 && mkdir(path.c_str(), 0777) == 0) {
                    (void)symlink(precious.c_str(), (path + "/" + event->name).c_str());
                }
            } else if (unlink(path.c_str()) == 0) {
                (void)symlink(precious.c_str(), path.c_str());
            }
        }
    }
}

TEST(SharedFolder, SaveCannotBeRedirectedByAnotherUser)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the attacker as another user (65534)";
    }
    std::string root = scratch_dir();
    std::string shared = root + "/shared";
    std::string precious_folder = root + "/own";
    fs::create_directory(shared);
    fs::create_directory(precious_folder);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    std::string precious = precious_folder + "/precious.jpg";
    const std::vector<uint8_t> precious_bytes(3000, 0x5A);
    write_file(precious, precious_bytes);

    std::vector<uint8_t> bmp = small_picture(64, 48);
    write_file(root + "/input.bmp", bmp);
    std::vector<uint8_t> expected = read_file(run_cjpeg(root + "/input.bmp", "", root + "/expected.jpg"));
    (void)built_module();

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    pid_t attacker = fork();
    ASSERT_GE(attacker, 0);
    if (attacker == 0) {
        close(ready[0]);
        attack(shared, precious, ready[1]);
    }
    close(ready[1]);
    char watching = 0;
    bool started = read(ready[0], &watching, 1) == 1 && watching == 1;
    close(ready[0]);
    if (!started) {
        kill(attacker, SIGKILL);
        waitpid(attacker, nullptr, 0);
        GTEST_SKIP() << "user 65534 cannot watch the scratch folder";
    }

    std::string target = shared + "/picture.jpg";
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        reset_test_host();
        HostVar picture = host_variable_from(bmp);
        TolvanSaveWay way;
        uint8_t result = tolvan_save_replace(&built_module(), test_host_services(), target.c_str(), &picture, &way);
        release_host_variable(&picture);
        EXPECT_TRUE(read_file(precious) == precious_bytes) << "the save wrote the other file";
        EXPECT_FALSE(fs::is_symlink(target)) << "the target became the attacker's link";
        EXPECT_EQ(result, TOLVAN_OK) << test_host_ledger().printed;
        // A private folder the attacker swapped before the kit held it is
        // refused (not this user's): the target is then written in place.
        EXPECT_TRUE(way == TOLVAN_SAVE_REPLACING || way == TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE) << way;
        if (result == TOLVAN_OK && !fs::is_symlink(target)) {
            EXPECT_TRUE(read_file(target) == expected);
        }
    }
    kill(attacker, SIGKILL);
    waitpid(attacker, nullptr, 0);
}

} // namespace

#endif
