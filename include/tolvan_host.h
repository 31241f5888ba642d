/* tolvan_host.h: the host kit, the easy way to write a host of TOLVAN.
 *
 * Everything a host program does around the two calls, written once:
 * finding and loading the module, a plain heap host table, the two calls
 * as ordinary functions, a text for every result code, reading a picture's
 * fields, checking a picture against JpegSave's acceptance rules (naming
 * the rule it breaks), building a picture from ordinary RGB or palette
 * rows, filling in a zero biSizeImage, reading a JPEG file's frame size
 * without decoding it, so a host can choose its limits, and pictures as
 * users want them: RGB rows, the size JpegLoad will give, exact-fit
 * thumbnails, the EXIF orientation that turns a picture upright and the
 * embedded ICC colour profile.
 *
 * C99, also valid C++. It needs only the C library and the platform's
 * loader (dlopen on POSIX, LoadLibraryA on Windows), nothing else.
 *
 * A single-header library: every file that includes it sees the
 * declarations; exactly one file of the program defines
 * TOLVAN_HOST_IMPLEMENTATION before including it, and gets the code:
 *
 *     #define TOLVAN_HOST_IMPLEMENTATION
 *     #include "tolvan_host.h"
 *
 * (The code, not static inline functions, so that the platform's loader
 * header, <windows.h> above all, reaches only that one file; the rest of
 * the program includes no more than tolvan.h does.) Link with -ldl where
 * the C library does not hold dlopen.
 *
 * A library that embeds the kit defines TOLVAN_HOST_STATIC instead (it
 * implies TOLVAN_HOST_IMPLEMENTATION): every kit function is then static
 * to that one file, so two libraries of one program may each compile the
 * kit without clashing at link time, each with its own private state (its
 * own table of files in flight). TOLVAN_HOST_DEF, which every declaration
 * and definition carries, may also be defined beforehand, e.g. to give
 * the functions a visibility attribute.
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
#if defined(TOLVAN_HOST_STATIC) && !defined(TOLVAN_HOST_IMPLEMENTATION)
#define TOLVAN_HOST_IMPLEMENTATION
#endif

/* The implementation calls readlink, which is POSIX: under a strict
 * -std=c99 it needs _POSIX_C_SOURCE, set here when the implementing file
 * includes this header before any other (or define it yourself). */
#if defined(TOLVAN_HOST_IMPLEMENTATION) && !defined(_WIN32) && !defined(_POSIX_C_SOURCE) && \
    !defined(_XOPEN_SOURCE) && !defined(_GNU_SOURCE) && !defined(_DEFAULT_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#ifndef TOLVAN_HOST_H
#define TOLVAN_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "tolvan.h"

/* The linkage of every kit function: extern, or static to the including
 * file under TOLVAN_HOST_STATIC (marked unused, since a file that embeds
 * the kit calls only some of it and warnings may be errors). */
#ifndef TOLVAN_HOST_DEF
#ifdef TOLVAN_HOST_STATIC
#if defined(__GNUC__) || defined(__clang__)
#define TOLVAN_HOST_DEF static __attribute__((unused))
#else
#define TOLVAN_HOST_DEF static
#endif
#else
#define TOLVAN_HOST_DEF extern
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
#define TOLVAN_HOST_LEAF_MAX 32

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
TOLVAN_HOST_DEF int tolvan_module_open(TolvanModule *module, const char *path);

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
TOLVAN_HOST_DEF int tolvan_module_find(TolvanModule *module, const char *path);

/* The places tolvan_module_find looks at when no path is given, one per
 * index from 0: writes place index into out and returns
 * TOLVAN_HOST_PLACE_FILE (a file path) or TOLVAN_HOST_PLACE_SEARCH (a bare
 * name for the loader's search), TOLVAN_HOST_PLACE_UNKNOWN when this place
 * cannot be had here (the program's own path), 0 past the last place. */
#define TOLVAN_HOST_PLACE_FILE 1
#define TOLVAN_HOST_PLACE_SEARCH 2
#define TOLVAN_HOST_PLACE_UNKNOWN (-1)
TOLVAN_HOST_DEF int tolvan_module_place(unsigned index, char *out, size_t size);

/* Fills a record with entry points linked into the program directly (a
 * program linking the module's objects: fuzz targets, fault tests). */
TOLVAN_HOST_DEF void tolvan_module_linked(TolvanModule *module, JpegLoadFn load, JpegSaveFn save);

/* Gives a loaded module back to the loader and empties the record. */
TOLVAN_HOST_DEF void tolvan_module_close(TolvanModule *module);

/* ------------------------------------------------------------------------
 * A plain heap host table
 * ---------------------------------------------------------------------- */

/* malloc (never asked for 0 bytes: some heaps answer those with null),
 * free, and each message on stderr as a line of its own. */
TOLVAN_HOST_DEF void *TOLVAN_CALL tolvan_heap_allocate(uint32_t size);
TOLVAN_HOST_DEF void TOLVAN_CALL tolvan_heap_release(void *block, uint32_t size);
TOLVAN_HOST_DEF void TOLVAN_CALL tolvan_heap_print(const char *text);
TOLVAN_HOST_DEF const HostServices *tolvan_heap_host(void);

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
TOLVAN_HOST_DEF int tolvan_name_fits(const char *name);

/* The calls: name is the file's name (bytes in the platform's narrow
 * encoding), picture the host variable. A name longer than 259 bytes is
 * refused with TOLVAN_HOST_NAME_TOO_LONG, since the module would open the
 * file its first 259 bytes name. Limits of 0 mean none. */
TOLVAN_HOST_DEF uint8_t tolvan_load(const TolvanModule *module, const HostServices *host, const char *name,
                                    HostVar *picture, uint32_t max_width, uint32_t max_height);
TOLVAN_HOST_DEF uint8_t tolvan_save(const TolvanModule *module, const HostServices *host, const char *name,
                                    const HostVar *picture);

/* The same calls with the name as a host variable, passed on as it is
 * (no length check): exactly the tagged call the entry points accept. */
TOLVAN_HOST_DEF uint8_t tolvan_call_load(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         HostVar *picture, uint32_t max_width, uint32_t max_height);
TOLVAN_HOST_DEF uint8_t tolvan_call_save(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         const HostVar *picture);

/* What a code means for the call that returned it (5, 6 and 69 differ
 * between the calls; 68 and 80 do not), the kit's own codes included. */
TOLVAN_HOST_DEF const char *tolvan_load_result_text(uint8_t code);
TOLVAN_HOST_DEF const char *tolvan_save_result_text(uint8_t code);

/* ------------------------------------------------------------------------
 * Save and replace: a failed save keeps the old file
 * ---------------------------------------------------------------------- */

/* How tolvan_save_replace wrote, or would write, a name. Every way named
 * IN_PLACE but NOT_FILE and READ_ONLY writes the complete new file to a
 * private file first and copies it over the target only then (see
 * tolvan_save_replace); PROTECTED_LINK is refused. */
typedef enum TolvanSaveWay {
    TOLVAN_SAVE_REPLACING = 0,       /* into a new file, moved over the target on success */
    TOLVAN_SAVE_IN_PLACE_NOT_FILE,   /* the target is a device, FIFO, socket or standard output: written as a stream */
    TOLVAN_SAVE_IN_PLACE_LINKED,     /* the target has more than one hard link */
    TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE,/* no new file can be made beside it (or its name would pass 259 bytes) */
    TOLVAN_SAVE_IN_PLACE_READ_ONLY,  /* the process may not write the target: JpegSave refuses it (6) */
    TOLVAN_SAVE_IN_PLACE_WINDOWS_LINK,/* on Windows, a symbolic link or junction, not followed there */
    TOLVAN_SAVE_IN_PLACE_STICKY,      /* another user's file in a sticky folder (/tmp): no one else may move over it */
    TOLVAN_SAVE_IN_PLACE_PROTECTED_LINK /* a link the kernel's protected_symlinks rule would refuse to follow: refused */
} TolvanSaveWay;

/* JpegSave, keeping the old file when the save fails. The picture goes to a
 * new file in the target's folder, which is moved over the target only when
 * the call returned 0 (rename on POSIX, MoveFileExA with
 * MOVEFILE_REPLACE_EXISTING on Windows); on any other code the new file is
 * removed, so an existing target keeps its content byte for byte and a
 * missing one stays missing. The replaced file keeps the target's
 * permissions (and owner and group, where the process may set them); a
 * symbolic link is followed and the file it names is replaced, the link
 * kept. Where replacing would change more than the content (see
 * TolvanSaveWay) the target is written in place: JpegSave writes a private
 * file ($TMPDIR, else /tmp; on Windows the temporary folder), the new
 * length is reserved on the target (posix_fallocate where the system has
 * it, so a full disk or the file-size limit is met before any byte
 * changes), and only then is the file copied over the target; the old
 * content is lost only when the copy itself fails part way
 * (TOLVAN_HOST_COPY_FAILED). A device, FIFO, socket or standard output is
 * handed to JpegSave as it is. A symbolic link in a sticky folder everyone
 * may write, owned neither by the process's user nor by the folder's owner
 * (one the kernel's protected_symlinks rule would refuse to follow), is
 * refused whatever the system's setting: TOLVAN_HOST_PROTECTED_LINK, no
 * call made, no byte written. way (may be null) receives which way was
 * taken. Returns JpegSave's code, or TOLVAN_HOST_NAME_TOO_LONG,
 * TOLVAN_HOST_NO_MODULE, TOLVAN_HOST_PROTECTED_LINK (no call made),
 * TOLVAN_HOST_NO_TEMPORARY (no private file could be made for an in-place
 * way; no call made), TOLVAN_HOST_NOT_REPLACED (saved, but the move failed
 * or the target had no room for the new length: the target is as it was)
 * or TOLVAN_HOST_COPY_FAILED; 6 when the target of an in-place way cannot
 * be opened for writing. */
TOLVAN_HOST_DEF uint8_t tolvan_save_replace(const TolvanModule *module, const HostServices *host, const char *name,
                                            const HostVar *picture, TolvanSaveWay *way);

/* Writes picture's bytes, as they are, as the file name (a .bmp file, say)
 * the same way: a new file moved over the target when complete, the old
 * file kept when writing fails; where TolvanSaveWay says in place, the
 * length is reserved on the target before the bytes are written over it,
 * so only a failure during that writing changes the old file. way (may be
 * null) receives the way taken, error (may be null) 0 or an errno value
 * saying why writing failed (on Windows the nearest errno value); a link
 * refused by the protected_symlinks rule is EACCES, the kernel's own
 * answer under that rule, with nothing written. Returns 1 when the whole
 * file was written, else 0. SIGPIPE and SIGXFSZ raised by the writing are
 * taken, not delivered: a pipe whose reader went away gives EPIPE, a file
 * past the size limit EFBIG. */
TOLVAN_HOST_DEF int tolvan_bmp_file_write(const char *name, const HostVar *picture, TolvanSaveWay *way, int *error);

/* ------------------------------------------------------------------------
 * Private files: a temporary file no other user can reach or swap
 * ---------------------------------------------------------------------- */

/* How many private files the kit records at once (each replacing or
 * in-place save holds one while it runs): a host that runs saves in
 * threads runs at most this many at a time. */
#define TOLVAN_HOST_IN_FLIGHT_MAX 1024

/* A new, empty file alone in a private folder (mode 0700, a random name
 * made by mkdtemp), both held open by descriptor. name is a name that
 * opens this very file, to hand to the module: /proc/self/fd/N on Linux,
 * /dev/fd/N where that reaches the descriptor, else (and on Windows) the
 * file's path in its folder. The kit records every private file in a
 * fixed table of TOLVAN_HOST_IN_FLIGHT_MAX entries while it exists, so
 * tolvan_remove_in_flight can remove it from a signal handler; past that
 * many, no file is made (EMFILE). */
typedef struct TolvanPrivateFile {
    char name[TOLVAN_HOST_PATH_MAX]; /* opens the file: hand this to JpegLoad or JpegSave */
    char path[TOLVAN_HOST_PATH_MAX]; /* the file's path, for messages */
    char leaf[TOLVAN_HOST_LEAF_MAX]; /* the private folder's name in its parent, and the file's in it */
    int slot;                        /* its entry in the in-flight table */
#ifdef _WIN32
    void *handle;            /* the file, open for reading and writing */
#else
    int descriptor;          /* the file, open for reading and writing */
    int folder_descriptor;   /* the private folder */
    int parent_descriptor;   /* the folder that holds it */
#endif
} TolvanPrivateFile;

/* Makes a private file in a private folder inside folder (null or empty:
 * $TMPDIR, else /tmp; on Windows GetTempPathA). The file's mode is 0600.
 * Returns 1, or 0 with *error (may be null) an errno value and nothing
 * left behind: EMFILE when TOLVAN_HOST_IN_FLIGHT_MAX private files are in
 * flight already (or the process has no descriptor left), ECANCELED once
 * tolvan_remove_in_flight has run. */
TOLVAN_HOST_DEF int tolvan_private_file_make(TolvanPrivateFile *file, const char *folder, int *error);

/* Moves the file over target, which must lie in the folder given to
 * tolvan_private_file_make (renameat from the private folder's descriptor
 * on POSIX), then syncs that folder so the new name survives a crash. The
 * file's content should be synced first (fsync its descriptor). Returns 1,
 * or 0 with *error an errno value (EBUSY, EXDEV: a target that is a mount
 * point). Call tolvan_private_file_remove afterwards either way. */
TOLVAN_HOST_DEF int tolvan_private_file_move(TolvanPrivateFile *file, const char *target, int *error);

/* Closes the file and removes it (unless moved) and its private folder.
 * Safe on a record already removed or never made. */
TOLVAN_HOST_DEF void tolvan_private_file_remove(TolvanPrivateFile *file);

/* Removes every private file and folder the kit has in flight in this
 * process: the new files of saves in progress (tolvan_save_replace,
 * tolvan_bmp_file_write) in every thread, and private files not yet
 * removed. Async-signal-safe on POSIX (unlinkat on descriptors and names
 * kept in fixed buffers; nothing is closed or freed), for a host's SIGINT,
 * SIGTERM and SIGHUP handler that then ends the process. On Windows, for a
 * console control handler; a file the module has open at that moment
 * stays. A copy over a target in place that is under way is waited for
 * (up to two seconds), so the target is left whole. From then on the
 * process makes no private file (making one fails with ECANCELED), and
 * saves in progress on other threads fail. */
TOLVAN_HOST_DEF void tolvan_remove_in_flight(void);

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
TOLVAN_HOST_DEF uint32_t tolvan_get_le16(const void *at);
TOLVAN_HOST_DEF uint32_t tolvan_get_le32(const void *at);
TOLVAN_HOST_DEF void tolvan_put_le16(void *at, uint32_t value);
TOLVAN_HOST_DEF void tolvan_put_le32(void *at, uint32_t value);

/* Bytes per stored row: width x bits / 8 rounded up to a multiple of 4. */
TOLVAN_HOST_DEF uint64_t tolvan_bmp_stride(uint64_t width, uint32_t bits_per_pixel);

/* Fields of a picture; 0 (null) when the block is shorter than both headers.
 * Height is biHeight as stored. */
TOLVAN_HOST_DEF uint32_t tolvan_picture_width(const HostVar *picture);
TOLVAN_HOST_DEF uint32_t tolvan_picture_height(const HostVar *picture);
TOLVAN_HOST_DEF uint32_t tolvan_picture_bits(const HostVar *picture);
TOLVAN_HOST_DEF uint32_t tolvan_picture_off_bits(const HostVar *picture);
TOLVAN_HOST_DEF uint64_t tolvan_picture_stride(const HostVar *picture);
/* The 256-entry palette (blue, green, red, 0 each) of an 8-bit picture;
 * null for others or when it does not lie inside the block. */
TOLVAN_HOST_DEF const uint8_t *tolvan_picture_palette(const HostVar *picture);
/* Image row r counted from the top (rows are stored bottom-up); null when r
 * is past the height or the row does not lie inside the block. */
TOLVAN_HOST_DEF uint8_t *tolvan_picture_row(const HostVar *picture, uint32_t r);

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
TOLVAN_HOST_DEF TolvanPictureRule tolvan_picture_check(const HostVar *picture);
/* The rule's name ("too_short", ...) and a sentence saying it. */
TOLVAN_HOST_DEF const char *tolvan_picture_rule_name(TolvanPictureRule rule);
TOLVAN_HOST_DEF const char *tolvan_picture_rule_text(TolvanPictureRule rule);

/* Builds a picture JpegSave accepts in a block from allocate: 24-bit from
 * height top-down rows of red, green, blue (row_bytes apart; 0 means
 * width x 3), or 8-bit from a palette of colours red, green, blue triples
 * (at most 256; the rest black) and top-down rows of indexes (row_bytes
 * apart; 0 means width). Densities 0, padding 0. Returns 1, or 0 when the
 * picture would not fit 32-bit sizes or allocate returned null; the
 * variable is changed only on success (its old content is not released). */
TOLVAN_HOST_DEF int tolvan_picture_build_rgb(HostVar *picture, HostAllocateFn allocate, uint32_t width, uint32_t height,
                                             const uint8_t *rgb_rows, size_t row_bytes);
TOLVAN_HOST_DEF int tolvan_picture_build_indexed(HostVar *picture, HostAllocateFn allocate, uint32_t width,
                                                 uint32_t height, const uint8_t *palette_rgb, uint32_t colours,
                                                 const uint8_t *index_rows, size_t row_bytes);

/* Many BMP writers (djpeg among them) leave biSizeImage 0. When it is 0
 * and the picture is otherwise an uncompressed bottom-up 8-bit or 24-bit
 * one that ends exactly where its rows do, stores stride x height there and
 * returns it; otherwise changes nothing and returns 0. */
TOLVAN_HOST_DEF uint32_t tolvan_picture_fill_size_image(HostVar *picture);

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
TOLVAN_HOST_DEF int tolvan_jpeg_frame_parse(const void *data, size_t size, TolvanJpegFrame *frame);
TOLVAN_HOST_DEF int tolvan_jpeg_frame_read(const char *path, TolvanJpegFrame *frame);

/* ------------------------------------------------------------------------
 * Pictures as RGB rows
 * ---------------------------------------------------------------------- */

/* Row r (counted from the top) of an 8-bit or 24-bit picture as width
 * pixels of red, green, blue (channels 3) or red, green, blue, 255
 * (channels 4) in out: palette indexes looked up, BMP's blue-green-red
 * order turned round. Returns 1, or 0 when channels is neither, the
 * picture is neither kind, r is past its height, or the row or the
 * palette does not lie inside the block (out untouched). */
TOLVAN_HOST_DEF int tolvan_picture_rgb_row(const HostVar *picture, uint32_t r, uint8_t *out, unsigned channels);
/* Every row of the picture, top-down, row_bytes apart (0 means width x
 * channels). Returns 1, or 0 as above (out may then hold earlier rows). */
TOLVAN_HOST_DEF int tolvan_picture_rgb_rows(const HostVar *picture, uint8_t *out, size_t row_bytes, unsigned channels);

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
TOLVAN_HOST_DEF int tolvan_load_size(const TolvanJpegFrame *frame, uint32_t max_width, uint32_t max_height, TolvanLoadSize *size);

/* ------------------------------------------------------------------------
 * Exact-fit thumbnails
 * ---------------------------------------------------------------------- */

/* The largest size with the aspect ratio of width x height within
 * box_width x box_height: one side equal to the box's, the other rounded
 * to the nearest whole pixel (an exact half up; at least 1, at most
 * UINT32_MAX), exact for every 32-bit size. A box side of 0 sets no limit
 * that way; with both 0 the size is kept. Enlarges a picture smaller than
 * the box. */
TOLVAN_HOST_DEF void tolvan_fit_within(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
                                       uint32_t *fit_width, uint32_t *fit_height);

/* The smallest size with the aspect ratio of width x height that covers
 * box_width x box_height: one side equal to the box's, the other rounded
 * to the nearest whole pixel but never below the box's. With a box side of
 * 0 there is nothing to cover that way: the same as tolvan_fit_within. */
TOLVAN_HOST_DEF void tolvan_fit_covering(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
                                         uint32_t *cover_width, uint32_t *cover_height);

/* A new picture of the same kind (8-bit keeps its palette): the width x
 * height part of an 8-bit or 24-bit picture whose top-left corner is at
 * (left, top), counted from the top. Returns 1, or 0 when the part is
 * empty or does not lie inside the picture, the picture cannot be read, or
 * memory ran out; out is changed only on success (its old content is not
 * released). */
TOLVAN_HOST_DEF int tolvan_picture_crop(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t left,
                                        uint32_t top, uint32_t width, uint32_t height);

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
TOLVAN_HOST_DEF int tolvan_picture_resample(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t width,
                                            uint32_t height);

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
 * (docs/thumb-bench.md), 2 costs about 9% more time than 1 and gains 0.4
 * dB after JPEG, within 0.2 dB of Pillow's; 4 gains 2.8 dB more before
 * JPEG (8 only 0.7 more), little after it, and costs about 30% more time. */
#define TOLVAN_THUMB_OVERSAMPLE 2u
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
 * converts). Blocks come from host's allocate; the
 * loaded picture goes back through its release. On success the variable's
 * old content (length not 0) is released through host and thumb holds the
 * new picture. Returns 0, JpegLoad's code, TOLVAN_HOST_NAME_TOO_LONG,
 * TOLVAN_HOST_NO_MODULE or TOLVAN_HOST_NO_MEMORY; on failure thumb is left
 * as it was. info (may be null) says what was found and done. */
