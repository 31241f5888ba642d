// The kit's second implementation of the module's fit, held to the first:
// what tolvan_jpeg_frame_read and tolvan_load_size make of a file and a
// pair of limits must be the picture JpegLoad gave for them.
#pragma once

#include <cstdint>
#include <string>

#include "tolvan_host.h"

// Checks that the kit's load size for the JPEG file at path and the limits
// is picture's size and has the file's block size as its denominator;
// fails the calling test when the frame cannot be read or the size cannot
// be told. Returns the kit's answer (zeroed then), for checks of its scale.
TolvanLoadSize expect_kit_load_size(const std::string &path, uint32_t max_width, uint32_t max_height,
                                    const HostVar &picture);
