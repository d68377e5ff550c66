// keldat's own views of both families through the agent and the host's view parts: a table's
// variables (names, labels from cleaned headers, formats, hidden and empty columns) and rows,
// a data set kept open over objects not complete in themselves, equation and function trees,
// listing lines and their padding, graphs' catalog names, and the classic view that meets a
// supplied data set already written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/formats.h"
#include "kernel/objects/objects.h"
#include "datasets/datview.h"
#include "tests/datasets/view_fixture.h"

namespace agent_tests {
namespace {

using View = ViewTest;
using kernel::DataColumnSpec;

// Stands for a cell without a number. The table test puts it in the second row's first cell, which
// reads back as NULL.
double missing() { return host::make_missing(-2); }

// The column's value is raw storage, so the double is copied in bytes. Eight bytes are written
// whatever c->length says, so use this just for columns described with length 8. The address is
// read from the column at each call, because a view can point c->value at other storage, as the
// supplied data set test shows for y.
void put_number(host::DataColumn* c, double v) { std::memcpy(c->value, &v, sizeof v); }
// Text cells are blank padded and have no terminator. The whole length is blanked first, so
// nothing of the row before shows through: "Jo" in a column of 6 becomes "Jo" and four blanks. A
// text longer than the column is cut to its length, and an empty one leaves blanks that read back
// as an empty string.
void put_text(host::DataColumn* c, std::string_view t) {
  std::memset(c->value, ' ', static_cast<size_t>(c->length));
  std::memcpy(c->value, t.data(), std::min<size_t>(t.size(), static_cast<size_t>(c->length)));
}

// ---- tables

TEST_F(View, ATableGivesAVariablePerShownColumnNamedLabelledAndFormatted) {
  Object* agent = make_family_agent("DS");
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "CLASS"}), 0);
  struct Column {
    DataColumnSpec spec;
    const char* label;  // as the side table keeps it
  };
  // The order matters: the row code below fills cells by position, numbers in the first four
  // columns and texts in the fifth and sixth. Of the nine columns one is hidden, which leaves the
  // 8 shown that the agent counts. The one of length 0 is among those 8 but gets no variable, so 7
  // variables are expected.
  const Column columns[] = {
      // Labels from the header: no split character before a letter; a leading one is the split
      // character; "-" is never one; a header equal to the name, or a label equal to it, is none.
      {{.header = "Mean/Std Dev", .name = "m1", .type = 5, .length = 8, .width = 8, .format_kind = 98}, "Mean/Std Dev"},
      {{.header = "/Mean/Std  Dev", .name = "m2", .type = 5, .length = 8, .width = 6, .format_kind = 40}, "Mean Std Dev"},
      {{.header = "--Total", .name = "t", .type = 5, .length = 8, .width = 10, .format_kind = -2}, "--Total"},
      {{.header = "age", .name = "age", .type = 5, .length = 8, .width = 5, .format_kind = 4, .format = "COMMA"}, ""},
      {{.header = "", .name = "Name", .label = "Name", .type = 1, .length = 6, .width = 9, .format = ""}, ""},
      {{.header = "x", .name = "Sex", .label = "Gender", .type = 20, .length = 1, .width = 3, .format = "$CHAR"}, "Gender"},
      {{.header = "Hidden", .name = "h", .type = 5, .length = 8, .hidden = true}, nullptr},
      {{.header = "Empty", .name = "e", .type = 1, .length = 0}, nullptr},
      // A split character of the column's own.
      {{.header = "A*B", .name = "ab", .type = 1, .length = 2, .split = '*'}, "A B"},
  };
  // Filled while the view is being filled and read again when its rows are written. It lives
  // outside both lambdas because they capture it by reference and run at different moments of the
  // same run_view call.
  std::vector<host::DataColumn*> given;
  run_view(agent, e, "TABLE_VIEW",
           {.fill =
                [&](Object* view) {
                  ASSERT_EQ(kernel::set_data_table(view, "Class", "The class"), 0);
                  // The template's name is what the side table later gives as the data set's type,
                  // SUMMARY in the query below.
                  kernel::table_view_part(view)->data.template_object =
                      k.oda_records().make_data_template("SUMMARY");
                  for (const Column& c : columns) given.push_back(kernel::add_data_column(view, c.spec));
                },
            .rows =
                [&](Object* view) {
                  const double numbers[][4] = {{1.5, 2, 3, 11}, {missing(), -0.25, 1e10, 12}};
                  const char* texts[][2] = {{"Alfred", "M"}, {"Jo", ""}};
                  for (int r = 0; r < 2; ++r) {
                    for (int i = 0; i < 4; ++i) put_number(given[static_cast<size_t>(i)], numbers[r][i]);
                    put_text(given[4], texts[r][0]);
                    put_text(given[5], texts[r][1]);
                    // Each 767 writes one observation from what the cells hold at that moment, so
                    // all the cells of a row have to be set before it is sent. Two passes give the
                    // two rows expected below.
                    ASSERT_EQ(send(view, 767), 0);
                  }
                }});
  // The last field is the column "ab", which gets no text here and reads back empty. In the second
  // row the blank Sex cell reads back empty in the same way.
  EXPECT_EQ(work_rows("SELECT * FROM CLASS"),
            (std::vector<std::string>{"1.5|2.0|3.0|11.0|Alfred|M|", "NULL|-0.25|10000000000.0|12.0|Jo||"}));
  // Each string gives name, type, length, label, format, format width and the number after it.
  // Column type 5 becomes variable type 1, and column types 1 and 20 become 2. With no format name
  // given, the kind picks one: 98 gives D, 40 gives BEST and -2 gives E. "Name" asks for a width
  // of 9 but ends with no format, so its width is written as 0.
  EXPECT_EQ(variables("CLASS"),
            (std::vector<std::string>{"m1|1|8|Mean/Std Dev|D|8|3", "m2|1|8|Mean Std Dev|BEST|6|0",
                                      "t|1|8|--Total|E|10|2", "age|1|8||COMMA|5|4",
                                      "Name|2|6|||0|0", "Sex|2|1|Gender|$CHAR|3|0", "ab|2|2|A B||0|0"}));
  EXPECT_EQ(work_rows("SELECT label, type FROM \"" + std::string(kernel::data_set_table) +
                      "\" WHERE data_set = 'CLASS'"),
            std::vector<std::string>{"The class|SUMMARY"});
  // The agent's count is the parent's (the shown columns), whatever the variables defined.
  EXPECT_EQ(calls("xvxpcnt"), std::vector<std::string>{"8"});
  EXPECT_EQ(e->request, nullptr) << "a complete object ends a request that is not MATCH_ALL";
}

