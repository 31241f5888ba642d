// tolvan's command-line manners: "-" for standard input and output giving
// the same bytes as file names, the report on stderr and -q silencing it,
// --strict's own exit status for a call the library warned about,
// --version reading the module file it loaded, names escaped in what is
// printed, the report after the copy to standard output, and no picture
// written to a terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/platform.h"
#include "support/reference.h"
#include "tool_run.h"
#include "tolvan.h"

TEST(ToolManners, StandardStreamsGiveTheFileNameFormsBytes)
{
    std::string dir = scratch_dir();
    std::string jpeg = sample_path("testimg.jpg");
    std::string bmp = dir + "/named.bmp";
    ASSERT_EQ(run_tolvan({"load", "--max", "100x100", jpeg, bmp}).status, 0);
    std::string named_jpeg = dir + "/named.jpg";
    ASSERT_EQ(run_tolvan({"save", bmp, named_jpeg}).status, 0);

    struct Case {
        const char *label;
        std::vector<std::string> args;
        std::string input;  // standard input
        std::string named;  // what the file-name form wrote
        std::string file;   // where this form writes, when not standard output
    };
    const Case cases[] = {
        {"load - OUT", {"load", "--max", "100x100", "-", dir + "/in.bmp"}, jpeg, bmp, dir + "/in.bmp"},
        {"load IN -", {"load", "--max", "100x100", jpeg, "-"}, jpeg, bmp, ""},
        {"load - -", {"load", "--max", "100x100", "-", "-"}, jpeg, bmp, ""},
        {"save - OUT", {"save", "-", dir + "/in.jpg"}, bmp, named_jpeg, dir + "/in.jpg"},
        {"save IN -", {"save", bmp, "-"}, bmp, named_jpeg, ""},
        {"save - -", {"save", "-", "-"}, bmp, named_jpeg, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = dir + "/stdout.bin";
        ToolRun run = run_tolvan_piped(c.args, c.input, out);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(c.file.empty() ? out : c.file), read_file(c.named));
        if (!c.file.empty()) {
            EXPECT_TRUE(read_file(out).empty()) << "nothing but the file written goes to stdout";
        }
        EXPECT_NE(run.err.find("tolvan: "), std::string::npos) << "the report is on stderr";
    }
    EXPECT_FALSE(file_exists("-")) << "no file named - is made";
}

