// A 32-bit Windows host may call with its stack only 4-byte aligned: loads
// (1:1 and 2x) and saves made from a stack at every 4-byte offset past a
// 16-byte boundary give the bytes of the same calls made from an aligned
// one, through the SIMD routines of the module's library.
#include <gtest/gtest.h>

#include "misaligned_call.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

#ifdef MISALIGNED_CALL_AVAILABLE

struct Call {
    const HostVar *name;
    HostVar *picture;      // load: filled; save: read
    uint32_t max_width;    // 0 for a save
    uint32_t max_height;
    bool save;
};

uint32_t make_call(void *argument)
{
    const Call *call = static_cast<const Call *>(argument);
    if (call->save)
        return call_save(built_module(), call->name, call->picture);
    return call_load(built_module(), call->name, call->picture, call->max_width, call->max_height);
}

#endif

TEST(StackAlignment, CallsFromAMisalignedStackGiveTheSameBytes)
{
#ifndef MISALIGNED_CALL_AVAILABLE
    GTEST_SKIP() << "only 32-bit Windows hosts may call with a misaligned stack";
#else
    const std::string dir = scratch_dir();
    const std::string jpeg = sample_path("testimg.jpg");
    const HostVar jpeg_name = name_variable(jpeg);
    for (uint32_t scale : {1u, 2u}) {
        // 2x takes the 16x16 IDCT; the saves the 8x8 and 16x16 FDCTs.
        const uint32_t max_width = 227 * scale, max_height = 149 * scale;
        HostVar aligned{nullptr, 0};
        Call load{&jpeg_name, &aligned, max_width, max_height, false};
        ASSERT_EQ(call_with_stack_offset(make_call, &load, 0), TOLVAN_OK);
        const std::string aligned_path = dir + "/aligned-" + std::to_string(scale) + ".jpg";
        const HostVar aligned_name = name_variable(aligned_path);
        Call save{&aligned_name, &aligned, 0, 0, true};
        ASSERT_EQ(call_with_stack_offset(make_call, &save, 0), TOLVAN_OK);
        const std::vector<uint8_t> aligned_bytes(static_cast<const uint8_t *>(aligned.data),
                                                 static_cast<const uint8_t *>(aligned.data) + aligned.length);
        for (uint32_t offset : {4u, 8u, 12u}) {
            HostVar picture{nullptr, 0};
            load.picture = &picture;
            ASSERT_EQ(call_with_stack_offset(make_call, &load, offset), TOLVAN_OK) << "offset " << offset;
            EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t *>(picture.data),
                                           static_cast<const uint8_t *>(picture.data) + picture.length),
                      aligned_bytes)
                << "scale " << scale << ", offset " << offset;
            const std::string path = dir + "/misaligned-" + std::to_string(scale) + "-" + std::to_string(offset) + ".jpg";
            const HostVar name = name_variable(path);
            Call misaligned_save{&name, &picture, 0, 0, true};
            ASSERT_EQ(call_with_stack_offset(make_call, &misaligned_save, offset), TOLVAN_OK) << "offset " << offset;
            EXPECT_EQ(read_file(path), read_file(aligned_path)) << "scale " << scale << ", offset " << offset;
            release_host_variable(&picture);
        }
        release_host_variable(&aligned);
    }
    expect_ledger_balanced();
#endif
}

} // namespace
