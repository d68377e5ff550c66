// LATEX.ENVIRONMENT: lengths, font sizes, faces, weights, styles, switches and colours as
// LaTeX words, the slots it leaves alone, and set_style keeping the element's background.
#include <deque>
#include <string>

#include "common/zuntf.h"
#include "host/formats.h"
#include "tests/gendoc/gendoc_fixture.h"

namespace gendoc_tests {
namespace {

namespace ea = g::env_attr;
namespace es = g::env_selector;
namespace unit = kel::size_unit;

// Checks how a latex environment turns its specified slots into resolved ones. The table tests
// write an item into the specified array, send resolve and read the same slot number from the
// resolved array, using one environment for the whole table. Lengths and colours go in by address,
// so the values must live until resolve has run. The set_style tests stop a step earlier and read
// the specified array, where a style element's attributes arrive. The constants here are slot
// numbers, which also index st::slots for the attribute code an item must carry.
constexpr int32_t face = 14, cell_width = 25, font_size = 34, left_margin = 36, background = 44,
                  foreground = 45;

class LatexEnvironment : public GendocTest {
 protected:
  LatexEnvironment() : owner(string_manager()) {}

  Object* environment(int32_t style_mapping = 0) {
    // Made with no_resolve, so that a test can fill specified slots first and choose when resolve
    // runs.
    Object* e = make("latex", "environment",
                     {kel::object_item(ea::owner, owner), kel::int_item(ea::no_resolve, 1),
                      kel::int_item(host::attr::style_mapping, style_mapping)});
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    return e;
  }
  // This and resolved return the environment's own arrays, not copies: writing through them is how
  // the tests set a slot.
  AttributeItem* specified(Object* e) { return environment_fields(e).specified; }
  AttributeItem* resolved(Object* e) { return environment_fields(e).resolved; }

  // The resolved text of a slot after resolve; "<type n>" when it is no text.
  std::string resolved_text(Object* e, int32_t slot) {
    // Resolve runs again on every read, so in a table each row must replace what the row before it
    // left, even when the new result is empty.
    EXPECT_EQ(send(e, es::resolve), 0);
    const AttributeItem& r = resolved(e)[slot];
    EXPECT_EQ(r.code, st::slots[slot].code);
    // The type is returned as text rather than read as a string, so a mismatch shows in the
    // failing comparison.
    if (r.type != host::type::string) return "<type " + std::to_string(r.type) + ">";
    return std::string(kel::item_text(r));
  }
  std::string length(Object* e, int32_t slot, double value, int32_t unit) {
    sizes.push_back({value, unit, nullptr});
    // The slot keeps the address of the size, not the size itself, so the value has to stay in
    // place for as long as the environment may resolve it.
    specified(e)[slot] = kel::address_item(st::slots[slot].code, &sizes.back());
    return resolved_text(e, slot);
  }

