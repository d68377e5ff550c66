// GENDOC.DOCUMENT through kelmrk: the destination factory's choice of class and namespace and
// the HTML style sheet, creation, the print context, the document environment's margins,
// renewal, end of run, deletion, and the status tail every method ends with.
#include "gendoc/gendoc.h"

#include <filesystem>
#include <string>

#include "common/links.h"
#include "tests/gendoc/document_fixture.h"

namespace gendoc_tests {
namespace {

namespace ds = g::doc_selector;
namespace da = g::doc_attr;
using kel::PrintContext;

class Document : public DocumentTest {};

// Built from pointer and length, so the text needs no terminating null; null data gives an empty
// string.
std::string text(const kel::GenString& s) { return s.data ? std::string(s.data, s.length) : ""; }

// ---- the destination factory

TEST_F(Document, TheFactoryChoosesTheClassAndNamespaceOfEachDestination) {
  struct Case {
    std::string_view destination;
    std::string_view class_name;
    std::string_view tagset;
    int16_t printer_kind;
    int32_t style_sheet_mode;
  };
  // The expected values for the known destinations are derived from the table itself, so a changed
  // row changes its expectation. The views in each case stay valid because they point at the
  // table's names or at literals, never at the local copy upper.
  std::vector<Case> cases;
  for (const g::Destination& d : g::destinations) {
    std::string upper(d.name_space);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the namespaces XML and RTF have a document class of their own here; every other
    // namespace in the table is expected to lead to PRINTER.DOCUMENT.
    cases.push_back({d.name, upper == "XML"       ? "XML.DOCUMENT"
                             : upper == "RTF"     ? "RTF.DOCUMENT"
                                                  : "PRINTER.DOCUMENT",
                     d.tagset, d.printer_kind, d.style_sheet ? 1 : 0});
  }
  // Names are compared case and length kept: anything else is a tagset of that name.
  cases.push_back({"html", "XML.DOCUMENT", "html", 2741, 0});
  // The trailing blank must survive: the name does not match "HTML", and the tagset keeps the
  // blank as well.
  cases.push_back({"HTML ", "XML.DOCUMENT", "HTML ", 2741, 0});
  cases.push_back({"DISPLAX", "XML.DOCUMENT", "DISPLAX", 2741, 0});
  cases.push_back({"CSV", "XML.DOCUMENT", "CSV", 2741, 0});
  // The table itself, as the destinations expect it.
  ASSERT_EQ(std::size(g::destinations), 7u);
  // Pins positions in the table as well as values, so reordering its rows fails here. The size is
  // asserted first, which keeps these indexes in range.
  EXPECT_EQ(g::destinations[6].name, "DISPLAY");
  EXPECT_EQ(g::destinations[6].printer_kind, 1045);
  EXPECT_EQ(g::destinations[3].printer_kind, 2262);
  EXPECT_EQ(g::destinations[4].printer_kind, 2334);
  EXPECT_EQ(g::destinations[5].printer_kind, 2261);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.destination));
    // Calls of the previous destination must go, or the counts of exactly one below would grow
    // with each case.
    rec.calls.clear();
    Object* d = factory(c.destination);
    ASSERT_EQ(last_status, 0) << k.log().all_text();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(class_name_of(d), c.class_name);
    const auto made = calls(host::selector::new_object, c.class_name);
    ASSERT_EQ(made.size(), 1u);
    const Call& m = *made[0];
    // find gives null for an absent item, so presence is asserted before the value is read.
    ASSERT_NE(m.find(c.printer_kind), nullptr);
    EXPECT_EQ(m.find(c.printer_kind)->integer, 1);
    ASSERT_NE(m.find(da::tagset), nullptr);
    EXPECT_EQ(m.find(da::tagset)->text, c.tagset);
    EXPECT_EQ(m.find(da::destination_key)->text, c.destination);
    EXPECT_EQ(m.find(da::style_sheet_mode)->integer, c.style_sheet_mode);
    EXPECT_EQ(m.find(da::colour)->integer, 1);
    EXPECT_EQ(m.find(da::style)->object, nullptr);
    // The document knows its name, its string manager and the output layer.
    g::DocumentFields& f = doc(d);
    EXPECT_EQ(text(f.destination_name), c.destination);
    // The namespace is the class name up to the dot: for "XML.DOCUMENT" the dot is at 3, which
    // leaves "XML". The field is compared by its length.
    EXPECT_EQ(std::string_view(f.namespace_text.text, f.namespace_text.length),
              c.class_name.substr(0, c.class_name.find('.')));
    EXPECT_TRUE(alive(f.string_manager));
    EXPECT_EQ(f.layer_context, k.templates().store());
    EXPECT_EQ(m.find(da::string_manager)->object, f.string_manager);
    // Its body environment is open: started for "Body" and not cached.
    const auto started = calls(ds::doc_start, c.class_name);
    // The document was opened by the factory itself; the test has sent no doc_start.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->find(da::style)->text, "Body");
    EXPECT_NE(f.current_environment, nullptr);
    // term ends the environments, closes, and deletes both.
    Object* manager = f.string_manager;
    EXPECT_EQ(send(d, ds::term), 0);
    EXPECT_FALSE(alive(d));
    EXPECT_FALSE(alive(manager));
    EXPECT_EQ(calls(ds::close, c.class_name).size(), 1u);
  }
}

