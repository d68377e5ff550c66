// REPORT.CELL_VIEW, the host part of the report views, and the objects it hands them: the
// crossing generator ("Report"."CrossingGen"), the dimensions, the crossing state, the output
// object, the report object and the sparse-cell iterator. The host computes no statistics: a
// report comes with its cells, and run_report plays it through a view page by page.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/views.h"

namespace kernel {

class ObjectSystem;
class ServiceTable;

// A report as a job gives it. Values, analysis variables and statistics are named by their
// place in their lists.
struct ReportSpec {
  struct ClassVariable {
    std::string name;   // the class's own label, shown when the element's label is blank
    std::string label;  // the element's label; may be blank
    bool numeric = false;
    int32_t width = 8;  // numeric values' format, w.d
    int32_t decimals = 0;
    std::vector<std::string> texts;
    std::vector<double> numbers;
    size_t size() const { return numeric ? numbers.size() : texts.size(); }
  };
  struct Analysis {
    std::string name;
    std::string label;
  };
  struct Statistic {
    std::string name;
    std::string label;
    int32_t kind = 0;  // host::statistic_kind, or 0 a plain value
    int32_t width = 8;
    int32_t decimals = 2;
  };
  // A crossing may hold groups: a group stands for each of its alternatives in turn, so that
  // one crossing as a job writes it, Region*(Year Product), is played as the crossings
  // Region*Year and Region*Product, which share the headings of what they have in common.
  // Such a crossing comes flattened: a group is an element of its own (its index the
  // alternative taken, from 0) followed by the elements of that alternative one level deeper.
  enum class Member { class_variable, analysis, statistic, group };
  struct Element {
    Member member;
    size_t index;
    int32_t level = 0;  // the groups around the element
    // The element's place in its dimension as the job wrote it: the crossings played from
    // one written crossing begin with the same node, and their elements of one node are one
    // element. -1 an element of this crossing alone.
    int32_t node = -1;
  };
  using Crossing = std::vector<Element>;
  struct Cell {
    int32_t page = -1;    // crossing indices; -1 where the dimension is absent
    int32_t row = -1;
    int32_t column = 0;
    std::vector<int32_t> values;  // per class: the value's place, -1 none
    double value = 0;             // the host's missing value or a special missing value too
  };

  std::vector<ClassVariable> classes;
  std::vector<Analysis> analyses;
  std::vector<Statistic> statistics;
  std::vector<Crossing> page, row, column;  // page and row may be empty: no such dimension
  std::vector<Cell> cells;
  bool has_box_label = false;
  std::string box_label;
  std::string missing_text = ".";
  bool continued = false;    // a continuation caption after each table
  bool new_body = false;     // pages as bodies of their own
  bool title_in_box = false; // the page heading in the box, not as a caption
  bool stacked_rows = false; // class headings of rows stacked: each on a row of its own,
                             // its values below it (the report's row layout 954 is -1)
  // The cells' style record: its flags (host::report_style_bits) and, with with_heading, the
  // heading whose style it combines with (1 column, 2 row, 3 page). Jobs leave both 0; tests
  // reach the views' heading-style paths through them.
  uint8_t cell_style_flags = 0;
  uint8_t cell_style_source = 0;
};

// The statistic of a cell at these crossings: the last statistic element of the column, row
// and page crossings, in that order; the first statistic when none has one.
size_t cell_statistic(const ReportSpec& spec, int32_t page, int32_t row, int32_t column);

// Style elements by name ("Data", "Header", "RowHeader", "Table", "BeforeCaption",
// "AfterCaption"); null where the style has none.
using ReportStyleLookup = std::function<host::Object*(std::string_view name)>;

// What the host did for the view that tests look at: the times it was asked to release
// memory (1145) and the xobmksb calls.
struct ReportCounters {
  int32_t releases = 0;
  int32_t mksb_calls = 0;
};
ReportCounters& report_counters();

host::Status define_report_classes(ObjectSystem& objects);
// zunmsg and xobmksb.
void install_report_services(ServiceTable& table);

// The host part of a report view (an object of REPORT.CELL_VIEW or a class below it).
host::ReportViewPart* report_view_part(const host::Object* view);

// Plays the report through the view: setup, then per page process_level for every cell of
// the page and output_page; then the view is deleted. The view goes even when a step fails,
// whose status is answered.
host::Status run_report(host::Object* view, const ReportSpec& spec, const ReportStyleLookup& styles);

}  // namespace kernel
