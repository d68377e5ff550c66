// The event interpreter: finding events by number, name, template and TRIGGER record;
// blocking; routing to the document of a target; style environments and the event stack;
// the passes of a call; TRIGGER levels and their limit; the end of a call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tagsets/event_fixture.h"

namespace {

using namespace event_tests;

// Loads small tagsets, raises their events on a test document named body and compares what comes
// out: the text written, the status, the event stack, the open environments, the journal and the
// messages logged. The document keeps its state from one call to the next within a test, so text
// adds up until clear() and an event left open stays on the stack; the order of the calls matters.
// Most Interpreter tests use the tagset below, a few load one of their own, and the
// ListsDecidedAhead tests each bring theirs and repeat calls with changing values.
constexpr char tagset_t[] = R"tpl(
define tagset t;
  define event doc;
    style = Header;
    start: put "<doc>" nl;
    finish: put "</doc>" nl;
  end;
  define event plain; put "plain:" event_name nl; end;
  define event unknown; put "unknown:" event_name nl; end;
  define event closing; finish: put "closing" nl; end;
  define event both; start: put "[" state; finish: put state "]"; end;
  define event empty_both; start: put empty "/" state; finish: put "/" empty "/" state; end;
  define event caller; trigger plain; end;
  define event toc; target = contents; put "toc" nl; put "v=" value nl; end;
  define event calls_toc; put "a"; trigger toc; put "b"; end;
  define event to_body; target = body; put "body!"; end;
  define event calls_body; trigger to_body; end;
  define event block2; block plain; block plain; end;
  define event unblock1; unblock plain; end;
  define event nest; style = Header; start: put "("; finish: put ")"; end;
  define event link; start: put "a"; finish: put "u=" url; end;
  define event classy; put "c=" htmlclass; end;
  define event hdr; style = Header; put "h=" htmlclass; end;
  define event calls_hdr; put "["; trigger hdr; put "]"; put "after=" htmlclass; end;
  define event inner; put "i"; break; put "x"; end;
  define event outer; put "<"; trigger inner; put ">"; break / if exists(value); put "tail"; end;
  define event callee; start: put "c" trigger_name; finish: put "C" state trigger_name; end;
  define event styled_toc; target = contents; style = Header; put "t"; end;
  define event calls_styled_toc; put "a"; trigger styled_toc; put "b"; end;
  define event calls_nest; put "a"; trigger hdr; put "b"; end;
  define event calls_callee; start: trigger callee finish; put state trigger_name; end;
  define event pair; start: put "b"; finish: put "f"; end;
  define event calls_pair; start: put "<"; finish: trigger pair; put ">"; end;
end;
)tpl";

// Holds the setup for the tests of single calls. The styles set here are what env_start finds when
// an event or a caller names them.
class Interpreter : public EventTest {
 protected:
  // The list of names is the name table, numbered from 1: 1 is plain, 2 is nothing, 3 is doc. The
  // tagset has no event called nothing, so number 2 tests a missing event, and unknown is the
  // default that runs in its place.
  Interpreter() {
    load(tagset_t, "t", {"plain", "nothing", "doc"}, "unknown");
    // The text stored under 1859 is what the events read as htmlclass, so hdr writes "h=H" inside
    // an environment of Header.
    styles["Header"] = {{1859, "H"}};
    styles["Cls"] = {{1859, "from-style"}};
    styles["(element)"] = {{1859, "from-element"}};
  }
  // rfind with position 0 looks at the start of the line only, which makes this a prefix test:
  // "env_start" counts "env_start Header C" as well as "env_start - C 2332".
  static int count(const std::vector<std::string>& journal, std::string_view prefix) {
    return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  }
};

TEST_F(Interpreter, FindsTheEventEachFormOfItemZeroNames) {
  // The one statement of caller, TRIGGER plain, stands in its begin list because the event has no
  // START or FINISH section. The record itself serves below as a way to name plain.
  const event_template::Statement* trigger = fields(event("caller")).begin;
  ASSERT_NE(trigger, nullptr);
  const struct Case {
    const char* what;
    // Item 0 of a call says which event to run; its type decides how it is read. A name is found
    // whatever its case, but event_name gives it back as the caller wrote it, hence "plain:PLAIN",
    // while a number, a template or a record gives the defined name.
    AttributeItem first;
    std::string written;
  } cases[] = {
      {"number 0", number(0, 0), ""},
      {"a number past the table", number(0, 4), ""},
      {"a negative number", number(0, -1), ""},
      {"the number of a defined event", number(0, 1), "plain:plain\n"},
      {"the number of a missing event runs the default", number(0, 2), "unknown:nothing\n"},
      {"a name in another case", text(0, "PLAIN"), "plain:PLAIN\n"},
      {"a name the tagset lacks runs the default", text(0, "nothing"), "unknown:nothing\n"},
      {"a text reference",
       {0, host::type::text_reference, 0, {.address = zunstxt(string_manager, "plain", 5)}},
       "plain:plain\n"},
      {"the template", kel::object_item(0, event("plain")), "plain:plain\n"},
      {"a TRIGGER record",
       kel::address_item(0, const_cast<event_template::Statement*>(trigger)), "plain:plain\n"},
      {"an object that is no event", kel::object_item(0, agent), ""},
      {"a double", kel::double_item(0, 1.0), ""},
  };
  for (const Case& c : cases) {
    clear(*body);
    // The answer is 0 for items that name no event as well, so a wrong item can be told from a
    // right one only by the text.
    EXPECT_EQ(raise(*body, c.first), 0) << c.what;
    EXPECT_EQ(written(), c.written) << c.what;
  }
}

