// A host process that has the system's libjpeg 6.2 (libjpeg.so.62) loaded
// with global symbol binding before it loads the module: the module keeps
// using its own release 9 inside, decodes exactly as djpeg 9f does, and
// adds no JPEG library symbols of its own to the process.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/reference.h"
#include "support/test_host.h"

namespace {

const char *SYSTEM_LIBJPEG = "libjpeg.so.62";

// The file that defines the symbol found by a global lookup.
std::string defining_file(const char *symbol)
{
    void *address = dlsym(RTLD_DEFAULT, symbol);
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    return info.dli_fname;
}

bool is_system_libjpeg(const std::string &file)
{
    return file.find(SYSTEM_LIBJPEG) != std::string::npos;
}

} // namespace

TEST(SystemLibjpeg, ModuleDecodesWithItsOwnLibrary)
{
    void *system = dlopen(SYSTEM_LIBJPEG, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(system, nullptr) << "the system's " << SYSTEM_LIBJPEG << " (libjpeg62-turbo) cannot be loaded: "
                               << dlerror();
    const char *symbols[] = {"jpeg_std_error", "jpeg_CreateDecompress", "jpeg_read_header",
                             "jpeg_start_decompress", "jpeg_read_scanlines"};
    for (const char *symbol : symbols) {
        ASSERT_TRUE(is_system_libjpeg(defining_file(symbol))) << symbol << " is not the system library's";
    }

    const LoadedModule &module = built_module();
    ASSERT_NE(module.load, nullptr);
    for (const char *symbol : symbols) {
        EXPECT_TRUE(is_system_libjpeg(defining_file(symbol)))
            << symbol << " now comes from " << defining_file(symbol) << ", not the system library";
    }

    struct Case {
        const char *sample;
        uint32_t max_width, max_height;
        unsigned scale_num;
    };
    // testimg.jpg and testimgp.jpg are 227 x 149.
    const Case cases[] = {
        {"testimg.jpg", 0, 0, 8},
        {"testimg.jpg", 114, 75, 4},
        {"testimgp.jpg", 0, 0, 8},
        {"testimgp.jpg", 454, 298, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " at " + std::to_string(c.scale_num) + "/8");
        reset_test_host();
        std::string path = sample_path(c.sample);
        HostVar name = name_variable(path);
        HostVar picture{nullptr, 0};
        ASSERT_EQ(call_load(module, &name, &picture, c.max_width, c.max_height), TOLVAN_OK)
            << test_host_ledger().printed;
        EXPECT_EQ(test_host_ledger().printed, "");
        BmpImage got = parse_bmp(static_cast<const uint8_t *>(picture.data), picture.length);
        BmpImage want = djpeg_reference(path, c.scale_num);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.palette == want.palette);
        EXPECT_TRUE(got.rows == want.rows);
        release_host_variable(&picture);
        expect_ledger_balanced();
    }

    // The error path runs through the module's own error manager too.
    reset_test_host();
    std::string not_jpeg = scratch_dir() + "/not.jpg";
    write_file(not_jpeg, {'P', '6', '\n', '1'});
    HostVar name = name_variable(not_jpeg);
    HostVar picture{nullptr, 0};
    EXPECT_EQ(call_load(module, &name, &picture, 0, 0), TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_EQ(test_host_ledger().printed, "Not a JPEG file: starts with 0x50 0x36\r\n");
    EXPECT_EQ(picture.data, nullptr);
}