// The same two values are offered twice, first with views that are not complete and then with
// complete ones. Incomplete views share one data set and give two rows. The first complete view
// ends the request, so the second value has nowhere to go.
TEST_F(View, ARequestKeepsItsDataSetOpenOverObjectsNotCompleteInThemselves) {
  for (const bool complete : {false, true}) {
    Object* agent = make_family_agent("DS");
    host::SelectionEntry* e = entry();
    ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = complete ? "SHUT" : "KEPT"}), 0);
    for (double value : {1.0, 2.0}) {
      // With complete views the request is gone after the value 1.0, and this leaves the loop.
      // That is why SHUT is expected to hold one row and KEPT two.
      if (!e->request) break;
      // Set when the view is filled and used when its row is written. Each view has columns of its
      // own, so the pointer is good for one run_view call.
      host::DataColumn* c = nullptr;
      run_view(agent, e, "TABLE_VIEW",
               {.fill = [&](Object* view) { c = kernel::add_data_column(view, {.header = "x", .name = "x", .type = 5, .length = 8}); },
                .rows = [&](Object* view) {
                  put_number(c, value);
                  ASSERT_EQ(send(view, 767), 0);
                },
                .complete = complete});
    }
    // After incomplete views the request is still on the entry. The agent is ended before the
    // query, so that the rows are read from a finished data set.
    ASSERT_EQ(send(agent, ds::selector::term), 0);
    const std::vector<std::string> rows =
        complete ? std::vector<std::string>{"1.0"} : std::vector<std::string>{"1.0", "2.0"};
    EXPECT_EQ(work_rows(std::string("SELECT x FROM ") + (complete ? "SHUT" : "KEPT")), rows);
    // Each pass makes an agent and an entry of its own, so the old entry is taken out first. The
    // recorded calls are not cleared, which lets the check after the loop see the opens of both
    // passes.
    k.oda_records().remove_selection("DS", e);
  }
  // The kept data set was defined twice on the same handle and opened once.
  EXPECT_EQ(calls("xoxopn"), (std::vector<std::string>{"WORK.KEPT", "WORK.SHUT"}));
}

// In this family an incomplete object does not hold the data set open. Each view closes what it
// wrote, so the second one needs a data set of its own, and that takes the given name with a 1
// behind it: OUT, then OUT1.
TEST_F(View, TheClassicTableWritesTheSameCellsAndClosesAtEveryObject) {
  Object* agent = make_family_agent("FIXED_OUTPUT");
  host::SelectionEntry* e = entry(0, "FIXED_OUTPUT");
  // match_all keeps the request for the second view, which the test needs to see how the next data
  // set is named.
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "OUT", .match_all = true}), 0);
  for (const char* who : {"Ann", "Bo"}) {
    host::DataColumn *name = nullptr, *age = nullptr;
    run_view(agent, e, "TABLE_VIEW",
             {.fill =
                  [&](Object* view) {
                    name = kernel::add_data_column(view, {.header = "Name", .name = "Name", .type = 1, .length = 4});
                    age = kernel::add_data_column(view, {.header = "Age", .name = "Age", .type = 5, .length = 8, .width = 4, .format_kind = 0, .format = "F"});
                  },
              .rows =
                  [&](Object* view) {
                    put_text(name, who);
                    put_number(age, 12);
                    ASSERT_EQ(send(view, 767), 0);
                  },
              .complete = false},
             "FIXED_OUTPUT");
  }
  EXPECT_EQ(work_rows("SELECT * FROM OUT"), std::vector<std::string>{"Ann|12.0"});
  EXPECT_EQ(work_rows("SELECT * FROM OUT1"), std::vector<std::string>{"Bo|12.0"});
  // The numeric column names its format, F, and has kind 0, which gives a width of 4 and 0 behind
  // it. The second data set gets the full definitions again, not just the rows.
  EXPECT_EQ(variables("OUT1"), (std::vector<std::string>{"Name|2|4|||0|0", "Age|1|8||F|4|0"}));
  // The closing notes come before each close.
  std::vector<std::string> order;
  // Definitions and opens are recorded in the same list, so the filter keeps just the three
  // services whose order matters. One row per view gives a write, a note and a close, twice over.
  for (const kernel::DataSetCall& c : k.data_sets().calls())
    if (c.service == "xomsg" || c.service == "xoclose" || c.service == "xvpute") order.push_back(c.service);
  EXPECT_EQ(order, (std::vector<std::string>{"xvpute", "xomsg", "xoclose", "xvpute", "xomsg", "xoclose"}));
}

