// Fault injection: each allocation a load or a save asks for (the host's
// allocate, the module's own heap, the JPEG library's memory manager) is
// refused in turn, one run per allocation, until a run makes fewer
// allocations than the number chosen and so succeeds untouched. Memory runs
// out in two ways: only the chosen allocation is refused (the library then
// asks again for less when it can), or it and all after it are. Every failing
// run must return the code for whoever was refused and leave nothing behind:
// no block, no open file, the host's variables as they were. Every succeeding
// run must give the reference tools' result, so no failure leaves state that
// spoils a call.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_faults.h"
#include "support/open_files.h"
#include "support/reference.h"
#include "support/test_host.h"

void PrintTo(Exhaustion exhaustion, std::ostream *out)
{
    *out << exhaustion_name(exhaustion);
}

namespace {

// Far more runs than any call here needs; a sweep that gets this far is
// not converging.
constexpr unsigned MAX_RUNS = 2000;

struct SitesSeen {
    unsigned host = 0;
    unsigned module = 0;
    unsigned library = 0;
    unsigned recovered = 0;  // runs the library finished after a refusal

    void count(AllocationSite site)
    {
        if (site == AllocationSite::host) ++host;
        if (site == AllocationSite::module) ++module;
        if (site == AllocationSite::library) ++library;
    }

