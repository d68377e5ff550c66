// RTF tables through the document's table events, without an agent: a cell spanning three
// rows and its continuation cells, head rows, side-by-side section columns (cut to those that
// fit with their gaps) and a table that shows no column, a cell of no width, a "T" caption as a
// table of one cell, text written into an open cell, and body rows held in their compact form
// written byte for byte as their objects were.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "kel_source_dir.h"
#include "common/classarg.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "kernel/core/memory.h"
#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

constexpr int32_t table_start = 823, table_end = 825, head_start = 829, head_end = 830,
                  row_start = 835, row_end = 837, format_cell = 839, cell_start = 846,
                  cell_end = 847, caption_start = 1627, format_text = 838;

class RtfTable : public RtfTest {
 protected:
  Object* started() {
    Object* d = document();
    EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    return d;
  }
  Status cell(Object* d, std::string_view text, ItemList more = {}) {
    ItemList items{kel::string_item(153, text)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    return send(d, format_cell, std::move(items));
  }
  // The table being built, to set what a style would give it.
  kel::gendoc::TableFields* current_table(Object* d) {
    auto* t = generic(d).current_table;
    return t ? kel::chain_part<kel::gendoc::TableFields>(t, "GENDOC", "TABLE") : nullptr;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // The text of row n (from 0) of the file: from its \trowd to its {\row}.
  static std::string row(const std::string& text, int n) {
    size_t at = text.find("\\trowd");
    for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find("\\trowd", at + 1);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find("{\\row}", at) - at);
  }
};

TEST_F(RtfTable, ACellSpanningThreeRowsContinuesInTheRowsBelow) {
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, row_start), 0);
  ASSERT_EQ(cell(d, "tall", {kel::int_item(843, 3)}), 0) << k.log().all_text();
  ASSERT_EQ(cell(d, "r1"), 0);
  ASSERT_EQ(send(d, row_end), 0);
  for (const char* text : {"r2", "r3"}) {
    ASSERT_EQ(send(d, row_start), 0);
    ASSERT_EQ(cell(d, text), 0);
    ASSERT_EQ(send(d, row_end), 0);
  }
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  const std::string first = row(file, 0), second = row(file, 1), third = row(file, 2);
  EXPECT_EQ(count(first, "\\clvmgf"), 1u) << first;
  EXPECT_EQ(count(first, "\\clvmrg"), 0u);
  for (const std::string& below : {second, third}) {
    EXPECT_EQ(count(below, "\\clvmrg"), 1u) << below;
    EXPECT_EQ(count(below, "\\cellx"), 2u) << below;
    // The continuation comes first, before the row's own cell, and is empty.
    EXPECT_LT(below.find("{\\cell}"), below.find("\\cell}", below.find("{\\cell}") + 6)) << below;
  }
  // The merged cell's boundary is the same in every row.
  const auto boundary = [](const std::string& r) {
    const size_t at = r.find("\\cellx") + 6;
    return r.substr(at, r.find_first_not_of("0123456789", at) - at);
  };
  EXPECT_EQ(boundary(first), boundary(second));
  EXPECT_EQ(boundary(first), boundary(third));
  EXPECT_EQ(count(file, "{\\row}"), 3u);
}

TEST_F(RtfTable, HeadRowsRepeatAndKeepTheirParagraphsWithTheNext) {
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0);
  ASSERT_EQ(send(d, head_start), 0);
  ASSERT_EQ(send(d, row_start), 0);
  ASSERT_EQ(cell(d, "Heading"), 0);
  ASSERT_EQ(send(d, row_end), 0);
  ASSERT_EQ(send(d, head_end), 0);
  ASSERT_EQ(send(d, row_start), 0);
  ASSERT_EQ(cell(d, "Body"), 0);
  ASSERT_EQ(send(d, row_end), 0);
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  EXPECT_NE(row(file, 0).find("\\trhdr"), std::string::npos);
  EXPECT_NE(row(file, 0).find("\\intbl\\keepn"), std::string::npos) << row(file, 0);
  EXPECT_EQ(row(file, 1).find("\\trhdr"), std::string::npos);
  EXPECT_EQ(row(file, 1).find("\\keepn"), std::string::npos) << row(file, 1);
  // One panel, one section column: the rows and then \pard, no section words.
  EXPECT_NE(file.find("{\\row}\n\\pard"), std::string::npos);
  EXPECT_EQ(file.find("\\cols"), std::string::npos);
}