TEST_F(Interpreter, AnEventNeitherTheTagsetNorADefaultHasIsDisabledInTheTable) {
  // Without a default, a missing event has nothing to run in its place. The first call by number
  // then marks the entry of the table with length 0 and no event.
  body->state.default_event = nullptr;
  EXPECT_EQ(raise(*body, number(0, 2)), 0);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(names[2].length, 0) << "later calls skip it at once";
  EXPECT_EQ(names[2].event, nullptr);
  EXPECT_EQ(raise("nothing"), 0);
  EXPECT_EQ(written(), "");
  // The defined ones are cached.
  EXPECT_EQ(raise(*body, number(0, 3)), 0);
  // The entry gets its event when the number is first raised; the pointer is the same one a lookup
  // by name gives.
  EXPECT_EQ(names[3].event, event("doc"));
}

TEST_F(Interpreter, EventZeroWithTheFinishFlagWritesOnlyThePendingPieces) {
  // Sets up by hand a piece that is waiting to be written. Number 0 names no event, so the call
  // has no statements to run, and the empty journal shows that no environment was opened or closed
  // on the way.
  body->put.pieces[0] = kel::text_piece("pending", 7, 0);
  body->put.piece_count = 1;
  EXPECT_EQ(raise(*body, number(0, 0), {finish()}), 0);
  EXPECT_EQ(written(), "pending");
  EXPECT_EQ(body->put.piece_count, 0);
  EXPECT_TRUE(body->journal.empty());
}

// Blocking is counted per event: block2 raises the count to 2, each unblock1 takes one off, and
// the record leaves the list at 0. Code that treated blocking as a flag would let plain run after
// the first unblock.
TEST_F(Interpreter, BlockTwiceAndUnblockOnceLeavesTheEventBlocked) {
  ASSERT_EQ(raise("block2"), 0);
  ASSERT_NE(body->state.blocked, nullptr);
  EXPECT_EQ(body->state.blocked->count, 2);
  // All four ways to name the event must meet the block. That none of them wrote anything is
  // checked by the exact text after the TRIGGER below, since the output is not cleared in between.
  for (AttributeItem first : {text(0, "plain"), text(0, "Plain"), number(0, 1),
                              kel::object_item(0, event("plain"))}) {
    EXPECT_EQ(raise(*body, first), 0);
  }
  EXPECT_EQ(raise("caller"), 0) << "a TRIGGER of a blocked event still runs it";
  EXPECT_EQ(written(), "plain:caller\n") << "in the call of the event that triggers it";
  clear(*body);
  ASSERT_EQ(raise("unblock1"), 0);
  EXPECT_EQ(raise("plain"), 0);
  EXPECT_EQ(written(), "") << "still blocked once";
  ASSERT_EQ(raise("unblock1"), 0);
  EXPECT_EQ(body->state.blocked, nullptr);
  EXPECT_EQ(raise("plain"), 0);
  EXPECT_EQ(written(), "plain:plain\n");
  ASSERT_EQ(raise("unblock1"), 0) << "an event that is not blocked";
  EXPECT_EQ(body->state.blocked, nullptr);
}

TEST_F(Interpreter, AStartCallOfAnEventWithOnlyFinishStatementsDoesNothing) {
  EXPECT_EQ(raise("closing"), 0);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(body->state.depth, 0);
  // The finish call must not look for an entry to pop, because the start call pushed none. A pop
  // here would log 524, or take the entry of an enclosing event.
  EXPECT_EQ(raise("closing", {finish()}), 0);
  EXPECT_EQ(written(), "closing\n");
  EXPECT_EQ(body->state.depth, 0) << "no begin statements: nothing to pop";
  EXPECT_EQ(messages(580, 524), 0);
}

// doc has both sections, so its start call leaves one stack entry and the Header environment open.
// The finish statements run inside that environment, and only then are both taken away.
TEST_F(Interpreter, AStartCallKeepsItsEntryAndEnvironmentUntilTheFinishCall) {
  EXPECT_EQ(raise("doc"), 0);
  EXPECT_EQ(written(), "<doc>\n");
  EXPECT_EQ(body->state.depth, 1);
  EXPECT_EQ(body->state.stack[0], 1);
  EXPECT_EQ(body->environments.size(), 1u);
  EXPECT_EQ(body->journal, std::vector<std::string>{"env_start Header C"});
  EXPECT_EQ(raise("doc", {finish()}), 0);
  EXPECT_EQ(written(), "<doc>\n</doc>\n");
  EXPECT_EQ(body->state.depth, 0);
  EXPECT_TRUE(body->environments.empty());
  EXPECT_EQ(body->journal.back(), "env_end");
}

