// File names and other text the user gave, made safe to print on a line of
// a report: a name holding a newline must not start a line of its own.
#pragma once

#include <string>

// text with each control character (below 0x20, and 0x7F) written as an
// escape: \n, \r, \t, or \xHH. Other bytes, backslashes among them (the
// separator on Windows), are kept as they are.
std::string printable_text(const std::string &text);
