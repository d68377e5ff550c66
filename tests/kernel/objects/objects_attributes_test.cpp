// Gets and sets through attribute tables and accessors: scalars, owned and borrowed strings,
// arrays, item lists, write stamps and their watched words, plain integer fields.

#include "tests/kernel/objects/objects_fixture.h"

namespace {

using namespace objects_fixture;

// ---- get and set

struct Fields {
  int32_t count;
  double ratio;
  // Holds an address only; the tests compare it and never look at what it points to.
  void* peer;
  host::StringField title;     // owned
  host::StringField borrowed;  // the caller's text
  char mark;
  int16_t small;
  // The elements lie in the object itself, so a set copies all three and a get answers the address
  // of this array.
  int32_t grid[3];
  // Only a pointer to the caller's items, unlike grid: the items themselves are not copied.
  AttributeItem* slots;
};

// One routine serves gets and sets and tells them apart by op. A get answers 42, a set drops its
// value, and both leave a line in the trace with the name of the class they were called for.
Status computed(void* object, void* cls, int32_t op, int32_t, AttributeItem* item) {
  trace().push_back(std::string(op == sel::get ? "get " : "set ") + request_of(cls)->class_name);
  if (op == sel::get) kel::put_int(*item, 42);
  return 0;
}

// One class with a field for each way of storing a value. Codes 4 and 5 are both strings, but only
// 4 carries the extra 0x800 flag and is copied, to at most 8 characters; 5 keeps the caller's
// pointer. Code 10 has offset -1, so no field stands behind it and the accessor registered at the
// end must answer.
ClassSpec fields_class() {
  using E = host::AttributeTableEntry;
  return {"TEST",
          "FIELDS",
          "",
          sizeof(Fields),
          0x801,
          {E{.code = 1, .offset = offsetof(Fields, count), .flags = 0x200, .type = ty::int32},
           E{.code = 2, .offset = offsetof(Fields, ratio), .flags = 0x200, .type = ty::real},
           E{.code = 3, .offset = offsetof(Fields, peer), .flags = 0x100, .type = ty::object},
           E{.code = 4,
             .offset = offsetof(Fields, title),
             .flags = 0xA00,
             .type = ty::string,
             .count = 8},
           E{.code = 5, .offset = offsetof(Fields, borrowed), .flags = 0x200, .type = ty::string},
           E{.code = 6, .offset = offsetof(Fields, mark), .flags = 0x200, .type = ty::character},
           E{.code = 7, .offset = offsetof(Fields, small), .flags = 0x200, .type = ty::int16},
           E{.code = 8,
             .offset = offsetof(Fields, grid),
             .flags = 0x200,
             .type = ty::fixed_array,
             .count = 3,
             .element_size = 4},
           E{.code = 9,
             .offset = offsetof(Fields, slots),
             .flags = 0x200,
             .type = ty::item_list,
             .count = 75},
           E{.code = 10, .offset = -1, .flags = 0x200, .type = ty::int32}},
          {{0x800, offsetof(Fields, title)}},
          {{10, &computed, host::registration::accessor}}};
}

class Attributes : public Objects {
 protected:
  void SetUp() override {
    // The class must be defined before an object can be created from it; the request is kept
    // because fields() needs it to find the class's block inside the object.
    r = define(fields_class());
    ASSERT_EQ(create("test", "fields", &object), 0);
  }
  Fields& fields() { return kel::instance_data<Fields>(object, r); }
  host::ClassLoadRequest* r = nullptr;
  host::Object* object = nullptr;
};

TEST_F(Attributes, ScalarsRoundTripThroughTheirFields) {
  int peer = 0;
  struct Case {
    AttributeItem item;
    // Each value is checked twice: stored looks at the raw field after the set, and read looks at
    // the item a get fills. An error made the same way in both directions would slip past a round
    // trip alone.
    std::function<bool(const Fields&)> stored;
    std::function<bool(const AttributeItem&)> read;
  };
  // The character is chosen above 0x7F: it must come back as 0xE9, which is 233, and not
  // sign-extended to -23. The short -300 does keep its sign.
  const Case cases[] = {
      {kel::int_item(1, -5), [](const Fields& f) { return f.count == -5; },
       [](const AttributeItem& i) { return kel::item_int(i) == -5; }},
      {kel::double_item(2, 0.25), [](const Fields& f) { return f.ratio == 0.25; },
       [](const AttributeItem& i) { return kel::item_double(i) == 0.25; }},
      {kel::object_item(3, &peer), [&](const Fields& f) { return f.peer == &peer; },
       [&](const AttributeItem& i) { return kel::item_object(i) == &peer; }},
      {kel::char_item(6, '\xE9'), [](const Fields& f) { return f.mark == '\xE9'; },
       [](const AttributeItem& i) { return kel::item_int(i) == 0xE9; }},
      {kel::short_item(7, -300), [](const Fields& f) { return f.small == -300; },
       [](const AttributeItem& i) { return kel::item_int(i) == -300; }},
  };
  for (const Case& t : cases) {
    ASSERT_EQ(set(object, t.item), 0) << t.item.code;
    EXPECT_TRUE(t.stored(fields())) << t.item.code;
    // A new item for the answer, so the value just set cannot be taken for the value read.
    AttributeItem answer = kel::result_item(t.item.code, t.item.type);
    ASSERT_EQ(get(object, answer), 0) << t.item.code;
    EXPECT_TRUE(t.read(answer)) << t.item.code;
  }
}

TEST_F(Attributes, OwnedStringIsCopiedIntoTheObjectPoolAndReplaced) {
  char source[] = "first";
  // Counted before the first set, so each later count shows how many blocks the string field
  // itself holds: one while it has a text, none when it is empty.
  const size_t blocks = k.memory().live_blocks(object->pool);
  ASSERT_EQ(set(object, kel::string_item(4, source, 5)), 0);
  // Overwrites the caller's buffer after the set; a field that had only kept the pointer would now
  // read "XXXXX".
  std::strcpy(source, "XXXXX");
  AttributeItem answer = kel::result_item(4, ty::string);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_text(answer), "first");
  EXPECT_NE(answer.pointer, static_cast<void*>(source));
  EXPECT_EQ(k.memory().live_blocks(object->pool), blocks + 1);
  // Replacing frees the old copy; a text longer than the maximum is cut; a text may be set
  // from itself.
  ASSERT_EQ(set(object, kel::string_item(4, "a much longer text", -1)), 0);
  // Still one block more than at the start, so the new copy took the place of the old one and did
  // not add to it.
  EXPECT_EQ(k.memory().live_blocks(object->pool), blocks + 1);
  ASSERT_EQ(get(object, answer), 0);
  // A length of -1 has the text measured up to its null. Of its 18 characters the first 8 are
  // kept, which ends the text after the "l" of "longer".
  EXPECT_EQ(kel::item_text(answer), "a much l");
  // The answer points at the object's own copy, so the new copy has to be made before the old one
  // is freed; in the other order the source would be gone.
  ASSERT_EQ(set(object, answer), 0);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_text(answer), "a much l");
  ASSERT_EQ(set(object, kel::string_item(4, "", 0)), 0);
  // An empty text needs no block: the old copy is freed and the count is back where it began.
  EXPECT_EQ(k.memory().live_blocks(object->pool), blocks);
  EXPECT_EQ(fields().title.length, 0);
}

