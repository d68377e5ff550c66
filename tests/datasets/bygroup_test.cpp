// By-group and procedure variables: what gvar defines on a view's data set, and how the
// by-group copies of a data set kept open follow dirf and end_dir.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "tests/datasets/agent_fixture.h"

namespace agent_tests {
namespace {

// Builds by-group records and drives views by hand, so that a test can place dirf and end_dir
// between the rows of one open data set. In these tests each 767 sent to a view adds one row,
// whose value column counts 1.0, 2.0 and so on.
class ByGroups : public AgentTest {
 protected:
  // A by-group variable record as the host hands it to dirf and end_dir.
  host::ByGroupVariable numeric(const char* name, double value) {
    host::ByGroupVariable b{};
    b.name = name ? zuntxt(name, -1) : nullptr;
    b.value = value;
    b.length = 8;
    b.flags = host::by_flags::by_variable | host::by_flags::numeric;
    return b;
  }
  // The length is the variable's declared length and may differ from the text's: "East" with
  // length 8 is a four-character value in an eight-character variable. Texts of up to 32
  // characters go into the record itself, longer ones are pointed to.
  host::ByGroupVariable character(const char* name, const std::string& text, int32_t length) {
    host::ByGroupVariable b{};
    b.name = name ? zuntxt(name, -1) : nullptr;
    b.length = length;
    b.flags = host::by_flags::by_variable;
    if (text.size() > 32) {
      b.flags |= host::by_flags::long_value;
      b.long_length = static_cast<int32_t>(text.size());
      // The record keeps just a pointer, so the text needs an owner that outlives it. Adding to
      // the end of a deque leaves its elements where they are, so pointers handed out earlier stay
      // good.
      long_texts.push_back(text);
      b.long_text = long_texts.back().data();
    } else {
      b.short_length = static_cast<int32_t>(text.size());
      // No terminator is copied; short_length alone tells where the value ends.
      std::memcpy(b.short_text, text.data(), text.size());
    }
    return b;
  }
  Status by(Object* agent, int32_t selector, host::ByGroupVariable& b) {
    return send(agent, selector, {kel::address_item(host::attr::positional, &b)});
  }
  // A view for the entry's request, set up; the caller writes rows and deletes it.
  Object* open_view(Object* agent, host::SelectionEntry* e) {
    selections()->current = e;
    EXPECT_EQ(send(agent, ds::selector::add_output, {kel::address_item(host::attr::positional, output())}), 0);
    auto* view = static_cast<Object*>(static_cast<ds::Request*>(e->request)->view.owner);
    EXPECT_NE(view, nullptr);
    EXPECT_EQ(send(view, ds::selector::setup), 0) << k.log().all_text();
    return view;
  }
  void remove(Object* view) { host::call_slot(view->class_node->delete_slot, view, 4, 0, nullptr); }

  // Ordering by cid gives the columns as they stand in the table, which is what shows that
  // by-group variables come before the object's own.
  std::vector<std::string> columns(const std::string& table) {
    return work_rows("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
  }

  std::deque<std::string> long_texts;
};

// The dirf calls come before the view is made, so year and region are already known when the data
// set gets its columns. One view then writes a row inside the first by-group, one between groups
// and one inside the second, all to the same data set.
TEST_F(ByGroups, CopiesOfADataSetKeptOpenFollowTheByGroups) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "groups"}), 0);
  host::ByGroupVariable year = numeric("year", 2020);
  host::ByGroupVariable region = character("region", "East", 8);
  ASSERT_EQ(by(agent, ds::selector::dirf, year), 0);
  ASSERT_EQ(by(agent, ds::selector::dirf, region), 0);
  Object* view = open_view(agent, e);
  ASSERT_EQ(send(view, 767), 0);
  // Leaving the by-group: missing and blank.
  ASSERT_EQ(by(agent, ds::selector::end_dir, region), 0);
  ASSERT_EQ(by(agent, ds::selector::end_dir, year), 0);
  ASSERT_EQ(send(view, 767), 0);
  // The next by-group's values.
  year = numeric("year", 2021);
  region = character("region", "West", 8);
  ASSERT_EQ(by(agent, ds::selector::dirf, year), 0);
  ASSERT_EQ(by(agent, ds::selector::dirf, region), 0);
  ASSERT_EQ(send(view, 767), 0);
  remove(view);
  ASSERT_NE(e->request, nullptr) << "the data set stays open for the next object";
  // The request is not a MATCH_ALL one and its object is not complete, so the data set closes here
  // and its rows can be read only now.
  ASSERT_EQ(send(agent, ds::selector::term), 0);
  EXPECT_EQ(columns("groups"), (std::vector<std::string>{"year", "region", "value"}));
  // quote() keeps an empty text apart from a missing value: the blank region reads as '' while the
  // missing year reads as NULL.
  EXPECT_EQ(work_rows("SELECT year, quote(region), value FROM groups ORDER BY rowid"),
            (std::vector<std::string>{"2020.0|'East'|1.0", "NULL|''|2.0", "2021.0|'West'|3.0"}));
}

