// Table panelling and section measuring against recording rows: a host class of the test's
// own answers the row attributes the routines read (control character, position, split and
// edge flags), takes the offsets they set, gives its measure record and records every
// measure and set_edges it is sent.
#include "common/genpanel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/styleslots.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/objects.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::MeasureRecord;
using kel::gendoc::ColumnLayout;

struct RowData {
  int32_t id;
  char control;
  int32_t positioned;
  int32_t offset;
  int32_t split;
  int32_t edges;
  MeasureRecord measure;
  Status edges_status;  // what set_edges answers
};

std::vector<std::string>* journal = nullptr;
constexpr int32_t stub = -1;  // a stub column's panel

Status row_measure(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  RowData& r = kel::instance_data<RowData>(object, class_argument);
  std::string line = "measure " + std::to_string(r.id);
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].code == 1055) list[i].value.address = &r.measure;
    if (list[i].code == 2046) line += " fit=" + std::to_string(kel::item_int(list[i]));
  }
  journal->push_back(line);
  return 0;
}

Status row_set_edges(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  RowData& r = kel::instance_data<RowData>(object, class_argument);
  std::string line = "set_edges " + std::to_string(r.id);
  for (int32_t i = 0; i < count; ++i) {
    char item[32];
    std::snprintf(item, sizeof item, " %d=0x%X", list[i].code, kel::item_int(list[i]));
    line += item;
  }
  journal->push_back(line);
  return r.edges_status;
}

constexpr host::AttributeTableEntry row_attributes[] = {
    {.code = 600, .offset = offsetof(RowData, control), .flags = 0x200, .type = 1},
    {.code = 2234, .offset = offsetof(RowData, positioned), .flags = 0x200, .type = 3},
    {.code = 1051, .offset = offsetof(RowData, offset), .flags = 0x200, .type = 3},
    {.code = 2275, .offset = offsetof(RowData, split), .flags = 0x200, .type = 3},
    {.code = 857, .offset = offsetof(RowData, edges), .flags = 0x200, .type = 3}};
constexpr kernel::ObjectSystem::HostMethod row_methods[] = {{1054, &row_measure},
                                                            {861, &row_set_edges}};

class Panels : public ::testing::Test {
 protected:
  Panels() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    journal = &calls;
    EXPECT_EQ(k.objects().define_host_class(
                  {"PTEST", "ROW", "", sizeof(RowData), row_methods, row_attributes, {}}),
              0);
    c = std::make_unique<kel::PrintContext>();
    font.line_height = 48;
    font.ascent = 30;
    font.descent = 10;
    c->default_font = &other_font;
    resolved[kel::slot::font] = kel::address_item(626, &font);
    resolved[24] = kel::int_item(667, 7);
    table.slots = resolved;
    for (kel::ObjectList& rows : row_sets) init_gen_objs(&rows, 0, k.gcb()->session_pool);
  }
  ~Panels() override {
    for (kel::ObjectList& rows : row_sets) term_gen_objs(&rows);
    journal = nullptr;
  }

  RowData& data(Object* row) {
    const host::ClassNode* node = k.objects().find_class("PTEST", "ROW");
    return *reinterpret_cast<RowData*>(reinterpret_cast<uint8_t*>(row) +
                                       node->info->instance_offset);
  }
  // A row of the set with its measure: width, ascent part, descent part; top value = ascent.
  Object* row(int32_t set, int32_t width, int32_t ascent, int32_t descent, char control = 0) {
    Object* r = nullptr;
    EXPECT_EQ(k.objects().create("PTEST", "ROW", 0, nullptr, &r), 0);
    RowData& d = data(r);
    d = RowData{};
    d.id = ++rows_made;
    d.control = control;
    d.offset = -1;
    d.measure = {};
    d.measure.width = width;
    d.measure.minimum_width = width / 2;
    d.measure.ascent = d.measure.top = ascent;
    d.measure.descent = descent;
    add_gen_obj(&row_sets[set], r);
    return r;
  }

  // Columns in table order with their panel numbers.
  void columns(const std::vector<int32_t>& panels) {
    cols.assign(panels.size(), ColumnLayout{});
    for (size_t i = 0; i < panels.size(); ++i) {
      cols[i].number = static_cast<int32_t>(i) + 1;
      cols[i].panel = panels[i];
      cols[i].flags = 0x300;  // bits the marking must leave alone
      cols[i].next_in_table = i + 1 < panels.size() ? &cols[i + 1] : nullptr;
    }
    table.all_columns = cols.empty() ? nullptr : &cols[0];
  }
  std::vector<int32_t> chain() {
    std::vector<int32_t> out;
    for (const ColumnLayout* col = table.first_column; col; col = col->next)
      out.push_back(col->number);
    return out;
  }

  kernel::Kernel k;
  std::vector<std::string> calls;
  std::unique_ptr<kel::PrintContext> c;
  kel::FontRecord font{};
  kel::FontRecord other_font{};
  AttributeItem resolved[host::style::slot_items] = {};
  kel::gendoc::ColumnTable table{};
  kel::ObjectList row_sets[kel::row_set::count] = {};
  std::vector<ColumnLayout> cols;
  int32_t rows_made = 0;
};

