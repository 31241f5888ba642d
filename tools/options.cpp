// The reference host's option and command tables and the parser they
// drive; see options.h.
#include "options.h"

#include <cstring>
#include <iterator>

#include "tolvan_host_files.h"

namespace {

bool parse_size(const char *text, uint32_t *value, const char **rest)
{
    if (*text < '0' || *text > '9') {
        return false;
    }
    uint64_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        if (number > UINT32_MAX) {
            return false;
        }
    }
    *value = static_cast<uint32_t>(number);
    *rest = text;
    return true;
}

bool parse_pair(const char *text, uint32_t *width, uint32_t *height)
{
    const char *rest = nullptr;
    if (!parse_size(text, width, &rest) || (*rest != 'x' && *rest != 'X')) {
        return false;
    }
    return parse_size(rest + 1, height, &rest) && *rest == '\0';
}

// A thumbnail box as vipsthumbnail takes it: N (N x N), WxH, Wx (height
// free) or xH (width free).
bool parse_box(const char *text, uint32_t *width, uint32_t *height)
{
    const char *rest = nullptr;
    if (*text == 'x' || *text == 'X') {
        *width = 0;
        return parse_size(text + 1, height, &rest) && *rest == '\0';
    }
    if (!parse_size(text, width, &rest)) {
        return false;
    }
    if (*rest == '\0') {
        *height = *width;
        return true;
    }
    if (*rest != 'x' && *rest != 'X') {
        return false;
    }
    if (rest[1] == '\0') {
        *height = 0;
        return true;
    }
    return parse_size(rest + 1, height, &rest) && *rest == '\0';
}

// vipsthumbnail's size suffixes, which tolvan does not offer.
std::string box_suffix_note(const char *text)
{
    if (text == nullptr || *text == '\0') {
        return "";
    }
    switch (text[std::strlen(text) - 1]) {
    case '<': case '>':
        return " (only shrinking or only enlarging is not offered: a thumbnail always fits the box)";
    case '!':
        return " (ignoring the shape is not offered: a thumbnail keeps the picture's shape, or with --crop fills "
               "the box by cutting its centre out)";
    default:
        return "";
    }
}

std::string shown_value(const char *value)
{
    return value != nullptr ? value : "";
}

// Options of vipsthumbnail that users bring along and tolvan does not
// offer, each with why: null for any other argument.
const char *not_offered(const char *arg)
{
    static const struct {
        const char *option;
        const char *why;
    } known[] = {
        {"-e", "not offered: thumbnails are written untagged (see --help on colour profiles)"},
        {"--export-profile", "not offered: thumbnails are written untagged (see --help on colour profiles)"},
        {"-i", "not offered: a file without a profile is left as stored"},
        {"--import-profile", "not offered: a file without a profile is left as stored"},
        {"-a", "not offered: the area average works on the stored values"},
        {"--linear", "not offered: the area average works on the stored values"},
        {"-n", "not offered: profiles are applied relative colorimetric, where they are"},
        {"--intent", "not offered: profiles are applied relative colorimetric, where they are"},
        {"-d", "not needed: tolvan's thumbnails carry no metadata"},
        {"--delete", "not needed: tolvan's thumbnails carry no metadata"},
        {"-t", "not needed: thumbnails are turned upright by default (--no-rotate leaves them as stored)"},
        {"--rotate", "not needed: thumbnails are turned upright by default (--no-rotate leaves them as stored)"},
        {"-c", "use --crop"},
        {"--vips-concurrency", "use -j N, the number of files at a time"},
    };
    for (const auto &entry : known) {
        size_t length = std::strlen(entry.option);
        if (std::strncmp(arg, entry.option, length) == 0 && (arg[length] == '\0' || arg[length] == '=')) {
            return entry.why;
        }
    }
    return nullptr;
}

// What the forms that do not take an option say of it, by the form's bit
// number: load, load -o, save, thumb. The options of thumb share one text
// for each form, which names them all.
const char GO_WITH_THUMB[] = "--size, --format, --crop, --no-rotate, --no-enlarge, --finest, --fast and -j go with "
                             "thumb (-j also with load -o)";
const char *const THUMB_ONLY[FORM_COUNT] = {
    GO_WITH_THUMB, "--size, --format, --crop, --no-rotate, --no-enlarge, --finest and --fast go with thumb only",
    GO_WITH_THUMB, nullptr};
const char *const MANY_FILES_ONLY[FORM_COUNT] = {GO_WITH_THUMB, nullptr, GO_WITH_THUMB, nullptr};
const char *const NOT_SAVE[FORM_COUNT] = {nullptr, nullptr, "-o goes with thumb or load, not save", nullptr};
const char *const LOAD_ONLY[FORM_COUNT] = {nullptr, nullptr, "--max goes with load only",
                                           "thumb takes --size, not --max"};
