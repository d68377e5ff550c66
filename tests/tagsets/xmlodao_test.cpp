// The tagset agent's output objects, pages, titles and contents entries: the events it raises
// through the body document, and the links it hands with them.
#include <vector>

#include "kernel/objects/oda_records.h"
#include "kernel/core/options.h"
#include "kernel/titles/titles.h"
#include "markup/mrkoda.h"
#include "tagsets/xmlgrh.h"
#include "tests/tagsets/xmloda_fixture.h"

namespace xmloda_tests {
namespace {

// Drives a presented tagset agent through messages and checks what it tells its body document. A
// test puts titles into the kernel or makes output objects and contents entries, sends the agent a
// selector, then compares the recorded "d1" lines with the expected text, order and count. Some
// tests also set agent fields by hand to reach a state without the messages that lead there. The
// record keeps growing, so it is cleared right before the sends under test; otherwise lines from
// presentation or an earlier step would be compared too.
class XmlOdaOutput : public XmlOdaTest {
 protected:
  // Presents the agent on first use and hands back the same one afterwards. Tests call it once
  // before clearing the record, so that the lines of presentation are dropped. Its path, body.xml,
  // is the file name that shows up in the expected links.
  Object* agent() {
    if (!agent_) agent_ = presented({kel::string_item(host::attr::path, "body.xml")});
    return agent_;
  }
  // Covers only the agent made by agent(). A test that presents its own agent, to pass further
  // options, has to destroy it itself.
  ~XmlOdaOutput() override {
    if (agent_) destroy(agent_);
  }
  // Keeps only the event lines. Other calls on the document, such as "d1 803", "d1 820" or "d1
  // 708", are left out, so tests that care about them read the record with a shorter prefix or
  // directly.
  std::vector<std::string> events() const { return lines_starting("d1 event"); }
  // The array item carries a bare pointer and a count, so the vector is moved into the fixture
  // first, where the storage outlives the send and lasts until the next call.
  Status new_title(std::vector<Object*> lines) {
    lines_ = std::move(lines);
    return send(agent(), sel::new_title,
                {kel::object_item(284, k.oda_records().make_formatter()),
                 kel::array_item(944, host::type::object_array, lines_.data(),
                                 static_cast<int32_t>(lines_.size()))});
  }
  Object* line(std::string_view text) { return k.oda_records().make_title_line('c', 0, text); }

