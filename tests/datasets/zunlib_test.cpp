// The table-building functions against the kernel's "zun"."data" table, which records each
// method with its items and keeps what it is given: tables and their columns, cells, tagged
// values climbing to parent tables, matrices and vectors; the output layer's flag bits; and
// the balanced trees of zunbdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "datasets/zunlib.h"
#include "host/hostclasses.h"
#include "host/output.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/data_tables.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/objects/objects.h"

namespace {

using host::AttributeItem;
using host::Object;
namespace ds = kel::dataset;
namespace dt = host::data_table;
namespace ty = host::type;
using kernel::DataTable;
using kernel::DataTableItem;

// The failure that the tests make the kernel answer. It reaches the caller in different ways:
// zuntab gives no table, zuninsc, zunaddf and zunvec give 1, and zunadvl hands the status back as
// it is.
constexpr host::Status refused = host::make_status(0x80008123);

// What one recorded item should be: its code and type, and its text or integer.
struct Expected {
  // Text and integer may be left out. Items that hold a double, a pointer, an array or a list are
  // described by code and type alone, and the tests check their contents on separate lines.
  int16_t code;
  int16_t type;
  std::string text = {};
  int64_t integer = 0;
};

// Used for failure messages, so that a wrong list is shown whole, with code, type and any text of
// each item.
std::string describe(const std::vector<DataTableItem>& items) {
  std::string out;
  for (const auto& i : items) {
    out += "{" + std::to_string(i.code) + "," + std::to_string(i.type);
    if (!i.text.empty()) out += ",\"" + i.text + "\"";
    out += "} ";
  }
  return out;
}

// The items in order; texts of types 20 and 66 compared as text, integer types as integers.
void expect_items(const std::vector<DataTableItem>& items, const std::vector<Expected>& expected) {
  // A different count ends the helper here, before the loop could index past the shorter list. It
  // ends just the helper; the calling test goes on.
  ASSERT_EQ(items.size(), expected.size()) << describe(items);
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i) + " of " + describe(items));
    EXPECT_EQ(items[i].code, expected[i].code);
    EXPECT_EQ(items[i].type, expected[i].type);
    // The type found decides what is compared, after it has itself been checked against the
    // expected one. Doubles, pointers, arrays and lists fall to the default and get no check of
    // their value here.
    switch (items[i].type) {
      case ty::string:
      case ty::text_reference:
        EXPECT_EQ(items[i].text, expected[i].text);
        break;
      case ty::character:
      case ty::int32:
      case ty::value32:
        // Just the low 32 bits are compared. These types carry 32-bit values, so -32 matches
        // whatever the upper half of the stored integer holds.
        EXPECT_EQ(static_cast<int32_t>(items[i].integer), expected[i].integer);
        break;
      default:
        break;
    }
  }
}

// The cast holds for references to the kernel's text records, such as those that text() makes and
// those that zunmat writes into its label array. Any other address must not be passed.
std::string reference_text(const void* reference) {
  return static_cast<const kernel::TextRecord*>(reference)->text;
}

// Each test gets a kernel of its own, so tables, log and armed failures do not carry over from one
// test to the next.
class TableBuilding : public ::testing::Test {
 protected:
  TableBuilding() {
    k.log().set_stream(nullptr);
    // The functions under test are not given a kernel, so they reach it through this global. It
    // has to point to this fixture's kernel before any of them is called, and so before text() or
    // make_table().
    v_global_gcb_anchor = k.gcb();
  }

  void* text(const char* t) { return zuntxt(t, -1); }

  // A table of the given column letters, columns named C1, C2 ... with references R1, R2 ...
  Object* make_table(const std::string& letters) {
    // The description handed to zuntab points into these vectors, which are members for that
    // reason. A second call empties them, so what a test reads from names, references or data
    // belongs to the table made last.
    names.clear();
    references.clear();
    data.clear();
    for (size_t i = 0; i < letters.size(); ++i) {
      names.push_back("C" + std::to_string(i + 1));
      references.push_back(text(("R" + std::to_string(i + 1)).c_str()));
      // The four cells are handed out in turn, so a fifth column would share the first one's
      // address. Tests that compare addresses should keep to four columns.
      data.push_back(&cells[i % std::size(cells)]);
    }
    name_pointers.clear();
    // The pointers are taken in a second loop, once all names are stored. Adding a name can move
    // the strings held so far, and a pointer taken earlier would then lead nowhere.
    for (const auto& n : names) name_pointers.push_back(n.c_str());
    const ds::TableDescription description{text("Table.Ref"), "Means", references.data(),
                                           name_pointers.data(), letters.c_str(), data.data(),
                                           static_cast<int32_t>(letters.size())};
    return ds::zuntab(&description, wobggcb()->factory);
  }

  DataTable& table_of(Object* table) {
    DataTable* t = kernel::data_table(table);
    EXPECT_NE(t, nullptr);
    return *t;
  }