TEST_F(Interpreter, AnEmptyCallRunsTheBeginThenTheFinishStatements) {
  // One call runs "[" state and then state "]". STATE remains start in the finish list, which
  // gives "[start" and "start]".
  EXPECT_EQ(raise("both", {empty_call()}), 0);
  EXPECT_EQ(written(), "[startstart]") << "the second pass runs the finish list, STATE stays";
  clear(*body);
  EXPECT_EQ(raise("empty_both", {empty_call()}), 0);
  EXPECT_EQ(written(), "1/start/1/start");
  EXPECT_EQ(body->state.depth, 0);
}

// At level 0 a plain TRIGGER takes the phase of the call, not that of the list it stands in.
TEST_F(Interpreter, APlainTriggerAtLevelZeroTakesTheCallsPhase) {
  // The finish list of calls_pair holds the TRIGGER in both cases. With an EMPTY call the phase is
  // start, so pair gives "b" between "<" and ">"; with a finish call it gives "f", and "<" is not
  // written because the start list does not run.
  const struct {
    const char* name;
    std::vector<AttributeItem> items;
    const char* expected;
  } cases[] = {
      {"an EMPTY start call: the finish list triggers the begin statements", {empty_call()}, "<b>"},
      {"a finish call: the finish statements", {finish()}, "f>"},
  };
  for (const auto& c : cases) {
    clear(*body);
    EXPECT_EQ(raise("calls_pair", c.items), 0) << c.name;
    EXPECT_EQ(written(), c.expected) << c.name;
  }
}

TEST_F(Interpreter, AContentsEventRaisedOnTheBodyRunsInTheContentsDocument) {
  EXPECT_EQ(raise("toc", {text(287, "x")}), 0) << "no contents document: nothing";
  EXPECT_EQ(written(), "");
  // Routing finds the other document through the agent's contents field; until that is set, the
  // event is dropped with status 0.
  TestDocument& contents = make_document();
  contents.state.target = host::target_kind::contents;
  body->state.target = host::target_kind::body;
  agent_fields().contents = contents.object;
  EXPECT_EQ(raise("toc", {text(287, "x")}), 0);
  EXPECT_EQ(written(), "");
  // A call routed as a whole loses its attributes, so value is empty and the "v=" part is missing.
  // The TRIGGER below hands them on and adds "v=y".
  EXPECT_EQ(written(contents), "toc\n") << "without the call's attributes";
  // A TRIGGER of it takes this call's attributes along.
  EXPECT_EQ(raise("calls_toc", {text(287, "y")}), 0);
  // The body's own statements go on around the routed TRIGGER, and the text of toc goes to the
  // contents document alone.
  EXPECT_EQ(written(), "ab");
  EXPECT_EQ(written(contents), "toc\ntoc\nv=y\n");
}

// The target of to_body is found to be the very document the call came in on. It then runs in
// place, once for the call and once for the TRIGGER, giving "body!" twice.
TEST_F(Interpreter, ADocumentThatIsItsOwnTargetRunsTheEventItself) {
  agent_fields().body = body->object;  // and the body has no target kind yet
  EXPECT_EQ(raise("to_body"), 0);
  EXPECT_EQ(raise("calls_body"), 0);
  EXPECT_EQ(written(), "body!body!");
}

TEST_F(Interpreter, ATriggerChainPastTheNestingLimitSkipsTheDeepestTrigger) {
  std::string source = "define tagset deep;\n";
  // Each event writes its number, triggers the next one and writes ">" after it. e0 runs at level
  // 0 and e65 at level 65; the TRIGGER of e66 would be one level deeper and is left out. e66 has
  // no TRIGGER, so the chain ends there in any case.
  for (int i = 0; i <= 66; ++i) {
    source += "define event e" + std::to_string(i) + "; put \"<" + std::to_string(i) + "\"; ";
    if (i < 66) source += "trigger e" + std::to_string(i + 1) + "; put \">\"; ";
    source += "end;\n";
  }
  source += "define event after; put \"after\" state trigger_name; end;\nend;\n";
  load(source, "deep");
  EXPECT_EQ(raise("e0"), 0);
  std::string expected;
  for (int i = 0; i <= 65; ++i) expected += "<" + std::to_string(i);
  // e0 to e65 are 66 events, and each of them closes with its own ">", which shows that the
  // skipped TRIGGER did not end the lists above it.
  expected += std::string(66, '>');
  EXPECT_EQ(written(), expected) << "e66 is not run; e65 goes on after its TRIGGER";
  ASSERT_EQ(messages(580, 522), 1);
  const auto& records = k.log().records();
  const auto logged = std::find_if(records.begin(), records.end(), [](const kernel::LogRecord& r) {
    return r.kind == kernel::LogRecord::Kind::message && r.number == 522;
  });
  ASSERT_NE(logged, records.end());
  // The message has to name the event that was skipped, not the one whose TRIGGER was refused.
  EXPECT_NE(logged->text.find("e66"), std::string::npos) << logged->text;

  clear(*body);
  EXPECT_EQ(raise("after"), 0);
  // trigger_name is empty at level 0, so "afterstart" with nothing behind it shows that the level
  // was counted back down in full.
  EXPECT_EQ(written(), "afterstart") << "the next event runs at level 0";
  EXPECT_EQ(messages(580, 522), 1);
}

