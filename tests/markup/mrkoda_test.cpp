// MARKUP.ODA through the tests' own destination: the frame (failure check, logging once,
// tracing), nothing sent before a document exists, preferences, the style look-up, the
// start page, page requests, by-group views, first-page labels and the end of a procedure.
#include "tests/markup/oda_fixture.h"

namespace oda_tests {
namespace {

// Framed routines answer this status for a failing event, whatever status the event itself gave. A
// failure that arrives as this value is passed on without a log line.
constexpr Status quiet = host::status::quiet_failure;

class Agent : public OdaTest {
 protected:
  // An agent with its document made, and the events so far forgotten.
  Object* presented(ItemList items = {}) {
    Object* a = make_agent();
    // EXPECT rather than ASSERT: the function returns a value, and gtest's fatal assertions
    // compile only in void functions. A failed presentation is reported with the log text and the
    // test then runs on.
    EXPECT_EQ(present(a, std::move(items)), 0) << k.log().all_text();
    // Presentation itself sends events such as "new" and "doc_start". Left in the list, they would
    // upset the tests that compare the whole list or expect it to be empty.
    events.clear();
    return a;
  }
  std::string text_of(Object* agent, int16_t code) {
    // The answer is written into the item handed over, so it is read from the same list after the
    // call. It is returned as a string of its own because the list ends with this function.
    ItemList items{kel::result_item(code, host::type::string)};
    EXPECT_EQ(kel::get_attributes(agent, items), 0);
    return std::string(kel::item_text(items[0]));
  }
};

// ---- the frame

TEST_F(Agent, AFailedDocumentQuietsEveryRoutineWithoutEventOrLog) {
  Object* agent = presented();
  ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "P")}), 0);
  events.clear();
  // The flag goes up only after init has run: init is in the list below too, and would answer
  // quiet instead of the 0 asserted above.
  recorder.document_failed = 1;
  k.log().clear();
  host::OutputObject* object = output(0, {line("T")}, {line("F")});
  struct Case {
    int32_t selector;
    ItemList items;
  };
  Case cases[] = {
      {sel::init, {}},
      {sel::page, {}},
      {sel::setup, {kel::address_item(0, object), kel::object_item(0, nullptr)}},
      {sel::put_string, {kel::string_item(host::attr::text, "x")}},
      {sel::byline, {}},
      {sel::dirf, {kel::pointer_item(0, nullptr)}},
      {sel::new_title, {}},
      {sel::end_output, {kel::address_item(0, object)}},
      {sel::end_run, {}},
      {sel::term, {}},
      {sel::presentation, {kel::int_item(0, 0)}},
  };
  // The cases are not const because each item list is moved into send. A case can therefore be
  // sent only once; after the call its list must not be relied on.
  for (Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(send(agent, c.selector, std::move(c.items)), quiet);
  }
  // The streamed events.front() is evaluated only when the expectation fails, and then the list
  // has at least one entry, so the message never reads from an empty list.
  EXPECT_TRUE(events.empty()) << events.front();
  EXPECT_TRUE(k.log().records().empty()) << k.log().all_text();
}

