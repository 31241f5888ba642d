// Reading whole files through C streams in binary mode, or mapping them
// where the system can. Sizes go through 64-bit positions so a file too
// large for a variable is seen as such rather than wrapped.
#include "file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#include "tolvan_host.h"

namespace {

// Loads a whole file into one heap block owned by a HostVar, and gives such a block back. The size
// is found by seeking to the end and asking for the position, then the file is rewound and read in
// one go. Each failure after opening closes the file and returns false with a message, leaving the
// variable as it was. A loaded variable must later go through release_host_variable.
int seek_to(FILE *file, int64_t offset, int origin)
{
#ifdef _WIN32
    return _fseeki64(file, offset, origin);
#else
    return fseeko(file, static_cast<off_t>(offset), origin);
#endif
}

int64_t position_of(FILE *file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

std::string reason(const std::string &what, const std::string &path)
{
    // Reads errno, so it must run before another call can change it; that is why the callers build
    // the message before fclose.
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

bool read_file_to_host(const std::string &path, HostVar *variable, std::string *error)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = reason("cannot open", path);
        return false;
    }
    int64_t size = -1;
    if (seek_to(file, 0, SEEK_END) == 0) {
        size = position_of(file);
    }
    // A size still at -1 means the seek or the position failed. Rewinding matters as much, for a
    // read from the end would give no bytes.
    if (size < 0 || seek_to(file, 0, SEEK_SET) != 0) {
        *error = reason("cannot find the size of", path);
        std::fclose(file);
        return false;
    }
    // Must come before the narrowing below: 4294967295 bytes still fit, while 4294967296 would
    // turn into 0.
    if (size > static_cast<int64_t>(UINT32_MAX)) {
        *error = path + " is too large for a host variable (4 GiB or more)";
        std::fclose(file);
        return false;
    }
    uint32_t length = static_cast<uint32_t>(size);
    void *block = tolvan_heap_allocate(length);
    if (block == nullptr) {
        *error = "no memory for the " + std::to_string(length) + " bytes of " + path;
        std::fclose(file);
        return false;
    }
    size_t got = std::fread(block, 1, length, file);
    // A file that became shorter since it was measured gives fewer bytes than length and is
    // refused, not passed on half filled.
    bool failed = got != length || std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path + " (read " + std::to_string(got) + " of " +
                 std::to_string(length) + " bytes)";
        tolvan_heap_release(block, length);
        return false;
    }
    // Set only once everything has been read. A block the variable held before is not released
    // here, so the caller must do that first.
    variable->data = block;
    variable->length = length;
    return true;
}

void release_host_variable(HostVar *variable)
{
    if (variable->data != nullptr) {
        // The release takes the length as well, so it must still be the one the block was
        // allocated with.
        tolvan_heap_release(variable->data, variable->length);
    }
    // With the pointer cleared, a second call finds nothing to release.
    variable->data = nullptr;
    variable->length = 0;
}

namespace {

#ifndef _WIN32
// Maps a regular file of 1 byte to 4 GiB less one, private and writable
// (a write copies only the page it falls in; the save writes at most the
// header's biSizeImage). Measured on a 12 MP 24-bit save, mapping the pages
// in at once (MAP_POPULATE, read-only) was no faster than faulting them in.
// False, with nothing to undo, where the file is anything else or the
// mapping fails: the caller reads the file instead, and reports that
// path's errors.
bool map_file(const std::string &path, HostVar *variable)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    struct stat status;
    void *address = MAP_FAILED;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<uint64_t>(status.st_size) <= UINT32_MAX) {
        address = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE,
                       fileno(file), 0);
    }
    std::fclose(file);
    if (address == MAP_FAILED) {
        return false;
    }
    variable->data = address;
    variable->length = static_cast<uint32_t>(status.st_size);
    return true;
}
#endif

} // namespace

bool view_file_for_host(const std::string &path, FileView *view, std::string *error)
{
#ifndef _WIN32
    if (map_file(path, &view->variable)) {
        view->mapped = true;
        return true;
    }
#endif
    view->mapped = false;
    return read_file_to_host(path, &view->variable, error);
}

void release_file_view(FileView *view)
{
#ifndef _WIN32
    if (view->mapped) {
        munmap(view->variable.data, view->variable.length);
        view->variable = {nullptr, 0};
        view->mapped = false;
        return;
    }
#endif
    release_host_variable(&view->variable);
}

int64_t file_size(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    // The seek comes first because the position at the end is the size; an empty file gives 0,
    // distinct from the -1 of a failure.
    int64_t size = seek_to(file, 0, SEEK_END) == 0 ? position_of(file) : -1;
    std::fclose(file);
    return size;
}