TEST_F(Document, TheFactoryLooksTheStyleUpAndHandsTheColourChoiceOn) {
  Object* style = styles(R"({"templates": {"Styles.Mine": {"Body": {"font_face": "Courier"}}}})",
                         "Styles.Mine");
  ASSERT_NE(style, nullptr);
  // The style goes in as a name and must reach the new document as the template object. Both a
  // fileref and a path are given, in that order, to show which one remains.
  Object* d = factory("RTF", {kel::string_item(da::style, "Styles.Mine"),
                              kel::string_item(da::fileref, "OUT"),
                              kel::string_item(da::path, "/tmp/x.rtf"),
                              kel::int_item(da::colour_off, 1), kel::string_item(da::handed_text, "t")});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  // at(0) throws when no such call was recorded, which fails the test instead of reading past the
  // end.
  const Call& m = *calls(host::selector::new_object, "RTF.DOCUMENT").at(0);
  EXPECT_EQ(m.find(da::style)->object, style);
  EXPECT_EQ(doc(d).style_template, style);
  EXPECT_EQ(m.find(da::path)->text, "/tmp/x.rtf");  // the last output text wins, as 527
  EXPECT_EQ(m.find(da::fileref), nullptr);
  // With colour_off given, the item passes through and the colour item of 1 seen in the previous
  // test is not added.
  EXPECT_EQ(m.find(da::colour_off)->integer, 1);
  EXPECT_EQ(m.find(da::colour), nullptr);
  EXPECT_EQ(m.find(da::handed_text)->text, "t");
  // The style's Body is the body environment.
  EXPECT_EQ(kel::item_text(doc(d).current_slots[14]), "Courier");
  EXPECT_EQ(send(d, ds::term), 0);
}