// ---- set_panel: columns

TEST_F(Panels, PanelChainsItsColumnsWithTheStubs) {
  columns({stub, 1, 2, 2});
  ColumnLayout* first = nullptr;
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 2, kel::panel_flag::mark_ends, &first), 0);
  EXPECT_EQ(c->current_panel, 2);
  EXPECT_EQ(chain(), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(table.column_count, 3);
  EXPECT_EQ(first, &cols[2]);
  const int32_t excluded[] = {0, 1, 0, 0};
  const uint32_t marks[] = {0x301, 0x300, 0x300, 0x302};
  for (size_t i = 0; i < cols.size(); ++i) {
    EXPECT_EQ(cols[i].excluded, excluded[i]) << i;
    EXPECT_EQ(cols[i].flags, marks[i]) << i;
  }
  // The next panel to the left ends where a column of a later panel follows.
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 1, kel::panel_flag::mark_ends, &first), 0);
  EXPECT_EQ(chain(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(cols[1].flags, 0x302u);
  EXPECT_EQ(first, &cols[1]);
}

TEST_F(Panels, PanelFlagsChooseTheColumns) {
  struct Case {
    int32_t panel;
    int32_t flags;
    std::vector<int32_t> chain;
    std::vector<uint32_t> marks;
  };
  const Case cases[] = {
      // Without its stub the panel's first column is not the table's left edge.
      {2,
       kel::panel_flag::no_stubs | kel::panel_flag::mark_ends,
       {3, 4},
       {0x300, 0x300, 0x300, 0x302}},
      {2, kel::panel_flag::all_panels, {1, 2, 3, 4}, {0x300, 0x300, 0x300, 0x300}},
      {1, 0, {1, 2}, {0x300, 0x300, 0x300, 0x300}},
  };
  for (const Case& t : cases) {
    columns({stub, 1, 2, 2});
    ASSERT_EQ(set_panel(c.get(), &table, row_sets, t.panel, t.flags, nullptr), 0);
    EXPECT_EQ(chain(), t.chain) << t.flags;
    EXPECT_EQ(table.column_count, static_cast<int32_t>(t.chain.size()));
    for (size_t i = 0; i < cols.size(); ++i)
      EXPECT_EQ(cols[i].flags, t.marks[i]) << t.flags << " " << i;
  }
  // A table that starts with a column of its own marks that column first.
  columns({1, 1, 2});
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 1, kel::panel_flag::mark_ends, nullptr), 0);
  EXPECT_EQ(cols[0].flags, 0x301u);
  EXPECT_EQ(cols[1].flags, 0x302u);
}

