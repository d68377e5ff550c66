// The style templates of the template store: style files read and checked, Styles.Default
// with every element the destinations look up, elements that start from a parent element,
// templates that inherit a parent template's elements, the three forms of the slot fill (665), the element list (1900) and the element name
// (138), the output layer's control block, and style files named by a job.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/sizevalue.h"
#include "common/wobmth.h"
#include "common/zuntf.h"
#include "host/output.h"
#include "host/services.h"
#include "host/styles.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/job/job.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/styles/style_element.h"
#include "kernel/styles/style_store.h"
#include "kernel/objects/templates.h"
#include "tests/kernel/temp_dir.h"

namespace {

using host::AttributeItem;
using host::Object;
namespace st = host::style;

constexpr const char* three_levels = R"({
  // A comment is allowed.
  "templates": {
    "Styles.Test": {
      "Base": {"font_face": "Times", "font_size": "10pt", "foreground": "black", "just": "left"},
      "Middle": {"parent": "base", "font_size": "12pt", "background": "#102030"},
      "Leaf": {"parent": "Middle", "font_weight": "bold", "foreground": "cxFF8000"}
    }
  }
})";

class StyleStore : public ::testing::Test {
 protected:
  StyleStore() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }

  kernel::StyleStore& styles() { return k.templates().styles(); }
  Object* lookup(void* container, std::string_view name) {
    return static_cast<Object*>(
        zungstl(container, nullptr, 0, name.data(), static_cast<int32_t>(name.size())));
  }
  Object* style(std::string_view name) { return lookup(k.templates().store(), name); }

  // A slot array as an environment resets it: every slot coded, nothing set.
  static std::vector<AttributeItem> empty_slots() {
    std::vector<AttributeItem> slots(st::slot_items);
    slots[0].type = host::type::host_pointer;
    for (int i = 1; i <= st::slot_count; ++i) slots[i].code = st::slots[i].code;
    return slots;
  }
  // 665 with the slot array itself as the list.
  std::vector<AttributeItem> fill(Object* element) {
    std::vector<AttributeItem> slots = empty_slots();
    EXPECT_EQ(wobmth(element, nullptr, st::fill_slots, st::slot_items, slots.data()), 0);
    return slots;
  }
  static const kel::SizeValue& size(const AttributeItem& item) {
    return *static_cast<const kel::SizeValue*>(item.value.address);
  }
  static const kel::ColourValue& colour(const AttributeItem& item) {
    return *static_cast<const kel::ColourValue*>(item.value.address);
  }
  static std::string text(const AttributeItem& item) {
    return std::string(static_cast<const char*>(item.pointer), static_cast<size_t>(item.length));
  }

  testing_support::TempDir dir;
  kernel::Kernel k;
};

TEST_F(StyleStore, DefaultHoldsEveryElementTheDestinationsLookUp) {
  Object* defaults = style("Styles.Default");
  ASSERT_NE(defaults, nullptr);
  EXPECT_FALSE(k.log().has_message(990, 42)) << k.log().all_text();
  const char* names[] = {
      "Body", "UserText", "SystemTitle", "SystemFooter", "SysTitleAndFooterContainer",
      "ProcTitle", "ProcTitleFixed", "HeaderEmpty", "Header", "Data", "Batch", "batch",
      "layoutContainer", "Graph", "graph", "TitleAndNoteContainer", "Note", "NoteBanner",
      "NoteContent", "WarnBanner", "WarnContent", "ErrorBanner", "ErrorContent", "FatalBanner",
      "FatalContent", "ByLine", "Byline", "BylineContainer", "BodyDate", "PageNo",
      "ExtendedPage", "Contents", "ContentsDate", "ContentTitle", "ContentFolder",
      "ContentItem", "ContentProcLabel", "ContentProcName", "ByContentFolder", "Pages",
      "PagesDate", "PagesTitle", "PagesItem", "PagesProcLabel", "PagesProcName", "Frame",
      "BeforeCaption", "AfterCaption"};
  for (const char* name : names) {
    Object* element = lookup(defaults, name);
    ASSERT_NE(element, nullptr) << name;
    EXPECT_TRUE(kernel::is_style_element(element)) << name;
    // Every element of the default starts from the shared container look.
    EXPECT_EQ(fill(element)[14].type, host::type::string) << name;
  }
  EXPECT_EQ(lookup(defaults, "NoSuchElement"), nullptr);
  EXPECT_EQ(style("styles.default"), defaults);  // the same object, case ignored
}

