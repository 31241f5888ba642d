// Whole files into host variables (the kit's tolvan_bmp_file_write writes
// them out).
#pragma once

#include <cstdint>
#include <string>

#include "tolvan.h"

// Reads the file at path into a block from the host's allocate and makes it
// the content of variable. Files of 4 GiB or more do not fit a variable.
bool read_file_to_host(const std::string &path, HostVar *variable, std::string *error);

// Gives a variable's content back through the host's release and empties it.
void release_host_variable(HostVar *variable);

// The size of the file at path, or -1 when it cannot be had.
int64_t file_size(const std::string &path);
