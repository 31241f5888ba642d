// tolvan --version: this program's version, the version stamped into the
// module file it loads (the module exports nothing else to ask), and the
// JPEG library's, with the acknowledgement the library's licence asks for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "printable_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

const char STAMP_MARKER[] = "@(#)TOLVAN module ";

// The path with its "." and ".." steps and links resolved: the installed
// tolvan finds the module as bin/../lib/..., which is shown as the folder
// it names. Unchanged when it cannot be resolved.
std::string resolved_path(const std::string &path)
{
#ifdef _WIN32
    char full[MAX_PATH + 1];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length <= MAX_PATH ? std::string(full, length) : path;
#else
    char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved = real;
    std::free(real);
    return resolved;
#endif
}

// The file the loader actually mapped, resolved; when the record holds a
// bare name, the file the loader's search found.
std::string loaded_file(const TolvanModule &module)
{
    std::string path = module.path;
    if (path.find_first_of("/\\") != std::string::npos) {
        return resolved_path(path);
    }
#ifdef _WIN32
    char name[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(static_cast<HMODULE>(module.handle), name, sizeof name);
    if (length > 0 && length <= MAX_PATH) {
        return std::string(name, length);
    }
#else
    Dl_info info;
    void *entry;
    std::memcpy(&entry, &module.load, sizeof entry);
    if (dladdr(entry, &info) != 0 && info.dli_fname != nullptr) {
        return resolved_path(info.dli_fname);
    }
#endif
    return path;
}

// The stamp's text after the marker ("1.0.0 (libjpeg 9f); ..."), up to its
// terminating zero, or empty when the file holds none.
std::string read_stamp(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "";
    }
    std::vector<char> bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    const size_t marker_length = sizeof STAMP_MARKER - 1;
    for (size_t at = 0; at + marker_length < bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], STAMP_MARKER, marker_length) == 0) {
            size_t end = at + marker_length;
            while (end < bytes.size() && bytes[end] != '\0') {
                ++end;
            }
            return std::string(&bytes[at + marker_length], &bytes[end]);
        }
    }
    return "";
}

} // namespace

int run_version(const char *module_path)
{
    std::printf("tolvan %s\n", TOLVAN_VERSION_STRING);
    static TolvanModule module;
    int status = 0;
    if (!tolvan_module_find(&module, module_path)) {
        std::printf("module: none loaded (%s)\n", printable_text(module.error).c_str());
        status = EXIT_TOOL_FAILURE;
    } else {
        std::string file = loaded_file(module);
        std::string stamp = read_stamp(file);
        std::string shown_file = printable_text(file);
        size_t space = stamp.find(' ');
        if (stamp.empty() || space == std::string::npos) {
            std::printf("module %s: no version stamp found\n", shown_file.c_str());
        } else {
            // "1.0.0 (libjpeg 9f); ...": the version, then the library's.
            size_t close = stamp.find(')', space);
            std::string library = stamp.substr(space + 2, close == std::string::npos ? std::string::npos : close - space - 2);
            std::printf("module %s (%s)\n%s\n", printable_text(stamp.substr(0, space)).c_str(), shown_file.c_str(),
                        printable_text(library).c_str());
        }
        tolvan_module_close(&module);
    }
    std::printf("This software is based in part on the work of the Independent JPEG Group.\n");
    return status;
}