const char *const TAKEN_BY_ALL[FORM_COUNT] = {nullptr, nullptr, nullptr, nullptr};

std::string take_folder(const char *value, Arguments *arguments)
{
    if (value == nullptr || *value == '\0' || arguments->has_folder) {
        return arguments->has_folder ? "-o given twice" : "-o needs a folder";
    }
    arguments->folder = value;
    arguments->has_folder = true;
    return "";
}

std::string take_size(const char *value, Arguments *arguments)
{
    if (value == nullptr || !parse_box(value, &arguments->thumb_width, &arguments->thumb_height)) {
        return "--size needs N (N x N), WxH, Wx or xH, whole numbers such as 256 or 200x150, not '" +
               shown_value(value) + "'" + box_suffix_note(value);
    }
    if (arguments->has_size) {
        return "--size given twice";
    }
    arguments->has_size = true;
    return "";
}

std::string take_smartcrop(const char *value, Arguments *arguments)
{
    if (value == nullptr || (std::strcmp(value, "centre") != 0 && std::strcmp(value, "center") != 0)) {
        return "--smartcrop: only 'centre' is offered (the same as --crop), not '" + shown_value(value) + "'";
    }
    arguments->crop = true;
    return "";
}

std::string take_format(const char *value, Arguments *arguments)
{
    if (value == nullptr || (std::strcmp(value, "jpg") != 0 && std::strcmp(value, "bmp") != 0)) {
        return "--format needs jpg or bmp, not '" + shown_value(value) + "'";
    }
    arguments->bmp = std::strcmp(value, "bmp") == 0;
    arguments->has_format = true;
    return "";
}

std::string take_jobs(const char *value, Arguments *arguments)
{
    uint32_t jobs = 0;
    const char *rest = nullptr;
    // Each file at work holds one of the kit's private files, and the kit
    // records only so many for its removal on a signal.
    if (value == nullptr || !parse_size(value, &jobs, &rest) || *rest != '\0' || jobs == 0 ||
        jobs > TOLVAN_HOST_IN_FLIGHT_MAX) {
        return "-j needs a number of files at a time from 1 to " + std::to_string(TOLVAN_HOST_IN_FLIGHT_MAX) +
               ", not '" + shown_value(value) + "'";
    }
    arguments->jobs = jobs;
    arguments->has_jobs = true;
    return "";
}

std::string take_module(const char *value, Arguments *arguments)
{
    if (value == nullptr || *value == '\0') {
        return "--module needs a path";
    }
    if (arguments->has_module) {
        return "--module given twice";
    }
    arguments->module = value;
    arguments->has_module = true;
    return "";
}

std::string take_max(const char *value, Arguments *arguments)
{
    if (value == nullptr || !parse_pair(value, &arguments->max_width, &arguments->max_height)) {
        return "--max needs WxH, two whole numbers such as 320x240, not '" + shown_value(value) + "'";
    }
    if (arguments->has_max) {
        return "--max given twice";
    }
    arguments->has_max = true;
    return "";
}

// A flag's take: sets the member of Arguments it names.
template <bool Arguments::*Flag> std::string take_flag(const char *, Arguments *arguments)
{
    arguments->*Flag = true;
    return "";
}

