// The tagset output agent: presentation's options and files, new body files and their
// numbers, notices, procedures, and anchor names, through documents that record every call.
#include <algorithm>
#include <cstring>

#include "host/hostclasses.h"
#include "markup/mrkoda.h"
#include "tests/tagsets/xmloda_fixture.h"

namespace xmloda_tests {
namespace {

// Tests that look at the printed notices set this option before presentation, because the first
// notice is sent while the body is being opened.
constexpr int32_t notices_bit = 0x100;

bool contains(const std::string& line, std::string_view part) {
  return line.find(part) != std::string::npos;
}

// Moves on by one character after a hit, so overlapping matches count too. A pattern such as "
// 292=" starts with a blank to keep it from matching the end of a longer code.
int count_of(const std::string& line, std::string_view part) {
  int n = 0;
  for (size_t at = line.find(part); at != std::string::npos; at = line.find(part, at + 1)) ++n;
  return n;
}

using XmlOda = XmlOdaTest;

TEST_F(XmlOda, LoadsFromKelxmlSharingTheMarkupAgentsBlock) {
  Object* agent = make_agent();
  ASSERT_NE(agent, nullptr);
  // The same address shows that the markup agent's fields are part of this agent's block, so
  // markup code can work on a tagset agent.
  EXPECT_EQ(kel::markup::oda_fields(agent), &fields(agent).markup);
  // -1 means that no body file has been numbered yet.
  EXPECT_EQ(fields(agent).body_number, -1);
  EXPECT_EQ(fields(agent).graph_titles_in, 1);
  EXPECT_EQ(fields(agent).graph_footnotes_in, 1);
  EXPECT_NE(fields(agent).deferred_styles, nullptr);
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, PresentationOpensTheBodyWithTheAuthorAndOperatorTexts) {
  k.host_classes().agent_options() = notices_bit;
  Object* agent =
      presented({kel::string_item(host::attr::path, "report.xml"),
                 kel::string_item(at::label, "TAGSETS"), kel::string_item(at::author, "Ann Author"),
                 kel::string_item(at::operator_text, "Op Erator")});
  // Written by presentation into the record that came as item 0.
  EXPECT_EQ(host_record[4], 1);
  const auto created = lines_starting("d1 new");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(contains(created[0], "527=report.xml"));
  // The agent's own texts go under their own codes, not a date.
  EXPECT_TRUE(contains(created[0], "2608=Ann Author"));
  EXPECT_TRUE(contains(created[0], "2611=Op Erator"));
  EXPECT_TRUE(contains(created[0], "1879=1"));
  EXPECT_EQ(lines_starting("d1 805"), std::vector<std::string>{"d1 805 380=Body"});
  EXPECT_EQ(text_of(fields(agent).markup.document, at::anchor_text), "IDX");
  EXPECT_EQ(fields(agent).anchor_pending, 1);
  EXPECT_EQ(text_of(agent, at::body_stem), "report");
  EXPECT_EQ(text_of(agent, at::body_extension), ".xml");
  // The name is split at the dot into "report" and ".xml". As the stem has no digits at its end,
  // the number stays at -1.
  EXPECT_EQ(fields(agent).body_number, -1);
  EXPECT_TRUE(k.log().has_message(580, 514));
  EXPECT_TRUE(k.log().has_message(580, 511));
  // Event 16 is sent when presentation opens the file; event 32 for the same file does not come
  // until the agent is destroyed.
  EXPECT_EQ(notice_files(16), std::vector<std::string>{"report.xml"});
  EXPECT_EQ(destroy(agent), 0);
  EXPECT_EQ(notice_files(32), std::vector<std::string>{"report.xml"});
}

TEST_F(XmlOda, PresentationWithoutABodyFailsQuietlyAfterItsMessage) {
  Object* agent = make_agent();
  // The caller gets a quiet failure because the message has already been logged, and no document
  // is created.
  EXPECT_EQ(present(agent, {kel::string_item(at::label, "TAGSETS")}), host::status::quiet_failure);
  EXPECT_TRUE(k.log().has_message(580, 512));
  EXPECT_TRUE(lines_starting("d1").empty());
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, FileListsDropAUrlWithoutAListAndItemsPastEleven) {
  // A URL belongs to the file named before it. This one comes before any file, so it reaches
  // neither the document nor the agent's URL stem.
  ItemList options{kel::string_item(at::url, "http://early/"),
                   kel::string_item(host::attr::path, "a.xml")};
  // The file's list holds eleven items and the path is the first, so 10 of these 11 numbers fit
  // and the last is dropped.
  for (int i = 0; i < 11; ++i) options.add(kel::int_item(292, i));
  Object* agent = presented(std::move(options));
  const auto created = lines_starting("d1 new");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_FALSE(contains(created[0], "551="));
  EXPECT_EQ(count_of(created[0], " 292="), 10);
  EXPECT_EQ(text_of(agent, at::url_stem), "");
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, CharacterSetFollowsEncodingAndTranslateTableRules) {
  struct Case {
    const char* name;
    std::vector<AttributeItem> options;
    const char* charset;
  };
  // The order of the options matters. An encoding leaves the character set empty; an empty one
  // that was given comes back as a single blank; a translate table named afterwards changes
  // neither "latin1" nor that blank.
  const Case cases[] = {
      {"encoding alone empties it", {kel::string_item(host::attr::encoding, "utf-8")}, ""},
      {"an empty one is a blank", {kel::string_item(2020, "")}, " "},
      {"a table after it keeps it",
       {kel::string_item(2020, "latin1"), kel::string_item(host::attr::translate_table, "tt")},
       "latin1"},
      {"a table alone empties it",
       {kel::string_item(2020, ""), kel::string_item(host::attr::translate_table, "tt")},
       " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemList options{kel::string_item(host::attr::path, "a.xml")};
    for (const AttributeItem& item : c.options) options.add(item);
    Object* agent = presented(std::move(options));
    EXPECT_EQ(text_of(agent, 2020), c.charset);
    EXPECT_EQ(destroy(agent), 0);
  }
}

TEST_F(XmlOda, EndEventsCarryTheirStartAndFinishFlags) {
  struct Case {
    const char* name;
    std::vector<AttributeItem> flags;
    const char* tail;
  };
  // 2712=1 is there when the two flags are equal, both absent or both set. 458=1 is there for
  // finish alone, and start alone adds neither; 2724=1 comes in each case.
  const Case cases[] = {
      {"neither", {}, " 2712=1 2724=1"},
      {"finish only", {kel::int_item(at::event_finish, 1)}, " 458=1 2724=1"},
      {"start only", {kel::int_item(at::event_start, 1)}, " 2724=1"},
      {"both",
       {kel::int_item(at::event_start, 1), kel::int_item(at::event_finish, 1)},
       " 2712=1 2724=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one kernel and journal, so the count goes back to 0 to make each body d1.
    record.lines.clear();
    record.next_id = 0;
    ItemList options{kel::string_item(host::attr::path, "a.xml"),
                     kel::string_item(at::event, "closing"),
                     kel::string_item(host::attr::style, "Loud")};
    for (const AttributeItem& item : c.flags) options.add(item);
    Object* agent = presented(std::move(options));
    EXPECT_EQ(lines_starting("d1 2535"),
              std::vector<std::string>{std::string("d1 2535 543=closing 380=Loud") + c.tail});
    EXPECT_EQ(destroy(agent), 0);
  }
}

TEST_F(XmlOda, StyleSheetIsWrittenBetweenTwoStylesheetEventsAndDeleted) {
  // The URL follows the style sheet's name and so belongs to the sheet and not to the body.
  Object* agent =
      presented({kel::string_item(host::attr::path, "a.xml"), kel::string_item(1874, "s.css"),
                 kel::string_item(at::url, "http://h/s.css")});
  EXPECT_EQ(text_of(agent, at::style_sheet_name), "s.css");
  EXPECT_EQ(text_of(agent, at::style_sheet_url), "http://h/s.css");
  // The sheet is created before the body, which makes it d1 and the body d2.
  std::vector<std::string> sheet = lines_starting("d1");
  ASSERT_FALSE(sheet.empty());
  EXPECT_TRUE(contains(sheet[0], "527=s.css"));
  // The body's creation carries 1879=1, the sheet's must not.
  EXPECT_FALSE(contains(sheet[0], "1879="));
  sheet.erase(sheet.begin());
  // The full life of the sheet after its creation: start event, styles, finish event, close,
  // delete. It is gone before the test looks, while the body stays.
  EXPECT_EQ(sheet, (std::vector<std::string>{"d1 event 0=72", "d1 2049 0=0", "d1 event 0=72 458=1",
                                             "d1 494", "d1 delete"}));
  EXPECT_EQ(lines_starting("d2 805").size(), 1u);
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, FrameNamesTheBodyByItsUrlAndIsAnnounced) {
  k.host_classes().agent_options() = notices_bit;
  Object* agent =
      presented({kel::string_item(host::attr::path, "b.xml"),
                 kel::string_item(at::url, "http://h/b.xml"), kel::string_item(971, "f.html")});
  EXPECT_EQ(fields(agent).frame_written, 1);
  // The body is d1, so the frame is d2.
  const auto top = lines_starting("d2 900");
  ASSERT_EQ(top.size(), 1u);
  // The first text is the body's URL and not its path b.xml, since a URL was given.
  EXPECT_EQ(top[0], "d2 900 0=http://h/b.xml 0= 0= 0=obj 0=null 0=null 380=Frame");
  EXPECT_EQ(notice_files(16), (std::vector<std::string>{"b.xml", "f.html"}));
  // The frame file is written and finished within presentation. The body is announced but still
  // open, so it has no event 32 yet.
  EXPECT_EQ(notice_files(32), std::vector<std::string>{"f.html"});
  EXPECT_EQ(lines_starting("d2 delete").size(), 1u);
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, MarkTextIsANoticeLineAndAnEvent) {
  k.host_classes().agent_options() = notices_bit;
  Object* agent = presented(
      {kel::string_item(host::attr::path, "a.xml"), kel::string_item(at::mark, "MARK ONE")});
  // The first item is a text, so the line keeps the selector 2535 and is not written as "event".
  EXPECT_EQ(lines_starting("d1 2535"), std::vector<std::string>{"d1 2535 0=mark 287=MARK ONE"});
  const auto& notices = k.printing().notices();
  const auto line =
      std::find_if(notices.begin(), notices.end(), [](const auto& n) { return n.event == 256; });
  ASSERT_NE(line, notices.end());
  // The text starts at byte 12 of the packet and is compared by its eight characters.
  EXPECT_EQ(line->packet.substr(12, 8), std::string("MARK ONE"));
  EXPECT_EQ(destroy(agent), 0);
}

// ---- body files

TEST_F(XmlOda, NewBodiesAreNumberedFromTheNamedFile) {
  // A number at the end of the stem is counted on, so report5 is followed by report6. A stem
  // without one starts at 1, so report is followed by report1.
  struct Case {
    const char* named;
    std::vector<std::string> next;
  };
  const Case cases[] = {
      {"report.xml", {"report1.xml", "report2.xml", "report3.xml"}},
      {"report5.xml", {"report6.xml", "report7.xml"}},
      // A stem longer than any fixed buffer keeps every character.
      {"", {std::string(300, 'x') + "1.xml"}},
  };
  for (const Case& c : cases) {
    // The empty name stands for the long one, a stem of 300 characters, which is too long to write
    // in the table.
    const std::string named = *c.named ? c.named : std::string(300, 'x') + ".xml";
    SCOPED_TRACE(named.substr(0, 20));
    record.lines.clear();
    record.next_id = 0;
    k.host_classes().agent_options() = notices_bit;
    Object* agent =
        presented({kel::string_item(host::attr::path, named), kel::int_item(at::new_file_mode, 2)});
    std::vector<std::string> opened;
    for (size_t i = 0; i < c.next.size(); ++i) {
      // A body without output is not replaced, and opening a new file clears this flag, so it is
      // set again before each call.
      fields(agent).body_has_output = 1;
      // The value has to equal the agent's new-file mode, here 2, for a file to be opened.
      ASSERT_EQ(send(agent, sel::new_body, {kel::int_item(host::attr::positional, 2)}), 0)
          << k.log().all_text();
      const auto opens = lines_starting("d1 708");
      // The same document is opened again under a new name, so the opens collect under d1, one for
      // each pass.
      ASSERT_EQ(opens.size(), i + 1);
      // The blank after the name makes sure that it ends there.
      EXPECT_TRUE(contains(opens.back(), "527=" + c.next[i] + " ")) << opens.back();
    }
    EXPECT_EQ(destroy(agent), 0);
  }
}

TEST_F(XmlOda, NewBodyClosesTheOldFileAndAnnouncesBoth) {
  k.host_classes().agent_options() = notices_bit;
  Object* agent = presented(
      {kel::string_item(host::attr::path, "out.html"), kel::int_item(at::new_file_mode, 2)});
  fields(agent).body_has_output = 1;
  // The second item asks for the body document; send keeps the list, so the answer is read from
  // last[1] afterwards.
  ASSERT_EQ(send(agent, sel::new_body,
                 {kel::int_item(host::attr::positional, 2), kel::int_item(at::body_document, 0)}),
            0);
  EXPECT_EQ(kel::item_object(last[1]), fields(agent).markup.document);
  // The new file is announced and the old one finished. out1.html is still open and so is missing
  // from event 32.
  EXPECT_EQ(notice_files(16), (std::vector<std::string>{"out.html", "out1.html"}));
  EXPECT_EQ(notice_files(32), std::vector<std::string>{"out.html"});
  EXPECT_EQ(text_of(fields(agent).markup.document, at::anchor_text), "IDX");
  EXPECT_EQ(fields(agent).body_has_output, 0);
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, NewBodyOpensNothingForAnotherModeOrAnEmptyBody) {
  Object* agent = presented(
      {kel::string_item(host::attr::path, "out.html"), kel::int_item(at::new_file_mode, 2)});
  fields(agent).body_has_output = 1;
  // The body has output but mode 3 is not the agent's mode 2. The second call has the right mode
  // but no output. Both answer 0, as having nothing to do is no failure.
  EXPECT_EQ(send(agent, sel::new_body, {kel::int_item(host::attr::positional, 3)}), 0);
  fields(agent).body_has_output = 0;
  EXPECT_EQ(send(agent, sel::new_body, {kel::int_item(host::attr::positional, 2)}), 0);
  EXPECT_TRUE(lines_starting("d1 708").empty());
  EXPECT_EQ(fields(agent).body_number, -1);
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, AFilerefBodyKeepsOneFileForTheRun) {
  Object* agent = presented(
      {kel::string_item(host::attr::fileref, "OUTREF"), kel::int_item(at::new_file_mode, 2)});
  EXPECT_TRUE(k.log().has_message(580, 233));
  // Body files are numbered from a file name, and a fileref gives none to count on. The mode asked
  // for is set back to 0, in the markup agent's field as well, and a message tells of it.
  EXPECT_EQ(fields(agent).new_file_mode, 0);
  EXPECT_EQ(fields(agent).markup.value_559, 0);
  EXPECT_EQ(destroy(agent), 0);
}

// ---- procedures and the run

TEST_F(XmlOda, ProceduresRaiseProcAroundTheParentsInitAndTerm) {
  Object* agent = presented({kel::string_item(host::attr::path, "a.xml")});
  ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "PRINT")}), 0);
  // init starts the event that term finishes: the finish carries 458=1, and 2442 goes from 1 to 0.
  EXPECT_EQ(lines_starting("d1 event"), std::vector<std::string>{"d1 event 0=62 2541=1 2442=1"});
  ASSERT_EQ(send(agent, sel::term), 0);
  EXPECT_EQ(lines_starting("d1 event").back(), "d1 event 0=62 458=1 2442=0");
  // With no new-file mode the body stays open until the agent goes.
  EXPECT_TRUE(lines_starting("d1 494").empty());
  EXPECT_EQ(destroy(agent), 0);
  // Both the document's end and its close come from destroying the agent.
  EXPECT_EQ(lines_starting("d1 806").size(), 1u);
  EXPECT_FALSE(lines_starting("d1 494").empty());
}

