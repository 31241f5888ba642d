// Colour profile fixtures; see colour_fixtures.h.
#include "support/colour_fixtures.h"

#include <lcms2.h>

namespace {

cmsHPROFILE wide_profile()
{
    cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

void describe(cmsHPROFILE profile, const char *text)
{
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
}

// The profile's bytes; the profile is closed.
std::vector<uint8_t> bytes_of(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

std::vector<uint8_t> wide_profile_bytes()
{
    cmsHPROFILE profile = wide_profile();
    describe(profile, "Test wide RGB");
    return bytes_of(profile);
}

std::vector<uint8_t> grey_profile_bytes()
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    describe(profile, "Test grey");
    return bytes_of(profile);
}

std::vector<uint8_t> srgb_into_wide(const std::vector<uint8_t> &rgb)
{
    std::vector<uint8_t> wide(rgb.size());
    cmsHPROFILE into = wide_profile(), srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_8, into, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsDoTransform(transform, rgb.data(), wide.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(into);
    cmsCloseProfile(srgb);
    return wide;
}
