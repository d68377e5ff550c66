// The data-set agent with recording views: requests and their numbered data sets, the macro
// variable in both forms, duplicates and persistence, the echo of a request, the release of
// a replaced request, and the module main's routing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kernel/objects/objects.h"
#include "tests/datasets/agent_fixture.h"

namespace agent_tests {
namespace {

using Agent = AgentTest;

// One entry takes three objects in turn. The request survives each of them, and each object gets
// its own data set, numbered from the member the request was given. The term selector then ends
// the request, after which the macro variable is read.
TEST_F(Agent, AMatchAllRequestNumbersItsDataSetsAndListsThem) {
  // The digits in the member are what counts up: OUT has none and goes on with OUT1, OUT5 goes on
  // with OUT6, and in A9B the inner 9 becomes 10 and 11 while the B stays behind it. With range
  // set, the variable holds the first name and then "-1 3 ", closing blank included. The tables
  // are compared in text order, so A10B precedes A9B there, while the macro variable keeps the
  // order of creation.
  const struct {
    const char* member;
    bool range;
    std::vector<std::string> tables;
    std::string names;
  } cases[] = {
      {"OUT", false, {"OUT", "OUT1", "OUT2"}, "WORK.OUT WORK.OUT1 WORK.OUT2"},
      {"OUT5", false, {"OUT5", "OUT6", "OUT7"}, "WORK.OUT5 WORK.OUT6 WORK.OUT7"},
      {"OUT", true, {"OUT", "OUT1", "OUT2"}, "WORK.OUT -1 3 "},
      {"A9B", false, {"A10B", "A11B", "A9B"}, "WORK.A9B WORK.A10B WORK.A11B"},
  };
  for (const auto& c : cases) {
    Object* agent = make_agent();
    host::SelectionEntry* e = entry();
    ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = c.member, .macro = "names",
                              .match_all = true, .range = c.range}),
              0);
    for (int i = 0; i < 3; ++i) run_object(agent, e);
    EXPECT_NE(e->request, nullptr) << "a MATCH_ALL request stays for the next object";
    ASSERT_EQ(send(agent, ds::selector::term), 0);
    EXPECT_EQ(e->request, nullptr);
    EXPECT_EQ(macro("names"), c.names) << c.member;
    std::vector<std::string> tables = work_tables();
    EXPECT_EQ(tables, c.tables) << c.member;
    for (const std::string& t : c.tables) EXPECT_EQ(work_rows("SELECT value FROM \"" + t + "\""),
                                                    std::vector<std::string>{"1.0"}) << t;
    // Each case starts on an empty library.
    for (const std::string& t : tables) {
      sqlite3* db = nullptr;
      sqlite3_open(k.data_sets().library_path("WORK").c_str(), &db);
      // Two cases start from OUT, and the table lists are compared whole, so a table left from an
      // earlier case would show up in the next one's list.
      sqlite3_exec(db, ("DROP TABLE \"" + t + "\"").c_str(), nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    // The next case makes a new agent and a new entry. With this entry still listed, its request
    // could land on the wrong one, since dataset fills the first entry.
    k.oda_records().remove_selection("DS", e);
  }
}

// A request with neither libref nor member takes the host's next automatic names. The counter is
// shared with data sets opened outside the agent, so after DATA1 to DATA3 the two objects get
// DATA4 and DATA5, and the macro variable lists them without a libref.
TEST_F(Agent, AutomaticNamesFollowTheHostsCounter) {
  // Three data sets named by the host before: the counter stands at 3.
  for (int i = 0; i < 3; ++i) {
    host::DataSetDescriptor d{};
    // The libref is a fixed field of eight characters, so an absent one is written as blanks and
    // not left as zero bytes.
    std::memset(d.libref, ' ', 8);
    void* h = nullptr;
    ASSERT_EQ(xoxopn(&h, &d, nullptr), 0);
    void* list = nullptr;
    double x = 0;
    host::VariableDescriptor v{};
    xvnamei(&v);
    v.type = 1;
    v.length = 8;
    v.name = "x";
    v.name_length = 1;
    ASSERT_EQ(xvxpcnt(h, 1, 0, &list), 0);
    ASSERT_EQ(xvxputd(h, &list, &v, 0, &x, 8, 0), 0);
    ASSERT_EQ(xoxclos(h, host::dataset_flags::close_mode, 0), 0);
  }
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.macro = "auto", .match_all = true}), 0);
  run_object(agent, e);
  run_object(agent, e);
  ASSERT_EQ(send(agent, ds::selector::term), 0);
  EXPECT_EQ(macro("auto"), "DATA4 DATA5");
  EXPECT_EQ(work_tables(), (std::vector<std::string>{"DATA1", "DATA2", "DATA3", "DATA4", "DATA5"}));
}

