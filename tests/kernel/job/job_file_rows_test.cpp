// Job files whose tables' rows stay in the file: the rows are checked as the job is read, with
// the same first fault as a job held whole, and read again for every destination; a job file
// broken deep in its rows is refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <istream>
#include <random>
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
      {"numbers at the edges of a double's range",
       job_of(table(R"([["a", 1e308], ["b", 0.001e310], ["c", 1e-400], ["d", -1.7976931348623157e308]])")),
       ""},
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
      job_of(table(R"([["Alfred", 14], ["Alice", 1.8e308]])")),
      job_of(table(R"([["Alfred", 0.5e309], ["Alice", 1]])")),
      job_of(table(R"([["Alfred", 14], ["Alice", 1-2]])")),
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

// The values read_row_values gives for a row, compared with the JSON parser's: the same kind,
// the number get<double>() gives (bit for bit: a zero keeps its sign), the same text.
void expect_plain_values(const std::vector<std::vector<kernel::RowValue>>& rows,
                         const std::vector<std::vector<std::string>>& texts, const json& expected) {
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), expected[r].size());
    for (size_t c = 0; c < rows[r].size(); ++c) {
      SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(c));
      const kernel::RowValue& v = rows[r][c];
      const json& e = expected[r][c];
      if (e.is_null()) {
        EXPECT_EQ(v.kind, kernel::RowValue::Kind::null);
      } else if (e.is_string()) {
        ASSERT_EQ(v.kind, kernel::RowValue::Kind::text);
        EXPECT_EQ(texts[r][c], e.get<std::string>());
      } else {
        ASSERT_EQ(v.kind, kernel::RowValue::Kind::number);
        const double d = e.get<double>();
        EXPECT_EQ(std::memcmp(&v.number, &d, sizeof d), 0) << v.number << " for " << e.dump();
      }
    }
  }
}

// Every row of text by read_row_values, its texts copied while they stand.
bool read_plain(std::istream& in, std::streamoff start,
                std::vector<std::vector<kernel::RowValue>>& rows,
                std::vector<std::vector<std::string>>& texts) {
  return kernel::read_row_values(in, start, [&](kernel::RowValues row) {
    rows.emplace_back(row.begin(), row.end());
    auto& copied = texts.emplace_back();
    for (const kernel::RowValue& v : row) copied.emplace_back(v.text);
    return true;
  });
}

// Rows read again hold the values a JSON parser gives for the same text: the same types
// (integers stay integers), the nearest double, escapes resolved; read as plain values, the
// numbers are the doubles those values give.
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
      // Plain texts and texts with escapes or bytes past ASCII by turns in one row.
      "[[\"plain\", \"esc\\\"aped\", \"\", 1, \"caf\xc3\xa9\", null, \"end\"], [\"\\u00e9\", \"x\"]]",
      // Around the exact shortcut: 2^53 and past it, 19 and 20 significant digits, powers of
      // ten up to 22 and past them, zeros before the first significant digit.
      R"([[9007199254740992.0, 9007199254740993.0, 9007199254740993, -9007199254740993]])",
      R"([[1234567890123456789, 12345678901234567890, 1.234567890123456789, 0.12345678901234567891]])",
      R"([[1e22, 1e23, 1e-22, 1e-23, 123456789e-22, 3e-5, 4.35, 0.001, 0.00000000001234]])",
      R"([[1.7976931348623157e308, 2.2250738585072014e-308, 4.9e-324, 1e308, 0.001e310]])",
      R"([[-0, -0.0, -0e5, 0e-5, 150.1, 40.01, 0.0010030090270812437, -123.456e2, 5E-1]])",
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
    std::istringstream again(std::string("{\"x\": 1}") + text + ", trailing text");
    std::vector<std::vector<kernel::RowValue>> plain;
    std::vector<std::vector<std::string>> texts;
    ASSERT_TRUE(read_plain(again, 8, plain, texts));
    expect_plain_values(plain, texts, expected);
  }
}

// Numbers of every shape (1 to 22 digits, the point anywhere, powers of ten from -30 to 30)
// read again as the parser reads them, bit for bit.
TEST(JobFileRows, NumbersOfEveryShapeReadAgainAsTheParserReadsThem) {
  std::mt19937_64 random(27);
  auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % static_cast<uint64_t>(high - low + 1));
  };
  std::string text = "[";
  for (int r = 0; r < 2000; ++r) {
    text += r ? ",[" : "[";
    for (int c = 0; c < 10; ++c) {
      std::string number = pick(0, 3) == 0 ? "-" : "";
      const int digits = pick(1, 22);
      const int point = pick(0, digits);  // digits before the point; 0: "0."
      if (point == 0) number += "0";
      for (int i = 0; i < digits; ++i) {
        if (i == point && point > 0) number += '.';
        if (i == 0 && point == 0) number += '.';
        number += static_cast<char>('0' + (i == 0 && point > 0 ? pick(1, 9) : pick(0, 9)));
      }
      if (pick(0, 2) == 0) number += (pick(0, 1) ? "e" : "E-") + std::to_string(pick(0, 30));
      text += (c ? "," : "") + number;
    }
    text += "]";
  }
  text += "]";
  const json expected = json::parse(text);
  std::istringstream in(text);
  std::vector<json> rows;
  ASSERT_TRUE(kernel::read_rows(in, 0, [&](const json& row) {
    rows.push_back(row);
    return true;
  }));
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      ASSERT_EQ(rows[r][c].type(), expected[r][c].type()) << expected[r][c].dump();
      const double got = rows[r][c].get<double>(), want = expected[r][c].get<double>();
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << rows[r][c].dump() << " for "
                                                         << expected[r][c].dump();
    }
  std::istringstream again(text);
  std::vector<std::vector<kernel::RowValue>> plain;
  std::vector<std::vector<std::string>> texts;
  ASSERT_TRUE(read_plain(again, 0, plain, texts));
  expect_plain_values(plain, texts, expected);
}