TEST_F(StyleStore, ElementResolvesItsSlotsThroughItsParents) {
  ASSERT_EQ(styles().load(three_levels, "test.json"), 0) << k.log().all_text();
  Object* leaf = lookup(style("Styles.Test"), "leaf");
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(kernel::style_parent(leaf), nullptr);
  const std::vector<AttributeItem> slots = fill(leaf);

  EXPECT_EQ(text(slots[14]), "Times");                            // from Base
  EXPECT_EQ(slots[14].code, 871);
  EXPECT_EQ(size(slots[34]).value, 12.0);                         // Middle over Base
  EXPECT_EQ(size(slots[34]).unit, kel::size_unit::point);
  EXPECT_EQ(colour(slots[44]).red, 0x10);                         // from Middle
  EXPECT_EQ(std::string(colour(slots[44]).text, 7), "#102030");
  EXPECT_EQ(colour(slots[45]).green, 0x80);                       // Leaf over Base
  EXPECT_EQ(slots[54].type, host::type::int32);                   // Leaf's own
  EXPECT_EQ(slots[54].value.integer, 5);
  EXPECT_EQ(slots[49].value.integer, 'l');
  EXPECT_EQ(slots[22].type, 0);                                   // given by none
  for (int i = 1; i <= st::slot_count; ++i) EXPECT_EQ(slots[i].word, 0) << i;

  // The parent alone knows nothing of its child.
  const std::vector<AttributeItem> middle = fill(lookup(style("Styles.Test"), "Middle"));
  EXPECT_EQ(middle[54].type, 0);
  EXPECT_EQ(colour(middle[45]).red, 0);
}

TEST_F(StyleStore, FillWithASecondElementPutsTheElementsOwnOverIt) {
  ASSERT_EQ(styles().load(three_levels, "test.json"), 0);
  Object* test = style("Styles.Test");
  std::vector<AttributeItem> slots = empty_slots();
  kel::ItemList list{kel::list_item(0, slots.data(), st::slot_items),
                     kel::object_item(host::attr::style, lookup(test, "Leaf"))};
  ASSERT_EQ(wobmth(lookup(test, "Base"), nullptr, st::fill_slots, list.count(), list.data()), 0);
  EXPECT_EQ(size(slots[34]).value, 10.0);   // Base's own over Leaf's inherited 12pt
  EXPECT_EQ(slots[54].value.integer, 5);    // Leaf's, which Base does not give
  EXPECT_EQ(colour(slots[45]).red, 0);      // Base's black over Leaf's orange

  // A template in place of the second element gives nothing of its own.
  std::vector<AttributeItem> alone = empty_slots();
  kel::ItemList with_template{kel::list_item(0, alone.data(), st::slot_items),
                              kel::object_item(host::attr::style, test)};
  ASSERT_EQ(wobmth(lookup(test, "Base"), nullptr, st::fill_slots, with_template.count(),
                   with_template.data()),
            0);
  EXPECT_EQ(alone[54].type, 0);
  EXPECT_EQ(size(alone[34]).value, 10.0);
}

TEST_F(StyleStore, ShortQueryAnswersEachSlotItNames) {
  ASSERT_EQ(styles().load(three_levels, "test.json"), 0);
  Object* leaf = lookup(style("Styles.Test"), "Leaf");
  kel::ItemList list{kel::pointer_item(0, nullptr), kel::address_item(872, nullptr),
                     kel::address_item(427, nullptr), kel::address_item(551, nullptr),
                     kel::address_item(100, nullptr)};
  list[3].word = 7;
  ASSERT_EQ(wobmth(leaf, nullptr, st::fill_slots, list.count(), list.data()), 0);
  EXPECT_EQ(list[1].word, 0);
  EXPECT_EQ(size(list[1]).value, 12.0);
  EXPECT_EQ(list[2].word, 0);
  EXPECT_EQ(colour(list[2]).blue, 0x30);
  EXPECT_EQ(list[2].code, 427);
  EXPECT_EQ(list[3].word, 1);  // URL: not given
  EXPECT_EQ(list[3].value.address, nullptr);
  EXPECT_EQ(list[4].word, 1);  // no style slot at all
}

TEST_F(StyleStore, SettingsTakeTheFormOfTheirSlot) {
  struct Case {
    const char* keyword;
    const char* value;  // JSON
    int slot;
    int16_t type;
    double number;      // the int, character, double or size value
    int32_t unit;       // sizes: unit; colours: 0xRRGGBB
  };
  const Case cases[] = {
      {"font_size", "\"1E2mm\"", 34, host::type::address, 100, kel::size_unit::millimetre},
      {"cellwidth", "\"50%\"", 25, host::type::address, 50, kel::size_unit::percent},
      {"cellheight", "\"2pct\"", 26, host::type::address, 2, kel::size_unit::percent},
      {"leftmargin", "\"150 spx\"", 36, host::type::address, 150, kel::size_unit::scaled_pixel},
      {"font_size", "3", 34, host::type::address, 3, kel::size_unit::none},
      {"borderwidth", "\"2em\"", 24, host::type::address, 2, kel::size_unit::none},
      {"background", "\"Navy\"", 44, host::type::address, 0, 0x000080},
      {"foreground", "\"#a0b0c0\"", 45, host::type::address, 0, 0xA0B0C0},
      {"font_weight", "\"Extra_Bold\"", 54, host::type::int32, 6, 0},
      {"font_weight", "7", 54, host::type::int32, 7, 0},
      {"font_style", "\"slant\"", 55, host::type::int32, 2, 0},
      {"font_width", "\"narrow\"", 56, host::type::int32, 3, 0},
      {"frameborder", "\"yes\"", 58, host::type::int32, 2, 0},
      {"protectspecialchars", "true", 61, host::type::int32, 1, 0},
      {"nobreakspace", "\"off\"", 64, host::type::int32, 0, 0},
      {"vjust", "\"Bottom\"", 51, host::type::character, 'B', 0},
  };
  for (const Case& c : cases) {
    const std::string file = std::string(R"({"templates": {"S": {"E": {")") + c.keyword +
                             "\": " + c.value + "}}}}";
    ASSERT_EQ(styles().load(file, "case.json"), 0) << file << k.log().all_text();
    const AttributeItem item = fill(lookup(style("S"), "E"))[c.slot];
    EXPECT_EQ(item.type, c.type) << file;
    EXPECT_EQ(item.code, st::slots[c.slot].code) << file;
    if (st::slots[c.slot].form == st::Form::size) {
      EXPECT_EQ(size(item).value, c.number) << file;
      EXPECT_EQ(size(item).unit, c.unit) << file;
    } else if (st::slots[c.slot].form == st::Form::colour) {
      const kel::ColourValue& v = colour(item);
      EXPECT_EQ((v.red << 16) | (v.green << 8) | v.blue, c.unit) << file;
    } else {
      EXPECT_EQ(item.value.integer, static_cast<int64_t>(c.number)) << file;
    }
  }
}

