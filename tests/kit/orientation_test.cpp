// EXIF orientation: the parser on segments in both byte orders and on
// damaged ones (every offset checked: a damaged segment gives 0, and the
// sanitizer stages see no read outside the bytes), and pictures turned by
// each orientation against the upright pictures the EXIF definitions
// describe, written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/exif_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

std::vector<uint8_t> small_jpeg()
{
    return read_file(pattern_jpeg("exif-base", 16, 8));
}

unsigned parse(const std::vector<uint8_t> &bytes)
{
    return tolvan_jpeg_orientation_parse(bytes.data(), bytes.size());
}

// Byte offsets in the segment exif_orientation_segment writes.
constexpr size_t LENGTH_AT = 2, TIFF_AT = 10, DIRECTORY_OFFSET_AT = TIFF_AT + 4, ORIENTATION_ENTRY_AT = TIFF_AT + 22;

void put_le(std::vector<uint8_t> &bytes, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct DamageCase {
    const char *label;
    size_t at;      // where in the segment
    uint32_t value; // little-endian
    int size;       // bytes
};

const DamageCase damage_cases[] = {
    {"value_0", ORIENTATION_ENTRY_AT + 8, 0, 2},
    {"value_9", ORIENTATION_ENTRY_AT + 8, 9, 2},
    {"type_long", ORIENTATION_ENTRY_AT + 2, 4, 2},
    {"two_values", ORIENTATION_ENTRY_AT + 4, 2, 4},
    {"directory_far_past_the_end", DIRECTORY_OFFSET_AT, 0xFFFFFFF0u, 4},
    {"directory_at_the_last_byte", DIRECTORY_OFFSET_AT, 0, 4},  // set below to the segment's last byte
    {"not_tiff", TIFF_AT + 2, 43, 2},
    {"not_exif", 4, 'X', 1},
};

void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.label;
}

class KitOrientationDamage : public testing::TestWithParam<DamageCase> {};

} // namespace

TEST(KitOrientation, ReadsBothByteOrders)
{
    std::vector<uint8_t> jpeg = small_jpeg();
    for (bool big_endian : {false, true}) {
        for (unsigned orientation = 1; orientation <= 8; ++orientation) {
            EXPECT_EQ(parse(with_segment_after_soi(jpeg, exif_orientation_segment(orientation, big_endian))),
                      orientation)
                << (big_endian ? "MM " : "II ") << orientation;
        }
    }
    // From a file, as from memory; no segment at all; not a JPEG.
    std::string path = scratch_dir() + "/exif-6.jpg";
    write_file(path, with_segment_after_soi(jpeg, exif_orientation_segment(6, true)));
    EXPECT_EQ(tolvan_jpeg_orientation_read(path.c_str()), 6u);
    EXPECT_EQ(parse(jpeg), 0u);
    EXPECT_EQ(parse(exif_orientation_segment(6, false)), 0u);
    EXPECT_EQ(tolvan_jpeg_orientation_read((scratch_dir() + "/no-such.jpg").c_str()), 0u);
    // Another APP1 (XMP) before the Exif one is passed over.
    std::string xmp = "http://ns.adobe.com/xap/1.0/";
    std::string xmp_bytes = std::string("\xFF\xE1", 2) + '\0' + static_cast<char>(2 + xmp.size() + 1) + xmp + '\0';
    std::vector<uint8_t> xmp_segment(xmp_bytes.begin(), xmp_bytes.end());
    EXPECT_EQ(parse(with_segment_after_soi(with_segment_after_soi(jpeg, exif_orientation_segment(8, false)),
                                           xmp_segment)),
              8u);
}