// A panel chosen with the table's panel columns marks only the columns of the panel before and
// its own: after every choice in turn, each column's marks, the chain, its count and first
// column stand as a twin table's whose every choice walks all its columns. The lists come
// after the panel numbers: the first choice with them walks (its marks were made from other
// numbers), and so does one after another table's choice (the current panel is that table's).
TEST_F(Panels, APanelChosenFromTheOneBeforeMarksTheColumnsAsAWalkDoes) {
  namespace pf = kel::panel_flag;
  struct Twin {
    std::vector<ColumnLayout> cols;
    kel::gendoc::ColumnTable table{};
    kel::PrintContext context{};
    void number(const std::vector<int32_t>& panels) {
      cols.resize(panels.size());
      for (size_t i = 0; i < panels.size(); ++i) {
        cols[i].number = static_cast<int32_t>(i) + 1;
        cols[i].panel = panels[i];
        cols[i].flags |= 0x300;
        cols[i].next_in_table = i + 1 < panels.size() ? &cols[i + 1] : nullptr;
      }
      table.all_columns = &cols[0];
      table.panel_count = 4;
    }
  };
  Twin listed, walked;
  kel::gendoc::ColumnTable other{};
  ColumnLayout other_column{};
  other_column.panel = 0;
  other.all_columns = &other_column;
  // Stubs lead and stand between panels; the numbers change once before the lists are made.
  const std::vector<int32_t> before = {stub, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<int32_t> after = {stub, 0, 0, stub, 1, 1, 2, 2, 3};
  struct Choice {
    int32_t panel;
    int32_t flags;
    bool other_table;  // chosen in another table first
  };
  const Choice choices[] = {{0, 0, false},          {1, 0, false},        {3, pf::mark_ends, false},
                            {2, 0, false},          {2, pf::all_panels, false}, {1, 0, false},
                            {0, pf::no_stubs, false}, {3, 0, false},      {1, pf::mark_ends, true},
                            {2, 0, false},          {0, 0, false}};
  for (Twin* t : {&listed, &walked}) {
    t->number(before);
    ASSERT_EQ(set_panel(&t->context, &t->table, nullptr, 1, 0, nullptr), 0);
    t->number(after);
  }
  PanelColumns lists;
  lists.make(&listed.table);
  for (const Choice& choice : choices) {
    ColumnLayout* first[2] = {};
    for (Twin* t : {&listed, &walked}) {
      if (choice.other_table) {
        ASSERT_EQ(set_panel(&t->context, &other, nullptr, 0, 0, nullptr), 0);
      }
      ASSERT_EQ(set_panel(&t->context, &t->table, nullptr, choice.panel, choice.flags,
                          &first[t == &walked], t == &listed ? &lists : nullptr),
                0);
    }
    const std::string at = "panel " + std::to_string(choice.panel) + " flags " +
                           std::to_string(choice.flags);
    std::vector<int32_t> chains[2];
    for (Twin* t : {&listed, &walked})
      for (const ColumnLayout* col = t->table.first_column; col; col = col->next)
        chains[t == &walked].push_back(col->number);
    EXPECT_EQ(chains[0], chains[1]) << at;
    EXPECT_EQ(listed.table.column_count, walked.table.column_count) << at;
    EXPECT_EQ(first[0] ? first[0]->number : 0, first[1] ? first[1]->number : 0) << at;
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(listed.cols[i].excluded, walked.cols[i].excluded) << at << ", column " << i;
      EXPECT_EQ(listed.cols[i].flags, walked.cols[i].flags) << at << ", column " << i;
    }
  }
}

// ---- set_panel: rows

