// Running the reference host as a user does: a separate process with its
// own arguments, its exit status and both output streams kept.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status;       // the process's exit status
    std::string out;  // what it wrote on stdout
    std::string err;  // what it wrote on stderr
};

// The built tolvan (the TOLVAN_TOOL environment variable, else the one
// compiled in).
std::string tool_path();

// Runs tolvan with args; the streams go through files in the test's
// scratch folder. before, when given, goes in front of the command on the
// shell line (a background writer, "timeout 30 "), and the emulator of a
// cross build between it and tolvan: POSIX shells only.
ToolRun run_tolvan(const std::vector<std::string> &args, const std::string &before = "");

// Runs tolvan with standard input from the file input and standard output
// into the file output, kept as bytes (run.out stays empty).
ToolRun run_tolvan_piped(const std::vector<std::string> &args, const std::string &input, const std::string &output);

// Runs a reference tool (cjpeg, djpeg) with args, writing to output.
void run_reference(const std::string &tool, const std::vector<std::string> &args, const std::string &output);