// The order of the rows is also the order in which a form refuses what it
// does not take: -o before the options of thumb, those before --max.
const OptionSpec OPTIONS[] = {
    {{"-o", "--output-dir"}, "DIR|PATTERN", FORM_LOAD | FORM_LOAD_MANY | FORM_THUMB, NOT_SAVE,
     {{"-o DIR", "the output folder (made, however deep, when missing;\n"
                 "default: the current folder, for thumb)"},
      {"-o PATTERN", "a name with %s, as vipsthumbnail's: each %s becomes NAME,\n"
                     "e.g. -o 'out/%s_tn.jpg'; its extension (.jpg, .jpeg, .bmp)\n"
                     "says the format; a relative one starts from the current\n"
                     "folder (vipsthumbnail's, from the input's)"}},
     take_folder},
    {{"--size", "-s"}, "S", FORM_THUMB, THUMB_ONLY,
     {{"-s, --size S", "the box: N (N x N), WxH, Wx or xH (the other\n"
                       "side free; 0 also means free); default 200x200"}},
     take_size},
    {{"--crop"}, nullptr, FORM_THUMB, THUMB_ONLY,
     {{"--crop", "fill the box exactly, cutting the centre out\n"
                 "(vipsthumbnail's --smartcrop centre, also taken)"}},
     take_flag<&Arguments::crop>},
    // Told of in --crop's help.
    {{"--smartcrop", "-m"}, "centre", FORM_THUMB, THUMB_ONLY, {}, take_smartcrop},
    {{"--no-rotate"}, nullptr, FORM_THUMB, THUMB_ONLY,
     {{"--no-rotate", "leave each picture as stored, not upright"}}, take_flag<&Arguments::no_rotate>},
    {{"--no-enlarge"}, nullptr, FORM_THUMB, THUMB_ONLY,
     {{"--no-enlarge", "a picture smaller than the box keeps its own\n"
                       "size (by default it is enlarged to fit the box)"}},
     take_flag<&Arguments::no_enlarge>},
    {{"--finest"}, nullptr, FORM_THUMB, THUMB_ONLY,
     {{"--finest", "average n/8 at least four times the size\n"
                   "(closest to the photo; slowest)"}},
     take_flag<&Arguments::finest>},
    {{"--fast"}, nullptr, FORM_THUMB, THUMB_ONLY,
     {{"--fast", "average the smallest n/8 at least the size"}}, take_flag<&Arguments::fast>},
    {{"--format"}, "jpg|bmp", FORM_THUMB, THUMB_ONLY, {{"--format FMT", "jpg (default) or bmp"}}, take_format},
    {{"-j", "--jobs"}, "N", FORM_LOAD_MANY | FORM_THUMB, MANY_FILES_ONLY,
     {{"-j N", "N files at a time (at most 1024), in threads over the one\n"
               "loaded module (default: one per core this process may use)"}},
     take_jobs},
    {{"--module"}, "PATH", EVERY_FORM, TAKEN_BY_ALL,
     {{"--module PATH", "load this module instead of the default one"}}, take_module},
    {{"--max"}, "WxH", FORM_LOAD | FORM_LOAD_MANY, LOAD_ONLY,
     {{"--max WxH", "the largest width and height wanted"}}, take_max},
    {{"-q", "--quiet"}, nullptr, EVERY_FORM, TAKEN_BY_ALL,
     {{"-q, --quiet", "no report line on success (errors are still told)"}}, take_flag<&Arguments::quiet>},
    {{"--strict"}, nullptr, EVERY_FORM, TAKEN_BY_ALL,
     {{"--strict", "exit with 3 when the call succeeded but the JPEG library\n"
                   "printed a warning"}},
     take_flag<&Arguments::strict>},
    {{"-f", "--force"}, nullptr, EVERY_FORM, TAKEN_BY_ALL,
     {{"-f, --force", "write the picture to standard output even when that is a\n"
                      "terminal (refused otherwise)"}},
     take_flag<&Arguments::force>},
    {{"-h", "--help"}, nullptr, EVERY_FORM, TAKEN_BY_ALL, {{"-h, --help", "show this text"}},
     take_flag<&Arguments::help>},
    {{"--version"}, nullptr, EVERY_FORM, TAKEN_BY_ALL,
     {{"--version", "show this program's version, the loaded module's and the\n"
                    "JPEG library's"}},
     take_flag<&Arguments::version>},
};
static_assert(std::size(OPTIONS) <= sizeof(Arguments::given) * 8, "a bit of Arguments::given for each option");

const CommandSpec COMMANDS[] = {
    {FORM_LOAD, "load", "load [--max WxH] IN.jpg OUT.bmp", "IN.jpg OUT.bmp", "load",
     "JpegLoad: decodes IN.jpg into a 256-colour bottom-up BMP picture and\n"
     "writes that picture, unchanged, as OUT.bmp (to a new file that then\n"
     "replaces an old OUT.bmp, which is kept if writing fails). With --max\n"
     "the picture is scaled by n/8 (n from 16 down to 1) to the largest\n"
     "size within W x H, so a small picture is enlarged up to twice; 0 for\n"
     "W or H means no limit that way. When even 1/8 is larger than W x H\n"
     "the picture is the 1/8 one (the smallest the library decodes), and\n"
     "the report line says so. Without --max it is decoded at 1:1. The\n"
     "colours are the file's own numbers: no colour profile is applied."},
    {FORM_SAVE, "save", "save IN.bmp OUT.jpg", "IN.bmp OUT.jpg", "save",
     "JpegSave: reads IN.bmp (uncompressed, bottom-up, 8-bit with a\n"
     "256-entry palette, or 24-bit) and writes it as a baseline JPEG with\n"
     "the JPEG library's default settings (quality 75, which no option\n"
     "changes: JpegSave takes none). Many BMP writers leave\n"
     "biSizeImage 0; when it is 0 and all else agrees, tolvan fills it in\n"
     "(stride x height) before the call and says so."},
    {FORM_LOAD_MANY, "load", "load [--max WxH] -o DIR IN.jpg...", nullptr, "load --max WxH -o DIR IN.jpg...",
     "With -o every file named is an input, and each picture goes to\n"
     "DIR/NAME.bmp, fitted as load does."},
    {FORM_THUMB, "thumb",
     "thumb [--size WxH] [--crop] [--no-enlarge] [-o DIR|PATTERN] [--format jpg|bmp] [-j N]\n"
     "IN.jpg...",
     nullptr, "thumb",
     "Thumbnails of IN.jpg... (any number of files): each fits --size\n"
     "exactly, keeping its shape (one side equal to the size), or with\n"
     "--crop fills it, its centre cut out; turned upright by its EXIF\n"
     "orientation. Each is the area average of JpegLoad's 256-colour\n"
     "picture at the smallest n/8 at least three times the thumbnail on\n"
     "each side (--fast: once; --finest: four times, closest to the\n"
     "photo and slowest). Written to DIR/NAME.jpg (24-bit, through\n"
     "JpegSave, at the JPEG library's default quality, 75, which no\n"
     "option changes) or with --format bmp DIR/NAME.bmp; NAME is the\n"
     "input's name without folder and extension."},
};