TOLVAN_HOST_DEF uint8_t tolvan_thumbnail(const TolvanModule *module, const HostServices *host, const char *name, HostVar *thumb,
                                         uint32_t box_width, uint32_t box_height, unsigned flags, TolvanThumbInfo *info);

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
TOLVAN_HOST_DEF unsigned tolvan_jpeg_orientation_parse(const void *data, size_t size);
TOLVAN_HOST_DEF unsigned tolvan_jpeg_orientation_read(const char *path);

/* The size of a width x height picture once turned upright by orientation
 * (5 to 8 swap the sides). */
TOLVAN_HOST_DEF void tolvan_oriented_size(uint32_t width, uint32_t height, unsigned orientation, uint32_t *oriented_width,
                                          uint32_t *oriented_height);

/* A new picture: an 8-bit or 24-bit picture turned and mirrored upright as
 * EXIF orientation 1 to 8 asks (0 and 1 copy it); an 8-bit picture keeps
 * its palette, and the densities follow the sides. The block comes from
 * allocate. Returns 1, or 0 when orientation is above 8, the picture
 * cannot be read, or memory ran out; out is changed only on success (its
 * old content is not released). */
TOLVAN_HOST_DEF int tolvan_picture_orient(HostVar *out, HostAllocateFn allocate, const HostVar *picture, unsigned orientation);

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
TOLVAN_HOST_DEF int tolvan_jpeg_icc_parse(const void *data, size_t size, HostAllocateFn allocate, HostVar *profile);
TOLVAN_HOST_DEF int tolvan_jpeg_icc_read(const char *path, HostAllocateFn allocate, HostVar *profile);

/* ------------------------------------------------------------------------
 * Memory in and out
 * ---------------------------------------------------------------------- */

/* JpegLoad of a JPEG held in memory, and JpegSave into memory, for hosts
 * that hold bytes rather than files. The module opens only files by name,
 * so the bytes go through a private temporary file made the safe way of
 * tolvan_private_file_make (alone in a new folder only this user may
 * enter, in $TMPDIR or /tmp, or the system's temporary folder on Windows;
 * held open by descriptor or handle and handed to the module by a name
 * that reaches that very file, so no other process can put another file in
 * its place); it is removed on every path, and by tolvan_remove_in_flight
 * while it exists. tolvan_save_memory gives the JPEG in a block from
 * host's allocate as the new content of jpeg (whose old content, length
 * not 0, is released through host first). Both return the call's code, or
 * TOLVAN_HOST_NO_TEMPORARY (the temporary file failed),
 * TOLVAN_HOST_NO_MEMORY (allocate refused the JPEG's block: it is then not
 * saved anywhere), TOLVAN_HOST_NO_MODULE; on failure the variables are
 * left as they were. */
