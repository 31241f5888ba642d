/* tolvan_host_image.h: the host kit's pictures as users want them.
 *
 * Reading a JPEG file's frame size without decoding it (so a host can
 * choose its limits), the size JpegLoad will give, pictures as RGB rows,
 * fitting a box, area-averaging resampling and cropping, the EXIF
 * orientation that turns a picture upright, the embedded ICC colour
 * profile, and exact-fit thumbnails. Plain C over stdio: no platform
 * code. It builds on tolvan_host_core.h, which it includes.
 *
 * C99, also valid C++; only the C library.
 *
 * One file of the program defines the implementation macros of this
 * header and of the core before including it, and gets their code:
 *
 *     #define TOLVAN_HOST_CORE_IMPLEMENTATION
 *     #define TOLVAN_HOST_IMAGE_IMPLEMENTATION
 *     #include "tolvan_host_image.h"
 *
 * A library that embeds it defines TOLVAN_HOST_IMAGE_STATIC instead,
 * before including any kit header: the functions of this header and of
 * the core it needs are then static to that one file.
 * TOLVAN_HOST_IMAGE_DEF, which every declaration and definition carries,
 * may also be defined beforehand.
 *
 * A thumbnail of at most 160 x 120, upright:
 *
 *     HostVar thumb = {NULL, 0};
 *     uint8_t rc = tolvan_thumbnail(&module, tolvan_heap_host(), "photo.jpg", &thumb, 160, 120, 0, NULL);
 *     ... tolvan_picture_rgb_row(&thumb, 0, rgb, 3) ...
 */
#if defined(TOLVAN_HOST_IMAGE_STATIC) && !defined(TOLVAN_HOST_IMAGE_IMPLEMENTATION)
#define TOLVAN_HOST_IMAGE_IMPLEMENTATION
#endif
#if defined(TOLVAN_HOST_IMAGE_STATIC) && !defined(TOLVAN_HOST_CORE_STATIC)
#define TOLVAN_HOST_CORE_STATIC
#endif

#ifndef TOLVAN_HOST_IMAGE_H
#define TOLVAN_HOST_IMAGE_H

#include "tolvan_host_core.h"

#include <stddef.h>
#include <stdint.h>

/* The linkage of every function of this header: extern, or static to the
 * including file under TOLVAN_HOST_IMAGE_STATIC (marked unused, since a file
 * that embeds the kit calls only some of it and warnings may be errors). */
#ifndef TOLVAN_HOST_IMAGE_DEF
#ifdef TOLVAN_HOST_IMAGE_STATIC
#if defined(__GNUC__) || defined(__clang__)
#define TOLVAN_HOST_IMAGE_DEF static __attribute__((unused))
#else
#define TOLVAN_HOST_IMAGE_DEF static
#endif
#else
#define TOLVAN_HOST_IMAGE_DEF extern
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * A JPEG file's frame, without decoding
 * ---------------------------------------------------------------------- */

typedef struct TolvanJpegFrame {
    uint32_t width;      /* from the frame header (SOFn) */
    uint32_t height;
    uint32_t components;
    uint32_t precision;  /* bits per sample; the module decodes 8 */
    uint32_t marker;     /* the frame header's marker, 0xC0 to 0xCF */
    int progressive;     /* SOF2, SOF6, SOF10, SOF14 */
    /* The block size B the first scan header gives: 8 for every ordinary
     * JPEG; another B (1 to 16) for files made with another block size,
     * whose fit then scales by n/B; 0 when no scan header was read. */
    uint32_t block_size;
} TolvanJpegFrame;

/* Reads the first frame header, and the first scan header after it, of a
 * JPEG in memory or in the file at path, trusting only the segment
 * lengths. Returns 1, or 0 (frame zeroed) when the data does not start
 * like a JPEG, has no frame header before its first scan, or records a
 * width or height of 0. */
TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_frame_parse(const void *data, size_t size, TolvanJpegFrame *frame);
TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_frame_read(const char *path, TolvanJpegFrame *frame);

/* ------------------------------------------------------------------------
 * Pictures as RGB rows
 * ---------------------------------------------------------------------- */

/* Row r (counted from the top) of an 8-bit or 24-bit picture as width
 * pixels of red, green, blue (channels 3) or red, green, blue, 255
 * (channels 4) in out: palette indexes looked up, BMP's blue-green-red
 * order turned round. Returns 1, or 0 when channels is neither, the
 * picture is neither kind, r is past its height, or the row or the
 * palette does not lie inside the block (out untouched). */
TOLVAN_HOST_IMAGE_DEF int tolvan_picture_rgb_row(const HostVar *picture, uint32_t r, uint8_t *out, unsigned channels);
/* Every row of the picture, top-down, row_bytes apart (0 means width x
 * channels). Returns 1, or 0 as above (out may then hold earlier rows). */
TOLVAN_HOST_IMAGE_DEF int tolvan_picture_rgb_rows(const HostVar *picture, uint8_t *out, size_t row_bytes, unsigned channels);

/* ------------------------------------------------------------------------
 * The size JpegLoad will give
 * ---------------------------------------------------------------------- */

typedef struct TolvanLoadSize {
    uint32_t width;       /* the picture JpegLoad hands over */
    uint32_t height;
    uint32_t scale_num;   /* it is the frame's size scaled by scale_num / scale_denom, */
    uint32_t scale_denom; /* rounded up; scale_denom is the file's block size B */
} TolvanLoadSize;

/* The size JpegLoad gives for a file with this frame (tolvan_jpeg_frame_read)
 * and these limits, worked out as the module's fit does it: with both
 * limits 0 the frame's own size; otherwise the largest n/B, n from 16 down
 * to 1, whose size ceil(width x n / B) by ceil(height x n / B) is within
 * both limits (0: no limit that way) and whose 8-bit picture fits the
 * BMP's 32-bit sizes, else 1/B. A second implementation of the module's
 * rule; the tests hold the two to the same answer. Returns 1, or 0 when
 * the frame's block size is not known (0) or its size is 0. */
TOLVAN_HOST_IMAGE_DEF int tolvan_load_size(const TolvanJpegFrame *frame, uint32_t max_width, uint32_t max_height, TolvanLoadSize *size);

/* ------------------------------------------------------------------------
 * Fitting a box, resampling and cropping
 * ---------------------------------------------------------------------- */

/* The largest size with the aspect ratio of width x height within
 * box_width x box_height: one side equal to the box's, the other rounded
 * to the nearest whole pixel (an exact half up; at least 1, at most
 * UINT32_MAX), exact for every 32-bit size. A box side of 0 sets no limit
 * that way; with both 0 the size is kept. Enlarges a picture smaller than
 * the box. */
TOLVAN_HOST_IMAGE_DEF void tolvan_fit_within(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
                                       uint32_t *fit_width, uint32_t *fit_height);

/* The smallest size with the aspect ratio of width x height that covers
 * box_width x box_height: one side equal to the box's, the other rounded
 * to the nearest whole pixel but never below the box's. With a box side of
 * 0 there is nothing to cover that way: the same as tolvan_fit_within. */
TOLVAN_HOST_IMAGE_DEF void tolvan_fit_covering(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
                                         uint32_t *cover_width, uint32_t *cover_height);

/* A new 24-bit picture of width x height (each at least 1) resampled from
 * an 8-bit or 24-bit one with an area-averaging (box) filter: each new
 * pixel is the mean of the old pixels under it, weighted by how much of
 * each it covers, worked out exactly in integers and rounded to nearest.
 * It both reduces and enlarges. The block comes from allocate; scratch
 * memory from malloc. Returns 1, or 0 when the picture cannot be read,
 * a size is 0, the new picture would not fit the BMP's 32-bit sizes or
 * its scratch this machine's size_t (both found before any memory is
 * taken), or memory ran out; out is changed only on success (its old
 * content is not released). */
