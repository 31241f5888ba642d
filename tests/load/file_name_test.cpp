// The file-name argument: bytes taken up to the variable's length, cut at
// 259, ended early by a NUL; a missing or unopenable name returns 5 with
// nothing touched.
#include <filesystem>

#include <gtest/gtest.h>

#include "load_steps.h"
#include "support/jpeg_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Calls with the name variable as given and expects 5, with the picture
// variable, the ledger and the printed text all untouched.
void expect_no_file(const HostVar &name)
{
    reset_test_host();
    uint8_t old_content[4] = {1, 2, 3, 4};
    HostVar picture{old_content, sizeof old_content};
    EXPECT_EQ(call_load(built_module(), &name, &picture, 0, 0), TOLVAN_LOAD_CANNOT_OPEN);
    EXPECT_EQ(picture.data, old_content);
    EXPECT_EQ(picture.length, sizeof old_content);
    EXPECT_TRUE(test_host_ledger().requested.empty());
    EXPECT_EQ(test_host_ledger().releases, 0u);
    EXPECT_EQ(test_host_ledger().printed, "");
}

// Loads through the name variable and returns the picture's width, or 0
// when the call fails.
uint32_t loaded_width(const HostVar &name)
{
    reset_test_host();
    HostVar picture{nullptr, 0};
    uint8_t result = call_load(built_module(), &name, &picture, 0, 0);
    EXPECT_EQ(result, TOLVAN_OK) << test_host_ledger().printed;
    uint32_t width = result == TOLVAN_OK ? picture_image(picture).width : 0;
    release_and_expect_balanced(&picture);
    return width;
}

} // namespace

TEST(FileName, NullDataReturns5)
{
    HostVar name{nullptr, 12};
    expect_no_file(name);
}

// The bytes behind the address name a real file, but a length of 0 names
// the empty file name.
TEST(FileName, EmptyNameReturns5)
{
    std::string path = pattern_jpeg("real", 5, 3);
    HostVar name{path.data(), 0};
    expect_no_file(name);
}

TEST(FileName, MissingFileReturns5)
{
    std::string path = scratch_dir() + "/absent.jpg";
    HostVar name = name_variable(path);
    expect_no_file(name);
}

// The length, not a terminating NUL, decides where the name ends.
TEST(FileName, LengthEndsTheName)
{
    std::string path = pattern_jpeg("short", 5, 3);
    std::string longer = path + "trailing";
    HostVar name{longer.data(), static_cast<uint32_t>(path.size())};
    EXPECT_EQ(loaded_width(name), 5u);
}

// A name with a NUL inside is not refused: the call opens what stands
// before the NUL.
TEST(FileName, EmbeddedNulEndsTheName)
{
    // Not "nul": on Windows that names the null device, whatever its extension.
    std::string path = pattern_jpeg("ended", 5, 3);
    std::string with_nul = path;
    with_nul.push_back('\0');
    with_nul += "X.jpg";
    HostVar name = name_variable(with_nul);
    ASSERT_EQ(name.length, path.size() + 6);
    EXPECT_EQ(loaded_width(name), 5u);
}

// A name of 259 bytes is kept whole; longer names are cut to 259 bytes. The
// 259-byte path is built from folders (no component passes 255 bytes), and
// the longer names name real files of another size, so a name that was not
// cut loads the wrong picture.
class LongName : public testing::TestWithParam<unsigned> {};

TEST_P(LongName, IsCutAt259Bytes)
{
    const unsigned extra = GetParam();
    std::string base = scratch_dir() + "/";
    const std::string leaf = "cut.jpg";
    ASSERT_LT(base.size() + leaf.size(), 259u);
    // Folders of at most 200 bytes each ("ddd.../"), the last one taking
    // what is left; at least 2 bytes, so none is empty.
    std::string folders;
    size_t remaining = 259 - base.size() - leaf.size();
    ASSERT_GE(remaining, 2u);
    while (remaining > 0) {
        size_t chunk = remaining <= 200 ? remaining : remaining - 200 >= 2 ? 200 : remaining - 2;
        folders += std::string(chunk - 1, 'd') + "/";
        remaining -= chunk;
    }
    fs::create_directories(base + folders);
    std::string kept = base + folders + leaf;
    ASSERT_EQ(kept.size(), 259u);
    std::vector<uint8_t> five_by_three = read_file(pattern_jpeg("five", 5, 3));
    write_file(kept, five_by_three);

    std::string full = kept + std::string(extra, 'x');
    if (extra > 0) {
        write_file(full, read_file(pattern_jpeg("seventeen", 17, 9)));
        ASSERT_TRUE(file_exists(full));
    }
    HostVar name = name_variable(full);
    EXPECT_EQ(loaded_width(name), 5u);
}

INSTANTIATE_TEST_SUITE_P(Load, LongName, testing::Values(0u, 1u, 41u),
                         [](const testing::TestParamInfo<unsigned> &param_info) {
                             return std::to_string(259 + param_info.param) + "_bytes";
                         });