// Two views meet the same supplied data set. The first finds it unused and defines its variable x.
// The second finds it used and has to fit its columns to the definitions there. The second is
// driven step by step, so that its columns and its own fields can be set before its setup is sent.
TEST_F(View, AClassicViewMeetingASuppliedDataSetAlreadyWrittenMatchesItsDefinitions) {
  // A supplied data set: its first view defines the variables, the state becomes "used".
  host::DataSetDescriptor d{};
  // The libref is filled with blanks, not left as zero bytes. The member's length is given beside
  // its text and has to agree with the bytes copied, 4 for "SUPP".
  std::memset(d.libref, ' ', 8);
  d.member_length = 4;
  std::memcpy(d.member, "SUPP", 4);
  host::ClassicDataSet* supplied = nullptr;
  ASSERT_EQ(xoopen(&supplied, &d), 0);
  Object* agent = make_family_agent("FIXED_OUTPUT");
  host::SelectionEntry* e = entry(0, "FIXED_OUTPUT");
  {
    // MATCH_ALL, so that the request, and its supplied data set, stay for the next object.
    AttributeItem all = kel::result_item(ds::item::match_all, host::type::answered_string);
    // The item is built as one that receives an answer, and the integer set here is what switches
    // match_all on. The two later tests with supplied data sets build it in the same way.
    all.pointer_as_integer = 1;
    ItemList items{kel::pointer_item(ds::item::handle, supplied), all, kel::int_item(ds::item::flags, 0)};
    ASSERT_EQ(send(agent, ds::selector::dataset, std::move(items)), 0);
  }
  auto* r = static_cast<ds::Request*>(e->request);
  // supplied is 1 while no view has used the data set and turns to -1 once one has. That change
  // decides whether the next view defines variables or matches its columns to those present.
  ASSERT_EQ(r->supplied, 1);
  // Interning gives a pointer to a name word. The definitions below hold that pointer, while the
  // columns' own fields hold the word it points at, so both sides have to come from the same three
  // names.
  const auto name_x = k.host_classes().intern("x");
  const auto name_y = k.host_classes().intern("y");
  const auto name_z = k.host_classes().intern("z");
  run_view(agent, e, "TABLE_VIEW",
           {.fill = [&](Object* view) {
              kernel::add_data_column(view, {.header = "x", .name = "x", .type = 5, .length = 8});
            }},
           "FIXED_OUTPUT");
  EXPECT_EQ(r->supplied, -1);
  // The recorded calls add up over the whole test. The same single "x" is expected again after the
  // second view, and that is how the test shows that the second one defined nothing.
  EXPECT_EQ(calls("xvputd"), std::vector<std::string>{"x"});
  EXPECT_TRUE(calls("xoclose").empty()) << "a supplied data set is never closed by a view";
  EXPECT_EQ(r->handle, supplied);

  // The second view appends: its columns are matched to the data set's definitions (a
  // numeric x, a character y of 10 and a z no column takes), nothing is defined.
  double x_value = 0;
  char y_value[10];
  // Each definition points to the next, so the chain x, y, z is built from its end. The types are
  // 5 for a number and 1 for characters: here x is character of length 4, to clash with the
  // numeric column added below, and y is character of length 10. The last field is where the value
  // goes, and z has none.
  host::ColumnDefinition z{nullptr, name_z, nullptr, 5, 8, 0, 3, nullptr};
  host::ColumnDefinition y{&z, name_y, nullptr, 1, 10, 0, 2, y_value};
  host::ColumnDefinition x{&y, name_x, nullptr, 1, 4, 0, 1, &x_value};
  // The chain is handed over by its first definition, and the last argument is the number of
  // definitions in it, 3. Adding a definition means changing both the chain and this count.
  Object* source = k.oda_records().make_data_source(3, 48, &x, 3);
  // The entry is made current by hand before add_output, because this view is not made through
  // run_view.
  selections("FIXED_OUTPUT")->current = e;
  ASSERT_EQ(send(agent, ds::selector::add_output, {kel::address_item(host::attr::positional, output("TABLE_VIEW", object_path(true)))}), 0);
  Object* view = k.oda_records().take_made_view();
  ASSERT_NE(view, nullptr);
  host::TableViewPart* part = kernel::table_view_part(view);
  // The source has to be in place before either setup is sent. Its definitions are what the
  // columns are matched to, and the test later checks that it was asked.
  part->data.view.source = source;
  ASSERT_EQ(kernel::set_data_table(view, "Tab", ""), 0);
  // The host's columns, as an earlier definition left them: a numeric x (its definition is
  // character: message 69), a character y of 6 (shorter than 10: message 70).
  kernel::add_data_column(view, {.header = "x", .name = "x", .type = 5, .length = 8});
  kernel::add_data_column(view, {.header = "y", .name = "y", .type = 1, .length = 6});
  // The view's own fields lie directly behind the host's column, at c + sizeof(host::DataColumn).
  // The record size tells how far one column reaches, so it has to cover both parts.
  part->data.column_record_size = sizeof(host::DataColumn) + 128;  // room for the view's own fields
  // The class named here is the host's TABLE_VIEW, so its setup runs first and without items. The
  // view's own setup is sent further down, once the fields behind each column have been filled.
  ASSERT_EQ(wobmth(view, k.objects().find_class("ZUN", "TABLE_VIEW"), ds::selector::setup, 0, nullptr), 0);
  // Mirrors the fields that the view keeps behind each host column. Order, types and padding have
  // to agree with the view's own, so a change there has to be made here too. With 8-byte pointers
  // it takes 72 bytes: the name ends at 34, name_word starts at 40 and state at 64. That fits in
  // the 128 reserved above.
  struct Classic {
    int16_t name_length;
    char name[32];
    void* name_word;
    void* identifier;
    double work;
    int16_t state;
  };
  // Both arrays go by position in the column list, x first and then y. They have two entries for
  // the two columns added above; a third column would need a third entry in each.
  int16_t states[] = {1, 2};
  const void* names[] = {name_x, name_y};
  int i = 0;
  for (host::DataColumn* c = part->data.first_column; c; c = c->next, ++i) {
    auto* own = reinterpret_cast<Classic*>(reinterpret_cast<uint8_t*>(c) + sizeof(host::DataColumn));
    own->state = states[i];
    // names[i] is the interned pointer, and one more step gives the word itself. The definitions
    // hold the pointer without that step.
    own->name_word = *static_cast<void* const*>(names[i]);
    own->name_length = 1;
    own->name[0] = i == 0 ? 'x' : 'y';
  }
  // Hands the view the list and count kept in its own data as the positional argument of setup.
  AttributeItem handed = kel::list_item(host::attr::positional, &part->data.view.handed, part->data.view.handed_count);
  // Cleared so that the three messages checked below can come just from the setup that follows.
  k.log().clear();
  // Setup still answers 0. An untaken definition, a clash of types and a short column are reported
  // in the log, but they do not stop the view.
  EXPECT_EQ(send(view, ds::selector::setup, {handed}), 0) << k.log().all_text();
  EXPECT_TRUE(k.log().has_message(580, 68)) << "z is taken by no column";
  EXPECT_TRUE(k.log().has_message(580, 69));
  EXPECT_TRUE(k.log().has_message(580, 70));
  EXPECT_EQ(part->data.source_answer, source) << "selector 301 went to the source";
  host::DataColumn* cx = part->data.first_column;
  host::DataColumn* cy = cx->next;
  // x stays unmatched because its column is numeric and its definition is character. It keeps
  // storage of its own, reset to the missing value.
  EXPECT_EQ(cx->matched, nullptr);
  double reset = 0;
  std::memcpy(&reset, cx->value, sizeof reset);
  // The missing value is a NaN, which compares unequal even to itself, so it is tested with isnan.
  EXPECT_TRUE(std::isnan(reset)) << "a column left without a definition keeps the missing value";
  // A shorter length does not prevent a match: y has 6 in the column and 10 in the definition. Its
  // value pointer now leads to the definition's storage, and all ten bytes there have been
  // blanked, not just the column's six.
  EXPECT_EQ(cy->matched, &y);
  EXPECT_EQ(cy->value, y_value);
  EXPECT_EQ(std::string(y_value, 10), std::string(10, ' '));
  EXPECT_EQ(calls("xvputd"), std::vector<std::string>{"x"}) << "mode A defines nothing";
  // The view made by hand is also ended by hand, with 428 first and the destruction after it.
  // Neither may close the supplied data set, which the last check confirms.
  EXPECT_EQ(send(view, 428), 0);
  EXPECT_EQ(k.objects().destroy(view), 0);
  EXPECT_TRUE(calls("xoclose").empty());
}