TEST_F(RtfTable, SideBySideBlocksBecomeSectionColumns) {
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0);
  ASSERT_EQ(send(d, row_start), 0);
  ASSERT_EQ(cell(d, "x"), 0);
  ASSERT_EQ(send(d, row_end), 0);
  kel::gendoc::TableFields* t = current_table(d);
  ASSERT_NE(t, nullptr);
  t->columns.block_count = 4;
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  const size_t open = file.find("\\sect\\sbknone\\cols4");
  ASSERT_NE(open, std::string::npos) << file;
  EXPECT_LT(open, file.find("\\trowd"));
  EXPECT_NE(file.find("\\pard\\sect\\sbknone\\cols1"), std::string::npos);
}

// The section columns asked for are cut to those that fit the printable width side by side
// with 720-twip gaps between them. The printable width is set from the table's own width W.
TEST_F(RtfTable, SectionColumnsAreCutToThoseThatFitWithTheirGaps) {
  struct Case {
    const char* what;
    int32_t asked;
    int32_t widths;  // the printable width is widths * W + extra
    int32_t extra;
    int32_t made;    // 1: no section words at all
  };
  const Case cases[] = {
      {"four fit by width alone, three with the gaps", 4, 4, 100, 3},
      {"four fit with their gaps", 4, 4, 3 * 720, 4},
      {"two fit with the gap to the twip", 4, 2, 720, 2},
      {"one twip short of two with the gap", 4, 2, 719, 1},
      {"fewer asked than fit", 2, 10, 0, 2},
  };
  // One row of one short cell; answers the table, whose section columns are set to `asked`.
  const auto one_cell_table = [&](Object* d, int32_t asked) -> kel::gendoc::TableFields* {
    EXPECT_EQ(send(d, table_start), 0);
    EXPECT_EQ(send(d, row_start), 0);
    EXPECT_EQ(cell(d, "a chosen cell text"), 0);
    EXPECT_EQ(send(d, row_end), 0);
    kel::gendoc::TableFields* t = current_table(d);
    if (t) t->columns.block_count = asked;
    return t;
  };
  // A table's width as written: its cell's right edge less its left offset.
  const auto written_width = [](const std::string& file) {
    const size_t left = file.find("\\trleft"), edge = file.find("\\cellx");
    if (edge == std::string::npos) return -1;
    return std::stoi(file.substr(edge + 6)) -
           (left == std::string::npos ? 0 : std::stoi(file.substr(left + 7)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table's width W, from the same table on the page as it comes.
    int32_t width = 0;
    {
      Object* d = started();
      ASSERT_NE(one_cell_table(d, c.asked), nullptr);
      ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
      width = written_width(finish(d));
    }
    // Wide enough that three columns with their gaps take less than four without them.
    ASSERT_GT(width, 1340);
    Object* d = started();
    kel::gendoc::TableFields* t = one_cell_table(d, c.asked);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->print_context, nullptr);
    auto* pc = t->print_context;
    pc->page_width = c.widths * width + c.extra + pc->left_margin + pc->right_margin +
                     pc->page_side_style_offsets[0] + pc->page_side_style_offsets[1];
    ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
    const std::string file = finish(d);
    ASSERT_EQ(written_width(file), width) << file;
    if (c.made == 1) {
      EXPECT_EQ(file.find("\\cols"), std::string::npos) << file;
      EXPECT_NE(file.find("{\\row}\n\\pard"), std::string::npos) << file;
      continue;
    }
    const std::string open = "\\sect\\sbknone\\cols" + std::to_string(c.made);
    const size_t at = file.find(open);
    ASSERT_NE(at, std::string::npos) << file;
    EXPECT_EQ(count(file, "\\cols"), 2u) << file;
    EXPECT_LT(at, file.find("\\trowd"));
    EXPECT_GT(file.find("\\pard\\sect\\sbknone\\cols1"), file.rfind("{\\row}")) << file;
  }
}

TEST_F(RtfTable, ATableThatShowsNoColumnKeepsOneSectionColumn) {
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0);
  kel::gendoc::TableFields* t = current_table(d);
  ASSERT_NE(t, nullptr);
  t->columns.block_count = 3;
  // Its width is 0: the section columns are not worked out by dividing by it.
  EXPECT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  EXPECT_EQ(file.find("\\cols"), std::string::npos);
}