  Object* agent_ = nullptr;
  std::vector<Object*> lines_;
};

// A mark at the start of a line picks the event and style and is removed from the text: %2z gives
// event 88 with WarnContent, %3z 57 with NoteContent, %4z 38 with FatalContent, and both %z and
// %1z give 37 with ErrorContent. "Plain %2z" has its mark at the end, so it stays an ordinary
// ProcTitle line and keeps the mark in its text.
TEST_F(XmlOdaOutput, TitleLinesRaiseTheirSeverityWithTheMarkCut) {
  agent();
  record.lines.clear();
  ASSERT_EQ(new_title({line("%2zCareful"), line("%zBad"), line("%1zOne"), line("Plain %2z"),
                       line("%4zEnd"), line("%3zFYI")}),
            0)
      << k.log().all_text();
  // These attributes are the same for all six lines; only the event number, the style and the text
  // depend on the severity.
  const std::string tail = " 2712=1 818=0 2442=1 ";
  EXPECT_EQ(events(),
            (std::vector<std::string>{"d1 event 0=88" + tail + "380=WarnContent 2538=1 287=Careful",
                                      "d1 event 0=37" + tail + "380=ErrorContent 2538=1 287=Bad",
                                      "d1 event 0=37" + tail + "380=ErrorContent 2538=1 287=One",
                                      "d1 event 0=63" + tail + "380=ProcTitle 2538=1 287=Plain %2z",
                                      "d1 event 0=38" + tail + "380=FatalContent 2538=1 287=End",
                                      "d1 event 0=57" + tail + "380=NoteContent 2538=1 287=FYI"}));
}

TEST_F(XmlOdaOutput, BlankTitleLinesDoNotCountAndTenAreWritten) {
  agent();
  record.lines.clear();
  // Three forms of blank: empty text, a single space and a null pointer in the array. With T1 to
  // T12 behind them, fifteen entries are handed over. If blanks used up places among the ten, the
  // last event would be T7 instead of T10.
  std::vector<Object*> lines{line(""), line(" "), nullptr};
  for (int i = 1; i <= 12; ++i) lines.push_back(line("T" + std::to_string(i)));
  ASSERT_EQ(new_title(std::move(lines)), 0) << k.log().all_text();
  const auto raised = events();
  ASSERT_EQ(raised.size(), 10u);
  EXPECT_NE(raised.front().find("287=T1"), std::string::npos);
  EXPECT_NE(raised.back().find("287=T10"), std::string::npos);
}

TEST_F(XmlOdaOutput, FootnotesAreWrittenOncePerPage) {
  k.titles().set_line(kernel::Titles::List::footnote, 1, "Foot one");
  // A line holding only a space raises no event, which is why one footnote event is expected
  // although two lines are set.
  k.titles().set_line(kernel::Titles::List::footnote, 2, " ");
  agent();
  record.lines.clear();
  // The positional number picks the kind of line: 1 asks for footnotes, 0 for titles. The repeated
  // send must add nothing to the single event.
  ASSERT_EQ(send(agent(), sel::system_titles, {kel::int_item(host::attr::positional, 1)}), 0);
  ASSERT_EQ(send(agent(), sel::system_titles, {kel::int_item(host::attr::positional, 1)}), 0);
  EXPECT_EQ(events(), std::vector<std::string>{
                          "d1 event 0=75 2712=1 818=0 380=SystemFooter 2538=1 287=Foot one"});
  // A new page clears the guard.
  ASSERT_EQ(send(agent(), sel::new_page, {kel::int_item(kel::markup::oda_attr::finish_page, 0)}),
            0);
  record.lines.clear();
  ASSERT_EQ(send(agent(), sel::system_titles, {kel::int_item(host::attr::positional, 1)}), 0);
  EXPECT_EQ(events().size(), 1u);
  // Finishing a page without beginning another writes its footnotes and keeps the guard, so
  // the end of the run does not write them again.
  ASSERT_EQ(send(agent(), sel::new_page, {kel::int_item(kel::markup::oda_attr::finish_page, 0)}),
            0);
  record.lines.clear();
  // A 0 switches off the named half of new_page: finish_page 0 only begins a page, begin_page 0
  // only finishes one. So the send before this one cleared the guard, this one writes the
  // footnote, and the system_titles that follows finds it written. Two sends, one event.
  ASSERT_EQ(send(agent(), sel::new_page, {kel::int_item(kel::markup::oda_attr::begin_page, 0)}),
            0);
  ASSERT_EQ(send(agent(), sel::system_titles, {kel::int_item(host::attr::positional, 1)}), 0);
  EXPECT_EQ(events(), std::vector<std::string>{
                          "d1 event 0=75 2712=1 818=0 380=SystemFooter 2538=1 287=Foot one"});
}

TEST_F(XmlOdaOutput, AGraphWhoseTitlesStayInsideWritesNoSystemTitles) {
  k.titles().set_line(kernel::Titles::List::title, 1, "The title");
  agent();
  record.lines.clear();
  // Only the view kind is changed here; the flags for titles inside the graph stay as presentation
  // left them. The same message is then repeated with kind 0 to show that the title was there to
  // be written.
  fields(agent()).graph_view_kind = 1;
  ASSERT_EQ(send(agent(), sel::system_titles, {kel::int_item(host::attr::positional, 0)}), 0);
  EXPECT_TRUE(events().empty());
  fields(agent()).graph_view_kind = 0;
  ASSERT_EQ(send(agent(), sel::system_titles, {kel::int_item(host::attr::positional, 0)}), 0);
  EXPECT_EQ(events(), std::vector<std::string>{
                          "d1 event 0=76 2712=1 818=0 380=SystemTitle 2538=1 287=The title"});
}

// A graph that does not draw its titles has them written by the tagset: a "title" event
// around each line's texts, inside the style environment of the kind of line. The text after
// a link record is the link's and is not written.
TEST_F(XmlOdaOutput, GraphTitlesWriteEachLinesTextsBetweenTheTitleEvents) {
  namespace r = kernel::title_records;
  k.titles().set_line(kernel::Titles::List::title, 1, "One Click two http://x",
                      {r::text(0, 4), r::link(14, 8), r::text(4, 5), r::text(9, 4)});
  k.titles().set_line(kernel::Titles::List::title, 3, "Third");
  k.titles().set_line(kernel::Titles::List::footnote, 1, "Foot");
  agent();
  fields(agent()).graph_view_kind = 1;
  fields(agent()).graph_titles_in = 0;
  fields(agent()).graph_footnotes_in = 0;
  const struct {
    int32_t which;
    std::vector<std::string> lines;
  } cases[] = {
      {0,
       {"d1 803 380=SystemTitle", "d1 event 0=81 818=0 2538=1 380=SystemTitle",
        "d1 820 153=One ", "d1 820 153= two", "d1 event 0=81 818=0 380=SystemTitle 458=1",
        "d1 event 0=81 818=0 2538=1 380=SystemTitle", "d1 820 153=Third",
        "d1 event 0=81 818=0 380=SystemTitle 458=1", "d1 804"}},
      {1,
       {"d1 803 380=SystemFooter", "d1 event 0=81 818=0 2538=1 380=SystemFooter",
        "d1 820 153=Foot", "d1 event 0=81 818=0 380=SystemFooter 458=1", "d1 804"}},
  };
  for (const auto& c : cases) {
    record.lines.clear();
    ASSERT_EQ(send(agent(), sel::system_titles, {kel::int_item(host::attr::positional, c.which)}),
              0)
        << k.log().all_text();
    // Compares with the short prefix "d1 " because the environment calls and the texts are not
    // events, and their place between the events is what matters.
    EXPECT_EQ(lines_starting("d1 "), c.lines) << c.which;
  }
}

// Needs no agent, since the function works on its arguments alone. Units 2, 4, 25 and 32 cut the
// fraction off toward zero: 9.9 gives 9, which rules out rounding, and -3.5 gives -3, which rules
// out rounding down. Units 3 and 6 map the height to a small step instead, which may be 0 or
// negative, as 5 in unit 6 gives -1. Units 1 and -1 give 1 for a height of 12.
TEST(GraphTitleFontSize, FollowsTheUnitCode) {
  const struct {
    double height;
    int8_t unit;
    int32_t size;
  } cases[] = {{12.7, 2, 12}, {9.9, 4, 9}, {-3.5, 25, -3}, {14.2, 32, 14}, {30, 3, 7},
               {20, 6, 6},    {8.5, 6, 0}, {5, 6, -1},    {12, 1, 1},     {12, -1, 1}};
  // The unit is widened to int for the failure message, because an int8_t would be streamed as a
  // character.
  for (const auto& c : cases)
    EXPECT_EQ(xml::graph::get_font_size(c.height, c.unit), c.size) << c.height << " " << int{c.unit};
}

TEST_F(XmlOdaOutput, AContentsEntryOfferedTwiceIsWrittenOnce) {
  agent();
  host::ContentsEntry* procedure =
      k.oda_records().make_contents_entry("Print", "", nullptr, host::contents_flags::written);
  host::ContentsEntry* table = k.oda_records().make_contents_entry(
      "Table", "", procedure, host::contents_flags::written | host::contents_flags::leaf);
  procedure->identity = 1;
  table->identity = 2;
  record.lines.clear();
  // Offers parent and child in order, twice over. The second round must raise nothing, so two
  // events remain from four sends.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(send(agent(), sel::make_dir,
                   {kel::pointer_item(host::attr::positional, procedure),
                    kel::string_item(host::attr::positional, "body.xml"),
                    kel::string_item(host::attr::positional, "body.xml#IDX")}),
              0)
        << k.log().all_text();
    ASSERT_EQ(send(agent(), sel::make_dir,
                   {kel::pointer_item(host::attr::positional, table),
                    kel::string_item(host::attr::positional, "body.xml"),
                    kel::string_item(host::attr::positional, "body.xml#IDX")}),
              0);
  }
  const auto raised = events();
  ASSERT_EQ(raised.size(), 2u);
  // Finding the prefix at position 0 is a "starts with" test. What follows the "#" is an anchor
  // name that this test does not pin down.
  EXPECT_EQ(raised[0].rfind("d1 event 0=8 380=ContentProcName 287=Print 551=body.xml#", 0), 0u)
      << raised[0];
  EXPECT_EQ(raised[1].rfind("d1 event 0=52 818=0 380=ContentItem 287=Table 551=body.xml#", 0), 0u)
      << raised[1];
  // The table lies under the procedure, so its event carries level 2, matching the depth of 2
  // checked on the agent below.
  EXPECT_NE(raised[1].find("2538=2"), std::string::npos);
  EXPECT_NE(table->flags & 0x10000000, 0);
  EXPECT_EQ(fields(agent()).contents_depth, 2);
  // Leaving the written entry closes it; one never written, offered or not, only reaches
  // the parent.
  host::ContentsEntry* unseen = k.oda_records().make_contents_entry("Other", "", procedure, 0);
  unseen->identity = 3;
  // Unlike the entry before it, this one is offered through make_dir, but it is made without the
  // written flag. Both kinds must behave alike when they are left.
  host::ContentsEntry* unwritten = k.oda_records().make_contents_entry("Skipped", "", procedure, 0);
  unwritten->identity = 4;
  ASSERT_EQ(send(agent(), sel::make_dir,
                 {kel::pointer_item(host::attr::positional, unwritten),
                  kel::string_item(host::attr::positional, "body.xml"),
                  kel::string_item(host::attr::positional, "body.xml#IDX")}),
            0);
  record.lines.clear();
  ASSERT_EQ(send(agent(), sel::end_dir, {kel::pointer_item(host::attr::positional, unseen)}), 0);
  ASSERT_EQ(send(agent(), sel::end_dir, {kel::pointer_item(host::attr::positional, unwritten)}),
            0);
  EXPECT_TRUE(events().empty());
  // Neither of the two earlier end_dir sends closed the table, so its finish event appears only
  // now, with the same level 2 as its start. The depth falls from 2 to 1, as the procedure is
  // still open.
  ASSERT_EQ(send(agent(), sel::end_dir, {kel::pointer_item(host::attr::positional, table)}), 0);
  EXPECT_EQ(events(), std::vector<std::string>{"d1 event 0=52 2538=2 458=1 2442=0"});
  EXPECT_EQ(fields(agent()).contents_depth, 1);
}

