// Process running for the reference host's suite: the test support's
// command line and runner, with the tool's output kept.
#include "tool_run.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "support/reference.h"

namespace {

// Builds one shell line per run, sends the streams to files, takes the exit status and reads the
// files back as text. The stream files have fixed names, so a later run in the same scratch folder
// replaces them; each result is therefore read into its ToolRun before returning.
std::string read_text(const std::string &path)
{
    std::vector<uint8_t> bytes = read_file(path);
    return text_written(std::string(bytes.begin(), bytes.end()));
}

} // namespace

std::string tool_path()
{
    const char *chosen = std::getenv("TOLVAN_TOOL");
    // A variable that is set but empty counts as unset.
    return chosen != nullptr && *chosen != '\0' ? chosen : native_path(TOLVAN_TOOL_PATH);
}

ToolRun run_tolvan(const std::vector<std::string> &args, const std::string &before)
{
    std::string out = scratch_dir() + "/tolvan.stdout";
    std::string err = scratch_dir() + "/tolvan.stderr";
    std::string line = before + target_command_line(tool_path(), args) + " >\"" + out + "\" 2>\"" + err + "\"";
    ToolRun run;
    run.status = run_command_as_written(line);
    run.out = read_text(out);
    run.err = read_text(err);
    return run;
}

ToolRun run_tolvan_piped(const std::vector<std::string> &args, const std::string &input, const std::string &output)
{
    std::string err = scratch_dir() + "/tolvan.stderr";
    std::string line = command_line(tool_path(), args) + " <\"" + input + "\" >\"" + output + "\" 2>\"" + err + "\"";
    ToolRun run;
    run.status = run_command(line);
    run.err = read_text(err);
    return run;
}

void run_reference(const std::string &tool, const std::vector<std::string> &args, const std::string &output)
{
    std::vector<std::string> all = args;
    // args must end with the input file: "-bmp in.jpg" becomes "-bmp -outfile OUT in.jpg".
    all.insert(all.end() - 1, {"-outfile", output});  // before the input file
    std::string line = command_line(tool, all);
    // A failed assertion leaves only this function; the calling test carries on.
    ASSERT_EQ(run_command(line), 0) << line;
}
