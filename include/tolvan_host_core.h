/* tolvan_host_core.h: the host kit's core, what every host of TOLVAN needs.
 *
 * Finding and loading the module, a plain heap host table, the two calls
 * as ordinary functions, a text for every result code, reading a
 * picture's fields, checking a picture against JpegSave's acceptance
 * rules (naming the rule it breaks), building a picture from ordinary RGB
 * or palette rows and filling in a zero biSizeImage. A host that only
 * loads and saves needs this header alone; tolvan_host_files.h (saving
 * without losing the old file, private files, memory in and out) and
 * tolvan_host_image.h (frame, load size, RGB rows, thumbnails, EXIF
 * orientation, ICC profile) build on it, and tolvan_host.h brings in all
 * three.
 *
 * C99, also valid C++. It needs only the C library and the platform's
 * loader (dlopen on POSIX, LoadLibraryA on Windows), nothing else.
 *
 * A single-header library: every file that includes it sees the
 * declarations; exactly one file of the program defines
 * TOLVAN_HOST_CORE_IMPLEMENTATION before including it, and gets the code:
 *
 *     #define TOLVAN_HOST_CORE_IMPLEMENTATION
 *     #include "tolvan_host_core.h"
 *
 * (The code, not static inline functions, so that the platform's loader
 * header, <windows.h> above all, reaches only that one file; the rest of
 * the program includes no more than tolvan.h does.) Link with -ldl where
 * the C library does not hold dlopen.
 *
 * A library that embeds the core defines TOLVAN_HOST_CORE_STATIC instead
 * (it implies TOLVAN_HOST_CORE_IMPLEMENTATION): every function is then
 * static to that one file, so two libraries of one program may each
 * compile it without clashing at link time. TOLVAN_HOST_CORE_DEF, which
 * every declaration and definition carries, may also be defined
 * beforehand, e.g. to give the functions a visibility attribute.
 *
 * A whole host:
 *
 *     TolvanModule module;
 *     HostVar picture = {NULL, 0};
 *     if (!tolvan_module_find(&module, NULL)) { fprintf(stderr, "%s\n", module.error); return 1; }
 *     uint8_t rc = tolvan_load(&module, tolvan_heap_host(), "photo.jpg", &picture, 320, 240);
 *     if (rc != TOLVAN_OK) fprintf(stderr, "%s\n", tolvan_load_result_text(rc));
 *     ... tolvan_picture_width(&picture), tolvan_picture_row(&picture, 0) ...
 *     rc = tolvan_save(&module, tolvan_heap_host(), "copy.jpg", &picture);
 *     tolvan_heap_release(picture.data, picture.length);
 *     tolvan_module_close(&module);
 *
 * The module itself does not use this kit; its acceptance rules and the
 * check here are two implementations of one list of rules, and the tests
 * hold them to the same answer for every case of the acceptance table.
 */
#if defined(TOLVAN_HOST_CORE_STATIC) && !defined(TOLVAN_HOST_CORE_IMPLEMENTATION)
#define TOLVAN_HOST_CORE_IMPLEMENTATION
#endif

/* The implementation calls readlink, which is POSIX: under a strict
 * -std=c99 it needs _POSIX_C_SOURCE, set here when the implementing file
 * includes this header before any other (or define it yourself). */
