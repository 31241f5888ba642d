// The module's version, stamped into the binary as text that `strings` and
// the reference host's --version find in the file itself (the module
// exports nothing but its two entry points, so the file is the only way to
// ask). TOLVAN_MODULE_VERSION may replace the release number, for the test
// that proves --version reads the module it loaded.
#include "tolvan.h"

#ifndef TOLVAN_MODULE_VERSION
#define TOLVAN_MODULE_VERSION TOLVAN_VERSION_STRING
#endif

// Read by tools/version_command.cpp: the marker, the version, then
// " (libjpeg 9f)", the release image/jpeg_library.h insists on.
extern "C" __attribute__((used)) const char tolvan_module_version_stamp[] =
    "@(#)TOLVAN module " TOLVAN_MODULE_VERSION " (libjpeg 9f); "
    "this software is based in part on the work of the Independent JPEG Group";