TOLVAN_HOST_IMAGE_DEF int tolvan_picture_resample(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t width,
                                            uint32_t height);

/* A new picture of the same kind (8-bit keeps its palette): the width x
 * height part of an 8-bit or 24-bit picture whose top-left corner is at
 * (left, top), counted from the top. Returns 1, or 0 when the part is
 * empty or does not lie inside the picture, the picture cannot be read, or
 * memory ran out; out is changed only on success (its old content is not
 * released). */
TOLVAN_HOST_IMAGE_DEF int tolvan_picture_crop(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t left,
                                        uint32_t top, uint32_t width, uint32_t height);

/* ------------------------------------------------------------------------
 * EXIF orientation
 * ---------------------------------------------------------------------- */

/* The orientation tag (0x0112) of the first APP1 "Exif" segment before the
 * first scan of a JPEG in memory or in the file at path, in either TIFF
 * byte order: 1 upright, 2 mirrored left to right, 3 turned 180 degrees,
 * 4 mirrored top to bottom, 5 mirrored along the top-left to bottom-right
 * diagonal, 6 to be turned 90 degrees clockwise, 7 mirrored along the
 * other diagonal, 8 to be turned 90 degrees anticlockwise. 0 when the file
 * has no such tag, or a value outside 1 to 8. Every offset in the segment
 * is checked against its length: a damaged segment gives 0, never a read
 * outside it. */
TOLVAN_HOST_IMAGE_DEF unsigned tolvan_jpeg_orientation_parse(const void *data, size_t size);
TOLVAN_HOST_IMAGE_DEF unsigned tolvan_jpeg_orientation_read(const char *path);

/* The size of a width x height picture once turned upright by orientation
 * (5 to 8 swap the sides). */
TOLVAN_HOST_IMAGE_DEF void tolvan_oriented_size(uint32_t width, uint32_t height, unsigned orientation, uint32_t *oriented_width,
                                          uint32_t *oriented_height);

/* A new picture: an 8-bit or 24-bit picture turned and mirrored upright as
 * EXIF orientation 1 to 8 asks (0 and 1 copy it); an 8-bit picture keeps
 * its palette, and the densities follow the sides. The block comes from
 * allocate. Returns 1, or 0 when orientation is above 8, the picture
 * cannot be read, or memory ran out; out is changed only on success (its
 * old content is not released). */
TOLVAN_HOST_IMAGE_DEF int tolvan_picture_orient(HostVar *out, HostAllocateFn allocate, const HostVar *picture, unsigned orientation);

/* ------------------------------------------------------------------------
 * The embedded ICC colour profile
 * ---------------------------------------------------------------------- */

/* The ICC profile of a JPEG in memory or in the file at path: the APP2
 * "ICC_PROFILE" segments before the first scan, each holding one chunk
 * with its sequence number (1 to N) and N, put together in sequence order
 * whatever order the file has them in, as a new block from allocate in
 * *profile (its old content is not released). Returns 1; 0 when there is
 * no profile or it is incomplete or damaged (a chunk missing, twice, or
 * numbered outside 1 to N, chunks that disagree on N, a segment cut
 * short): every length is checked, nothing is read outside the data;
 * -1 when memory ran out. profile is changed only when 1 is returned. The
 * profile's own content is not checked: that is for the colour library
 * that reads it. */
TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_icc_parse(const void *data, size_t size, HostAllocateFn allocate, HostVar *profile);
TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_icc_read(const char *path, HostAllocateFn allocate, HostVar *profile);

/* ------------------------------------------------------------------------
 * Exact-fit thumbnails
 * ---------------------------------------------------------------------- */

/* What tolvan_thumbnail found and did. */
typedef struct TolvanThumbInfo {
    TolvanJpegFrame frame;  /* the file's frame (zeroed when it could not be read) */
    unsigned orientation;   /* the EXIF orientation applied, 1 to 8; 1 when none */
    TolvanLoadSize loaded;  /* the picture JpegLoad gave, before resampling */
    uint32_t width;         /* the thumbnail, upright */
    uint32_t height;
} TolvanThumbInfo;

/* Flags of tolvan_thumbnail. */
#define TOLVAN_THUMB_IGNORE_ORIENTATION 1u /* leave the picture as stored */
#define TOLVAN_THUMB_CROP 2u   /* fill the box exactly, cutting the centre out */
#define TOLVAN_THUMB_FINEST 4u /* average TOLVAN_THUMB_FINEST_OVERSAMPLE: closest, slowest */
#define TOLVAN_THUMB_FAST 8u   /* average the smallest n/B picture still at least the thumbnail */
#define TOLVAN_THUMB_NO_ENLARGE 16u /* a picture smaller than the box keeps its own size */

/* The thumbnail averages the smallest n/B picture that is at least this
 * many times its size on each side: each thumbnail pixel then averages at
 * least that many squared dithered pixels, which brings the 256-colour
 * picture's local mean closer to the photo's own. Measured on photos
 * (docs/thumb-bench.md), 2 gains 0.4 dB after JPEG over 1; 3 gains 2.4
 * dB more before JPEG, within 2 dB of Pillow's, for about 15% more
 * processor time than 2 (about Pillow's own); 4 gains 0.5 dB more for
 * about 7% more time, and 8 only 0.7 dB more again. No softer or wider
 * filter than the box comes near: most of the palette's error left in the
 * thumbnail is regional, not the dither's fine pattern. */
#define TOLVAN_THUMB_OVERSAMPLE 3u
#define TOLVAN_THUMB_FINEST_OVERSAMPLE 4u

/* The thumbnail of the JPEG file name: a 24-bit picture that fits
 * box_width x box_height exactly (tolvan_fit_within of the upright
 * picture: one side equal to the box), turned upright by the file's EXIF
 * orientation (unless flags has TOLVAN_THUMB_IGNORE_ORIENTATION). With
 * TOLVAN_THUMB_CROP and both box sides set it fills the box: the picture
 * is reduced to cover the box (tolvan_fit_covering) and its centre cut
 * out. With TOLVAN_THUMB_NO_ENLARGE a picture whose fit (or covering size)
 * would be larger than itself keeps its own size instead, and a crop is
 * then no larger than the picture (a file without a frame the kit can
 * read is loaded at 1:1 to learn it). The file is loaded by JpegLoad at
 * the smallest n/B whose picture is at least TOLVAN_THUMB_OVERSAMPLE times
 * the size to reduce to on each side (in the stored orientation;
 * TOLVAN_THUMB_FAST: once that size; TOLVAN_THUMB_FINEST:
 * TOLVAN_THUMB_FINEST_OVERSAMPLE times), else at the largest, 16/B, so the
 * library does most of the reducing, then resampled with the box filter
 * of tolvan_picture_resample. The thumbnail's colours are those of the
 * module's 256-colour picture, as stored in the file (no colour profile is
 * applied: tolvan_jpeg_icc_read gives the profile to a host that
 * converts, through tolvan_thumbnail_converted). Blocks come from host's
 * allocate; the
 * loaded picture goes back through its release. On success the variable's
 * old content (length not 0) is released through host and thumb holds the
 * new picture. Returns 0, JpegLoad's code, TOLVAN_HOST_NAME_TOO_LONG,
 * TOLVAN_HOST_NO_MODULE or TOLVAN_HOST_NO_MEMORY; on failure thumb is left
 * as it was. info (may be null) says what was found and done. */
