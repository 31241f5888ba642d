// JpegLoad accepts exactly count 4 with tags 0x81, 0x81, 0x84, 0x84, and
// JpegSave exactly count 2 with tags 0x81, 0x81; on any other signature
// each returns 68 before it reads anything: every value word here points
// into a page that cannot be read, so a single read through one ends the
// test process.
// Then the right signature with a null address where one is needed.
// Stays independent of the host kit because wrong counts and tags are
// calls the kit cannot make.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/case_table.h"

#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace {

struct Signature {
    const char *label;
    int32_t count;
    uint32_t tags[4];  // JpegSave's cases use the first two
};

constexpr uint32_t S = ARG_TAG_STRING_REF;
constexpr uint32_t U = ARG_TAG_UINT_REF;

const Signature bad_load_signatures[] = {
    {"count_0", 0, {S, S, U, U}},
    {"count_2", 2, {S, S, U, U}},
    {"count_3", 3, {S, S, U, U}},
    {"count_5", 5, {S, S, U, U}},
    {"count_minus_1", -1, {S, S, U, U}},
    {"count_minus_4", -4, {S, S, U, U}},
    {"height_tag_string", 4, {S, S, U, S}},
    {"width_tag_string", 4, {S, S, S, U}},
    {"name_tag_uint", 4, {U, S, U, U}},
    {"picture_tag_uint", 4, {S, U, U, U}},
    {"all_tags_swapped", 4, {U, U, S, S}},
    {"tag_0x80", 4, {0x80, S, U, U}},
    {"tag_0x85", 4, {S, S, U, 0x85}},
    {"tag_with_high_bits", 4, {0x100u | S, S, U, U}},
    {"tag_top_bit", 4, {S, S, 0x80000000u | U, U}},
    {"tags_zero", 4, {0, 0, 0, 0}},
};

// Names the case in test output.
void PrintTo(const Signature &s, std::ostream *out)
{
    *out << s.label;
}

const Signature bad_save_signatures[] = {
    {"count_0", 0, {S, S}},
    {"count_1", 1, {S, S}},
    {"count_3", 3, {S, S}},
    {"count_minus_2", -2, {S, S}},
    {"name_tag_uint", 2, {U, S}},
    {"picture_tag_uint", 2, {S, U}},
    {"picture_tag_0x01", 2, {S, 0x01}},
    {"tag_with_high_bits", 2, {0x100u | S, S}},
};

class BadSignature : public testing::TestWithParam<Signature> {};
class BadSaveSignature : public testing::TestWithParam<Signature> {};

// A page mapped with no access: the module must not read through any
// value word when it rejects the signature.
TolvanValue unreadable_address()
{
#ifdef _WIN32
    static void *page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    EXPECT_NE(page, nullptr);
#else
    static void *page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(page, MAP_FAILED);
#endif
    return reinterpret_cast<TolvanValue>(page);
}

// A rejected call returns 68 and has asked nothing of the host.
void expect_rejected_untouched(uint8_t result)
{
    EXPECT_EQ(result, TOLVAN_BAD_SIGNATURE);
    const HostLedger &ledger = test_host_ledger();
    EXPECT_TRUE(ledger.requested.empty());
    EXPECT_EQ(ledger.releases, 0u);
    EXPECT_EQ(ledger.printed, "");
}

} // namespace

TEST_P(BadSignature, Returns68WithoutReadingAnyValue)
{
    reset_test_host();
    const Signature &s = GetParam();
    TolvanValue poison = unreadable_address();
    expect_rejected_untouched(built_module().load(s.count, test_host_services(), s.tags[0], poison, s.tags[1],
                                                  poison, s.tags[2], poison, s.tags[3], poison));
}

INSTANTIATE_TEST_SUITE_P(Load, BadSignature, testing::ValuesIn(bad_load_signatures),
                         CaseLabel());

TEST_P(BadSaveSignature, Returns68WithoutReadingAnyValue)
{
    reset_test_host();
    const Signature &s = GetParam();
    TolvanValue poison = unreadable_address();
    expect_rejected_untouched(
        built_module().save(s.count, test_host_services(), s.tags[0], poison, s.tags[1], poison));
}

