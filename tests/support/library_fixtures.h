// JPEGs the reference tools cannot make (CMYK, YCCK, two components),
// written with the library itself, and a bare decode with the module's
// decoder settings: the reference for pictures djpeg will not write as BMP,
// and a way to look at a JPEG's header without decoding it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How write_library_jpeg stores the pixels it is given.
enum class StoredColours {
    cmyk_plain,        // 4 components as given, no Adobe marker
    cmyk_adobe,        // 4 components as given, with an Adobe marker
    ycck_adobe,        // 4 components given as CMYK, stored as YCCK
    two_components,    // 2 components, no colour space
};

// Compresses width x height pixels (interleaved, 4 or 2 bytes each as the
// kind says) into path with the library's defaults otherwise. Fails the
// calling test when the library fails.
void write_library_jpeg(const std::string &path, uint32_t width, uint32_t height,
                        const std::vector<uint8_t> &pixels, StoredColours kind);

// What the library gives for a file decoded with quantize_colors and 256
// colours at scale n/8, all else left as jpeg_read_header set it.
struct QuantizedDecode {
    bool ok = false;
    std::string message;                         // the fatal error's text, if any
    long warnings = 0;                           // warnings the library raised
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;                          // out_color_components
    bool saw_adobe_marker = false;
    std::vector<std::vector<uint8_t>> colormap;  // one row per component
    std::vector<uint8_t> rows;                   // palette indices, top row first
};

QuantizedDecode quantized_decode(const std::string &path, unsigned scale_num = 8);
