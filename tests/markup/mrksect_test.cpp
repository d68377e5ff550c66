// MARKUP.SECTION: writes at the current stream, insertion points filled later and copied in
// chain order, the flushable and copyable answers, the reference stack, and insertion point
// numbers that are never given twice.
#include "markup/mrksect.h"

#include "tests/markup/markup_fixture.h"

namespace markup_tests {
namespace {

namespace ss = kel::markup::section_selector;
namespace sa = kel::markup::section_attr;

class Section : public MarkupTest {
 protected:
  // The key is given as the positional item when the section is made and can be read back later as
  // sa::key.
  Object* section(int16_t key = 1) {
    Object* s = make("markup", "section",
                     {kel::int_item(host::attr::positional, key),
                      kel::pointer_item(host::attr::owner_context, k.tasks().task_context())});
    EXPECT_EQ(last_status, 0);
    return s;
  }
  // setup with an optional 576 and 903; answers item 0.
  int32_t setup(Object* s, int32_t held = 0, bool start_point = false) {
    ItemList items{kel::result_item(host::attr::positional, host::type::int16),
                   kel::int_item(sa::held, held)};
    // The item is sent with the value 0 and still takes effect: its presence asks for the start
    // point, not its value.
    if (start_point) items.add(kel::int_item(sa::start_point, 0));
    EXPECT_EQ(send(s, ss::setup, std::move(items)), 0);
    return kel::item_int(last[0]);
  }
  Status write(Object* s, std::string_view bytes) {
    // The bytes travel as an address and a separate count, so they need no terminating zero. The
    // cast only fits the item's pointer type; the text is the caller's.
    return send(s, ss::write,
                {kel::address_item(host::attr::write_buffer, const_cast<char*>(bytes.data())),
                 kel::value_item(host::attr::write_count, static_cast<int32_t>(bytes.size()))});
  }
  int32_t insertion_point(Object* s) {
    EXPECT_EQ(
        send(s, ss::insertion_point, {kel::result_item(host::attr::positional, host::type::int16)}),
        0);
    return kel::item_int(last[0]);
  }
  Status get_insert(Object* s, int32_t point, bool keep = false) {
    // Without the keep item a point can be used once and is then gone. The status is returned
    // rather than checked here, because a test also needs to see the failure for a point that no
    // longer exists.
    ItemList items{kel::short_item(host::attr::positional, static_cast<int16_t>(point))};
    if (keep) items.add(kel::int_item(sa::keep, 1));
    return send(s, ss::get_insert, std::move(items));
  }
  int32_t ask(Object* s, int32_t selector) {
    EXPECT_EQ(send(s, selector, {kel::result_item(host::attr::positional, host::type::int32)}), 0);
    return kel::item_int(last[0]);
  }
  std::string copied(Object* s) {
    Object* target = sink();
    EXPECT_EQ(send(s, ss::copy, {kel::object_item(host::attr::positional, target)}), 0);
    return received(target);
  }
};

TEST_F(Section, AnInsertionPointFilledLaterIsCopiedInChainOrder) {
  Object* s = section();
  EXPECT_EQ(setup(s), 1);
  ASSERT_EQ(write(s, "X"), 0);
  EXPECT_EQ(insertion_point(s), 1);
  ASSERT_EQ(write(s, "Z"), 0);
  EXPECT_EQ(ask(s, ss::flushable), 0);
  EXPECT_EQ(ask(s, ss::copyable), 0);
  // Point 1 left a gap behind "X", and "Z" went to the stream after it. Going back to the point
  // makes its stream the current one, so "Y" lands between them although it is written last.
  ASSERT_EQ(get_insert(s, 1), 0);
  ASSERT_EQ(write(s, "Y"), 0);
  // Used once without keep: the point is gone and the section may be written.
  EXPECT_EQ(ask(s, ss::flushable), 1);
  EXPECT_EQ(ask(s, ss::copyable), 1);
  EXPECT_EQ(copied(s), "XYZ");
  EXPECT_EQ(destroy(s), 0);
}

TEST_F(Section, AKeptInsertionPointStaysOpen) {
  Object* s = section();
  setup(s);
  const int32_t point = insertion_point(s);
  ASSERT_EQ(get_insert(s, point, true), 0);
  ASSERT_EQ(write(s, "a"), 0);
  EXPECT_EQ(ask(s, ss::copyable), 0);
  // Going back to a kept point continues the same stream, so "b" follows "a" instead of replacing
  // it.
  ASSERT_EQ(get_insert(s, point, true), 0);
  ASSERT_EQ(write(s, "b"), 0);
  // Copy does its work although copyable answers 0 while the point is open. The answer is advice
  // to the caller, not a lock.
  EXPECT_EQ(copied(s), "ab");
  // Going back without keep closes the point even though nothing more is written.
  ASSERT_EQ(get_insert(s, point), 0);
  EXPECT_EQ(ask(s, ss::copyable), 1);
  // An insertion point that is gone cannot be found again.
  EXPECT_TRUE(host::failed(get_insert(s, point)));
}

TEST_F(Section, SetupWithAStartPointBeginsWithAnInsertionPoint) {
  Object* s = section();
  // setup answers 1 without a start point as well, so the number does not show that a point was
  // made. The order of the copied text does: "X", written second, comes out first.
  EXPECT_EQ(setup(s, 0, true), 1);
  ASSERT_EQ(write(s, "Y"), 0);
  ASSERT_EQ(get_insert(s, 1), 0);
  ASSERT_EQ(write(s, "X"), 0);
  EXPECT_EQ(copied(s), "XY");
}

TEST_F(Section, EndInsertWritesAtTheEndOfTheChainAgain) {
  Object* s = section();
  setup(s);
  ASSERT_EQ(write(s, "a"), 0);
  const int32_t point = insertion_point(s);
  ASSERT_EQ(write(s, "c"), 0);
  ASSERT_EQ(get_insert(s, point), 0);
  ASSERT_EQ(write(s, "b"), 0);
  // Without this step the point's stream would still be current and "d" would follow "b", giving
  // "abdc".
  ASSERT_EQ(send(s, ss::end_insert), 0);
  ASSERT_EQ(write(s, "d"), 0);
  EXPECT_EQ(copied(s), "abcd");
}

TEST_F(Section, AHeldSectionIsNeverFlushable) {
  Object* s = section(7);
  setup(s, 1);
  // No point is open and no reference waits, so the held value alone stops the flush. Copying is
  // not affected by it.
  EXPECT_EQ(ask(s, ss::flushable), 0);
  EXPECT_EQ(ask(s, ss::copyable), 1);
  EXPECT_EQ(kel::item_int(get(s, sa::held, host::type::int32)), 1);
  EXPECT_EQ(kel::item_int(get(s, sa::key, host::type::int16)), 7);
}

TEST_F(Section, ReferencesWaitOnAStackAndAnEmptyStackAnswersZero) {
  Object* s = section();
  setup(s);
  auto pop = [&] {
    // The item goes in with the positional code and type 0. The routine fills in the code and the
    // type as well as the value, which is why both are checked.
    EXPECT_EQ(send(s, ss::pop_reference, {kel::result_item(host::attr::positional, 0)}), 0);
    EXPECT_EQ(last[0].code, sa::reference);
    EXPECT_EQ(last[0].type, host::type::value32);
    return kel::item_int(last[0]);
  };
  EXPECT_EQ(pop(), 0);
  for (int32_t reference : {0x10002, 0x30004}) {
    ASSERT_EQ(send(s, ss::push_reference, {kel::value_item(host::attr::positional, reference)}), 0);
  }
  EXPECT_EQ(ask(s, ss::flushable), 0);  // references wait
  EXPECT_EQ(ask(s, ss::copyable), 1);
  // The last reference pushed comes back first. By the layout tested below, 0x30004 is key 4 with
  // point 3, and 0x10002 is key 2 with point 1.
  EXPECT_EQ(pop(), 0x30004);
  EXPECT_EQ(pop(), 0x10002);
  EXPECT_EQ(pop(), 0);
  EXPECT_EQ(ask(s, ss::flushable), 1);
}

// With the number taken from the count of open points, the third point would be given the
// number of the second, still open, and the second's stream would be lost.
TEST_F(Section, InsertionPointNumbersOnlyRise) {
  Object* s = section();
  setup(s);
  ASSERT_EQ(write(s, "a"), 0);
  EXPECT_EQ(insertion_point(s), 1);
  EXPECT_EQ(insertion_point(s), 2);
  ASSERT_EQ(get_insert(s, 1), 0);
  ASSERT_EQ(write(s, "1"), 0);
  // Point 3 is made while the stream of point 1 is current, so it goes into the chain right behind
  // it and ahead of point 2. That is why "3" comes before "2" in the copy.
  EXPECT_EQ(insertion_point(s), 3);
  ASSERT_EQ(get_insert(s, 2), 0);
  ASSERT_EQ(write(s, "2"), 0);
  ASSERT_EQ(get_insert(s, 3), 0);
  ASSERT_EQ(write(s, "3"), 0);
  EXPECT_EQ(ask(s, ss::copyable), 1);
  // Chain: a, point 1, point 3, its follower, point 1's follower, point 2, its follower.
  EXPECT_EQ(copied(s), "a132");
}

TEST_F(Section, DeleteTakesItsStreamsWithIt) {
  Object* s = section();
  setup(s);
  insertion_point(s);
  auto* current =
      static_cast<Object*>(kel::item_object(get(s, sa::current_stream, host::type::object)));
  // The stream must be known as an object before the delete; otherwise the check afterwards would
  // pass without the delete having done anything.
  ASSERT_TRUE(k.objects().is_object(current));
  EXPECT_EQ(destroy(s), 0);
  EXPECT_FALSE(k.objects().is_object(current));
}

TEST(Reference, KeyAndPointTravelInOneWord) {
  struct Case {
    int16_t key;
    int16_t point;
    int32_t reference;
  };
  // The point fills the upper 16 bits and the key the lower: key 32767 with point 2 gives 2 *
  // 65536 + 32767, which is 0x27FFF. The largest point, 32767, leaves the sign bit clear, so the
  // word stays positive.
  constexpr Case cases[] = {
      {1, 1, 0x10001}, {3, 0, 3}, {32767, 2, 0x27FFF}, {5, 32767, 0x7FFF0005}};
  for (const Case& c : cases) {
    EXPECT_EQ(kel::markup::make_reference(c.key, c.point), c.reference);
    const kel::markup::Reference r = kel::markup::breakup_reference(c.reference);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.point, c.point);
  }
}

}  // namespace
}  // namespace markup_tests
