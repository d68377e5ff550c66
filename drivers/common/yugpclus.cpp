// A fallback run's glyphs as a text reader takes them back: the clusters of the run (a glyph
// that holds its cluster's text and the glyphs after it that hold none), each cluster's
// characters shared out over its glyphs in the order drawn, and the glyphs marked with their
// text: each cluster of several glyphs, widened over its neighbours until its ends stand
// where a reader measures a mark from.
#include "drivers/common/yugpclus.h"

#include <algorithm>

namespace fallback {
namespace {

// The characters of a UTF-8 text the engine made (always well formed), as pieces of it.
void characters(std::string_view text, std::vector<std::string_view>* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = std::min(text.size() - i, size_t{b < 0x80 ? 1u : b < 0xE0 ? 2u : b < 0xF0 ? 3u : 4u});
    out->push_back(text.substr(i, n));
    i += n;
  }
}

// A mark may start at a glyph on the baseline that advances the pen, and end at one that
// advances it.
bool starts_mark(const Glyph& g) { return g.advance != 0 && g.y_offset == 0; }
bool ends_mark(const Glyph& g) { return g.advance != 0; }

}  // namespace

void read_back(const Line& line, const Run& run, Share share, RunText* out) {
  out->text.clear();
  out->glyphs.assign(static_cast<size_t>(std::max(run.glyph_count, 0)), RunText::Piece{});
  out->marked.clear();
  const Glyph* glyphs = line.glyphs.data() + run.first_glyph;
  std::vector<std::string_view>& chars = out->characters;
  std::vector<int32_t>& takers = out->takers;  // the cluster's glyphs that take a piece
  std::vector<RunText::Cluster>& clusters = out->clusters;
  clusters.clear();
  for (int32_t i = 0; i < run.glyph_count;) {
    int32_t count = 1;
    while (i + count < run.glyph_count && glyphs[i + count].text_length == 0) ++count;
    characters(std::string_view(line.text).substr(static_cast<size_t>(glyphs[i].text_start),
                                                   static_cast<size_t>(std::max(glyphs[i].text_length, 0))),
               &chars);
    if (run.right_to_left) std::reverse(chars.begin(), chars.end());
    takers.clear();
    for (int32_t k = i; k < i + count; ++k)
      if (share == Share::every_glyph || glyphs[k].advance != 0) takers.push_back(k);
    if (takers.empty())
      for (int32_t k = i; k < i + count; ++k) takers.push_back(k);
    // Each taker a character, the last one the rest.
    const auto text_start = static_cast<int32_t>(out->text.size());
    size_t next = 0;
    for (size_t t = 0; t < takers.size(); ++t) {
      RunText::Piece& piece = out->glyphs[static_cast<size_t>(takers[t])];
      piece.start = static_cast<int32_t>(out->text.size());
      const size_t end = t + 1 < takers.size() ? std::min(chars.size(), next + 1) : chars.size();
      for (; next < end; ++next) out->text.append(chars[next]);
      piece.length = static_cast<int32_t>(out->text.size()) - piece.start;
    }
    clusters.push_back({i, count, text_start, static_cast<int32_t>(out->text.size())});
    i += count;
  }

  for (size_t c = 0; c < clusters.size(); ++c) {
    if (clusters[c].count < 2) continue;
    size_t first = c, last = c;
    while (first > 0 && !starts_mark(glyphs[clusters[first].first])) --first;
    while (last + 1 < clusters.size() && !ends_mark(glyphs[clusters[last].first + clusters[last].count - 1])) ++last;
    const int32_t start = clusters[first].first;
    const int32_t end = clusters[last].first + clusters[last].count;
    const RunText::Piece text{clusters[first].text_start, clusters[last].text_end - clusters[first].text_start};
    if (!out->marked.empty() && out->marked.back().first + out->marked.back().count > start) {
      // Widened over the mark before it: one mark of both.
      RunText::Marked& before = out->marked.back();
      before.text.length = text.start + text.length - before.text.start;
      before.count = end - before.first;
    } else {
      out->marked.push_back({start, end - start, text});
    }
    c = last;
  }
  std::erase_if(out->marked, [](const RunText::Marked& m) { return m.text.length == 0; });
}

}  // namespace fallback
