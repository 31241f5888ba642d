// EXIF fixtures: an APP1 "Exif" segment holding an orientation tag, in
// either TIFF byte order, put into a JPEG's bytes right after SOI, and a
// JPEG of a picture whose quadrants have colours of their own, so a test
// can tell which way up a picture came out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole segment (FF E1, length, "Exif\0\0", TIFF header, one directory
// with a few tags and the orientation among them).
std::vector<uint8_t> exif_orientation_segment(unsigned orientation, bool big_endian);

// jpeg with segment inserted after its SOI marker.
std::vector<uint8_t> with_segment_after_soi(const std::vector<uint8_t> &jpeg, const std::vector<uint8_t> &segment);

// The four quadrant colours, in the order top-left, top-right,
// bottom-left, bottom-right.
extern const uint8_t QUADRANT_RGB[4][3];

// width x height rows of red, green, blue, each quadrant in its colour.
std::vector<uint8_t> quadrant_rgb(uint32_t width, uint32_t height);
