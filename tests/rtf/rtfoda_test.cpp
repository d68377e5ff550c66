// RTF.ODA, its pages and its tables, through kelhost's job run: bookmark names and their
// numbering, the numbered files of the new-file modes, the destination's refusals and
// option checks, sections with their header and footer, bylines, note banners, tables with
// merged cells, panels and their rows' keep, a long body joined whole and in order, and held
// rows with their data style's images and links; and, with the agent driven by hand, the
// blank lines before a later byline of a section and those after a byline or two graphs, and
// sections started continuous or with a page break, with the titles in the body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kernel/files/files.h"
#include "kernel/job/job.h"
#include "kernel/job/job_run.h"
#include "kernel/objects/oda_records.h"
#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphics.h"
#include "markup/mrkoda.h"
#include "tests/rtf/rtf_fixture.h"
#include "tests/support/graph_fixture.h"
#include "tests/support/file_size_limit.h"

namespace rtf_tests {
namespace {

using nlohmann::json;

class RtfJob : public RtfTest {
 protected:
  // Runs the job's procedures through one RTF destination; answers kelhost's status.
  int run(json destination, const json& procedures, const json& settings = json::object()) {
    destination["name"] = "RTF";
    if (!destination.contains("file")) destination["file"] = "out.rtf";
    json job = settings;
    job["destinations"] = json::array({destination});
    job["procedures"] = procedures;
    if (!kernel::apply_job(k, job)) return -1;
    return kernel::run_job(k, job, dir.path());
  }
  std::string file(const std::string& name = "out.rtf") {
    return testing_support::read_file(dir.file(name));
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir.file(name)); }
  static std::vector<std::string> all(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
      found.push_back((*it)[1].str());
    return found;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

json listings(int n) {
  json output = json::array();
  for (int i = 0; i < n; ++i)
    output.push_back({{"kind", "listing"}, {"lines", {{{"text", "line " + std::to_string(i)}}}}});
  return output;
}

json table(const json& rows, int columns = 2) {
  json cols = json::array();
  for (int c = 0; c < columns; ++c) cols.push_back({{"header", "H" + std::to_string(c)}});
  return {{"kind", "table"}, {"columns", cols}, {"rows", rows}};
}

TEST_F(RtfJob, BookmarksCountOnFromTheAnchorBase) {
  const std::string forty_five(45, 'B');
  struct Case {
    std::string base;
    std::vector<std::string> names;  // the first, second, tenth and eleventh
  };
  const Case cases[] = {
      {"", {"IDX", "IDX1", "IDX9", "IDX10"}},
      {"Tab5", {"Tab5", "Tab6", "Tab14", "Tab15"}},
      {forty_five,
       {std::string(40, 'B'), std::string(39, 'B') + "1", std::string(39, 'B') + "9",
        std::string(38, 'B') + "10"}},
      // The name is escaped: a brace or backslash in it cannot end the group.
      {"a{b}\\c", {"a\\{b\\}\\\\c", "a\\{b\\}\\\\c1", "a\\{b\\}\\\\c9", "a\\{b\\}\\\\c10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    json destination = json::object();
    if (!c.base.empty()) destination["anchor"] = c.base;
    ASSERT_EQ(run(destination, {{{"name", "PRINT"}, {"output", listings(11)}}}), 0)
        << k.log().all_text();
    const std::string text = file();
    const auto starts = all(text, R"(\{\\\*\\bkmkstart ((?:[^}\\]|\\.)*)\})");
    const auto ends = all(text, R"(\{\\\*\\bkmkend ((?:[^}\\]|\\.)*)\})");
    ASSERT_EQ(starts.size(), 11u) << text;
    EXPECT_EQ(starts, ends);
    EXPECT_EQ((std::vector<std::string>{starts[0], starts[1], starts[9], starts[10]}), c.names);
  }
}

TEST_F(RtfJob, NewFileModesNumberTheFiles) {
  const json procedures = {{{"name", "ONE"}, {"output", listings(3)}},
                           {{"name", "TWO"}, {"output", listings(2)}}};
  struct Case {
    int mode;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {0, {"never.rtf"}},
      {1, {"procedure.rtf", "procedure1.rtf"}},
      // Each object after the first of the run opens a file; the first finds it fresh.
      {2, {"object.rtf", "object1.rtf", "object2.rtf", "object3.rtf", "object4.rtf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string stem = c.files[0].substr(0, c.files[0].size() - 4);
    ASSERT_EQ(run({{"file", stem + ".rtf"}, {"new_file", c.mode}}, procedures), 0)
        << k.log().all_text();
    for (const std::string& name : c.files) {
      ASSERT_TRUE(exists(name)) << name;
      const std::string text = file(name);
      // Every file is a whole document: its start, its colour table and one closing brace.
      EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u) << name;
      EXPECT_NE(text.find("{\\info"), std::string::npos) << name;
      EXPECT_NE(text.find("\\red0\\green0\\blue255;"), std::string::npos) << name;
      EXPECT_EQ(count(text, "{") - count(text, "\\{"), count(text, "}") - count(text, "\\}"))
          << name;
      const size_t first = text.find("\\sectd");
      ASSERT_NE(first, std::string::npos) << name;
      EXPECT_NE(text.compare(first - 5, 5, "\\sect"), 0)
          << name << ": the first section of a file ends no section before it";
    }
    EXPECT_FALSE(exists(stem + std::to_string(c.files.size()) + ".rtf"));
    EXPECT_EQ(count(file(c.files[0]), "\\sect\\sectd"), c.mode == 0 ? 1u : 0u)
        << "the second procedure's section ends the first one's in the same file";
  }
}

TEST_F(RtfJob, ADestinationWithoutAFileIsRefusedAndWritesNothing) {
  json job{{"destinations", {{{"name", "RTF"}}}},
           {"procedures", {{{"name", "P"}, {"output", listings(1)}}}}};
  EXPECT_NE(kernel::run_job(k, job, dir.path()), 0);
  EXPECT_EQ(messages(580, 192), 1) << k.log().all_text();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(RtfJob, UnsupportedOptionValuesAreLoggedAndReplaced) {
  // NEWFILE=3 is not supported: one file; DATAPANEL -1 becomes -3.
  ASSERT_EQ(run({{"new_file", 3}, {"data_panel", -1}}, {{{"name", "P"}, {"output", listings(2)}}}),
            0);
  EXPECT_EQ(messages(580, 423), 2) << k.log().all_text();
  EXPECT_FALSE(exists("out1.rtf"));
  bool newfile = false, datapanel = false;
  for (const auto& r : k.log().records()) {
    newfile = newfile || r.text.find("NEWFILE=") != std::string::npos;
    datapanel = datapanel || r.text.find("DATAPANEL=") != std::string::npos;
  }
  EXPECT_TRUE(newfile && datapanel) << k.log().all_text();
}

TEST_F(RtfJob, ANewFileModeWithAFilerefIsRefused) {
  char fileref[9] = "RTFOUT  ";
  ASSERT_EQ(k.files().assign(fileref, "DISK", dir.file("ref.rtf")), 0);
  Object* agent = make("rtf", "oda");
  ASSERT_NE(agent, nullptr);
  int32_t record[8] = {};
  EXPECT_EQ(send(agent, 525,
                 {kel::address_item(0, record), kel::string_item(526, "RTFOUT"),
                  kel::int_item(559, 1), kel::int_item(799, -1)}),
            0)
      << k.log().all_text();
  EXPECT_EQ(messages(580, 233), 1) << k.log().all_text();
  ItemList read{kel::result_item(799, host::type::int32)};
  ASSERT_EQ(kel::get_attributes(agent, read), 0);
  EXPECT_EQ(kel::item_int(read[0]), -3);
  host::call_slot(agent->class_node->delete_slot, agent, 4, 0, nullptr);
}

TEST_F(RtfJob, AFileThatCannotBeWrittenAtTheEndFailsTheDelete) {
  // The whole file is joined and written when the agent goes: a full disk must not pass.
  Object* agent = make("rtf", "oda");
  ASSERT_NE(agent, nullptr);
  int32_t record[8] = {};
  ASSERT_EQ(send(agent, 525, {kel::address_item(0, record), kel::string_item(527, dir.file("full.rtf"))}),
            0)
      << k.log().all_text();
  EXPECT_EQ(send(agent, 298, {kel::string_item(138, "P")}), 0);
  EXPECT_EQ(send(agent, 299), 0);
  const testing_support::FileSizeLimit full(0);
  EXPECT_TRUE(host::failed(host::call_slot(agent->class_node->delete_slot, agent, 4, 0, nullptr)))
      << k.log().all_text();
}

TEST_F(RtfJob, SectionsCarryTheFieldsTitlesAndFootnotes) {
  ASSERT_EQ(run(json::object(),
                {{{"name", "ONE"}, {"output", listings(1)}},
                 {{"name", "TWO"}, {"output", listings(1)}}},
                {{"titles", {"Top {title}"}}, {"footnotes", {"Bottom note"}}}),
            0)
      << k.log().all_text();
  const std::string text = file();
  EXPECT_EQ(count(text, "\\sectd\\linex0\\endnhere\\headery"), 2u) << text;
  EXPECT_EQ(count(text, "\\sect\\sectd"), 1u) << "only later sections end the one before";
  EXPECT_NE(text.find("{\\field{\\*\\fldinst{"), std::string::npos);
  EXPECT_NE(text.find("{DATE \\\\@ \"hh:mm  dddd, MMMM dd, yyyy  \" }"), std::string::npos);
  EXPECT_NE(text.find("{PAGE }"), std::string::npos);
  const size_t header = text.find("{\\header");
  const size_t footer = text.find("{\\footer");
  ASSERT_NE(header, std::string::npos);
  ASSERT_NE(footer, std::string::npos);
  const size_t title = text.find("Top \\{title\\}");
  const size_t note = text.find("Bottom note");
  EXPECT_TRUE(header < title && title < footer) << text;
  EXPECT_GT(note, footer);
}

TEST_F(RtfJob, PageTextsOffLeaveTheHeaderToTheTitles) {
  k.options().set_boolean("DATE", false);
  k.options().set_boolean("NUMBER", false);
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", listings(1)}}}), 0);
  const std::string text = file();
  EXPECT_EQ(text.find("fldinst"), std::string::npos);
  EXPECT_NE(text.find("{\\header\\pard\\plain\\qc{\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\posxr"), std::string::npos);
}

TEST_F(RtfJob, TablesWriteMergedHeadingsAndKeepTheirHeadRows) {
  json t = table({{"a", "b", "c"}, {"d", "e", "f"}}, 3);
  t["spans"] = {{{"text", "Both"}, {"first", 1}, {"last", 2}}};
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {t}}}}), 0) << k.log().all_text();
  const std::string text = file();
  // The first column's heading spans the spanning heading's row and the column heading's.
  EXPECT_EQ(count(text, "\\clvmgf"), 1u) << text;
  EXPECT_EQ(count(text, "\\clvmrg"), 1u) << text;
  EXPECT_NE(text.find("\\pard\\plain\\intbl\\keepn{\\cell}"), std::string::npos)
      << "the continuation cell is empty";
  EXPECT_EQ(count(text, "\\trhdr"), 2u);
  EXPECT_EQ(count(text, "{\\row}"), 4u);
  // A table in one panel and one section column: rows, then \pard, and no section words.
  const size_t last_row = text.rfind("{\\row}");
  EXPECT_EQ(text.compare(last_row, 12, "{\\row}\n\\pard"), 0) << text.substr(last_row, 40);
  EXPECT_EQ(text.find("\\cols"), std::string::npos);
  // Each row defines its cells before their contents.
  EXPECT_LT(text.find("\\cellx"), text.find("{H0\\cell}"));
}

TEST_F(RtfJob, DataPanelMinusFourKeepsAWideTableWhole) {
  json rows = json::array();
  rows.push_back(json::array());
  for (int c = 0; c < 30; ++c) rows[0].push_back("a wide cell " + std::to_string(c));
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {table(rows, 30)}}}}), 0);
  const std::string panelled = file();
  ASSERT_EQ(run({{"file", "whole.rtf"}, {"data_panel", -4}},
                {{{"name", "P"}, {"output", {table(rows, 30)}}}}),
            0);
  const std::string whole = file("whole.rtf");
  EXPECT_GT(count(panelled, "\\trowd"), 2u) << "cut into panels";
  EXPECT_NE(panelled.find("\\pard\\par\n"), std::string::npos);
  EXPECT_EQ(count(whole, "\\trowd"), 2u) << whole;
  EXPECT_EQ(count(whole, "\\cellx"), 60u);
}