TEST_F(StyleStore, FontFaceListsBecomeOneText) {
  ASSERT_EQ(
      styles().load(R"({"templates": {"S": {"E": {"font_face": "Arial, Helvetica"}}}})", "a"), 0);
  EXPECT_EQ(text(fill(lookup(style("S"), "E"))[14]), "Arial, Helvetica");
  // An inline list keeps its items, unquoted.
  Object* element = nullptr;
  kel::ItemList made{kel::pointer_item(host::attr::owner_context, k.templates().pool())};
  ASSERT_EQ(k.objects().create("template", "style", made.count(), made.data(), &element), 0);
  ASSERT_EQ(kernel::add_style_setting(element, 871, "('Times New Roman',Courier)"), 0);
  EXPECT_EQ(text(fill(element)[14]), "Times New Roman, Courier");
}

TEST_F(StyleStore, ABrokenFileIsReportedAndChangesNothing) {
  struct Case {
    const char* json;
    const char* place;
  };
  const Case cases[] = {
      {R"({"templates": {"S": {"E": {"font_size": "big"}}}})", "/templates/S/E/font_size"},
      {R"({"templates": {"S": {"E": {"foreground": "chartreuse"}}}})", "/templates/S/E/foreground"},
      {R"({"templates": {"S": {"E": {"font_weight": 8}}}})", "/templates/S/E/font_weight"},
      {R"({"templates": {"S": {"E": {"colour": "red"}}}})", "/templates/S/E/colour"},
      {R"({"templates": {"S": {"E": {"just": ""}}}})", "/templates/S/E/just"},
      {R"({"templates": {"S": {"E": {"font_face": ["Arial"]}}}})", "/templates/S/E/font_face"},
      {R"({"templates": {"S": {"E": {"parent": "F"}}}})", "/templates/S/E/parent"},
      {R"({"templates": {"S": {"E": {"parent": "F"}, "F": {"parent": "e"}}}})", "/templates/S"},
      {R"({"templates": {"S": {"E": {"parent": "E"}}}})", "/templates/S"},
      {R"({"templates": {"S": {"E": {}, "e": {}}}})", "/templates/S/e"},
      {R"({"templates": {"S": {"E": 3}}})", "/templates/S/E"},
      {R"({"templates": {"S": {}, "s": {}}})", "/templates/s"},
      {R"({"templates": []})", "/templates"},
      {R"({"templates": {}, "more": 1})", ""},
      {R"({"templates": {"S": {"E": {"font_size": "1pt",}}}})", "byte 47"},
      // Numbers too large for the destinations' device units.
      {R"({"templates": {"S": {"E": {"font_size": 1e30}}}})", "/templates/S/E/font_size"},
      {R"({"templates": {"S": {"E": {"cellpadding": "-1e30px"}}}})", "/templates/S/E/cellpadding"},
      {R"({"templates": {"S": {"E": {"font_size": "10001pt"}}}})", "/templates/S/E/font_size"},
      {R"({"templates": {"S": {"E": {"font_size": 1e999}}}})", ""},
      // Parent templates: one that no file before holds, a cycle through the file's own,
      // a parent that is no name, and element parents broken only once the parent's
      // elements join (Header's parent is Cell in the default).
      {R"({"templates": {"S": {"parent": "Styles.Nowhere", "E": {}}}})", "/templates/S/parent"},
      {R"({"templates": {"S": {"parent": "T"}, "T": {"parent": "U"}, "U": {"parent": "s"}}})",
       "/templates/S"},
      {R"({"templates": {"S": {"parent": "s"}}})", "/templates/S"},
      {R"({"templates": {"S": {"parent": 3}}})", "/templates/S/parent"},
      {R"({"templates": {"S": {"parent": ""}}})", "/templates/S/parent"},
      {R"({"templates": {"S": {"parent": "Styles.Default", "Cell": {"parent": "Header"}}}})",
       "/templates/S"},
      {R"({"templates": {"S": {"parent": "Styles.Default", "E": {"parent": "Nope"}}}})",
       "/templates/S/E/parent"},
  };
  ASSERT_EQ(styles().load(R"({"templates": {"S": {"Kept": {}}}})", "good.json"), 0);
  for (const Case& c : cases) {
    k.log().clear();
    kernel::JobError error;
    EXPECT_TRUE(host::failed(styles().load(c.json, "bad.json", &error))) << c.json;
    EXPECT_EQ(error.file, "bad.json");
    EXPECT_EQ(error.place, c.place) << c.json;
    EXPECT_FALSE(error.expected.empty());
    EXPECT_TRUE(k.log().has_message(990, 42)) << c.json;
    EXPECT_NE(lookup(style("S"), "Kept"), nullptr) << c.json;
  }
}

