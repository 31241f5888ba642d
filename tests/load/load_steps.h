// Steps the load suites share: a call by file name through the test host
// and the palette comparison with djpeg's.
#pragma once

#include <cstdint>
#include <string>

#include "support/reference.h"
#include "support/test_host.h"

// Calls JpegLoad through host table 0 with path as the file name.
uint8_t load_file(const std::string &path, HostVar *picture, uint32_t max_width = 0,
                  uint32_t max_height = 0);

// The picture a successful load left in the variable.
BmpImage picture_image(const HostVar &picture);
const uint8_t *picture_bytes(const HostVar &picture);

// The number of colours the library's quantizer makes for the file at
// scale n/8.
size_t quantized_colours(const std::string &path, unsigned scale_num = 8);

// The palette of a loaded picture against djpeg's: the first colours
// entries equal, the rest zero as loading leaves them (djpeg pads its
// unused entries with mid-grey, which no pixel refers to).
void expect_palette_matches(const BmpImage &got, const BmpImage &want, size_t colours);
