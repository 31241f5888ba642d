// tolvan, the reference host of the TOLVAN module: the command line parsed
// (options.h), help asked for, loading the module, standard streams for
// "-", and handing over to the command asked for.
#include <string>

#include "batch_commands.h"
#include "commands.h"
#include "ending_signals.h"
#include "file_checks.h"
#include "help.h"
#include "host_services.h"
#include "options.h"
#include "report.h"
#include "std_streams.h"
#include "tolvan_host.h"

namespace {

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
    if (form_of(arguments) == FORM_THUMB) {
        request.width = arguments.thumb_width;
        request.height = arguments.thumb_height;
        return run_thumb(module, request);
    }
    request.width = arguments.max_width;
    request.height = arguments.max_height;
    return run_load_batch(module, request);
}

// Refusals that need no module: binary output to a terminal, and an output
// that is the input itself (it would be replaced by what was made of it).
// Returns the exit status, or 0 to go on.
int refused_files(const Arguments &arguments)
{
    const std::string &input = arguments.operands[1];
    const std::string &output = arguments.operands[2];
    // The terminal test comes first and ends with the usage status, while an output that is the
    // input ends with the failure status.
    if (is_standard_stream(output) && !arguments.force && standard_output_is_terminal()) {
        report_error("standard output is a terminal: the picture is not written there (redirect it, or give "
                     "-f to force)");
        return EXIT_BAD_USAGE;
    }
    // Identities are compared rather than names, so redirected streams are covered as well: "save
    // - a.jpg" with standard input coming from a.jpg compares the open stream with the named file.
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
            // This return skips the common clean-up at the end, so the copy of standard input has
            // to be removed here.
            remove_stand_in(&input_stand_in);
            return EXIT_TOOL_FAILURE;
        }
        output_path = output_stand_in.file.name;
    }
    int status;
    if (arguments.operands[0] == "load") {
        // Both the name as typed and the path really used are passed on: messages show the first,
        // so a user who typed "-" does not see the temporary file's name.
        LoadRequest request = {input, output, arguments.max_width, arguments.max_height, input_path, output_path};
        status = run_load(module, request, &report);
    } else {
        SaveRequest request = {input, output, input_path, output_path};
        status = run_save(module, request, &report);
    }
    // The copy is made only after a successful save, so a failed call sends no partial picture to
    // standard output. A failed copy turns the success into a tool failure.
    if (status == 0 && output_stand_in.made && !copy_to_standard_output(output_stand_in, &error)) {
        report_error(error);
        status = EXIT_TOOL_FAILURE;
    }
    remove_stand_in(&input_stand_in);
    remove_stand_in(&output_stand_in);
    if (status == 0) {
        report_success(report);
        // Looked at only after success, so a failing call keeps its own result code. The output
        // has already been delivered by now; --strict changes the exit status and nothing else.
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
        unsigned forms = arguments.operands.empty() ? 0 : forms_of_command(arguments.operands[0]);
        if (forms != 0) {
            print_command_help(forms);
        } else {
            print_help();
        }
        return 0;
    }
    if (arguments.version) {
        return run_version(arguments.has_module ? arguments.module.c_str() : nullptr);
    }
    set_quiet(arguments.quiet);
    handle_ending_signals();
    bool many_files = (form_of(arguments) & (FORM_THUMB | FORM_LOAD_MANY)) != 0;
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
