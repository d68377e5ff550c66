// GENDOC.ENVIRONMENT: gen_fast_path, new with its three layers, overlay with the
// justification defaults and clear requests, set_style from a style element and its parents
// with the paired sizes, the reference count, resolve_rules, and delete.
#include "tests/gendoc/gendoc_fixture.h"

namespace gendoc_tests {
namespace {

namespace ea = g::env_attr;
namespace es = g::env_selector;

// Each test gets its own string manager, and every environment that bare() makes names it as
// owner. The tests can therefore inspect one chain, headed by owner->links, to see environments
// join and leave.
class Environment : public GendocTest {
 protected:
  Environment() : owner(string_manager()) {}

  // A bare environment: reset, unresolved, owned by the fixture's string manager.
  Object* bare(ItemList items = {}) {
    // The owner comes first because creation is refused without one. no_resolve keeps creation
    // from running the resolve step, so a test sees just what reset, overlay or its own writes
    // left in the slots.
    ItemList list{kel::object_item(ea::owner, owner), kel::int_item(ea::no_resolve, 1)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    Object* e = make("GTEST", "environment", std::move(list));
    // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value. After a failed creation the test goes on with whatever make returned.
    EXPECT_EQ(last_status, 0);
    return e;
  }
  // The list is taken by value, so a caller that wants an answer reads it from last and not from
  // its own list. A sent item keeps its index there: the first one is last[0].
  Status overlay(Object* e, ItemList items) { return send(e, es::overlay, std::move(items)); }
  AttributeItem* specified(Object* e) { return environment_fields(e).specified; }
  // Points at the environment's own array, not a snapshot. The resolve_rules tests write through
  // it to prepare values that resolving would otherwise supply.
  AttributeItem* resolved(Object* e) { return environment_fields(e).resolved; }
  // Sets the option that decides automatic justification: 0 gives 'L' and 1 gives 'C' in slot 49.
  void set_centre_option(double value) { k.options().set_numeric("CENTER", value, 4117); }

  Object* owner;
};

// Two checks complement each other. The count notices a code in the range that maps to a slot
// without being in the table, and the round trip notices a table code that maps to the wrong slot.
TEST(GenFastPath, MapsEveryCodeOfTheSlotTableAndNothingElse) {
  int entries = 0;
  // Counts codes, not slots, so a slot that is reached by two codes in the range adds two. Slot 0
  // is the answer for an unmapped code, which is why real slots start at 1.
  for (int32_t code = st::first_code; code <= st::last_code; ++code)
    entries += st::slot_of(code) != 0;
  EXPECT_EQ(entries, 71);
  for (int32_t slot = 1; slot < st::font_slot; ++slot) {
    EXPECT_EQ(st::slot_of(st::slots[slot].code), slot) << slot;
    // A zero other_code means the slot has one code only; looking it up would answer 0 and fail
    // the comparison.
    if (st::slots[slot].other_code) {
      EXPECT_EQ(st::slot_of(st::slots[slot].other_code), slot);
    }
  }
  // Fixed pairs, so that a table whose entries moved together is still noticed; the loop above
  // would accept it.
  EXPECT_EQ(st::slot_of(1779), 63);
  EXPECT_EQ(st::slot_of(2394), 66);
  for (int32_t code : {0, 272, 626, 692, 2635, 30000}) EXPECT_EQ(st::slot_of(code), 0) << code;
}

TEST_F(Environment, NewResetsTheSlotsAndAnswersBothArrays) {
  Object* e = make("GTEST", "environment",
                   {kel::object_item(ea::owner, owner), kel::int_item(ea::no_resolve, 1),
                    kel::int_item(ea::event_selector, 823), kel::int_item(ea::percent_base, 640),
                    kel::result_item(ea::resolved, host::type::item_list),
                    kel::result_item(ea::specified, host::type::item_list)});
  ASSERT_EQ(last_status, 0);
  g::EnvironmentFields& f = environment_fields(e);
  // The fifth item given to make is read at last[7], so last holds three items ahead of the
  // caller's. The answer is the environment's own array, not a copy, hence the pointer comparison.
  EXPECT_EQ(kel::item_items(last[7]), f.resolved);
  EXPECT_EQ(kel::item_count(last[7]), 75);
  EXPECT_EQ(kel::item_items(last[8]), f.specified);
  // Starts at 1 because entry 0 is no attribute slot: in the specified array it holds the value
  // pool. An empty slot has type 0 but already carries its code.
  for (int32_t i = 1; i <= st::slot_count; ++i) {
    EXPECT_EQ(f.specified[i].code, st::slots[i].code);
    EXPECT_EQ(f.specified[i].type, 0);
    EXPECT_EQ(f.resolved[i].code, st::slots[i].code);
  }
  EXPECT_NE(g::value_pool(f), nullptr);
  EXPECT_EQ(kel::item_object(f.resolved[g::env_item::self]), e);
  EXPECT_EQ(f.reference_count, 1);
  EXPECT_EQ(f.event_selector, 823);
  EXPECT_EQ(f.percent_base, 640);
  EXPECT_EQ(owner->links, &f.owner_link);  // at the head of the string manager's chain
  EXPECT_EQ(state.resolves, 0);
  // The attributes the class serves.
  ItemList get{kel::result_item(ea::event_selector, host::type::int32),
               kel::result_item(ea::resolved, host::type::item_list)};
  // Unlike send and make, this call fills the caller's list in place, so the answers are read from
  // get.
  ASSERT_EQ(kel::get_attributes(e, get), 0);
  EXPECT_EQ(kel::item_int(get[0]), 823);
  EXPECT_EQ(kel::item_items(get[1]), f.resolved);
}

TEST_F(Environment, NewWithoutAStringManagerIsRefused) {
  // Calls make directly because bare() would add the owner and expect success.
  make("GTEST", "environment", {kel::int_item(ea::no_resolve, 1)});
  EXPECT_TRUE(host::failed(last_status));
}

// Attribute 874 is given in all three layers, as 5 in the copy, 6 in the element and 7 in the
// override, so the final 7 proves the order. The other two texts come from one layer each and show
// that later layers leave slots they don't mention alone.
TEST_F(Environment, NewOverlaysCopyThenAttributesThenOverrideAndResolves) {
  Object* base = bare();
  ASSERT_EQ(overlay(base, {kel::int_item(874, 5), kel::string_item(871, "Times")}), 0);
  Object* over = bare();
  ASSERT_EQ(overlay(over, {kel::int_item(874, 7)}), 0);
  set_centre_option(1);

  ItemList element{kel::string_item(1859, "cls"), kel::int_item(874, 6)};
  Object* e =
      make("GTEST", "environment",
           {kel::object_item(ea::owner, owner), kel::list_item(ea::copy_slots, specified(base), 75),
            kel::list_item(ea::overlay_items, element.data(), element.count()),
            kel::list_item(ea::override_slots, specified(over), 75),
            kel::result_item(ea::overlay_count, host::type::int32)});
  ASSERT_EQ(last_status, 0);
  // Only the items of overlay_items are counted; the slots taken from the copy and the override
  // add nothing.
  EXPECT_EQ(kel::item_int(last[7]), 2);  // the element's two attributes
  // no_resolve was left out of this creation, so the resolve step ran, exactly once.
  EXPECT_EQ(state.resolves, 1);
  const AttributeItem* s = specified(e);
  EXPECT_EQ(kel::item_text(s[14]), "Times");  // from the copy
  EXPECT_EQ(kel::item_text(s[16]), "cls");    // the element's, origin 1
  EXPECT_EQ(s[16].word, g::origin::element);
  EXPECT_EQ(s[54].value.integer, 7);  // the override's, origin 2
  EXPECT_EQ(s[54].word, g::origin::overlay);
  EXPECT_EQ(resolved(e)[54].value.integer, 7);
  // The element's text is the environment's own copy.
  EXPECT_NE(s[16].pointer, element[0].pointer);
  // The copied array has 75 entries, including entry 0 with the base's pool. That entry must not
  // be taken over, or two environments would hold and later give back the same pool.
  EXPECT_EQ(g::value_pool(environment_fields(e)), kel::item_object(s[0]));
  EXPECT_NE(g::value_pool(environment_fields(e)), g::value_pool(environment_fields(base)));
}

// A manager passes 1830 with a null array when it has no override source: that is no
// override, not a list to read.
TEST_F(Environment, NullOverrideArrayCountsAsAbsent) {
  Object* e = bare({kel::list_item(ea::override_slots, nullptr, 75)});
  ASSERT_NE(e, nullptr);
  for (int32_t i = 1; i <= st::slot_count; ++i) EXPECT_EQ(specified(e)[i].type, 0) << i;
}

TEST_F(Environment, OverlayPutsEachCodeInItsSlot) {
  struct Case {
    int16_t code;
    int slot;  // 0: counted nowhere
  };
  const Case cases[] = {{2634, 52}, {1005, 51}, {809, 13}, {278, 29}, {924, 35},
                        {789, 23},  {551, 22},  {273, 49}, {272, 0},  {2635, 0}};
  for (const Case& c : cases) {
    // A new environment for each case, so that a slot filled by the previous code can't show up as
    // a change.
    Object* e = bare();
    AttributeItem before[75];
    // Copies the raw bytes of the whole array, which lets the memcmp below notice a change in any
    // word of a slot, not just its type or value.
    std::memcpy(before, specified(e), sizeof before);
    ItemList items{kel::result_item(ea::overlay_count, host::type::int32),
                   kel::char_item(c.code, 'x')};
    // Without this, the overlay would also fill slot 49 with a default justification, and the
    // check for untouched slots would fail.
    environment_fields(e).no_defaults = 1;  // only the item itself
    ASSERT_EQ(overlay(e, items), 0);
    EXPECT_EQ(kel::item_int(last[0]), c.slot ? 1 : 0) << c.code;
    for (int32_t i = 1; i <= st::slot_count; ++i) {
      if (i == c.slot) {
        EXPECT_EQ(specified(e)[i].type, host::type::character) << c.code;
        EXPECT_EQ(specified(e)[i].code, st::slots[i].code) << c.code;  // the slot keeps its code
      } else {
        EXPECT_EQ(std::memcmp(&specified(e)[i], &before[i], sizeof(AttributeItem)), 0)
            << c.code << " changed slot " << i;
      }
    }
  }
}

// Slots 54 and 66 keep plain integers. Slot 24 takes the integer 2 and stores the address of a
// size of 2.0 without a unit, so readers must look at the type before using the value word.
TEST_F(Environment, IntegersBecomeSizesOutsideTheIntegerSlots) {
  Object* e = bare();
  ASSERT_EQ(overlay(e, {kel::int_item(874, 5), kel::int_item(667, 2), kel::int_item(2394, 9)}), 0);
  const AttributeItem* s = specified(e);
  EXPECT_EQ(s[54].type, host::type::int32);
  EXPECT_EQ(s[54].value.integer, 5);
  EXPECT_EQ(s[66].value.integer, 9);
  ASSERT_EQ(s[24].type, host::type::address);
  EXPECT_EQ(s[24].code, 667);
  EXPECT_EQ(size(s[24]).value, 2.0);
  EXPECT_EQ(size(s[24]).unit, kel::size_unit::none);
  EXPECT_EQ(s[24].word, g::origin::overlay);
}

// The code left in slot 49 tells where its value came from: 273 stays when the justification was
// explicit, and 2343 marks one that was defaulted or taken from slot 50. An 'a' or 'A' is replaced
// by the option's choice, while 'r' in slot 50 is carried over as it is.
TEST_F(Environment, JustificationDefaults) {
  struct Case {
    const char* name;
    std::vector<AttributeItem> items;
    double centre;
    char expected;
    int16_t code;
  };
  const Case cases[] = {
      {"automatic, NOCENTER", {kel::char_item(273, 'a')}, 0, 'L', 2343},
      {"automatic, CENTER", {kel::char_item(273, 'a')}, 1, 'C', 2343},
      {"automatic from slot 50", {kel::char_item(2343, 'A')}, 0, 'L', 2343},
      {"none given", {}, 1, 'C', 2343},
      {"slot 50 stands in", {kel::char_item(2343, 'r')}, 1, 'r', 2343},
      {"explicit", {kel::char_item(273, 'd')}, 0, 'd', 273},
  };
  for (const Case& c : cases) {
    set_centre_option(c.centre);
    Object* e = bare();
    ItemList items;
    for (const auto& item : c.items) items.add(item);
    ASSERT_EQ(overlay(e, items), 0) << c.name;
    EXPECT_EQ(static_cast<char>(specified(e)[49].value.integer), c.expected) << c.name;
    EXPECT_EQ(specified(e)[49].code, c.code) << c.name;
  }
}

TEST_F(Environment, JustificationDefaultsThatCannotReadTheOptionCentreAndFail) {
  k.options().set_character("CENTER", "no");  // not numeric: the read fails
  Object* e = bare();
  EXPECT_TRUE(host::failed(overlay(e, {kel::char_item(273, 'a')})));
  // The overlay reports the failure but has already replaced the 'a', so the slot is left with a
  // usable justification.
  EXPECT_EQ(static_cast<char>(specified(e)[49].value.integer), 'C');
}

TEST_F(Environment, VerticalJustificationFallsBackToSlot52) {
  Object* e = bare();
  ASSERT_EQ(overlay(e, {kel::char_item(2634, 'b')}), 0);
  EXPECT_EQ(static_cast<char>(specified(e)[51].value.integer), 'b');
  // The code is that of the fallback, 2634, just as slot 49 takes 2343 when slot 50 stands in.
  EXPECT_EQ(specified(e)[51].code, 2634);
  // A VJUST given later sets the value; the slot keeps the code it has.
  ASSERT_EQ(overlay(e, {kel::char_item(274, 't')}), 0);
  EXPECT_EQ(static_cast<char>(specified(e)[51].value.integer), 't');
  EXPECT_EQ(specified(e)[51].word, g::origin::overlay);
}

TEST_F(Environment, ClearRequestsEmptyASlotOnlyOutsideDefaultsMode) {
  Object* e = bare();
  ASSERT_EQ(overlay(e, {kel::string_item(1859, "kept")}), 0);
  // A type of 0 alone doesn't make a clear request; the word must also hold the clear status. The
  // last overlay of this test sends the same item without that word.
  AttributeItem clear = kel::result_item(1859, 0);
  clear.word = 0x7FC08038;  // the bits the status mask drops do not count
  ASSERT_EQ(overlay(e, {kel::int_item(ea::defaults_mode, 1), clear}), 0);
  EXPECT_EQ(kel::item_text(specified(e)[16]), "kept");
  // The same item without defaults_mode now empties the slot. Type and length go to 0, but the
  // code stays, since a slot keeps its code even when empty.
  ASSERT_EQ(overlay(e, {clear}), 0);
  EXPECT_EQ(specified(e)[16].type, 0);
  EXPECT_EQ(specified(e)[16].length, 0);
  EXPECT_EQ(specified(e)[16].code, 1859);
  // An untyped item that is no clear request changes nothing.
  ASSERT_EQ(overlay(e, {kel::string_item(1859, "again")}), 0);
  ASSERT_EQ(overlay(e, {kel::result_item(1859, 0)}), 0);
  EXPECT_EQ(kel::item_text(specified(e)[16]), "again");
}

// Cell sets the weight and OUTPUTWIDTH itself and gets the face, CELLHEIGHT and background from
// its parent Base, so the slots checked below show both levels being read.
TEST_F(Environment, SetStyleFillsFromTheElementAndItsParentsAndPairsSizes) {
  Object* test = styles(R"({"templates": {"S": {
      "Base": {"font_face": "Courier", "cellheight": "1in", "background": "white"},
      "Cell": {"parent": "Base", "font_weight": "bold", "outputwidth": "2cm"}}}})",
                        "S");
  Object* e = bare();
  ASSERT_EQ(overlay(e, {kel::string_item(1859, "gone")}), 0);
  ASSERT_EQ(send(e, es::set_style, {kel::object_item(0, element(test, "Cell"))}), 0);
  const AttributeItem* s = specified(e);
  EXPECT_EQ(s[16].type, 0);  // reset first
  EXPECT_EQ(kel::item_text(s[14]), "Courier");
  // "bold" is stored as the integer 5 in slot 54.
  EXPECT_EQ(s[54].value.integer, 5);
  EXPECT_EQ(static_cast<const kel::ColourValue*>(s[44].value.address)->red, 0xFF);
  // CELLHEIGHT given alone stands for slot 35, OUTPUTWIDTH for CELLWIDTH: value words only.
  EXPECT_EQ(s[35].value.address, s[26].value.address);
  EXPECT_EQ(s[35].type, 0);
  EXPECT_EQ(s[35].code, 690);
  EXPECT_EQ(s[25].value.address, s[29].value.address);
  EXPECT_EQ(s[25].code, 671);
  EXPECT_EQ(kel::item_object(resolved(e)[g::env_item::self]), e);

  // With a second element: its settings first, the element's own over them.
  ASSERT_EQ(send(e, es::set_style,
                 {kel::object_item(0, element(test, "Base")),
                  kel::object_item(host::attr::style, element(test, "Cell"))}),
            0);
  // Only Cell sets a weight, so the 5 shows that the element passed under the style attribute was
  // read as well as Base.
  EXPECT_EQ(specified(e)[54].value.integer, 5);
  // No element: the slots are only reset.
  ASSERT_EQ(send(e, es::set_style, {kel::object_item(0, nullptr)}), 0);
  EXPECT_EQ(specified(e)[14].type, 0);
  // An element that cannot fill slots is a failure.
  EXPECT_TRUE(host::failed(send(e, es::set_style, {kel::object_item(0, owner)})));
}

