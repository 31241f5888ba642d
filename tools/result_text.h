// What a result code means for the call that returned it.
#pragma once

#include <cstdint>

enum class ModuleCall { load, save };

// A short explanation of code for call, e.g. "the JPEG library failed
// reading or decoding the file"; for codes the call never returns it says
// so rather than guess.
const char *result_meaning(ModuleCall call, uint8_t code);