  // Gives the first status record with this code, or null. Records of other kinds are passed over,
  // so a plain text message does not count as a logged status.
  const kernel::LogRecord* status_logged(host::Status code) {
    for (const auto& r : k.log().records()) {
      if (r.kind == kernel::LogRecord::Kind::status && r.code == code) return &r;
    }
    return nullptr;
  }

  kernel::Kernel k;
  std::vector<std::string> names;
  std::vector<const char*> name_pointers;
  std::vector<void*> references;
  std::vector<void*> data;
  double cells[4] = {};
};

// ---- zuntab and get_format

TEST_F(TableBuilding, ZuntabCreatesTheTableWithItsColumnsInOrder) {
  // The three letters take different paths. "p" has a format and needs a second call, "l" has none
  // and gets flags of its own, and "n" has a hint. With create and init that makes 1 + 2 + 1 + 1 +
  // 1 = 6 calls.
  Object* table = make_table("pln");
  ASSERT_NE(table, nullptr) << k.log().all_text();
  DataTable& t = table_of(table);
  EXPECT_EQ(t.name, "Means");
  EXPECT_EQ(t.reference, "Table.Ref");
  EXPECT_EQ(t.create_word, -1);
  EXPECT_TRUE(t.initialized);

  ASSERT_EQ(t.calls.size(), 6u);
  EXPECT_EQ(t.calls[0].selector, host::selector::create);
  // The first two items name the class to create, "zun" and "data". The -1 under 148 is what the
  // table keeps as its create_word.
  expect_items(t.calls[0].items, {{143, ty::string, "zun"},
                                  {146, ty::string, "data"},
                                  {144, ty::object},
                                  {148, ty::int32, "", -1},
                                  {296, ty::text_reference, "Table.Ref"},
                                  {138, ty::text_reference, "Means"}});
  // The "p" column: its add_column, then its format with its number from 1.
  EXPECT_EQ(t.calls[1].selector, dt::add_column);
  expect_items(t.calls[1].items, {{272, ty::int32, "", 6},
                                  {270, ty::int32, "", 0},
                                  {138, ty::text_reference, "C1"},
                                  {296, ty::text_reference, "R1"},
                                  {285, ty::host_pointer},
                                  {289, ty::int32, "", -32},
                                  {103, ty::int32, "", ty::real}});
  // expect_items does not compare pointers, so the address of the column's data is checked here.
  EXPECT_EQ(t.calls[1].items[4].address, data[0]);
  EXPECT_EQ(t.calls[2].selector, dt::set_column_format);
  expect_items(t.calls[2].items, {{347, ty::int32, "", 1}, {340, ty::text_reference, "PVALUE"}});
  // "l": no format; its flags are -256.
  EXPECT_EQ(t.calls[3].selector, dt::add_column);
  expect_items(t.calls[3].items, {{272, ty::int32, "", 30},
                                  {270, ty::int32, "", 0},
                                  {138, ty::text_reference, "C2"},
                                  {296, ty::text_reference, "R2"},
                                  {285, ty::host_pointer},
                                  {289, ty::int32, "", -256},
                                  {103, ty::int32, "", ty::address_6}});
  EXPECT_EQ(t.calls[4].selector, dt::add_column);
  expect_items(t.calls[4].items, {{272, ty::int32, "", 8},
                                  {270, ty::int32, "", 89},
                                  {138, ty::text_reference, "C3"},
                                  {296, ty::text_reference, "R3"},
                                  {285, ty::host_pointer},
                                  {289, ty::int32, "", -32},
                                  {103, ty::int32, "", ty::real}});
  EXPECT_EQ(t.calls[5].selector, dt::init);
  EXPECT_TRUE(t.calls[5].items.empty());

  // What the table keeps of its columns.
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[0].name, "C1");
  EXPECT_EQ(t.columns[0].format, "PVALUE");
  EXPECT_EQ(t.columns[1].width, 30);
  EXPECT_EQ(t.columns[1].flags, -256);
  EXPECT_EQ(t.columns[2].format_hint, 89);
  EXPECT_EQ(t.columns[2].data, data[2]);
}

