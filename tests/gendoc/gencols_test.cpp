// Column widths of the generic table: the width of a column in each fit mode, laying out with
// stretching and percentage columns, the choice of fit mode and block count, and the panels
// of a table too wide for the page. Digit width and page width are the fake easel's.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/fontrec.h"
#include "common/sizes.h"
#include "gendoc/gencols.h"
#include "host/styles.h"
#include "host/gcb.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "tests/support/fake_easel.h"

namespace {

using kel::gendoc::ColumnLayout;
using kel::gendoc::ColumnPage;
using kel::gendoc::ColumnTable;
namespace slot = kel::gendoc::column_slot;
namespace table_flag = kel::gendoc::table_flag;

// The tests take digit and page width from these default settings, so their expected values follow
// the easel when its defaults change.
const testing_support::FakeEasel::Settings metrics;

struct Column {
  int32_t natural;
  int32_t minimum;
  // make sets the table's force_panels when this is negative.
  int32_t break_level = 0;
};

// A table of columns, its resolved slots, and a page whose panel selection chains the stubs
// and the columns of one panel, marking the chain's first and last.
class Columns : public ::testing::Test {
 protected:
  Columns() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();  // size texts read through the host's tables
    font.zero_width = metrics.advance;
    slots[slot::font].type = host::type::address;
    slots[slot::font].value.address = &font;
    table.slots = slots;
    table.block_count = 1;
    page.percentage_base = metrics.page_width;
    // Hands the rules back as they came, so the value a test puts into the rules slot is the one
    // the layout works with.
    page.get_rules = [](uint32_t, uint32_t rules) { return rules; };
    // Rebuilds the next chain from next_in_table, which is never changed here, so a panel can be
    // selected after any other. Bit 0 of the flag takes all columns in; without it a column with a
    // negative panel number, such as a stub, is in every panel.
    page.select_panel = [](ColumnTable* t, int32_t panel, uint32_t flag) {
      ColumnLayout** link = &t->first_column;
      ColumnLayout* last = nullptr;
      t->column_count = 0;
      for (ColumnLayout* c = t->all_columns; c; c = c->next_in_table) {
        // The marks are cleared on left-out columns too; otherwise a column that was first or last
        // in one panel would still carry its mark in the next.
        c->flags &= ~3u;
        c->excluded = !(flag & 1) && c->panel >= 0 && c->panel != panel;
        if (c->excluded) continue;
        *link = last = c;
        // link is the place where the next chosen column's address goes: first the table's
        // first_column, then the next field of the column before it. Left-out columns are thus
        // skipped without a special case for the head.
        link = &c->next;
        ++t->column_count;
      }
      *link = nullptr;
      // With no column chosen first_column is null by now, so there is nothing to mark.
      if (!last) return;
      t->first_column->flags |= 1;
      last->flags |= 2;
    };
  }

  // Slots belong to the fixture, not to the table: a value set here stays through the cases of a
  // loop, even where the table itself is made anew.
  void set(int32_t code, int32_t value) {
    slots[code].type = host::type::int32;
    slots[code].value.integer = value;
  }

  // Appends to store and links the columns in order. It needs at least one column, because the
  // marks at the end go through first_column, and a loop that calls it again has to clear store
  // and reset the table first.
  void make(const std::vector<Column>& columns) {
    ColumnLayout* previous = nullptr;
    for (const Column& spec : columns) {
      ColumnLayout& c = store.emplace_back();
      c.number = static_cast<int32_t>(store.size());
      c.natural_width = spec.natural;
      c.minimum_width = spec.minimum;
      c.break_level = spec.break_level;
      if (spec.break_level < 0) table.force_panels = 1;
      c.previous = previous;
      // Both chains start out the same. Only next is rewired when a panel is selected;
      // next_in_table keeps the whole table.
      if (previous) previous->next = previous->next_in_table = &c;
      else table.first_column = table.all_columns = &c;
      previous = &c;
      ++table.column_count;
    }
    table.first_column->flags |= 1;
    previous->flags |= 2;
  }

  // Panel numbers in table order, read from store so that columns outside the selected panel are
  // listed too.
  std::vector<int32_t> panels() const {
    std::vector<int32_t> out;
    for (const ColumnLayout& c : store) out.push_back(c.panel);
    return out;
  }