TOLVAN_HOST_DEF uint8_t tolvan_load_memory(const TolvanModule *module, const HostServices *host, const void *jpeg, size_t size,
                                           HostVar *picture, uint32_t max_width, uint32_t max_height);
TOLVAN_HOST_DEF uint8_t tolvan_save_memory(const TolvanModule *module, const HostServices *host, const HostVar *picture,
                                           HostVar *jpeg);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_HOST_H */

/* ======================================================================== */

#ifdef TOLVAN_HOST_IMPLEMENTATION
#ifndef TOLVAN_HOST_IMPLEMENTED
#define TOLVAN_HOST_IMPLEMENTED

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <errno.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* -- the loader ----------------------------------------------------------- */

static void tolvan_host_copy(char *out, size_t size, const char *text)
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

static int tolvan_host_is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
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

static void tolvan_host_native(char *path)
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

#if defined(TOLVAN_HOST_INSTALLED_HEADER) && !defined(TOLVAN_HOST_INSTALLED_MODULE)
#include "tolvan_installed.h"
#endif

TOLVAN_HOST_DEF int tolvan_module_place(unsigned index, char *out, size_t size)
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

TOLVAN_HOST_DEF int tolvan_module_open(TolvanModule *module, const char *path)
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

TOLVAN_HOST_DEF int tolvan_module_find(TolvanModule *module, const char *path)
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

TOLVAN_HOST_DEF void tolvan_module_linked(TolvanModule *module, JpegLoadFn load, JpegSaveFn save)
{
    tolvan_host_empty(module);
    module->load = load;
    module->save = save;
    tolvan_host_copy(module->path, sizeof module->path, "(linked)");
    module->error[0] = '\0';
}

TOLVAN_HOST_DEF void tolvan_module_close(TolvanModule *module)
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

TOLVAN_HOST_DEF void *TOLVAN_CALL tolvan_heap_allocate(uint32_t size)
{
    return malloc(size == 0 ? 1 : (size_t)size);
}

TOLVAN_HOST_DEF void TOLVAN_CALL tolvan_heap_release(void *block, uint32_t size)
{
    (void)size; /* the C heap knows its own block sizes */
    free(block);
}

TOLVAN_HOST_DEF void TOLVAN_CALL tolvan_heap_print(const char *text)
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

TOLVAN_HOST_DEF const HostServices *tolvan_heap_host(void)
{
    static const HostServices table = {NULL, NULL, tolvan_heap_allocate, tolvan_heap_release, tolvan_heap_print};
    return &table;
}

/* -- the calls ------------------------------------------------------------- */

