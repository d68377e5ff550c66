// Printed tables against the recording fake easel: rows produced onto pages with their head
// repeated and their foot at the end, long tables produced early in batches, the table's
// position from its JUST, and wide tables placed as panels with the stub column in each.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "common/genpanel.h"
#include "common/styleslots.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcpart.h"
#include "gendoc/gentheld.h"
#include "gendoc/gentrow.h"
#include "printer/psodoc.h"
#include "printer/psotbl.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

namespace ds = kel::gendoc::doc_selector;

// One text drawn: the sheet it is on, its place and its text.
struct Drawn {
  int sheet;
  int x, y;
  std::string text;
};

class Tables : public PrinterTest {
 protected:
  Tables() { k.options().set_boolean("GENERIC", true); }

  Object* started() {
    Object* d = document();
    EXPECT_NE(d, nullptr);
    if (d) {
      EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    }
    return d;
  }

  // The texts the easel drew, sheet by sheet (a sheet ends at its yugflsh).
  std::vector<Drawn> drawn() const {
    std::vector<Drawn> out;
    int sheet = 0;
    for (const std::string& call : easel.calls) {
      if (call.rfind("yugflsh", 0) == 0) ++sheet;
      if (call.rfind("yugtext ", 0) != 0 || call.find("<raw>") != std::string::npos) continue;
      // "yugtext #easel x y text"
      size_t at = call.find(' ', 8) + 1;
      const size_t x_end = call.find(' ', at);
      const int x = std::stoi(call.substr(at, x_end - at));
      const size_t y_end = call.find(' ', x_end + 1);
      const int y = std::stoi(call.substr(x_end + 1, y_end - x_end - 1));
      out.push_back({sheet, x, y, call.substr(y_end + 1)});
    }
    return out;
  }

  // The fields of a GENDOC class (TABLE, TROW, TCELL) inside an object of it.
  static uint8_t* part(Object* o, const char* class_name) {
    const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", class_name);
    return reinterpret_cast<uint8_t*>(o) + node->info->instance_offset;
  }
  static kel::gendoc::TableFields& table_fields(Object* table) {
    return *reinterpret_cast<kel::gendoc::TableFields*>(part(table, "TABLE"));
  }

  void row(Object* d, const std::vector<std::string>& cells) {
    ASSERT_EQ(send(d, ds::row_start), 0) << k.log().all_text();
    for (const std::string& text : cells)
      ASSERT_EQ(send(d, ds::format_cell, {kel::string_item(153, text)}), 0) << k.log().all_text();
    ASSERT_EQ(send(d, ds::row_end), 0) << k.log().all_text();
  }

  // A table of the given column count: a head row "H<c>", rows "r<row>c<column>" (the stub
  // column holds "r<row>"), and, when asked, a foot row "F<c>". each_row runs after every body
  // row.
  void table(Object* d, int columns, int rows, bool foot,
             const std::function<void(int)>& each_row = {}, ItemList start = {}) {
    ASSERT_EQ(send(d, ds::table_start, std::move(start)), 0) << k.log().all_text();
    ASSERT_EQ(send(d, ds::colspec_start), 0);
    for (int c = 0; c < columns; ++c)
      ASSERT_EQ(send(d, ds::colspec, {kel::int_item(0, 0), kel::string_item(0, "L")}), 0);
    ASSERT_EQ(send(d, ds::colspec_end), 0);
    ASSERT_EQ(send(d, ds::head_start), 0);
    std::vector<std::string> head;
    for (int c = 0; c < columns; ++c) head.push_back("H" + std::to_string(c));
    row(d, head);
    ASSERT_EQ(send(d, ds::head_end), 0);
    ASSERT_EQ(send(d, ds::body_start), 0);
    for (int r = 0; r < rows; ++r) {
      std::vector<std::string> cells{"r" + std::to_string(r)};
      for (int c = 1; c < columns; ++c) cells.push_back(cell(r, c));
      row(d, cells);
      if (each_row) each_row(r);
    }
    ASSERT_EQ(send(d, ds::body_end), 0);
    if (foot) {
      ASSERT_EQ(send(d, ds::foot_start), 0);
      std::vector<std::string> cells;
      for (int c = 0; c < columns; ++c) cells.push_back("F" + std::to_string(c));
      row(d, cells);
      ASSERT_EQ(send(d, ds::foot_end), 0);
    }
    ASSERT_EQ(send(d, ds::table_end), 0) << k.log().all_text();
  }
  static std::string cell(int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c); }

  // The sheets on which a text stands, and its place there.
  static std::vector<const Drawn*> find(const std::vector<Drawn>& all, const std::string& text) {
    std::vector<const Drawn*> out;
    for (const Drawn& d : all)
      if (d.text == text) out.push_back(&d);
    return out;
  }

  // Rows r0 .. r(rows - 1) each drawn once, each below (or on a sheet after) the one before.
  static void expect_rows_once_in_order(const std::vector<Drawn>& all, int rows) {
    std::pair<int, int> previous{-1, -1};
    for (int r = 0; r < rows; ++r) {
      SCOPED_TRACE(r);
      const auto at = find(all, "r" + std::to_string(r));
      ASSERT_EQ(at.size(), 1u);
      const std::pair<int, int> place{at[0]->sheet, at[0]->y};
      EXPECT_GT(place, previous);
      previous = place;
    }
  }
};

