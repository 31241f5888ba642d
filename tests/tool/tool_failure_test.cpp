// tolvan's failures: each call's result code becomes the exit status and
// is explained with the library's own message before it; files and the
// module that cannot be used, and bad usage, are told apart.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/picture_builder.h"
#include "support/reference.h"
#include "tool_run.h"

namespace {

// Runs the tool once per table row and compares its exit status, its stderr and the files it
// leaves with what the row expects. The first test prepares inputs in a scratch folder, turns each
// "@name" into a path there and hands the arguments to run_tolvan; the second does the same with
// argument lists that must end in the usage text. The rows of the first test share one folder, so
// an output left by one row would also fail later rows that expect that file to be absent.
struct Failure {
    const char *label;
    std::vector<std::string> args;  // "@name" is a file name in the scratch folder
    int status;
    std::vector<std::string> told;  // texts stderr must hold
    const char *not_created;        // a scratch file the call must not create, or ""
};

} // namespace

TEST(ToolFailure, ExitStatusAndExplanationForEachCause)
{
    std::string dir = scratch_dir();
    write_file(dir + "/empty.jpg", {});
    // The folder carries a picture's name, so the refusal has to come from what the path is and
    // not from its extension.
    std::filesystem::create_directory(dir + "/folder.jpg");
    std::vector<uint8_t> sample_bmp = read_file(sample_path("testimg.bmp"));
    std::vector<uint8_t> cut = read_file(sample_path("testimg.bmp"));
    // The headers stay as they were while the pixel data loses its last byte; the row expects code
    // 69, not a padded picture.
    cut.pop_back();
    write_file(dir + "/cut.bmp", cut);
    // A width of 0 gets past the module's own rules, which would give 69, and fails in the JPEG
    // library with code 5.
    write_file(dir + "/empty-picture.bmp", build_picture({.width = 0, .height = 1, .bits = 24}));
    std::string jpeg = sample_path("testimg.jpg");
    // The last part of this path is 304 characters long. The file is not created, yet the row
    // expects status 1 and a refusal, where a missing file with a short name gives 5.
    std::string long_name = dir + "/" + std::string(300, 'n') + ".jpg";

    // Status 1 is the tool's own refusal; the other numbers are the module's codes passed through,
    // and their meaning depends on the command: 5 is an input that cannot be opened for load, but
    // a library failure for save. An empty last field skips the check for an absent file.
    const Failure failures[] = {
        {"load: missing file", {"load", "@missing.jpg", "@out.bmp"}, 5,
         {"JpegLoad failed with code 5: no file name, or the input file cannot be opened"}, "out.bmp"},
        {"load: not a JPEG", {"load", sample_path("testimg.bmp"), "@out.bmp"}, 69,
         {"testimg.bmp: Not a JPEG file: starts with 0x42 0x4d\n",
          "failed with code 69: the JPEG library failed while reading or decoding"}, "out.bmp"},
        {"load: empty file", {"load", "@empty.jpg", "@out.bmp"}, 69, {"empty.jpg: Empty input file\n"}, "out.bmp"},
        {"load: a folder", {"load", "@folder.jpg", "@out.bmp"}, 1, {"folder.jpg: is a folder, not a file\n"},
         "out.bmp"},
        {"save: a folder", {"save", "@folder.jpg", "@out.jpg"}, 1, {"folder.jpg: is a folder, not a file\n"},
         "out.jpg"},
        {"load: name the module would cut", {"load", long_name, "@out.bmp"}, 1,
         {"file name of", "refused"}, "out.bmp"},
        {"save: missing input", {"save", "@missing.bmp", "@out.jpg"}, 1, {"cannot open", "missing.bmp"}, "out.jpg"},
        {"save: not a BMP", {"save", jpeg, "@out.jpg"}, 69, {"failed with code 69: the picture was rejected", "(rule "},
         "out.jpg"},
        {"save: a byte short, not filled in", {"save", "@cut.bmp", "@out.jpg"}, 69, {"code 69"}, "out.jpg"},
        {"save: no such folder", {"save", sample_path("testimg.bmp"), "@no/such/folder.jpg"}, 6,
         {"failed with code 6: no file name, or the output file cannot be created"}, ""},
        {"save: the library refuses", {"save", "@empty-picture.bmp", "@empty.jpg"}, 5,
         {"empty.jpg: Empty JPEG image (DNL not supported)\n",
          "failed with code 5: the JPEG library failed while encoding or writing"}, ""},
        {"module: no such file", {"--module", "@nowhere/TOLVAN.so", "load", jpeg, "@out.bmp"}, 1,
         {"cannot load the module", "nowhere"}, "out.bmp"},
        {"module: not a module", {"--module", jpeg, "load", jpeg, "@out.bmp"}, 1,
         {"cannot load the module " + jpeg}, "out.bmp"},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.label);
        std::vector<std::string> args;
        for (const std::string &arg : failure.args) {
            // "@cut.bmp" becomes the scratch folder's path plus "/cut.bmp"; options, sample paths
            // and long_name pass through unchanged.
            args.push_back(arg[0] == '@' ? dir + "/" + arg.substr(1) : arg);
        }
        ToolRun run = run_tolvan(args);
        EXPECT_EQ(run.status, failure.status) << run.err;
        // The texts are looked for separately, in no fixed order. One that ends in a newline also
        // pins the end of its message line.
        for (const std::string &text : failure.told) {
            EXPECT_NE(run.err.find(text), std::string::npos) << "missing: " << text << "\nstderr:\n" << run.err;
        }
        EXPECT_EQ(run.out, "");
        if (*failure.not_created != '\0') {
            EXPECT_FALSE(file_exists(dir + "/" + failure.not_created));
        }
    }
    // The library failed after the module created the file: it stays.
    EXPECT_TRUE(file_exists(dir + "/empty.jpg"));
}

TEST(ToolUsage, BadUsageExitsTwoWithUsageAndHelpExplains)
{
    // The --max rows cover a missing "x", a missing height, a negative side that must not wrap to
    // a large unsigned value, and 4294967296, which is one more than 32 bits can hold.
    const std::vector<std::string> bad[] = {
        {},
        {"convert", "a", "b"},
        {"load", "a.jpg"},
        {"save", "a.bmp", "b.jpg", "c.jpg"},
        {"load", "--max", "100", "a.jpg", "b.bmp"},
        {"load", "--max", "100x", "a.jpg", "b.bmp"},
        {"load", "--max", "-1x5", "a.jpg", "b.bmp"},
        {"load", "--max", "4294967296x1", "a.jpg", "b.bmp"},
        {"save", "--max", "1x1", "a.bmp", "b.jpg"},
        {"--module"},
        {"--frobnicate", "load", "a.jpg", "b.bmp"},
    };
    for (const std::vector<std::string> &args : bad) {
        std::string shown;
        for (const std::string &arg : args) shown += " " + arg;
        SCOPED_TRACE("tolvan" + shown);
        ToolRun run = run_tolvan(args);
        // The test creates none of the named files, so status 2 also shows that the arguments are
        // judged before a file is opened.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: tolvan"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }

    // Help that was asked for is a success: the usage text goes to stdout with status 0, where bad
    // usage puts it on stderr.
    ToolRun help = run_tolvan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char *text : {"usage: tolvan", "load [--max WxH] IN.jpg OUT.bmp", "save IN.bmp OUT.jpg",
                             "--module PATH", "biSizeImage", "Exit status", "TOLVAN", "-f, --force", "253"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << "missing: " << text;
    }
}
