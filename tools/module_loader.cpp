// The platform parts of loading the module: the program's own folder
// (/proc/self/exe on Linux, GetModuleFileName on Windows), the loader
// calls, and the order in which the default places are tried.
#include "module_loader.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

// The library folder relative to the program folder of an installed tree;
// the build system passes the one it installs to.
#ifndef TOLVAN_LIBDIR_FROM_BINDIR
#define TOLVAN_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace {

// Works out where the module could be, then opens it and resolves its two entry points. The
// program's own folder, read from the operating system, is the base of an ordered list of paths;
// one caller prints that list, another takes the first path that is a regular file and hands it to
// load_module. A TolvanModule carries the result: the handle owns the library, and the two
// function pointers are usable only while that handle is open. A load that fails leaves handle and
// pointers null, so unload_module may follow either outcome.
bool is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Cuts the program's full path after its last separator: /opt/tolvan/bin/tolvan gives
// /opt/tolvan/bin/. Callers append file names directly, so the trailing separator must stay. On
// failure only error is written.
bool program_directory(std::string *directory, std::string *error)
{
#ifdef _WIN32
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD got = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) {
            *error = "cannot find this program's own path (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        // A cut name fills the whole buffer, so only a count below the buffer size proves the name
        // complete.
        if (got < buffer.size()) {
            buffer.resize(got);
            break;
        }
        buffer.resize(buffer.size() * 2);  // the name was cut; try a larger buffer
    }
    std::string path(buffer.begin(), buffer.end());
#else
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0) {
            *error = std::string("cannot find this program's own path (/proc/self/exe: ") +
                     std::strerror(errno) + ")";
            return false;
        }
        // A count equal to the buffer size may mean a cut name, so even an exact fit goes round
        // again: a 300-byte path fills 256 bytes, then fits in 512. The resize also sets the
        // length, since readlink writes no terminating zero.
        if (static_cast<size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<size_t>(got));
            break;
        }
        buffer.resize(buffer.size() * 2);  // readlink does not say when it cut the name
    }
    std::string path(buffer.begin(), buffer.end());
#endif
    size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1])) {
        --end;
    }
    *directory = path.substr(0, end);  // keeps the trailing separator
    return true;
}

// The platform's own form of a path: Windows' loader wants backslashes.
std::string native_path(std::string path)
{
#ifdef _WIN32
    for (char &c : path) {
        if (c == '/') c = '\\';
    }
#endif
    return path;
}

// Only a regular file counts, with symbolic links followed, so a folder bearing the module's name
// is passed over. A failed stat, whatever its cause, reads as absent.
bool file_exists(const std::string &path)
{
    struct stat facts;
    return stat(path.c_str(), &facts) == 0 && (facts.st_mode & S_IFMT) == S_IFREG;
}

// Order is priority, because load_default_module stops at the first file it finds. The list holds
// two or three paths.
std::vector<std::string> candidate_paths(const std::string &directory)
{
    std::vector<std::string> paths;
    paths.push_back(directory + TOLVAN_MODULE_FILE);
    std::string plain_lib = native_path(directory + "../lib/" TOLVAN_MODULE_FILE);
    paths.push_back(plain_lib);
    std::string installed_lib = native_path(directory + TOLVAN_LIBDIR_FROM_BINDIR "/" TOLVAN_MODULE_FILE);
    // With the default setting both library paths are the same text, and without this test the
    // "looked for" message would name one place twice. The comparison is textual: two spellings of
    // one folder both stay.
    if (installed_lib != plain_lib) {
        paths.push_back(installed_lib);
    }
    return paths;
}

} // namespace

// Lists the places without checking that any of them exists.
std::string default_module_candidates(std::string *error)
{
    std::string directory;
    if (!program_directory(&directory, error)) {
        return "";
    }
    std::string listed;
    for (const std::string &path : candidate_paths(directory)) {
        listed += (listed.empty() ? "" : ", ") + path;
    }
    return listed;
}

bool load_module(const std::string &path, TolvanModule *module, std::string *error)
{
    // Cleared before anything can fail, so an early return leaves a module that unload_module
    // ignores. The path is stored as given, without the "./" that may be added for the loader.
    module->handle = nullptr;
    module->load = nullptr;
    module->save = nullptr;
    module->path = path;
    // A bare file name would send the loader to its search path; the user
    // means the file in the current folder.
    std::string to_open = path;
    bool has_folder = false;
    for (char c : path) {
        has_folder = has_folder || is_separator(c);
    }
    if (!has_folder) {
        to_open = "./" + path;
    }
#ifdef _WIN32
    HMODULE handle = LoadLibraryA(native_path(to_open).c_str());
    if (handle == nullptr) {
        *error = "cannot load the module " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    module->handle = handle;
    module->load = reinterpret_cast<JpegLoadFn>(reinterpret_cast<void *>(GetProcAddress(handle, "JpegLoad")));
    module->save = reinterpret_cast<JpegSaveFn>(reinterpret_cast<void *>(GetProcAddress(handle, "JpegSave")));
#else
    // RTLD_NOW resolves the module's undefined functions here, so a missing dependency is reported
    // as a load failure instead of surfacing in a later call. RTLD_LOCAL keeps its symbols from
    // satisfying libraries loaded afterwards.
    void *handle = dlopen(to_open.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message as it returns it, so the result is kept and tested instead of
        // calling it twice.
        const char *why = dlerror();
        *error = "cannot load the module " + path + " (" + (why != nullptr ? why : "unknown reason") + ")";
        return false;
    }
    module->handle = handle;
    module->load = reinterpret_cast<JpegLoadFn>(dlsym(handle, "JpegLoad"));
    module->save = reinterpret_cast<JpegSaveFn>(dlsym(handle, "JpegSave"));
#endif
    // Both entry points are required. The message has to be built before unload_module, which
    // nulls the pointers it inspects; if both are missing, only JpegLoad is named.
    if (module->load == nullptr || module->save == nullptr) {
        *error = "the module " + path + " does not export " +
                 (module->load == nullptr ? "JpegLoad" : "JpegSave");
        unload_module(module);
        return false;
    }
    return true;
}

bool load_default_module(TolvanModule *module, std::string *error)
{
    std::string directory;
    if (!program_directory(&directory, error)) {
        return false;
    }
    std::vector<std::string> paths = candidate_paths(directory);
    for (const std::string &path : paths) {
        if (file_exists(path)) {
            // The first existing file decides: if it fails to load, its own error is returned and
            // later candidates are not tried.
            return load_module(path, module, error);
        }
    }
    *error = "no module found; looked for ";
    // Joins the paths as a sentence: "A and B" for two, "A, B and C" for three.
    for (size_t i = 0; i < paths.size(); ++i) {
        *error += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
    }
    *error += " (give one with --module PATH)";
    return false;
}

// Needs a handle that is null or open, as load_module leaves it; a TolvanModule has no initial
// values of its own. A second call does nothing.
void unload_module(TolvanModule *module)
{
    if (module->handle == nullptr) {
        return;
    }
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(module->handle));
#else
    dlclose(module->handle);
#endif
    // The pointers led into the library just closed, so they are dropped along with the handle.
    module->handle = nullptr;
    module->load = nullptr;
    module->save = nullptr;
}