// The ordinal counts by-group variables of both types together, so the character one after a
// numeric one is _Group2_.
TEST_F(ByGroups, AnUnnamedByVariableIsNamedByItsOrdinal) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.member = "ordinal", .match_all = true}), 0);
  host::ByGroupVariable first = numeric(nullptr, 1);
  host::ByGroupVariable second = character(nullptr, "b", 1);
  ASSERT_EQ(by(agent, ds::selector::dirf, first), 0);
  ASSERT_EQ(by(agent, ds::selector::dirf, second), 0);
  // No row is written: setting the view up and removing it is enough to leave a table with its
  // columns, and under MATCH_ALL this needs no term.
  remove(open_view(agent, e));
  EXPECT_EQ(columns("ordinal"), (std::vector<std::string>{"_Group1_", "_Group2_", "value"}));
}

// A request that persists over procedures gets _Proc_ and _Run_ ahead of its data, one that
// persists over run groups gets _Run_, and one that does not persist gets neither.
TEST_F(ByGroups, PersistingRequestsGetProcAndRunFirst) {
  const struct {
    int32_t flags;
    std::vector<std::string> columns;
  } cases[] = {
      {2, {"_Proc_", "_Run_", "value"}},
      {1, {"_Run_", "value"}},
      {0, {"value"}},
  };
  Object* agent = make_agent();
  ASSERT_EQ(send(agent, ds::selector::init, {kel::string_item(0, "MEANS")}), 0);
  // Moves the run-group number from 1 to 2, the value expected in _Run_ below. No request exists
  // yet that this boundary could end.
  ASSERT_EQ(send(agent, ds::selector::end_run), 0);
  int n = 0;
  for (const auto& c : cases) {
    host::SelectionEntry* e = k.oda_records().add_selection("DS", 0);
    const std::string member = "p" + std::to_string(++n);
    ASSERT_EQ(dataset(agent, {.member = member, .match_all = true, .flags = c.flags}), 0);
    Object* view = open_view(agent, e);
    ASSERT_EQ(send(view, 767), 0);
    remove(view);
    // The leave item makes sel release this entry's request, so the one that persists over
    // procedures need not wait for a boundary.
    ASSERT_EQ(send(agent, ds::selector::sel, {kel::pointer_item(ds::item::leave, e)}), 0);
    EXPECT_EQ(columns(member), c.columns) << c.flags;
    k.oda_records().remove_selection("DS", e);
  }
  EXPECT_EQ(work_rows("SELECT quote(_Proc_), _Run_ FROM p1"), (std::vector<std::string>{"'MEANS'|2.0"}));
  EXPECT_EQ(work_rows("SELECT label, format, width FROM _kel_variables_of_the_data_sets_of_the_library"
                      " WHERE data_set = 'p1' AND name = '_Run_'"),
            (std::vector<std::string>{"Run-group number|BEST|5"}));
}

// A character value is cut to the smaller of its variable's length and the record's room:
// 256 in a long record, 32 in a short one, and nothing is written past either.
TEST_F(ByGroups, ALongByGroupValueIsCutToItsRecord) {
  Object* agent = make_agent();
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.member = "cut", .match_all = true}), 0);
  // 300 characters make this a long record, cut to 256. The next has just three characters but a
  // declared length of 40, so it is a short record whose variable is cut to 32.
  host::ByGroupVariable long_value = character("long", std::string(300, 'x'), 300);
  host::ByGroupVariable short_value = character("short", "abc", 40);
  ASSERT_EQ(by(agent, ds::selector::dirf, long_value), 0);
  ASSERT_EQ(by(agent, ds::selector::dirf, short_value), 0);
  Object* view = open_view(agent, e);
  ASSERT_EQ(send(view, 767), 0);
  remove(view);
  EXPECT_EQ(work_rows("SELECT length(long), quote(short) FROM cut"), (std::vector<std::string>{"256|'abc'"}));
  // The lengths kept beside the data set must be the cut ones, not the 300 and 40 that were asked
  // for.
  EXPECT_EQ(work_rows("SELECT name, length FROM _kel_variables_of_the_data_sets_of_the_library"
                      " WHERE data_set = 'cut' ORDER BY position"),
            (std::vector<std::string>{"long|256", "short|32", "value|8"}));
}

// An end_dir with no by-group open must leave the count at 0 and not take it below.
TEST_F(ByGroups, EndDirWithoutByGroupsChangesNothing) {
  Object* agent = make_agent();
  host::ByGroupVariable year = numeric("year", 1);
  ASSERT_EQ(by(agent, ds::selector::end_dir, year), 0);
  EXPECT_EQ(fields(agent)->by_count, 0);
  EXPECT_EQ(fields(agent)->last_by, nullptr);
  // A record that is no by-group variable is passed by.
  year.flags = host::by_flags::numeric;
  ASSERT_EQ(by(agent, ds::selector::dirf, year), 0);
  EXPECT_EQ(fields(agent)->by_count, 0);
}

}  // namespace
}  // namespace agent_tests