// What a user misspells in a style file is refused when the job is checked, naming the place
// and the nearest known name, rather than its styling being lost: an element no destination
// asks for and no element names as its parent, a value outside its keyword's set, a keyword,
// a parent template and a parent element; and a cycle of element parents names its elements.
TEST_F(StyleStore, MisspellingsAreRefusedWithTheNearestName) {
  const struct {
    const char* json;
    const char* place;
    const char* expected;  // a part of what the refusal says
  } cases[] = {
      {R"({"templates": {"S": {"parent": "Styles.Default", "Haeder": {"font_size": "9pt"}}}})",
       "/templates/S/Haeder", "not \"Haeder\" (did you mean Header?)"},
      {R"({"templates": {"S": {"Totally": {"font_size": "9pt"}}}})", "/templates/S/Totally",
       "the name of an element a destination asks for, or of one that another element names "
       "as its parent, not \"Totally\""},
      {R"({"templates": {"S": {"Data": {"just": "zigzag"}}}})", "/templates/S/Data/just",
       "one of left, center, right, decimal, auto, l, c, r, d, a, not \"zigzag\""},
      {R"({"templates": {"S": {"Data": {"just": "decimals"}}}})", "/templates/S/Data/just",
       "not \"decimals\" (did you mean decimal?)"},
      {R"({"templates": {"S": {"Data": {"just": "centre"}}}})", "/templates/S/Data/just",
       "(did you mean center?)"},
      {R"({"templates": {"S": {"Data": {"vjust": "midle"}}}})", "/templates/S/Data/vjust",
       "(did you mean middle?)"},
      {R"({"templates": {"S": {"Table": {"frame": "hside"}}}})", "/templates/S/Table/frame",
       "(did you mean hsides?)"},
      {R"({"templates": {"S": {"Table": {"rules": "row"}}}})", "/templates/S/Table/rules",
       "one of all, rows, cols, groups, none, not \"row\""},
      {R"({"templates": {"S": {"Body": {"contentposition": "middle"}}}})",
       "/templates/S/Body/contentposition", "one of left, right, top, bottom"},
      {R"({"templates": {"S": {"Data": {"font_wieght": "bold"}}}})",
       "/templates/S/Data/font_wieght", "(did you mean font_weight?)"},
      {R"({"templates": {"S": {"parent": "Styles.Defualt", "Data": {}}}})", "/templates/S/parent",
       "not \"Styles.Defualt\" (did you mean Styles.Default?)"},
      {R"({"templates": {"S": {"parent": "Styles.Default", "Data": {"parent": "Celll"}}}})",
       "/templates/S/Data/parent", "not \"Celll\" (did you mean Cell?)"},
      // Cell's parent is Header, whose parent in the default is Cell: the cycle goes through
      // an inherited element, and is named whole, not by an element that only leads into it.
      {R"({"templates": {"S": {"parent": "Styles.Default", "Cell": {"parent": "Header"}}}})",
       "/templates/S", "element parents without a cycle, not Cell -> Header -> Cell"},
      {R"({"templates": {"S": {"Data": {"parent": "Header"}, "Header": {"parent": "Cell"},
                               "Cell": {"parent": "Header"}}}})",
       "/templates/S", "not Header -> Cell -> Header"},
  };
  const std::string file = dir.file("bad.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    testing_support::write_file(file, c.json);
    kernel::JobError error;
    EXPECT_FALSE(kernel::StyleStore::check_file(file, error));
    EXPECT_EQ(error.file, file);
    EXPECT_EQ(error.place, c.place);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
  // The words of each set in any case pass, and so does an element that only an element of
  // the same template, or of another template of the file, names as its parent.
  testing_support::write_file(file, R"({"templates": {
      "S": {"Mine": {"font_size": "9pt"}, "Data": {"parent": "Mine", "just": "Center"},
            "Table": {"frame": "HSIDES", "rules": "groups"}, "Body": {"contentposition": "b"},
            "Base": {"foreground": "navy"}, "SystemTitle": {"just": "d"},
            "SystemFooter": {"just": "Auto"}, "PageNo": {"just": "DECIMAL"}, "Note": {"just": "A"}},
      "T": {"parent": "S", "Header": {"parent": "Base", "vjust": "M"}}}})");
  kernel::JobError error;
  EXPECT_TRUE(kernel::StyleStore::check_file(file, error)) << error.text();
}