// The stack holds 100 entries. A start call past that is only counted in overflow, and a later
// finish call uses up that count before it pops an entry, so starts and finishes stay in pairs.
TEST_F(Interpreter, AnEventStackPast100StaysMatchedAndUsable) {
  for (int i = 0; i < 101; ++i) ASSERT_EQ(raise("nest"), 0) << i;
  EXPECT_EQ(messages(580, 523), 1);
  EXPECT_EQ(body->state.depth, 100);
  EXPECT_EQ(body->state.overflow, 1);
  EXPECT_EQ(count(body->journal, "env_start"), 101) << "the 101st opens its environment";
  EXPECT_EQ(count(body->journal, "env_end"), 1) << "and closes it again, unrecorded";
  EXPECT_EQ(body->environments.size(), 100u);
  // The first finish call brings overflow from 1 to 0 and leaves the 100 entries alone; the other
  // 100 pop one entry and one environment each. With the early env_end of the 101st start that
  // makes 101 env_end lines, and no 524 is logged.
  for (int i = 0; i < 101; ++i) ASSERT_EQ(raise("nest", {finish()}), 0) << i;
  EXPECT_EQ(messages(580, 524), 0);
  EXPECT_EQ(body->state.depth, 0);
  EXPECT_EQ(body->state.overflow, 0);
  EXPECT_EQ(count(body->journal, "env_end"), 101);
  EXPECT_TRUE(body->environments.empty());
  EXPECT_EQ(written(), std::string(101, '(') + std::string(101, ')'));

  // The next event is recorded and closed as usual.
  clear(*body);
  ASSERT_EQ(raise("doc"), 0);
  EXPECT_EQ(body->state.depth, 1);
  ASSERT_EQ(raise("doc", {finish()}), 0);
  EXPECT_EQ(body->state.depth, 0);
  EXPECT_TRUE(body->environments.empty());
  EXPECT_EQ(written(), "<doc>\n</doc>\n");
}

TEST_F(Interpreter, AFinishCallWithNothingStartedLogsAndStaysAtZero) {
  // nest has begin statements, so unlike an event with finish statements only, it expects an
  // entry. The finish list still runs and writes ")", but no env_end appears in the journal, as
  // there is no environment to close.
  EXPECT_EQ(raise("nest", {finish(), number(xml::attr::pop_control, 1)}), 0);
  EXPECT_EQ(messages(580, 524), 1);
  EXPECT_EQ(body->state.depth, 0);
  EXPECT_EQ(body->journal, std::vector<std::string>{"flush_buf"});
  EXPECT_EQ(written(), ")");
  EXPECT_EQ(raise("doc"), 0);
  // The depth counts from 0 again: had the finish call gone below zero, this start would not reach
  // 1.
  EXPECT_EQ(body->state.depth, 1);
}

// Each row leads to one env_start line or none. The order seen is: the event's style, unless
// caller_style_wins is set; then the caller's name or object; then the document's own element;
// then extra style attributes with no style at all. With style_text_only, only a style of the
// event itself opens an environment.
TEST_F(Interpreter, TheStyleOfTheEnvironmentComesFromTheEventOrTheCaller) {
  const struct Case {
    const char* what;
    const char* event;
    std::vector<AttributeItem> attributes;
    const char* opened;  // null: no environment
  } cases[] = {
      {"the event's style", "doc", {}, "env_start Header C"},
      {"the event's style wins", "doc", {text(380, "Caller")}, "env_start Header C"},
      {"unless the caller's wins",
       "doc",
       {text(380, "Caller"), number(xml::attr::caller_style_wins, 1)},
       "env_start Caller C"},
      {"the caller's name", "plain", {text(380, "Caller")}, "env_start Caller C"},
      {"the caller's object", "plain", {kel::object_item(380, agent)}, "env_start object C"},
      {"the document's own element",
       "plain",
       {number(xml::attr::own_style, 1)},
       "env_start element 0"},
      {"a name before the own element",
       "plain",
       {number(xml::attr::own_style, 1), text(380, "Caller")},
       "env_start Caller C"},
      {"extra style attributes only", "plain", {text(2332, "body")}, "env_start - C 2332"},
      {"nothing", "plain", {}, nullptr},
      {"write_style without a style of its own",
       "plain",
       {text(380, "Caller"), number(xml::attr::style_text_only, 1)},
       nullptr},
      {"write_style with one", "doc", {number(xml::attr::style_text_only, 1)},
       "env_start Header C"},
  };
  ASSERT_EQ(k.objects().create("testxml", "agent", 0, nullptr, &body->style_element), 0);
  for (const Case& c : cases) {
    // Start calls of doc leave an entry and an environment behind, so each case begins by emptying
    // them by hand.
    body->journal.clear();
    body->environments.clear();
    body->state.depth = 0;
    ASSERT_EQ(raise(c.event, c.attributes), 0) << c.what;
    if (!c.opened) {
      EXPECT_EQ(count(body->journal, "env_start"), 0) << c.what;
      continue;
    }
    ASSERT_FALSE(body->journal.empty()) << c.what;
    // Only the first line is compared, because a call of plain pops at its end and adds further
    // lines.
    EXPECT_EQ(body->journal[0], c.opened) << c.what;
  }
}

