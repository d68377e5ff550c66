// MARKUP.ODA's titles through the tests' own destination: stored and printed title lines,
// severity prefixes, pages that titles start, and the layouts of the system titles and
// footnotes (columns, widths, spans, fillers, paragraphs, bottom-up order, failures).
#include "tests/markup/oda_fixture.h"

namespace oda_tests {
namespace {

namespace rec = kernel::title_records;
using List = kernel::Titles::List;
using Lines = std::vector<std::string>;

// Sends title requests to an agent and compares the events that come out, as text, with the
// expected ones. The lines take two roads: title and new_title get line objects as items, while
// system_titles reads lines put into k.titles() beforehand with justified or set_line. The
// constructor presents the agent and then empties the event list, so a test sees only what its own
// calls caused. Events keep piling up within a test, so one that checks several calls clears the
// list between them.
class Titles : public OdaTest {
 protected:
  Titles() {
    agent = make_agent();
    // EXPECT and not ASSERT, since a fatal assertion returns from its function and cannot be used
    // in a constructor.
    EXPECT_EQ(present(agent), 0) << k.log().all_text();
    events.clear();
  }
  // Runs of (letter, text) on one title or footnote line.
  void justified(List which, int32_t number, const std::vector<std::pair<char, std::string>>& runs) {
    std::string text;
    std::vector<kernel::Titles::Record> records;
    for (const auto& [letter, run] : runs) {
      records.push_back(rec::justify(letter));
      // The offset is the length of the text so far, so the run may be appended only after its
      // record is made. For {'L', "Left"}, {'R', "Right"} the line is "LeftRight" with text
      // records (0, 4) and (4, 5).
      records.push_back(rec::text(static_cast<int32_t>(text.size()), static_cast<int32_t>(run.size())));
      text += run;
    }
    k.titles().set_line(which, number, text, records);
  }
  Status system_titles(int32_t kind, ItemList more = {}) {
    // The second item receives the answer. It starts at 7, a value no test expects, so a 0 or 1
    // read back later must have been stored by the method.
    ItemList items{kel::int_item(0, kind), kel::int_item(at::written, 7)};
    // Further items go behind the first two, because written() finds the answer by its position,
    // 1.
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    return send(agent, sel::system_titles, std::move(items));
  }
  int32_t written() { return kel::item_int(last[1]); }
  // The recorded lines without the environment look-up that opens every call.
  Lines layout() const {
    Lines out;
    for (const std::string& e : events)
      if (e.rfind("doc env_", 0) != 0) out.push_back(e);
    return out;
  }
  // Each text carries its index, so a printed "L4" tells which entry of the array it came from.
  std::vector<Object*> numbered_lines(int count) {
    std::vector<Object*> lines;
    for (int i = 0; i < count; ++i) lines.push_back(line("L" + std::to_string(i)));
    return lines;
  }
  Status title(std::vector<Object*>& lines, ItemList more = {}) {
    // Both items have the number 0, so the formatter and the array are told apart by their order.
    // The array points into the caller's vector, which must stay unchanged during the call.
    ItemList items{kel::object_item(0, records().make_formatter()),
                   kel::array_item(0, host::type::object_array, lines.data(),
                                   static_cast<int32_t>(lines.size()))};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    return send(agent, sel::title, std::move(items));
  }
  static AttributeItem print_now() {
    AttributeItem item = kel::result_item(at::print_now, host::type::answered_string);
    // The pointer field holds the plain number 1 and no address, so it can serve as a mark but not
    // as a place to store a result.
    item.pointer_as_integer = 1;
    return item;
  }