TOLVAN_HOST_IMAGE_DEF uint8_t tolvan_thumbnail(const TolvanModule *module, const HostServices *host, const char *name, HostVar *thumb,
                                         uint32_t box_width, uint32_t box_height, unsigned flags, TolvanThumbInfo *info);

/* A host's colour conversion: turns count colours, each 3 bytes blue,
 * green, red, in place; context is the host's own. */
typedef void (*TolvanConvertColoursFn)(void *context, uint8_t *bgr, uint32_t count);

/* tolvan_thumbnail with the colours of JpegLoad's picture converted by
 * convert (null: left as stored) before they are averaged: the 256
 * entries of its palette, so a conversion into the colours the thumbnail
 * is shown in (from an embedded profile into sRGB) costs 256 colours, not
 * a pixel each, and the average is taken in the space it is shown in. The
 * dithered picture mixes distant colours, and a conversion that is not a
 * straight line (a wide gamut's other tone curve) would move the mean of
 * a mix away from the mix of the converted colours. */
TOLVAN_HOST_IMAGE_DEF uint8_t tolvan_thumbnail_converted(const TolvanModule *module, const HostServices *host,
                                                         const char *name, HostVar *thumb, uint32_t box_width,
                                                         uint32_t box_height, unsigned flags,
                                                         TolvanConvertColoursFn convert, void *context,
                                                         TolvanThumbInfo *info);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_HOST_IMAGE_H */

/* ======================================================================== */

#ifdef TOLVAN_HOST_IMAGE_IMPLEMENTATION
#ifndef TOLVAN_HOST_IMAGE_IMPLEMENTED
#define TOLVAN_HOST_IMAGE_IMPLEMENTED

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* -- the frame reader ------------------------------------------------------ */

/* Bytes from memory or from a file, one at a time; -1 at the end. */
typedef struct TolvanHostBytes {
    const uint8_t *data;
    size_t size;
    size_t at;
    FILE *file;
} TolvanHostBytes;

/* The bytes of size bytes at data (none when data is null). */
static TolvanHostBytes tolvan_host_bytes_in_memory(const void *data, size_t size)
{
    TolvanHostBytes in;
    in.data = (const uint8_t *)data;
    in.size = data != NULL ? size : 0;
    in.at = 0;
    in.file = NULL;
    return in;
}

/* The bytes of the file path names, opened for reading: 0 if it cannot be
 * opened, else 1, and the caller closes in->file. */
static int tolvan_host_bytes_of_file(TolvanHostBytes *in, const char *path)
{
    *in = tolvan_host_bytes_in_memory(NULL, 0);
    in->file = fopen(path, "rb");
    return in->file != NULL;
}

static int tolvan_host_byte(TolvanHostBytes *in)
{
    if (in->file != NULL) {
        int c = fgetc(in->file);
        return c == EOF ? -1 : c;
    }
    if (in->at >= in->size) {
        return -1;
    }
    return in->data[in->at++];
}

static long tolvan_host_word(TolvanHostBytes *in)
{
    int high = tolvan_host_byte(in);
    int low = tolvan_host_byte(in);
    if (high < 0 || low < 0) {
        return -1;
    }
    return (long)high << 8 | (long)low;
}

static int tolvan_host_skip(TolvanHostBytes *in, long count)
{
    for (; count > 0; --count) {
        if (tolvan_host_byte(in) < 0) {
            return 0;
        }
    }
    return 1;
}

/* The next marker segment of a JPEG stream after its SOI: its marker, and
 * in *length the length of its body (after the two length bytes), which is
 * still to be read. Markers without a body (TEM, RSTn) are passed over;
 * -1 at the end of the headers (SOS, EOI), a repeated SOI, a stray byte or
 * a length below 2. */
static int tolvan_host_next_segment(TolvanHostBytes *in, long *length)
{
    for (;;) {
        int marker = tolvan_host_byte(in);
        if (marker != 0xFF) {
            return -1;
        }
        while (marker == 0xFF) {
            marker = tolvan_host_byte(in);
        }
        if (marker < 0 || marker == 0xD9 || marker == 0xDA || marker == 0xD8 || marker == 0x00) {
            return -1;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;
        }
        *length = tolvan_host_word(in);
        if (*length < 2) {
            return -1;
        }
        *length -= 2;
        return marker;
    }
}