TEST_F(XmlOda, InitWhoseNewBodyFailsLogsAndRaisesNothing) {
  Object* agent =
      presented({kel::string_item(host::attr::path, "a.xml"), kel::int_item(at::new_file_mode, 2)});
  // With output in the body and a new-file mode set, init tries to open the next file, and the
  // document is told to refuse that open.
  fields(agent).body_has_output = 1;
  record.fail_selector = sel::open;
  record.fail_status = host::make_status(0x80001234);
  // The document's own status is not passed on; it is logged, and init answers a quiet failure.
  // The procedure's start event must not be raised when its file could not be opened.
  EXPECT_EQ(send(agent, sel::init), host::status::quiet_failure);
  EXPECT_TRUE(k.log().has_message(580, 78));
  EXPECT_TRUE(lines_starting("d1 event").empty());
  // Cleared so that destroying the agent does not meet the forced failure.
  record.fail_selector = 0;
  EXPECT_EQ(destroy(agent), 0);
}

// The procedure ends in the file that holds its start, and a body that term closed is not
// ended again when the agent goes.
TEST_F(XmlOda, TermEndsTheProcedureThenClosesABodyWithOutputInANewFileMode) {
  k.host_classes().agent_options() = notices_bit;
  Object* agent =
      presented({kel::string_item(host::attr::path, "a.xml"), kel::int_item(at::new_file_mode, 2)});
  fields(agent).body_has_output = 1;
  // Dropping the lines of presentation makes the first four lines those of term.
  record.lines.clear();
  EXPECT_EQ(send(agent, sel::term), 0);
  ASSERT_GE(record.lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(record.lines.begin(), record.lines.begin() + 4),
            (std::vector<std::string>{"d1 438", "d1 event 0=62 458=1 2442=0", "d1 806", "d1 494"}))
      << "the run's end, the procedure's finish, then the close";
  EXPECT_EQ(notice_files(32), std::vector<std::string>{"a.xml"});
  record.lines.clear();
  EXPECT_EQ(destroy(agent), 0);
  EXPECT_TRUE(lines_starting("d1 806").empty());
  // Still one entry: destroying the agent does not announce the end of a file that term has
  // already closed.
  EXPECT_EQ(notice_files(32), std::vector<std::string>{"a.xml"});
}