TEST_F(Agent, AFailingEventIsLoggedOnceUnlessAlreadyReportedAndReturnedQuiet) {
  struct Case {
    Status failure;
    int logged;
  };
  // An ordinary failure such as 0x80001234 gives one status line. The other three give none:
  // already_reported, quiet itself and -1. The caller sees quiet in all four cases, so the log is
  // the only place where they differ.
  const Case cases[] = {
      {host::make_status(0x80001234), 1},
      {host::status::already_reported, 0},
      {quiet, 0},
      {-1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    Object* agent = presented();
    k.log().clear();
    // The recorder fails event 820, the one put_string leads to here. The routine's own work
    // succeeds, so what it returns and logs comes from the failing event alone.
    recorder.fail_selector = 820;
    recorder.fail_status = c.failure;
    EXPECT_EQ(send(agent, sel::put_string, {kel::string_item(host::attr::text, "x")}), quiet);
    EXPECT_EQ(status_lines(), c.logged);
    // Left set, the injected failure would still be armed while this agent is deleted and the next
    // one is presented, and both are expected to give 0.
    recorder.fail_selector = 0;
    EXPECT_EQ(destroy(agent), 0);
  }
}

// With a failing event these two routines differ from put_string: the status reaches the caller as
// it was, and no line is logged. With a failed document they still answer quiet, as the table in
// the first test shows.
TEST_F(Agent, EndRunAndEndOutputReturnAFailureUnchangedWithoutLog) {
  Object* agent = presented();
  k.log().clear();
  recorder.fail_selector = 850;
  recorder.fail_status = host::make_status(0x80001234);
  EXPECT_EQ(end_output(agent, output(0)), host::make_status(0x80001234));
  // Only the selector changes. fail_status still holds 0x80001234, so end_run meets the same
  // failure on its own event, 438, as end_output met on 850.
  recorder.fail_selector = 438;
  EXPECT_EQ(send(agent, sel::end_run), host::make_status(0x80001234));
  EXPECT_EQ(status_lines(), 0);
}

TEST_F(Agent, TheTraceSwitchTracesFramedRoutines) {
  Object* agent = presented();
  k.host_classes().trace_switch() = 1;
  // The log is emptied after presentation, with the switch already on, so both trace lines must
  // come from the page request that follows.
  k.log().clear();
  ASSERT_EQ(send(agent, sel::page), 0);
  const std::string log = k.log().all_text();
  EXPECT_NE(log.find("selector 435: Entered."), std::string::npos) << log;
  EXPECT_NE(log.find("selector 435: Exited."), std::string::npos) << log;
}

// Before presentation has made a document there is nobody to send to.
TEST_F(Agent, BeforeAnyDocumentPutStringEndRunAndEndOutputSendNothing) {
  Object* agent = make_agent();
  EXPECT_EQ(send(agent, sel::put_string, {kel::string_item(host::attr::text, "x")}), 0);
  EXPECT_EQ(send(agent, sel::end_run), 0);
  // The output object carries a line, so the silence comes from the missing document and not from
  // an object with nothing in it.
  EXPECT_EQ(end_output(agent, output(0, {}, {line("F")})), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(destroy(agent), 0);
}

// ---- new and presentation

TEST_F(Agent, PreferencesComeFromTheRegistryAndPresentationOverridesThem) {
  // The registry is filled before the agent is made. The values are read back ahead of
  // presentation, so making the agent is the step that has to pick them up.
  ASSERT_EQ(k.registry().load_text("[ZUN\\PREFERENCES\\OTEST]\n\"RS\" = \"<rs>\"\n"
                                   "\"TranTab\" = \"latin\"\n\"MetaText\" = \"\"\n"
                                   "\"Charset\" = \"utf-8\"\n\"Encoding\" = \"   \"\n",
                                   "test.reg"),
            0);
  Object* agent = make_agent();
  EXPECT_EQ(text_of(agent, host::attr::record_separator), "<rs>");
  EXPECT_EQ(text_of(agent, host::attr::translate_table), "latin");
  EXPECT_EQ(text_of(agent, at::meta_text), "");
  EXPECT_EQ(text_of(agent, at::charset), "utf-8");
  EXPECT_EQ(text_of(agent, host::attr::encoding), "") << "an encoding of blanks is not stored";
  // These are the values a new agent holds before any presentation. Mode 1 is also what the
  // new_page_at_start and start_page_always items set.
  EXPECT_EQ(fields(agent).start_page_mode, 1);
  EXPECT_EQ(fields(agent).value_554, 1);
  EXPECT_EQ(fields(agent).value_1642, 1);
  // Presentation replaces just the values it is given: the charset goes from "utf-8" to "ascii"
  // and the empty encoding becomes "wlatin1". The record separator is not among the items, so
  // "<rs>" from the registry must survive.
  ASSERT_EQ(present(agent, {kel::string_item(at::charset, "ascii"),
                            kel::string_item(host::attr::encoding, "wlatin1")}),
            0);
  EXPECT_EQ(text_of(agent, at::charset), "ascii");
  EXPECT_EQ(text_of(agent, host::attr::encoding), "wlatin1");
  EXPECT_EQ(text_of(agent, host::attr::record_separator), "<rs>");
}

TEST_F(Agent, TheStyleIsFoundByNameThenUnderStylesElseTheDefaultIsUsed) {
  struct Case {
    const char* name;
    bool not_found;
  };
  // "Styles.Default" is found as given, "default" only once the prefix is added, and "NoSuchStyle"
  // in neither way. Only the last logs 580/225, and it still ends with the default style.
  const Case cases[] = {{"Styles.Default", false}, {"default", false}, {"NoSuchStyle", true}};
  // "default" is known only with the prefix: the second look-up finds it.
  ASSERT_EQ(zungstl(k.host_classes().output_context().layer_context, nullptr, 0, "default", 7),
            nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    k.log().clear();
    Object* agent = presented({kel::string_item(host::attr::style, c.name)});
    EXPECT_EQ(k.log().has_message(580, 225), c.not_found);
    EXPECT_NE(fields(agent).style_template, nullptr);
    // Pointers are compared, so all three cases must end at the very template the store holds, not
    // at an equal copy. The look-up takes the length of the name beside it: 14 for
    // "Styles.Default", 7 for "default" above.
    EXPECT_EQ(fields(agent).style_template,
              zungstl(fields(agent).host.output_context->layer_context, nullptr, 0,
                      "Styles.Default", 14));
    EXPECT_EQ(destroy(agent), 0);
  }
}

// Without the output layer there is no store to look in: both messages, and the document is
// made and started all the same.
TEST_F(Agent, WithoutAnyStyleBothMessagesAreLoggedAndPresentationGoesOn) {
  k.host_classes().output_context().layer_context = nullptr;
  Object* agent = make_agent();
  ASSERT_EQ(present(agent, {kel::string_item(host::attr::style, "Default")}), 0);
  EXPECT_TRUE(k.log().has_message(580, 225));
  // 225 reports that the named style was not found, as in the test above. 226 is added when the
  // default cannot be found either, which leaves style_template null.
  EXPECT_TRUE(k.log().has_message(580, 226));
  EXPECT_EQ(fields(agent).style_template, nullptr);
  EXPECT_EQ(doc_events(), (std::vector<std::string>{"new", "doc_start"}));
}

TEST_F(Agent, SetupTellsGraphViewsByTheirClassName) {
  ASSERT_EQ(k.objects().define_host_class({"VTEST", "Graph_View", "", 0, {}, {}, {}}), 0);
  ASSERT_EQ(k.objects().define_host_class({"VTEST", "GRAPH_VIEWS", "", 0, {}, {}, {}}), 0);
  struct Case {
    const char* name_space;
    const char* name;
    int32_t kind;
  };
  // The whole class name has to match, without regard to case: Graph_View gives 2, while
  // GRAPH_VIEWS, one letter longer, gives 0. The segment view has a kind of its own, 1.
  const Case cases[] = {{"zun", "grseg_view", 1}, {"vtest", "graph_view", 2},
                        {"vtest", "graph_views", 0}, {"zun", "formatter", 0}};
  Object* agent = presented();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One agent serves all the cases, and -1 is none of the expected kinds. A setup that left the
    // field alone would fail even where 0 is expected, instead of passing on an old value.
    fields(agent).graph_view_kind = -1;
    ASSERT_EQ(setup(agent, output(0), make(c.name_space, c.name)), 0);
    EXPECT_EQ(fields(agent).graph_view_kind, c.kind);
  }
}

TEST_F(Agent, TheStartPageItemsSetTheModeAndStartAPageExceptIn_RTF) {
  // A destination of namespace RTF whose classes are the test destination's.
  kernel::ObjectSystem& o = k.objects();
  ASSERT_NE(make_agent(), nullptr);
  // The third name is the parent class. The RTF classes take their behaviour from the test
  // destination, so a difference between the two halves of the table can come only from the
  // namespace.
  ASSERT_EQ(o.define_host_class({"RTF", "DOCUMENT", "OTEST.DOCUMENT", 0, {}, {}, {}}), 0);
  ASSERT_EQ(o.define_host_class({"RTF", "OTEST_ODA", "OTEST.ODA", 0, {}, {}, {}}), 0);
  struct Case {
    const char* name_space;
    int16_t item;
    bool page;
    int32_t mode;
  };
  // The mode follows the item alone: 0, -1 or 1, the same in both namespaces. The page depends on
  // the namespace too: in RTF, start_page_always is the one item of the four that still starts a
  // page.
  const Case cases[] = {
      {"otest", at::new_page_at_start, true, 1}, {"otest", at::start_page_0, true, 0},
      {"otest", at::start_page_minus, true, -1}, {"otest", at::start_page_always, true, 1},
      {"rtf", at::new_page_at_start, false, 1},  {"rtf", at::start_page_0, false, 0},
      {"rtf", at::start_page_minus, false, -1},  {"rtf", at::start_page_always, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name_space) + " " + std::to_string(c.item));
    events.clear();
    // One side is made a std::string so that the text is compared; two plain character pointers
    // would be compared by address.
    Object* agent = make_agent(c.name_space, c.name_space == std::string("rtf") ? "otest_oda" : "oda");
    ASSERT_EQ(present(agent, {kel::int_item(c.item, 1)}), 0);
    EXPECT_EQ(lines_starting("agent new_page").size(), c.page ? 1u : 0u);
    EXPECT_EQ(fields(agent).start_page_mode, c.mode);
    EXPECT_EQ(destroy(agent), 0);
  }
}

