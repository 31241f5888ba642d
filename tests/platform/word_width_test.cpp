// On a 64-bit platform the count, the tags, HostVar.length and the numbers
// a host points at are 32-bit words inside 64-bit slots. The module must
// read only those 32 bits: a host may leave anything in the rest (the
// padding after HostVar.length, the upper half of a register or stack
// slot). Each case here fills the rest with garbage and must give the
// same result and the same bytes as a clean call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/reference.h"
#include "support/test_host.h"

namespace {

#if UINTPTR_MAX > 0xFFFFFFFFu

constexpr uint64_t GARBAGE_HIGH = 0xA5C3F00D00000000u;

// The entry points as a host might declare them by mistake, with 64-bit
// count and tag parameters: the upper halves it passes are garbage.
typedef uint8_t (*WideLoadFn)(uint64_t count, const HostServices *host, uint64_t name_tag, TolvanValue name,
                              uint64_t picture_tag, TolvanValue picture, uint64_t max_width_tag,
                              TolvanValue max_width, uint64_t max_height_tag, TolvanValue max_height);
typedef uint8_t (*WideSaveFn)(uint64_t count, const HostServices *host, uint64_t name_tag, TolvanValue name,
                              uint64_t picture_tag, TolvanValue picture);

// The entry point as the wide prototype; the cast goes through the generic
// function pointer type, which is what such a host does in effect.
template <typename Wide, typename Narrow> Wide as_wide(Narrow entry)
{
    return reinterpret_cast<Wide>(reinterpret_cast<void (*)()>(entry));
}

// A HostVar whose padding after length holds garbage.
struct DirtyVar {
    alignas(HostVar) unsigned char bytes[sizeof(HostVar)];
    HostVar *var() { return reinterpret_cast<HostVar *>(bytes); }
};
static_assert(sizeof(HostVar) == 16, "HostVar is a pointer and a 32-bit length padded to 16 bytes");

void make_dirty(DirtyVar *dirty, void *data, uint32_t length)
{
    std::memset(dirty->bytes, 0xA5, sizeof dirty->bytes);
    dirty->var()->data = data;
    dirty->var()->length = length;
}

std::vector<uint8_t> bytes_of(const HostVar &var)
{
    const auto *p = static_cast<const uint8_t *>(var.data);
    return std::vector<uint8_t>(p, p + var.length);
}

// A 32-bit number the module reads by address, with garbage in the four
// bytes after it (the upper half of a little-endian 64-bit word).
struct DirtyNumber {
    uint64_t word;
    explicit DirtyNumber(uint32_t value) : word(GARBAGE_HIGH | value) {}
    TolvanValue address() { return reinterpret_cast<TolvanValue>(&word); }
};

// The sample loaded cleanly at 1:1 and limited to 100x100: the bytes each
// garbage-filled call must equal.
std::vector<uint8_t> clean_load(const LoadedModule &module, const std::string &file, uint32_t limit)
{
    HostVar name = name_variable(file);
    HostVar picture{nullptr, 0};
    EXPECT_EQ(call_load(module, &name, &picture, limit, limit), TOLVAN_OK);
    std::vector<uint8_t> bytes = bytes_of(picture);
    release_host_variable(&picture);
    return bytes;
}

#endif

TEST(WordWidth, GarbageAroundThe32BitWordsChangesNothing)
{
#if UINTPTR_MAX > 0xFFFFFFFFu
    reset_test_host();
    LoadedModule module = load_tolvan_module();
    std::string file = sample_path("testimg.jpg");
    std::vector<uint8_t> want = clean_load(module, file, 100);
    ASSERT_FALSE(want.empty());

    // Padding after each HostVar's length, and the limits' upper halves.
    DirtyVar name, picture;
    make_dirty(&name, const_cast<char *>(file.c_str()), static_cast<uint32_t>(file.size()));
    make_dirty(&picture, nullptr, 0);
    DirtyNumber width(100), height(100);
    ASSERT_EQ(module.load(4, test_host_services(), ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(name.var()),
                          ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(picture.var()), ARG_TAG_UINT_REF,
                          width.address(), ARG_TAG_UINT_REF, height.address()),
              TOLVAN_OK)
        << test_host_ledger().printed;
    EXPECT_EQ(bytes_of(*picture.var()), want);
    release_host_variable(picture.var());

    // Count and tags through 64-bit parameters with garbage upper halves,
    // in registers and, past the first arguments, in stack slots.
    auto wide_load = as_wide<WideLoadFn>(module.load);
    HostVar clean_name = name_variable(file);
    HostVar loaded{nullptr, 0};
    uint32_t limit = 100;
    ASSERT_EQ(wide_load(GARBAGE_HIGH | 4, test_host_services(), GARBAGE_HIGH | ARG_TAG_STRING_REF,
                        reinterpret_cast<TolvanValue>(&clean_name), GARBAGE_HIGH | ARG_TAG_STRING_REF,
                        reinterpret_cast<TolvanValue>(&loaded), GARBAGE_HIGH | ARG_TAG_UINT_REF,
                        reinterpret_cast<TolvanValue>(&limit), GARBAGE_HIGH | ARG_TAG_UINT_REF,
                        reinterpret_cast<TolvanValue>(&limit)),
              TOLVAN_OK)
        << test_host_ledger().printed;
    EXPECT_EQ(bytes_of(loaded), want);
    // The low halves still count: a wrong count under the same garbage is refused.
    HostVar refused{nullptr, 0};
    EXPECT_EQ(wide_load(GARBAGE_HIGH | 3, test_host_services(), GARBAGE_HIGH | ARG_TAG_STRING_REF,
                        reinterpret_cast<TolvanValue>(&clean_name), GARBAGE_HIGH | ARG_TAG_STRING_REF,
                        reinterpret_cast<TolvanValue>(&refused), GARBAGE_HIGH | ARG_TAG_UINT_REF,
                        reinterpret_cast<TolvanValue>(&limit), GARBAGE_HIGH | ARG_TAG_UINT_REF,
                        reinterpret_cast<TolvanValue>(&limit)),
              TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(refused.data, nullptr);

    // Saves: a clean one, then one with dirty padding through the wide
    // prototype; the two files must be the same bytes.
    std::string clean_file = scratch_dir() + "/clean.jpg";
    std::string dirty_file = scratch_dir() + "/dirty.jpg";
    HostVar clean_out = name_variable(clean_file);
    ASSERT_EQ(call_save(module, &clean_out, &loaded), TOLVAN_OK) << test_host_ledger().printed;
    DirtyVar out, held;
    make_dirty(&out, const_cast<char *>(dirty_file.c_str()), static_cast<uint32_t>(dirty_file.size()));
    make_dirty(&held, loaded.data, loaded.length);
    auto wide_save = as_wide<WideSaveFn>(module.save);
    ASSERT_EQ(wide_save(GARBAGE_HIGH | 2, test_host_services(), GARBAGE_HIGH | ARG_TAG_STRING_REF,
                        reinterpret_cast<TolvanValue>(out.var()), GARBAGE_HIGH | ARG_TAG_STRING_REF,
                        reinterpret_cast<TolvanValue>(held.var())),
              TOLVAN_OK)
        << test_host_ledger().printed;
    EXPECT_FALSE(read_file(clean_file).empty());
    EXPECT_EQ(read_file(dirty_file), read_file(clean_file));

    release_host_variable(&loaded);
    EXPECT_TRUE(test_host_ledger().live.empty());
    EXPECT_TRUE(test_host_ledger().bad_releases.empty());
#else
    GTEST_SKIP() << "every argument word is 32 bits on this platform";
#endif
}

} // namespace
