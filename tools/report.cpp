// The reference host's lines on stderr; see report.h.
#include "report.h"

#include <cstdio>

#include "printable_text.h"

namespace {

// Sends the host's messages to stderr through one writer that escapes and prefixes them. This
// flag, set by set_quiet, holds back success reports only; errors ignore it. The two name checks
// report their own refusal, so a caller just stops.
bool quiet_reports = false;

void write_line(const std::string &message)
{
    std::fprintf(stderr, "tolvan: %s\n", printable_text(message).c_str());
}

} // namespace

void report_error(const std::string &message)
{
    write_line(message);
}

void report_success(const std::string &message)
{
    if (!quiet_reports) {
        write_line(message);
    }
}

void set_quiet(bool quiet)
{
    quiet_reports = quiet;
}

bool reports_wanted()
{
    return !quiet_reports;
}

std::string larger_than_asked(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height)
{
    if ((max_width == 0 || width <= max_width) && (max_height == 0 || height <= max_height)) {
        return "";
    }
    return "; larger than --max " + std::to_string(max_width) + "x" + std::to_string(max_height) +
           ": even 1/8, the smallest scale the JPEG library decodes, is larger, and JpegLoad gives that";
}