TEST_F(Interpreter, TheOwnStyleElementComesWithoutItsClass) {
  host::Object* element = nullptr;
  ASSERT_EQ(k.objects().create("testxml", "agent", 0, nullptr, &element), 0);
  body->style_element = element;
  styles["Caller"] = {{1859, "from-caller"}};
  // The class is empty here, and an empty value takes the literal before it along, so even "c=" is
  // missing. The text checked below therefore comes from the second call alone.
  EXPECT_EQ(raise("classy", {number(xml::attr::own_style, 1)}), 0);
  EXPECT_EQ(raise("classy", {text(380, "Caller")}), 0);
  EXPECT_EQ(written(), "c=from-caller");
}

// Without attributes, a start call pops when its event has no finish statements and stays open
// when it has some. pop_control overrides that: 0 keeps the entry even for plain, and a positive
// value pops even doc. An EMPTY call or own_style also ends doc at once.
TEST_F(Interpreter, TheEndOfACallPopsAsItsAttributesSay) {
  const struct Case {
    const char* what;
    const char* event;
    std::vector<AttributeItem> attributes;
    int32_t depth;
    size_t environments;
  } cases[] = {
      {"begin and finish: kept for the finish call", "doc", {}, 1, 1},
      {"no finish statements: popped", "plain", {}, 0, 0},
      {"0 never pops", "plain", {number(xml::attr::pop_control, 0)}, 1, 0},
      {"0 never pops an environment", "doc", {number(xml::attr::pop_control, 0)}, 1, 1},
      {"positive always pops", "doc", {number(xml::attr::pop_control, 1)}, 0, 0},
      {"an empty call pops", "doc", {empty_call()}, 0, 0},
      {"the own element pops at once", "doc", {number(xml::attr::own_style, 1)}, 0, 0},
  };
  for (const Case& c : cases) {
    body->environments.clear();
    body->state.depth = 0;
    ASSERT_EQ(raise(c.event, c.attributes), 0) << c.what;
    EXPECT_EQ(body->state.depth, c.depth) << c.what;
    EXPECT_EQ(body->environments.size(), c.environments) << c.what;
  }
}

TEST_F(Interpreter, TheCallersUrlAndHreftargetAreClearedWhenItsStyleWins) {
  // An empty style still opens an environment. It has no URL of its own, so the url slot can only
  // hold what the caller passed.
  styles["Link"] = {};
  const std::vector<AttributeItem> link = {text(380, "Link"), text(551, "http://x"),
                                           text(789, "_top")};
  ASSERT_EQ(raise("link", link), 0);
  // The finish call passes no attributes. Its url comes from the environment that the start call
  // filled and left open.
  ASSERT_EQ(raise("link", {finish()}), 0);
  EXPECT_EQ(written(), "au=http://x");
  clear(*body);
  std::vector<AttributeItem> winning = link;
  winning.push_back(number(xml::attr::caller_style_wins, 1));
  ASSERT_EQ(raise("link", winning), 0);
  ASSERT_EQ(body->environments.size(), 1u);
  const AttributeItem& url = body->environments.back()->slots[xml::slot::url];
  const AttributeItem& hreftarget = body->environments.back()->slots[xml::slot::hreftarget];
  // The slot is set to a string of length 0. The finish list then finds url empty and leaves out
  // "u=" with it, so only the "a" of the start list is written.
  EXPECT_EQ(url.type, host::type::string);
  EXPECT_EQ(url.length, 0);
  EXPECT_EQ(hreftarget.length, 0);
  ASSERT_EQ(raise("link", {finish()}), 0);
  EXPECT_EQ(written(), "a");
}

// The environment is opened before any statement runs and before the entry is pushed. A failure
// there leaves no text and no entry, and the next call starts from a clean stack.
TEST_F(Interpreter, AFailingEnvStartEndsTheCallWithNothingPushed) {
  body->fail_env_start = host::status::no_memory;
  EXPECT_EQ(raise("doc"), host::status::no_memory);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(body->state.depth, 0);
  body->fail_env_start = 0;
  EXPECT_EQ(raise("doc"), 0);
  EXPECT_EQ(written(), "<doc>\n");
}

TEST_F(Interpreter, AFailureOfTheRoutedDocumentEndsTheCall) {
  TestDocument& contents = make_document();
  contents.state.target = host::target_kind::contents;
  agent_fields().contents = contents.object;
  contents.fail_env_start = host::status::no_memory;
  // styled_toc has a style, so the routed call has to open an environment in the contents
  // document, and that is where it fails. Its status comes back through the body's call, both for
  // a direct call and for a TRIGGER.
  EXPECT_EQ(raise("styled_toc"), host::status::no_memory);
  EXPECT_EQ(raise("calls_styled_toc"), host::status::no_memory);
  EXPECT_EQ(written(), "a") << "the statements after the TRIGGER do not run";
  EXPECT_EQ(body->state.depth, 0);
}

TEST_F(Interpreter, AFailingEnvironmentOfATriggerEndsTheCall) {
  body->fail_env_start = host::status::no_memory;
  EXPECT_EQ(raise("calls_nest"), host::status::no_memory);
  // The piece put before the failing TRIGGER is still written, while the "b" after it is not.
  EXPECT_EQ(written(), "a");
  EXPECT_TRUE(body->environments.empty());
  EXPECT_EQ(body->state.depth, 0);
}

