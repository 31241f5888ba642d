// Pictures that pass the layout rules but that the library will not
// encode, and files it cannot write: the call returns 5 after the
// library's own message and "\r\n", and the file it created stays.
#include <gtest/gtest.h>

#include "support/case_table.h"

#include <csignal>
#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "support/picture_builder.h"
#include "save_call.h"
#include "save_reference.h"
#include "support/reference.h"

namespace {

const std::string EMPTY_IMAGE = "Empty JPEG image (DNL not supported)\r\n";
const std::string TOO_BIG = "Maximum supported image dimension is 65500 pixels\r\n";
const std::string WRITE_ERROR = "Output file write error --- out of disk space?\r\n";

struct LimitCase {
    const char *label;
    uint32_t width;
    uint32_t height;
    uint16_t bits;
    const char *message;  // null: encoded, and the bytes are cjpeg's
};

void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.label;
}

const LimitCase limit_cases[] = {
    {"width_0", 0, 5, 24, EMPTY_IMAGE.c_str()},
    {"height_0", 5, 0, 8, EMPTY_IMAGE.c_str()},
    {"width_65500", 65500, 1, 24, nullptr},
    {"width_65500_two_rows", 65500, 2, 24, nullptr},
    {"width_65501_truecolour", 65501, 1, 24, TOO_BIG.c_str()},
    {"width_65501_palette", 65501, 2, 8, TOO_BIG.c_str()},
    {"height_65500", 1, 65500, 8, nullptr},
    {"height_65501", 1, 65501, 8, TOO_BIG.c_str()},
    {"width_0_height_0", 0, 0, 8, EMPTY_IMAGE.c_str()},
    // With no rows, any width passes the layout rules (the stride does not
    // matter when nothing is stored), so the call must get as far as the
    // library without asking for a row buffer that wide: the library then
    // refuses the empty picture.
    {"width_4294967295_height_0", 0xFFFFFFFFu, 0, 24, EMPTY_IMAGE.c_str()},
    {"width_4294967295_height_0_palette", 0xFFFFFFFFu, 0, 8, EMPTY_IMAGE.c_str()},
    {"width_70000_height_0", 70000, 0, 8, EMPTY_IMAGE.c_str()},
};

class LibraryLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(LibraryLimit, RefusedAfterTheLibrarysMessage)
{
    const LimitCase &c = GetParam();
    PictureRecipe recipe = picture_recipe(c.width, c.height, c.bits);
    std::vector<uint8_t> picture = build_picture(recipe);
    std::string file = scratch_dir() + "/out.jpg";
    SaveOutcome outcome = save_picture_bytes(file, picture);
    EXPECT_TRUE(file_exists(file)) << "the file is created before the library runs";
    if (c.message == nullptr) {
        EXPECT_EQ(outcome.result, TOLVAN_OK) << outcome.printed;
        EXPECT_EQ(outcome.printed, "");
        EXPECT_TRUE(read_file(file) == cjpeg_of_picture(picture, "picture"));
        return;
    }
    EXPECT_EQ(outcome.result, TOLVAN_SAVE_LIBRARY_FAILED);
    EXPECT_EQ(outcome.printed, c.message);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LibraryLimit, testing::ValuesIn(limit_cases),
                         CaseLabel());

// A device that takes no bytes: the library's write check must reach the
// host as a failure, whether it fires while rows are being encoded (the
// library's 4096-byte buffer fills) or when the last bytes are flushed.
TEST(WriteError, FullDeviceIsReported)
{
#ifdef _WIN32
    GTEST_SKIP() << "no full device on this platform";
#else
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    PictureRecipe small;
    small.width = 8;
    small.height = 8;
    small.bits = 24;
    PictureRecipe large = small;
    large.width = 200;
    large.height = 200;
    for (const PictureRecipe &recipe : {small, large}) {
        SaveOutcome outcome = save_picture_bytes("/dev/full", build_picture(recipe));
        EXPECT_EQ(outcome.result, TOLVAN_SAVE_LIBRARY_FAILED) << recipe.width << "x" << recipe.height;
        EXPECT_EQ(outcome.printed, WRITE_ERROR) << recipe.width << "x" << recipe.height;
    }
#endif
}

// A file that may grow only so far: the write that passes the limit fails
// mid-picture, the call reports it, and the file keeps what was written
// before, the start of the JPEG cjpeg writes.
TEST(WriteError, FileKeepsWhatWasWrittenBeforeTheError)
{
#ifdef _WIN32
    GTEST_SKIP() << "no file size limit on this platform";
#else
    PictureRecipe recipe = picture_recipe(200, 200, 24);
    std::vector<uint8_t> picture = build_picture(recipe);
    std::vector<uint8_t> whole = cjpeg_of_picture(picture, "picture");
    constexpr rlim_t LIMIT = 10000;
    ASSERT_GT(whole.size(), 2 * LIMIT);
    std::string file = scratch_dir() + "/limited.jpg";

    rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    rlimit limited = saved_limit;
    limited.rlim_cur = LIMIT;
    // Past the limit a write fails with EFBIG instead of ending the process.
    void (*saved_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    SaveOutcome outcome = save_picture_bytes(file, picture);
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_handler);

    EXPECT_EQ(outcome.result, TOLVAN_SAVE_LIBRARY_FAILED);
    EXPECT_EQ(outcome.printed, WRITE_ERROR);
    std::vector<uint8_t> kept = read_file(file);
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LE(kept.size(), LIMIT);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.begin())) << "the file is not the JPEG's start";
#endif
}

} // namespace
