// The module across its life in a host process: loaded, called from a
// thread of its own (on Windows the loader then calls the load hook for
// the thread's start and end), unloaded for good, loaded again. Each time
// it must give the same picture and leave the host's memory as it found it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "support/reference.h"
#include "support/test_host.h"

namespace {

// Asks the loader, without loading anything, whether it holds the module
// at path in this process: a question no host asks, so the kit does not.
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

// The sample loaded small, as the block the host was handed.
std::vector<uint8_t> load_sample(const LoadedModule &module)
{
    reset_test_host();
    std::string jpeg = sample_path("testimg.jpg");
    HostVar name = name_variable(jpeg);
    HostVar picture{nullptr, 0};
    EXPECT_EQ(call_load(module, &name, &picture, 60, 60), TOLVAN_OK) << test_host_ledger().printed;
    const uint8_t *bytes = static_cast<const uint8_t *>(picture.data);
    std::vector<uint8_t> block(bytes, bytes + picture.length);
    release_host_variable(&picture);
    expect_ledger_balanced();
    return block;
}

} // namespace

TEST(LoadHook, LoadThreadUnloadAndLoadAgain)
{
    // A copy of the built module in the test's own folder: the loader
    // holds it only for this test, so the unload is complete whatever other
    // tests in this process have loaded.
    std::string path = scratch_dir() + "/" + TOLVAN_MODULE_FILE_NAME;
    write_file(path, read_file(default_module_path()));
    ASSERT_FALSE(module_is_loaded(path));
    LoadedModule module = load_tolvan_module(path.c_str());
    ASSERT_NE(module.load, nullptr);
    std::vector<uint8_t> first = load_sample(module);
    ASSERT_FALSE(first.empty());

    std::vector<uint8_t> from_thread;
    std::thread worker([&] { from_thread = load_sample(module); });
    worker.join();
    EXPECT_EQ(from_thread, first);

    unload_tolvan_module(&module);
    EXPECT_FALSE(module_is_loaded(path)) << "the loader still holds " << path;

    module = load_tolvan_module(path.c_str());
    ASSERT_NE(module.load, nullptr);
    EXPECT_EQ(load_sample(module), first);
    unload_tolvan_module(&module);
}