TOLVAN_HOST_DEF uint8_t tolvan_call_load(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         HostVar *picture, uint32_t max_width, uint32_t max_height)
{
    if (module == NULL || module->load == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    return module->load(4, host, ARG_TAG_STRING_REF, (TolvanValue)name, ARG_TAG_STRING_REF,
                        (TolvanValue)picture, ARG_TAG_UINT_REF, (TolvanValue)&max_width, ARG_TAG_UINT_REF,
                        (TolvanValue)&max_height);
}

TOLVAN_HOST_DEF uint8_t tolvan_call_save(const TolvanModule *module, const HostServices *host, const HostVar *name,
                                         const HostVar *picture)
{
    if (module == NULL || module->save == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    return module->save(2, host, ARG_TAG_STRING_REF, (TolvanValue)name, ARG_TAG_STRING_REF,
                        (TolvanValue)picture);
}

TOLVAN_HOST_DEF int tolvan_name_fits(const char *name)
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

TOLVAN_HOST_DEF uint8_t tolvan_load(const TolvanModule *module, const HostServices *host, const char *name,
                                    HostVar *picture, uint32_t max_width, uint32_t max_height)
{
    HostVar variable;
    if (!tolvan_host_name(name, &variable)) {
        return TOLVAN_HOST_NAME_TOO_LONG;
    }
    return tolvan_call_load(module, host, &variable, picture, max_width, max_height);
}

TOLVAN_HOST_DEF uint8_t tolvan_save(const TolvanModule *module, const HostServices *host, const char *name,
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

TOLVAN_HOST_DEF const char *tolvan_load_result_text(uint8_t code)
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

TOLVAN_HOST_DEF const char *tolvan_save_result_text(uint8_t code)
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

/* -- private files and the in-flight table --------------------------------- */

/* Private files in flight, in a fixed table a signal handler may walk.
 * state: 0 free, 1 held by the thread that makes or removes the file, 2
 * armed (the handler may remove what the entry names). The other fields
 * are set while the state is 1 and only read while it is 2. A file is
 * made only once its entry is held, so every private file is recorded. */
typedef struct TolvanHostSlot {
    volatile long state;
#ifdef _WIN32
    char file[TOLVAN_HOST_NAME_MAX + 1]; /* its folder is the path up to the last separator */
#else
    int parent;
    volatile int folder; /* -1 until the private folder is open */
    char leaf[TOLVAN_HOST_LEAF_MAX];
#endif
} TolvanHostSlot;

static TolvanHostSlot tolvan_host_slots[TOLVAN_HOST_IN_FLIGHT_MAX];

/* Set by tolvan_remove_in_flight: the process is ending, and no private
 * file is made any more. */
static volatile long tolvan_host_ending;
/* Private files whose folder is being made and whose entry is not armed
 * yet, and copies over a target in place under way: tolvan_remove_in_flight
 * waits for them (so no target is left half copied) before it walks the
 * table. */
static volatile long tolvan_host_making;

/* 0 when the process is ending. Ordered with tolvan_remove_in_flight's
 * store and load the other way round: one of the two sees the other. */
static int tolvan_host_making_begin(void)
{
#if defined(_MSC_VER)
    InterlockedIncrement(&tolvan_host_making);
    if (InterlockedCompareExchange(&tolvan_host_ending, 0, 0) != 0) {
        InterlockedDecrement(&tolvan_host_making);
        return 0;
    }
#else
    __atomic_add_fetch(&tolvan_host_making, 1L, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&tolvan_host_ending, __ATOMIC_SEQ_CST) != 0) {
        __atomic_sub_fetch(&tolvan_host_making, 1L, __ATOMIC_SEQ_CST);
        return 0;
    }
#endif
    return 1;
}

static void tolvan_host_making_end(void)
{
#if defined(_MSC_VER)
    InterlockedDecrement(&tolvan_host_making);
#else
    __atomic_sub_fetch(&tolvan_host_making, 1L, __ATOMIC_SEQ_CST);
#endif
}

/* Stops new private files, then waits for those being made to be armed
 * and for copies in place to end: up to two seconds, in steps of a
 * millisecond (a thread making one may be off its core for a while on a
 * busy machine). The handler never runs on a thread that is making one or
 * copying, which holds the ending signals back meanwhile, so the wait
 * ends; the limit is for a thread stuck in the system. */
static void tolvan_host_end_making(void)
{
    int waits;
#if defined(_MSC_VER)
    InterlockedExchange(&tolvan_host_ending, 1);
    for (waits = 0; InterlockedCompareExchange(&tolvan_host_making, 0, 0) != 0 && waits < 2000; ++waits) {
        Sleep(1);
    }
#else
    __atomic_store_n(&tolvan_host_ending, 1L, __ATOMIC_SEQ_CST);
    for (waits = 0; __atomic_load_n(&tolvan_host_making, __ATOMIC_SEQ_CST) != 0 && waits < 2000; ++waits) {
#ifdef _WIN32
        Sleep(1);
#else
        struct timespec step;
        step.tv_sec = 0;
        step.tv_nsec = 1000000L;
        nanosleep(&step, NULL); /* async-signal-safe */
#endif
    }
#endif
}

/* Lock-free word operations, so that a handler can read them at any time. */
static int tolvan_host_slot_claim(volatile long *state)
{
#if defined(_MSC_VER)
    return InterlockedCompareExchange(state, 1, 0) == 0;
#else
    long expected = 0;
    return __atomic_compare_exchange_n(state, &expected, 1L, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
#endif
}

static void tolvan_host_slot_set(volatile long *state, long value)
{
#if defined(_MSC_VER)
    InterlockedExchange(state, value);
#else
    __atomic_store_n(state, value, __ATOMIC_RELEASE);
#endif
}

static long tolvan_host_slot_state(volatile long *state)
{
#if defined(_MSC_VER)
    return InterlockedCompareExchange(state, 0, 0);
#else
    return __atomic_load_n(state, __ATOMIC_ACQUIRE);
#endif
}

#ifndef _WIN32
static void tolvan_host_slot_set_descriptor(volatile int *at, int descriptor)
{
    __atomic_store_n(at, descriptor, __ATOMIC_RELEASE);
}

static int tolvan_host_slot_descriptor(volatile int *at)
{
    return __atomic_load_n(at, __ATOMIC_ACQUIRE);
}
#endif

/* A free entry, held; -1 when every one is in use. */
static int tolvan_host_slot_take(void)
{
    int i;
    for (i = 0; i < TOLVAN_HOST_IN_FLIGHT_MAX; ++i) {
        if (tolvan_host_slot_claim(&tolvan_host_slots[i].state)) {
            return i;
        }
    }
    return -1;
}

static void tolvan_host_slot_disarm(int slot)
{
    if (slot >= 0) {
        tolvan_host_slot_set(&tolvan_host_slots[slot].state, 1);
    }
}

static void tolvan_host_slot_free(int slot)
{
    if (slot >= 0) {
        tolvan_host_slot_set(&tolvan_host_slots[slot].state, 0);
    }
}

static void tolvan_host_private_empty(TolvanPrivateFile *file)
{
    file->name[0] = '\0';
    file->path[0] = '\0';
    file->leaf[0] = '\0';
    file->slot = -1;
#ifdef _WIN32
    file->handle = NULL;
#else
    file->descriptor = -1;
    file->folder_descriptor = -1;
    file->parent_descriptor = -1;
#endif
}

static void tolvan_host_set_error(int *error, int cause)
{
    if (error != NULL) {
        *error = cause;
    }
}

#ifdef _WIN32

/* The errno value nearest a Windows error code. */
static int tolvan_host_errno_of(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

static int tolvan_host_private_make(TolvanPrivateFile *file, const char *folder, int *error)
{
    static unsigned made; /* only makes a clash less likely; CreateDirectoryA settles it */
    char temporary[MAX_PATH + 1];
    char directory[TOLVAN_HOST_PATH_MAX];
    unsigned attempt;
    int cause = EEXIST;
    tolvan_host_private_empty(file);
    if (folder == NULL || *folder == '\0') {
        DWORD got = GetTempPathA((DWORD)sizeof temporary, temporary);
        if (got == 0 || got >= sizeof temporary) {
            tolvan_host_set_error(error, ENOENT);
            return 0;
        }
        temporary[got - 1] = '\0'; /* its trailing separator */
        folder = temporary;
    }
    if (!tolvan_host_making_begin()) {
        tolvan_host_set_error(error, ECANCELED);
        return 0;
    }
    file->slot = tolvan_host_slot_take();
    if (file->slot < 0) {
        tolvan_host_making_end();
        tolvan_host_set_error(error, EMFILE);
        return 0;
    }
    for (attempt = 0; attempt < 64u; ++attempt) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        snprintf(file->leaf, sizeof file->leaf, ".tolvan-%05x%04x",
                 (unsigned)GetCurrentProcessId() & 0xFFFFFu, ((unsigned)now.LowPart ^ made++) & 0xFFFFu);
        if (snprintf(directory, sizeof directory, "%s\\%s", folder, file->leaf) >= (int)sizeof directory ||
            snprintf(file->path, sizeof file->path, "%s\\%s", directory, file->leaf) >= (int)sizeof file->path ||
            strlen(file->path) > TOLVAN_HOST_NAME_MAX) {
            cause = ENAMETOOLONG;
            break;
        }
        tolvan_host_native(directory);
        tolvan_host_native(file->path);
        if (CreateDirectoryA(directory, NULL)) {
            break;
        }
        cause = tolvan_host_errno_of(GetLastError());
        if (cause != EEXIST) {
            break;
        }
    }
    if (attempt == 64u || cause != EEXIST) {
        tolvan_host_making_end();
        tolvan_host_slot_free(file->slot);
        tolvan_host_private_empty(file);
        tolvan_host_set_error(error, cause);
        return 0;
    }
    /* Shared for reading and writing (the module opens it by name) but not
     * for deleting: while the kit holds it, no process removes or renames it. */
    file->handle = CreateFileA(file->path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file->handle == INVALID_HANDLE_VALUE) {
        cause = tolvan_host_errno_of(GetLastError());
        tolvan_host_making_end();
        RemoveDirectoryA(directory);
        tolvan_host_slot_free(file->slot);
        tolvan_host_private_empty(file);
        tolvan_host_set_error(error, cause);
        return 0;
    }
    tolvan_host_copy(file->name, sizeof file->name, file->path);
    tolvan_host_copy(tolvan_host_slots[file->slot].file, sizeof tolvan_host_slots[file->slot].file, file->path);
    tolvan_host_slot_set(&tolvan_host_slots[file->slot].state, 2);
    tolvan_host_making_end();
    tolvan_host_set_error(error, 0);
    return 1;
}

TOLVAN_HOST_DEF int tolvan_private_file_make(TolvanPrivateFile *file, const char *folder, int *error)
{
    return tolvan_host_private_make(file, folder, error);
}

TOLVAN_HOST_DEF int tolvan_private_file_move(TolvanPrivateFile *file, const char *target, int *error)
{
    if (file->handle != NULL) {
        CloseHandle((HANDLE)file->handle);
        file->handle = NULL;
    }
    if (!MoveFileExA(file->path, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        tolvan_host_set_error(error, tolvan_host_errno_of(GetLastError()));
        return 0;
    }
    tolvan_host_set_error(error, 0);
    return 1;
}

TOLVAN_HOST_DEF void tolvan_private_file_remove(TolvanPrivateFile *file)
{
    size_t folder_end = strlen(file->path);
    tolvan_host_slot_disarm(file->slot);
    if (file->handle != NULL) {
        CloseHandle((HANDLE)file->handle);
    }
    if (file->path[0] != '\0') {
        DeleteFileA(file->path);
        while (folder_end > 0 && file->path[folder_end - 1] != '\\') {
            --folder_end;
        }
        if (folder_end > 0) {
            file->path[folder_end - 1] = '\0';
            RemoveDirectoryA(file->path);
        }
    }
    tolvan_host_slot_free(file->slot);
    tolvan_host_private_empty(file);
}

TOLVAN_HOST_DEF void tolvan_remove_in_flight(void)
{
    char folder[sizeof tolvan_host_slots[0].file];
    int i;
    tolvan_host_end_making();
    for (i = 0; i < TOLVAN_HOST_IN_FLIGHT_MAX; ++i) {
        TolvanHostSlot *slot = &tolvan_host_slots[i];
        if (tolvan_host_slot_state(&slot->state) == 2) {
            size_t end;
            DeleteFileA(slot->file);
            tolvan_host_copy(folder, sizeof folder, slot->file);
            end = strlen(folder);
            while (end > 0 && folder[end - 1] != '\\') {
                --end;
            }
            if (end > 0) {
                folder[end - 1] = '\0';
                RemoveDirectoryA(folder);
            }
        }
    }
}

#else

/* Holds SIGINT, SIGTERM and SIGHUP back from the calling thread; before
 * receives the mask to put back. */
static void tolvan_host_hold_ending(sigset_t *before)
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, before);
}

/* Whether name, opened, gives the file open on descriptor. */
static int tolvan_host_names_descriptor(const char *name, int descriptor)
{
    struct stat by_name, by_descriptor;
    return stat(name, &by_name) == 0 && fstat(descriptor, &by_descriptor) == 0 &&
           by_name.st_dev == by_descriptor.st_dev && by_name.st_ino == by_descriptor.st_ino;
}

/* mode: the new file's, before the umask. */
static int tolvan_host_private_make(TolvanPrivateFile *file, const char *folder, mode_t mode, int *error)
{
    char directory[TOLVAN_HOST_PATH_MAX];
    struct stat facts;
    size_t folder_length;
    sigset_t before;
    int made_folder;
    int cause = 0;
    tolvan_host_private_empty(file);
    if (folder == NULL || *folder == '\0') {
        folder = getenv("TMPDIR");
        if (folder == NULL || *folder == '\0') {
            folder = "/tmp";
        }
    }
    folder_length = strlen(folder);
    while (folder_length > 1 && folder[folder_length - 1] == '/') {
        --folder_length;
    }
    if (snprintf(directory, sizeof directory, "%.*s/.tolvan-XXXXXX", (int)folder_length, folder) >=
        (int)sizeof directory) {
        tolvan_host_set_error(error, ENAMETOOLONG);
        return 0;
    }
    file->parent_descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file->parent_descriptor < 0) {
        cause = errno;
        goto failed;
    }
    /* The ending signals wait in this thread from before the folder is made
     * until it is armed (a few system calls): a handler that ran on this
     * very thread in between could not know the folder, and would leave it.
     * Sent to the process meanwhile, they go to another thread, whose
     * handler waits for the arming, or wait here until it is done. */
    tolvan_host_hold_ending(&before);
    if (!tolvan_host_making_begin()) {
        pthread_sigmask(SIG_SETMASK, &before, NULL);
        cause = ECANCELED;
        goto failed;
    }
    /* The entry first: a folder that could not be recorded is never made. */
    file->slot = tolvan_host_slot_take();
    made_folder = file->slot >= 0 && mkdtemp(directory) != NULL;
    if (!made_folder) {
        cause = file->slot >= 0 ? errno : EMFILE;
    } else {
        tolvan_host_copy(file->leaf, sizeof file->leaf, strrchr(directory, '/') + 1);
        /* Armed at once: a handler from here on removes the folder (empty
         * yet) and, once the folder's descriptor is recorded, the file in it. */
        tolvan_host_slots[file->slot].parent = file->parent_descriptor;
        tolvan_host_slot_set_descriptor(&tolvan_host_slots[file->slot].folder, -1);
        tolvan_host_copy(tolvan_host_slots[file->slot].leaf, TOLVAN_HOST_LEAF_MAX, file->leaf);
        tolvan_host_slot_set(&tolvan_host_slots[file->slot].state, 2);
    }
    tolvan_host_making_end();
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    if (!made_folder) {
        goto failed;
    }
    /* Held from here on by its descriptor: another user who may write the
     * parent folder can rename it, but not reach inside it. It must be the
     * one mkdtemp made: this user's, no link, mode 0700. */
    file->folder_descriptor =
        openat(file->parent_descriptor, file->leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (file->folder_descriptor < 0 || fstat(file->folder_descriptor, &facts) != 0) {
        cause = errno;
        goto failed;
    }
    if (facts.st_uid != geteuid() || (facts.st_mode & 07777) != 0700) {
        cause = EPERM;
        goto failed;
    }
    tolvan_host_slot_set_descriptor(&tolvan_host_slots[file->slot].folder, file->folder_descriptor);
    file->descriptor = openat(file->folder_descriptor, file->leaf,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (file->descriptor < 0) {
        cause = errno;
        goto failed;
    }
    if (snprintf(file->path, sizeof file->path, "%s/%s", directory, file->leaf) >= (int)sizeof file->path) {
        cause = ENAMETOOLONG;
        goto failed;
    }
    /* A name that reaches the open file itself, so no rename of a folder on
     * the way can send the module elsewhere; the path only where the system
     * has neither. */
    snprintf(file->name, sizeof file->name, "/proc/self/fd/%d", file->descriptor);
    if (!tolvan_host_names_descriptor(file->name, file->descriptor)) {
        snprintf(file->name, sizeof file->name, "/dev/fd/%d", file->descriptor);
        if (!tolvan_host_names_descriptor(file->name, file->descriptor)) {
            tolvan_host_copy(file->name, sizeof file->name, file->path);
            if (strlen(file->name) > TOLVAN_HOST_NAME_MAX ||
                !tolvan_host_names_descriptor(file->name, file->descriptor)) {
                cause = ENAMETOOLONG;
                goto failed;
            }
        }
    }
    tolvan_host_set_error(error, 0);
    return 1;
failed:
    tolvan_private_file_remove(file);
    tolvan_host_set_error(error, cause);
    return 0;
}

TOLVAN_HOST_DEF int tolvan_private_file_make(TolvanPrivateFile *file, const char *folder, int *error)
{
    return tolvan_host_private_make(file, folder, 0600, error);
}

TOLVAN_HOST_DEF int tolvan_private_file_move(TolvanPrivateFile *file, const char *target, int *error)
{
    const char *leaf = strrchr(target, '/');
    leaf = leaf != NULL ? leaf + 1 : target;
    if (renameat(file->folder_descriptor, file->leaf, file->parent_descriptor, leaf) != 0) {
        tolvan_host_set_error(error, errno);
        return 0;
    }
    /* The folder's entry reaches the disk too: after a crash the target is
     * the old file or the new one, never neither. */
    if (fsync(file->parent_descriptor) != 0) {
        /* a folder that cannot be synced (some file systems refuse): the move is done */
    }
    tolvan_host_set_error(error, 0);
    return 1;
}

TOLVAN_HOST_DEF void tolvan_private_file_remove(TolvanPrivateFile *file)
{
    /* Removed while still armed, and disarmed before a descriptor closes:
     * a handler running meanwhile finds the names gone already (and should
     * it still use a descriptor number closed since, the random name it
     * removes is found in no other folder). */
    if (file->folder_descriptor >= 0) {
        unlinkat(file->folder_descriptor, file->leaf, 0); /* gone already once moved */
    }
    if (file->parent_descriptor >= 0 && file->leaf[0] != '\0') {
        /* By name: a folder put in its place by someone else is removed only
         * when empty. */
        unlinkat(file->parent_descriptor, file->leaf, AT_REMOVEDIR);
    }
    tolvan_host_slot_disarm(file->slot);
    if (file->descriptor >= 0) {
        close(file->descriptor);
    }
    if (file->folder_descriptor >= 0) {
        close(file->folder_descriptor);
    }
    if (file->parent_descriptor >= 0) {
        close(file->parent_descriptor);
    }
    tolvan_host_slot_free(file->slot);
    tolvan_host_private_empty(file);
}

TOLVAN_HOST_DEF void tolvan_remove_in_flight(void)
{
    int saved_errno = errno;
    int i;
    tolvan_host_end_making();
    for (i = 0; i < TOLVAN_HOST_IN_FLIGHT_MAX; ++i) {
        TolvanHostSlot *slot = &tolvan_host_slots[i];
        if (tolvan_host_slot_state(&slot->state) == 2) {
            int folder = tolvan_host_slot_descriptor(&slot->folder);
            if (folder >= 0) {
                unlinkat(folder, slot->leaf, 0);
            }
            unlinkat(slot->parent, slot->leaf, AT_REMOVEDIR);
        }
    }
    errno = saved_errno;
}

/* SIGPIPE and SIGXFSZ held back from the calling thread while the kit
 * writes, so the write fails with EPIPE or EFBIG instead of ending the
 * process; at the end only the signals the writing raised (sent by the
 * kernel: SI_USER from this process) are taken, any other is sent again. */
typedef struct TolvanHostSignalGuard {
    sigset_t saved;
    sigset_t taking;
    int blocked;
} TolvanHostSignalGuard;

static void tolvan_host_guard_begin(TolvanHostSignalGuard *guard)
{
    sigset_t block, pending;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    sigaddset(&block, SIGXFSZ);
    sigemptyset(&guard->taking);
    guard->blocked = pthread_sigmask(SIG_BLOCK, &block, &guard->saved) == 0;
    sigemptyset(&pending);
    if (guard->blocked && sigpending(&pending) == 0) {
        /* One pending already is the host's business: left alone. */
        if (sigismember(&pending, SIGPIPE) != 1) {
            sigaddset(&guard->taking, SIGPIPE);
        }
        if (sigismember(&pending, SIGXFSZ) != 1) {
            sigaddset(&guard->taking, SIGXFSZ);
        }
    }
}

static void tolvan_host_guard_end(TolvanHostSignalGuard *guard)
{
    int saved_errno = errno;
    int again[2] = {0, 0};
    const struct timespec no_wait = {0, 0};
    if (!guard->blocked) {
        return;
    }
    for (;;) {
        siginfo_t info;
        int taken = sigtimedwait(&guard->taking, &info, &no_wait);
        if (taken < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (!(info.si_code == SI_USER && info.si_pid == getpid())) {
            again[taken == SIGPIPE ? 0 : 1] = 1;
        }
    }
    pthread_sigmask(SIG_SETMASK, &guard->saved, NULL);
    if (again[0]) {
        kill(getpid(), SIGPIPE);
    }
    if (again[1]) {
        kill(getpid(), SIGXFSZ);
    }
    errno = saved_errno;
}

#endif

/* -- save and replace ------------------------------------------------------ */

/* A replacing save under way: the target, and the new file. */
typedef struct TolvanHostReplace {
    char target[TOLVAN_HOST_PATH_MAX]; /* the file replaced: the name, links followed */
    TolvanPrivateFile file;
    int make_error; /* why the new file could not be made; ECANCELED: the process is ending */
#ifdef _WIN32
    DWORD attributes; /* the target's attributes to keep */
#else
    int exists;       /* the target exists: keep its owner and modes */
    struct stat target_facts;
#endif
} TolvanHostReplace;

/* The folder part of path, "." when it has none. 0 when it does not fit. */
static int tolvan_host_folder_of(const char *path, char *out, size_t size)
{
    size_t end = strlen(path);
    while (end > 0 && !tolvan_host_is_separator(path[end - 1])
#ifdef _WIN32
           && path[end - 1] != ':'
#endif
    ) {
        --end;
    }
    if (end == 0) {
        tolvan_host_copy(out, size, ".");
        return 1;
    }
    if (end > 1 && tolvan_host_is_separator(path[end - 1])
#ifdef _WIN32
        && path[end - 2] != ':'
#endif
    ) {
        --end; /* the separator, unless it is the root's */
    }
    if (end >= size) {
        return 0;
    }
    memcpy(out, path, end);
    out[end] = '\0';
    return 1;
}

/* The complete new content of a target written in place: a block in
 * memory, or (bytes null) a private file holding it. */
typedef struct TolvanHostSource {
    const uint8_t *bytes;
    TolvanPrivateFile *file;
    uint64_t length;
} TolvanHostSource;

/* How writing a target over in place ended. */
typedef enum TolvanHostOverwrite {
    TOLVAN_HOST_WRITTEN_OVER = 0,
    TOLVAN_HOST_NOT_OPENED,  /* the target could not be opened or made: nothing changed */
    TOLVAN_HOST_NO_ROOM,     /* no room for the new length, or no byte could be written: nothing changed */
    TOLVAN_HOST_PART_WRITTEN /* failed once the target's bytes had begun to change */
} TolvanHostOverwrite;

#ifdef _WIN32

/* Whether name can be replaced; if so makes the new file in a private
 * folder beside it. */
static TolvanSaveWay tolvan_host_replace_way(const char *name, TolvanHostReplace *r)
{
    BY_HANDLE_FILE_INFORMATION facts;
    char folder[TOLVAN_HOST_PATH_MAX];
    HANDLE target = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    r->attributes = 0;
    r->make_error = 0;
    tolvan_host_private_empty(&r->file);
    tolvan_host_copy(r->target, sizeof r->target, name);
    if (target != INVALID_HANDLE_VALUE) {
        DWORD type = GetFileType(target);
        DWORD attributes = GetFileAttributesA(name);
        int have = GetFileInformationByHandle(target, &facts) != 0;
        CloseHandle(target);
        if (type != FILE_TYPE_DISK || !have || (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return TOLVAN_SAVE_IN_PLACE_NOT_FILE;
        }
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return TOLVAN_SAVE_IN_PLACE_WINDOWS_LINK;
        }
        if (facts.nNumberOfLinks > 1) {
            return TOLVAN_SAVE_IN_PLACE_LINKED;
        }
        if ((facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return TOLVAN_SAVE_IN_PLACE_READ_ONLY;
        }
        r->attributes = facts.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE; /* no folder, or no access: JpegSave says so */
    }
    if (!tolvan_host_folder_of(name, folder, sizeof folder) ||
        !tolvan_host_private_make(&r->file, folder, &r->make_error)) {
        return TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
    }
    return TOLVAN_SAVE_REPLACING;
}

/* Moves the complete new file over the target; 0 with *cause when it
 * could not. */
static int tolvan_host_replace_finish(TolvanHostReplace *r, int *cause)
{
    if (r->attributes != 0) {
        SetFileAttributesA(r->file.path, r->attributes);
    }
    return tolvan_private_file_move(&r->file, r->target, cause);
}

static int tolvan_host_write_all(TolvanPrivateFile *file, const HostVar *picture, int *cause)
{
    DWORD written = 0;
    if (picture->length != 0 &&
        (!WriteFile((HANDLE)file->handle, picture->data, picture->length, &written, NULL) ||
         written != picture->length)) {
        *cause = tolvan_host_errno_of(GetLastError());
        return 0;
    }
    if (!FlushFileBuffers((HANDLE)file->handle)) {
        *cause = tolvan_host_errno_of(GetLastError());
        return 0;
    }
    return 1;
}

static int tolvan_host_write_named(const char *name, const HostVar *picture, int *cause)
{
    DWORD written = 0;
    int ok;
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        *cause = tolvan_host_errno_of(GetLastError());
        return 0;
    }
    ok = picture->length == 0 ||
         (WriteFile(file, picture->data, picture->length, &written, NULL) && written == picture->length);
    if (!ok) {
        *cause = tolvan_host_errno_of(GetLastError());
    }
    CloseHandle(file);
    return ok;
}

static int tolvan_host_set_position(HANDLE file, uint64_t at)
{
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)at;
    return SetFilePointerEx(file, position, NULL, FILE_BEGIN) != 0;
}

static int tolvan_host_set_length(HANDLE file, uint64_t length)
{
    return tolvan_host_set_position(file, length) && SetEndOfFile(file);
}

/* The part of the source that starts at done, at most capacity bytes when
 * it has to be read into buffer; 0 with *cause when it cannot be read. */
static size_t tolvan_host_source_part(const TolvanHostSource *source, uint64_t done, uint8_t *buffer,
                                      size_t capacity, const uint8_t **at, int *cause)
{
    uint64_t left = source->length - done;
    DWORD want = (DWORD)(left < capacity ? left : capacity);
    DWORD got = 0;
    if (source->bytes != NULL) {
        *at = source->bytes + done;
        return left < 0x40000000u ? (size_t)left : 0x40000000u;
    }
    if (!tolvan_host_set_position((HANDLE)source->file->handle, done) ||
        !ReadFile((HANDLE)source->file->handle, buffer, want, &got, NULL) || got == 0) {
        *cause = got == 0 ? EIO : tolvan_host_errno_of(GetLastError());
        return 0;
    }
    *at = buffer;
    return got;
}

/* Writes the source over target in place. Before the first byte changes
 * the file is grown to the new length, which makes the file system find
 * room for it (a full disk is met there, and the old length restored). */
static TolvanHostOverwrite tolvan_host_write_over(const char *target, const TolvanHostSource *source, int *cause)
{
    uint8_t buffer[16384];
    LARGE_INTEGER old_length;
    uint64_t done = 0;
    int created = 0;
    TolvanHostOverwrite ended = TOLVAN_HOST_WRITTEN_OVER;
    HANDLE file;
    if (!tolvan_host_making_begin()) {
        *cause = ECANCELED; /* ending: no copy is begun that the ending could cut short */
        return TOLVAN_HOST_NOT_OPENED;
    }
    file = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        created = file != INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &old_length)) {
        *cause = tolvan_host_errno_of(GetLastError());
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        tolvan_host_making_end();
        return TOLVAN_HOST_NOT_OPENED;
    }
    if ((source->length > (uint64_t)old_length.QuadPart && !tolvan_host_set_length(file, source->length)) ||
        !tolvan_host_set_position(file, 0)) {
        *cause = tolvan_host_errno_of(GetLastError());
        ended = TOLVAN_HOST_NO_ROOM;
    }
    while (ended == TOLVAN_HOST_WRITTEN_OVER && done < source->length) {
        const uint8_t *at = NULL;
        DWORD wrote = 0;
        size_t count = tolvan_host_source_part(source, done, buffer, sizeof buffer, &at, cause);
        if (count == 0) {
            ended = TOLVAN_HOST_NO_ROOM;
        } else if (!WriteFile(file, at, (DWORD)count, &wrote, NULL) || wrote != count) {
            *cause = tolvan_host_errno_of(GetLastError());
            ended = TOLVAN_HOST_NO_ROOM;
        }
        done += wrote;
    }
    if (ended == TOLVAN_HOST_WRITTEN_OVER &&
        (!tolvan_host_set_length(file, source->length) || !FlushFileBuffers(file))) {
        *cause = tolvan_host_errno_of(GetLastError());
        ended = TOLVAN_HOST_PART_WRITTEN;
    }
    if (ended == TOLVAN_HOST_NO_ROOM && done > 0) {
        ended = TOLVAN_HOST_PART_WRITTEN;
    }
    if (ended == TOLVAN_HOST_NO_ROOM) {
        tolvan_host_set_length(file, (uint64_t)old_length.QuadPart); /* only grown so far */
    }
    CloseHandle(file);
    if (ended != TOLVAN_HOST_WRITTEN_OVER && created && DeleteFileA(target)) {
        ended = TOLVAN_HOST_NO_ROOM; /* missing before, missing again */
    }
    tolvan_host_making_end();
    return ended;
}

#else

/* Names through which a process reaches files it already has open
 * (standard output above all): replacing the file they lead to would not
 * reach the open descriptor. */
static int tolvan_host_names_open_file(const char *path)
{
    return strncmp(path, "/proc/", 6) == 0 || strncmp(path, "/dev/fd/", 8) == 0 ||
           strncmp(path, "/dev/std", 8) == 0;
}

/* S_ISVTX is an X/Open name, hidden under a strict POSIX-only build; its
 * value is the same everywhere. */
#ifdef S_ISVTX
#define TOLVAN_HOST_STICKY_BIT S_ISVTX
#else
#define TOLVAN_HOST_STICKY_BIT 01000
#endif

/* The kernel's protected_symlinks rule, applied whatever the system's
 * setting: a link in a sticky folder that everyone may write is followed
 * only by the link's owner, or when the link's owner owns the folder. */
static int tolvan_host_link_protected(const char *link, const struct stat *link_facts)
{
    char folder[TOLVAN_HOST_PATH_MAX];
    struct stat folder_facts;
    return tolvan_host_folder_of(link, folder, sizeof folder) && stat(folder, &folder_facts) == 0 &&
           (folder_facts.st_mode & TOLVAN_HOST_STICKY_BIT) != 0 && (folder_facts.st_mode & S_IWOTH) != 0 &&
           link_facts->st_uid != geteuid() && link_facts->st_uid != folder_facts.st_uid;
}

/* Follows name's symbolic links to the name of the file they end at (which
 * need not exist). 1 then; 0 when they pass through an open file's name or
 * do not end within the loader's own limit of links; 2 when a link is one
 * the kernel's rule would refuse to follow. */
static int tolvan_host_follow(const char *name, char *out, size_t size)
{
    char link[TOLVAN_HOST_PATH_MAX];
    unsigned hops;
    if (strlen(name) >= size) {
        return 0;
    }
    strcpy(out, name);
    for (hops = 0;; ++hops) {
        struct stat facts;
        ssize_t got;
        size_t folder;
        if (tolvan_host_names_open_file(out)) {
            return 0;
        }
        if (lstat(out, &facts) != 0 || !S_ISLNK(facts.st_mode)) {
            return 1;
        }
        if (tolvan_host_link_protected(out, &facts)) {
            return 2;
        }
        got = readlink(out, link, sizeof link);
        if (hops == 40u || got <= 0 || (size_t)got >= sizeof link) {
            return 0;
        }
        link[got] = '\0';
        folder = link[0] == '/' ? 0 : strlen(out);
        while (folder > 0 && out[folder - 1] != '/') {
            --folder;
        }
        if (folder + (size_t)got >= size) {
            return 0;
        }
        memcpy(out + folder, link, (size_t)got + 1);
    }
}

/* In a folder with the sticky bit (/tmp), only the owner of a file or of
 * the folder may rename over it, the superuser aside: for anyone else the
 * move would fail after the save, where writing in place succeeds. */
static int tolvan_host_sticky_forbids(const char *target, const struct stat *facts)
{
    char folder[TOLVAN_HOST_PATH_MAX];
    struct stat folder_facts;
    uid_t me = geteuid();
    if (me == 0 || facts->st_uid == me || !tolvan_host_folder_of(target, folder, sizeof folder)) {
        return 0;
    }
    return stat(folder, &folder_facts) == 0 && (folder_facts.st_mode & TOLVAN_HOST_STICKY_BIT) != 0 &&
           folder_facts.st_uid != me;
}

static TolvanSaveWay tolvan_host_replace_way(const char *name, TolvanHostReplace *r)
{
    struct stat *facts = &r->target_facts;
    struct stat made_facts;
    char folder[TOLVAN_HOST_PATH_MAX];
    int followed;
    r->exists = 0;
    r->make_error = 0;
    tolvan_host_private_empty(&r->file);
    followed = tolvan_host_follow(name, r->target, sizeof r->target);
    if (followed == 0) {
        return TOLVAN_SAVE_IN_PLACE_NOT_FILE;
    }
    if (followed == 2) {
        return TOLVAN_SAVE_IN_PLACE_PROTECTED_LINK;
    }
    if (stat(r->target, facts) == 0) {
        r->exists = 1;
        if (!S_ISREG(facts->st_mode)) {
            return TOLVAN_SAVE_IN_PLACE_NOT_FILE;
        }
        if (facts->st_nlink > 1) {
            return TOLVAN_SAVE_IN_PLACE_LINKED;
        }
        if (faccessat(AT_FDCWD, r->target, W_OK, AT_EACCESS) != 0) {
            return TOLVAN_SAVE_IN_PLACE_READ_ONLY;
        }
        if (tolvan_host_sticky_forbids(r->target, facts)) {
            return TOLVAN_SAVE_IN_PLACE_STICKY;
        }
    } else if (errno != ENOENT) {
        return TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE; /* a folder missing or closed: JpegSave says so */
    }
    /* Private until it is complete; a file that is new takes what the umask
     * gives, as JpegSave's own would. */
    if (!tolvan_host_folder_of(r->target, folder, sizeof folder) ||
        !tolvan_host_private_make(&r->file, folder, r->exists ? (mode_t)0600 : (mode_t)0666, &r->make_error)) {
        return TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
    }
    /* A target that is a mount point of another file system cannot be replaced. */
    if (r->exists && (fstat(r->file.descriptor, &made_facts) != 0 || made_facts.st_dev != facts->st_dev)) {
        tolvan_private_file_remove(&r->file);
        return TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
    }
    return TOLVAN_SAVE_REPLACING;
}

static int tolvan_host_replace_finish(TolvanHostReplace *r, int *cause)
{
    if (r->exists) {
        const struct stat *facts = &r->target_facts;
        /* Owner first: a change of owner may clear the set-id bits. */
        if (fchown(r->file.descriptor, facts->st_uid, facts->st_gid) != 0 &&
            fchown(r->file.descriptor, (uid_t)-1, facts->st_gid) != 0) {
            /* not the process's to give: the file stays the process's */
        }
        if (fchmod(r->file.descriptor, facts->st_mode & 07777) != 0) {
            /* a file system without modes: the content is what matters */
        }
    }
    /* The content reaches the disk before the name moves, so a crash
     * leaves the old file or the new one, never an empty one. */
    if (fsync(r->file.descriptor) != 0) {
        *cause = errno;
        return 0;
    }
    return tolvan_private_file_move(&r->file, r->target, cause);
}

static int tolvan_host_write_descriptor(int descriptor, const HostVar *picture, int *cause)
{
    TolvanHostSignalGuard guard;
    const uint8_t *at = (const uint8_t *)picture->data;
    size_t left = picture->length;
    int ok = 1;
    tolvan_host_guard_begin(&guard);
    while (left > 0) {
        ssize_t wrote = write(descriptor, at, left);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            *cause = errno;
            ok = 0;
            break;
        }
        at += wrote;
        left -= (size_t)wrote;
    }
    tolvan_host_guard_end(&guard);
    return ok;
}

