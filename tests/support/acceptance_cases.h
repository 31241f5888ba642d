// The table of pictures at the edges of JpegSave's acceptance rules: the
// last picture each rule lets through and the first it stops, with the
// result the module gives. The save suite holds the module to it; the kit
// suite holds the kit's rule check to the module's own acceptance on it.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "support/picture_builder.h"

struct AcceptanceCase {
    const char *label;
    PictureRecipe recipe;
    uint8_t expected;  // TOLVAN_SAVE_REJECTED, or what the accepted picture then gives
};

const std::vector<AcceptanceCase> &acceptance_cases();

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AcceptanceCase &c, std::ostream *os);