TEST_F(Interpreter, AFailingEnvEndAtTheEndOfACallIsAnswered) {
  ASSERT_EQ(raise("doc"), 0);
  body->fail_env_end = host::status::no_memory;
  // The entry is popped even though env_end fails; keeping it would leave the stack one too deep
  // for the calls that follow.
  EXPECT_EQ(raise("doc", {finish()}), host::status::no_memory);
  EXPECT_EQ(written(), "<doc>\n</doc>\n") << "its pieces are written all the same";
  EXPECT_EQ(body->state.depth, 0);
}

TEST_F(Interpreter, AFailingFlushAtAFullStackLeavesTheStackAsItWas) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(raise("nest"), 0);
  // At a full stack the start call flushes before it counts the overflow and logs 523. When the
  // flush fails neither has happened yet, so the caller, who sees an error, owes no finish call
  // for it.
  body->fail_flush = host::status::no_memory;
  EXPECT_EQ(raise("nest"), host::status::no_memory);
  EXPECT_EQ(body->state.depth, 100);
  EXPECT_EQ(body->state.overflow, 0);
  EXPECT_EQ(messages(580, 523), 0);
  EXPECT_EQ(body->environments.size(), 100u) << "the environment it opened is closed again";
}

TEST_F(Interpreter, ATriggeredStyleOpensAnEnvironmentAroundItsStatements) {
  EXPECT_EQ(raise("calls_hdr"), 0);
  // "after=" is missing: hdr's environment is closed as soon as its statements end, so htmlclass
  // is empty again in the caller.
  EXPECT_EQ(written(), "[h=H]");
  EXPECT_EQ(body->journal, (std::vector<std::string>{"env_start Header C", "env_end"}));
}

TEST_F(Interpreter, TriggerModesChooseTheListByThePhaseInForce) {
  std::string source = R"tpl(define tagset modes;
    define event both; start: put "B" state; finish: put "F" state; end;
    define event plain; put "P" state; end;
    define event finish_only; finish: put "f"; end;
    define event start_only; start: put "s"; end;
  )tpl";
  // A TRIGGER without a mode takes the phase in force, and one with a mode sets the phase for the
  // triggered event, as STATE shows. Statements outside any section run in either phase, so plain
  // gives "Pfinish", yet "trigger plain finish" asks for a finish list that plain lacks and writes
  // nothing. This tagset has no default event, so a missing name writes nothing either.
  const struct Case {
    const char* statement;
    bool finish;
    const char* written;
  } cases[] = {
      {"trigger both", false, "Bstart"},
      {"trigger both", true, "Ffinish"},
      {"trigger plain", true, "Pfinish"},
      {"trigger start_only", true, ""},
      {"trigger both start", true, "Bstart"},
      {"trigger both finish", false, "Ffinish"},
      {"trigger finish_only", false, ""},
      {"trigger finish_only start", true, ""},
      {"trigger plain finish", false, ""},
      {"trigger missing", false, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The same TRIGGER stands in both sections of each generated event c0 to c9, so the kind of
    // call alone sets the phase it meets.
    source += "define event c" + std::to_string(i) + "; start: " + cases[i].statement +
              "; finish: " + cases[i].statement + "; end;\n";
  }
  load(source + "end;", "modes");
  for (size_t i = 0; i < std::size(cases); ++i) {
    clear(*body);
    std::vector<AttributeItem> attributes;
    if (cases[i].finish) attributes.push_back(finish());
    ASSERT_EQ(raise("c" + std::to_string(i), attributes), 0);
    EXPECT_EQ(written(), cases[i].written)
        << cases[i].statement << (cases[i].finish ? " (finish)" : " (start)");
  }
}

TEST_F(Interpreter, BreakEndsTheListItIsIn) {
  // The BREAK in inner stops "x" but not the ">" of outer. The second BREAK, which is conditional,
  // ends outer's own list when a value is passed.
  EXPECT_EQ(raise("outer"), 0);
  EXPECT_EQ(written(), "<i>tail");
  clear(*body);
  EXPECT_EQ(raise("outer", {text(287, "v")}), 0);
  EXPECT_EQ(written(), "<i>");
}

TEST_F(Interpreter, StateAndTriggerNameFollowTheLevels) {
  EXPECT_EQ(raise("calls_callee"), 0);
  // The explicit finish mode gives "C", "finish" and "callee" inside the TRIGGER. Afterwards STATE
  // is start again and trigger_name is empty.
  EXPECT_EQ(written(), "Cfinishcalleestart") << "back at level 0 the call's own state holds";
}

