// tolvan thumb and tolvan load -o: a folder of files in one command. The
// thumbnails fit exactly and come out upright, a bad file among them is
// told and counted while the rest are made (status 1), colliding outputs
// and outputs that are inputs are refused before any work, -q,
// --no-enlarge and --format bmp do what they say, vipsthumbnail's options
// and name patterns are taken (or refused, saying why), load -o writes
// what the two-file load writes, on a terminal the progress is a bar, a
// batch stopped by a signal leaves only complete files, a failed file's
// line cannot be forged by its name, and a thumbnail that cannot be written
// says the old file is kept, as the save command says it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

#include "support/exif_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_builder.h"
#include "support/platform.h"
#include "support/reference.h"
#include "support/test_host.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// A folder of three photos (landscape, one stored on its side with EXIF
// orientation 6, the library's sample) and a file that is no JPEG.
std::vector<std::string> photo_folder()
{
    std::string folder = scratch_dir() + "/photos";
    run_line_as_written("mkdir \"" + native_path(folder) + "\"");
    std::vector<uint8_t> side = read_file(pattern_jpeg("side", 640, 480));
    write_file(folder + "/side.jpg", with_segment_after_soi(side, exif_orientation_segment(6, true)));
    write_file(folder + "/wide.jpg", read_file(pattern_jpeg("wide", 640, 480)));
    write_file(folder + "/sample.jpeg", read_file(sample_path("testimg.jpg")));
    write_file(folder + "/broken.jpg", std::vector<uint8_t>(64, 'x'));
    return {folder + "/side.jpg", folder + "/wide.jpg", folder + "/broken.jpg", folder + "/sample.jpeg"};
}

TolvanJpegFrame frame_of(const std::string &path)
{
    TolvanJpegFrame frame{};
    EXPECT_TRUE(tolvan_jpeg_frame_read(path.c_str(), &frame)) << path;
    return frame;
}

// An output name as tolvan joins it: with the platform's separator.
std::string joined(const std::string &folder, const std::string &name)
{
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

} // namespace

