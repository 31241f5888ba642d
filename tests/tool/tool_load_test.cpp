// tolvan load: the file it writes is the module's picture block, byte for
// byte, and its report names the scale djpeg reproduces the picture at
// and says why a picture is larger than --max asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "support/jpeg_fixtures.h"
#include "support/reference.h"
#include "support/test_host.h"
#include "tool_run.h"

namespace {

// Loads two samples through the tool at several size limits and checks each BMP against two
// sources: the block the module returns when called directly with the same limits, and djpeg's
// picture at the scale named in the tool's report. Each row holds its limits twice, as text for
// the process and as numbers for the direct call, and the two forms must agree.
struct Fit {
    const char *max;  // the --max argument, empty for none
    uint32_t max_width;
    uint32_t max_height;
};

// The scale n the report names ("scale n/8"), 0 when it names none.
unsigned reported_scale(const std::string &report)
{
    size_t at = report.find("scale ");
    unsigned n = 0;
    // The npos test comes first so that a failed search is never used as an offset. A report with
    // "scale 4/8" gives 4.
    if (at == std::string::npos || std::sscanf(report.c_str() + at, "scale %u/8", &n) != 1) {
        return 0;
    }
    return n;
}

std::vector<uint8_t> module_block(const std::string &jpeg, uint32_t max_width, uint32_t max_height)
{
    reset_test_host();
    const LoadedModule &module = built_module();
    HostVar name = name_variable(jpeg);
    HostVar picture{nullptr, 0};
    EXPECT_EQ(call_load(module, &name, &picture, max_width, max_height), TOLVAN_OK);
    // The bytes are copied while the host table still holds the block; after the release
    // picture.data must not be read.
    const uint8_t *bytes = static_cast<const uint8_t *>(picture.data);
    std::vector<uint8_t> block(bytes, bytes + picture.length);
    release_host_variable(&picture);
    return block;
}

} // namespace

TEST(ToolLoad, WritesTheModulesBlockAtTheScaleItReports)
{
    const Fit fits[] = {
        {"", 0, 0},           // 1:1
        {"100x100", 100, 100}, // reduced
        {"500x500", 500, 500}, // enlarged
        {"320x0", 320, 0},     // one side limited
        {"0x50", 0, 50},
        {"1x1", 1, 1},         // fits no scale: the smallest
    };
    for (const char *sample : {"testimg.jpg", "testimgp.jpg"}) {
        std::string jpeg = sample_path(sample);
        for (const Fit &fit : fits) {
            SCOPED_TRACE(std::string(sample) + " --max " + fit.max);
            std::string bmp = scratch_dir() + "/out.bmp";
            std::vector<std::string> args = {"load"};
            if (*fit.max != '\0') {
                args.insert(args.end(), {"--max", fit.max});
            }
            args.insert(args.end(), {jpeg, bmp});
            ToolRun run = run_tolvan(args);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "") << "the report goes to stderr";

            std::vector<uint8_t> written = read_file(bmp);
            EXPECT_EQ(written, module_block(jpeg, fit.max_width, fit.max_height));

            BmpImage got = parse_bmp(written);
            std::string size = std::to_string(got.width) + "x" + std::to_string(got.height);
            EXPECT_EQ(run.err.rfind("tolvan: " + bmp + ": " + size + ", 8-bit, ", 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // Larger than asked only when even 1/8 is, and then said why.
            bool larger = (fit.max_width != 0 && got.width > fit.max_width) ||
                          (fit.max_height != 0 && got.height > fit.max_height);
            EXPECT_EQ(run.err.find(std::string("; larger than --max ") + fit.max +
                                   ": even 1/8, the smallest scale the JPEG library decodes, is larger") !=
                          std::string::npos,
                      larger)
                << run.err;
            EXPECT_EQ(larger, std::string(fit.max) == "1x1");
            unsigned n = reported_scale(run.err);
            ASSERT_NE(n, 0u) << run.err;
            BmpImage want = djpeg_reference(jpeg, n);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(got.palette, want.palette);
            EXPECT_EQ(got.rows, want.rows);
        }
    }
}

// The report's colour count is the number of distinct palette entries the
// written picture's pixels use, for pictures of one colour, of few, and of
// all 256 (where the count may stop early), single and in a batch.
TEST(ToolLoad, ReportsTheColoursThePixelsUse)
{
    struct Picture {
        const char *name;
        uint32_t width, height;
        const char *switches;
    };
    const Picture pictures[] = {
        {"one_pixel", 1, 1, ""},
        {"tall_grey", 1, 1000, "-grayscale"},
        {"small", 17, 9, ""},
        {"wide", 1000, 60, ""},
    };
    std::string dir = scratch_dir();
    for (const Picture &p : pictures) {
        SCOPED_TRACE(p.name);
        std::string jpeg = pattern_jpeg(p.name, p.width, p.height, p.switches);
        std::string out = dir + "/" + p.name + ".bmp";
        ToolRun run = run_tolvan({"load", jpeg, out});
        ASSERT_EQ(run.status, 0) << run.err;
        BmpImage image = parse_bmp(read_file(out));
        std::set<uint8_t> used;
        for (uint32_t row = 0; row < image.height; ++row) {
            used.insert(image.rows.begin() + row * image.stride, image.rows.begin() + row * image.stride + image.width);
        }
        std::string count = ", " + std::to_string(used.size()) + " colours used";
        EXPECT_NE(run.err.find(count), std::string::npos) << run.err;
        ToolRun batch = run_tolvan({"load", "-o", dir + "/batch", jpeg});
        ASSERT_EQ(batch.status, 0) << batch.err;
        EXPECT_NE(batch.err.find(count), std::string::npos) << batch.err;
    }
}
