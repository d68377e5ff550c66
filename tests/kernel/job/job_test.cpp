// The job reader: what a job's destinations and procedures may hold, the place and the
// expectation named for each kind of mistake, and how destination names and column formats
// are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/job/job.h"
#include "kernel/job/job_run.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"

namespace {

using nlohmann::json;

// A job that uses every kind of output object and every table part.
constexpr const char* whole_job = R"({
  "modules": {"otest": "keltsto"},
  "notes": ["a note"], "macros": {"SYSLAST": "WORK.A"},
  "destinations": [{"name": "otest", "file": "a.txt", "style": "Default", "new_file": 1,
                    "new_page": true},
                   {"name": "tagsets.mine", "path": "."}, {"name": "csv", "file": "a.csv"}],
  "procedures": [{"name": "PRINT", "label": "The PRINT Procedure", "output": [
    {"kind": "table", "name": "T", "label": "L", "path": ["Folder"], "titles": ["t"],
     "footnotes": ["f"],
     "columns": [{"header": "A"}, {"header": "B", "type": "numeric", "format": "8.2",
                  "justify": "C", "width": 8, "hidden": true}],
     "spans": [{"text": "S", "first": 0, "last": 1, "place": "foot"}],
     "rows": [["a", 1.5], [null, null], ["only a"]]},
    {"kind": "tree", "title": "Model", "entries": [{"name": "n", "value": "v", "lines": ["w"]}]},
    {"kind": "listing", "lines": [{"text": "x", "kind": "d", "control": "1"}]},
    {"kind": "by_group", "byline": "X=1", "output": [{"kind": "tree"}]},
    {"kind": "graph", "name": "G_1", "width": 5, "height": 4, "border": true,
     "colours": [[0, 0, 0], [255, 128, 0]],
     "elements": [{"shape": "text", "part": "title", "points": [40, 92], "text": "T",
                   "height": 5, "font": "Arial"},
                  {"shape": "rectangle", "colour": 1, "fill": true, "points": [1, 2, 3, 4]},
                  {"shape": "polygon", "colour": -1, "points": [1, 2, 3, 4, 5, 6]},
                  {"shape": "linked_area", "points": [1, 2, 3, 4], "link": "a.html"}]}]}]
})";

// A job of the data-set destinations: libraries, requests and by variables.
constexpr const char* data_set_job = R"({
  "libraries": {"OUT": "sub/out.db", "work": "work.db"},
  "destinations": [{"name": "DS", "requests": [
                      {"select": ["T"], "library": "out", "member": "my name", "match_all": true,
                       "macro": "names", "persist": "proc", "nowarn": true},
                      {"select": ["T", "U"], "path": "t.db", "macro_range": "m"}]},
                   {"name": "Fixed_Output", "requests": [{"select": ["T"]}]},
                   {"name": "HTML"}],
  "procedures": [{"name": "P", "output": [
    {"kind": "table", "name": "T", "complete": false,
     "columns": [{"header": "A", "name": "a"}], "rows": [["x"]]},
    {"kind": "by_group", "byline": "S=F", "by": [{"name": "S", "value": "F"}, {"name": "N", "value": 2}],
     "output": [{"kind": "table", "name": "U", "columns": [{"header": "A"}]}]}]}]
})";