// Three listing views in turn meet one supplied data set. The first defines two variables, the
// second appends through a source with fitting columns, and the third is refused because the
// source's control column has the wrong type.
TEST_F(View, AClassicListingMeetingASuppliedDataSetTakesItsTwoColumnsOrIsRefused) {
  host::DataSetDescriptor d{};
  std::memset(d.libref, ' ', 8);
  d.member_length = 3;
  std::memcpy(d.member, "LST", 3);
  host::ClassicDataSet* supplied = nullptr;
  ASSERT_EQ(xoopen(&supplied, &d), 0);
  Object* agent = make_family_agent("FIXED_OUTPUT");
  host::SelectionEntry* e = entry(0, "FIXED_OUTPUT");
  AttributeItem all = kel::result_item(ds::item::match_all, host::type::answered_string);
  all.pointer_as_integer = 1;
  ASSERT_EQ(send(agent, ds::selector::dataset, {kel::pointer_item(ds::item::handle, supplied), all}), 0);
  auto lines = [&](Object* view) {
    ASSERT_EQ(kernel::set_batch_line(view, 'd', " a line"), 0);
    ASSERT_EQ(send(view, 767), 0);
  };
  run_view(agent, e, "BATCH_VIEW",
           {.fill = [&](Object* view) {
              ASSERT_EQ(kernel::set_listing_columns(view, {.name = "Control", .length = 1},
                                                    {.name = "Line", .length = 9}, ""), 0);
            },
            .rows = lines},
           "FIXED_OUTPUT");
  EXPECT_EQ(static_cast<ds::Request*>(e->request)->supplied, -1);
  // Kept for the last check. The calls add up over the test, so an unchanged count shows that the
  // two later views defined nothing.
  const size_t defined = calls("xvputd").size();
  EXPECT_EQ(defined, 2u);
  // Appending: the source's columns are a control and a text column; 301 goes to it.
  host::ListingColumn text{nullptr, nullptr, nullptr, nullptr, 20, 9, -1, 0};
  host::ListingColumn control{&text, nullptr, nullptr, nullptr, 1, 1, -1, 0};
  Object* source = k.oda_records().make_data_source(3, 0, &control, 2);
  Object* answered = nullptr;
  run_view(agent, e, "BATCH_VIEW",
           {.fill = [&](Object* view) { kernel::data_view_words(view)->source = source; },
            .rows = [&](Object* view) { answered = static_cast<Object*>(kernel::batch_view_part(view)->data.source_answer); }},
           "FIXED_OUTPUT");
  EXPECT_EQ(answered, source);
  // Columns of other types (two texts) are refused.
  control.type = 20;
  run_view(agent, e, "BATCH_VIEW",
           {.fill = [&](Object* view) { kernel::data_view_words(view)->source = source; },
            .setup_status = ds::listing_columns_refused},
           "FIXED_OUTPUT");
  EXPECT_EQ(calls("xvputd").size(), defined) << "an appending view defines nothing";
  EXPECT_TRUE(calls("xoclose").empty()) << "a supplied data set is never closed by a view";
}

