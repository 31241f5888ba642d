/* tolvan.h: the TOLVAN module's interface as a host program sees it.
 *
 * A host loads the module (TOLVAN.so, or TOLVAN.dll on Windows),
 * looks up JpegLoad and JpegSave by name, and calls them with an argument
 * count, its service table, and a tag and a value word for each argument.
 * Host variables are passed by the address of a HostVar; numbers by the
 * address of an unsigned 32-bit integer. Plain C, usable from C and C++.
 *
 * On 32-bit Windows the entry points and the host's services use the
 * platform's standard calling sequence, __stdcall, which TOLVAN_CALL below
 * stands for: a host declares its allocate, release and print TOLVAN_CALL
 * too. Every argument word is 32 bits there. TOLVAN.dll exports the entry
 * points undecorated, by name and by ordinal (JpegLoad 1, JpegSave 2): a
 * host calls LoadLibraryA("TOLVAN.dll"), then GetProcAddress with
 * "JpegLoad" or MAKEINTRESOURCEA(1), and calls through JpegLoadFn. This
 * header needs only <stdint.h>; it may come before or after <windows.h>.
 * The argument list is fixed there: the callee removes ten words (JpegLoad)
 * or six (JpegSave) from the stack whatever the count says, so a host must
 * always pass the full list. A wrong count still gets 68, but a short list
 * unbalances the host's stack (a crash on return).
 *
 * On a 64-bit platform the value words, HostVar.data and the service slots
 * are machine words; the count, the tags, HostVar.length and the sizes
 * given to allocate and release stay 32-bit. 64-bit Windows has a single
 * calling convention, so TOLVAN_CALL is empty there; its TOLVAN.dll exports
 * the same names at the same ordinals.
 */
#ifndef TOLVAN_H
#define TOLVAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The release this header belongs to. The build reads these three lines
 * for its own version, so they are the one place a release is numbered. */
#define TOLVAN_VERSION_MAJOR 1
#define TOLVAN_VERSION_MINOR 0
#define TOLVAN_VERSION_PATCH 0
#define TOLVAN_VERSION_TEXT_(n) #n
#define TOLVAN_VERSION_TEXT(n) TOLVAN_VERSION_TEXT_(n)
#define TOLVAN_VERSION_STRING                                                 \
    TOLVAN_VERSION_TEXT(TOLVAN_VERSION_MAJOR) "." TOLVAN_VERSION_TEXT(TOLVAN_VERSION_MINOR) "." \
        TOLVAN_VERSION_TEXT(TOLVAN_VERSION_PATCH)

#if defined(_WIN32) && !defined(_WIN64)
#define TOLVAN_CALL __stdcall
#else
#define TOLVAN_CALL
#endif

/* A host variable: its content and the content's length in bytes. data is
 * null when the variable is empty. */
typedef struct HostVar {
    void *data;
    uint32_t length;
} HostVar;

typedef void *(TOLVAN_CALL *HostAllocateFn)(uint32_t size);
typedef void(TOLVAN_CALL *HostReleaseFn)(void *block, uint32_t size);
typedef void(TOLVAN_CALL *HostPrintFn)(const char *text);

/* The host's services, lent to every call. The first two slots are the
 * host's business; the module never calls them. A block the module hands
 * over comes from allocate; a variable's old content goes back through
 * release with the length the variable recorded. allocate and release are
 * required by JpegLoad (a null slot gets 68); JpegSave calls neither. print
 * receives the library messages of the call it was given to, each followed
 * by a separate "\r\n" (so messages of calls running at once, or of a call
 * made from inside another's allocate, never cross); a null print drops
 * them. The module keeps no table after a call returns.
 *
 * Every service must return to the module: a longjmp or exception out of
 * one skips the module's clean-up (a file left open, memory held, SIGPIPE
 * and SIGXFSZ left blocked in the thread after a print inside JpegSave). */
typedef struct HostServices {
    void *reserved1;
    void *reserved2;
    HostAllocateFn allocate;
    HostReleaseFn release;
    HostPrintFn print;
} HostServices;

/* Argument tags. */
#define ARG_TAG_STRING_REF 0x81u /* value: address of a HostVar */
#define ARG_TAG_UINT_REF 0x84u   /* value: address of a uint32_t, only read */