// What the tables ask before they make a cell's raw value: the variables an event of the name
// table can read, through its TRIGGERs too, once its entry has been looked up.
TEST_F(Interpreter, TheVariablesAnEventOfTheTableCanRead) {
  load(R"tpl(define tagset r;
    define event direct; put rawvalue; end;
    define event through; start: trigger direct; finish: put missing; end;
    define event none; put "x"; end;
  end;)tpl",
       "r", {"direct", "through", "none", "absent"});
  // The answer is a mask with one bit per variable number; the 1 has to be 64 bits wide for the
  // shift to reach the high ones.
  constexpr uint64_t raw = uint64_t{1} << xml::variable::rawvalue;
  constexpr uint64_t missing = uint64_t{1} << xml::variable::missing;
  // Before the lookup every bit is set, so a caller that asks too early prepares too much and
  // never too little.
  EXPECT_EQ(xml::variables_read(body->state, 1), ~uint64_t{0}) << "not looked up yet";
  for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(raise(*body, number(0, n)), 0) << n;
  const struct Case {
    int32_t number;
    uint64_t reads;
  } cases[] = {{1, raw}, {2, raw | missing}, {3, 0}, {4, 0}, {0, 0}, {5, 0}, {-1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(xml::variables_read(body->state, c.number), c.reads) << c.number;
}


// Lists whose conditions read only event variables and style values are decided once for each
// set of those values met: calls that come back to values met before, calls with more sets of
// values than are kept, and calls with indentation in force all write what the statements say.
class ListsDecidedAhead : public EventTest {};

TEST_F(ListsDecidedAhead, WriteWhatTheirStatementsSayWhateverTheValuesBefore) {
  load(R"tpl(define tagset plans;
    define event cell;
      start:
        trigger open;
        trigger spans;
        put ">";
        put "<pre>" / if cmp(htmlclass, "Batch");
        put value;
      finish:
        put "</pre>" / if cmp(htmlclass, "Batch");
        trigger close;
    end;
    define event open;
      put "<th" / if cmp(section, "head");
      break / if cmp(section, "head");
      put "<td";
    end;
    define event spans;
      putq " class=" htmlclass;
      put " L" / if cmp(just, "l");
      put " R" / if cmp(just, "r");
    end;
    define event close;
      putl "</th>" / if cmp(section, "head");
      break / if cmp(section, "head");
      putl "</td>";
    end;
  end;)tpl",
         "plans");
  // Under 273 is what the events read as just. Data and Lower differ only in the case of that
  // character and must write the same text; the 'C' of Header matches neither comparison.
  styles["Data"] = {{1859, "Data"}, {273, "", 'R'}};
  styles["Header"] = {{1859, "Header"}, {273, "", 'C'}};
  styles["Batch"] = {{1859, "Batch"}, {273, "", 'L'}};
  styles["Lower"] = {{1859, "Data"}, {273, "", 'r'}};
  const struct Case {
    const char* section;
    const char* style;  // null: no environment
    const char* value;
    bool one_call;      // begin and finish in one call
    int32_t indentation;
    const char* written;
  } cases[] = {
      {"body", "Data", "1", false, 0, "<td class=\"Data\" R>1</td>\n"},
      {"head", "Header", "h", false, 0, "<th class=\"Header\">h</th>\n"},
      {"body", "Batch", "x", false, 0, "<td class=\"Batch\" L><pre>x</pre></td>\n"},
      {"body", "Data", "2", false, 0, "<td class=\"Data\" R>2</td>\n"},
      {"body", nullptr, "v", false, 0, "<td>v</td>\n"},
      {"body", "Lower", "3", false, 0, "<td class=\"Data\" R>3</td>\n"},
      {"foot", "Data", "f", false, 0, "<td class=\"Data\" R>f</td>\n"},
      {"head", "Batch", "b", false, 0, "<th class=\"Batch\" L><pre>b</pre></th>\n"},
      {"body", "Data", "e", true, 0, "<td class=\"Data\" R>e</td>\n"},
      {"body", "Data", "i", false, 4, "    <td class=\"Data\" R>i</td>\n"},
      {"head", "Header", "j", false, 2, "  <th class=\"Header\">j</th>\n"},
  };
  // Rounds enough for every list to meet each set of values again, past the sets kept.
  for (int round = 0; round < 6; ++round) {
    // The cases mix sections, styles and a missing environment so that neighbouring calls seldom
    // share their values: a choice kept from the call before would show up as the wrong tag, class
    // or alignment.
    for (const Case& c : cases) {
      clear(*body);
      body->state.indentation = c.indentation;
      // Indentation is written before the first text of a line, so the document has to stand at a
      // line start for the four spaces of the indented case to appear.
      body->state.at_line_start = 1;
      std::vector<AttributeItem> start{text(858, c.section), text(287, c.value)};
      if (c.style) start.push_back(text(380, c.style));
      if (c.one_call) start.push_back(empty_call());
      ASSERT_EQ(raise("cell", start), 0);
      if (!c.one_call) {
        // section is passed again because the finish list chooses between "</th>" and "</td>" by
        // it. The class needed for "</pre>" comes from the environment that is still open.
        ASSERT_EQ(raise("cell", {text(858, c.section), finish()}), 0);
      }
      EXPECT_EQ(written(*body), c.written) << "round " << round << ": " << c.section << " "
                                             << (c.style ? c.style : "-") << " " << c.value;
      EXPECT_EQ(body->state.depth, 0);
    }
  }
}

