// A save to a pipe whose reader has gone returns 5 after the library's
// write error message instead of ending the host's process with SIGPIPE.
// The module blocks SIGPIPE in the calling thread only while it writes,
// consumes the SIGPIPE its own writing raised, leaves one that was pending
// before the call pending, and changes neither the thread's mask nor the
// process-wide disposition. Each case runs in a child process (a fault
// ends the child, not the test runner), which saves into a FIFO whose
// reader, a thread of the child, reads one byte and closes; the picture's
// JPEG is far larger than a pipe holds, so the writing must meet the
// closed end. A SIGPIPE another process sends during a save is the
// host's, and reaches its handler; a save past the file-size limit returns
// 5 the same way instead of ending the process with SIGXFSZ. POSIX only:
// Windows has neither signal.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "support/picture_builder.h"
#include "support/pipe_reader.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

const char *const WRITE_ERROR = "Output file write error --- out of disk space?\r\n";

// The child's checks: a failed one prints why and ends the child with a
// code of its own.
#define CHILD_CHECK(condition, code)                                        \
    do {                                                                    \
        if (!(condition)) {                                                 \
            std::fprintf(stderr, "child: check failed: %s\n", #condition);  \
            std::fflush(stderr);                                            \
            _exit(code);                                                    \
        }                                                                   \
    } while (0)

bool sigpipe_pending()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool sigpipe_blocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

// The child: saves a large noisy picture into the FIFO while a reader
// thread takes one byte and closes. With pending_before, the child blocks
// SIGPIPE and raises one at itself first. Exit 0 when everything held.
[[noreturn]] void child_save(const std::string &fifo, bool pending_before)
{
    reset_test_host(0);
    HostVar picture = host_variable_from(small_picture(1024, 512, 24, 7));
    const LoadedModule &module = built_module();
    CHILD_CHECK(module.save != nullptr, 10);

    if (pending_before) {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
        pthread_kill(pthread_self(), SIGPIPE);
        CHILD_CHECK(sigpipe_pending(), 11);
    }
    struct sigaction disposition_before;
    sigaction(SIGPIPE, nullptr, &disposition_before);

    std::thread reader = one_byte_reader(fifo);
    HostVar name = name_variable(fifo);
    uint8_t result = call_save(module, &name, &picture);
    reader.join();

    CHILD_CHECK(result == TOLVAN_SAVE_LIBRARY_FAILED, 20);
    if (test_host_ledger(0).printed.rfind(WRITE_ERROR, 0) != 0) {
        std::fprintf(stderr, "child: printed: %s\n", test_host_ledger(0).printed.c_str());
    }
    CHILD_CHECK(test_host_ledger(0).printed.rfind(WRITE_ERROR, 0) == 0, 21);
    struct sigaction disposition_after;
    sigaction(SIGPIPE, nullptr, &disposition_after);
    CHILD_CHECK(disposition_after.sa_handler == disposition_before.sa_handler, 22);
    CHILD_CHECK(sigpipe_blocked() == pending_before, 23);
    CHILD_CHECK(sigpipe_pending() == pending_before, 24);
    if (pending_before) {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        int taken = 0;
        CHILD_CHECK(sigwait(&pipe_only, &taken) == 0 && taken == SIGPIPE, 25);
        CHILD_CHECK(!sigpipe_pending(), 26);
    }
    release_host_variable(&picture);
    CHILD_CHECK(test_host_ledger(0).live.empty(), 27);
    _exit(0);
}

// Runs child_body in a child process, which ends it with _exit, and
// expects the child to exit with 0: not ended by a signal, every check of
// the child held.
void expect_child_exits_cleanly(const std::function<void()> &child_body)
{
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        child_body();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the save ended the host's process with signal " << WTERMSIG(status)
                      << (WTERMSIG(status) == SIGPIPE ? " (SIGPIPE)" : "");
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a check in the child failed (see its output)";
    }
}

// A new FIFO at path, in place of whatever an earlier run left there.
void make_fifo(const std::string &path)
{
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
}

void expect_child_passes(bool pending_before)
{
    std::string fifo = scratch_dir() + "/pipe.jpg";
    ASSERT_NO_FATAL_FAILURE(make_fifo(fifo));
    expect_child_exits_cleanly([&fifo, pending_before] {
        // The child starts with the default disposition, as a host does
        // that has not touched SIGPIPE.
        signal(SIGPIPE, SIG_DFL);
        child_save(fifo, pending_before);
    });
}

} // namespace

TEST(BrokenPipe, SaveReturnsFiveInsteadOfEndingTheProcess)
{
    expect_child_passes(false);
}