// A classic tree or graph view meeting a supplied data set that an earlier view used writes
// nothing; the earlier view wrote its observation into it.
TEST_F(View, ClassicTreesAndGraphsAfterASuppliedDataSetWasUsedWriteNothing) {
  // The first two letters of the kind become the member name, so the passes use different data
  // sets, "TR" and "GR".
  for (const char* kind : {"TREE_VIEW", "GRSEG_VIEW"}) {
    host::DataSetDescriptor d{};
    std::memset(d.libref, ' ', 8);
    d.member_length = 2;
    std::memcpy(d.member, kind, 2);
    host::ClassicDataSet* supplied = nullptr;
    ASSERT_EQ(xoopen(&supplied, &d), 0);
    Object* agent = make_family_agent("FIXED_OUTPUT");
    host::SelectionEntry* e = entry(0, "FIXED_OUTPUT");
    AttributeItem all = kel::result_item(ds::item::match_all, host::type::answered_string);
    all.pointer_as_integer = 1;
    ASSERT_EQ(send(agent, ds::selector::dataset, {kel::pointer_item(ds::item::handle, supplied), all}), 0);
    // Held as a string so that the comparisons in the lambdas compare text. Comparing the plain
    // pointer with a literal would compare addresses.
    const std::string view_kind = kind;
    // One drive serves both views, so the difference in what they write comes from the data set's
    // state and not from the input. For a graph the rows step sends nothing, and its single
    // observation is written without it. The tree has "f" over one number, which also makes one
    // observation.
    Drive drive{.fill =
                    [&](Object* view) {
                      if (view_kind == "GRSEG_VIEW") {
                        ASSERT_EQ(kernel::set_graph_names(view, "L", "M", "E"), 0);
                      } else {
                        host::DataTreeNode* f = kernel::add_data_tree_node(view, nullptr, "f");
                        kernel::add_data_tree_node(view, f, 1.0);
                      }
                    },
                .rows =
                    [&](Object* view) {
                      if (view_kind == "TREE_VIEW") {
                        ASSERT_EQ(send(view, 766, {kel::pointer_item(0, &kernel::tree_view_part(view)->data.tree)}), 0);
                      }
                    }};
    // Cleared before each view, so that the counts belong to that view alone.
    k.data_sets().clear_calls();
    run_view(agent, e, kind, drive, "FIXED_OUTPUT");
    EXPECT_EQ(calls("xyvput").size(), 1u) << kind << ": the first view writes its observation";
    EXPECT_EQ(static_cast<ds::Request*>(e->request)->supplied, -1);
    k.data_sets().clear_calls();
    run_view(agent, e, kind, drive, "FIXED_OUTPUT");
    EXPECT_TRUE(calls("xyvput").empty()) << kind;
    EXPECT_TRUE(calls("xvputd").empty()) << kind;
    EXPECT_TRUE(calls("xoclose").empty()) << kind;
    k.oda_records().remove_selection("FIXED_OUTPUT", e);
  }
}

