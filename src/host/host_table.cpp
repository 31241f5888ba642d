// The module-wide host table. Every accepted call overwrites it before it
// uses the library and nothing clears it. It is atomic so that two calls
// running at once share it without a data race; which table a message then
// goes to is still whichever call wrote last.
#include "host/host_table.h"

#include <atomic>

namespace {
std::atomic<const HostServices *> recorded_host{nullptr};
}

void host_table_record(const HostServices *host)
{
    recorded_host.store(host, std::memory_order_release);
}

const HostServices *host_table_current()
{
    return recorded_host.load(std::memory_order_acquire);
}
