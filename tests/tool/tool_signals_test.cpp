// tolvan told to stop: a reader of standard output that went away is a
// write error like any other, and INT, TERM, HUP and BUS (a mapped input
// cut short) end the process by the same signal after removing its
// temporary files and the new file of a save in progress, leaving an
// output written in place whole. POSIX signals: not on Windows.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/jpeg_fixtures.h"
#include "support/picture_builder.h"
#include "support/platform.h"
#include "support/reference.h"
#include "tool_run.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

bool is_empty(const std::string &folder)
{
    return fs::is_empty(folder);
}

// Starts tolvan with args, TMPDIR set to temporaries, standard input from
// the descriptor given and its other streams into the scratch folder.
pid_t start_tolvan(const std::vector<std::string> &args, const std::string &temporaries, int input)
{
    std::vector<std::string> kept = program_words(tool_path());
    kept.insert(kept.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : kept) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::string tmpdir = "TMPDIR=" + temporaries;
    std::vector<char *> envp = {tmpdir.data()};
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(nullptr);
    std::string err = scratch_dir() + "/tolvan.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0);
    return failed == 0 ? pid : -1;
}

// Waits up to 30 s for folder to hold more than entries, then a little
// longer: the folder shows the private folder a few calls before the kit
// records it for removal, and the test is about what was recorded.
bool appears_in(const std::string &folder, size_t entries = 0)
{
    for (int i = 0; i < 30000; ++i) {
        if (names_in(folder).size() > entries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The signal that ended pid, or 0 when it exited.
int ending_signal(pid_t pid)
{
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace

TEST(ToolSignals, ClosedStandardOutputIsAWriteError)
{
    std::string dir = scratch_dir();
    std::string temporaries = dir + "/tmp";
    fs::create_directory(temporaries);
    // Enlarged, the picture passes a pipe's buffer: the write meets the
    // closed pipe whichever side runs first.
    std::string line = "{ TMPDIR=\"" + temporaries + "\" " +
                       target_command_line(tool_path(),
                                           {"-q", "load", "--max", "500x500", sample_path("testimg.jpg"), "-"}) +
                       " 2>\"" + dir + "/err\"; echo $? >\"" + dir + "/status\"; } | head -c 0";
    ASSERT_EQ(run_command_as_written(line), 0);
    std::vector<uint8_t> status = read_file(dir + "/status");
    std::vector<uint8_t> err = read_file(dir + "/err");
    EXPECT_EQ(std::string(status.begin(), status.end()), "1\n");
    EXPECT_NE(std::string(err.begin(), err.end()).find("cannot write standard output"), std::string::npos);
    EXPECT_TRUE(is_empty(temporaries)) << "a temporary file was left";
}

TEST(ToolSignals, EndingSignalsRemoveTheTemporaries)
{
    std::string dir = scratch_dir();
    std::string temporaries = dir + "/tmp";
    fs::create_directory(temporaries);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGBUS}) {
        SCOPED_TRACE(strsignal(number));
        // Standard input that never ends: tolvan waits, copying it into
        // its temporary file.
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        pid_t pid = start_tolvan({"load", "-", dir + "/out.bmp"}, temporaries, pipe_ends[0]);
        close(pipe_ends[0]);
        ASSERT_GT(pid, 0);
        bool made = appears_in(temporaries);
        kill(pid, number);
        EXPECT_EQ(ending_signal(pid), number);
        close(pipe_ends[1]);
        EXPECT_TRUE(made) << "no temporary file was seen";
        EXPECT_TRUE(is_empty(temporaries)) << "a temporary file was left";
        EXPECT_FALSE(file_exists(dir + "/out.bmp"));
    }
}

// A save told to stop while it encodes: its new file, in a private folder
// beside the target, is removed too, and the old target stays as it was.
// Written in place (a hard-linked output), the save first goes whole to a
// private file in TMPDIR, removed the same way: the output is then the old
// file or, had the copy over it begun, the complete new one. An input
// that another program cuts short under the save's mapping ends it by
// SIGBUS, cleaned up the same way.
TEST(ToolSignals, EndingSignalDuringASaveKeepsAWholeFile)
{
    struct Case {
        const char *folder;
        bool hard_linked;
        int ending;
    };
    for (Case c : {Case{"replacing", false, SIGTERM}, Case{"in-place", true, SIGTERM},
                   Case{"input-cut-short", false, SIGBUS}}) {
        SCOPED_TRACE(c.folder);
        std::string dir = scratch_dir() + "/" + c.folder;
        std::string temporaries = dir + "/tmp";
        fs::create_directories(temporaries);
        write_file(dir + "/large.bmp", small_picture(2400, 2400));
        std::string out_dir = dir + "/out";
        fs::create_directory(out_dir);
        std::string target = out_dir + "/picture.jpg";
        const std::vector<uint8_t> old_bytes = read_file(sample_path("testimg.jpg"));
        write_file(target, old_bytes);
        std::set<std::string> outputs{"picture.jpg"};
        if (c.hard_linked) {
            fs::create_hard_link(target, out_dir + "/second.jpg");
            outputs.insert("second.jpg");
        }

        int input = open("/dev/null", O_RDONLY);
        pid_t pid = start_tolvan({"save", dir + "/large.bmp", target}, temporaries, input);
        close(input);
        ASSERT_GT(pid, 0);
        // The encoding takes a good tenth of a second after the new file
        // appears (far more under the sanitizers).
        bool seen = c.hard_linked ? appears_in(temporaries) : appears_in(out_dir, 1);
        if (c.ending == SIGBUS) {
            fs::resize_file(dir + "/large.bmp", 0);
        } else {
            kill(pid, c.ending);
        }
        EXPECT_EQ(ending_signal(pid), c.ending);
        ASSERT_TRUE(seen) << "the save ended before its new file was seen";
        EXPECT_TRUE(is_empty(temporaries)) << "a temporary file was left";
        EXPECT_EQ(names_in(out_dir), outputs);
        std::vector<uint8_t> left = read_file(target);
        bool whole_new = c.hard_linked && left != old_bytes &&
                         left == read_file(run_cjpeg(dir + "/large.bmp", "", dir + "/large.jpg"));
        EXPECT_TRUE(left == old_bytes || whole_new) << "the output is neither the old file nor the whole new one";
    }
}
#endif
