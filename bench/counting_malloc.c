/* counting_malloc.c: the allocation functions of the benchmark process,
 * forwarded to the C library's own allocator and counted on the way.
 *
 * Defined in the executable, these take the place of the C library's for
 * every shared object in the process, the dlopen'ed module included, so
 * the module's allocations and the bare loops' are measured alike. Sizes
 * are the allocator's usable sizes, known again at free time. */
#include "counting_malloc.h"

#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>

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
}

static void count_out(void *block)
{
    if (block != NULL) {
        __atomic_sub_fetch(&live_bytes, (int64_t)malloc_usable_size(block), __ATOMIC_RELAXED);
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
}

int64_t counted_peak_bytes(void)
{
    return __atomic_load_n(&peak_bytes, __ATOMIC_RELAXED);
}

int counted_allocations_seen(void)
{
    return __atomic_load_n(&allocations, __ATOMIC_RELAXED) > 0;
}