// For a path the number before the extension counts up, so out9.db is followed by out10.db and
// out11.db. The macro variable lists the full paths, each in double quotes.
TEST_F(Agent, APathRequestNumbersItsFiles) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  const std::string dir = k.data_sets().library_path("WORK");
  // The last component of the library's path is dropped, which puts the files beside the library
  // and not inside it.
  const std::string base = dir.substr(0, dir.rfind('/')) + "/out9.db";
  ASSERT_EQ(dataset(agent, {.path = base, .macro = "files", .match_all = true}), 0);
  for (int i = 0; i < 3; ++i) run_object(agent, e);
  ASSERT_EQ(send(agent, ds::selector::term), 0);
  // The four characters cut off are "9.db", so the expected paths can be put together from the
  // same stem with 9, 10 and 11.
  const std::string stem = base.substr(0, base.size() - 4);  // up to "out"
  EXPECT_EQ(macro("files"),
            "\"" + stem + "9.db\" \"" + stem + "10.db\" \"" + stem + "11.db\"");
  const std::vector<std::string> opened = calls("xoxopn");
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[1].substr(opened[1].rfind('/')), "/out10.db");
  EXPECT_EQ(opened[2].substr(opened[2].rfind('/')), "/out11.db");
}

// A path longer than a member name may be is listed whole in the macro variable, as the
// files were named.
TEST_F(Agent, ALongPathIsListedWhole) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  const std::string dir = k.data_sets().library_path("WORK");
  const std::string folder = dir.substr(0, dir.rfind('/')) + "/a-folder-whose-name-is-longer-than-a-member";
  // The folder has to be there before the first object opens a data set in it.
  std::filesystem::create_directories(folder);
  const std::string base = folder + "/out9.db";
  // Guards the premise of the test: a shorter base would fit a member's name and show nothing
  // about long paths.
  ASSERT_GT(base.size(), 40u);
  ASSERT_EQ(dataset(agent, {.path = base, .macro = "files", .match_all = true}), 0);
  for (int i = 0; i < 2; ++i) run_object(agent, e);
  ASSERT_EQ(send(agent, ds::selector::term), 0);
  EXPECT_EQ(macro("files"), "\"" + folder + "/out9.db\" \"" + folder + "/out10.db\"");
  const std::vector<std::string> opened = calls("xoxopn");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].substr(opened[1].rfind('/')), "/out10.db");
}

// Without MATCH_ALL the request ends as soon as an object that is complete in itself has been
// written. No term is sent here: the data set is already closed and readable after the one object.
TEST_F(Agent, ARequestThatIsNotMatchAllEndsWithItsObject) {
  Object* agent = make_agent();
  host::PathRecord complete{};
  // The complete flag is what lets the request end with this object. The same kind of request on a
  // plain entry stays, with its data set open, as AReplacedRequestIsReleasedOnce shows.
  complete.flags = host::path_flags::complete;
  host::SelectionEntry* e = k.oda_records().append_selection("DS", 0, &complete);
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "one"}), 0);
  // The last argument is the number of rows, whose values count up from 1.0; left out, one row is
  // written.
  run_object(agent, e, 2);
  EXPECT_EQ(e->request, nullptr);
  EXPECT_EQ(work_rows("SELECT value FROM one"), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(calls("xowrterm").size(), 1u);
  // The entry left the selection list through the output manager.
  EXPECT_EQ(selections()->first, nullptr);
}

// Librefs and members are compared without regard to case, so WORK.Dup and work.DUP are the same
// data set, and differing options do not make them distinct. The refusal still returns 0; it shows
// in the log message and in the entry being taken off the list.
TEST_F(Agent, ADuplicateRequestIsRefused) {
  Object* agent = make_agent();
  host::SelectionEntry* first = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "Dup"}), 0);
  // add_selection puts the new entry at the head of the list, which is where the next dataset call
  // looks for the entry to fill.
  host::SelectionEntry* second = k.oda_records().add_selection("DS", 0);
  k.log().clear();
  ASSERT_EQ(dataset(agent, {.libref = "work", .member = "DUP", .options = "keep=x"}), 0);
  EXPECT_TRUE(k.log().has_message(580, 390));
  EXPECT_EQ(second->request, nullptr);
  EXPECT_EQ(selections()->first, first) << "the new first entry left the list";
  // A request without a member is never a duplicate.
  ASSERT_EQ(dataset(agent, {.libref = "WORK"}), 0);
  // With the refused entry gone, first heads the list again, so the request without a member was
  // given to this entry.
  EXPECT_NE(first->request, nullptr);
}

