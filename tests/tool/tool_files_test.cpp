// tolvan and the files it is given: an output that is the input itself is
// refused before anything is written, an input that can be read only once
// (a FIFO) is not opened again for the report, a file past the size limit
// keeps the old output, and a link another user planted where the kernel's
// protected_symlinks rule would refuse it is written through by no command.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/platform.h"
#include "support/reference.h"
#include "support/unprivileged.h"
#include "tolvan_host.h"
#include "tool_run.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TEST(ToolFiles, RefusesAnOutputThatIsTheInput)
{
    std::string dir = scratch_dir();
    const std::vector<uint8_t> jpeg = read_file(sample_path("testimg.jpg"));
    const std::vector<uint8_t> bmp = read_file(sample_path("testimg.bmp"));
    write_file(dir + "/a.jpg", jpeg);
    write_file(dir + "/a.bmp", bmp);
    fs::create_hard_link(dir + "/a.jpg", dir + "/hard.jpg");
    std::error_code no_links;  // Windows may refuse to make one
    fs::create_symlink("a.bmp", dir + "/soft.bmp", no_links);

    struct Case {
        const char *label;
        std::vector<std::string> args;  // "@name" is a file in the scratch folder
        const char *standard_input;     // a scratch file as standard input, or ""
        const char *kept;               // the file that must stay as it was
    };
    const Case cases[] = {
        {"load a.jpg a.jpg", {"load", "@a.jpg", "@a.jpg"}, "", "a.jpg"},
        {"save a.bmp a.bmp", {"save", "@a.bmp", "@a.bmp"}, "", "a.bmp"},
        {"a hard link", {"load", "@a.jpg", "@hard.jpg"}, "", "a.jpg"},
        {"a symbolic link", {"save", "@a.bmp", "@soft.bmp"}, "", "a.bmp"},
        {"standard input", {"load", "-", "@a.jpg"}, "a.jpg", "a.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (no_links && std::string(c.label) == "a symbolic link") {
            continue;
        }
        std::vector<std::string> args;
        for (const std::string &arg : c.args) {
            args.push_back(arg[0] == '@' ? dir + "/" + arg.substr(1) : arg);
        }
        ToolRun run = *c.standard_input != '\0'
                          ? run_tolvan_piped(args, dir + "/" + c.standard_input, dir + "/stdout.bin")
                          : run_tolvan(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("are the same file"), std::string::npos) << run.err;
        EXPECT_EQ(read_file(dir + "/" + c.kept), std::string(c.kept).ends_with(".jpg") ? jpeg : bmp);
    }

    // Standard output appending to the input file.
    std::string err = dir + "/appended.stderr";
    int status = run_command(command_line(tool_path(), {"save", dir + "/a.bmp", "-"}) + " >>\"" + dir +
                             "/a.bmp\" 2>\"" + err + "\"");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(dir + "/a.bmp"), bmp);
}

#ifndef _WIN32
// The report's frame line needs the file read again; a FIFO's bytes went
// to the module, and opening it again would wait for a writer for ever.
TEST(ToolFiles, LoadsFromAFifoWithoutOpeningItAgain)
{
    std::string dir = scratch_dir();
    std::string jpeg = sample_path("testimg.jpg");
    std::string named = dir + "/named.bmp";
    ASSERT_EQ(run_tolvan({"load", jpeg, named}).status, 0);
    std::string fifo = dir + "/in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "with the report");
        std::string out = dir + (quiet ? "/quiet.bmp" : "/reported.bmp");
        std::vector<std::string> args = {"load", fifo, out};
        if (quiet) {
            args.insert(args.begin(), "-q");
        }
        // Both sides time out, so a reader that waits fails the test
        // rather than hanging it.
        ToolRun run = run_tolvan(args, "timeout 20 cat \"" + jpeg + "\" >\"" + fifo + "\" & timeout 20 ");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(out), read_file(named));
        if (quiet) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err, "tolvan: " + out + ": 227x149, 8-bit, 256 colours used\n");
        }
    }
}
#endif

#ifndef _WIN32
// Past the file-size limit (as on a full disk) the load's BMP is not
// complete: the old file stays, and no part of the new one is left.
TEST(ToolFiles, LoadPastTheFileSizeLimitKeepsTheOldBmp)
{
    std::string dir = scratch_dir();
    std::string out_dir = dir + "/out";
    fs::create_directory(out_dir);
    std::string target = out_dir + "/old.bmp";
    const std::vector<uint8_t> old_bytes = read_file(sample_path("testimg.bmp"));
    write_file(target, old_bytes);
    // 20 blocks of 512 bytes: less than the 135 kB picture, more than the
    // streams the shell keeps.
    ToolRun run = run_tolvan({"load", "--max", "500x500", sample_path("testimg.jpg"), target}, "ulimit -f 20; ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + target + ": File too large (the file was not touched"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(read_file(target) == old_bytes) << "the old file changed";
    EXPECT_EQ(names_in(out_dir), std::set<std::string>{"old.bmp"});
}
#endif

#ifndef _WIN32
// Another user's link to one of this user's files, in a sticky folder that
// everyone may write (as /tmp is): save, load, load -o and thumb each
// refuse to write through it, whatever the system's protected_symlinks
// setting, and the file it names stays as it was.
TEST(ToolFiles, NoCommandWritesThroughALinkPlantedInAStickyFolder)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant the link as another user (65534)";
    }
    std::string dir = scratch_dir();
    std::string shared = dir + "/shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::string victim = dir + "/important.txt";
    const std::vector<uint8_t> kept(4000, 'k');
    write_file(victim, kept);
    write_file(dir + "/many.jpg", read_file(sample_path("testimg.jpg")));
    write_file(dir + "/small.jpg", read_file(sample_path("testimg.jpg")));
    struct Case {
        const char *label;
        std::vector<std::string> args;
        const char *planted;  // the output's name in the shared folder
        int status;
    };
    const Case cases[] = {
        {"save", {"save", sample_path("testimg.bmp"), shared + "/out.jpg"}, "out.jpg", TOLVAN_HOST_PROTECTED_LINK},
        {"load", {"load", sample_path("testimg.jpg"), shared + "/out.bmp"}, "out.bmp", 1},
        {"load -o", {"load", "-o", shared, dir + "/many.jpg"}, "many.bmp", 1},
        {"thumb", {"thumb", "-o", shared, dir + "/small.jpg"}, "small.jpg", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string link = shared + "/" + c.planted;
        if (!symlink_as_user(victim.c_str(), link.c_str(), 65534)) {
            GTEST_SKIP() << "user 65534 cannot reach the scratch folder";
        }
        ToolRun run = run_tolvan(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(link + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("the host kit does not follow it, so nothing was written"), std::string::npos)
            << run.err;
        EXPECT_TRUE(read_file(victim) == kept) << "written through the planted link";
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(names_in(shared), (std::set<std::string>{"many.bmp", "out.bmp", "out.jpg", "small.jpg"}));
}
#endif
