// The host formatter. Besides the usual printf conversions it knows:
//   %*s   a length and a pointer: exactly that many bytes (a negative length: up to a NUL)
//   %8b   an 8-character blank-padded name, trailing blanks dropped (%Nb: N characters)
//   %n    a line break
//   %m    a log margin mark: writes nothing here
//   %z, %1z-%4z  a severity class ("ERROR: ", "WARNING: ", "NOTE: ", "FATAL: ")
#pragma once
#include <cstdarg>
#include <string>
#include <vector>

namespace kernel {

// Formats into out (appending). When arguments is given, the text of every converted
// argument is pushed onto it, in order, so that a message's arguments can be recorded.
void format_text(std::string& out, const char* format, va_list args,
                 std::vector<std::string>* arguments = nullptr);
std::string format_text(const char* format, ...);

// The severity text the %z directives stand for: (set 205, number 95-98) of the catalogue.
const char* severity_text(int level);

}  // namespace kernel
