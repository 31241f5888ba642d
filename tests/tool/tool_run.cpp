// Process running for the reference host's suite, through the shell, with
// every argument quoted.
#include "tool_run.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "support/reference.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

std::string in_quotes(const std::string &arg)
{
    return "\"" + arg + "\"";
}

std::string command_line(const std::string &program, const std::vector<std::string> &args)
{
    std::string line = in_quotes(program);
    for (const std::string &arg : args) {
        line += " " + in_quotes(arg);
    }
    return line;
}

int exit_status(int system_result)
{
#ifdef _WIN32
    return system_result;
#else
    return WIFEXITED(system_result) ? WEXITSTATUS(system_result) : 128 + WTERMSIG(system_result);
#endif
}

std::string read_text(const std::string &path)
{
    std::vector<uint8_t> bytes = read_file(path);
    return text_written(std::string(bytes.begin(), bytes.end()));
}

int run_shell(const std::string &line)
{
    return exit_status(run_shell_line(line));
}

} // namespace

std::string tool_path()
{
    const char *chosen = std::getenv("TOLVAN_TOOL");
    return chosen != nullptr && *chosen != '\0' ? chosen : native_path(TOLVAN_TOOL_PATH);
}

ToolRun run_tolvan(const std::vector<std::string> &args)
{
    std::string out = scratch_dir() + "/tolvan.stdout";
    std::string err = scratch_dir() + "/tolvan.stderr";
    std::string line = command_line(tool_path(), args) + " >" + in_quotes(out) + " 2>" + in_quotes(err);
    ToolRun run;
    run.status = run_shell(line);
    run.out = read_text(out);
    run.err = read_text(err);
    return run;
}

void run_reference(const std::string &tool, const std::vector<std::string> &args, const std::string &output)
{
    std::vector<std::string> all = args;
    all.insert(all.end() - 1, {"-outfile", output});  // before the input file
    std::string line = command_line(tool, all);
    ASSERT_EQ(run_shell(line), 0) << line;
}