TEST(ToolManners, QuietAndStrict)
{
    std::string dir = scratch_dir();
    // Cut inside the entropy-coded data: the library warns of a premature
    // end and the load still succeeds.
    std::vector<uint8_t> cut = read_file(sample_path("testimg.jpg"));
    cut.resize(cut.size() / 2);
    write_file(dir + "/cut.jpg", cut);
    std::string jpeg = sample_path("testimg.jpg");

    struct Case {
        std::vector<std::string> args;
        int status;
        bool reported;  // the success report line is on stderr
        bool warned;    // the library's warning is on stderr
    };
    const Case cases[] = {
        {{"-q", "load", jpeg, dir + "/a.bmp"}, 0, false, false},
        {{"--quiet", "load", dir + "/cut.jpg", dir + "/b.bmp"}, 0, false, true},
        {{"--strict", "load", jpeg, dir + "/c.bmp"}, 0, true, false},
        {{"--strict", "load", dir + "/cut.jpg", dir + "/d.bmp"}, 3, true, true},
        {{"--strict", "-q", "load", dir + "/cut.jpg", dir + "/e.bmp"}, 3, false, true},
        {{"load", dir + "/cut.jpg", dir + "/f.bmp"}, 0, true, true},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &arg : c.args) shown += " " + arg;
        SCOPED_TRACE("tolvan" + shown);
        ToolRun run = run_tolvan(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.find("colours used") != std::string::npos, c.reported) << run.err;
        EXPECT_EQ(run.err.find("Premature end of JPEG file") != std::string::npos, c.warned) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(ToolManners, VersionReadsTheLoadedModule)
{
    // The module's file is shown resolved, as the folder it lies in, however
    // the path to it was spelt.
    const std::string other = TOLVAN_OTHER_VERSION_MODULE;
    const std::string other_folder = other.substr(0, other.rfind('/'));
    const std::string roundabout =
        other_folder + "/./../" + other_folder.substr(other_folder.rfind('/') + 1) + "/TOLVAN" + other.substr(other.rfind('.'));
    struct Case {
        std::vector<std::string> args;
        std::string module_version;
        std::string module_shown; // empty: not checked
    };
    const Case cases[] = {
        {{"--version"}, TOLVAN_VERSION_STRING, ""},
        {{"--module", native_path(other), "--version"}, "9.8.7", native_path(other)},
        {{"--module", native_path(roundabout), "--version"}, "9.8.7", native_path(other)},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &arg : c.args) shown += " " + arg;
        SCOPED_TRACE("tolvan" + shown);
        ToolRun run = run_tolvan(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string module_line = "module " + c.module_version + " (";
        if (!c.module_shown.empty()) {
            module_line += c.module_shown + ")\n";
        }
        for (const std::string &text :
             {std::string("tolvan " TOLVAN_VERSION_STRING "\n"), module_line,
#ifdef TOLVAN_LIBJPEG_WITHOUT_PROFILE
              std::string("\nlibjpeg 9f, built without its profile\n"),
#else
              std::string("\nlibjpeg 9f\n"),
#endif
              std::string("This software is based in part on the work of the Independent JPEG Group.")}) {
            EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\n" << run.out;
        }
    }
}

#ifndef _WIN32
// File names come into report and error lines; a newline in one must not
// make a line of its own (a forged report).
TEST(ToolManners, ControlCharactersInNamesAreEscaped)
{
    std::string dir = scratch_dir();
    std::string jpeg = sample_path("testimg.jpg");
    std::vector<uint8_t> cut = read_file(jpeg);
    cut.resize(cut.size() / 2);
    write_file(dir + "/cut\n.jpg", cut);
    struct Case {
        const char *label;
        std::vector<std::string> args;
        std::string shown;  // what stderr must hold for the name
    };
    const Case cases[] = {
        {"the report", {"load", jpeg, dir + "/out\ntolvan: forged.bmp"}, dir + "/out\\ntolvan: forged.bmp: 227x149"},
        {"an error", {"load", dir + "/missing\x1b[2J.jpg", dir + "/out.bmp"}, dir + "/missing\\x1b[2J.jpg: JpegLoad"},
        {"the library's message", {"-q", "load", dir + "/cut\n.jpg", dir + "/out.bmp"},
         dir + "/cut\\n.jpg: Premature end of JPEG file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ToolRun run = run_tolvan(c.args);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    }
}

// With "-" as the output the picture reaches standard output only in the
// copy after the call: the report must not say it was written before that.
TEST(ToolManners, ReportFollowsTheCopyToStandardOutput)
{
    std::string jpeg = sample_path("testimg.jpg");
    ToolRun run = run_tolvan_piped({"load", jpeg, "-"}, jpeg, "/dev/full");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write standard output"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("colours used"), std::string::npos) << run.err;
}

// A binary picture is not written to a terminal unless asked for with -f;
// script(1) gives the run a terminal as its standard output.
TEST(ToolManners, RefusesATerminalUnlessForced)
{
    std::string dir = scratch_dir();
    std::string jpeg = sample_path("testimg.jpg");
    struct Case {
        std::vector<std::string> args;
        int status;
        bool refused;
    };
    const Case cases[] = {
        {{"load", jpeg, "-"}, 2, true},
        {{"-q", "save", sample_path("testimg.bmp"), "-"}, 2, true},
        {{"-f", "-q", "load", jpeg, "-"}, 0, false},
        {{"--force", "-q", "load", jpeg, "-"}, 0, false},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &arg : c.args) shown += " " + arg;
        SCOPED_TRACE("tolvan" + shown);
        std::string typescript = dir + "/terminal.txt";
        std::string inner = target_command_line(tool_path(), c.args);
        std::string line = "script -qec '" + inner + "' /dev/null </dev/null >\"" + typescript + "\" 2>&1";
        int status = run_command_as_written(line);
        std::vector<uint8_t> seen = read_file(typescript);
        std::string text(seen.begin(), seen.end());
        EXPECT_EQ(status, c.status) << text.substr(0, 200);
        EXPECT_EQ(text.find("standard output is a terminal") != std::string::npos, c.refused) << text.substr(0, 200);
        EXPECT_EQ(text.find("BM") != std::string::npos || text.find("JFIF") != std::string::npos, !c.refused);
    }
}
#endif
