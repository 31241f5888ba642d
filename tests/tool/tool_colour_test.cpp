// tolvan thumb and embedded colour profiles: a picture turned from sRGB
// into a wide-gamut space and tagged with that space's profile (made here
// with Little CMS, its chunks out of order) comes out of thumb in sRGB,
// close to the picture as it was, where the same numbers untagged stay as
// stored; load never converts; a profile Little CMS cannot read, and a
// build without colour management, leave the colours as stored and say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef TOLVAN_HAVE_LCMS2
#include <lcms2.h>
#endif

#include "support/exif_fixtures.h"
#include "support/icc_fixtures.h"
#include "support/platform.h"
#include "support/reference.h"
#include "support/test_host.h"
#include "tool_run.h"

namespace {

constexpr uint32_t WIDTH = 64, HEIGHT = 48;

// The JPEG of rgb, saved by the module.
std::vector<uint8_t> jpeg_of(const std::vector<uint8_t> &rgb, const std::string &name)
{
    HostVar picture{nullptr, 0};
    EXPECT_TRUE(tolvan_picture_build_rgb(&picture, tolvan_heap_allocate, WIDTH, HEIGHT, rgb.data(), 0));
    std::string path = scratch_dir() + "/" + name;
    EXPECT_EQ(tolvan_save(&built_module(), tolvan_heap_host(), path.c_str(), &picture), TOLVAN_OK);
    tolvan_heap_release(picture.data, picture.length);
    return read_file(path);
}

#ifdef TOLVAN_HAVE_LCMS2
// The middle of each quadrant of a BMP thumbnail, red, green, blue.
std::vector<std::vector<int>> quadrant_middles(const std::string &bmp)
{
    BmpImage image = parse_bmp(read_file(bmp));
    std::vector<std::vector<int>> middles;
    for (int q = 0; q < 4; ++q) {
        uint32_t x = q % 2 == 0 ? image.width / 4 : 3 * image.width / 4;
        uint32_t y = q < 2 ? image.height / 4 : 3 * image.height / 4;
        const uint8_t *bgr = &image.rows[(image.height - 1 - y) * image.stride + 3 * x];  // bottom-up
        middles.push_back({bgr[2], bgr[1], bgr[0]});
    }
    return middles;
}

int largest_difference(const std::vector<std::vector<int>> &middles, const uint8_t want[4][3])
{
    int worst = 0;
    for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 3; ++k) {
            worst = std::max(worst, std::abs(middles[q][k] - want[q][k]));
        }
    }
    return worst;
}

// A wide-gamut RGB profile: ROMM RGB's primaries, D50, gamma 1.8.
cmsHPROFILE wide_profile()
{
    cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Test wide RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return profile;
}

std::vector<uint8_t> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}
#endif

} // namespace

#ifdef TOLVAN_HAVE_LCMS2
TEST(ToolColour, ThumbTurnsATaggedPictureIntoSrgbAndLoadLeavesItAsStored)
{
    std::vector<uint8_t> srgb_rgb = quadrant_rgb(WIDTH, HEIGHT), wide_rgb(srgb_rgb.size());
    cmsHPROFILE wide = wide_profile(), srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM into_wide =
        cmsCreateTransform(srgb, TYPE_RGB_8, wide, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsDoTransform(into_wide, srgb_rgb.data(), wide_rgb.data(), WIDTH * HEIGHT);
    cmsDeleteTransform(into_wide);
    std::vector<uint8_t> profile = profile_bytes(wide);
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
    ASSERT_GT(profile.size(), 300u);

    std::vector<uint8_t> untagged = jpeg_of(wide_rgb, "colour-untagged.jpg");
    std::string photos = scratch_dir() + "/colour-photos";
    run_line_as_written("mkdir \"" + native_path(photos) + "\"");
    write_file(photos + "/tagged.jpg", with_icc_profile(untagged, profile, profile.size() / 3 + 1, {2, 3, 1}));
    write_file(photos + "/untagged.jpg", untagged);
    std::string out = scratch_dir() + "/colour-thumbs";
    ToolRun run = run_tolvan({"thumb", "--format", "bmp", "-s", "32", "-o", out, photos + "/tagged.jpg",
                              photos + "/untagged.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tagged.bmp: 32x24 BMP"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", colours turned into sRGB from its profile 'Test wide RGB'"), std::string::npos)
        << run.err;
    size_t untagged_line = run.err.find("untagged.bmp: ");
    ASSERT_NE(untagged_line, std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(untagged_line, run.err.find('\n', untagged_line) - untagged_line).find("colour"),
              std::string::npos)
        << "nothing said of a file without a profile: " << run.err;
    // Tagged: back near the sRGB colours (the wide space spends fewer
    // levels on them, so the palette's and JPEG's errors grow on the way
    // back); untagged: the wide space's numbers, far from them.
    EXPECT_LE(largest_difference(quadrant_middles(out + "/tagged.bmp"), QUADRANT_RGB), 24);
    EXPECT_GE(largest_difference(quadrant_middles(out + "/untagged.bmp"), QUADRANT_RGB), 40);

    // load gives the module's picture as it is, profile or not.
    ASSERT_EQ(run_tolvan({"-q", "load", photos + "/tagged.jpg", scratch_dir() + "/tagged-load.bmp"}).status, 0);
    ASSERT_EQ(run_tolvan({"-q", "load", photos + "/untagged.jpg", scratch_dir() + "/untagged-load.bmp"}).status, 0);
    EXPECT_EQ(read_file(scratch_dir() + "/tagged-load.bmp"), read_file(scratch_dir() + "/untagged-load.bmp"));
}
#endif

TEST(ToolColour, AProfileNotAppliedIsSaidAndLeavesTheColoursAsStored)
{
    std::vector<uint8_t> plain = jpeg_of(quadrant_rgb(WIDTH, HEIGHT), "colour-plain.jpg");
    std::vector<uint8_t> junk(200, 'j');
    std::string photos = scratch_dir() + "/junk-profile";
    run_line_as_written("mkdir \"" + native_path(photos) + "\"");
    write_file(photos + "/junk.jpg", with_icc_profile(plain, junk, 120));
    write_file(photos + "/plain.jpg", plain);
    std::string out = scratch_dir() + "/junk-thumbs";
    ToolRun run = run_tolvan({"thumb", "--format", "bmp", "-s", "32", "-o", out, photos + "/junk.jpg",
                              photos + "/plain.jpg"});
    ASSERT_EQ(run.status, 0) << run.err;
#ifdef TOLVAN_HAVE_LCMS2
    const char *said = ", its colour profile left as stored (Little CMS cannot read it)";
#else
    const char *said = ", its colour profile left as stored (this build has no colour management)";
#endif
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(read_file(out + "/junk.bmp"), read_file(out + "/plain.bmp"));
    ToolRun help = run_tolvan({"--help"});
#ifdef TOLVAN_HAVE_LCMS2
    EXPECT_NE(help.out.find("thumbnail's colours are turned into sRGB with Little CMS"), std::string::npos);
#else
    EXPECT_NE(help.out.find("This build has no colour management"), std::string::npos);
#endif
}
