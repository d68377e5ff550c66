// Job files whose tables' rows stay in the file: the rows are checked as the job is read, with
// the same first fault as a job held whole, and read again for every destination; a job file
// broken deep in its rows is refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <istream>
#include <streambuf>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/job/job.h"
#include "kernel/job/job_rows.h"
#include "kernel/job/job_run.h"
#include "kernel/objects/templates.h"
#include "kernel/tagsets/tagset_store.h"
#include "tests/kernel/temp_dir.h"

namespace {

using nlohmann::json;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A job of one procedure whose output is the given objects.
std::string job_of(const std::string& outputs) {
  return R"({"procedures": [{"name": "PRINT", "output": [)" + outputs + "]}]}";
}

constexpr const char* two_columns =
    R"("columns": [{"header": "Name"}, {"header": "Age", "type": "numeric"}])";

// A stream buffer over a text that cannot seek.
class OneWay : public std::streambuf {
 public:
  explicit OneWay(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

// Where each table's rows start, in order.
std::vector<std::streamoff> starts(const kernel::FileRowsMap& tables) {
  std::vector<std::streamoff> at;
  for (const auto& [table, rows] : tables) at.push_back(rows.start);
  std::sort(at.begin(), at.end());
  return at;
}

std::string table(const std::string& rows, bool columns_first = true) {
  const std::string r = R"("rows": )" + rows;
  return std::string(R"({"kind": "table", )") +
         (columns_first ? std::string(two_columns) + ", " + r : r + ", " + two_columns) + "}";
}

TEST(JobFileRows, RowsLeftInTheFileFailWhereAJobHeldWholeFails) {
  struct Case {
    const char* what;
    std::string job;
    const char* place;  // "" for a job that is sound
  };
  const Case cases[] = {
      {"sound rows", job_of(table(R"([["Alfred", 14], ["Alice", null], ["Barbara"]])")), ""},
      {"no rows, then a table with rows",
       job_of(table("[]") + ", " + table(" [ ] ", false) + ", " + table(R"([["Alfred", 14]])")),
       ""},
      {"no rows, then a wrong value", job_of(table("[]") + ", " + table(R"([["Alfred", "x"]])")),
       "/procedures/0/output/1/rows/0/1"},
      {"a text for a number, with the columns after the rows",
       job_of(table(R"([["Alfred", 14], ["Alice", 13], ["Carol", "x"]])", false)),
       "/procedures/0/output/0/rows/2/1"},
      {"a row that is not an array before a row too long",
       job_of(table(R"([["Alfred", 14], {"Alice": 13}, ["Carol", 1, 2]])")),
       "/procedures/0/output/0/rows/1"},
      {"a row too long before a wrong value",
       job_of(table(R"([["Alfred", 14], ["Alice", 13, 1], [1, 2]])", false)),
       "/procedures/0/output/0/rows/1"},
      {"a wrong value before a row too long",
       job_of(table(R"([["Alfred", true], ["Alice", 13, 1]])")),
       "/procedures/0/output/0/rows/0/1"},
      {"the first of two wrong values of a row", job_of(table(R"([[1, "x"]])")),
       "/procedures/0/output/0/rows/0/0"},
      {"an array for a value", job_of(table(R"([["Alfred", [14]]])")),
       "/procedures/0/output/0/rows/0/1"},
      {"a by-group's table",
       job_of(table(R"([["Alfred", 14]])") + R"(, {"kind": "by_group", "byline": "Sex=F",
              "output": [)" + table(R"([[13, "Alice"]])", false) + "]}"),
       "/procedures/0/output/1/output/0/rows/0/0"},
      {"rows given twice: the later ones count",
       job_of(R"({"kind": "table", "rows": [["x", "y"]], )" + std::string(two_columns) +
              R"(, "rows": [["Alfred", 14], ["Alice", "y"]]})"),
       "/procedures/0/output/0/rows/1/1"},
      {"a column fault comes before the rows'",
       job_of(R"({"kind": "table", "rows": [[1]], "columns": [{"type": "date"}]})"),
       "/procedures/0/output/0/columns/0/type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kernel::JobError whole;
    const bool whole_sound = kernel::validate_job(json::parse(c.job), "job.json", whole);

    std::istringstream in(c.job);
    json job;
    kernel::FileRowsMap tables;
    kernel::read_job(in, job, tables);
    // The rows are not in the tree.
    EXPECT_FALSE(tables.empty());
    for (const json& object : job["procedures"][0]["output"]) {
      if (object.contains("rows")) {
        EXPECT_EQ(object["rows"], json::array());
      }
    }
    kernel::JobError kept;
    const bool kept_sound = kernel::validate_job(job, "job.json", kept, &tables);

    EXPECT_EQ(kept_sound, whole_sound);
    EXPECT_EQ(kept.text(), whole.text());
    EXPECT_EQ(kept_sound ? "" : kept.place, c.place);

    // A stream that cannot seek has every row go through the parser: the same tree, the same
    // places of the rows and the same verdict.
    std::string text = c.job;
    OneWay one_way(text);
    std::istream parsed_in(&one_way);
    json parsed;
    kernel::FileRowsMap parsed_tables;
    kernel::read_job(parsed_in, parsed, parsed_tables);
    EXPECT_EQ(parsed, job);
    EXPECT_EQ(starts(parsed_tables), starts(tables));
    kernel::JobError by_parser;
    EXPECT_EQ(kernel::validate_job(parsed, "job.json", by_parser, &parsed_tables), kept_sound);
    EXPECT_EQ(by_parser.text(), kept.text());
  }
}

// A job refused in or after rows the rows' own reader passed is refused as the parser refuses
// it, at the same byte: the parser reads it again.
TEST(JobFileRows, AJobRefusedAfterItsRowsIsRefusedAtTheParsersPlace) {
  const std::string cases[] = {
      job_of(table(R"([["Alfred", 14], ["Alice", 13])")),
      job_of(table(R"([["Alfred", 14], ["Alice", 1e999]])")),
      job_of(table(R"([["Alfred", 14], ["Alice", 13]] x)")),
      job_of(table(R"([["Alfred", 14]])") + ", " + table(R"([["Alice", true], ["B" 1]])")),
      job_of(table(R"([["Alfred", 14]])")) + "}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::string expected;
    size_t expected_byte = 0;
    try {
      const json parsed = json::parse(text);
      ADD_FAILURE() << "parsed: " << parsed.dump();
    } catch (const json::exception& e) {
      expected = e.what();
      if (const auto* p = dynamic_cast<const json::parse_error*>(&e)) expected_byte = p->byte;
    }
    std::istringstream in(text);
    json job;
    kernel::FileRowsMap tables;
    try {
      kernel::read_job(in, job, tables);
      ADD_FAILURE() << "read";
    } catch (const json::exception& e) {
      EXPECT_EQ(e.what(), expected);
      if (const auto* p = dynamic_cast<const json::parse_error*>(&e)) {
        EXPECT_EQ(p->byte, expected_byte);
      }
    }
  }
}

// Each data cell as a line, so a file shows every row a destination got, in order.
constexpr const char* cells_tagset = R"(
define tagset Tagsets.Cellrows;
   define event data;
      putl value;
   end;
end;
)";

TEST(JobFileRows, EveryDestinationReadsTheRowsAgainFromTheFile) {
  TempDir dir;
  write_file(dir.file("cells.tpl"), cells_tagset);
  const std::string job =
      R"({"tagsets": [")" + dir.file("cells.tpl") + R"("],
          "destinations": [{"name": "tagsets.cellrows", "file": "a.txt"},
                           {"name": "tagsets.cellrows", "file": "b.txt"}],
          "procedures": [{"name": "PRINT", "output": [)" +
      table(R"([["Alfred", 14.25], ["\u00c5sa", null], ["Barbara"]])", false) + ", " +
      table(R"([ ["Carol" , 1e1 ] ])") + "]}]}";
  write_file(dir.file("job.json"), job);
  ASSERT_EQ(kernel::run_job_file(dir.file("job.json"), dir.file("out")), 0);
  const std::string expected = "Alfred\n14.25\n\xc3\x85sa\n.\nBarbara\n.\nCarol\n10\n";
  EXPECT_EQ(read_file(dir.file("out/a.txt")), expected);
  EXPECT_EQ(read_file(dir.file("out/b.txt")), expected);
}

// Rows that no longer fit their columns when read again (the file changed after it was
// checked) stop the table as a failed run, and are not written.
TEST(JobFileRows, RowsChangedAfterTheCheckStopTheTable) {
  TempDir dir;
  const std::string checked = R"({"destinations": [{"name": "tagsets.cellrows", "file": "a.txt"}],
      "procedures": [{"name": "PRINT", "output": [)" +
                              table(R"([["Alfred", 14], ["Alice", 13]])") + "]}]}";
  std::istringstream first(checked);
  json job;
  kernel::FileRowsMap tables;
  kernel::read_job(first, job, tables);
  kernel::JobError error;
  ASSERT_TRUE(kernel::validate_job(job, "job.json", error, &tables)) << error.text();

  // A text for a number; an object for a number; a value too many.
  for (const char* to : {"\"x\"", "{ }", "13, 1"}) {
    std::string changed = checked;
    changed.replace(changed.find("13]"), 2, to);
    SCOPED_TRACE(changed);
    kernel::Kernel kernel;
    kernel.log().set_stream(nullptr);
    ASSERT_FALSE(host::failed(kernel.templates().tagsets().compile(cells_tagset, "cells.tpl")));
    std::istringstream second(changed);
    testing::internal::CaptureStderr();
    const int status = kernel::run_job(kernel, job, dir.file("out"),
                                       kernel::JobFileRows{"job.json", &second, &tables});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("job.json: the rows of a table are no longer those checked"),
              std::string::npos)
        << said;
    EXPECT_EQ(read_file(dir.file("out/a.txt")), "Alfred\n14\n");
  }
}

// Rows read again hold the values a JSON parser gives for the same text: the same types
// (integers stay integers), the nearest double, escapes resolved.
TEST(JobFileRows, RowsReadAgainAreTheValuesTheJobHolds) {
  const char* const cases[] = {
      R"([])",
      R"([[], ["a", null, 1]])",
      " [ [ \"spaced\" ,\t-2 ]\r\n, [\n] ] ",
      R"([[0, -0, 7, -7, 9223372036854775807, -9223372036854775808, 18446744073709551615]])",
      R"([[18446744073709551616, -9223372036854775809, 1e2, 1E+2, 2.5e-3, -0.0, 0.1]])",
      R"([[1e-400, 0.30000000000000004, 123456789012345678901234567890.5]])",
      R"([["0.1000000000000000000000000000000000000000000000000000000000000000000000001"]])",
      R"([[0.1000000000000000000000000000000000000000000000000000000000000000000000001]])",
      R"([["q\"b\\s\/b\bf\fn\nr\rt\t", "\u00e5\u20ac\ud83d\ude00\u0000", "\u00C5"]])",
      "[[\"\xc3\xa5 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf\"]]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const json expected = json::parse(text);
    std::istringstream in(std::string("{\"x\": 1}") + text + ", trailing text");
    std::vector<json> rows;
    ASSERT_TRUE(kernel::read_rows(in, 8, [&](const json& row) {
      rows.push_back(row);
      return true;
    }));
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), expected[r].size());
      for (size_t c = 0; c < rows[r].size(); ++c) {
        EXPECT_EQ(rows[r][c].type(), expected[r][c].type()) << r << "/" << c;
        EXPECT_EQ(rows[r][c].dump(), expected[r][c].dump()) << r << "/" << c;
      }
    }
  }
}

