// The kit's frame reader against the library's own header reader, on the
// sample files and on cjpeg-made files of every kind a host meets, and on
// junk and cut files, which it must refuse or read no further than is there.
#include <gtest/gtest.h>

#include "support/case_table.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "tolvan_host.h"

namespace {

struct LibraryHeader {
    bool read = false;
    TolvanJpegFrame frame{};
};

struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};

void error_exit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorExit *>(cinfo->err)->recovery, 1);
}

// What jpeg_read_header makes of the file, in the kit's terms.
LibraryHeader library_header(const std::string &path)
{
    LibraryHeader header;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return header;
    }
    jpeg_decompress_struct cinfo;
    ErrorExit errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = error_exit;
    if (setjmp(errors.recovery) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        header.read = true;
        header.frame.width = cinfo.image_width;
        header.frame.height = cinfo.image_height;
        header.frame.components = static_cast<uint32_t>(cinfo.num_components);
        header.frame.precision = static_cast<uint32_t>(cinfo.data_precision);
        header.frame.progressive = cinfo.progressive_mode ? 1 : 0;
        header.frame.block_size = static_cast<uint32_t>(cinfo.block_size);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return header;
}

void expect_same_as_library(const std::string &path)
{
    LibraryHeader want = library_header(path);
    ASSERT_TRUE(want.read) << path;
    TolvanJpegFrame got;
    ASSERT_TRUE(tolvan_jpeg_frame_read(path.c_str(), &got)) << path;
    EXPECT_EQ(got.width, want.frame.width) << path;
    EXPECT_EQ(got.height, want.frame.height) << path;
    EXPECT_EQ(got.components, want.frame.components) << path;
    EXPECT_EQ(got.precision, want.frame.precision) << path;
    EXPECT_EQ(got.progressive, want.frame.progressive) << path;
    EXPECT_EQ(got.block_size, want.frame.block_size) << path;

    std::vector<uint8_t> bytes = read_file(path);
    TolvanJpegFrame in_memory;
    ASSERT_TRUE(tolvan_jpeg_frame_parse(bytes.data(), bytes.size(), &in_memory));
    EXPECT_EQ(in_memory.width, got.width);
    EXPECT_EQ(in_memory.block_size, got.block_size);
}

TEST(KitFrame, AgreesWithTheLibraryOnTheSamples)
{
    for (const char *sample : {"testimg.jpg", "testimgp.jpg"}) {
        expect_same_as_library(sample_path(sample));
    }
}

struct MadeCase {
    const char *label;
    uint32_t width;
    uint32_t height;
    const char *switches;
};

class KitFrameMade : public testing::TestWithParam<MadeCase> {};

TEST_P(KitFrameMade, AgreesWithTheLibrary)
{
    const MadeCase &c = GetParam();
    expect_same_as_library(pattern_jpeg(c.label, c.width, c.height, c.switches));
}

INSTANTIATE_TEST_SUITE_P(
    Cjpeg, KitFrameMade,
    testing::Values(MadeCase{"baseline", 64, 48, ""}, MadeCase{"progressive", 64, 48, "-progressive"},
                    MadeCase{"grey", 33, 17, "-grayscale"}, MadeCase{"grey_progressive", 33, 17, "-grayscale -progressive"},
                    MadeCase{"restart", 40, 40, "-restart 1"}, MadeCase{"optimized", 40, 40, "-optimize"},
                    MadeCase{"arithmetic", 40, 40, "-arithmetic"}, MadeCase{"one_by_one", 1, 1, ""},
                    MadeCase{"odd_size", 227, 13, ""}, MadeCase{"block_1", 20, 20, "-block 1"},
                    MadeCase{"block_4", 20, 20, "-block 4"}, MadeCase{"block_16", 20, 20, "-block 16"}),
    CaseLabel());

// Junk is refused with the frame zeroed; nothing is read past the data.
TEST(KitFrame, RefusesJunk)
{
    const std::vector<std::vector<uint8_t>> junk = {
        {},
        {'B', 'M', 0, 0},
        {0xFF, 0xD8},
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00},
        // A frame with a width of 0.
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0x00, 0x10, 0x00, 0x00, 1, 1, 0x11, 0},
        // A scan before any frame.
        {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0},
        // A segment length running far past the end.
        {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 1, 2, 3},
        // Not at a marker after the start.
        {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xC0},
    };
    for (const std::vector<uint8_t> &bytes : junk) {
        TolvanJpegFrame frame;
        frame.width = 77;
        EXPECT_FALSE(tolvan_jpeg_frame_parse(bytes.data(), bytes.size(), &frame)) << bytes.size() << " bytes";
        EXPECT_EQ(frame.width, 0u);
        EXPECT_EQ(frame.block_size, 0u);
    }
    TolvanJpegFrame frame;
    EXPECT_FALSE(tolvan_jpeg_frame_read((scratch_dir() + "/no-such.jpg").c_str(), &frame));
    EXPECT_FALSE(tolvan_jpeg_frame_parse(nullptr, 100, &frame));
}

// Every cut of a file either is refused or gives the whole file's size; a
// cut before the scan header leaves the block size unknown.
TEST(KitFrame, CutFilesGiveTheSizeOrNothing)
{
    std::vector<uint8_t> whole = read_file(sample_path("testimgp.jpg"));
    TolvanJpegFrame full;
    ASSERT_TRUE(tolvan_jpeg_frame_parse(whole.data(), whole.size(), &full));
    bool some_read = false;
    for (size_t size = 0; size < 2000 && size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        TolvanJpegFrame frame;
        if (tolvan_jpeg_frame_parse(cut.data(), cut.size(), &frame)) {
            some_read = true;
            EXPECT_EQ(frame.width, full.width) << size;
            EXPECT_EQ(frame.height, full.height) << size;
            EXPECT_TRUE(frame.block_size == full.block_size || frame.block_size == 0) << size;
        }
    }
    EXPECT_TRUE(some_read);
}

} // namespace
