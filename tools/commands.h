// The two commands of one file each, load and save, each one call of the
// module. Both return the process exit status: 0 on success, the call's
// result code when the call fails, 1 when a file or the host itself fails,
// 3 under --strict when the call succeeded but the library warned. On
// success they give the report line saying what was written (empty under
// -q); the caller prints it once the output is where it belongs, after the
// copy to standard output for "-".
#pragma once

#include <cstdint>
#include <string>

#include "tolvan_host.h"

constexpr int EXIT_TOOL_FAILURE = 1;
constexpr int EXIT_BAD_USAGE = 2;
constexpr int EXIT_LIBRARY_WARNED = 3;

// Each file has the name the user gave (shown in messages; "-" for a
// standard stream) and the path opened: a private temporary file for "-",
// except a loaded picture's "-", which load writes to standard output.
struct LoadRequest {
    std::string input;   // JPEG file
    std::string output;  // BMP file
    uint32_t max_width;  // 0: no limit
    uint32_t max_height;
    std::string input_path;
    std::string output_path;
};

struct SaveRequest {
    std::string input;   // BMP file
    std::string output;  // JPEG file
    std::string input_path;
    std::string output_path;
};

int run_load(const TolvanModule &module, const LoadRequest &request, std::string *report);
int run_save(const TolvanModule &module, const SaveRequest &request, std::string *report);
// --version; module_path as for --module (null: the default search).
int run_version(const char *module_path);