TEST_F(RtfTable, ATCaptionIsATableOfOneCell) {
  Object* d = started();
  ASSERT_EQ(send(d, caption_start, {kel::char_item(1628, 'T'), kel::string_item(153, "Caption text")}),
            0)
      << k.log().all_text();
  const std::string file = finish(d);
  EXPECT_EQ(count(file, "\\trowd"), 1u) << file;
  EXPECT_EQ(count(file, "\\cellx"), 1u);
  EXPECT_NE(file.find("Caption text\\cell}"), std::string::npos);
}

TEST_F(RtfTable, TextOfAnOpenCellIsWrittenInIt) {
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0);
  ASSERT_EQ(send(d, row_start), 0);
  ASSERT_EQ(send(d, cell_start), 0);
  ASSERT_EQ(send(d, format_text, {kel::string_item(0, "inside {it}")}), 0) << k.log().all_text();
  ASSERT_EQ(send(d, cell_end), 0);
  ASSERT_EQ(send(d, row_end), 0);
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  const std::string cells = row(file, 0);
  EXPECT_NE(cells.find("inside \\{it\\}"), std::string::npos) << file;
}

TEST_F(RtfTable, WrappedPanelsPutEachRowsPanelsUnderOneAnother) {
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0);
  for (const char* name : {"first", "second"}) {
    ASSERT_EQ(send(d, row_start), 0);
    for (int c = 0; c < 24; ++c)
      ASSERT_EQ(cell(d, std::string(name) + " row, a cell wide enough " + std::to_string(c)), 0);
    ASSERT_EQ(send(d, row_end), 0);
  }
  kel::gendoc::TableFields* t = current_table(d);
  ASSERT_NE(t, nullptr);
  t->columns.table_flags |= 0x80;
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  // The table is cut into panels; the second row's panels follow a blank paragraph.
  const size_t gap = file.find("\\pard\\par\n");
  ASSERT_NE(gap, std::string::npos) << file;
  const size_t panels = count(file.substr(0, gap), "\\trowd");
  EXPECT_GT(panels, 1u) << file;
  // Row by row: every panel of the first row, a blank paragraph, every panel of the second.
  const size_t first_last = file.find("first row, a cell wide enough 23");
  const size_t second_first = file.find("second row, a cell wide enough 0");
  ASSERT_NE(first_last, std::string::npos);
  ASSERT_NE(second_first, std::string::npos);
  EXPECT_LT(first_last, second_first);
  EXPECT_EQ(count(file, "\\pard\\par\n"), 1u) << file;
  EXPECT_EQ(count(file, "\\trowd"), 2 * panels);
}

TEST_F(RtfTable, InWrappedPanelsABottomJustifiedStubShowsItsTextInTheLastPanelOnly) {
  Object* d = started();
  ASSERT_EQ(send(d, table_start, {kel::int_item(1612, 1)}), 0);
  ASSERT_EQ(send(d, row_start), 0);
  ASSERT_EQ(cell(d, "Stub text", {kel::char_item(1005, 'B')}), 0);
  for (int c = 0; c < 24; ++c) ASSERT_EQ(cell(d, "a cell wide enough " + std::to_string(c)), 0);
  ASSERT_EQ(send(d, row_end), 0);
  kel::gendoc::TableFields* t = current_table(d);
  ASSERT_NE(t, nullptr);
  t->columns.table_flags |= 0x80;
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  const size_t panels = count(file, "\\trowd");
  ASSERT_GT(panels, 1u) << file;
  // The stub stands in every panel, its text in the last one.
  EXPECT_EQ(count(file, "Stub text"), 1u) << file;
  EXPECT_GT(file.find("Stub text"), file.rfind("\\trowd"));
}

