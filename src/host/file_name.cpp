// File names from host variables: copied byte for byte, cut to the length
// the platform's classic path buffer holds, then opened as asked.
#include "host/file_name.h"

#include <cstring>

namespace {

// Copies the kept bytes into name and ends them with a NUL; false when the
// variable holds no data.
bool file_name_from_host(const HostVar *variable, char (&name)[FILE_NAME_MAX + 1])
{
    if (variable->data == nullptr) {
        return false;
    }
    uint32_t kept = variable->length < FILE_NAME_MAX ? variable->length : FILE_NAME_MAX;
    std::memcpy(name, variable->data, kept);
    name[kept] = '\0';
    return true;
}

} // namespace

FILE *open_host_named_file(const HostVar *variable, const char *mode)
{
    char name[FILE_NAME_MAX + 1];
    if (!file_name_from_host(variable, name)) {
        return nullptr;
    }
    return std::fopen(name, mode);
}
