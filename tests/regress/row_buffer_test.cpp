// Saving pictures whose width reaches or passes the library's 65500: the
// layout rules accept a 54-byte 24-bit block of width 0xFFFFFFFF and height
// 0, for which a row buffer of 3 x width bytes would be 12 GB. The library
// refuses such pictures before it takes a row, so the save path asks only
// for what the library can ever use; the result stays the library's.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {


struct WideCase {
    const char *label;
    uint32_t width;
    uint32_t height;
    uint16_t bits;
    uint8_t result;
    const char *printed;  // null: compared with cjpeg's file instead
};

const WideCase WIDE_CASES[] = {
    {"HugeWidthNoRows24", 0xFFFFFFFFu, 0, 24, TOLVAN_SAVE_LIBRARY_FAILED, "Empty JPEG image (DNL not supported)\r\n"},
    {"HugeWidthNoRows8", 0xFFFFFFFFu, 0, 8, TOLVAN_SAVE_LIBRARY_FAILED, "Empty JPEG image (DNL not supported)\r\n"},
    {"OnePastLibraryWidth", 65501, 1, 24, TOLVAN_SAVE_LIBRARY_FAILED, "Maximum supported image dimension is 65500 pixels\r\n"},
    {"LibraryWidth", 65500, 2, 24, TOLVAN_OK, nullptr},
};

void PrintTo(const WideCase &c, std::ostream *out)
{
    *out << c.width << "x" << c.height << " at " << c.bits << " bits";
}

class WidePicture : public testing::TestWithParam<WideCase> {};

TEST_P(WidePicture, SavesOrFailsAsTheLibraryDecides)
{
    const WideCase &c = GetParam();
    reset_test_host();
    const LoadedModule &module = built_module();
    std::vector<uint8_t> block = build_picture({.width = c.width, .height = c.height, .bits = c.bits});
    HostVar picture = host_variable_from(block);
    std::string out = scratch_dir() + "/wide.jpg";
    HostVar name = name_variable(out);

    EXPECT_EQ(call_save(module, &name, &picture), c.result);
    if (c.printed != nullptr) {
        EXPECT_EQ(test_host_ledger().printed, c.printed);
    } else {
        std::vector<uint8_t> reference = cjpeg_of_picture(block, "wide");
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(read_file(out) == reference) << "JPEG bytes differ from cjpeg's";
    }
    EXPECT_EQ(std::memcmp(picture.data, block.data(), block.size()), 0);
    release_host_variable(&picture);
    expect_ledger_balanced();
}

INSTANTIATE_TEST_SUITE_P(Save, WidePicture, testing::ValuesIn(WIDE_CASES),
                         [](const testing::TestParamInfo<WideCase> &param) { return std::string(param.param.label); });

} // namespace