// Plain texts are taken a word at a time: a quote, an escape, a byte past ASCII or a control
// character at any place of a text of up to three words (and the bytes after it) ends the run
// where it stands, and the text reads as the parser reads it, or is refused as it refuses it.
TEST(JobFileRows, EveryCharacterThatEndsAPlainRunIsSeenWhereItStands) {
  const struct {
    const char* what;  // as it stands in the file
    bool valid;
  } stops[] = {{"\\\"", true}, {"\\\\", true}, {"\\n", true}, {"\\u00e9", true},
               {"\xc3\xa9", true}, {"\x7f", true}, {"~", true},  {" ", true},
               {"\x01", false},  {"\x1f", false}, {"\x80", false}, {"\xff", false}};
  for (const auto& stop : stops) {
    for (size_t length = 0; length <= 24; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        std::string value = std::string(at, 'a') + stop.what + std::string(length - at, 'b');
        const std::string text = "[[\"" + value + "\", \"x\"], [\"" + value + "\"]]";
        SCOPED_TRACE(testing::Message() << "\"" << value << "\"");
        std::istringstream in(text);
        std::vector<json> rows;
        const bool read = kernel::read_rows(in, 0, [&](const json& row) {
          rows.push_back(row);
          return true;
        });
        ASSERT_EQ(read, stop.valid);
        // The job's own check of the rows as it is read.
        std::istringstream job_file(job_of(R"({"kind": "table", "columns": [{"header": "A"},
            {"header": "B"}], "rows": )" + text + "}"));
        json job;
        kernel::FileRowsMap tables;
        if (stop.valid) {
          EXPECT_NO_THROW(kernel::read_job(job_file, job, tables));
        } else {
          EXPECT_THROW(kernel::read_job(job_file, job, tables), json::exception);
        }
        if (!stop.valid) {
          EXPECT_TRUE(rows.empty());
          continue;
        }
        const json expected = json::parse(text);
        EXPECT_EQ(json(rows), expected);
        std::istringstream again(text);
        std::vector<std::vector<kernel::RowValue>> plain;
        std::vector<std::vector<std::string>> texts;
        ASSERT_TRUE(read_plain(again, 0, plain, texts));
        expect_plain_values(plain, texts, expected);
      }
    }
  }
}

// A value the reader's buffer cuts (a text, a number, a null, an escape) is read whole: a
// long first text moves the rest of the row across the buffer's end byte by byte.
TEST(JobFileRows, ValuesAcrossTheReadersBufferAreReadWhole) {
  constexpr size_t buffer = 1 << 16;
  const std::string rest = R"(, -1234.5678e-2, null, "\u00e5\ud83d\ude00 \u00c5", 18446744073709551615, 0.1],
      ["after", 1e-400]])";
  for (size_t before = buffer - 48; before <= buffer + 2; ++before) {
    const std::string text = "[[\"" + std::string(before - 3, 'x') + "\"" + rest;
    SCOPED_TRACE(before);
    const json expected = json::parse(text);
    std::istringstream in(text);
    std::vector<json> rows;
    ASSERT_TRUE(kernel::read_rows(in, 0, [&](const json& row) {
      rows.push_back(row);
      return true;
    }));
    EXPECT_EQ(json(rows), expected);
    std::istringstream again(text);
    std::vector<std::vector<kernel::RowValue>> plain;
    std::vector<std::vector<std::string>> texts;
    ASSERT_TRUE(read_plain(again, 0, plain, texts));
    expect_plain_values(plain, texts, expected);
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
      {"[[\"\xe0\x80\xaf\"]]", 0},        {"[[\"\xf5\x80\x80\x80\"]]", 0},
      {"[[\"\xe2\x28\xa1\"]]", 0},        {"[[\"\xf0\x9f\x98", 0},
      {R"([["a"], ["b")", 1},             {R"([["a")", 0},
      {"", 0},                            {R"({"rows": []})", 0},
      {R"([[1-2]])", 0},                  {R"([[1.5.3]])", 0},
      {R"([[1e5e5]])", 0},                {R"([[--1]])", 0},
      {R"([[1.8e308]])", 0},              {R"([[-1e400]])", 0},
      {R"([["a"], [12)", 1},              {R"([[1], [0.5e309]])", 1},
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
    std::istringstream again(c.text);
    size_t plain_rows = 0;
    EXPECT_FALSE(kernel::read_row_values(again, 0, [&](kernel::RowValues) {
      ++plain_rows;
      return true;
    }));
    EXPECT_EQ(plain_rows, c.rows_before);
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