// The markup agent has no add_output of its own: the start of the output object is raised
// all the same, so that end_output's finish has its start.
TEST_F(XmlOdaOutput, AddOutputAndEndOutputRaiseTheOutputStartAndFinish) {
  kernel::OutputObjectSpec spec;
  // Only the title object is set in the spec; the expected start event carries 296, 138 and 310
  // with empty values.
  spec.title_object = k.oda_records().make_formatter();
  host::OutputObject* output = k.oda_records().make_output_object(spec);
  agent();
  record.lines.clear();
  ASSERT_EQ(send(agent(), sel::add_output, {kel::address_item(host::attr::positional, output)}),
            0)
      << k.log().all_text();
  ASSERT_EQ(send(agent(), sel::end_output, {kel::address_item(host::attr::positional, output)}),
            0);
  // Start and finish share event number 59. The start is told by 2442=1, the finish by 2442=0
  // together with 458=1.
  EXPECT_EQ(events(),
            (std::vector<std::string>{"d1 event 0=59 296= 138= 310= 2541=1 2442=1",
                                      "d1 event 0=59 2442=0 458=1"}));
}

// With a file per output object, the footnotes of the page written so far close its file;
// the new file's first page does not repeat them.
TEST_F(XmlOdaOutput, AFilePerOutputObjectEndsWithItsPagesFootnotes) {
  k.titles().set_line(kernel::Titles::List::footnote, 1, "Foot one");
  kernel::OutputObjectSpec spec;
  spec.title_object = k.oda_records().make_formatter();
  host::OutputObject* output = k.oda_records().make_output_object(spec);
  // This local agent hides the fixture's method of the same name. It is presented separately
  // because the file mode must be among the options, and it is destroyed at the end of the test.
  Object* agent = presented({kel::string_item(host::attr::path, "body.xml"),
                             kel::int_item(kel::xml_oda::attr::new_file_mode, 2)});
  // Set by hand because nothing has been written yet: add_output is to find a body that already
  // holds output and has to be closed.
  fields(agent).body_has_output = 1;
  record.lines.clear();
  ASSERT_EQ(send(agent, sel::add_output, {kel::address_item(host::attr::positional, output)}), 0)
      << k.log().all_text();
  // Reduces the record to the four steps whose order matters and ignores other lines. A step that
  // happened twice would appear twice and fail the comparison, so this checks the count as well as
  // the order.
  std::vector<std::string> order;
  for (const std::string& line : record.lines) {
    if (line.rfind("d1 event 0=75 ", 0) == 0) order.push_back("footnote");
    if (line == "d1 806") order.push_back("close");
    if (line.rfind("d1 708 ", 0) == 0) order.push_back("open");
    if (line.rfind("d1 event 0=59 ", 0) == 0) order.push_back("output");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"footnote", "close", "open", "output"}));
  // The new page of the new file finds the footnotes written.
  record.lines.clear();
  // With begin_page 0 this only finishes the page, which is the step that would write footnotes if
  // the guard had not survived the change of file.
  ASSERT_EQ(send(agent, sel::new_page, {kel::int_item(kel::markup::oda_attr::begin_page, 0)}), 0);
  for (const std::string& line : record.lines)
    EXPECT_EQ(line.rfind("d1 event 0=75 ", 0), std::string::npos) << line;
  EXPECT_EQ(destroy(agent), 0);
}

