// The RTF views: a cross-tabulation's heading rows from the frequency view (two-way, three-way
// with controlling variables, an empty table), the width of a table number, and the heading
// row the report view gives each report page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel_source_dir.h"
#include "host/views.h"
#include "kernel/job/job_run.h"
#include "common/classarg.h"
#include "rtf/rtftbl.h"
#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

TEST(RtfFresize3, CountsTheDigitsOfATableNumber) {
  const std::pair<double, int32_t> cases[] = {{7, 1},   {10, 2},  {999, 3}, {0, 0},
                                              {1e97, 98}, {1e98, 0}, {0.5, 0}};
  for (const auto& [x, digits] : cases) EXPECT_EQ(kel::rtf::fresize3(x), digits) << x;
}

// The texts of the table cells of an RTF text, in order.
std::vector<std::string> cells(const std::string& rtf) {
  std::vector<std::string> found;
  for (size_t at = rtf.find("\\intbl"); at != std::string::npos; at = rtf.find("\\intbl", at + 1)) {
    const size_t open = rtf.find('{', at);
    const size_t end = rtf.find("\\cell}", open);
    if (open == std::string::npos || end == std::string::npos) break;
    std::string text = rtf.substr(open + 1, end - open - 1);
    // Protected blanks read as blanks.
    for (size_t b = text.find("\\~"); b != std::string::npos; b = text.find("\\~", b))
      text.replace(b, 2, " ");
    found.push_back(text);
  }
  return found;
}

// A crossing of Sex by Age, controlled (three-way) by Region.
class FreqView : public RtfTest {
 protected:
  const host::FreqValue sexes[2] = {{1, "F"}, {1, "M"}};
  const host::FreqValue ages[4] = {{2, "11"}, {2, "12"}, {2, "13"}, {2, "14"}};
  const host::FreqValue regions[2] = {{4, "East"}, {4, "West"}};
  host::FreqVariable variables[3] = {{3, 6, "Sex", "Gender", sexes},
                                     {3, 0, "Age", nullptr, ages},
                                     {6, 0, "Region", nullptr, regions}};
  uint8_t options[64] = {};
  char field[12] = {};
  const int16_t controlling[1] = {2};
  const int32_t current[2] = {0, 2};

  // The view's heading of one table, as the document writes it once the table ends.
  std::string heading(int32_t variable_count, double total) {
    Object* d = document();
    EXPECT_EQ(send(d, 805), 0);
    Object* view = make("rtf", "freq_view");
    EXPECT_NE(view, nullptr) << k.log().all_text();
    if (!view) return "";
    auto* part = kel::chain_part<host::FreqViewPart>(view, "MARKUP", "FREQ_VIEW");
    EXPECT_NE(part, nullptr);
    if (!part) return "";
    part->document = d;
    part->total_count = total;
    host::CrossTabulation& t = part->description;
    t.variables = variables;
    t.options = options;
    t.value_field = field;
    t.title_switch = 1;
    t.controlling = controlling;
    t.table_number = 12;
    t.controlling_count = variable_count > 2 ? 1 : 0;
    t.variable_count = variable_count;
    t.value_field_width = sizeof field;
    t.current_values = current;
    t.first_column = 1;
    t.column_variable = 1;
    t.row_variable = 0;
    t.column_count = 3;
    t.table_columns = 3;
    EXPECT_EQ(send(view, 967, {kel::string_item(0, "Frequency"), kel::object_item(0, nullptr)}), 0)
        << k.log().all_text();
    EXPECT_EQ(send(d, 825), 0) << k.log().all_text();
    host::call_slot(view->class_node->delete_slot, view, 4, 0, nullptr);
    return finish(d);
  }

};

TEST_F(FreqView, TwoWayHeadingHasTheTitleTheVariablesAndTheValues) {
  const auto got = cells(heading(2, 10));
  // The row variable's label in parentheses; the value columns from the first-column index;
  // the total heading spans two rows, so the values' row ends with its empty continuation.
  const std::vector<std::string> wanted{"Table of Sex by Age", "Sex(Gender)", "Age", "Total",
                                        "Frequency", "12", "13", "14", ""};
  EXPECT_EQ(got, wanted);
}

TEST_F(FreqView, ThreeWayHeadingNumbersTheTableAndNamesTheControllingValues) {
  const std::string rtf = heading(3, 10);
  const auto got = cells(rtf);
  ASSERT_GE(got.size(), 2u) << rtf;
  EXPECT_EQ(got[0], "Table 12 of Sex by Age");
  // One piece a controlling variable: a blank, its name, "=" and its value.
  EXPECT_NE(got[1].find("Controlling for"), std::string::npos) << got[1];
  EXPECT_NE(got[1].find("Region=West"), std::string::npos) << got[1];
}

TEST_F(FreqView, AnEmptyTableHasOnlyItsTitlesAndATotalOfZero) {
  const auto got = cells(heading(3, 0));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "Table 12 of Sex by Age");
  EXPECT_EQ(got[2], "Total Frequency = 0");
}

class ReportPages : public RtfTest {};

TEST_F(ReportPages, EachPageHeadingIsARowAcrossTheTable) {
  nlohmann::json job = nlohmann::json::parse(
      testing_support::read_file(std::string(KEL_SOURCE_DIR) + "/examples/sample.json"));
  nlohmann::json report;
  for (const auto& p : job["procedures"])
    for (const auto& o : p["output"])
      if (o["kind"] == "report") report = p;
  ASSERT_FALSE(report.is_null());
  nlohmann::json run{{"destinations", {{{"name", "RTF"}, {"file", "report.rtf"}}}},
                     {"procedures", {report}}};
  ASSERT_EQ(kernel::run_job(k, run, dir.path()), 0) << k.log().all_text();
  const std::string rtf = testing_support::read_file(dir.file("report.rtf"));
  const size_t heading = rtf.find("{Sum of Sales for Region East, Year 2001\\cell}");
  ASSERT_NE(heading, std::string::npos) << rtf;
  // The heading row is the first row of its table, a head row of one cell whose right
  // boundary is the table's.
  const size_t row = rtf.rfind("\\trowd", heading);
  const size_t next = rtf.find("\\trowd", heading);
  const std::string first = rtf.substr(row, heading - row);
  EXPECT_NE(first.find("\\trhdr"), std::string::npos);
  EXPECT_EQ(cells(rtf.substr(row, next - row)).size(), 1u);
  const auto right = [](const std::string& text) {
    return text.substr(text.rfind("\\cellx") + 6, text.find_first_not_of("0123456789",
                                                                          text.rfind("\\cellx") + 6) -
                                                       text.rfind("\\cellx") - 6);
  };
  EXPECT_EQ(right(first), right(rtf.substr(next, rtf.find("{\\row}", next) - next)));
}

}  // namespace
}  // namespace rtf_tests