// In the flags, 1 asks to persist over run groups, 2 over procedures, and 4 turns warnings off.
// Persisting over procedures needs MATCH_ALL: without it bit 2 is dropped with a message, so 2
// falls to 0 and 3 falls to 1, while 2 with MATCH_ALL stays 2.
TEST_F(Agent, PersistProcWithoutMatchAllKeepsOnlyRun) {
  Object* agent = make_agent();
  const struct {
    int32_t flags;
    bool match_all;
    int32_t persistence;
    bool message;
  } cases[] = {
      {2, false, 0, true}, {3, false, 1, true}, {2, true, 2, false}, {1, false, 1, false},
      {4 | 1, false, 1, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each new entry goes to the head, so it takes this turn's request while the earlier entries
    // keep theirs behind it.
    host::SelectionEntry* e = k.oda_records().add_selection("DS", 0);
    k.log().clear();
    // The earlier requests are still in place, so a repeated member would be refused as a
    // duplicate.
    const std::string member = "p" + std::to_string(++n);
    ASSERT_EQ(dataset(agent, {.member = member, .match_all = c.match_all, .flags = c.flags}), 0);
    EXPECT_EQ(e->persistence, c.persistence) << c.flags;
    EXPECT_EQ(k.log().has_message(580, 181), c.message) << c.flags;
    EXPECT_EQ(e->no_warning, (c.flags & 4) ? 1 : 0);
  }
}

// Three requests differ only in their persistence. The end of a run group ends the one with flags
// 0, term also ends the one with flags 1, and the one with flags 2 outlives both.
TEST_F(Agent, BoundariesEndTheRequestsThatDoNotPersist) {
  Object* agent = make_agent();
  host::SelectionEntry* none = entry(0);
  host::SelectionEntry* run = entry(0);
  host::SelectionEntry* proc = entry(0);
  const struct {
    host::SelectionEntry* e;
    int32_t flags;
    const char* member;
  } requests[] = {{none, 0, "n"}, {run, 1, "r"}, {proc, 2, "p"}};
  // dataset always fills the first entry: the list is turned so that each gets its request.
  for (const auto& r : requests) {
    selections()->first = r.e;
    ASSERT_EQ(dataset(agent, {.member = r.member, .match_all = true, .flags = r.flags}), 0);
  }
  // Only the head was moved in the loop, not the links between entries. Pointing it back at the
  // first entry puts all three in the list before the boundaries are sent.
  selections()->first = none;
  ASSERT_EQ(send(agent, ds::selector::end_run), 0);
  EXPECT_EQ(none->request, nullptr);
  EXPECT_NE(run->request, nullptr);
  EXPECT_NE(proc->request, nullptr);
  ASSERT_EQ(send(agent, ds::selector::term), 0);
  EXPECT_EQ(run->request, nullptr);
  EXPECT_NE(proc->request, nullptr);
}

TEST_F(Agent, PrintitEchoesARequest) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  // Flags 1 | 4 is 5, which the echo spells as NOWARN and PERSIST=RUN.
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "my name", .macro = "names",
                            .options = "keep=x", .match_all = true, .flags = 1 | 4}),
            0);
  k.log().clear();
  ASSERT_EQ(send(agent, ds::selector::printit,
                 {kel::pointer_item(0, e), kel::int_item(0, 7), kel::string_item(0, "OUTPUT")}),
            0);
  ASSERT_EQ(k.log().records().size(), 1u);
  const kernel::LogRecord& r = k.log().records()[0];
  EXPECT_EQ(r.set, 580);
  EXPECT_EQ(r.number, 183);
  // The number and the string passed to printit come back as the first two arguments. The third is
  // the request rebuilt as statement text: the macro name follows MATCH_ALL, the member with a
  // blank becomes a name literal, and the options close it in parentheses.
  EXPECT_EQ(r.arguments, (std::vector<std::string>{
                             "7", "OUTPUT", "(MATCH_ALL=names NOWARN PERSIST=RUN)=WORK.'my name'n(keep=x)"}));
}

