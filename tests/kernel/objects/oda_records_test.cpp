// The host's side of the output road: ZUN.ODA's answers for what an agent leaves to it, the
// output-layer context's notices, and the records built for the agents: sources, title
// lines, formatters, by-group views, contents entries and output objects.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/oda.h"
#include "host/services.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/objects/objects.h"
#include "kernel/core/options.h"
#include "kernel/objects/oda_records.h"
#include "kernel/objects/templates.h"

namespace {

using host::AttributeItem;
using host::Object;
using kel::ItemList;
namespace oattr = host::output_attr;

// Each test builds records on its own kernel, sends them a selector with an item list, and then
// reads the answers back out of that list. The called object writes its results into the items, so
// the fixture keeps the latest list in a member, and each send replaces the one before.
class OdaRecords : public ::testing::Test {
 protected:
  OdaRecords() { v_global_gcb_anchor = k.gcb(); }
  host::Status send(Object* object, int32_t selector, ItemList items) {
    // The list moves into the member before the call, so the count and data passed on point at
    // storage that is still there when the test reads the answers.
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }
  kernel::OdaRecords& records() { return k.oda_records(); }

  kernel::Kernel k;
  ItemList last;
};

TEST_F(OdaRecords, ZunOdaAnswersWhatAnAgentLeavesToItsHostParent) {
  Object* agent = nullptr;
  ASSERT_EQ(k.objects().create("ZUN", "ODA", 0, nullptr, &agent), 0);
  // Sent with no items, these selectors succeed on a plain ZUN.ODA object; 733 below does not,
  // which shows that the parent does not simply accept whatever it is sent.
  for (int32_t selector : {298, 299, 525, 838, 948, 952, 947, 953, 957, 2269, 2358}) {
    EXPECT_EQ(send(agent, selector, {}), 0) << selector;
  }
  EXPECT_EQ(send(agent, 733, {}), host::status::no_method) << "setup is the agent's own";
}

TEST_F(OdaRecords, TheOutputLayerContextKeepsTheNoticesItTakes) {
  zuntini(0);
  Object* layer = k.host_classes().output_context().layer_context;
  // One object serves as both the layer context and the template store, so the notices below are
  // sent to the store itself.
  ASSERT_EQ(layer, k.templates().store());
  int marker = 0;
  ASSERT_EQ(send(layer, host::output_selector::output_notice,
                 {kel::address_item(0, &marker), kel::object_item(0, layer), kel::value_item(0, 8)}),
            0);
  {
    // The string lives only in this block. When the notices are read below, its text has been
    // changed and its storage released, so a notice that kept just the pointer would fail.
    std::string path = "out/file.html";
    ASSERT_EQ(send(layer, host::output_selector::contents_notice,
                   {kel::int_item(0, 5), kel::pointer_item(0, &marker), kel::string_item(0, path),
                    kel::string_item(0, "IDX1")}),
              0);
    path = "changed";  // the notice keeps its own copy
  }
  const auto& notices = records().notices();
  ASSERT_EQ(notices.size(), 2u);
  // Notices are kept in order of arrival with their selector number and items. The address item is
  // compared by pointer, the strings by text.
  EXPECT_EQ(notices[0].selector, 531);
  EXPECT_EQ(notices[0].items[0].address, &marker);
  EXPECT_EQ(notices[0].items[2].integer, 8);
  EXPECT_EQ(notices[1].selector, 543);
  EXPECT_EQ(notices[1].items[0].integer, 5);
  EXPECT_EQ(notices[1].items[2].text, "out/file.html");
  EXPECT_EQ(notices[1].items[3].text, "IDX1");
}

TEST_F(OdaRecords, ASourceAnswersItsFlagsAndMarksWhatItCannotAnswer) {
  struct Case {
    // An empty optional is a flag that the source is built without and so cannot answer.
    std::optional<int32_t> skip, keep;
  };
  for (const Case& c : {Case{3, std::nullopt}, Case{std::nullopt, 4}, Case{1, 2}}) {
    Object* source = records().make_source(0x44, c.skip, c.keep);
    ASSERT_NE(source, nullptr);
    int32_t record[3] = {};
    // Both flags go in as -1, so an item that the source leaves alone can be told from one it
    // filled.
    ASSERT_EQ(send(source, host::output_selector::export_interface,
                   {kel::array_item(0, host::type::object_array, nullptr, 0),
                    kel::pointer_item(0, record), kel::int_item(oattr::skip, -1),
                    kel::double_item(oattr::keep, -1)}),
              0);
    EXPECT_EQ(record[0], 0x44);
    // A word above zero marks an item as not answered. For Case{3, nullopt}, skip comes back as 3
    // without the mark, while keep is marked and still reads -1.
    EXPECT_EQ(last[2].word > 0, !c.skip.has_value());
    EXPECT_EQ(kel::item_int(last[2]), c.skip.value_or(-1));
    EXPECT_EQ(last[3].word > 0, !c.keep.has_value());
    // keep is given to the source as an integer but asked for here as a double, so the answer has
    // to follow the type of the item: 4 is read back as 4.0.
    EXPECT_EQ(kel::item_double(last[3]), c.keep.value_or(-1));
  }
}

TEST_F(OdaRecords, ATitleLineAnswersItsLettersAndTextReference) {
  Object* line = records().make_title_line('l', 'C', "Sales");
  int32_t record[3] = {};
  ASSERT_EQ(send(line, host::output_selector::export_interface,
                 {kel::array_item(0, host::type::object_array, nullptr, 0),
                  kel::pointer_item(0, record),
                  kel::result_item(oattr::justification, host::type::character),
                  kel::result_item(oattr::second_justification, host::type::character),
                  kel::result_item(oattr::text_reference, host::type::text_reference),
                  kel::int_item(oattr::skip, -1)}),
            0);
  EXPECT_EQ(kel::item_int(last[2]), 'l');
  EXPECT_EQ(kel::item_int(last[3]), 'C');
  // The item holds a reference and not the characters, so the text has to be fetched through
  // reference_text.
  EXPECT_EQ(kernel::reference_text(kel::item_object(last[4])), "Sales");
  // A title line has no skip flag to give, so that item is marked the way a source marks a flag it
  // lacks.
  EXPECT_GT(last[5].word, 0);
}

TEST_F(OdaRecords, AFormatterGivesTextsAndNumbersInItsField) {
  // The field is 8 wide with 2 decimals, so 3.14159 becomes "3.14" with four blanks in front.
  Object* formatter = records().make_formatter(8, 2);
  AttributeItem reference = kel::result_item(oattr::value, host::type::text_reference);
  // The cast is needed because the item's address field is not const while the interned record is.
  reference.value.address = const_cast<kernel::TextRecord*>(k.host_classes().intern("Label text"));
  char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
  // The items work as a sequence: each value is followed by the item that takes its text, and a
  // width limit stands before the value it cuts. Items 0 and 1, 2 and 3, and 4 and 5 are pairs;
  // item 6 limits the pair 7 and 8 to three characters, so "Label text" gives "Lab".
  ASSERT_EQ(send(formatter, host::output_selector::format_value,
                 {reference, kel::result_item(oattr::formatted, host::type::string),
                  kel::double_item(oattr::value, 3.14159),
                  kel::result_item(oattr::formatted, host::type::string), reference,
                  kel::string_item(oattr::formatted, buffer, 5),
                  kel::int_item(oattr::width_limit, 3), reference,
                  kel::result_item(host::attr::text, host::type::string)}),
            0);
  EXPECT_EQ(kel::item_text(last[1]), "Label text");
  EXPECT_EQ(kel::item_text(last[3]), "    3.14");
  EXPECT_EQ(last[5].length, 5) << "a caller's buffer takes what fits";
  // The text fills all five bytes and leaves no room for a NUL, so the buffer must be read by
  // length.
  EXPECT_EQ(std::string(buffer, 5), "Label");
  EXPECT_EQ(kel::item_text(last[8]), "Lab");
}

TEST_F(OdaRecords, AByGroupViewKeepsItsByLine) {
  Object* view = records().make_by_view("Region=East");
  ASSERT_NE(view, nullptr);
  ItemList items{kel::result_item(oattr::byline, host::type::string)};
  ASSERT_EQ(kel::get_attributes(view, items), 0);
  EXPECT_EQ(kel::item_text(items[0]), "Region=East");
}

TEST_F(OdaRecords, AContentsEntryHoldsItsNameAndLabel) {
  host::ContentsEntry* top = records().make_contents_entry("Print", "The PRINT Procedure");
  host::ContentsEntry* bare = records().make_contents_entry("Table", "", top, 0x1000);
  EXPECT_EQ(std::string(host::entry_text(top), 5), "Print");
  // Name and label share one run of characters with a single byte between them: "Print" has 5
  // characters, so the label starts at offset 6.
  EXPECT_EQ(std::string(host::entry_text(top) + top->name_length + 1,
                        static_cast<size_t>(top->label_length)),
            "The PRINT Procedure");
  EXPECT_TRUE(top->flags & host::contents_flags::procedure_label);
  EXPECT_EQ(top->parent, nullptr);
  EXPECT_EQ(bare->parent, top);
  EXPECT_EQ(bare->flags, 0x1000) << "no label, no label flag";
}

TEST_F(OdaRecords, AnOutputObjectCarriesItsLinesAndEntry) {
  Object* a = records().make_title_line('C', 0, "a");
  host::ContentsEntry* entry = records().make_contents_entry("T", "");
  kernel::OutputObjectSpec spec;
  spec.source = records().make_source(0);
  // A null title line still takes its place and is counted, which is why title_count is 2 below.
  spec.titles = {a, nullptr};
  spec.footnotes = {a};
  spec.objects = {a, a, a};
  spec.contents = entry;
  host::OutputObject* object = records().make_output_object(spec);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->source, spec.source);
  EXPECT_EQ(object->title_count, 2);
  EXPECT_EQ(object->title_lines[0], a);
  EXPECT_EQ(object->title_lines[1], nullptr);
  EXPECT_EQ(object->footnote_count, 1);
  EXPECT_EQ(object->object_count, 3);
  EXPECT_EQ(object->contents, entry);
}

