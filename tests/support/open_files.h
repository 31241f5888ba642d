// Counting the process's open files, so a test can show that a call closed
// every file it opened.
#pragma once

// The number of file descriptors the process holds open, or -1 where the
// platform gives no way to list them (then callers skip the comparison).
int open_file_count();