TEST_F(Panels, RowsAtPageEdgesLoseThemForThePanel) {
  columns({1});
  table.panel_count = 1;
  data(row(kel::row_set::head, 10, 5, 5)).edges = 0x400000;
  data(row(kel::row_set::body, 10, 5, 5)).edges = 0x800000;
  row(kel::row_set::body, 10, 5, 5);
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 0, 0, nullptr), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"set_edges 1 0=0x400004 862=0x1",
                                             "set_edges 2 0=0x800008 862=0x1"}));
}

TEST_F(Panels, RowsSplitAcrossPanelsGetEdgesWhereTheSplitEnds) {
  columns({0, 1, 2});
  table.panel_count = 3;
  const int32_t splits[] = {0, 1, 1, 0, 0, 2, 0};
  for (int32_t s : splits) data(row(kel::row_set::body, 10, 5, 5)).split = s;
  // In a middle panel: the row after the run of continued rows gets a top edge; the row
  // before one that goes on in a later panel a bottom edge, and the walk ends there.
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 1, 0, nullptr), 0);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"set_edges 4 857=0x400004", "set_edges 5 857=0x800008"}));
  // The first panel continues nothing; the last goes on nowhere.
  calls.clear();
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 0, 0, nullptr), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"set_edges 5 857=0x800008"});
  calls.clear();
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 2, 0, nullptr), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"set_edges 4 857=0x400004"});
  // Choosing columns only leaves the rows alone.
  calls.clear();
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 1, kel::panel_flag::all_panels, nullptr), 0);
  ASSERT_EQ(set_panel(c.get(), &table, row_sets, 1, kel::panel_flag::no_stubs, nullptr), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Panels, AFailingRowEndsThePanelling) {
  columns({1});
  table.panel_count = 1;
  Object* first = row(kel::row_set::body, 10, 5, 5);
  data(first).edges = 0x400000;
  data(first).edges_status = host::make_status(0x80001234);
  data(row(kel::row_set::foot, 10, 5, 5)).edges = 0x400000;
  EXPECT_EQ(set_panel(c.get(), &table, row_sets, 0, 0, nullptr), host::make_status(0x80001234));
  EXPECT_EQ(calls.size(), 1u);
}

// ---- measure_table_section

TEST_F(Panels, SectionAddsRowsWithLeadingAndControlSpace) {
  // Leading between two such rows: 48 - (10 + 4 - 0) - 10 = 24.
  row(kel::row_set::body, 100, 10, 4);
  row(kel::row_set::body, 140, 10, 4, '3');  // half a line: 24 more
  row(kel::row_set::body, 120, 10, 4, '-');  // the table skip: 7 more
  MeasureRecord m{};
  int32_t fitted = -1;
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, -2, 0,
                                  &fitted, 0, 0),
            0);
  EXPECT_EQ(fitted, 3);
  EXPECT_EQ(m.width, 140);
  EXPECT_EQ(m.minimum_width, 70);
  EXPECT_EQ(m.ascent, 10);
  EXPECT_EQ(m.descent, 4 + (48 + 14) + (31 + 14));
  EXPECT_EQ(m.top, 10);
  EXPECT_EQ(m.baseline_offset, (48 + 4 + 10) + (31 + 4 + 10));
  EXPECT_EQ(m.flags, 0u);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"measure 1 fit=-2", "measure 2 fit=-2", "measure 3 fit=-2"}));
  // Each row not yet placed learns its offset in the section.
  EXPECT_EQ(data(static_cast<Object*>(row_sets[1].items[0])).offset, 0);
  EXPECT_EQ(data(static_cast<Object*>(row_sets[1].items[1])).offset, 14);
  EXPECT_EQ(data(static_cast<Object*>(row_sets[1].items[2])).offset, 28);
}

TEST_F(Panels, ControlSpaceOfTheFirstRowIsAboveIt) {
  row(kel::row_set::body, 100, 10, 4, '3');
  MeasureRecord m{};
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, 1, 0,
                                  nullptr, 0, 0),
            0);
  EXPECT_EQ(m.ascent, 34);
  EXPECT_EQ(m.top, 34);
}

