// The handlers of ending_signals.h. The removal is the kit's
// tolvan_remove_in_flight, which is async-signal-safe: it unlinks names
// kept in fixed buffers through descriptors it holds, and takes no locks.
// The handler then restores the default action and raises the signal
// again; it stays blocked until the handler returns, and then ends the
// process with the signal's own status. No signal is blocked around the
// module's calls (the kit holds them back only while it makes and records
// a private folder), so none is delayed noticeably.
#include "ending_signals.h"

#include "tolvan_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD)
{
    tolvan_remove_in_flight();
    return FALSE;  // the next handler, the system's, ends the process
}

#else

void on_ending_signal(int number)
{
    tolvan_remove_in_flight();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    raise(number);
}

void catch_unless_ignored(int number)
{
    struct sigaction old_action;
    if (sigaction(number, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    // The other ending signals wait while one is handled.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGBUS);
    sigaction(number, &action, nullptr);
}

#endif

} // namespace

void handle_ending_signals()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    std::signal(SIGPIPE, SIG_IGN);
    catch_unless_ignored(SIGINT);
    catch_unless_ignored(SIGTERM);
    catch_unless_ignored(SIGHUP);
    // A mapped input cut short by another program faults on its next read.
    catch_unless_ignored(SIGBUS);
#endif
}
