// tolvan, the reference host of the TOLVAN module: argument parsing, usage
// and help, loading the module, standard streams for "-", and handing over
// to the command asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "batch_commands.h"
#include "colour_profile.h"
#include "commands.h"
#include "ending_signals.h"
#include "file_checks.h"
#include "host_services.h"
#include "printable_text.h"
#include "report.h"
#include "std_streams.h"
#include "tolvan_host.h"

namespace {

const char USAGE[] =
    "usage: tolvan [OPTIONS] load [--max WxH] IN.jpg OUT.bmp\n"
    "       tolvan [OPTIONS] save IN.bmp OUT.jpg\n"
    "       tolvan [OPTIONS] load [--max WxH] -o DIR IN.jpg...\n"
    "       tolvan [OPTIONS] thumb [--size WxH] [--crop] [--no-enlarge] [-o DIR|PATTERN] [--format jpg|bmp] [-j N]\n"
    "             IN.jpg...\n"
    "       tolvan --help | --version [--module PATH]\n";

struct Arguments {
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool strict = false;
    bool force = false;  // write to standard output even when it is a terminal
    std::string module;
    bool has_module = false;
    bool has_max = false;
    uint32_t max_width = 0;
    uint32_t max_height = 0;
    std::vector<std::string> operands;  // the command, then its files
    // Many files: thumb, and load with -o.
    std::string folder;
    bool has_folder = false;
    bool has_size = false;
    uint32_t thumb_width = DEFAULT_THUMB_SIDE;
    uint32_t thumb_height = DEFAULT_THUMB_SIDE;
    bool has_format = false;
    bool bmp = false;
    bool crop = false;
    bool no_rotate = false;
    bool no_enlarge = false;
    bool finest = false;
    bool fast = false;
    unsigned jobs = 0;
    bool has_jobs = false;
};

void print_help()
{
    std::string candidates;
    char place[TOLVAN_HOST_PATH_MAX];
    int kind;
    for (unsigned i = 0; (kind = tolvan_module_place(i, place, sizeof place)) != 0; ++i) {
        if (kind == TOLVAN_HOST_PLACE_UNKNOWN) {
            candidates += std::string(candidates.empty() ? "" : ", ") + "(this program's own folder cannot be found)";
        } else {
            candidates += std::string(candidates.empty() ? "" : ", ") + place +
                          (kind == TOLVAN_HOST_PLACE_SEARCH ? " in the loader's search path" : "");
        }
    }
    std::printf("%s\n", USAGE);
    std::printf(
        "tolvan %s, the reference host of the TOLVAN module. It loads the module with the\n"
        "platform's loader as any host does, lends it allocate, release and print\n"
        "(the module's messages go to stderr), and makes one call.\n"
        "\n"
        "Commands:\n"
        "  load  JpegLoad: decodes IN.jpg into a 256-colour bottom-up BMP picture and\n"
        "        writes that picture, unchanged, as OUT.bmp (to a new file that then\n"
        "        replaces an old OUT.bmp, which is kept if writing fails). With --max\n"
        "        the picture is scaled by n/8 (n from 16 down to 1) to the largest\n"
        "        size within W x H, so a small picture is enlarged up to twice; 0 for\n"
        "        W or H means no limit that way. When even 1/8 is larger than W x H\n"
        "        the picture is the 1/8 one (the smallest the library decodes), and\n"
        "        the report line says so. Without --max it is decoded at 1:1. The\n"
        "        colours are the file's own numbers: no colour profile is applied.\n"
        "  save  JpegSave: reads IN.bmp (uncompressed, bottom-up, 8-bit with a\n"
        "        256-entry palette, or 24-bit) and writes it as a baseline JPEG with\n"
        "        the JPEG library's default settings (quality 75, which no option\n"
        "        changes: JpegSave takes none). Many BMP writers leave\n"
        "        biSizeImage 0; when it is 0 and all else agrees, tolvan fills it in\n"
        "        (stride x height) before the call and says so.\n"
        "%s"
        "%s"
        "A file named - is standard input (IN) or standard output (OUT), both in\n"
        "binary mode; where the module needs a file name it is given a private\n"
        "temporary file in their place, removed however tolvan ends (also on\n"
        "SIGINT, SIGTERM and SIGHUP). A picture is not written to standard output\n"
        "that is a terminal unless -f is given.\n"
        "An output that is the input itself (the same file by any name) is refused.\n"
        "\n"
        "Options:\n"
        "  --module PATH  load this module instead of the default one\n"
        "  --max WxH      load only: the largest width and height wanted\n"
        "  -q, --quiet    no report line on success (errors are still told)\n"
        "  --strict       exit with 3 when the call succeeded but the JPEG library\n"
        "                 printed a warning\n"
        "  -f, --force    write the picture to standard output even when that is a\n"
        "                 terminal (refused otherwise)\n"
        "  -h, --help     show this text\n"
        "  --version      show this program's version, the loaded module's and the\n"
        "                 JPEG library's\n"
        "\n"
        "Without --module the first of these that exists is loaded:\n"
        "  %s\n"
        "\n"
        "On success one line on stderr says what was written: for load the size,\n"
        "bits per pixel, distinct palette entries the pixels use, and the scale of\n"
        "the JPEG's own size; for save the size, the kind of BMP and the JPEG's\n"
        "length.\n"
        "\n"
        "Exit status:\n"
        "  0   success\n"
        "  1   the module, a file or this host failed (the message says which;\n"
        "      a closed standard output is a write error)\n"
        "  2   bad usage, or standard output a terminal without -f\n"
        "  3   with --strict: the call succeeded, but the library printed a warning\n"
        "  otherwise the call's result code, explained on stderr:\n"
        "      load  5 IN.jpg missing or cannot be opened, 69 the JPEG library failed\n"
        "            reading or decoding it, 80 the module's memory ran out\n"
        "      save  5 the JPEG library failed encoding or writing (an existing\n"
        "            OUT.jpg is kept as it was; a device or FIFO is left as written\n"
        "            so far), 6 OUT.jpg cannot be created, 69 the picture was\n"
        "            rejected, 80 the module's memory ran out\n"
        "      both  68 the module refused the call's arguments\n"
        "  253 save: the picture went to a new file that could not be put in\n"
        "      OUT.jpg's place, which is as it was\n"
        "  252 save: OUT.jpg is another user's link in a sticky folder everyone may\n"
        "      write (/tmp); it is not followed, and nothing was written\n"
        "  251 save: OUT.jpg, written in place, holds part of the new file: copying\n"
        "      the complete new file over it failed part way\n"
        "The JPEG library's own messages are printed first, labelled with the file.\n"
        "If a picture is rejected, tolvan names the acceptance rule it breaks.\n"
        "\n"
        "This software is based in part on the work of the Independent JPEG Group.\n"
        "See the manual page tolvan(1) for more.\n",
        TOLVAN_VERSION_STRING, batch_help_text(), colour_help_text(), candidates.c_str());
}

int bad_usage(const std::string &problem)
{
    std::fprintf(stderr, "tolvan: %s\n%sTry 'tolvan --help' for more.\n", printable_text(problem).c_str(), USAGE);
    return EXIT_BAD_USAGE;
}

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

bool thumb_only_flags(const Arguments &arguments)
{
    return arguments.crop || arguments.no_rotate || arguments.no_enlarge || arguments.finest || arguments.fast;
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

bool parse_limits(const char *text, Arguments *arguments)
{
    return parse_pair(text, &arguments->max_width, &arguments->max_height);
}

// An option's value: the rest of "--name=value", or the next argument.
bool option_value(const char *name, int argc, char **argv, int *i, const char **value)
{
    size_t length = std::strlen(name);
    const char *arg = argv[*i];
    if (std::strncmp(arg, name, length) != 0) {
        return false;
    }
    if (arg[length] == '=') {
        *value = arg + length + 1;
        return true;
    }
    if (arg[length] != '\0') {
        return false;
    }
    *value = *i + 1 < argc ? argv[++*i] : nullptr;
    return true;
}

// The options of the commands that take many files: "-" when the argument
// is none of them, "" when it was taken, else the problem.
std::string parse_batch_option(int argc, char **argv, int *i, Arguments *arguments)
{
    const char *value = nullptr;
    if (option_value("-o", argc, argv, i, &value) || option_value("--output-dir", argc, argv, i, &value)) {
        if (value == nullptr || *value == '\0' || arguments->has_folder) {
            return arguments->has_folder ? "-o given twice" : "-o needs a folder";
        }
        arguments->folder = value;
        arguments->has_folder = true;
    } else if (option_value("--size", argc, argv, i, &value) || option_value("-s", argc, argv, i, &value)) {
        if (value == nullptr || !parse_box(value, &arguments->thumb_width, &arguments->thumb_height)) {
            return std::string("--size needs N (N x N), WxH, Wx or xH, whole numbers such as 256 or 200x150, "
                               "not '") +
                   (value != nullptr ? value : "") + "'" + box_suffix_note(value);
        }
        if (arguments->has_size) {
            return "--size given twice";
        }
        arguments->has_size = true;
    } else if (option_value("--format", argc, argv, i, &value)) {
        if (value == nullptr || (std::strcmp(value, "jpg") != 0 && std::strcmp(value, "bmp") != 0)) {
            return std::string("--format needs jpg or bmp, not '") + (value != nullptr ? value : "") + "'";
        }
        arguments->bmp = std::strcmp(value, "bmp") == 0;
        arguments->has_format = true;
    } else if (std::strcmp(argv[*i], "--crop") == 0) {
        arguments->crop = true;
    } else if (std::strcmp(argv[*i], "--no-rotate") == 0) {
        arguments->no_rotate = true;
    } else if (std::strcmp(argv[*i], "--no-enlarge") == 0) {
        arguments->no_enlarge = true;
    } else if (std::strcmp(argv[*i], "--finest") == 0) {
        arguments->finest = true;
    } else if (std::strcmp(argv[*i], "--fast") == 0) {
        arguments->fast = true;
    } else if (option_value("--smartcrop", argc, argv, i, &value) || option_value("-m", argc, argv, i, &value)) {
        if (value == nullptr || (std::strcmp(value, "centre") != 0 && std::strcmp(value, "center") != 0)) {
            return std::string("--smartcrop: only 'centre' is offered (the same as --crop), not '") +
                   (value != nullptr ? value : "") + "'";
        }
        arguments->crop = true;
    } else if (option_value("-j", argc, argv, i, &value) || option_value("--jobs", argc, argv, i, &value)) {
        uint32_t jobs = 0;
        const char *rest = nullptr;
        // Each file at work holds one of the kit's private files, and the
        // kit records only so many for its removal on a signal.
        if (value == nullptr || !parse_size(value, &jobs, &rest) || *rest != '\0' || jobs == 0 ||
            jobs > TOLVAN_HOST_IN_FLIGHT_MAX) {
            return "-j needs a number of files at a time from 1 to " + std::to_string(TOLVAN_HOST_IN_FLIGHT_MAX) +
                   ", not '" + (value != nullptr ? value : "") + "'";
        }
        arguments->jobs = jobs;
        arguments->has_jobs = true;
    } else {
        return "-";
    }
    return "";
}

std::string check_batch_arguments(const Arguments &arguments)
{
    const std::string &command = arguments.operands[0];
    if (command == "save") {
        return "-o goes with thumb or load, not save";
    }
    if (command == "thumb" && arguments.has_max) {
        return "thumb takes --size, not --max";
    }
    if (command == "load" && (arguments.has_size || arguments.has_format || thumb_only_flags(arguments))) {
        return "--size, --format, --crop, --no-rotate, --no-enlarge, --finest and --fast go with thumb only";
    }
    if (arguments.finest && arguments.fast) {
        return "--finest and --fast ask for opposite things; give one";
    }
    if (arguments.operands.size() < 2) {
        return command + " needs at least one input file";
    }
    return "";
}

int run_batch_command(const TolvanModule &module, const Arguments &arguments)
{
    BatchRequest request;
    request.inputs.assign(arguments.operands.begin() + 1, arguments.operands.end());
    request.folder = arguments.has_folder ? arguments.folder : ".";
    request.jobs = arguments.jobs;
    request.quiet = arguments.quiet;
    request.strict = arguments.strict;
    request.bmp = arguments.bmp;
    request.has_format = arguments.has_format;
    request.flags = (arguments.crop ? TOLVAN_THUMB_CROP : 0u) |
                    (arguments.no_rotate ? TOLVAN_THUMB_IGNORE_ORIENTATION : 0u) |
                    (arguments.no_enlarge ? TOLVAN_THUMB_NO_ENLARGE : 0u) |
                    (arguments.finest ? TOLVAN_THUMB_FINEST : 0u) | (arguments.fast ? TOLVAN_THUMB_FAST : 0u);
    if (arguments.operands[0] == "thumb") {
        request.width = arguments.thumb_width;
        request.height = arguments.thumb_height;
        return run_thumb(module, request);
    }
    request.width = arguments.max_width;
    request.height = arguments.max_height;
    return run_load_batch(module, request);
}

// Returns an empty string when the arguments make sense, else the problem.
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
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            arguments->help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            arguments->version = true;
        } else if (std::strcmp(arg, "--quiet") == 0 || std::strcmp(arg, "-q") == 0) {
            arguments->quiet = true;
        } else if (std::strcmp(arg, "--strict") == 0) {
            arguments->strict = true;
        } else if (std::strcmp(arg, "--force") == 0 || std::strcmp(arg, "-f") == 0) {
            arguments->force = true;
        } else if (option_value("--module", argc, argv, &i, &value)) {
            if (value == nullptr || *value == '\0') {
                return "--module needs a path";
            }
            if (arguments->has_module) {
                return "--module given twice";
            }
            arguments->module = value;
            arguments->has_module = true;
        } else if (option_value("--max", argc, argv, &i, &value)) {
            if (value == nullptr || !parse_limits(value, arguments)) {
                return std::string("--max needs WxH, two whole numbers such as 320x240, not '") +
                       (value != nullptr ? value : "") + "'";
            }
            if (arguments->has_max) {
                return "--max given twice";
            }
            arguments->has_max = true;
        } else if (std::string problem = parse_batch_option(argc, argv, &i, arguments); problem != "-") {
            if (!problem.empty()) {
                return problem;
            }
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
    if (command != "load" && command != "save" && command != "thumb") {
        return "unknown command '" + command + "'";
    }
    if (command == "thumb" || arguments->has_folder) {
        return check_batch_arguments(*arguments);
    }
    if (arguments->has_size || arguments->has_format || arguments->has_jobs || thumb_only_flags(*arguments)) {
        return "--size, --format, --crop, --no-rotate, --no-enlarge, --finest, --fast and -j go with thumb (-j "
               "also with load -o)";
    }
    if (command == "save" && arguments->has_max) {
        return "--max goes with load only";
    }
    if (arguments->operands.size() != 3) {
        return command + " needs two files, " + (command == "load" ? "IN.jpg OUT.bmp" : "IN.bmp OUT.jpg");
    }
    return "";
}

// Refusals that need no module: binary output to a terminal, and an output
// that is the input itself (it would be replaced by what was made of it).
// Returns the exit status, or 0 to go on.
int refused_files(const Arguments &arguments)
{
    const std::string &input = arguments.operands[1];
    const std::string &output = arguments.operands[2];
    if (is_standard_stream(output) && !arguments.force && standard_output_is_terminal()) {
        report_error("standard output is a terminal: the picture is not written there (redirect it, or give "
                     "-f to force)");
        return EXIT_BAD_USAGE;
    }
    FileIdentity read = is_standard_stream(input) ? identity_of_standard_input() : identity_of_file(input);
    FileIdentity written = is_standard_stream(output) ? identity_of_standard_output() : identity_of_file(output);
    if (same_file(read, written)) {
        std::string shown_input = is_standard_stream(input) ? "standard input" : input;
        std::string shown_output = is_standard_stream(output) ? "standard output" : output;
        report_error(shown_input + " and " + shown_output + " are the same file: the output would replace the "
                     "input; nothing was done");
        return EXIT_TOOL_FAILURE;
    }
    return 0;
}

// Runs the command with "-" replaced by private temporary files: standard
// input copied in before, and for save standard output copied out after a
// successful call. The report line comes last, once the output is where it
// belongs.
int run_command(const TolvanModule &module, const Arguments &arguments)
{
    const std::string &input = arguments.operands[1];
    const std::string &output = arguments.operands[2];
    std::string input_path = input, output_path = output, error, report;
    static StandIn input_stand_in, output_stand_in;  // large records: kept off the stack
    if (is_standard_stream(input)) {
        if (!standard_input_to_stand_in(&input_stand_in, &error)) {
            report_error(error);
            return EXIT_TOOL_FAILURE;
        }
        input_path = input_stand_in.file.name;
    }
    // JpegSave opens its output by name; a loaded picture is in memory and
    // goes to standard output as it is.
    if (is_standard_stream(output) && arguments.operands[0] == "save") {
        if (!make_stand_in(&output_stand_in, &error)) {
            report_error(error);
            remove_stand_in(&input_stand_in);
            return EXIT_TOOL_FAILURE;
        }
        output_path = output_stand_in.file.name;
    }
    int status;
    if (arguments.operands[0] == "load") {
        LoadRequest request = {input, output, arguments.max_width, arguments.max_height, input_path, output_path};
        status = run_load(module, request, &report);
    } else {
        SaveRequest request = {input, output, input_path, output_path};
        status = run_save(module, request, &report);
    }
    if (status == 0 && output_stand_in.made && !copy_to_standard_output(output_stand_in, &error)) {
        report_error(error);
        status = EXIT_TOOL_FAILURE;
    }
    remove_stand_in(&input_stand_in);
    remove_stand_in(&output_stand_in);
    if (status == 0) {
        report_success(report);
        if (arguments.strict && library_printed()) {
            report_error("--strict: the JPEG library printed a warning (exit status 3)");
            status = EXIT_LIBRARY_WARNED;
        }
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Arguments arguments;
    std::string problem = parse_arguments(argc, argv, &arguments);
    if (!problem.empty()) {
        return bad_usage(problem);
    }
    if (arguments.help) {
        print_help();
        return 0;
    }
    if (arguments.version) {
        return run_version(arguments.has_module ? arguments.module.c_str() : nullptr);
    }
    set_quiet(arguments.quiet);
    handle_ending_signals();
    bool many_files = arguments.operands[0] == "thumb" || arguments.has_folder;
    int refused = many_files ? 0 : refused_files(arguments);  // a batch plans and refuses its own
    if (refused != 0) {
        return refused;
    }

    static TolvanModule module;
    if (!tolvan_module_find(&module, arguments.has_module ? arguments.module.c_str() : nullptr)) {
        report_error(std::string(module.error) + (arguments.has_module ? "" : " (give one with --module PATH)"));
        return EXIT_TOOL_FAILURE;
    }
    int status = many_files ? run_batch_command(module, arguments) : run_command(module, arguments);
    tolvan_module_close(&module);
    return status;
}