TEST_F(Tables, ALongTableRepeatsItsHeadOnEveryPageAndPlacesEachRowOnceInOrder) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  kel::PrintContext* c = context(d);
  table(d, 2, 160, true);
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  const std::vector<Drawn> all = drawn();
  const int sheets = all.empty() ? 0 : all.back().sheet + 1;
  ASSERT_GE(sheets, 2) << "the table should need more than one page";
  // Every sheet begins with the column headers, above everything else on it.
  for (int s = 0; s < sheets; ++s) {
    SCOPED_TRACE(s);
    int top_of_rest = INT32_MAX, head_y = -1;
    for (const Drawn& t : all) {
      if (t.sheet != s) continue;
      // The page texts (date, page number) stand above the body.
      if (t.text == "H0") head_y = t.y;
      else if (t.text[0] == 'r' || t.text[0] == 'F') top_of_rest = std::min(top_of_rest, t.y);
    }
    ASSERT_GE(head_y, 0);
    EXPECT_LT(head_y, top_of_rest);
  }
  // Each body row once, in order (sheet, then y).
  std::pair<int, int> previous{-1, -1};
  for (int r = 0; r < 160; ++r) {
    SCOPED_TRACE(r);
    const auto at = find(all, "r" + std::to_string(r));
    ASSERT_EQ(at.size(), 1u);
    const std::pair<int, int> place{at[0]->sheet, at[0]->y};
    EXPECT_GT(place, previous);
    previous = place;
    EXPECT_EQ(find(all, cell(r, 1)).size(), 1u);
  }
  // The foot comes last, below the last row and inside the page: its reserve was given back
  // just before it was placed.
  const auto foot = find(all, "F0");
  ASSERT_FALSE(foot.empty());
  const Drawn& last_foot = *foot.back();
  EXPECT_EQ(last_foot.sheet, sheets - 1);
  EXPECT_GT(last_foot.y, previous.second);
  EXPECT_LE(last_foot.y, c->page_height);
  EXPECT_EQ(c->page.bottom_reserve, 0);
  EXPECT_EQ(c->page.top_reserve, 0);
  EXPECT_EQ(c->page.produced_table, nullptr);
}