TEST_F(Attributes, OwnedStringCopyFailsWithoutMemory) {
  // Makes the next allocation fail, which is the one for the string's copy, since the object
  // already exists by now.
  k.memory().fail_nth(1);
  EXPECT_EQ(set(object, kel::string_item(4, "text", 4)), host::status::no_memory);
  // The failed set leaves the field without a text, not with a pointer to a copy that was never
  // made.
  EXPECT_EQ(fields().title.text, nullptr);
}

TEST_F(Attributes, BorrowedStringKeepsTheCallersText) {
  // Static because the field keeps this very pointer: a borrowed text has to live as long as the
  // object may read it.
  static const char text[] = "kept";
  ASSERT_EQ(set(object, kel::string_item(5, text, 4)), 0);
  // Compares addresses, not characters; an equal copy would fail here.
  EXPECT_EQ(fields().borrowed.text, text);
  EXPECT_EQ(fields().borrowed.length, 4);
}

TEST_F(Attributes, ArraysByValueAndByPointer) {
  int32_t grid[3] = {1, 2, 3};
  ASSERT_EQ(set(object, kel::array_item(8, ty::fixed_array, grid, 3)), 0);
  // Changed after the set; the get below still answers 1, so the elements were copied.
  grid[0] = 99;
  AttributeItem answer = kel::result_item(8, ty::fixed_array);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_count(answer), 3);
  EXPECT_EQ(static_cast<int32_t*>(answer.pointer)[0], 1);
  // A get hands out the address of the field itself, so writing through the answer would change
  // the object.
  EXPECT_EQ(answer.pointer, static_cast<void*>(fields().grid));

  AttributeItem slots[75] = {};
  ASSERT_EQ(set(object, kel::list_item(9, slots, 75)), 0);
  answer = kel::result_item(9, ty::item_list);
  ASSERT_EQ(get(object, answer), 0);
  // The same address comes back, so the list is held by pointer and the caller's array must
  // outlive its use.
  EXPECT_EQ(kel::item_items(answer), slots);
  EXPECT_EQ(kel::item_count(answer), 75);
}