// ---- trees

TEST_F(View, EquationAndFunctionTreesGiveTheirObservations) {
  Object* agent = make_family_agent("DS");
  // y = 2 + 3 x1 + 4 x2
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "EQ"}), 0);
  run_view(agent, e, "TREE_VIEW",
           {.fill =
                [&](Object* view) {
                  host::TreeViewPart* part = kernel::tree_view_part(view);
                  part->data.kind = 'E';
                  host::DataTreeNode* y = kernel::add_data_tree_node(view, nullptr, "y");
                  // A number directly under the left-hand side becomes an observation without a
                  // term, "y|2.0|". Below "terms", numbers and texts are read in pairs, 3.0 with
                  // x1 and 4.0 with x2, so their order counts. The text "terms" itself appears in
                  // no observation.
                  kernel::add_data_tree_node(view, y, 2.0);
                  host::DataTreeNode* terms = kernel::add_data_tree_node(view, y, "terms");
                  kernel::add_data_tree_node(view, terms, 3.0);
                  kernel::add_data_tree_node(view, terms, "x1");
                  kernel::add_data_tree_node(view, terms, 4.0);
                  kernel::add_data_tree_node(view, terms, "x2");
                },
            .rows =
                [&](Object* view) {
                  // One 766 with the root of the tree writes all its observations, unlike tables
                  // and listings, where each 767 writes one.
                  ASSERT_EQ(send(view, 766, {kel::pointer_item(0, &kernel::tree_view_part(view)->data.tree)}), 0);
                }});
  EXPECT_EQ(work_rows("SELECT * FROM EQ"), (std::vector<std::string>{"y|2.0|", "y|3.0|x1", "y|4.0|x2"}));

  // A function tree, its kind 0 taken as "F": a text "f" over 1.5 over "a"; a top-level
  // number leaves the left-hand side blank for what is below it.
  host::SelectionEntry* f = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "FN"}), 0);
  run_view(agent, f, "TREE_VIEW",
           {.fill =
                [&](Object* view) {
                  host::TreeViewPart* part = kernel::tree_view_part(view);
                  part->data.kind = 0;
                  part->data.has_format = 1;
                  // The format name fills its eight bytes with blanks and has no terminator.
                  std::memcpy(part->data.format, "BEST    ", 8);
                  // The view keeps a pointer to these two numbers, and they are used after this
                  // lambda has returned. They are static so that they are still there then. They
                  // come back as the 9 and 2 of the variable Value.
                  static const int32_t size[] = {9, 2};
                  part->data.format_size = size;
                  host::DataTreeNode* top = kernel::add_data_tree_node(view, nullptr, "f");
                  host::DataTreeNode* number = kernel::add_data_tree_node(view, top, 1.5);
                  kernel::add_data_tree_node(view, number, "a");
                  host::DataTreeNode* other = kernel::add_data_tree_node(view, nullptr, 7.0);
                  kernel::add_data_tree_node(view, other, "b");
                },
            .rows =
                [&](Object* view) {
                  EXPECT_EQ(kernel::tree_view_part(view)->data.kind, 'F');
                  ASSERT_EQ(send(view, 766, {kel::pointer_item(0, &kernel::tree_view_part(view)->data.tree)}), 0);
                }});
  // Top-level nodes give no observation of their own; "f" appears as the left-hand side of what is
  // below it. Levels count from 1 at the top, so 1.5 stands at level 2 and "a", below it, at level
  // 3. A number leaves Text blank, and a text leaves Value missing.
  EXPECT_EQ(work_rows("SELECT * FROM FN"),
            (std::vector<std::string>{"f|2.0|1.5|", "f|3.0|NULL|a", "|2.0|NULL|b"}));
  EXPECT_EQ(variables("FN"), (std::vector<std::string>{"LeftHandSide|2|50|||0|0", "Level|1|8|||0|0",
                                                       "Value|1|8||BEST|9|2", "Text|2|80|||0|0"}));
}

