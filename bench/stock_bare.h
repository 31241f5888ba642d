// The bare loops over the stock library (the stock floor): the same loops
// as bare_codec.h, over the unchanged 9f library built at -O2 by the
// system compiler, linked into the benchmark under renamed symbols.
#pragma once

#include <cstdint>
#include <string>

#include "bare_codec.h"

bool stock_bare_decode(const std::string &path, unsigned scale_num, BareDecoded *kept);
bool stock_bare_encode(const std::string &path, const uint8_t *rgb, uint32_t width, uint32_t height,
                       int quality = 0);