// A row cut into panels (a stub column and cells too wide for one page): each panel's row
// writes the stub and then its own cells, in order, each cell in one panel only, with as many
// definitions as paragraphs; the row of the last panel ends with the last cell.
TEST_F(RtfTable, EachPanelWritesTheStubAndOnlyItsOwnCells) {
  constexpr int columns = 30;
  Object* d = started();
  ASSERT_EQ(send(d, table_start, {kel::int_item(1612, 1)}), 0);
  for (const char* name : {"r1", "r2"}) {
    ASSERT_EQ(send(d, row_start), 0);
    ASSERT_EQ(cell(d, std::string("stub ") + name), 0);
    for (int c = 0; c < columns; ++c)
      ASSERT_EQ(cell(d, std::string(name) + " cell number " + std::to_string(c) + ";"), 0);
    ASSERT_EQ(send(d, row_end), 0);
  }
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  const size_t rows = count(file, "\\trowd");
  ASSERT_GE(rows, 6u) << file;  // two rows, three panels at least
  for (const char* name : {"r1", "r2"}) {
    SCOPED_TRACE(name);
    int next = 0;  // the first cell the next panel of this row must show
    for (size_t n = 0; n < rows; ++n) {
      const std::string r = row(file, static_cast<int>(n));
      if (r.find(std::string("stub ") + name) == std::string::npos) continue;
      EXPECT_EQ(count(r, "\\cellx"), count(r, "\\cell}")) << r;
      int shown = 0;
      for (int c = 0; c < columns; ++c) {
        const bool here = r.find(std::string(name) + " cell number " + std::to_string(c) + ";") !=
                          std::string::npos;
        if (!here) continue;
        EXPECT_EQ(c, next + shown) << r;
        ++shown;
      }
      EXPECT_GT(shown, 0) << r;
      EXPECT_EQ(count(r, "\\cell}"), static_cast<size_t>(shown) + 1) << r;
      next += shown;
    }
    EXPECT_EQ(next, columns);
    for (int c = 0; c < columns; ++c)
      EXPECT_EQ(count(file, std::string(name) + " cell number " + std::to_string(c) + ";"), 1u);
  }
}