// With a file per page, a pending page opens the object's file after add_output: the
// start waits for it (setup raises it after the page), and is never lost before the end.
TEST_F(XmlOdaOutput, AFilePerPageKeepsTheOutputStartForThePagesFile) {
  kernel::OutputObjectSpec spec;
  spec.title_object = k.oda_records().make_formatter();
  host::OutputObject* output = k.oda_records().make_output_object(spec);
  Object* agent = presented({kel::string_item(host::attr::path, "body.xml"),
                             kel::int_item(kel::xml_oda::attr::new_file_mode, 3)});
  // Stands in for a page that has been asked for but not yet begun, the condition that makes
  // add_output hold back its start event.
  fields(agent).markup.page_pending = 1;
  record.lines.clear();
  ASSERT_EQ(send(agent, sel::add_output, {kel::address_item(host::attr::positional, output)}), 0)
      << k.log().all_text();
  EXPECT_TRUE(lines_starting("d1 event").empty());
  EXPECT_EQ(fields(agent).output_start_waits, 1);
  // No page comes between add_output and end_output here, so end_output has to raise the waiting
  // start itself before the finish. Otherwise the document would get a finish without a start.
  ASSERT_EQ(send(agent, sel::end_output, {kel::address_item(host::attr::positional, output)}),
            0);
  EXPECT_EQ(lines_starting("d1 event"),
            (std::vector<std::string>{"d1 event 0=59 296= 138= 310= 2541=1 2442=1",
                                      "d1 event 0=59 2442=0 458=1"}));
  // Without a pending page the start goes out at once.
  fields(agent).markup.page_pending = 0;
  record.lines.clear();
  ASSERT_EQ(send(agent, sel::add_output, {kel::address_item(host::attr::positional, output)}), 0);
  EXPECT_EQ(lines_starting("d1 event").size(), 1u);
  EXPECT_EQ(fields(agent).output_start_waits, 0);
  EXPECT_EQ(destroy(agent), 0);
}

