// GENDOC.FONT and GENDOC.COLOR through the environment manager on a print context of the fake
// printer: the default font and colours of set_global, font requests from the style slots
// (sizes, codes, the family list and its fall-backs), measuring, the font and colour
// dictionaries, the font record's fields, and delete.
#include "tests/gendoc/gendoc_fixture.h"
#include "tests/kernel/temp_dir.h"
#include "tests/support/fake_easel.h"

namespace gendoc_tests {
namespace {

namespace ms = g::mgr_selector;

class Fonts : public GendocTest {
 protected:
  Fonts() {
    kel::GlobalArguments a;
    a.flags = kel::print_flags::postscript | kel::print_flags::path_given | flags;
    output = dir.file("out.ps");
    a.output = output;
    a.label = "PROC";
    host::Status status = 0;
    int32_t host_printing = 0;
    context = init_global(a, &status, &host_printing);
    EXPECT_NE(context, nullptr) << status;
  }
  ~Fonts() override {
    if (m) k.objects().destroy(m);
    if (context) term_global(context);
  }

  // A manager that has the print context.
  Object* with_context() {
    m = manager();
    ItemList set{kel::address_item(host::attr::print_context, context)};
    EXPECT_EQ(kel::set_attributes(m, set), 0);
    return m;
  }

  // Resolved slots as a destination hands them to get_font.
  struct Slots {
    std::vector<AttributeItem> items = std::vector<AttributeItem>(st::slot_items);
    kel::SizeValue size{};
    std::string face;
    Slots() {
      for (int32_t i = 1; i <= st::slot_count; ++i) items[i].code = st::slots[i].code;
    }
    Slots& font_face(std::string text) {
      face = std::move(text);
      items[14] = kel::string_item(871, face);
      return *this;
    }
    Slots& font_size(double value, int32_t unit) {
      size = {value, unit, nullptr};
      items[34] = kel::address_item(872, &size);
      return *this;
    }
    Slots& index(int slot, int32_t value) {
      items[static_cast<size_t>(slot)] = kel::int_item(st::slots[slot].code, value);
      return *this;
    }
  };
  Object* get_font(Slots& slots) {
    last_status = send(m, ms::get_font,
                       {kel::list_item(0, slots.items.data(), st::slot_items),
                        kel::result_item(0, host::type::object)});
    return static_cast<Object*>(kel::item_object(last[1]));
  }
  std::vector<std::string> requests() { return easel.calls_of("yugdgtf"); }