// The agents read BYLINE before a by-line and LABEL before a folder's label.
TEST_F(OdaRecords, TheBylineAndLabelOptionsAreOnUntilAJobSetsThemOff) {
  // The lower-case name checks that lookup ignores case; further down "label" is set in lower case
  // and read back as "LABEL".
  for (const char* name : {"BYLINE", "LABEL", "byline"}) {
    // Starting from -1 shows that the call really wrote the value, since neither on nor off is -1.
    int32_t value = -1;
    EXPECT_EQ(xoptbgt(name, &value), 0) << name;
    EXPECT_EQ(value, 1) << name;
  }
  k.options().set_boolean("BYLINE", false);
  k.options().set_boolean("label", false);
  for (const char* name : {"BYLINE", "LABEL"}) {
    int32_t value = -1;
    EXPECT_EQ(xoptbgt(name, &value), 0) << name;
    EXPECT_EQ(value, 0) << name;
  }
}

// An agent deletes the style template it held when a new style arrives; the store must not
// hand out the deleted object afterwards.
TEST_F(OdaRecords, AStyleTemplateItsUserDeletedIsMadeAgain) {
  Object* store = k.templates().store();
  auto* first = static_cast<Object*>(zungstl(store, nullptr, 0, "Styles.Default", 14));
  ASSERT_NE(first, nullptr);
  // The object is destroyed through the object table, without a call to the store that handed it
  // out.
  ASSERT_EQ(k.objects().destroy(first), 0);
  auto* again = static_cast<Object*>(zungstl(store, nullptr, 0, "Styles.Default", 14));
  ASSERT_NE(again, nullptr);
  // The new object might land at the old address, so the test asks whether it is a live object and
  // does not compare the two pointers.
  EXPECT_TRUE(k.objects().is_object(again));
}

}  // namespace
