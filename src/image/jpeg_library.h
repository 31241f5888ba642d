// The one way the module includes the JPEG library, and the compile-time
// check that it is the library the module is written for: release 9f
// (version 90, minor 6) with 8-bit samples. The module's version stamp
// names 9f, and the suites compare against that release's tools.
#pragma once

// jpeglib.h uses size_t and FILE without including their headers, so
// <cstddef> and <cstdio> come first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

static_assert(JPEG_LIB_VERSION == 90, "TOLVAN needs IJG libjpeg release 9 (JPEG_LIB_VERSION 90)");
static_assert(JPEG_LIB_VERSION_MAJOR == 9 && JPEG_LIB_VERSION_MINOR == 6, "the module is built on libjpeg 9f");
static_assert(BITS_IN_JSAMPLE == 8, "TOLVAN needs libjpeg built with 8-bit samples");
