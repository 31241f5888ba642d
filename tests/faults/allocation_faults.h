// Making one chosen allocation of a call fail. The fault test binary links
// the module's objects and the JPEG library statically with malloc, free and
// the library's two memory routines wrapped at link time, so every heap
// block the module or the library asks for passes through here, while the C
// library's own allocations (stdio buffers and the like) do not. The host's
// allocate counts as an allocation too, through counted_host_services().
#pragma once

#include <cstdint>

#include "tolvan.h"

// Who asked for the memory that was refused.
enum class AllocationSite { none, host, module, library };
const char *site_name(AllocationSite site);

// How a run's memory runs out: only the chosen allocation is refused, or
// it and every one after it.
enum class Exhaustion { one_allocation, from_then_on };
const char *exhaustion_name(Exhaustion exhaustion);

// Starts a run: allocations are counted from 1 and the fail_at-th is the
// first refused.
void faults_arm(unsigned fail_at, Exhaustion exhaustion);

// What a run saw, returned when it ends.
struct FaultRun {
    unsigned counted;          // allocations asked for during the run
    AllocationSite failed;     // whose allocation was refused first, none if none was
    unsigned live_blocks;      // module and library blocks not freed
    bool overflowed;           // more blocks live at once than can be tracked
};
FaultRun faults_disarm();

// Test host table 0, with its allocate counted as one allocation of the run
// and refused (through the ledger's refuse_all) when its turn comes. The
// test host's own heap use is not counted.
const HostServices *counted_host_services();