static int tolvan_host_is_frame(int marker)
{
    /* SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range. */
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/* The block size the library derives from the first scan's end of band:
 * k x k blocks end at index k*k - 1. */
static uint32_t tolvan_host_block_size(const TolvanJpegFrame *frame, int scan_components, int end_of_band)
{
    uint32_t k;
    if (frame->marker == 0xC0u || (frame->progressive && scan_components != 0)) {
        return 8u;
    }
    for (k = 1; k <= 16u; ++k) {
        if ((uint32_t)end_of_band == k * k - 1u) {
            return k;
        }
    }
    return 0u;
}

static int tolvan_host_walk(TolvanHostBytes *in, TolvanJpegFrame *frame)
{
    int have_frame = 0;
    if (tolvan_host_byte(in) != 0xFF || tolvan_host_byte(in) != 0xD8) {
        return 0;
    }
    for (;;) {
        long length;
        int marker = tolvan_host_byte(in);
        if (marker != 0xFF) {
            return have_frame; /* not at a marker: damage is the decoder's business */
        }
        while (marker == 0xFF) {
            marker = tolvan_host_byte(in); /* fill bytes */
        }
        if (marker < 0 || marker == 0xD9 || marker == 0xD8 || marker == 0x00) {
            return have_frame;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; /* TEM and RSTn have no length */
        }
        length = tolvan_host_word(in);
        if (length < 2) {
            return have_frame;
        }
        if (marker == 0xDA) {
            int components, end_of_band;
            if (!have_frame) {
                return 0;
            }
            components = tolvan_host_byte(in);
            if (components < 0 || !tolvan_host_skip(in, 2L * components + 1) ||
                (end_of_band = tolvan_host_byte(in)) < 0) {
                return 1; /* a cut scan header: block size not known */
            }
            frame->block_size = tolvan_host_block_size(frame, components, end_of_band);
            return 1;
        }
        if (tolvan_host_is_frame(marker) && !have_frame) {
            long precision = tolvan_host_byte(in);
            long height = tolvan_host_word(in);
            long width = tolvan_host_word(in);
            long components = tolvan_host_byte(in);
            if (precision < 0 || height <= 0 || width <= 0 || components < 0 || length < 8) {
                return 0;
            }
            frame->precision = (uint32_t)precision;
            frame->height = (uint32_t)height;
            frame->width = (uint32_t)width;
            frame->components = (uint32_t)components;
            frame->marker = (uint32_t)marker;
            frame->progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            have_frame = 1;
            if (!tolvan_host_skip(in, length - 8)) {
                return 1;
            }
            continue;
        }
        if (!tolvan_host_skip(in, length - 2)) {
            return have_frame;
        }
    }
}

static int tolvan_host_frame(TolvanHostBytes *in, TolvanJpegFrame *frame)
{
    memset(frame, 0, sizeof *frame);
    if (!tolvan_host_walk(in, frame)) {
        memset(frame, 0, sizeof *frame);
        return 0;
    }
    return 1;
}

TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_frame_parse(const void *data, size_t size, TolvanJpegFrame *frame)
{
    TolvanHostBytes in = tolvan_host_bytes_in_memory(data, size);
    return tolvan_host_frame(&in, frame);
}

TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_frame_read(const char *path, TolvanJpegFrame *frame)
{
    TolvanHostBytes in;
    int found;
    memset(frame, 0, sizeof *frame);
    if (!tolvan_host_bytes_of_file(&in, path)) {
        return 0;
    }
    found = tolvan_host_frame(&in, frame);
    fclose(in.file);
    return found;
}

/* -- pictures as RGB rows -------------------------------------------------- */

TOLVAN_HOST_IMAGE_DEF int tolvan_picture_rgb_row(const HostVar *picture, uint32_t r, uint8_t *out, unsigned channels)
{
    uint32_t bits = tolvan_picture_bits(picture);
    uint32_t width = tolvan_picture_width(picture);
    const uint8_t *row;
    const uint8_t *palette = NULL;
    uint32_t x;
    if ((channels != 3u && channels != 4u) || (bits != 8u && bits != 24u)) {
        return 0;
    }
    row = tolvan_picture_row(picture, r);
    if (bits == 8u) {
        palette = tolvan_picture_palette(picture);
    }
    if (row == NULL || (bits == 8u && palette == NULL)) {
        return 0;
    }
    for (x = 0; x < width; ++x) {
        const uint8_t *bgr = bits == 8u ? palette + 4u * row[x] : row + 3u * x;
        out[0] = bgr[2];
        out[1] = bgr[1];
        out[2] = bgr[0];
        if (channels == 4u) {
            out[3] = 255u;
        }
        out += channels;
    }
    return 1;
}

TOLVAN_HOST_IMAGE_DEF int tolvan_picture_rgb_rows(const HostVar *picture, uint8_t *out, size_t row_bytes, unsigned channels)
{
    uint32_t height = tolvan_picture_height(picture);
    uint32_t bits = tolvan_picture_bits(picture);
    uint32_t r;
    if ((channels != 3u && channels != 4u) || (bits != 8u && bits != 24u)) {
        return 0;
    }
    if (row_bytes == 0) {
        row_bytes = (size_t)tolvan_picture_width(picture) * channels;
    }
    for (r = 0; r < height; ++r) {
        if (!tolvan_picture_rgb_row(picture, r, out + (size_t)r * row_bytes, channels)) {
            return 0;
        }
    }
    return 1;
}

/* -- the size JpegLoad will give ------------------------------------------- */

static uint64_t tolvan_host_scaled(uint64_t size, uint64_t n, uint64_t block_size)
{
    return (size * n + block_size - 1u) / block_size;
}

/* Whether JpegLoad's 8-bit picture of this size (1080 bytes of headers and
 * palette, rows padded to 4 bytes) fits the BMP's 32-bit sizes. */
static int tolvan_host_loadable(uint64_t width, uint64_t height)
{
    uint64_t stride = tolvan_bmp_stride(width, 8u);
    return height == 0u || stride <= (UINT32_MAX - TOLVAN_BMP_LOADED_PIXELS_AT) / height;
}

TOLVAN_HOST_IMAGE_DEF int tolvan_load_size(const TolvanJpegFrame *frame, uint32_t max_width, uint32_t max_height, TolvanLoadSize *size)
{
    uint32_t block_size = frame->block_size;
    uint32_t n = block_size;
    memset(size, 0, sizeof *size);
    if (block_size == 0u || block_size > 16u || frame->width == 0u || frame->height == 0u) {
        return 0;
    }
    if (max_width != 0u || max_height != 0u) {
        for (n = 16u; n > 1u; --n) {
            uint64_t width = tolvan_host_scaled(frame->width, n, block_size);
            uint64_t height = tolvan_host_scaled(frame->height, n, block_size);
            if ((max_width == 0u || width <= max_width) && (max_height == 0u || height <= max_height) &&
                tolvan_host_loadable(width, height)) {
                break;
            }
        }
    }
    size->width = (uint32_t)tolvan_host_scaled(frame->width, n, block_size);
    size->height = (uint32_t)tolvan_host_scaled(frame->height, n, block_size);
    size->scale_num = n;
    size->scale_denom = block_size;
    return 1;
}

/* -- fitting a box, resampling and cropping -------------------------------- */

/* part x whole / from rounded to nearest (an exact half up), at least 1 and
 * at most UINT32_MAX: the product may need 64 bits, so it is divided
 * before the rounding is added. */
static uint32_t tolvan_host_scaled_side(uint64_t part, uint64_t whole, uint64_t from)
{
    uint64_t product = part * whole;
    uint64_t other = product / from + (2u * (product % from) >= from ? 1u : 0u);
    return other < 1u ? 1u : (other > UINT32_MAX ? UINT32_MAX : (uint32_t)other);
}

TOLVAN_HOST_IMAGE_DEF void tolvan_fit_within(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
                                       uint32_t *fit_width, uint32_t *fit_height)
{
    uint64_t w = width, h = height;
    if (width == 0u || height == 0u || (box_width == 0u && box_height == 0u)) {
        *fit_width = width;
        *fit_height = height;
        return;
    }
    /* The width binds when the picture is at least as wide as the box for
     * its height: w / h >= box_width / box_height. */
    if (box_height == 0u || (box_width != 0u && w * box_height >= h * box_width)) {
        *fit_width = box_width;
        *fit_height = tolvan_host_scaled_side(h, box_width, w);
    } else {
        *fit_height = box_height;
        *fit_width = tolvan_host_scaled_side(w, box_height, h);
    }
}

TOLVAN_HOST_IMAGE_DEF void tolvan_fit_covering(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
                                         uint32_t *cover_width, uint32_t *cover_height)
{
    uint64_t w = width, h = height;
    uint32_t other;
    if (width == 0u || height == 0u || box_width == 0u || box_height == 0u) {
        tolvan_fit_within(width, height, box_width, box_height, cover_width, cover_height);
        return;
    }
    /* The height binds (is set equal to the box's) when the picture is at
     * least as wide as the box for its height; then the width is at least
     * the box's, before rounding and so after it. */
    if (w * box_height >= h * box_width) {
        other = tolvan_host_scaled_side(w, box_height, h);
        *cover_height = box_height;
        *cover_width = other < box_width ? box_width : other;
    } else {
        other = tolvan_host_scaled_side(h, box_width, w);
        *cover_width = box_width;
        *cover_height = other < box_height ? box_height : other;
    }
}

/* Which old pixels make up each new one along one side, and how much of
 * each: new pixel i covers [i x from, (i + 1) x from) in units where old
 * pixel j covers [j x to, (j + 1) x to), so every weight is a whole number
 * and the weights of one new pixel add up to from. */
typedef struct TolvanHostSpans {
    uint32_t *first;   /* the first old pixel of new pixel i */
    uint32_t *start;   /* where its weights start in weight */
    uint32_t *weight;  /* the weights, new pixel after new pixel */
} TolvanHostSpans;

static void tolvan_host_free_spans(TolvanHostSpans *spans)
{
    free(spans->first);
    free(spans->start);
    free(spans->weight);
}

/* count x size, or 0 when that does not fit a size_t (a 32-bit one wraps
 * long before the 32-bit sizes of a picture run out). */
static size_t tolvan_host_array_bytes(uint64_t count, size_t size)
{
    return count <= SIZE_MAX / size ? (size_t)count * size : 0u;
}

/* Whether the tables of tolvan_host_make_spans fit a size_t: each new
 * pixel meets at most from / to + 2 old ones, all of them together at
 * most from + to. */
static int tolvan_host_spans_fit(uint32_t from, uint32_t to)
{
    return tolvan_host_array_bytes((uint64_t)to + 1u, sizeof(uint32_t)) != 0u &&
           tolvan_host_array_bytes((uint64_t)from + to, sizeof(uint32_t)) != 0u;
}

/* Once tolvan_host_spans_fit has said yes. Whatever it returns, the
 * tables go back through tolvan_host_free_spans. */
static int tolvan_host_make_spans(TolvanHostSpans *spans, uint32_t from, uint32_t to)
{
    uint32_t i, at = 0;
    spans->first = (uint32_t *)malloc(sizeof(uint32_t) * to);
    spans->start = (uint32_t *)malloc(sizeof(uint32_t) * ((size_t)to + 1u));
    spans->weight = (uint32_t *)malloc(sizeof(uint32_t) * ((size_t)from + to));
    if (spans->first == NULL || spans->start == NULL || spans->weight == NULL) {
        return 0;
    }
    for (i = 0; i < to; ++i) {
        uint64_t begin = (uint64_t)i * from, end = begin + from;
        uint32_t j = (uint32_t)(begin / to);
        spans->first[i] = j;
        spans->start[i] = at;
        for (; (uint64_t)j * to < end; ++j) {
            uint64_t low = (uint64_t)j * to, high = low + to;
            spans->weight[at++] = (uint32_t)((high < end ? high : end) - (low > begin ? low : begin));
        }
    }
    spans->start[to] = at;
    return 1;
}

/* Whether every row (and for 8 bits the palette) of an 8-bit or 24-bit
 * picture lies inside its block: rows are stored bottom-up one after the
 * other, so the top row and the bottom one settle it. */
static int tolvan_host_readable(const HostVar *picture)
{
    uint32_t bits = tolvan_picture_bits(picture);
    uint32_t height = tolvan_picture_height(picture);
    return (bits == 8u || bits == 24u) && tolvan_picture_width(picture) != 0u && height != 0u &&
           (bits == 24u || tolvan_picture_palette(picture) != NULL) && tolvan_picture_row(picture, 0) != NULL &&
           tolvan_picture_row(picture, height - 1u) != NULL;
}

/* The down pass of tolvan_picture_resample adds whole old rows, each with
 * its weight, into sums per old column. With a column's three channels
 * packed into one 64-bit word, TOLVAN_HOST_LANE_BITS bits each, one
 * multiply and one add take a pixel. A lane then holds at most 255 x
 * from_height (the weights of one new row add up to from_height), so the
 * packing serves pictures at most TOLVAN_HOST_PACKED_HEIGHT tall; taller
 * ones sum each channel apart. */
#define TOLVAN_HOST_LANE_BITS 21u
#define TOLVAN_HOST_LANE_MASK ((UINT64_C(1) << TOLVAN_HOST_LANE_BITS) - 1u)
#define TOLVAN_HOST_PACKED_HEIGHT (TOLVAN_HOST_LANE_MASK / 255u)

static uint64_t tolvan_host_lanes(uint8_t red, uint8_t green, uint8_t blue)
{
    return red | (uint64_t)green << TOLVAN_HOST_LANE_BITS | (uint64_t)blue << (2u * TOLVAN_HOST_LANE_BITS);
}

/* sum / whole rounded to nearest (an exact half up), through a multiply by
 * the reciprocal: the sums stay below 2^53, so the estimate is off by at
 * most one, which the two checks mend. */
static uint8_t tolvan_host_mean(uint64_t sum, uint64_t whole, double reciprocal)
{
    uint64_t n = sum + whole / 2u;
    uint64_t q = (uint64_t)((double)n * reciprocal);
    if (q * whole > n) {
        --q;
    } else if ((q + 1u) * whole <= n) {
        ++q;
    }
    return (uint8_t)q;
}

TOLVAN_HOST_IMAGE_DEF int tolvan_picture_resample(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t width,
                                            uint32_t height)
{
    uint32_t from_width = tolvan_picture_width(picture);
    uint32_t from_height = tolvan_picture_height(picture);
    uint32_t bits = tolvan_picture_bits(picture);
    TolvanHostSpans across = {NULL, NULL, NULL}, down = {NULL, NULL, NULL};
    int packed = from_height <= TOLVAN_HOST_PACKED_HEIGHT;
    uint64_t palette_lanes[256];   /* an 8-bit picture's palette, packed */
    uint64_t *lanes = NULL;        /* packed: the down sums of one new row per old column */
    uint8_t *rgb = NULL;           /* not packed: one old row, red, green, blue */
    uint32_t rgb_row = UINT32_MAX; /* the old row rgb holds */
    uint64_t *columns = NULL;      /* the down sums of one new row per old column, red, green, blue */
    uint64_t whole = (uint64_t)from_width * from_height;
    double reciprocal;
    size_t columns_bytes, lanes_bytes, rgb_bytes;
    uint32_t x, y;
    HostVar made;
    uint8_t *block = NULL;
    uint32_t block_size = 0;
    int ok = 0;
    /* Every size is settled before the first block: the new picture must
     * fit the BMP's 32-bit sizes and each scratch block a size_t. */
    if (width == 0u || height == 0u || !tolvan_host_readable(picture) ||
        tolvan_host_built_length(width, height, 24u) == 0u || !tolvan_host_spans_fit(from_width, width) ||
        !tolvan_host_spans_fit(from_height, height)) {
        return 0;
    }
    columns_bytes = tolvan_host_array_bytes(from_width, 3u * sizeof(uint64_t));
    lanes_bytes = tolvan_host_array_bytes(from_width, sizeof(uint64_t));
    rgb_bytes = tolvan_host_array_bytes(from_width, 3u);
    if (columns_bytes == 0u || lanes_bytes == 0u || rgb_bytes == 0u) {
        return 0;
    }
    reciprocal = 1.0 / (double)whole; /* readable: neither side is 0 */
    columns = (uint64_t *)malloc(columns_bytes);
    if (packed) {
        lanes = (uint64_t *)malloc(lanes_bytes);
    } else {
        rgb = (uint8_t *)malloc(rgb_bytes);
    }
    if (columns == NULL || (packed ? lanes == NULL : rgb == NULL) ||
        !tolvan_host_make_spans(&across, from_width, width) || !tolvan_host_make_spans(&down, from_height, height) ||
        !tolvan_host_begin_picture(&block, &block_size, allocate, width, height, 24u)) {
        goto done;
    }
    if (bits == 8u) {
        const uint8_t *palette = tolvan_picture_palette(picture); /* readable: checked above */
        for (x = 0; x < 256u; ++x) {
            palette_lanes[x] = tolvan_host_lanes(palette[4u * x + 2u], palette[4u * x + 1u], palette[4u * x]);
        }
    }
    made.data = block;
    made.length = block_size;
    for (y = 0; y < height; ++y) {
        uint32_t k, row = down.first[y];
        uint8_t *to = tolvan_picture_row(&made, y);
        /* Down: the old rows under new row y, each weighted, summed per
         * old column. Every row is readable: checked above. */
        if (packed) {
            memset(lanes, 0, lanes_bytes);
            for (k = down.start[y]; k < down.start[y + 1u]; ++k, ++row) {
                const uint8_t *from = tolvan_picture_row(picture, row);
                uint64_t weight = down.weight[k];
                if (bits == 8u) {
                    for (x = 0; x < from_width; ++x) {
                        lanes[x] += weight * palette_lanes[from[x]];
                    }
                } else {
                    for (x = 0; x < from_width; ++x, from += 3) {
                        lanes[x] += weight * tolvan_host_lanes(from[2], from[1], from[0]);
                    }
                }
            }
            for (x = 0; x < from_width; ++x) {
                columns[3u * x] = lanes[x] & TOLVAN_HOST_LANE_MASK;
                columns[3u * x + 1u] = (lanes[x] >> TOLVAN_HOST_LANE_BITS) & TOLVAN_HOST_LANE_MASK;
                columns[3u * x + 2u] = lanes[x] >> (2u * TOLVAN_HOST_LANE_BITS);
            }
        } else {
            memset(columns, 0, columns_bytes);
            for (k = down.start[y]; k < down.start[y + 1u]; ++k, ++row) {
                uint64_t weight = down.weight[k];
                if (rgb_row != row) { /* an old row under two new ones is read once */
                    tolvan_picture_rgb_row(picture, row, rgb, 3u);
                    rgb_row = row;
                }
                for (x = 0; x < 3u * from_width; ++x) {
                    columns[x] += weight * rgb[x];
                }
            }
        }
        /* Across: the columns under each new pixel, weighted. Every weight
         * across adds up to from_width and down to from_height: the mean
         * is the sum over their product. The picture's rows lie in one
         * block of at most 2^32 bytes, so the sums stay below 2^53. */
        for (x = 0; x < width; ++x) {
            uint64_t red = 0, green = 0, blue = 0;
            uint32_t m;
            const uint64_t *from = columns + 3u * (size_t)across.first[x];
            for (m = across.start[x]; m < across.start[x + 1u]; ++m, from += 3) {
                uint64_t weight = across.weight[m];
                red += weight * from[0];
                green += weight * from[1];
                blue += weight * from[2];
            }
            to[3u * x] = tolvan_host_mean(blue, whole, reciprocal);
            to[3u * x + 1u] = tolvan_host_mean(green, whole, reciprocal);
            to[3u * x + 2u] = tolvan_host_mean(red, whole, reciprocal);
        }
    }
    /* Nothing can fail once the block is allocated: only allocate is known
     * here, so a block could not be given back. */
    *out = made;
    ok = 1;
done:
    tolvan_host_free_spans(&across);
    tolvan_host_free_spans(&down);
    free(columns);
    free(lanes);
    free(rgb);
    return ok;
}

TOLVAN_HOST_IMAGE_DEF int tolvan_picture_crop(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t left,
                                        uint32_t top, uint32_t width, uint32_t height)
{
    uint32_t bits = tolvan_picture_bits(picture), y;
    const uint8_t *headers;
    uint8_t *block;
    uint32_t block_size;
    HostVar made;
    if (width == 0u || height == 0u || !tolvan_host_readable(picture) ||
        (uint64_t)left + width > tolvan_picture_width(picture) ||
        (uint64_t)top + height > tolvan_picture_height(picture) ||
        !tolvan_host_begin_picture(&block, &block_size, allocate, width, height, bits)) {
        return 0;
    }
    headers = (const uint8_t *)picture->data; /* readable: both headers are there */
    made.data = block;
    made.length = block_size;
    if (bits == 8u) {
        memcpy(block + TOLVAN_BMP_HEADERS_SIZE, tolvan_picture_palette(picture), TOLVAN_BMP_PALETTE_SIZE);
        tolvan_put_le32(block + TOLVAN_BMP_CLR_USED_AT, tolvan_get_le32(headers + TOLVAN_BMP_CLR_USED_AT));
    }
    tolvan_put_le32(block + TOLVAN_BMP_X_PELS_AT, tolvan_get_le32(headers + TOLVAN_BMP_X_PELS_AT));
    tolvan_put_le32(block + TOLVAN_BMP_Y_PELS_AT, tolvan_get_le32(headers + TOLVAN_BMP_Y_PELS_AT));
    for (y = 0; y < height; ++y) {
        memcpy(tolvan_picture_row(&made, y), tolvan_picture_row(picture, top + y) + (size_t)left * (bits / 8u),
               (size_t)width * (bits / 8u));
    }
    *out = made;
    return 1;
}

/* -- EXIF orientation ------------------------------------------------------ */

/* TIFF fields in the segment's own byte order. */
static uint32_t tolvan_host_tiff16(const uint8_t *at, int big_endian)
{
    return big_endian ? ((uint32_t)at[0] << 8 | at[1]) : tolvan_get_le16(at);
}

static uint32_t tolvan_host_tiff32(const uint8_t *at, int big_endian)
{
    return big_endian ? ((uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3])
                      : tolvan_get_le32(at);
}

/* The orientation in an APP1 segment's body ("Exif\0\0", then a TIFF
 * header and the first image directory); 0 when it has none. Offsets are
 * counted from the TIFF header and each is checked against what is left. */
static unsigned tolvan_host_exif_orientation(const uint8_t *body, size_t size)
{
    const uint8_t *tiff = body + 6;
    uint64_t tiff_size, directory, entries, i;
    int big_endian;
    if (size < 6u + 8u || memcmp(body, "Exif\0\0", 6) != 0) {
        return 0;
    }
    tiff_size = size - 6u;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        big_endian = 0;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        big_endian = 1;
    } else {
        return 0;
    }
    if (tolvan_host_tiff16(tiff + 2, big_endian) != 42u) {
        return 0;
    }
    directory = tolvan_host_tiff32(tiff + 4, big_endian);
    if (directory > tiff_size || tiff_size - directory < 2u) {
        return 0;
    }
    entries = tolvan_host_tiff16(tiff + directory, big_endian);
    for (i = 0; i < entries; ++i) {
        uint64_t at = directory + 2u + 12u * i;
        const uint8_t *entry;
        if (at > tiff_size || tiff_size - at < 12u) {
            return 0;
        }
        entry = tiff + at;
        /* Tag 0x0112, type SHORT (3), one value, held in the entry itself. */
        if (tolvan_host_tiff16(entry, big_endian) == 0x0112u) {
            uint32_t value = tolvan_host_tiff16(entry + 8, big_endian);
            if (tolvan_host_tiff16(entry + 2, big_endian) != 3u || tolvan_host_tiff32(entry + 4, big_endian) != 1u ||
                value < 1u || value > 8u) {
                return 0;
            }
            return value;
        }
    }
    return 0;
}