TEST_F(Agent, AUserTextOfZeroLengthStillMakesTheParagraph) {
  Object* agent = make_agent();
  // The explicit length 0 makes an item that is present but empty. Its presence decides: the
  // paragraph is sent with empty text under 153 and with the same style and alignment items.
  ASSERT_EQ(present(agent, {kel::string_item(at::user_text, "", 0)}), 0);
  EXPECT_EQ(lines_starting("doc format_paragraph"),
            std::vector<std::string>{
                "doc format_paragraph 153=\"\" 380=\"UserText\" 2343='L'"});
}

TEST_F(Agent, ASecondPresentationRenewsTheDocument) {
  Object* agent = presented();
  Object* document = fields(agent).document;
  // The agent keeps the document object it has and sends it "renew" where the first presentation
  // sent "new". Pointers to the document taken earlier therefore stay good across presentations.
  ASSERT_EQ(present(agent), 0);
  EXPECT_EQ(fields(agent).document, document);
  EXPECT_EQ(doc_events(), (std::vector<std::string>{"renew", "doc_start"}));
  EXPECT_EQ(lines_starting("agent renew").size(), 1u);
}

// ---- pages

TEST_F(Agent, PageTruncatesDoublesAndFollowsContinuations) {
  Object* agent = presented();
  ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "P")}), 0);
  AttributeItem wanted = kel::result_item(at::byline_wanted, host::type::answered_string);
  wanted.pointer_as_integer = 1;
  AttributeItem more[] = {kel::int_item(at::keep, 7), wanted};
  // Skip stands in the list itself, while keep and byline_wanted are reached only through the
  // continuation item. The 2.9 loses its fraction and is kept as 2; rounding would give 3.
  ASSERT_EQ(send(agent, sel::page, {kel::double_item(at::skip, 2.9), kel::continuation_item(more, 2)}),
            0);
  EXPECT_EQ(fields(agent).page_pending, 1);
  // This is the second item of the continuation, so the value 1 shows that the walk went through
  // to its end.
  EXPECT_EQ(fields(agent).byline_wanted, 1);
  // A source that answers neither value leaves the defaults the page set.
  ASSERT_EQ(setup(agent, output(0), nullptr), 0);
  EXPECT_EQ(fields(agent).value_371, 2);
  EXPECT_EQ(fields(agent).value_619, 7);
  // And one that answers them wins.
  kernel::OutputObjectSpec spec;
  spec.source = records().make_source(0, 4, 5);
  ASSERT_EQ(setup(agent, records().make_output_object(spec), nullptr), 0);
  EXPECT_EQ(fields(agent).value_371, 4);
  EXPECT_EQ(fields(agent).value_619, 5);
}

