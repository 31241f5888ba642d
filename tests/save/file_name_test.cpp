// The file JpegSave writes to: names it cannot create return 6 with
// nothing made, and an existing file is replaced from its first byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/picture_builder.h"
#include "save_call.h"
#include "save_reference.h"
#include "support/reference.h"

namespace {

TEST(FileName, NamesThatCannotBeCreated)
{
    std::string dir = scratch_dir();
    std::filesystem::create_directory(dir + "/a-folder");
    std::string missing_folder = dir + "/no-such-folder/out.jpg";
    std::string folder = dir + "/a-folder";
    char name_byte = 'x';
    struct {
        const char *what;
        HostVar name;
    } cases[] = {
        {"null name", {nullptr, 0}},
        {"null name with a length", {nullptr, 12}},
        {"empty name", {&name_byte, 0}},
        {"folder that does not exist", name_variable(missing_folder)},
        {"an existing folder", name_variable(folder)},
    };
    std::vector<uint8_t> picture = small_picture(6, 5);
    for (const auto &c : cases) {
        HostVar content{picture.data(), static_cast<uint32_t>(picture.size())};
        SaveOutcome outcome = save_variables(c.name, content);
        EXPECT_EQ(outcome.result, TOLVAN_SAVE_CANNOT_CREATE) << c.what;
        EXPECT_EQ(outcome.printed, "") << c.what;
        EXPECT_EQ(names_in(dir), std::set<std::string>{"a-folder"}) << c.what;
        EXPECT_TRUE(names_in(folder).empty()) << c.what;
    }
}

// The name is the first 259 bytes of the variable, and ends early at a NUL.
TEST(FileName, NameIsCutAt259BytesAndAtNul)
{
    std::string dir = scratch_dir() + "/";
    // The last part of the cut name must stay within a file name's limit.
    ASSERT_GT(dir.size(), 4u);
    ASSERT_LT(dir.size(), 200u);
    std::string kept = dir + std::string(259 - dir.size(), 'n');
    ASSERT_EQ(kept.size(), 259u);
    std::string long_name = kept + std::string(41, 'z');
    std::string with_nul = dir + "short.jpg" + std::string(1, '\0') + "rest.jpg";
    std::vector<uint8_t> picture = small_picture(6, 5);
    std::vector<uint8_t> want = cjpeg_of_picture(picture, "picture");
    for (const std::string &name : {long_name, with_nul}) {
        HostVar name_var = name_variable(name);
        HostVar content{picture.data(), static_cast<uint32_t>(picture.size())};
        EXPECT_EQ(save_variables(name_var, content).result, TOLVAN_OK);
    }
    EXPECT_TRUE(read_file(kept) == want);
    EXPECT_TRUE(read_file(dir + "short.jpg") == want);
    EXPECT_EQ(names_in(dir).size(), 4u) << "only the two cut names, besides cjpeg's files";
}

// A longer file of the same name is truncated, not written over in place.
TEST(FileName, ExistingFileIsReplacedFromItsStart)
{
    std::string file = scratch_dir() + "/existing.jpg";
    write_file(file, std::vector<uint8_t>(100000, 0xAA));
    std::vector<uint8_t> picture = small_picture(6, 5);
    std::vector<uint8_t> want = cjpeg_of_picture(picture, "picture");
    ASSERT_LT(want.size(), 100000u);
    EXPECT_EQ(save_picture_bytes(file, picture).result, TOLVAN_OK);
    EXPECT_TRUE(read_file(file) == want);
}

} // namespace
