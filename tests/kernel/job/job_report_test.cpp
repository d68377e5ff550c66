// A job's report read into the host's report: cells placed on their crossings, values and
// special missing values, and each kind of mistake refused at its place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "host/formats.h"
#include "kernel/core/kernel.h"
#include "kernel/job/job_report.h"

namespace {

using json = nlohmann::json;

// The tests below share this report and depend on its positions: Region, Year and Quarter are
// classes 0 to 2, Sum and N statistics 0 and 1, and MistakesNameThePlace addresses parts of it by
// JSON pointer. Reordering or adding entries therefore shifts indices expected further down.
constexpr const char* report = R"({
  "kind": "report",
  "classes": [
    {"name": "Region", "values": ["East", "West"]},
    {"name": "Year", "values": [2001, 2002], "format": "4."},
    {"name": "Quarter", "label": "", "values": ["Q1", "Q2"]}],
  "analysis": [{"name": "Sales"}],
  "statistics": [{"name": "Sum"}, {"name": "N", "kind": "count", "format": "6.2"}],
  "page": [["Region", "Sales"]],
  "row": [["Year"]],
  "column": [["Quarter", "Sum"], ["N"]],
  "cells": [
    {"values": {"Region": "West", "Year": 2002, "Quarter": "Q2"}, "value": 1.5},
    {"values": {"Region": "East", "Year": 2001}, "statistic": "N", "value": ".B"},
    {"values": {"Region": "East", "Year": 2001, "Quarter": "Q1"}, "value": null}]})";

TEST(JobReport, CellsFindTheirCrossingsAndValues) {
  kernel::Kernel k;
  kernel::ReportSpec spec;
  kernel::JobError error;
  ASSERT_TRUE(kernel::read_report(json::parse(report), "/r", spec, error)) << error.place;
  ASSERT_EQ(spec.cells.size(), 3u);
  const auto& first = spec.cells[0];
  // Each class value is kept as its index in the class's own list, in the order of the classes:
  // West, 2002 and Q2 are each the second entry, hence 1, 1, 1.
  EXPECT_EQ(first.values, (std::vector<int32_t>{1, 1, 1}));
  // The cell names no statistic yet lands in column 0, the crossing of Quarter with Sum.
  EXPECT_EQ(std::tie(first.page, first.row, first.column), std::make_tuple(0, 0, 0));
  EXPECT_EQ(first.value, 1.5);
  const auto& second = spec.cells[1];
  // With N named and no Quarter given, the cell fits the second column crossing, which holds N
  // alone.
  EXPECT_EQ(second.column, 1);
  ASSERT_TRUE(host::is_special_missing(second.value));
  EXPECT_EQ(host::missing_character(host::missing_code(second.value)), 'B');
  // A null value reads as a missing value, which no equality check could confirm because a NaN
  // differs even from itself.
  EXPECT_TRUE(host::is_special_missing(spec.cells[2].value) || std::isnan(spec.cells[2].value));
  // The width comes from Year's format "4.".
  EXPECT_EQ(spec.classes[1].width, 4);
  EXPECT_EQ(spec.statistics[1].kind, host::statistic_kind::count);
  EXPECT_EQ(spec.classes[2].label, "");
}

// kelhost checks a job before it makes its kernel: a missing cell value must be read there too.
TEST(JobReport, MissingCellValueIsReadWithoutAKernel) {
  // Holds only if the kernels made by earlier tests in this process are gone; with one still
  // current, the read below would not show that it works without a kernel.
  ASSERT_FALSE(kernel::has_current());
  kernel::ReportSpec spec;
  kernel::JobError error;
  ASSERT_TRUE(kernel::read_report(json::parse(report), "/r", spec, error)) << error.place;
  ASSERT_EQ(spec.cells.size(), 3u);
  const double missing = spec.cells[2].value;
  ASSERT_TRUE(std::isnan(missing));
  EXPECT_EQ(host::missing_character(host::missing_code(missing)), '.');
  // The same value a kernel gives a missing cell.
  kernel::Kernel k;
  kernel::ReportSpec with_kernel;
  ASSERT_TRUE(kernel::read_report(json::parse(report), "/r", with_kernel, error)) << error.place;
  // The bits are compared, since EXPECT_EQ on two NaN doubles fails even when they are identical.
  // This also covers the bits that tell one missing value from another.
  uint64_t a = 0, b = 0;
  std::memcpy(&a, &missing, sizeof a);
  std::memcpy(&b, &with_kernel.cells[2].value, sizeof b);
  EXPECT_EQ(a, b);
}