TEST_F(RtfJob, BylinesAndNotesAreParagraphsAndBanners) {
  json group{{"kind", "by_group"}, {"byline", "Sex=F"}, {"output", listings(1)}};
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {group}}}}), 0) << k.log().all_text();
  const std::string text = file();
  EXPECT_NE(text.find("\\keepn"), std::string::npos);
  EXPECT_NE(text.find("{Sex=F}"), std::string::npos) << text;
}

TEST_F(RtfJob, AnObjectsTitlesAreOneRowTablesAndAtMostTen) {
  json titles = json::array();
  for (int i = 1; i <= 11; ++i) titles.push_back("Title line " + std::to_string(i) + ".");
  json t = table(json::array({json::array({"a", "b"})}));
  t["titles"] = titles;
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {t}}}}), 0) << k.log().all_text();
  const std::string text = file();
  EXPECT_NE(text.find("{Title line 10.\\cell}"), std::string::npos) << text;
  EXPECT_EQ(text.find("Title line 11."), std::string::npos);
}

TEST_F(RtfJob, ANoteLosesItsSeverityCodeUnlessAPercentSignStandsBeforeIt) {
  json t = table(json::array({json::array({"a", "b"})}));
  t["titles"] = {"%2zThe data set is small.", "%%zNot a code."};
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {t}}}}), 0) << k.log().all_text();
  const std::string text = file();
  // Each note is a table of one row, written before the object's table.
  const size_t message = text.find("{The data set is small.\\cell}");
  ASSERT_NE(message, std::string::npos) << text;
  EXPECT_EQ(text.find("%2z"), std::string::npos);
  const size_t plain = text.find("Not a code.\\cell}");
  ASSERT_NE(plain, std::string::npos) << text;
  EXPECT_LT(message, plain);
  EXPECT_LT(plain, text.find("{H0\\cell}"));
  // Without a banner the note's cell text keeps the code, whose "%" the cell then reads as an
  // inline style: the cell holds a style switch before the words.
  const std::string cell = text.substr(text.rfind("\\intbl", plain), plain - text.rfind("\\intbl", plain));
  EXPECT_NE(cell.find("{\\b"), std::string::npos) << cell;
}

