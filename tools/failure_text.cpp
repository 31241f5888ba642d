// The texts of failed writes; see failure_text.h.
#include "failure_text.h"

#include <cstring>

std::string save_failure_text(uint8_t code, TolvanSaveWay way)
{
    // The kit's text for 5 speaks of a file left as written so far, which
    // only a stream is: every other way wrote the JPEG somewhere else first.
    if (code == TOLVAN_SAVE_LIBRARY_FAILED && way != TOLVAN_SAVE_IN_PLACE_NOT_FILE) {
        return "the JPEG library failed while encoding or writing; the output file was not touched (an old one "
               "is kept as it was)";
    }
    return tolvan_save_result_text(code);
}

std::string bmp_write_failure_text(int cause, TolvanSaveWay way)
{
    std::string text = std::strerror(cause);
    switch (way) {
    case TOLVAN_SAVE_IN_PLACE_PROTECTED_LINK:
        return tolvan_save_result_text(TOLVAN_HOST_PROTECTED_LINK);
    case TOLVAN_SAVE_IN_PLACE_NOT_FILE:
        return text;
    case TOLVAN_SAVE_REPLACING:
    case TOLVAN_SAVE_IN_PLACE_READ_ONLY:
        return text + " (the file was not touched; an old one is kept as it was)";
    default:
        // Over the old file in place: room is made for the whole picture
        // before its first byte changes, so only a failure part way through
        // the writing itself reaches the old content.
        return text + " (written in place: an old file is kept as it was unless the writing failed part way)";
    }
}