// A template naming a parent template holds every element of the parent it does not define
// itself; inherited elements start from the template's own elements of their parents' names,
// and the parent is left as it was.
TEST_F(StyleStore, TemplateTakesTheElementsItLacksFromItsParentTemplate) {
  constexpr const char* mine = R"({"templates": {
    "Styles.Mine": {
      "parent": "styles.default",
      "Cell": {"parent": "Container", "font_size": "9pt"},
      "Data": {"parent": "Cell", "foreground": "#303030"},
      "Extra": {"parent": "Header", "just": "right"}
    }}})";
  ASSERT_EQ(styles().load(mine, "mine.json"), 0) << k.log().all_text();
  Object* defaults = style("Styles.Default");
  Object* test = style("Styles.Mine");
  ASSERT_NE(test, nullptr);
  for (const char* name : {"Body", "ByLine", "PageNo", "SystemTitle", "Header", "Extra"})
    EXPECT_NE(lookup(test, name), nullptr) << name;
  EXPECT_EQ(lookup(test, "parent"), nullptr);

  kel::ItemList list{kel::result_item(0, host::type::object_array)};
  ASSERT_EQ(wobmth(defaults, nullptr, st::elements, list.count(), list.data()), 0);
  const int32_t default_count = list[0].length;
  ASSERT_EQ(wobmth(test, nullptr, st::elements, list.count(), list.data()), 0);
  EXPECT_EQ(list[0].length, default_count + 1);  // Extra; Cell and Data replace the parent's

  const std::vector<AttributeItem> data = fill(lookup(test, "Data"));
  EXPECT_EQ(std::string(colour(data[45]).text, 7), "#303030");  // its own
  EXPECT_EQ(size(data[34]).value, 9.0);                          // from Mine's Cell
  EXPECT_EQ(text(data[14]).substr(0, 5), "Arial");               // from the default's Container
  // Header and Extra through Header reach Mine's Cell.
  EXPECT_EQ(size(fill(lookup(test, "Header"))[34]).value, 9.0);
  const std::vector<AttributeItem> extra = fill(lookup(test, "Extra"));
  EXPECT_EQ(size(extra[34]).value, 9.0);
  EXPECT_EQ(extra[49].value.integer, 'r');
  EXPECT_EQ(extra[54].value.integer, 5);  // bold, from the default's Header
  // The default keeps its own.
  EXPECT_EQ(size(fill(lookup(defaults, "Header"))[34]).value, 10.0);
  EXPECT_EQ(size(fill(lookup(defaults, "Data"))[34]).value, 10.0);
}

// A template shares what it inherits: an element whose parents it does not change is the
// parent template's own object, one whose parents it changes is made again and fills as the
// new parents say, and a template with no elements of its own shares them all.
TEST_F(StyleStore, InheritedElementsAreSharedWhereTheirParentsStay) {
  ASSERT_EQ(styles().load(R"({"templates": {
    "Styles.Mine": {"parent": "Styles.Default", "Cell": {"parent": "Container", "font_size": "9pt"}},
    "Styles.Same": {"parent": "Styles.Mine"}}})", "mine.json"),
            0)
      << k.log().all_text();
  Object* defaults = style("Styles.Default");
  Object* mine = style("Styles.Mine");
  Object* same = style("Styles.Same");
  Object* default_cell = lookup(defaults, "Cell");
  kel::ItemList list{kel::result_item(0, host::type::object_array)};
  ASSERT_EQ(wobmth(defaults, nullptr, st::elements, list.count(), list.data()), 0);
  const std::vector<Object*> elements(static_cast<Object**>(list[0].pointer),
                                      static_cast<Object**>(list[0].pointer) + list[0].length);
  k.gcb()->temporary_pool->release(k.gcb()->temporary_pool, list[0].pointer, -1, 4);
  int changed = 0;
  for (Object* element : elements) {
    AttributeItem name = kel::result_item(st::element_name, host::type::text_reference);
    ASSERT_EQ(host::call_slot(element->class_node->get_slot, element, host::selector::get, 1, &name),
              0);
    const char* raw = nullptr;
    int32_t length = 0;
    ASSERT_EQ(zunsraw(nullptr, name.value.address, &raw, &length), 0);
    const std::string text(raw, static_cast<size_t>(length));
    SCOPED_TRACE(text);
    bool through_cell = false;
    for (Object* e = element; e; e = kernel::style_parent(e)) through_cell |= e == default_cell;
    Object* own = lookup(mine, text);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(lookup(same, text), own);
    if (!through_cell) {
      EXPECT_EQ(own, element);
      continue;
    }
    ++changed;
    EXPECT_NE(own, element);
    EXPECT_EQ(size(fill(own)[34]).value, 9.0);
    // Its own settings are the default's element's.
    const std::vector<AttributeItem> before = fill(element), after = fill(own);
    for (int slot : {14, 44, 45, 49, 54})
      EXPECT_EQ(before[slot].type, after[slot].type) << slot;
  }
  EXPECT_GT(changed, 10);  // Cell, Header, Data, the banners and contents ...
}