INSTANTIATE_TEST_SUITE_P(Save, BadSaveSignature, testing::ValuesIn(bad_save_signatures),
                         CaseLabel());

// The host table address is not read either.
TEST(Signature, RejectedCallDoesNotReadHostTable)
{
    TolvanValue poison = unreadable_address();
    const HostServices *host = reinterpret_cast<const HostServices *>(poison);
    EXPECT_EQ(built_module().load(4, host, S, poison, S, poison, U, poison, S, poison), TOLVAN_BAD_SIGNATURE);
}

// The same poisoned words with the right signature do get read: the check
// above is not passing for want of an access.
TEST(SignatureDeathTest, AcceptedCallReadsItsValues)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TolvanValue poison = unreadable_address();
    EXPECT_DEATH(built_module().load(4, test_host_services(), S, poison, S, poison, U, poison, U, poison), "");
}

// The right signature with a null where the call needs an address: a null
// value word, a null host table, or (JpegLoad, which hands blocks over) a
// null allocate or release slot. 68, with nothing read, opened or written:
// the file named exists (the load would open it) or would be made (the save).
namespace {

enum class NullAt { name, picture, max_width, max_height, host, allocate, release };

struct NullCase {
    const char *label;
    NullAt at;
    bool save;
};

const NullCase null_cases[] = {
    {"load_name", NullAt::name, false},       {"load_picture", NullAt::picture, false},
    {"load_max_width", NullAt::max_width, false}, {"load_max_height", NullAt::max_height, false},
    {"load_host", NullAt::host, false},       {"load_allocate", NullAt::allocate, false},
    {"load_release", NullAt::release, false}, {"save_name", NullAt::name, true},
    {"save_picture", NullAt::picture, true},  {"save_host", NullAt::host, true},
};

void PrintTo(const NullCase &c, std::ostream *out)
{
    *out << c.label;
}

class NullValue : public testing::TestWithParam<NullCase> {};

} // namespace

TEST_P(NullValue, Returns68TouchingNothing)
{
    const NullCase &c = GetParam();
    reset_test_host();
    std::string file = c.save ? scratch_dir() + "/never-made.jpg" : sample_path("testimg.jpg");
    HostVar name = name_variable(file);
    HostVar picture = c.save ? host_variable_from(small_picture(8, 8, 8)) : HostVar{nullptr, 0};
    const HostVar before = picture;
    uint32_t max_width = 0, max_height = 0;
    HostServices table = *test_host_services();
    if (c.at == NullAt::allocate) table.allocate = nullptr;
    if (c.at == NullAt::release) table.release = nullptr;
    const HostServices *host = c.at == NullAt::host ? nullptr : &table;
    auto word = [&](NullAt at, const void *address) {
        return c.at == at ? TolvanValue{0} : reinterpret_cast<TolvanValue>(address);
    };
    uint8_t result =
        c.save ? built_module().save(2, host, S, word(NullAt::name, &name), S, word(NullAt::picture, &picture))
               : built_module().load(4, host, S, word(NullAt::name, &name), S, word(NullAt::picture, &picture), U,
                                     word(NullAt::max_width, &max_width), U, word(NullAt::max_height, &max_height));
    EXPECT_EQ(result, TOLVAN_BAD_SIGNATURE);
    EXPECT_EQ(picture.data, before.data);
    EXPECT_EQ(picture.length, before.length);
    if (c.save) {
        EXPECT_FALSE(file_exists(file)) << "the save made its file";
        release_host_variable(&picture);
    }
    const HostLedger &ledger = test_host_ledger();
    EXPECT_EQ(ledger.requested.size(), c.save ? 1u : 0u) << "only the test's own picture was allocated";
    EXPECT_EQ(ledger.printed, "");
}

INSTANTIATE_TEST_SUITE_P(Calls, NullValue, testing::ValuesIn(null_cases), CaseLabel());
