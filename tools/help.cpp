// tolvan's usage and help, made from the option and command tables; see
// help.h.
#include "help.h"

#include <cstdio>
#include <cstring>

#include "colour_profile.h"
#include "commands.h"
#include "options.h"
#include "printable_text.h"
#include "tolvan_host_core.h"

namespace {

// Where the text of an option's entry starts, and a command's.
constexpr size_t OPTION_COLUMN = 17;
constexpr size_t COMMAND_COLUMN = 8;

// The Commands section names thumb, the main command of many files,
// before load's form of many files.
const unsigned HELP_ORDER[] = {FORM_LOAD, FORM_SAVE, FORM_THUMB, FORM_LOAD_MANY};

// The usage lines of the forms, in the table's order; for all of them also
// the line of --help and --version.
std::string usage_of(unsigned forms)
{
    std::string usage;
    for (const CommandSpec &command : command_table()) {
        if ((command.form & forms) == 0) {
            continue;
        }
        usage += usage.empty() ? "usage: tolvan [OPTIONS] " : "       tolvan [OPTIONS] ";
        for (const char *line = command.usage; *line != '\0';) {
            const char *end = std::strchr(line, '\n');
            size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
            usage.append(line, length);
            usage += '\n';
            line += length;
            if (*line == '\n') {
                ++line;
                usage += "             ";
            }
        }
    }
    if (forms == EVERY_FORM) {
        usage += "       tolvan --help | --version [--module PATH]\n";
    }
    return usage;
}

// An entry of two columns: the label indented by two, the text's lines at
// column (on the next line when the label leaves no room), the first line
// after lead.
void print_entry(const char *label, const char *lead, const char *text, size_t column)
{
    size_t used = 2 + std::strlen(label);
    std::printf("  %s", label);
    if (used + 1 > column) {
        std::printf("\n");
        used = 0;
    }
    std::printf("%*s%s", static_cast<int>(column - used), "", lead);
    for (const char *line = text; *line != '\0'; ++line) {
        std::putchar(*line);
        if (*line == '\n') {
            std::printf("%*s", static_cast<int>(column), "");
        }
    }
    std::printf("\n");
}

// The options of many files have a section of their own: those thumb
// takes and save does not.
bool in_many_files_section(const OptionSpec &option)
{
    return (option.forms & FORM_THUMB) != 0 && (option.forms & FORM_SAVE) == 0;
}

// The help's word for an option that one command alone takes.
const char *only_lead(const OptionSpec &option)
{
    switch (option.forms) {
    case FORM_THUMB:
        return "thumb only: ";
    case FORM_LOAD | FORM_LOAD_MANY:
        return "load only: ";
    default:
        return "";
    }
}

void print_options(unsigned forms, bool many_files)
{
    for (const OptionSpec &option : option_table()) {
        if ((option.forms & forms) == 0 || in_many_files_section(option) != many_files) {
            continue;
        }
        for (const OptionHelp &entry : option.help) {
            if (entry.label != nullptr) {
                print_entry(entry.label, only_lead(option), entry.text, OPTION_COLUMN);
            }
        }
    }
}

void print_commands(unsigned forms)
{
    for (unsigned form : HELP_ORDER) {
        for (const CommandSpec &command : command_table()) {
            if (command.form == form && (form & forms) != 0) {
                print_entry(command.help_label, "", command.description, COMMAND_COLUMN);
            }
        }
    }
}

// The many-files section: its options and what holds for all its files.
void print_many_files(unsigned forms)
{
    std::printf("Many files (thumb, load -o):\n");
    print_options(forms, true);
    std::printf(
        "  Other options of vipsthumbnail (--linear, -e, -i, --intent, [Q=N]...)\n"
        "  are refused, saying why.\n"
        "  Outputs that would collide (one NAME from two folders; ignoring case on\n"
        "  Windows) or be one of the inputs are refused before any work (status 2).\n"
        "  Existing outputs are replaced only once the new one is complete. stderr\n"
        "  shows a progress bar when it is a terminal, else one line per file;\n"
        "  -q shows only errors. Each failed file is told and counted, the others\n"
        "  are still made; a summary line ends the run. Exit status: 0 when every\n"
        "  file worked, 1 when any failed, 3 with --strict when the library warned.\n"
        "\n");
}

} // namespace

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
    std::printf("%s\n", usage_of(EVERY_FORM).c_str());
    std::printf(
        "tolvan %s, the reference host of the TOLVAN module. It loads the module with the\n"
        "platform's loader as any host does, lends it allocate, release and print\n"
        "(the module's messages go to stderr), and makes one call.\n"
        "\n"
        "Commands:\n",
        TOLVAN_VERSION_STRING);
    print_commands(EVERY_FORM);
    std::printf("\n");
    print_many_files(EVERY_FORM);
    std::printf(
        "%s"
        "A file named - is standard input (IN) or standard output (OUT), both in\n"
        "binary mode; where the module needs a file name it is given a private\n"
        "temporary file in their place, removed however tolvan ends (also on\n"
        "SIGINT, SIGTERM and SIGHUP). A picture is not written to standard output\n"
        "that is a terminal unless -f is given.\n"
        "An output that is the input itself (the same file by any name) is refused.\n"
        "\n"
        "Options:\n",
        colour_help_text());
    print_options(EVERY_FORM, false);
    std::printf(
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
        candidates.c_str());
}

void print_command_help(unsigned forms)
{
    std::printf("%s\n", usage_of(forms).c_str());
    print_commands(forms);
    std::printf("\n");
    if ((forms & (FORM_THUMB | FORM_LOAD_MANY)) != 0) {
        print_many_files(forms);
    }
    if ((forms & FORM_THUMB) != 0) {
        std::printf("%s", colour_help_text());
    }
    std::printf("Options:\n");
    print_options(forms, false);
    std::printf("\n"
                "tolvan --help tells of the module's places, the standard streams and the\n"
                "exit status; the manual page tolvan(1) tells more.\n");
}

int bad_usage(const std::string &problem)
{
    std::fprintf(stderr, "tolvan: %s\n%sTry 'tolvan --help' for more.\n", printable_text(problem).c_str(),
                 usage_of(EVERY_FORM).c_str());
    return EXIT_BAD_USAGE;
}
