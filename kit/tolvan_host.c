/* The host kit's code, compiled once (as C99) for the programs in this tree
 * that play host: the test host, the benchmarks, the fuzz targets' host
 * side and the costly-file measuring host. */
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"
