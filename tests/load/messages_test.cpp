// Library messages reach the host's print as the library's text, then
// "\r\n": every fatal error and only the first warning, the same lines
// djpeg prints for the same file. A fatal error returns 69, with the
// picture variable as it was and every host block back; a warning alone
// does not change the result.
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "load_steps.h"
#include "support/jpeg_fixtures.h"
#include "support/library_fixtures.h"
#include "support/platform.h"

namespace {

std::vector<uint8_t> first_bytes(const std::vector<uint8_t> &bytes, size_t count)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<uint8_t> cut_inside_scan(const std::vector<uint8_t> &jpeg)
{
    MarkerSegment sos = find_segment(jpeg, MARKER_SOS);
    size_t scan_start = sos.offset + sos.size;
    return first_bytes(jpeg, scan_start + (jpeg.size() - scan_start) / 2);
}

struct MessageCase {
    const char *label;
    std::function<std::vector<uint8_t>()> bytes;
    uint8_t result;
    const char *printed;  // lines, each ended by "\r\n"
    int block_requests;   // host blocks the call must have asked for; -1: any
};

const MessageCase message_cases[] = {
    {"bmp_file", [] { return std::vector<uint8_t>{'B', 'M', 0x36, 0x04, 0, 0, 0, 0}; },
     TOLVAN_LOAD_LIBRARY_FAILED, "Not a JPEG file: starts with 0x42 0x4d\r\n", 0},
    {"png_signature", [] { return std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; },
     TOLVAN_LOAD_LIBRARY_FAILED, "Not a JPEG file: starts with 0x89 0x50\r\n", 0},
    {"empty_file", [] { return std::vector<uint8_t>{}; },
     TOLVAN_LOAD_LIBRARY_FAILED, "Empty input file\r\n", 0},
    // The library pads the missing byte with an end marker after warning.
    {"single_byte", [] { return std::vector<uint8_t>{0xFF}; },
     TOLVAN_LOAD_LIBRARY_FAILED, "Premature end of JPEG file\r\nNot a JPEG file: starts with 0xff 0xff\r\n", 0},
    {"twelve_bit", twelve_bit_stream,
     TOLVAN_LOAD_LIBRARY_FAILED, "Unsupported JPEG data precision 12\r\n", 0},
    {"tables_only", tables_only_stream,
     TOLVAN_LOAD_LIBRARY_FAILED, "JPEG datastream contains no image\r\n", 0},
    {"header_cut_short", [] { return first_bytes(read_file(pattern_jpeg("short", 16, 16)), 30); },
     TOLVAN_LOAD_LIBRARY_FAILED, nullptr, 0},
    // One-pass grey decoding reaches the extra scan after the block is had.
    {"second_scan_grey", [] { return with_second_scan(read_file(pattern_jpeg("grey", 40, 24, "-grayscale"))); },
     TOLVAN_LOAD_LIBRARY_FAILED, "Didn't expect more than one scan\r\n", 1},
    {"second_scan_colour", [] { return with_second_scan(read_file(pattern_jpeg("colour", 40, 24))); },
     TOLVAN_LOAD_LIBRARY_FAILED, "Didn't expect more than one scan\r\n", -1},
    {"stray_bytes_before_eoi", [] { return with_bytes_before_eoi(read_file(pattern_jpeg("whole", 24, 16))); },
     TOLVAN_OK, "Corrupt JPEG data: 3 extraneous bytes before marker 0xd9\r\n", 1},
};

// Names the case in test output.
void PrintTo(const MessageCase &c, std::ostream *out)
{
    *out << c.label;
}

class Messages : public testing::TestWithParam<MessageCase> {};

} // namespace

TEST_P(Messages, PrintedAsDjpegPrintsThem)
{
    const MessageCase &c = GetParam();
    std::string jpeg = scratch_dir() + "/case.jpg";
    write_file(jpeg, c.bytes());
    reset_test_host();
    const std::vector<uint8_t> old_bytes(24, 0x44);
    HostVar picture = host_variable_from(old_bytes);
    const HostVar before = picture;
    const HostLedger &ledger = test_host_ledger();

    uint8_t result = load_file(jpeg, &picture);
    EXPECT_EQ(result, c.result);
    if (c.printed != nullptr) {
        EXPECT_EQ(ledger.printed, c.printed);
    }
    // djpeg exits with 1 on a fatal error, with 2 after warnings.
    DjpegRun djpeg = run_djpeg(jpeg);
    EXPECT_EQ(ledger.printed, djpeg.messages);
    EXPECT_EQ(result == TOLVAN_LOAD_LIBRARY_FAILED, djpeg.status == 1);
    if (c.block_requests >= 0) {
        // The old content block is the first request.
        EXPECT_EQ(ledger.requested.size(), 1u + static_cast<size_t>(c.block_requests));
    }
    if (result == TOLVAN_OK) {
        release_and_expect_balanced(&picture);
        return;
    }
    EXPECT_EQ(picture.data, before.data);
    EXPECT_EQ(picture.length, before.length);
    EXPECT_EQ(std::memcmp(picture.data, old_bytes.data(), old_bytes.size()), 0);
    // Only the old content is still out; a block the call obtained has
    // come back with its size.
    ASSERT_EQ(ledger.live.size(), 1u) << "a host block was kept";
    EXPECT_EQ(ledger.live.count(before.data), 1u);
    release_and_expect_balanced(&picture);
}

INSTANTIATE_TEST_SUITE_P(Load, Messages, testing::ValuesIn(message_cases),
                         CaseLabel());

// A file cut off in its scan raises more than one warning; only the first
// is printed, as djpeg prints it, and the picture holds what the library
// filled in, as djpeg gives it.
TEST(Warnings, OnlyFirstPrintedAndPictureCompleted)
{
    reset_test_host();
    std::string jpeg = scratch_dir() + "/cut.jpg";
    write_file(jpeg, cut_inside_scan(read_file(pattern_jpeg("whole", 64, 48))));
    QuantizedDecode library = quantized_decode(jpeg);
    ASSERT_TRUE(library.ok) << library.message;
    ASSERT_GE(library.warnings, 2) << "the cut file should raise several warnings";

    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_file(jpeg, &picture), TOLVAN_OK);
    const HostLedger &ledger = test_host_ledger();
    EXPECT_EQ(ledger.printed, "Premature end of JPEG file\r\n");
    EXPECT_EQ(ledger.requested.size(), 1u) << "host blocks asked for";
    DjpegRun djpeg = run_djpeg(jpeg);
    EXPECT_EQ(ledger.printed, djpeg.messages);
    EXPECT_EQ(djpeg.status, 2);
    BmpImage got = picture_image(picture);
    BmpImage want = djpeg_reference(jpeg);
    EXPECT_EQ(got.width, 64u);
    EXPECT_EQ(got.height, 48u);
    expect_palette_matches(got, want, quantized_colours(jpeg));
    EXPECT_TRUE(got.rows == want.rows);
    release_and_expect_balanced(&picture);
}
