// The reference host's command line in one place: the table of options
// (the spellings, the value each takes, the command forms that take it, its
// help lines), the table of command forms, and the parser and checks they
// drive. help.h prints --help from the same tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "batch_commands.h"

// The command forms, as bits: an option names the forms that take it.
enum CommandForm : unsigned {
    FORM_LOAD = 1u,       // load IN.jpg OUT.bmp
    FORM_LOAD_MANY = 2u,  // load -o DIR IN.jpg...
    FORM_SAVE = 4u,       // save IN.bmp OUT.jpg
    FORM_THUMB = 8u,      // thumb IN.jpg...
};
constexpr unsigned EVERY_FORM = FORM_LOAD | FORM_LOAD_MANY | FORM_SAVE | FORM_THUMB;
constexpr unsigned FORM_COUNT = 4;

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
    uint64_t given = 0;  // bit i: the option of row i of the table was given
};

// One entry of an option's help: the left column ("-s, --size S") and the
// text beside it, its lines split by '\n'.
struct OptionHelp {
    const char *label;
    const char *text;
};

struct OptionSpec {
    const char *names[3];  // every spelling taken, null-padded
    const char *value;     // what it takes ("WxH"); null for a flag
    unsigned forms;        // CommandForm bits: the forms that take it
    // What each form that does not take it says, indexed by the form's bit
    // number.
    const char *const *refused;
    OptionHelp help[2];  // none for an option told of in another's help
    // Takes the value (null when missing or for a flag) into arguments:
    // "" when it was taken, else the problem.
    std::string (*take)(const char *value, Arguments *arguments);
};

struct CommandSpec {
    unsigned form;
    const char *name;         // the command word
    const char *usage;        // after "tolvan [OPTIONS] ", its lines split by '\n'
    const char *files;        // the two files it needs; null for any number
    const char *help_label;   // the left column of its entry in the help
    const char *description;  // its help text, its lines split by '\n'
};

// The tables, in the order help shows them: the options of many files
// first, then the rest.
std::span<const OptionSpec> option_table();
std::span<const CommandSpec> command_table();

// The forms the command word names (load: both of its forms), 0 for none.
unsigned forms_of_command(const std::string &name);

// Parses and checks the command line: "" when the arguments make sense
// (or ask for --help or --version), else the problem, worded for the user.
std::string parse_arguments(int argc, char **argv, Arguments *arguments);

// The form the parsed arguments ask for (0 when they name no command).
unsigned form_of(const Arguments &arguments);