TEST_F(Attributes, AccessorServesOffsetMinusOne) {
  AttributeItem answer = kel::result_item(10, ty::int32);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_int(answer), 42);
  ASSERT_EQ(set(object, kel::int_item(10, 1)), 0);
  // Exactly one call for the get and one for the set, in that order.
  EXPECT_EQ(trace(), (std::vector<std::string>{"get FIELDS", "set FIELDS"}));
}

// How a code is served is worked out once per class; an accessor registered afterwards
// serves its code from then on, one that was unknown before included.
TEST_F(Attributes, AnAccessorRegisteredLaterServesItsCode) {
  // Code 11 is not in the class's attribute table, so at first nothing serves it.
  AttributeItem answer = kel::result_item(11, ty::int32);
  ASSERT_EQ(get(object, answer), host::status::no_attribute);
  // Asked twice on purpose: the first refusal works out that nobody serves the code, and the
  // second is answered from that result, which the later registration must then undo.
  ASSERT_EQ(get(object, answer), host::status::no_attribute);
  auto code = reinterpret_cast<host::RoutineCode>(&computed);
  host::RoutineRecord* handle = nullptr;
  // Wraps the plain function in a routine record belonging to the class's routine owner; xobasse
  // below takes that record, not the function's address.
  virv2g(&code, &handle, 1, r->routine_owner, v_global_pidb_anchor);
  ASSERT_EQ(xobasse(r, 11, handle, host::registration::accessor, wobggcb()), 0);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_int(answer), 42);
  // One line only: the two refused gets never reached the accessor.
  EXPECT_EQ(trace(), (std::vector<std::string>{"get FIELDS"}));
}

TEST_F(Attributes, ListFollowsContinuationsAndStopsAtAnUnknownCode) {
  AttributeItem more[] = {kel::int_item(1, 3), kel::double_item(2, 1.5)};
  // The list passed has three items, but the walk goes 7, then 1 and 2 in the other array, and
  // does not come back. Code 6 after the continuation therefore stays unset.
  AttributeItem list[] = {kel::short_item(7, 4), kel::continuation_item(more, 2),
                          kel::char_item(6, 'x')};
  ASSERT_EQ(host::call_slot(object->class_node->set_slot, object, sel::set, 3, list), 0);
  EXPECT_EQ(fields().small, 4);
  EXPECT_EQ(fields().count, 3);
  EXPECT_EQ(fields().ratio, 1.5);
  EXPECT_EQ(fields().mark, 0);  // the item after the continuation is never seen

  // A known code, an unknown one, then another known one, to show how far a failing list gets.
  AttributeItem unknown[] = {kel::int_item(1, 8), kel::int_item(885, 1), kel::int_item(7, 9)};
  EXPECT_EQ(host::call_slot(object->class_node->set_slot, object, sel::set, 3, unknown),
            host::status::no_attribute);
  // The item before the unknown code keeps its effect, as a failing set undoes nothing; the item
  // after it is not reached, so small still holds the 4 from the first list.
  EXPECT_EQ(fields().count, 8);
  EXPECT_EQ(fields().small, 4);
}

TEST_F(Attributes, GetAndSetAlsoAnswerThroughDispatch) {
  AttributeItem value = kel::int_item(1, 17);
  // Sent as a selector through dispatch, where the tests above call the class node's slot or the
  // fixture's helpers.
  ASSERT_EQ(wobmth(object, nullptr, sel::set, 1, &value), 0);
  AttributeItem answer = kel::result_item(1, ty::int32);
  ASSERT_EQ(wobmth(object, nullptr, sel::get, 1, &answer), 0);
  EXPECT_EQ(kel::item_int(answer), 17);
}

