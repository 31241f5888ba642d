// Counting the process's open files, so a test can show that a call closed
// every file it opened.
#pragma once

// The number of file descriptors the process holds open (on Windows, the
// C runtime's next free descriptor, which a file left open moves), or -1
// where the platform gives no way to tell.
int open_file_count();
