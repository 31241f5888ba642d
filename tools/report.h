// The lines the reference host writes on stderr.
#pragma once

#include <cstdint>
#include <string>

// "tolvan: " and a message on stderr, its control characters escaped
// (printable_text.h), so a file name cannot start a line.
void report_error(const std::string &message);
// A success report, the same way (on stderr, so that a picture written to
// standard output stays whole), unless -q asked for silence.
void report_success(const std::string &message);
void set_quiet(bool quiet);
bool reports_wanted();  // false under -q: the report line need not be made

// The part of a load's report line that says why the picture is larger
// than --max WxH asked ("" when it is not): 1/8 is the smallest scale the
// library decodes, and JpegLoad gives that when even it is too large.
std::string larger_than_asked(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height);