TEST_F(Document, HtmlWritesItsStyleSheetBesideTheOutputFile) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  // Two separate answers are checked: which file is written and how the page refers to it. A path
  // of out.html alone gives out.css in the same directory, referred to by file name only. A
  // reference alone suppresses the file. A sheet file alone is referred to by its last part,
  // sheet.css. With both given, each is used as it stands.
  struct Case {
    std::vector<std::pair<int16_t, std::string>> items;
    std::string sheet_file;  // empty: no style sheet document
    std::string reference;
  };
  const Case cases[] = {
      {{{da::path, dir + "/out.html"}}, dir + "/out.css", "out.css"},
      {{{da::path, dir + "/out.html"}, {da::style_sheet_reference, "site.css"}}, "", "site.css"},
      {{{da::path, dir + "/out.html"}, {da::style_sheet_file, dir + "/sheet.css"}},
       dir + "/sheet.css", "sheet.css"},
      {{{da::style_sheet_file, dir + "/a.css"}, {da::style_sheet_reference, "b.css"}},
       dir + "/a.css", "b.css"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    rec.calls.clear();
    // Message 580/513 is counted per case below, so the log must start empty.
    k.log().clear();
    ItemList items;
    for (const auto& [code, value] : c.items) items.add(kel::string_item(code, value));
    Object* d = factory("HTML", std::move(items));
    ASSERT_EQ(last_status, 0) << k.log().all_text();
    const auto made = calls(host::selector::new_object, "XML.DOCUMENT");
    const auto events = calls(ds::event_out, "XML.DOCUMENT");
    if (c.sheet_file.empty()) {
      EXPECT_EQ(made.size(), 1u);
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(messages(580, 513), 0);
    } else {
      // The main document is created first, so made[1] is the style sheet's; asserting the size
      // makes that index valid.
      ASSERT_EQ(made.size(), 2u);
      const Call& sheet = *made[1];
      EXPECT_EQ(sheet.find(da::path)->text, c.sheet_file);
      EXPECT_EQ(sheet.find(da::tagset)->text, "Htmlcss");
      EXPECT_EQ(sheet.find(da::style_sheet_mode)->integer, 1);
      // "stylesheet" opens and closes around the styles; the document is closed and gone.
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[0]->items.at(0).integer, 72);
      EXPECT_EQ(events[1]->items.at(0).integer, 72);
      EXPECT_EQ(events[1]->find(458)->integer, 1);
      ASSERT_EQ(calls(ds::write_styles).size(), 1u);
      // The styles must go to the same document that got the opening event, not to the main one.
      EXPECT_EQ(calls(ds::write_styles)[0]->object, events[0]->object);
      EXPECT_FALSE(alive(events[0]->object));
      EXPECT_EQ(messages(580, 513), 1);
    }
    const auto started = calls(ds::doc_start, "XML.DOCUMENT");
    // One start for two documents: only the main one is started, and it already carries the
    // reference to the sheet.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->object, d);
    EXPECT_EQ(started[0]->find(da::style_sheet_reference)->text, c.reference);
    EXPECT_EQ(started[0]->find(da::style_sheet_mode)->integer, 1);
    EXPECT_EQ(send(d, ds::term), 0);
  }
}

TEST_F(Document, FactoryFailuresComeBackAsTheyAre) {
  // event_out is first sent for the style sheet, so the failure strikes before the main document
  // is handed back.
  rec.failing.insert(ds::event_out);
  Object* d = factory("HTML", {kel::string_item(da::path, "/tmp/failing.html")});
  // The factory passes the code through unchanged and logs nothing, unlike the document's own
  // methods, which turn a failure into quiet_failure.
  EXPECT_EQ(last_status, test_failure);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(status_logs(), 0);
  // The style sheet document is gone all the same.
  const auto events = calls(ds::event_out);
  // Only the opening event was sent; after its failure no closing event follows.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(alive(events[0]->object));
}

// ---- creation

TEST_F(Document, NewMakesTheDictionariesTheManagerAndLinksTheStyle) {
  Object* style = styles(R"({"templates": {"S": {"Body": {}}}})", "S");
  Object* agent = make("GDOC", "agent");
  // The output agent and the style are made by the test, so the assertions can compare the
  // document's fields with known pointers.
  Object* d = document({kel::object_item(da::style, style), kel::object_item(da::output_agent, agent),
                        kel::int_item(da::style_sheet_mode, 0)});
  ASSERT_NE(d, nullptr);
  g::DocumentFields& f = doc(d);
  EXPECT_EQ(f.output_agent, agent);
  EXPECT_EQ(f.style_link.owner, style);
  // The link is a field of the document, and the style's chain points straight at it. The document
  // must therefore stay where it is while linked and take the link out before its memory goes.
  EXPECT_EQ(style->links, &f.style_link);
  EXPECT_EQ(class_name_of(f.font_dictionary), "collection.AssociativeArray");
  // Fonts and colours need a dictionary each; the manager shares these two with the document
  // instead of making its own.
  EXPECT_NE(f.font_dictionary, f.colour_dictionary);
  EXPECT_EQ(class_name_of(f.environment_manager), "GDOC.ENV_MGR");
  g::EnvMgrFields& m = manager_fields(f.environment_manager);
  EXPECT_EQ(m.font_dictionary, f.font_dictionary);
  EXPECT_EQ(m.colour_dictionary, f.colour_dictionary);
  EXPECT_EQ(m.style_template, style);  // the caller's items reach the manager
  EXPECT_TRUE(alive(f.string_manager));
  EXPECT_EQ(f.object_stack.capacity, 5);
  EXPECT_EQ(std::string_view(f.namespace_text.text, f.namespace_text.length), "GDOC");

  // The attributes are served from the fields.
  ItemList get{kel::result_item(da::environment_manager, host::type::object),
               kel::result_item(da::failure_flag, host::type::int32),
               kel::result_item(da::namespace_text, host::type::string)};
  // One request mixes an object, an integer and a string, so each kind of answer is checked
  // against its field.
  ASSERT_EQ(kel::get_attributes(d, get), 0);
  EXPECT_EQ(kel::item_object(get[0]), f.environment_manager);
  EXPECT_EQ(kel::item_int(get[1]), 0);
  EXPECT_EQ(kel::item_text(get[2]), "GDOC");

  // Deleting the document takes its link out of the style's chain.
  ASSERT_EQ(k.objects().destroy(d), 0);
  // Null because this document held the only link. A link left behind would point into freed
  // memory.
  EXPECT_EQ(style->links, nullptr);
}