  kernel::Kernel k;
  kel::FontRecord font{};
  host::AttributeItem slots[host::style::slot_count + 2]{};
  // A deque, because the columns point at each other and emplace_back leaves existing elements
  // where they are; a vector could move them and break the chains.
  std::deque<ColumnLayout> store;
  ColumnTable table{};
  ColumnPage page{};
};

// One call of get_col_width and what it should answer. In the half share row the 30 % limit is 60,
// above the minimum of 40, so 200 - 60 = 140 can be given; half of it is 70, and 130 remains.
struct WidthCase {
  const char* name;
  int32_t specified, digit, natural, minimum, floor, mode;
  // A factor of 0 means the mode's own share: half in mode 2, everything in modes 3 and 4, as the
  // rows with 0 show.
  double factor;
  // The width, then what the column adds to the two running totals: how much it could give up and
  // how much it did give up.
  int32_t width, shrinkable, shrunk;
};

// Percentage base 1000: the 40 % limit is 400.
constexpr WidthCase width_cases[] = {
    {"mode 1 natural, 30 % limit", 50, 1, 200, 40, 0, 1, 0, 200, 140, 0},
    {"mode 1 specified width wins", 300, 1, 200, 40, 0, 1, 0, 300, 140, 0},
    // The specified width counts characters of the digit's width: 30 of 10 units.
    {"mode 1 specified characters", 30, 10, 200, 40, 0, 1, 0, 300, 140, 0},
    {"mode 1 fewer characters than the natural width", 15, 10, 200, 40, 0, 1, 0, 200, 140, 0},
    {"mode 1 without a known digit width", 300, 0, 200, 40, 0, 1, 0, 300, 140, 0},
    {"mode 1 negative specified width is 0", -5, 1, 200, 40, 0, 1, 0, 200, 140, 0},
    {"mode 2 half share, specified ignored", 300, 1, 200, 40, 0, 2, 0, 130, 140, 70},
    {"mode 2 factor above 1 is capped", 0, 1, 200, 40, 0, 2, 3, 60, 140, 140},
    {"mode 3 full share, shrinkable to minimum", 0, 1, 200, 40, 0, 3, 0, 60, 160, 140},
    {"mode 4 drops the 30 % limit", 0, 1, 200, 40, 0, 4, 0.5, 120, 160, 80},
    {"mode 2 floor width", 0, 1, 200, 40, 150, 2, 0, 175, 50, 25},
    {"mode 4 drops the floor", 0, 1, 200, 40, 150, 4, 0, 40, 160, 160},
    {"40 % of the percentage base", 0, 1, 2000, 1000, 0, 2, 0, 1200, 1600, 800},
    {"minimum above natural", 0, 1, 100, 150, 0, 1, 0, 150, 0, 0},
    // 4.9 x 0.5 = 2.45: the product is truncated to 2 before the difference (7 - 2 = 5,
    // not 7 - 2.45 = 4.55 truncated to 4), and the shrinkable 4.9 is added as 4.
    {"both truncated", 0, 1, 7, 0, 0, 2, 0, 5, 4, 2},
};

TEST_F(Columns, WidthInEachFitMode) {
  page.percentage_base = 1000;
  for (const WidthCase& w : width_cases) {
    ColumnLayout c{};
    c.specified_width = w.specified;
    c.natural_width = w.natural;
    c.minimum_width = w.minimum;
    c.floor_width = w.floor;
    // Starts with bits set to show that the call clears them, while the two totals start at 10 to
    // show that the call adds to them and does not overwrite them.
    uint32_t flags = 7;
    int32_t shrinkable = 10;
    int32_t shrunk = 10;
    EXPECT_EQ(kel::gendoc::get_col_width(&page, &c, w.digit, &flags, 1000, w.mode, w.factor,
                                         &shrinkable, &shrunk),
              w.width)
        << w.name;
    EXPECT_EQ(shrinkable - 10, w.shrinkable) << w.name;
    EXPECT_EQ(shrunk - 10, w.shrunk) << w.name;
    EXPECT_EQ(flags, 0u) << w.name;
  }
}