static int tolvan_host_write_all(TolvanPrivateFile *file, const HostVar *picture, int *cause)
{
    return tolvan_host_write_descriptor(file->descriptor, picture, cause);
}

static int tolvan_host_write_named(const char *name, const HostVar *picture, int *cause)
{
    int ok;
    int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        *cause = errno;
        return 0;
    }
    ok = tolvan_host_write_descriptor(descriptor, picture, cause);
    if (close(descriptor) != 0 && ok) {
        *cause = errno;
        ok = 0;
    }
    return ok;
}

/* The part of the source that starts at done, at most capacity bytes when
 * it has to be read into buffer; 0 with *cause when it cannot be read. */
static size_t tolvan_host_source_part(const TolvanHostSource *source, uint64_t done, uint8_t *buffer,
                                      size_t capacity, const uint8_t **at, int *cause)
{
    uint64_t left = source->length - done;
    ssize_t got;
    if (source->bytes != NULL) {
        *at = source->bytes + done;
        return left < 0x40000000u ? (size_t)left : 0x40000000u;
    }
    do {
        got = pread(source->file->descriptor, buffer, left < capacity ? (size_t)left : capacity, (off_t)done);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        *cause = got < 0 ? errno : EIO;
        return 0;
    }
    *at = buffer;
    return (size_t)got;
}