/* Walks the markers before the first scan; the first APP1 segment that
 * starts "Exif" decides. */
static unsigned tolvan_host_orientation(TolvanHostBytes *in)
{
    uint8_t *body = NULL;
    unsigned found = 0;
    if (tolvan_host_byte(in) != 0xFF || tolvan_host_byte(in) != 0xD8) {
        return 0;
    }
    for (;;) {
        long length, got;
        int marker = tolvan_host_next_segment(in, &length);
        if (marker < 0) {
            break;
        }
        if (marker != 0xE1) {
            if (!tolvan_host_skip(in, length)) {
                break;
            }
            continue;
        }
        if (body == NULL && (body = (uint8_t *)malloc(65536u)) == NULL) {
            break;
        }
        for (got = 0; got < length; ++got) {
            int c = tolvan_host_byte(in);
            if (c < 0) {
                break;
            }
            body[got] = (uint8_t)c;
        }
        if (got >= 6 && memcmp(body, "Exif\0\0", 6) == 0) {
            found = tolvan_host_exif_orientation(body, (size_t)got);
            break;
        }
        if (got < length) {
            break;
        }
    }
    free(body);
    return found;
}

TOLVAN_HOST_IMAGE_DEF unsigned tolvan_jpeg_orientation_parse(const void *data, size_t size)
{
    TolvanHostBytes in = tolvan_host_bytes_in_memory(data, size);
    return tolvan_host_orientation(&in);
}

