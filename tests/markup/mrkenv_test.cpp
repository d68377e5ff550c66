// MARKUP.ENVIRONMENT: resolving lengths, font codes, switches and colours in the plain and
// the style-sheet form, sizes that keep their own text, new with and without resolution, and
// set_style handing styles over to style-sheet classes.
#include <deque>
#include <string>

#include "common/zuntf.h"
#include "host/formats.h"
#include "markup/mrkenv.h"
#include "tests/gendoc/gendoc_fixture.h"

namespace gendoc_tests {
namespace {

namespace ea = g::env_attr;
namespace es = g::env_selector;

// The formatting object of these tests: a string manager whose format_value answers a text
// reference's characters in brackets, so a test can tell the formatter's text from others.
std::deque<std::string>* formatted_texts = nullptr;

// Looks up the reference and the result by their codes and takes the text behind the reference
// with zunsraw. The pool item must be present, but its value is not read. A list without one of
// the three is a bad request, and a failing zunsraw passes its status on.
Status test_format_value(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  AttributeItem* reference = kel::find_item(list, count, kel::markup::format_attr::reference);
  AttributeItem* result = kel::find_item(list, count, host::attr::text);
  if (!reference || !result || !kel::find_item(list, count, kel::markup::format_attr::pool))
    return host::status::bad_request;
  const char* text = nullptr;
  int32_t length = 0;
  if (Status s = zunsraw(nullptr, kel::item_object(*reference), &text, &length); host::failed(s))
    return s;
  // A deque does not move its strings when it grows at the end, so a text answered earlier keeps
  // its address until the fixture is gone.
  const std::string& made = formatted_texts->emplace_back("<" + std::string(text, length) + ">");
  kel::put_text(*result, made.data(), static_cast<int32_t>(made.size()));
  return host::status::ok;
}

// An element that fills no slots and has no name.
Status fill_nothing(void*, void*, int32_t, int32_t, AttributeItem*) { return host::status::ok; }

// Defines two host classes and makes one formatter for each test. A host method is a plain
// function that gets no fixture, so it reaches the test's text store through the global
// formatted_texts, which is set before the formatter exists and cleared in the destructor.
class MarkupEnvironment : public GendocTest {
 protected:
  MarkupEnvironment() {
    formatted_texts = &texts;
    using M = kernel::ObjectSystem::HostMethod;
    static constexpr M formatter_methods[] = {{kel::markup::format_attr::format_value,
                                               &test_format_value}};
    static constexpr M element_methods[] = {{st::fill_slots, &fill_nothing}};
    // FORMATTER replaces one method of the string manager and inherits the others, so it can still
    // store texts. ELEMENT has no parent and answers fill_slots with success while filling
    // nothing.
    EXPECT_EQ(k.objects().define_host_class(
                  {"MTEST", "FORMATTER", "ZUN.STRING_MANAGER", 0, formatter_methods, {}, {}}),
              0);
    EXPECT_EQ(k.objects().define_host_class({"MTEST", "ELEMENT", "", 0, element_methods, {}, {}}),
              0);
    formatter = make("MTEST", "formatter", {kel::value_item(host::string_manager::block_size, 8192)});
  }
  ~MarkupEnvironment() override { formatted_texts = nullptr; }

  // An unresolved environment; style_mapping or creation attribute 2342 choose the form.
  Object* environment(int32_t style_mapping = 0, int32_t sheet = 0) {
    // no_resolve keeps creation from resolving, so that a test can fill the specified slots first
    // and send resolve itself.
    Object* e = make("markup", "environment",
                     {kel::object_item(ea::owner, formatter), kel::int_item(ea::no_resolve, 1),
                      kel::int_item(host::attr::style_mapping, style_mapping),
                      kel::int_item(ea::no_defaults, sheet)});
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    return e;
  }
  AttributeItem* specified(Object* e) { return environment_fields(e).specified; }
  AttributeItem* resolved(Object* e) { return environment_fields(e).resolved; }

