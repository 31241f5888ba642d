// Temporary files standing in for standard input and output, and the
// binary-mode copies between them.
#include "std_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

void set_binary_mode(FILE *stream)
{
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

bool copy_stream(FILE *from, FILE *to)
{
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
        if (std::fwrite(buffer, 1, got, to) != got) {
            return false;
        }
    }
    return std::ferror(from) == 0 && std::fflush(to) == 0;
}

} // namespace

bool is_standard_stream(const std::string &name)
{
    return name == "-";
}

bool make_temporary_file(std::string *path, std::string *error)
{
#ifdef _WIN32
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "tlv", 0, name) == 0) {
        *error = "cannot create a temporary file (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    *path = name;
#else
    const char *folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tolvan-XXXXXX";
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        *error = "cannot create a temporary file " + pattern + ": " + std::strerror(errno);
        return false;
    }
    close(descriptor);
    *path = pattern;
#endif
    return true;
}

bool standard_input_to_temporary(std::string *path, std::string *error)
{
    if (!make_temporary_file(path, error)) {
        return false;
    }
    FILE *file = std::fopen(path->c_str(), "wb");
    set_binary_mode(stdin);
    bool copied = file != nullptr && copy_stream(stdin, file);
    if (file == nullptr || std::fclose(file) != 0 || !copied) {
        *error = "cannot copy standard input to " + *path;
        remove_temporary_file(*path);
        return false;
    }
    return true;
}

bool copy_to_standard_output(const std::string &path, std::string *error)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    set_binary_mode(stdout);
    bool copied = copy_stream(file, stdout);
    std::fclose(file);
    if (!copied) {
        *error = std::string("cannot write standard output: ") + std::strerror(errno);
    }
    return copied;
}

void remove_temporary_file(const std::string &path)
{
    if (!path.empty()) {
        std::remove(path.c_str());
    }
}