// A crossing with groups stands for a crossing per alternative, the first group's changing
// slowest. Each flattened crossing holds a group as an element (its alternative taken) with
// the alternative's elements a level deeper; an element keeps its node in every crossing it
// stands in, and cells take the crossing of their own classes and statistic.
TEST(JobReport, GroupsStandForACrossingPerAlternative) {
  kernel::Kernel k;
  json object = json::parse(report);
  // The first crossing unfolds to Year with Sum, Year with Quarter and Sum, and Year with Quarter
  // and N; the plain N after it makes the fourth column.
  object["column"] = json::parse(R"([["Year", {"group": [["Sum"], ["Quarter", {"group": [["Sum"], ["N"]]}]]}],
                                      ["N"]])");
  object["row"] = json::parse(R"([[{"group": [["Region"], ["Sales"]]}]])");
  object.erase("page");
  // The row follows from Region: cells 0, 2 and 3 name it and take row 0, while cell 1 does not
  // and takes row 1, the Sales alternative. Cells 0 and 2 name no statistic and go under Sum.
  object["cells"] = json::parse(R"([
    {"values": {"Region": "East", "Year": 2001}, "value": 1},
    {"values": {"Year": 2001, "Quarter": "Q2"}, "statistic": "N", "value": 2},
    {"values": {"Region": "West", "Year": 2002, "Quarter": "Q1"}, "value": 3},
    {"values": {"Region": "West"}, "statistic": "N", "value": 4}])");
  kernel::ReportSpec spec;
  kernel::JobError error;
  ASSERT_TRUE(kernel::read_report(object, "/r", spec, error)) << error.place << ": " << error.expected;
  using M = kernel::ReportSpec::Member;
  // Elements as member, index, level, node.
  using Flat = std::vector<std::tuple<M, size_t, int32_t, int32_t>>;
  // Turns a crossing into tuples, so that a whole crossing is compared in one check and all four
  // fields count.
  const auto flat = [](const kernel::ReportSpec::Crossing& x) {
    Flat f;
    for (const auto& e : x) f.emplace_back(e.member, e.index, e.level, e.node);
    return f;
  };
  ASSERT_EQ(spec.column.size(), 4u);
  // For a group the index is the alternative taken, here 0, the lone Sum. Sum stands inside the
  // group, so its level is 1.
  EXPECT_EQ(flat(spec.column[0]), (Flat{{M::class_variable, 1, 0, 0}, {M::group, 0, 0, 1},
                                        {M::statistic, 0, 1, 2}}));
  // Nodes are numbered in the order the elements are written, groups included: Sum of the first
  // alternative took 2, so Quarter is 3, the inner group 4 and its Sum 5.
  EXPECT_EQ(flat(spec.column[1]), (Flat{{M::class_variable, 1, 0, 0}, {M::group, 1, 0, 1},
                                        {M::class_variable, 2, 1, 3}, {M::group, 0, 1, 4},
                                        {M::statistic, 0, 2, 5}}));
  // Differs from the crossing before only in the inner group's alternative: nodes 0, 1, 3 and 4
  // are shared, and N brings its own node 6.
  EXPECT_EQ(flat(spec.column[2]), (Flat{{M::class_variable, 1, 0, 0}, {M::group, 1, 0, 1},
                                        {M::class_variable, 2, 1, 3}, {M::group, 1, 1, 4},
                                        {M::statistic, 1, 2, 6}}));
  // Numbering runs on through the crossings of one axis, so this N is node 7, apart from the N at
  // node 6.
  EXPECT_EQ(flat(spec.column[3]), (Flat{{M::statistic, 1, 0, 7}}));
  ASSERT_EQ(spec.row.size(), 2u);
  // The row axis counts its nodes from 0 again: group 0, Region 1, Sales 2.
  EXPECT_EQ(flat(spec.row[1]), (Flat{{M::group, 1, 0, 0}, {M::analysis, 0, 1, 2}}));
  // Cells by their classes and statistic: Year alone under Sum, Year and Quarter under the
  // nested groups by statistic, no Year at all the crossing N.
  const std::pair<int32_t, int32_t> places[] = {{0, 0}, {1, 2}, {0, 1}, {0, 3}};
  ASSERT_EQ(spec.cells.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::make_pair(spec.cells[i].row, spec.cells[i].column), places[i]);
  }
}

