// Test host services and module loading. The services are plain functions
// (as the ABI needs), one set per ledger, generated from a template.
#include "support/test_host.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

#include "support/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

HostLedger ledgers[HOST_TABLES];
std::mutex ledger_lock;

template <int N> void *TOLVAN_CALL ledger_allocate(uint32_t size)
{
    if (ledgers[N].during_call) {
        ledgers[N].during_call();
    }
    std::lock_guard<std::mutex> guard(ledger_lock);
    HostLedger &ledger = ledgers[N];
    ledger.requested.push_back(size);
    if (ledger.refuse_all || size > ledger.refuse_above) {
        return nullptr;
    }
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
    if (found == ledger.live.end()) {
        ledger.bad_releases.push_back("release of a block not allocated");
        return;
    }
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
    LoadedModule module{nullptr, nullptr, nullptr};
    std::string chosen = path != nullptr ? path : default_module_path();
    path = chosen.c_str();
#ifdef _WIN32
    HMODULE handle = LoadLibraryA(path);
    EXPECT_NE(handle, nullptr) << "cannot load " << path << ": error " << GetLastError();
    if (handle == nullptr) {
        return module;
    }
    module.handle = handle;
    module.load = reinterpret_cast<JpegLoadFn>(reinterpret_cast<void *>(GetProcAddress(handle, "JpegLoad")));
    module.save = reinterpret_cast<JpegSaveFn>(reinterpret_cast<void *>(GetProcAddress(handle, "JpegSave")));
#else
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << "cannot load " << path << ": " << dlerror();
    if (handle == nullptr) {
        return module;
    }
    module.handle = handle;
    module.load = reinterpret_cast<JpegLoadFn>(dlsym(handle, "JpegLoad"));
    module.save = reinterpret_cast<JpegSaveFn>(dlsym(handle, "JpegSave"));
#endif
    EXPECT_NE(module.load, nullptr) << "JpegLoad not exported";
    EXPECT_NE(module.save, nullptr) << "JpegSave not exported";
    return module;
}

void unload_tolvan_module(LoadedModule *module)
{
    if (module->handle != nullptr) {
#ifdef _WIN32
        EXPECT_NE(FreeLibrary(static_cast<HMODULE>(module->handle)), 0) << "error " << GetLastError();
#else
        EXPECT_EQ(dlclose(module->handle), 0) << dlerror();
#endif
    }
    *module = LoadedModule{nullptr, nullptr, nullptr};
}

bool module_is_loaded(const std::string &path)
{
#ifdef _WIN32
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);  // only the count RTLD_NOLOAD added
    }
    return handle != nullptr;
#endif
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
    for (auto &entry : ledgers[index].live) {
        std::free(const_cast<void *>(entry.first));
    }
    ledgers[index] = HostLedger{};
}

void release_host_variable(HostVar *variable, int index)
{
    if (variable->data != nullptr) {
        host_tables[index].release(variable->data, variable->length);
    }
    variable->data = nullptr;
    variable->length = 0;
}

HostVar host_variable_from(const std::vector<uint8_t> &bytes, int index)
{
    HostVar variable{nullptr, static_cast<uint32_t>(bytes.size())};
    variable.data = host_tables[index].allocate(variable.length);
    if (!bytes.empty()) {
        std::memcpy(variable.data, bytes.data(), bytes.size());
    }
    return variable;
}

uint8_t call_load(const LoadedModule &module, const HostVar *name, HostVar *picture,
                  uint32_t max_width, uint32_t max_height, int host_index)
{
    return module.load(4, test_host_services(host_index), ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(name), ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(picture), ARG_TAG_UINT_REF,
                       reinterpret_cast<TolvanValue>(&max_width), ARG_TAG_UINT_REF,
                       reinterpret_cast<TolvanValue>(&max_height));
}

uint8_t call_save(const LoadedModule &module, const HostVar *name, const HostVar *picture,
                  int host_index)
{
    return module.save(2, test_host_services(host_index), ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(name), ARG_TAG_STRING_REF,
                       reinterpret_cast<TolvanValue>(picture));
}

HostVar name_variable(const std::string &name)
{
    return HostVar{const_cast<char *>(name.data()), static_cast<uint32_t>(name.size())};
}
