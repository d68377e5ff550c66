// Attribute-list helpers: items read and answered by type, continuation walks where the
// later item wins, the pointer field read as an integer, and lists built in order.
#include "common/attrs.h"

#include <gtest/gtest.h>

#include <string>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using host::AttributeItem;
namespace ty = host::type;

TEST(Attrs, ContinuationReplacesTheRestOfTheWalk) {
  // Three items, the second a continuation into two: the walk sees the first and the two;
  // the third of the first array is never seen.
  AttributeItem more[] = {kel::int_item(11, 1), kel::int_item(12, 2)};
  AttributeItem list[] = {kel::int_item(10, 0), kel::continuation_item(more, 2),
                          kel::int_item(13, 3)};
  std::vector<int> seen;
  kel::for_each_item(list, 3, [&](AttributeItem& item) { seen.push_back(item.code); });
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(kel::find_item(list, 3, 13), nullptr);
}

TEST(Attrs, LaterItemWinsAcrossContinuations) {
  AttributeItem more[] = {kel::int_item(380, 2)};
  AttributeItem list[] = {kel::int_item(380, 1), kel::continuation_item(more, 1)};
  AttributeItem* found = kel::find_item(list, 2, 380);
  ASSERT_EQ(found, &more[0]);
  EXPECT_EQ(kel::item_int(*found), 2);
  EXPECT_EQ(kel::find_item(list, 2, 381), nullptr);
  EXPECT_EQ(kel::find_item(nullptr, 0, 380), nullptr);
  EXPECT_EQ(kel::find_item(list, 0, 380), nullptr);
}

TEST(Attrs, IntegerFormsReadAndConvert) {
  struct Case {
    AttributeItem item;
    int32_t as_int;
    double as_double;
  };
  const Case cases[] = {
      {kel::char_item(1, '\xFF'), 255, 255.0},      {kel::short_item(1, -2), -2, -2.0},
      {kel::int_item(1, -70000), -70000, -70000.0}, {kel::value_item(1, 4096), 4096, 4096.0},
      {kel::double_item(1, 2.75), 2, 2.75},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(kel::item_int(t.item), t.as_int) << t.item.type;
    EXPECT_EQ(kel::item_double(t.item), t.as_double) << t.item.type;
  }
}

TEST(Attrs, TextsByLengthOrNulTerminated) {
  EXPECT_EQ(kel::item_text(kel::string_item(153, "abcdef", 3)), "abc");
  EXPECT_EQ(kel::item_text(kel::string_item(153, "abc", -1)), "abc");
  EXPECT_EQ(kel::item_text(kel::string_item(153, std::string_view("xy"))), "xy");
  EXPECT_EQ(kel::item_text(kel::string_item(153, nullptr, 5)), "");
  AttributeItem item = kel::string_item(153, "abc", 3);
  EXPECT_EQ(item.type, ty::string);
}

TEST(Attrs, PointerFieldReadsAsAnInteger) {
  AttributeItem item = kel::result_item(0, ty::answered_string);
  item.pointer_as_integer = 1;
  EXPECT_EQ(kel::item_pointer_word(item), 1);
  static char text[] = "t";
  kel::put_text(item, text, 1);
  EXPECT_EQ(kel::item_pointer_word(item), reinterpret_cast<intptr_t>(text));
}

TEST(Attrs, AnswersKeepCodeAndType) {
  AttributeItem as_int = kel::result_item(158, ty::int32);
  kel::put_int(as_int, 9);
  EXPECT_EQ(as_int.code, 158);
  EXPECT_EQ(as_int.type, ty::int32);
  EXPECT_EQ(kel::item_int(as_int), 9);

  AttributeItem as_real = kel::result_item(0, ty::real);
  kel::put_int(as_real, 3);
  EXPECT_EQ(kel::item_double(as_real), 3.0);
  kel::put_double(as_real, 0.5);
  EXPECT_EQ(kel::item_double(as_real), 0.5);

  int object = 0;
  AttributeItem as_object = kel::result_item(144, ty::object);
  kel::put_object(as_object, &object);
  EXPECT_EQ(kel::item_object(as_object), &object);

  AttributeItem slots[3] = {};
  AttributeItem as_list = kel::result_item(852, ty::item_list);
  kel::put_items(as_list, slots, 3);
  EXPECT_EQ(kel::item_items(as_list), slots);
  EXPECT_EQ(kel::item_count(as_list), 3);
}