TEST_F(Agent, TheFirstPageIsLabelledFromTheTopEntryElseTheProcedureName) {
  struct Case {
    const char* entry_label;  // null: no entry
    const char* expected;
  };
  const Case cases[] = {{"The PRINT Procedure", "The PRINT Procedure"}, {"", "PRINT"},
                        {nullptr, "PRINT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Object* agent = presented();
    ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "PRINT")}), 0);
    // Without an entry dirf is not sent at all, so top_entry stays null. That differs from the
    // case of an entry whose label is empty, although both fall back to "PRINT".
    if (c.entry_label) {
      host::ContentsEntry* entry = records().make_contents_entry("Print", c.entry_label);
      ASSERT_EQ(send(agent, sel::dirf, {kel::pointer_item(0, entry)}), 0);
    }
    // The first setup after init starts a page although its flags are 0; the second needs the
    // new_page flag to start another. Only the first event carries the label, in 138, together
    // with 951=1.
    ASSERT_EQ(setup(agent, output(0), nullptr), 0);
    ASSERT_EQ(setup(agent, output(host::output_flags::new_page), nullptr), 0);
    EXPECT_EQ(lines_starting("agent new_page"),
              (std::vector<std::string>{
                  "agent new_page 949=1 950=0 138=\"" + std::string(c.expected) + "\" 951=1",
                  "agent new_page 949=1 950=1"}));
    // Two pages were started but one was labelled, so the count stays at 1.
    EXPECT_EQ(fields(agent).labelled_pages, 1);
    events.clear();
    EXPECT_EQ(destroy(agent), 0);
  }
}