  Object* agent = nullptr;
};

// ---- title and new_title

TEST_F(Titles, TitleWithoutPrintNowStoresTenLinesAndNewTitlePrintsThem) {
  std::vector<Object*> lines = numbered_lines(12);
  // A null entry still takes up one of the ten stored places: title_count is 10, yet only nine
  // lines are printed later.
  lines[0] = nullptr;
  ASSERT_EQ(title(lines), 0);
  // Storing alone sends nothing to the document; the output comes with new_title.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(fields(agent).title_count, 10);
  ASSERT_EQ(send(agent, sel::new_title), 0);
  // Entries 1-9 of the ten stored; the null entry is skipped.
  Lines printed = lines_starting("doc put_string");
  ASSERT_EQ(printed.size(), 9u);
  EXPECT_EQ(printed.front(), "doc put_string 0=\"L1\"");
  EXPECT_EQ(printed.back(), "doc put_string 0=\"L9\"");
  // Printing uses the stored titles up, so a second new_title would not find them again.
  EXPECT_EQ(fields(agent).title_count, 0);
}

TEST_F(Titles, NewTitleWritesAtMostTenLinesAndNullLinesDoNotCount) {
  std::vector<Object*> lines = numbered_lines(12);
  // Here the limit counts written lines, unlike the stored case: eleven of the twelve entries are
  // not null, and the first ten of them, L0 to L2 and L4 to L10, go out.
  lines[3] = nullptr;
  ASSERT_EQ(send(agent, sel::new_title,
                 {kel::object_item(at::title_object, records().make_formatter()),
                  kel::array_item(at::title_lines, host::type::object_array, lines.data(), 12)}),
            0);
  Lines printed = lines_starting("doc put_string");
  ASSERT_EQ(printed.size(), 10u);
  EXPECT_EQ(printed[3], "doc put_string 0=\"L4\"");
  EXPECT_EQ(printed.back(), "doc put_string 0=\"L10\"");
}

TEST_F(Titles, NewTitleWithNoLinesWritesAnEmptyTable) {
  ASSERT_EQ(send(agent, sel::new_title), 0);
  // With nothing stored and nothing given, the table is still opened and closed, but it has no
  // rows.
  EXPECT_EQ(events, (Lines{"doc table_start 674=3 278=\"100%\" 1026=0 676=\"void\" 679=\"none\" 673=5",
                           "doc table_end"}));
}

TEST_F(Titles, ASeverityPrefixPutsTheHostTextBeforeTheRestOfTheLine) {
  struct Case {
    const char* text;
    const char* severity;  // null: the line goes out whole
    const char* rest;
  };
  // "%z" means the same as "%1z", and the digits 2 to 4 choose the other words. The line stays
  // whole when the digit is unknown (5), when no text follows the prefix, or when the prefix is
  // not at the start.
  const Case cases[] = {
      {"%zBroken", "ERROR", "Broken"}, {"%1zBroken", "ERROR", "Broken"},
      {"%2zCheck", "WARNING", "Check"}, {"%3zSee", "NOTE", "See"},
      {"%4zStop", "FATAL", "Stop"},    {"%5zOdd", nullptr, nullptr},
      {"%z", nullptr, nullptr},         {"Plain %2z", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The checks below look through all recorded events, so those of the previous case must go
    // first.
    events.clear();
    std::vector<Object*> lines{line(c.text, 'l')};
    ASSERT_EQ(send(agent, sel::new_title,
                   {kel::object_item(at::title_object, records().make_formatter()),
                    kel::array_item(at::title_lines, host::type::object_array, lines.data(), 1)}),
              0);
    if (!c.severity) {
      EXPECT_EQ(lines_starting("doc put_string"),
                Lines{"doc put_string 0=\"" + std::string(c.text) + "\""});
      EXPECT_TRUE(lines_starting("doc format_cell").empty());
      continue;
    }
    EXPECT_TRUE(lines_starting("doc put_string").empty());
    // The prefix itself is dropped; the severity word and the rest of the line become two cells of
    // one nested table.
    EXPECT_EQ(lines_starting("doc format_cell"),
              (Lines{"doc format_cell 153=\"" + std::string(c.severity) +
                         "\" 380=\"ProcTitle\" 1006=\"\" 1005=\"top\" 922=1",
                     "doc format_cell 153=\"" + std::string(c.rest) + "\" 844=\"\""}));
    EXPECT_EQ(lines_starting("doc table_start").size(), 2u) << "the nested table";
  }
}

TEST_F(Titles, TitlesToPrintStartAPendingPageFirst) {
  // This leaves a page pending, so the title call below has to start it before it prints.
  ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "P")}), 0);
  std::vector<Object*> lines{line("T")};
  ASSERT_EQ(title(lines, {print_now(), kel::int_item(at::page_value, 9)}), 0);
  Lines agent_lines = lines_starting("agent new_page");
  // The value given as page_value arrives as 2460=9. The later page further down is asked for
  // without one and sends 2460=0, with 950=1 in place of 0.
  EXPECT_EQ(agent_lines, Lines{"agent new_page 949=1 950=0 138=\"\" 951=1 2460=9"});
  EXPECT_EQ(lines_starting("doc put_string"), Lines{"doc put_string 0=\"T\""});
  EXPECT_EQ(fields(agent).page_pending, 0);
  // A later page, whose start writes the titles itself (292): no new_title.
  ASSERT_EQ(send(agent, sel::page), 0);
  // Drops the events of the page request, so that only those of the next title call are compared.
  events.clear();
  AttributeItem page_writes = kel::result_item(at::page_writes_titles, host::type::answered_string);
  page_writes.pointer_as_integer = 1;
  ASSERT_EQ(title(lines, {print_now(), page_writes}), 0);
  EXPECT_EQ(lines_starting("agent new_page"), Lines{"agent new_page 949=1 950=1 2460=0"});
  // The page start is trusted to write the titles, so printing them here as well would put them
  // out twice.
  EXPECT_TRUE(lines_starting("doc put_string").empty());
}