TOLVAN_HOST_IMAGE_DEF unsigned tolvan_jpeg_orientation_read(const char *path)
{
    TolvanHostBytes in;
    unsigned found;
    if (!tolvan_host_bytes_of_file(&in, path)) {
        return 0;
    }
    found = tolvan_host_orientation(&in);
    fclose(in.file);
    return found;
}

TOLVAN_HOST_IMAGE_DEF void tolvan_oriented_size(uint32_t width, uint32_t height, unsigned orientation, uint32_t *oriented_width,
                                          uint32_t *oriented_height)
{
    int swap = orientation >= 5u && orientation <= 8u;
    *oriented_width = swap ? height : width;
    *oriented_height = swap ? width : height;
}

TOLVAN_HOST_IMAGE_DEF int tolvan_picture_orient(HostVar *out, HostAllocateFn allocate, const HostVar *picture, unsigned orientation)
{
    uint32_t bits = tolvan_picture_bits(picture);
    uint32_t width = tolvan_picture_width(picture);
    uint32_t height = tolvan_picture_height(picture);
    uint32_t pixel = bits / 8u;
    uint32_t new_width, new_height, x, y;
    const uint8_t **rows;
    const uint8_t *headers;
    uint8_t *block;
    uint32_t block_size;
    HostVar made;
    if (orientation > 8u || !tolvan_host_readable(picture)) {
        return 0;
    }
    tolvan_oriented_size(width, height, orientation, &new_width, &new_height);
    rows = (const uint8_t **)malloc(sizeof(const uint8_t *) * height);
    if (rows == NULL) {
        return 0;
    }
    if (!tolvan_host_begin_picture(&block, &block_size, allocate, new_width, new_height, bits)) {
        free(rows);
        return 0;
    }
    for (y = 0; y < height; ++y) {
        rows[y] = tolvan_picture_row(picture, y);
    }
    made.data = block;
    made.length = block_size;
    headers = (const uint8_t *)picture->data;
    if (bits == 8u) {
        memcpy(block + TOLVAN_BMP_HEADERS_SIZE, tolvan_picture_palette(picture), TOLVAN_BMP_PALETTE_SIZE);
        tolvan_put_le32(block + TOLVAN_BMP_CLR_USED_AT, tolvan_get_le32(headers + TOLVAN_BMP_CLR_USED_AT));
    }
    tolvan_put_le32(block + (new_width == width ? TOLVAN_BMP_X_PELS_AT : TOLVAN_BMP_Y_PELS_AT),
                    tolvan_get_le32(headers + TOLVAN_BMP_X_PELS_AT));
    tolvan_put_le32(block + (new_width == width ? TOLVAN_BMP_Y_PELS_AT : TOLVAN_BMP_X_PELS_AT),
                    tolvan_get_le32(headers + TOLVAN_BMP_Y_PELS_AT));
    for (y = 0; y < new_height; ++y) {
        uint8_t *to = tolvan_picture_row(&made, y);
        for (x = 0; x < new_width; ++x, to += pixel) {
            /* The stored pixel that shows at (x, y) once upright. */
            uint32_t from_x, from_y;
            switch (orientation) {
            case 2: from_x = width - 1u - x; from_y = y; break;
            case 3: from_x = width - 1u - x; from_y = height - 1u - y; break;
            case 4: from_x = x; from_y = height - 1u - y; break;
            case 5: from_x = y; from_y = x; break;
            case 6: from_x = y; from_y = height - 1u - x; break;
            case 7: from_x = width - 1u - y; from_y = height - 1u - x; break;
            case 8: from_x = width - 1u - y; from_y = x; break;
            default: from_x = x; from_y = y; break;
            }
            memcpy(to, rows[from_y] + (size_t)from_x * pixel, pixel);
        }
    }
    free(rows);
    *out = made;
    return 1;
}

