// What this host asks the system about the files before a call: whether
// the input and the output are one file (the output would replace the
// input), whether a name is a folder, and whether standard output is a
// terminal, where a binary picture does not belong; and the checks on file
// names the commands share before calling the module.
#pragma once

#include <cstdint>
#include <string>

// Which regular file a name or standard stream leads to: the device (the
// volume on Windows) and the file's number on it. known is false for
// anything that is not an existing regular file (missing, a folder, a
// device, a pipe), which no other name can be the same file as.
struct FileIdentity {
    bool known = false;
    uint64_t device = 0;
    uint64_t number = 0;
};

FileIdentity identity_of_file(const std::string &path);  // links followed
FileIdentity identity_of_standard_input();
FileIdentity identity_of_standard_output();
bool same_file(const FileIdentity &a, const FileIdentity &b);

bool is_folder(const std::string &path);

// Standard output is a terminal (a console window on Windows).
bool standard_output_is_terminal();

// True when the module would open the file name names (the kit's
// tolvan_name_fits); otherwise says why it is refused.
bool name_fits_module(const std::string &name);
// A file given as input that is a folder, said as such (the library would
// call it an empty file); true when it was.
bool refused_folder_input(const std::string &name, const std::string &path);
