// How a batch tells its progress on stderr: a bar redrawn in place when
// stderr is a terminal (done/total, files per second, time left), one line
// per file otherwise, nothing but errors with -q. Errors always show, above
// the bar. Not thread-safe: the batch holds its lock around each call.
#pragma once

#include <chrono>
#include <string>

enum class ProgressStyle { Bar, Lines, Silent };

struct Progress {
    ProgressStyle style = ProgressStyle::Lines;
    size_t total = 0;
    size_t done = 0;
    size_t failed = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point drawn;  // the bar's last drawing
    bool bar_shown = false;
};

// The style for stderr as it is: Bar on a terminal, Lines otherwise,
// Silent when quiet.
ProgressStyle progress_style_for_stderr(bool quiet);

void progress_start(Progress *progress, ProgressStyle style, size_t total);
// One file done: text is its report line (success) or its error and the
// library's messages (failure), each line ended with '\n'.
void progress_file_done(Progress *progress, bool ok, const std::string &text);
// Clears the bar; returns the seconds since the start.
double progress_finish(Progress *progress);
