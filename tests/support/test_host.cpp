// Test host services and module loading. The services are plain functions
// (as the ABI needs), one set per ledger, generated from a template; the
// loading and the calls are the host kit's.
#include "support/test_host.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

#include "support/platform.h"

namespace {

// Keeps the books on all memory and text that passes between the module and the test host.
// Allocate records a block with its size, release checks the block against that record, and print
// appends to a string; the tests read the ledger afterwards. The template parameter fixes the
// ledger at compile time, because a plain function pointer carries no context. One mutex guards
// both ledgers inside the services, while test_host_ledger hands out a bare reference, so a test
// should look at it only when no call is running on that table.
HostLedger ledgers[HOST_TABLES];
std::mutex ledger_lock;

template <int N> void *TOLVAN_CALL ledger_allocate(uint32_t size)
{
    // The hook runs before the lock is taken: std::mutex is not recursive, so a hook that itself
    // allocates, releases or prints would otherwise block itself.
    if (ledgers[N].during_call) {
        ledgers[N].during_call();
    }
    std::lock_guard<std::mutex> guard(ledger_lock);
    HostLedger &ledger = ledgers[N];
    // Recorded before the refusal check, so sizes that were refused are listed too.
    ledger.requested.push_back(size);
    if (ledger.refuse_all || size > ledger.refuse_above) {
        return nullptr;
    }
    // malloc(0) may return null, which would look like a refusal. One byte is taken instead, while
    // the ledger keeps the size asked for, 0, which release must then name.
    void *block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        // Fresh host memory is never zero here, so a byte the module
        // should have written and did not shows up.
        std::memset(block, HOST_BLOCK_POISON, size);
        ledger.live[block] = size;
    }
    return block;
}

template <int N> void TOLVAN_CALL ledger_release(void *block, uint32_t size)
{
    std::lock_guard<std::mutex> guard(ledger_lock);
    HostLedger &ledger = ledgers[N];
    ledger.releases++;
    auto found = ledger.live.find(block);
    // An unknown block, null or already released included, is noted but not freed, so a double
    // release becomes a test failure rather than heap corruption.
    if (found == ledger.live.end()) {
        ledger.bad_releases.push_back("release of a block not allocated");
        return;
    }
    // A wrong size is noted, yet the block is still freed and taken off the ledger, as its address
    // is known: the mistake shows as a bad release, not also as a block still out.
    if (found->second != size) {
        ledger.bad_releases.push_back("release with size " + std::to_string(size) +
                                      " of a block of " + std::to_string(found->second));
    }
    ledger.live.erase(found);
    std::free(block);
}

template <int N> void TOLVAN_CALL ledger_print(const char *text)
{
    if (ledgers[N].during_call) {
        ledgers[N].during_call();
    }
    std::lock_guard<std::mutex> guard(ledger_lock);
    ledgers[N].printed += text;
}

const HostServices host_tables[HOST_TABLES] = {
    {nullptr, nullptr, ledger_allocate<0>, ledger_release<0>, ledger_print<0>},
    {nullptr, nullptr, ledger_allocate<1>, ledger_release<1>, ledger_print<1>},
};

} // namespace

std::string default_module_path()
{
    const char *chosen = std::getenv("TOLVAN_MODULE");
    // An empty variable counts as unset.
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
#ifdef _WIN32
    // Beside the program, where a Windows host keeps the DLLs it loads.
    return program_folder() + TOLVAN_MODULE_FILE_NAME;
#else
    return TOLVAN_MODULE_PATH;
#endif
}

LoadedModule load_tolvan_module(const char *path)
{
    LoadedModule module;
    std::string chosen = path != nullptr ? path : default_module_path();
    EXPECT_TRUE(tolvan_module_open(&module, chosen.c_str())) << module.error;
    return module;
}

const LoadedModule &built_module()
{
    // Initialized once, even when threads ask at the same time, and not closed here, so the
    // reference stays good for later tests.
    static const LoadedModule module = load_tolvan_module();
    return module;
}

void unload_tolvan_module(LoadedModule *module)
{
    tolvan_module_close(module);
}

const HostServices *test_host_services(int index)
{
    return &host_tables[index];
}

HostLedger &test_host_ledger(int index)
{
    return ledgers[index];
}

void reset_test_host(int index)
{
    std::lock_guard<std::mutex> guard(ledger_lock);
    // Blocks still out are freed here, so any variable that points to one must not be used or
    // released afterwards. The assignment below also clears the refusal settings and the hook, so
    // a test sets those after the reset.
    for (auto &entry : ledgers[index].live) {
        std::free(const_cast<void *>(entry.first));
    }
    ledgers[index] = HostLedger{};
}

void release_host_variable(HostVar *variable, int index)
{
    // A null content is skipped, as release would note it as an unknown block. The length must
    // still be the size allocated, or the release is noted as wrong.
    if (variable->data != nullptr) {
        host_tables[index].release(variable->data, variable->length);
    }
    variable->data = nullptr;
    variable->length = 0;
}

void expect_ledger_balanced(size_t held, int index)
{
    const HostLedger &ledger = test_host_ledger(index);
    // Checks what is out now, not what was ever allocated: a test that still holds one picture
    // passes 1.
    EXPECT_EQ(ledger.live.size(), held) << "host blocks still out";
    for (const std::string &bad : ledger.bad_releases) {
        ADD_FAILURE() << bad;
    }
}

void release_and_expect_balanced(HostVar *picture, int index)
{
    release_host_variable(picture, index);
    expect_ledger_balanced(0, index);
}

HostVar host_variable_from(const std::vector<uint8_t> &bytes, int index)
{
    HostVar variable{nullptr, static_cast<uint32_t>(bytes.size())};
    // Going through the table makes this block part of the ledger, so it counts as out until
    // released. Empty bytes still get a block, with length 0.
    variable.data = host_tables[index].allocate(variable.length);
    if (!bytes.empty()) {
        std::memcpy(variable.data, bytes.data(), bytes.size());
    }
    return variable;
}

uint8_t call_load(const LoadedModule &module, const HostVar *name, HostVar *picture,
                  uint32_t max_width, uint32_t max_height, int host_index)
{
    return tolvan_call_load(&module, test_host_services(host_index), name, picture, max_width, max_height);
}

uint8_t call_save(const LoadedModule &module, const HostVar *name, const HostVar *picture,
                  int host_index)
{
    return tolvan_call_save(&module, test_host_services(host_index), name, picture);
}

HostVar name_variable(const std::string &name)
{
    // The variable borrows the string's own buffer, and its length leaves out the terminating
    // zero. A temporary string would leave it dangling.
    return HostVar{const_cast<char *>(name.data()), static_cast<uint32_t>(name.size())};
}
