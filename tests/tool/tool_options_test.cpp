// tolvan's option table held against what its users rely on: each option,
// by every spelling, taken by exactly the command forms the table names and
// refused by the others in the words tolvan has always used; each
// command's own help listing exactly its options; the manual page telling
// of the same options, for the same commands, in the table's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "options.h"
#include "support/platform.h"
#include "tool_run.h"

namespace {

const char GO_WITH_THUMB[] =
    "--size, --format, --crop, --no-rotate, --no-enlarge, --finest, --fast and -j go with thumb (-j also with load -o)";
const char GO_WITH_THUMB_ONLY[] =
    "--size, --format, --crop, --no-rotate, --no-enlarge, --finest and --fast go with thumb only";

// Each option's first spelling, a value it takes, and what each form says
// of it (null: taken), in the forms' order: load, load -o, save, thumb.
struct Expected {
    const char *option;
    const char *value;
    const char *said[FORM_COUNT];
};
const Expected EXPECTED[] = {
    {"-o", "out2", {nullptr, nullptr, "-o goes with thumb or load, not save", nullptr}},
    {"--size", "64", {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"--crop", nullptr, {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"--smartcrop", "centre", {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"--no-rotate", nullptr, {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"--no-enlarge", nullptr, {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"--finest", nullptr, {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"--fast", nullptr, {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"--format", "bmp", {GO_WITH_THUMB, GO_WITH_THUMB_ONLY, GO_WITH_THUMB, nullptr}},
    {"-j", "2", {GO_WITH_THUMB, nullptr, GO_WITH_THUMB, nullptr}},
    {"--module", "other.so", {nullptr, nullptr, nullptr, nullptr}},
    {"--max", "9x9", {nullptr, nullptr, "--max goes with load only", "thumb takes --size, not --max"}},
    {"-q", nullptr, {nullptr, nullptr, nullptr, nullptr}},
    {"--strict", nullptr, {nullptr, nullptr, nullptr, nullptr}},
    {"-f", nullptr, {nullptr, nullptr, nullptr, nullptr}},
    {"-h", nullptr, {nullptr, nullptr, nullptr, nullptr}},
    {"--version", nullptr, {nullptr, nullptr, nullptr, nullptr}},
};

// A command line of each form, in the forms' order.
const std::vector<std::string> FORM_LINES[FORM_COUNT] = {
    {"load", "a.jpg", "b.bmp"},
    {"load", "-o", "out", "a.jpg"},
    {"save", "a.bmp", "b.jpg"},
    {"thumb", "a.jpg"},
};

std::string parse(const std::vector<std::string> &args)
{
    std::vector<std::string> words = {"tolvan"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    Arguments arguments;
    return parse_arguments(static_cast<int>(words.size()), argv.data(), &arguments);
}

std::string shown(const std::vector<std::string> &args)
{
    std::string line = "tolvan";
    for (const std::string &arg : args) line += " " + arg;
    return line;
}

const OptionSpec *option_named(const std::string &spelling)
{
    for (const OptionSpec &option : option_table()) {
        for (const char *name : option.names) {
            if (name != nullptr && spelling == name) {
                return &option;
            }
        }
    }
    return nullptr;
}

std::vector<std::string> labels_of(const OptionSpec &option)
{
    std::vector<std::string> labels;
    for (const OptionHelp &entry : option.help) {
        if (entry.label != nullptr) {
            labels.push_back(entry.label);
        }
    }
    return labels;
}

// The left column of each option entry in a help text: a line of two
// spaces, the label, and at least two spaces before the text's column.
std::vector<std::string> listed_labels(const std::string &help)
{
    std::vector<std::string> labels;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) == 0 && line.size() > 17 && line[15] == ' ' && line[16] == ' ') {
            std::string label = line.substr(2, 15);
            labels.push_back(label.substr(0, label.find_last_not_of(' ') + 1));
        }
    }
    std::sort(labels.begin(), labels.end());
    return labels;
}

// A line of the page's source with each "\\-" as the dash it shows.
std::string unescaped_dashes(const std::string &line)
{
    std::string shown;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
            ++i;
        }
        shown += line[i];
    }
    return shown;
}

// The option spellings in a tag line: words of "-" or "--" and lower-case
// letters and dashes, each at the start, after a space or after a quote.
std::vector<std::string> spellings_in(const std::string &tag)
{
    std::vector<std::string> spellings;
    for (size_t i = 0; i < tag.size(); ++i) {
        if (tag[i] != '-' || (i > 0 && tag[i - 1] != ' ' && tag[i - 1] != '"')) {
            continue;
        }
        size_t end = i + (i + 1 < tag.size() && tag[i + 1] == '-' ? 2 : 1);
        if (end >= tag.size() || tag[end] < 'a' || tag[end] > 'z') {
            continue;
        }
        while (end < tag.size() && ((tag[end] >= 'a' && tag[end] <= 'z') || tag[end] == '-')) {
            ++end;
        }
        spellings.push_back(tag.substr(i, end - i));
        i = end;
    }
    return spellings;
}

} // namespace

TEST(ToolOptions, EachOptionIsTakenByExactlyTheFormsItNames)
{
    std::map<std::string, const Expected *> expected;
    for (const Expected &entry : EXPECTED) {
        expected[entry.option] = &entry;
    }
    size_t rows = 0;
    for (const OptionSpec &option : option_table()) {
        ++rows;
        auto found = expected.find(option.names[0]);
        ASSERT_NE(found, expected.end()) << option.names[0] << " is in the table but not in this test";
        const Expected &want = *found->second;
        for (unsigned bit = 0; bit < FORM_COUNT; ++bit) {
            EXPECT_EQ((option.forms >> bit & 1u) != 0, want.said[bit] == nullptr)
                << option.names[0] << ": the table's forms (shown in the help) disagree with form " << bit;
        }
        for (const char *name : option.names) {
            if (name == nullptr) {
                break;
            }
            std::vector<std::vector<std::string>> spellings = {{name}};
            if (want.value != nullptr) {
                spellings = {{name, want.value}, {std::string(name) + "=" + want.value}};
            }
            for (unsigned bit = 0; bit < FORM_COUNT; ++bit) {
                const std::vector<std::string> &line = FORM_LINES[bit];
                if (std::any_of(line.begin(), line.end(), [&](const std::string &arg) { return option_named(arg) == &option; })) {
                    continue;  // the form's own option: load -o
                }
                for (const std::vector<std::string> &given : spellings) {
                    std::vector<std::string> args = {line[0]};
                    args.insert(args.end(), given.begin(), given.end());
                    args.insert(args.end(), line.begin() + 1, line.end());
                    SCOPED_TRACE(shown(args));
                    EXPECT_EQ(parse(args), want.said[bit] != nullptr ? want.said[bit] : "");
                }
            }
        }
    }
    EXPECT_EQ(rows, expected.size()) << "an option of this test is not in the table";
}

TEST(ToolOptions, EachCommandsHelpListsExactlyItsOptions)
{
    for (const char *command : {"load", "save", "thumb", ""}) {
        SCOPED_TRACE(std::string("tolvan ") + command + " --help");
        unsigned forms = *command != '\0' ? forms_of_command(command) : EVERY_FORM;
        ToolRun run = run_tolvan(*command != '\0' ? std::vector<std::string>{command, "--help"}
                                                  : std::vector<std::string>{"--help"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> wanted;
        for (const OptionSpec &option : option_table()) {
            if ((option.forms & forms) != 0) {
                for (const std::string &label : labels_of(option)) wanted.push_back(label);
            }
        }
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(listed_labels(run.out), wanted) << run.out;
        // The usage and the entry of each of the command's forms, and no
        // other form's.
        for (const CommandSpec &command_row : command_table()) {
            std::string usage = command_row.usage;
            usage = " [OPTIONS] " + usage.substr(0, usage.find('\n')) + "\n";
            bool wanted_form = (command_row.form & forms) != 0;
            EXPECT_EQ(run.out.find(usage) != std::string::npos, wanted_form) << usage;
            EXPECT_EQ(run.out.find(std::string("\n  ") + command_row.help_label + " ") != std::string::npos ||
                          run.out.find(std::string("\n  ") + command_row.help_label + "\n") != std::string::npos,
                      wanted_form)
                << command_row.help_label;
        }
    }
}

TEST(ToolOptions, TheManualPageFollowsTheTable)
{
    std::ifstream file(native_path(std::string(TOLVAN_SOURCE_DIR) + "/packaging/tolvan.1.in"));
    ASSERT_TRUE(file) << "packaging/tolvan.1.in";
    std::vector<std::string> lines;
    bool in_options = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(".SH", 0) == 0) {
            in_options = line == ".SH OPTIONS";
        } else if (in_options) {
            lines.push_back(unescaped_dashes(line));
        }
    }
    ASSERT_FALSE(lines.empty()) << "no OPTIONS section";

    // What the page says of the commands that take an option, by the
    // table's forms.
    const std::map<unsigned, std::string> says = {
        {FORM_THUMB, "(thumb only)"},
        {FORM_LOAD | FORM_LOAD_MANY, "(load only)"},
        {FORM_LOAD | FORM_LOAD_MANY | FORM_THUMB, "(thumb, load)"},
        {FORM_LOAD_MANY | FORM_THUMB, "(thumb, load -o)"},
        {EVERY_FORM, ""},
    };
    std::vector<const OptionSpec *> told;  // in the page's order
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] != ".TP") {
            continue;
        }
        const std::string &tag = lines[i + 1];
        const std::string &text = lines[i + 2];
        for (const std::string &name : spellings_in(tag)) {
            const OptionSpec *option = option_named(name);
            ASSERT_NE(option, nullptr) << "the manual page tells of " << name << ", which the table lacks";
            ASSERT_EQ(says.count(option->forms), 1u) << name << ": no wording for its forms";
            const std::string &marker = says.at(option->forms);
            EXPECT_TRUE(marker.empty() ? text.rfind("(", 0) != 0 : text.rfind(marker, 0) == 0)
                << name << ": '" << text << "' should open with '" << marker << "'";
            if (std::find(told.begin(), told.end(), option) == told.end()) {
                told.push_back(option);
            }
        }
    }
    std::vector<const OptionSpec *> in_table;
    for (const OptionSpec &option : option_table()) {
        in_table.push_back(&option);
    }
    EXPECT_EQ(told, in_table) << "the manual page tells of each option in the table's order";
}