// A chain of element parents however long, its elements in any order, is made parents
// first: each element starts from its own parent.
TEST_F(StyleStore, LongChainOfElementParentsFillsFromTheNearest) {
  constexpr int steps = 2000;
  std::string file = R"({"templates": {"Styles.Chain": {"Data": {"parent": "Step)" +
                     std::to_string(steps - 1) + "\"}";
  // The chain backwards: each element before its parent.
  for (int i = steps - 1; i >= 0; --i) {
    file += ", \"Step" + std::to_string(i) + "\": {";
    if (i > 0) file += "\"parent\": \"Step" + std::to_string(i - 1) + "\", ";
    file += "\"cellpadding\": \"" + std::to_string(i) + "pt\"";
    if (i == 0) file += ", \"foreground\": \"red\"";
    file += "}";
  }
  file += "}}}";
  ASSERT_EQ(styles().load(file, "chain.json"), 0) << k.log().all_text();
  Object* chain = style("Styles.Chain");
  for (int i : {0, 1, 63, steps / 2, steps - 1}) {
    Object* step = lookup(chain, "Step" + std::to_string(i));
    ASSERT_NE(step, nullptr) << i;
    EXPECT_EQ(size(fill(step)[28]).value, i) << i;
    Object* parent = kernel::style_parent(step);
    EXPECT_EQ(parent, i ? lookup(chain, "Step" + std::to_string(i - 1)) : nullptr) << i;
  }
  EXPECT_EQ(size(fill(lookup(chain, "Data"))[28]).value, steps - 1);
  // Near the top the first element's colour still reaches; the slots come from at most the
  // nearest levels of a deeper chain.
  EXPECT_EQ(colour(fill(lookup(chain, "Step10"))[45]).red, 0xFF);
}

// Parents within a file are found whatever their order, through chains, and a later file
// names an earlier file's template.
TEST_F(StyleStore, ParentTemplatesChainWithinAFileAndAcrossFiles) {
  ASSERT_EQ(styles().load(R"({"templates": {
    "Styles.C": {"parent": "Styles.B", "Z": {"just": "right"}},
    "Styles.B": {"parent": "Styles.A", "Y": {"parent": "X"}},
    "Styles.A": {"X": {"font_size": "14pt"}}}})", "chain.json"),
            0)
      << k.log().all_text();
  ASSERT_EQ(styles().load(R"({"templates": {"Styles.D": {"parent": "Styles.C"}}})", "d.json"), 0);
  for (const char* name : {"Styles.C", "Styles.D"}) {
    Object* t = style(name);
    ASSERT_NE(t, nullptr) << name;
    for (const char* element : {"X", "Y", "Z"}) EXPECT_NE(lookup(t, element), nullptr) << element;
    EXPECT_EQ(lookup(t, "Body"), nullptr);  // no default behind Styles.A
    EXPECT_EQ(size(fill(lookup(t, "Y"))[34]).value, 14.0);
  }
  EXPECT_EQ(lookup(style("Styles.A"), "Y"), nullptr);
}

TEST_F(StyleStore, ALaterFileReplacesATemplateAndEarlierObjectsStayUsable) {
  ASSERT_EQ(styles().load(three_levels, "first.json"), 0);
  Object* first = style("Styles.Test");
  Object* old_leaf = lookup(first, "Leaf");
  ASSERT_EQ(styles().load(R"({"templates": {"styles.test": {"Other": {"just": "r"}}}})", "b"), 0);
  Object* second = style("Styles.Test");
  EXPECT_NE(second, first);
  EXPECT_EQ(lookup(second, "Leaf"), nullptr);
  EXPECT_NE(lookup(second, "other"), nullptr);
  // The first object and its elements still answer.
  EXPECT_EQ(lookup(first, "Leaf"), old_leaf);
  EXPECT_EQ(fill(old_leaf)[54].value.integer, 5);
}

TEST_F(StyleStore, DeletingATemplateObjectLeavesItsElements) {
  ASSERT_EQ(styles().load(three_levels, "test.json"), 0);
  Object* test = style("Styles.Test");
  Object* leaf = lookup(test, "Leaf");
  ASSERT_EQ(k.objects().destroy(test), 0);
  EXPECT_TRUE(k.objects().is_object(leaf));
  Object* again = style("Styles.Test");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(k.objects().is_object(again));
  EXPECT_EQ(lookup(again, "Leaf"), leaf);
}

