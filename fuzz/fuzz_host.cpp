// Ledger host for the fuzz targets. The ledger is a small fixed table: a
// call has at most the old content of a variable and one new picture live.
#include "fuzz_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The library's longest message, terminator included.
constexpr size_t MESSAGE_MAX = 200;
constexpr size_t LEDGER_SLOTS = 8;

// A slot is free when block is null. size is the size asked for, which for an empty block is 0
// although one byte is really allocated.
struct LedgerEntry {
    void *block;
    uint32_t size;
};

struct Ledger {
    LedgerEntry live[LEDGER_SLOTS];
    uint32_t allocations;
    uint32_t releases;
    uint32_t messages;
    bool newline_due;  // a message was printed and its "\r\n" not yet
};

Ledger ledger;

// A null block never matches, so a free slot cannot be taken for a live entry.
LedgerEntry *find(const void *block)
{
    for (LedgerEntry &entry : ledger.live) {
        if (entry.block != nullptr && entry.block == block) {
            return &entry;
        }
    }
    return nullptr;
}

// Takes the first free slot. With all eight in use it aborts, so a module that keeps piling up
// blocks is stopped at the ninth.
void *enter(uint32_t size)
{
    for (LedgerEntry &entry : ledger.live) {
        if (entry.block == nullptr) {
            // A request for 0 bytes still gets a real, unique pointer, because a null one would
            // leave the slot looking free.
            entry.block = std::malloc(size == 0 ? 1 : size);
            fuzz_check(entry.block != nullptr, "the fuzz host itself ran out of memory");
            entry.size = size;
            return entry.block;
        }
    }
    fuzz_fail("more host blocks live at once than any call needs");
}

// A null block fails here too, since find returns nullptr for it. Both checks come before the
// free, so a second release of the same block aborts instead of reaching std::free.
void remove(void *block, uint32_t size)
{
    LedgerEntry *entry = find(block);
    fuzz_check(entry != nullptr, "release of a block the host never gave or already got back");
    fuzz_check(entry->size == size, "release with a size other than the block's");
    std::free(entry->block);
    entry->block = nullptr;
    entry->size = 0;
}

void *TOLVAN_CALL host_allocate(uint32_t size)
{
    // Counted here and not in enter, so that blocks the host makes through fuzz_host_block stay
    // out of the module's count.
    ledger.allocations++;
    return enter(size);
}

void TOLVAN_CALL host_release(void *block, uint32_t size)
{
    ledger.releases++;
    remove(block, size);
}

// Texts must alternate: a message, then "\r\n", then the next message. Only the message adds to
// the count.
void TOLVAN_CALL host_print(const char *text)
{
    fuzz_check(text != nullptr, "print given a null text");
    // Looks at no more than 200 bytes, so a text without a terminator fails instead of being read
    // on; the longest accepted has 199 characters.
    fuzz_check(strnlen(text, MESSAGE_MAX) < MESSAGE_MAX, "printed text longer than a library message");
    if (std::strcmp(text, "\r\n") == 0) {
        fuzz_check(ledger.newline_due, "\"\\r\\n\" printed with no message before it");
        ledger.newline_due = false;
        return;
    }
    fuzz_check(!ledger.newline_due, "message printed without \"\\r\\n\" after the one before");
    ledger.messages++;
    ledger.newline_due = true;
}

const HostServices services = {nullptr, nullptr, host_allocate, host_release, host_print};

std::string scratch_folder()
{
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

} // namespace

const HostServices *fuzz_host_services()
{
    return &services;
}

// The slots are checked, not cleared. newline_due is reset without a check, so
// fuzz_host_check_prints has to run before the next input begins.
void fuzz_host_begin_input()
{
    fuzz_check(fuzz_host_live_blocks() == 0, "host blocks left over from the input before");
    ledger.allocations = 0;
    ledger.releases = 0;
    ledger.messages = 0;
    ledger.newline_due = false;
}

void *fuzz_host_block(uint32_t size)
{
    return enter(size);
}

void fuzz_host_drop(void *block, uint32_t size)
{
    remove(block, size);
}

bool fuzz_host_holds(const void *block, uint32_t size)
{
    const LedgerEntry *entry = find(block);
    return entry != nullptr && entry->size == size;
}

size_t fuzz_host_live_blocks()
{
    size_t count = 0;
    for (const LedgerEntry &entry : ledger.live) {
        count += entry.block != nullptr ? 1 : 0;
    }
    return count;
}

uint32_t fuzz_host_allocations() { return ledger.allocations; }
uint32_t fuzz_host_releases() { return ledger.releases; }
uint32_t fuzz_host_messages() { return ledger.messages; }

void fuzz_host_check_prints()
{
    fuzz_check(!ledger.newline_due, "a message was not followed by \"\\r\\n\"");
}

void fuzz_fail(const char *what)
{
    std::fprintf(stderr, "\nfuzz host: %s\n", what);
    std::abort();
}

std::string fuzz_scratch_name(const char *suffix)
{
    return scratch_folder() + "/tolvan-fuzz-" + std::to_string(getpid()) + suffix;
}

void fuzz_write_file(const char *path, const uint8_t *data, size_t size)
{
    FILE *file = std::fopen(path, "wb");
    fuzz_check(file != nullptr, "cannot create the scratch file");
    // Empty input skips the write, so data may be null when size is 0.
    fuzz_check(size == 0 || std::fwrite(data, 1, size, file) == size, "cannot write the scratch file");
    // Buffered bytes may reach the file only at fclose, so its result counts as part of the write.
    fuzz_check(std::fclose(file) == 0, "cannot close the scratch file");
}

// POSIX open returns the lowest unused descriptor, and closing it frees that number again, so two
// calls with no leak between them give the same answer.
int fuzz_lowest_free_descriptor()
{
    int fd = open("/dev/null", O_RDONLY);
    fuzz_check(fd >= 0, "cannot open /dev/null");
    close(fd);
    return fd;
}

const TolvanModule *fuzz_module()
{
    static TolvanModule module;
    static bool filled = false;
    if (!filled) {
        tolvan_module_linked(&module, JpegLoad, JpegSave);
        filled = true;
    }
    return &module;
}
