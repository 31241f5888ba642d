// What the timed loops work on: each picture's files, the blocks a host
// would hold for saving, the RGB rows the bare encoder is fed, and the
// loads and saves that are measured on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photo_pictures.h"
#include "picture_set.h"

// A load at one scale: through JpegLoad with limits that make the fit
// choose scale_num, and through the bare loop with scale_num set.
struct LoadMode {
    const char *label;  // "1:1", "1:2", "1:8", "2:1"
    unsigned scale_num;
};
const std::vector<LoadMode> &load_modes();

// A width or height at scale_num/8, rounded up as the library rounds it.
uint64_t scaled_length(uint32_t length, unsigned scale_num);

// The limits a host passes so that JpegLoad decodes a width x height JPEG
// at scale_num/8; 0 and 0 (no fit) for 1:1.
void limits_for_scale(uint32_t width, uint32_t height, unsigned scale_num,
                      uint32_t *max_width, uint32_t *max_height);

struct SaveInput {
    const char *label;           // "24-bit" or "8-bit"
    std::vector<uint8_t> bmp;    // the host's picture block
    RgbPicture rgb;              // the same pixels as RGB rows
};

struct Subject {
    PictureSize size;
    PictureFiles files;
    std::string out_dir;         // where saves write their JPEGs
    SaveInput saves[2];          // 24-bit, then 8-bit
};

// Reads a picture's files into memory; false when one is missing or bad.
bool load_subject(const std::string &dir, const PictureSize &size, Subject *subject);

// Runs every load mode and both saves once through the module and once
// through the bare loop and compares what they made: the same pixels and
// colours for loads, the same JPEG bytes for saves. Also proves that the
// module's own allocations reach the counter. Prints each difference.
bool check_subject(const BenchModule &module, const Subject &subject);