// The unchanged job has to pass first, so that each refusal further down can only come from the
// one value the case changes. Only validate_job is called here: no kernel is made and no job is
// run, so the refusals come from the check alone.
TEST(JobReader, DataSetRequestsAreCheckedBeforeAnythingIsWritten) {
  kernel::JobError error;
  ASSERT_TRUE(kernel::validate_job(json::parse(data_set_job), "job.json", error)) << error.text();
  // The value is JSON source, not a plain text, so a text carries its own quotes: "\"x.db\"" puts
  // a text there, while "1" and "[]" put a number and an empty array. The place is compared whole,
  // the expectation only as a part.
  struct Case {
    const char* change;
    const char* value;
    const char* place;
    const char* expected;
  };
  // Some cases add a key the job lacks and others replace a value. An added key can be well formed
  // and still clash with its neighbours: request 0 already has a library and a member, so a path
  // beside them is refused, and it already has macro, so macro_range is a second macro variable
  // form. HTML, destination 2, may not have requests at all, not even an empty array.
  const Case cases[] = {
      // The store applies no data-set option, and a libref must be mapped (or WORK).
      {"/destinations/0/requests/0/options", "\"keep=x\"", "/destinations/0/requests/0/options",
       "no data-set options"},
      {"/destinations/0/requests/0/library", "\"NOWHERE\"", "/destinations/0/requests/0/library",
       "WORK or a libref of the job's libraries, not \"NOWHERE\""},
      {"/destinations/0/requests/0/path", "\"x.db\"", "/destinations/0/requests/0/path",
       "a member or a path"},
      {"/destinations/0/requests/1/path", "\"../t.db\"", "/destinations/0/requests/1/path",
       "without \"..\""},
      {"/destinations/0/requests/0/member", "\"\"", "/destinations/0/requests/0/member", "1 to 32"},
      {"/destinations/0/requests/0/member", "\"a\\nb\"", "/destinations/0/requests/0/member",
       "without control characters"},
      {"/destinations/0/requests/0/persist", "\"always\"", "/destinations/0/requests/0/persist",
       "run or proc"},
      {"/destinations/0/requests/0/macro", "\"1st\"", "/destinations/0/requests/0/macro",
       "a macro variable name"},
      {"/destinations/0/requests/0/macro_range", "\"m\"", "/destinations/0/requests/0/macro_range",
       "one macro variable form"},
      {"/destinations/0/requests/0/select", "[]", "/destinations/0/requests/0/select",
       "at least one output object"},
      {"/destinations/0/requests/0/select", "\"T\"", "/destinations/0/requests/0/select",
       "an array of the names"},
      {"/destinations/0/requests/0/table", "1", "/destinations/0/requests/0/table", "one of select"},
      {"/destinations/2/requests", "[]", "/destinations/2/requests",
       "only the data-set destinations"},
      {"/libraries/OUT", "\"/tmp/out.db\"", "/libraries/OUT", "not an absolute path"},
      {"/libraries/OUT", "\"../out.db\"", "/libraries/OUT", "without \"..\""},
      {"/libraries/TOOLONGREF", "\"a.db\"", "/libraries/TOOLONGREF", "a libref of 1 to 8"},
      {"/libraries", "[]", "/libraries", "an object of librefs"},
      {"/procedures/0/output/1/by/0/value", "true", "/procedures/0/output/1/by/0/value",
       "a number or a text"},
      {"/procedures/0/output/1/by/1/name", "\"\"", "/procedures/0/output/1/by/1/name",
       "the by variable's name"},
      {"/procedures/0/output/0/complete", "1", "/procedures/0/output/0/complete", "true or false"},
  };
  // The error object is declared outside the loop and reused, so each refusal must write its place
  // and expectation over those of the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change) + " = " + c.value);
    // A fresh copy for each case keeps the changes from adding up; otherwise an earlier mistake
    // could be the one reported.
    json job = json::parse(data_set_job);
    // Indexing with a JSON pointer replaces the value if the place exists and creates the key if
    // it does not, which is why one table can hold both bad values and keys that should not be
    // there.
    job[json::json_pointer(c.change)] = json::parse(c.value);
    // An assertion that fails here ends the whole test and not just this case, since the place and
    // expectation mean nothing for a job that was accepted.
    ASSERT_FALSE(kernel::validate_job(job, "job.json", error));
    EXPECT_EQ(error.place, c.place);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
}

// The tests of mistakes and of too long texts start from this job, so it must be valid as it
// stands. It also holds forms that must stay allowed: a row shorter than the columns (["only a"]
// for two columns), null in a text column and in a numeric one, and a span whose last column, 1,
// is hidden.
TEST(JobReader, AWholeJobIsAccepted) {
  kernel::JobError error;
  EXPECT_TRUE(kernel::validate_job(json::parse(whole_job), "job.json", error)) << error.text();
}