  // Slot `slot` of e set to a size value, resolved; the resolved text.
  std::string resolve_size(Object* e, int32_t slot, double value, int32_t unit,
                           void* text = nullptr) {
    // The slot stores the address of the size, and a later resolve goes over the slots again. The
    // sizes therefore sit in a deque, where adding one leaves the earlier ones in place for as
    // long as the test runs.
    sizes.push_back({value, unit, text});
    specified(e)[slot] = kel::address_item(st::slots[slot].code, &sizes.back());
    EXPECT_EQ(send(e, es::resolve), 0);
    const AttributeItem& r = resolved(e)[slot];
    EXPECT_EQ(r.code, st::slots[slot].code);
    EXPECT_EQ(r.type, host::type::string);
    return std::string(kel::item_text(r));
  }
  void* reference(std::string_view text) {
    // The reference is made without a manager, just as test_format_value reads it back without
    // one.
    return zunstxt(nullptr, text.data(), static_cast<int32_t>(text.size()));
  }

  std::deque<std::string> texts;
  std::deque<kel::SizeValue> sizes;
  Object* formatter = nullptr;
};

constexpr int32_t cell_width = 25, cell_spacing = 27, cell_padding = 28, font_size = 34,
                  left_margin = 36;
namespace unit = kel::size_unit;

struct LengthCase {
  int32_t slot;
  double value;
  int32_t unit;
  const char* plain;
  const char* sheet;
};

TEST_F(MarkupEnvironment, TheStyleMappingLeavesTheGenericFieldsAlone) {
  // The class shares its parent's block: its own word must follow the generic fields, not
  // overwrite the host words at their start.
  Object* plain = environment(0);
  // The two environments have the same owner and differ in their mapping alone. Had the 1 been
  // written over the generic fields, the host words of the second would no longer match those of
  // the first.
  Object* mapped = environment(1);
  EXPECT_NE(environment_fields(plain).host.word_0, nullptr);
  EXPECT_EQ(environment_fields(mapped).host.word_0, environment_fields(plain).host.word_0);
  EXPECT_EQ(environment_fields(mapped).host.output_context,
            environment_fields(plain).host.output_context);
}

TEST_F(MarkupEnvironment, LengthsInThePlainAndTheStyleSheetForm) {
  // Plain widths count 100 to the inch and drop the fraction: 1.5 inches give 150, and 12 points
  // give 12 / 72 * 100 = 16.67, so 16. Plain font sizes in points end at 7, which 24 points
  // already reach. A font-relative value is doubled in the plain form, 1.2 to 2.4. Widths in
  // percent and pixels keep their unit in both forms.
  const LengthCase cases[] = {
      {cell_width, 1.5, unit::inch, "150", "1.5in"},
      {cell_width, 12, unit::point, "16", "12pt"},
      {cell_width, 2.54, unit::centimetre, "100", "2.54cm"},
      {cell_width, 25.4, unit::millimetre, "100", "25.4mm"},
      {cell_width, 50, unit::percent, "50%", "50%"},
      {cell_width, 12, unit::pixel, "12px", "12px"},
      {cell_width, 12, unit::none, "12", "12px"},
      {cell_width, 7, unit::scaled_pixel, "7", "7"},
      {cell_width, 2, unit::font_relative, "4", "2em"},
      {left_margin, 0.5, unit::inch, "50", "0.5in"},
      {font_size, 12, unit::point, "4", "12pt"},
      {font_size, 24, unit::point, "7", "24pt"},
      {font_size, 30, unit::point, "7", "30pt"},
      {font_size, 1, unit::inch, "7", "72pt"},
      {font_size, 3, unit::none, "3", "9pt"},
      {font_size, 0, unit::none, "0", "0pt"},
      {font_size, 25, unit::millimetre, "7", "2.5cm"},
      {font_size, 5, unit::millimetre, "4", "0.5cm"},
      {font_size, 1.2, unit::font_relative, "2.4", "12pt"},
      {cell_spacing, 3, unit::millimetre, "3mm", "3mm"},
      {cell_padding, 2, unit::point, "2pt", "2pt"},
      {cell_spacing, 4, unit::none, "4", "4"},
  };
  Object* plain = environment();
  // The style-sheet form writes a width without a unit as pixels. Font sizes in inches become
  // points, 1 inch being 72pt, those in millimetres become centimetres, 25 giving 2.5cm, and a
  // bare 3 becomes 9pt. Cell spacing and padding come out alike in both forms: a bare 4 stays 4
  // and gets no px.
  Object* sheet = environment(1);
  for (const LengthCase& c : cases) {
    EXPECT_EQ(resolve_size(plain, c.slot, c.value, c.unit), c.plain)
        << "slot " << c.slot << " " << c.value << " unit " << c.unit;
    EXPECT_EQ(resolve_size(sheet, c.slot, c.value, c.unit), c.sheet)
        << "slot " << c.slot << " " << c.value << " unit " << c.unit;
  }
  // Creation attribute 2342 alone also asks for the style-sheet form.
  EXPECT_EQ(resolve_size(environment(0, 1), cell_width, 12, unit::none), "12px");
}

TEST_F(MarkupEnvironment, UnsetAndMissingLengthsAreEmpty) {
  Object* e = environment(1);
  ASSERT_EQ(send(e, es::resolve), 0);
  // An unset length in slots 24 to 39 must become a string of length 0 instead of keeping type 0,
  // so that its text can be read like that of a set one.
  for (int32_t slot = 24; slot <= 39; ++slot) {
    EXPECT_EQ(resolved(e)[slot].type, host::type::string) << slot;
    EXPECT_EQ(kel::item_text(resolved(e)[slot]), "") << slot;
  }
  // A missing value gives an empty text although it has a unit: no bare pt may be left.
  EXPECT_EQ(resolve_size(e, cell_width, host::make_missing(-2), unit::point), "");
}

struct OwnTextCase {
  int32_t slot;
  double value;
  int32_t unit;
  const char* text;
  bool sheet;
  const char* expected;
};

// Brackets mark a text that came from the formatter. Without them, 16 is 12 points turned into a
// plain width by number, with the text ignored, and 1E2 is the raw text itself. In the style-sheet
// form a bare 5.0 goes by number and gives 5px, but a bare 0.0 keeps its text.
TEST_F(MarkupEnvironment, SizesWithTheirOwnText) {
  const OwnTextCase cases[] = {
      // The formatter's text and the unit word: style-sheet form for pt, cm, px and %, ...
      {cell_width, 12, unit::point, "12", true, "<12>pt"},
      {cell_width, 2, unit::centimetre, "2", true, "<2>cm"},
      {cell_width, 10, unit::pixel, "10", true, "<10>px"},
      {cell_width, 5, unit::percent, "5", true, "<5>%"},
      // ... plain form only for px and %.
      {cell_width, 10, unit::pixel, "10", false, "<10>px"},
      {cell_width, 5, unit::percent, "5", false, "<5>%"},
      // Other worded units are converted as numbers.
      {cell_width, 1, unit::inch, "1", true, "1in"},
      {cell_width, 12, unit::point, "12", false, "16"},
      {font_size, 3, unit::millimetre, "3", true, "0.3cm"},
      // Without a unit word: the raw text in the plain form, or for 0 and missing values.
      {cell_width, 1e2, unit::none, "1E2", false, "1E2"},
      {cell_width, 0, unit::none, "0.0", true, "0.0"},
      {cell_width, host::make_missing(-2), unit::none, ".", true, "."},
      {cell_width, 5, unit::none, "5.0", true, "5px"},
      {cell_width, 3, unit::scaled_pixel, "3", false, "3"},
  };
  Object* plain = environment();
  Object* sheet = environment(1);
  for (const OwnTextCase& c : cases) {
    EXPECT_EQ(resolve_size(c.sheet ? sheet : plain, c.slot, c.value, c.unit, reference(c.text)),
              c.expected)
        << c.text << " unit " << c.unit << (c.sheet ? " sheet" : " plain");
  }
}

Status failing_format_value(void*, void*, int32_t, int32_t, AttributeItem*) {
  return host::status::no_memory;
}

TEST_F(MarkupEnvironment, AFormatterFailureIsReturned) {
  using M = kernel::ObjectSystem::HostMethod;
  static constexpr M broken_methods[] = {{kel::markup::format_attr::format_value,
                                          &failing_format_value}};
  ASSERT_EQ(k.objects().define_host_class(
                {"MTEST", "BROKEN", "ZUN.STRING_MANAGER", 0, broken_methods, {}, {}}),
            0);
  Object* broken = make("MTEST", "broken", {kel::value_item(host::string_manager::block_size, 8192)});
  // environment() takes the fixture's formatter as owner, so this one is built by hand: the owner
  // is the object that format_value is sent to.
  Object* e = make("markup", "environment",
                   {kel::object_item(ea::owner, broken), kel::int_item(ea::no_resolve, 1),
                    kel::int_item(host::attr::style_mapping, 1)});
  ASSERT_EQ(last_status, 0);
  // The size needs a text and the style-sheet form to reach the formatter. In the plain form 12
  // points are converted as a number, and the failing method would not be asked.
  sizes.push_back({12, unit::point, reference("12")});
  specified(e)[cell_width] = kel::address_item(st::slots[cell_width].code, &sizes.back());
  EXPECT_EQ(send(e, es::resolve), host::status::no_memory);
}

TEST_F(MarkupEnvironment, TheKernelsStringManagerFormatsAnOwnText) {
  Object* e = make("markup", "environment",
                   {kel::object_item(ea::owner, string_manager()), kel::int_item(ea::no_resolve, 1),
                    kel::int_item(host::attr::style_mapping, 1)});
  ASSERT_EQ(last_status, 0);
  // The decimal shows that the text was used: the number alone would give 12pt.
  sizes.push_back({12, unit::point, reference("12.0")});
  specified(e)[cell_width] = kel::address_item(st::slots[cell_width].code, &sizes.back());
  ASSERT_EQ(send(e, es::resolve), 0);
  EXPECT_EQ(kel::item_text(resolved(e)[cell_width]), "12.0pt");
}

// A code and its word in either form. The two forms differ for slot 55 alone, where roman becomes
// normal and slant becomes oblique.
struct WordCase {
  int32_t slot;
  int32_t value;  // -1: not set
  const char* plain;
  const char* sheet;
};

TEST_F(MarkupEnvironment, FontCodesAndSwitchesBecomeWords) {
  // A code without a word gives an empty text, as 8 does for slot 54 and 2 for slot 60. Unset
  // slots differ: 54 is empty, while 58 becomes auto.
  const WordCase cases[] = {
      {54, 0, "normal", "normal"},  {54, 5, "bold", "bold"},
      {54, 7, "black", "black"},    {54, 8, "", ""},
      {54, -1, "", ""},             {55, 0, "roman", "normal"},
      {55, 1, "italic", "italic"},  {55, 2, "slant", "oblique"},
      {55, 3, "", ""},              {56, 3, "narrow", "narrow"},
      {56, 5, "expanded", "expanded"}, {56, 6, "", ""},
      {58, -1, "auto", "auto"},     {59, 0, "no", "no"},
      {60, 1, "yes", "yes"},        {60, 2, "", ""},
  };
  Object* plain = environment();
  Object* sheet = environment(1);
  for (const WordCase& c : cases) {
    for (Object* e : {plain, sheet}) {
      // A negative value makes an unset slot, a zeroed item of type 0. Zeroing wipes the code too,
      // so the next statement puts it back; the resolved item is checked for it below.
      specified(e)[c.slot] =
          c.value < 0 ? AttributeItem{} : kel::int_item(st::slots[c.slot].code, c.value);
      specified(e)[c.slot].code = st::slots[c.slot].code;
      ASSERT_EQ(send(e, es::resolve), 0);
      const AttributeItem& r = resolved(e)[c.slot];
      EXPECT_EQ(r.type, host::type::string);
      EXPECT_EQ(r.code, st::slots[c.slot].code);
      EXPECT_EQ(kel::item_text(r), e == plain ? c.plain : c.sheet)
          << "slot " << c.slot << " value " << c.value;
    }
  }
}

// Resolves the same environment twice: first with nothing specified, which shows the defaults,
// then with values in place, which shows that the second resolve replaces what the first one
// wrote.
TEST_F(MarkupEnvironment, OtherSlotsAndTheirDefaults) {
  Object* e = environment();
  AttributeItem* s = specified(e);
  AttributeItem* r = resolved(e);
  r[41] = kel::int_item(st::slots[41].code, 77);  // the destination's own: left alone
  r[50] = kel::char_item(st::slots[50].code, 'R');
  ASSERT_EQ(send(e, es::resolve), 0);
  EXPECT_EQ(kel::item_object(r[0]), kel::item_object(s[0]));
  EXPECT_EQ(r[1].type, host::type::string);  // an unset text is an empty text
  EXPECT_EQ(kel::item_text(r[1]), "");
  EXPECT_EQ(r[40].type, host::type::real);
  EXPECT_EQ(r[40].value.real, 1.0);
  EXPECT_EQ(r[41].value.integer, 77);
  EXPECT_EQ(r[50].value.integer, 'R');
  EXPECT_EQ(r[49].type, host::type::character);
  EXPECT_EQ(r[49].value.integer, 0);
  EXPECT_EQ(r[53].value.integer, 'l');
  for (int32_t slot : {57, 61, 62, 66}) {
    EXPECT_EQ(r[slot].type, host::type::int32) << slot;
    EXPECT_EQ(r[slot].value.integer, 0) << slot;
  }

  s[1] = kel::string_item(st::slots[1].code, "<b>");
  s[40] = kel::double_item(st::slots[40].code, 2.5);
  s[49] = kel::char_item(st::slots[49].code, 'D');
  // Given as an integer: resolve must change the type to character and keep the value.
  s[51] = kel::int_item(st::slots[51].code, 'T');
  s[53] = kel::char_item(st::slots[53].code, 'r');
  s[61] = kel::int_item(st::slots[61].code, 1);
  s[64] = kel::int_item(st::slots[64].code, 9);
  ASSERT_EQ(send(e, es::resolve), 0);
  EXPECT_EQ(kel::item_text(r[1]), "<b>");
  EXPECT_EQ(r[40].value.real, 2.5);
  EXPECT_EQ(r[49].type, host::type::character);
  EXPECT_EQ(r[49].value.integer, 'D');
  EXPECT_EQ(r[51].type, host::type::character);
  EXPECT_EQ(r[51].value.integer, 'T');
  EXPECT_EQ(r[53].value.integer, 'r');
  // The 2 is added to a given value alone: 1 gives 3, while the unset slot stayed 0 in the first
  // resolve.
  EXPECT_EQ(r[61].value.integer, 3);  // raised by 2
  EXPECT_EQ(r[64].value.integer, 9);
}

// The style-sheet form's face list is written into style sheets and style attributes as it
// stands, so it is CSS: each face a string that nothing of its text can end. The plain form
// keeps the style's own text for a font tag's attribute.
TEST_F(MarkupEnvironment, TheFaceListIsCssInTheStyleSheetFormOnly) {
  // Named faces are quoted one by one, while the generic sans-serif must stay bare, since in
  // quotes CSS would take it for the name of a font. Angle brackets turn into CSS escapes, a
  // backslash with their character codes 3c and 3e. The blank behind an escape ends it, so that a
  // following hexadecimal digit is not read as part of the code.
  const struct {
    const char* given;
    const char* sheet;
  } cases[] = {
      {"Arial, Helvetica, sans-serif", "\"Arial\", \"Helvetica\", sans-serif"},
      {"Times New Roman", "\"Times New Roman\""},
      {"</style><script>x()</script>", "\"\\3c /style\\3e \\3c script\\3e x()\\3c /script\\3e \""},
  };
  // Two of the three ask for CSS, one through style_mapping and one through the creation
  // attribute; either must be enough alone.
  Object* plain = environment();
  Object* mapped = environment(1);
  Object* sheet = environment(0, 1);
  for (const auto& c : cases) {
    for (Object* e : {plain, mapped, sheet}) {
      specified(e)[14] = kel::string_item(st::slots[14].code, c.given);
      ASSERT_EQ(send(e, es::resolve), 0);
      EXPECT_EQ(resolved(e)[14].code, st::slots[14].code);
      EXPECT_EQ(kel::item_text(resolved(e)[14]), e == plain ? c.given : c.sheet) << c.given;
    }
  }
}

// A style's automatic justification is the CENTER option's letter also where no defaults
// made it one (the style-sheet rules); decimal keeps its letter for the writers.
TEST_F(MarkupEnvironment, AutomaticJustificationIsTheCentreOptionsLetter) {
  // Either case of the letter a counts as automatic and gives C or L by the option. The letters d
  // and r are passed through, r even with CENTER on.
  const struct {
    char given;
    double centre;  // the CENTER option
    char resolved;
  } cases[] = {{'a', 1, 'C'}, {'A', 1, 'C'}, {'a', 0, 'L'}, {'d', 0, 'd'}, {'r', 1, 'r'}};
  for (const auto& c : cases) {
    // The option is set before the environments are made, and new ones are made for each case, so
    // no earlier setting can linger in them.
    k.options().set_numeric("CENTER", c.centre, 4117);
    for (Object* e : {environment(), environment(0, 1)}) {
      specified(e)[49] = kel::char_item(st::slots[49].code, c.given);
      ASSERT_EQ(send(e, es::resolve), 0);
      EXPECT_EQ(resolved(e)[49].type, host::type::character);
      EXPECT_EQ(resolved(e)[49].value.integer, c.resolved) << c.given << " CENTER " << c.centre;
    }
  }
}

TEST_F(MarkupEnvironment, ColoursBecomeHexTextsOrTheirRawNames) {
  Object* e = environment();
  AttributeItem* s = specified(e);
  AttributeItem* r = resolved(e);
  kel::ColourValue orange{0, 0xFF, 0x80, 0x00, 0, {'#', 'F', 'F', '8', '0', '0', '0'}, 0};
  // A raw colour name is known by the number the formatting object gave its text.
  ASSERT_NE(zunstxt(formatter, "teal", 4), nullptr);
  // The 1 is the number of the first text stored in the formatter. It names teal because this test
  // put no other text there before; one stored earlier would shift the numbers.
  kel::ColourValue raw{1, 0, 0, 0, 'c', {}, 0};
  constexpr int32_t foreground = 45, background = 44;
  s[foreground] = kel::address_item(st::slots[foreground].code, &orange);
  s[background] = kel::address_item(st::slots[background].code, &raw);
  ASSERT_EQ(send(e, es::resolve), 0);
  EXPECT_EQ(kel::item_text(r[foreground]), "#FF8000");
  EXPECT_EQ(kel::item_text(r[background]), "teal");
  EXPECT_EQ(r[46].type, host::type::string);
  EXPECT_EQ(kel::item_text(r[46]), "");
}

TEST_F(MarkupEnvironment, NewResolvesAfterTakingTheStyleMapping) {
  AttributeItem slots[st::slot_items] = {};
  kel::SizeValue size{3, unit::none, nullptr};
  // A bare font size tells the two forms apart: 3 stays 3 in the plain one and becomes 9pt in the
  // style-sheet one. Resolving before the mapping is taken would give 3 in both.
  slots[font_size] = kel::address_item(st::slots[font_size].code, &size);
  struct Case {
    int32_t mapping;
    bool give_no_resolve;
    int32_t no_resolve;
    const char* font_size_text;  // null: not resolved
  };
  const Case cases[] = {
      {0, false, 0, "3"}, {1, false, 0, "9pt"}, {1, true, 0, "9pt"}, {1, true, 1, nullptr}};
  for (const Case& c : cases) {
    // The order matters, since the answers are read by position. The list in last starts with
    // three other items, so resolved, at position 3 here, is last[6], specified is last[7], and
    // no_resolve, added at the end when a case gives it, is last[8].
    ItemList items{kel::object_item(ea::owner, formatter),
                   kel::list_item(ea::copy_slots, slots, st::slot_items),
                   kel::int_item(host::attr::style_mapping, c.mapping),
                   kel::result_item(ea::resolved, host::type::item_list),
                   kel::result_item(ea::specified, host::type::item_list)};
    if (c.give_no_resolve) items.add(kel::int_item(ea::no_resolve, c.no_resolve));
    Object* e = make("markup", "environment", std::move(items));
    ASSERT_EQ(last_status, 0);
    g::EnvironmentFields& f = environment_fields(e);
    EXPECT_EQ(kel::item_items(last[6]), f.resolved);
    EXPECT_EQ(kel::item_count(last[6]), 75);
    EXPECT_EQ(kel::item_items(last[7]), f.specified);
    if (c.give_no_resolve) {
      EXPECT_EQ(kel::item_int(last[8]), 1);  // 1 either way
    }
    if (c.font_size_text) {
      EXPECT_EQ(kel::item_text(f.resolved[font_size]), c.font_size_text) << c.mapping;
    } else {
      // Type 0 shows that the slot was not written at all.
      EXPECT_EQ(f.resolved[font_size].type, 0);
    }
  }
}

// Cell mixes values that a style-sheet class can carry, such as colour, font size and weight, with
// ones that have to stay in the slots: prehtml, flyover and cellspacing. Named brings its own
// htmlclass, so the class name need not be taken from the element.
class MarkupSetStyle : public MarkupEnvironment {
 protected:
  MarkupSetStyle() {
    test = styles(R"({"templates": {"S": {
        "Cell": {"foreground": "red", "font_size": "12pt", "prehtml": "<i>",
                 "flyover": "tip", "cellspacing": "2", "font_weight": "bold"},
        "Named": {"htmlclass": "own", "foreground": "blue"}}}})",
                  "S");
  }
  Object* test = nullptr;
};