TEST_F(Objects, ChildObjectServesItsAncestorsAttributes) {
  define_abc();
  host::Object* object = nullptr;
  // Only the extra value is given at creation; the count of 7 and the weight of 2.5 expected below
  // are not passed in here.
  ASSERT_EQ(create("test", "c", &object, {kel::int_item(creation_extra, 12)}), 0);
  struct Case {
    int16_t code;
    int16_t type;
    double expected;
  };
  for (const Case& t : {Case{count_attr, ty::int32, 7}, Case{extra_attr, ty::int32, 12},
                        Case{weight_attr, ty::real, 2.5}}) {
    AttributeItem answer = kel::result_item(t.code, t.type);
    ASSERT_EQ(get(object, answer), 0) << t.code;
    // item_double also reads the integer answers, so one comparison with a double serves all three
    // cases.
    EXPECT_EQ(kel::item_double(answer), t.expected) << t.code;
  }
  ASSERT_EQ(set(object, kel::string_item(title_attr, "owned by A", -1)), 0);
  // The title is read from A's block within the object of class C, so the inherited set must land
  // there and not in the child's own data.
  EXPECT_EQ(std::string(kel::instance_data<AFields>(object, a).title.text), "owned by A");
}

// A class that declares a write stamp has it bumped by every set the host serves that changes
// the object (a field set to another value, any set through an accessor), by none of its gets,
// a set of the value a field holds, nor a set it refuses; a child class without a declaration
// of its own keeps its parent's, wherever its own block lies. A field declared unstamped (a
// place the object is given) leaves it. The word its declared watch points at, where it points
// at one, is bumped with the stamp.
struct StampedFields {
  int32_t count;
  // Unsigned, so the difference of two readings is right even when the count wraps round.
  uint32_t stamp;
  double weight;
  int32_t place;  // declared unstamped
  uint32_t* watch;
};
struct StampedChildFields {
  int32_t extra;
};

// A set changes nothing here, yet it must still move the stamp: the host cannot tell what an
// accessor did, so it counts every set that goes through one.
Status stamped_accessor(void*, void*, int32_t op, int32_t, AttributeItem* item) {
  if (op == sel::get) item->value.integer = 5;
  return 0;
}

// A write stamp and its watch declared; fields stamped and not, and an accessor's code.
ClassSpec stamped_class() {
  using E = host::AttributeTableEntry;
  ClassSpec stamped{"TEST",
                    "STAMPED",
                    "",
                    sizeof(StampedFields),
                    1,
                    {E{.code = count_attr,
                       .offset = offsetof(StampedFields, count),
                       .flags = 0x200,
                       .type = ty::int32},
                     E{.code = weight_attr,
                       .offset = offsetof(StampedFields, weight),
                       .flags = 0x200,
                       .type = ty::real},
                     E{.code = 10, .offset = -1, .flags = 0x200, .type = ty::int32},
                     E{.code = title_attr,
                       .offset = offsetof(StampedFields, place),
                       .flags = 0x200 | host::attribute_flags::unstamped,
                       .type = ty::int32}},
                    {},
                    {{10, &stamped_accessor, host::registration::accessor}}};
  // Declared as the offset plus one, so a stamp at offset 0 would still be declared with a number
  // other than 0. Here count takes four bytes, the stamp lies at 4 and is declared as 5.
  stamped.write_stamp = offsetof(StampedFields, stamp) + 1;
  stamped.write_watch = offsetof(StampedFields, watch) + 1;
  return stamped;
}