TEST_F(Tables, EarlyProductionDrawsBatchesAndLetsTheDrawnRowsGo) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  kel::PrintContext* c = context(d);
  c->page.table_row_limit = 30;
  int most_held = 0;
  table(d, 2, 200, false, [&](int) {
    Object* t = doc(d).current_table;
    ASSERT_NE(t, nullptr);
    most_held = std::max(most_held, table_fields(t).rows[kel::row_set::body].count);
  });
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  // No more than the limit (and the row that went over it) is ever held.
  EXPECT_LE(most_held, 31);
  const std::vector<Drawn> all = drawn();
  ASSERT_NO_FATAL_FAILURE(expect_rows_once_in_order(all, 200));
  // Each batch starts on a page of its own, under the column headers.
  const int sheets = all.back().sheet + 1;
  EXPECT_GE(sheets, 200 / 30);
  for (int s = 0; s < sheets; ++s) EXPECT_FALSE(find(all, "H0").empty());
  int heads = 0;
  for (const Drawn& t : all) heads += t.text == "H1";
  EXPECT_EQ(heads, sheets);
}

// A row held over to the next batch that stood at a page's edge loses that page's top side
// there; the rows at no page's edge keep their own top.
TEST_F(Tables, HeldRowsGiveUpThePageEdgesOfTheBatchBefore) {
  constexpr uint32_t page_top = 0x400000, top = 0x4;
  Object* d = started();
  ASSERT_NE(d, nullptr);
  kel::PrintContext* c = context(d);
  c->page.table_row_limit = 150;
  int checked = 0, held_before = 0;
  Object* marked = nullptr;
  Object* plain = nullptr;
  const auto edges_of = [](Object* row) { return static_cast<uint32_t>(kel::printer::get_int(row, 857, 0)); };
  table(d, 2, 600, false, [&](int) {
    Object* t = doc(d).current_table;
    ASSERT_NE(t, nullptr);
    const kel::ObjectList& body = table_fields(t).rows[kel::row_set::body];
    const bool batch_ended = body.count < held_before;
    held_before = body.count;
    if (!batch_ended || body.count < 3) return;
    const auto held = [&](Object* row) {
      return row && std::find(body.items, body.items + body.count, row) != body.items + body.count;
    };
    if (held(marked)) {
      EXPECT_EQ(edges_of(marked) & (page_top | top), page_top);
      EXPECT_EQ(edges_of(plain) & top, top);
      ++checked;
    }
    // The last two held rows: one as if it had stood at a page's top, one with a top of its own.
    marked = static_cast<Object*>(body.items[body.count - 2]);
    plain = static_cast<Object*>(body.items[body.count - 1]);
    kel::ItemList at_page_top{kel::int_item(0, page_top | top)};
    kel::ItemList own_top{kel::int_item(0, top)};
    ASSERT_EQ(kel::send_attributes(marked, 861, at_page_top), 0);
    ASSERT_EQ(kel::send_attributes(plain, 861, own_top), 0);
  });
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  EXPECT_GT(checked, 0) << "no marked row was held over a batch";
}

// A long table's held rows skip their column pass at a batch while nothing they read has
// changed (in the checking mode, which measures each such row all the same and ends the run
// on any difference); a cell written in place and marked so is measured again at the next
// batch.
TEST_F(Tables, HeldRowsSkipTheirColumnPassWhileNothingChanged) {
  ASSERT_EQ(setenv(kel::gendoc::held_rows::check_variable, "1", 1), 0);
  Object* d = started();
  ASSERT_NE(d, nullptr);
  kel::PrintContext* c = context(d);
  c->page.table_row_limit = 150;
  int held_before = 0, written_checked = 0;
  kel::gendoc::CellFields* written = nullptr;
  Object* written_row = nullptr;
  uint64_t skipped = 0;
  constexpr int32_t marked_width = 12345;
  table(d, 2, 900, false, [&](int) {
    Object* t = doc(d).current_table;
    ASSERT_NE(t, nullptr);
    const kel::gendoc::TableFields& g = table_fields(t);
    const kel::ObjectList& body = g.rows[kel::row_set::body];
    const bool batch_ended = body.count < held_before;
    held_before = body.count;
    if (!batch_ended || body.count < 3) return;
    if (g.held) skipped = g.held->skipped;
    if (written && std::find(body.items, body.items + body.count, written_row) !=
                       body.items + body.count) {
      // Its column pass cleared the width written in place: it was measured, not skipped.
      EXPECT_NE(written->size.width, marked_width);
      ++written_checked;
    }
    // The last held row's first cell, written in place and marked.
    auto* row = static_cast<Object*>(body.items[body.count - 1]);
    written_row = row;
    auto& rf = *reinterpret_cast<kel::gendoc::RowFields*>(part(row, "TROW"));
    ASSERT_GT(rf.cells.count, 0);
    written = reinterpret_cast<kel::gendoc::CellFields*>(
        part(static_cast<Object*>(rf.cells.items[0]), "TCELL"));
    written->size.width = marked_width;
    kel::gendoc::held_row::mark_written(*written);
  });
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  unsetenv(kel::gendoc::held_rows::check_variable);
  EXPECT_GT(skipped, 0u) << "no held row skipped its column pass";
  EXPECT_GT(written_checked, 0) << "no marked cell was held over a batch";
  const std::vector<Drawn> all = drawn();
  ASSERT_NO_FATAL_FAILURE(expect_rows_once_in_order(all, 900));
}

