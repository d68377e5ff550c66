// Right-to-left text in a LaTeX document. A cleaned text (a cell's, a title's, a listing
// line's) is ordered as the Unicode bidirectional algorithm orders it: FriBidi's embedding
// levels, each line a paragraph whose direction its first strong character gives, as the
// printed destinations have it. Every run of a higher level is wrapped in \kelrtl{...} (an odd
// level) or \kelltr{...} (an even one), nested as the levels nest, so that the engines reverse
// just the runs the algorithm reverses (lualatex through \textdir, xelatex through \beginR and
// \beginL) and need no bidi algorithm of their own; pdflatex sets the text as it stands.
// Markup in the cleaned text counts as the character it replaces (the tagset map's
// replacements) or, a command or brace of other markup, as no character; a run never crosses
// such a brace, so the groups stay balanced.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kel::latex {

// A replacement text of the tagset's map, and the character it stands for.
struct Replacement {
  std::string_view text;
  uint32_t character;
};

// Whether the text holds a character that raises a run above the paragraph's level: a letter
// of a right-to-left script, an Arabic digit, or a right-to-left mark or embedding.
bool has_right_to_left(std::string_view text);

// Appends the text to out with its runs wrapped. Answers false, appending nothing, when every
// character of the text is left to right at level 0.
bool order_runs(std::string_view text, std::span<const Replacement> replacements,
                std::string& out);

}  // namespace kel::latex