TEST_F(Objects, EverySetServedBumpsTheDeclaredWriteStamp) {
  using E = host::AttributeTableEntry;
  host::ClassLoadRequest* parent = define(stamped_class());
  // Declares no stamp of its own and has its own block, so a set of its field has to reach the
  // stamp in the parent's block.
  ClassSpec child{"TEST", "STAMPEDCHILD", "TEST.STAMPED", sizeof(StampedChildFields), 8,
                  {E{.code = extra_attr, .offset = 0, .flags = 0x200, .type = ty::int32}}};
  define(child);
  struct Step {
    const char* what;
    std::vector<AttributeItem> items;
    bool set;
    uint32_t bumps;
  };
  // The order matters, as each step starts from the values the step before it left: the set of two
  // items makes count 4, and only then is setting 4 again a set that changes nothing. Two changed
  // items in one call give two bumps, one for each item and not one for the call.
  const Step steps[] = {
      {"a get", {kel::result_item(count_attr, ty::int32)}, false, 0},
      {"a set of a field", {kel::int_item(count_attr, 3)}, true, 1},
      {"a set of two items", {kel::int_item(count_attr, 4), kel::double_item(weight_attr, 1.5)},
       true, 2},
      {"a set of the value the field holds", {kel::int_item(count_attr, 4)}, true, 0},
      {"a set through an accessor", {kel::int_item(10, 9)}, true, 1},
      {"a get through an accessor", {kel::result_item(10, ty::int32)}, false, 0},
      {"a set of a code nobody serves", {kel::int_item(7777, 1)}, true, 0},
      {"a set of a field declared unstamped", {kel::int_item(title_attr, 8)}, true, 0},
  };
  for (const char* name : {"stamped", "stampedchild"}) {
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", name, &object), 0) << name;
    // Taken with the parent's request for both classes: in an object of the child class the stamp
    // still lies in the parent's block.
    StampedFields& fields = kel::instance_data<StampedFields>(object, parent);
    const uint32_t& stamp = fields.stamp;
    uint32_t watched = 0;
    // The watch is set for steps 0, 2, 4 and 6. Those bump by 0, 2, 1 and 0, so the watched word
    // is seen both to move and to stay still.
    for (const Step& t : steps) {
      // Every other step with the watch set, the others without.
      fields.watch = &t - steps == 2 * ((&t - steps) / 2) ? &watched : nullptr;
      // A copy, because a get writes its answer into the items and the same steps run again for
      // the second class.
      std::vector<AttributeItem> items = t.items;
      const uint32_t before = stamp;
      const uint32_t watched_before = watched;
      // The status is left unchecked, since one step sets a code nobody serves and is refused;
      // only the counters matter here.
      host::call_slot(t.set ? object->class_node->set_slot : object->class_node->get_slot, object,
                      t.set ? sel::set : sel::get, static_cast<int32_t>(items.size()),
                      items.data());
      EXPECT_EQ(stamp - before, t.bumps) << name << ": " << t.what;
      // Without a watch the word must stay as it was, even when the stamp itself moves.
      EXPECT_EQ(watched - watched_before, fields.watch ? t.bumps : 0u) << name << ": " << t.what;
    }
    // The watched word is local to this pass of the loop, so the object must not go on pointing at
    // it.
    fields.watch = nullptr;
    if (std::string(name) == "stampedchild") {
      const uint32_t before = stamp;
      ASSERT_EQ(set(object, kel::int_item(extra_attr, 6)), 0);
      EXPECT_EQ(stamp - before, 1u) << "a set of the child's own field";
    }
    EXPECT_EQ(kel::instance_data<StampedFields>(object, parent).count, 4) << name;
  }
}

// A 32-bit integer field is read and written where it lies, in the class's own block (a
// child's lies after its parent's) and in four bytes of it: a narrower field next to it is
// served at its own width, and each get answers the field's value sign-extended.
struct PlainFields {
  int16_t narrow;
  // No attribute serves this field. It is here to catch a write of four bytes at narrow, which
  // would run over it.
  int16_t beside;
  int32_t whole;
  int32_t length;  // a value32
};
struct PlainChildFields {
  int32_t own;
};

// A narrow field beside a whole one and a length; a child with a field of its own.
ClassSpec plain_class() {
  using E = host::AttributeTableEntry;
  return {"TEST",
          "PLAIN",
          "",
          sizeof(PlainFields),
          1,
          {E{.code = 1, .offset = offsetof(PlainFields, narrow), .flags = 0x200, .type = ty::int16},
           E{.code = 2, .offset = offsetof(PlainFields, whole), .flags = 0x200, .type = ty::int32},
           E{.code = 3,
             .offset = offsetof(PlainFields, length),
             .flags = 0x200,
             .type = ty::value32}}};
}
ClassSpec plain_child_class() {
  using E = host::AttributeTableEntry;
  // Offset 0 counts from the child's own block; counted from the parent's it would land on narrow.
  return {"TEST", "PLAINCHILD", "TEST.PLAIN", sizeof(PlainChildFields), 8,
          {E{.code = 4, .offset = 0, .flags = 0x200, .type = ty::int32}}};
}

