// Host services for the module. Allocate never returns a block of zero
// bytes (some heaps answer those with null, which would read as failure).
// The module ends each message with "\r\n"; on stderr that becomes the
// platform's own line end.
#include "host_services.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string message_label = "tolvan: ";
bool at_line_start = true;

void TOLVAN_CALL host_print(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n') {
            continue;  // the '\n' that follows ends the line
        }
        if (at_line_start) {
            std::fputs(message_label.c_str(), stderr);
            at_line_start = false;
        }
        std::fputc(*p, stderr);
        if (*p == '\n') {
            at_line_start = true;
        }
    }
    std::fflush(stderr);
}

const HostServices services = {nullptr, nullptr, host_allocate, host_release, host_print};

} // namespace

const HostServices *tool_host_services()
{
    return &services;
}

void set_message_label(const std::string &label)
{
    message_label = "tolvan: " + label + ": ";
}

void *TOLVAN_CALL host_allocate(uint32_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void TOLVAN_CALL host_release(void *block, uint32_t size)
{
    (void)size;  // the C heap knows its own block sizes
    std::free(block);
}
