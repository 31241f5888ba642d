// Private files standing in for standard input and output, and the
// binary-mode copies between them. The copies go through the name the
// module is given, so they reach the very file it reads or wrote.
#include "std_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Carries bytes between the standard streams and a private temporary file that the module can open
// by name. For input, the file is made and filled before the module reads it; for output, it is
// made empty, written by the module, then copied out. The made flag in StandIn records whether
// there is a file to remove.
void set_binary_mode(FILE *stream)
{
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

// fread returns 0 both at the end and on an error, so ferror tells them apart. The flush brings
// out write errors still hidden in the buffer.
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

bool make_stand_in(StandIn *stand_in, std::string *error)
{
    int cause = 0;
    if (!tolvan_private_file_make(&stand_in->file, nullptr, &cause)) {
        *error = std::string("cannot create a temporary file: ") + std::strerror(cause);
        return false;
    }
    stand_in->made = true;
    return true;
}

bool standard_input_to_stand_in(StandIn *stand_in, std::string *error)
{
    if (!make_stand_in(stand_in, error)) {
        return false;
    }
    FILE *file = std::fopen(stand_in->file.name, "wb");
    // In Windows' text mode, CR LF pairs would shrink and a 0x1A byte would end the input,
    // damaging binary data.
    set_binary_mode(stdin);
    bool copied = file != nullptr && copy_stream(stdin, file);
    // fclose stands before the copied test so that the file is closed even after a failed copy,
    // and a failure while closing counts too.
    if (file == nullptr || std::fclose(file) != 0 || !copied) {
        *error = std::string("cannot copy standard input to ") + stand_in->file.path + ": " + std::strerror(errno);
        remove_stand_in(stand_in);
        return false;
    }
    return true;
}

bool copy_to_standard_output(const StandIn &stand_in, std::string *error)
{
    FILE *file = std::fopen(stand_in.file.name, "rb");
    if (file == nullptr) {
        *error = std::string("cannot open ") + stand_in.file.path + ": " + std::strerror(errno);
        return false;
    }
    set_binary_mode(stdout);
    bool copied = copy_stream(file, stdout);
    // Saved at once, because fclose may change errno.
    int cause = errno;
    std::fclose(file);
    if (!copied) {
        *error = std::string("cannot write standard output: ") + std::strerror(cause);
    }
    return copied;
}

bool write_to_standard_output(const void *data, size_t size, std::string *error)
{
    set_binary_mode(stdout);
    // An empty block skips fwrite but still flushes.
    if ((size != 0 && std::fwrite(data, 1, size, stdout) != size) || std::fflush(stdout) != 0) {
        *error = std::string("cannot write standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Clearing made lets this be called again, or after a failed make_stand_in, without effect.
void remove_stand_in(StandIn *stand_in)
{
    if (stand_in->made) {
        tolvan_private_file_remove(&stand_in->file);
        stand_in->made = false;
    }
}