TEST_F(Objects, IntegerFieldsAreServedWhereTheyLie) {
  const host::ClassLoadRequest* base = define(plain_class());
  const host::ClassLoadRequest* child = define(plain_child_class());
  // If both blocks began at the same place, the cases below could not tell a write to the right
  // block from one to the wrong block.
  ASSERT_GT(child->class_info->instance_offset, base->class_info->instance_offset);
  struct Case {
    const char* what;
    int16_t code;
    int64_t given;
    // The whole block as it must look after the set, so that a write that spills into a neighbour
    // is caught as well.
    PlainFields base;
    int32_t own;
    int64_t got;
  };
  // 70000 does not fit 16 bits: 70000 - 65536 leaves 4464 in narrow, while beside keeps its 11.
  // The child's -70000 fits its 32 bits and comes back whole.
  const Case cases[] = {
      {"a narrow field", 1, 70000, {4464, 11, 12, 13}, 14, 4464},
      {"a whole field", 2, -5, {10, 11, -5, 13}, 14, -5},
      {"a length", 3, 0x7fffffff, {10, 11, 12, 0x7fffffff}, 14, 0x7fffffff},
      {"the child's own field", 4, -70000, {10, 11, 12, 13}, -70000, -70000},
  };
  for (const Case& t : cases) {
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", "plainchild", &object), 0);
    PlainFields& fields = kel::instance_data<PlainFields>(object, base);
    int32_t& own = kel::instance_data<PlainChildFields>(object, child).own;
    // Twice: the first set finds how the code is served, the second is served as found.
    for (int round = 0; round < 2; ++round) {
      // Filled anew in each round, so the second round has to make its own write and cannot pass
      // on what the first one left.
      fields = {10, 11, 12, 13};
      own = 14;
      AttributeItem value = kel::int_item(t.code, 0);
      // Written directly into the 64-bit value, so the item carries the full number whatever the
      // width of the field it is meant for.
      value.value.integer = t.given;
      ASSERT_EQ(set(object, value), 0) << t.what;
      EXPECT_EQ(std::make_tuple(fields.narrow, fields.beside, fields.whole, fields.length, own),
                std::make_tuple(t.base.narrow, t.base.beside, t.base.whole, t.base.length, t.own))
          << t.what << ", round " << round;
      AttributeItem answer = kel::result_item(t.code, ty::int32);
      // Fills all 64 bits with a pattern; a get that wrote only the lower four bytes would leave
      // 0x55555555 above them and fail the comparison.
      answer.value.integer = 0x5555555555555555;
      ASSERT_EQ(get(object, answer), 0) << t.what;
      EXPECT_EQ(answer.value.integer, t.got) << t.what << ", round " << round;
    }
    ASSERT_EQ(destroy(object), 0);
  }
}

// Accepts every set and stores nothing. Registered for the set selector, it takes the place of the
// inherited way of setting fields.
Status own_set(void*, void*, int32_t, int32_t, AttributeItem*) { return 0; }