TEST_P(KitOrientationDamage, GivesNoOrientation)
{
    const DamageCase &c = GetParam();
    std::vector<uint8_t> segment = exif_orientation_segment(6, false);
    uint32_t value = c.value;
    if (std::string(c.label) == "directory_at_the_last_byte") {
        value = static_cast<uint32_t>(segment.size() - TIFF_AT - 1);
    }
    put_le(segment, c.at, value, c.size);
    EXPECT_EQ(parse(with_segment_after_soi(small_jpeg(), segment)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitOrientationDamage, testing::ValuesIn(damage_cases), CaseLabel());

TEST(KitOrientation, CutSegmentsAndFilesGiveNoOrientation)
{
    std::vector<uint8_t> segment = exif_orientation_segment(3, true);
    std::vector<uint8_t> jpeg = with_segment_after_soi(small_jpeg(), segment);
    // The segment's length cut inside the orientation entry: the entry is
    // not the segment's any more.
    std::vector<uint8_t> short_segment = segment;
    short_segment[LENGTH_AT] = 0;
    short_segment[LENGTH_AT + 1] = static_cast<uint8_t>(ORIENTATION_ENTRY_AT + 6 - 2);
    EXPECT_EQ(parse(with_segment_after_soi(small_jpeg(), short_segment)), 0u);
    // The file cut at every byte of the segment: found only once the whole
    // entry is there (what is there is read), never a read past the end.
    for (size_t size = 0; size < 2 + segment.size(); ++size) {
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(size));
        EXPECT_EQ(parse(cut), size < 2 + ORIENTATION_ENTRY_AT + 12 ? 0u : 3u) << size;
    }
}

TEST(KitOrientation, TurnsPicturesUpright)
{
    // Stored 3 x 2: A B C / D E F. Upright, as EXIF describes each value
    // (which side the stored first row and first column are on).
    const char *stored = "ABCDEF";
    struct Upright {
        unsigned orientation;
        uint32_t width, height;
        const char *rows;
    };
    const Upright upright[] = {
        {0, 3, 2, "ABCDEF"}, {1, 3, 2, "ABCDEF"}, {2, 3, 2, "CBAFED"}, {3, 3, 2, "FEDCBA"}, {4, 3, 2, "DEFABC"},
        {5, 2, 3, "ADBECF"}, {6, 2, 3, "DAEBFC"}, {7, 2, 3, "FCEBDA"}, {8, 2, 3, "CFBEAD"},
    };
    std::vector<uint8_t> palette(3 * 256), indexes(6), rgb(18);
    for (int i = 0; i < 6; ++i) {
        indexes[i] = static_cast<uint8_t>(10 + i);
        palette[3 * (10 + i)] = static_cast<uint8_t>(stored[i]);
        for (int c = 0; c < 3; ++c) {
            rgb[3 * i + c] = static_cast<uint8_t>(stored[i] + 10 * c);
        }
    }
    HostVar indexed{nullptr, 0}, true_colour{nullptr, 0};
    ASSERT_TRUE(tolvan_picture_build_indexed(&indexed, tolvan_heap_allocate, 3, 2, palette.data(), 256,
                                             indexes.data(), 0));
    tolvan_put_le32(static_cast<uint8_t *>(indexed.data) + TOLVAN_BMP_X_PELS_AT, 300);
    tolvan_put_le32(static_cast<uint8_t *>(indexed.data) + TOLVAN_BMP_Y_PELS_AT, 500);
    ASSERT_TRUE(tolvan_picture_build_rgb(&true_colour, tolvan_heap_allocate, 3, 2, rgb.data(), 0));
    for (const Upright &u : upright) {
        for (const HostVar *picture : {&indexed, &true_colour}) {
            HostVar turned{nullptr, 0};
            ASSERT_TRUE(tolvan_picture_orient(&turned, tolvan_heap_allocate, picture, u.orientation));
            EXPECT_EQ(tolvan_picture_check(&turned), TOLVAN_PICTURE_ACCEPTED);
            ASSERT_EQ(tolvan_picture_width(&turned), u.width) << u.orientation;
            ASSERT_EQ(tolvan_picture_height(&turned), u.height) << u.orientation;
            ASSERT_EQ(tolvan_picture_bits(&turned), tolvan_picture_bits(picture));
            std::vector<uint8_t> got(18);
            ASSERT_TRUE(tolvan_picture_rgb_rows(&turned, got.data(), 0, 3));
            std::string letters;
            for (int i = 0; i < 6; ++i) {
                letters += static_cast<char>(got[3 * i]);
            }
            EXPECT_EQ(letters, u.rows) << "orientation " << u.orientation;
            if (picture == &indexed) {
                // The palette is kept, so are the indexes; the densities
                // follow the sides.
                EXPECT_EQ(std::vector<uint8_t>(tolvan_picture_palette(&turned),
                                               tolvan_picture_palette(&turned) + TOLVAN_BMP_PALETTE_SIZE),
                          std::vector<uint8_t>(tolvan_picture_palette(&indexed),
                                               tolvan_picture_palette(&indexed) + TOLVAN_BMP_PALETTE_SIZE));
                EXPECT_EQ(tolvan_picture_row(&turned, 0)[0], 10 + (u.rows[0] - 'A'));
                const uint8_t *block = static_cast<const uint8_t *>(turned.data);
                EXPECT_EQ(tolvan_get_le32(block + TOLVAN_BMP_X_PELS_AT), u.width == 3 ? 300u : 500u);
                EXPECT_EQ(tolvan_get_le32(block + TOLVAN_BMP_Y_PELS_AT), u.width == 3 ? 500u : 300u);
            }
            tolvan_heap_release(turned.data, turned.length);
        }
    }
    HostVar untouched{nullptr, 0};
    EXPECT_FALSE(tolvan_picture_orient(&untouched, tolvan_heap_allocate, &indexed, 9));
    EXPECT_EQ(untouched.data, nullptr);
    tolvan_heap_release(indexed.data, indexed.length);
    tolvan_heap_release(true_colour.data, true_colour.length);
}
