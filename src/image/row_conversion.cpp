// Row conversion for saving. It runs once for every pixel the encoder is
// given, so it moves several pixels at a time where the processor allows:
// palette rows four pixels as three 32-bit words (little-endian word
// order), 24-bit rows five pixels in one SSE2 register. The last pixels of
// a row, and every pixel elsewhere, go byte by byte.
#include "image/row_conversion.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void colour_lookup_from_palette(const uint8_t *palette, ColourLookup *lookup)
{
    const uint8_t *entry = palette;
    for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i, entry += 4) {
        uint32_t colour = read_le32(entry);
        lookup->red[i] = static_cast<uint8_t>(colour >> 16);
        lookup->green[i] = static_cast<uint8_t>(colour >> 8);
        lookup->blue[i] = static_cast<uint8_t>(colour);
        // The same colour as the bytes red, green, blue, 0 in memory order.
        const uint8_t bytes[4] = {lookup->red[i], lookup->green[i], lookup->blue[i], 0};
        std::memcpy(&lookup->rgb_words[i], bytes, 4);
    }
}

namespace {

constexpr bool LITTLE_ENDIAN_WORDS =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    true;
#else
    false;
#endif

void store_word(uint8_t *p, uint32_t word)
{
    std::memcpy(p, &word, 4);
}

} // namespace

void convert_palette_row(const ColourLookup *lookup, const uint8_t *source, uint32_t width, uint8_t *rgb)
{
    uint32_t x = 0;
    if constexpr (LITTLE_ENDIAN_WORDS) {
        // Each colour word holds red, green, blue, 0; four of them make
        // twelve bytes when shifted together.
        const uint32_t *words = lookup->rgb_words;
        for (; x + 4 <= width; x += 4, rgb += 12) {
            uint32_t p0 = words[source[x]], p1 = words[source[x + 1]];
            uint32_t p2 = words[source[x + 2]], p3 = words[source[x + 3]];
            store_word(rgb, p0 | p1 << 24);
            store_word(rgb + 4, p1 >> 8 | p2 << 16);
            store_word(rgb + 8, p2 >> 16 | p3 << 8);
        }
    }
    for (; x < width; ++x, rgb += 3) {
        uint8_t p = source[x];
        rgb[0] = lookup->red[p];
        rgb[1] = lookup->green[p];
        rgb[2] = lookup->blue[p];
    }
}

void convert_bgr_row(const uint8_t *source, uint32_t width, uint8_t *rgb)
{
    uint64_t bytes = static_cast<uint64_t>(width) * 3;
    uint64_t done = 0;
#if defined(__SSE2__)
    // Sixteen bytes hold five pixels and one byte more. Green stays; the
    // register shifted down two bytes brings each red to its pixel's first
    // byte, shifted up two bytes each blue to its last. The sixteenth byte
    // stored is overwritten by the next five pixels, so the loop stops
    // while sixteen bytes are left in the row.
    const __m128i keep_green = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i red_first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    const __m128i blue_last = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    for (; done + 16 <= bytes; done += 15) {
        __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + done));
        __m128i red = _mm_and_si128(_mm_srli_si128(bgr, 2), red_first);
        __m128i blue = _mm_and_si128(_mm_slli_si128(bgr, 2), blue_last);
        __m128i out = _mm_or_si128(_mm_and_si128(bgr, keep_green), _mm_or_si128(red, blue));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rgb + done), out);
    }
#endif
    for (; done < bytes; done += 3) {
        rgb[done] = source[done + 2];
        rgb[done + 1] = source[done + 1];
        rgb[done + 2] = source[done];
    }
}
