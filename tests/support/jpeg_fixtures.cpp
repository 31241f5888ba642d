// JPEG fixtures made at test time with cjpeg, and byte surgery on them.
#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include "support/reference.h"

namespace {

uint16_t be16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void put_be16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// The floor of 18 bytes is the marker and length (4) plus the fixed JFIF payload (14). It keeps
// the tag comparison here and the density writes in set_jfif_density inside the segment. The empty
// segment that find_segment returns on failure has marker 0, so it is turned down before any byte
// is read.
bool is_jfif(const std::vector<uint8_t> &jpeg, const MarkerSegment &segment)
{
    static const uint8_t tag[5] = {'J', 'F', 'I', 'F', 0};
    if (segment.marker != MARKER_APP0 || segment.size < 4 + 14) {
        return false;
    }
    for (size_t i = 0; i < 5; ++i) {
        if (jpeg[segment.offset + 4 + i] != tag[i]) return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> pattern_ppm(uint32_t width, uint32_t height)
{
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> ppm(head.begin(), head.end());
    // A span of at least 1 avoids dividing by zero for a picture one pixel wide or high. Otherwise
    // the ramp ends exactly at 255: at width 227, the last column gives 226 * 255 / 226.
    uint32_t wspan = width > 1 ? width - 1 : 1;
    uint32_t hspan = height > 1 ? height - 1 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Smooth ramps in red and green, a checker of hard edges in
            // blue, and a scatter of odd pixels.
            uint32_t red = x * 255 / wspan;
            uint32_t green = y * 255 / hspan;
            uint32_t blue = (((x / 4) ^ (y / 4)) & 1) != 0 ? 220 : 30;
            // Picks one column in 23 along each row, shifted from row to row. Pixel (0, 0) is
            // among them, so it comes out with red 255 and blue 0 instead of 0 and 30.
            if ((x * 7 + y * 13) % 23 == 0) {
                red = 255 - red;
                blue = (x * y) & 255;
            }
            ppm.push_back(static_cast<uint8_t>(red));
            ppm.push_back(static_cast<uint8_t>(green));
            ppm.push_back(static_cast<uint8_t>(blue));
        }
    }
    return ppm;
}

std::string run_cjpeg(const std::string &input, const std::string &switches,
                      const std::string &output)
{
    // Paths are quoted so that spaces do not split them, while switches stay bare so that one
    // string can carry several. A failed run is recorded without stopping, and the output path is
    // returned all the same.
    std::string command = "\"" + cjpeg_path() + "\" " + switches + " -outfile \"" + output + "\" \"" +
                          input + "\"";
    EXPECT_EQ(run_command(command), 0) << command;
    return output;
}

std::string pattern_jpeg(const std::string &name, uint32_t width, uint32_t height,
                         const std::string &switches)
{
    std::string dir = scratch_dir();
    std::string ppm = dir + "/" + name + ".ppm";
    // The PPM and the JPEG share the name, so a second picture of the same name in the same folder
    // replaces both.
    write_file(ppm, pattern_ppm(width, height));
    return run_cjpeg(ppm, switches, dir + "/" + name + ".jpg");
}

std::string sample_photo_jpeg(const std::string &name, const std::string &switches)
{
    return run_cjpeg(sample_path("testimg.ppm"), switches, scratch_dir() + "/" + name + ".jpg");
}

std::vector<MarkerSegment> header_segments(const std::vector<uint8_t> &jpeg)
{
    std::vector<MarkerSegment> segments;
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        ADD_FAILURE() << "no SOI at the start";
        return segments;
    }
    size_t at = 2;
    // Four bytes are needed to read a marker and its length. In tables_only_stream the table
    // segment ends at offset 71 of 73, so the loop stops before EOI, which has no length, and the
    // missing SOS is reported.
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) {
            ADD_FAILURE() << "no marker at offset " << at;
            return segments;
        }
        // The stored length leaves out the two marker bytes, hence the added 2: a length of 00 43
        // gives a size of 69. The size is thus never below 2, and the walk always moves forward.
        MarkerSegment segment{at, jpeg[at + 1], 2 + static_cast<size_t>(be16(&jpeg[at + 2]))};
        if (segment.offset + segment.size > jpeg.size()) {
            ADD_FAILURE() << "segment at offset " << at << " runs past the end";
            return segments;
        }
        segments.push_back(segment);
        // The walk must end here, since the entropy-coded data after the scan header is not
        // divided into segments with lengths.
        if (segment.marker == MARKER_SOS) {
            return segments;
        }
        at += segment.size;
    }
    ADD_FAILURE() << "no SOS in the header";
    return segments;
}