TEST_F(MarkupSetStyle, StyleMappingLeavesTheSheetClassToCarryTheStyle) {
  Object* e = environment();
  ASSERT_EQ(send(e, es::set_style,
                 {kel::object_item(0, element(test, "Cell")),
                  kel::int_item(host::attr::style_mapping, 1)}),
            0);
  const AttributeItem* s = specified(e);
  constexpr int32_t foreground = 45, weight = 54, prehtml = 1, flyover = 15, html_class = 16;
  // A slot handed over loses its type and value but keeps its code, the state of an unset slot.
  for (int32_t slot : {foreground, font_size, weight}) {
    EXPECT_EQ(s[slot].type, 0) << slot;
    EXPECT_EQ(s[slot].value.address, nullptr) << slot;
    EXPECT_EQ(s[slot].code, st::slots[slot].code) << slot;
  }
  EXPECT_EQ(kel::item_text(s[prehtml]), "<i>");
  EXPECT_EQ(kel::item_text(s[flyover]), "tip");
  EXPECT_NE(s[cell_spacing].type, 0);
  EXPECT_EQ(kel::item_text(s[html_class]), "Cell");
  EXPECT_EQ(s[html_class].code, 1859);
  // The mapping stays with the environment: resolve now writes the style-sheet form.
  EXPECT_EQ(resolve_size(e, font_size, 3, unit::none), "9pt");
  EXPECT_EQ(kel::item_text(resolved(e)[cell_spacing]), "2");  // never converted

  // An element's own class name is kept.
  ASSERT_EQ(send(e, es::set_style, {kel::object_item(0, element(test, "Named"))}), 0);
  EXPECT_EQ(kel::item_text(s[html_class]), "own");
  EXPECT_EQ(s[foreground].type, 0);
}

