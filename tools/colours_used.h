// How many palette entries a loaded picture's pixels use, for the report
// lines of load, through the host kit's picture accessors.
#pragma once

#include "tolvan_host.h"

// The number of distinct palette entries the pixels of an 8-bit picture
// use; -1 when the picture is not an 8-bit one wholly inside its block.
int count_colours_used(const HostVar *picture);
