// The thumbnail's colours as a colour-managed viewer shows the photo: the
// JPEG's embedded ICC profile (read by the kit) applied with Little CMS,
// turning the thumbnail's pixels into sRGB, the colours an untagged file
// is taken to have. Builds without Little CMS (the cross builds) leave the
// colours as stored and say so.
#pragma once

#include <string>

#include "tolvan_host.h"

// Whether this build applies embedded profiles.
bool colour_management_built();

// Turns the 24-bit picture, made from the JPEG file path, into sRGB from
// the file's embedded ICC profile, in place. Returns what the report line
// says of it: "" when the file has no profile, else a part starting ", ":
// the colours turned from the profile (named by its description), or left
// as stored and why (a profile Little CMS cannot read or turn from, or no
// colour management in this build).
std::string colours_to_srgb(const std::string &path, HostVar *picture);

// The lines of --help about colour profiles.
const char *colour_help_text();
