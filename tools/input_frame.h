// The JPEG frame (its stored size and block size) of the file a load read,
// for the report line. Only a regular file is read again: a FIFO or a
// device gave its bytes to the module and would wait for more.
#pragma once

#include <string>

#include "tolvan_host.h"

// Reads the frame of the regular file at path; false for anything else, or
// when the file holds no frame header.
bool read_frame_of_regular_file(const std::string &path, TolvanJpegFrame *frame);
