// The order of right-to-left runs in a cleaned LaTeX text: the text read as units (a
// replacement of the map, a command or brace of other markup, a character), FriBidi's levels
// for each paragraph of units, and the text written again with a group opened where the level
// rises and closed where it falls.
#include "tagsets/ltxbidi.h"

#include <fribidi.h>

#include <algorithm>
#include <vector>

#include "common/utf8.h"

namespace kel::latex {

namespace {

// What markup of no character counts as: a zero width space, which the algorithm passes over
// (boundary neutral).
constexpr uint32_t no_character = 0x200B;
constexpr uint32_t no_break_space = 0xA0;
constexpr uint32_t replacement_character = 0xFFFD;

struct Unit {
  size_t start;
  size_t length;
  uint32_t code;
  bool brace;  // a brace of markup: no run crosses it
};

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The longest replacement the text at i starts with, or null.
const Replacement* replacement_at(std::string_view text, size_t i,
                                  std::span<const Replacement> replacements) {
  const Replacement* found = nullptr;
  for (const Replacement& r : replacements) {
    if (r.text.empty() || (found && r.text.size() <= found->text.size())) continue;
    if (text.substr(i, r.text.size()) == r.text) found = &r;
  }
  return found;
}

std::vector<Unit> units_of(std::string_view text, std::span<const Replacement> replacements) {
  std::vector<Unit> units;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    if (const Replacement* r = replacement_at(text, i, replacements)) {
      units.push_back({i, r->text.size(), r->character, false});
      i += r->text.size();
      continue;
    }
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      // A command word and the blank TeX takes as its end, or a command character.
      size_t end = i + 1;
      if (letter(text[end])) {
        while (end < text.size() && letter(text[end])) ++end;
        if (end < text.size() && text[end] == ' ') ++end;
      } else {
        const Utf8Char next = decode_utf8(bytes + end, text.size() - end);
        end += static_cast<size_t>(next.length);
      }
      units.push_back({i, end - i, no_character, false});
      i = end;
      continue;
    }
    if (c == '{' || c == '}') {
      units.push_back({i, 1, no_character, true});
      ++i;
      continue;
    }
    if (c == '~') {
      units.push_back({i, 1, no_break_space, false});
      ++i;
      continue;
    }
    const Utf8Char u = decode_utf8(bytes + i, text.size() - i);
    const uint32_t code = u.kind == Utf8Char::Kind::character ? u.code : replacement_character;
    units.push_back({i, static_cast<size_t>(u.length), code, false});
    i += static_cast<size_t>(u.length);
  }
  return units;
}

// The levels of one paragraph's units; all 0 if FriBidi cannot give them.
void paragraph_levels(const std::vector<Unit>& units, size_t first, size_t end,
                      std::vector<FriBidiLevel>& levels) {
  const auto n = static_cast<FriBidiStrIndex>(end - first);
  if (n == 0) return;
  std::vector<FriBidiChar> codes(static_cast<size_t>(n));
  for (size_t k = 0; k < codes.size(); ++k) codes[k] = units[first + k].code;
  std::vector<FriBidiCharType> types(codes.size());
  std::vector<FriBidiBracketType> brackets(codes.size());
  fribidi_get_bidi_types(codes.data(), n, types.data());
  fribidi_get_bracket_types(codes.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                          levels.data() + first) == 0) {
    std::fill(levels.begin() + static_cast<std::ptrdiff_t>(first),
              levels.begin() + static_cast<std::ptrdiff_t>(end), 0);
  }
}

}  // namespace

bool has_right_to_left(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    // Right-to-left characters lie at U+0590 and above, whose first byte is D6 or more.
    if (bytes[i] < 0xD6) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(bytes + i, text.size() - i);
    i += static_cast<size_t>(c.length);
    if (c.kind != Utf8Char::Kind::character) continue;
    const FriBidiCharType type = fribidi_get_bidi_type(c.code);
    if (FRIBIDI_IS_RTL(type) || type == FRIBIDI_TYPE_AN) return true;
  }
  return false;
}

bool order_runs(std::string_view text, std::span<const Replacement> replacements,
                std::string& out) {
  const std::vector<Unit> units = units_of(text, replacements);
  std::vector<FriBidiLevel> levels(units.size(), 0);
  size_t first = 0;
  for (size_t k = 0; k <= units.size(); ++k) {
    if (k < units.size() && fribidi_get_bidi_type(units[k].code) != FRIBIDI_TYPE_BS) continue;
    paragraph_levels(units, first, k, levels);
    if (k < units.size()) levels[k] = 0;
    first = k + 1;
  }
  if (std::none_of(levels.begin(), levels.end(), [](FriBidiLevel l) { return l > 0; }))
    return false;

  out.reserve(out.size() + text.size() + text.size() / 4);
  int depth = 0;
  const auto level_to = [&](int level) {
    for (; depth > level; --depth) out += '}';
    while (depth < level) out += ++depth % 2 != 0 ? "\\kelrtl{" : "\\kelltr{";
  };
  for (size_t k = 0; k < units.size(); ++k) {
    const Unit& u = units[k];
    level_to(u.brace ? 0 : levels[k]);
    out.append(text.substr(u.start, u.length));
  }
  level_to(0);
  return true;
}

}  // namespace kel::latex