// Every body file's notice names the destination, the later ones as the first.
TEST_F(XmlOda, LaterBodyFilesAreNamedWithTheDestinationsLabel) {
  Object* agent = presented({kel::string_item(at::label, "tagsets.Mine"),
                             kel::string_item(host::attr::path, "out.html"),
                             kel::int_item(at::new_file_mode, 2)});
  fields(agent).body_has_output = 1;
  ASSERT_EQ(send(agent, sel::new_body, {kel::int_item(host::attr::positional, 2)}), 0);
  // Both messages are looked for with the label in front, so a later file that lost the
  // destination's name would be noticed.
  const std::string log = k.log().all_text();
  EXPECT_TRUE(contains(log, "tagsets.Mine: the body is written to out.html.")) << log;
  EXPECT_TRUE(contains(log, "tagsets.Mine: the body is written to out1.html.")) << log;
  EXPECT_EQ(destroy(agent), 0);
}

// ---- styles

int32_t list_count(Object* list) {
  ItemList items{kel::result_item(host::collection::item_count, host::type::int32)};
  EXPECT_EQ(kel::get_attributes(list, items), 0);
  return kel::item_int(items[0]);
}

TEST_F(XmlOda, AStyleChangeKeepsTemplatesInUseAndReplacesTheStringManager) {
  Object* agent = presented({kel::string_item(host::attr::path, "a.xml"),
                             kel::string_item(host::attr::style, "Styles.Default")});
  ASSERT_NE(fields(agent).markup.style_template, nullptr);
  // The body is open: the template stays for the documents that use it.
  ASSERT_EQ(present(agent, {kel::string_item(host::attr::style, "Styles.Default")}), 0);
  // The replaced template waits in this list and is not deleted, because the open document may
  // still use it.
  EXPECT_EQ(list_count(fields(agent).deferred_styles), 1);
  ASSERT_NE(fields(agent).markup.style_template, nullptr);

  // Marks the body as closed without going through the close call; the next presentation may then
  // delete the waiting templates.
  ItemList closed{kel::int_item(host::attr::open_flag, 0)};
  ASSERT_EQ(kel::set_attributes(fields(agent).markup.document, closed), 0);
  ASSERT_EQ(present(agent, {kel::string_item(host::attr::style, "Styles.Default"),
                            kel::int_item(at::new_file_mode, 2)}),
            0)
      << k.log().all_text();
  EXPECT_EQ(lines_starting("d1 1895").size(), 1u);
  // The deleted manager's field was cleared, so a live one was made for the look-up.
  ASSERT_NE(fields(agent).markup.string_manager, nullptr);
  // A pointer to a deleted manager would also be non-null, so the object system is asked whether
  // it is a live object.
  EXPECT_TRUE(k.objects().is_object(fields(agent).markup.string_manager));
  EXPECT_NE(fields(agent).markup.style_template, nullptr);
  // Deleted templates left the list: delete finds nothing to delete twice.
  EXPECT_EQ(list_count(fields(agent).deferred_styles), 0);
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, AMissingStyleIsLoggedAndTheDefaultUsed) {
  Object* agent = presented({kel::string_item(host::attr::path, "a.xml"),
                             kel::string_item(host::attr::style, "NoSuchStyle")});
  EXPECT_TRUE(k.log().has_message(580, 225));
  // A style that is not found must still leave a template to work with, and presentation succeeds.
  EXPECT_NE(fields(agent).markup.style_template, nullptr);
  EXPECT_EQ(destroy(agent), 0);
}

