// MARKUP.REPORT_VIEW played by the kernel's REPORT.CELL_VIEW: page headings, the box cell,
// the head rows of the column tree, the body rows of the row tree, data cells by statistic
// kind, pages and bodies, heading styles, and the memory rule (one release and retry).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/reports/report_view.h"
#include "markup/mrkrep.h"
#include "tests/markup/view_fixture.h"

namespace view_tests {
namespace {

using kernel::ReportSpec;
using Member = ReportSpec::Member;

ReportSpec::Element cls(size_t i) { return {Member::class_variable, i}; }
ReportSpec::Element analysis(size_t i) { return {Member::analysis, i}; }
ReportSpec::Element statistic(size_t i) { return {Member::statistic, i}; }
// An element of a crossing played from a crossing with groups: its level and node.
ReportSpec::Element at(ReportSpec::Element e, int32_t level, int32_t node) {
  e.level = level;
  e.node = node;
  return e;
}
ReportSpec::Element group(size_t alternative, int32_t level, int32_t node) {
  return {Member::group, alternative, level, node};
}

// Classes: 0 Region (East, West), 1 Year (2001, 2002; 4.), 2 Product (A, B, C), 3 Quarter
// (Q1..Q3). Analysis Sales; statistics 0 Sum (8.2), 1 N (count, 6.2), 2 P (p-value).
ReportSpec base_spec() {
  ReportSpec s;
  s.classes = {{"Region", "Region", false, 8, 0, {"East", "West"}, {}},
               {"Year", "Year", true, 4, 0, {}, {2001, 2002}},
               {"Product", "Product", false, 8, 0, {"A", "B", "C"}, {}},
               {"Quarter", "Quarter", false, 8, 0, {"Q1", "Q2", "Q3"}, {}}};
  s.analyses = {{"Sales", "Sales"}};
  s.statistics = {{"Sum", "Sum", 0, 8, 2}, {"N", "N", host::statistic_kind::count, 6, 2},
                  {"P", "Pr > F", host::statistic_kind::p_value, 40, 4}};
  s.missing_text = "-";
  return s;
}

ReportSpec::Cell cell(std::vector<int32_t> values, double value, int32_t page = -1, int32_t row = -1,
                      int32_t column = 0) {
  ReportSpec::Cell c;
  c.values = std::move(values);
  c.values.resize(4, -1);
  c.value = value;
  c.page = page;
  c.row = row;
  c.column = column;
  return c;
}

class ReportView : public ViewTest {
 protected:
  ReportView() {
    load_styles();
    kernel::report_counters() = {};
  }
  // The view is made first: a memory failure set after that reaches the report's run alone.
  Status run(const ReportSpec& spec, const std::function<void()>& before = {}) {
    Object* v = view("report_view");
    if (!v) return host::status::no_class;
    if (before) before();
    return kernel::run_report(v, spec, [&](std::string_view name) {
      return static_cast<Object*>(
          zungstl(style_template, nullptr, 0, name.data(), static_cast<int32_t>(name.size())));
    });
  }
  // The lines that start with one of the prefixes.
  std::vector<std::string> lines_of(std::initializer_list<std::string_view> prefixes) {
    std::vector<std::string> kept;
    for (const std::string& line : state.lines)
      for (std::string_view p : prefixes)
        if (line.rfind(p, 0) == 0) kept.push_back(line);
    return kept;
  }
  // The table's rows, each cell's text trimmed, with "^n" when it spans n rows and ">n" when
  // it spans n columns.
  std::vector<std::string> table_rows() {
    const auto number = [](const std::string& line, const char* code) {
      const size_t at = line.find(code);
      return at == std::string::npos ? 1 : std::stoi(line.substr(at + std::strlen(code)));
    };
    std::vector<std::string> rows;
    std::string row;
    for (const std::string& line : state.lines) {
      if (line == "row_start") row.clear();
      if (line == "row_end") rows.push_back(row);
      if (line.rfind("format_cell", 0) != 0) continue;
      const size_t at = line.find("153=\"") + 5;
      std::string text = line.substr(at, line.find('"', at) - at);
      text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
      if (!row.empty()) row += " | ";
      row += text;
      if (const int n = number(line, " 843="); n > 1) row += "^" + std::to_string(n);
      if (const int n = number(line, " 842="); n > 1) row += ">" + std::to_string(n);
    }
    return rows;
  }
  std::vector<std::string> cell_texts() {
    std::vector<std::string> texts;
    for (const std::string& line : lines_of({"format_cell"})) {
      const size_t at = line.find("153=\"");
      texts.push_back(line.substr(at + 5, line.find('"', at + 5) - at - 5));
    }
    return texts;
  }
};

TEST_F(ReportView, PageHeadingsJoinStatisticAnalysisAndClassValues) {
  struct Case {
    std::vector<ReportSpec::Element> page;
    bool blank_labels;
    const char* heading;
  };
  const Case cases[] = {
      {{statistic(0), analysis(0), cls(0), cls(1)}, false, "Sum of Sales for Region East, Year 2001"},
      {{cls(0), cls(1)}, true, "East, 2001"},
      {{analysis(0), cls(0)}, false, "Sales for Region East"},
      {{cls(0), cls(1)}, false, "Region East, Year 2001"},
  };
  for (const Case& c : cases) {
    ReportSpec s = base_spec();
    if (c.blank_labels) s.classes[0].label = s.classes[1].label = "";
    s.page = {c.page};
    s.column = {{cls(3)}};
    s.cells = {cell({0, 0, -1, 0}, 1, 0, -1, 0)};
    state.lines.clear();
    ASSERT_EQ(run(s), 0) << c.heading;
    EXPECT_EQ(lines_of({"format_caption", "agent.add_object"}),
              (std::vector<std::string>{
                  "agent.add_object 1022=1 153=\"" + std::string(c.heading) + "\"",
                  "format_caption 1628='T' 153=\"" + std::string(c.heading) +
                      "\" 380=\"BeforeCaption\" 2343='L' 576=1 1830=null"}));
  }
}

// The two-page report: a box over two row levels, a class heading with a blank label
// that gives its place to its values, a crossing one level short whose heading spans two
// rows, and a new page between the pages but none after the last.
TEST_F(ReportView, WritesPagesWithBoxHeadRowsAndBody) {
  ReportSpec s = base_spec();
  s.classes[3].label = "";
  s.page = {{cls(0), analysis(0)}};
  s.row = {{cls(2)}};
  s.column = {{cls(3), statistic(0)}, {statistic(1)}};
  s.has_box_label = true;
  s.box_label = "Fruit";
  s.cells = {cell({0, -1, 0, 1}, 2.5, 0, 0, 0), cell({0, -1, 0, 0}, 1.25, 0, 0, 0),
             cell({0, -1, 1, -1}, 3, 0, 0, 1),  cell({1, -1, 2, 2}, 9, 0, 0, 0)};
  ASSERT_EQ(run(s), 0);
  const std::vector<std::string> expected = {
      "agent.add_object 1022=1 153=\"Sales for Region East\"",
      "association_start",
      "format_caption 1628='T' 153=\"Sales for Region East\" 380=\"BeforeCaption\" 2343='L' 576=1 1830=null",
      "table_start 380=\"Table\" 1612=1 619=4 1830=null",
      "head_start",
      "row_start",
      "format_cell 153=\"Fruit\" 380=\"Header\" 2343='C' 2634='C' 842=1 843=2 1830=Header",
      "format_cell 153=\"Q1\" 380=\"Header\" 843=1 842=1 2343='C' 1830=Header",
      "format_cell 153=\"Q2\" 380=\"Header\" 843=1 842=1 2343='C' 1830=Header",
      "format_cell 153=\"N\" 380=\"Header\" 843=2 842=1 2343='C' 1830=Header",
      "row_end",
      "row_start",
      "format_cell 153=\"Sum\" 380=\"Header\" 843=1 842=1 2343='C' 1830=Header",
      "format_cell 153=\"Sum\" 380=\"Header\" 843=1 842=1 2343='C' 1830=Header",
      "row_end",
      "head_end",
      "row_start",
      "format_cell 153=\"A\" 380=\"Header\" 843=1 842=1 2634='T' 2343='L' 1830=Header",
      "format_cell 153=\"    1.25\" 380=\"Data\" 843=1 2343='R' 2634='B' 1830=Data",
      "format_cell 153=\"    2.50\" 380=\"Data\" 843=1 2343='R' 2634='B' 1830=Data",
      "format_cell 153=\"-\" 380=\"Data\" 843=1 2343='R' 2634='B' 1830=Data",
      "row_end",
      "row_start",
      "format_cell 153=\"B\" 380=\"Header\" 843=1 842=1 2634='T' 2343='L' 1830=Header",
      "format_cell 153=\"-\" 380=\"Data\" 843=1 2343='R' 2634='B' 1830=Data",
      "format_cell 153=\"-\" 380=\"Data\" 843=1 2343='R' 2634='B' 1830=Data",
      "format_cell 153=\"     3\" 380=\"Data\" 843=1 2343='R' 2634='B' 1830=Data",
      "row_end",
      "table_end",
      "association_end",
      "agent.new_page 949=1",
  };
  std::vector<std::string> first(state.lines.begin(),
                                 state.lines.begin() + std::min(state.lines.size(), expected.size()));
  EXPECT_EQ(first, expected);
  // The second page: its own heading; nothing after it.
  EXPECT_EQ(state.lines[expected.size()], "agent.add_object 1022=1 153=\"Sales for Region West\"");
  EXPECT_EQ(state.lines.back(), "association_end");
  EXPECT_EQ(std::count(state.lines.begin(), state.lines.end(), "agent.new_page 949=1"), 1);
}

// Class values that arrive out of order take their places by value, and a second cell of the
// same column widens no heading.
TEST_F(ReportView, ClassValuesTakeTheirPlacesByValue) {
  ReportSpec s = base_spec();
  s.row = {{cls(2)}};
  s.column = {{cls(3)}};
  s.cells = {cell({-1, -1, 0, 2}, 3, -1, 0), cell({-1, -1, 0, 0}, 1, -1, 0),
             cell({-1, -1, 1, 2}, 4, -1, 0)};
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(cell_texts(), (std::vector<std::string>{"", "Quarter", "Q1", "Q3", "A",
                                                    "    1.00", "    3.00", "B", "-", "    4.00"}));
}

// Without a row dimension, the page's cells make one body row, with no box; the page
// dimension leaves no row tree to update.
TEST_F(ReportView, WithoutRowsOneBodyRow) {
  ReportSpec s = base_spec();
  s.page = {{cls(0)}};
  s.column = {{cls(3), statistic(0)}};
  s.cells = {cell({0, -1, -1, 1}, 5, 0, -1, 0), cell({0, -1, -1, 0}, 6, 0, -1, 0)};
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(lines_of({"head", "body", "row", "table_end"}),
            (std::vector<std::string>{"head_start", "row_start", "row_end", "row_start", "row_end",
                                      "row_start", "row_end", "head_end", "body_start", "row_start",
                                      "row_end", "body_end", "table_end"}));
  EXPECT_EQ(cell_texts(), (std::vector<std::string>{"Quarter", "Q1", "Q2", "Sum", "Sum",
                                                    "    6.00", "    5.00"}));
}

// No column heading rows (a statistic with a blank label): no box cell.
TEST_F(ReportView, NoBoxWithoutColumnHeadingRows) {
  ReportSpec s = base_spec();
  s.statistics[0].label = "";
  s.row = {{cls(2)}};
  s.column = {{statistic(0)}};
  s.has_box_label = true;
  s.box_label = "Fruit";
  s.cells = {cell({-1, -1, 0, -1}, 1, -1, 0)};
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(cell_texts(), (std::vector<std::string>{"A", "    1.00"}));
}

// Counts lose their decimals, a p-value field wider than 32 is formatted into 32, and a
// special missing value shows the report's missing text.
TEST_F(ReportView, DataCellsByStatisticKind) {
  ReportSpec s = base_spec();
  s.row = {{cls(2)}};
  s.column = {{statistic(0)}, {statistic(1)}, {statistic(2)}};
  s.cells = {cell({-1, -1, 0, -1}, host::make_missing(-3), -1, 0, 0),
             cell({-1, -1, 0, -1}, 4, -1, 0, 1), cell({-1, -1, 0, -1}, 0.25, -1, 0, 2)};
  ASSERT_EQ(run(s), 0);
  const std::vector<std::string> texts = cell_texts();
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[5], "-");
  EXPECT_EQ(texts[6], "     4");
  EXPECT_EQ(texts[7].size(), 32u);
  EXPECT_EQ(texts[7].substr(texts[7].find_first_not_of(' ')), "0.2500");
}

// Pages as bodies: the table carries {371 4} and the agent gets new_body between pages.
TEST_F(ReportView, NewBodyFlagMakesBodies) {
  ReportSpec s = base_spec();
  s.new_body = true;
  s.page = {{cls(0)}};
  s.column = {{cls(3)}};
  s.cells = {cell({0, -1, -1, 0}, 1, 0), cell({1, -1, -1, 0}, 2, 0)};
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(lines_of({"table_start", "agent.new"}),
            (std::vector<std::string>{"table_start 380=\"Table\" 1612=0 371=4 619=3 1830=null",
                                      "agent.new_body 0=2",
                                      "table_start 380=\"Table\" 1612=0 371=4 619=3 1830=null"}));
}

// A cell style combined with a heading's takes the heading's style name; one whose source
// names no heading takes none, whatever the cells before it took.
TEST_F(ReportView, CellStylesCombineWithTheirHeadings) {
  struct Case {
    uint8_t source;
    const char* style;
  };
  for (const Case& c : {Case{1, "Header"}, Case{2, "Header"}, Case{4, "Data"}}) {
    ReportSpec s = base_spec();
    s.row = {{cls(2)}};
    s.column = {{cls(3)}};
    s.cell_style_flags = host::report_style_bits::with_heading;
    s.cell_style_source = c.source;
    s.cells = {cell({-1, -1, 0, 0}, 1, -1, 0), cell({-1, -1, 0, 1}, 2, -1, 0)};
    state.lines.clear();
    ASSERT_EQ(run(s), 0);
    int data_cells = 0;
    for (const std::string& line : lines_of({"format_cell"})) {
      if (line.find("2343='R'") == std::string::npos) continue;
      ++data_cells;
      EXPECT_NE(line.find(std::string("380=\"") + c.style + "\""), std::string::npos) << line;
    }
    EXPECT_EQ(data_cells, 2);
  }
}

// Every allocation of the view that fails is retried once after the host was asked to
// release memory; a second failure ends setup with 0x80000803, and output_page's heading
// arrays with 0x8000801E after xobmksb.
TEST_F(ReportView, MemoryFailuresAreRetriedOnce) {
  ReportSpec s = base_spec();
  s.row = {{cls(2)}};
  s.column = {{cls(3)}};
  s.cells = {cell({-1, -1, 0, 0}, 1, -1, 0)};
  int succeeded_after_release = 0;
  for (int64_t n = 1; n <= 400; ++n) {
    kernel::report_counters() = {};
    const Status status = run(s, [&] { k.memory().fail_nth(n); });
    k.memory().clear_failures();
    if (status == 0 && kernel::report_counters().releases > 0) ++succeeded_after_release;
  }
  EXPECT_GT(succeeded_after_release, 0);

  // Many members make the work area the largest block setup asks for.
  ReportSpec wide = base_spec();
  wide.analyses.clear();
  for (int i = 0; i < 60; ++i) wide.analyses.push_back({"A" + std::to_string(i), "A"});
  wide.column = {{}};
  for (size_t i = 0; i < 60; ++i) wide.column[0].push_back(analysis(i));
  wide.column[0].push_back(statistic(0));
  wide.cells = {cell({}, 1)};
  kernel::report_counters() = {};
  const size_t work_area = 2 * 61 * sizeof(kel::markup::report::HeadingRecord);
  EXPECT_EQ(run(wide, [&] { k.memory().fail_above(work_area - 1); }), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_GE(kernel::report_counters().releases, 1);

  // A per-row heading array of 300 rows is the largest block output_page asks for.
  ReportSpec tall = base_spec();
  tall.classes[2].texts.clear();
  for (int i = 0; i < 300; ++i) tall.classes[2].texts.push_back("P" + std::to_string(1000 + i));
  tall.row = {{cls(2)}};
  tall.column = {{cls(3)}};
  tall.cell_style_flags = host::report_style_bits::with_heading;
  tall.cell_style_source = 2;
  for (int32_t i = 0; i < 300; ++i) tall.cells.push_back(cell({-1, -1, i, 0}, i, -1, 0));
  kernel::report_counters() = {};
  EXPECT_EQ(run(tall, [&] { k.memory().fail_above(300 * sizeof(void*) - 1); }),
            host::make_status(0x8000801E));
  k.memory().clear_failures();
  EXPECT_EQ(kernel::report_counters().mksb_calls, 1);
}

// Stacked rows, Region*(Product Year*Quarter): each class heading with values on a row of its
// own, its values below it, and below a stacked heading the empty fillers that stand for the
// levels of the crossing after it. Every single allocation of the run made to fail, the
// fillers' blank text among them: the run either answers the failure (the view releases
// memory and tries again) and writes the table of the clean run, or fails with "no memory".
// No refusal may end in a run that says it is done without having answered it.
TEST_F(ReportView, StackedRowsAndTheirFillersEndCleanOrForWantOfMemory) {
  ReportSpec s = base_spec();
  s.row = {{at(cls(0), 0, 0), group(0, 0, 1), at(cls(2), 1, 2)},
           {at(cls(0), 0, 0), group(1, 0, 1), at(cls(1), 1, 3), at(cls(3), 1, 4)}};
  s.column = {{statistic(0)}};
  s.stacked_rows = true;
  s.cells = {cell({0, -1, 0, -1}, 1, -1, 0), cell({1, -1, 1, -1}, 2, -1, 0),
             cell({0, 0, -1, 1}, 3, -1, 1), cell({1, 1, -1, 2}, 4, -1, 1)};
  ASSERT_EQ(run(s), 0);
  const std::vector<std::string> clean = table_rows();
  EXPECT_EQ(clean, (std::vector<std::string>{
                       ">3 | Sum",
                       "Region | Product>2 |  | 1.00^2",
                       "East^3 | A>2",
                       "Year | Quarter | 3.00^2",
                       "2001 | Q2",
                       "West^4 | Product>2 |  | 2.00^2",
                       "B>2",
                       "Year | Quarter | 4.00^2",
                       "2002 | Q3",
                   }));
  int failed = 0, answered = 0;
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    state.lines.clear();
    kernel::report_counters() = {};
    const int64_t refused = k.memory().failure_count();
    const Status status = run(s, [&] { k.memory().fail_nth(n); });
    k.memory().clear_failures();
    // A refusal the view answers (its memory released, a second attempt granted) is no
    // failure the kernel counts: the release tells it.
    if (k.memory().failure_count() == refused && kernel::report_counters().releases == 0) {
      EXPECT_EQ(status, 0);
      break;  // the run made fewer allocations
    }
    if (status == 0) {
      EXPECT_GT(kernel::report_counters().releases, 0) << "a refusal nobody answered";
      EXPECT_EQ(table_rows(), clean);
      ++answered;
    } else {
      EXPECT_EQ(status, host::status::no_memory);
      ++failed;
    }
    ASSERT_LT(n, 20000);
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(answered, 0);
}

// A column crossing with a group, Year*(Sum Quarter*N), played as Year*Sum and
// Year*Quarter*N: one Year heading and one heading per year over both, Sum lengthened over
// the head rows of Quarter and its values. The cells come in another order than the data
// columns: the headings still stand over their own cells.
TEST_F(ReportView, ColumnGroupsShareTheirHeadings) {
  ReportSpec s = base_spec();
  s.row = {{cls(2)}};
  s.column = {{at(cls(1), 0, 0), group(0, 0, 1), at(statistic(0), 1, 2)},
              {at(cls(1), 0, 0), group(1, 0, 1), at(cls(3), 1, 3), at(statistic(1), 1, 4)}};
  s.cells = {cell({-1, 0, 0, 1}, 4, -1, 0, 1), cell({-1, 0, 0, 0}, 3, -1, 0, 1),
             cell({-1, 1, 1, 0}, 7, -1, 0, 1), cell({-1, 0, 0, -1}, 1.5, -1, 0, 0),
             cell({-1, 1, 1, -1}, 2.5, -1, 0, 0)};
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(table_rows(), (std::vector<std::string>{
                              "^5 | Year>5",
                              "2001>3 | 2002>2",
                              "Sum^3 | Quarter>2 | Sum^3 | Quarter",
                              "Q1 | Q2 | Q1",
                              "N | N | N",
                              "A | 1.50 | 3 | 4 | - | -",
                              "B | - | - | - | 2.50 | 7",
                          }));
}

// A row crossing with a group, Region*(Product Year*Sales): each region heads the rows of
// both alternatives, in the order of their alternatives and values whatever order the cells
// come in. The short alternative's first heading, the class heading of Product, which rows
// show only through its values, is lengthened: an empty cell before the values takes the
// heading column that Sales takes in the other. A second crossing of the dimension shares
// nothing with the first, and its class heading is lengthened over two heading columns.
TEST_F(ReportView, RowGroupsShareTheirHeadings) {
  ReportSpec s = base_spec();
  s.row = {{at(cls(0), 0, 0), group(0, 0, 1), at(cls(2), 1, 2)},
           {at(cls(0), 0, 0), group(1, 0, 1), at(cls(1), 1, 3), at(analysis(0), 1, 4)},
           {at(cls(1), 0, 5)}};
  s.column = {{statistic(0)}};
  s.cells = {cell({0, 0, -1, -1}, 2, -1, 1), cell({1, -1, 1, -1}, 3, -1, 0),
             cell({0, -1, 0, -1}, 1, -1, 0), cell({1, 1, -1, -1}, 5, -1, 1),
             cell({-1, 1, -1, -1}, 6, -1, 2)};
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(table_rows(), (std::vector<std::string>{
                              ">3 | Sum",
                              "East^2 |  | A | 1.00",
                              "2001 | Sales | 2.00",
                              "West^2 |  | B | 3.00",
                              "2002 | Sales | 5.00",
                              ">2 | 2002 | 6.00",
                          }));
}

}  // namespace
}  // namespace view_tests
