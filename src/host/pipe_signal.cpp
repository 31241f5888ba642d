// The write-signal guard of a save (see pipe_signal.h).
#include "host/pipe_signal.h"

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

// Blocks two signals in the calling thread for the guard's lifetime and notes which of them were
// not yet pending. The destructor drains only those without waiting, puts the old mask back, then
// resends the ones that came from elsewhere. The order here matters, because the two send_again
// slots use the same indexes.
constexpr int GUARDED[] = {SIGPIPE, SIGXFSZ};

// Whether the kernel raised it for this process's own write.
bool raised_by_own_write(const siginfo_t &info)
{
    return info.si_code == SI_USER && info.si_pid == getpid();
}

} // namespace

PipeSignalGuard::PipeSignalGuard()
{
    sigset_t block;
    sigemptyset(&block);
    sigemptyset(&taking_);
    for (int signal_number : GUARDED) {
        sigaddset(&block, signal_number);
    }
    blocked_ = pthread_sigmask(SIG_BLOCK, &block, &saved_mask_) == 0;
    sigset_t pending;
    sigemptyset(&pending);
    if (blocked_ && sigpending(&pending) == 0) {
        for (int signal_number : GUARDED) {
            if (sigismember(&pending, signal_number) != 1) {
                sigaddset(&taking_, signal_number);
            }
        }
    }
}

PipeSignalGuard::~PipeSignalGuard()
{
    if (!blocked_) {
        return;
    }
    int saved_errno = errno;
    bool send_again[2] = {false, false};
    const timespec no_wait{0, 0};
    for (;;) {
        siginfo_t info;
        int taken = sigtimedwait(&taking_, &info, &no_wait);
        // EINTR only means the call was interrupted, so draining goes on; another error, such as
        // EAGAIN when nothing in taking_ is pending, ends it.
        if (taken < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (!raised_by_own_write(info)) {
            send_again[taken == SIGPIPE ? 0 : 1] = true;
        }
    }
    // Draining has to come first, since a SIGPIPE still pending when the mask is lifted would be
    // delivered at once.
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    for (int i = 0; i < 2; ++i) {
        if (send_again[i]) {
            kill(getpid(), GUARDED[i]);
        }
    }
    errno = saved_errno;
}

#else

PipeSignalGuard::PipeSignalGuard() = default;
PipeSignalGuard::~PipeSignalGuard() = default;

#endif
