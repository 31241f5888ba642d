// The lines the reference host writes on stderr, and the checks on file
// names the commands share before calling the module.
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

// True when the module would open the file name names (the kit's
// tolvan_name_fits); otherwise says why it is refused.
bool name_fits_module(const std::string &name);
// A file given as input that is a folder, said as such (the library would
// call it an empty file); true when it was.
bool refused_folder_input(const std::string &name, const std::string &path);

// The part of a load's report line that says why the picture is larger
// than --max WxH asked ("" when it is not): 1/8 is the smallest scale the
// library decodes, and JpegLoad gives that when even it is too large.
std::string larger_than_asked(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height);