TEST_F(Columns, WidthTextIsMeasuredAgainstTheBase) {
  ColumnLayout c{};
  char text[] = "50%";
  c.width_text = text;
  c.width_text_length = 3;
  c.natural_width = 900;
  uint32_t flags = 0;
  int32_t shrinkable = 0;
  int32_t shrunk = 0;
  // 50 % of the base of 400 passed in is 200. The natural width of 900 plays no part, and although
  // mode 3 shrinks, a width given as text adds nothing to either total.
  EXPECT_EQ(kel::gendoc::get_col_width(&page, &c, 10, &flags, 400, 3, 0, &shrinkable, &shrunk),
            200);
  EXPECT_EQ(flags, kel::measure_percent);
  EXPECT_EQ(shrinkable, 0);
  EXPECT_EQ(shrunk, 0);
}

TEST_F(Columns, LayoutPlacesColumnsWithTheirDecorations) {
  set(slot::border_width, 3);
  set(slot::cell_spacing, 2);
  set(slot::cell_padding, 5);
  set(slot::rules, 0x3);  // border on the outer edges only
  make({{100, 100}, {0, 0}, {50, 50}});
  int32_t slack = 0, shrinkable = 0, shrunk = 0;
  // Starts as something other than 0, so the check below proves that the layout stores its status.
  host::Status status = 1;
  // The last number, 10, is where the first column starts. The answer is the right edge, not the
  // width: 10 + 115 + 0 + 65 = 190.
  const int32_t x = kel::gendoc::layout_cols(&page, &table, 1, 0, &slack, &shrinkable, &shrunk,
                                             1000, 10, &status);
  EXPECT_EQ(status, 0);
  // Border on the table's outer edges, spacing between columns; an empty column takes no
  // space: 3 + 5 + 100 + 5 + 2, then 2 + 5 + 50 + 5 + 3.
  EXPECT_EQ(store[0].x, 10);
  // Border 3 and padding 5 lie before the content. The third column has spacing 2 in place of the
  // border, hence its offset of 7.
  EXPECT_EQ(store[0].content_offset, 8);
  EXPECT_EQ(store[0].content_width, 100);
  EXPECT_EQ(store[0].total_width, 115);
  EXPECT_EQ(store[1].x, 125);
  EXPECT_EQ(store[1].total_width, 0);
  EXPECT_EQ(store[1].content_width, 0);
  EXPECT_EQ(store[2].x, 125);
  EXPECT_EQ(store[2].content_offset, 7);
  EXPECT_EQ(store[2].total_width, 65);
  EXPECT_EQ(x, 190);
}

TEST_F(Columns, PercentColumnNarrowerThanItsPaddingGetsTheDigitWidth) {
  set(slot::cell_padding, 10);
  make({{0, 0}});
  char text[] = "1%";
  store[0].width_text = text;
  store[0].width_text_length = 2;
  int32_t slack = 0, shrinkable = 0, shrunk = 0;
  host::Status status = 0;
  const int32_t x = kel::gendoc::layout_cols(&page, &table, 1, 0, &slack, &shrinkable, &shrunk,
                                             1000, 0, &status);
  // The two paddings of 10 take more than the 1 % gives, which would leave no content. The content
  // gets one digit's width instead, and the paddings are added on top of it.
  EXPECT_EQ(store[0].content_width, metrics.advance);
  EXPECT_EQ(store[0].total_width, metrics.advance + 20);
  EXPECT_EQ(x, metrics.advance + 20);
}

struct StretchCase {
  int32_t output_width;
  int32_t total, content, right;
};

// 222 is less than 1 % above 220 and changes nothing. 330 is a factor of 1.5: each column grows
// from 110 to 165, and as padding is not stretched the content is 155. For 223 each column comes
// to 111.5, cut to 111, so the right edge is 222, one short of what was asked.
TEST_F(Columns, OutputWidthStretchesOnlyBeyondOnePercent) {
  set(slot::cell_padding, 5);
  // Two columns of 100 with padding: 220 laid out.
  constexpr StretchCase cases[] = {
      {0, 110, 100, 220}, {222, 110, 100, 220}, {330, 165, 155, 330}, {223, 111, 101, 222}};
  for (const StretchCase& s : cases) {
    store.clear();
    // Resetting the table also drops its slots pointer and the old chain, so the slots are
    // attached again before make links new columns.
    table = ColumnTable{};
    table.slots = slots;
    set(slot::output_width, s.output_width);
    make({{100, 100}, {100, 100}});
    int32_t slack = 0, shrinkable = 0, shrunk = 0;
    host::Status status = 0;
    const int32_t x = kel::gendoc::layout_cols(&page, &table, 1, 0, &slack, &shrinkable,
                                               &shrunk, 1000, 0, &status);
    EXPECT_EQ(store[0].total_width, s.total) << s.output_width;
    EXPECT_EQ(store[1].content_width, s.content) << s.output_width;
    EXPECT_EQ(store[1].x, s.total) << s.output_width;
    EXPECT_EQ(x, s.right) << s.output_width;
  }
}