TEST_F(RtfJob, ListingLinesAreRowsOfAFramedTableWithoutRules) {
  json listing{{"kind", "listing"},
               {"lines", {{{"text", "first"}}, {{"text", "second"}}, {{"text", "third"}}}}};
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {listing}}}}), 0);
  const std::string text = file();
  const auto row_of = [&](const std::string& line) {
    const size_t at = text.find("{" + line + "\\cell}");
    EXPECT_NE(at, std::string::npos) << text;
    const size_t row = text.rfind("\\trowd", at);
    return text.substr(row, at - row);
  };
  // The frame goes round the lines; no rule stands between two lines.
  struct Case {
    std::string line;
    bool top, bottom;
  };
  for (const Case& c : {Case{"first", true, false}, Case{"second", false, false},
                        Case{"third", false, true}}) {
    const std::string row = row_of(c.line);
    EXPECT_EQ(row.find("\\clbrdrt") != std::string::npos, c.top) << row;
    EXPECT_EQ(row.find("\\clbrdrb") != std::string::npos, c.bottom) << row;
    EXPECT_NE(row.find("\\clbrdrl"), std::string::npos) << row;
  }
}

TEST_F(RtfJob, ContentsEntriesGoToTheContentsServiceOnceWithTheirBookmark) {
  k.oda_records().clear_notices();
  json group{{"kind", "by_group"}, {"byline", "Sex=F"}, {"output", listings(2)}};
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {listings(1)[0], group}}}}), 0)
      << k.log().all_text();
  const std::string text = file();
  const auto bookmarks = all(text, R"(\{\\\*\\bkmkstart ((?:[^}\\]|\\.)*)\})");
  // A by-group view's setup writes no bookmark: one for each of the three listings.
  EXPECT_EQ(bookmarks, (std::vector<std::string>{"IDX", "IDX1", "IDX2"}));
  std::vector<void*> entries;
  for (const kernel::LayerNotice& n : k.oda_records().notices()) {
    if (n.selector != 543 || n.items.size() < 4 || n.items[0].integer != 5) continue;
    entries.push_back(n.items[1].address);
    EXPECT_EQ(n.items[2].text, "out.rtf");
    // The anchor is the bookmark written before the entry's object.
    EXPECT_NE(std::find(bookmarks.begin(), bookmarks.end(), n.items[3].text), bookmarks.end())
        << n.items[3].text;
  }
  EXPECT_FALSE(entries.empty());
  std::vector<void*> distinct = entries;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct.size(), entries.size()) << "an entry is handed over once";
}

