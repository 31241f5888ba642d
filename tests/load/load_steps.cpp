// Steps the load suites share.
#include "load_steps.h"

#include <gtest/gtest.h>

#include "support/library_fixtures.h"

// Carries a file path through the module's load call and reads the resulting host variable as a
// bitmap, while a separate library decode supplies the colour count that bounds the palette
// comparison.
uint8_t load_file(const std::string &path, HostVar *picture, uint32_t max_width,
                  uint32_t max_height)
{
    HostVar name = name_variable(path);
    return call_load(built_module(), &name, picture, max_width, max_height);
}

const uint8_t *picture_bytes(const HostVar &picture)
{
    return static_cast<const uint8_t *>(picture.data);
}

BmpImage picture_image(const HostVar &picture)
{
    return parse_bmp(picture_bytes(picture), picture.length);
}

size_t quantized_colours(const std::string &path, unsigned scale_num)
{
    QuantizedDecode library = quantized_decode(path, scale_num);
    EXPECT_TRUE(library.ok) << library.message;
    // A failed decode gives 0, which expect_palette_matches then rejects, so no palette passes
    // unchecked.
    return library.ok ? library.colormap[0].size() : 0;
}

void expect_palette_matches(const BmpImage &got, const BmpImage &want, size_t colours)
{
    ASSERT_EQ(got.palette.size(), 1024u);
    ASSERT_EQ(want.palette.size(), 1024u);
    ASSERT_GT(colours, 0u);
    ASSERT_LE(colours, 256u);
    for (size_t i = 0; i < 256; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            uint8_t byte = got.palette[4 * i + b];
            // With 200 colours, bytes 0 to 799 must equal djpeg's and bytes 800 to 1023 must be
            // zero.
            uint8_t expected = i < colours ? want.palette[4 * i + b] : 0;
            ASSERT_EQ(byte, expected) << "palette entry " << i << " of " << colours << " colours, byte " << b;
        }
    }
}