// ---- the print context

TEST_F(Document, CreateGlobalMakesTheContextAndHandsItAround) {
  // The agent is there to be handed the context; the recorder keeps what it received.
  Object* agent = make("GDOC", "agent");
  Object* d = document({kel::object_item(da::output_agent, agent)});
  // Flag items other than the flag word's measuring bits are dropped by it.
  PrintContext* c = measuring_context(
      d, {kel::int_item(627, 0), kel::int_item(2334, 0), kel::string_item(292, "The title"),
          kel::string_item(2608, "An author"), kel::int_item(2633, 7), kel::int_item(2280, 3)});
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->flags & kel::print_flags::rtf_measuring);
  // The two bits must be clear even though flag items were passed along with the texts.
  EXPECT_EQ(c->flags & (kel::print_flags::colour_on | kel::print_flags::postscript), 0u);
  EXPECT_EQ(c->document, d);
  EXPECT_EQ(recorder->agent_context, c);
  // The agent, the manager and the test must all hold the same context, not copies of it.
  EXPECT_EQ(manager_fields(doc(d).environment_manager).print_context, c);
  EXPECT_EQ(c->output_context, doc(d).host.output_context);
  // Item 292 lands in text 0 and item 2608 in text 3, so the texts are placed by item code and not
  // by the order they arrive in.
  EXPECT_EQ(text(c->document_texts[0]), "The title");
  EXPECT_EQ(text(c->document_texts[3]), "An author");
  EXPECT_EQ(c->document_text_word, 7);
  EXPECT_EQ(c->attribute_2280, 3);
  EXPECT_EQ(c->escape_character, kel::gen::escape_none);  // the output context has none
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Document, AnUnknownEncodingNameIsReportedAndFontsUseTheSessions) {
  int32_t session_charset = 0;
  // The expected character set is asked for at run time, so the test does not depend on which
  // encoding the session uses.
  ASSERT_EQ(wztxc2ug(k.gcb()->encoding->current_id, &session_charset), 0);
  struct Case {
    const char* name;
    int messages;
  };
  const Case cases[] = {{"no-such-encoding", 1}, {"UTF-8", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    k.log().clear();
    Object* d = document();
    PrintContext* p = measuring_context(d, {kel::string_item(2020, c.name)});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(messages(580, 542), c.messages);
    // An unknown name is reported but is no failure: the flag stays 0 and the document goes on
    // working.
    EXPECT_EQ(doc(d).failed, 0);
    // The session's character set is checked only for the unknown name; for UTF-8 the test makes
    // no statement about it.
    if (c.messages) {
      EXPECT_EQ(p->font_charset, session_charset);
    }
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// ---- the document environment and its margins

TEST_F(Document, DocStartTakesTheStyleMarginsBeyondTheDevicesOwn) {
  struct Case {
    int32_t left, right, top, bottom;  // style margins, device units
    int32_t width, height;             // the page left for the body
  };
  // A 300-unit inch, a page of 2400 by 3000, device margins of 50 on every side.
  const Case cases[] = {
      {0, 0, 0, 0, 2400 - 2 * 25, 3000 - 2 * 25},      // a quarter inch at least
      {1, 1, 1, 1, 2400 - 2 * 25, 3000 - 2 * 25},      // a margin of 1 unit: the same
      {300, 150, 600, 0, 2400 - 250 - 100, 3000 - 550 - 25},
      {-2400, -2401, -3000, 40, 2400, 3000 - 25},      // minus the page or less: unchanged
      {10, 20, 30, 45, 2400 - 25 - 25, 3000 - 25 - 25},  // under a quarter inch: the quarter
  };
  // The third row traced: left 300 - 50 = 250 and right 150 - 50 = 100, so the width is 2400 - 350
  // = 2050. Top 600 - 50 = 550 and bottom 0, raised to 75, gives 25, so the height is 3000 - 575 =
  // 2425. In the fourth row left, right and top take nothing away and only the bottom's 25 does.
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.left);
    Object* d = document();
    PrintContext* c = measuring_context(d);
    ASSERT_NE(c, nullptr);
    // These values must be set after the context exists and before doc_start, which computes the
    // margins from them.
    c->size_resolution = 300;
    c->page_width = 2400;
    c->page_height = 3000;
    c->left_margin = c->right_margin = c->top_margin = c->bottom_margin = 50;
    // The device margins subtract from the quarter inch: 75 - 50 = 25.
    ASSERT_EQ(send(d, ds::doc_start,
                   {kel::string_item(da::style, "Body"), kel::int_item(1799, cs.left),
                    kel::int_item(1800, cs.right), kel::int_item(1801, cs.top),
                    kel::int_item(1802, cs.bottom)}),
              0);
    EXPECT_EQ(c->page_width, cs.width);
    EXPECT_EQ(c->page_height, cs.height);
    EXPECT_EQ(c->page_width_drawing, cs.width);
    // The same pointer, not an equal copy: the context refers to the slots of the environment that
    // is open now.
    EXPECT_EQ(c->body_style, doc(d).current_slots);
    // A second start (a new style) takes back the first one's offsets before its own.
    ASSERT_EQ(send(d, ds::doc_start,
                   {kel::string_item(da::style, "Body"), kel::int_item(1799, cs.left),
                    kel::int_item(1800, cs.right), kel::int_item(1801, cs.top),
                    kel::int_item(1802, cs.bottom)}),
              0);
    // Without taking back the earlier offsets the first row would shrink twice, from 2400 to 2350
    // and then to 2300.
    EXPECT_EQ(c->page_width, cs.width);
    EXPECT_EQ(c->page_height, cs.height);
    EXPECT_EQ(send(d, ds::doc_end), 0);
    EXPECT_EQ(doc(d).current_environment, nullptr);
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// ---- renewal, end of run, the manager

TEST_F(Document, RenewEmptiesTheDictionariesUnlessAskedAndMovesTheStyleLink) {
  Object* first = styles(R"({"templates": {"A": {"Body": {}}}})", "A");
  Object* second = styles(R"({"templates": {"B": {"Body": {}}}})", "B");
  // Despite its name, keep = 1 is the plain renewal that empties the dictionaries; keep = 0 adds
  // the item that leaves them filled.
  for (int32_t keep : {1, 0}) {
    SCOPED_TRACE(keep);
    Object* d = document({kel::object_item(da::style, first)});
    g::DocumentFields& f = doc(d);
    Object* font = make("GDOC", "font");
    // The font is put in as an entry, so its fate shows whether the dictionary was emptied.
    ASSERT_EQ(send(f.font_dictionary, host::collection::add_item,
                   {kel::string_item(0, "key"), kel::object_item(0, font)}),
              0);
    // Deletion is told by the links the host clears, not by address: the new manager may
    // well be made where the old one was.
    host::Link old_manager{}, old_font{};
    kel::link_at_head(f.environment_manager, &old_manager);
    kel::link_at_head(font, &old_font);
    ItemList items{kel::object_item(da::style, second)};
    // Absence of the item means emptying, so only its explicit 0 is tested here.
    if (keep == 0) items.add(kel::int_item(da::empty_dictionaries, 0));
    ASSERT_EQ(send(d, ds::renew, std::move(items)), 0) << k.log().all_text();
    // The recorder is not cleared between the passes, so the flushes add up: one after the first
    // pass and two after the second.
    EXPECT_EQ(calls(ds::flush, "GDOC.DOCUMENT").size(), keep == 1 ? 1u : 2u);
    EXPECT_EQ(old_manager.owner, nullptr) << "the old manager is deleted";
    EXPECT_TRUE(alive(f.environment_manager));
    EXPECT_EQ(manager_fields(f.environment_manager).style_template, second);
    EXPECT_EQ(old_font.owner == font, keep == 0) << "the font stays only when asked";
    // old_font lives on the stack. When the font survives, its chain still points here, so the
    // link must be out before the font is deleted or this pass ends.
    kel::unlink(&old_font);
    EXPECT_EQ(f.style_link.owner, second);
    // The document's link was the only one on the first style; it now hangs on the second.
    EXPECT_EQ(first->links, nullptr);
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(Document, NewEnvmgrRestylesTheManagerOrMakesOne) {
  Object* style = styles(R"({"templates": {"S": {"Body": {}}}})", "S");
  Object* d = document();
  g::DocumentFields& f = doc(d);
  Object* manager = f.environment_manager;
  // Set by hand so that the reset to 0 checked below is visible.
  manager_fields(manager).style_mapping = 1;
  ASSERT_EQ(send(d, ds::new_envmgr, {kel::object_item(da::style, style)}), 0);
  // An existing manager is kept and changed in place, so pointers to it remain valid across
  // new_envmgr.
  EXPECT_EQ(f.environment_manager, manager);
  EXPECT_EQ(manager_fields(manager).style_template, style);
  EXPECT_EQ(manager_fields(manager).style_mapping, 0);
  // Removes the manager to reach the other branch: with none there, the same request has to create
  // one with the style.
  ASSERT_EQ(send(d, ds::del_envmgr), 0);
  EXPECT_EQ(f.environment_manager, nullptr);
  EXPECT_FALSE(alive(manager));
  ASSERT_EQ(send(d, ds::new_envmgr, {kel::object_item(da::style, style)}), 0);
  ASSERT_NE(f.environment_manager, nullptr);
  EXPECT_EQ(manager_fields(f.environment_manager).style_template, style);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Document, EndRunFlushesAndEmptiesTheManagersCache) {
  Object* d = document();
  // A paragraph is opened and closed to leave something in the cache. The check that the count is
  // above 0 makes the later 0 meaningful.
  ASSERT_EQ(send(d, ds::paragraph_start, {kel::string_item(da::style, "Body")}), 0);
  ASSERT_EQ(send(d, ds::paragraph_end), 0);
  EXPECT_GT(manager_fields(doc(d).environment_manager).cache_count, 0);
  ASSERT_EQ(send(d, ds::end_run), 0);
  // Checked before the failure is set up, so the count covers the successful run alone.
  EXPECT_EQ(calls(ds::flush).size(), 1u);
  EXPECT_EQ(manager_fields(doc(d).environment_manager).cache_count, 0);
  // A flush that fails ends the run with the quiet code, logged once.
  rec.failing.insert(ds::flush);
  EXPECT_EQ(send(d, ds::end_run), host::status::quiet_failure);
  EXPECT_EQ(status_logs(), 1);
  // The flag stays set, and later events to this document are answered quietly.
  EXPECT_EQ(doc(d).failed, 1);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// ---- deletion

TEST_F(Document, DeleteReleasesEverythingEvenWhenTheManagerFails) {
  for (bool manager_fails : {false, true}) {
    SCOPED_TRACE(manager_fails);
    k.log().clear();
    Object* d = document();
    g::DocumentFields& f = doc(d);
    // Making the measuring context also sets the rtf_measurement pointer. Its presence is asserted
    // now so that its absence after deletion proves something.
    ASSERT_NE(measuring_context(d), nullptr);
    ASSERT_NE(named(kel::task_pointer::rtf_measurement), nullptr);
    // The second table nests in the first: the outer one moves to the object stack and the inner
    // one becomes current, so deletion has to find them in two places.
    ASSERT_EQ(send(d, ds::table_start), 0);
    ASSERT_EQ(send(d, ds::table_start), 0);
    // All pointers are fetched before the deletion, since f refers to the document's own memory.
    Object* inner = f.current_table;
    Object* outer = static_cast<Object*>(f.object_stack.items[0]);
    Object* fonts = f.font_dictionary;
    Object* colours = f.colour_dictionary;
    Object* font = make("GDOC", "font");
    // The font belongs to the dictionary's contents, so its deletion shows that entries go and not
    // just the dictionary.
    ASSERT_EQ(send(fonts, host::collection::add_item,
                   {kel::string_item(0, "key"), kel::object_item(0, font)}),
              0);
    // Set on every pass, so the first pass explicitly runs without the failure.
    rec.fail_manager_delete = manager_fails;
    const Status status = k.objects().destroy(d);
    // The first failure comes back, logged once; every other step ran all the same.
    EXPECT_EQ(status, manager_fails ? host::status::quiet_failure : 0);
    EXPECT_EQ(status_logs(), manager_fails ? 1 : 0);
    EXPECT_FALSE(alive(d));
    EXPECT_FALSE(alive(inner));
    EXPECT_FALSE(alive(outer));
    EXPECT_FALSE(alive(fonts));
    EXPECT_FALSE(alive(colours));
    EXPECT_FALSE(alive(font));
    EXPECT_EQ(named(kel::task_pointer::rtf_measurement), nullptr);  // term_global ran
  }
}

// ---- the status tail

TEST_F(Document, TheStatusTailLogsOnceAndAnswersQuietly) {
  // Four results for each status flush may give: what end_run answers, whether it is logged and
  // whether the failed flag is set. Only no_memory is logged here; the other failures are flagged
  // without a log entry.
  struct Case {
    Status status;  // what flush answers end_run
    Status answer;
    bool logged;
    bool flagged;
  };
  const Case cases[] = {
      {-1, host::status::quiet_failure, false, true},
      {host::status::no_memory, host::status::quiet_failure, true, true},
      {host::status::quiet_failure, host::status::quiet_failure, false, true},
      {host::make_status(0x8052213F), host::status::quiet_failure, false, true},  // masked
      {host::status::already_reported, host::status::quiet_failure, false, true},
      {0x8005, 0, false, false},
      {0x408005, 0, false, false},  // the low 22 bits decide
  };
  // Only the low 22 bits count: 0x8052213F reduces to 0x12213F, and 0x408005 to 0x8005, so the
  // last two rows must behave alike and answer 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    k.log().clear();
    // A new document for each case, because a failed flag left from the case before would itself
    // make end_run answer quietly.
    Object* d = document();
    // Assignment replaces the whole set, so flush is the one method that fails.
    rec.failing = {ds::flush};
    rec.failure = c.status;
    EXPECT_EQ(send(d, ds::end_run), c.answer);
    EXPECT_EQ(status_logs(), c.logged ? 1 : 0);
    EXPECT_EQ(doc(d).failed, c.flagged ? 1 : 0);
    // The injected failure is removed first, so the deletion is checked without it.
    rec.failing.clear();
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(Document, AFailedDocumentAnswersEveryEventQuietly) {
  Object* d = document();
  // Opens the body environment, so that the ends sent below would have something to close if the
  // flag were ignored.
  ASSERT_EQ(send(d, ds::doc_start, {kel::string_item(da::style, "Body")}), 0);
  // The flag is set directly, so the test covers what a failed document does and not how it came
  // to fail.
  doc(d).failed = 1;
  const int32_t before = depth(d);
  // The test class records these before its parent answers: that is no work done.
  const auto work = [&] {
    return rec.calls.size() - calls(ds::doc_start).size() - calls(ds::env_start).size() -
           calls(ds::env_end).size();
  };
  const size_t calls_before = work();
  // Starts and ends are mixed without regard to nesting; the order does not matter, because none
  // of them may change anything.
  const int32_t selectors[] = {ds::env_start,       ds::env_end,         ds::paragraph_start,
                               ds::paragraph_end,   ds::format_paragraph, ds::table_start,
                               ds::table_end,       ds::colspec,          ds::head_start,
                               ds::row_start,       ds::cell_start,       ds::cell_end,
                               ds::format_cell,     ds::association_start, ds::association_end,
                               ds::caption_start,   ds::caption_end,      ds::format_caption,
                               ds::doc_start,       ds::new_envmgr,       ds::create_global,
                               ds::renew,           ds::end_run,          ds::modify_row};
  for (int32_t selector : selectors) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(send(d, selector, {kel::string_item(da::style, "Body")}),
              host::status::quiet_failure);
  }
  // The depth catches an environment opened or closed, and the call count catches a method that
  // did its work and still answered quietly.
  EXPECT_EQ(depth(d), before);
  EXPECT_EQ(work(), calls_before);
  // No entry at all: otherwise one failure would be logged again by every event that follows it.
  EXPECT_EQ(status_logs(), 0);
  EXPECT_EQ(doc(d).in_caption, 0);
  // Deletion is not refused: a failed document must still release what it holds and answers 0.
  EXPECT_EQ(k.objects().destroy(d), 0);
}

}  // namespace
}  // namespace gendoc_tests
