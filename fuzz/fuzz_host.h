// The fuzz targets' host: allocate, release and print services that keep a
// ledger of every block the host has, checked after every input, plus the
// scratch files and checks the targets share. A broken rule aborts with
// its reason, which libFuzzer reports as a crash and keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tolvan_host.h"

const HostServices *fuzz_host_services();

// Starts the ledger's per-input counts afresh. Blocks still held from an
// earlier input are a failure.
void fuzz_host_begin_input();

// A block the host made itself (a variable's old content, a picture to
// save), entered in the ledger like one the module asked for.
void *fuzz_host_block(uint32_t size);
// The host drops a block it holds, with the size it has on record for it.
void fuzz_host_drop(void *block, uint32_t size);

// Whether the ledger holds block with exactly this size.
bool fuzz_host_holds(const void *block, uint32_t size);
size_t fuzz_host_live_blocks();
// Calls the module made to allocate and to release during this input.
uint32_t fuzz_host_allocations();
uint32_t fuzz_host_releases();
// Library messages printed during this input (each followed by "\r\n").
uint32_t fuzz_host_messages();
// Aborts unless every message printed was followed by its "\r\n".
void fuzz_host_check_prints();

[[noreturn]] void fuzz_fail(const char *what);
inline void fuzz_check(bool ok, const char *what)
{
    if (!ok) {
        fuzz_fail(what);
    }
}

// A scratch file name unique to this process, in /dev/shm when there is
// one. The targets remove their files after every input, since libFuzzer
// often ends without running exit handlers.
std::string fuzz_scratch_name(const char *suffix);
void fuzz_write_file(const char *path, const uint8_t *data, size_t size);

// The lowest file descriptor free now; a call that leaves a file open
// makes it higher afterwards.
int fuzz_lowest_free_descriptor();

// The module's entry points, linked into the target, as the kit's record.
const TolvanModule *fuzz_module();

inline uint32_t fuzz_le32(const uint8_t *p) { return tolvan_get_le32(p); }
inline uint16_t fuzz_le16(const uint8_t *p) { return static_cast<uint16_t>(tolvan_get_le16(p)); }
