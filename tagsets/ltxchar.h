// LaTeX's visible characters: the UTF-8 characters that a LaTeX document on the base packages
// alone shows with its outline fonts, and the bracketed form, \texttt{[U+03B1]}, that stands
// for every other character, so that a file always compiles and names what it could not show.
// A line may break after each bracketed form (\allowbreak): a run of them, a word of a
// script written without blanks, would otherwise be one word too long for any column.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kel::latex {

// An incomplete UTF-8 sequence at the end of one piece of text, kept for the next.
struct CharacterCarry {
  char bytes[4];
  int32_t length;
};

// Whether the base fonts show the character as it stands (ASCII, and the Latin letters,
// quotes and dashes that the default text encoding builds).
bool base_fonts_show(uint32_t code_point);

// Appends text to out with every character the base fonts do not show in its bracketed form,
// and a byte that begins no UTF-8 character as \texttt{[0xNN]}. Answers the first character
// so replaced (its byte for a stray byte), or 0 when none was.
uint32_t show_characters(std::string_view text, CharacterCarry& carry, std::string& out);

}  // namespace kel::latex
