// File names reach the file system as the host's bytes, in the platform's
// narrow encoding: on Windows the system code page, so a host that spells
// "café.jpg" in that code page names the file Windows lists as "café.jpg";
// elsewhere names are plain bytes. The files are made and read back here
// without the narrow encoding (on Windows through the wide API), so a
// module that read the bytes some other way would miss them.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/reference.h"
#include "support/test_host.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32

std::wstring wide_from_code_page(const std::string &text)
{
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// The name in the system code page; false when the code page lacks one of
// its characters.
bool code_page_from_wide(const std::wstring &wide, std::string *text)
{
    BOOL lacks = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, &lacks);
    text->assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), text->data(),
                        length, nullptr, &lacks);
    return lacks == FALSE;
}

void write_wide_named(const std::wstring &path, const std::vector<uint8_t> &bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    CloseHandle(file);
}

std::vector<uint8_t> read_wide_named(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "no file with the wide name; error " << GetLastError();
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::vector<uint8_t> bytes(GetFileSize(file, nullptr));
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

#endif

std::vector<uint8_t> load_block(const LoadedModule &module, const std::string &jpeg_name, HostVar *picture)
{
    HostVar name = name_variable(jpeg_name);
    EXPECT_EQ(call_load(module, &name, picture, 0, 0), TOLVAN_OK) << test_host_ledger().printed;
    const uint8_t *bytes = static_cast<const uint8_t *>(picture->data);
    return std::vector<uint8_t>(bytes, bytes + picture->length);
}

} // namespace

TEST(NarrowNames, NonAsciiNamesInThePlatformsNarrowEncoding)
{
    reset_test_host();
    const LoadedModule &module = built_module();
    ASSERT_NE(module.load, nullptr);
    std::string dir = scratch_dir();
    std::vector<uint8_t> jpeg = read_file(sample_path("testimg.jpg"));
#ifdef _WIN32
    std::wstring in_wide = wide_from_code_page(dir) + L"\\caf\u00e9.jpg";
    std::wstring out_wide = wide_from_code_page(dir) + L"\\caf\u00e9 out.jpg";
    std::string in_name;
    std::string out_name;
    if (!code_page_from_wide(in_wide, &in_name) || !code_page_from_wide(out_wide, &out_name)) {
        GTEST_SKIP() << "the system code page " << GetACP() << " has no e-acute";
    }
    write_wide_named(in_wide, jpeg);
#else
    // A name is bytes; these are "café.jpg" in UTF-8.
    std::string in_name = dir + "/caf\xc3\xa9.jpg";
    std::string out_name = dir + "/caf\xc3\xa9 out.jpg";
    write_file(in_name, jpeg);
#endif
    ASSERT_TRUE(std::any_of(in_name.begin(), in_name.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }));

    HostVar picture{nullptr, 0};
    HostVar plain{nullptr, 0};
    EXPECT_EQ(load_block(module, in_name, &picture), load_block(module, sample_path("testimg.jpg"), &plain));

    HostVar out = name_variable(out_name);
    std::string plain_out_name = dir + "/plain.jpg";
    HostVar plain_out = name_variable(plain_out_name);
    EXPECT_EQ(call_save(module, &out, &picture), TOLVAN_OK) << test_host_ledger().printed;
    EXPECT_EQ(call_save(module, &plain_out, &picture), TOLVAN_OK) << test_host_ledger().printed;
#ifdef _WIN32
    std::vector<uint8_t> written = read_wide_named(out_wide);
#else
    std::vector<uint8_t> written = read_file(out_name);
#endif
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, read_file(plain_out_name));

    release_host_variable(&picture);
    release_host_variable(&plain);
    expect_ledger_balanced();
}