TEST(Attrs, ItemListKeepsTheOrderItWasBuiltIn) {
  int pool = 0;
  kel::ItemList list{kel::string_item(host::attr::class_namespace, "zun"),
                     kel::string_item(host::attr::class_name, "string_manager")};
  list.add(kel::result_item(host::attr::created_object, ty::object))
      .add(kel::pointer_item(host::attr::owner_context, &pool));
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list[0].code, host::attr::class_namespace);
  EXPECT_EQ(list[2].code, host::attr::created_object);
  EXPECT_EQ(list[3].type, ty::host_pointer);
  EXPECT_EQ(kel::item_object(list[3]), &pool);
  EXPECT_EQ(kel::find_item(list.data(), list.count(), host::attr::class_name), &list[1]);
}

TEST(Attrs, ItemListPastItsInlineRoomKeepsEveryItem) {
  // Short lists live in the object; a long one moves to the heap and must keep them all.
  kel::ItemList list;
  for (int16_t code = 1; code <= 40; ++code) list.add(kel::int_item(code, code * 10));
  ASSERT_EQ(list.count(), 40);
  for (int16_t code = 1; code <= 40; ++code) {
    EXPECT_EQ(list[static_cast<size_t>(code - 1)].code, code);
    EXPECT_EQ(kel::item_int(list[static_cast<size_t>(code - 1)]), code * 10);
  }
  kel::ItemList copy = list;
  EXPECT_EQ(kel::find_item(copy.data(), copy.count(), 40), &copy[39]);
}

// ItemPick answers as find_item does, code by code: the later item wins, continuations replace
// the rest of the walk, and codes it does not read are passed by.
constexpr int16_t picked[] = {0, 11, 12, 13, 101, 299, 380, 2600};

template <int16_t Code>
void expect_code_as_find_item(const kel::ItemPick<picked>& pick, AttributeItem* list,
                              int32_t count) {
  EXPECT_EQ(pick.find<Code>(), kel::find_item(list, count, Code)) << Code;
  EXPECT_EQ(pick.find_int<Code>(-5), kel::find_int(list, count, Code, -5)) << Code;
  EXPECT_EQ(pick.find_object<Code>(), kel::find_object(list, count, Code)) << Code;
}

template <size_t... I>
void expect_as_find_item(const char* what, AttributeItem* list, int32_t count,
                         std::index_sequence<I...>) {
  SCOPED_TRACE(what);
  const kel::ItemPick<picked> pick(list, count);
  (expect_code_as_find_item<picked[I]>(pick, list, count), ...);
}