// The file is joined from the document's parts at its end, the body some records at a time: a
// body of many of them comes out whole and in order.
TEST_F(RtfJob, ALongBodyIsJoinedWholeAndInOrder) {
  constexpr int rows = 3000;
  json body = json::array();
  for (int r = 0; r < rows; ++r) body.push_back(json::array({"row " + std::to_string(r), "b"}));
  ASSERT_EQ(run(json::object(), {{{"name", "P"}, {"output", {table(body)}}}}), 0)
      << k.log().all_text();
  const std::string text = file();
  ASSERT_GT(text.size(), 256u * 1024) << "more than a few gatherings";
  size_t at = 0;
  for (int r = 0; r < rows; ++r) {
    at = text.find("{row " + std::to_string(r) + "\\cell}", at);
    ASSERT_NE(at, std::string::npos) << "row " << r;
  }
  EXPECT_EQ(count(text, "{\\row}"), static_cast<size_t>(rows) + 1);
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

// A long table's body rows are held and written at its end: a data style that joins an image
// to each cell's text, or links each, has every held cell write it.
TEST_F(RtfJob, HeldRowsWriteTheImagesAndLinksTheirDataStyleGivesEachCell) {
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\xFF\xD9", 14);
  testing_support::write_file(dir.file("mark.jpg"), jpeg);
  struct Case {
    const char* data;  // the Data element's attributes
    const char* each;  // what each body cell writes
  };
  const std::string image = "\"" + dir.file("mark.jpg") + "\"";
  const std::string preimage = "{\"preimage\": " + image + "}";
  const std::string postimage = "{\"postimage\": " + image + "}";
  const Case cases[] = {
      {preimage.c_str(), "\\jpegblip"},
      {postimage.c_str(), "\\jpegblip"},
      {R"({"url": "http://example.com/"})", "HYPERLINK \"http://example.com/\""},
  };
  constexpr int rows = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string styles = dir.file("mine.json");
    std::ofstream(styles) << R"({"templates": {"Styles.Mine": {"Data": )" << c.data << "}}}";
    json body = json::array();
    for (int r = 0; r < rows; ++r) body.push_back(json::array({"value " + std::to_string(r), "b"}));
    ASSERT_EQ(run({{"style", "Mine"}}, {{{"name", "P"}, {"output", {table(body)}}}},
                  {{"styles", {styles}}}),
              0)
        << k.log().all_text();
    const std::string text = file();
    EXPECT_EQ(count(text, c.each), 2u * rows) << text;
    for (int r = 0; r < rows; ++r) {
      // The cell's text, not the start of a longer number's.
      const std::string cell = "value " + std::to_string(r);
      size_t at = text.find(cell);
      while (at != std::string::npos && std::isdigit(static_cast<unsigned char>(text[at + cell.size()])))
        at = text.find(cell, at + 1);
      ASSERT_NE(at, std::string::npos) << text;
      const size_t start = text.rfind("\\pard", at);
      const std::string written = text.substr(start, text.find("\\cell}", at) - start);
      EXPECT_NE(written.find(c.each), std::string::npos) << written;
    }
  }
}

TEST_F(RtfJob, ADateStyleWithPostTextShortensTheFieldInstruction) {
  const std::string styles = dir.file("mine.json");
  std::ofstream(styles) << R"({"templates": {"Styles.Mine": {
      "BodyDate": {"posthtml": "{\\i}"}, "PageNo": {}}}})";
  ASSERT_EQ(run({{"style", "Mine"}}, {{{"name", "P"}, {"output", listings(1)}}},
                {{"styles", {styles}}}),
            0)
      << k.log().all_text();
  const std::string text = file();
  EXPECT_NE(text.find("{DATE }"), std::string::npos) << text;
  EXPECT_EQ(text.find("hh:mm"), std::string::npos);
  EXPECT_NE(text.find("{PAGE }"), std::string::npos);
}


