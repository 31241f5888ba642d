// Colour profiles applied to thumbnails; see colour_profile.h.
#include "colour_profile.h"

#include <cstdint>
#include <vector>

#ifdef TOLVAN_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

// The profile's bytes, or none: the kit reads them, from the host's heap.
struct Profile {
    HostVar bytes = {nullptr, 0};
    int found = 0;  // the kit's answer: 1, 0 none, -1 out of memory
    explicit Profile(const std::string &path)
    {
        found = tolvan_jpeg_icc_read(path.c_str(), tolvan_heap_allocate, &bytes);
    }
    ~Profile()
    {
        if (found == 1) {
            tolvan_heap_release(bytes.data, bytes.length);
        }
    }
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;
};

#ifdef TOLVAN_HAVE_LCMS2

// Little CMS objects, each released with its own call.
struct Handles {
    cmsContext context = nullptr;
    cmsHPROFILE from = nullptr;
    cmsHPROFILE srgb = nullptr;
    cmsHTRANSFORM transform = nullptr;
    ~Handles()
    {
        if (transform != nullptr) {
            cmsDeleteTransform(transform);
        }
        if (from != nullptr) {
            cmsCloseProfile(from);
        }
        if (srgb != nullptr) {
            cmsCloseProfile(srgb);
        }
        if (context != nullptr) {
            cmsDeleteContext(context);
        }
    }
};

std::string description_of(cmsHPROFILE profile)
{
    char text[128] = "";
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    std::string shown;
    for (const char *c = text; *c != '\0'; ++c) {
        shown += (*c >= 0x20 && *c < 0x7F) ? *c : '?';
    }
    while (!shown.empty() && shown.back() == ' ') {
        shown.pop_back();
    }
    return shown;
}

#endif

} // namespace

#ifdef TOLVAN_HAVE_LCMS2

bool colour_management_built()
{
    return true;
}

std::string colours_to_srgb(const std::string &path, HostVar *picture)
{
    Profile profile(path);
    if (profile.found == 0) {
        return "";
    }
    if (profile.found < 0) {
        return ", its colour profile left as stored (no memory to read it)";
    }
    // A context of its own for each call: the batch's threads share none.
    Handles lcms;
    lcms.context = cmsCreateContext(nullptr, nullptr);
    if (lcms.context != nullptr) {
        lcms.from = cmsOpenProfileFromMemTHR(lcms.context, profile.bytes.data, profile.bytes.length);
        lcms.srgb = cmsCreate_sRGBProfileTHR(lcms.context);
    }
    if (lcms.from == nullptr || lcms.srgb == nullptr) {
        return ", its colour profile left as stored (Little CMS cannot read it)";
    }
    cmsColorSpaceSignature space = cmsGetColorSpace(lcms.from);
    if (space != cmsSigRgbData && space != cmsSigGrayData) {
        return ", its colour profile left as stored (not an RGB or grey profile)";
    }
    bool grey = space == cmsSigGrayData;
    // Relative colorimetric, without black point compensation: what
    // vipsthumbnail does by default.
    lcms.transform = cmsCreateTransformTHR(lcms.context, lcms.from, grey ? TYPE_GRAY_8 : TYPE_BGR_8, lcms.srgb,
                                           TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (lcms.transform == nullptr) {
        return ", its colour profile left as stored (Little CMS cannot turn its colours into sRGB)";
    }
    uint32_t width = tolvan_picture_width(picture), height = tolvan_picture_height(picture);
    std::vector<uint8_t> row(grey ? width : 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *pixels = tolvan_picture_row(picture, y);
        if (grey) {
            for (uint32_t x = 0; x < width; ++x) {
                row[x] = pixels[3 * x + 1];
            }
            cmsDoTransform(lcms.transform, row.data(), pixels, width);
        } else {
            cmsDoTransform(lcms.transform, pixels, pixels, width);
        }
    }
    return ", colours turned into sRGB from its profile '" + description_of(lcms.from) + "'";
}

const char *colour_help_text()
{
    return "  An embedded colour profile (ICC, in APP2 segments) is applied: the\n"
           "  thumbnail's colours are turned into sRGB with Little CMS (relative\n"
           "  colorimetric, as vipsthumbnail does) and written untagged; a file\n"
           "  without one is taken to be sRGB. load never applies one.\n"
           "\n";
}

#else

bool colour_management_built()
{
    return false;
}

std::string colours_to_srgb(const std::string &path, HostVar *)
{
    Profile profile(path);
    return profile.found != 0 ? ", its colour profile left as stored (this build has no colour management)" : "";
}

const char *colour_help_text()
{
    return "  This build has no colour management: an embedded colour profile is\n"
           "  not applied, colours are left as the file stores them (the report\n"
           "  line says so for each file that has one).\n"
           "\n";
}

#endif