// A tree's texts longer than the shortest lengths (50 for the left-hand side, 80 for a term
// or text) get variables that hold the longest of them whole, counted in bytes; only a text
// beyond the longest character variable (32,767) is cut, and that is said. Both families.
TEST_F(View, TreeTextsLongerThanTheirVariablesAreKeptWhole) {
  const std::string side(70, 's'), term(150, 't');
  // The Greek letter takes two bytes in UTF-8. A length counted in characters would be 90, and the
  // last "g" would be lost.
  const std::string greek = "Σ" + std::string(89, 'g');  // 91 bytes, 90 characters
  const std::string huge(40'000, 'h');
  struct Case {
    const char* family;
    char kind;
    std::vector<std::string> texts;  // the left-hand side, then the texts below it
    std::vector<std::string> variables;
    bool cut;
  };
  // The first case ends with a short text, so the length of 150 has to come from the longest text
  // and not from the last. The case with the 70-byte left-hand side and the 150-byte term is
  // repeated for equations, whose variables have other names.
  const Case cases[] = {
      {"DS", 'F', {side, term, "short"},
       {"LeftHandSide|2|70|||0|0", "Level|1|8|||0|0", "Value|1|8|||0|0", "Text|2|150|||0|0"}, false},
      {"FIXED_OUTPUT", 'F', {"f", greek},
       {"LeftHandSide|2|50|||0|0", "Level|1|8|||0|0", "Value|1|8|||0|0", "Text|2|91|||0|0"}, false},
      {"DS", 'E', {side, term},
       {"LeftHandSide|2|70|||0|0", "Coefficient|1|8|||0|0", "Term|2|150|||0|0"}, false},
      {"DS", 'F', {"f", huge},
       {"LeftHandSide|2|50|||0|0", "Level|1|8|||0|0", "Value|1|8|||0|0", "Text|2|32767|||0|0"}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.kind + " " + std::to_string(n));
    const std::string member = "T" + std::to_string(n++);
    Object* agent = make_family_agent(c.family);
    host::SelectionEntry* e = entry(0, c.family);
    ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = member}), 0);
    run_view(agent, e, "TREE_VIEW",
             {.fill =
                  [&](Object* view) {
                    kernel::tree_view_part(view)->data.kind = c.kind;
                    host::DataTreeNode* top = kernel::add_data_tree_node(view, nullptr, c.texts[0]);
                    if (c.kind == 'E') {
                      // Gives the equation a first observation with a blank term. The query below
                      // leaves it out by asking for texts that are not empty, so one expected row
                      // per text holds for both kinds.
                      kernel::add_data_tree_node(view, top, 2.0);
                      host::DataTreeNode* terms = kernel::add_data_tree_node(view, top, "terms");
                      kernel::add_data_tree_node(view, terms, 3.0);
                      kernel::add_data_tree_node(view, terms, c.texts[1]);
                      return;
                    }
                    for (size_t i = 1; i < c.texts.size(); ++i)
                      kernel::add_data_tree_node(view, top, c.texts[i]);
                  },
              .rows =
                  [&](Object* view) {
                    ASSERT_EQ(send(view, 766, {kel::pointer_item(0, &kernel::tree_view_part(view)->data.tree)}), 0);
                  }},
             c.family);
    EXPECT_EQ(variables(member), c.variables);
    const std::string text_column = c.kind == 'E' ? "Term" : "Text";
    std::vector<std::string> expected;
    for (size_t i = 1; i < c.texts.size(); ++i)
      expected.push_back(c.texts[0] + "|" + c.texts[i].substr(0, 32767));
    EXPECT_EQ(work_rows("SELECT LeftHandSide, " + text_column + " FROM " + member + " WHERE " +
                        text_column + " <> ''"),
              expected);
    // The loop does not clear the log, so a message from one case is still there for the next. The
    // case that is cut therefore has to stay last, or the ones after it would seem to have been
    // cut too.
    const bool said = k.log().all_text().find("is cut") != std::string::npos;
    EXPECT_EQ(said, c.cut) << k.log().all_text();
    ASSERT_EQ(send(agent, ds::selector::term), 0);
    k.oda_records().remove_selection(c.family, e);
  }
}

// ---- listings and graphs

TEST_F(View, ListingLinesOfDataAndHeadingsAreWrittenPaddedToTheTextVariable) {
  Object* agent = make_family_agent("DS");
  struct Case {
    int32_t text_length;  // the text column's description
    std::vector<std::pair<char, std::string>> lines;
    std::vector<std::string> rows;
  };
  const std::string long_line(300, 'x');
  // Six lines are sent and four rows come back: the kinds D, d, H and h are written, while T and p
  // leave no row. The kind goes into the control variable in the case in which it was given.
  const Case cases[] = {
      {10, {{'D', "one"}, {'d', "two"}, {'H', "head"}, {'h', "h2"}, {'T', "title"}, {'p', "page"}},
       {"D|one", "d|two", "H|head", "h|h2"}},
      // A text variable much longer than a line: the padding holds the variable's length.
      {400, {{'d', long_line}}, {"d|" + long_line}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string member = "L" + std::to_string(++n);
    host::SelectionEntry* e = entry();
    ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = member}), 0);
    run_view(agent, e, "BATCH_VIEW",
             {.fill =
                  [&](Object* view) {
                    ASSERT_EQ(kernel::set_listing_columns(view, {.name = "Control", .length = 1},
                                                          {.name = "Line", .label = "The line", .length = c.text_length},
                                                          "A listing"),
                              0);
                  },
              .rows =
                  [&](Object* view) {
                    for (const auto& [kind, text] : c.lines) {
                      // The line is given with a blank in front, and the rows read back start at
                      // the character after it.
                      ASSERT_EQ(kernel::set_batch_line(view, kind, " " + text), 0);
                      // Lines of the kinds that are not written answer 0 as well, so leaving them
                      // out does not count as a failure.
                      ASSERT_EQ(send(view, 767), 0);
                    }
                  }});
    EXPECT_EQ(work_rows("SELECT * FROM " + member), c.rows);
    // Index 0 is the control variable and 1 the text. A description of 10 gives a variable of 9,
    // and one of 400 gives 399.
    EXPECT_EQ(variables(member)[1], "Line|2|" + std::to_string(c.text_length - 1) + "|The line||0|0")
        << "the text variable is one shorter than its description";
  }
}