  uint32_t flags = 0;
  testing_support::FakeEasel easel;
  testing_support::TempDir dir;
  std::string output;
  kel::PrintContext* context = nullptr;
  Object* m = nullptr;
};

TEST_F(Fonts, SetGlobalMakesTheDefaultFontAndColours) {
  with_context();
  ItemList get{kel::result_item(host::attr::print_context, host::type::address)};
  ASSERT_EQ(kel::get_attributes(m, get), 0);
  EXPECT_EQ(kel::item_object(get[0]), context);

  // The default font, under the empty key.
  ItemList found{kel::string_item(0, "", 0), kel::result_item(0, host::type::object)};
  ASSERT_EQ(send(fonts, host::collection::get_item, found), 0);
  auto* font = static_cast<Object*>(kel::item_object(last[1]));
  ASSERT_NE(font, nullptr);
  kel::FontRecord& r = font_record(font);
  EXPECT_EQ(context->default_font, &r);
  EXPECT_EQ(r.default_font, 1);
  EXPECT_EQ(context->default_font_made, 1);
  EXPECT_EQ(context->default_font_request.family, 3);  // the device's description
  EXPECT_EQ(r.ascent, 30);
  EXPECT_EQ(r.descent, 10);
  EXPECT_EQ(r.half_ascent, 15);
  EXPECT_EQ(r.line_height, 50);  // font attribute 11
  EXPECT_EQ(r.zero_width, 25);
  EXPECT_EQ(r.em_width, 25);
  EXPECT_EQ(r.blank_width, 25);
  EXPECT_EQ(r.widest_excess, 2);
  EXPECT_EQ(r.device_family, 3);
  EXPECT_EQ(r.family_index, 3);
  EXPECT_EQ(r.font_table_index, 0);
  EXPECT_EQ(context->lines_per_page, context->page_height / 50 + 1);

  // Two colours on the fake printer: grey shades, so the text colour is the device's id.
  EXPECT_EQ(context->grey_shade_mode, 1);
  ASSERT_NE(context->default_text_colour, nullptr);
  EXPECT_EQ(*context->default_text_colour, 1);  // the fake's text colour id
  EXPECT_EQ(context->default_background_colour, nullptr);
  ASSERT_NE(context->blue_colour, nullptr);
  EXPECT_EQ(context->blue_colour[0], 0x0000FF);
  EXPECT_EQ(context->blue_colour[5], 0);  // an explicit colour, not a device default
}

TEST_F(Fonts, DeviceColoursComeThroughTheColourDictionary) {
  context->colour_on = 1;
  context->grey_shade_mode = 0;
  with_context();
  // The fake's text colour is 1 (black), its background 0 (white).
  ASSERT_NE(context->default_text_colour, nullptr);
  ASSERT_NE(context->default_background_colour, nullptr);
  EXPECT_EQ(context->default_text_colour[0], 0x000000);
  EXPECT_EQ(context->default_text_colour[5], 1);  // a device default
  EXPECT_EQ(context->default_background_colour[0], 0xFFFFFF);
  EXPECT_EQ(context->default_background_colour[5], 1);
  EXPECT_EQ(easel.calls_of("yugdqcl"), (std::vector<std::string>{"yugdqcl #1 1", "yugdqcl #1 0"}));
  // Black and white are two entries of the colour dictionary, blue a third.
  ItemList count{kel::result_item(host::collection::item_count, host::type::int32)};
  ASSERT_EQ(kel::get_attributes(colours, count), 0);
  EXPECT_EQ(kel::item_int(count[0]), 3);
}

// A colour id the device cannot give is black; colour 0 would have been white.
TEST_F(Fonts, AColourTheDeviceCannotGiveIsBlack) {
  context->colour_on = 1;
  context->grey_shade_mode = 0;
  context->colour_ids_read = 1;
  context->default_text_colour_id = 0;
  context->default_background_colour_id = 5;
  with_context();
  EXPECT_EQ(context->default_text_colour[0], 0xFFFFFF);
  EXPECT_EQ(context->default_background_colour[0], 0x000000);
}

TEST_F(Fonts, SizesInTenthsOfAPoint) {
  with_context();
  struct Case {
    double value;
    int32_t unit;
    int32_t tenths;
  };
  const Case cases[] = {{3, kel::size_unit::none, 110},
                        {12, kel::size_unit::point, 120},
                        {1, kel::size_unit::inch, 723}};
  for (const Case& c : cases) {
    Slots slots;
    slots.font_size(c.value, c.unit);
    Object* font = get_font(slots);
    ASSERT_EQ(last_status, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font_record(font).size_tenths, c.tenths) << c.value;
    EXPECT_EQ(requests().back(), "yugdgtf #1 family=3 size=" + std::to_string(c.tenths));
  }
  context->attribute_1756 = 200;
  Slots doubled;
  doubled.font_size(3, kel::size_unit::none).font_face("x");  // a new key
  EXPECT_EQ(font_record(get_font(doubled)).size_tenths, 220);
}

TEST_F(Fonts, WeightStyleAndWidthBecomeDeviceCodes) {
  with_context();
  struct Case {
    int32_t weight, style, width;  // slot values
    int32_t weight_code, style_code, width_code;
  };
  const Case cases[] = {{0, 0, 0, 4, 1, 2},
                        {5, 1, 3, 9, 2, 1},
                        {7, 2, 5, 13, 3, 4},
                        {1, 2, 1, 1, 3, 7},
                        {4, 0, 4, 8, 1, 3}};
  for (const Case& c : cases) {
    Slots slots;
    slots.index(54, c.weight).index(55, c.style).index(56, c.width);
    ASSERT_NE(get_font(slots), nullptr);
    const host::FontAttributes& asked = easel.fonts().back().font;
    EXPECT_EQ(asked.weight, c.weight_code) << c.weight;
    EXPECT_EQ(asked.style, c.style_code) << c.style;
    EXPECT_EQ(asked.width, c.width_code) << c.width;
  }
  // Slots without a type count as index 0; an index outside a table leaves the default's word.
  Slots none;
  none.font_face("y");
  get_font(none);
  EXPECT_EQ(easel.fonts().back().font.weight, 4);
  Slots outside;
  outside.index(54, 9).font_face("z");
  get_font(outside);
  EXPECT_EQ(easel.fonts().back().font.weight, context->default_font_request.weight);
}

TEST_F(Fonts, FamilyListTriesEachNameThenTheDefaultFamily) {
  easel.settings.known_faces = {"Palatino Linotype"};
  with_context();
  struct Case {
    const char* face;
    std::vector<std::string> tried;  // after "yugdgtf #1 "
    int32_t family_index;
    int32_t kind;
    int messages;
  };
  const Case cases[] = {
      {" Times, Courier", {"family=-1 size=100 name=Times", "family=3 size=100"}, 3, 0, 0},
      {"Palatino Linotype", {"family=-1 size=100 name=Palatino Linotype"}, 8, 0, 0},
      {"Arial", {"family=-1 size=100 name=Arial", "family=2 size=100"}, 2, 1, 0},
      {"Foo,Bar",
       {"family=-1 size=100 name=Foo", "family=-1 size=100 name=Bar", "family=-1 size=100 name=Foo",
        "family=-1 size=100 name=Bar", "family=3 size=100"},
       3,
       0,
       1},
  };
  for (const Case& c : cases) {
    easel.calls.clear();
    k.log().clear();
    Slots slots;
    slots.font_face(c.face);
    Object* font = get_font(slots);
    ASSERT_EQ(last_status, 0) << c.face;
    std::vector<std::string> tried;
    for (const std::string& call : requests())
      tried.push_back(call.substr(std::strlen("yugdgtf #1 ")));
    EXPECT_EQ(tried, c.tried) << c.face;
    kel::FontRecord& r = font_record(font);
    EXPECT_EQ(r.family_index, c.family_index) << c.face;
    EXPECT_EQ(r.typeface_code, c.family_index) << c.face;
    EXPECT_EQ(r.family_kind, c.kind) << c.face;
    EXPECT_EQ(messages(580, 378), c.messages) << c.face;
  }
}

// Every element asks for its own font (sizes, weights): a destination without a face of the
// list says so once, naming itself, and once more for another list.
TEST_F(Fonts, AListWithoutAFontIsSaidOnceADestinationNamingIt) {
  easel.settings.known_faces = {"Palatino Linotype"};
  with_context();
  Slots small, large, bold, other;
  small.font_face("Mincho").font_size(9, kel::size_unit::point);
  large.font_face("Mincho").font_size(14, kel::size_unit::point);
  bold.font_face("Mincho").font_size(9, kel::size_unit::point).index(54, 5);
  other.font_face("Gothic").font_size(9, kel::size_unit::point);
  for (Slots* slots : {&small, &large, &bold}) {
    ASSERT_NE(get_font(*slots), nullptr);
    ASSERT_EQ(last_status, 0);
  }
  EXPECT_EQ(requests().size(), 3u * 3u);  // each font tried the list twice, then the default
  ASSERT_EQ(messages(580, 378), 1);
  EXPECT_NE(k.log().all_text().find("PROC: No font of the list Mincho is available"),
            std::string::npos);
  ASSERT_NE(get_font(other), nullptr);
  EXPECT_EQ(messages(580, 378), 2);
  EXPECT_NE(k.log().all_text().find("PROC: No font of the list Gothic is available"),
            std::string::npos);
}

TEST_F(Fonts, TheFamilyNameIsKeptWhenTheDeviceTakesIt) {
  easel.settings.known_faces = {"Garamond"};
  with_context();
  Slots slots;
  slots.font_face("Garamond");
  kel::FontRecord& r = font_record(get_font(slots));
  ASSERT_NE(r.family_name.data, nullptr);
  EXPECT_EQ(std::string(r.family_name.data, r.family_name.length), "Garamond");
  EXPECT_EQ(r.family_name.data[r.family_name.length], '\0');
  EXPECT_EQ(r.family_index, 3);  // the device's family, as no known family was named
}

TEST_F(Fonts, WithoutTheLineAttributeTheLineIsAFifthTallerThanTheGlyphs) {
  easel.settings.answers_line_metric = false;
  easel.settings.ascent = 33;
  easel.settings.descent = 12;
  with_context();
  Slots slots;
  slots.font_size(9, kel::size_unit::point);
  EXPECT_EQ(font_record(get_font(slots)).line_height, 54);  // 45 * 1.2
}

TEST_F(Fonts, EqualFontSlotsShareOneFont) {
  with_context();
  Slots a, b, c;
  a.font_face("Courier").font_size(10, kel::size_unit::point).index(54, 5);
  b.font_face("Courier").font_size(10, kel::size_unit::point).index(54, 5);
  c.font_face("Courier").font_size(11, kel::size_unit::point).index(54, 5);
  Object* first = get_font(a);
  EXPECT_EQ(get_font(b), first);
  EXPECT_NE(get_font(c), first);
  Slots d = b;
  d.index(55, 1);
  EXPECT_NE(get_font(d), first);
  EXPECT_EQ(requests().size(), 3u);
}

// The key is as long as the face list: two lists that differ only far into the text are two
// fonts, where a fixed key would have cut them to the same bytes (or past its end).
TEST_F(Fonts, LongFaceListsMakeDistinctKeys) {
  with_context();
  const std::string common(3000, 'a');
  Slots x, y;
  x.font_face(common + "x");
  y.font_face(common + "y");
  Object* first = get_font(x);
  ASSERT_EQ(last_status, 0);
  Object* second = get_font(y);
  ASSERT_EQ(last_status, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(get_font(x), first);
}

TEST_F(Fonts, TheFontRecordIsServedAsAttribute626) {
  with_context();
  Slots slots;
  slots.font_size(10, kel::size_unit::point);
  Object* font = get_font(slots);
  ItemList get{kel::result_item(kel::font_record_attribute, host::type::address),
               kel::result_item(host::attr::print_context, host::type::address)};
  ASSERT_EQ(kel::get_attributes(font, get), 0);
  EXPECT_EQ(kel::item_object(get[0]), &font_record(font));
  EXPECT_EQ(kel::item_object(get[1]), context);
  ItemList set{kel::address_item(kel::font_record_attribute, nullptr)};
  EXPECT_TRUE(host::failed(kel::set_attributes(font, set)));
}

TEST_F(Fonts, DeleteFreesTheDeviceFontOfAllButTheDefault) {
  with_context();
  Slots slots;
  slots.font_size(10, kel::size_unit::point);
  Object* font = get_font(slots);
  const int32_t id = font_record(font).device_font_id;
  ASSERT_EQ(k.objects().destroy(font), 0);
  EXPECT_EQ(easel.calls_of("yugdfrf"),
            std::vector<std::string>{"yugdfrf #1 " + std::to_string(id)});
  ItemList found{kel::string_item(0, "", 0), kel::result_item(0, host::type::object)};
  ASSERT_EQ(send(fonts, host::collection::get_item, found), 0);
  ASSERT_EQ(k.objects().destroy(static_cast<Object*>(kel::item_object(last[1]))), 0);
  EXPECT_EQ(easel.calls_of("yugdfrf").size(), 1u);
  EXPECT_EQ(context->default_font, nullptr);
}

TEST_F(Fonts, GetColorAnswersOneObjectPerColour) {
  with_context();
  kel::ColourValue red{}, also_red{}, blue{};
  red.red = also_red.red = 255;
  blue.blue = 255;
  AttributeItem slots[3] = {kel::result_item(666, 0), kel::address_item(666, &red),
                            kel::address_item(427, &blue)};
  const auto colour = [&](AttributeItem* list, int32_t index) {
    last_status = send(m, ms::get_color,
                       {kel::list_item(0, list, 3), kel::int_item(0, index),
                        kel::result_item(0, host::type::object)});
    return static_cast<Object*>(kel::item_object(last[2]));
  };
  EXPECT_EQ(colour(slots, 0), nullptr);  // no type: no colour, no failure
  EXPECT_EQ(last_status, 0);
  Object* r = colour(slots, 1);
  ASSERT_NE(r, nullptr);
  ItemList record{kel::result_item(g::mgr_attr::device_colour, host::type::address)};
  ASSERT_EQ(kel::get_attributes(r, record), 0);
  EXPECT_EQ(static_cast<int32_t*>(kel::item_object(record[0]))[0], 0xFF0000);
  EXPECT_NE(colour(slots, 2), r);
  slots[2] = kel::address_item(427, &also_red);
  EXPECT_EQ(colour(slots, 2), r);
  colour(slots, 3);
  EXPECT_TRUE(host::failed(last_status));  // past the list
}

}  // namespace
}  // namespace gendoc_tests
