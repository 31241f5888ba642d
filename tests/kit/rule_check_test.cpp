// The kit's rule check and the module's own acceptance are two
// implementations of one list of rules: on every picture of the acceptance
// table, and on empty variables, both must name the same rule.
#include <gtest/gtest.h>

#include "support/case_table.h"

#include <string>

#include "image/bitmap_layout.h"
#include "support/acceptance_cases.h"
#include "tolvan_host.h"

namespace {

// The module's verdict under the kit's name for it.
const char *module_rule_name(const HostVar &picture)
{
    AcceptedBitmap accepted;
    switch (accept_bitmap(&picture, &accepted)) {
    case BitmapVerdict::accepted: return "accepted";
    case BitmapVerdict::too_short: return "too_short";
    case BitmapVerdict::wrong_kind: return "wrong_kind";
    case BitmapVerdict::info_too_small: return "info_too_small";
    case BitmapVerdict::pixels_overlap: return "pixels_overlap";
    case BitmapVerdict::file_size_wrong: return "file_size_wrong";
    case BitmapVerdict::image_size_wrong: return "image_size_wrong";
    case BitmapVerdict::length_wrong: return "length_wrong";
    }
    return "unknown";
}

class KitRuleCheck : public testing::TestWithParam<AcceptanceCase> {};

TEST_P(KitRuleCheck, NamesTheRuleTheModuleApplies)
{
    const AcceptanceCase &c = GetParam();
    std::vector<uint8_t> bytes = build_picture(c.recipe);
    HostVar picture{bytes.data(), static_cast<uint32_t>(bytes.size())};
    TolvanPictureRule rule = tolvan_picture_check(&picture);
    EXPECT_STREQ(tolvan_picture_rule_name(rule), module_rule_name(picture));
    EXPECT_EQ(rule != TOLVAN_PICTURE_ACCEPTED, c.expected == TOLVAN_SAVE_REJECTED)
        << tolvan_picture_rule_text(rule);
}

INSTANTIATE_TEST_SUITE_P(AcceptanceTable, KitRuleCheck, testing::ValuesIn(acceptance_cases()),
                         CaseLabel());

TEST(KitRuleCheckEmpty, EmptyVariablesAreTooShortForBoth)
{
    uint8_t lone_byte = 'B';
    const HostVar empties[] = {{nullptr, 0}, {nullptr, 2000}, {&lone_byte, 0}, {&lone_byte, 1}};
    for (const HostVar &picture : empties) {
        EXPECT_EQ(tolvan_picture_check(&picture), TOLVAN_PICTURE_TOO_SHORT) << picture.length;
        EXPECT_STREQ(module_rule_name(picture), "too_short") << picture.length;
    }
}

} // namespace