// A held cell's size written in place without its write stamp (as the printer clears a placed
// cell's size) is found changed at the next batch, whichever of its words it is (the first, one
// in the middle, and the rules, which only the last of its 16-byte steps holds), and its row
// measured again: the word holds the measured value, not the one written.
TEST_F(Tables, AHeldCellsSizeWrittenWithoutItsStampIsMeasuredAgain) {
  using Size = kel::gendoc::CellSize;
  struct Case {
    const char* name;
    size_t at;
  };
  static_assert(offsetof(Size, rules) + 3 * sizeof(int32_t) == sizeof(Size));
  for (const Case& w : {Case{"width", offsetof(Size, width)},
                        Case{"wrap width", offsetof(Size, wrap_width)},
                        Case{"rules", offsetof(Size, rules)}}) {
    SCOPED_TRACE(w.name);
    easel.calls.clear();
    Object* d = started();
    ASSERT_NE(d, nullptr);
    context(d)->page.table_row_limit = 150;
    constexpr int32_t marked = 54321;
    int held_before = 0, batches = 0, checked = 0;
    kel::gendoc::CellFields* written = nullptr;
    Object* written_row = nullptr;
    table(d, 2, 900, false, [&](int) {
      Object* t = doc(d).current_table;
      ASSERT_NE(t, nullptr);
      const kel::ObjectList& body = table_fields(t).rows[kel::row_set::body];
      const bool batch_ended = body.count < held_before;
      held_before = body.count;
      if (!batch_ended || body.count < 3 || ++batches < 4) return;
      if (written && std::find(body.items, body.items + body.count, written_row) !=
                         body.items + body.count) {
        int32_t now = 0;
        std::memcpy(&now, reinterpret_cast<const uint8_t*>(&written->size) + w.at, sizeof now);
        EXPECT_NE(now, marked);
        ++checked;
      }
      // The last held row's last cell, its word written in place with no stamp moved.
      auto* row = static_cast<Object*>(body.items[body.count - 1]);
      written_row = row;
      auto& rf = *reinterpret_cast<kel::gendoc::RowFields*>(part(row, "TROW"));
      ASSERT_EQ(rf.cells.count, 2);
      written = reinterpret_cast<kel::gendoc::CellFields*>(
          part(static_cast<Object*>(rf.cells.items[1]), "TCELL"));
      std::memcpy(reinterpret_cast<uint8_t*>(&written->size) + w.at, &marked, sizeof marked);
    });
    ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
    EXPECT_GT(checked, 0) << "no written cell was held over a batch";
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// A long table ends wherever its batches leave their pages: right after a batch, with rows of
// one line and rows taller than a page among them. The rows the batch's pages drew are let go
// with those pages, and the table's end reads none of them.
TEST_F(Tables, ALongTableEndsAfterAnyBatchWhateverItsRowsHeights) {
  const std::string tall = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "word" + std::to_string(i) + " ";
    return text;
  }();
  // Ending at every row of the batches' pages; every third table with a row taller than a
  // page every seventh row.
  for (int rows = 31; rows <= 75; ++rows) {
    const int tall_every = rows % 3 == 0 ? 7 : 0;
    SCOPED_TRACE(testing::Message() << rows << " rows, tall every " << tall_every);
    easel.calls.clear();
    Object* d = started();
    ASSERT_NE(d, nullptr);
    context(d)->page.table_row_limit = 30;
    ASSERT_EQ(send(d, ds::table_start), 0);
    ASSERT_EQ(send(d, ds::colspec_start), 0);
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(send(d, ds::colspec, {kel::int_item(0, 0), kel::string_item(0, "L")}), 0);
    ASSERT_EQ(send(d, ds::colspec_end), 0);
    ASSERT_EQ(send(d, ds::head_start), 0);
    row(d, {"H0", "H1"});
    ASSERT_EQ(send(d, ds::head_end), 0);
    ASSERT_EQ(send(d, ds::body_start), 0);
    for (int r = 0; r < rows; ++r)
      row(d, {"r" + std::to_string(r), tall_every && r % tall_every == tall_every - 1 ? tall : cell(r, 1)});
    ASSERT_EQ(send(d, ds::body_end), 0);
    ASSERT_EQ(send(d, ds::table_end), 0) << k.log().all_text();
    ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
    ASSERT_NO_FATAL_FAILURE(expect_rows_once_in_order(drawn(), rows));
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// The column pass a row is sent as it ends counts as its first held pass: once the batches'
// snapshot settles, a batch measures only the held rows something changed since (the one its
// page's layout measured but left over, a row at a page's edge), not each row made since the
// batch before.
TEST_F(Tables, ARowsEndIsItsFirstHeldPass) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  context(d)->page.table_row_limit = 150;
  int held_before = 0, batches = 0, settled = 0;
  table(d, 2, 900, false, [&](int) {
    Object* t = doc(d).current_table;
    ASSERT_NE(t, nullptr);
    const kel::gendoc::TableFields& g = table_fields(t);
    const int held = g.rows[kel::row_set::body].count;
    const bool batch_ended = held < held_before;
    held_before = held;
    if (!batch_ended || !g.held) return;
    // The first batches measure their rows: the snapshot changes as the columns widen.
    if (++batches <= 3) return;
    const kel::gendoc::HeldBatch& b = g.held->batch;
    EXPECT_LE(b.measured, 3u) << "batch " << batches << ", " << b.skipped << " skipped";
    EXPECT_GE(b.skipped, 50u) << "batch " << batches;
    ++settled;
  });
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  EXPECT_GT(settled, 0) << "no batch after the snapshot settled";
  ASSERT_NO_FATAL_FAILURE(expect_rows_once_in_order(drawn(), 900));
}

// A row's end counts as its first held pass only where what the pass read through shared
// records is what the batch before found: a row ending at another size percentage of the
// print context (put back before the next batch, whose snapshot is then the one before) is
// measured at that batch. Skipped, it would keep the width it gave its style at that
// percentage, which the checking mode finds and ends the run on.
TEST_F(Tables, ARowEndedUnderAnotherPrintContextIsMeasuredAtItsFirstBatch) {
  ASSERT_EQ(setenv(kel::gendoc::held_rows::check_variable, "1", 1), 0);
  Object* d = started();
  ASSERT_NE(d, nullptr);
  kel::PrintContext* c = context(d);
  c->page.table_row_limit = 150;
  int held_before = 0, batches = 0, odd_held = 0;
  Object* odd = nullptr;
  table(d, 2, 900, false, [&](int r) {
    Object* t = doc(d).current_table;
    ASSERT_NE(t, nullptr);
    const kel::ObjectList& body = table_fields(t).rows[kel::row_set::body];
    const bool batch_ended = body.count < held_before;
    held_before = body.count;
    if (batch_ended) {
      ++batches;
      if (odd && std::find(body.items, body.items + body.count, odd) != body.items + body.count)
        ++odd_held;
      odd = nullptr;
    }
    // The row just ended at 50% when the percentage was set after the row before.
    if (c->size_percentage != 0 && !batch_ended) odd = static_cast<Object*>(body.items[body.count - 1]);
    c->size_percentage = batches >= 3 && r % 20 == 7 ? 50 : 0;
  });
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  unsetenv(kel::gendoc::held_rows::check_variable);
  EXPECT_GT(odd_held, 0) << "no row ended at another percentage was held over a batch";
  ASSERT_NO_FATAL_FAILURE(expect_rows_once_in_order(drawn(), 900));
}

// Likewise where a slot array a row's cells point to stands otherwise at its end: the arrays met
// among its cells are compared, not only the row's own. The own array of the row's middle cell
// (which the next row's middle cell shares) is given a cell width wider than the cell for that
// row's end alone; skipped at the batch, the row would keep the sizes it took under the written
// array, which the checking mode finds and ends the run on.
TEST_F(Tables, ARowEndedUnderAnotherSlotArrayIsMeasuredAtItsFirstBatch) {
  ASSERT_EQ(setenv(kel::gendoc::held_rows::check_variable, "1", 1), 0);
  Object* d = started();
  ASSERT_NE(d, nullptr);
  context(d)->page.table_row_limit = 150;
  int held_before = 0, batches = 0, odd_held = 0;
  AttributeItem* written = nullptr;
  AttributeItem saved{};
  Object* odd = nullptr;
  table(d, 3, 900, false, [&](int r) {
    Object* t = doc(d).current_table;
    ASSERT_NE(t, nullptr);
    const kel::ObjectList& body = table_fields(t).rows[kel::row_set::body];
    const bool batch_ended = body.count < held_before;
    held_before = body.count;
    if (batch_ended) {
      ++batches;
      if (odd && std::find(body.items, body.items + body.count, odd) != body.items + body.count)
        ++odd_held;
      odd = nullptr;
    }
    if (body.count == 0) return;
    auto* row = static_cast<Object*>(body.items[body.count - 1]);
    auto& rf = *reinterpret_cast<kel::gendoc::RowFields*>(part(row, "TROW"));
    ASSERT_EQ(rf.cells.count, 3);
    auto& middle = *reinterpret_cast<kel::gendoc::CellFields*>(
        part(static_cast<Object*>(rf.cells.items[1]), "TCELL"));
    AttributeItem* slots = middle.slots;
    constexpr int32_t at = kel::gendoc::tcell::cell_slot::cell_width;
    ASSERT_NE(slots, nullptr);
    if (written) {
      // The row just ended under the written array, where its middle cell shares it.
      if (!batch_ended && slots == written) odd = row;
      written[at] = saved;
      written = nullptr;
    }
    // Only an array that is not the row's own, which is compared first.
    if (batches >= 3 && r % 20 == 7 && slots != rf.slots) {
      written = slots;
      saved = written[at];
      written[at] = kel::int_item(saved.code, 3 * middle.size.width + 100);
    }
  });
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  unsetenv(kel::gendoc::held_rows::check_variable);
  EXPECT_GT(odd_held, 0) << "no row ended under a written array was held over a batch";
}

// A batch's snapshot holds every slot array a held cell points to, its own and its
// environment's, however few cells point to it: where a held row's one cell was pointed (after
// a batch) at an array of its own, and that array written in place (after the next), the batch
// after measures its held rows, as it does wherever the snapshot changed.
TEST_F(Tables, AHeldCellsOwnSlotArrayIsInTheBatchesSnapshot) {
  for (const bool environment : {false, true}) {
    SCOPED_TRACE(environment ? "environment slots" : "own slots");
    easel.calls.clear();
    Object* d = started();
    ASSERT_NE(d, nullptr);
    context(d)->page.table_row_limit = 150;
    std::vector<AttributeItem> own(host::style::slot_items);
    int held_before = 0, batches = 0, step = 0, checked = 0;
    Object* pointed = nullptr;
    table(d, 3, 900, false, [&](int) {
      Object* t = doc(d).current_table;
      ASSERT_NE(t, nullptr);
      const kel::gendoc::TableFields& g = table_fields(t);
      const kel::ObjectList& body = g.rows[kel::row_set::body];
      const bool batch_ended = body.count < held_before;
      held_before = body.count;
      if (!batch_ended || !g.held || body.count < 3 || ++batches < 4) return;
      const bool still_held =
          pointed && std::find(body.items, body.items + body.count, pointed) != body.items + body.count;
      if (step == 2) {
        // The batch after the write measured the held rows.
        EXPECT_GT(g.held->batch.measured, 3u) << g.held->batch.skipped << " skipped";
        ++checked;
        step = 0;
        return;
      }
      if (step == 1 && still_held) {
        AttributeItem& padding = own[kel::slot::cell_padding];
        padding = kel::int_item(padding.code, (padding.type ? kel::item_int(padding) : 0) + 5);
        step = 2;
        return;
      }
      // The last held row (held over the next batch too): its middle cell pointed at a copy.
      auto* row = static_cast<Object*>(body.items[body.count - 1]);
      auto& rf = *reinterpret_cast<kel::gendoc::RowFields*>(part(row, "TROW"));
      ASSERT_EQ(rf.cells.count, 3);
      auto& cf = *reinterpret_cast<kel::gendoc::CellFields*>(
          part(static_cast<Object*>(rf.cells.items[1]), "TCELL"));
      AttributeItem*& slots = environment ? cf.environment_slots : cf.slots;
      ASSERT_NE(slots, nullptr);
      std::copy(slots, slots + host::style::slot_items, own.begin());
      slots = own.data();
      pointed = row;
      step = 1;
    });
    ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
    EXPECT_GT(checked, 0) << "no held row's array was written while held";
    ASSERT_NO_FATAL_FAILURE(expect_rows_once_in_order(drawn(), 900));
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(Tables, TheTablesJustificationPlacesIt) {
  // A table of width 500 in an available width of 901.
  struct Case {
    char just;
    int32_t x;
  };
  Object* d = started();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(send(d, ds::table_start), 0);
  Object* t = doc(d).current_table;
  ASSERT_NE(t, nullptr);
  kel::gendoc::TableFields& g = table_fields(t);
  const host::ClassNode* node = kernel::current().objects().find_class("PRINTER", "TABLE");
  auto& own = *reinterpret_cast<kel::printer::TableOwn*>(reinterpret_cast<uint8_t*>(t) +
                                                         node->info->instance_offset);
  const kel::printer::Table view{t, g, own, context(d)};
  host::AttributeItem* saved = g.columns.slots;
  host::AttributeItem slots[75] = {};
  g.columns.slots = slots;
  for (const Case& c : {Case{'C', 200}, Case{'R', 401}, Case{'L', 7}, Case{'\0', 7}}) {
    SCOPED_TRACE(c.just);
    slots[kel::slot::justification] = c.just ? kel::char_item(0, c.just) : host::AttributeItem{};
    g.x_offset = 7;
    ASSERT_EQ(kel::printer::set_row_pos(view, 500, 901, kel::row_set::body, 0, 0), 0);
    EXPECT_EQ(g.x_offset, c.x);
  }
  g.columns.slots = saved;
  ASSERT_EQ(send(d, ds::table_end), 0) << k.log().all_text();
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
}

TEST_F(Tables, AWideTableComesOutAsPanelsWithTheStubColumnInEach) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  table(d, 24, 12, false);
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  const std::vector<Drawn> all = drawn();
  // Each other column's header and cells stand in exactly one panel; the stub's header stands
  // in every panel, above that panel's rows.
  int panels = 0;
  std::map<int, int> stub_heads;  // sheet and y of each stub header
  for (const Drawn& t : all)
    if (t.text == "H0") ++panels;
  EXPECT_GE(panels, 2);
  for (int c = 1; c < 24; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(find(all, "H" + std::to_string(c)).size(), 1u);
    for (int r = 0; r < 12; ++r) EXPECT_EQ(find(all, cell(r, c)).size(), 1u);
  }
  for (int r = 0; r < 12; ++r) EXPECT_EQ(find(all, "r" + std::to_string(r)).size(), size_t(panels));
}

}  // namespace
}  // namespace printer_tests
