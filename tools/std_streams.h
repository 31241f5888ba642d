// "-" as a file name: standard input for the file read, standard output for
// the file written. The module opens files by name, so the tool goes
// through a private temporary file of the kit's (a folder of its own that
// no other user can reach, and a name that opens that very file), copied
// in binary mode; /dev/stdout is never reopened (that would truncate a
// file the shell appends to, and Windows has none).
#pragma once

#include <string>

#include "tolvan_host.h"

bool is_standard_stream(const std::string &name);

// A new, empty private file for the module to write; file->name is the
// name to give it. Made is false until then, and again once removed.
struct StandIn {
    TolvanPrivateFile file;
    bool made = false;
};
bool make_stand_in(StandIn *stand_in, std::string *error);

// Copies standard input into a new private file.
bool standard_input_to_stand_in(StandIn *stand_in, std::string *error);

// Copies the private file's content to standard output.
bool copy_to_standard_output(const StandIn &stand_in, std::string *error);

// Writes a block held in memory (a loaded picture) to standard output.
bool write_to_standard_output(const void *data, size_t size, std::string *error);

// Removes the file and its private folder, if made.
void remove_stand_in(StandIn *stand_in);
