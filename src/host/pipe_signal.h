// Keeping a save's writing from ending the host's process: on POSIX a write
// to a pipe or socket whose reader has gone raises SIGPIPE, and a write past
// the process's file-size limit raises SIGXFSZ; the default action of both
// ends the process. While a guard lives, both are blocked in the calling
// thread only (the process-wide dispositions and other threads' masks are
// never changed), so the write fails with EPIPE or EFBIG and the library
// reports its write error. The guard's end takes only the signals the
// guarded writing raised (the kernel sends them as SI_USER from the
// process itself); one another process sent meanwhile is sent again, and
// one pending before the guard stays pending. Then the thread gets its own
// mask back. On Windows, which has neither signal, it does nothing.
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
    sigset_t taking_; // the guarded signals not pending when the guard began
    bool blocked_ = false;
#endif
};