// ---- system_titles

TEST_F(Titles, ARowWithOnlyLeftTextIsOneColumnWithoutWidth) {
  // With a single justification in use the table has one column of 100%, and the cell carries no
  // width item (671).
  justified(List::title, 1, {{'L', "Left"}});
  ASSERT_EQ(system_titles(0), 0);
  EXPECT_EQ(layout(), (Lines{
                          "doc table_start 380=\"SysTitleAndFooterContainer\"",
                          "doc colspec_start",
                          "doc colspec 0=\"100%\" 0='C' 0=20",
                          "doc colspec_end",
                          "doc row_start 1587=0",
                          "doc cell_start 153=\"Left\" 380=\"SystemTitle\" 174={ 273='L' }",
                          "doc cell_end",
                          "doc row_end",
                          "doc table_end",
                          "doc paragraph",
                      }));
  EXPECT_EQ(written(), 1);
}

TEST_F(Titles, LeftAndRightTextShareTwoColumnsLessTheReservedWidth) {
  justified(List::title, 1, {{'L', "Left"}, {'R', "Right"}});
  // The reserved 10% comes off the cells and not off the column specifications: each cell gets
  // (100 - 10) / 2 = 45%, while both columns stay at 50%.
  ASSERT_EQ(system_titles(0, {kel::int_item(at::reserved_width, 10)}), 0);
  EXPECT_EQ(layout(), (Lines{
                          "doc table_start 380=\"SysTitleAndFooterContainer\" 273='L'",
                          "doc colspec_start",
                          "doc colspec 0=\"50%\" 0='C' 0=20",
                          "doc colspec 0=\"50%\" 0='C' 0=20",
                          "doc colspec_end",
                          "doc row_start 1587=0",
                          "doc cell_start 153=\"Left\" 380=\"SystemTitle\" 174={ 671=45% 273='L' }",
                          "doc cell_end",
                          "doc cell_start 380=\"SystemTitle\" 153=\"Right\" 174={ 671=45% 273='R' }",
                          "doc cell_end",
                          "doc row_end",
                          "doc table_end",
                          "doc paragraph",
                      }));
}

TEST_F(Titles, FourColumnsPlaceFillersBesideCentredParts) {
  // The four rows share one table, so its columns must suit them all: 33 + 17 + 17 + 33 = 100. A
  // centred part beside another part spans the two middle columns (842=2, 17 + 17 = 34%). A
  // centred part alone in its row spans all four and has neither width nor fillers.
  justified(List::title, 1, {{'L', "a"}, {'C', "b"}, {'R', "c"}});
  justified(List::title, 2, {{'C', "d"}, {'R', "e"}});
  justified(List::title, 3, {{'L', "f"}, {'C', "g"}});
  justified(List::title, 4, {{'C', "h"}});
  ASSERT_EQ(system_titles(0), 0);
  // Stands in for an absent left part (row 2) or right part (row 3), which keeps the centred text
  // in the middle columns.
  const std::string filler =
      "doc format_cell 380=\"SystemTitle\" 671=33% 845=1";
  // Whole strings are compared, so the order of the items counts: the first text cell of a row has
  // 153 before 380, and the later ones have them the other way round.
  EXPECT_EQ(layout(), (Lines{
                          "doc table_start 380=\"SysTitleAndFooterContainer\"",
                          "doc colspec_start",
                          "doc colspec 0=\"33%\" 0='C' 0=20",
                          "doc colspec 0=\"17%\" 0='C' 0=20",
                          "doc colspec 0=\"17%\" 0='C' 0=20",
                          "doc colspec 0=\"33%\" 0='C' 0=20",
                          "doc colspec_end",
                          "doc row_start 1587=0",
                          "doc cell_start 153=\"a\" 380=\"SystemTitle\" 174={ 671=33% 273='L' }",
                          "doc cell_end",
                          "doc cell_start 380=\"SystemTitle\" 153=\"b\" 174={ 671=34% 842=2 273='C' }",
                          "doc cell_end",
                          "doc cell_start 380=\"SystemTitle\" 153=\"c\" 174={ 671=33% 273='R' }",
                          "doc cell_end",
                          "doc row_end",
                          "doc row_start 1587=0",
                          filler,
                          "doc cell_start 153=\"d\" 380=\"SystemTitle\" 174={ 671=34% 842=2 273='C' }",
                          "doc cell_end",
                          "doc cell_start 380=\"SystemTitle\" 153=\"e\" 174={ 671=33% 273='R' }",
                          "doc cell_end",
                          "doc row_end",
                          "doc row_start 1587=0",
                          "doc cell_start 153=\"f\" 380=\"SystemTitle\" 174={ 671=33% 273='L' }",
                          "doc cell_end",
                          "doc cell_start 380=\"SystemTitle\" 153=\"g\" 174={ 671=34% 842=2 273='C' }",
                          "doc cell_end",
                          filler,
                          "doc row_end",
                          "doc row_start 1587=0",
                          "doc cell_start 153=\"h\" 380=\"SystemTitle\" 174={ 842=4 273='C' }",
                          "doc cell_end",
                          "doc row_end",
                          "doc table_end",
                          "doc paragraph",
                      }));
}

