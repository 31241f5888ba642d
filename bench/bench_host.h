// The benchmark's host: loads the built module with the host kit's loader
// like any host program, and lends it the kit's heap allocate and release
// (so the picture block is counted with everything else the process
// allocates) and a print that collects the text.
#pragma once

#include <cstdint>
#include <string>

#include "tolvan_host.h"

using BenchModule = TolvanModule;

// Loads the module at path; prints why and returns false when it cannot.
bool load_bench_module(const std::string &path, BenchModule *module);

// The module built with this benchmark, unless TOLVAN_MODULE names another.
std::string default_module_path();

// The kit's calls with this host's table. A picture the module hands over
// is the caller's, to be given back with release_picture.
uint8_t bench_load(const BenchModule &module, const std::string &name, HostVar *picture,
                   uint32_t max_width, uint32_t max_height);
uint8_t bench_save(const BenchModule &module, const std::string &name, const HostVar *picture);
void release_picture(HostVar *picture);

// Everything the module printed since the last call to this function.
std::string take_module_messages();
