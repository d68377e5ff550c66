// What a text reader takes back from a fallback run's glyphs. A reader without other hints
// gives each glyph the text its font maps it to (a PDF ToUnicode entry, a PostScript glyph
// name) and reads the glyphs in the order drawn; a glyph mapped to nothing reads as a gap or a
// replacement character. So the glyphs of a cluster (a letter with its marks, a conjunct, a
// vowel sign drawn before its consonant) stand for pieces of the cluster's text, the pieces in
// the order drawn making up its characters. Clusters of several glyphs are also marked with
// their text (PDF's ActualText), which the readers that take such a mark read instead.
//
// A right-to-left run stands in visual order, and a reader turns its characters round: its
// texts are given turned round too, so that the reader's turn brings back the text's order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/common/yugpface.h"

namespace fallback {

struct RunText {
  // The glyphs' texts one after another, in the order drawn (UTF-8).
  std::string text;
  struct Piece {
    int32_t start = 0;  // in text
    int32_t length = 0;
  };
  std::vector<Piece> glyphs;  // by glyph of the run
  // Glyphs marked with their text: the run's glyphs [first, first + count) and the text of
  // their clusters. A reader places the marked text from the first glyph's origin to the end
  // of the last glyph's advance, on the first glyph's baseline; so a mark holds a cluster of
  // several glyphs and, where that cluster starts with a glyph raised, lowered or without an
  // advance, or ends with a glyph without an advance, the clusters beside it too.
  struct Marked {
    int32_t first = 0;
    int32_t count = 0;
    Piece text;
  };
  std::vector<Marked> marked;  // in the order drawn

  // Working storage of read_back, kept with the text for the next run.
  struct Cluster {
    int32_t first;  // of the run's glyphs
    int32_t count;
    int32_t text_start;
    int32_t text_end;
  };
  std::vector<Cluster> clusters;
  std::vector<std::string_view> characters;
  std::vector<int32_t> takers;

  std::string_view of(Piece p) const {
    return std::string_view(text).substr(static_cast<size_t>(p.start), static_cast<size_t>(p.length));
  }
  std::string_view of_glyph(int32_t i) const { return of(glyphs[static_cast<size_t>(i)]); }
};

// Which glyphs of a cluster take a piece of its text.
enum class Share {
  // Every glyph: a reader that maps a glyph to nothing reads a replacement character there.
  every_glyph,
  // The glyphs that advance the pen (all of them when none does). A glyph without an advance
  // of its own (a mark set over its letter) starts about where the glyph after it starts, and
  // a reader that sees two characters start together takes them for one drawn twice and cuts
  // the word there; the driver draws such a glyph as no text (its outline).
  advancing_glyphs,
};

// The texts of a fallback run's glyphs. A cluster gives the glyphs that take a piece a
// character each, in the order drawn, and the last of them the rest; a glyph after the
// characters run out, and one that takes no piece, stands for no text.
void read_back(const Line& line, const Run& run, Share share, RunText* out);

}  // namespace fallback
