// The layout rules a picture must pass before anything is written, each at
// its edge: the last picture a rule lets through and the first it stops.
// Every rejected picture must leave the file system alone: a new name is
// not created and an existing file keeps its bytes.
#include <gtest/gtest.h>

#include "support/case_table.h"

#include "support/acceptance_cases.h"
#include "save_call.h"
#include "save_reference.h"
#include "support/reference.h"

namespace {

class Acceptance : public testing::TestWithParam<AcceptanceCase> {};

TEST_P(Acceptance, RuleAtItsEdge)
{
    const AcceptanceCase &c = GetParam();
    std::vector<uint8_t> picture = build_picture(c.recipe);
    std::string fresh = scratch_dir() + "/fresh.jpg";
    std::string existing = scratch_dir() + "/existing.jpg";
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    write_file(existing, kept);

    SaveOutcome outcome = save_picture_bytes(fresh, picture);
    EXPECT_EQ(outcome.result, c.expected) << outcome.printed;
    if (c.expected == TOLVAN_SAVE_REJECTED) {
        EXPECT_EQ(outcome.printed, "");
        EXPECT_FALSE(file_exists(fresh)) << "a rejected picture created its file";
        EXPECT_EQ(save_picture_bytes(existing, picture).result, TOLVAN_SAVE_REJECTED);
        EXPECT_EQ(read_file(existing), kept) << "a rejected picture changed an existing file";
        return;
    }
    EXPECT_TRUE(file_exists(fresh));
    if (c.expected == TOLVAN_OK) {
        RgbPixels decoded = djpeg_rgb(fresh);
        EXPECT_EQ(decoded.width, c.recipe.width);
        EXPECT_EQ(decoded.height, c.recipe.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Acceptance, testing::ValuesIn(acceptance_cases()),
                         CaseLabel());

// No picture at all, or a block present with nothing in it: rejected
// before a field is read.
TEST(AcceptanceEmpty, EmptyVariablesAreRejected)
{
    std::string file = scratch_dir() + "/out.jpg";
    HostVar name = name_variable(file);
    uint8_t lone_byte = 'B';
    const HostVar empties[] = {
        {nullptr, 0},
        {nullptr, 2000},
        {&lone_byte, 0},
    };
    for (const HostVar &picture : empties) {
        SaveOutcome outcome = save_variables(name, picture);
        EXPECT_EQ(outcome.result, TOLVAN_SAVE_REJECTED) << "length " << picture.length;
        EXPECT_EQ(outcome.printed, "");
        EXPECT_FALSE(file_exists(file));
    }
}

// The library's sample BMP leaves biSizeImage 0, as many BMP files do; the
// rules are exact, so a host must fill it in (the reference suite does).
TEST(AcceptanceSample, SizeImageZeroIsRejected)
{
    std::vector<uint8_t> picture = read_file(sample_path("testimg.bmp"));
    ASSERT_EQ(le32(&picture[TOLVAN_BMP_SIZE_IMAGE_AT]), 0u);
    std::string file = scratch_dir() + "/out.jpg";
    EXPECT_EQ(save_picture_bytes(file, picture).result, TOLVAN_SAVE_REJECTED);
    EXPECT_FALSE(file_exists(file));
}

} // namespace