// The agent driven by hand, for the calls a job does not make: an RTF destination writing
// out.rtf, inside a procedure.
class RtfAgent : public RtfTest {
 protected:
  Object* open() {
    path = dir.file("out.rtf");
    agent = make("rtf", "oda");
    EXPECT_NE(agent, nullptr) << k.log().all_text();
    if (!agent) return nullptr;
    EXPECT_EQ(send(agent, 525, {kel::address_item(0, record),
                                kel::string_item(2701, "RTF"), kel::string_item(527, path)}),
              0)
        << k.log().all_text();
    EXPECT_EQ(send(agent, 298, {kel::string_item(host::attr::name, "P")}), 0)
        << k.log().all_text();
    return agent;
  }
  // Ends the procedure and the run; answers the file.
  std::string close() {
    EXPECT_EQ(send(agent, 299), 0) << k.log().all_text();
    EXPECT_EQ(send(agent, 438), 0) << k.log().all_text();
    EXPECT_EQ(k.objects().destroy(agent), 0);
    return testing_support::read_file(path);
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  int32_t record[8] = {};
  Object* agent = nullptr;
};

// Within one section only the first byline asked with 435 = 0 stands without blank lines; each
// later one gets the skip count of "\par" before it. A section start begins the count anew.
TEST_F(RtfAgent, ABylineAfterTheFirstOfASectionGetsTheSkipCountBeforeIt) {
  struct Case {
    const char* what;
    int32_t v;             // item 435 of both bylines
    bool section_between;  // a section starts between them
    const char* before_second;
  };
  const Case cases[] = {
      {"second of a section, 435 = 0", 0, false, "\\pard\\par\\par\\keepn"},
      {"435 = 1", 1, false, "\\pard\\keepn"},
      {"435 not given", -1, false, "\\pard\\keepn"},
      {"first of a new section", 0, true, "\\pard\\keepn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(open(), nullptr);
    kel::markup::OdaFields* f = kel::markup::oda_fields(agent);
    ASSERT_NE(f, nullptr);
    f->value_371 = 2;
    const auto byline = [&](const char* text) {
      ItemList items{kel::string_item(153, text)};
      if (c.v >= 0) items.add(kel::int_item(435, c.v));
      return send(agent, 444, std::move(items));
    };
    ASSERT_EQ(byline("First=1"), 0) << k.log().all_text();
    if (c.section_between) {
      ASSERT_EQ(send(agent, 948, {kel::int_item(2726, 1), kel::int_item(435, 0)}), 0)
          << k.log().all_text();
    }
    ASSERT_EQ(byline("Second=2"), 0) << k.log().all_text();
    const std::string text = close();
    const size_t first = text.find("{First=1}"), second = text.find("{Second=2}");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    const size_t start1 = text.rfind("\\pard", first), start2 = text.rfind("\\pard", second);
    ASSERT_GT(start2, first) << text;
    // The first byline of a procedure never has blank lines before it.
    EXPECT_EQ(text.compare(start1, 11, "\\pard\\keepn"), 0) << text;
    const std::string want = c.before_second;
    EXPECT_EQ(text.compare(start2, want.size(), want), 0) << text.substr(start2);
  }
}

// Blank lines between objects start a paragraph of their own ("\pard") unless they follow a
// byline, whose paragraph formatting they keep, or the procedure has written more than one
// graph.
TEST_F(RtfAgent, BlankLinesAfterTwoGraphsOrAByLineKeepTheParagraph) {
  k.catalogs().set_root(dir.path());
  ASSERT_EQ(k.graphics().open_devices(), 0);
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  struct Case {
    const char* what;
    int graphs;
    bool byline;
    const char* blank_lines;  // what stands between "Text." and the next paragraph
  };
  const Case cases[] = {
      {"no graph", 0, false, "\\pard\\par\\par"},
      {"one graph", 1, false, "\\pard\\par\\par"},
      {"two graphs", 2, false, "\\par\\par"},
      {"three graphs", 3, false, "\\par\\par"},
      {"after a byline", 0, true, "\\par\\par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(open(), nullptr);
    kel::markup::OdaFields* f = kel::markup::oda_fields(agent);
    ASSERT_NE(f, nullptr);
    Object* d = f->document;
    ASSERT_NE(d, nullptr);
    for (int g = 0; g < c.graphs; ++g)
      ASSERT_EQ(send(d, 1786, {kel::string_item(1787, "GPLOT")}), 0) << k.log().all_text();
    ASSERT_EQ(paragraph(d, "Text."), 0);
    if (c.byline) {
      ASSERT_EQ(send(agent, 444, {kel::string_item(153, "By=1")}), 0);
    }
    ASSERT_EQ(send(agent, 2164, {kel::int_item(0, 2)}), 0) << k.log().all_text();
    ASSERT_EQ(paragraph(d, "Next."), 0);
    // Once consumed, a byline's hold ends: the next blank lines start their own paragraph.
    ASSERT_EQ(send(agent, 2164, {kel::int_item(0, 1)}), 0) << k.log().all_text();
    ASSERT_EQ(paragraph(d, "Last."), 0);
    const std::string text = close();
    const size_t from = text.find(c.byline ? "{By=1}" : "Text.");
    const size_t to = text.find("Next.");
    ASSERT_NE(from, std::string::npos) << text;
    ASSERT_NE(to, std::string::npos) << text;
    const std::string between = text.substr(from, to - from);
    EXPECT_NE(between.find(c.blank_lines), std::string::npos) << between;
    EXPECT_EQ(between.find("\\pard\\par\\par") == std::string::npos,
              std::string(c.blank_lines) == "\\par\\par")
        << between;
    const std::string later = text.substr(to, text.find("Last.") - to);
    EXPECT_EQ(later.find("\\pard\\par") != std::string::npos, c.graphs < 2) << later;
  }
}

// Sections started by hand: the document's first section has no "\sect" before "\sectd", later
// ones do; without a page break the section is continuous ("\sbknone"). With titles in the body
// and both page texts off the header holds nothing between its "{" and "}}".
TEST_F(RtfAgent, SectionsStartAndBreakAsAsked) {
  k.options().set_boolean("DATE", false);
  k.options().set_boolean("NUMBER", false);
  struct Case {
    const char* what;
    int32_t page_break;
    bool titles_in_body;
  };
  const Case cases[] = {
      {"page breaks", 1, false},
      {"continuous", 0, false},
      {"continuous, titles in the body", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(open(), nullptr);
    kel::markup::OdaFields* f = kel::markup::oda_fields(agent);
    ASSERT_NE(f, nullptr);
    f->value_2803 = c.titles_in_body ? 1 : 0;
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(send(agent, 948, {kel::int_item(2726, 1), kel::int_item(435, c.page_break)}), 0)
          << k.log().all_text();
    const std::string text = close();
    const std::string words =
        c.page_break ? "\\linex0\\endnhere\\headery" : "\\linex0\\endnhere\\sbknone\\headery";
    EXPECT_EQ(count(text, "\n\\sectd" + words), 1u) << text;
    EXPECT_EQ(count(text, "\n\\sect\\sectd" + words), 1u) << text;
    EXPECT_EQ(count(text, "\\sbknone"), c.page_break ? 0u : 2u) << text;
    const std::string empty_header = "{\\header\\pard\\plain\\qc{\n}}\n";
    EXPECT_EQ(count(text, empty_header), 2u) << text;
    EXPECT_EQ(count(text, "{\\footer"), c.titles_in_body ? 0u : 2u) << text;
  }
}

}  // namespace
}  // namespace rtf_tests