// The row whose spelling arg is, with its value: the rest of
// "--name=value", or the next argument (null when there is none).
const OptionSpec *find_option(int argc, char **argv, int *i, const char **value)
{
    const char *arg = argv[*i];
    for (const OptionSpec &option : OPTIONS) {
        for (const char *name : option.names) {
            if (name == nullptr) {
                break;
            }
            size_t length = std::strlen(name);
            if (std::strncmp(arg, name, length) != 0) {
                continue;
            }
            if (arg[length] == '\0') {
                *value = option.value != nullptr && *i + 1 < argc ? argv[++*i] : nullptr;
                return &option;
            }
            if (arg[length] == '=' && option.value != nullptr) {
                *value = arg + length + 1;
                return &option;
            }
        }
    }
    return nullptr;
}

unsigned bit_number(unsigned form)
{
    unsigned number = 0;
    while ((form >> number) != 1u) {
        ++number;
    }
    return number;
}

// What the form says of the first option given that it does not take
// ("" when it takes them all).
std::string refused_option(const Arguments &arguments, unsigned form)
{
    for (size_t row = 0; row < std::size(OPTIONS); ++row) {
        const OptionSpec &option = OPTIONS[row];
        if ((arguments.given >> row & 1u) != 0 && (option.forms & form) == 0) {
            const char *said = option.refused[bit_number(form)];
            return said != nullptr ? said : std::string(option.names[0]) + " does not go with " + arguments.operands[0];
        }
    }
    return "";
}

} // namespace

std::span<const OptionSpec> option_table()
{
    return OPTIONS;
}

std::span<const CommandSpec> command_table()
{
    return COMMANDS;
}

unsigned forms_of_command(const std::string &name)
{
    unsigned forms = 0;
    for (const CommandSpec &command : COMMANDS) {
        forms |= name == command.name ? command.form : 0u;
    }
    return forms;
}

unsigned form_of(const Arguments &arguments)
{
    if (arguments.operands.empty()) {
        return 0;
    }
    unsigned forms = forms_of_command(arguments.operands[0]);
    if (forms == (FORM_LOAD | FORM_LOAD_MANY)) {
        return arguments.has_folder ? FORM_LOAD_MANY : FORM_LOAD;
    }
    return forms;
}

std::string parse_arguments(int argc, char **argv, Arguments *arguments)
{
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const char *value = nullptr;
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            arguments->operands.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            options_done = true;
        } else if (const OptionSpec *option = find_option(argc, argv, &i, &value); option != nullptr) {
            std::string problem = option->take(value, arguments);
            if (!problem.empty()) {
                return problem;
            }
            arguments->given |= uint64_t{1} << (option - OPTIONS);
        } else if (const char *why = not_offered(arg); why != nullptr) {
            return std::string(arg) + ": " + why;
        } else {
            return std::string("unknown option '") + arg + "'";
        }
    }
    if (arguments->help || arguments->version) {
        return "";
    }
    if (arguments->operands.empty()) {
        return "no command given";
    }
    const std::string &command = arguments->operands[0];
    unsigned form = form_of(*arguments);
    if (form == 0) {
        return "unknown command '" + command + "'";
    }
    if (std::string refused = refused_option(*arguments, form); !refused.empty()) {
        return refused;
    }
    if (arguments->finest && arguments->fast) {
        return "--finest and --fast ask for opposite things; give one";
    }
    for (const CommandSpec &command_row : COMMANDS) {
        if (command_row.form != form) {
            continue;
        }
        if (command_row.files != nullptr && arguments->operands.size() != 3) {
            return command + " needs two files, " + command_row.files;
        }
        if (command_row.files == nullptr && arguments->operands.size() < 2) {
            return command + " needs at least one input file";
        }
    }
    return "";
}