TEST_F(Columns, OutputWidthWithNothingLaidOutIsNotAStretch) {
  // Empty columns and an empty caption lay out to 0: no stretch factor can come of that, so
  // the layout runs once (the caption is measured once).
  set(slot::output_width, 500);
  int32_t measures = 0;
  // The caption only has to be non-null here: the measuring function below ignores the object it
  // is given.
  page.left_caption = reinterpret_cast<host::Object*>(&font);
  page.measure_caption = [&measures](host::Object*, int32_t, int32_t* natural, int32_t* minimum) {
    ++measures;
    *natural = *minimum = 0;
    return host::status::ok;
  };
  make({{0, 0}, {0, 0}});
  int32_t slack = 0, shrinkable = 0, shrunk = 0;
  host::Status status = 0;
  EXPECT_EQ(kel::gendoc::layout_cols(&page, &table, 1, 0, &slack, &shrinkable, &shrunk, 1000, 0,
                                     &status),
            0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(measures, 1);
  EXPECT_EQ(store[0].total_width, 0);
  EXPECT_EQ(store[1].content_width, 0);
}

// At 500 the excess is 100 and the columns can give 2 x 210 = 420, so mode 2 is enough. At 599
// each column would give half a unit, which is cut to 0, so the width stays at 600 through the
// modes.
struct FitCase {
  const char* name;
  // With 150 the limit of 90 leaves at least 180, which does not fit. Mode 4 may go down to the
  // minimum of 60 each, 120 together, but is reached only when the table already has panels.
  int32_t available;
  int32_t panels;  // the table's panel count before the attempt
  int32_t mode;
  int32_t right;
};

// Two columns of natural 300 and minimum 60 (30 % limit 90).
constexpr FitCase fit_cases[] = {
    {"fits at natural width", 600, 0, 1, 600},
    {"shrinks in mode 2", 500, 0, 2, 500},
    {"truncation leaves it one unit wide: one above the last mode", 599, 0, 4, 600},
    {"does not fit without panels", 150, 0, 1, 600},
    {"mode 4 with panels", 150, 1, 4, 146},
};

TEST_F(Columns, FitModes) {
  for (const FitCase& f : fit_cases) {
    store.clear();
    table = ColumnTable{};
    table.slots = slots;
    table.block_count = 1;
    // A count above 0 is what opens mode 4; the last two rows differ in nothing else.
    table.panel_count = f.panels;
    make({{300, 60}, {300, 60}});
    int32_t mode = 0;
    double factor = 0;
    host::Status status = 0;
    EXPECT_EQ(kel::gendoc::try_col_layouts(&page, &table, f.available, 0, &mode, &factor,
                                           &status),
              f.right)
        << f.name;
    EXPECT_EQ(mode, f.mode) << f.name;
    EXPECT_EQ(status, 0) << f.name;
    EXPECT_EQ(page.remeasure, 0) << f.name;
  }
}

TEST_F(Columns, CaptionSlackJumpsFromMode1ToMode3) {
  // A caption of natural 1000 and minimum 0 beside two columns of 300 (minimum 60) in 600:
  // the excess less half the slack (500) is more than the columns can give, but the slack
  // can take it, so mode 2 is passed over.
  std::vector<int32_t> modes;
  page.left_caption = reinterpret_cast<host::Object*>(&font);
  page.measure_caption = [&modes](host::Object*, int32_t mode, int32_t* natural,
                                  int32_t* minimum) {
    // Keeps the order of the attempts, since the final mode alone would not show that mode 2 was
    // passed over.
    modes.push_back(mode);
    *natural = 1000;
    *minimum = 0;
    return host::status::ok;
  };
  make({{300, 60}, {300, 60}});
  int32_t mode = 0;
  double factor = 0;
  host::Status status = 0;
  // The excess is 1000 + 600 - 600 = 1000. Less half the slack it is 500, above the 420 the
  // columns can give; less all of it nothing is left, so mode 3 is tried. There the columns shrink
  // to 90 each beside the caption's 1000, which makes 1180.
  EXPECT_EQ(kel::gendoc::try_col_layouts(&page, &table, 600, 0, &mode, &factor, &status), 1180);
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 3}));
  // 1180 is still wider than 600, so the mode ends one above the last one tried.
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(store[0].x, 1000);
}

