// LaTeX's visible characters: the UTF-8 characters that a LaTeX document on the base packages
// alone shows with its outline fonts, written as they stand; the characters that LaTeX's
// standard text and math commands print, written as \kels{00B1}{\textpm}{<the character>},
// which pdflatex sets through the command and lualatex and xelatex as the character; and the
// form the preamble takes every other character in: \kelu{0E01}{<the character>}, which
// pdflatex shows as \texttt{[U+0E01]} and lualatex and xelatex draw from a face that has it;
// \kelw for an ideograph, kana or hangul, after which a line may break (a script written
// without blanks would otherwise be one word too long for any column). Control characters,
// and bytes that begin no UTF-8 character, stop or vanish in every engine: they take the
// bracketed form themselves. The order of right-to-left text is set when a text is cleaned
// (ltxbidi.h), before it comes here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kel::latex {

// What one piece of text leaves for the next: an incomplete UTF-8 sequence at its end.
struct CharacterCarry {
  char bytes[4];
  int32_t length;
};

// Whether the base fonts show the character as it stands (ASCII, and the Latin letters,
// quotes and dashes that the default text encoding builds).
bool base_fonts_show(uint32_t code_point);

// The LaTeX text that pdflatex prints the character with (a text command of the T1 or TS1
// encoding, or a math symbol), or an empty view when LaTeX has none.
std::string_view latex_command(uint32_t code_point);

// Appends text to out with every character the base fonts do not show in its \kels, \kelu or
// \kelw form (a control character as \texttt{[U+0001]}), and a byte that begins no UTF-8
// character as \texttt{[0xNN]}. Answers the first character that pdflatex prints as its code
// (its byte for a stray byte), or 0 when none was.
uint32_t show_characters(std::string_view text, CharacterCarry& carry, std::string& out);

}  // namespace kel::latex
