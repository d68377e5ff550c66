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
  EXPECT_EQ(first.values, (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(std::tie(first.page, first.row, first.column), std::make_tuple(0, 0, 0));
  EXPECT_EQ(first.value, 1.5);
  const auto& second = spec.cells[1];
  EXPECT_EQ(second.column, 1);
  ASSERT_TRUE(host::is_special_missing(second.value));
  EXPECT_EQ(host::missing_character(host::missing_code(second.value)), 'B');
  EXPECT_TRUE(host::is_special_missing(spec.cells[2].value) || std::isnan(spec.cells[2].value));
  EXPECT_EQ(spec.classes[1].width, 4);
  EXPECT_EQ(spec.statistics[1].kind, host::statistic_kind::count);
  EXPECT_EQ(spec.classes[2].label, "");
}

// kelhost checks a job before it makes its kernel: a missing cell value must be read there too.
TEST(JobReport, MissingCellValueIsReadWithoutAKernel) {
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
  uint64_t a = 0, b = 0;
  std::memcpy(&a, &missing, sizeof a);
  std::memcpy(&b, &with_kernel.cells[2].value, sizeof b);
  EXPECT_EQ(a, b);
}

TEST(JobReport, MistakesNameThePlace) {
  struct Case {
    const char* change;
    const char* value;
    const char* place;
    const char* expected;
  };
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
  };
  kernel::Kernel k;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change) + " = " + c.value);
    json object = json::parse(report);
    object[json::json_pointer(c.change)] = json::parse(c.value);
    kernel::ReportSpec spec;
    kernel::JobError error;
    ASSERT_FALSE(kernel::read_report(object, "/r", spec, error));
    EXPECT_EQ(error.place, c.place);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
}

}  // namespace
