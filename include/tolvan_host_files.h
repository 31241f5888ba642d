/* tolvan_host_files.h: the host kit's files, for hosts that write files
 * and must not lose one.
 *
 * Saving so that a failed save keeps the old file (tolvan_save_replace),
 * writing a BMP file the same way, private temporary files no other user
 * can reach or swap, the table of files in flight a signal handler may
 * remove, and JpegLoad and JpegSave of bytes in memory. All of the kit's
 * signal, fcntl and Win32 file code is here, and its only global state.
 * It builds on tolvan_host_core.h, which it includes.
 *
 * C99, also valid C++; POSIX or Windows, and the C library.
 *
 * One file of the program defines the implementation macros of this
 * header and of the core before including it, and gets their code:
 *
 *     #define TOLVAN_HOST_CORE_IMPLEMENTATION
 *     #define TOLVAN_HOST_FILES_IMPLEMENTATION
 *     #include "tolvan_host_files.h"
 *
 * A library that embeds it defines TOLVAN_HOST_FILES_STATIC instead,
 * before including any kit header: the functions of this header and of
 * the core it needs are then static to that one file, each such library
 * with its own private state (its own table of files in flight).
 * TOLVAN_HOST_FILES_DEF, which every declaration and definition carries,
 * may also be defined beforehand.
 *
 * A save that keeps the old file when it fails:
 *
 *     TolvanSaveWay way;
 *     uint8_t rc = tolvan_save_replace(&module, tolvan_heap_host(), "photo.jpg", &picture, &way);
 *     if (rc != TOLVAN_OK) fprintf(stderr, "%s\n", tolvan_save_result_text(rc));
 */
#if defined(TOLVAN_HOST_FILES_STATIC) && !defined(TOLVAN_HOST_FILES_IMPLEMENTATION)
#define TOLVAN_HOST_FILES_IMPLEMENTATION
#endif
#if defined(TOLVAN_HOST_FILES_STATIC) && !defined(TOLVAN_HOST_CORE_STATIC)
#define TOLVAN_HOST_CORE_STATIC
#endif

/* The implementation uses POSIX's file calls (mkdtemp, openat, renameat,
 * sigprocmask): under a strict -std=c99 they need _POSIX_C_SOURCE, set
 * here when the implementing file includes this header before any other
 * (or define it yourself). */