// The root answers where a set writes a plain integer field and nothing more, so that a module
// may write the field itself; nowhere else.
TEST_F(Objects, APlainFieldsPlaceIsAnsweredWhereASetWritesNothingMore) {
  const host::ClassLoadRequest* base = define(plain_class());
  const host::ClassLoadRequest* child = define(plain_child_class());
  // Adds no data and no attributes: code 2 is still a plain field inherited from PLAIN, but since
  // sets now go to own_set, a direct write to the field would bypass that routine.
  define({"TEST", "OWNSET", "TEST.PLAIN", 0, 1, {}, {}, {{sel::set, &own_set}}});
  const host::ClassLoadRequest* stamped_request = define(stamped_class());
  host::Object* plain = nullptr;
  host::Object* own_set_object = nullptr;
  host::Object* stamped_object = nullptr;
  ASSERT_EQ(create("test", "plainchild", &plain), 0);
  ASSERT_EQ(create("test", "ownset", &own_set_object), 0);
  ASSERT_EQ(create("test", "stamped", &stamped_object), 0);
  // The answer is a distance in bytes from the start of the object, not an address and not the
  // offset within the class's block.
  const auto place = [](host::Object* object, const void* field) {
    return static_cast<int64_t>(static_cast<const uint8_t*>(field) -
                                reinterpret_cast<const uint8_t*>(object));
  };
  PlainFields& fields = kel::instance_data<PlainFields>(plain, base);
  StampedFields& stamped_fields =
      kel::instance_data<StampedFields>(stamped_object, stamped_request);
  struct Case {
    const char* what;
    host::Object* object;
    int16_t code;
    Status status;
    int64_t place;
  };
  // A place is answered only for 32-bit fields whose set has no further effect. Where the status
  // is no_attribute, the -1 is a filler that is not compared.
  const Case cases[] = {
      {"a whole field", plain, 2, 0, place(plain, &fields.whole)},
      {"a length", plain, 3, 0, place(plain, &fields.length)},
      {"the child's own field", plain, 4,
       0, place(plain, &kel::instance_data<PlainChildFields>(plain, child).own)},
      {"a narrow field", plain, 1, host::status::no_attribute, -1},
      {"a code nobody serves", plain, 7777, host::status::no_attribute, -1},
      {"a class that takes the set itself", own_set_object, 2, host::status::no_attribute, -1},
      {"a field whose set moves the stamp", stamped_object, count_attr,
       host::status::no_attribute, -1},
      {"a field declared unstamped", stamped_object, title_attr, 0,
       place(stamped_object, &stamped_fields.place)},
      {"an accessor's code", stamped_object, 10, host::status::no_attribute, -1},
  };
  for (const Case& t : cases) {
    // Begins at -1, which is no field's place, so an answer that was never filled in cannot pass
    // for a right one.
    AttributeItem ask = kel::int_item(t.code, -1);
    EXPECT_EQ(wobmth(t.object, nullptr, host::selector::plain_field_place, 1, &ask), t.status)
        << t.what;
    if (t.status == 0) {
      EXPECT_EQ(ask.value.integer, t.place) << t.what;
    }
  }
  // An accessor the child registers later for its parent's field takes the answer back, and
  // the class's dispatch stamp, which a module keeps the answer by, moves.
  const uintptr_t before = plain->class_node->dispatch_stamp;
  auto code = reinterpret_cast<host::RoutineCode>(&computed);
  host::RoutineRecord* handle = nullptr;
  virv2g(&code, &handle, 1, child->routine_owner, v_global_pidb_anchor);
  // Code 2 is declared by the parent, but the accessor is registered on the child, so it has to
  // take precedence over the inherited field for objects of the child class.
  ASSERT_EQ(xobasse(const_cast<host::ClassLoadRequest*>(child), 2, handle,
                    host::registration::accessor, wobggcb()),
            0);
  // A module that keeps a place compares this stamp to learn that its answer no longer holds; if
  // it stood still, the module would go on writing past the new accessor.
  EXPECT_NE(plain->class_node->dispatch_stamp, before);
  AttributeItem ask = kel::int_item(2, -1);
  EXPECT_EQ(wobmth(plain, nullptr, host::selector::plain_field_place, 1, &ask),
            host::status::no_attribute);
  for (host::Object* object : {plain, own_set_object, stamped_object})
    ASSERT_EQ(destroy(object), 0);
}

TEST_F(Objects, AWriteStampOutsideTheInstanceDataIsRefused) {
  // Both values are an offset plus one. With 8-byte pointers the struct takes 32 bytes: 30 means
  // offset 29, and four bytes from there end at 33, past the data. 3 means offset 2, inside the
  // data but not a multiple of four.
  for (int32_t declared : {int32_t{sizeof(StampedFields) - 2}, int32_t{3}}) {
    for (const bool watch : {false, true}) {
      // Each of the four combinations gets a class name of its own, such as BADWATCH3, so no
      // attempt meets a request left by another.
      const std::string name = (watch ? "BADWATCH" : "BADSTAMP") + std::to_string(declared);
      ClassSpec spec{"TEST", name, "", sizeof(StampedFields)};
      (watch ? spec.write_watch : spec.write_stamp) = declared;
      host::ClassLoadRequest* r = k.objects().make_request(spec.name_space, spec.class_name);
      // The definition is refused as the class is loaded, before any object exists whose memory a
      // wrong stamp could overwrite.
      EXPECT_EQ(load(r, spec), host::status::bad_class_definition) << name;
      EXPECT_EQ(r->class_info, nullptr) << name;
    }
  }
}

TEST_F(Objects, GetOnSomethingThatIsNoObjectIsRefused) {
  define_abc();
  // Carries the node of a real class but was never created by the kernel, so a valid class node
  // alone must not be enough for a get.
  host::Object fake{a->class_info->node, nullptr, nullptr};
  AttributeItem answer = kel::result_item(count_attr, ty::int32);
  EXPECT_EQ(get(&fake, answer), host::status::no_such_object);
}

}  // namespace