TEST(BrokenPipe, SigpipePendingBeforeTheCallStaysPending)
{
    expect_child_passes(true);
}

namespace {

volatile sig_atomic_t host_sigpipes = 0;

void count_sigpipe(int)
{
    host_sigpipes = host_sigpipes + 1;
}

// The child: a reader thread (SIGPIPE blocked in it too, so only the
// saving thread could take the signal) reads the whole JPEG, and after its
// first bytes has another process send the child a SIGPIPE, while the
// save is blocked writing. That signal is the host's: its handler runs.
// The sending process is forked before any thread starts (forking from a
// thread of a threaded process is not something every tool that runs the
// tests emulates reliably); the reader wakes it through one pipe and
// waits on another until the kill() is done, so the signal is sent while
// the save is still writing.
[[noreturn]] void child_save_while_signalled(const std::string &fifo)
{
    reset_test_host(0);
    struct sigaction counting = {};
    counting.sa_handler = count_sigpipe;
    sigaction(SIGPIPE, &counting, nullptr);
    HostVar picture = host_variable_from(small_picture(1024, 512, 24, 7));
    pid_t host = getpid();
    int wake[2];
    int done[2];
    CHILD_CHECK(pipe(wake) == 0 && pipe(done) == 0, 34);
    pid_t sender = fork();
    CHILD_CHECK(sender >= 0, 35);
    if (sender == 0) {
        close(wake[1]);
        close(done[0]);
        char go = 0;
        if (read(wake[0], &go, 1) == 1) {
            kill(host, SIGPIPE);
            char sent = 1;
            ssize_t ignored = write(done[1], &sent, 1);
            static_cast<void>(ignored);
        }
        _exit(0);
    }
    close(wake[0]);
    close(done[1]);
    size_t received = 0;
    std::thread reader([&fifo, &received, &wake, &done] {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
        int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t got;
        bool sent = false;
        while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0) {
            received += static_cast<size_t>(got);
            if (!sent) {
                char go = 1;
                char ack = 0;
                if (write(wake[1], &go, 1) == 1) {
                    ssize_t ignored = read(done[0], &ack, 1);
                    static_cast<void>(ignored);
                }
                sent = true;
            }
        }
        if (fd >= 0) {
            close(fd);
        }
    });
    HostVar name = name_variable(fifo);
    uint8_t result = call_save(built_module(), &name, &picture);
    reader.join();
    close(wake[1]);
    close(done[0]);
    int sender_status = 0;
    CHILD_CHECK(waitpid(sender, &sender_status, 0) == sender, 36);
    CHILD_CHECK(result == TOLVAN_OK, 30);
    CHILD_CHECK(received > 65536, 31);
    CHILD_CHECK(host_sigpipes == 1, 32);
    CHILD_CHECK(!sigpipe_blocked() && !sigpipe_pending(), 33);
    release_host_variable(&picture);
    _exit(0);
}

// The child: SIGXFSZ left at its default (ending the process), a file-size
// limit the JPEG passes.
[[noreturn]] void child_save_past_size_limit(const std::string &file)
{
    reset_test_host(0);
    signal(SIGXFSZ, SIG_DFL);
    HostVar picture = host_variable_from(small_picture(200, 200, 24, 3));
    rlimit limited;
    getrlimit(RLIMIT_FSIZE, &limited);
    limited.rlim_cur = 10000;
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limited) == 0, 40);
    HostVar name = name_variable(file);
    uint8_t result = call_save(built_module(), &name, &picture);
    CHILD_CHECK(result == TOLVAN_SAVE_LIBRARY_FAILED, 41);
    CHILD_CHECK(test_host_ledger(0).printed == WRITE_ERROR, 42);
    sigset_t pending;
    sigpending(&pending);
    CHILD_CHECK(sigismember(&pending, SIGXFSZ) != 1, 43);
    release_host_variable(&picture);
    _exit(0);
}

} // namespace

TEST(BrokenPipe, SigpipeFromAnotherProcessReachesTheHost)
{
    std::string fifo = scratch_dir() + "/pipe.jpg";
    ASSERT_NO_FATAL_FAILURE(make_fifo(fifo));
    expect_child_exits_cleanly([&fifo] { child_save_while_signalled(fifo); });
}

TEST(FileSizeLimit, SavePastTheLimitReturnsFiveInsteadOfEndingTheProcess)
{
    std::string file = scratch_dir() + "/limited.jpg";
    expect_child_exits_cleanly([&file] { child_save_past_size_limit(file); });
}

#else

TEST(BrokenPipe, NoSigpipeOnWindows)
{
    GTEST_SKIP() << "Windows has no SIGPIPE";
}

#endif
