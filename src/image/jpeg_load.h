// The load path: a JPEG file, already open, decoded into a 256-colour
// picture in a block from the host's allocate service.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tolvan.h"

// Decodes file, scaled to fit max_width x max_height (0: no limit), and on
// success hands the picture to the host as the new content of picture,
// releasing the old content. Returns TOLVAN_OK, TOLVAN_LOAD_LIBRARY_FAILED
// after the library's message, or TOLVAN_NO_MEMORY. The load owns the file:
// it closes it on every path, before the host's release is called.
uint8_t load_picture(FILE *file, const HostServices *host, HostVar *picture,
                     const uint32_t *max_width, const uint32_t *max_height);
