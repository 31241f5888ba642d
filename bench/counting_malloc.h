/* counting_malloc.h: how many heap bytes the benchmark process holds.
 *
 * The benchmark executable defines the C allocation functions itself, so
 * every malloc in the process (its own, the JPEG library linked into it,
 * and the dlopen'ed module with its private copy of the library) passes
 * through one counter. A call's peak is measured by restarting the peak
 * at the current level before the call and reading it after. */
#ifndef COUNTING_MALLOC_H
#define COUNTING_MALLOC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes in live blocks, as the allocator's usable sizes. */
int64_t counted_live_bytes(void);
/* Starts a new peak at the current live level. */
void counted_peak_restart(void);
/* The highest live level since the last restart. */
int64_t counted_peak_bytes(void);
/* Nonzero once the counter has seen an allocation: proof the
 * interposition took effect. */
int counted_allocations_seen(void);

#ifdef __cplusplus
}
#endif

#endif /* COUNTING_MALLOC_H */
