// The reference the tests compare against: the library's own cjpeg and
// djpeg and its sample images, plus file and BMP helpers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

std::string cjpeg_path();
std::string djpeg_path();
std::string sample_path(const std::string &file);  // e.g. "testimg.jpg"

// The calling test's own folder for files, emptied when the test first
// asks for it and left afterwards for a look at what failed.
std::string scratch_dir();

// Runs a shell command line (cmd on Windows); returns its exit code, or -1
// when it did not exit normally.
int run_command(const std::string &command);

// The command line that runs program with args, each in double quotes so
// the shell hands it over as one argument.
std::string command_line(const std::string &program, const std::vector<std::string> &args);

// The same with program spelled by program_on_line, so that it runs
// wherever it stands on the line; such lines are run by
// run_command_as_written.
std::string target_command_line(const std::string &program, const std::vector<std::string> &args);

// Runs a shell command line as written (run_line_as_written); returns its
// exit code, or -1 when it did not exit normally.
int run_command_as_written(const std::string &command);

std::vector<uint8_t> read_file(const std::string &path);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
bool file_exists(const std::string &path);
// The names of what a folder holds, without the folder.
std::set<std::string> names_in(const std::string &folder);

// A picture in the layout of an uncompressed BMP: what tests compare.
struct BmpImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t off_bits = 0;
    uint32_t info_size = 0;
    std::vector<uint8_t> palette;  // 1024 bytes for 8-bit pictures
    std::vector<uint8_t> rows;     // stored rows, bottom-up, stride each
    uint32_t stride = 0;
};

// Parses a BMP file image (bottom-up, uncompressed, 8 or 24 bits); fails
// the calling test on anything else.
BmpImage parse_bmp(const uint8_t *bytes, size_t size);
inline BmpImage parse_bmp(const std::vector<uint8_t> &bytes)
{
    return parse_bmp(bytes.data(), bytes.size());
}

// What djpeg -colors 256 -bmp, with switches before the input, made of a
// JPEG file.
struct DjpegRun {
    int status = -1;               // 0; 1 after a fatal error; 2 after warnings
    std::string messages;          // its standard error, each line ended "\r\n" as the module's are
    std::vector<uint8_t> picture;  // the BMP file it wrote; empty when it wrote none
};
DjpegRun run_djpeg(const std::string &jpeg, const std::string &switches = "");

// Decodes jpeg with djpeg -colors 256 -bmp -scale n/8; fails the calling
// test unless djpeg wrote the picture (warnings allowed).
BmpImage djpeg_reference(const std::string &jpeg, unsigned scale_num = 8);

// The JPEG cjpeg writes, with its default settings, from picture (a BMP
// file image) with its resolution fields zeroed: cjpeg carries a BMP's
// resolution into the JFIF marker, JpegSave writes the library's default
// density, so this is the file JpegSave makes of picture. The BMP cjpeg
// read is left as name.bmp in the scratch folder.
std::vector<uint8_t> cjpeg_of_picture(std::vector<uint8_t> picture, const std::string &name);

uint32_t le32(const uint8_t *p);
uint16_t le16(const uint8_t *p);