TEST(JobReport, MistakesNameThePlace) {
  struct Case {
    const char* change;
    const char* value;
    const char* place;
    const char* expected;
  };
  // The last two cases sit just past a limit. Nine nested groups put the innermost inside eight,
  // one more than the 7 allowed. Nine groups of two alternatives side by side unfold to 512
  // crossings, where eight would give exactly the 256 allowed.
  const Case cases[] = {
      {"/colour", "1", "/r/colour", "one of kind"},
      {"/cells/0/values/Region", "\"North\"", "/r/cells/0/values/Region", "values of the class Region"},
      {"/cells/0/values/Month", "\"May\"", "/r/cells/0/values/Month", "a class of the report"},
      {"/cells/0/statistic", "\"N\"", "/r/cells/0/values", "no class that"},
      {"/cells/0/statistic", "\"Mean\"", "/r/cells/0/statistic", "a statistic of the report"},
      {"/cells/0/value", "\"x\"", "/r/cells/0/value", "special missing value"},
      {"/cells/1/values/Quarter", "\"Q1\"", "/r/cells/1/values", "no class that"},
      {"/cells/3", R"({"values": {"Region": "West", "Year": 2002, "Quarter": "Q2"}, "value": 2})",
       "/r/cells/3", "no earlier cell repeats"},
      {"/classes/1/values/1", "\"2002\"", "/r/classes/1/values/1", "a number"},
      {"/classes/0/values/1", "\"East\"", "/r/classes/0/values", "values that differ"},
      {"/classes/0/name", "\"Sales\"", "/r/analysis/0/name", "a name no other"},
      {"/statistics/1/kind", "\"median\"", "/r/statistics/1/kind", "value, count or p_value"},
      {"/statistics/1/format", "\"99.2\"", "/r/statistics/1/format", "at most 64"},
      {"/column/1/0", "\"Mean\"", "/r/column/1/0", "the name of a class"},
      {"/row/0/1", "\"Year\"", "/r/row/0/1", "not named before"},
      {"/column", "[]", "/r/column", "an array of crossings"},
      {"/column/1/0", R"({"group": []})", "/r/column/1/0/group", "the group's alternatives"},
      {"/column/1/0", R"({"group": [["N"]], "label": "x"})", "/r/column/1/0/label", "one of group"},
      {"/column/1/0", R"({"alternatives": [["N"]]})", "/r/column/1/0", "or a group"},
      {"/column/1/0", R"({"group": [["N"], []]})", "/r/column/1/0/group/1", "an array of 1 to 64"},
      {"/column/1/0", R"({"group": [["N"], ["Mean"]]})", "/r/column/1/0/group/1/0", "the name of a class"},
      {"/row/0", R"(["Year", {"group": [["Region"], ["Year"]]}])", "/r/row/0/1/group/1/0", "not named before"},
      {"/column/1/0",
       R"({"group": [[{"group": [[{"group": [[{"group": [[{"group": [[{"group": [[{"group": [[{"group": [[{"group": [["N"]]}]]}]]}]]}]]}]]}]]}]]}]]})",
       "/r/column/1/0/group/0/0/group/0/0/group/0/0/group/0/0/group/0/0/group/0/0/group/0/0/group/0/0",
       "inside at most 7"},
      {"/column/1",
       R"([{"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}, {"group": [["N"], ["Sum"]]}])",
       "/r/column/1", "at most 256 crossings"},
  };
  kernel::Kernel k;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change) + " = " + c.value);
    // Parsed afresh for each case, so that one case's mistake does not carry over into the next.
    json object = json::parse(report);
    // The pointer replaces what is there or creates what is not: /colour becomes a new key, and
    // /cells/3, one past the last cell, appends a fourth.
    object[json::json_pointer(c.change)] = json::parse(c.value);
    kernel::ReportSpec spec;
    kernel::JobError error;
    // A mistake that is accepted ends the whole test here, as the place and expectation below mean
    // something only after a refusal.
    ASSERT_FALSE(kernel::read_report(object, "/r", spec, error));
    EXPECT_EQ(error.place, c.place);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
}

}  // namespace
