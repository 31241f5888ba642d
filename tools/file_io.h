// Whole files into host variables, read or mapped (the kit's
// tolvan_bmp_file_write writes them out).
#pragma once

#include <cstdint>
#include <string>

#include "tolvan.h"

// Reads the file at path into a block from the host's allocate and makes it
// the content of variable. Files of 4 GiB or more do not fit a variable.
bool read_file_to_host(const std::string &path, HostVar *variable, std::string *error);

// Gives a variable's content back through the host's release and empties it.
void release_host_variable(HostVar *variable);

// A file's bytes as a variable's content, for a call that only reads the
// picture: mapped copy-on-write where the system can map the file (a
// regular file on a POSIX system), so that nothing is copied and what the
// caller writes into the variable stays private; read into a block from
// the host's allocate otherwise. Give it back with release_file_view.
// Windows reads the file: a mapped view there would keep the file from
// being replaced by the very save that reads it. A mapped file that
// another program cuts short while the save reads it ends the process by
// SIGBUS where a read would have reported it short: the output stays as it
// was, and the ending-signal handler removes the unfinished new file.
struct FileView {
    HostVar variable = {nullptr, 0};
    bool mapped = false;
};
bool view_file_for_host(const std::string &path, FileView *view, std::string *error);
void release_file_view(FileView *view);

// The size of the file at path, or -1 when it cannot be had.
int64_t file_size(const std::string &path);
