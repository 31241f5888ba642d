// Paths and command lines in the form of the platform the suites run on.
#include "support/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#endif

namespace {

bool is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string own_file()
{
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    DWORD got = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return got > 0 && got < sizeof buffer ? std::string(buffer, got) : std::string();
#else
    std::vector<char> buffer(4096);
    ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    return got > 0 && static_cast<size_t>(got) < buffer.size() ? std::string(buffer.data(), static_cast<size_t>(got))
                                                               : std::string();
#endif
}

} // namespace

std::string native_path(const std::string &path)
{
#ifdef _WIN32
    std::string native = path;
    if (native.size() >= 2 && native[0] == '/' && native[1] != '/') {
        std::string own = own_file();
        if (own.size() >= 2 && own[1] == ':') {
            native = own.substr(0, 2) + native;
        }
    }
    for (char &c : native) {
        if (c == '/') c = '\\';
    }
    return native;
#else
    return path;
#endif
}

std::string program_folder()
{
    std::string own = own_file();
    size_t end = own.size();
    while (end > 0 && !is_separator(own[end - 1])) {
        --end;
    }
    return own.substr(0, end);
}

std::string shell_line(const std::string &command)
{
#ifdef _WIN32
    return "\"" + command + "\"";
#elif defined(TOLVAN_PROGRAM_EMULATOR)
    return TOLVAN_PROGRAM_EMULATOR " " + command;
#else
    return command;
#endif
}

std::vector<std::string> program_words(const std::string &program)
{
    std::vector<std::string> words;
#if defined(TOLVAN_PROGRAM_EMULATOR) && !defined(_WIN32)
    // The emulator comes as 'word' 'word' ...: each word quoted, no quote
    // inside one.
    std::string quoted = TOLVAN_PROGRAM_EMULATOR;
    for (size_t open = quoted.find('\''); open != std::string::npos; open = quoted.find('\'', open)) {
        size_t close = quoted.find('\'', open + 1);
        words.push_back(quoted.substr(open + 1, close - open - 1));
        open = close + 1;
    }
#endif
    words.push_back(program);
    return words;
}

int run_shell_line(const std::string &command)
{
    std::string line = shell_line(command);
    int result = std::system(line.c_str());
#ifdef _WIN32
    // Under parallel load 64-bit Wine now and then fails to start cmd
    // itself (std::system gives -1) or cmd fails to start a program that
    // is there (9009, "not recognized"); no program the suites run exits
    // with either, and the same line run again starts.
    for (int again = 0; (result == -1 || result == 9009) && again < 3; ++again) {
        result = std::system(line.c_str());
    }
#endif
    return result;
}

std::string text_written(const std::string &bytes)
{
#ifdef _WIN32
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text += bytes[i];
        }
    }
    return text;
#else
    return bytes;
#endif
}

int exit_code_of(int system_result)
{
#ifdef _WIN32
    return system_result;
#else
    return system_result != -1 && WIFEXITED(system_result) ? WEXITSTATUS(system_result) : -1;
#endif
}