// Slots are handed over when the mapping is on and no_defaults is off. These are the other three
// combinations, in which the colour and size stay and no class name is set.
TEST_F(MarkupSetStyle, SlotsStayWithoutMappingOrWhenKept) {
  constexpr int32_t foreground = 45, html_class = 16;
  struct Case {
    int32_t mapping;
    int32_t keep;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{0, 1}}) {
    // A new environment is made for each case, since a mapping stays with its environment and
    // would reach the next case.
    Object* e = environment();
    ASSERT_EQ(send(e, es::set_style,
                   {kel::object_item(0, element(test, "Cell")),
                    kel::int_item(host::attr::style_mapping, c.mapping),
                    kel::int_item(ea::no_defaults, c.keep)}),
              0);
    EXPECT_NE(specified(e)[foreground].type, 0) << c.mapping << c.keep;
    EXPECT_NE(specified(e)[font_size].type, 0);
    EXPECT_EQ(specified(e)[html_class].type, 0);
  }
}

TEST_F(MarkupSetStyle, ElementsWithoutANameAndFailures) {
  Object* e = environment(1);
  // An element without a name: nothing to name the class by, and no failure.
  Object* nameless = make("MTEST", "element");
  ASSERT_NE(nameless, nullptr);
  EXPECT_EQ(send(e, es::set_style, {kel::object_item(0, nameless)}), 0);
  EXPECT_EQ(specified(e)[16].type, 0);
  // No element: the parent's reset only.
  EXPECT_EQ(send(e, es::set_style, {kel::object_item(0, nullptr)}), 0);
  // The parent's failure comes back.
  EXPECT_EQ(send(e, es::set_style, {kel::object_item(0, formatter)}), host::status::no_method);
}

TEST_F(MarkupEnvironment, ResolvesThroughTheEnvironmentManager) {
  Object* test = styles(R"({"templates": {"S": {"Data": {"font_size": "12pt"}}}})", "S");
  // The mapping is given as 0, so the plain form is expected: 12 points become 4, not 12pt.
  Object* m = make("markup", "env_mgr",
                   {kel::object_item(host::attr::style, test),
                    kel::object_item(g::mgr_attr::font_dictionary, dictionary()),
                    kel::object_item(g::mgr_attr::colour_dictionary, dictionary()),
                    kel::int_item(host::attr::style_mapping, 0)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  Object* e = start(m, {kel::object_item(host::attr::style, element(test, "Data"))});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  ASSERT_NE(e, nullptr);
  // The test sends no resolve itself: the environment comes from start already resolved.
  EXPECT_EQ(kel::item_text(resolved(e)[font_size]), "4");
}

}  // namespace
}  // namespace gendoc_tests