// Two sends of the same message are compared, with first_page as the setting that is changed
// between them. With it set, event 61 must be absent and the anchor, event 3, comes first; with it
// clear, event 61 leads.
TEST_F(XmlOdaOutput, FirstPageOfAProcedureInModeOneRaisesNoPagebreakButItsAnchor) {
  agent();
  fields(agent()).markup.value_559 = 1;
  fields(agent()).markup.first_page = 1;
  fields(agent()).body_has_output = 1;
  record.lines.clear();
  ASSERT_EQ(send(agent(), sel::new_page, {kel::int_item(kel::markup::oda_attr::finish_page, 0)}), 0)
      << k.log().all_text();
  const auto raised = events();
  ASSERT_FALSE(raised.empty());
  // The space after the number keeps longer event numbers that begin with 61 from matching.
  for (const std::string& e : raised) EXPECT_EQ(e.find("0=61 "), std::string::npos) << e;
  EXPECT_EQ(raised[0].rfind("d1 event 0=3 2712=1 138=IDX", 0), 0u) << raised[0];
  // A later page breaks.
  fields(agent()).markup.first_page = 0;
  // Set again so that the second send also starts from a body with output, whatever the first one
  // did to the field.
  fields(agent()).body_has_output = 1;
  record.lines.clear();
  ASSERT_EQ(send(agent(), sel::new_page, {kel::int_item(kel::markup::oda_attr::finish_page, 0)}),
            0);
  // at() throws on an empty list, so a missing event fails the test instead of reading past the
  // end.
  EXPECT_EQ(events().at(0), "d1 event 0=61 2712=1");
}

