// What happens when the process is told to end (INT, TERM, HUP; Ctrl+C or
// a closed console on Windows), when a mapped input is cut short under it
// (BUS) and when its standard output's reader goes
// away (SIGPIPE): no temporary or half-written new file is left behind.
#pragma once

// SIGPIPE is ignored, so a write to a closed pipe fails with EPIPE and is
// reported like any write error. INT, TERM, HUP and BUS (unless ignored when the
// program started, as nohup and background shells arrange) get a handler
// that removes every private file and new file the kit has in flight, then
// ends the process by the same signal, so the parent sees how it ended.
// On Windows a console control handler does the removal before the
// default handler ends the process.
void handle_ending_signals();
