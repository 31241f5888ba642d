// JPEG fixtures made at test time: pictures written as PPM and compressed
// by the library's cjpeg, marker surgery on the bytes that come out (JFIF
// density, frame size, dropped segments, cut-off data), and the few short
// streams that are easiest written by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A width x height colour picture with gradients, edges and fine detail, so
// that quantizing it to 256 colours takes real choices. Returned as a binary
// PPM file image.
std::vector<uint8_t> pattern_ppm(uint32_t width, uint32_t height);

// Runs cjpeg with switches on input, writing output; fails the calling test
// when cjpeg does. Returns output.
std::string run_cjpeg(const std::string &input, const std::string &switches,
                      const std::string &output);

// A JPEG of the pattern picture made by cjpeg with switches, named name in
// the calling test's scratch folder. Returns its path.
std::string pattern_jpeg(const std::string &name, uint32_t width, uint32_t height,
                         const std::string &switches = "");

// A JPEG of the library's sample photo (testimg.ppm, 227x149) made by
// cjpeg with switches, in the calling test's scratch folder.
std::string sample_photo_jpeg(const std::string &name, const std::string &switches);

// One marker segment in a JPEG's header part: the offset of its 0xFF, the
// marker code and the whole segment's size (marker, length and payload).
struct MarkerSegment {
    size_t offset;
    uint8_t marker;
    size_t size;
};

constexpr uint8_t MARKER_SOS = 0xDA;
constexpr uint8_t MARKER_APP0 = 0xE0;
constexpr uint8_t MARKER_EOI = 0xD9;

// The segments from SOI up to and including the first SOS; fails the
// calling test on a malformed header.
std::vector<MarkerSegment> header_segments(const std::vector<uint8_t> &jpeg);

// The first segment with the marker; fails the calling test when none.
MarkerSegment find_segment(const std::vector<uint8_t> &jpeg, uint8_t marker);

// Rewrites the JFIF APP0 marker's density unit and densities.
void set_jfif_density(std::vector<uint8_t> &jpeg, uint8_t unit, uint16_t x_density,
                      uint16_t y_density);

// Rewrites the frame header's image size (the first SOFn segment).
void set_frame_size(std::vector<uint8_t> &jpeg, uint16_t width, uint16_t height);

// The bytes with the first segment of the marker left out.
std::vector<uint8_t> without_segment(const std::vector<uint8_t> &jpeg, uint8_t marker);

// The scan header repeated after the scan, where only EOI may follow: a
// fatal error once the scan is decoded.
std::vector<uint8_t> with_second_scan(const std::vector<uint8_t> &jpeg);

// Three stray bytes between the scan data and EOI: a warning the library
// raises only when it reads the markers after the scan.
std::vector<uint8_t> with_bytes_before_eoi(const std::vector<uint8_t> &jpeg);

// A 12-bit stream: SOI, an extended-sequential frame header with sample
// precision 12, and a scan header; enough to reach the precision check.
std::vector<uint8_t> twelve_bit_stream();

// A stream of tables only: SOI, one quantization table, EOI.
std::vector<uint8_t> tables_only_stream();
