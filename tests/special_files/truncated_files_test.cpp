// Files that end early: the library's samples cut inside a marker, inside
// the headers and inside the image data. Where the data runs out the
// library warns and completes the picture as if an end marker had been
// read; where the headers do, it fails on what it reads instead. Each row
// gives the code and the messages, and djpeg from the same library is run
// on the same cut file: it must print the same messages, fail where the
// module fails, and give the same picture where the module succeeds.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "support/open_files.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

constexpr uint8_t SOI = 0xD8, EOI = 0xD9, SOS = 0xDA, APP0 = 0xE0, DQT = 0xDB, SOF0 = 0xC0, DHT = 0xC4;

struct Cut {
    const char *label;
    const char *sample;
    uint8_t marker;      // the cut is made in the occurrence-th segment with this marker,
    int occurrence;      // counted from 1,
    size_t into;         // this many bytes after the marker's first byte
    uint8_t code;
    const char *printed;
};

#define EOF_WARNING "Premature end of JPEG file\r\n"

const Cut cut_cases[] = {
    {"inside_the_start_marker", "testimg.jpg", SOI, 1, 1, TOLVAN_LOAD_LIBRARY_FAILED,
     EOF_WARNING "Not a JPEG file: starts with 0xff 0xff\r\n"},
    {"inside_a_marker_code", "testimg.jpg", APP0, 1, 1, TOLVAN_LOAD_LIBRARY_FAILED,
     EOF_WARNING "JPEG datastream contains no image\r\n"},
    {"inside_a_quantization_table", "testimg.jpg", DQT, 1, 10, TOLVAN_LOAD_LIBRARY_FAILED,
     EOF_WARNING "JPEG datastream contains no image\r\n"},
    {"inside_the_frame_header", "testimg.jpg", SOF0, 1, 5, TOLVAN_LOAD_LIBRARY_FAILED,
     EOF_WARNING "Bogus marker length\r\n"},
    {"inside_a_huffman_table", "testimg.jpg", DHT, 2, 90, TOLVAN_LOAD_LIBRARY_FAILED,
     EOF_WARNING "Invalid JPEG file structure: missing SOS marker\r\n"},
    {"inside_the_scan_header", "testimg.jpg", SOS, 1, 3, TOLVAN_LOAD_LIBRARY_FAILED, EOF_WARNING "Bogus marker length\r\n"},
    {"before_any_data", "testimg.jpg", SOS, 1, 14, TOLVAN_OK, EOF_WARNING},
    {"inside_the_data", "testimg.jpg", SOS, 1, 2000, TOLVAN_OK, EOF_WARNING},
    {"before_the_end_marker", "testimg.jpg", EOI, 1, 0, TOLVAN_OK, EOF_WARNING},
    {"inside_the_end_marker", "testimg.jpg", EOI, 1, 1, TOLVAN_OK, EOF_WARNING},
    {"progressive_inside_the_first_scan_header", "testimgp.jpg", SOS, 1, 6, TOLVAN_LOAD_LIBRARY_FAILED,
     EOF_WARNING "Invalid component ID 217 in SOS\r\n"},
    {"progressive_between_scans", "testimgp.jpg", DHT, 3, 0, TOLVAN_OK, EOF_WARNING},
    {"progressive_inside_a_later_scan", "testimgp.jpg", SOS, 6, 500, TOLVAN_OK, EOF_WARNING},
};

// Where the occurrence-th segment with marker starts in a JPEG file, found
// by walking its segments and skipping each scan's entropy-coded data.
size_t find_marker(const std::vector<uint8_t> &jpeg, uint8_t marker, int occurrence)
{
    if (marker == SOI) {
        return 0;
    }
    size_t at = 2;
    while (at + 2 <= jpeg.size() && jpeg[at] == 0xFF) {
        uint8_t here = jpeg[at + 1];
        if (here == marker && --occurrence == 0) {
            return at;
        }
        if (here == EOI || at + 4 > jpeg.size()) {
            break;
        }
        at += 2 + ((static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
        if (here == SOS) {
            // Entropy-coded data ends at the first marker that is neither a
            // stuffed zero nor a restart marker.
            while (at + 1 < jpeg.size() &&
                   !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7))) {
                ++at;
            }
        }
    }
    ADD_FAILURE() << "marker not found";
    return jpeg.size();
}

// Message lines without their line ends, whichever kind they have.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// A file cut before its data decodes to few colours; djpeg pads the rest of
// its palette with grey where the module leaves zeros, so only the entries
// the picture uses are compared.
void expect_same_colours_used(const BmpImage &got, const BmpImage &want)
{
    bool used[256] = {};
    for (uint8_t index : got.rows) {
        used[index] = true;
    }
    for (size_t i = 0; i < 256 && got.palette.size() == 1024 && want.palette.size() == 1024; ++i) {
        if (used[i]) {
            EXPECT_EQ(std::vector<uint8_t>(&got.palette[4 * i], &got.palette[4 * i + 3]),
                      std::vector<uint8_t>(&want.palette[4 * i], &want.palette[4 * i + 3]))
                << "palette entry " << i;
        }
    }
}

void PrintTo(const Cut &c, std::ostream *out)
{
    *out << c.label;
}

class TruncatedFiles : public testing::TestWithParam<Cut> {};

TEST_P(TruncatedFiles, CodeMessagesAndPictureAsTheLibraryGives)
{
    const Cut &c = GetParam();
    std::vector<uint8_t> whole = read_file(sample_path(c.sample));
    size_t length = find_marker(whole, c.marker, c.occurrence) + c.into;
    ASSERT_LT(length, whole.size());
    std::string dir = scratch_dir();
    std::string cut_file = dir + "/cut.jpg";
    write_file(cut_file, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));

    const LoadedModule &module = built_module();
    reset_test_host();
    const std::vector<uint8_t> old_content = {'o', 'l', 'd'};
    HostVar picture = host_variable_from(old_content);
    const HostVar before = picture;
    HostVar name = name_variable(cut_file);
    int files = open_file_count();
    EXPECT_EQ(call_load(module, &name, &picture, 0, 0), c.code);
    const HostLedger &ledger = test_host_ledger();
    EXPECT_EQ(ledger.printed, c.printed);
    EXPECT_EQ(open_file_count(), files);
    expect_ledger_balanced(1);

    DjpegRun djpeg = run_djpeg(cut_file);
    EXPECT_EQ(lines_of(djpeg.messages), lines_of(c.printed)) << "djpeg printed other messages";
    // djpeg ends with 1 on a fatal error and with 2 after warnings.
    EXPECT_EQ(djpeg.status, c.code == TOLVAN_OK ? 2 : 1);

    if (c.code == TOLVAN_OK) {
        BmpImage got = parse_bmp(static_cast<const uint8_t *>(picture.data), picture.length);
        BmpImage want = parse_bmp(djpeg.picture);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.rows, want.rows);
        expect_same_colours_used(got, want);
    } else {
        EXPECT_EQ(picture.data, before.data);
        EXPECT_EQ(picture.length, before.length);
    }
    release_host_variable(&picture);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedFiles, testing::ValuesIn(cut_cases),
                         CaseLabel());

} // namespace
