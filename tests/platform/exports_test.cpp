// The module exports its two entry points and nothing else. On Windows
// they are exported undecorated, by name and by the fixed ordinals 1 and
// 2, as the loaded image's own export directory shows; elsewhere the JPEG
// library linked inside stays hidden from the loader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/test_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifdef _WIN32

namespace {

void *entry_point(void *handle, LPCSTR name_or_ordinal)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name_or_ordinal));
}

// The export directory of the image the loader mapped; its headers have
// this program's own width (IMAGE_NT_HEADERS32 or 64).
struct ExportDirectory {
    std::string module_name;
    DWORD ordinal_base = 0;
    DWORD functions = 0;
    std::map<std::string, DWORD> ordinal_by_name;
};

ExportDirectory read_export_directory(void *handle)
{
    const BYTE *image = static_cast<const BYTE *>(handle);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ExportDirectory found;
    if (entry.VirtualAddress == 0) {
        return found;
    }
    const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(image + entry.VirtualAddress);
    const auto *names = reinterpret_cast<const DWORD *>(image + exports->AddressOfNames);
    const auto *ordinals = reinterpret_cast<const WORD *>(image + exports->AddressOfNameOrdinals);
    found.module_name = reinterpret_cast<const char *>(image + exports->Name);
    found.ordinal_base = exports->Base;
    found.functions = exports->NumberOfFunctions;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        found.ordinal_by_name[reinterpret_cast<const char *>(image + names[i])] = exports->Base + ordinals[i];
    }
    return found;
}

} // namespace

TEST(Exports, EachEntryPointByNameAndByItsOrdinal)
{
    const LoadedModule &module = built_module();
    ASSERT_NE(module.handle, nullptr);
    void *load = entry_point(module.handle, "JpegLoad");
    void *save = entry_point(module.handle, "JpegSave");
    ASSERT_NE(load, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_NE(load, save);
    EXPECT_EQ(entry_point(module.handle, MAKEINTRESOURCEA(1)), load);
    EXPECT_EQ(entry_point(module.handle, MAKEINTRESOURCEA(2)), save);
    EXPECT_EQ(entry_point(module.handle, MAKEINTRESOURCEA(3)), nullptr);
    // The 32-bit DLL's __stdcall decorations stay out of the names (the
    // 64-bit one never has them).
    for (const char *decorated : {"JpegLoad@40", "_JpegLoad@40", "JpegSave@24", "_JpegSave@24"}) {
        EXPECT_EQ(entry_point(module.handle, decorated), nullptr) << decorated;
    }
}

TEST(Exports, ExportDirectoryListsOnlyTheTwoEntryPoints)
{
    const LoadedModule &module = built_module();
    ASSERT_NE(module.handle, nullptr);
    ExportDirectory exports = read_export_directory(module.handle);
    EXPECT_EQ(exports.module_name, "TOLVAN.dll");
    EXPECT_EQ(exports.ordinal_base, 1u);
    EXPECT_EQ(exports.functions, 2u);
    std::map<std::string, DWORD> want = {{"JpegLoad", 1}, {"JpegSave", 2}};
    EXPECT_EQ(exports.ordinal_by_name, want);
}

#else

TEST(Exports, OnlyTheTwoEntryPointsAreVisible)
{
    const LoadedModule &module = built_module();
    ASSERT_NE(module.handle, nullptr);
    EXPECT_NE(dlsym(module.handle, "JpegLoad"), nullptr);
    EXPECT_NE(dlsym(module.handle, "JpegSave"), nullptr);
    // The JPEG library inside must not stand in for, or be replaced by,
    // another copy a host has loaded.
    for (const char *hidden : {"jpeg_std_error", "jpeg_CreateDecompress", "jpeg_CreateCompress", "jpeg_stdio_src",
                               "jpeg_read_header", "jpeg_write_scanlines"}) {
        EXPECT_EQ(dlsym(module.handle, hidden), nullptr) << hidden;
    }
}

#endif