/* posix_fallocate is an option of POSIX that not every system has. */
#if defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0
#define TOLVAN_HOST_HAS_FALLOCATE 1
#endif

/* Makes the file system find room for length bytes of descriptor's file
 * (old_length long now): 1, or 0 with *cause and the old length kept. A
 * file system that cannot reserve (the call is not supported there) is
 * written unreserved. */
static int tolvan_host_reserve(int descriptor, off_t old_length, uint64_t length, int *cause)
{
#ifdef TOLVAN_HOST_HAS_FALLOCATE
    int failed = length != 0 ? posix_fallocate(descriptor, 0, (off_t)length) : 0;
    if (failed == 0 || failed == EINVAL || failed == EOPNOTSUPP || failed == ENOSYS || failed == ENODEV ||
        failed == ESPIPE) {
        return 1;
    }
    if (ftruncate(descriptor, old_length) != 0) {
        /* grown by nothing, or by zeros past the old end */
    }
    *cause = failed;
    return 0;
#else
    (void)descriptor;
    (void)old_length;
    (void)length;
    (void)cause;
    return 1;
#endif
}

/* Writes the source over target, opened; see tolvan_host_write_over. */
static TolvanHostOverwrite tolvan_host_copy_over(const char *target, const TolvanHostSource *source, int *cause)
{
    TolvanHostSignalGuard guard;
    uint8_t buffer[16384];
    struct stat facts;
    uint64_t done = 0;
    int created = 0;
    TolvanHostOverwrite ended = TOLVAN_HOST_WRITTEN_OVER;
    int descriptor = open(target, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT) {
        descriptor = open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        created = descriptor >= 0;
    }
    if (descriptor < 0 || fstat(descriptor, &facts) != 0) {
        *cause = errno;
        if (descriptor >= 0) {
            close(descriptor);
        }
        return TOLVAN_HOST_NOT_OPENED;
    }
    tolvan_host_guard_begin(&guard);
    if (!tolvan_host_reserve(descriptor, facts.st_size, source->length, cause)) {
        ended = TOLVAN_HOST_NO_ROOM;
    }
    while (ended == TOLVAN_HOST_WRITTEN_OVER && done < source->length) {
        const uint8_t *at = NULL;
        ssize_t wrote;
        size_t count = tolvan_host_source_part(source, done, buffer, sizeof buffer, &at, cause);
        if (count == 0) {
            ended = TOLVAN_HOST_NO_ROOM;
            break;
        }
        wrote = pwrite(descriptor, at, count, (off_t)done);
        if (wrote < 0 && errno != EINTR) {
            *cause = errno;
            ended = TOLVAN_HOST_NO_ROOM;
        } else if (wrote > 0) {
            done += (uint64_t)wrote;
        }
    }
    if (ended == TOLVAN_HOST_WRITTEN_OVER && (ftruncate(descriptor, (off_t)source->length) != 0 ||
                                             fsync(descriptor) != 0)) {
        *cause = errno;
        ended = TOLVAN_HOST_PART_WRITTEN;
    }
    if (ended == TOLVAN_HOST_NO_ROOM && done > 0) {
        ended = TOLVAN_HOST_PART_WRITTEN;
    }
    if (ended == TOLVAN_HOST_NO_ROOM && ftruncate(descriptor, facts.st_size) != 0) {
        /* only grown so far: the old bytes are all there */
    }
    tolvan_host_guard_end(&guard);
    if (close(descriptor) != 0 && ended == TOLVAN_HOST_WRITTEN_OVER) {
        *cause = errno;
        ended = TOLVAN_HOST_PART_WRITTEN;
    }
    if (ended != TOLVAN_HOST_WRITTEN_OVER && created && unlink(target) == 0) {
        ended = TOLVAN_HOST_NO_ROOM; /* missing before, missing again */
    }
    return ended;
}

/* Writes the source over target in place (target is the name with its
 * links followed, so it is opened without following one: a link put in
 * its place meanwhile is refused). The new length is reserved before the
 * first byte changes, and the process's SIGXFSZ and SIGPIPE are held back
 * as the other writers hold them. The ending signals wait in this thread
 * while it copies, and a handler on another thread waits for the copy
 * (tolvan_host_end_making), so an ending leaves the target whole. */
static TolvanHostOverwrite tolvan_host_write_over(const char *target, const TolvanHostSource *source, int *cause)
{
    sigset_t before;
    TolvanHostOverwrite ended;
    if (sizeof(off_t) < 8 && source->length > 0x7FFFFFFFu) {
        *cause = EFBIG;
        return TOLVAN_HOST_NO_ROOM;
    }
    tolvan_host_hold_ending(&before);
    if (!tolvan_host_making_begin()) {
        *cause = ECANCELED; /* ending: no copy is begun that the ending could cut short */
        ended = TOLVAN_HOST_NOT_OPENED;
    } else {
        ended = tolvan_host_copy_over(target, source, cause);
        tolvan_host_making_end();
    }
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    return ended;
}

#endif

/* The length of a private file the module wrote, reopened first where
 * moving it closed it (Windows). */