TEST_F(XmlOdaOutput, AddObjectWithoutTextOrContentsOnlyMarksOutputAndTheAnchor) {
  agent();
  // Changed after presentation, so the body was opened without this mode and only add_object sees
  // it.
  fields(agent()).new_file_mode = 2;
  record.lines.clear();
  ASSERT_EQ(send(agent(), sel::add_object, {kel::int_item(at::one_body, 0)}), 0)
      << k.log().all_text();
  // The field is set even though the object brings neither text nor a contents entry.
  EXPECT_EQ(fields(agent()).body_has_output, 1);
  // The anchor made at presentation was still pending: it is raised without advancing.
  EXPECT_EQ(events(), std::vector<std::string>{"d1 event 0=3 2712=1 138=IDX"});
  EXPECT_EQ(fields(agent()).anchor_pending, 0);
}

TEST_F(XmlOdaOutput, FullHrefLinksAFileWithoutAnAnchorWhenNoNameIsGiven) {
  agent();
  char buffer[512] = {};
  ASSERT_EQ(send(agent(), sel::full_href,
                 {kel::string_item(host::attr::positional, buffer, 512),
                  kel::string_item(host::attr::path, "other.html")}),
            0);
  // The answer is read from the returned item, not from the buffer that was passed in with its
  // size.
  EXPECT_EQ(kel::item_text(last[0]), "other.html");
  // Item 102 names the anchor; it is joined to the file with "#", giving other.html#sect2.
  ASSERT_EQ(
      send(agent(), sel::full_href,
           {kel::string_item(host::attr::positional, buffer, 512),
            kel::string_item(host::attr::path, "other.html"), kel::string_item(102, "sect2")}),
      0);
  EXPECT_EQ(kel::item_text(last[0]), "other.html#sect2");
}

}  // namespace
}  // namespace xmloda_tests

namespace xmloda_tests {
namespace {

// The output object is passed as null, so only the view is set up. It is recorded as the owner in
// by_view, and the body must still count as having no output.
TEST_F(XmlOdaOutput, SetupOfAByGroupViewRaisesNothingAndLinksTheView) {
  agent();
  Object* view = k.oda_records().make_by_view("Region=East");
  record.lines.clear();
  fields(agent()).body_has_output = 0;
  ASSERT_EQ(send(agent(), sel::setup,
                 {kel::address_item(host::attr::positional, nullptr),
                  kel::object_item(host::attr::positional, view)}),
            0)
      << k.log().all_text();
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(fields(agent()).body_has_output, 0);
  EXPECT_EQ(fields(agent()).markup.by_view.owner, view);
  destroy(view);
}

TEST_F(XmlOdaOutput, LinksTakeTheirBaseFromThePathOption) {
  struct Case {
    const char* name;
    std::vector<AttributeItem> options;
    const char* link;
  };
  const Case cases[] = {
      {"a path URL is the base",
       {kel::string_item(1870, "/out/"), kel::string_item(551, "http://h/")},
       "http://h/body.xml"},
      {"a blank path URL gives no base",
       {kel::string_item(1870, "/out/"), kel::string_item(551, "  ")},
       "body.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemList options{kel::string_item(host::attr::path, "body.xml")};
    for (const AttributeItem& item : c.options) options.add(item);
    // Each case gets a new agent, because the options are handed over at presentation.
    Object* a = presented(std::move(options));
    char buffer[512] = {};
    // No path is given, unlike in the earlier link test, so the link is to the agent's own body
    // file.
    ASSERT_EQ(send(a, sel::full_href,
                   {kel::string_item(host::attr::positional, buffer, 512), kel::int_item(309, 0)}),
              0)
        << k.log().all_text();
    EXPECT_EQ(kel::item_text(last[0]), c.link);
    // Checks the code of the returned item as well as its text, since the answer is an attribute
    // item and not just a string.
    EXPECT_EQ(last[0].code, 810);
    destroy(a);
  }
}

// The body is named by a fileref instead of a path. The link is then the fileref's name alone, and
// the "/out/" given in item 1870 is not put before it.
TEST_F(XmlOdaOutput, ABodyOnAFilerefLinksWithoutAPathBase) {
  Object* a =
      presented({kel::string_item(host::attr::fileref, "OUTREF"), kel::string_item(1870, "/out/")});
  char buffer[512] = {};
  ASSERT_EQ(send(a, sel::full_href,
                 {kel::string_item(host::attr::positional, buffer, 512), kel::int_item(309, 0)}),
            0);
  EXPECT_EQ(kel::item_text(last[0]), "OUTREF");
  destroy(a);
}

}  // namespace
}  // namespace xmloda_tests
