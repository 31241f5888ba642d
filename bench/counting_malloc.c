/* counting_malloc.c: the allocation functions of the benchmark process,
 * forwarded to the C library's own allocator and counted on the way.
 *
 * Defined in the executable, these take the place of the C library's for
 * every shared object in the process, the dlopen'ed module included, so
 * the module's allocations and the bare loops' are measured alike. Sizes
 * are the allocator's usable sizes, known again at free time.
 *
 * With TOLVAN_BENCH_ALLOC_TRACE=FILE, every allocation and free is also
 * written to FILE, to find what a call holds at its peak and who
 * allocated it: "+ SIZE BLOCK LIVE CALLER..." (the return addresses of
 * the allocation's stack), "- SIZE BLOCK LIVE", "= LIVE" where a peak
 * restarts (before each measured call), and at exit the process's memory
 * map, by which the callers are resolved to functions
 * (bench/alloc_sites.py). */
#include "counting_malloc.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* The C library's allocator under its own names (exported by glibc). */
extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);
extern void *__libc_valloc(size_t size);
extern void *__libc_pvalloc(size_t size);
extern void __libc_free(void *block);

static int64_t live_bytes;
static int64_t peak_bytes;
static int64_t allocations;

/* The trace's file: -2 before the setting is read, -1 without a trace. */
static int trace_fd = -2;
/* Set while a thread writes a trace line: backtrace may allocate. */
static _Thread_local int tracing;
enum { TRACE_FRAMES = 10 };

static int trace_open(void)
{
    if (trace_fd == -2) {
        const char *path = getenv("TOLVAN_BENCH_ALLOC_TRACE");
        trace_fd = path == NULL ? -1 : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    return trace_fd >= 0 && !tracing;
}

static void trace_line(char sign, int64_t size, const void *block, int with_callers)
{
    char line[64 + TRACE_FRAMES * 20];
    tracing = 1;
    int length = snprintf(line, 64, "%c %lld %p %lld", sign, (long long)size, block,
                          (long long)__atomic_load_n(&live_bytes, __ATOMIC_RELAXED));
    if (with_callers) {
        void *frames[TRACE_FRAMES + 2];
        /* the first two frames are this function and count_in */
        int count = backtrace(frames, TRACE_FRAMES + 2);
        for (int i = 2; i < count; i++) {
            length += snprintf(line + length, 20, " %p", frames[i]);
        }
    }
    line[length++] = '\n';
    ssize_t written = write(trace_fd, line, (size_t)length);
    (void)written;
    tracing = 0;
}

/* The memory map at exit, for resolving the callers. */
__attribute__((destructor)) static void trace_close(void)
{
    if (trace_fd < 0) {
        return;
    }
    char buffer[4096];
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    ssize_t got;
    ssize_t written = write(trace_fd, "maps\n", 5);
    while (maps >= 0 && (got = read(maps, buffer, sizeof buffer)) > 0) {
        written = write(trace_fd, buffer, (size_t)got);
    }
    (void)written;
    if (maps >= 0) {
        close(maps);
    }
}

static void count_in(void *block)
{
    if (block == NULL) {
        return;
    }
    int64_t size = (int64_t)malloc_usable_size(block);
    int64_t now = __atomic_add_fetch(&live_bytes, size, __ATOMIC_RELAXED);
    __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED);
    int64_t peak = __atomic_load_n(&peak_bytes, __ATOMIC_RELAXED);
    while (now > peak &&
           !__atomic_compare_exchange_n(&peak_bytes, &peak, now, 1, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED)) {
    }
    if (trace_open()) {
        trace_line('+', size, block, 1);
    }
}

static void count_out(void *block)
{
    if (block != NULL) {
        int64_t size = (int64_t)malloc_usable_size(block);
        __atomic_sub_fetch(&live_bytes, size, __ATOMIC_RELAXED);
        if (trace_open()) {
            trace_line('-', size, block, 0);
        }
    }
}

void *malloc(size_t size)
{
    void *block = __libc_malloc(size);
    count_in(block);
    return block;
}

void *calloc(size_t count, size_t size)
{
    void *block = __libc_calloc(count, size);
    count_in(block);
    return block;
}

void *realloc(void *block, size_t size)
{
    if (block == NULL) {
        return malloc(size);
    }
    int64_t old_size = (int64_t)malloc_usable_size(block);
    void *moved = __libc_realloc(block, size);
    if (moved == NULL) {
        /* size 0 frees the block; any other failure keeps it */
        if (size == 0) {
            __atomic_sub_fetch(&live_bytes, old_size, __ATOMIC_RELAXED);
        }
        return NULL;
    }
    __atomic_sub_fetch(&live_bytes, old_size, __ATOMIC_RELAXED);
    if (trace_open()) {
        trace_line('-', old_size, block, 0);
    }
    count_in(moved);
    return moved;
}

void free(void *block)
{
    count_out(block);
    __libc_free(block);
}

void *memalign(size_t alignment, size_t size)
{
    void *block = __libc_memalign(alignment, size);
    count_in(block);
    return block;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void *block = memalign(alignment, size);
    if (block == NULL) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

void *valloc(size_t size)
{
    void *block = __libc_valloc(size);
    count_in(block);
    return block;
}

void *pvalloc(size_t size)
{
    void *block = __libc_pvalloc(size);
    count_in(block);
    return block;
}

int64_t counted_live_bytes(void)
{
    return __atomic_load_n(&live_bytes, __ATOMIC_RELAXED);
}

void counted_peak_restart(void)
{
    __atomic_store_n(&peak_bytes, counted_live_bytes(), __ATOMIC_RELAXED);
    if (trace_open()) {
        trace_line('=', 0, NULL, 0);
    }
}

int64_t counted_peak_bytes(void)
{
    return __atomic_load_n(&peak_bytes, __ATOMIC_RELAXED);
}

int counted_allocations_seen(void)
{
    return __atomic_load_n(&allocations, __ATOMIC_RELAXED) > 0;
}