// Rows changed after the check into what is no longer a row of values, or no longer JSON,
// are not read: the reader stops where a JSON parser would refuse, after the rows before.
TEST(JobFileRows, RowsReadAgainStopAtWhatIsNotARowOfValues) {
  const struct {
    const char* text;
    size_t rows_before;
  } cases[] = {
      {R"([["a"], [true]])", 1},          {R"([["a"], [{}]])", 1},
      {R"([["a"], [[1]]])", 1},           {R"([["a"], 1])", 1},
      {R"([["a"] ["b"]])", 1},            {R"([["a",]])", 0},
      {R"([["a"],])", 1},                 {R"([[01]])", 0},
      {R"([[1.]])", 0},                   {R"([[.5]])", 0},
      {R"([[-]])", 0},                    {R"([[1e]])", 0},
      {R"([[+1]])", 0},                   {R"([[1e999]])", 0},
      {R"([[nul]])", 0},                  {R"([["\x"]])", 0},
      {R"([["\u12g4"]])", 0},             {R"([["\ud800"]])", 0},
      {R"([["\ud800\u0041"]])", 0},       {R"([["\udc00"]])", 0},
      {"[[\"a\tb\"]]", 0},                {"[[\"\xc0\xaf\"]]", 0},
      {"[[\"\xed\xa0\x80\"]]", 0},        {"[[\"\xf4\x90\x80\x80\"]]", 0},
      {"[[\"\xe2\x82\"]]", 0},            {"[[\"\x80\"]]", 0},
      {R"([["a"], ["b")", 1},             {R"([["a")", 0},
      {"", 0},                            {R"({"rows": []})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    size_t rows = 0;
    EXPECT_FALSE(kernel::read_rows(in, 0, [&](const json&) {
      ++rows;
      return true;
    }));
    EXPECT_EQ(rows, c.rows_before);
  }
  // A put that answers false ends the reading as read.
  std::istringstream in(R"([["a"], ["b"], ["c"]])");
  size_t rows = 0;
  EXPECT_TRUE(kernel::read_rows(in, 0, [&](const json&) { return ++rows < 2; }));
  EXPECT_EQ(rows, 2u);
}

TEST(JobFileRows, ASyntaxErrorDeepInTheRowsIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 100'000; ++i) {
    rows += i ? "," : "";
    // Row 90,000 lacks its closing bracket.
    rows += i == 90'000 ? R"(["Name", 1)" : R"(["Name", )" + std::to_string(i) + "]";
  }
  const std::string job = R"({"destinations": [{"name": "CSV", "file": "rows.csv"}],
      "procedures": [{"name": "PRINT", "output": [)" +
                          table("[" + rows + "]") + "]}]}";
  write_file(dir.file("job.json"), job);
  testing::internal::CaptureStderr();
  const int status = kernel::run_job_file(dir.file("job.json"), dir.file("out"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_NE(said.find("job.json: byte "), std::string::npos) << said;
  EXPECT_NE(said.find("expected valid JSON"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

}  // namespace