// A request replaced on the first entry is released once through sel: its kept-open data
// set is closed, it leaves the open-request list, and its record is freed a single time.
TEST_F(Agent, AReplacedRequestIsReleasedOnce) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "kept"}), 0);
  // The entry is not marked complete, so after its two rows the request stays on the entry with
  // its data set open.
  run_object(agent, e, 2);
  auto* old = static_cast<ds::Request*>(e->request);
  ASSERT_NE(old, nullptr) << "a request whose object is not complete keeps its data set open";
  ASSERT_NE(old->handle, nullptr);
  EXPECT_EQ(fields(agent)->open_requests, old);
  // A data set's table appears in the library only once it is closed, so the two rows written so
  // far cannot be seen yet.
  EXPECT_TRUE(work_tables().empty());
  // Replacing the request is what closes the old data set. From here on old may point to freed
  // storage and must not be dereferenced.
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "next"}), 0);
  // The replaced request's storage may be reused for the new one, so the new request is known
  // by its member, not by its address.
  ASSERT_NE(e->request, nullptr);
  EXPECT_EQ(std::string(static_cast<ds::Request*>(e->request)->member, 4), "next");
  EXPECT_EQ(work_rows("SELECT value FROM kept"), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(calls("xoxclos"), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(fields(agent)->open_requests, nullptr);
  EXPECT_EQ(calls("xowrterm").size(), 1u);
  // The new request is whole and writes its own data set.
  selections()->current = e;
  run_object(agent, e);
  // The new request is not complete with its object either, so term is needed to close its data
  // set before the rows can be read.
  ASSERT_EQ(send(agent, ds::selector::term), 0);
  EXPECT_EQ(work_rows("SELECT value FROM next"), (std::vector<std::string>{"1.0"}));
}

// Here the old request still has a view that was set up and has written a row when the replacement
// arrives. The row must reach the library and the data set must be closed one time, although the
// view was never deleted by its caller.
TEST_F(Agent, AReplacedRequestWithALiveViewIsReleasedOnce) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "live", .match_all = true}), 0);
  selections()->current = e;
  ASSERT_EQ(send(agent, ds::selector::add_output, {kel::address_item(host::attr::positional, output())}), 0);
  // The view is reached through the request and driven by hand, which leaves it alive for the
  // replacement below. After that the pointer is not used again.
  auto* view = static_cast<Object*>(static_cast<ds::Request*>(e->request)->view.owner);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(send(view, ds::selector::setup), 0);
  ASSERT_EQ(send(view, 767), 0);
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "after"}), 0);
  EXPECT_EQ(work_rows("SELECT value FROM live"), (std::vector<std::string>{"1.0"}));
  EXPECT_EQ(calls("xoxclos"), (std::vector<std::string>{"live"}));
  ASSERT_NE(e->request, nullptr);
  EXPECT_EQ(std::string(static_cast<ds::Request*>(e->request)->member, 5), "after");
}

TEST_F(Agent, PresentationWithoutARequestSetsTheSwitches) {
  Object* agent = make_agent();
  ASSERT_EQ(send(agent, ds::selector::presentation), 0);
  host::SelectionList* sl = selections();
  // Just the sum of the three switches is compared.
  EXPECT_EQ(sl->switches[0] + sl->switches[1] + sl->switches[2], 3);
  // With a name and a value the output manager makes an entry that takes the request.
  ASSERT_EQ(send(agent, ds::selector::presentation,
                 {kel::string_item(ds::item::name, "DS"), kel::int_item(ds::item::value, 1),
                  kel::string_item(ds::item::member, "given")}),
            0);
  // No entry was added by the test, so one at the head of the list was made by the presentation
  // call.
  ASSERT_NE(sl->first, nullptr);
  ASSERT_NE(sl->first->request, nullptr);
  EXPECT_EQ(std::string(static_cast<ds::Request*>(sl->first->request)->member, 5), "given");
}