TEST(Attrs, ItemPickAnswersAsFindItemDoes) {
  AttributeItem more[] = {kel::int_item(380, 2), kel::int_item(12, 7), kel::int_item(0, 9)};
  AttributeItem list[] = {kel::int_item(380, 1), kel::int_item(11, 3), kel::int_item(12, 4),
                          kel::continuation_item(more, 3), kel::int_item(13, 5)};
  std::vector<AttributeItem> many;
  // Odd codes only: 174 would be a continuation.
  for (int16_t code = 101; code < 300; code += 2) many.push_back(kel::int_item(code, code));
  many.push_back(kel::int_item(101, -1));  // the later item wins here too
  many.push_back(kel::int_item(-3, 1));    // a code below any the pick reads
  many.push_back(kel::int_item(3000, 1));  // and one above
  const auto all = std::make_index_sequence<std::size(picked)>();
  expect_as_find_item("continued", list, 5, all);
  expect_as_find_item("empty", nullptr, 0, all);
  expect_as_find_item("many codes", many.data(), static_cast<int32_t>(many.size()), all);

  const kel::ItemPick<picked> pick(list, 5);
  EXPECT_EQ(pick.find<380>(), &more[0]);
  EXPECT_EQ(pick.find<12>(), &more[1]);
  EXPECT_EQ(pick.find<0>(), &more[2]);
  EXPECT_EQ(pick.find<13>(), nullptr);
  EXPECT_EQ(kel::ItemPick<picked>(many.data(), static_cast<int32_t>(many.size())).find_int<101>(0),
            -1);
}

// A pick offered by a routine that reads more codes (the reader's first, then its own) answers
// as the reader's own walk would, for the very list it was made of and no other.
constexpr int16_t own_codes[] = {12, 2600, 700, 11};
constexpr auto wider = kel::joined_codes<picked, own_codes>();

TEST(Attrs, JoinedCodesAreTheFirstSetThenTheOthersNew) {
  const std::vector<int16_t> codes(wider.begin(), wider.end());
  EXPECT_EQ(codes, (std::vector<int16_t>{0, 11, 12, 13, 101, 299, 380, 2600, 700}));
}

TEST(Attrs, AnOfferedPickAnswersAsTheReadersOwnWalk) {
  AttributeItem more[] = {kel::int_item(380, 2), kel::int_item(12, 7), kel::int_item(700, 9)};
  AttributeItem list[] = {kel::int_item(380, 1), kel::int_item(11, 3), kel::int_item(12, 4),
                          kel::continuation_item(more, 3), kel::int_item(13, 5)};
  AttributeItem other[] = {kel::int_item(11, 8), kel::int_item(101, 6)};
  using Reader = kel::ItemPick<picked>;
  using Maker = kel::ItemPick<wider>;
  struct Case {
    const char* what;
    AttributeItem* list;
    int32_t count;
  };
  const Case cases[] = {{"continued", list, 5}, {"cut short", list, 2}, {"other", other, 2}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const Maker maker(t.list, t.count);
    const kel::OfferedPick offered = maker.offer<picked>(t.list, t.count);
    ASSERT_TRUE(Reader::offered(offered, t.list, t.count));
    const Reader taken(offered);
    const Reader walked(t.list, t.count);
    EXPECT_EQ(taken.find<0>(), walked.find<0>());
    EXPECT_EQ(taken.find<11>(), walked.find<11>());
    EXPECT_EQ(taken.find<12>(), walked.find<12>());
    EXPECT_EQ(taken.find<13>(), walked.find<13>());
    EXPECT_EQ(taken.find<101>(), walked.find<101>());
    EXPECT_EQ(taken.find<380>(), walked.find<380>());
    EXPECT_EQ(maker.find<700>(), t.list == list && t.count == 5 ? &more[2] : nullptr);
  }
  // Refused: another list, another count, nothing to read, nothing offered, and a pick offered
  // to a reader of other codes.
  const Maker maker(list, 5);
  const kel::OfferedPick offered = maker.offer<picked>(list, 5);
  EXPECT_FALSE(Reader::offered(offered, other, 5));
  EXPECT_FALSE(Reader::offered(offered, list, 4));
  EXPECT_FALSE(Reader::offered(maker.offer<picked>(list, 0), list, 0));
  EXPECT_FALSE(Reader::offered(kel::OfferedPick{}, list, 5));
  static constexpr int16_t first_three[] = {0, 11, 12};
  EXPECT_FALSE(Reader::offered(maker.offer<first_three>(list, 5), list, 5));
  EXPECT_NE(kel::ItemPick<first_three>::signature, Reader::signature);
}

}  // namespace