TEST_F(StyleStore, ElementListComesInFileOrderWithNames) {
  ASSERT_EQ(styles().load(three_levels, "test.json"), 0);
  Object* test = style("Styles.Test");
  kel::ItemList list{kel::result_item(0, host::type::object_array)};
  ASSERT_EQ(wobmth(test, nullptr, st::elements, list.count(), list.data()), 0);
  ASSERT_EQ(list[0].length, 3);
  auto** elements = static_cast<Object**>(list[0].pointer);
  const char* names[] = {"Base", "Middle", "Leaf"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(elements[i], lookup(test, names[i]));
    AttributeItem name = kel::result_item(st::element_name, host::type::text_reference);
    ASSERT_EQ(host::call_slot(elements[i]->class_node->get_slot, elements[i], host::selector::get,
                              1, &name),
              0);
    const char* raw = nullptr;
    int32_t length = 0;
    ASSERT_EQ(zunsraw(nullptr, name.value.address, &raw, &length), 0);
    EXPECT_EQ(std::string(raw, static_cast<size_t>(length)), names[i]);
  }
  k.gcb()->temporary_pool->release(k.gcb()->temporary_pool, elements, -1, 4);
  // Anything that is no style template has no element list.
  EXPECT_TRUE(host::failed(wobmth(k.templates().store(), nullptr, st::elements, list.count(),
                                  list.data())));
}

TEST_F(StyleStore, OutputLayerBlockNamesTheStore) {
  EXPECT_EQ(zunggcb(0), nullptr);
  ASSERT_EQ(zuntini(0), 0);
  auto* block = static_cast<host::OutputContext*>(zunggcb(0));
  ASSERT_EQ(block, &k.host_classes().output_context());
  EXPECT_EQ(block->layer_context, k.templates().store());
  EXPECT_NE(lookup(block->layer_context, "Styles.Default"), nullptr);
}

TEST_F(StyleStore, InlineStyleTextFillsSlotsAndRefusesValuesOfTheWrongForm) {
  Object* element = nullptr;
  kel::ItemList made{kel::pointer_item(host::attr::owner_context, k.templates().pool())};
  ASSERT_EQ(k.objects().create("template", "style", made.count(), made.data(), &element), 0);
  ASSERT_EQ(kernel::add_style_setting(element, 666, "red"), 0);
  ASSERT_EQ(kernel::add_style_setting(element, 666, "blue"), 0);  // later wins
  EXPECT_EQ(kernel::add_style_setting(element, 666, "reddish"), host::status::bad_request);
  EXPECT_EQ(kernel::add_style_setting(element, 872, "large"), host::status::bad_request);
  EXPECT_EQ(kernel::add_style_setting(element, 626, "x"), host::status::bad_request);
  EXPECT_EQ(kernel::style_settings(element).size(), 2u);
  EXPECT_EQ(colour(fill(element)[45]).blue, 0xFF);
  EXPECT_EQ(colour(fill(element)[45]).red, 0);
}

// The texts that the markup destinations write into CSS as they stand are refused where CSS
// would read them otherwise, in a file (naming the template and element) and in inline style
// text alike: a class name and a bullet are identifiers, an inline style declarations that
// stay inside their rule, and an element that takes its own name as its class has a name CSS
// can write.
TEST_F(StyleStore, TextsWrittenIntoCssAreRefusedWhereCssWouldReadThemOtherwise) {
  const struct {
    const char* json;
    const char* place;
    const char* expected;  // a part of what the refusal says
  } cases[] = {
      {R"({"templates": {"Styles.Hostile": {"Data": {"htmlclass": "d</style><script>x()</script>"}}}})",
       "/templates/Styles.Hostile/Data/htmlclass", "a class name as CSS names one"},
      {R"({"templates": {"S": {"Header": {"htmlclass": "h x"}}}})", "/templates/S/Header/htmlclass",
       "a class name"},
      {R"({"templates": {"S": {"Header": {"htmlclass": "9h"}}}})", "/templates/S/Header/htmlclass",
       "a class name"},
      {R"({"templates": {"S": {"ContentItem": {"bullet": "disc; } body { display: none"}}}})",
       "/templates/S/ContentItem/bullet", "a list style as CSS names one"},
      {R"({"templates": {"S": {"Data": {"htmlstyle": "color: red } body { display: none"}}}})",
       "/templates/S/Data/htmlstyle", "CSS declarations"},
      {R"({"templates": {"S": {"Data": {"htmlstyle": "</style><script>x()</script>"}}}})",
       "/templates/S/Data/htmlstyle", "CSS declarations"},
      {R"({"templates": {"S": {"Da ta": {}, "Data": {"parent": "Da ta"}}}})", "/templates/S/Da ta",
       "an element name that CSS can name as a class"},
      // A class given, then taken back by an empty one nearer the element.
      {R"({"templates": {"S": {"x{y": {"htmlclass": "xy"}, "a{b": {"parent": "x{y", "htmlclass": ""},
                               "Data": {"parent": "a{b", "htmlclass": "d"}}}})",
       "/templates/S/a{b", "not \"a{b\""},
  };
  const std::string file = dir.file("bad.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    testing_support::write_file(file, c.json);
    kernel::JobError error;
    EXPECT_FALSE(kernel::StyleStore::check_file(file, error));
    EXPECT_EQ(error.place, c.place);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
  // A class of its own, or a parent's, lets an element have any name; an empty class is the
  // element's name.
  testing_support::write_file(file, R"({"templates": {"S": {
      "Base Look": {"htmlclass": "base", "foreground": "navy"},
      "Data Cells": {"parent": "Base Look", "htmlstyle": "color: red; margin: 0"},
      "Data": {"parent": "Data Cells", "htmlclass": "", "bullet": "lower-roman"},
      "Header": {"htmlclass": "-head_1"}}}})");
  kernel::JobError error;
  EXPECT_TRUE(kernel::StyleStore::check_file(file, error)) << error.text();

  Object* element = nullptr;
  kel::ItemList made{kel::pointer_item(host::attr::owner_context, k.templates().pool())};
  ASSERT_EQ(k.objects().create("template", "style", made.count(), made.data(), &element), 0);
  EXPECT_EQ(kernel::add_style_setting(element, 1859, "a\"b"), host::status::bad_request);
  EXPECT_EQ(kernel::add_style_setting(element, 1861, "x}"), host::status::bad_request);
  EXPECT_EQ(kernel::add_style_setting(element, 984, "</style>"), host::status::bad_request);
  EXPECT_EQ(kernel::add_style_setting(element, 1859, "ok"), 0);
  EXPECT_EQ(kernel::style_settings(element).size(), 1u);
}