  Object* owner;
  // A deque, because push_back leaves earlier elements where they are; a vector could move them
  // and leave slots pointing at freed memory.
  std::deque<kel::SizeValue> sizes;
};

TEST_F(LatexEnvironment, LengthsAndFontSizes) {
  struct Case {
    int32_t slot;
    double value;
    int32_t unit;
    const char* expected;
  };
  // A font size brings a line spacing of 1.2 times itself: 12pt gives 14.4pt. One font-relative
  // unit counts as 10pt, so a margin of 2 is 20pt. Pixels run 300 to the inch and scaled pixels
  // 150, so 600 pixels are 2in. Percentages and unitless sizes become size words, with 13 and 14
  // percent on either side of a step; zero, negative, missing or out-of-range values give empty
  // text.
  const Case cases[] = {
      {font_size, 12, unit::point, "\\fontsize{12pt}{14.4pt}\\selectfont"},
      {font_size, 2, unit::centimetre, "\\fontsize{2cm}{2.4cm}\\selectfont"},
      {font_size, 1, unit::font_relative, "\\fontsize{10pt}{12pt}\\selectfont"},
      {font_size, 50, unit::percent, "\\normalsize"},
      {font_size, 13, unit::percent, "\\scriptsize"},
      {font_size, 14, unit::percent, "\\footnotesize"},
      {font_size, 83, unit::percent, "\\Large"},
      {font_size, 97, unit::percent, ""},
      {font_size, 100, unit::percent, ""},
      {font_size, 1, unit::none, "\\scriptsize"},
      {font_size, 3, unit::none, "\\small"},
      {font_size, 6, unit::none, "\\Large"},
      {font_size, 7, unit::none, ""},
      {font_size, 0, unit::none, ""},
      {font_size, -20, unit::percent, ""},
      {left_margin, 25, unit::millimetre, "25mm"},
      {left_margin, 150, unit::scaled_pixel, "1in"},
      {left_margin, 600, unit::pixel, "2in"},
      {left_margin, 2, unit::font_relative, "20pt"},
      {cell_width, 1.5, unit::inch, "1.5in"},
      {cell_width, 50, unit::percent, "\\normalsize"},
      {cell_width, host::make_missing(-2), unit::point, ""},
      {cell_width, 5, 9, ""},  // no unit the table knows
  };
  Object* e = environment();
  for (const Case& c : cases) {
    EXPECT_EQ(length(e, c.slot, c.value, c.unit), c.expected)
        << "slot " << c.slot << " " << c.value << " unit " << c.unit;
  }
  // The last row left the slot pointing at a size. Clearing it and putting back only the code
  // tests a slot that has no value at all.
  specified(e)[cell_width] = {};
  specified(e)[cell_width].code = st::slots[cell_width].code;
  EXPECT_EQ(resolved_text(e, cell_width), "");
}

TEST_F(LatexEnvironment, FontFacesLeaveTheSpecifiedTextAsItWas) {
  struct Case {
    const char* face;
    const char* expected;
  };
  // The first two rows show that a list of faces is accepted, and HELV that capitals match too. A
  // face with no LaTeX switch, such as Times, gives empty text.
  const Case cases[] = {
      {"Arial, Helvetica", "\\sffamily"}, {"Verdana", "\\sffamily"}, {"HELV", "\\sffamily"},
      {"Sans-Serif", "\\sffamily"},       {"Courier New", "\\tt"},   {"fixed", "\\tt"},
      {"Times", ""},                      {"", ""},
  };
  Object* e = environment();
  for (const Case& c : cases) {
    // A writable copy, so that any folding or splitting done in place would show in the comparison
    // after resolve.
    std::string text = c.face;
    specified(e)[face] = kel::string_item(st::slots[face].code, text);
    EXPECT_EQ(resolved_text(e, face), c.expected) << c.face;
    EXPECT_EQ(text, c.face);
  }
}

TEST_F(LatexEnvironment, WeightsStylesWidthsAndSwitches) {
  struct Case {
    int32_t slot;
    int32_t value;  // -1: not set
    const char* expected;
  };
  // An unset slot does not resolve alike everywhere: slot 58 gives "auto" while slot 54 gives
  // empty text. In slot 54 the values 4, 5 and 7 are bold, but 2 and 8 give nothing.
  const Case cases[] = {
      {54, 5, "\\bf"}, {54, 4, "\\bf"}, {54, 7, "\\bf"}, {54, 2, ""},     {54, 8, ""},
      {54, -1, ""},    {55, 1, "\\it"}, {55, 2, "\\sl"}, {55, 0, ""},     {55, 3, ""},
      {56, 3, ""},     {56, 6, ""},     {58, -1, "auto"}, {59, 0, "no"}, {60, 1, "yes"},
      {60, 5, ""},
  };
  Object* e = environment();
  for (const Case& c : cases) {
    AttributeItem& s = specified(e)[c.slot];
    s = c.value < 0 ? AttributeItem{} : kel::int_item(st::slots[c.slot].code, c.value);
    // Set after the assignment because an empty item carries no code, and resolved_text expects
    // the table's code in the result.
    s.code = st::slots[c.slot].code;
    EXPECT_EQ(resolved_text(e, c.slot), c.expected) << "slot " << c.slot << " value " << c.value;
  }
}

TEST_F(LatexEnvironment, ColoursAsFractions) {
  Object* e = environment();
  // Components become fractions of full intensity in short form: 128 of 255 is 0.502 and is
  // written 0.5, 64 is written 0.25, and 1 comes out as 0.
  kel::ColourValue orange{0, 255, 128, 0, 0, {'#', 'F', 'F', '8', '0', '0', '0'}, 0};
  kel::ColourValue grey{0, 64, 64, 1, 0, {}, 0};
  // The raw colour below names this text by its number, 1, in the owner, so the text has to be
  // there before resolve.
  ASSERT_NE(zunstxt(owner, "teal", 4), nullptr);
  kel::ColourValue raw{1, 0, 0, 0, 'c', {}, 0};
  specified(e)[foreground] = kel::address_item(st::slots[foreground].code, &orange);
  specified(e)[background] = kel::address_item(st::slots[background].code, &grey);
  specified(e)[46] = kel::address_item(st::slots[46].code, &raw);
  EXPECT_EQ(resolved_text(e, foreground), "1,0.5,0");
  EXPECT_EQ(resolved_text(e, background), "0.25,0.25,0");
  EXPECT_EQ(resolved_text(e, 46), "teal");
  EXPECT_EQ(resolved_text(e, 47), "");
}

TEST_F(LatexEnvironment, OtherSlotsCopiedOrLeftAlone) {
  Object* e = environment();
  AttributeItem* s = specified(e);
  AttributeItem* r = resolved(e);
  // Marks resolved slots with values resolve would not produce, such as 81 in slot 41; finding
  // them afterwards shows that it did not write there. Slot 66 also gets a specified value, to
  // show that even this is not copied.
  for (int32_t slot : {41, 50, 52, 66}) r[slot] = kel::int_item(st::slots[slot].code, 40 + slot);
  s[66] = kel::int_item(st::slots[66].code, 1);
  s[1] = kel::string_item(st::slots[1].code, "\\begin{center}");
  s[61] = kel::int_item(st::slots[61].code, 1);
  s[63] = kel::int_item(st::slots[63].code, 1);
  s[51] = kel::char_item(st::slots[51].code, 'B');
  ASSERT_EQ(send(e, es::resolve), 0);
  for (int32_t slot : {41, 50, 52, 66}) EXPECT_EQ(r[slot].value.integer, 40 + slot) << slot;
  EXPECT_EQ(kel::item_text(r[1]), "\\begin{center}");
  // Slots this test never set are filled as well, each with its own type: a real 1.0 in slot 40,
  // the character l in slot 53.
  EXPECT_EQ(r[2].type, host::type::string);
  EXPECT_EQ(r[40].value.real, 1.0);
  EXPECT_EQ(r[49].type, host::type::character);
  EXPECT_EQ(r[49].value.integer, 0);
  EXPECT_EQ(r[51].value.integer, 'B');
  EXPECT_EQ(r[53].value.integer, 'l');
  EXPECT_EQ(r[57].type, host::type::int32);
  // Not a plain copy: the specified 1 comes out as 3, whereas slot 63 keeps its 1.
  EXPECT_EQ(r[61].value.integer, 3);
  EXPECT_EQ(r[63].value.integer, 1);
}

TEST_F(LatexEnvironment, NewResolvesWithTheLatexWords) {
  AttributeItem slots[st::slot_items] = {};
  slots[54] = kel::int_item(st::slots[54].code, 5);
  // Created without no_resolve and never sent resolve here, so the word found below must come from
  // creation itself.
  Object* e = make("latex", "environment",
                   {kel::object_item(ea::owner, owner),
                    kel::list_item(ea::copy_slots, slots, st::slot_items)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  EXPECT_EQ(kel::item_text(resolved(e)[54]), "\\bf");
}

// Adds a style with two elements that differ in one point: Cell has a background and Plain has
// none, while both have the same foreground.
class LatexSetStyle : public LatexEnvironment {
 protected:
  LatexSetStyle() {
    test = styles(R"({"templates": {"S": {
        "Cell": {"background": "yellow", "foreground": "red"},
        "Plain": {"foreground": "red"}}}})",
                  "S");
  }
  // Reads the specified slot, before any conversion to text. Use it for colour slots only, since
  // the address is cast unchecked; an emptied slot gives null.
  const kel::ColourValue* colour(Object* e, int32_t slot) {
    return static_cast<const kel::ColourValue*>(specified(e)[slot].value.address);
  }
  Object* test = nullptr;
};