TEST(ToolThumb, MakesEveryGoodFileAndCountsTheBadOne)
{
    std::vector<std::string> inputs = photo_folder();
    std::string out = scratch_dir() + "/thumbs";
    std::vector<std::string> args = {"thumb", "-j", "2", "-o", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    ToolRun run = run_tolvan(args);
    EXPECT_EQ(run.status, 1) << run.err;
    struct Want {
        const char *name;
        uint32_t width, height;
    };
    for (Want want : {Want{"side", 150, 200}, Want{"wide", 200, 150}, Want{"sample", 200, 131}}) {
        TolvanJpegFrame frame = frame_of(out + "/" + want.name + ".jpg");
        EXPECT_EQ(frame.width, want.width) << want.name;
        EXPECT_EQ(frame.height, want.height) << want.name;
        EXPECT_EQ(frame.components, 3u);
        EXPECT_NE(run.err.find(joined(out, want.name) + ".jpg: " + std::to_string(want.width) + "x"), std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(file_exists(out + "/broken.jpg"));
    EXPECT_NE(run.err.find("broken.jpg: Not a JPEG file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("broken.jpg: no thumbnail, code 69"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("turned by EXIF orientation 6"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tolvan: thumb: 3 of 4 files made, 1 failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");

    // Again, quiet, over the outputs now there: only the error and the
    // summary; the old thumbnails are replaced.
    write_file(out + "/wide.jpg", std::vector<uint8_t>(10, 'o'));
    args.insert(args.begin(), "-q");
    run = run_tolvan(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count(run.err, "\n"), 3u) << run.err;  // the library's message, the error, the summary
    EXPECT_EQ(frame_of(out + "/wide.jpg").width, 200u);
}

TEST(ToolThumb, AllGoodIsStatusZeroAndQuietIsSilent)
{
    std::vector<std::string> inputs = photo_folder();
    std::string out = scratch_dir() + "/bmp";
    ToolRun run = run_tolvan({"-q", "thumb", "--format", "bmp", "--size", "64x0", "-o", out, inputs[0], inputs[3]});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    BmpImage side = parse_bmp(read_file(out + "/side.bmp"));
    EXPECT_EQ(side.bits, 24u);
    EXPECT_EQ(side.width, 64u);
    EXPECT_EQ(side.height, 85u);  // upright 480 x 640, 64 wide
    EXPECT_EQ(parse_bmp(read_file(out + "/sample.bmp")).width, 64u);
}

TEST(ToolThumb, NoEnlargeKeepsASmallPicturesSize)
{
    std::vector<std::string> inputs = photo_folder();
    std::string out = scratch_dir() + "/kept";
    ToolRun run = run_tolvan({"-q", "thumb", "--no-enlarge", "--format", "bmp", "--size", "1000x1000", "-o", out,
                              inputs[3], inputs[1]});
    EXPECT_EQ(run.status, 0) << run.err;
    BmpImage sample = parse_bmp(read_file(out + "/sample.bmp"));
    EXPECT_EQ(sample.width, 227u);
    EXPECT_EQ(sample.height, 149u);
    EXPECT_EQ(parse_bmp(read_file(out + "/wide.bmp")).width, 640u);
    EXPECT_EQ(run_tolvan({"load", "--no-enlarge", "-o", out, inputs[3]}).status, 2);
}

TEST(ToolThumb, CollidingOutputsAreRefusedBeforeAnyWork)
{
    std::vector<std::string> inputs = photo_folder();
    std::string other = scratch_dir() + "/other";
    run_line_as_written("mkdir \"" + native_path(other) + "\"");
    write_file(other + "/wide.jpg", read_file(inputs[1]));
    std::string out = scratch_dir() + "/refused";
    ToolRun run = run_tolvan({"thumb", "-o", out, inputs[0], inputs[1], other + "/wide.jpg"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("would be written to " + joined(out, "wide.jpg") + "; nothing was done"), std::string::npos)
        << run.err;
    EXPECT_FALSE(file_exists(out + "/side.jpg"));
#ifdef _WIN32
    // Windows file names ignore case: WIDE.JPG and wide.jpg are one output.
    write_file(other + "/WIDE.JPG", read_file(inputs[1]));
    run = run_tolvan({"thumb", "-o", out, inputs[1], other + "/WIDE.JPG"});
    EXPECT_EQ(run.status, 2) << run.err;
#endif
    // The thumbnail of a JPEG in its own folder would be the JPEG itself.
    std::vector<uint8_t> before = read_file(inputs[1]);
    run = run_tolvan({"thumb", "-o", scratch_dir() + "/photos", inputs[1]});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(inputs[1]), before);
    // Options that belong to other commands.
    EXPECT_EQ(run_tolvan({"thumb", "--max", "10x10", inputs[1]}).status, 2);
    EXPECT_EQ(run_tolvan({"save", "-o", out, inputs[1]}).status, 2);
    EXPECT_EQ(run_tolvan({"thumb", "-j", "0", inputs[1]}).status, 2);
    // One file at work holds one of the kit's private files: no more at a
    // time than the kit records.
    run = run_tolvan({"thumb", "-j", std::to_string(TOLVAN_HOST_IN_FLIGHT_MAX + 1), inputs[1]});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("from 1 to " + std::to_string(TOLVAN_HOST_IN_FLIGHT_MAX)), std::string::npos) << run.err;
    EXPECT_EQ(run_tolvan({"thumb", "-o", out}).status, 2);
}

// vipsthumbnail's habits: -o with a %s name pattern (its extension the
// format), -s N for N x N and the one-sided Wx and xH, folders made however
// deep, --smartcrop centre as --crop, and a clear refusal for the rest.
TEST(ToolThumb, TakesVipsthumbnailsHabits)
{
    std::vector<std::string> inputs = photo_folder();
    std::string out = scratch_dir() + "/vips/a/b";
    ToolRun run = run_tolvan({"thumb", "-s", "64", "-o", out + "/%s_tn.jpg", inputs[0], inputs[1]});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(frame_of(out + "/side_tn.jpg").width, 48u);
    EXPECT_EQ(frame_of(out + "/wide_tn.jpg").width, 64u);
    EXPECT_EQ(frame_of(out + "/wide_tn.jpg").height, 48u);
    EXPECT_NE(run.err.find(out + "/wide_tn.jpg: 64x48 JPEG"), std::string::npos) << run.err;

    struct Box {
        std::vector<std::string> options;
        uint32_t width, height;
    } boxes[] = {
        {{"--size", "40"}, 40, 30},
        {{"--size=x30"}, 40, 30},
        {{"-s", "100x"}, 100, 75},
        {{"--size", "64", "--crop"}, 64, 64},
        {{"-s", "50x20", "--smartcrop", "centre"}, 50, 20},
        {{"-s", "50x20", "--smartcrop=center"}, 50, 20},
    };
    for (const Box &box : boxes) {
        std::vector<std::string> args = {"-q", "thumb", "-o", scratch_dir() + "/deep/er/%s.bmp"};
        args.insert(args.end(), box.options.begin(), box.options.end());
        args.push_back(inputs[1]);
        run = run_tolvan(args);
        ASSERT_EQ(run.status, 0) << box.options[0] << ": " << run.err;
        BmpImage made = parse_bmp(read_file(scratch_dir() + "/deep/er/wide.bmp"));
        EXPECT_EQ(made.width, box.width) << box.options[0];
        EXPECT_EQ(made.height, box.height) << box.options[0];
    }
    // A plain folder is made however deep too.
    run = run_tolvan({"-q", "thumb", "-o", scratch_dir() + "/one/two/three", inputs[1]});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(file_exists(scratch_dir() + "/one/two/three/wide.jpg"));

    struct Refused {
        std::vector<std::string> options;
        const char *said;
    } refused[] = {
        {{"-o", scratch_dir() + "/%s.png"}, "a name pattern ends in .jpg, .jpeg or .bmp"},
        {{"-o", scratch_dir() + "/%s.jpg[Q=90]"}, "JPEG quality is the library's default"},
        {{"-o", scratch_dir() + "/%s.bmp", "--format", "jpg"}, "disagree on the format"},
        {{"--linear"}, "--linear: not offered"},
        {{"--smartcrop", "attention"}, "only 'centre' is offered"},
        {{"-s", "64>"}, "only shrinking or only enlarging is not offered"},
        {{"-s", "64x64!"}, "ignoring the shape is not offered"},
        {{"--crop", "-o", scratch_dir() + "/%s.bmp", "--max", "9x9"}, "thumb takes --size, not --max"},
        {{"--finest", "--fast"}, "opposite things"},
    };
    for (const Refused &r : refused) {
        std::vector<std::string> args = {"thumb"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        args.push_back(inputs[1]);
        run = run_tolvan(args);
        EXPECT_EQ(run.status, 2) << r.said;
        EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
    }
    EXPECT_EQ(run_tolvan({"load", "--crop", inputs[1], scratch_dir() + "/x.bmp"}).status, 2);
    EXPECT_FALSE(file_exists(scratch_dir() + "/wide.png"));
}

TEST(ToolLoadMany, WritesWhatTheTwoFileLoadWrites)
{
    std::vector<std::string> inputs = photo_folder();
    std::string out = scratch_dir() + "/loaded";
    ToolRun run = run_tolvan({"load", "--max", "100x100", "-o", out, inputs[1], inputs[3]});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(joined(out, "wide.bmp") + ": 80x60, 8-bit"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("scale 1/8 of 640x480"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tolvan: load: 2 of 2 files made"), std::string::npos) << run.err;
    for (const char *name : {"wide", "sample"}) {
        std::string single = scratch_dir() + "/" + name + "-single.bmp";
        ASSERT_EQ(run_tolvan({"-q", "load", "--max", "100x100", inputs[name[0] == 'w' ? 1 : 3], single}).status, 0);
        EXPECT_EQ(read_file(out + "/" + name + ".bmp"), read_file(single)) << name;
    }
}

#ifndef _WIN32
TEST(ToolThumb, ShowsABarOnATerminal)
{
    if (run_line_as_written("command -v script >/dev/null") != 0) {
        GTEST_SKIP() << "script (util-linux) is not installed";
    }
    std::vector<std::string> inputs = photo_folder();
    std::string log = scratch_dir() + "/terminal.log";
    std::string line =
        target_command_line(tool_path(), {"thumb", "-j", "1", "-o", scratch_dir() + "/tty", inputs[0], inputs[1]});
    ASSERT_EQ(run_line_as_written("script -qec '" + line + "' /dev/null > \"" + log + "\""), 0);
    std::vector<uint8_t> bytes = read_file(log);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("] 2/2"), std::string::npos) << text;
    EXPECT_NE(text.find("files/s"), std::string::npos) << text;
    EXPECT_EQ(text.find("side.jpg: 150x200"), std::string::npos) << "no per-file lines under the bar: " << text;
    EXPECT_NE(text.find("tolvan: thumb: 2 of 2 files made"), std::string::npos) << text;
}
#endif

#ifndef _WIN32
// A batch told to stop (SIGTERM) in the middle: it ends by that signal,
// and the output folder holds only complete thumbnails, none of the kit's
// new files half-written.
TEST(ToolThumb, StoppedBatchLeavesOnlyCompleteFiles)
{
    std::string photos = scratch_dir() + "/many";
    std::string out = scratch_dir() + "/stopped";
    fs::create_directories(photos);
    std::vector<uint8_t> photo = read_file(pattern_jpeg("big", 1600, 1200));
    std::vector<std::string> args = {"thumb", "-q", "-j", "2", "-o", out};
    for (int i = 0; i < 80; ++i) {
        std::string name = photos + "/p" + std::to_string(i) + ".jpg";
        write_file(name, photo);
        args.push_back(name);
    }
    std::vector<std::string> words = program_words(tool_path());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : words) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !(fs::exists(out) && !fs::is_empty(out))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        GTEST_SKIP() << "the batch ended before it was told to stop";
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    size_t made = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(out)) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind(".tolvan", 0), std::string::npos) << "left behind: " << name;
        EXPECT_EQ(frame_of(entry.path().string()).width, 200u) << name;
        ++made;
    }
    EXPECT_LT(made, 80u);
}
#endif

#ifndef _WIN32
// A name holding control characters among many files: the line telling
// that it failed escapes them as every other line does, so the name can
// neither clear the terminal nor start a forged line of its own.
TEST(ToolBatch, FailureLinesEscapeTheNames)
{
    std::string dir = scratch_dir();
    std::string bad = dir + "/bad\x1b[2J\ntolvan: forged.jpg";
    write_file(bad, std::vector<uint8_t>(64, 'x'));
    const std::string shown = dir + "/bad\\x1b[2J\\ntolvan: forged.jpg";
    const std::vector<std::vector<std::string>> commands = {{"thumb", "-o", dir + "/thumbs", bad},
                                                            {"load", "-o", dir + "/loaded", bad}};
    for (const std::vector<std::string> &args : commands) {
        SCOPED_TRACE(args[0]);
        ToolRun run = run_tolvan(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("tolvan: " + shown + ": Not a JPEG file"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("tolvan: " + shown + ": " + (args[0] == "thumb" ? "no thumbnail" : "JpegLoad failed")),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(count(run.err, "\n"), 3u) << run.err;  // the library's message, the failure, the summary
    }
}

// A thumbnail the library cannot write (past the file-size limit, as on a
// full disk) went to a new file: its line says the old thumbnail is kept,
// in the words the save command uses, and the old file is there as it was.
TEST(ToolThumb, FailedSaveSaysTheOldFileIsKept)
{
    std::vector<std::string> inputs = photo_folder();
    std::string out = scratch_dir() + "/kept";
    run_line_as_written("mkdir \"" + out + "\"");
    const std::vector<uint8_t> old_bytes(3000, 'o');
    write_file(out + "/wide.jpg", old_bytes);
    write_file(out + "/picture.jpg", old_bytes);
    write_file(scratch_dir() + "/picture.bmp", small_picture(600, 450));
    // 12 blocks of 512 bytes: less than either JPEG, more than the lines
    // on stderr.
    ToolRun thumb = run_tolvan({"thumb", "--size", "600x600", "-o", out, inputs[1]}, "ulimit -f 12; ");
    ToolRun save = run_tolvan({"save", scratch_dir() + "/picture.bmp", out + "/picture.jpg"}, "ulimit -f 12; ");
    const std::string kept = "the output file was not touched (an old one is kept as it was)";
    EXPECT_EQ(thumb.status, 1) << thumb.err;
    EXPECT_NE(thumb.err.find(out + "/wide.jpg: JpegSave failed with code 5: "), std::string::npos) << thumb.err;
    EXPECT_NE(thumb.err.find(kept), std::string::npos) << thumb.err;
    EXPECT_EQ(thumb.err.find("as written so far"), std::string::npos) << thumb.err;
    EXPECT_EQ(save.status, TOLVAN_SAVE_LIBRARY_FAILED) << save.err;
    EXPECT_NE(save.err.find(kept), std::string::npos) << save.err;
    EXPECT_TRUE(read_file(out + "/wide.jpg") == old_bytes);
    EXPECT_TRUE(read_file(out + "/picture.jpg") == old_bytes);
    EXPECT_EQ(names_in(out), (std::set<std::string>{"picture.jpg", "wide.jpg"}));
}
#endif