TEST_F(Columns, BlockCountFallsUntilTheBlocksFit) {
  page.percentage_base = 1000;
  font.zero_width = 10;
  // Three blocks of (1000 - 60) / 3 = 313; a column of 313 fits exactly, 314 needs two.
  constexpr int32_t widths[][3] = {{313, 3, 313}, {314, 2, 314}};
  for (const auto& w : widths) {
    store.clear();
    table = ColumnTable{};
    table.slots = slots;
    table.block_count = 3;
    make({{w[0], w[0]}});
    int32_t mode = 0;
    double factor = 0;
    host::Status status = 0;
    // The answer is the right edge of a single block, not of all blocks side by side: 313,
    // although three of them are placed.
    EXPECT_EQ(kel::gendoc::try_col_layouts(&page, &table, 1000, 0, &mode, &factor, &status),
              w[2]);
    EXPECT_EQ(table.block_count, w[1]) << w[0];
  }
}

TEST_F(Columns, CaptionMeasureFailureEndsTheAttempt) {
  host::Object* caption = reinterpret_cast<host::Object*>(&font);
  page.left_caption = caption;
  page.measure_caption = [](host::Object*, int32_t, int32_t*, int32_t*) {
    return host::status::not_supported;
  };
  table.block_count = 2;
  make({{100, 100}});
  int32_t mode = 0;
  double factor = 0;
  host::Status status = 0;
  // The returned width is not looked at; after a failure only the status counts. The block count
  // must stay at 2, as a failed measurement is no reason to try fewer blocks.
  kel::gendoc::try_col_layouts(&page, &table, 1000, 0, &mode, &factor, &status);
  EXPECT_EQ(status, host::status::not_supported);
  EXPECT_EQ(table.block_count, 2);
  EXPECT_EQ(kel::gendoc::calculate_colwidths(&page, &table, nullptr, nullptr),
            host::status::not_supported);
  table.nested = 1;  // a nested table has no captions
  // The failing measuring function is still in place, so a result of 0 shows that it was not
  // asked.
  EXPECT_EQ(kel::gendoc::calculate_colwidths(&page, &table, nullptr, nullptr), 0);
  EXPECT_EQ(table.table_width, 100);
}

TEST_F(Columns, TableThatFitsIsNotPanelled) {
  make({{100, 100}, {150, 150}});
  // Exactly the sum of the two columns: a table as wide as the space it has still fits.
  const int32_t exact = 250;
  EXPECT_EQ(kel::gendoc::calculate_colwidths(&page, &table, &exact, nullptr), 0);
  EXPECT_EQ(table.table_width, 250);
  EXPECT_EQ(table.panel_count, 0);
  EXPECT_EQ(page.panelled, 0);
  // The width passed in limits this call only; the table's available_width is the page's.
  EXPECT_EQ(table.available_width, metrics.page_width);
}

TEST_F(Columns, WideTableIsCutIntoBalancedPanelsWithTheStubRepeated) {
  // A stub of 100 and five columns of 150 in 700: unbalanced 4 + 1, balanced 3 + 2.
  table.stub_count = 1;
  make({{100, 100}, {150, 150}, {150, 150}, {150, 150}, {150, 150}, {150, 150}});
  const int32_t available = 700;
  ASSERT_EQ(kel::gendoc::calculate_colwidths(&page, &table, &available, nullptr), 0);
  EXPECT_EQ(table.panel_count, 2);
  // Filling greedily, 100 + 4 x 150 = 700 just fits and leaves one column over. Balancing makes it
  // 100 + 450 and 100 + 300; the table width is the wider panel, 550. The stub's -1 puts it in
  // both.
  EXPECT_EQ(panels(), (std::vector<int32_t>{-1, 0, 0, 0, 1, 1}));
  EXPECT_EQ(table.table_width, 550);
  EXPECT_EQ(page.panelled, 1);
  EXPECT_EQ(table.column_count, 6);  // every column selected again
  for (int32_t i = 0; i < table.panel_count; ++i) {
    page.select_panel(&table, i, 0);
    EXPECT_EQ(table.first_column, &store[0]) << i;
    // Positions start again in each panel: the first column after the stub is at 100 in the second
    // panel as in the first.
    EXPECT_EQ(table.first_column->next->x, 100) << i;
  }
}