TEST_F(Agent, TermFinishesTheLastPageOnlyWhenOneWasStarted) {
  Object* agent = presented();
  ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "P")}), 0);
  ASSERT_EQ(send(agent, sel::term), 0);
  EXPECT_TRUE(lines_starting("agent new_page").empty());
  // No setup came between init and term, so no page was begun and there is none to finish. The
  // document is still told that the run has ended.
  EXPECT_EQ(doc_events(), std::vector<std::string>{"end_run"});
  ASSERT_EQ(send(agent, sel::init, {kel::string_item(host::attr::name, "P")}), 0);
  ASSERT_EQ(setup(agent, output(0), nullptr), 0);
  // The setup above has just sent a new_page event of its own. Once it is forgotten, the single
  // line expected below must come from term.
  events.clear();
  ASSERT_EQ(send(agent, sel::term), 0);
  EXPECT_EQ(lines_starting("agent new_page"),
            std::vector<std::string>{"agent new_page 295=0 494=1 949=0 950=1"});
}

// ---- by-group views

TEST_F(Agent, ABy_ViewIsOnlyLinkedAndGivesTheByLine) {
  ASSERT_EQ(k.objects().define_host_class({"VTEST", "by_View", "ZUN.BY_VIEW", 0, {}, {}, {}}), 0);
  Object* agent = presented();
  Object* view = make("vtest", "by_view");
  ItemList text{kel::string_item(host::output_attr::byline, "Region=West")};
  ASSERT_EQ(kel::set_attributes(view, text), 0);
  // The new_page flag would start a page for another kind of view. Here it must send no event and
  // leave page_pending at 0.
  ASSERT_EQ(setup(agent, output(host::output_flags::new_page), view), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(fields(agent).page_pending, 0) << "a by-group view does nothing else";
  ASSERT_EQ(send(agent, sel::byline), 0);
  EXPECT_EQ(events, std::vector<std::string>{"doc format_text 0=\"Region=West\" 2343='C'"});
  // Without the BYLINE option nothing is written.
  events.clear();
  k.options().set_boolean("BYLINE", false);
  ASSERT_EQ(send(agent, sel::byline), 0);
  EXPECT_TRUE(events.empty());
  // The option is turned on again before the view is deleted. Otherwise the silence at the end
  // could come from the option and would prove nothing about the cleared link.
  k.options().set_boolean("BYLINE", true);
  // The view's delete clears the link: no by-line after it.
  ASSERT_EQ(destroy(view), 0);
  ASSERT_EQ(send(agent, sel::byline), 0);
  EXPECT_TRUE(events.empty());
}

// A view deleted after its agent must not write into the agent's freed storage.
TEST_F(Agent, TheAgentLeavesTheChainsOfItsViewsWhenItGoes) {
  Object* first_view = records().make_by_view("A");
  Object* second_view = records().make_by_view("B");
  Object* agent = presented();
  ASSERT_EQ(setup(agent, output(0), first_view), 0);
  // An agent is linked to one by-group view at a time, so the second setup must take it out of the
  // first view's chain before joining the second's.
  ASSERT_EQ(setup(agent, output(0), second_view), 0);
  EXPECT_EQ(first_view->links, nullptr) << "relinking leaves the first view's chain";
  EXPECT_NE(second_view->links, nullptr);
  // The agent goes before its views here; the by-line test above covers the opposite order. Each
  // side has to undo the link, because either may be deleted first.
  ASSERT_EQ(destroy(agent), 0);
  EXPECT_EQ(second_view->links, nullptr);
  EXPECT_EQ(destroy(second_view), 0);
  EXPECT_EQ(destroy(first_view), 0);
}

TEST_F(Agent, DirfKeepsTheFirstTopEntryAndEndDirClearsItAtTheTop) {
  Object* agent = presented();
  host::ContentsEntry* top = records().make_contents_entry("P", "");
  // The third argument makes top the parent of inner. Being nested is why the calls with inner
  // leave top_entry alone, both on the way in and on the way out.
  host::ContentsEntry* inner = records().make_contents_entry("G", "", top);
  ASSERT_EQ(send(agent, sel::dirf, {kel::pointer_item(0, top)}), 0);
  ASSERT_EQ(send(agent, sel::dirf, {kel::pointer_item(0, inner)}), 0);
  EXPECT_EQ(fields(agent).top_entry, top);
  ASSERT_EQ(send(agent, sel::end_dir, {kel::pointer_item(0, inner)}), 0);
  EXPECT_EQ(fields(agent).top_entry, top);
  ASSERT_EQ(send(agent, sel::end_dir, {kel::pointer_item(0, top)}), 0);
  EXPECT_EQ(fields(agent).top_entry, nullptr);
}

TEST_F(Agent, DefaultColorAnswersOne) {
  // No presentation is needed: the answer does not depend on a document.
  Object* agent = make_agent();
  ASSERT_EQ(send(agent, sel::default_color, {kel::result_item(0, host::type::int32)}), 0);
  // The item list was moved into send, so the answer is read from last, where the fixture keeps
  // the items of the latest call.
  EXPECT_EQ(kel::item_int(last[0]), 1);
  EXPECT_EQ(last[0].type, host::type::int32);
}

}  // namespace
}  // namespace oda_tests