// Each mistake is refused with its place and what was expected there.
TEST(JobReader, MistakesNameThePlaceAndTheExpectation) {
  // The changed place and the reported place are separate fields because they can differ:
  // replacing /destinations/1 with an object that has only a file is reported at
  // /destinations/1/name, the key that is then absent.
  struct Case {
    const char* change;  // a JSON pointer into the whole job and the value put there
    const char* value;
    const char* place;
    const char* expected;  // a part of the expectation
  };
  // Indexes are checked against the job's own lists: the graph has two colours, so 1 is allowed
  // and 2 refused. 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, a value that is
  // valid at each place it is put, so only a check of the full number catches it. When two outputs
  // share a file, the later one is named: giving destination 1 the file a.csv is reported at
  // /destinations/2/file, which already had that name.
  const Case cases[] = {
      {"/colour", "1", "/colour", "one of options"},
      {"/notes/0", "3", "/notes/0", "a text"},
      {"/macros/SYSLAST", "3", "/macros/SYSLAST", "a text"},
      {"/modules/otest", "[]", "/modules/otest", "a module name"},
      {"/destinations/0/name", "\"nowhere\"", "/destinations/0/name", "a known destination"},
      {"/destinations/0/data_panel", "\"-4\"", "/destinations/0/data_panel",
       "a DATAPANEL setting, an integer"},
      {"/destinations/0/author", "3", "/destinations/0/author", "the document's author"},
      {"/destinations/0/name", "\"Display\"", "/destinations/0/name",
       "Display is refused (DISPLAY needs a display"},
      {"/destinations/0/pdfmark", "1", "/destinations/0/pdfmark", "true or false"},
      {"/destinations/0/fil", "\"x\"", "/destinations/0/fil", "one of name, file"},
      {"/destinations/0/new_file", "\"1\"", "/destinations/0/new_file", "an integer"},
      {"/destinations/1", "{\"file\": \"x\"}", "/destinations/1/name", "the destination's name"},
      {"/procedures/0/name", "1", "/procedures/0/name", "the procedure's name"},
      {"/procedures/0/output/0/kind", "\"chart\"", "/procedures/0/output/0/kind", "table, tree"},
      {"/procedures/0/output/0/columns/1/type", "\"date\"", "/procedures/0/output/0/columns/1/type",
       "numeric or character"},
      {"/procedures/0/output/0/columns/1/justify", "\"X\"",
       "/procedures/0/output/0/columns/1/justify", "one of L, C or R"},
      {"/procedures/0/output/0/columns/1/format", "\"8.9\"",
       "/procedures/0/output/0/columns/1/format", "\"w.d\""},
      {"/procedures/0/output/0/columns", "[]", "/procedures/0/output/0/columns",
       "at least one column"},
      {"/procedures/0/output/0/rows/1", "[1, 2, 3]", "/procedures/0/output/0/rows/1",
       "at most 2 values, one per column (3 given)"},
      {"/procedures/0/output/0/rows/0/1", "\"1.5\"", "/procedures/0/output/0/rows/0/1",
       "a number or null"},
      {"/procedures/0/output/0/rows/0/0", "2", "/procedures/0/output/0/rows/0/0", "a text or null"},
      {"/procedures/0/output/0/spans/0/last", "2", "/procedures/0/output/0/spans/0/last",
       "a column index"},
      {"/procedures/0/output/0/spans/0/first", "-1", "/procedures/0/output/0/spans/0/first",
       "a column index"},
      {"/procedures/0/output/0/spans/0/place", "\"side\"", "/procedures/0/output/0/spans/0/place",
       "head or foot"},
      {"/procedures/0/output/1/entries/0/value", "1", "/procedures/0/output/1/entries/0/value",
       "the entry's value"},
      {"/procedures/0/output/2/lines/0/control", "\"12\"", "/procedures/0/output/2/lines/0/control",
       "a carriage-control character"},
      {"/procedures/0/output/3/byline", "null", "/procedures/0/output/3/byline", "the by-line"},
      {"/procedures/0/output/3/output/0/kind", "\"by_group\"",
       "/procedures/0/output/3/output/0/kind", "by-groups do not nest"},
      {"/procedures/0/output/4/name", "\"9LIVES\"", "/procedures/0/output/4/name",
       "not starting with a digit"},
      {"/procedures/0/output/4/name", "\"TOOLONGNAME\"", "/procedures/0/output/4/name",
       "1 to 8 letters"},
      {"/procedures/0/output/4/width", "0", "/procedures/0/output/4/width", "above 0"},
      {"/procedures/0/output/4/colours/1", "[256, 0, 0]", "/procedures/0/output/4/colours/1",
       "each 0 to 255"},
      {"/procedures/0/output/4/elements/0/shape", "\"circle\"",
       "/procedures/0/output/4/elements/0/shape", "line, rectangle"},
      {"/procedures/0/output/4/elements/0/part", "\"legend\"",
       "/procedures/0/output/4/elements/0/part", "title, footnote"},
      {"/procedures/0/output/4/elements/0/points", "[1, 2, 3, 4]",
       "/procedures/0/output/4/elements/0/points", "the one point"},
      {"/procedures/0/output/4/elements/1/points", "[1, 2, 3]",
       "/procedures/0/output/4/elements/1/points", "two corner points"},
      {"/procedures/0/output/4/elements/2/points", "[1, 2, 3, 4]",
       "/procedures/0/output/4/elements/2/points", "at least three points"},
      {"/procedures/0/output/4/elements/1/colour", "2", "/procedures/0/output/4/elements/1/colour",
       "one of the graph's colours"},
      {"/procedures/0/output/4/elements/0/text", "null", "/procedures/0/output/4/elements/0/text",
       "the element's text"},
      {"/procedures/0/output/4/elements/3/link", "null", "/procedures/0/output/4/elements/3/link",
       "the link"},
      // Numbers the run reads as 32-bit ints: 2^32 must not pass as 0, nor 1e30 as anything.
      {"/procedures/0/output/0/spans/0/first", "4294967296", "/procedures/0/output/0/spans/0/first",
       "the index of the first column"},
      {"/procedures/0/output/0/spans/0/last", "4294967297", "/procedures/0/output/0/spans/0/last",
       "the index of the last column"},
      {"/procedures/0/output/0/spans/0/first", "1e30", "/procedures/0/output/0/spans/0/first",
       "the index of the first column"},
      {"/procedures/0/output/0/spans/0/first", "-4294967296",
       "/procedures/0/output/0/spans/0/first", "the index of the first column"},
      {"/procedures/0/output/4/elements/1/colour", "4294967297",
       "/procedures/0/output/4/elements/1/colour", "the index of a colour"},
      {"/destinations/0/new_file", "4294967297", "/destinations/0/new_file", "an integer"},
      {"/procedures/0/output/0/columns/1/width", "18446744073709551615",
       "/procedures/0/output/0/columns/1/width", "an integer"},
      {"/procedures/0/output/0/columns/1/width", "1000", "/procedures/0/output/0/columns/1/width",
       "a width from 0 to 999"},
      {"/procedures/0/output/0/columns/1/width", "-1", "/procedures/0/output/0/columns/1/width",
       "a width from 0 to 999"},
      // Files stay under the output directory and their names hold no control characters.
      {"/destinations/0/file", "\"../a.txt\"", "/destinations/0/file", "without \"..\""},
      {"/destinations/0/file", "\"x/../../a.txt\"", "/destinations/0/file", "without \"..\""},
      {"/destinations/0/file", "\"/tmp/a.txt\"", "/destinations/0/file", "not an absolute path"},
      {"/destinations/1/path", "\"/tmp\"", "/destinations/1/path", "not an absolute path"},
      {"/destinations/1/path", "\"..\"", "/destinations/1/path", "without \"..\""},
      {"/destinations/2/contents", "\"..\\/x.html\"", "/destinations/2/contents", "without"},
      {"/destinations/0/file", "\"report.csv\\u0000.x\"", "/destinations/0/file",
       "without control characters"},
      {"/destinations/0/file", "\"one\\ntwo\"", "/destinations/0/file",
       "without control characters"},
      {"/destinations/2/frame", "\"a\\rb\"", "/destinations/2/frame", "without control characters"},
      // Two outputs of one name would overwrite each other.
      {"/destinations/2/file", "\"a.txt\"", "/destinations/2/file",
       "a file no other output writes (/destinations/0/file names a.txt)"},
      {"/destinations/2/file", "\"./a.txt\"", "/destinations/2/file",
       "a file no other output writes"},
      {"/destinations/2/contents", "\"a.csv\"", "/destinations/2/contents",
       "(/destinations/2/file names a.csv)"},
      {"/destinations/1/file", "\"a.csv\"", "/destinations/2/file", "a file no other output"},
      // Preferences are texts: an integer record separator would be written as its bytes.
      {"/registry", "{\"ZUN\\\\Preferences\\\\tagsets\": {\"RS\": 10}}",
       "/registry/ZUN\\Preferences\\tagsets/RS", "a text"},
  };
  // The cases do not depend on each other or on their order, as the job and the error are both
  // made anew in each pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change) + " = " + c.value);
    json job = json::parse(whole_job);
    // Digits in the pointer index arrays, so rows/0/1 is the 1.5 in the first row, under the
    // numeric column B. A value of null is stored as null and does not remove the key, so those
    // cases test a key that is present with no usable value.
    job[json::json_pointer(c.change)] = json::parse(c.value);
    kernel::JobError error;
    ASSERT_FALSE(kernel::validate_job(job, "job.json", error));
    // The error carries the file name given to validate_job, which is only a label here: the job
    // is passed already parsed and no job.json is read.
    EXPECT_EQ(error.file, "job.json");
    // The place is compared exactly, including its spelling: the registry key is written with its
    // backslashes doubled for C++ and again for JSON, and is expected back with single ones, as in
    // ZUN\Preferences\tagsets.
    EXPECT_EQ(error.place, c.place);
    // Only a part of the expectation is looked for, so the wording around it can change without
    // touching the table; the full text is printed if the part is not found.
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
}

