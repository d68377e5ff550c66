// RTF.ENVIRONMENT's resolution through the document's environments: sizes in twips with the
// border cap, colours as colour-table indexes (base colours first, a new colour entered once),
// justification letters, fonts sharing one font-table entry, and style images: JPEG embedded
// as a picture, anything else logged once for its path.
#include <gtest/gtest.h>

#include <string>

#include "common/fontrec.h"
#include "common/sizevalue.h"
#include "common/zuntf.h"
#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

class Environments : public RtfTest {
 protected:
  // Starts an environment with the items overlaid; answers its resolved slots.
  AttributeItem* start(Object* d, ItemList items) {
    // The same pair 132 = 838 goes into end(), so an environment is closed under the number it was
    // opened with.
    items.add(kel::int_item(132, 838));
    items.add(kel::result_item(852, host::type::item_list));
    EXPECT_EQ(send(d, 803, std::move(items)), 0) << k.log().all_text();
    // The result item was appended after whatever the caller passed, so the slots are found in the
    // last item however long the caller's list is.
    return kel::item_items(last[static_cast<size_t>(last.count() - 1)]);
  }
  void end(Object* d) { EXPECT_EQ(send(d, 804, {kel::int_item(132, 838)}), 0); }
  static int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(Environments, SizesColoursAndJustification) {
  Object* d = document();
  ASSERT_EQ(send(d, 805), 0);
  kel::SizeValue inch{1.0, kel::size_unit::inch, nullptr};
  kel::SizeValue points{12.0, kel::size_unit::point, nullptr};
  kel::ColourValue blue{0, 0, 0, 255, 0, {}, 0};
  kel::ColourValue odd{0, 1, 2, 3, 0, {}, 0};
  AttributeItem* slots = start(d, {kel::address_item(667, &inch), kel::address_item(671, &points),
                                   kel::address_item(666, &blue), kel::char_item(273, 'd')});
  ASSERT_NE(slots, nullptr);
  // An inch is 1440 twips; the border slot stops at 240, which is 12 points.
  EXPECT_EQ(slots[24].value.integer, 240) << "a border of an inch is capped";
  EXPECT_EQ(slots[25].value.integer, 239) << "12 points in twips, rounded";
  EXPECT_EQ(slots[45].value.integer, 2) << "blue is the second base colour";
  EXPECT_EQ(static_cast<char>(slots[49].value.integer), 'R');
  end(d);
  slots = start(d, {kel::address_item(666, &odd)});
  ASSERT_NE(slots, nullptr);
  // Indexes count from 1: blue had 2 above, the base colours take 1 to 16, and the first colour
  // outside them gets 17.
  EXPECT_EQ(slots[45].value.integer, 17) << "a new colour follows the 16 base colours";
  end(d);
  // The added justification makes this item list differ from the previous one, so getting 17 again
  // shows that the colour itself is recognised, not the whole set of attributes.
  slots = start(d, {kel::address_item(666, &odd), kel::char_item(273, 'c')});
  EXPECT_EQ(slots[45].value.integer, 17);
  end(d);
  const std::string file = finish(d);
  EXPECT_EQ(count_of(file, "\\red1\\green2\\blue3;"), 1) << file;
  EXPECT_EQ(count_of(file, "\\red0\\green0\\blue255;"), 1) << file;
  EXPECT_LT(file.find("\\red192\\green192\\blue192;"), file.find("\\red1\\green2\\blue3;"));
  EXPECT_LT(file.find("\\red1\\green2\\blue3;"), file.find("}{\\stylesheet"));
}

TEST_F(Environments, FontsWithTheSameEntryShareIt) {
  Object* d = document();
  ASSERT_EQ(send(d, 805), 0);
  AttributeItem* slots = start(d, {kel::string_item(871, "Times")});
  ASSERT_NE(slots, nullptr);
  auto* plain = static_cast<kel::FontRecord*>(slots[67].value.address);
  ASSERT_NE(plain, nullptr);
  // The index is copied while the environment is open. After end() the record behind plain is not
  // read again; just its address is compared.
  const int32_t index = plain->font_table_index;
  end(d);
  slots = start(d, {kel::string_item(871, "Times"), kel::int_item(874, 7)});
  auto* bold = static_cast<kel::FontRecord*>(slots[67].value.address);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(bold, plain) << "a bold font is a font of its own";
  EXPECT_EQ(bold->font_table_index, index) << "with the same entry";
  EXPECT_EQ(slots[54].value.integer, 1) << "a heavy weight is bold";
  end(d);
  const std::string file = finish(d);
  // Index 1 belongs to the document's own font, so Times gets 2. The bold variant adds no entry,
  // which is why "{\f2" occurs once in the file.
  EXPECT_EQ(index, 2) << "the document's own font is the first";
  EXPECT_EQ(count_of(file, "{\\f2"), 1) << file;
  EXPECT_LT(file.find("{\\f2"), file.find("}{\\colortbl"));
}

TEST_F(Environments, StyleImagesAreEmbeddedOnlyAsJpeg) {
  // Both images contain zero bytes, so their lengths, 14 and 10, are given; without them the
  // strings would end at the first zero.
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\xFF\xD9", 14);
  const std::string png("\x89PNG\r\n\x1A\n\x00\x00", 10);
  testing_support::write_file(dir.file("logo.jpg"), jpeg);
  testing_support::write_file(dir.file("logo.png"), png);
  Object* d = document();
  ASSERT_EQ(send(d, 805), 0);
  // Item 874 changes with i, so the two environments differ in their attributes while the image
  // path stays the same. One message for both therefore shows that the path decides whether to log
  // again.
  for (int i = 0; i < 2; ++i) {
    start(d, {kel::string_item(696, dir.file("logo.png")), kel::int_item(874, i)});
    ASSERT_EQ(send(d, 1028, {kel::int_item(0, 1)}), 0);
    end(d);
  }
  EXPECT_EQ(messages(580, 502), 1) << "once for its path";
  start(d, {kel::string_item(696, dir.file("logo.jpg"))});
  ASSERT_EQ(send(d, 1028, {kel::int_item(0, 1)}), 0);
  ASSERT_EQ(send(d, 1028, {kel::int_item(0, 0)}), 0) << "no POSTIMAGE: nothing";
  end(d);
  const std::string file = finish(d);
  // Each byte becomes two hexadecimal digits, so the 14 bytes of the JPEG give 28 digits. The two
  // literals join into one line: FF D8 becomes "FFD8" and the closing FF D9 becomes "FFD9".
  EXPECT_NE(file.find("{\\line}{\\qc\n{\\*\\shppict{\\pict\\jpegblip\nFFD8FFE000104A464946"
                      "0001FFD9\n}}\n\\line\\par}\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(count_of(file, "shppict"), 1) << "the PNG image is left out";
}

}  // namespace
}  // namespace rtf_tests
