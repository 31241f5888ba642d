/* The host kit's code for the reference host, all three of its headers
 * (core, files, image), with the installed module's place seen from the
 * program's folder (the build system passes it). */
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"
