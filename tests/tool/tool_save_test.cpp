// tolvan save: BMP files as ordinary writers leave them are mended in the
// one field the format lets them leave 0, and the JPEG written equals
// cjpeg's from the same file; the round trip through both commands; a
// failed save keeps the old output file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"
#include "tool_run.h"

namespace {

// The module's own verdict on a picture, called directly.
uint8_t module_save(const std::vector<uint8_t> &bmp, const std::string &jpeg)
{
    reset_test_host();
    const LoadedModule &module = built_module();
    HostVar name = name_variable(jpeg);
    HostVar picture = host_variable_from(bmp);
    uint8_t code = call_save(module, &name, &picture);
    release_host_variable(&picture);
    return code;
}

} // namespace

TEST(ToolSave, FillsInTheImageSizeDjpegLeavesZero)
{
    struct Kind {
        const char *label;
        std::vector<std::string> djpeg_args;
    };
    const Kind kinds[] = {
        {"24-bit", {"-bmp"}},
        {"8-bit", {"-colors", "256", "-bmp"}},
    };
    std::string dir = scratch_dir();
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.label);
        std::string bmp = dir + "/djpeg-" + kind.label + ".bmp";
        std::vector<std::string> args = kind.djpeg_args;
        args.push_back(sample_path("testimg.jpg"));
        run_reference(djpeg_path(), args, bmp);
        std::vector<uint8_t> original = read_file(bmp);
        ASSERT_EQ(le32(original.data() + TOLVAN_BMP_SIZE_IMAGE_AT), 0u) << "djpeg now fills biSizeImage in";

        // The module's rules are exact: the file as it stands is rejected.
        std::string rejected = dir + "/as-is.jpg";
        EXPECT_EQ(module_save(original, rejected), TOLVAN_SAVE_REJECTED);
        EXPECT_FALSE(file_exists(rejected));

        std::string jpeg = dir + "/tolvan-" + kind.label + ".jpg";
        ToolRun run = run_tolvan({"save", bmp, jpeg});
        ASSERT_EQ(run.status, 0) << run.err;
        BmpImage picture = parse_bmp(original);
        std::string filled = std::to_string(picture.stride * picture.height);
        EXPECT_NE(run.err.find("biSizeImage was 0, filled in as " + filled), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(std::string(kind.label) + " " + bmp), std::string::npos) << run.err;
        EXPECT_EQ(read_file(bmp), original) << "the input file was changed";

        std::string reference = dir + "/cjpeg-" + kind.label + ".jpg";
        run_reference(cjpeg_path(), {bmp}, reference);
        EXPECT_EQ(read_file(jpeg), read_file(reference));
    }
}

TEST(ToolSave, RoundTripKeepsSizeAndLeavesConsistentPicturesAlone)
{
    std::string dir = scratch_dir();
    std::string first = dir + "/first.bmp";
    ASSERT_EQ(run_tolvan({"load", sample_path("testimg.jpg"), first}).status, 0);

    std::string jpeg = dir + "/roundtrip.jpg";
    ToolRun save = run_tolvan({"save", first, jpeg});
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(save.err.find("biSizeImage"), std::string::npos) << save.err;

    EXPECT_EQ(read_file(jpeg), cjpeg_of_picture(read_file(first), "first"));

    std::string second = dir + "/second.bmp";
    ToolRun load = run_tolvan({"load", jpeg, second});
    ASSERT_EQ(load.status, 0) << load.err;
    BmpImage a = parse_bmp(read_file(first));
    BmpImage b = parse_bmp(read_file(second));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
}

// Pictures the library refuses after the module accepted them: the old
// output stays byte for byte and no new file is left beside it.
TEST(ToolSave, FailedSaveKeepsTheOldOutputFile)
{
    std::string dir = scratch_dir();
    std::string out_dir = dir + "/out";
    std::filesystem::create_directory(out_dir);
    std::string out = out_dir + "/picture.jpg";
    const std::vector<uint8_t> old_bytes = read_file(sample_path("testimg.jpg"));
    write_file(out, old_bytes);
    const uint32_t widths[] = {0, 65501};
    for (uint32_t width : widths) {
        SCOPED_TRACE("width " + std::to_string(width));
        std::string bmp = dir + "/width-" + std::to_string(width) + ".bmp";
        write_file(bmp, small_picture(width, 2));
        ToolRun save = run_tolvan({"save", bmp, out});
        EXPECT_EQ(save.status, TOLVAN_SAVE_LIBRARY_FAILED) << save.err;
        EXPECT_NE(save.err.find("the output file was not touched"), std::string::npos) << save.err;
        EXPECT_EQ(save.err.find("as written so far"), std::string::npos) << save.err;
        EXPECT_TRUE(read_file(out) == old_bytes) << "the old output changed";
        EXPECT_EQ(names_in(out_dir), std::set<std::string>{"picture.jpg"});
    }
}
