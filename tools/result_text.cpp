// Result codes are shared by both calls but mean different things in each.
#include "result_text.h"

#include "tolvan.h"

// Picks a fixed phrase from the result code and, where the two calls differ, from which call
// returned it. The phrases are string literals: the caller frees nothing and may keep the pointer.
const char *result_meaning(ModuleCall call, uint8_t code)
{
    switch (code) {
    case TOLVAN_OK:
        return "success";
    // For a load this concerns opening the input; for a save, a failure after the output was
    // created, which has its own code below.
    case TOLVAN_ERR_FILE:
        return call == ModuleCall::load
                   ? "no file name, or the input file cannot be opened"
                   : "the JPEG library failed while encoding or writing (the file is left as written so far)";
    case TOLVAN_ERR_CREATE:
        return call == ModuleCall::load ? "a code JpegLoad does not return"
                                        : "no file name, or the output file cannot be created";
    case TOLVAN_ERR_SIGNATURE:
        return "the module refused the call's argument count or tags (a host built for another interface?)";
    case TOLVAN_ERR_LIBRARY:
        return call == ModuleCall::load
                   ? "the JPEG library failed while reading or decoding the file"
                   : "the picture was rejected: it must be an uncompressed bottom-up BMP, 8-bit with a "
                     "256-entry palette or 24-bit, whose sizes agree with each other and with its length";
    case TOLVAN_ERR_MEMORY:
        return "the module ran out of memory";
    // The code is a plain byte, so values outside the named ones can arrive and still get a
    // phrase.
    default:
        return "a code the module does not define";
    }
}