// An empty cell in the first column measures nothing: it writes neither a definition nor a
// paragraph, while the row and the cells after it are written as usual.
TEST_F(RtfTable, ACellOfNoWidthWritesNothingOfItsOwn) {
  struct Case {
    const char* what;
    std::vector<std::string> cells;
    size_t definitions;
    std::string content;  // the row's paragraphs, from the first to the last "\cell}"
  };
  const Case cases[] = {
      {"alone", {""}, 0, ""},
      {"before a cell with text", {"", "b"}, 1, "{b\\cell}"},
      {"between two cells", {"", "a", "", "c"}, 3, "{a\\cell}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Object* d = started();
    ASSERT_EQ(send(d, table_start), 0);
    ASSERT_EQ(send(d, row_start), 0);
    for (const std::string& text : c.cells) ASSERT_EQ(cell(d, text), 0);
    ASSERT_EQ(send(d, row_end), 0);
    ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
    const std::string file = finish(d);
    const std::string r = row(file, 0);
    ASSERT_FALSE(r.empty()) << file;
    EXPECT_EQ(count(file, "{\\row}"), 1u) << file;
    EXPECT_EQ(count(r, "\\cellx"), c.definitions) << r;
    EXPECT_EQ(count(r, "\\cell}"), c.definitions) << r;
    if (!c.content.empty()) {
      EXPECT_NE(r.find(c.content), std::string::npos) << r;
    }
  }
}

// A held row's cell definition and paragraph start are taken from the last held cell of its
// column while nothing they are made of changed, and a held row's definition line and cell
// definitions from the held row before it: a column whose cells change their justifications
// from row to row, or from one run of rows to the next, writes each row's own.
class HeldJustifications : public RtfTable {
 protected:
  struct Case {
    const char* what;
    ItemList items;  // the first cell's own
    char letter;     // of its definition's \clvertal
    bool right;      // its paragraph start has \qr
  };
  const Case cases[4] = {
      {"as the style has it", {}, 'c', false},
      {"right", {kel::char_item(273, 'R')}, 'c', true},
      {"at the bottom", {kel::char_item(1005, 'B')}, 'b', false},
      {"at the top", {kel::char_item(1005, 'T')}, 't', false},
  };

  // Writes a table whose row r has the case sequence[r] in its first cell, and checks each
  // row's definitions and paragraph starts.
  void check(const std::vector<int>& sequence) {
    const int rows = static_cast<int>(sequence.size());
    Object* d = started();
    ASSERT_EQ(send(d, table_start), 0);
    for (int r = 0; r < rows; ++r) {
      ASSERT_EQ(send(d, row_start), 0);
      ASSERT_EQ(cell(d, "first " + std::to_string(r), cases[sequence[static_cast<size_t>(r)]].items), 0)
          << k.log().all_text();
      ASSERT_EQ(cell(d, "second " + std::to_string(r)), 0);
      ASSERT_EQ(send(d, row_end), 0);
    }
    kel::gendoc::TableFields* t = current_table(d);
    ASSERT_NE(t, nullptr);
    EXPECT_LT(t->rows[kel::row_set::body].count, rows) << "some rows are held";
    ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
    const std::string file = finish(d);
    for (int r = 0; r < rows; ++r) {
      const Case& c = cases[sequence[static_cast<size_t>(r)]];
      SCOPED_TRACE(std::string("row ") + std::to_string(r) + ", " + c.what);
      const std::string text = row(file, r);
      ASSERT_NE(text.find("first " + std::to_string(r)), std::string::npos) << text;
      // The two definitions, then the two paragraph starts.
      const size_t first_definition = text.find("\\clvertal");
      const size_t second_definition = text.find("\\clvertal", first_definition + 1);
      const size_t first_start = text.find("\\pard");
      const size_t second_start = text.find("\\pard", first_start + 1);
      ASSERT_NE(second_definition, std::string::npos) << text;
      ASSERT_NE(second_start, std::string::npos) << text;
      EXPECT_EQ(text[first_definition + 9], c.letter) << text;
      EXPECT_EQ(text[second_definition + 9], 'c') << text;
      const std::string start = text.substr(first_start, text.find('{', first_start) - first_start);
      const std::string second = text.substr(second_start, text.find('{', second_start) - second_start);
      EXPECT_EQ(start.find("\\qr") != std::string::npos, c.right) << start;
      EXPECT_EQ(second.find("\\qr"), std::string::npos) << second;
    }
  }
};

TEST_F(HeldJustifications, ChangingFromRowToRow) {
  std::vector<int> sequence;
  for (int r = 0; r < 16; ++r) sequence.push_back(r % 4);
  check(sequence);
}

TEST_F(HeldJustifications, ChangingFromOneRunOfRowsToTheNext) {
  check({0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 3, 3, 1, 1, 1, 2, 2, 3, 0, 0, 0, 2, 3, 3});
}

// A cell's text as the text writer has it, whether it needs escaping or not, in rows held in
// their compact form and in rows kept as objects alike; the blanks around it do not reach it.
TEST_F(RtfTable, ACellsTextIsWrittenEscapedAndWithoutTheBlanksAroundIt) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"plain 12.5", "plain 12.5"},
      {"  leading blanks", "leading blanks"},
      {"trailing blanks  ", "trailing blanks"},
      {"a{b}", "a\\{b\\}"},
      {"back\\slash", "back\\\\slash"},
      {"say \"so\"", "say \"so\""},
      {"\x01 sign", "\\'a9 sign"},
  };
  constexpr int rounds = 3;
  constexpr int count_of_cases = static_cast<int>(std::size(cases));
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0);
  for (int r = 0; r < rounds * count_of_cases; ++r) {
    ASSERT_EQ(send(d, row_start), 0);
    ASSERT_EQ(cell(d, cases[r % count_of_cases].text), 0) << k.log().all_text();
    ASSERT_EQ(send(d, row_end), 0);
  }
  kel::gendoc::TableFields* t = current_table(d);
  ASSERT_NE(t, nullptr);
  EXPECT_LT(t->rows[kel::row_set::body].count, rounds * count_of_cases) << "some rows are held";
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  for (int r = 0; r < rounds * count_of_cases; ++r) {
    const Case& c = cases[r % count_of_cases];
    SCOPED_TRACE(std::string("row ") + std::to_string(r) + ": " + c.text);
    const std::string text = row(file, r);
    const size_t start = text.find('{', text.find("\\pard"));
    const size_t end = text.find("\\cell}", start);
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_EQ(text.substr(start + 1, end - start - 1), c.written) << text;
  }
}

// The pinned file was written when every row stayed an object until the table's end.
// A long table is written through a wider buffer, which fills and goes to the body many times
// over: what came before it (still in the buffer), every row and what follows come out whole
// and in order.
TEST_F(RtfTable, ALongTablesBodyComesOutWholeAndInOrder) {
  Object* d = started();
  ASSERT_EQ(paragraph(d, "Before the table."), 0);
  ASSERT_EQ(send(d, table_start), 0) << k.log().all_text();
  std::vector<std::string> texts;
  for (int r = 0; r < 3000; ++r) {
    ASSERT_EQ(send(d, row_start), 0);
    for (const std::string& text : {"name " + std::to_string(r), std::to_string(r) + " kg"}) {
      ASSERT_EQ(cell(d, text), 0);
      texts.push_back(text);
    }
    ASSERT_EQ(send(d, row_end), 0);
  }
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  ASSERT_EQ(paragraph(d, "After the table."), 0);
  const std::string file = finish(d);
  size_t at = file.find("Before the table.");
  ASSERT_NE(at, std::string::npos);
  for (const std::string& text : texts) {
    const size_t found = file.find("{" + text + "\\cell}", at);
    ASSERT_NE(found, std::string::npos) << text << " after offset " << at;
    at = found;
  }
  EXPECT_NE(file.find("After the table.", at), std::string::npos);
  EXPECT_EQ(count(file, "{\\row}"), 3000u);
}

