// Turning a host string variable into a file name and opening the file.
#pragma once

#include <cstdio>

#include "tolvan.h"

// Longest name kept from a host string; longer ones are cut.
constexpr unsigned FILE_NAME_MAX = 259;

// Copies the first min(length, FILE_NAME_MAX) bytes of the variable into
// name and ends them with a NUL. The bytes are the name in the platform's
// narrow encoding; an embedded NUL ends it early. False when the variable
// holds no data.
bool file_name_from_host(const HostVar *variable, char (&name)[FILE_NAME_MAX + 1]);

// Opens the named file as a buffered binary stream with mode ("rb" or
// "wb"); null when the variable holds no name or the open fails.
FILE *open_host_named_file(const HostVar *variable, const char *mode);