// Texts whose records carry a 16-bit length, and graph elements whose record the player reads
// whole, are refused where they are too long rather than cut.
TEST(JobReader, TextsTooLongForTheirRecordsAreRefused) {
  // One table holds both outcomes: an empty place stands for a text that must be accepted, and
  // such a case leaves its expectation empty too.
  struct Case {
    const char* change;
    size_t length;  // of a text of 'x' put there
    const char* place;  // empty: the job is accepted
    const char* expected;
  };
  // Headers are tried on both sides of the limit: 32767 bytes, the largest signed 16-bit number,
  // passes and 32768 does not. The span text of 70000 is also beyond 65535: cut to 16 bits it
  // would be 4464 and look short enough, so the length has to be compared before it is narrowed.
  // For graph texts the table fixes only that 60000 fits and 100000 does not.
  const Case cases[] = {
      {"/procedures/0/output/0/columns/0/header", 32767, "", ""},
      {"/procedures/0/output/0/columns/0/header", 32768, "/procedures/0/output/0/columns/0/header",
       "a header of at most 32767 bytes"},
      {"/procedures/0/output/0/spans/0/text", 32767, "", ""},
      {"/procedures/0/output/0/spans/0/text", 70000, "/procedures/0/output/0/spans/0/text",
       "a text of at most 32767 bytes"},
      {"/procedures/0/output/4/elements/0/text", 60000, "", ""},
      {"/procedures/0/output/4/elements/0/text", 100000, "/procedures/0/output/4/elements/0/text",
       "a text of at most"},
      {"/procedures/0/output/4/elements/3/link", 100000, "/procedures/0/output/4/elements/3/link",
       "a text of at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change) + " of " + std::to_string(c.length));
    json job = json::parse(whole_job);
    // The text is assigned directly instead of being parsed from JSON source, so the length in the
    // table is exactly the length of the value, without quotes or escapes.
    job[json::json_pointer(c.change)] = std::string(c.length, 'x');
    kernel::JobError error;
    const bool accepted = kernel::validate_job(job, "job.json", error);
    // The first character of an empty place is the terminating zero, so the right side is true
    // just for the cases that should be accepted. The error text is printed when the two differ,
    // which tells why a job was refused that should have passed.
    EXPECT_EQ(accepted, *c.place == 0) << error.text();
    // An accepted job has no mistake to compare, so the place and expectation are looked at only
    // after a refusal.
    if (accepted) continue;
    EXPECT_EQ(error.place, c.place);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
  json job = json::parse(whole_job);
  // Element 1 is the rectangle, which has two corner points in the whole job. The 9000 numbers,
  // 4500 pairs, take their place, and the refusal must name the points and not the element or the
  // graph.
  job["procedures"][0]["output"][4]["elements"][1]["points"] = json(std::vector<double>(9000, 1.0));
  kernel::JobError error;
  ASSERT_FALSE(kernel::validate_job(job, "job.json", error));
  EXPECT_EQ(error.place, "/procedures/0/output/4/elements/1/points");
}

// What kelhost prints of a job's mistake shows control characters, so that a name cannot
// break the line or forge one of kelhost's own.
TEST(JobReader, ErrorTextsShowControlCharactersEscaped) {
  json job = json::parse(whole_job);
  // After the line break the name goes on as a line kelhost itself might print. The name is
  // refused for its control character, and the message about it must not hand that line break on
  // to the output.
  job["destinations"][0]["file"] = "x.xml\nkelhost: wrote forged.xml";
  kernel::JobError error;
  ASSERT_FALSE(kernel::validate_job(job, "job.json", error));
  // The search is for a real line break anywhere in the message, so it covers the place and the
  // expectation as well as anything quoted from the value.
  EXPECT_EQ(error.text().find('\n'), std::string::npos) << error.text();
  job = json::parse(whole_job);
  // Here the control characters are in a key and not in a value. The unknown key becomes the last
  // part of the place, so the place has to be escaped too.
  job["procedures"][0]["output"][0]["columns"][0]["b\x01\n"] = 1;
  ASSERT_FALSE(kernel::validate_job(job, "job.json", error));
  // The byte 1 must appear as the four characters \x01 and the line break as the two characters
  // \n; the doubled backslashes in the literal stand for single ones in the message.
  EXPECT_NE(error.text().find("/columns/0/b\\x01\\n: expected"), std::string::npos)
      << error.text();
}

// A spanning header whose first or last column is hidden has no cells in the header grid:
// the job is run, and the span is named by its place as a warning.
TEST(JobReader, SpansWithAHiddenEdgeAreWarnedOfNotRefused) {
  // The first and last columns are indexes into the table's columns with hidden ones counted, and
  // both ends belong to the span.
  struct Case {
    int first, last;
    const char* place;  // of the warning; null: none
  };
  // The columns are A, B (hidden), C and D, at 0 to 3. Span 0-3 has visible edges, so B inside it
  // does no harm. Span 1-2 starts on B and 0-1 ends on it, and each is reported at that edge. In
  // 1-1 both edges are hidden, yet one warning is expected, at first.
  const Case cases[] = {
      {0, 3, nullptr},  // a hidden column inside the span only narrows it
      {1, 2, "/procedures/0/output/0/spans/0/first"},
      {0, 1, "/procedures/0/output/0/spans/0/last"},
      {1, 1, "/procedures/0/output/0/spans/0/first"},
      {2, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
    json job = json::parse(R"({"procedures": [{"name": "P", "output": [{"kind": "table",
      "columns": [{"header": "A"}, {"header": "B", "hidden": true}, {"header": "C"},
                  {"header": "D"}],
      "spans": [{"text": "Over", "place": "foot"}]}]}]})");
    // This is a reference into the job, so the two indexes set through it are what validate_job
    // sees; the job must not be replaced between here and the check.
    json& span = job["procedures"][0]["output"][0]["spans"][0];
    span["first"] = c.first;
    span["last"] = c.last;
    kernel::JobError error;
    // The list is made anew for each case, since the checks below count its entries and a warning
    // left from an earlier case would spoil them.
    std::vector<kernel::JobWarning> warnings;
    // The check returns true even when it warns: warnings come back through the last argument and
    // do not turn the job down.
    ASSERT_TRUE(kernel::validate_job(job, "job.json", error, nullptr, &warnings)) << error.text();
    if (!c.place) {
      // The streamed message is evaluated only when the expectation fails, that is when there is a
      // warning, so front() is not called on an empty list.
      EXPECT_TRUE(warnings.empty()) << warnings.front().line();
      continue;
    }
    // The count is asserted and not just expected because the lines below read element 0, which
    // must exist.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].file, "job.json");
    EXPECT_EQ(warnings[0].place, c.place);
    const std::string line = warnings[0].line();
    // Searching backwards from position 0 can match only at the start, so this tests that the line
    // begins with the file, the place and the word warning, in that order.
    EXPECT_EQ(line.rfind(std::string("job.json: ") + c.place + ": warning: ", 0), 0u) << line;
    EXPECT_NE(line.find("\"Over\" is not shown"), std::string::npos) << line;
  }
}