/* Result codes. Each call's codes are named for what they mean for that
 * call; 5 and 69 mean different things for JpegLoad and JpegSave:
 *   code  JpegLoad                              JpegSave
 *   0     picture produced and handed over      JPEG file written
 *   5     no file name, or open failed          library failed encoding/writing
 *   6     -                                     no file name, or create failed
 *   68    wrong argument count or tag, or a null value word, host table,
 *         or (JpegLoad) allocate or release slot: nothing read or touched
 *   69    library failed reading/decoding       picture rejected
 *   80    module's memory ran out               module's memory ran out
 */
#define TOLVAN_OK 0u
#define TOLVAN_LOAD_CANNOT_OPEN 5u     /* JpegLoad: no file name, or the open failed */
#define TOLVAN_LOAD_LIBRARY_FAILED 69u /* JpegLoad: the library failed reading or decoding */
#define TOLVAN_SAVE_LIBRARY_FAILED 5u  /* JpegSave: the library failed encoding or writing */
#define TOLVAN_SAVE_CANNOT_CREATE 6u   /* JpegSave: no file name, or the create failed */
#define TOLVAN_SAVE_REJECTED 69u       /* JpegSave: the picture broke an acceptance rule */
#define TOLVAN_BAD_SIGNATURE 68u       /* both: wrong argument count or tag, or a null address */
#define TOLVAN_NO_MEMORY 80u           /* both: memory ran out */

/* The earlier names, after JpegLoad's meanings, kept so existing hosts
 * still compile; new code uses the names above. */
#define TOLVAN_ERR_FILE 5u      /* TOLVAN_LOAD_CANNOT_OPEN or TOLVAN_SAVE_LIBRARY_FAILED */
#define TOLVAN_ERR_CREATE 6u    /* TOLVAN_SAVE_CANNOT_CREATE */
#define TOLVAN_ERR_SIGNATURE 68u /* TOLVAN_BAD_SIGNATURE */
#define TOLVAN_ERR_LIBRARY 69u  /* TOLVAN_LOAD_LIBRARY_FAILED or TOLVAN_SAVE_REJECTED */
#define TOLVAN_ERR_MEMORY 80u   /* TOLVAN_NO_MEMORY */

/* Argument words: the value word holds an address. */
typedef uintptr_t TolvanValue;

/* JpegLoad(4, host, 0x81, &name, 0x81, &picture, 0x84, &max_width,
 *          0x84, &max_height)
 * Reads the JPEG file named by name into picture as a 256-colour bottom-up
 * BMP image, scaled by n/B (n from 16 down to 1; B is the file's block
 * size, 8 for every ordinary JPEG, so n/8 from 2x down to 1/8) to the
 * largest size that fits max_width x max_height; a limit of 0 means none.
 * A file with a smaller block size scales further (block size 1: up to 16x,
 * never reduced), so the limits do not bound its picture. The file is
 * closed before release is called. */
typedef uint8_t(TOLVAN_CALL *JpegLoadFn)(int32_t count, const HostServices *host,
                                         uint32_t name_tag, TolvanValue name,
                                         uint32_t picture_tag, TolvanValue picture,
                                         uint32_t max_width_tag, TolvanValue max_width,
                                         uint32_t max_height_tag, TolvanValue max_height);

/* JpegSave(2, host, 0x81, &name, 0x81, &picture)
 * Writes the 8- or 24-bit BMP image held in picture to the file named by
 * name as a baseline JPEG with the library's default settings. On POSIX a
 * pipe whose reader has gone gives 5 after the library's write error, not
 * SIGPIPE: the signal is blocked in the calling thread while the module
 * writes, and only a SIGPIPE the call raised is consumed. */
typedef uint8_t(TOLVAN_CALL *JpegSaveFn)(int32_t count, const HostServices *host,
                                         uint32_t name_tag, TolvanValue name,
                                         uint32_t picture_tag, TolvanValue picture);

/* The entry points, for a host linked against the module directly. */
uint8_t TOLVAN_CALL JpegLoad(int32_t count, const HostServices *host,
                             uint32_t name_tag, TolvanValue name,
                             uint32_t picture_tag, TolvanValue picture,
                             uint32_t max_width_tag, TolvanValue max_width,
                             uint32_t max_height_tag, TolvanValue max_height);
uint8_t TOLVAN_CALL JpegSave(int32_t count, const HostServices *host,
                             uint32_t name_tag, TolvanValue name,
                             uint32_t picture_tag, TolvanValue picture);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_H */
