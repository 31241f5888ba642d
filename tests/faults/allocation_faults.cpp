// The link-time wrappers behind allocation_faults.h. Counting is active only
// between faults_arm and faults_disarm, and suspended while a host service
// runs, so the test's own allocations (gtest, the ledger) are never refused.
// No wrapper allocates: blocks are tracked in a fixed table.
#include "allocation_faults.h"

#include <cstddef>
#include <cstdlib>

#include "image/jpeg_library.h"
#include "support/test_host.h"

extern "C" {
// With the linker's wrap option, calls to malloc land in __wrap_malloc, and __real_malloc is the
// name that still reaches the C library's own. The other pairs work the same way.
void *__real_malloc(size_t size);
void __real_free(void *block);
void *__real_jpeg_get_small(j_common_ptr cinfo, size_t size);
void *__real_jpeg_get_large(j_common_ptr cinfo, size_t size);
void *__wrap_malloc(size_t size);
void __wrap_free(void *block);
void *__wrap_jpeg_get_small(j_common_ptr cinfo, size_t size);
void *__wrap_jpeg_get_large(j_common_ptr cinfo, size_t size);
}

namespace {

constexpr unsigned MAX_TRACKED = 4096;

struct FaultCounter {
    bool armed = false;
    bool suspended = false;
    int inside_library = 0;  // depth of the library's memory routines
    unsigned counted = 0;
    // Compared with counted after that has been raised, so the first allocation is number 1. With
    // 0 here nothing is refused, unless keep_failing is set, when everything is.
    unsigned fail_at = 0;
    bool keep_failing = false;
    AllocationSite failed = AllocationSite::none;
    void *live[MAX_TRACKED] = {};
    unsigned live_count = 0;
    bool table_full = false;
};

FaultCounter counter;

bool counting()
{
    return counter.armed && !counter.suspended;
}

// Counts one allocation; true when it is to be refused.
bool refuse_next(AllocationSite site)
{
    ++counter.counted;
    // With fail_at 3, allocations 1 and 2 pass and 3 is refused; 4 and later pass too unless
    // keep_failing is set.
    bool refuse = counter.counted == counter.fail_at ||
                  (counter.keep_failing && counter.counted > counter.fail_at);
    // Only the first refusal names the site; later ones in the same run leave it alone.
    if (refuse && counter.failed == AllocationSite::none) {
        counter.failed = site;
    }
    return refuse;
}

void track(void *block)
{
    if (counter.live_count == MAX_TRACKED) {
        counter.table_full = true;
        return;
    }
    counter.live[counter.live_count++] = block;
}

// The last entry fills the gap, so order is not kept: freeing A from {A, B, C} leaves {C, B}. A
// block not in the table, such as one allocated before the run, changes nothing.
void untrack(void *block)
{
    for (unsigned i = 0; i < counter.live_count; ++i) {
        if (counter.live[i] == block) {
            counter.live[i] = counter.live[--counter.live_count];
            return;
        }
    }
}

void *TOLVAN_CALL counted_allocate(uint32_t size)
{
    // Decided before suspended is set, since counting() is false from then on and the request
    // would go uncounted.
    bool refuse = counting() && refuse_next(AllocationSite::host);
    HostLedger &ledger = test_host_ledger(0);
    counter.suspended = true;
    ledger.refuse_all = refuse;
    void *block = test_host_services(0)->allocate(size);
    ledger.refuse_all = false;
    counter.suspended = false;
    return block;
}

void TOLVAN_CALL counted_release(void *block, uint32_t size)
{
    counter.suspended = true;
    test_host_services(0)->release(block, size);
    counter.suspended = false;
}

void TOLVAN_CALL counted_print(const char *text)
{
    counter.suspended = true;
    test_host_services(0)->print(text);
    counter.suspended = false;
}

const HostServices counted_host = {nullptr, nullptr, counted_allocate, counted_release,
                                   counted_print};

} // namespace

extern "C" void *__wrap_malloc(size_t size)
{
    if (!counting()) {
        return __real_malloc(size);
    }
    // The depth is above zero only while one of the two jpeg_get wrappers below is on the stack.
    AllocationSite site = counter.inside_library > 0 ? AllocationSite::library : AllocationSite::module;
    if (refuse_next(site)) {
        return nullptr;
    }
    void *block = __real_malloc(size);
    if (block != nullptr) {
        track(block);
    }
    return block;
}

// Does not ask counting(): a block tracked during the run must leave the table even if it is freed
// while counting is suspended, or it would be reported as live.
extern "C" void __wrap_free(void *block)
{
    if (block != nullptr && counter.live_count > 0) {
        untrack(block);
    }
    __real_free(block);
}

// Counts nothing itself. It only marks the malloc made inside as the library's, so one request is
// not counted twice.
extern "C" void *__wrap_jpeg_get_small(j_common_ptr cinfo, size_t size)
{
    ++counter.inside_library;
    void *block = __real_jpeg_get_small(cinfo, size);
    --counter.inside_library;
    return block;
}

extern "C" void *__wrap_jpeg_get_large(j_common_ptr cinfo, size_t size)
{
    ++counter.inside_library;
    void *block = __real_jpeg_get_large(cinfo, size);
    --counter.inside_library;
    return block;
}

const char *site_name(AllocationSite site)
{
    switch (site) {
    case AllocationSite::host: return "the host's allocate";
    case AllocationSite::module: return "the module's own heap";
    case AllocationSite::library: return "the JPEG library's memory manager";
    case AllocationSite::none: break;
    }
    return "none";
}

const char *exhaustion_name(Exhaustion exhaustion)
{
    return exhaustion == Exhaustion::one_allocation ? "one_refused" : "all_refused_from_then_on";
}

void faults_arm(unsigned fail_at, Exhaustion exhaustion)
{
    counter.counted = 0;
    counter.fail_at = fail_at;
    counter.keep_failing = exhaustion == Exhaustion::from_then_on;
    counter.failed = AllocationSite::none;
    // Blocks still held from before the run are forgotten here, so live_blocks covers this run's
    // allocations alone.
    counter.live_count = 0;
    counter.table_full = false;
    counter.armed = true;
}

FaultRun faults_disarm()
{
    counter.armed = false;
    FaultRun run{counter.counted, counter.failed, counter.live_count, counter.table_full};
    // Cleared after the result is taken; frees between runs then skip the table search.
    counter.live_count = 0;
    return run;
}

const HostServices *counted_host_services()
{
    return &counted_host;
}