// A list whose condition reads a value that changes from call to call, and one that writes a
// one-character style value back in lower case before a condition compares it.
TEST_F(ListsDecidedAhead, ValuesThatKeepChangingAndCharactersWrittenBack) {
  load(R"tpl(define tagset changing;
    define event v;
      put "=" / if cmp(value, "x");
      put "~" / if !cmp(value, "x");
      put value "|";
    end;
    define event w;
      put "[" just "]";
      put "R" / if cmp(just, "r");
      put "!" / if exists(just);
    end;
  end;)tpl",
         "changing");
  std::string expected;
  for (int i = 0; i < 80; ++i) {
    // Every third value is "x" and the others are all different, so the text begins
    // "=x|~v1|~v2|=x|". A repeated set of values and new ones keep alternating over the 80 calls.
    const std::string value = i % 3 == 0 ? "x" : "v" + std::to_string(i);
    ASSERT_EQ(raise("v", {text(287, value)}), 0);
    expected += (value == "x" ? "=" : "~") + value + "|";
  }
  EXPECT_EQ(written(*body), expected);

  styles["Upper"] = {{273, "", 'R'}};
  for (int i = 0; i < 3; ++i) {
    clear(*body);
    ASSERT_EQ(raise("w", {text(380, "Upper")}), 0);
    // The 'R' is written as "r" by the first statement, and the comparison and the existence test
    // after it must still hold, on repeated calls too.
    EXPECT_EQ(written(*body), "[r]R!") << i;
  }
}

// The output statements of a value that the key holds are written out when the list is
// decided: a class in quotes, a value with a literal after it, PUTL's line end; an empty value
// leaves out its literal before and keeps the one after. A character
// style value is written back in lower case and a text of the same letters is not, whichever
// came first.
TEST_F(ListsDecidedAhead, ValuesTheKeyHoldsAreWrittenAsTheStatementsWouldWriteThem) {
  load(R"tpl(define tagset held;
    define event e;
      put "<e";
      putq " class=" htmlclass;
      put ">" / if exists(htmlclass);
      put "/>" / if !exists(htmlclass);
      putl "[" htmlclass "]";
      put htmlclass "." nl;
      put "<" just ">";
      put "!" / if exists(htmlclass);
      put "?" / if exists(just);
    end;
  end;)tpl",
       "held");
  // CharR holds just as a character and TextR as a text of the same letter. They have to count as
  // different values, since one is written "<r>" and the other "<R>".
  styles["CharR"] = {{1859, "Data"}, {273, "", 'R'}};
  styles["TextR"] = {{1859, "Data"}, {273, "R", 0}};
  styles["Quote"] = {{1859, "a\"b"}};
  styles["None"] = {};
  const struct Case {
    const char* style;
    const char* written;
  } cases[] = {
      {"TextR", "<e class=\"Data\">[Data]\nData.\n<R>!?"},
      {"CharR", "<e class=\"Data\">[Data]\nData.\n<r>!?"},
      {"Quote", "<e class=\"a\"b\">[a\"b]\na\"b.\n>!"},
      {"None", "<e/>]\n.\n>"},
      {"TextR", "<e class=\"Data\">[Data]\nData.\n<R>!?"},
      {"CharR", "<e class=\"Data\">[Data]\nData.\n<r>!?"},
  };
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      clear(*body);
      body->state.at_line_start = 1;
      ASSERT_EQ(raise("e", {text(380, c.style)}), 0);
      EXPECT_EQ(written(*body), c.written) << "round " << round << ": " << c.style;
      // The flag starts at 1 and has to follow the last character written. Text written out ahead
      // must update it too, or the next call would indent or break lines wrongly.
      EXPECT_EQ(body->state.at_line_start, c.written[std::strlen(c.written) - 1] == '\n' ? 1 : 0)
          << c.style;
    }
  }
}


// Memory running out while a list's plan is kept, at each allocation in turn of a call that
// decides its lists: the call either passes the failure up, or writes everything its
// statements say and the failure is said ("Out of memory"), never a whole run with nothing
// said.
TEST_F(ListsDecidedAhead, MemoryRunningOutIsPassedUpOrSaid) {
  const std::string events = R"tpl(
    define event cell;
      start: trigger open; put value;
      finish: putl "</td>";
    end;
    define event open;
      putq "<td class=" htmlclass;
      put " R" / if cmp(just, "r");
      put ">";
    end;
  end;)tpl";
  styles["Data"] = {{1859, "Data"}, {273, "", 'R'}};
  int said = 0;
  for (int32_t n = 1; n <= 40; ++n) {
    // A new tagset for each n means its lists have not been decided yet, so the calls go through
    // the same allocations again and the n-th one can be made to fail.
    const std::string name = "planned" + std::to_string(n);
    load("define tagset " + name + ";" + events, name);
    clear(*body);
    body->state.at_line_start = 1;
    // Emptied so that an "Out of memory" line from an earlier round cannot satisfy the check
    // below.
    k.log().clear();
    const int64_t failures = k.memory().failure_count();
    k.memory().fail_nth(n);
    const Status started = raise("cell", {text(287, "1"), text(380, "Data")});
    // A failed start call is not followed by a finish call; its status stands for the pair.
    const Status finished = host::failed(started) ? started : raise("cell", {finish()});
    k.memory().fail_nth(0);
    // No new failure means the calls made fewer than n allocations, so larger numbers would test
    // nothing more.
    if (k.memory().failure_count() == failures) break;  // past the calls' allocations
    if (host::failed(finished)) continue;
    EXPECT_EQ(written(*body), "<td class=\"Data\" R>1</td>\n") << "allocation " << n;
    EXPECT_TRUE(logged_status(host::status::no_memory)) << "allocation " << n;
    ++said;
  }
  // Guards against a loop that passes without checking anything: at least one failure must have
  // ended in whole output with the message logged.
  EXPECT_GT(said, 0) << "no failure left the output whole";
}

}  // namespace