#if defined(TOLVAN_HOST_FILES_IMPLEMENTATION) && !defined(_WIN32) && !defined(_POSIX_C_SOURCE) && \
    !defined(_XOPEN_SOURCE) && !defined(_GNU_SOURCE) && !defined(_DEFAULT_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#ifndef TOLVAN_HOST_FILES_H
#define TOLVAN_HOST_FILES_H

#include "tolvan_host_core.h"

#include <stddef.h>
#include <stdint.h>

/* The linkage of every function of this header: extern, or static to the
 * including file under TOLVAN_HOST_FILES_STATIC (marked unused, since a file
 * that embeds the kit calls only some of it and warnings may be errors). */
#ifndef TOLVAN_HOST_FILES_DEF
#ifdef TOLVAN_HOST_FILES_STATIC
#if defined(__GNUC__) || defined(__clang__)
#define TOLVAN_HOST_FILES_DEF static __attribute__((unused))
#else
#define TOLVAN_HOST_FILES_DEF static
#endif
#else
#define TOLVAN_HOST_FILES_DEF extern
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Private files: a temporary file no other user can reach or swap
 * ---------------------------------------------------------------------- */

/* How many private files the kit records at once (each replacing or
 * in-place save holds one while it runs): a host that runs saves in
 * threads runs at most this many at a time. */
#define TOLVAN_HOST_IN_FLIGHT_MAX 1024

/* The longest name the kit gives a private folder and the file in it. */
#define TOLVAN_HOST_LEAF_MAX 32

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
TOLVAN_HOST_FILES_DEF int tolvan_private_file_make(TolvanPrivateFile *file, const char *folder, int *error);

/* Moves the file over target, which must lie in the folder given to
 * tolvan_private_file_make (renameat from the private folder's descriptor
 * on POSIX), then syncs that folder so the new name survives a crash. The
 * file's content should be synced first (fsync its descriptor). Returns 1,
 * or 0 with *error an errno value (EBUSY, EXDEV: a target that is a mount
 * point). Call tolvan_private_file_remove afterwards either way. */
TOLVAN_HOST_FILES_DEF int tolvan_private_file_move(TolvanPrivateFile *file, const char *target, int *error);

/* Closes the file and removes it (unless moved) and its private folder.
 * Safe on a record already removed or never made. */
TOLVAN_HOST_FILES_DEF void tolvan_private_file_remove(TolvanPrivateFile *file);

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
TOLVAN_HOST_FILES_DEF void tolvan_remove_in_flight(void);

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
TOLVAN_HOST_FILES_DEF uint8_t tolvan_save_replace(const TolvanModule *module, const HostServices *host, const char *name,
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
TOLVAN_HOST_FILES_DEF int tolvan_bmp_file_write(const char *name, const HostVar *picture, TolvanSaveWay *way, int *error);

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
TOLVAN_HOST_FILES_DEF uint8_t tolvan_load_memory(const TolvanModule *module, const HostServices *host, const void *jpeg, size_t size,
                                           HostVar *picture, uint32_t max_width, uint32_t max_height);
TOLVAN_HOST_FILES_DEF uint8_t tolvan_save_memory(const TolvanModule *module, const HostServices *host, const HostVar *picture,
                                           HostVar *jpeg);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_HOST_FILES_H */

/* ======================================================================== */

#ifdef TOLVAN_HOST_FILES_IMPLEMENTATION
#ifndef TOLVAN_HOST_FILES_IMPLEMENTED
#define TOLVAN_HOST_FILES_IMPLEMENTED

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <errno.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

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

TOLVAN_HOST_FILES_DEF int tolvan_private_file_make(TolvanPrivateFile *file, const char *folder, int *error)
{
    return tolvan_host_private_make(file, folder, error);
}

TOLVAN_HOST_FILES_DEF int tolvan_private_file_move(TolvanPrivateFile *file, const char *target, int *error)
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

TOLVAN_HOST_FILES_DEF void tolvan_private_file_remove(TolvanPrivateFile *file)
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

TOLVAN_HOST_FILES_DEF void tolvan_remove_in_flight(void)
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

TOLVAN_HOST_FILES_DEF int tolvan_private_file_make(TolvanPrivateFile *file, const char *folder, int *error)
{
    return tolvan_host_private_make(file, folder, 0600, error);
}

TOLVAN_HOST_FILES_DEF int tolvan_private_file_move(TolvanPrivateFile *file, const char *target, int *error)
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

TOLVAN_HOST_FILES_DEF void tolvan_private_file_remove(TolvanPrivateFile *file)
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

TOLVAN_HOST_FILES_DEF void tolvan_remove_in_flight(void)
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

TOLVAN_HOST_FILES_DEF uint8_t tolvan_save_replace(const TolvanModule *module, const HostServices *host, const char *name,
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

TOLVAN_HOST_FILES_DEF int tolvan_bmp_file_write(const char *name, const HostVar *picture, TolvanSaveWay *way, int *error)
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

TOLVAN_HOST_FILES_DEF uint8_t tolvan_load_memory(const TolvanModule *module, const HostServices *host, const void *jpeg, size_t size,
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

TOLVAN_HOST_FILES_DEF uint8_t tolvan_save_memory(const TolvanModule *module, const HostServices *host, const HostVar *picture,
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

#endif /* TOLVAN_HOST_FILES_IMPLEMENTED */
#endif /* TOLVAN_HOST_FILES_IMPLEMENTATION */