TEST_F(Titles, InParagraphModeAMissingLineIsAnEmptyParagraph) {
  justified(List::title, 1, {{'L', "One"}});
  justified(List::title, 3, {{'L', "Three"}});
  ASSERT_EQ(system_titles(0, {kel::int_item(at::paragraph_mode, 1)}), 0);
  // This mode writes no table at all, and the closing "doc paragraph" that follows a title table
  // is absent too.
  EXPECT_EQ(layout(),
            (Lines{
                "doc paragraph_start 1587=0 153=\"One\" 380=\"SystemTitle\" 174={ 273='L' }",
                "doc paragraph_end",
                "doc format_paragraph 1587=0 673=0 674=0 679=\"NONE\" 676=\"VOID\"",
                "doc paragraph_start 1587=0 153=\"Three\" 380=\"SystemTitle\" 174={ 273='L' }",
                "doc paragraph_end",
            }));
}

TEST_F(Titles, FootnotesBottomUpGoLastRowFirstAfterAParagraph) {
  justified(List::footnote, 1, {{'L', "One"}});
  justified(List::footnote, 2, {{'L', "Two"}});
  ASSERT_EQ(system_titles(1, {kel::int_item(at::bottom_up, 1)}), 0);
  EXPECT_EQ(layout(), (Lines{
                          "doc paragraph",
                          "doc table_start 380=\"SysTitleAndFooterContainer\"",
                          "doc colspec_start",
                          "doc colspec 0=\"100%\" 0='C' 0=20",
                          "doc colspec_end",
                          "doc row_start 1587=1",
                          "doc cell_start 153=\"Two\" 380=\"SystemFooter\" 174={ 273='L' }",
                          "doc cell_end",
                          "doc row_end",
                          "doc row_start 1587=1",
                          "doc cell_start 153=\"One\" 380=\"SystemFooter\" 174={ 273='L' }",
                          "doc cell_end",
                          "doc row_end",
                          "doc table_end",
                      }));
  EXPECT_EQ(written(), 1);
}

TEST_F(Titles, WithoutLinesNothingIsWritten) {
  ASSERT_EQ(system_titles(0), 0);
  // Compares events and not layout(), so that the look-up is seen too: it is made even when there
  // are no lines.
  EXPECT_EQ(events, (Lines{"doc env_start 380=\"SystemTitle\" 852=(0)", "doc env_end"}));
  // The item began at 7, so the method stores 0 even when it has nothing to write.
  EXPECT_EQ(written(), 0);
}

TEST_F(Titles, TheStyleJustificationIsTheDefaultLetter) {
  // The answer the style look-up will give. The line below has no justification record of its own,
  // so this letter decides.
  recorder.just_letter = 'R';
  k.titles().set_line(List::title, 1, "Plain");
  ASSERT_EQ(system_titles(0), 0);
  EXPECT_EQ(lines_starting("doc cell_start"),
            Lines{"doc cell_start 153=\"Plain\" 380=\"SystemTitle\" 174={ 273='R' }"});
}

TEST_F(Titles, AFailingEventEndsSystemTitlesWithItsStatusUnloggedAndNothingWritten) {
  justified(List::title, 1, {{'L', "Left"}});
  recorder.fail_selector = 846;
  recorder.fail_status = host::make_status(0x80001234);
  // Empties the log, so that status_lines() counts only what the failing call adds.
  k.log().clear();
  EXPECT_EQ(system_titles(0), host::make_status(0x80001234));
  // Not the 7 it began with: the answer is set to 0 on the failing road as well.
  EXPECT_EQ(written(), 0);
  EXPECT_EQ(status_lines(), 0);
}

}  // namespace
}  // namespace oda_tests
