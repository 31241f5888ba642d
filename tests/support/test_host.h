// The test host: loads the built module with the host kit's loader, calls
// it through the kit's call functions, and lends it allocate, release and
// print services that keep a ledger, so a test can prove every block came
// back with its own size and see every line printed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tolvan_host.h"

// The kit's module record: the loader's handle and the two entry points.
using LoadedModule = TolvanModule;

// Loads the module at path (the built one when path is null: the
// TOLVAN_MODULE environment variable, else, on Windows, TOLVAN.dll beside
// the test program, elsewhere the path compiled in). Fails the calling test
// when it cannot be loaded.
LoadedModule load_tolvan_module(const char *path = nullptr);
std::string default_module_path();

// The built module, loaded on first use and kept for the whole test
// program, for every test that is not about loading itself.
const LoadedModule &built_module();

// Gives back the module's handle to the platform loader and empties module.
void unload_tolvan_module(LoadedModule *module);

// One ledger per host table; two are kept so two calls at once can each
// have their own.
struct HostLedger {
    std::map<const void *, uint32_t> live;  // blocks allocated and not released
    std::vector<uint32_t> requested;        // every size asked of allocate
    std::vector<std::string> bad_releases;  // releases of unknown blocks or wrong sizes
    std::string printed;                    // everything print received, in order
    uint32_t releases = 0;
    uint32_t refuse_above = UINT32_MAX;     // allocate returns null above this size
    bool refuse_all = false;
    // Run first by every allocate and print: a look at the world from inside
    // a call (its file is open then).
    std::function<void()> during_call;
};

constexpr int HOST_TABLES = 2;

// Every block the ledger's allocate hands out is filled with this byte.
constexpr uint8_t HOST_BLOCK_POISON = 0xA5;

// The host table whose services keep ledger number index (0 or 1).
const HostServices *test_host_services(int index = 0);
HostLedger &test_host_ledger(int index = 0);
void reset_test_host(int index = 0);

// The ledger's closing check: no release was of an unknown block or with a
// wrong size, and exactly held blocks are still out (the pictures the test
// still holds).
void expect_ledger_balanced(size_t held = 0, int index = 0);

// Drops the variable's content through the host, then checks the ledger.
void release_and_expect_balanced(HostVar *picture, int index = 0);

// Gives a variable's content back through the ledger's release, as a host
// does when it drops the variable, and empties the variable.
void release_host_variable(HostVar *variable, int index = 0);

// A block from the ledger's allocate holding bytes, as a host variable
// whose content the host made.
HostVar host_variable_from(const std::vector<uint8_t> &bytes, int index = 0);

// Calls with the signature the entry points accept.
uint8_t call_load(const LoadedModule &module, const HostVar *name, HostVar *picture,
                  uint32_t max_width, uint32_t max_height, int host_index = 0);
uint8_t call_save(const LoadedModule &module, const HostVar *name, const HostVar *picture,
                  int host_index = 0);

// A name variable over a string the caller keeps alive.
HostVar name_variable(const std::string &name);
