// The kit's loader on what a host meets when the module is not there, is
// not TOLVAN, or is planted where the search must not look, and its calls
// on a name the module would cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace {

std::string no_entry_points_path()
{
#ifdef _WIN32
    return program_folder() + KIT_NO_ENTRY_POINTS_FILE;
#else
    return KIT_NO_ENTRY_POINTS_PATH;
#endif
}

TEST(KitLoader, MissingModuleIsReportedWithItsPath)
{
    std::string missing = scratch_dir() + "/no-such-module/" TOLVAN_HOST_MODULE_FILE;
    TolvanModule module;
    EXPECT_FALSE(tolvan_module_find(&module, missing.c_str()));
    EXPECT_EQ(module.handle, nullptr);
    EXPECT_EQ(module.load, nullptr);
    std::string error = module.error;
    EXPECT_NE(error.find("cannot load the module " + missing), std::string::npos) << error;
    EXPECT_EQ(tolvan_load(&module, test_host_services(), "x.jpg", nullptr, 0, 0), TOLVAN_HOST_NO_MODULE);
}

TEST(KitLoader, ModuleWithoutEntryPointsIsRefused)
{
    TolvanModule module;
    EXPECT_FALSE(tolvan_module_open(&module, no_entry_points_path().c_str()));
    EXPECT_EQ(module.handle, nullptr) << "the module stays loaded after it was refused";
    EXPECT_EQ(std::string(module.error), "the module " + no_entry_points_path() + " does not export JpegLoad");
}

TEST(KitLoader, BuiltModuleIsFoundByPath)
{
    TolvanModule module;
    ASSERT_TRUE(tolvan_module_find(&module, default_module_path().c_str())) << module.error;
    EXPECT_NE(module.load, nullptr);
    EXPECT_NE(module.save, nullptr);
    EXPECT_EQ(std::string(module.path), default_module_path());
    tolvan_module_close(&module);
    EXPECT_EQ(module.handle, nullptr);
}

// The loader's search by the bare name, as a host with no module beside it
// meets it: a TOLVAN module planted in the current folder is not loaded
// (nor one along PATH on Windows, where the test programs' folder is).
TEST(KitLoader, SearchLoadsNoModulePlantedInTheCurrentFolder)
{
    std::string planted = scratch_dir() + "/planted";
    fs::create_directories(planted);
    fs::copy_file(native_path(default_module_path()), planted + "/" TOLVAN_HOST_MODULE_FILE);
    std::string out = scratch_dir() + "/probe.txt";
    fs::path was = fs::current_path();
    fs::current_path(planted);
    int status = run_command("\"" + native_path(KIT_SEARCH_PROBE) + "\" > \"" + out + "\"");
    fs::current_path(was);
    std::vector<uint8_t> said = read_file(out);
    std::string text(said.begin(), said.end());
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find(TOLVAN_HOST_MODULE_FILE " in the loader's search path"), std::string::npos) << text;
}

// The module keeps 259 bytes of a name; the kit refuses a longer one
// before any call, and passes 259 bytes on whole.
TEST(KitCalls, NamesPast259BytesAreRefusedBeforeTheCall)
{
    reset_test_host();
    LoadedModule module = load_tolvan_module();
    std::string folder = scratch_dir() + "/";
    std::string longest = folder + std::string(TOLVAN_HOST_NAME_MAX - folder.size(), 'n');
    std::string too_long = longest + "n";
    HostVar picture{nullptr, 0};
    EXPECT_EQ(tolvan_load(&module, test_host_services(), too_long.c_str(), &picture, 0, 0),
              TOLVAN_HOST_NAME_TOO_LONG);
    EXPECT_EQ(tolvan_save(&module, test_host_services(), too_long.c_str(), &picture), TOLVAN_HOST_NAME_TOO_LONG);
    EXPECT_FALSE(file_exists(too_long.substr(0, TOLVAN_HOST_NAME_MAX)));
    EXPECT_EQ(tolvan_load(&module, test_host_services(), longest.c_str(), &picture, 0, 0),
              TOLVAN_LOAD_CANNOT_OPEN);
    EXPECT_EQ(test_host_ledger().printed, "");
    unload_tolvan_module(&module);
}

TEST(KitCalls, CodeTextsSayWhatEachCallMeant)
{
    for (unsigned shared : {TOLVAN_OK, TOLVAN_BAD_SIGNATURE, TOLVAN_NO_MEMORY}) {
        EXPECT_STREQ(tolvan_load_result_text(static_cast<uint8_t>(shared)),
                     tolvan_save_result_text(static_cast<uint8_t>(shared)))
            << shared;
    }
    for (uint8_t differing : {uint8_t{5}, uint8_t{6}, uint8_t{69}}) {
        EXPECT_STRNE(tolvan_load_result_text(differing), tolvan_save_result_text(differing)) << int(differing);
    }
    EXPECT_NE(std::string(tolvan_save_result_text(TOLVAN_SAVE_REJECTED)).find("rejected"), std::string::npos);
    EXPECT_NE(std::string(tolvan_load_result_text(TOLVAN_LOAD_LIBRARY_FAILED)).find("reading or decoding"),
              std::string::npos);
}

} // namespace
