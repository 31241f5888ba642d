// The one way the module includes the JPEG library, and the compile-time
// check that it is the library the module is written for: release 9
// (version 90) with 8-bit samples.
#pragma once

// jpeglib.h uses size_t and FILE without including their headers, so
// <cstddef> and <cstdio> come first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

static_assert(JPEG_LIB_VERSION == 90, "TOLVAN needs IJG libjpeg release 9 (JPEG_LIB_VERSION 90)");
static_assert(BITS_IN_JSAMPLE == 8, "TOLVAN needs libjpeg built with 8-bit samples");