TEST_F(RtfTable, BodyRowsHeldInTheirCompactFormAreWrittenAsTheirObjectsWere) {
  int32_t objects = -1;
  const std::string file = held_rows_document([&](Object* d) {
    if (kel::gendoc::TableFields* t = current_table(d)) objects = t->rows[kel::row_set::body].count;
  });
  EXPECT_EQ(file, testing_support::read_file(std::string(KEL_SOURCE_DIR) +
                                             "/tests/rtf/data/held_rows.rtf"));
  // Held: the body rows 0, 1 (a link), 3 (two columns), 4 (a style switch), 5 and 6. Objects:
  // row 2 (a protected blank), the last two when row 9 ended, and from row 9 (spanning two
  // rows) on, as the rows after a row span are counted at the end.
  EXPECT_EQ(objects, 6);
  EXPECT_EQ(count(file, "{\\row}"), 13u);
}

// A long table's cells, let go as their rows are held, are kept by the table and started again
// for later rows: a kept cell's pool holds nothing (its link's text freed with the rest), and each
// row writes its own link only, in the cell that had it, whichever kept cell that row started.
TEST_F(RtfTable, CellsKeptForLaterRowsWriteOnlyTheirOwnRowsLinks) {
  constexpr int32_t href = 810;
  constexpr int rows = 24;
  const auto linked = [](int r) { return r % 5 == 1; };
  Object* d = started();
  ASSERT_EQ(send(d, table_start), 0) << k.log().all_text();
  for (int r = 0; r < rows; ++r) {
    const std::string n = std::to_string(r);
    ASSERT_EQ(send(d, row_start), 0);
    if (linked(r)) {
      ASSERT_EQ(send(d, cell_start), 0);
      ASSERT_EQ(send(d, href, {kel::string_item(0, "site " + n),
                               kel::string_item(0, "http://example.com/" + n)}),
                0)
          << k.log().all_text();
      ASSERT_EQ(send(d, cell_end), 0);
    } else {
      ASSERT_EQ(cell(d, "name " + n), 0);
    }
    ASSERT_EQ(cell(d, "kind " + n), 0);
    ASSERT_EQ(send(d, row_end), 0);
  }
  kel::gendoc::TableFields* t = current_table(d);
  ASSERT_NE(t, nullptr);
  ASSERT_GT(t->spare_count, 0);
  int32_t kept = 0;
  for (Object* c = t->spare_cells; c;
       c = kel::chain_part<kel::gendoc::CellFields>(c, "GENDOC", "TCELL")->next_spare) {
    ++kept;
    EXPECT_EQ(k.memory().live_blocks(c->pool), 0u);
  }
  EXPECT_EQ(kept, t->spare_count);
  ASSERT_EQ(send(d, table_end), 0) << k.log().all_text();
  const std::string file = finish(d);
  EXPECT_EQ(count(file, "HYPERLINK"), 5u);
  for (int r = 0; r < rows; ++r) {
    SCOPED_TRACE(r);
    const std::string text = row(file, r);
    const std::string n = std::to_string(r);
    const size_t first_cell_end = text.find("\\cell}");
    ASSERT_NE(first_cell_end, std::string::npos) << text;
    const std::string first = text.substr(0, first_cell_end);
    if (linked(r)) {
      EXPECT_NE(first.find("HYPERLINK \"http://example.com/" + n + "\""), std::string::npos) << text;
      EXPECT_NE(first.find("site " + n), std::string::npos) << text;
    } else {
      EXPECT_EQ(first.find("HYPERLINK"), std::string::npos) << text;
      EXPECT_NE(first.find("name " + n), std::string::npos) << text;
    }
    EXPECT_EQ(count(text, "HYPERLINK"), linked(r) ? 1u : 0u) << text;
  }
}

}  // namespace
}  // namespace rtf_tests
