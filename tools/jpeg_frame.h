// The stored size of a JPEG file, read from its frame header, so a report
// can say what scale a decoded picture was made at.
#pragma once

#include <cstdint>
#include <string>

// Reads the width and height of the first frame header (SOFn) that comes
// before the first scan. False when the file does not start like a JPEG,
// has no such header, or records a size of 0.
bool read_jpeg_frame_size(const std::string &path, uint32_t *width, uint32_t *height);

// The n of the scale n/8 (16 down to 1) that turns a stored size into a
// decoded size, rounding up as the decoder does; the largest n when several
// give the same size (the one a fit by the largest n chooses), 0 when none.
uint32_t scale_eighths(uint32_t stored_width, uint32_t stored_height,
                       uint32_t decoded_width, uint32_t decoded_height);
