// The host kit's code compiled as C++ with the project's warnings, for
// this suite; everywhere else it is compiled as C.
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"