TEST_F(Panels, ForcedBreakStopsTheSectionOnlyWithALimit) {
  row(kel::row_set::body, 100, 10, 4);
  row(kel::row_set::body, 100, 10, 4);
  row(kel::row_set::body, 100, 10, 4, 'B');
  MeasureRecord m{};
  int32_t fitted = 0;
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, -2, 0,
                                  &fitted, 0, 0),
            0);
  EXPECT_EQ(fitted, 3);
  EXPECT_EQ(c->break_flags[0], 0);
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, -2,
                                  10000, &fitted, 0, 0),
            0);
  EXPECT_EQ(fitted, 2);
  EXPECT_EQ(m.descent, 4 + 24 + 14);  // the third row is not in the measure
  EXPECT_EQ(c->break_flags[0], 1);
  EXPECT_EQ(c->break_flags[1], 1);
}

TEST_F(Panels, HeightLimitLeavesOutTheRowThatWouldPassIt) {
  for (int i = 0; i < 4; ++i) row(kel::row_set::body, 100, 10, 4);
  MeasureRecord m{};
  int32_t fitted = 0;
  // 14, then 24 of leading and 14 for each further row: three rows take 90, four 128.
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, -2,
                                  100, &fitted, 0, 0),
            0);
  EXPECT_EQ(fitted, 3);
  EXPECT_EQ(m.ascent + m.descent, 90);
  EXPECT_EQ(data(static_cast<Object*>(row_sets[1].items[3])).offset, -1);
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, -2,
                                  10, &fitted, 0, 0),
            0);
  EXPECT_EQ(fitted, 0);
}

TEST_F(Panels, SectionsFirstRowAndCount) {
  row(kel::row_set::head, 50, 10, 4);
  row(kel::row_set::body, 60, 10, 4);
  row(kel::row_set::body, 70, 10, 4);
  row(kel::row_set::body, 80, 10, 4);
  row(kel::row_set::foot, 90, 10, 4);
  MeasureRecord m{};
  int32_t fitted = 0;
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, 0, 0,
                                  &fitted, 1, 1),
            0);
  EXPECT_EQ(fitted, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"measure 3 fit=0"});
  // All three: the rows run on from head to foot; the head's rows are the ones counted.
  calls.clear();
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::all, nullptr, 0, 0,
                                  &fitted, 0, 0),
            0);
  EXPECT_EQ(fitted, 1);
  EXPECT_EQ(calls.size(), 5u);
  EXPECT_EQ(m.width, 90);
  EXPECT_EQ(m.descent, 4 + 4 * (24 + 14));
  // A positioned row keeps its place; the offsets restart in each section.
  EXPECT_EQ(data(static_cast<Object*>(row_sets[2].items[0])).offset, 0);
  EXPECT_EQ(data(static_cast<Object*>(row_sets[1].items[2])).offset, 28);
}

TEST_F(Panels, PositionedRowsKeepTheirOffset) {
  row(kel::row_set::body, 100, 10, 4);
  data(row(kel::row_set::body, 100, 10, 4)).positioned = 1;
  row(kel::row_set::body, 100, 10, 4);
  MeasureRecord m{};
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, 0, 0,
                                  nullptr, 0, 0),
            0);
  EXPECT_EQ(data(static_cast<Object*>(row_sets[1].items[1])).offset, -1);
  EXPECT_EQ(data(static_cast<Object*>(row_sets[1].items[2])).offset, 28);
}

TEST_F(Panels, WithoutTableFontTheDefaultFontSpaces) {
  resolved[kel::slot::font] = {};
  other_font.line_height = 12;
  row(kel::row_set::body, 100, 10, 4);
  row(kel::row_set::body, 100, 10, 4, '6');
  MeasureRecord m{};
  ASSERT_EQ(measure_table_section(c.get(), &table, row_sets, &m, kel::row_set::body, nullptr, 0, 0,
                                  nullptr, 0, 0),
            0);
  EXPECT_EQ(m.descent, 4 + 12 + 14);  // a whole line of 12; no leading: 12 - 14 - 10 < 0
}

