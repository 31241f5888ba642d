// The third path on which the module releases a host block: the row table
// (the module's own allocation in a load) is refused. The input file must
// be closed before the host's release gets the block back; the host's
// release looks at the process's open files when it is called.
#include <gtest/gtest.h>

#include "allocation_faults.h"
#include "support/open_files.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

int files_at_release[8];
unsigned releases = 0;

void TOLVAN_CALL checking_release(void *block, uint32_t size)
{
    if (releases < 8) {
        files_at_release[releases] = open_file_count();
    }
    ++releases;
    counted_host_services()->release(block, size);
}

} // namespace

TEST(RowTableRefused, BlockReleasedAfterTheFileIsClosed)
{
    HostServices table = *counted_host_services();
    table.release = checking_release;
    const std::string jpeg = sample_path("testimg.jpg");
    HostVar name = name_variable(jpeg);
    TolvanModule linked;
    tolvan_module_linked(&linked, JpegLoad, JpegSave);
    bool refused_module = false;
    for (unsigned n = 1; n < 2000 && !refused_module; ++n) {
        reset_test_host(0);
        HostVar picture{nullptr, 0};
        releases = 0;
        int files_before = open_file_count();
        faults_arm(n, Exhaustion::one_allocation);
        uint8_t code = tolvan_call_load(&linked, &table, &name, &picture, 0, 0);
        FaultRun run = faults_disarm();
        ASSERT_NE(run.failed, AllocationSite::none) << "the load never asked the module's heap";
        if (run.failed != AllocationSite::module) {
            release_host_variable(&picture);
            continue;
        }
        refused_module = true;
        EXPECT_EQ(code, TOLVAN_NO_MEMORY);
        ASSERT_EQ(releases, 1u) << "the host's block should come back once";
        EXPECT_EQ(files_at_release[0], files_before) << "release was called with the input still open";
        EXPECT_EQ(open_file_count(), files_before);
        EXPECT_EQ(picture.data, nullptr);
        expect_ledger_balanced();
    }
    EXPECT_TRUE(refused_module);
}