// ---- anchors

TEST_F(XmlOda, AnchorNamesRunFromTheBaseOrTheGivenAnchor) {
  // Digits at the end of a given anchor are the counter, so sect12 goes on to sect13. Without
  // digits the plain name comes first and counting starts at 1, as in IDX, IDX1, IDX2.
  struct Case {
    const char* given;
    std::vector<std::string> names;  // at presentation, then after each advancing make_ref
  };
  const Case cases[] = {
      {"", {"IDX", "IDX1", "IDX2"}},
      {"sect12", {"sect12", "sect13", "sect14"}},
      {"intro", {"intro", "intro1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ItemList options{kel::string_item(host::attr::path, "a.xml")};
    // An empty entry means that the option is not passed at all, which is not the same as passing
    // an empty text.
    if (*c.given) options.add(kel::string_item(at::anchor_base, c.given));
    Object* agent = presented(std::move(options));
    Object* body = fields(agent).markup.document;
    EXPECT_EQ(text_of(body, at::anchor_text), c.names[0]);
    for (size_t i = 1; i < c.names.size(); ++i) {
      ASSERT_EQ(send(agent, sel::make_ref, {kel::int_item(at::advance, 1)}), 0);
      EXPECT_EQ(text_of(body, at::anchor_text), c.names[i]);
    }
    EXPECT_EQ(destroy(agent), 0);
  }
}

TEST_F(XmlOda, SetAnchorTakesTrailingDigitsAsTheCounter) {
  struct Case {
    const char* text;
    const char* name;  // make_ref without advancing
    const char* next;  // make_ref advancing
  };
  // "2024" is all digits and would leave no name before the counter, so the whole text is taken as
  // the name and the next anchor is 20241, not 2025.
  const Case cases[] = {
      {"chap7", "chap7", "chap8"}, {"2024", "2024", "20241"}, {"part", "part", "part1"}};
  // One agent serves all three cases, so set_anchor must also replace the counter left by the case
  // before.
  Object* agent = presented({kel::string_item(host::attr::path, "a.xml")});
  Object* body = fields(agent).markup.document;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(send(agent, sel::set_anchor, {kel::string_item(host::attr::positional, c.text)}), 0);
    // Without advancing, the anchor comes out as it was set, which shows that splitting off the
    // digits loses nothing.
    ASSERT_EQ(send(agent, sel::make_ref, {kel::int_item(at::advance, 0)}), 0);
    EXPECT_EQ(text_of(body, at::anchor_text), c.name);
    ASSERT_EQ(send(agent, sel::make_ref, {kel::int_item(at::advance, 1)}), 0);
    EXPECT_EQ(text_of(body, at::anchor_text), c.next);
  }
  EXPECT_EQ(destroy(agent), 0);
}

TEST_F(XmlOda, AGivenAnchorKeptByTheCallerIsTakenAgain) {
  Object* agent = presented({kel::string_item(host::attr::path, "a.xml")});
  ItemList given{kel::string_item(at::given_anchor, "fig3")};
  ASSERT_EQ(kel::set_attributes(agent, given), 0);
  // With keep_given set, the given anchor stays in the agent. The next make_ref, without it, uses
  // the same anchor and then clears it.
  ASSERT_EQ(send(agent, sel::make_ref, {kel::int_item(at::keep_given, 1)}), 0);
  EXPECT_EQ(text_of(agent, at::given_anchor), "fig3");
  ASSERT_EQ(send(agent, sel::make_ref), 0);
  EXPECT_EQ(text_of(fields(agent).markup.document, at::anchor_text), "fig3");
  EXPECT_EQ(text_of(agent, at::given_anchor), "");
  EXPECT_EQ(destroy(agent), 0);
}

}  // namespace
}  // namespace xmloda_tests

