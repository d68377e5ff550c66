// Font specifications: item 23 (or a record as item 30) split into items 24 to 29, with the
// registry's words for weights, styles and character sets.
#include <gtest/gtest.h>

#include <string>

#include "tests/printing/devmgr_fixture.h"

namespace printing_tests {
namespace {

namespace po = host::printer_option;

// Sets a font specification through yugspop and reads the split parts back through yugqpop. The
// two helpers have to be given the same context, since the parts are kept with the context they
// were set in; without one, both use the task's.
class Fonts : public DeviceManager {
 protected:
  // The buffer field is not const because queries write through it; the cast relies on yugspop
  // reading it and no more.
  host::Status set_specification(const std::string& text, host::TaskContext* context = nullptr) {
    host::PrinterOptionItem item{};
    item.code = po::font_specification;
    item.length = static_cast<int32_t>(text.size());
    item.buffer = const_cast<char*>(text.data());
    return yugspop(context ? context : task(), &item, 1);
  }
  // Size is in tenths, so 10 reads back as 100. The sign of scope_length tells the kinds of scope
  // apart: ALL gives -3 and DEFAULT -7, while a name such as mine gives 4.
  struct Parsed {
    std::string typeface;
    int32_t size;
    std::string style, weight, charset, scope;
    int32_t scope_length;
  };
  Parsed parsed(host::TaskContext* context = nullptr) {
    char buffers[6][300] = {};
    host::PrinterOptionItem items[6] = {};
    // The order here fixes the indexes used below: 1 is the size and 5 the scope.
    const int16_t codes[6] = {po::font_typeface, po::font_size,     po::font_style,
                              po::font_weight,   po::character_set, po::font_scope};
    for (int i = 0; i < 6; ++i) {
      items[i].code = codes[i];
      // On the way in, value is the room in the buffer; on return, length says how much was
      // filled.
      items[i].value = 300;
      items[i].buffer = buffers[i];
    }
    // The size is a number that comes back in value itself, so no buffer size is passed there.
    items[1].value = 0;
    EXPECT_EQ(yugqpop(context ? context : task(), items, 6), 0);
    auto text = [&](int i) {
      return std::string(buffers[i], static_cast<size_t>(std::max(items[i].length, 0)));
    };
    // Negative for a keyword scope, so its magnitude is the number of characters to read.
    const int32_t scope = items[5].length;
    return {text(0), items[1].value, text(2), text(3), text(4),
            std::string(buffers[5], static_cast<size_t>(scope < 0 ? -scope : scope)), scope};
  }
};

TEST_F(Fonts, WordsFillTheFirstPlaceThatTakesThem) {
  struct Case {
    const char* specification;
    Parsed expected;
  };
  // Once a scope is settled, later words are dropped: in "named Bold Mine Italic", Bold still
  // becomes the weight, Mine the scope's name, and Italic is lost. 8.5 gives 80, the half being
  // cut off. In the row of eight words, Bold is the eighth and is not looked at.
  const Case cases[] = {
      {"(Courier 10 Bold Italic)", {"Courier", 100, "Italic", "Bold", "", "", 0}},
      {"(Courier Italic Bold 12)", {"Courier", 120, "Italic", "Bold", "", "", 0}},
      {"('Times New Roman' 9 Western)", {"Times New Roman", 90, "", "", "Western", "", 0}},
      {"('It''s' Bold)", {"It's", 0, "", "Bold", "", "", 0}},
      {"(Arial all)", {"Arial", 0, "", "", "", "ALL", -3}},
      {"(Arial default Bold)", {"Arial", 0, "", "", "", "DEFAULT", -7}},
      {"(Arial NAMED mine Bold)", {"Arial", 0, "", "", "", "mine", 4}},
      {"(Arial named Bold Mine Italic)", {"Arial", 0, "", "Bold", "", "Mine", 4}},
      {"(Arial Heavy 8.5)", {"Arial", 80, "", "", "", "", 0}},  // an unknown word is dropped
      {"(A B C D E F G Bold)", {"A", 0, "", "", "", "", 0}},     // beyond seven words
      {"()", {"", 0, "", "", "", "", 0}},
      {"(')", {"'", 0, "", "", "", "", 0}},                     // a lone quote stays as it is
  };
  // The cases share one context, so the empty fields also show that a new specification clears the
  // old parts: "()" must wipe out the typeface A of the row before it.
  for (const Case& c : cases) {
    EXPECT_EQ(set_specification(c.specification), 0) << c.specification;
    const Parsed p = parsed();
    const Parsed& e = c.expected;
    EXPECT_EQ(p.typeface, e.typeface) << c.specification;
    EXPECT_EQ(p.size, e.size) << c.specification;
    EXPECT_EQ(p.style, e.style) << c.specification;
    EXPECT_EQ(p.weight, e.weight) << c.specification;
    EXPECT_EQ(p.charset, e.charset) << c.specification;
    EXPECT_EQ(p.scope, e.scope) << c.specification;
    EXPECT_EQ(p.scope_length, e.scope_length) << c.specification;
  }
}

TEST_F(Fonts, InTheSystemContextEveryWordPassesTheRegistryTests) {
  host::TaskContext* system = k.tasks().system_context();
  // Neither word is in the registry's lists, and the task's context would drop them as it drops
  // Heavy. Here the weight is tried before the style, so the first word becomes the weight.
  EXPECT_EQ(set_specification("(Courier Anything Else)", system), 0);
  const Parsed p = parsed(system);
  EXPECT_EQ(p.weight, "Anything");
  EXPECT_EQ(p.style, "Else");
}

TEST_F(Fonts, ARecordGivesTheSpecificationAsItem30) {
  const char text[] = "(Helvetica 11)";
  host::FontSpecificationRecord record{};
  record.text = text;
  // The 14 characters of "(Helvetica 11)", without the null; the item's own length stays 0.
  record.length = 14;
  host::PrinterOptionItem item{};
  item.code = po::font_record;
  item.buffer = &record;
  EXPECT_EQ(yugspop(task(), &item, 1), 0);
  EXPECT_EQ(parsed().typeface, "Helvetica");
  EXPECT_EQ(parsed().size, 110);
}

TEST_F(Fonts, AMissingAttributeKeyClearsTheItemsAndIsReported) {
  // Leaves Courier behind, so that the empty typeface at the end shows a clearing and not a part
  // that was never set.
  ASSERT_EQ(set_specification("(Courier Bold)"), 0);
  void* key = nullptr;
  ASSERT_EQ(k.registry().open(nullptr, "CORE\\PRINTING\\FONTATTR", &key), 0);
  auto* fontattr = k.registry().key_of(key);
  // Closed at once so that this handle does not count in open_keys below; the key record belongs
  // to the registry and outlives the handle.
  k.registry().close(key);
  // Removes the subkeys while FONTATTR itself remains, so the failure comes from an attribute key
  // below it.
  fontattr->keys.clear();
  const host::Status s = set_specification("(Courier Bold)");
  EXPECT_TRUE(host::failed(s));
  EXPECT_EQ(parsed().typeface, "");
  EXPECT_EQ(k.registry().open_keys(), 0u) << "every key opened is closed";
}

}  // namespace
}  // namespace printing_tests
