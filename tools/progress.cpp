// The progress of a batch on stderr; see progress.h.
#include "progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Keeps the counts of a batch and turns them into a bar line or plain text lines on stderr.
// progress_start must come first, since it sets the clock and counters the other calls read;
// progress_file_done then runs once per file, and progress_finish wipes the bar and gives the
// elapsed time. The bar_shown flag tells whether a bar occupies the current line, so that it is
// wiped before other text is written.
constexpr int BAR_WIDTH = 24;
// A redraw at most this often, so a fast batch does not spend its time on
// the terminal.
constexpr std::chrono::milliseconds REDRAW_EVERY(100);

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Overwrites the line with 24 + 60 = 84 blanks, then returns the cursor to its start. Without a
// bar nothing is written, so redirected output gets no stray blanks.
void clear_bar(Progress *progress)
{
    if (progress->bar_shown) {
        std::fprintf(stderr, "\r%*s\r", BAR_WIDTH + 60, "");
        progress->bar_shown = false;
    }
}

void draw_bar(Progress *progress)
{
    double elapsed = seconds_since(progress->started);
    double rate = elapsed > 0 ? static_cast<double>(progress->done) / elapsed : 0;
    // Multiplying before dividing keeps the integer fraction: 20 of 50 files gives 480 / 50 = 9
    // marks. An empty batch shows a full bar and avoids dividing by zero.
    int filled = progress->total == 0 ? BAR_WIDTH : static_cast<int>(BAR_WIDTH * progress->done / progress->total);
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[BAR_WIDTH] = '\0';
    std::string left = "--:--";
    if (rate > 0) {
        // Assumes the average speed so far continues, rounded to the nearest second: 20 of 50
        // files in 10 s is 2 per second, so 30 more take 15 s, shown as 0:15. done must not exceed
        // total, as the subtraction is unsigned.
        long seconds = static_cast<long>(static_cast<double>(progress->total - progress->done) / rate + 0.5);
        char text[32];
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
        left = text;
    }
    std::fprintf(stderr, "\r[%s] %zu/%zu  %.1f files/s  %s left", bar, progress->done, progress->total, rate,
                 left.c_str());
    if (progress->failed != 0) {
        std::fprintf(stderr, "  %zu failed", progress->failed);
    }
    std::fflush(stderr);
    progress->bar_shown = true;
    progress->drawn = std::chrono::steady_clock::now();
}

} // namespace

ProgressStyle progress_style_for_stderr(bool quiet)
{
    if (quiet) {
        return ProgressStyle::Silent;
    }
#ifdef _WIN32
    bool terminal = _isatty(_fileno(stderr)) != 0;
#else
    bool terminal = isatty(STDERR_FILENO) != 0;
#endif
    return terminal ? ProgressStyle::Bar : ProgressStyle::Lines;
}

// The first drawing also sets the drawn time, from which progress_file_done measures its redraw
// interval.
void progress_start(Progress *progress, ProgressStyle style, size_t total)
{
    progress->style = style;
    progress->total = total;
    progress->done = 0;
    progress->failed = 0;
    progress->started = std::chrono::steady_clock::now();
    progress->bar_shown = false;
    if (style == ProgressStyle::Bar) {
        draw_bar(progress);
    }
}

void progress_file_done(Progress *progress, bool ok, const std::string &text)
{
    ++progress->done;
    progress->failed += ok ? 0 : 1;
    bool show_text = !ok || progress->style == ProgressStyle::Lines;
    if (show_text) {
        clear_bar(progress);
        std::fputs(text.c_str(), stderr);
    }
    // Fresh text has displaced the bar and the last file must show the full count, so both redraw
    // at once; otherwise 100 ms must have passed.
    if (progress->style == ProgressStyle::Bar &&
        (show_text || progress->done == progress->total ||
         std::chrono::steady_clock::now() - progress->drawn >= REDRAW_EVERY)) {
        draw_bar(progress);
    }
    std::fflush(stderr);
}

double progress_finish(Progress *progress)
{
    clear_bar(progress);
    return seconds_since(progress->started);
}
