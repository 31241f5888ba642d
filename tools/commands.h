// The two commands of the reference host, each one call of the module.
// Both return the process exit status: 0 on success, the call's result
// code when the call fails, 1 when a file or the host itself fails.
#pragma once

#include <cstdint>
#include <string>

#include "tolvan_host.h"

constexpr int EXIT_TOOL_FAILURE = 1;
constexpr int EXIT_BAD_USAGE = 2;

struct LoadRequest {
    std::string input;   // JPEG file
    std::string output;  // BMP file
    uint32_t max_width;  // 0: no limit
    uint32_t max_height;
};

struct SaveRequest {
    std::string input;   // BMP file
    std::string output;  // JPEG file
};

int run_load(const TolvanModule &module, const LoadRequest &request);
int run_save(const TolvanModule &module, const SaveRequest &request);

// Shared by the commands: "tolvan: " and a message on stderr.
void report_error(const std::string &message);
bool name_fits_module(const std::string &name);