// A new environment starts with one reference, so after one bind it takes two releases to delete
// it. Deletion by release must also unlink it from the owner, as destroy does.
TEST_F(Environment, ReleaseDeletesAtTheLastReference) {
  Object* e = bare();
  ASSERT_EQ(send(e, es::bind), 0);
  EXPECT_EQ(environment_fields(e).reference_count, 2);
  ASSERT_EQ(send(e, es::release), 0);
  EXPECT_TRUE(k.objects().is_object(e));
  ASSERT_EQ(send(e, es::release), 0);
  EXPECT_FALSE(k.objects().is_object(e));
  EXPECT_EQ(owner->links, nullptr);
}

TEST_F(Environment, DeleteGivesBackThePoolAndLeavesTheChain) {
  Object* first = bare();
  Object* second = bare();
  // Read before the destroy, because the fields that hold the pointer go with the environment.
  host::PoolObject* pool = g::value_pool(environment_fields(first));
  ASSERT_EQ(k.objects().destroy(first), 0);
  // New environments join at the head, so the chain was second, then first. Destroying first
  // removes the tail, and second must end up with a null next.
  EXPECT_EQ(owner->links, &environment_fields(second).owner_link);
  EXPECT_EQ(owner->links->next, nullptr);
  // The string manager no longer holds the pool: taking it back again is refused.
  EXPECT_TRUE(host::failed(
      send(owner, host::string_manager::take_value_pool, {kel::pointer_item(0, pool)})));
}

