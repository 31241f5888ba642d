// Runs cjpeg and djpeg for the save suite and reads what they give.
#include "save_reference.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "support/reference.h"

// Brings a JPEG, decoded by running djpeg, and an 8-bit BMP block to the same top-row-first RGB
// form. Output too malformed or short to use adds a non-fatal test failure and comes back as a 0 x
// 0 picture.
RgbPixels djpeg_rgb(const std::string &path)
{
    std::string ppm = path + ".ppm";
    std::string command = "\"" + djpeg_path() + "\" -pnm -outfile \"" + ppm + "\" \"" + path + "\"";
    RgbPixels pixels;
    EXPECT_EQ(run_command(command), 0) << command;
    std::vector<uint8_t> bytes = read_file(ppm);
    // djpeg writes "P6\n<width> <height>\n255\n" and then the pixels.
    unsigned width = 0, height = 0, maximum = 0;
    int header = 0;
    // The file's bytes carry no terminator, which sscanf needs; 32 bytes are enough for the
    // longest header accepted.
    std::string text(reinterpret_cast<const char *>(bytes.data()), std::min<size_t>(bytes.size(), 32));
    // %n stores the characters consumed and is not counted in the result, hence 3.
    if (std::sscanf(text.c_str(), "P6 %u %u %u%n", &width, &height, &maximum, &header) != 3 ||
        maximum != 255) {
        ADD_FAILURE() << "djpeg did not write a full-colour PPM for " << path;
        return pixels;
    }
    // For "P6\n8 8\n255\n" header is 10, and the one newline after 255 puts the pixels at 11.
    size_t start = static_cast<size_t>(header) + 1;
    size_t size = size_t(width) * height * 3;
    EXPECT_EQ(bytes.size(), start + size) << "PPM from " << path;
    // EXPECT_EQ does not stop the function, so this keeps the copy inside bytes.
    if (bytes.size() < start + size) {
        return pixels;
    }
    pixels.width = width;
    pixels.height = height;
    pixels.rgb.assign(bytes.data() + start, bytes.data() + start + size);
    return pixels;
}

RgbPixels palette_picture_rgb(const uint8_t *block, size_t size)
{
    BmpImage image = parse_bmp(block, size);
    RgbPixels pixels;
    if (image.bits != 8 || image.rows.size() != size_t(image.stride) * image.height) {
        ADD_FAILURE() << "not an 8-bit picture";
        return pixels;
    }
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.rgb.resize(size_t(image.width) * image.height * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Rows are stored bottom first: at height 3, y 0 reads stored row 2.
        const uint8_t *row = &image.rows[size_t(image.height - 1 - y) * image.stride];
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t *entry = &image.palette[size_t(row[x]) * 4];
            uint8_t *out = &pixels.rgb[(size_t(y) * image.width + x) * 3];
            // Palette entries hold blue, green, red, so the order is reversed.
            out[0] = entry[2];
            out[1] = entry[1];
            out[2] = entry[0];
        }
    }
    return pixels;
}
