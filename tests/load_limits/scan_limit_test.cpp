// The scan limit, on progressive files the library's own encoder makes with
// a scan count on either side of it: at the limit the picture is the one
// djpeg decodes; one scan past it the call ends with 69 and the limit's
// message, before the host is asked for a picture, leaving nothing behind.
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "support/reference.h"
#include "support/test_host.h"

namespace {

struct ScanCase {
    const char *label;
    int scans;
    const char *coding;  // huffman or arithmetic
    uint8_t result;
};

const ScanCase scan_cases[] = {
    {"AtLimitHuffman", 1000, "huffman", TOLVAN_OK},
    {"PastLimitHuffman", 1001, "huffman", TOLVAN_LOAD_LIBRARY_FAILED},
    {"PastLimitArithmetic", 1001, "arithmetic", TOLVAN_LOAD_LIBRARY_FAILED},
};

void PrintTo(const ScanCase &c, std::ostream *out)
{
    *out << c.scans << " scans, " << c.coding;
}

// Each stored pixel as the blue, green, red of its palette entry. djpeg
// pads its palette past the colours in use with grey where the module
// leaves zeros, so pictures are compared by the colours their pixels show.
std::vector<uint8_t> pixel_colours(const BmpImage &image)
{
    std::vector<uint8_t> colours;
    for (uint8_t index : image.rows) {
        colours.insert(colours.end(), image.palette.begin() + 4 * index, image.palette.begin() + 4 * index + 3);
    }
    return colours;
}

class ScanLimit : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanLimit, LoadsUpToTheLimitAndRefusesPastIt)
{
    const ScanCase &c = GetParam();
    std::string file = scratch_dir() + "/scans.jpg";
    std::string make = std::string("\"") + MANY_SCANS_JPEG + "\" \"" + file + "\" 48 32 " +
                       std::to_string(c.scans) + " " + c.coding;
    ASSERT_EQ(run_command(make), 0) << make;

    reset_test_host();
    const LoadedModule &module = built_module();
    HostVar name = name_variable(file);
    HostVar picture{nullptr, 0};
    ASSERT_EQ(call_load(module, &name, &picture, 0, 0), c.result) << test_host_ledger().printed;

    if (c.result == TOLVAN_OK) {
        BmpImage got = parse_bmp(static_cast<const uint8_t *>(picture.data), picture.length);
        BmpImage want = djpeg_reference(file);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_EQ(pixel_colours(got), pixel_colours(want));
        EXPECT_EQ(test_host_ledger().printed, "");
        release_host_variable(&picture);
    } else {
        EXPECT_EQ(test_host_ledger().printed, "JPEG file has too many scans (more than 1000)\r\n");
        EXPECT_EQ(picture.data, nullptr);
        EXPECT_EQ(picture.length, 0u);
        EXPECT_TRUE(test_host_ledger().requested.empty()) << "the host was asked for a picture";
    }
    expect_ledger_balanced();
}

INSTANTIATE_TEST_SUITE_P(Files, ScanLimit, testing::ValuesIn(scan_cases),
                         CaseLabel());

} // namespace
