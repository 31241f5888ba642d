/* The host kit's code, all three of its headers (core, files, image)
 * compiled once (as C99) for the programs in this tree that play host:
 * the test host, the benchmarks, the fuzz targets' host side, the
 * costly-file measuring host and the Python package's kit library. */
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"