// When the string manager refuses the pool, the environment still leaves its chain: the
// link would otherwise outlive the environment and be written to when the manager goes.
TEST_F(Environment, DeleteLeavesTheChainEvenWhenThePoolIsRefused) {
  Object* e = bare();
  // Takes the pool away beforehand, so that the environment's own attempt to give it back during
  // deletion is the one refused.
  ASSERT_EQ(send(owner, host::string_manager::take_value_pool,
                 {kel::pointer_item(0, g::value_pool(environment_fields(e)))}),
            0);
  // The failure is passed on to the caller, yet the object is gone; a failed destroy must not be
  // tried again on the same pointer.
  EXPECT_TRUE(host::failed(k.objects().destroy(e)));
  EXPECT_FALSE(k.objects().is_object(e));
  EXPECT_EQ(owner->links, nullptr);
  EXPECT_EQ(k.objects().destroy(owner), 0);  // clears the owner words of its chain
}

// Frame bits add up from 1 left, 2 right, 4 above and 8 below, so "hsides" is 4 + 8 = 12. Rules
// use 0x2000 for columns and 0xC000 for rows, together 0xE000 for "all". A border of 0 wipes
// everything, while in a table a border of 1 alone gives the full frame, all rules and 0x20000.
TEST_F(Environment, ResolveRulesFrameAndRulesBits) {
  struct Case {
    const char* frame;  // null: none
    const char* rules;
    int border;  // -1: no BORDERWIDTH
    bool table;
    int32_t bits;
  };
  const Case cases[] = {
      {"box", nullptr, -1, false, 15},
      {"border", nullptr, -1, false, 15},
      {"below", nullptr, -1, false, 8},
      {"above", nullptr, -1, false, 4},
      {"hsides", nullptr, -1, false, 12},
      {"lhs", nullptr, -1, false, 1},
      {"rhs", nullptr, -1, false, 2},
      {"vsides", nullptr, -1, false, 3},
      {"void", nullptr, -1, false, 0},
      {"box", "rows", -1, false, 15 | 0xC000},
      {nullptr, "cols", -1, false, 0x2000},
      {nullptr, "groups", -1, false, 0x8000},
      {nullptr, "all", -1, false, 0xE000},
      {nullptr, "none", -1, false, 0},
      {"box", "all", 0, false, 0},
      {nullptr, nullptr, 1, true, 15 | 0xE000 | 0x20000},
      {"vsides", nullptr, -1, true, 3 | 0x2000 | 0x20000},
      {"hsides", nullptr, -1, true, 12 | 0x4000 | 0x20000},
      {nullptr, "rows", -1, true, 15 | 0xC000 | 0x20000},
      {nullptr, nullptr, -1, true, 0},
  };
  kel::PrintContext context{};
  // Slot 27 is derived from this resolution: 300 / 150 = 2.
  context.size_resolution = 300;
  for (const Case& c : cases) {
    // The environment is given the address of the context, so setting table_start after creation
    // still takes effect when resolve_rules runs.
    Object* e = bare({kel::address_item(host::attr::print_context, &context)});
    ItemList items;
    if (c.frame) items.add(kel::string_item(676, c.frame));
    if (c.rules) items.add(kel::string_item(679, c.rules));
    if (c.border >= 0) items.add(kel::int_item(667, c.border));
    ASSERT_EQ(overlay(e, items), 0);
    AttributeItem* r = resolved(e);
    // The overlay fills only the specified array and nothing has been resolved, so the border is
    // put into the resolved array by hand, as an integer.
    if (c.border >= 0) r[24] = kel::int_item(667, c.border);
    context.table_start = c.table;
    ASSERT_EQ(send(e, es::resolve_rules), 0);
    const std::string name = std::string(c.frame ? c.frame : "-") + "/" +
                             (c.rules ? c.rules : "-") + "/" + std::to_string(c.border) +
                             (c.table ? "/table" : "");
    EXPECT_EQ(r[68].code, 679) << name;
    EXPECT_EQ(kel::item_int(r[68]), c.bits) << name;
    if (c.bits & 0x20000) {
      EXPECT_EQ(kel::item_int(r[27]), 2) << name;  // 300 / 150
    }
  }
}

TEST_F(Environment, ResolveRulesOutsideATableClearsWhatWasNotSpecified) {
  kel::PrintContext context{};
  Object* e = bare({kel::address_item(host::attr::print_context, &context)});
  // Nonzero values in two slots that were never specified, so that the zeros expected below can
  // only come from resolve_rules writing them. The zeroed context has no table start.
  resolved(e)[24] = kel::int_item(667, 4);
  resolved(e)[27] = kel::int_item(673, 5);
  ASSERT_EQ(send(e, es::resolve_rules), 0);
  EXPECT_EQ(kel::item_int(resolved(e)[24]), 0);
  EXPECT_EQ(kel::item_int(resolved(e)[27]), 0);
}

}  // namespace
}  // namespace gendoc_tests
