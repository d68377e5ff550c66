// LaTeX's visible characters: the UTF-8 characters that a LaTeX document on the base packages
// alone shows with its outline fonts, written as they stand, and the form the preamble takes
// every other character in: \kelu{03B1}{<the character>}, which pdflatex shows as
// \texttt{[U+03B1]} and lualatex and xelatex draw from a face that has it; \kelw for an
// ideograph, kana or hangul, after which a line may break (a script written without blanks
// would otherwise be one word too long for any column); and a run of right-to-left letters,
// with the blanks and marks between them, inside \kelrtl{...}, so that it is set right to left
// as one piece and its letters join. Control characters, and bytes that begin no UTF-8
// character, stop or vanish in every engine: they take the bracketed form themselves.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kel::latex {

// What one piece of text leaves for the next: an incomplete UTF-8 sequence at its end, and
// whether it ends inside a right-to-left run (with the blanks after the run's last letter, which
// stay in the run only if another right-to-left letter follows them).
struct CharacterCarry {
  char bytes[4];
  int32_t length;
  int32_t blanks;
  bool right_to_left;
};

// Whether the base fonts show the character as it stands (ASCII, and the Latin letters,
// quotes and dashes that the default text encoding builds).
bool base_fonts_show(uint32_t code_point);

// Appends text to out with every character the base fonts do not show in its \kelu, \kelw or
// \kelrtl form (a control character as \texttt{[U+0001]}), and a byte that begins no UTF-8
// character as \texttt{[0xNN]}. Answers the first character not written as it stands (its byte
// for a stray byte), or 0 when none was.
uint32_t show_characters(std::string_view text, CharacterCarry& carry, std::string& out);

}  // namespace kel::latex
