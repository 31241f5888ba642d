// Every library message goes through the host table of the call whose
// library object raised it; the module keeps no table between calls. A call
// rejected for its signature prints nothing and touches nothing; an
// accepted call's messages reach its own table even while another call runs
// in another thread, or a call nested in its allocate, with a table that is
// gone by the time the outer call's message comes. The entry points are
// called from the module's code linked into this test. The sanitizer stage
// runs these tests under AddressSanitizer (a message through a freed or
// dead table is a heap- or stack-use-after-free there), the ThreadSanitizer
// stage runs them under ThreadSanitizer. Its rejected calls stay on the raw
// entry points: a wrong count or tag is a call the kit cannot make.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/jpeg_fixtures.h"
#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

uint8_t load_through(const HostServices *host, const std::string &path, HostVar *picture)
{
    LoadedModule linked_module;
    tolvan_module_linked(&linked_module, JpegLoad, JpegSave);
    HostVar name = name_variable(path);
    return tolvan_call_load(&linked_module, host, &name, picture, 0, 0);
}

// A table whose every service only counts that it was called.
std::atomic<int> tripwire_calls{0};
void *TOLVAN_CALL tripwire_allocate(uint32_t)
{
    tripwire_calls++;
    return nullptr;
}
void TOLVAN_CALL tripwire_release(void *, uint32_t)
{
    tripwire_calls++;
}
void TOLVAN_CALL tripwire_print(const char *)
{
    tripwire_calls++;
}
const HostServices tripwire{nullptr, nullptr, tripwire_allocate, tripwire_release, tripwire_print};

// A JPEG that gets a warning only once its last row is decoded: three
// stray bytes between the scan data and EOI, which the library reads in
// jpeg_finish_decompress, after the host's block was asked for.
const char *const LATE_WARNING = "Corrupt JPEG data: 3 extraneous bytes before marker 0xd9\r\n";
std::string late_warning_jpeg()
{
    std::string path = scratch_dir() + "/late-warning.jpg";
    write_file(path, with_bytes_before_eoi(read_file(pattern_jpeg("late", 24, 16))));
    return path;
}

std::string not_jpeg_file()
{
    std::string path = scratch_dir() + "/not.jpg";
    write_file(path, {'G', 'I', 'F', '8'});
    return path;
}

} // namespace

