// What tolvan prints about its own use: the usage lines of a bad command
// line, the whole of --help, and each command's own help (tolvan CMD
// --help), all from the tables of options.h.
#pragma once

#include <string>

// The program's help on standard output.
void print_help();
// The help of the command word's forms alone: their usage, what they do
// and exactly the options they take.
void print_command_help(unsigned forms);
// "tolvan: " and the problem, then the usage, on stderr; returns the exit
// status of bad usage.
int bad_usage(const std::string &problem);
