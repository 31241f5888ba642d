// Host services for the benchmark: allocate and release are the kit's
// plain heap, print collects the text so a run can show what went wrong.
#include "bench_host.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Shared by host_print, which appends to it, and take_module_messages, which empties it. There is
// no lock, so both must run on one thread at a time.
std::string messages;

void TOLVAN_CALL host_print(const char *text)
{
    messages += text;
}

const HostServices host_services = {nullptr, nullptr, tolvan_heap_allocate, tolvan_heap_release, host_print};

} // namespace

std::string default_module_path()
{
    // A variable that is set but empty counts as unset and falls back to the built-in path.
    const char *chosen = std::getenv("TOLVAN_MODULE");
    return chosen != nullptr && *chosen != '\0' ? chosen : TOLVAN_MODULE_PATH;
}

bool load_bench_module(const std::string &path, BenchModule *module)
{
    if (!tolvan_module_open(module, path.c_str())) {
        std::fprintf(stderr, "%s\n", module->error);
        return false;
    }
    return true;
}

uint8_t bench_load(const BenchModule &module, const std::string &name, HostVar *picture,
                   uint32_t max_width, uint32_t max_height)
{
    return tolvan_load(&module, &host_services, name.c_str(), picture, max_width, max_height);
}

uint8_t bench_save(const BenchModule &module, const std::string &name, const HostVar *picture)
{
    return tolvan_save(&module, &host_services, name.c_str(), picture);
}

void release_picture(HostVar *picture)
{
    if (picture->data != nullptr) {
        tolvan_heap_release(picture->data, picture->length);
    }
    // Clearing both fields makes a second release of the same picture do nothing.
    picture->data = nullptr;
    picture->length = 0;
}

std::string take_module_messages()
{
    std::string taken;
    // The swap hands over the text and leaves messages empty, so the next call returns only what
    // was printed after this one.
    taken.swap(messages);
    return taken;
}
