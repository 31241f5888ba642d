// Host services for the module: the kit's heap for blocks, and a print of
// this host's own. The module ends each message with "\r\n"; on stderr that
// becomes the platform's own line end.
#include "host_services.h"

#include <cstdio>

#include "printable_text.h"

namespace {

std::string message_label = "tolvan: ";
bool at_line_start = true;
bool printed = false;

void TOLVAN_CALL host_print(const char *text)
{
    printed = true;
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

const HostServices services = {nullptr, nullptr, tolvan_heap_allocate, tolvan_heap_release, host_print};

} // namespace

const HostServices *tool_host_services()
{
    return &services;
}

void set_message_label(const std::string &label)
{
    message_label = "tolvan: " + printable_text(label) + ": ";
    printed = false;
}

bool library_printed()
{
    return printed;
}
