// Reference tools, scratch folders and BMP parsing for the suites.
#include "support/reference.h"

#include "tolvan_host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/platform.h"

namespace fs = std::filesystem;

// Supplies the suites with reference output by running cjpeg and djpeg as child processes that
// exchange files with the test. A run quotes a command line, sends it through the platform's
// shell, and reads the result back as bytes, which parse_bmp turns into fields that tests can
// compare. The files go in a folder derived from the running test's name, so tests with different
// names keep their files apart. Helpers that return a value report trouble as non-fatal test
// failures and still return, so a caller may get an empty picture.
std::string cjpeg_path() { return native_path(LIBJPEG_CJPEG); }
std::string djpeg_path() { return native_path(LIBJPEG_DJPEG); }
std::string sample_path(const std::string &file) { return native_path(std::string(LIBJPEG_SAMPLES) + "/" + file); }

std::string scratch_dir()
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    // A parameterized test's name contains slashes, which would make nested folders:
    // "Sizes/Load.Works/3" becomes "Sizes_Load.Works_3". Outside a running test there is no test
    // info, and the folder is "misc".
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "misc";
    for (char &c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    fs::path dir = fs::path(native_path(TOLVAN_TEST_SCRATCH)) / name;
    // Emptied on the first use in each test, kept for later uses in it.
    static std::string prepared;
    // Only the last folder prepared is remembered. A second call in the same test must not empty
    // it, since run_djpeg and cjpeg_of_picture each ask for the folder more than once while their
    // files are in use.
    if (prepared != dir.string()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        fs::create_directories(dir);
        prepared = dir.string();
    }
    return dir.string();
}

int run_command(const std::string &command)
{
    // On POSIX std::system returns a wait status, not the exit code: on Linux an exit with 2
    // arrives as 512, and exit_code_of turns it back into 2.
    return exit_code_of(run_shell_line(command));
}

std::string command_line(const std::string &program, const std::vector<std::string> &args)
{
    // Nothing is escaped, so neither the program nor an argument may contain a double quote.
    std::string line = "\"" + program + "\"";
    for (const std::string &arg : args) {
        line += " \"" + arg + "\"";
    }
    return line;
}

std::string target_command_line(const std::string &program, const std::vector<std::string> &args)
{
    // Only the arguments get quotes here; the program stands exactly as program_on_line spells it.
    std::string line = program_on_line(program);
    for (const std::string &arg : args) {
        line += " \"" + arg + "\"";
    }
    return line;
}

int run_command_as_written(const std::string &command)
{
    return exit_code_of(run_line_as_written(command));
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, without a failure; run_djpeg relies on this
    // when djpeg wrote no picture.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string &path)
{
    return fs::exists(path);
}

std::set<std::string> names_in(const std::string &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

uint32_t le32(const uint8_t *p)
{
    return tolvan_get_le32(p);
}

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(tolvan_get_le16(p));
}

BmpImage parse_bmp(const uint8_t *bytes, size_t size)
{
    BmpImage image;
    EXPECT_GE(size, 54u);
    // The expectation above does not stop the function, so this test must come before any header
    // read: the fixed fields end at byte 54.
    if (size < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        ADD_FAILURE() << "not a BMP image";
        return image;
    }
    image.off_bits = le32(bytes + 10);
    image.info_size = le32(bytes + 14);
    image.width = le32(bytes + 18);
    image.height = le32(bytes + 22);
    image.bits = le16(bytes + 28);
    image.stride = static_cast<uint32_t>(tolvan_bmp_stride(image.width, image.bits));
    size_t palette_at = 14 + image.info_size;
    if (image.bits == 8) {
        // A palette shorter than 256 entries stops where the pixels start. With info_size 40 and
        // off_bits 118, bytes 54 to 117 are copied, 64 in all, and the resize fills the rest of
        // the 1024 with zeros, so palettes of different lengths compare at one size.
        size_t palette_end = palette_at + 1024 <= image.off_bits ? palette_at + 1024 : image.off_bits;
        image.palette.assign(bytes + palette_at, bytes + palette_end);
        image.palette.resize(1024, 0);
    }
    size_t rows_size = static_cast<size_t>(image.stride) * image.height;
    EXPECT_LE(image.off_bits + rows_size, size) << "BMP rows run past its end";
    // The copy is guarded again because EXPECT_LE only records the failure; rows then stays empty
    // instead of being read past the end.
    if (image.off_bits + rows_size <= size) {
        image.rows.assign(bytes + image.off_bits, bytes + image.off_bits + rows_size);
    }
    return image;
}

DjpegRun run_djpeg(const std::string &jpeg, const std::string &switches)
{
    std::string out = scratch_dir() + "/djpeg.bmp";
    std::string errors = scratch_dir() + "/djpeg.stderr";
    // A picture left by an earlier run in the same test would otherwise pass for this run's output
    // when djpeg fails.
    std::remove(out.c_str());
    std::string command = "\"" + djpeg_path() + "\" -colors 256 -bmp " + switches + " -outfile \"" + out +
                          "\" \"" + jpeg + "\" 2>\"" + errors + "\"";
    DjpegRun run;
    run.status = run_command(command);
    std::vector<uint8_t> bytes = read_file(errors);
    // text_written first reduces the platform's line ends to '\n', so that on Windows the '\r' is
    // not doubled when "\r\n" is put in here.
    for (char c : text_written(std::string(bytes.begin(), bytes.end()))) {
        run.messages += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    run.picture = read_file(out);
    return run;
}

BmpImage djpeg_reference(const std::string &jpeg, unsigned scale_num)
{
    DjpegRun run = run_djpeg(jpeg, "-scale " + std::to_string(scale_num) + "/8");
    // djpeg exits with 2 when the library warned; the picture is written.
    EXPECT_TRUE(run.status == 0 || run.status == 2) << "djpeg of " << jpeg << ": " << run.messages;
    return parse_bmp(run.picture);
}

std::vector<uint8_t> cjpeg_of_picture(std::vector<uint8_t> picture, const std::string &name)
{
    // The picture is taken by value, so zeroing the fields leaves the caller's bytes alone. One
    // too short to hold the headers goes to cjpeg unchanged.
    if (picture.size() >= TOLVAN_BMP_HEADERS_SIZE) {
        tolvan_put_le32(&picture[TOLVAN_BMP_X_PELS_AT], 0);
        tolvan_put_le32(&picture[TOLVAN_BMP_Y_PELS_AT], 0);
    }
    std::string bmp = scratch_dir() + "/" + name + ".bmp";
    std::string jpeg = scratch_dir() + "/" + name + ".cjpeg.jpg";
    write_file(bmp, picture);
    std::string command = command_line(cjpeg_path(), {"-outfile", jpeg, bmp});
    EXPECT_EQ(run_command(command), 0) << command;
    return read_file(jpeg);
}
