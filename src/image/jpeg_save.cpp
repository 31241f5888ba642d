// Encoding a host picture as a baseline JPEG with the library's defaults.
// Rows go to the encoder top first; palette pictures are looked up, and
// 24-bit rows turned from blue-green-red into red-green-blue, one row at a
// time in a small buffer, so the host's picture is only read.
#include "image/jpeg_save.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/message_bridge.h"
#include "image/jpeg_library.h"

namespace {

// The library refuses wider pictures, so no row buffer needs more pixels.
constexpr uint32_t LIBRARY_MAX_WIDTH = JPEG_MAX_DIMENSION;

void fill_colour_lookup(SavePlan *plan)
{
    const uint8_t *entry = plan->bitmap.palette;
    for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i, entry += 4) {
        uint32_t colour = read_le32(entry);
        plan->red[i] = static_cast<uint8_t>(colour >> 16);
        plan->green[i] = static_cast<uint8_t>(colour >> 8);
        plan->blue[i] = static_cast<uint8_t>(colour);
        // The same colour as the bytes red, green, blue, 0 in memory order.
        const uint8_t bytes[4] = {plan->red[i], plan->green[i], plan->blue[i], 0};
        std::memcpy(&plan->rgb_words[i], bytes, 4);
    }
}

// The row conversion runs once for every pixel the encoder is given, so it
// moves several pixels at a time where the processor allows: palette rows
// four pixels as three 32-bit words (little-endian word order), 24-bit
// rows five pixels in one SSE2 register. The last pixels of a row, and
// every pixel elsewhere, go byte by byte.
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

void convert_palette_row(const SavePlan *plan, const uint8_t *source, uint32_t width, uint8_t *rgb)
{
    uint32_t x = 0;
    if constexpr (LITTLE_ENDIAN_WORDS) {
        // Each colour word holds red, green, blue, 0; four of them make
        // twelve bytes when shifted together.
        const uint32_t *words = plan->rgb_words;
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
        rgb[0] = plan->red[p];
        rgb[1] = plan->green[p];
        rgb[2] = plan->blue[p];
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

void convert_row(const SavePlan *plan, const uint8_t *source, uint8_t *rgb)
{
    uint32_t width = plan->bitmap.width;
    if (plan->bitmap.bits_per_pixel == 8) {
        convert_palette_row(plan, source, width, rgb);
    } else {
        convert_bgr_row(source, width, rgb);
    }
}

} // namespace

uint8_t prepare_save(const HostVar *picture, SavePlan *plan)
{
    if (accept_bitmap(picture, &plan->bitmap) != BitmapVerdict::accepted) {
        return TOLVAN_ERR_LIBRARY;
    }
    if (plan->bitmap.bits_per_pixel == 8) {
        fill_colour_lookup(plan);
    }
    uint32_t pixels = plan->bitmap.width < LIBRARY_MAX_WIDTH ? plan->bitmap.width : LIBRARY_MAX_WIDTH;
    plan->row_buffer = nullptr;
    if (pixels > 0) {
        plan->row_buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(pixels) * 3));
        if (plan->row_buffer == nullptr) {
            return TOLVAN_ERR_MEMORY;
        }
    }
    return TOLVAN_OK;
}

void release_save_plan(SavePlan *plan)
{
    std::free(plan->row_buffer);
    plan->row_buffer = nullptr;
}

uint8_t save_picture(FILE *file, const HostServices *host, const SavePlan *plan)
{
    jpeg_compress_struct cinfo;
    LibraryErrorRecord errors;

    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = message_bridge_install(&errors, host);
    if (setjmp(errors.recovery) != 0) {
        jpeg_destroy_compress(&cinfo);
        return TOLVAN_ERR_FILE;
    }

    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = plan->bitmap.width;
    cinfo.image_height = plan->bitmap.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);

    const AcceptedBitmap &bitmap = plan->bitmap;
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t *source = bitmap_row(bitmap.block, bitmap.off_bits, bitmap.stride,
                                           bitmap.height, cinfo.next_scanline);
        convert_row(plan, source, plan->row_buffer);
        JSAMPROW row = plan->row_buffer;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return TOLVAN_OK;
}