    // Shown in the test's XML report: how many runs refused each kind.
    void record() const
    {
        testing::Test::RecordProperty("runs_refusing_host", static_cast<int>(host));
        testing::Test::RecordProperty("runs_refusing_module", static_cast<int>(module));
        testing::Test::RecordProperty("runs_refusing_library", static_cast<int>(library));
        testing::Test::RecordProperty("runs_library_recovered", static_cast<int>(recovered));
    }
};

// The library's message for memory it could not get, "Insufficient memory
// (case %d)", with whatever case number, then the bridge's line end.
bool is_out_of_memory_message(const std::string &printed)
{
    const std::string head = "Insufficient memory (case ";
    const std::string tail = ")\r\n";
    if (printed.size() <= head.size() + tail.size() || printed.compare(0, head.size(), head) != 0 ||
        printed.compare(printed.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    std::string number = printed.substr(head.size(), printed.size() - head.size() - tail.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
}

// The entry points linked into this test, called through the kit.
const TolvanModule &linked_module()
{
    static TolvanModule module;
    tolvan_module_linked(&module, JpegLoad, JpegSave);
    return module;
}

uint8_t load_directly(const HostVar *name, HostVar *picture, uint32_t max_width, uint32_t max_height)
{
    return tolvan_call_load(&linked_module(), counted_host_services(), name, picture, max_width, max_height);
}

uint8_t save_directly(const HostVar *name, const HostVar *picture)
{
    return tolvan_call_save(&linked_module(), counted_host_services(), name, picture);
}

// The library's sample as a one-component JPEG, made by cjpeg.
std::string grayscale_sample()
{
    std::string out = scratch_dir() + "/grey.jpg";
    std::string command = command_line(cjpeg_path(), {"-grayscale", "-outfile", out, sample_path("testimg.ppm")});
    EXPECT_EQ(run_command(command), 0) << command;
    return out;
}

// djpeg's BMP of the sample (24-bit, or 8-bit with -colors 256) as a picture
// a host hands over: djpeg leaves biSizeImage 0, which pictures given to
// JpegSave must fill in, so it is set to the size of the stored rows. The
// completed picture is also left at path for cjpeg.
std::vector<uint8_t> djpeg_picture(bool palette, const std::string &path)
{
    std::vector<std::string> args = {"-bmp", "-outfile", path, sample_path("testimg.jpg")};
    if (palette) {
        args.insert(args.begin(), {"-colors", "256"});
    }
    std::string command = command_line(djpeg_path(), args);
    EXPECT_EQ(run_command(command), 0) << command;
    std::vector<uint8_t> bytes = read_file(path);
    if (bytes.size() < 54) {
        ADD_FAILURE() << "djpeg wrote no BMP";
        return bytes;
    }
    uint32_t image_size = le32(&bytes[2]) - le32(&bytes[10]);
    for (int i = 0; i < 4; ++i) {
        bytes[34 + i] = static_cast<uint8_t>(image_size >> (8 * i));
    }
    write_file(path, bytes);
    return bytes;
}

struct LoadCase {
    const char *label;
    const char *sample;  // a sample file, or null for the grayscale one
    uint32_t max_width;
    uint32_t max_height;
    unsigned scale_num;  // the n/8 those limits give, for djpeg
};

const LoadCase load_cases[] = {
    {"colour_two_pass_quantizer", "testimg.jpg", 0, 0, 8},
    {"progressive_reduced", "testimgp.jpg", 100, 100, 3},
    {"grayscale_enlarged", nullptr, 1000, 1000, 16},
};

void expect_reference_picture(const HostVar &picture, const BmpImage &want)
{
    BmpImage got = parse_bmp(static_cast<const uint8_t *>(picture.data), picture.length);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.palette, want.palette);
    EXPECT_EQ(got.rows, want.rows);
}

// A refused library allocation fails the call after the library's message,
// unless only that one was refused and the library got the memory by asking
// again for less (its small pools do), in which case the call succeeds.
bool library_recovered(Exhaustion exhaustion, const FaultRun &run, unsigned n, uint8_t code)
{
    return exhaustion == Exhaustion::one_allocation && run.failed == AllocationSite::library &&
           run.counted > n && code == TOLVAN_OK;
}

// What every run of a sweep leaves, whatever it refused: no file open
// beyond those before it, no block of the module's or the library's, the
// fault table not overflowed, and no release of a block the host did not
// hand out or with a wrong size.
void expect_run_left_nothing(const FaultRun &run, int files_before)
{
    const HostLedger &ledger = test_host_ledger(0);
    EXPECT_EQ(open_file_count(), files_before) << "a file was left open";
    EXPECT_EQ(run.live_blocks, 0u) << "module or library blocks were not freed";
    EXPECT_FALSE(run.overflowed);
    EXPECT_TRUE(ledger.bad_releases.empty()) << ledger.bad_releases.front();
}

// How a call that failed for a refused allocation says so: after the
// library's out-of-memory message with library_failed when the library's
// allocation was refused, else TOLVAN_NO_MEMORY with nothing printed.
void expect_refusal_reported(const FaultRun &run, uint8_t code, uint8_t library_failed)
{
    const HostLedger &ledger = test_host_ledger(0);
    if (run.failed == AllocationSite::library) {
        EXPECT_EQ(code, library_failed);
        EXPECT_TRUE(is_out_of_memory_message(ledger.printed)) << ledger.printed;
    } else {
        EXPECT_EQ(code, TOLVAN_NO_MEMORY);
        EXPECT_EQ(ledger.printed, "");
    }
}

// What a sweep hands each run's check: the run's faults, the call's code,
// and whether the call was to succeed (nothing refused, or the library
// recovered), in which case it returned 0 and printed nothing.
struct SweepRun {
    FaultRun fault;
    uint8_t code;
    bool succeeded;
};

// The sweep every call here is put through: run n refuses the call's n-th
// allocation (and with from_then_on every one after it), until a run
// refuses none. Each run starts from a fresh host table 0 with prepare,
// makes call with the faults armed, must leave nothing behind and, when it
// failed, say so as expect_refusal_reported says with library_failed; then
// check looks at what the call left (and releases it). Returns false when
// a run failed the test, which then says no more.
template <typename Prepare, typename Call, typename Check>
bool sweep_refusals(Exhaustion exhaustion, uint8_t library_failed, SitesSeen *seen, Prepare prepare, Call call,
                    Check check)
{
    for (unsigned n = 1;; ++n) {
        if (n >= MAX_RUNS) {
            ADD_FAILURE() << "the call never succeeded";
            return false;
        }
        reset_test_host(0);
        prepare();
        int files_before = open_file_count();

        faults_arm(n, exhaustion);
        uint8_t code = call();
        FaultRun fault = faults_disarm();

        SCOPED_TRACE("run " + std::to_string(n) + ", refused: " + site_name(fault.failed));
        expect_run_left_nothing(fault, files_before);
        seen->count(fault.failed);
        SweepRun run{fault, code, fault.failed == AllocationSite::none || library_recovered(exhaustion, fault, n, code)};
        if (run.succeeded) {
            EXPECT_EQ(code, TOLVAN_OK) << test_host_ledger(0).printed;
            if (code != TOLVAN_OK) {
                return false;
            }
            EXPECT_EQ(test_host_ledger(0).printed, "");
        } else {
            expect_refusal_reported(fault, code, library_failed);
        }
        check(run);
        if (testing::Test::HasFatalFailure() || (!run.succeeded && testing::Test::HasFailure())) {
            return false;  // one failing run says enough
        }
        if (fault.failed == AllocationSite::none) {
            break;
        }
        seen->recovered += run.succeeded ? 1u : 0u;
    }
    seen->record();
    return true;
}

// Test names and CTest names show the case by its label.
void PrintTo(const LoadCase &c, std::ostream *out)
{
    *out << c.label;
}

class LoadFaults : public testing::TestWithParam<std::tuple<LoadCase, Exhaustion>> {};

TEST_P(LoadFaults, EveryRefusedAllocationFailsCleanly)
{
    const LoadCase &c = std::get<0>(GetParam());
    Exhaustion exhaustion = std::get<1>(GetParam());
    std::string file = c.sample != nullptr ? sample_path(c.sample) : grayscale_sample();
    BmpImage want = djpeg_reference(file, c.scale_num);
    HostVar name = name_variable(file);
    const std::vector<uint8_t> old_content = {'o', 'l', 'd', ' ', 'p', 'i', 'c'};
    HostVar picture{nullptr, 0};
    HostVar before{nullptr, 0};
    SitesSeen seen;

    bool swept = sweep_refusals(
        exhaustion, TOLVAN_LOAD_LIBRARY_FAILED, &seen,
        [&] { before = picture = host_variable_from(old_content); },
        [&] { return load_directly(&name, &picture, c.max_width, c.max_height); },
        [&](const SweepRun &run) {
            const HostLedger &ledger = test_host_ledger(0);
            EXPECT_EQ(ledger.live.size(), 1u) << "only the picture's content is live";
            if (run.succeeded) {
                EXPECT_EQ(ledger.live.count(picture.data), 1u) << "the old content was not released";
                expect_reference_picture(picture, want);
            } else {
                // The picture variable is as it was.
                EXPECT_EQ(picture.data, before.data);
                EXPECT_EQ(picture.length, before.length);
                EXPECT_EQ(std::memcmp(picture.data, old_content.data(), old_content.size()), 0);
            }
            release_host_variable(&picture);
        });
    if (!swept) {
        return;
    }
    EXPECT_GT(seen.host, 0u);
    EXPECT_GT(seen.module, 0u);
    EXPECT_GT(seen.library, 0u);
}

const Exhaustion exhaustions[] = {Exhaustion::one_allocation, Exhaustion::from_then_on};

INSTANTIATE_TEST_SUITE_P(Pictures, LoadFaults,
                         testing::Combine(testing::ValuesIn(load_cases), testing::ValuesIn(exhaustions)),
                         [](const testing::TestParamInfo<LoadFaults::ParamType> &row) {
                             return std::string(std::get<0>(row.param).label) + "_" +
                                    exhaustion_name(std::get<1>(row.param));
                         });

struct SaveCase {
    const char *label;
    bool palette;
};

const SaveCase save_cases[] = {
    {"palette_8_bit", true},
    {"true_colour_24_bit", false},
};

void PrintTo(const SaveCase &c, std::ostream *out)
{
    *out << c.label;
}

class SaveFaults : public testing::TestWithParam<std::tuple<SaveCase, Exhaustion>> {};

TEST_P(SaveFaults, EveryRefusedAllocationFailsCleanly)
{
    const SaveCase &c = std::get<0>(GetParam());
    Exhaustion exhaustion = std::get<1>(GetParam());
    std::string dir = scratch_dir();
    std::string picture_file = dir + "/picture.bmp";
    std::vector<uint8_t> bytes = djpeg_picture(c.palette, picture_file);
    std::vector<uint8_t> reference = cjpeg_of_picture(bytes, "reference");
    ASSERT_FALSE(reference.empty());
    std::string out = dir + "/out.jpg";
    HostVar name = name_variable(out);
    HostVar picture{nullptr, 0};
    HostVar before{nullptr, 0};
    SitesSeen seen;

    bool swept = sweep_refusals(
        exhaustion, TOLVAN_SAVE_LIBRARY_FAILED, &seen,
        [&] {
            before = picture = host_variable_from(bytes);
            std::remove(out.c_str());
        },
        [&] { return save_directly(&name, &picture); },
        [&](const SweepRun &run) {
            EXPECT_EQ(picture.data, before.data);
            EXPECT_EQ(picture.length, before.length);
            EXPECT_EQ(std::memcmp(picture.data, bytes.data(), bytes.size()), 0) << "the picture changed";
            EXPECT_EQ(test_host_ledger(0).live.size(), 1u);
            release_host_variable(&picture);
            if (run.succeeded) {
                EXPECT_EQ(read_file(out), reference) << "differs from cjpeg's file";
            } else if (run.fault.failed == AllocationSite::library) {
                EXPECT_TRUE(file_exists(out)) << "the file is created before the library starts";
            } else {
                EXPECT_FALSE(file_exists(out)) << "a picture that fails for memory creates no file";
            }
        });
    if (!swept) {
        return;
    }
    EXPECT_EQ(seen.host, 0u) << "saving asks nothing of the host's allocate";
    EXPECT_GT(seen.module, 0u);
    EXPECT_GT(seen.library, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SaveFaults,
                         testing::Combine(testing::ValuesIn(save_cases), testing::ValuesIn(exhaustions)),
                         [](const testing::TestParamInfo<SaveFaults::ParamType> &row) {
                             return std::string(std::get<0>(row.param).label) + "_" +
                                    exhaustion_name(std::get<1>(row.param));
                         });

} // namespace