// ---- get_leading

TEST_F(Panels, LeadingBetweenRows) {
  font.line_height = 20;
  font.ascent = 6;
  font.descent = 3;
  struct Case {
    const char* what;
    MeasureRecord earlier, later;
    int32_t leading;
  };
  // {width, minimum, ascent, descent, top, baseline offset, flags}
  const Case cases[] = {
      {"d 5, a 6: 9 made even", {10, 0, 8, 7, 0, 10, 0}, {10, 0, 9, 3, 6, 0, 0}, 8},
      {"even stays", {10, 0, 8, 7, 0, 10, 0}, {10, 0, 9, 3, 5, 0, 0}, 10},
      {"no width", {0, 0, 8, 7, 0, 10, 0}, {10, 0, 9, 3, 6, 0, 0}, 0},
      {"hidden", {10, 0, 8, 7, 0, 10, 0x10000000}, {10, 0, 9, 3, 6, 0, 0}, 0},
      {"bottom meets top: half a line", {10, 0, 8, 7, 0, 10, 0x8}, {10, 0, 9, 3, 6, 0, 0x4}, 10},
      // Kept space: the parts are held to the font's descent and ascent.
      {"kept space", {10, 0, 8, 7, 0, 0, 0x200008}, {10, 0, 9, 3, 9, 0, 0x4}, 10},
      {"negative parts take the font's", {10, 0, 8, 7, 0, 20, 0}, {10, 0, 9, 3, -1, 0, 0}, 10},
      {"never below 0", {10, 0, 30, 7, 0, 0, 0}, {10, 0, 9, 3, 6, 0, 0}, 0},
  };
  for (const Case& t : cases)
    EXPECT_EQ(get_leading(&font, &t.earlier, &t.later), t.leading) << t.what;
  const MeasureRecord any{10, 0, 8, 7, 0, 10, 0};
  EXPECT_EQ(get_leading(&font, nullptr, &any), 0);
  EXPECT_EQ(get_leading(&font, &any, nullptr), 0);
}

// ---- get_rules

TEST_F(Panels, RulesOfACell) {
  struct Case {
    const char* what;
    uint32_t edges, table_bits, position;
    uint32_t rules;
  };
  const Case cases[] = {
      {"inner cell, no rules", 0, 0, 0, 64 | 16},
      {"corner cell, box frame", 0xF, 0xF, 0, 4 | 8 | 1 | 2},
      {"inner cell, all rules", 0, 0x6000, 0, 4 | 1},
      {"outer edges without frame", 0x5, 0x6000, 0, 64 | 16},
      {"bottom first", 0x8, 0x8, 0x8, 8 | 16},
      {"group edge with group rules", 0x800, 0x8000, 0x8, 8 | 16},
      {"group edge without", 0x800, 0, 0x8, 128 | 16},
      {"sides kept by neighbours", 0x5000000, 0xF, 0, 0},
      {"right first", 0x2, 0x2, 0x2, 64 | 2},
      {"kept edge copied", 0x200000, 0, 0, 0x200000 | 64 | 16},
      {"hidden with a drawn top", 0x10000004, 0x4, 0, 0x10000000 | 4 | 16},
      {"hidden", 0x10000000, 0, 0, 0x1F000000 | 64 | 16},
      {"spacing made copied", 0, 0x20000, 0, 0x20000 | 64 | 16},
      {"high table bits ignored", 0x4, 0x1000004, 0, 4 | 16},
      {"only high table bits", 0x4, 0x1000000, 0, 64 | 16},
  };
  for (const Case& t : cases)
    EXPECT_EQ(get_rules(t.edges, t.table_bits, t.position), t.rules) << t.what;
}

}  // namespace