#if defined(TOLVAN_HOST_CORE_IMPLEMENTATION) && !defined(_WIN32) && !defined(_POSIX_C_SOURCE) && \
    !defined(_XOPEN_SOURCE) && !defined(_GNU_SOURCE) && !defined(_DEFAULT_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#ifndef TOLVAN_HOST_CORE_H
#define TOLVAN_HOST_CORE_H

#include <stddef.h>
#include <stdint.h>

#include "tolvan.h"

/* The linkage of every function of this header: extern, or static to the
 * including file under TOLVAN_HOST_CORE_STATIC (marked unused, since a file
 * that embeds the kit calls only some of it and warnings may be errors). */
#ifndef TOLVAN_HOST_CORE_DEF
#ifdef TOLVAN_HOST_CORE_STATIC
#if defined(__GNUC__) || defined(__clang__)
#define TOLVAN_HOST_CORE_DEF static __attribute__((unused))
#else
#define TOLVAN_HOST_CORE_DEF static
#endif
#else
#define TOLVAN_HOST_CORE_DEF extern
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * The module record and the loader
 * ---------------------------------------------------------------------- */

#ifdef _WIN32
#define TOLVAN_HOST_MODULE_FILE "TOLVAN.dll"
#else
#define TOLVAN_HOST_MODULE_FILE "TOLVAN.so"
#endif

/* Where tolvan_module_find looks, in this order (see there):
 *   TOLVAN_HOST_MODULE_FROM_PROGRAM  a path relative to the program's own
 *                                    folder, e.g. "../lib/tolvan/TOLVAN.so",
 *                                    for a program installed beside it;
 *   TOLVAN_HOST_INSTALLED_MODULE     the installed module's absolute path,
 *                                    set by the installed CMake package and
 *                                    a relocatable package's pkg-config
 *                                    file, or read from tolvan_installed.h,
 *                                    which an install writes beside this
 *                                    header, when TOLVAN_HOST_INSTALLED_HEADER
 *                                    is defined (as the installed pkg-config
 *                                    file's flags do).
 * All are optional; define them when compiling the implementation. */

#define TOLVAN_HOST_PATH_MAX 4096
#define TOLVAN_HOST_ERROR_MAX 2048

/* A loaded module: the loader's handle and the two entry points. handle is
 * null for a record filled by tolvan_module_linked. */
typedef struct TolvanModule {
    void *handle;
    JpegLoadFn load;
    JpegSaveFn save;
    char path[TOLVAN_HOST_PATH_MAX];   /* the file loaded, or the name the loader searched */
    char error[TOLVAN_HOST_ERROR_MAX]; /* why the last open or find failed */
} TolvanModule;

/* Loads the module file at path (a name without a folder means the file in
 * the current folder, not the loader's search) and looks up JpegLoad and
 * JpegSave by name (on Windows the exports' ordinals are 1 and 2). Returns
 * 1, or 0 with module->error saying why. */
TOLVAN_HOST_CORE_DEF int tolvan_module_open(TolvanModule *module, const char *path);

/* Finds and loads the module: only path when it is given (not null, not
 * empty); otherwise the first of these that exists: beside the program
 * (its path from /proc/self/exe, or GetModuleFileNameA on Windows), then
 * TOLVAN_HOST_MODULE_FROM_PROGRAM and TOLVAN_HOST_INSTALLED_MODULE when
 * defined, and last the platform loader's own search by the bare name
 * TOLVAN.so / TOLVAN.dll: dlopen's (LD_LIBRARY_PATH, the program's
 * RUNPATH, the system's folders), or on Windows LoadLibraryExA with
 * LOAD_LIBRARY_SEARCH_DEFAULT_DIRS (the program's folder, System32, folders
 * the program added), which looks neither in the current folder nor along
 * PATH. Returns 1, or 0 with module->error saying why (every place looked
 * at when none held a module). */
TOLVAN_HOST_CORE_DEF int tolvan_module_find(TolvanModule *module, const char *path);

/* The places tolvan_module_find looks at when no path is given, one per
 * index from 0: writes place index into out and returns
 * TOLVAN_HOST_PLACE_FILE (a file path) or TOLVAN_HOST_PLACE_SEARCH (a bare
 * name for the loader's search), TOLVAN_HOST_PLACE_UNKNOWN when this place
 * cannot be had here (the program's own path), 0 past the last place. */
#define TOLVAN_HOST_PLACE_FILE 1
#define TOLVAN_HOST_PLACE_SEARCH 2
#define TOLVAN_HOST_PLACE_UNKNOWN (-1)
TOLVAN_HOST_CORE_DEF int tolvan_module_place(unsigned index, char *out, size_t size);

/* Fills a record with entry points linked into the program directly (a
 * program linking the module's objects: fuzz targets, fault tests). */
TOLVAN_HOST_CORE_DEF void tolvan_module_linked(TolvanModule *module, JpegLoadFn load, JpegSaveFn save);

/* Gives a loaded module back to the loader and empties the record. */
TOLVAN_HOST_CORE_DEF void tolvan_module_close(TolvanModule *module);

/* ------------------------------------------------------------------------
 * A plain heap host table
 * ---------------------------------------------------------------------- */

/* malloc (never asked for 0 bytes: some heaps answer those with null),
 * free, and each message on stderr as a line of its own. */
TOLVAN_HOST_CORE_DEF void *TOLVAN_CALL tolvan_heap_allocate(uint32_t size);
TOLVAN_HOST_CORE_DEF void TOLVAN_CALL tolvan_heap_release(void *block, uint32_t size);
TOLVAN_HOST_CORE_DEF void TOLVAN_CALL tolvan_heap_print(const char *text);
TOLVAN_HOST_CORE_DEF const HostServices *tolvan_heap_host(void);

/* ------------------------------------------------------------------------
 * The two calls
 * ---------------------------------------------------------------------- */

/* The module keeps only this many bytes of a file name. */
#define TOLVAN_HOST_NAME_MAX 259u

/* Codes of the kit's own, never returned by the module. */
#define TOLVAN_HOST_NAME_TOO_LONG 254u /* the name passes 259 bytes; no call was made */
#define TOLVAN_HOST_NO_MEMORY 248u     /* memory for the kit's own work ran out (its own, or the host's allocate) */
#define TOLVAN_HOST_NO_TEMPORARY 247u  /* the private temporary file could not be made, written or read */
#define TOLVAN_HOST_NO_MODULE 255u     /* the record holds no entry point; no call was made */
#define TOLVAN_HOST_NOT_REPLACED 253u  /* saved to the new file, which could not be put in the target's place */
#define TOLVAN_HOST_PROTECTED_LINK 252u /* the name is a link the kit will not follow; nothing was written */
#define TOLVAN_HOST_COPY_FAILED 251u   /* copying the new file over the target in place failed part way */

/* 1 when the module would open the file name names: null, or at most 259
 * bytes; 0 when it is longer, and would name the file its first 259 bytes
 * name. Every call of the kit taking a name checks it so. */
TOLVAN_HOST_CORE_DEF int tolvan_name_fits(const char *name);

/* The calls: name is the file's name (bytes in the platform's narrow
 * encoding), picture the host variable. A name longer than 259 bytes is
 * refused with TOLVAN_HOST_NAME_TOO_LONG, since the module would open the
 * file its first 259 bytes name. Limits of 0 mean none. */
TOLVAN_HOST_CORE_DEF uint8_t tolvan_load(const TolvanModule *module, const HostServices *host, const char *name,
                                    HostVar *picture, uint32_t max_width, uint32_t max_height);
TOLVAN_HOST_CORE_DEF uint8_t tolvan_save(const TolvanModule *module, const HostServices *host, const char *name,
                                    const HostVar *picture);

/* The same calls with the name as a host variable, passed on as it is
 * (no length check): exactly the tagged call the entry points accept. */
TOLVAN_HOST_CORE_DEF uint8_t tolvan_call_load(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         HostVar *picture, uint32_t max_width, uint32_t max_height);
TOLVAN_HOST_CORE_DEF uint8_t tolvan_call_save(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         const HostVar *picture);

/* What a code means for the call that returned it (5, 6 and 69 differ
 * between the calls; 68 and 80 do not), the kit's own codes included. */
TOLVAN_HOST_CORE_DEF const char *tolvan_load_result_text(uint8_t code);
TOLVAN_HOST_CORE_DEF const char *tolvan_save_result_text(uint8_t code);

/* ------------------------------------------------------------------------
 * Pictures: one block holding a complete BMP file image, little-endian
 * ---------------------------------------------------------------------- */

/* The two headers: the file header, then the information header of at
 * least 40 bytes (biSize gives its length). */
#define TOLVAN_BMP_FILE_HEADER_SIZE 14u
#define TOLVAN_BMP_INFO_HEADER_MIN 40u

/* Field offsets in the block. */
#define TOLVAN_BMP_TYPE_AT 0u          /* "BM" */
#define TOLVAN_BMP_FILE_SIZE_AT 2u     /* bfSize, 32 bits */
#define TOLVAN_BMP_OFF_BITS_AT 10u     /* bfOffBits: where the pixel rows start */
#define TOLVAN_BMP_INFO_SIZE_AT 14u    /* biSize, at least 40 */
#define TOLVAN_BMP_WIDTH_AT 18u        /* biWidth */
#define TOLVAN_BMP_HEIGHT_AT 22u       /* biHeight, rows stored bottom-up */
#define TOLVAN_BMP_PLANES_AT 26u       /* biPlanes, 16 bits, 1 */
#define TOLVAN_BMP_BIT_COUNT_AT 28u    /* biBitCount, 16 bits, 8 or 24 */
#define TOLVAN_BMP_COMPRESSION_AT 30u  /* biCompression */
#define TOLVAN_BMP_SIZE_IMAGE_AT 34u   /* biSizeImage: stride x height */
#define TOLVAN_BMP_X_PELS_AT 38u       /* biXPelsPerMeter */
#define TOLVAN_BMP_Y_PELS_AT 42u       /* biYPelsPerMeter */
#define TOLVAN_BMP_CLR_USED_AT 46u     /* biClrUsed */
#define TOLVAN_BMP_CLR_IMPORTANT_AT 50u
#define TOLVAN_BMP_HEADERS_SIZE 54u    /* file header and the 40-byte information header */
#define TOLVAN_BMP_PALETTE_SIZE 1024u  /* 256 entries of blue, green, red, 0 */
#define TOLVAN_BMP_LOADED_PIXELS_AT 1080u /* where JpegLoad's pictures keep their rows */

/* Little-endian fields. */
TOLVAN_HOST_CORE_DEF uint32_t tolvan_get_le16(const void *at);
TOLVAN_HOST_CORE_DEF uint32_t tolvan_get_le32(const void *at);
TOLVAN_HOST_CORE_DEF void tolvan_put_le16(void *at, uint32_t value);
TOLVAN_HOST_CORE_DEF void tolvan_put_le32(void *at, uint32_t value);

/* Bytes per stored row: width x bits / 8 rounded up to a multiple of 4. */
TOLVAN_HOST_CORE_DEF uint64_t tolvan_bmp_stride(uint64_t width, uint32_t bits_per_pixel);

/* Fields of a picture; 0 (null) when the block is shorter than both headers.
 * Height is biHeight as stored. */
TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_width(const HostVar *picture);
TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_height(const HostVar *picture);
TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_bits(const HostVar *picture);
TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_off_bits(const HostVar *picture);
TOLVAN_HOST_CORE_DEF uint64_t tolvan_picture_stride(const HostVar *picture);
/* The 256-entry palette (blue, green, red, 0 each) of an 8-bit picture;
 * null for others or when it does not lie inside the block. */
TOLVAN_HOST_CORE_DEF const uint8_t *tolvan_picture_palette(const HostVar *picture);
/* Image row r counted from the top (rows are stored bottom-up); null when r
 * is past the height or the row does not lie inside the block. */
TOLVAN_HOST_CORE_DEF uint8_t *tolvan_picture_row(const HostVar *picture, uint32_t r);

/* JpegSave's acceptance rules, in the order the module applies them. */
typedef enum TolvanPictureRule {
    TOLVAN_PICTURE_ACCEPTED = 0,
    TOLVAN_PICTURE_TOO_SHORT,        /* no block, or shorter than both headers (54 bytes) */
    TOLVAN_PICTURE_WRONG_KIND,       /* not "BM", planes not 1, or not 8 or 24 bits */
    TOLVAN_PICTURE_INFO_TOO_SMALL,   /* biSize below 40 */
    TOLVAN_PICTURE_PIXELS_OVERLAP,   /* bfOffBits leaves no room for headers and palette */
    TOLVAN_PICTURE_FILE_SIZE_WRONG,  /* bfSize is not bfOffBits + biSizeImage */
    TOLVAN_PICTURE_IMAGE_SIZE_WRONG, /* biSizeImage is not stride x biHeight */
    TOLVAN_PICTURE_LENGTH_WRONG      /* the variable's length is not bfOffBits + biSizeImage */
} TolvanPictureRule;

/* The first rule the picture breaks, or TOLVAN_PICTURE_ACCEPTED when
 * JpegSave will accept it (it may still fail in the library: a width or
 * height of 0 or above 65500). */
TOLVAN_HOST_CORE_DEF TolvanPictureRule tolvan_picture_check(const HostVar *picture);
/* The rule's name ("too_short", ...) and a sentence saying it. */
TOLVAN_HOST_CORE_DEF const char *tolvan_picture_rule_name(TolvanPictureRule rule);
TOLVAN_HOST_CORE_DEF const char *tolvan_picture_rule_text(TolvanPictureRule rule);

/* Builds a picture JpegSave accepts in a block from allocate: 24-bit from
 * height top-down rows of red, green, blue (row_bytes apart; 0 means
 * width x 3), or 8-bit from a palette of colours red, green, blue triples
 * (at most 256; the rest black) and top-down rows of indexes (row_bytes
 * apart; 0 means width). Densities 0, padding 0. Returns 1, or 0 when the
 * picture would not fit 32-bit sizes or allocate returned null; the
 * variable is changed only on success (its old content is not released). */
TOLVAN_HOST_CORE_DEF int tolvan_picture_build_rgb(HostVar *picture, HostAllocateFn allocate, uint32_t width, uint32_t height,
                                             const uint8_t *rgb_rows, size_t row_bytes);
TOLVAN_HOST_CORE_DEF int tolvan_picture_build_indexed(HostVar *picture, HostAllocateFn allocate, uint32_t width,
                                                 uint32_t height, const uint8_t *palette_rgb, uint32_t colours,
                                                 const uint8_t *index_rows, size_t row_bytes);

/* Many BMP writers (djpeg among them) leave biSizeImage 0. When it is 0
 * and the picture is otherwise an uncompressed bottom-up 8-bit or 24-bit
 * one that ends exactly where its rows do, stores stride x height there and
 * returns it; otherwise changes nothing and returns 0. */
TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_fill_size_image(HostVar *picture);

/* ------------------------------------------------------------------------
 * Helpers the kit's files and image headers share with the core; not part
 * of the interface hosts use
 * ---------------------------------------------------------------------- */

/* Copies text into out, cut to fit size. */
TOLVAN_HOST_CORE_DEF void tolvan_host_copy(char *out, size_t size, const char *text);
/* Whether c separates folders in a path here ('\\' too on Windows). */
TOLVAN_HOST_CORE_DEF int tolvan_host_is_separator(char c);
/* Turns a path's '/' into the platform's separator, in place. */
TOLVAN_HOST_CORE_DEF void tolvan_host_native(char *path);
/* The length of a picture built here, or 0 when it would not fit the
 * BMP's 32-bit sizes. */
TOLVAN_HOST_CORE_DEF uint32_t tolvan_host_built_length(uint32_t width, uint32_t height, uint32_t bits);
/* A new zeroed block from allocate holding the headers of a width x height
 * picture of bits 8 or 24 (and its palette's place), in *block, its length
 * in *size; 0 when it would not fit or allocate refused. */
TOLVAN_HOST_CORE_DEF int tolvan_host_begin_picture(uint8_t **block, uint32_t *size, HostAllocateFn allocate, uint32_t width,
                                                   uint32_t height, uint32_t bits);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_HOST_CORE_H */

/* ======================================================================== */

#ifdef TOLVAN_HOST_CORE_IMPLEMENTATION
#ifndef TOLVAN_HOST_CORE_IMPLEMENTED
#define TOLVAN_HOST_CORE_IMPLEMENTED

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* -- the loader ----------------------------------------------------------- */

/* Adds text to the string in out, cut to fit size (an error text that is
 * cut still reads). */
static void tolvan_host_append(char *out, size_t size, const char *text)
{
    size_t used = strlen(out);
    size_t length = strlen(text);
    if (used + 1 >= size) {
        return;
    }
    if (length > size - used - 1) {
        length = size - used - 1;
    }
    memcpy(out + used, text, length);
    out[used + length] = '\0';
}

static void tolvan_host_empty(TolvanModule *module)
{
    module->handle = NULL;
    module->load = NULL;
    module->save = NULL;
    module->path[0] = '\0';
}

/* The program's own folder with its trailing separator; 0 when unknown. */
static int tolvan_host_program_folder(char *out, size_t size)
{
    size_t end;
#ifdef _WIN32
    DWORD got = GetModuleFileNameA(NULL, out, (DWORD)size);
    if (got == 0 || (size_t)got >= size) {
        return 0;
    }
    end = (size_t)got;
#else
    ssize_t got = readlink("/proc/self/exe", out, size);
    if (got <= 0 || (size_t)got >= size) {
        return 0; /* readlink does not say when it cut the name */
    }
    end = (size_t)got;
#endif
    while (end > 0 && !tolvan_host_is_separator(out[end - 1])) {
        --end;
    }
    out[end] = '\0';
    return end > 0;
}

#if defined(TOLVAN_HOST_INSTALLED_HEADER) && !defined(TOLVAN_HOST_INSTALLED_MODULE)
#include "tolvan_installed.h"
#endif

TOLVAN_HOST_CORE_DEF int tolvan_module_place(unsigned index, char *out, size_t size)
{
    static const char *const relative[] = {
        "",
#ifdef TOLVAN_HOST_MODULE_FROM_PROGRAM
        TOLVAN_HOST_MODULE_FROM_PROGRAM,
#endif
    };
    unsigned relatives = (unsigned)(sizeof relative / sizeof relative[0]);
    if (size == 0) {
        return 0;
    }
    out[0] = '\0';
    if (index < relatives) {
        char folder[TOLVAN_HOST_PATH_MAX];
        if (!tolvan_host_program_folder(folder, sizeof folder)) {
            return TOLVAN_HOST_PLACE_UNKNOWN;
        }
        if (index == 0) {
            if (snprintf(out, size, "%s%s", folder, TOLVAN_HOST_MODULE_FILE) >= (int)size) {
                return TOLVAN_HOST_PLACE_UNKNOWN;
            }
        } else if (snprintf(out, size, "%s%s", folder, relative[index]) >= (int)size) {
            return TOLVAN_HOST_PLACE_UNKNOWN;
        }
        tolvan_host_native(out);
        return TOLVAN_HOST_PLACE_FILE;
    }
    index -= relatives;
#ifdef TOLVAN_HOST_INSTALLED_MODULE
    if (index == 0) {
        tolvan_host_copy(out, size, TOLVAN_HOST_INSTALLED_MODULE);
        return TOLVAN_HOST_PLACE_FILE;
    }
    index -= 1;
#endif
    if (index == 0) {
        tolvan_host_copy(out, size, TOLVAN_HOST_MODULE_FILE);
        return TOLVAN_HOST_PLACE_SEARCH;
    }
    return 0;
}

#ifdef _WIN32
/* Older SDK headers lack it; the loader has known it since Windows 8 (and
 * Windows 7 with KB2533623). */
#ifndef LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
#endif
#endif

/* Loads what the loader makes of name (a path, or with search a bare name
 * it searches for) and looks the entry points up. */
static int tolvan_host_load(TolvanModule *module, const char *name, const char *shown, int search)
{
    void *load_symbol;
    void *save_symbol;
#ifdef _WIN32
    /* A bare name is searched for in the program's folder, System32 and the
     * folders the program added, never in the current folder or PATH,
     * where anyone who can write there could plant a TOLVAN.dll. A loader
     * that does not know the flag refuses it: then there is no search. */
    HMODULE handle = search ? LoadLibraryExA(name, NULL, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) : LoadLibraryA(name);
    FARPROC found;
    if (handle == NULL) {
        snprintf(module->error, sizeof module->error, "cannot load the module %s (error %lu)", shown,
                 (unsigned long)GetLastError());
        return 0;
    }
    /* The loader gives a function's address as FARPROC; memcpy turns it
     * into the entry point's type without a cast -Wpedantic would warn of. */
    found = GetProcAddress(handle, "JpegLoad");
    load_symbol = NULL;
    if (found != NULL) {
        memcpy(&module->load, &found, sizeof module->load);
        load_symbol = (void *)1;
    }
    found = GetProcAddress(handle, "JpegSave");
    save_symbol = NULL;
    if (found != NULL) {
        memcpy(&module->save, &found, sizeof module->save);
        save_symbol = (void *)1;
    }
    module->handle = (void *)handle;
#else
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    (void)search; /* dlopen's search never takes the current folder unless the user's LD_LIBRARY_PATH says so */
    if (handle == NULL) {
        const char *why = dlerror();
        snprintf(module->error, sizeof module->error, "cannot load the module %s (%s)", shown,
                 why != NULL ? why : "unknown reason");
        return 0;
    }
    load_symbol = dlsym(handle, "JpegLoad");
    save_symbol = dlsym(handle, "JpegSave");
    /* dlsym gives a data pointer; memcpy is the portable way to a function
     * pointer (a cast is not valid ISO C). */
    if (load_symbol != NULL) {
        memcpy(&module->load, &load_symbol, sizeof module->load);
    }
    if (save_symbol != NULL) {
        memcpy(&module->save, &save_symbol, sizeof module->save);
    }
    module->handle = handle;
#endif
    if (load_symbol == NULL || save_symbol == NULL) {
        snprintf(module->error, sizeof module->error, "the module %s does not export %s", shown,
                 load_symbol == NULL ? "JpegLoad" : "JpegSave");
        tolvan_module_close(module);
        return 0;
    }
    tolvan_host_copy(module->path, sizeof module->path, shown);
    module->error[0] = '\0';
    return 1;
}

TOLVAN_HOST_CORE_DEF int tolvan_module_open(TolvanModule *module, const char *path)
{
    char to_open[TOLVAN_HOST_PATH_MAX];
    const char *p;
    int has_folder = 0;
    tolvan_host_empty(module);
    module->error[0] = '\0';
    if (path == NULL || *path == '\0') {
        tolvan_host_copy(module->error, sizeof module->error, "no module path given");
        return 0;
    }
    for (p = path; *p != '\0'; ++p) {
        has_folder = has_folder || tolvan_host_is_separator(*p);
    }
    /* A bare file name would send the loader to its search path; the
     * caller means the file in the current folder. */
    if (snprintf(to_open, sizeof to_open, "%s%s", has_folder ? "" : "./", path) >= (int)sizeof to_open) {
        tolvan_host_copy(module->error, sizeof module->error, "module path too long");
        return 0;
    }
    tolvan_host_native(to_open);
    return tolvan_host_load(module, to_open, path, 0);
}

static int tolvan_host_is_file(const char *path)
{
    struct stat facts;
    return stat(path, &facts) == 0 && S_ISREG(facts.st_mode);
}

TOLVAN_HOST_CORE_DEF int tolvan_module_find(TolvanModule *module, const char *path)
{
    char place[TOLVAN_HOST_PATH_MAX];
    char looked[TOLVAN_HOST_ERROR_MAX];
    unsigned index;
    int kind;
    if (path != NULL && *path != '\0') {
        return tolvan_module_open(module, path);
    }
    tolvan_host_empty(module);
    looked[0] = '\0';
    for (index = 0; (kind = tolvan_module_place(index, place, sizeof place)) != 0; ++index) {
        if (kind == TOLVAN_HOST_PLACE_UNKNOWN) {
            continue;
        }
        if (kind == TOLVAN_HOST_PLACE_FILE && tolvan_host_is_file(place)) {
            return tolvan_host_load(module, place, place, 0);
        }
        if (kind != TOLVAN_HOST_PLACE_FILE && tolvan_host_load(module, place, place, 1)) {
            return 1;
        }
        tolvan_host_append(looked, sizeof looked, looked[0] == '\0' ? "" : ", ");
        tolvan_host_append(looked, sizeof looked, place);
        if (kind != TOLVAN_HOST_PLACE_FILE) {
            tolvan_host_append(looked, sizeof looked, " in the loader's search path");
        }
    }
    tolvan_host_copy(module->error, sizeof module->error, "no module found; looked for ");
    tolvan_host_append(module->error, sizeof module->error, looked);
    return 0;
}

TOLVAN_HOST_CORE_DEF void tolvan_module_linked(TolvanModule *module, JpegLoadFn load, JpegSaveFn save)
{
    tolvan_host_empty(module);
    module->load = load;
    module->save = save;
    tolvan_host_copy(module->path, sizeof module->path, "(linked)");
    module->error[0] = '\0';
}

TOLVAN_HOST_CORE_DEF void tolvan_module_close(TolvanModule *module)
{
    if (module->handle != NULL) {
#ifdef _WIN32
        FreeLibrary((HMODULE)module->handle);
#else
        dlclose(module->handle);
#endif
    }
    module->handle = NULL;
    module->load = NULL;
    module->save = NULL;
}

/* -- the heap host ------------------------------------------------------ */

TOLVAN_HOST_CORE_DEF void *TOLVAN_CALL tolvan_heap_allocate(uint32_t size)
{
    return malloc(size == 0 ? 1 : (size_t)size);
}

TOLVAN_HOST_CORE_DEF void TOLVAN_CALL tolvan_heap_release(void *block, uint32_t size)
{
    (void)size; /* the C heap knows its own block sizes */
    free(block);
}

TOLVAN_HOST_CORE_DEF void TOLVAN_CALL tolvan_heap_print(const char *text)
{
    /* The module ends each message with a separate "\r\n"; stderr's own
     * line end stands in for it. */
    if (strcmp(text, "\r\n") == 0) {
        fputc('\n', stderr);
    } else {
        fputs(text, stderr);
    }
    fflush(stderr);
}

TOLVAN_HOST_CORE_DEF const HostServices *tolvan_heap_host(void)
{
    static const HostServices table = {NULL, NULL, tolvan_heap_allocate, tolvan_heap_release, tolvan_heap_print};
    return &table;
}

/* -- the calls ------------------------------------------------------------- */

TOLVAN_HOST_CORE_DEF uint8_t tolvan_call_load(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         HostVar *picture, uint32_t max_width, uint32_t max_height)
{
    if (module == NULL || module->load == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    return module->load(4, host, ARG_TAG_STRING_REF, (TolvanValue)name, ARG_TAG_STRING_REF,
                        (TolvanValue)picture, ARG_TAG_UINT_REF, (TolvanValue)&max_width, ARG_TAG_UINT_REF,
                        (TolvanValue)&max_height);
}

TOLVAN_HOST_CORE_DEF uint8_t tolvan_call_save(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         const HostVar *picture)
{
    if (module == NULL || module->save == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    return module->save(2, host, ARG_TAG_STRING_REF, (TolvanValue)name, ARG_TAG_STRING_REF,
                        (TolvanValue)picture);
}

TOLVAN_HOST_CORE_DEF int tolvan_name_fits(const char *name)
{
    return name == NULL || strlen(name) <= TOLVAN_HOST_NAME_MAX;
}

static int tolvan_host_name(const char *name, HostVar *variable)
{
    if (!tolvan_name_fits(name)) {
        return 0;
    }
    variable->data = (void *)(uintptr_t)name;
    variable->length = name != NULL ? (uint32_t)strlen(name) : 0u;
    return 1;
}

TOLVAN_HOST_CORE_DEF uint8_t tolvan_load(const TolvanModule *module, const HostServices *host, const char *name,
                                    HostVar *picture, uint32_t max_width, uint32_t max_height)
{
    HostVar variable;
    if (!tolvan_host_name(name, &variable)) {
        return TOLVAN_HOST_NAME_TOO_LONG;
    }
    return tolvan_call_load(module, host, &variable, picture, max_width, max_height);
}

TOLVAN_HOST_CORE_DEF uint8_t tolvan_save(const TolvanModule *module, const HostServices *host, const char *name,
                                    const HostVar *picture)
{
    HostVar variable;
    if (!tolvan_host_name(name, &variable)) {
        return TOLVAN_HOST_NAME_TOO_LONG;
    }
    return tolvan_call_save(module, host, &variable, picture);
}

static const char *tolvan_host_common_text(uint8_t code)
{
    switch (code) {
    case TOLVAN_OK:
        return "success";
    case TOLVAN_BAD_SIGNATURE:
        return "the module refused the call's argument count or tags (a host built for another interface?)";
    case TOLVAN_NO_MEMORY:
        return "the module ran out of memory";
    case TOLVAN_HOST_NAME_TOO_LONG:
        return "the file name passes 259 bytes; the module keeps only the first 259, which would name another "
               "file, so the call was not made";
    case TOLVAN_HOST_NO_MODULE:
        return "no module is loaded, so the call was not made";
    case TOLVAN_HOST_NO_MEMORY:
        return "memory for the host kit's own work ran out";
    case TOLVAN_HOST_NO_TEMPORARY:
        return "the host kit's private temporary file could not be made, written or read";
    case TOLVAN_HOST_NOT_REPLACED:
        return "the picture was saved to a new file, but it could not be put in the named file's place, which "
               "is as it was";
    case TOLVAN_HOST_PROTECTED_LINK:
        return "the name is a symbolic link in a sticky folder everyone may write, owned by another user; "
               "the host kit does not follow it, so nothing was written";
    case TOLVAN_HOST_COPY_FAILED:
        return "the picture was saved to a private file, but copying it over the named file failed part way, "
               "so that file holds part of the new one";
    default:
        return NULL;
    }
}

TOLVAN_HOST_CORE_DEF const char *tolvan_load_result_text(uint8_t code)
{
    const char *common = tolvan_host_common_text(code);
    if (common != NULL) {
        return common;
    }
    switch (code) {
    case TOLVAN_LOAD_CANNOT_OPEN:
        return "no file name, or the input file cannot be opened";
    case TOLVAN_LOAD_LIBRARY_FAILED:
        return "the JPEG library failed while reading or decoding the file";
    case TOLVAN_SAVE_CANNOT_CREATE: /* JpegSave's alone */
        return "a code JpegLoad does not return";
    default:
        return "a code the module does not define";
    }
}

TOLVAN_HOST_CORE_DEF const char *tolvan_save_result_text(uint8_t code)
{
    const char *common = tolvan_host_common_text(code);
    if (common != NULL) {
        return common;
    }
    switch (code) {
    case TOLVAN_SAVE_LIBRARY_FAILED:
        return "the JPEG library failed while encoding or writing (the file is left as written so far)";
    case TOLVAN_SAVE_CANNOT_CREATE:
        return "no file name, or the output file cannot be created";
    case TOLVAN_SAVE_REJECTED:
        return "the picture was rejected: it must be an uncompressed bottom-up BMP, 8-bit with a "
               "256-entry palette or 24-bit, whose sizes agree with each other and with its length";
    default:
        return "a code the module does not define";
    }
}

/* -- pictures ------------------------------------------------------------ */

TOLVAN_HOST_CORE_DEF uint32_t tolvan_get_le16(const void *at)
{
    const uint8_t *p = (const uint8_t *)at;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

TOLVAN_HOST_CORE_DEF uint32_t tolvan_get_le32(const void *at)
{
    const uint8_t *p = (const uint8_t *)at;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

TOLVAN_HOST_CORE_DEF void tolvan_put_le16(void *at, uint32_t value)
{
    uint8_t *p = (uint8_t *)at;
    p[0] = (uint8_t)(value & 0xFFu);
    p[1] = (uint8_t)((value >> 8) & 0xFFu);
}

TOLVAN_HOST_CORE_DEF void tolvan_put_le32(void *at, uint32_t value)
{
    uint8_t *p = (uint8_t *)at;
    p[0] = (uint8_t)(value & 0xFFu);
    p[1] = (uint8_t)((value >> 8) & 0xFFu);
    p[2] = (uint8_t)((value >> 16) & 0xFFu);
    p[3] = (uint8_t)((value >> 24) & 0xFFu);
}

TOLVAN_HOST_CORE_DEF uint64_t tolvan_bmp_stride(uint64_t width, uint32_t bits_per_pixel)
{
    return (width * (bits_per_pixel / 8u) + 3u) & ~(uint64_t)3u;
}

static const uint8_t *tolvan_host_headers(const HostVar *picture)
{
    if (picture == NULL || picture->data == NULL || picture->length < TOLVAN_BMP_HEADERS_SIZE) {
        return NULL;
    }
    return (const uint8_t *)picture->data;
}

static uint32_t tolvan_host_field32(const HostVar *picture, uint32_t at)
{
    const uint8_t *block = tolvan_host_headers(picture);
    return block != NULL ? tolvan_get_le32(block + at) : 0u;
}

TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_width(const HostVar *picture)
{
    return tolvan_host_field32(picture, TOLVAN_BMP_WIDTH_AT);
}

TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_height(const HostVar *picture)
{
    return tolvan_host_field32(picture, TOLVAN_BMP_HEIGHT_AT);
}

TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_bits(const HostVar *picture)
{
    const uint8_t *block = tolvan_host_headers(picture);
    return block != NULL ? tolvan_get_le16(block + TOLVAN_BMP_BIT_COUNT_AT) : 0u;
}

TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_off_bits(const HostVar *picture)
{
    return tolvan_host_field32(picture, TOLVAN_BMP_OFF_BITS_AT);
}

TOLVAN_HOST_CORE_DEF uint64_t tolvan_picture_stride(const HostVar *picture)
{
    return tolvan_bmp_stride(tolvan_picture_width(picture), tolvan_picture_bits(picture));
}

TOLVAN_HOST_CORE_DEF const uint8_t *tolvan_picture_palette(const HostVar *picture)
{
    const uint8_t *block = tolvan_host_headers(picture);
    uint64_t at;
    if (block == NULL || tolvan_get_le16(block + TOLVAN_BMP_BIT_COUNT_AT) != 8u) {
        return NULL;
    }
    at = TOLVAN_BMP_FILE_HEADER_SIZE + (uint64_t)tolvan_get_le32(block + TOLVAN_BMP_INFO_SIZE_AT);
    if (at + TOLVAN_BMP_PALETTE_SIZE > picture->length) {
        return NULL;
    }
    return block + at;
}

TOLVAN_HOST_CORE_DEF uint8_t *tolvan_picture_row(const HostVar *picture, uint32_t r)
{
    const uint8_t *block = tolvan_host_headers(picture);
    uint32_t height;
    uint64_t stride;
    uint64_t at;
    if (block == NULL) {
        return NULL;
    }
    height = tolvan_get_le32(block + TOLVAN_BMP_HEIGHT_AT);
    stride = tolvan_picture_stride(picture);
    if (r >= height || stride > UINT32_MAX) {
        return NULL;
    }
    at = (uint64_t)tolvan_get_le32(block + TOLVAN_BMP_OFF_BITS_AT) + (uint64_t)(height - 1u - r) * stride;
    if (at + stride > picture->length) {
        return NULL;
    }
    return (uint8_t *)picture->data + at;
}

TOLVAN_HOST_CORE_DEF TolvanPictureRule tolvan_picture_check(const HostVar *picture)
{
    const uint8_t *block = tolvan_host_headers(picture);
    uint32_t bits;
    uint64_t info_size, off_bits, palette_bytes, image_size, stride, height;
    if (block == NULL) {
        return TOLVAN_PICTURE_TOO_SHORT;
    }
    bits = tolvan_get_le16(block + TOLVAN_BMP_BIT_COUNT_AT);
    if (block[0] != 'B' || block[1] != 'M' || tolvan_get_le16(block + TOLVAN_BMP_PLANES_AT) != 1u ||
        (bits != 8u && bits != 24u)) {
        return TOLVAN_PICTURE_WRONG_KIND;
    }
    info_size = tolvan_get_le32(block + TOLVAN_BMP_INFO_SIZE_AT);
    if (info_size < TOLVAN_BMP_INFO_HEADER_MIN) {
        return TOLVAN_PICTURE_INFO_TOO_SMALL;
    }
    off_bits = tolvan_get_le32(block + TOLVAN_BMP_OFF_BITS_AT);
    palette_bytes = bits == 8u ? TOLVAN_BMP_PALETTE_SIZE : 0u;
    if (off_bits < TOLVAN_BMP_FILE_HEADER_SIZE + info_size + palette_bytes) {
        return TOLVAN_PICTURE_PIXELS_OVERLAP;
    }
    image_size = tolvan_get_le32(block + TOLVAN_BMP_SIZE_IMAGE_AT);
    if (tolvan_get_le32(block + TOLVAN_BMP_FILE_SIZE_AT) != off_bits + image_size) {
        return TOLVAN_PICTURE_FILE_SIZE_WRONG;
    }
    stride = tolvan_bmp_stride(tolvan_get_le32(block + TOLVAN_BMP_WIDTH_AT), bits);
    height = tolvan_get_le32(block + TOLVAN_BMP_HEIGHT_AT);
    /* stride x height can pass 64 bits; a product that large is never equal. */
    if ((height != 0u && stride > UINT64_MAX / height) || stride * height != image_size) {
        return TOLVAN_PICTURE_IMAGE_SIZE_WRONG;
    }
    if (picture->length != off_bits + image_size) {
        return TOLVAN_PICTURE_LENGTH_WRONG;
    }
    return TOLVAN_PICTURE_ACCEPTED;
}

TOLVAN_HOST_CORE_DEF const char *tolvan_picture_rule_name(TolvanPictureRule rule)
{
    switch (rule) {
    case TOLVAN_PICTURE_ACCEPTED: return "accepted";
    case TOLVAN_PICTURE_TOO_SHORT: return "too_short";
    case TOLVAN_PICTURE_WRONG_KIND: return "wrong_kind";
    case TOLVAN_PICTURE_INFO_TOO_SMALL: return "info_too_small";
    case TOLVAN_PICTURE_PIXELS_OVERLAP: return "pixels_overlap";
    case TOLVAN_PICTURE_FILE_SIZE_WRONG: return "file_size_wrong";
    case TOLVAN_PICTURE_IMAGE_SIZE_WRONG: return "image_size_wrong";
    case TOLVAN_PICTURE_LENGTH_WRONG: return "length_wrong";
    }
    return "unknown";
}

TOLVAN_HOST_CORE_DEF const char *tolvan_picture_rule_text(TolvanPictureRule rule)
{
    switch (rule) {
    case TOLVAN_PICTURE_ACCEPTED:
        return "the picture passes every acceptance rule";
    case TOLVAN_PICTURE_TOO_SHORT:
        return "the picture is empty or shorter than the 54 bytes of its two headers";
    case TOLVAN_PICTURE_WRONG_KIND:
        return "the picture is not a one-plane BMP (\"BM\") of 8 or 24 bits per pixel";
    case TOLVAN_PICTURE_INFO_TOO_SMALL:
        return "the information header (biSize) is smaller than 40 bytes";
    case TOLVAN_PICTURE_PIXELS_OVERLAP:
        return "the pixel rows (bfOffBits) start inside the headers or the 256-entry palette";
    case TOLVAN_PICTURE_FILE_SIZE_WRONG:
        return "bfSize is not bfOffBits + biSizeImage";
    case TOLVAN_PICTURE_IMAGE_SIZE_WRONG:
        return "biSizeImage is not stride x biHeight (a bottom-up picture, rows padded to 4 bytes)";
    case TOLVAN_PICTURE_LENGTH_WRONG:
        return "the picture's length is not bfOffBits + biSizeImage";
    }
    return "an unknown rule";
}

TOLVAN_HOST_CORE_DEF int tolvan_picture_build_rgb(HostVar *picture, HostAllocateFn allocate, uint32_t width, uint32_t height,
                                             const uint8_t *rgb_rows, size_t row_bytes)
{
    uint8_t *block;
    uint32_t size;
    uint32_t r, x;
    HostVar built;
    if (!tolvan_host_begin_picture(&block, &size, allocate, width, height, 24u)) {
        return 0;
    }
    built.data = block;
    built.length = size;
    if (row_bytes == 0) {
        row_bytes = (size_t)width * 3u;
    }
    for (r = 0; r < height; ++r) {
        const uint8_t *from = rgb_rows + (size_t)r * row_bytes;
        uint8_t *to = tolvan_picture_row(&built, r);
        for (x = 0; x < width; ++x) {
            to[3u * x] = from[3u * x + 2u];
            to[3u * x + 1u] = from[3u * x + 1u];
            to[3u * x + 2u] = from[3u * x];
        }
    }
    *picture = built;
    return 1;
}

TOLVAN_HOST_CORE_DEF int tolvan_picture_build_indexed(HostVar *picture, HostAllocateFn allocate, uint32_t width,
                                                 uint32_t height, const uint8_t *palette_rgb, uint32_t colours,
                                                 const uint8_t *index_rows, size_t row_bytes)
{
    uint8_t *block;
    uint32_t size;
    uint32_t r, i;
    HostVar built;
    if (colours > 256u || !tolvan_host_begin_picture(&block, &size, allocate, width, height, 8u)) {
        return 0;
    }
    built.data = block;
    built.length = size;
    for (i = 0; i < colours; ++i) {
        uint8_t *entry = block + TOLVAN_BMP_HEADERS_SIZE + 4u * i;
        entry[0] = palette_rgb[3u * i + 2u];
        entry[1] = palette_rgb[3u * i + 1u];
        entry[2] = palette_rgb[3u * i];
    }
    if (row_bytes == 0) {
        row_bytes = width;
    }
    for (r = 0; r < height; ++r) {
        if (width != 0u) {
            memcpy(tolvan_picture_row(&built, r), index_rows + (size_t)r * row_bytes, width);
        }
    }
    *picture = built;
    return 1;
}

TOLVAN_HOST_CORE_DEF uint32_t tolvan_picture_fill_size_image(HostVar *picture)
{
    const uint8_t *headers = tolvan_host_headers(picture);
    uint8_t *block;
    uint32_t bits, height;
    uint64_t info_size, off_bits, image_size;
    if (headers == NULL || headers[0] != 'B' || headers[1] != 'M') {
        return 0;
    }
    block = (uint8_t *)picture->data;
    bits = tolvan_get_le16(block + TOLVAN_BMP_BIT_COUNT_AT);
    height = tolvan_get_le32(block + TOLVAN_BMP_HEIGHT_AT);
    if (tolvan_get_le32(block + TOLVAN_BMP_SIZE_IMAGE_AT) != 0u ||
        tolvan_get_le32(block + TOLVAN_BMP_COMPRESSION_AT) != 0u || height == 0u || height > INT32_MAX ||
        (bits != 8u && bits != 24u) || tolvan_get_le16(block + TOLVAN_BMP_PLANES_AT) != 1u) {
        return 0;
    }
    info_size = tolvan_get_le32(block + TOLVAN_BMP_INFO_SIZE_AT);
    off_bits = tolvan_get_le32(block + TOLVAN_BMP_OFF_BITS_AT);
    if (info_size < TOLVAN_BMP_INFO_HEADER_MIN ||
        off_bits < TOLVAN_BMP_FILE_HEADER_SIZE + info_size + (bits == 8u ? TOLVAN_BMP_PALETTE_SIZE : 0u)) {
        return 0;
    }
    /* stride x height, and bfOffBits with it, must fit the 32-bit fields. */
    if (tolvan_picture_stride(picture) > (UINT32_MAX - off_bits) / height) {
        return 0;
    }
    image_size = tolvan_picture_stride(picture) * height;
    if (image_size == 0u || off_bits + image_size != picture->length ||
        tolvan_get_le32(block + TOLVAN_BMP_FILE_SIZE_AT) != picture->length) {
        return 0;
    }
    tolvan_put_le32(block + TOLVAN_BMP_SIZE_IMAGE_AT, (uint32_t)image_size);
    return (uint32_t)image_size;
}

/* -- helpers the other headers share --------------------------------------- */

TOLVAN_HOST_CORE_DEF void tolvan_host_copy(char *out, size_t size, const char *text)
{
    size_t length = strlen(text);
    if (size == 0) {
        return;
    }
    if (length >= size) {
        length = size - 1;
    }
    memcpy(out, text, length);
    out[length] = '\0';
}

TOLVAN_HOST_CORE_DEF int tolvan_host_is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

TOLVAN_HOST_CORE_DEF void tolvan_host_native(char *path)
{
#ifdef _WIN32
    for (; *path != '\0'; ++path) {
        if (*path == '/') {
            *path = '\\';
        }
    }
#else
    (void)path;
#endif
}

TOLVAN_HOST_CORE_DEF uint32_t tolvan_host_built_length(uint32_t width, uint32_t height, uint32_t bits)
{
    uint32_t off_bits = TOLVAN_BMP_HEADERS_SIZE + (bits == 8u ? TOLVAN_BMP_PALETTE_SIZE : 0u);
    uint64_t stride = tolvan_bmp_stride(width, bits);
    if (height != 0u && stride > (UINT32_MAX - off_bits) / height) {
        return 0;
    }
    return off_bits + (uint32_t)(stride * height);
}

TOLVAN_HOST_CORE_DEF int tolvan_host_begin_picture(uint8_t **block, uint32_t *size, HostAllocateFn allocate, uint32_t width,
                                                   uint32_t height, uint32_t bits)
{
    uint32_t off_bits = TOLVAN_BMP_HEADERS_SIZE + (bits == 8u ? TOLVAN_BMP_PALETTE_SIZE : 0u);
    uint32_t image_size;
    *size = tolvan_host_built_length(width, height, bits);
    if (allocate == NULL || *size == 0u) {
        return 0;
    }
    image_size = *size - off_bits;
    *block = (uint8_t *)allocate(*size);
    if (*block == NULL) {
        return 0;
    }
    memset(*block, 0, *size);
    (*block)[0] = 'B';
    (*block)[1] = 'M';
    tolvan_put_le32(*block + TOLVAN_BMP_FILE_SIZE_AT, *size);
    tolvan_put_le32(*block + TOLVAN_BMP_OFF_BITS_AT, off_bits);
    tolvan_put_le32(*block + TOLVAN_BMP_INFO_SIZE_AT, TOLVAN_BMP_INFO_HEADER_MIN);
    tolvan_put_le32(*block + TOLVAN_BMP_WIDTH_AT, width);
    tolvan_put_le32(*block + TOLVAN_BMP_HEIGHT_AT, height);
    tolvan_put_le16(*block + TOLVAN_BMP_PLANES_AT, 1u);
    tolvan_put_le16(*block + TOLVAN_BMP_BIT_COUNT_AT, bits);
    tolvan_put_le32(*block + TOLVAN_BMP_SIZE_IMAGE_AT, image_size);
    tolvan_put_le32(*block + TOLVAN_BMP_CLR_USED_AT, bits == 8u ? 256u : 0u);
    return 1;
}

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_HOST_CORE_IMPLEMENTED */
#endif /* TOLVAN_HOST_CORE_IMPLEMENTATION */