// A miss records a failure but does not stop the caller, which goes on with an empty segment at
// offset 0. without_segment then returns the bytes unchanged, and with_second_scan repeats
// nothing.
MarkerSegment find_segment(const std::vector<uint8_t> &jpeg, uint8_t marker)
{
    for (const MarkerSegment &segment : header_segments(jpeg)) {
        if (segment.marker == marker) return segment;
    }
    ADD_FAILURE() << "no marker 0x" << std::hex << int(marker);
    return MarkerSegment{0, 0, 0};
}

void set_jfif_density(std::vector<uint8_t> &jpeg, uint8_t unit, uint16_t x_density,
                      uint16_t y_density)
{
    MarkerSegment app0 = find_segment(jpeg, MARKER_APP0);
    // A failed assertion returns from this function, so a JPEG whose first APP0 is not JFIF is
    // left untouched.
    ASSERT_TRUE(is_jfif(jpeg, app0)) << "the APP0 marker is not JFIF";
    // Payload: "JFIF\0", version (2), unit (1), X density (2), Y density (2).
    uint8_t *fields = &jpeg[app0.offset + 4 + 7];
    fields[0] = unit;
    put_be16(fields + 1, x_density);
    put_be16(fields + 3, y_density);
}

void set_frame_size(std::vector<uint8_t> &jpeg, uint16_t width, uint16_t height)
{
    for (const MarkerSegment &segment : header_segments(jpeg)) {
        // Codes C0 to CF are frame headers except three: C4 defines Huffman tables, C8 is reserved
        // and CC defines arithmetic conditioning.
        bool frame = segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 &&
                     segment.marker != 0xC8 && segment.marker != 0xCC;
        // Only the stated size changes. The coded data still describes the old picture, so the
        // header can claim far more or fewer pixels than the scan holds.
        if (frame) {
            // Payload: precision (1), height (2), width (2), components...
            put_be16(&jpeg[segment.offset + 5], height);
            put_be16(&jpeg[segment.offset + 7], width);
            return;
        }
    }
    ADD_FAILURE() << "no frame header";
}

std::vector<uint8_t> without_segment(const std::vector<uint8_t> &jpeg, uint8_t marker)
{
    MarkerSegment segment = find_segment(jpeg, marker);
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(segment.offset));
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(segment.offset + segment.size),
               jpeg.end());
    return out;
}

std::vector<uint8_t> with_second_scan(const std::vector<uint8_t> &jpeg)
{
    MarkerSegment sos = find_segment(jpeg, MARKER_SOS);
    EXPECT_EQ(jpeg[jpeg.size() - 1], MARKER_EOI);
    // The last two bytes are dropped as the EOI marker, so jpeg must end exactly there, with
    // nothing trailing.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos.offset),
               jpeg.begin() + static_cast<std::ptrdiff_t>(sos.offset + sos.size));
    out.push_back(0xFF);
    out.push_back(MARKER_EOI);
    return out;
}

std::vector<uint8_t> with_bytes_before_eoi(const std::vector<uint8_t> &jpeg)
{
    // As in with_second_scan, jpeg must end in its EOI, which is cut off and written again after
    // the strays. None of the three strays is FF, so they cannot be taken for a marker.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);
    out.insert(out.end(), {0x12, 0x34, 0x56, 0xFF, MARKER_EOI});
    return out;
}

// There are no quantization or Huffman tables and no coded data, so the stream suits only checks
// made before decoding starts.
std::vector<uint8_t> twelve_bit_stream()
{
    return {
        0xFF, 0xD8,                                // SOI
        0xFF, 0xC1, 0x00, 0x0B, 12,                // SOF1, length 11, precision 12
        0x00, 0x08, 0x00, 0x08,                    // 8 x 8
        0x01, 0x01, 0x11, 0x00,                    // one component: id 1, 1x1, table 0
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00,  // SOS: component 1, tables 0/0
        0x00, 0x3F, 0x00,                          // spectral 0..63, no approximation
        0xFF, 0xD9,                                // EOI
    };
}

std::vector<uint8_t> tables_only_stream()
{
    // The length 00 43 is 67: 2 for itself, 1 for the precision and table number, and 64 steps.
    std::vector<uint8_t> stream = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    stream.insert(stream.end(), 64, 1);  // table 0, 8-bit, every step 1
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    return stream;
}