// An agent made for FIXED_OUTPUT looks for its entries in the selection list of that name, not in
// the one for DS, and sends its notices to the output manager under that name too.
TEST_F(Agent, TheClassicAgentTakesItsOwnDestinationName) {
  Object* agent = make_agent("FIXED_OUTPUT");
  host::SelectionEntry* e = entry(0, "FIXED_OUTPUT");
  ASSERT_EQ(dataset(agent, {.member = "c"}), 0);
  ASSERT_NE(e->request, nullptr);
  EXPECT_EQ(static_cast<ds::Request*>(e->request)->descriptor.word_minus_1, 0);
  // Cleared so that the notice read below comes from the repeated request.
  k.oda_records().clear_notices();
  ASSERT_EQ(dataset(agent, {.member = "c"}), 0);
  ASSERT_FALSE(k.oda_records().notices().empty());
  EXPECT_EQ(k.oda_records().notices().back().items[0].text, "FIXED_OUTPUT");
}

// ---- the module main

TEST_F(Agent, TheMainRoutesByNamespaceAndClassName) {
  // Names match without regard to case but as a whole: a trailing blank, as in "oda ", finds no
  // class, and fixed_outputx is not taken for fixed_output but gets DS. For fixed_output the agent
  // is defined in FIXED_OUTPUT and its views in OUTPUT_8_1, whereas for ds both are in DS.
  const struct {
    const char* name_space;
    const char* class_name;
    host::Status status;
    const char* defined_namespace;  // the class the loader defined, when it did
  } cases[] = {
      {"fixed_output", "oda", 0, "FIXED_OUTPUT"},
      {"fixed_outputx", "ODA", 0, "DS"},
      {"ds", "ODA", 0, "DS"},
      {"ds", "oda ", host::status::no_class, nullptr},
      {"ds", "by_view", 0, "DS"},
      {"fixed_output", "by_view", 0, "OUTPUT_8_1"},
      {"ds", "chart_view", host::status::no_class, nullptr},
      {"ds", "TABLE_VIEW", 0, "DS"},
      {"fixed_output", "table_view", 0, "OUTPUT_8_1"},
      {"ds", "tree_view", 0, "DS"},
      {"FIXED_OUTPUT", "Tree_View", 0, "OUTPUT_8_1"},
      {"ds", "batch_view", 0, "DS"},
      {"fixed_output", "batch_view", 0, "OUTPUT_8_1"},
      {"ds", "grseg_view", 0, "DS"},
      {"fixed_output", "grseg_view", 0, "OUTPUT_8_1"},
      {"fixed_output", "grseg_view ", host::status::no_class, nullptr},
  };
  // Ties the made-up namespace to keldat, so that its request reaches the module's main.
  k.modules().add_namespace("fixed_outputx", "keldat");
  for (const auto& c : cases) {
    host::ClassNode* node = nullptr;
    EXPECT_EQ(k.objects().load_class(c.name_space, c.class_name, &node), c.status)
        << c.name_space << "." << c.class_name;
    if (!c.defined_namespace) {
      // A refusal logs the class name just as it was asked for, blank included, and the module's
      // name padded to eight characters.
      EXPECT_EQ(k.log().substitutions(),
                (std::vector<std::string>{c.class_name, "KELDAT  "}));
      continue;
    }
    ASSERT_NE(node, nullptr);
    // The namespace is read by its stored length and not up to a terminator.
    EXPECT_EQ(std::string(node->info->name_space, static_cast<size_t>(node->info->namespace_length)),
              c.defined_namespace);
  }
}

// A request for a view class already defined defines nothing and registers its routines again.
TEST_F(Agent, ASecondLoadOfADefinedViewRegistersItsRoutinesAgain) {
  for (const char* name_space : {"ds", "fixed_output"}) {
    for (const char* class_name : {"table_view", "tree_view", "batch_view", "grseg_view"}) {
      host::ClassNode* node = nullptr;
      ASSERT_EQ(k.objects().load_class(name_space, class_name, &node), 0);
      // A request that already carries the class and its parent stands for a class defined before.
      // It goes straight to the module loader, which must leave class_info as it is and still fill
      // in the registration.
      host::ClassLoadRequest* again = k.objects().make_request(name_space, class_name);
      again->class_info = node->info;
      again->parent_class = node->parent;
      EXPECT_EQ(k.modules().load_class(again), 0) << name_space << "." << class_name;
      EXPECT_EQ(again->class_info, node->info) << "the class is not defined again";
      EXPECT_EQ(again->registered, 1);
      EXPECT_NE(again->routine_owner, nullptr);
    }
  }
}

}  // namespace
}  // namespace agent_tests
