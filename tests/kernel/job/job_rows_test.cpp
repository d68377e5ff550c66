// Tables whose rows are made as the run reaches them: the rows reach the destination in order
// and formatted as listed rows are, every destination gets them all, and a job's listed rows
// are not replaced by them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/job/job_run.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/objects/templates.h"
#include "tests/kernel/temp_dir.h"

namespace {

using nlohmann::json;
using testing_support::read_file;
using testing_support::TempDir;

// Every data cell as a line of its own, so a file shows the cells' values and their order.
constexpr const char* cells_tagset = R"(
define tagset Tagsets.Cellrows;
   define event data;
      putl value;
   end;
end;
)";

// A table without rows, through one destination per file.
json table_job(const std::vector<std::string>& files) {
  json job = json::parse(R"({"procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "columns": [{"header": "Name"},
                                  {"header": "Height", "type": "numeric", "format": "6.1"}]}]}]})");
  for (const std::string& f : files)
    job["destinations"].push_back({{"name", "tagsets.cellrows"}, {"file", f}});
  return job;
}

class StreamedRows : public testing::Test {
 protected:
  void SetUp() override {
    kernel_.log().set_stream(nullptr);
    ASSERT_FALSE(host::failed(kernel_.templates().tagsets().compile(cells_tagset, "cells.tpl")));
  }
  kernel::Kernel kernel_;
  TempDir dir_;
};

TEST_F(StreamedRows, EachDestinationGetsEveryRowInOrder) {
  std::vector<size_t> asked;
  const json rows = json::parse(R"([["Alfred", 69], ["Alice", null], ["Barbara"]])");
  const kernel::TableRows source = [&](size_t index, json& row) {
    asked.push_back(index);
    if (index >= rows.size()) return false;
    row = rows[index];
    return true;
  };
  ASSERT_EQ(kernel::run_job(kernel_, table_job({"a.txt", "b.txt"}), dir_.path(), source), 0);
  // Numbers in their column's format, a missing number as ".", values left off as missing.
  const std::string expected = "Alfred\n69.0\nAlice\n.\nBarbara\n.\n";
  EXPECT_EQ(read_file(dir_.file("a.txt")), expected);
  EXPECT_EQ(read_file(dir_.file("b.txt")), expected);
  EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST_F(StreamedRows, ListedRowsAreNotReplaced) {
  json job = table_job({"a.txt"});
  job["procedures"][0]["output"][0]["rows"] = json::parse(R"([["Listed", 1]])");
  int calls = 0;
  const kernel::TableRows source = [&](size_t, json& row) {
    ++calls;
    row = json::parse(R"(["Streamed", 2])");
    return true;
  };
  ASSERT_EQ(kernel::run_job(kernel_, job, dir_.path(), source), 0);
  EXPECT_EQ(read_file(dir_.file("a.txt")), "Listed\n1.0\n");
  EXPECT_EQ(calls, 0);
}

// A column's numbers are each written into the field the row before used: every character of
// the field is the number's own, whatever stood there.
TEST_F(StreamedRows, EachNumberFillsItsWholeField) {
  json job = json::parse(R"({"procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "columns": [{"header": "Weight", "type": "numeric", "format": "8.2"}]}]}]})");
  job["destinations"].push_back({{"name", "tagsets.cellrows"}, {"file", "a.txt"}});
  const json rows = json::parse(R"([[123456.789], [1], [null], [-2.5], [0.004], [77.125]])");
  const kernel::TableRows source = [&](size_t index, json& row) {
    if (index >= rows.size()) return false;
    row = rows[index];
    return true;
  };
  ASSERT_EQ(kernel::run_job(kernel_, job, dir_.path(), source), 0);
  EXPECT_EQ(read_file(dir_.file("a.txt")), "123456.8\n1.00\n.\n-2.50\n0.00\n77.13\n");
}

TEST_F(StreamedRows, ASourceWithNoRowsLeavesTheBodyEmpty) {
  ASSERT_EQ(kernel::run_job(kernel_, table_job({"a.txt"}), dir_.path(),
                            [](size_t, json&) { return false; }),
            0);
  EXPECT_EQ(read_file(dir_.file("a.txt")), "");
}

}  // namespace
