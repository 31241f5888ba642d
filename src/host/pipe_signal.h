// Keeping a save's writing from ending the host's process: on POSIX a write
// to a pipe or socket whose reader has gone raises SIGPIPE, whose default
// action ends the process. While a guard lives, SIGPIPE is blocked in the
// calling thread only (the process-wide disposition and other threads'
// masks are never changed), so the write fails with EPIPE and the library
// reports it; the guard's end consumes a SIGPIPE only when the guarded
// writing raised it (one pending before the guard stays pending) and then
// gives the thread its own mask back. On Windows, which has no SIGPIPE, it
// does nothing.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

class PipeSignalGuard {
public:
    PipeSignalGuard();
    ~PipeSignalGuard();
    PipeSignalGuard(const PipeSignalGuard &) = delete;
    PipeSignalGuard &operator=(const PipeSignalGuard &) = delete;

private:
#ifndef _WIN32
    sigset_t saved_mask_;
    bool pending_before_ = false;
    bool blocked_ = false;
#endif
};