static int tolvan_host_private_length(TolvanPrivateFile *file, uint64_t *length)
{
#ifdef _WIN32
    LARGE_INTEGER size;
    if (file->handle == NULL) {
        HANDLE reopened = CreateFileA(file->path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (reopened == INVALID_HANDLE_VALUE) {
            return 0;
        }
        file->handle = reopened;
    }
    if (!GetFileSizeEx((HANDLE)file->handle, &size)) {
        return 0;
    }
    *length = (uint64_t)size.QuadPart;
#else
    struct stat facts;
    if (fstat(file->descriptor, &facts) != 0) {
        return 0;
    }
    *length = (uint64_t)facts.st_size;
#endif
    return 1;
}

/* Copies the complete new file over the target in place; the save's code:
 * 0, 6 (the target cannot be opened), TOLVAN_HOST_NOT_REPLACED (no room:
 * the target is as it was) or TOLVAN_HOST_COPY_FAILED. */
static uint8_t tolvan_host_save_over(const char *target, TolvanPrivateFile *file)
{
    TolvanHostSource source;
    int cause = 0;
    source.bytes = NULL;
    source.file = file;
    if (!tolvan_host_private_length(file, &source.length)) {
        return TOLVAN_HOST_NOT_REPLACED;
    }
    switch (tolvan_host_write_over(target, &source, &cause)) {
    case TOLVAN_HOST_WRITTEN_OVER:
        return TOLVAN_OK;
    case TOLVAN_HOST_NOT_OPENED:
        return TOLVAN_SAVE_CANNOT_CREATE;
    case TOLVAN_HOST_NO_ROOM:
        return TOLVAN_HOST_NOT_REPLACED;
    default:
        return TOLVAN_HOST_COPY_FAILED;
    }
}

TOLVAN_HOST_DEF uint8_t tolvan_save_replace(const TolvanModule *module, const HostServices *host, const char *name,
                                            const HostVar *picture, TolvanSaveWay *way)
{
    TolvanHostReplace r;
    TolvanPrivateFile whole;
    TolvanSaveWay taken = TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
    int cause = 0;
    uint8_t rc;
    if (way != NULL) {
        *way = taken;
    }
    if (!tolvan_name_fits(name)) {
        return TOLVAN_HOST_NAME_TOO_LONG;
    }
    if (module == NULL || module->save == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    if (name == NULL || *name == '\0') {
        return tolvan_save(module, host, name, picture); /* JpegSave's own answer to no name */
    }
    taken = tolvan_host_replace_way(name, &r);
    if (way != NULL) {
        *way = taken;
    }
    switch (taken) {
    case TOLVAN_SAVE_REPLACING:
        rc = tolvan_save(module, host, r.file.name, picture);
        if (rc == TOLVAN_OK && !tolvan_host_replace_finish(&r, &cause)) {
            rc = TOLVAN_HOST_NOT_REPLACED;
            if (cause == EBUSY || cause == EXDEV) {
                /* A target mounted over (a bind mount) cannot be renamed
                 * over: the complete new file is copied over it instead. */
                if (way != NULL) {
                    *way = TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
                }
                rc = tolvan_host_save_over(r.target, &r.file);
            }
        }
        tolvan_private_file_remove(&r.file);
        return rc;
    case TOLVAN_SAVE_IN_PLACE_PROTECTED_LINK:
        return TOLVAN_HOST_PROTECTED_LINK;
    case TOLVAN_SAVE_IN_PLACE_NOT_FILE: /* a stream: nothing to keep */
    case TOLVAN_SAVE_IN_PLACE_READ_ONLY: /* JpegSave refuses it, touching nothing */
        return tolvan_save(module, host, name, picture);
    default:
        break;
    }
    /* In place: the whole JPEG first, in a private file of its own, so a
     * failed save changes nothing. */
    if (r.make_error == ECANCELED || !tolvan_private_file_make(&whole, NULL, &cause)) {
        /* ending: no file is begun that could be left half written */
        return r.make_error == ECANCELED || cause == ECANCELED ? TOLVAN_SAVE_CANNOT_CREATE : TOLVAN_HOST_NO_TEMPORARY;
    }
    rc = tolvan_save(module, host, whole.name, picture);
    if (rc == TOLVAN_OK) {
        rc = tolvan_host_save_over(r.target, &whole);
    }
    tolvan_private_file_remove(&whole);
    return rc;
}

TOLVAN_HOST_DEF int tolvan_bmp_file_write(const char *name, const HostVar *picture, TolvanSaveWay *way, int *error)
{
    static const uint8_t no_bytes[1] = {0};
    TolvanHostReplace r;
    TolvanHostSource source;
    TolvanSaveWay taken = TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
    int cause = 0;
    int ok;
    if (way != NULL) {
        *way = taken;
    }
    if (name == NULL || *name == '\0' || picture == NULL || (picture->data == NULL && picture->length != 0)) {
        tolvan_host_set_error(error, name == NULL || *name == '\0' ? ENOENT : EINVAL);
        return 0;
    }
    /* The picture is complete already: in place, it is written over the
     * target straight from the block. */
    source.bytes = picture->data != NULL ? (const uint8_t *)picture->data : no_bytes;
    source.file = NULL;
    source.length = picture->length;
    taken = tolvan_host_replace_way(name, &r);
    switch (taken) {
    case TOLVAN_SAVE_REPLACING:
        ok = tolvan_host_write_all(&r.file, picture, &cause) && tolvan_host_replace_finish(&r, &cause);
        tolvan_private_file_remove(&r.file);
        if (!ok && (cause == EBUSY || cause == EXDEV)) {
            taken = TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
            cause = 0;
            ok = tolvan_host_write_over(r.target, &source, &cause) == TOLVAN_HOST_WRITTEN_OVER;
        }
        break;
    case TOLVAN_SAVE_IN_PLACE_PROTECTED_LINK:
        ok = 0;
        cause = EACCES; /* what the kernel answers when its own rule refuses the link */
        break;
    case TOLVAN_SAVE_IN_PLACE_NOT_FILE:
    case TOLVAN_SAVE_IN_PLACE_READ_ONLY:
        ok = tolvan_host_write_named(name, picture, &cause);
        break;
    default:
        if (r.make_error == ECANCELED) {
            ok = 0; /* ending: no file is begun that could be left half written */
            cause = ECANCELED;
        } else {
            ok = tolvan_host_write_over(r.target, &source, &cause) == TOLVAN_HOST_WRITTEN_OVER;
        }
        break;
    }
    if (way != NULL) {
        *way = taken;
    }
    tolvan_host_set_error(error, ok ? 0 : cause);
    return ok;
}

/* -- pictures ------------------------------------------------------------ */

TOLVAN_HOST_DEF uint32_t tolvan_get_le16(const void *at)
{
    const uint8_t *p = (const uint8_t *)at;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

TOLVAN_HOST_DEF uint32_t tolvan_get_le32(const void *at)
{
    const uint8_t *p = (const uint8_t *)at;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

TOLVAN_HOST_DEF void tolvan_put_le16(void *at, uint32_t value)
{
    uint8_t *p = (uint8_t *)at;
    p[0] = (uint8_t)(value & 0xFFu);
    p[1] = (uint8_t)((value >> 8) & 0xFFu);
}

TOLVAN_HOST_DEF void tolvan_put_le32(void *at, uint32_t value)
{
    uint8_t *p = (uint8_t *)at;
    p[0] = (uint8_t)(value & 0xFFu);
    p[1] = (uint8_t)((value >> 8) & 0xFFu);
    p[2] = (uint8_t)((value >> 16) & 0xFFu);
    p[3] = (uint8_t)((value >> 24) & 0xFFu);
}

TOLVAN_HOST_DEF uint64_t tolvan_bmp_stride(uint64_t width, uint32_t bits_per_pixel)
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

TOLVAN_HOST_DEF uint32_t tolvan_picture_width(const HostVar *picture)
{
    return tolvan_host_field32(picture, TOLVAN_BMP_WIDTH_AT);
}

TOLVAN_HOST_DEF uint32_t tolvan_picture_height(const HostVar *picture)
{
    return tolvan_host_field32(picture, TOLVAN_BMP_HEIGHT_AT);
}

TOLVAN_HOST_DEF uint32_t tolvan_picture_bits(const HostVar *picture)
{
    const uint8_t *block = tolvan_host_headers(picture);
    return block != NULL ? tolvan_get_le16(block + TOLVAN_BMP_BIT_COUNT_AT) : 0u;
}

TOLVAN_HOST_DEF uint32_t tolvan_picture_off_bits(const HostVar *picture)
{
    return tolvan_host_field32(picture, TOLVAN_BMP_OFF_BITS_AT);
}

TOLVAN_HOST_DEF uint64_t tolvan_picture_stride(const HostVar *picture)
{
    return tolvan_bmp_stride(tolvan_picture_width(picture), tolvan_picture_bits(picture));
}

TOLVAN_HOST_DEF const uint8_t *tolvan_picture_palette(const HostVar *picture)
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

TOLVAN_HOST_DEF uint8_t *tolvan_picture_row(const HostVar *picture, uint32_t r)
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

TOLVAN_HOST_DEF TolvanPictureRule tolvan_picture_check(const HostVar *picture)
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

TOLVAN_HOST_DEF const char *tolvan_picture_rule_name(TolvanPictureRule rule)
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

TOLVAN_HOST_DEF const char *tolvan_picture_rule_text(TolvanPictureRule rule)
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

/* The length of a picture built here, or 0 when it would not fit the
 * BMP's 32-bit sizes. */
static uint32_t tolvan_host_built_length(uint32_t width, uint32_t height, uint32_t bits)
{
    uint32_t off_bits = TOLVAN_BMP_HEADERS_SIZE + (bits == 8u ? TOLVAN_BMP_PALETTE_SIZE : 0u);
    uint64_t stride = tolvan_bmp_stride(width, bits);
    if (height != 0u && stride > (UINT32_MAX - off_bits) / height) {
        return 0;
    }
    return off_bits + (uint32_t)(stride * height);
}

/* Headers of a picture built here; the block is zeroed. */
static int tolvan_host_begin_picture(uint8_t **block, uint32_t *size, HostAllocateFn allocate, uint32_t width,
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

TOLVAN_HOST_DEF int tolvan_picture_build_rgb(HostVar *picture, HostAllocateFn allocate, uint32_t width, uint32_t height,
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

TOLVAN_HOST_DEF int tolvan_picture_build_indexed(HostVar *picture, HostAllocateFn allocate, uint32_t width,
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

TOLVAN_HOST_DEF uint32_t tolvan_picture_fill_size_image(HostVar *picture)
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

TOLVAN_HOST_DEF int tolvan_jpeg_frame_parse(const void *data, size_t size, TolvanJpegFrame *frame)
{
    TolvanHostBytes in = tolvan_host_bytes_in_memory(data, size);
    return tolvan_host_frame(&in, frame);
}

TOLVAN_HOST_DEF int tolvan_jpeg_frame_read(const char *path, TolvanJpegFrame *frame)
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

TOLVAN_HOST_DEF int tolvan_picture_rgb_row(const HostVar *picture, uint32_t r, uint8_t *out, unsigned channels)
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

TOLVAN_HOST_DEF int tolvan_picture_rgb_rows(const HostVar *picture, uint8_t *out, size_t row_bytes, unsigned channels)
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

TOLVAN_HOST_DEF int tolvan_load_size(const TolvanJpegFrame *frame, uint32_t max_width, uint32_t max_height, TolvanLoadSize *size)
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

/* -- exact-fit thumbnails ------------------------------------------------- */

/* part x whole / from rounded to nearest (an exact half up), at least 1 and
 * at most UINT32_MAX: the product may need 64 bits, so it is divided
 * before the rounding is added. */
static uint32_t tolvan_host_scaled_side(uint64_t part, uint64_t whole, uint64_t from)
{
    uint64_t product = part * whole;
    uint64_t other = product / from + (2u * (product % from) >= from ? 1u : 0u);
    return other < 1u ? 1u : (other > UINT32_MAX ? UINT32_MAX : (uint32_t)other);
}

TOLVAN_HOST_DEF void tolvan_fit_within(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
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

TOLVAN_HOST_DEF void tolvan_fit_covering(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height,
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

TOLVAN_HOST_DEF int tolvan_picture_resample(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t width,
                                            uint32_t height)
{
    uint32_t from_width = tolvan_picture_width(picture);
    uint32_t from_height = tolvan_picture_height(picture);
    TolvanHostSpans across = {NULL, NULL, NULL}, down = {NULL, NULL, NULL};
    uint8_t *rgb = NULL;
    uint64_t *kept[2] = {NULL, NULL}; /* old rows resampled across, by the parity of their number */
    uint32_t kept_row[2] = {UINT32_MAX, UINT32_MAX};
    uint64_t *sum = NULL;
    uint64_t whole = (uint64_t)from_width * from_height;
    size_t rgb_bytes, sums_bytes;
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
    rgb_bytes = tolvan_host_array_bytes(from_width, 3u);
    sums_bytes = tolvan_host_array_bytes(width, 3u * sizeof(uint64_t));
    if (rgb_bytes == 0u || sums_bytes == 0u) {
        return 0;
    }
    rgb = (uint8_t *)malloc(rgb_bytes);
    kept[0] = (uint64_t *)malloc(sums_bytes);
    kept[1] = (uint64_t *)malloc(sums_bytes);
    sum = (uint64_t *)malloc(sums_bytes);
    if (rgb == NULL || kept[0] == NULL || kept[1] == NULL || sum == NULL ||
        !tolvan_host_make_spans(&across, from_width, width) || !tolvan_host_make_spans(&down, from_height, height) ||
        !tolvan_host_begin_picture(&block, &block_size, allocate, width, height, 24u)) {
        goto done;
    }
    made.data = block;
    made.length = block_size;
    for (y = 0; y < height; ++y) {
        uint32_t k, row = down.first[y];
        uint8_t *to = tolvan_picture_row(&made, y);
        memset(sum, 0, sums_bytes);
        for (k = down.start[y]; k < down.start[y + 1u]; ++k, ++row) {
            uint64_t *across_row = kept[row & 1u];
            uint64_t weight = down.weight[k];
            if (kept_row[row & 1u] != row) {
                tolvan_picture_rgb_row(picture, row, rgb, 3u); /* every row is readable: checked above */
                for (x = 0; x < width; ++x) {
                    uint64_t red = 0, green = 0, blue = 0;
                    uint32_t m;
                    const uint8_t *from = rgb + 3u * (size_t)across.first[x];
                    for (m = across.start[x]; m < across.start[x + 1u]; ++m, from += 3) {
                        red += (uint64_t)across.weight[m] * from[0];
                        green += (uint64_t)across.weight[m] * from[1];
                        blue += (uint64_t)across.weight[m] * from[2];
                    }
                    across_row[3u * x] = red;
                    across_row[3u * x + 1u] = green;
                    across_row[3u * x + 2u] = blue;
                }
                kept_row[row & 1u] = row;
            }
            for (x = 0; x < 3u * width; ++x) {
                sum[x] += across_row[x] * weight;
            }
        }
        /* Every weight across adds up to from_width and down to
         * from_height: the mean is the sum over their product, rounded.
         * The picture's rows lie in one block of at most 2^32 bytes, so the
         * product and the sums stay far below 2^64. */
        for (x = 0; x < width; ++x) {
            to[3u * x] = (uint8_t)((sum[3u * x + 2u] + whole / 2u) / whole);
            to[3u * x + 1u] = (uint8_t)((sum[3u * x + 1u] + whole / 2u) / whole);
            to[3u * x + 2u] = (uint8_t)((sum[3u * x] + whole / 2u) / whole);
        }
    }
    /* Nothing can fail once the block is allocated: only allocate is known
     * here, so a block could not be given back. */
    *out = made;
    ok = 1;
done:
    tolvan_host_free_spans(&across);
    tolvan_host_free_spans(&down);
    free(rgb);
    free(kept[0]);
    free(kept[1]);
    free(sum);
    return ok;
}

TOLVAN_HOST_DEF int tolvan_picture_crop(HostVar *out, HostAllocateFn allocate, const HostVar *picture, uint32_t left,
                                        uint32_t top, uint32_t width, uint32_t height)
{
    uint32_t bits = tolvan_picture_bits(picture), y;
    uint8_t *block;
    uint32_t block_size;
    HostVar made;
    if (width == 0u || height == 0u || !tolvan_host_readable(picture) ||
        (uint64_t)left + width > tolvan_picture_width(picture) ||
        (uint64_t)top + height > tolvan_picture_height(picture) ||
        !tolvan_host_begin_picture(&block, &block_size, allocate, width, height, bits)) {
        return 0;
    }
    made.data = block;
    made.length = block_size;
    if (bits == 8u) {
        memcpy(block + TOLVAN_BMP_HEADERS_SIZE, tolvan_picture_palette(picture), TOLVAN_BMP_PALETTE_SIZE);
        tolvan_put_le32(block + TOLVAN_BMP_CLR_USED_AT, tolvan_get_le32(tolvan_host_headers(picture) + TOLVAN_BMP_CLR_USED_AT));
    }
    tolvan_put_le32(block + TOLVAN_BMP_X_PELS_AT, tolvan_get_le32(tolvan_host_headers(picture) + TOLVAN_BMP_X_PELS_AT));
    tolvan_put_le32(block + TOLVAN_BMP_Y_PELS_AT, tolvan_get_le32(tolvan_host_headers(picture) + TOLVAN_BMP_Y_PELS_AT));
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

TOLVAN_HOST_DEF unsigned tolvan_jpeg_orientation_parse(const void *data, size_t size)
{
    TolvanHostBytes in = tolvan_host_bytes_in_memory(data, size);
    return tolvan_host_orientation(&in);
}

TOLVAN_HOST_DEF unsigned tolvan_jpeg_orientation_read(const char *path)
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

TOLVAN_HOST_DEF void tolvan_oriented_size(uint32_t width, uint32_t height, unsigned orientation, uint32_t *oriented_width,
                                          uint32_t *oriented_height)
{
    int swap = orientation >= 5u && orientation <= 8u;
    *oriented_width = swap ? height : width;
    *oriented_height = swap ? width : height;
}

TOLVAN_HOST_DEF int tolvan_picture_orient(HostVar *out, HostAllocateFn allocate, const HostVar *picture, unsigned orientation)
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

TOLVAN_HOST_DEF int tolvan_jpeg_icc_parse(const void *data, size_t size, HostAllocateFn allocate, HostVar *profile)
{
    TolvanHostBytes in = tolvan_host_bytes_in_memory(data, size);
    return tolvan_host_icc(&in, allocate, profile);
}

TOLVAN_HOST_DEF int tolvan_jpeg_icc_read(const char *path, HostAllocateFn allocate, HostVar *profile)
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

TOLVAN_HOST_DEF uint8_t tolvan_thumbnail(const TolvanModule *module, const HostServices *host, const char *name, HostVar *thumb,
                                         uint32_t box_width, uint32_t box_height, unsigned flags, TolvanThumbInfo *info)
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
        /* The size the loaded picture is reduced to: the thumbnail, or
         * the size that covers it, whose centre is then cut out. */
        if (crop) {
            tolvan_fit_covering(found.frame.width, found.frame.height, stored_box_width, stored_box_height, &width,
                                &height);
        } else {
            tolvan_fit_within(found.frame.width, found.frame.height, stored_box_width, stored_box_height, &width,
                              &height);
        }
        if ((flags & TOLVAN_THUMB_NO_ENLARGE) != 0u && (width > found.frame.width || height > found.frame.height)) {
            width = found.frame.width;
            height = found.frame.height;
        }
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
    if (have_frame) {
        TolvanLoadSize size;
        tolvan_load_size(&found.frame, max_width, max_height, &size);
        found.loaded.scale_num = size.scale_num;
        found.loaded.scale_denom = size.scale_denom;
    }
    if (!have_frame) {
        /* With a frame, its own aspect ratio decided the size above, not
         * the loaded picture's (each side rounded up). */
        if (crop) {
            tolvan_fit_covering(found.loaded.width, found.loaded.height, stored_box_width, stored_box_height, &width,
                                &height);
        } else {
            tolvan_fit_within(found.loaded.width, found.loaded.height, stored_box_width, stored_box_height, &width,
                              &height);
        }
        if ((flags & TOLVAN_THUMB_NO_ENLARGE) != 0u && (width > found.loaded.width || height > found.loaded.height)) {
            width = found.loaded.width;
            height = found.loaded.height;
        }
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

/* -- memory in and out --------------------------------------------------------- */

/* Writes size bytes at the start of the private file; 1 when all went. */
static int tolvan_host_private_put(TolvanPrivateFile *file, const void *data, size_t size)
{
    const uint8_t *at = (const uint8_t *)data;
#ifdef _WIN32
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : (DWORD)size, put = 0;
        if (!WriteFile((HANDLE)file->handle, at, chunk, &put, NULL) || put == 0) {
            return 0;
        }
        at += put;
        size -= put;
    }
    return 1;
#else
    while (size > 0) {
        ssize_t put = write(file->descriptor, at, size > 0x40000000u ? 0x40000000u : size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return 0;
        }
        at += put;
        size -= (size_t)put;
    }
    return 1;
#endif
}

/* The private file's whole content, as the module left it, in a block from
 * host's allocate: 1, 0 when it cannot be read, -1 when allocate refused. */
static int tolvan_host_private_take(TolvanPrivateFile *file, const HostServices *host, HostVar *content)
{
    uint8_t *block;
    uint64_t size, done = 0;
#ifdef _WIN32
    LARGE_INTEGER length, start;
    start.QuadPart = 0;
    if (!GetFileSizeEx((HANDLE)file->handle, &length) || length.QuadPart < 0 ||
        !SetFilePointerEx((HANDLE)file->handle, start, NULL, FILE_BEGIN)) {
        return 0;
    }
    size = (uint64_t)length.QuadPart;
#else
    struct stat facts;
    if (fstat(file->descriptor, &facts) != 0 || facts.st_size < 0) {
        return 0;
    }
    size = (uint64_t)facts.st_size;
#endif
    if (size > UINT32_MAX) {
        return 0;
    }
    block = (uint8_t *)host->allocate((uint32_t)size);
    if (block == NULL) {
        return -1;
    }
    while (done < size) {
#ifdef _WIN32
        DWORD got = 0;
        if (!ReadFile((HANDLE)file->handle, block + done, (DWORD)(size - done), &got, NULL) || got == 0) {
            break;
        }
#else
        ssize_t got = pread(file->descriptor, block + done, (size_t)(size - done), (off_t)done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
#endif
        done += (uint64_t)got;
    }
    if (done != size) {
        host->release(block, (uint32_t)size);
        return 0;
    }
    content->data = block;
    content->length = (uint32_t)size;
    return 1;
}

TOLVAN_HOST_DEF uint8_t tolvan_load_memory(const TolvanModule *module, const HostServices *host, const void *jpeg, size_t size,
                                           HostVar *picture, uint32_t max_width, uint32_t max_height)
{
    TolvanPrivateFile file;
    int error = 0;
    uint8_t rc;
    if (module == NULL || module->load == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    if (!tolvan_private_file_make(&file, NULL, &error)) {
        return TOLVAN_HOST_NO_TEMPORARY;
    }
    if (!tolvan_host_private_put(&file, jpeg, jpeg != NULL ? size : 0)) {
        tolvan_private_file_remove(&file);
        return TOLVAN_HOST_NO_TEMPORARY;
    }
    rc = tolvan_load(module, host, file.name, picture, max_width, max_height);
    tolvan_private_file_remove(&file);
    return rc;
}

TOLVAN_HOST_DEF uint8_t tolvan_save_memory(const TolvanModule *module, const HostServices *host, const HostVar *picture,
                                           HostVar *jpeg)
{
    TolvanPrivateFile file;
    HostVar made = {NULL, 0};
    int error = 0, taken;
    uint8_t rc;
    if (module == NULL || module->save == NULL) {
        return TOLVAN_HOST_NO_MODULE;
    }
    if (!tolvan_private_file_make(&file, NULL, &error)) {
        return TOLVAN_HOST_NO_TEMPORARY;
    }
    rc = tolvan_save(module, host, file.name, picture);
    if (rc != TOLVAN_OK) {
        tolvan_private_file_remove(&file);
        return rc;
    }
    taken = tolvan_host_private_take(&file, host, &made);
    tolvan_private_file_remove(&file);
    if (taken == -1) {
        return TOLVAN_HOST_NO_MEMORY;
    }
    if (taken != 1) {
        return TOLVAN_HOST_NO_TEMPORARY;
    }
    if (jpeg->data != NULL && jpeg->length != 0u) {
        host->release(jpeg->data, jpeg->length);
    }
    *jpeg = made;
    return TOLVAN_OK;
}

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_HOST_IMPLEMENTED */
#endif /* TOLVAN_HOST_IMPLEMENTATION */
