// What differs between the platforms the suites run on: paths, command
// lines and text streams. The build hands the test programs absolute paths
// in the build machine's form; under Wine the build machine's root is a
// Windows drive, and these helpers spell the paths the way a Windows
// program does.
#pragma once

#include <string>
#include <vector>

// path in the platform's own form. On Windows a path from the build
// machine's root ("/work/x") is put on the drive this program runs from
// ("Z:\work\x") and every '/' becomes '\'; elsewhere path is unchanged.
std::string native_path(const std::string &path);

// The folder this program's own file is in, with a trailing separator.
std::string program_folder();

// A command line as std::system must be given it for the platform's shell
// to run it as written: Windows' cmd /c drops the first and last quote of
// a line that starts with one, so the line gets an extra pair. A Linux
// cross build run under an emulator puts the emulator in front, as the
// line's program is built for the target too.
std::string shell_line(const std::string &command);

// The words that start program directly (posix_spawn, not a shell): the
// emulator's words first for a Linux cross build run under one, since the
// emulator does not follow exec either; then program.
std::vector<std::string> program_words(const std::string &program);

// Runs a command line through the platform's shell (shell_line) and
// returns what std::system returned.
int run_shell_line(const std::string &command);

// What a program wrote to a text stream (its stdout or stderr), from the
// bytes that reached the file. On Windows the C runtime writes each '\n' of
// a text stream as "\r\n"; that pair is read back as the '\n' written, so
// a '\r' the program wrote itself still shows.
std::string text_written(const std::string &bytes);

// The exit code of a program run by std::system, from what std::system
// returned; -1 when the program did not end with an exit code.
int exit_code_of(int system_result);