TEST_F(LatexSetStyle, TheBackgroundStaysWhenStylesAreMapped) {
  Object* e = environment();
  ASSERT_EQ(send(e, es::set_style,
                 {kel::object_item(0, element(test, "Cell")),
                  kel::int_item(host::attr::style_mapping, 1)}),
            0);
  ASSERT_NE(colour(e, background), nullptr);
  EXPECT_EQ(specified(e)[background].code, 427);
  // Yellow has full green and the red foreground has none, so this also shows that the two colours
  // were not mixed up.
  EXPECT_EQ(colour(e, background)->green, 0xFF);
  EXPECT_EQ(colour(e, foreground), nullptr);  // the markup environment emptied it
  EXPECT_EQ(kel::item_text(specified(e)[16]), "Cell");

  // An element without a background leaves the slot as the markup environment left it.
  ASSERT_EQ(send(e, es::set_style,
                 {kel::object_item(0, element(test, "Plain")),
                  kel::int_item(host::attr::style_mapping, 1)}),
            0);
  // The yellow from the Cell call must not linger when the same environment takes a second
  // element.
  EXPECT_EQ(specified(e)[background].type, 0);
}

// With no_defaults the foreground survives style mapping too, unlike in the test above.
TEST_F(LatexSetStyle, KeptSlotsAndNoElement) {
  Object* e = environment();
  ASSERT_EQ(send(e, es::set_style,
                 {kel::object_item(0, element(test, "Cell")),
                  kel::int_item(host::attr::style_mapping, 1), kel::int_item(ea::no_defaults, 1)}),
            0);
  ASSERT_NE(colour(e, background), nullptr);
  ASSERT_NE(colour(e, foreground), nullptr);
  EXPECT_EQ(colour(e, foreground)->red, 0xFF);
  // A null element is accepted, and it clears the background that the call before had set.
  EXPECT_EQ(send(e, es::set_style, {kel::object_item(0, nullptr)}), 0);
  EXPECT_EQ(specified(e)[background].type, 0);
  // The markup environment's failure comes back.
  EXPECT_EQ(send(e, es::set_style, {kel::object_item(0, owner)}), host::status::no_method);
}

}  // namespace
}  // namespace gendoc_tests