// Each row gives the letter, then the width, hint, type and format expected for it. Upper and
// lower case differ: "L" and "l" have their own entries, while "N" counts as unknown although "n"
// is known.
TEST_F(TableBuilding, GetFormatByLetter) {
  const struct {
    char letter;
    int32_t width, hint, type;
    const char* format;
  } cases[] = {
      {'L', 6, 0, 4, nullptr},  {'c', 9, 0, 6, nullptr},   {'d', 3, 0, 3, nullptr},
      {'g', 12, 89, 5, nullptr}, {'i', 6, 0, 3, nullptr},   {'l', 30, 0, 6, nullptr},
      {'n', 8, 89, 5, nullptr},  {'p', 6, 0, 5, "PVALUE"}, {'s', 5, 2, 5, nullptr},
      {'t', 15, 0, 6, nullptr},
      // Any other letter: no format, 270 = 0, width and type as they were.
      {'x', 77, 0, 9, nullptr},  {'N', 77, 0, 9, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    const char* format = "unset";
    // The starting values are ones that no letter yields, so a field left alone can be told from
    // one that was set. For "x" the width stays 77 and the type 9, while the hint goes from 55 to
    // 0 and the format becomes null.
    int32_t hint = 55, type = 9, width = 77;
    ds::get_format(c.letter, &format, &hint, &type, &width);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(hint, c.hint);
    EXPECT_EQ(type, c.type);
    if (c.format) {
      EXPECT_STREQ(format, c.format);
    } else {
      EXPECT_EQ(format, nullptr);
    }
  }
}

TEST_F(TableBuilding, ZuntabLogsAFailureOnceAndAnswersNoTable) {
  // The creation refused: nothing exists.
  kernel::fail_next_data_table_call(host::selector::create, refused);
  EXPECT_EQ(make_table("n"), nullptr);
  EXPECT_NE(status_logged(refused), nullptr);
  EXPECT_TRUE(k.host_classes().data_tables().empty());

  // A column refused: the table made so far stays as it is, without init.
  for (const int32_t selector : {dt::add_column, dt::set_column_format, dt::init}) {
    // The columns are "np" because "p" is what brings a set_column_format call. The three failures
    // thus strike at the first column, in the middle and at the very end.
    SCOPED_TRACE(selector);
    k.log().clear();
    kernel::fail_next_data_table_call(selector, refused);
    EXPECT_EQ(make_table("np"), nullptr);
    auto& tables = k.host_classes().data_tables();
    ASSERT_EQ(tables.size(), 1u);
    const DataTable& t = *tables.begin()->second;
    // The refused call is the last one recorded, so nothing more was sent to the table after it,
    // init included.
    EXPECT_EQ(t.calls.back().selector, selector);
    EXPECT_EQ(t.calls.back().result, refused);
    EXPECT_FALSE(t.initialized);
    int logged = 0;
    // Each comparison adds 0 or 1, so this counts the status records. One is expected, whichever
    // step failed.
    for (const auto& r : k.log().records()) logged += r.kind == kernel::LogRecord::Kind::status;
    EXPECT_EQ(logged, 1);
    EXPECT_NE(status_logged(refused), nullptr);
    // zuntab answered null, so the map's key is the one way left to the table's object. It has to
    // be destroyed here, because the next pass expects to find exactly one table.
    EXPECT_EQ(k.objects().destroy(static_cast<Object*>(const_cast<void*>(tables.begin()->first))), 0);
    EXPECT_TRUE(tables.empty());
  }

  // A status already reported is passed over without a second line.
  k.log().clear();
  // This status says that the failure has been logged elsewhere. zuntab still answers no table,
  // but adds nothing to the log.
  kernel::fail_next_data_table_call(dt::add_column, host::status::already_reported);
  EXPECT_EQ(make_table("n"), nullptr);
  EXPECT_TRUE(k.log().records().empty()) << k.log().all_text();
}

// ---- zuninsc

TEST_F(TableBuilding, ZuninscSendsTheItemsOfTheLetter) {
  // A table without columns records just create and init, so the four inserted columns are calls 2
  // to 5.
  Object* table = make_table("");
  ASSERT_NE(table, nullptr);
  int column_data = 0;
  EXPECT_EQ(ds::zuninsc(table, text("Ref.P"), "Prob", "p", &column_data), 0);
  EXPECT_EQ(ds::zuninsc(table, text("Ref.C"), "Label", "c", &column_data), 0);
  EXPECT_EQ(ds::zuninsc(table, text("Ref.N"), "Mean", "n", &column_data), 0);
  EXPECT_EQ(ds::zuninsc(table, text("Ref.Q"), "Other", "q", &column_data), 0);
  DataTable& t = table_of(table);
  ASSERT_EQ(t.calls.size(), 6u);  // create, init, then the four columns
  // Unlike zuntab, zuninsc puts the format into the add_column call itself, as its first item, and
  // sends no separate call for it. With a format, or for "c", the width and hint are left out.
  // With a hint they are sent, and the flags are left out.
  expect_items(t.calls[2].items, {{340, ty::text_reference, "PVALUE"},
                                  {138, ty::text_reference, "Prob"},
                                  {296, ty::text_reference, "Ref.P"},
                                  {285, ty::host_pointer},
                                  {289, ty::int32, "", -32},
                                  {103, ty::int32, "", 5}});
  expect_items(t.calls[3].items, {{138, ty::text_reference, "Label"},
                                  {296, ty::text_reference, "Ref.C"},
                                  {285, ty::host_pointer},
                                  {289, ty::int32, "", -32},
                                  {103, ty::int32, "", 6}});
  expect_items(t.calls[4].items, {{272, ty::int32, "", 8},
                                  {270, ty::int32, "", 89},
                                  {138, ty::text_reference, "Mean"},
                                  {296, ty::text_reference, "Ref.N"},
                                  {285, ty::host_pointer},
                                  {103, ty::int32, "", 5}});
  // A letter of no format: width and type 0.
  expect_items(t.calls[5].items, {{272, ty::int32, "", 0},
                                  {270, ty::int32, "", 0},
                                  {138, ty::text_reference, "Other"},
                                  {296, ty::text_reference, "Ref.Q"},
                                  {285, ty::host_pointer},
                                  {103, ty::int32, "", 0}});
  // The caller's address goes through unchanged. All four columns share it here, which the table
  // accepts.
  EXPECT_EQ(t.calls[3].items[2].address, &column_data);
  ASSERT_EQ(t.columns.size(), 4u);
  EXPECT_EQ(t.columns[0].format, "PVALUE");
  EXPECT_EQ(t.columns[2].name, "Mean");

  kernel::fail_next_data_table_call(dt::add_column, refused);
  EXPECT_EQ(ds::zuninsc(table, text("Ref.X"), "X", "n", &column_data), 1);
  EXPECT_NE(status_logged(refused), nullptr);
  // The refused column is not kept, so the count stays at four.
  EXPECT_EQ(t.columns.size(), 4u);
}

// ---- zunaddf

TEST_F(TableBuilding, ZunaddfSendsTheCellByItsLetter) {
  Object* table = make_table("n");
  ASSERT_NE(table, nullptr);
  // The variables differ in type on purpose: "d" reads a 32-bit integer and sends it as value32,
  // "i" reads an int and sends it as int32.
  const int32_t d = 7;
  const int i = -12;
  const double n = 2.5, p = 0.0312;
  const std::string long_text(300, 'w');
  struct Case {
    const char* letter;
    const void* value;
    std::vector<Expected> items;
  };
  // In every case the value is the second item, and the checks in the loop rely on that. The
  // format items show the letters' defaults, BEST8. for "n" and PNAME6. for "p". Texts carry their
  // length under 272: 5 for "short", 256 after the cut and 300 uncut.
  const Case cases[] = {
      {"d", &d, {{296, ty::text_reference, "Cell"}, {287, ty::value32, "", 7}}},
      {"i", &i, {{296, ty::text_reference, "Cell"}, {287, ty::int32, "", -12}}},
      {"n", &n, {{296, ty::text_reference, "Cell"}, {287, ty::real}, {340, ty::text_reference, "BEST8."}}},
      {"p", &p, {{296, ty::text_reference, "Cell"}, {287, ty::real}, {340, ty::text_reference, "PNAME6."}}},
      {"s", "short", {{296, ty::text_reference, "Cell"}, {287, ty::text_reference, "short"}, {272, ty::int32, "", 5}}},
      // "s" cuts a text to 256 characters, "l" passes it whole.
      {"s", long_text.c_str(),
       {{296, ty::text_reference, "Cell"}, {287, ty::text_reference, long_text.substr(0, 256)}, {272, ty::int32, "", 256}}},
      {"l", long_text.c_str(),
       {{296, ty::text_reference, "Cell"}, {287, ty::text_reference, long_text}, {272, ty::int32, "", 300}}},
  };
  DataTable& t = table_of(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    // All cases write to the same key. Each is read back at once, so the loop also shows that a
    // new value replaces the one before it.
    EXPECT_EQ(ds::zunaddf(table, text("Cell"), c.value, c.letter), 0);
    EXPECT_EQ(t.calls.back().selector, dt::add_item);
    expect_items(t.calls.back().items, c.items);
    if (c.items[1].type == ty::real) {
      // The double is passed on without any conversion, so an exact comparison is right even for
      // 0.0312.
      EXPECT_EQ(t.calls.back().items[1].real, *static_cast<const double*>(c.value));
    }
    // get_item answers what the cell stored.
    const AttributeItem got = ds::zunscvl(table, text("Cell"), 0);
    EXPECT_EQ(got.type, c.items[1].type);
    if (got.type == ty::text_reference) {
      EXPECT_EQ(reference_text(got.value.address), c.items[1].text);
    } else if (got.type == ty::real) {
      EXPECT_EQ(got.value.real, *static_cast<const double*>(c.value));
    } else {
      EXPECT_EQ(static_cast<int32_t>(got.value.integer), c.items[1].integer);
    }
  }
}

TEST_F(TableBuilding, ZunaddfRefusesAnUnknownLetterWithoutSending) {
  Object* table = make_table("n");
  ASSERT_NE(table, nullptr);
  // Taken before the call, so that an equal count afterwards shows that nothing was sent.
  const size_t calls = table_of(table).calls.size();
  const double value = 1;
  EXPECT_EQ(ds::zunaddf(table, text("Cell"), &value, "x"), 1);
  EXPECT_EQ(table_of(table).calls.size(), calls);
  ASSERT_FALSE(k.log().records().empty());
  EXPECT_EQ(k.log().records().back().text, "zunaddfact: unknown format x");

  kernel::fail_next_data_table_call(dt::add_item, refused);
  // Both kinds of failure give 1. The unknown letter leaves a text message in the log, and a
  // refusal by the table leaves a status record.
  EXPECT_EQ(ds::zunaddf(table, text("Cell"), &value, "n"), 1);
  EXPECT_NE(status_logged(refused), nullptr);
}

// ---- zunadvl and zunscvl

TEST_F(TableBuilding, TaggedValuesByCopyOrByReference) {
  Object* table = make_table("n");
  ASSERT_NE(table, nullptr);
  AttributeItem copied = kel::double_item(77, 1.5);
  AttributeItem shared = kel::int_item(78, 10);
  // The last argument chooses how the value is kept: 1 stores the value itself, 0 stores a
  // reference to the caller's item.
  EXPECT_EQ(ds::zunadvl(table, text("Copied"), &copied, 1), 0);
  EXPECT_EQ(ds::zunadvl(table, text("Shared"), &shared, 0), 0);
  DataTable& t = table_of(table);
  // Counted from the end, because making the table has already recorded calls of its own.
  const auto& by_copy = t.calls[t.calls.size() - 2];
  const auto& by_reference = t.calls.back();
  EXPECT_EQ(by_copy.selector, dt::add_item);
  // By copy, the value is sent as an item of its own type, and the caller's code 77 is replaced by
  // 0. By reference, the caller's item is sent unchanged as a list of one.
  expect_items(by_copy.items, {{0, ty::text_reference, "Copied"}, {0, ty::real}});
  expect_items(by_reference.items, {{0, ty::text_reference, "Shared"}, {0, ty::item_list}});
  EXPECT_EQ(by_reference.items[1].length, 1);
  // The table holds the caller's own address, so an item given by reference has to live as long as
  // the table may be asked for it.
  EXPECT_EQ(by_reference.items[1].pointer, &shared);

  // The copy holds the value as it was; the reference follows the caller's item.
  copied.value.real = 9;
  shared.value.integer = 11;
  AttributeItem got = ds::zunscvl(table, text("Copied"), 0);
  EXPECT_EQ(got.type, ty::real);
  EXPECT_EQ(got.value.real, 1.5);
  got = ds::zunscvl(table, text("Shared"), 0);
  EXPECT_EQ(got.code, 78);
  EXPECT_EQ(got.value.integer, 11);
  // The fetch sends the key and an empty item list.
  expect_items(t.calls.back().items, {{0, ty::text_reference, "Shared"}, {0, ty::item_list}});
  EXPECT_EQ(t.calls.back().selector, dt::get_item);

  // add_item's status comes back as it is, unlogged.
  kernel::fail_next_data_table_call(dt::add_item, refused);
  // zunadvl hands the status on and leaves the logging to its caller, where zunaddf would log it
  // and answer 1.
  EXPECT_EQ(ds::zunadvl(table, text("Copied"), &copied, 1), refused);
  EXPECT_EQ(status_logged(refused), nullptr);
}

// A parent is an ordinary tagged value: an object item stored in the child under parent_key.
// zunscvl asks the child first and follows that link just when the key is not present and the
// climb flag is set.
TEST_F(TableBuilding, ZunscvlClimbsToTheParentTable) {
  Object* parent = make_table("n");
  Object* child = make_table("n");
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(child, nullptr);
  AttributeItem inherited = kel::int_item(0, 42);
  AttributeItem own = kel::int_item(0, 5);
  // "Alpha" is in the parent alone and tests the climb. "Both" is in parent and child with
  // different values, 42 and 5, and tests which one comes first.
  ASSERT_EQ(ds::zunadvl(parent, text("Alpha"), &inherited, 1), 0);
  ASSERT_EQ(ds::zunadvl(parent, text("Both"), &inherited, 1), 0);
  ASSERT_EQ(ds::zunadvl(child, text("Both"), &own, 1), 0);
  AttributeItem link = kel::object_item(0, parent);
  ASSERT_EQ(ds::zunadvl(child, text(dt::parent_key), &link, 1), 0);

  // Only the parent holds the key: found with the climb flag, the empty item without.
  AttributeItem got = ds::zunscvl(child, text("Alpha"), 1);
  EXPECT_EQ(got.value.integer, 42);
  // Nothing found is told by an item whose bytes are all zero, so the whole item is compared and
  // not just its value.
  const AttributeItem empty{};
  got = ds::zunscvl(child, text("Alpha"), 0);
  EXPECT_EQ(std::memcmp(&got, &empty, sizeof got), 0);
  // The child's own value comes first.
  EXPECT_EQ(ds::zunscvl(child, text("Both"), 1).value.integer, 5);
  // The parent asked by its text key "^P_S_T^" (type 20, length 7), then the key again on it.
  DataTable& c = table_of(child);
  // Among the recorded fetches, the one for the parent is told by its key's type: a plain string,
  // while the tests' own keys go as text references.
  bool asked_parent = false;
  for (const auto& call : c.calls) {
    if (call.selector == dt::get_item && !call.items.empty() && call.items[0].type == ty::string) {
      expect_items(call.items, {{0, ty::string, "^P_S_T^"}, {0, ty::item_list}});
      EXPECT_EQ(call.items[0].length, 7);
      asked_parent = true;
    }
  }
  EXPECT_TRUE(asked_parent);
  // A key no table of the chain holds, and a table without a parent: the empty item.
  got = ds::zunscvl(child, text("Nowhere"), 1);
  EXPECT_EQ(std::memcmp(&got, &empty, sizeof got), 0);
  got = ds::zunscvl(parent, text("Nowhere"), 1);
  EXPECT_EQ(std::memcmp(&got, &empty, sizeof got), 0);
  // A parent chain that comes back on itself ends with the empty item.
  AttributeItem back = kel::object_item(0, child);
  ASSERT_EQ(ds::zunadvl(parent, text(dt::parent_key), &back, 1), 0);
  got = ds::zunscvl(child, text("Nowhere"), 1);
  EXPECT_EQ(std::memcmp(&got, &empty, sizeof got), 0);
  // Any other failure of get_item: the empty item, even with the climb flag.
  kernel::fail_next_data_table_call(dt::get_item, refused);
  got = ds::zunscvl(child, text("Both"), 1);
  EXPECT_EQ(std::memcmp(&got, &empty, sizeof got), 0);
}

TEST_F(TableBuilding, GetItemAnswersNotPresentForAKeyItLacks) {
  Object* table = make_table("n");
  ASSERT_NE(table, nullptr);
  // Sent straight to the table, because zunscvl hides the status behind an empty item. The items
  // have the form that zunscvl sends: the key, then an empty list for the answer.
  kel::ItemList items{kel::item_form::address(0, ty::text_reference, text("Absent")),
                      kel::item_form::counted(0, ty::item_list, nullptr, 0)};
  EXPECT_EQ(wobmth(table, nullptr, dt::get_item, items.count(), items.data()),
            host::make_status(0x80008026));
}

// ---- matrices and vectors

TEST_F(TableBuilding, MatricesAndVectorsGoAsOneAddMatrix) {
  Object* table = make_table("n");
  ASSERT_NE(table, nullptr);
  DataTable& t = table_of(table);
  // Four values for a matrix of 2 by 2, row after row. zunmat and zunmatv both read them.
  double values[] = {1, 2, 3, 4};
  const char* labels[] = {"Row A", "Row B"};
  // An output of zunmat, which needs one place per label. It makes a text reference for each label
  // and stores it here, and the same array then serves rows and columns.
  void* label_references[2] = {};

  // The 2 becomes both the row and the column count, and the 6 goes under 278. The 99 appears in
  // none of the items.
  ASSERT_EQ(ds::zunmat(table, text("Cov"), label_references, values, 2, labels, 6, 99, text("W394"),
                       text("Mat.Ref"), text("CovB")),
            0);
  EXPECT_EQ(reference_text(label_references[0]), "Row A");
  EXPECT_EQ(reference_text(label_references[1]), "Row B");
  EXPECT_EQ(t.calls.back().selector, dt::add_matrix);
  expect_items(t.calls.back().items, {{339, ty::text_reference, "Cov"},
                                      {138, ty::text_reference, "CovB"},
                                      {296, ty::text_reference, "Mat.Ref"},
                                      {389, ty::double_array},
                                      {390, ty::int32, "", 2},
                                      {391, ty::int32, "", 2},
                                      {105, ty::string, "sc"},
                                      {278, ty::int32, "", 6},
                                      {409, ty::text_reference_array},
                                      {399, ty::text_reference_array},
                                      {371, ty::int32, "", 2},
                                      {267, ty::text_reference, "Mat.Ref"},
                                      {280, ty::int32, "", 1},
                                      {366, ty::int32, "", 1},
                                      {396, ty::character, "", 0},
                                      {397, ty::character, "", 0},
                                      {394, ty::text_reference, "W394"}});
  // Values and labels are handed over by address. The table's own record, checked next, holds the
  // numbers and label texts it read from them.
  EXPECT_EQ(t.calls.back().items[3].pointer, values);
  EXPECT_EQ(t.calls.back().items[8].pointer, label_references);
  ASSERT_EQ(t.matrices.size(), 1u);
  EXPECT_EQ(t.matrices[0].values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(t.matrices[0].row_labels, (std::vector<std::string>{"Row A", "Row B"}));
  EXPECT_EQ(t.matrices[0].column_labels, (std::vector<std::string>{"Row A", "Row B"}));

  // zunmatv: the caller's labels as they are, twice.
  char given_labels[] = "as given";
  // The labels go out as one plain address under 408 and 398, where zunmat sends arrays of
  // references under 409 and 399. No references are made, so there is no array to supply.
  ASSERT_EQ(ds::zunmatv(table, text("Corr"), values, 2, given_labels, 3, 99, text("W394"),
                        text("Mat.Ref"), text("CorrB")),
            0);
  expect_items(t.calls.back().items, {{339, ty::text_reference, "Corr"},
                                      {138, ty::text_reference, "CorrB"},
                                      {296, ty::text_reference, "Mat.Ref"},
                                      {389, ty::double_array},
                                      {390, ty::int32, "", 2},
                                      {391, ty::int32, "", 2},
                                      {105, ty::string, "sc"},
                                      {278, ty::int32, "", 3},
                                      {408, ty::address},
                                      {398, ty::address},
                                      {371, ty::int32, "", 2},
                                      {267, ty::text_reference, "Mat.Ref"},
                                      {280, ty::int32, "", 1},
                                      {366, ty::int32, "", 1},
                                      {396, ty::character, "", 0},
                                      {397, ty::character, "", 0},
                                      {394, ty::text_reference, "W394"}});
  EXPECT_EQ(t.calls.back().items[8].address, given_labels);
  EXPECT_EQ(t.calls.back().items[9].address, given_labels);

  // zunvec: one row of n, its own order of items, 280 twice.
  const char* vector_labels[] = {"x", "y", "z"};
  void* vector_references[3] = {};
  double vector_values[] = {0.5, 1.5, 2.5};
  // A vector is sent as a matrix with one row and three columns. It has column labels but no row
  // labels, and the items 105, 396, 397 and 394 are left out.
  ASSERT_EQ(ds::zunvec(table, text("Est"), vector_references, vector_values, 3, vector_labels, 4, 99,
                       text("Vec.Ref"), text("EstV")),
            0);
  expect_items(t.calls.back().items, {{339, ty::text_reference, "Est"},
                                      {138, ty::text_reference, "EstV"},
                                      {296, ty::text_reference, "Vec.Ref"},
                                      {389, ty::double_array},
                                      {390, ty::int32, "", 1},
                                      {391, ty::int32, "", 3},
                                      {278, ty::int32, "", 4},
                                      {399, ty::text_reference_array},
                                      {280, ty::int32, "", 0},
                                      {267, ty::text_reference, "Vec.Ref"},
                                      {280, ty::int32, "", 1},
                                      {366, ty::int32, "", 1}});
  // All three matrices are kept in the order they were added, so the vector is at index 2.
  ASSERT_EQ(t.matrices.size(), 3u);
  EXPECT_EQ(t.matrices[2].rows, 1);
  EXPECT_EQ(t.matrices[2].values, (std::vector<double>{0.5, 1.5, 2.5}));
  EXPECT_EQ(t.matrices[2].column_labels, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_TRUE(t.matrices[2].row_labels.empty());

  // A refused matrix: 1, logged once.
  kernel::fail_next_data_table_call(dt::add_matrix, refused);
  EXPECT_EQ(ds::zunvec(table, text("Est"), vector_references, vector_values, 3, vector_labels, 4, 0,
                       text("Vec.Ref"), text("EstV")),
            1);
  EXPECT_NE(status_logged(refused), nullptr);
  // The refused vector is not kept, so the count is the same as before the call.
  EXPECT_EQ(t.matrices.size(), 3u);
}

// ---- zunqbit

TEST_F(TableBuilding, ZunqbitTestsTheOutputLayersFlagWord) {
  // No output layer yet: no control block.
  EXPECT_EQ(ds::zunqbit(0, 0xFFFFFFFFu), 0);
  // Sets up the output layer, whose context the test then changes directly. Before this call even
  // a mask with every bit set gives 0.
  zuntini(0);
  host::OutputContext& block = k.host_classes().output_context();
  // 0x14 is the bits 0x10 and 0x4. The answer is 1 when the mask shares at least one bit with it:
  // 0x11 shares 0x10 although its bit 0x1 is not set, 0x8 shares nothing, and a mask of 0 can
  // share nothing.
  block.flags = 0x14;
  EXPECT_EQ(ds::zunqbit(0, 0x4), 1);
  EXPECT_EQ(ds::zunqbit(0, 0x11), 1);
  EXPECT_EQ(ds::zunqbit(0, 0x8), 0);
  EXPECT_EQ(ds::zunqbit(0, 0), 0);
}

// ---- zunbdf

struct PointerNode {
  // The links come first, so the address of the links is also the address of the node.
  // checked_height depends on that when it casts back, and the key offset counts from the same
  // place.
  ds::BalancedNode links;
  uintptr_t key;
};
constexpr int32_t pointer_key_offset = offsetof(PointerNode, key);

struct TextNode {
  ds::BalancedNode links;
  // Four bytes, of which the test compares three. The last one is there to show that it is
  // ignored.
  char key[4];
};

// The height of the subtree, checking on the way that every balance is the right one less
// the left one, that no subtree is out of balance by more than one, and that the keys stand in
// order; the keys are appended in order.
int checked_height(const ds::BalancedNode* node, std::vector<uintptr_t>& keys) {
  // An empty subtree has height 0, so a leaf has height 1 and balance 0.
  if (!node) return 0;
  const int left = checked_height(node->left, keys);
  // Taken between the left and the right subtree, so the keys come out ascending when the tree is
  // in order. The order is not judged here: the callers compare the list with the sorted keys.
  keys.push_back(reinterpret_cast<const PointerNode*>(node)->key);
  const int right = checked_height(node->right, keys);
  EXPECT_EQ(node->balance, right - left);
  EXPECT_LE(std::abs(right - left), 1);
  return 1 + std::max(left, right);
}

TEST(BalancedTree, PointerKeysOneTwoThreeRotateOnce) {
  PointerNode nodes[4] = {};
  // Gives the keys 1, 2, 3 and then 2 again. The fourth node is held back for the duplicate.
  for (uintptr_t i = 0; i < 4; ++i) nodes[i].key = i < 3 ? i + 1 : 2;
  ds::BalancedNode* root = nullptr;
  for (int i = 0; i < 3; ++i) {
    // A key length of 0 means that the key is a pointer-sized number and not bytes. When the key
    // is new, the node itself is linked in and returned.
    EXPECT_EQ(ds::zunbdf(&root, &nodes[i].links, 0, pointer_key_offset), &nodes[i].links);
  }
  // Without a rotation, 1, 2, 3 would hang in a chain to the right. Adding 3 puts the node of 1
  // out of balance by two, and one turn to the left makes 2 the root.
  EXPECT_EQ(root, &nodes[1].links);
  EXPECT_EQ(root->left, &nodes[0].links);
  EXPECT_EQ(root->right, &nodes[2].links);
  for (const auto& n : nodes) EXPECT_EQ(n.links.balance, 0);
  // A second node with key 2 finds the first; it is not linked.
  nodes[3].links.left = &nodes[3].links;  // left as it was
  EXPECT_EQ(ds::zunbdf(&root, &nodes[3].links, 0, pointer_key_offset), &nodes[1].links);
  EXPECT_EQ(nodes[3].links.left, &nodes[3].links);
  std::vector<uintptr_t> keys;
  EXPECT_EQ(checked_height(root, keys), 2);
  EXPECT_EQ(keys, (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(ds::zunbdf2(), 0);
}

TEST(BalancedTree, StaysBalancedThroughEveryRotation) {
  // Ascending, descending, zig-zag and shuffled orders reach the single and double rotations
  // on both sides.
  std::vector<std::vector<uintptr_t>> orders(4);
  for (uintptr_t i = 1; i <= 300; ++i) {
    orders[0].push_back(i);
    orders[1].push_back(301 - i);
  }
  for (uintptr_t i = 0; i < 150; ++i) {  // 1, 300, 2, 299 ...
    orders[2].push_back(1 + i);
    orders[2].push_back(300 - i);
  }
  orders[3] = orders[0];
  // The fixed seed keeps the shuffled order the same from run to run, so a failure can be
  // repeated.
  std::mt19937 random(45);
  std::shuffle(orders[3].begin(), orders[3].end(), random);
  for (const auto& order : orders) {
    // Made in full size before the first insertion. The tree links the nodes by address, so the
    // vector must not grow while the tree is in use.
    std::vector<PointerNode> nodes(order.size());
    ds::BalancedNode* root = nullptr;
    for (size_t i = 0; i < order.size(); ++i) {
      nodes[i].key = order[i];
      ASSERT_EQ(ds::zunbdf(&root, &nodes[i].links, 0, pointer_key_offset), &nodes[i].links);
    }
    std::vector<uintptr_t> keys;
    const int height = checked_height(root, keys);
    // The bound for a balanced tree of 300 keys is about 1.44 * 8.24, or 11.9. Without balancing,
    // the ascending order alone would give a height of 300.
    EXPECT_LE(height, 12);  // 1.44 log2(302)
    std::vector<uintptr_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // Every key again finds its node.
    for (size_t i = 0; i < order.size(); ++i) {
      // The probe lives just for this pass, which is fine because a node whose key is already
      // there is not linked. The result has to be the node inserted for that key, not merely one
      // with an equal key.
      PointerNode probe{};
      probe.key = order[i];
      EXPECT_EQ(ds::zunbdf(&root, &probe.links, 0, pointer_key_offset), &nodes[i].links);
    }
  }
}

TEST(BalancedTree, ByteKeysCompareUnsigned) {
  TextNode nodes[3] = {};
  std::memcpy(nodes[0].key, "abc", 4);
  // The literal is split because "b" and "c" are hex digits and would otherwise be read as part of
  // the escape.
  std::memcpy(nodes[1].key, "\xE9" "bc", 4);  // above every ASCII byte when unsigned
  std::memcpy(nodes[2].key, "abd", 4);
  ds::BalancedNode* root = nullptr;
  const int32_t offset = offsetof(TextNode, key);
  // The length of 3 leaves the fourth byte out of the comparison. The order of insertion is abc,
  // then \xE9bc to its right, then abd to the left of that, which calls for a double rotation.
  for (auto& n : nodes) ASSERT_EQ(ds::zunbdf(&root, &n.links, 3, offset), &n.links);
  // abc < abd < \xE9bc: the third insertion rotates abd to the root.
  EXPECT_EQ(root, &nodes[2].links);
  EXPECT_EQ(root->left, &nodes[0].links);
  EXPECT_EQ(root->right, &nodes[1].links);
  // Only the key's length is compared.
  TextNode probe{};
  // Differs from the stored "abd" in the fourth byte alone, so it has to find that node and is not
  // linked.
  std::memcpy(probe.key, "abdX", 4);
  EXPECT_EQ(ds::zunbdf(&root, &probe.links, 3, offset), &nodes[2].links);
}

}  // namespace