// A setting whose value the pool cannot hold is out of memory, not a value of the wrong form
// (the default style failing so was said "The request is not valid"); the element keeps
// what it had.
TEST_F(StyleStore, SettingThatRunsOutOfMemorySaysSoForEveryForm) {
  const struct {
    int16_t code;
    const char* text;
  } cases[] = {
      {871, "Arial, Helvetica, sans-serif"},  // text
      {872, "10pt"},                           // size
      {666, "#102030"},                        // colour
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bool held = false;
    for (int64_t n = 1; n < 20 && !held; ++n) {
      Object* element = nullptr;
      kel::ItemList made{kel::pointer_item(host::attr::owner_context, k.templates().pool())};
      ASSERT_EQ(k.objects().create("template", "style", made.count(), made.data(), &element), 0);
      const int64_t failures = k.memory().failure_count();
      k.memory().fail_nth(n);
      const host::Status status = kernel::add_style_setting(element, c.code, c.text);
      const bool failed = k.memory().failure_count() > failures;
      k.memory().clear_failures();
      held = !failed;
      if (failed) {
        EXPECT_EQ(status, host::status::no_memory) << "allocation " << n;
        EXPECT_TRUE(kernel::style_settings(element).empty()) << "allocation " << n;
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(kernel::style_settings(element).size(), 1u);
      }
    }
    EXPECT_TRUE(held);
  }
}

TEST_F(StyleStore, JobLoadsItsStyleFilesAfterTheDefault) {
  const std::string good = dir.file("mine.json");
  // A job's file names only elements that a destination asks for or that are parents.
  std::string text = three_levels;
  text.replace(text.find("\"Leaf\""), 6, "\"Data\"");
  testing_support::write_file(good, text);
  const std::string bad = dir.file("bad.json");
  testing_support::write_file(bad, R"({"templates": {"X": {"E": {"font_weight": "heavy"}}}})");

  const std::string child = dir.file("child.json");
  testing_support::write_file(
      child, R"({"templates": {"Styles.Child": {"parent": "Styles.Test", "Data": {"just": "c"}}}})");

  kernel::JobError error;
  auto job = nlohmann::json::parse("{\"styles\": [\"" + good + "\", \"" + child + "\"]}");
  ASSERT_TRUE(kernel::validate_job(job, "job.json", error)) << error.text();
  kernel::apply_job(k, job);
  EXPECT_NE(lookup(style("Styles.Test"), "Data"), nullptr);
  EXPECT_NE(style("Styles.Default"), nullptr);
  EXPECT_NE(lookup(style("Styles.Child"), "Middle"), nullptr);

  const struct {
    std::string job;
    std::string file;
    std::string place;
  } failures[] = {
      {"{\"styles\": \"" + good + "\"}", "job.json", "/styles"},
      {"{\"styles\": [3]}", "job.json", "/styles/0"},
      {"{\"styles\": [\"" + bad + "\"]}", bad, "/templates/X/E/font_weight"},
      // A file that is not there is the job's mistake, at the key that names it.
      {"{\"styles\": [\"" + dir.file("none.json") + "\"]}", "job.json", "/styles/0"},
      // A parent template is one of the default or of a file named before.
      {"{\"styles\": [\"" + child + "\", \"" + good + "\"]}", child, "/templates/Styles.Child/parent"},
  };
  for (const auto& f : failures) {
    EXPECT_FALSE(kernel::validate_job(nlohmann::json::parse(f.job), "job.json", error)) << f.job;
    EXPECT_EQ(error.file, f.file) << f.job;
    EXPECT_EQ(error.place, f.place) << f.job;
  }
}

}  // namespace