TEST(HostTable, RejectedCallPrintsNothingAndTouchesNothing)
{
    reset_test_host(0);
    reset_test_host(1);
    tripwire_calls = 0;
    // An accepted call first, so a module that remembered tables would
    // have one.
    HostVar picture{nullptr, 0};
    ASSERT_EQ(load_through(test_host_services(0), pattern_jpeg("pic", 5, 3), &picture), TOLVAN_OK);

    // Value words that point nowhere: a rejected call reads none of them.
    const TolvanValue nowhere = 16;
    EXPECT_EQ(JpegLoad(3, &tripwire, ARG_TAG_STRING_REF, nowhere, ARG_TAG_STRING_REF, nowhere, ARG_TAG_UINT_REF,
                       nowhere, ARG_TAG_UINT_REF, nowhere),
              TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(JpegLoad(4, &tripwire, ARG_TAG_STRING_REF, nowhere, ARG_TAG_STRING_REF, nowhere, ARG_TAG_UINT_REF,
                       nowhere, ARG_TAG_STRING_REF, nowhere),
              TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(JpegSave(1, &tripwire, ARG_TAG_STRING_REF, nowhere, ARG_TAG_STRING_REF, nowhere),
              TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(JpegSave(2, &tripwire, ARG_TAG_UINT_REF, nowhere, ARG_TAG_STRING_REF, nowhere),
              TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(tripwire_calls.load(), 0);

    // The next accepted call's messages go to its own table, nowhere else.
    HostVar other{nullptr, 0};
    EXPECT_EQ(load_through(test_host_services(1), not_jpeg_file(), &other), TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_EQ(test_host_ledger(1).printed, "Not a JPEG file: starts with 0x47 0x49\r\n");
    EXPECT_EQ(test_host_ledger(0).printed, "");
    EXPECT_EQ(tripwire_calls.load(), 0);

    release_host_variable(&picture, 0);
    expect_ledger_balanced();
    expect_ledger_balanced(0, 1);
}

// Thread A loads a file whose warning comes late; while A waits in its
// allocate, thread B makes a whole call with a table of its own, made on
// the heap and freed as soon as B's call returns. A's warning must reach
// A's table (today's fault: it went through B's freed table).
TEST(HostTable, ConcurrentCallsPrintThroughTheirOwnTables)
{
    reset_test_host(0);
    reset_test_host(1);
    std::string late = late_warning_jpeg();
    std::string bad = not_jpeg_file();

    std::mutex lock;
    std::condition_variable changed;
    bool a_waiting = false, b_done = false;
    bool printed_before_allocate = false;
    test_host_ledger(0).during_call = [&] {
        std::unique_lock<std::mutex> guard(lock);
        if (a_waiting || b_done) {
            return;  // only A's first allocate waits
        }
        printed_before_allocate = !test_host_ledger(0).printed.empty();
        a_waiting = true;
        changed.notify_all();
        changed.wait(guard, [&] { return b_done; });
    };

    HostVar a_picture{nullptr, 0};
    uint8_t a_result = 0xFF, b_result = 0xFF;
    std::thread a([&] { a_result = load_through(test_host_services(0), late, &a_picture); });
    std::thread b([&] {
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return a_waiting; });
        }
        auto table = std::make_unique<HostServices>(*test_host_services(1));
        HostVar b_picture{nullptr, 0};
        b_result = load_through(table.get(), bad, &b_picture);
        table.reset();
        std::lock_guard<std::mutex> guard(lock);
        b_done = true;
        changed.notify_all();
    });
    b.join();
    a.join();
    test_host_ledger(0).during_call = nullptr;

    EXPECT_FALSE(printed_before_allocate) << "the warning should come after the block is asked for";
    EXPECT_EQ(a_result, TOLVAN_OK);
    EXPECT_EQ(b_result, TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_EQ(test_host_ledger(0).printed, LATE_WARNING);
    EXPECT_EQ(test_host_ledger(1).printed, "Not a JPEG file: starts with 0x47 0x49\r\n");
    release_host_variable(&a_picture, 0);
    expect_ledger_balanced();
    expect_ledger_balanced(0, 1);
}

namespace {

// The nested call of the next test: a load made from inside the outer
// call's allocate, with a table on this function's stack, gone when it
// returns.
uint8_t nested_load(const std::string &path, HostVar *picture)
{
    HostServices on_stack = *test_host_services(1);
    return load_through(&on_stack, path, picture);
}

} // namespace

// One thread: the host's allocate makes a nested JpegLoad with a table on
// its own stack; the outer call's later warning must reach the outer
// call's table (today's fault: it went through the dead stack table).
TEST(HostTable, NestedCallPrintsThroughItsOwnTable)
{
    reset_test_host(0);
    reset_test_host(1);
    std::string late = late_warning_jpeg();
    std::string inner = pattern_jpeg("inner", 7, 5);
    HostVar inner_picture{nullptr, 0};
    uint8_t inner_result = 0xFF;
    bool nested = false;
    test_host_ledger(0).during_call = [&] {
        if (!nested) {
            nested = true;
            inner_result = nested_load(inner, &inner_picture);
        }
    };
    HostVar picture{nullptr, 0};
    EXPECT_EQ(load_through(test_host_services(0), late, &picture), TOLVAN_OK);
    test_host_ledger(0).during_call = nullptr;

    EXPECT_TRUE(nested);
    EXPECT_EQ(inner_result, TOLVAN_OK);
    EXPECT_EQ(test_host_ledger(0).printed, LATE_WARNING);
    EXPECT_EQ(test_host_ledger(1).printed, "");
    EXPECT_NE(inner_picture.data, nullptr);
    release_host_variable(&picture, 0);
    release_host_variable(&inner_picture, 1);
    expect_ledger_balanced();
    expect_ledger_balanced(0, 1);
}

// A table whose print slot is null: the module drops the messages and the
// call ends with its usual result; allocate and release are still used.
TEST(HostTable, NullPrintSlotDropsMessages)
{
    reset_test_host(0);
    HostServices silent = *test_host_services(0);
    silent.print = nullptr;
    HostVar picture{nullptr, 0};
    EXPECT_EQ(load_through(&silent, not_jpeg_file(), &picture), TOLVAN_LOAD_LIBRARY_FAILED);
    EXPECT_EQ(picture.data, nullptr);
    EXPECT_EQ(load_through(&silent, late_warning_jpeg(), &picture), TOLVAN_OK);
    EXPECT_NE(picture.data, nullptr);
    EXPECT_EQ(test_host_ledger(0).printed, "");

    // A save the library fails (width 0) prints its message too, and drops it.
    std::vector<uint8_t> bmp = small_picture(0, 1);
    HostVar zero_width = host_variable_from(bmp, 0);
    std::string out = scratch_dir() + "/zero-width.jpg";
    HostVar name = name_variable(out);
    LoadedModule linked_module;
    tolvan_module_linked(&linked_module, JpegLoad, JpegSave);
    uint8_t saved = tolvan_call_save(&linked_module, &silent, &name, &zero_width);
    EXPECT_EQ(saved, TOLVAN_SAVE_LIBRARY_FAILED);
    EXPECT_EQ(test_host_ledger(0).printed, "");
    release_host_variable(&zero_width, 0);
    release_host_variable(&picture, 0);
    expect_ledger_balanced();
}
