// Finding and loading the TOLVAN module the way any host does: with the
// platform's loader, looking the two entry points up by name.
#pragma once

#include <string>

#include "tolvan.h"

#ifdef _WIN32
#define TOLVAN_MODULE_FILE "TOLVAN.dll"
#else
#define TOLVAN_MODULE_FILE "TOLVAN.so"
#endif

struct TolvanModule {
    void *handle;
    JpegLoadFn load;
    JpegSaveFn save;
    std::string path;  // the file the module was loaded from
};

// Where the module is looked for when no path is given, in order: beside
// this program, then in the library folder of an installed tree.
// Empty when the program cannot find its own folder.
std::string default_module_candidates(std::string *error);

// Loads the module at path. On failure fills error and returns false.
bool load_module(const std::string &path, TolvanModule *module, std::string *error);

// Loads the first default candidate that exists.
bool load_default_module(TolvanModule *module, std::string *error);

void unload_module(TolvanModule *module);
