// Colour profiles applied to thumbnails; see colour_profile.h.
#include "colour_profile.h"

#include <cstdint>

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

} // namespace

#ifdef TOLVAN_HAVE_LCMS2

// Little CMS objects, each released with its own call.
struct SrgbConversion::Handles {
    cmsContext context = nullptr;
    cmsHPROFILE from = nullptr;
    cmsHPROFILE srgb = nullptr;
    cmsHTRANSFORM transform = nullptr;
    bool grey = false;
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

namespace {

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

// The kit's colour function: blue, green, red in and out; a grey
// profile reads the green channel.
void convert_to_srgb(void *context, uint8_t *bgr, uint32_t count)
{
    auto *lcms = static_cast<SrgbConversion::Handles *>(context);
    if (!lcms->grey) {
        cmsDoTransform(lcms->transform, bgr, bgr, count);
        return;
    }
    uint8_t grey[256];
    for (uint32_t done = 0; done < count;) {
        uint32_t part = count - done < 256 ? count - done : 256;
        for (uint32_t i = 0; i < part; ++i) {
            grey[i] = bgr[3 * (done + i) + 1];
        }
        cmsDoTransform(lcms->transform, grey, bgr + 3 * done, part);
        done += part;
    }
}

} // namespace

bool colour_management_built()
{
    return true;
}

SrgbConversion::SrgbConversion(const std::string &path)
{
    Profile profile(path);
    if (profile.found == 0) {
        return;
    }
    if (profile.found < 0) {
        said_ = ", its colour profile left as stored (no memory to read it)";
        return;
    }
    // A context of its own for each file: the batch's threads share none.
    auto lcms = std::make_unique<Handles>();
    lcms->context = cmsCreateContext(nullptr, nullptr);
    if (lcms->context != nullptr) {
        lcms->from = cmsOpenProfileFromMemTHR(lcms->context, profile.bytes.data, profile.bytes.length);
        lcms->srgb = cmsCreate_sRGBProfileTHR(lcms->context);
    }
    if (lcms->from == nullptr || lcms->srgb == nullptr) {
        said_ = ", its colour profile left as stored (Little CMS cannot read it)";
        return;
    }
    cmsColorSpaceSignature space = cmsGetColorSpace(lcms->from);
    if (space != cmsSigRgbData && space != cmsSigGrayData) {
        said_ = ", its colour profile left as stored (not an RGB or grey profile)";
        return;
    }
    lcms->grey = space == cmsSigGrayData;
    // Relative colorimetric, without black point compensation: what
    // vipsthumbnail does by default.
    lcms->transform = cmsCreateTransformTHR(lcms->context, lcms->from, lcms->grey ? TYPE_GRAY_8 : TYPE_BGR_8,
                                            lcms->srgb, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (lcms->transform == nullptr) {
        said_ = ", its colour profile left as stored (Little CMS cannot turn its colours into sRGB)";
        return;
    }
    said_ = ", colours turned into sRGB from its profile '" + description_of(lcms->from) + "'";
    lcms_ = std::move(lcms);
}

TolvanConvertColoursFn SrgbConversion::convert() const
{
    return lcms_ != nullptr ? convert_to_srgb : nullptr;
}

const char *colour_help_text()
{
    return "  An embedded colour profile (ICC, in APP2 segments) is applied: the\n"
           "  thumbnail's colours are turned into sRGB with Little CMS (relative\n"
           "  colorimetric, as vipsthumbnail does) before they are averaged, and\n"
           "  it is written untagged; a file without one is taken to be sRGB. load\n"
           "  never applies one.\n"
           "\n";
}

#else

struct SrgbConversion::Handles {};

bool colour_management_built()
{
    return false;
}

SrgbConversion::SrgbConversion(const std::string &path)
{
    Profile profile(path);
    if (profile.found != 0) {
        said_ = ", its colour profile left as stored (this build has no colour management)";
    }
}

TolvanConvertColoursFn SrgbConversion::convert() const
{
    return nullptr;
}

const char *colour_help_text()
{
    return "  This build has no colour management: an embedded colour profile is\n"
           "  not applied, colours are left as the file stores them (the report\n"
           "  line says so for each file that has one).\n"
           "\n";
}

#endif

SrgbConversion::~SrgbConversion() = default;

void *SrgbConversion::context()
{
    return lcms_.get();
}

const std::string &SrgbConversion::said() const
{
    return said_;
}