// A title or footnote line of the job longer than a title segment holds (1024 bytes) is shown
// cut: the job is run, and the check names the line and its length as a warning.
TEST(JobReader, TitleAndFootnoteLinesLongerThanASegmentAreWarnedOf) {
  // The list is the job's own key, titles or footnotes, at the top level and not inside a table;
  // bytes is the length of the line under test.
  struct Case {
    const char* list;
    size_t bytes;
    const char* place;  // of the warning; null: none
  };
  // 1024 bytes just fit and 1025 is the first length to be cut. The place ends in 1 because the
  // long line is put second, after a short one that must not be warned of.
  const Case cases[] = {
      {"titles", 1024, nullptr},
      {"titles", 1025, "/titles/1"},
      {"footnotes", 1024, nullptr},
      {"footnotes", 200000, "/footnotes/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.bytes));
    json job = json::parse(R"({"procedures": [{"name": "P", "output": [{"kind": "table",
      "columns": [{"header": "A"}], "titles": ["An object's own title is not cut"]}]}]})");
    job[c.list] = json::array({"Short", std::string(c.bytes, 'x')});
    // The table's own title is far longer than 1024 bytes in each case. Were it counted as well,
    // the cases without a warning would get one and the others would get two.
    job["procedures"][0]["output"][0]["titles"][0] = std::string(5000, 'y');
    kernel::JobError error;
    std::vector<kernel::JobWarning> warnings;
    ASSERT_TRUE(kernel::validate_job(job, "job.json", error, nullptr, &warnings)) << error.text();
    if (!c.place) {
      EXPECT_TRUE(warnings.empty()) << warnings.front().line();
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].place, c.place);
    const std::string line = warnings[0].line();
    // The warning gives the line's full length, such as 1025 or 200000, beside the 1024 that are
    // shown, so a reader can tell how much is lost.
    EXPECT_NE(line.find("a line of " + std::to_string(c.bytes) + " bytes: only its first 1024 are shown"),
              std::string::npos)
        << line;
  }
}