/* -- the ICC profile ---------------------------------------------------------- */

#define TOLVAN_HOST_ICC_SIGNATURE_SIZE 14 /* "ICC_PROFILE\0", sequence number, count */

static int tolvan_host_icc(TolvanHostBytes *in, HostAllocateFn allocate, HostVar *profile)
{
    uint8_t *chunk[256];
    long chunk_size[256];
    unsigned count = 0, seq;
    int damaged = 0, result = 0;
    memset(chunk, 0, sizeof chunk);
    memset(chunk_size, 0, sizeof chunk_size);
    if (tolvan_host_byte(in) != 0xFF || tolvan_host_byte(in) != 0xD8) {
        return 0;
    }
    while (!damaged) {
        uint8_t head[TOLVAN_HOST_ICC_SIGNATURE_SIZE];
        long length, got;
        int marker = tolvan_host_next_segment(in, &length);
        if (marker < 0) {
            break;
        }
        if (marker != 0xE2 || length < TOLVAN_HOST_ICC_SIGNATURE_SIZE) {
            if (!tolvan_host_skip(in, length)) {
                break;
            }
            continue;
        }
        for (got = 0; got < TOLVAN_HOST_ICC_SIGNATURE_SIZE; ++got) {
            int c = tolvan_host_byte(in);
            if (c < 0) {
                break;
            }
            head[got] = (uint8_t)c;
        }
        if (got < TOLVAN_HOST_ICC_SIGNATURE_SIZE) {
            damaged = 1;
            break;
        }
        length -= TOLVAN_HOST_ICC_SIGNATURE_SIZE;
        if (memcmp(head, "ICC_PROFILE", 12) != 0) {
            if (!tolvan_host_skip(in, length)) {
                break;
            }
            continue;
        }
        seq = head[12];
        if (head[13] == 0u || seq == 0u || seq > head[13] || (count != 0u && head[13] != count) ||
            chunk[seq] != NULL) {
            damaged = 1;
            break;
        }
        count = head[13];
        chunk[seq] = (uint8_t *)malloc(length > 0 ? (size_t)length : 1u);
        if (chunk[seq] == NULL) {
            result = -1;
            damaged = 1;
            break;
        }
        chunk_size[seq] = length;
        for (got = 0; got < length; ++got) {
            int c = tolvan_host_byte(in);
            if (c < 0) {
                break;
            }
            chunk[seq][got] = (uint8_t)c;
        }
        if (got < length) {
            damaged = 1;
        }
    }
    if (!damaged && count != 0u) {
        size_t total = 0, at = 0;
        for (seq = 1; seq <= count && chunk[seq] != NULL; ++seq) {
            total += (size_t)chunk_size[seq];
        }
        if (seq > count && total != 0u && total <= UINT32_MAX) {
            /* At most 255 chunks of at most 65519 bytes: no overflow. */
            uint8_t *block = allocate != NULL ? (uint8_t *)allocate((uint32_t)total) : NULL;
            if (block == NULL) {
                result = -1;
            } else {
                for (seq = 1; seq <= count; ++seq) {
                    memcpy(block + at, chunk[seq], (size_t)chunk_size[seq]);
                    at += (size_t)chunk_size[seq];
                }
                profile->data = block;
                profile->length = (uint32_t)total;
                result = 1;
            }
        }
    }
    for (seq = 0; seq < 256u; ++seq) {
        free(chunk[seq]);
    }
    return result;
}

TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_icc_parse(const void *data, size_t size, HostAllocateFn allocate, HostVar *profile)
{
    TolvanHostBytes in = tolvan_host_bytes_in_memory(data, size);
    return tolvan_host_icc(&in, allocate, profile);
}

TOLVAN_HOST_IMAGE_DEF int tolvan_jpeg_icc_read(const char *path, HostAllocateFn allocate, HostVar *profile)
{
    TolvanHostBytes in;
    int found;
    if (!tolvan_host_bytes_of_file(&in, path)) {
        return 0;
    }
    found = tolvan_host_icc(&in, allocate, profile);
    fclose(in.file);
    return found;
}

/* -- the thumbnail ----------------------------------------------------------- */

/* The limits that make JpegLoad choose the smallest n/B whose picture is
 * at least width x height times oversample (the largest n, 16/B, when none
 * is). */
