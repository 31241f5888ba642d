// Turning a host string variable into a file name and opening the file.
#pragma once

#include <cstdio>

#include "tolvan.h"

// Longest name kept from a host string; longer ones are cut.
constexpr unsigned FILE_NAME_MAX = 259;

// Opens the named file as a buffered binary stream with mode ("rb" or
// "wb"): the first min(length, FILE_NAME_MAX) bytes of the variable are the
// name in the platform's narrow encoding, an embedded NUL ending it early.
// Null when the variable holds no data or the open fails.
FILE *open_host_named_file(const HostVar *variable, const char *mode);