// The lookup is tried directly, without validating a job around it. The job is still needed,
// because its modules add destination names to the built-in ones.
TEST(JobReader, DestinationNamesReachTheirAgentClasses) {
  // The module's key is in mixed case on purpose: otest and OTEST must both find it, and the name
  // space comes back in lower case.
  const json job = json::parse(R"({"modules": {"OTest": "keltsto"}})");
  struct Case {
    const char* name;
    bool known;
    const char* name_space;
    const char* tagset;
    int16_t printer_kind;
    bool refused;
  };
  // Names match in any case, but a tagset keeps the spelling it was given, as in tagsets.Mine. The
  // prefix tagsets. with nothing after it is unknown. A module is found by its key and not by its
  // value, so keltsto is unknown although the job mentions it. The name display is known and
  // refused at once, which is different from an unknown name: the lookup succeeds and the refusal
  // is carried in the result.
  const Case cases[] = {
      {"HTML", true, "xml", "Htmlcss", 0, false},
      {"csv", true, "xml", "tagsets.csv", 0, false},
      {"tagsets.Mine", true, "xml", "tagsets.Mine", 0, false},
      {"tagsets.", false, "", "", 0, false},
      {"otest", true, "otest", "", 0, false},
      {"OTEST", true, "otest", "", 0, false},
      {"PS", true, "printer", "", 2334, false},
      {"Printer", true, "printer", "", 2741, false},
      {"PDF", true, "printer", "", 2262, false},
      {"PCL", true, "printer", "", 2261, false},
      {"display", true, "printer", "", 0, true},
      {"rtf", true, "rtf", "", 0, false},
      {"markup", false, "", "", 0, false},
      {"keltsto", false, "", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel::DestinationClass found;
    ASSERT_EQ(kernel::find_destination(c.name, job, found), c.known);
    // For an unknown name only the return value counts; what the lookup leaves in the result is
    // not looked at.
    if (!c.known) continue;
    EXPECT_EQ(found.name_space, c.name_space);
    EXPECT_EQ(found.tagset, c.tagset);
    EXPECT_EQ(found.printer_kind, c.printer_kind);
    // Only the presence of a refusal is compared here; its wording is checked where a whole job
    // names Display as a destination.
    EXPECT_EQ(found.refused != nullptr, c.refused);
  }
  kernel::DestinationClass found;
  // With no modules in the job the same name is unknown, which shows that otest comes from the job
  // and is not built in.
  EXPECT_FALSE(kernel::find_destination("otest", json::object(), found));
}

TEST(JobReader, ColumnFormats) {
  struct Case {
    const char* text;
    bool valid;
    int width;
    int decimals;
  };
  // The width runs from 1 to 999 and the decimals must be fewer than the width, so 8.2 is valid
  // and 8.8 is not. A point with nothing after it means no decimals: "12." gives 12 and 0. A
  // missing width, a sign or text left over after the number makes the whole format invalid.
  const Case cases[] = {
      {"8", true, 8, 0},     {"8.2", true, 8, 2},  {"12.", true, 12, 0}, {"999.3", true, 999, 3},
      {"0", false, 0, 0},    {"8.8", false, 0, 0}, {".2", false, 0, 0},  {"8.2x", false, 0, 0},
      {"1000", false, 0, 0}, {"", false, 0, 0},    {"-8", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both start at -1, which no valid case expects, so a parser that accepted the text without
    // setting them would fail the comparisons below, even where 0 decimals are due.
    int width = -1, decimals = -1;
    ASSERT_EQ(kernel::parse_format(c.text, width, decimals), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(decimals, c.decimals);
  }
}

}  // namespace

// An option without a name is set by its number: the page numbering of the printer
// destination (4256) and its debug switches (4142); a number that names an option changes it.
TEST(JobReader, AKeyOfDigitsSetsTheOptionOfThatNumber) {
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  // The three values are a number, a text and a boolean, and each is read back below from a
  // different member of its option: value, text and flag.
  auto job = nlohmann::json::parse(R"({"options": {"4256": 7, "4142": "pso_no_proctitle", "4140": false}})");
  kernel::JobError error;
  // The job is validated before it is applied, so this also shows that keys made of digits are
  // accepted as options by the check.
  ASSERT_TRUE(kernel::validate_job(job, "job.json", error)) << error.text();
  ASSERT_TRUE(kernel::apply_job(k, job));
  // The lookup gives a null pointer when there is no such option, so this is asserted before the
  // value is read through it.
  ASSERT_NE(k.options().find(4256), nullptr);
  EXPECT_EQ(k.options().find(4256)->value, 7);
  ASSERT_NE(k.options().find(4142), nullptr);
  EXPECT_EQ(k.options().find(4142)->text, "pso_no_proctitle");
  // The job names this option only as 4140, so finding the flag cleared under DATE shows that the
  // number reached the named option.
  EXPECT_FALSE(k.options().find("DATE")->flag);
  // Comparing the pointers shows that the name and the number lead to one and the same option, and
  // that no second entry was made for 4140.
  EXPECT_EQ(k.options().find("DATE"), k.options().find(4140));
}