namespace xmloda_tests {
namespace {

// Copies the bytes because a packet is a character string with no promise of alignment for an
// int32_t. The four bytes from the given position must lie inside the packet.
int32_t word_at(const std::string& packet, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, packet.data() + at, 4);
  return value;
}

TEST_F(XmlOdaTest, AFileNoticeCarriesKindNamingCodeAndBothTexts) {
  k.host_classes().agent_options() = 0x100;
  Object* agent = presented(
      {kel::string_item(host::attr::path, "r.xml"), kel::string_item(at::url, "http://h/r.xml")});
  const auto& notices = k.printing().notices();
  ASSERT_FALSE(notices.empty());
  const auto& n = notices.front();
  EXPECT_EQ(n.kind, 256);
  EXPECT_EQ(n.event, 16);
  const std::string& p = n.packet;
  // 5 for r.xml, 14 for the URL and 26 for the rest make 45, the length that the packet also
  // carries in its first word.
  ASSERT_EQ(p.size(), 5u + 14u + 26u);
  EXPECT_EQ(word_at(p, 0), 45);
  EXPECT_EQ(word_at(p, 4), 1);
  EXPECT_EQ(word_at(p, 8), host::attr::path);
  EXPECT_EQ(word_at(p, 12), 0);
  // The five characters of r.xml and a zero byte make 6. The name starts at byte 20, so the URL
  // starts at 20 + 6 = 26.
  EXPECT_EQ(word_at(p, 16), 6);
  // Reads up to the zero byte, so this also checks that the name is terminated.
  EXPECT_EQ(std::string(p.data() + 20), "r.xml");
  EXPECT_EQ(std::string(p.data() + 26), "http://h/r.xml");
  EXPECT_EQ(destroy(agent), 0);
}

}  // namespace
}  // namespace xmloda_tests

namespace xmloda_tests {
namespace {

// An empty name would be looked up as a table of its own by the document's stream.
TEST_F(XmlOdaTest, DocumentsGetATranslateTableOnlyWhenOneIsNamed) {
  Object* plain = presented({kel::string_item(host::attr::path, "a.xml")});
  ASSERT_EQ(lines_starting("d1 new").size(), 1u);
  // The item has to be absent, not just empty.
  EXPECT_EQ(lines_starting("d1 new")[0].find(" 898="), std::string::npos);
  EXPECT_EQ(destroy(plain), 0);
  // The journal keeps counting within a test, so the second agent's body is d2.
  Object* named = presented({kel::string_item(host::attr::path, "b.xml"),
                             kel::string_item(host::attr::translate_table, "tt")});
  ASSERT_EQ(lines_starting("d2 new").size(), 1u);
  EXPECT_NE(lines_starting("d2 new")[0].find(" 898=tt"), std::string::npos);
  EXPECT_EQ(destroy(named), 0);
}

}  // namespace
}  // namespace xmloda_tests