static void tolvan_host_limits_for(const TolvanJpegFrame *frame, uint32_t width, uint32_t height, uint32_t oversample,
                                   uint32_t *max_width, uint32_t *max_height)
{
    uint32_t n;
    for (n = 1u; n < 16u; ++n) {
        if (tolvan_host_scaled(frame->width, n, frame->block_size) >= (uint64_t)width * oversample &&
            tolvan_host_scaled(frame->height, n, frame->block_size) >= (uint64_t)height * oversample) {
            break;
        }
    }
    *max_width = (uint32_t)tolvan_host_scaled(frame->width, n, frame->block_size);
    *max_height = (uint32_t)tolvan_host_scaled(frame->height, n, frame->block_size);
}

/* The size a picture of width x height is reduced to in the box (as the
 * stored picture sees it): the thumbnail, or with crop the size that
 * covers the box, whose centre is then cut out; with
 * TOLVAN_THUMB_NO_ENLARGE in flags never larger than the picture. */
static void tolvan_host_reduced_size(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height, int crop,
                                     unsigned flags, uint32_t *reduced_width, uint32_t *reduced_height)
{
    if (crop) {
        tolvan_fit_covering(width, height, box_width, box_height, reduced_width, reduced_height);
    } else {
        tolvan_fit_within(width, height, box_width, box_height, reduced_width, reduced_height);
    }
    if ((flags & TOLVAN_THUMB_NO_ENLARGE) != 0u && (*reduced_width > width || *reduced_height > height)) {
        *reduced_width = width;
        *reduced_height = height;
    }
}

/* The palette's 256 entries through convert, as blue, green, red. */
static void tolvan_host_convert_palette(HostVar *picture, TolvanConvertColoursFn convert, void *context)
{
    uint8_t *palette = (uint8_t *)tolvan_picture_palette(picture); /* the host block the kit was given */
    uint8_t bgr[3u * 256u];
    unsigned i;
    if (palette == NULL) {
        return;
    }
    for (i = 0; i < 256u; ++i) {
        memcpy(bgr + 3u * i, palette + 4u * i, 3u);
    }
    convert(context, bgr, 256u);
    for (i = 0; i < 256u; ++i) {
        memcpy(palette + 4u * i, bgr + 3u * i, 3u);
    }
}

TOLVAN_HOST_IMAGE_DEF uint8_t tolvan_thumbnail(const TolvanModule *module, const HostServices *host, const char *name, HostVar *thumb,
                                         uint32_t box_width, uint32_t box_height, unsigned flags, TolvanThumbInfo *info)
{
    return tolvan_thumbnail_converted(module, host, name, thumb, box_width, box_height, flags, NULL, NULL, info);
}

TOLVAN_HOST_IMAGE_DEF uint8_t tolvan_thumbnail_converted(const TolvanModule *module, const HostServices *host,
                                                         const char *name, HostVar *thumb, uint32_t box_width,
                                                         uint32_t box_height, unsigned flags,
                                                         TolvanConvertColoursFn convert, void *context,
                                                         TolvanThumbInfo *info)
{
    TolvanThumbInfo found;
    HostVar loaded = {NULL, 0}, resampled = {NULL, 0}, turned = {NULL, 0};
    uint32_t stored_box_width, stored_box_height, max_width, max_height, width, height;
    int have_frame, crop;
    uint8_t rc;
    memset(&found, 0, sizeof found);
    if (info != NULL) {
        memset(info, 0, sizeof *info);
    }
    if (!tolvan_name_fits(name)) {
        return TOLVAN_HOST_NAME_TOO_LONG;
    }
    if (module == NULL || module->load == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    have_frame = name != NULL && tolvan_jpeg_frame_read(name, &found.frame) && found.frame.block_size != 0u;
    found.orientation = 1u;
    if (name != NULL && (flags & TOLVAN_THUMB_IGNORE_ORIENTATION) == 0u) {
        unsigned orientation = tolvan_jpeg_orientation_read(name);
        found.orientation = orientation != 0u ? orientation : 1u;
    }
    /* The box as the stored picture sees it. */
    tolvan_oriented_size(box_width, box_height, found.orientation, &stored_box_width, &stored_box_height);
    crop = (flags & TOLVAN_THUMB_CROP) != 0u && box_width != 0u && box_height != 0u;
    if (have_frame) {
        tolvan_host_reduced_size(found.frame.width, found.frame.height, stored_box_width, stored_box_height, crop,
                                 flags, &width, &height);
        tolvan_host_limits_for(&found.frame, width, height,
                               (flags & TOLVAN_THUMB_FINEST) != 0u ? TOLVAN_THUMB_FINEST_OVERSAMPLE
                               : (flags & TOLVAN_THUMB_FAST) != 0u ? 1u
                                                                   : TOLVAN_THUMB_OVERSAMPLE,
                               &max_width, &max_height);
    } else if ((flags & TOLVAN_THUMB_NO_ENLARGE) != 0u) {
        /* No frame to go by: the picture's own size is the 1:1 load's. */
        max_width = 0u;
        max_height = 0u;
    } else {
        /* No frame to go by: the module's own fit, and its message if the
         * file is no JPEG. */
        max_width = stored_box_width;
        max_height = stored_box_height;
    }
    rc = tolvan_load(module, host, name, &loaded, max_width, max_height);
    if (rc != TOLVAN_OK) {
        return rc;
    }
    found.loaded.width = tolvan_picture_width(&loaded);
    found.loaded.height = tolvan_picture_height(&loaded);
    if (convert != NULL) {
        tolvan_host_convert_palette(&loaded, convert, context);
    }
    if (have_frame) {
        TolvanLoadSize size;
        tolvan_load_size(&found.frame, max_width, max_height, &size);
        found.loaded.scale_num = size.scale_num;
        found.loaded.scale_denom = size.scale_denom;
    } else {
        /* With a frame, its own aspect ratio decided the size above, not
         * the loaded picture's (each side rounded up). */
        tolvan_host_reduced_size(found.loaded.width, found.loaded.height, stored_box_width, stored_box_height, crop,
                                 flags, &width, &height);
    }
    rc = TOLVAN_HOST_NO_MEMORY;
    if (tolvan_picture_resample(&resampled, host->allocate, &loaded, width, height)) {
        rc = TOLVAN_OK;
        /* The box's centre, no larger than the picture kept its size. */
        uint32_t crop_width = stored_box_width < width ? stored_box_width : width;
        uint32_t crop_height = stored_box_height < height ? stored_box_height : height;
        if (crop && (width != crop_width || height != crop_height)) {
            HostVar centre = {NULL, 0};
            if (tolvan_picture_crop(&centre, host->allocate, &resampled, (width - crop_width) / 2u,
                                    (height - crop_height) / 2u, crop_width, crop_height)) {
                host->release(resampled.data, resampled.length);
                resampled = centre;
            } else {
                host->release(resampled.data, resampled.length);
                rc = TOLVAN_HOST_NO_MEMORY;
            }
        }
        if (rc == TOLVAN_OK && found.orientation > 1u) {
            if (tolvan_picture_orient(&turned, host->allocate, &resampled, found.orientation)) {
                host->release(resampled.data, resampled.length);
                resampled = turned;
            } else {
                host->release(resampled.data, resampled.length);
                rc = TOLVAN_HOST_NO_MEMORY;
            }
        }
    }
    host->release(loaded.data, loaded.length);
    if (rc != TOLVAN_OK) {
        return rc;
    }
    found.width = tolvan_picture_width(&resampled);
    found.height = tolvan_picture_height(&resampled);
    if (thumb->data != NULL && thumb->length != 0u) {
        host->release(thumb->data, thumb->length);
    }
    *thumb = resampled;
    if (info != NULL) {
        *info = found;
    }
    return TOLVAN_OK;
}

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_HOST_IMAGE_IMPLEMENTED */
#endif /* TOLVAN_HOST_IMAGE_IMPLEMENTATION */