TEST_F(View, AGraphNamesItsCatalogEntryAndKeptOpenAddsTheNextGraph) {
  Object* agent = make_family_agent("DS");
  host::SelectionEntry* e = entry();
  ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "GRAPHS"}), 0);
  // Each name is one that has to be cut: the member from 40 characters to 32, WORKLIB99 to eight
  // characters and LONGNAMEX to LONGNAME. The short entry "abc" shows that a name that fits is
  // left alone.
  const std::string member(40, 'm');
  for (const char* entry_name : {"abc", "LONGNAMEX"}) {
    run_view(agent, e, "GRSEG_VIEW",
             {.fill = [&](Object* view) { ASSERT_EQ(kernel::set_graph_names(view, "WORKLIB99", member, entry_name), 0); },
              .complete = false});
  }
  ASSERT_EQ(send(agent, ds::selector::term), 0);
  EXPECT_EQ(work_rows("SELECT _Libname_, length(_Memname_), _Entry_ FROM GRAPHS"),
            (std::vector<std::string>{"WORKLIB9|32|abc", "WORKLIB9|32|LONGNAME"}));
}

// ---- trace lines

TEST_F(View, TheViewsTraceTheirEntryAndExitWhenTheSwitchIsOn) {
  k.host_classes().trace_switch() = 1;
  struct Case {
    const char* name_space;
    const char* kind;
    std::vector<std::string> lines;  // of the views' own selectors, in order
  };
  // The rows step sends 767 for tables and listings, and the search below looks for it, yet no
  // such line is expected. Selector 766 shows just its exit, and 4 just its entry. The lines for
  // 428 appear in the classic family alone.
  const Case cases[] = {
      {"DS", "TABLE_VIEW", {"733: Entered.", "733: Exited.", "4: Entered."}},
      {"FIXED_OUTPUT", "TABLE_VIEW", {"733: Entered.", "733: Exited.", "428: Entered.", "4: Entered."}},
      {"DS", "TREE_VIEW", {"733: Entered.", "733: Exited.", "766: Exited.", "4: Entered."}},
      {"DS", "BATCH_VIEW", {"733: Entered.", "733: Exited.", "4: Entered."}},
      {"FIXED_OUTPUT", "GRSEG_VIEW", {"733: Entered.", "733: Exited.", "428: Entered.", "4: Entered."}},
  };
  for (const Case& c : cases) {
    Object* agent = make_family_agent(c.name_space);
    host::SelectionEntry* e = entry(0, c.name_space);
    ASSERT_EQ(dataset(agent, {.libref = "WORK", .member = "TRACED"}), 0);
    const std::string kind = c.kind;
    // Cleared after the data set request, so that what is collected comes from driving the view.
    k.log().clear();
    run_view(agent, e, c.kind,
             {.fill =
                  [&](Object* view) {
                    // Each kind gets just enough content to go through its selectors. A graph gets
                    // none, and a tree of the single node "f" is still sent through 766.
                    if (kind == "TABLE_VIEW") kernel::add_data_column(view, {.header = "x", .name = "x", .type = 5, .length = 8});
                    if (kind == "BATCH_VIEW") {
                      ASSERT_EQ(kernel::set_listing_columns(view, {.name = "C", .length = 1}, {.name = "L", .length = 4}, ""), 0);
                    }
                    if (kind == "TREE_VIEW") kernel::add_data_tree_node(view, nullptr, "f");
                  },
              .rows =
                  [&](Object* view) {
                    if (kind == "TABLE_VIEW") {
                      ASSERT_EQ(send(view, 767), 0);
                    }
                    if (kind == "BATCH_VIEW") {
                      ASSERT_EQ(kernel::set_batch_line(view, 'd', " abc"), 0);
                      ASSERT_EQ(send(view, 767), 0);
                    }
                    if (kind == "TREE_VIEW") {
                      ASSERT_EQ(send(view, 766, {kel::pointer_item(0, &kernel::tree_view_part(view)->data.tree)}), 0);
                    }
                  }},
             c.name_space);
    std::vector<std::string> lines;
    for (const kernel::LogRecord& r : k.log().records()) {
      for (const char* selector : {"733", "766", "767", "428", "4"}) {
        // The colon behind the selector keeps "4" from matching a line of 428.
        const std::string prefix = std::string("TRACE: selector ") + selector + ": ";
        // rfind at position 0 tests whether the text starts with the prefix. The cut then steps
        // back over the selector, the colon and the blank: for 733 the prefix has 21 characters,
        // 21 - 3 - 2 is 16, and "733: Entered." is left.
        if (r.text.rfind(prefix, 0) == 0) lines.push_back(r.text.substr(prefix.size() - std::strlen(selector) - 2));
      }
    }
    EXPECT_EQ(lines, c.lines) << c.name_space << "." << c.kind;
    k.oda_records().remove_selection(c.name_space, e);
  }
}

}  // namespace
}  // namespace agent_tests
