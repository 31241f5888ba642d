// The thumbnail's colours as a colour-managed viewer shows the photo: the
// JPEG's embedded ICC profile (read by the kit) applied with Little CMS,
// turning the colours into sRGB, the colours an untagged file is taken to
// have. Builds without Little CMS (the cross builds) leave the colours as
// stored and say so.
#pragma once

#include <memory>
#include <string>

#include "tolvan_host.h"

// Whether this build applies embedded profiles.
bool colour_management_built();

// The conversion into sRGB from one file's embedded profile, made ready
// before the thumbnail: the kit converts the loaded picture's palette
// through convert() and context() (tolvan_thumbnail_converted).
class SrgbConversion {
public:
    // Reads the profile of the JPEG file path and readies Little CMS.
    explicit SrgbConversion(const std::string &path);
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion &) = delete;
    SrgbConversion &operator=(const SrgbConversion &) = delete;

    // The kit's colour function, or null when the colours stay as stored.
    TolvanConvertColoursFn convert() const;
    void *context();
    // What the report line says of it: "" when the file has no profile,
    // else a part starting ", ": the colours turned from the profile
    // (named by its description), or left as stored and why (a profile
    // Little CMS cannot read or turn from, or no colour management in
    // this build).
    const std::string &said() const;

    struct Handles;

private:
    std::unique_ptr<Handles> lcms_;
    std::string said_;
};

// The lines of --help about colour profiles.
const char *colour_help_text();
