// A limit on the number of scans a JPEG file may have. A progressive file
// can repeat tiny scans, each of which makes the decoder visit every block
// of the picture again, so a file of a few tens of kilobytes can hold a
// call for minutes. Real files have at most a few dozen scans.
#pragma once

#include "image/jpeg_library.h"

// More scans than this end the call.
constexpr int JPEG_MAX_SCANS = 1000;

// Watches cinfo's scans through the library's progress monitor, which the
// library calls while it reads a file's scans, and adds the limit's message
// to the error manager's table. Call after jpeg_create_decompress; progress
// must live as long as cinfo. A file with more than JPEG_MAX_SCANS scans
// then ends in a fatal library error with the message "JPEG file has too
// many scans (more than 1000)", raised as soon as the header of the scan
// past the limit has been read.
void scan_limit_install(jpeg_decompress_struct *cinfo, jpeg_progress_mgr *progress);
