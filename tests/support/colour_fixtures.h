// Colour profile fixtures made with Little CMS: a wide-gamut RGB profile
// (ROMM RGB's primaries, D50, gamma 1.8) and a grey one, as ICC bytes to
// tag a JPEG with, and sRGB pixels turned into the wide space.
#pragma once

#include <cstdint>
#include <vector>

// The wide-gamut profile's bytes; its description is "Test wide RGB".
std::vector<uint8_t> wide_profile_bytes();

// A grey profile's bytes (D50, gamma 1.8); its description is "Test grey".
std::vector<uint8_t> grey_profile_bytes();

// rgb (red, green, blue triples in sRGB) turned into the wide space, as a
// camera saving in that space would store them.
std::vector<uint8_t> srgb_into_wide(const std::vector<uint8_t> &rgb);