TEST_F(Columns, NoBalanceKeepsTheFirstGrouping) {
  table.stub_count = 1;
  table.table_flags = table_flag::no_balance;
  make({{100, 100}, {150, 150}, {150, 150}, {150, 150}, {150, 150}, {150, 150}});
  const int32_t available = 700;
  ASSERT_EQ(kel::gendoc::calculate_colwidths(&page, &table, &available, nullptr), 0);
  // The same table as in the test before, now left at 4 + 1: the first panel fills the 700
  // completely.
  EXPECT_EQ(panels(), (std::vector<int32_t>{-1, 0, 0, 0, 0, 1}));
}

TEST_F(Columns, EqualPanelWidthsShareOneRightEdge) {
  set(slot::border_width, 9);
  set(slot::cell_spacing, 0);
  table.stub_count = 1;
  table.table_flags = table_flag::equal_panels;
  make({{100, 100}, {150, 150}, {150, 150}, {150, 150}, {150, 150}, {150, 150}});
  const int32_t available = 700;
  ASSERT_EQ(kel::gendoc::calculate_colwidths(&page, &table, &available, nullptr), 0);
  // Equal panels switch the border off in the slot itself, so the 9 set above adds nothing to the
  // widths below.
  EXPECT_EQ(slots[slot::border_width].value.integer, 0);
  EXPECT_EQ(table.table_width, 550);
  EXPECT_EQ(store[3].x + store[3].total_width, 550);
  EXPECT_EQ(store[5].x + store[5].total_width, 550);
  // The second panel is 100 + 150 + 150 = 400 wide and lacks 150. The last column takes all of it,
  // growing from 150 to 300, while the one before it keeps its width.
  EXPECT_EQ(store[5].total_width, 300);
  EXPECT_EQ(store[0].total_width, 100);  // the stub keeps its width
}

TEST_F(Columns, GroupPerPanelFlag) {
  table.stub_count = 0;
  table.table_flags = table_flag::group_per_panel | table_flag::no_balance;
  make({{100, 100, 1}, {100, 100}, {100, 100}});
  // Set by hand, because make does so only for a negative break level and the level here is 1.
  table.force_panels = 1;
  ASSERT_EQ(kel::gendoc::calculate_colwidths(&page, &table, nullptr, nullptr), 0);
  EXPECT_EQ(panels(), (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(Columns, NegativeBreakLevelForcesPanelsThatFit) {
  table.stub_count = 0;
  make({{100, 100}, {100, 100, -1}, {100, 100}});
  const int32_t available = 1000;
  ASSERT_EQ(kel::gendoc::calculate_colwidths(&page, &table, &available, nullptr), 0);
  EXPECT_EQ(table.panel_count, 2);
  // All three columns need only 300 of 1000, yet the table is cut: the negative level on the
  // second column ends the panel after it. The width is that of the wider panel, 200.
  EXPECT_EQ(panels(), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(table.table_width, 200);
}

TEST_F(Columns, ColumnWiderThanThePageFallsBackToOneColumnPerPanel) {
  table.stub_count = 1;
  make({{100, 100}, {400, 400}, {100, 100}});
  const int32_t available = 300;
  ASSERT_EQ(kel::gendoc::calculate_colwidths(&page, &table, &available, nullptr), 0);
  // The column of 400 does not fit into 300 even without the stub. Repeating the stub is given up,
  // so the former stub gets panel 0 like an ordinary column, and the table width of 400 goes
  // beyond what was available.
  EXPECT_EQ(table.stub_count, 0);
  EXPECT_EQ(table.panel_count, 3);
  EXPECT_EQ(panels(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(table.table_width, 400);
}

TEST_F(Columns, FixedFitModeLaysOutWithoutStoringTheWidth) {
  make({{300, 60}, {300, 60}});
  // A mode passed in replaces the search for one. In mode 3 a column of 300 shrinks to the 30 %
  // limit of 90, and table_width keeps its initial 0.
  const int32_t mode = 3;
  EXPECT_EQ(kel::gendoc::calculate_colwidths(&page, &table, nullptr, &mode), 0);
  EXPECT_EQ(store[0].total_width, 90);
  EXPECT_EQ(table.table_width, 0);
}

}  // namespace
