// The SIGPIPE guard of a save (see pipe_signal.h).
#include "host/pipe_signal.h"

#ifndef _WIN32
#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace {

sigset_t pipe_only()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// Pending for this thread or for the process.
bool sigpipe_pending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

PipeSignalGuard::PipeSignalGuard()
{
    sigset_t block = pipe_only();
    blocked_ = pthread_sigmask(SIG_BLOCK, &block, &saved_mask_) == 0;
    pending_before_ = blocked_ && sigpipe_pending();
}

PipeSignalGuard::~PipeSignalGuard()
{
    if (!blocked_) {
        return;
    }
    int saved_errno = errno;
    if (!pending_before_ && sigpipe_pending()) {
        sigset_t take = pipe_only();
        const timespec no_wait{0, 0};
        while (sigtimedwait(&take, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    errno = saved_errno;
}

#else

PipeSignalGuard::PipeSignalGuard() = default;
PipeSignalGuard::~PipeSignalGuard() = default;

#endif
