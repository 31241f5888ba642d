// "-" as a file name: standard input for the file read, standard output for
// the file written. The module opens files by name, so the tool goes
// through a temporary file, copied in binary mode; /dev/stdout is never
// reopened (that would truncate a file the shell appends to, and Windows
// has none).
#pragma once

#include <string>

bool is_standard_stream(const std::string &name);

// Copies standard input into a new temporary file and gives its path.
bool standard_input_to_temporary(std::string *path, std::string *error);

// A new, empty temporary file for the module to write.
bool make_temporary_file(std::string *path, std::string *error);

// Copies the file at path to standard output.
bool copy_to_standard_output(const std::string &path, std::string *error);

void remove_temporary_file(const std::string &path);
