// The host classes as modules meet them: the parents they name, the three host words of
// ZUN.ZUN and ZUN.ODA, each container class, the tree with its iterator, and the string
// manager with the text-reference services.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "host/hostclasses.h"
#include "host/output.h"
#include "host/services.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace c = host::collection;
namespace t = host::tree;
namespace ti = host::tree_iterator;
namespace sm = host::string_manager;
namespace ty = host::type;

// Each test builds a kernel of its own, so classes, objects and armed allocation failures do not
// carry over from one test to the next. The helpers reach objects in two ways: make and send go
// through wobmth, while get and destroy call the class node's slots directly. An answer from send
// is read out of last; get answers in the caller's own item.
class HostClasses : public ::testing::Test {
 protected:
  HostClasses() {
    k.log().set_stream(nullptr);
    // The anchor is one global for the whole process while the kernel is new for each test, so it
    // is pointed at this kernel before any helper asks for the factory.
    v_global_gcb_anchor = k.gcb();
  }

  // Builds the create request with the result item third, then appends the caller's items behind
  // it. That order matters: the new object is read back from index 2, so nothing may be put ahead
  // of the first three items. A refused create is reported with the class name but does not stop
  // the test, so a caller that goes on to use the object should check it first.
  Object* make(std::string_view name_space, std::string_view class_name,
               std::vector<AttributeItem> items = {}) {
    kel::ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                       kel::string_item(host::attr::class_name, class_name),
                       kel::result_item(host::attr::created_object, ty::object)};
    for (const auto& item : items) list.add(item);
    EXPECT_EQ(wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data()),
              0)
        << class_name;
    return static_cast<Object*>(kel::item_object(list[2]));
  }

  // The list is taken by value and copied into last, and the method works on that copy. A test's
  // table of cases therefore stays unchanged, and the answers can be read from last until the next
  // send replaces them.
  Status send(Object* object, int32_t selector, kel::ItemList list = {}) {
    last = list;
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }
  Status get(Object* object, AttributeItem& item) {
    return host::call_slot(object->class_node->get_slot, object, host::selector::get, 1, &item);
  }
  // Asks for one attribute through the get slot and returns it as a number. A refused get is
  // reported with the attribute's code, and the test carries on with whatever the item then holds.
  int64_t read(Object* object, int16_t code, int16_t type = ty::int32) {
    AttributeItem item = kel::result_item(code, type);
    EXPECT_EQ(get(object, item), 0) << code;
    return item.value.integer;
  }
  void* read_object(Object* object, int16_t code) {
    AttributeItem item = kel::result_item(code, ty::object);
    EXPECT_EQ(get(object, item), 0) << code;
    return item.value.address;
  }
  // Calls the delete slot with no items. Afterwards the pointer is good only as an address to
  // compare or to hand to is_object.
  Status destroy(Object* object) {
    return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                           nullptr);
  }

  kernel::Kernel k;
  kel::ItemList last;  // the list of the last send, with its answers
};

// ---- the classes the modules name

TEST_F(HostClasses, TheParentsModulesNameAreDefinedWithTheirParents) {
  // An empty parent stands for the kernel's root class, which has no dotted name that find could
  // look up. BASE.OBJECT is the one entry that sits directly below it.
  const std::pair<const char*, const char*> classes[] = {
      {"BASE.OBJECT", ""},
      {"ZUN.ZUN", "BASE.OBJECT"},
      {"ZUN.ODA", "BASE.OBJECT"},
      {"ZUN.TABLE_VIEW", "BASE.OBJECT"},
      {"ZUN.TREE_VIEW", "BASE.OBJECT"},
      {"ZUN.BY_VIEW", "BASE.OBJECT"},
      {"ZUN.BATCH_VIEW", "BASE.OBJECT"},
      {"ZUN.GRSEG_VIEW", "BASE.OBJECT"},
      {"REPORT.CELL_VIEW", "BASE.OBJECT"},
      {"MARKUP.PRINT_VIEW", "BASE.OBJECT"},
      {"MARKUP.REP_VIEW", "BASE.OBJECT"},
      {"MARKUP.FREQ_VIEW", "BASE.OBJECT"},
      {"COLLECTION.LIST", "BASE.OBJECT"},
      {"COLLECTION.ASSOCIATIVEARRAY", "BASE.OBJECT"},
      {"COLLECTION.STACK", "BASE.OBJECT"},
      {"COLLECTION.TREE", "BASE.OBJECT"},
      {"COLLECTION.TREEITERATOR", "BASE.OBJECT"},
      {"ZUN.STRING_MANAGER", "BASE.OBJECT"},
  };
  // Splits a full name at its first dot, so "ZUN.TABLE_VIEW" becomes "ZUN" and "TABLE_VIEW". Each
  // name in the table needs that dot: without one, npos + 1 wraps to 0 and both halves would be
  // the whole name.
  auto find = [&](std::string_view full) {
    const size_t dot = full.find('.');
    return k.objects().find_class(full.substr(0, dot), full.substr(dot + 1));
  };
  for (const auto& [name, parent] : classes) {
    host::ClassNode* node = find(name);
    ASSERT_NE(node, nullptr) << name;
    if (*parent) {
      EXPECT_EQ(node->parent, find(parent)) << name;
    } else {
      EXPECT_EQ(node->parent, k.objects().root_class()) << name;
    }
  }
  // A module class naming a placeholder parent loads without asking any module.
  kel::ClassDefinition child{.name_space = "XML", .class_name = "PRINT_VIEW",
                             .parent = "MARKUP.PRINT_VIEW"};
  // The request spells the class in lower case and the definition in upper case; the load has to
  // succeed all the same.
  host::ClassLoadRequest* request = k.objects().make_request("xml", "print_view");
  EXPECT_EQ(kel::load_class(request, child), 0);
  EXPECT_EQ(request->parent_class, find("MARKUP.PRINT_VIEW"));
}

// ---- the three host words

struct ElementFields {
  // The words have to come first, because they are filled in at the start of the instance block. A
  // field placed ahead of them would be overwritten and the checks below would read the wrong
  // offsets.
  host::HostWords host;
  // Expected to stay zero, which shows that the fill ends with the three words and does not run on
  // into the class's own data.
  int32_t own;
};

// Begins with the parent's whole layout, since a class that shares its parent's block must keep
// the parent's fields at the same offsets and add its own after them.
struct GrandchildFields {
  ElementFields element;
  int32_t more;
};

// Loads a class of the given size and flags and returns its request, which the tests then hand to
// instance_data to pick out that class's block in an object. The default flags of 1 share the
// parent's block; 8 asks for a separate one.
host::ClassLoadRequest* define(kernel::Kernel& k, std::string_view ns, std::string_view name,
                               const char* parent, int32_t size, int32_t flags = 1) {
  host::ClassLoadRequest* request = k.objects().make_request(ns, name);
  kel::ClassDefinition d{.name_space = ns, .class_name = name, .parent = parent};
  d.instance_size = size;
  d.class_flags = flags;
  EXPECT_EQ(kel::load_class(request, d), 0) << name;
  return request;
}

TEST_F(HostClasses, ZunZunAndZunOdaFillTheThreeHostWordsOfTheClassBelowThem) {
  // A mark set before any object exists. Reading '^' back through an object's word shows that the
  // word leads to this kernel's live context.
  k.host_classes().output_context().escape_character = '^';
  struct Case {
    const char* parent;
    const char* name;
  };
  for (const Case& cs : {Case{"ZUN.ZUN", "ELEMENT"}, Case{"ZUN.ODA", "ODA"}}) {
    SCOPED_TRACE(cs.parent);
    host::ClassLoadRequest* element = define(k, "TEST", cs.name, cs.parent, sizeof(ElementFields));
    // A class below it without flag 8 shares the base: the words stay at its start.
    const std::string grandchild = std::string(cs.name) + "_CHILD";
    host::ClassLoadRequest* below = define(k, "TEST", grandchild, (std::string("TEST.") + cs.name).c_str(),
                                           sizeof(GrandchildFields));
    // One with flag 8 has a block of its own, which the words stay out of.
    const std::string own_block = std::string(cs.name) + "_OWN";
    host::ClassLoadRequest* apart = define(k, "TEST", own_block, (std::string("TEST.") + cs.name).c_str(),
                                           sizeof(ElementFields), 8);
    for (host::ClassLoadRequest* r : {element, below, apart}) {
      Object* object = make("test", std::string_view(r->class_name, r->class_name_length));
      // The separate block must come up zeroed, while the checks after this still find the words
      // in the block of the class above it.
      if (r == apart) {
        const auto& own = kel::instance_data<ElementFields>(object, apart);
        EXPECT_EQ(own.host.output_context, nullptr);
        EXPECT_EQ(own.host.word_0, nullptr);
      }
      // Read through element's request for all three objects, also those of the two classes below
      // it, because the words live in the block of the class directly under the host parent.
      const auto& fields = kel::instance_data<ElementFields>(object, element);
      EXPECT_EQ(fields.host.output_context, &k.host_classes().output_context());
      EXPECT_EQ(fields.host.output_context->escape_character, '^');
      EXPECT_EQ(fields.host.word_0, &k.host_classes().trace_switch());
      EXPECT_EQ(fields.host.word_1, &k.host_classes().agent_options());
      EXPECT_EQ(fields.own, 0);
      EXPECT_EQ(destroy(object), 0);
    }
  }
}

TEST_F(HostClasses, AClassTooSmallForTheHostWordsGetsNone) {
  // Four bytes cannot hold even one pointer, so filling any word would write past the block. The
  // fill has to be skipped altogether, and the integer read back as 0 shows that no part of a word
  // was stored.
  host::ClassLoadRequest* tiny = define(k, "TEST", "TINY", "ZUN.ZUN", sizeof(int32_t));
  Object* object = make("test", "tiny");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(kel::instance_data<int32_t>(object, tiny), 0);
  // Creating ZUN.ZUN itself leaves nothing to fill.
  EXPECT_NE(make("zun", "zun"), nullptr);
}

// ---- List

TEST_F(HostClasses, ListKeepsItemsByPositionFromOne) {
  Object* list = make("collection", "List");
  // The elements are addresses of locals. The list needs them only as distinct values to give
  // back, so what they point at does not matter here.
  int a = 0, b = 0, cc = 0, d = 0;
  // The list grows as a; a cc; a b cc; a b cc d. Position 2 puts b ahead of cc and moves cc to 3,
  // and position -1 adds at the end, as leaving the position out does.
  ASSERT_EQ(send(list, c::add_item, {kel::object_item(0, &a)}), 0);
  ASSERT_EQ(send(list, c::add_item, {kel::object_item(0, &cc)}), 0);
  ASSERT_EQ(send(list, c::add_item, {kel::object_item(0, &b), kel::int_item(c::position, 2)}), 0);
  ASSERT_EQ(send(list, c::add_item, {kel::pointer_item(0, &d), kel::int_item(c::position, -1)}), 0);
  EXPECT_EQ(read(list, c::item_count), 4);

  struct Case {
    kel::ItemList items;
    int answer_index;  // where the answer comes back
    void* expected;
    Status status;
  };
  // With a b cc d in the list, -1 reads the last element, d. Positions run from 1 to 4, so both 0
  // and 5 are not present and answer null. The position is accepted with code 0 as well as under
  // its own code.
  const Case cases[] = {
      {{kel::int_item(0, 1), kel::result_item(0, ty::object)}, 1, &a, 0},
      {{kel::int_item(0, 2), kel::result_item(0, ty::object)}, 1, &b, 0},
      {{kel::int_item(0, -1), kel::result_item(0, ty::host_pointer)}, 1, &d, 0},
      {{kel::int_item(c::position, 3), kel::result_item(c::element, ty::object)}, 1, &cc, 0},
      {{kel::int_item(0, 5), kel::result_item(0, ty::object)}, 1, nullptr, host::status::not_present},
      {{kel::int_item(0, 0), kel::result_item(0, ty::object)}, 1, nullptr, host::status::not_present},
  };
  for (const Case& cs : cases) {
    EXPECT_EQ(send(list, c::get_item, cs.items), cs.status);
    EXPECT_EQ(last[cs.answer_index].value.address, cs.expected);
  }

  // Removing the first element closes the gap, leaving b cc d, so position 1 now answers b.
  ASSERT_EQ(send(list, c::remove_item_at, {kel::int_item(c::position, 1)}), 0);
  ASSERT_EQ(send(list, c::get_item, {kel::int_item(0, 1), kel::result_item(0, ty::object)}), 0);
  EXPECT_EQ(last[1].value.address, &b);
  EXPECT_EQ(send(list, c::remove_item_at, {kel::int_item(c::position, 9)}), host::status::not_present);
  // Adding at 7 to a list of three would leave a hole and is a bad request, whereas removing at a
  // position that does not exist is answered as not present.
  EXPECT_EQ(send(list, c::add_item, {kel::object_item(0, &a), kel::int_item(c::position, 7)}),
            host::status::bad_request);
  EXPECT_EQ(send(list, c::add_item, {}), host::status::bad_request);
  ASSERT_EQ(send(list, c::remove_all_items), 0);
  EXPECT_EQ(read(list, c::item_count), 0);
  EXPECT_EQ(destroy(list), 0);
}

// Filled by visit, which as a plain function pointer has no other place to keep its results. It
// outlives each walk and each test, so it must be cleared before a walk whose visits are checked.
std::vector<void*> visited;
// Records the element first and fails on null afterwards, so a test can make a walk meet a failure
// simply by adding a null element and still see that the element was visited.
Status visit(void* element) {
  visited.push_back(element);
  return element == nullptr ? host::status::quiet_failure : host::status::ok;
}

TEST_F(HostClasses, ForEachItemDeletesEachElementOrCallsTheRoutine) {
  host::PoolObject* pool = nullptr;
  ASSERT_EQ(wmrpc(&pool, 0, 0, 0, k.gcb()->task_pool), 0);
  // The list is made in a pool of the test's own, so the count of live blocks at the end shows
  // whether destroying it gave everything back.
  Object* list = make("collection", "list", {kel::pointer_item(host::attr::owner_pool, pool)});
  Object* first = make("collection", "Stack");
  Object* second = make("collection", "AssociativeArray");
  int not_an_object = 0;
  // The address that is no object stands between two real ones, so the second object is deleted
  // only if the walk passes over the stranger and goes on.
  for (void* element : {static_cast<void*>(first), static_cast<void*>(&not_an_object),
                        static_cast<void*>(second)}) {
    ASSERT_EQ(send(list, c::add_item, {kel::object_item(0, element)}), 0);
  }

  visited.clear();
  AttributeItem routine{};
  routine.code = c::each_routine;
  routine.type = c::routine_type;
  routine.value.address = reinterpret_cast<void*>(&visit);
  ASSERT_EQ(send(list, c::for_each_item, {routine}), 0);
  EXPECT_EQ(visited, (std::vector<void*>{first, &not_an_object, second}));

  // Selector 4 deletes the objects; what is no object is passed over.
  ASSERT_EQ(send(list, c::for_each_item, {kel::int_item(c::each_selector, 4)}), 0);
  EXPECT_FALSE(k.objects().is_object(first));
  EXPECT_FALSE(k.objects().is_object(second));

  // A failing routine is answered once every element has been visited.
  ASSERT_EQ(send(list, c::remove_all_items), 0);
  // The null goes in first on purpose: a walk that stopped at the failure would record one visit
  // instead of two.
  ASSERT_EQ(send(list, c::add_item, {kel::object_item(0, nullptr)}), 0);
  ASSERT_EQ(send(list, c::add_item, {kel::object_item(0, &not_an_object)}), 0);
  visited.clear();
  EXPECT_EQ(send(list, c::for_each_item, {routine}), host::status::quiet_failure);
  EXPECT_EQ(visited.size(), 2u);
  // With neither a selector nor a routine there is nothing to do to the elements, and the request
  // is refused.
  EXPECT_EQ(send(list, c::for_each_item), host::status::bad_request);
  EXPECT_EQ(destroy(list), 0);
  EXPECT_EQ(k.memory().live_blocks(pool), 0u);
}

// ---- AssociativeArray

TEST_F(HostClasses, AssociativeArrayFindsValuesByTextNumberOrAddressKey) {
  Object* map = make("collection", "AssociativeArray");
  char key[] = {'a', '\0', 'b', 'c'};  // a binary key, as a font key is
  int v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0;
  // Key and value both carry code 0 and are told apart by their order, key first. The length of 4
  // is given because the key holds a zero byte; read as a C string it would end after 'a'.
  ASSERT_EQ(send(map, c::add_item, {kel::string_item(0, key, 4), kel::object_item(0, &v1)}), 0);
  ASSERT_EQ(send(map, c::add_item, {kel::string_item(0, "", 0), kel::object_item(0, &v2)}), 0);
  ASSERT_EQ(send(map, c::add_item, {kel::short_item(0, 7), kel::object_item(0, &v3)}), 0);
  // The address of v1 is a key here and a value in the first entry; the two uses do not disturb
  // each other.
  ASSERT_EQ(send(map, c::add_item, {kel::object_item(0, &v1), kel::object_item(0, &v4)}), 0);
  // The key is the map's own copy.
  key[3] = 'X';
  EXPECT_EQ(read(map, c::item_count), 4);

  struct Case {
    AttributeItem key;
    void* expected;
    Status status;
  };
  const char same_key[] = {'a', '\0', 'b', 'c'};
  // same_key is a different array with the same bytes, so a hit shows that texts are compared by
  // content. Its first 3 bytes alone find nothing, because the length is part of the key. An
  // address key matches on the address itself.
  const Case cases[] = {
      {kel::string_item(0, same_key, 4), &v1, 0},
      {kel::string_item(0, same_key, 3), nullptr, host::status::not_present},
      {kel::string_item(0, "", 0), &v2, 0},
      {kel::int_item(0, 7), &v3, 0},          // a 16-bit and a 32-bit number are one key
      {kel::value_item(0, 7), &v3, 0},
      {kel::string_item(0, "\x07", 1), nullptr, host::status::not_present},  // a text is no number
      {kel::object_item(0, &v1), &v4, 0},
      {kel::object_item(0, &v2), nullptr, host::status::not_present},
  };
  for (const Case& cs : cases) {
    EXPECT_EQ(send(map, c::get_item, {cs.key, kel::result_item(0, ty::object)}), cs.status);
    EXPECT_EQ(last[1].value.address, cs.expected);
  }

  // A key added again takes the new value in its old place.
  ASSERT_EQ(send(map, c::add_item, {kel::int_item(0, 7), kel::object_item(0, &v5)}), 0);
  EXPECT_EQ(read(map, c::item_count), 4);
  visited.clear();
  AttributeItem routine{};
  routine.code = c::each_routine;
  routine.type = c::routine_type;
  routine.value.address = reinterpret_cast<void*>(&visit);
  ASSERT_EQ(send(map, c::for_each_item, {routine}), 0);
  // The walk follows the order in which keys were first added. The entry for 7 is still third, now
  // with v5 where v3 was, and v4 stays last.
  EXPECT_EQ(visited, (std::vector<void*>{&v1, &v2, &v5, &v4}));

  ASSERT_EQ(send(map, c::remove_key, {kel::short_item(0, 7)}), 0);
  EXPECT_EQ(send(map, c::remove_key, {kel::short_item(0, 7)}), host::status::not_present);
  EXPECT_EQ(send(map, c::get_item, {kel::short_item(0, 7), kel::result_item(0, ty::object)}),
            host::status::not_present);
  EXPECT_EQ(read(map, c::item_count), 3);
  ASSERT_EQ(send(map, c::remove_all_items), 0);
  EXPECT_EQ(send(map, c::get_item, {kel::string_item(0, same_key, 4), kel::result_item(0, ty::object)}),
            host::status::not_present);
  // The request has a key but no item to take the answer, so it is refused as malformed rather
  // than answered as not present.
  EXPECT_EQ(send(map, c::get_item, {kel::string_item(0, "x", 1)}), host::status::bad_request);
  EXPECT_EQ(destroy(map), 0);
}

// ---- Stack

TEST_F(HostClasses, StackPopsLastInFirstOut) {
  Object* stack = make("Collection", "Stack");
  for (int32_t reference : {0x10001, 0x20001, 0x30002}) {
    ASSERT_EQ(send(stack, c::push, {kel::value_item(0, reference)}), 0);
  }
  EXPECT_EQ(read(stack, c::item_count), 3);
  for (int32_t expected : {0x30002, 0x20001, 0x10001}) {
    ASSERT_EQ(send(stack, c::pop, {kel::result_item(0, ty::value32)}), 0);
    EXPECT_EQ(kel::item_int(last[0]), expected);
  }
  EXPECT_EQ(read(stack, c::item_count), 0);
  // The item starts at 99 so that the check after the pop can tell a cleared answer from one left
  // untouched: popping an empty stack must fail and also set the value to 0.
  AttributeItem stale = kel::value_item(0, 99);
  EXPECT_EQ(send(stack, c::pop, {stale}), host::status::not_present);
  EXPECT_EQ(kel::item_int(last[0]), 0);
  EXPECT_EQ(send(stack, c::push), host::status::bad_request);
  EXPECT_EQ(destroy(stack), 0);
}

// ---- the tree

class Trees : public HostClasses {
 protected:
  // The record is a small number carried as an address. It is a label for comparing nodes and is
  // not to be dereferenced.
  Object* node(intptr_t record) {
    return make("collection", "tree", {kel::address_item(t::record, reinterpret_cast<void*>(record))});
  }
  // The default place of -1 adds the child last. A failed ASSERT leaves only this helper, so the
  // calling test would carry on with an incomplete tree.
  void insert(Object* parent, Object* child, int32_t place = -1) {
    ASSERT_EQ(send(parent, t::insert_child, {kel::object_item(0, child), kel::int_item(0, place)}), 0);
  }
  intptr_t record_of(void* object) {
    return reinterpret_cast<intptr_t>(read_object(static_cast<Object*>(object), t::record));
  }
  // The records of the children, in order.
  std::vector<intptr_t> children(Object* parent) {
    std::vector<intptr_t> out;
    // Follows first_child and then next_sibling until null. Inside the loop the variable c hides
    // the namespace alias of the same name.
    for (void* c = read_object(parent, t::first_child); c;
         c = read_object(static_cast<Object*>(c), t::next_sibling)) {
      out.push_back(record_of(c));
    }
    return out;
  }
  // The records a walk visits.
  std::vector<intptr_t> walk(Object* iterator, Object* root, int32_t order) {
    // Starts the iterator anew at the given root, so one iterator can serve several walks. The end
    // is tested before each read of the current node, since there is no current node once the walk
    // has ended. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(send(iterator, ti::start, {kel::object_item(0, root), kel::int_item(ti::order, order)}), 0);
    std::vector<intptr_t> out;
    while (!read(iterator, ti::ended)) {
      out.push_back(record_of(read_object(iterator, ti::current)));
      EXPECT_EQ(send(iterator, ti::next), 0);
    }
    return out;
  }
};

// 1 ( 2 ( 4 5 ) 3 ( 6 ( 7 ) ) )
struct Sample {
  // Slot 0 is left empty so that a node's index equals its record.
  Object* n[8] = {};
};

TEST_F(Trees, NodesAnswerTheirPlaceInTheTree) {
  Sample s;
  for (int i = 1; i <= 7; ++i) s.n[i] = node(i);
  insert(s.n[1], s.n[3]);
  // Node 3 is already in place, so inserting 2 at place 1 pushes it to second. Node 4 goes ahead
  // of 5 in the same way.
  insert(s.n[1], s.n[2], 1);
  insert(s.n[2], s.n[5]);
  insert(s.n[2], s.n[4], 1);
  insert(s.n[3], s.n[6]);
  insert(s.n[6], s.n[7]);
  EXPECT_EQ(children(s.n[1]), (std::vector<intptr_t>{2, 3}));
  EXPECT_EQ(children(s.n[2]), (std::vector<intptr_t>{4, 5}));
  EXPECT_EQ(read(s.n[1], t::level), 0);
  // Levels count from 0 at the root: 7 lies under 6, 3 and 1, which makes 3.
  EXPECT_EQ(read(s.n[7], t::level), 3);
  EXPECT_EQ(read(s.n[2], t::child_count), 2);
  EXPECT_EQ(read(s.n[5], t::child_count), 0);
  EXPECT_EQ(read_object(s.n[4], t::parent), s.n[2]);
  EXPECT_EQ(read_object(s.n[1], t::parent), nullptr);
  EXPECT_EQ(record_of(s.n[6]), 6);

  // A node cannot become a child of its own subtree.
  EXPECT_EQ(send(s.n[6], t::insert_child, {kel::object_item(0, s.n[3])}), host::status::bad_request);
  EXPECT_EQ(send(s.n[6], t::insert_child, {kel::object_item(0, s.n[6])}), host::status::bad_request);
  int stranger = 0;
  EXPECT_EQ(send(s.n[6], t::insert_child, {kel::object_item(0, &stranger)}), host::status::bad_request);

  Object* walker = make("Collection", "TreeIterator");
  // Depth first finishes 2 with its children 4 and 5 before it turns to 3; level order takes 2 and
  // 3 before any of their children. A walk started at 3 stays within that subtree and does not
  // climb to 1.
  EXPECT_EQ(walk(walker, s.n[1], ti::depth_first), (std::vector<intptr_t>{1, 2, 4, 5, 3, 6, 7}));
  EXPECT_EQ(walk(walker, s.n[1], ti::level_order), (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(walk(walker, s.n[3], ti::level_order), (std::vector<intptr_t>{3, 6, 7}));
  EXPECT_EQ(send(walker, ti::start, {kel::object_item(0, s.n[1]), kel::int_item(ti::order, 3)}),
            host::status::bad_request);
  EXPECT_EQ(destroy(walker), 0);
}

TEST_F(Trees, ChildrenMoveDetachAndGoWithTheirSubtree) {
  Sample s;
  for (int i = 1; i <= 7; ++i) s.n[i] = node(i);
  for (int i : {2, 3, 4}) insert(s.n[1], s.n[i]);
  for (int i : {5, 6, 7}) insert(s.n[2], s.n[i]);
  // Two children of 2, from its second, go under 1 after 2: 1 ( 2 ( 5 ) 6 7 3 4 ).
  ASSERT_EQ(send(s.n[2], t::move_children, {kel::int_item(0, 2), kel::int_item(0, 2),
                                            kel::object_item(0, s.n[1]), kel::int_item(0, 2)}),
            0);
  EXPECT_EQ(children(s.n[1]), (std::vector<intptr_t>{2, 6, 7, 3, 4}));
  EXPECT_EQ(children(s.n[2]), (std::vector<intptr_t>{5}));
  EXPECT_EQ(send(s.n[1], t::move_children, {kel::int_item(0, 1), kel::int_item(0, 1),
                                            kel::object_item(0, s.n[5]), kel::int_item(0, 1)}),
            host::status::bad_request);  // 2 would go under its own child

  // The third of 2 6 7 3 4 is 7. Detaching hands the node back in the first item and leaves it
  // alive without a parent, so it is still there when the tree is deleted below.
  ASSERT_EQ(send(s.n[1], t::detach_child, {kel::result_item(0, ty::object), kel::int_item(0, 3)}), 0);
  EXPECT_EQ(last[0].value.address, s.n[7]);
  EXPECT_EQ(read_object(s.n[7], t::parent), nullptr);
  EXPECT_EQ(children(s.n[1]), (std::vector<intptr_t>{2, 6, 3, 4}));
  EXPECT_EQ(send(s.n[1], t::detach_child, {kel::result_item(0, ty::object), kel::int_item(0, 9)}),
            host::status::not_present);

  // Unlike detaching, removing deletes the node together with its subtree: 5 goes with 2.
  ASSERT_EQ(send(s.n[1], t::remove_child, {kel::int_item(0, 1), kel::address_item(0, nullptr)}), 0);
  EXPECT_FALSE(k.objects().is_object(s.n[2]));
  EXPECT_FALSE(k.objects().is_object(s.n[5]));
  EXPECT_EQ(children(s.n[1]), (std::vector<intptr_t>{6, 3, 4}));

  AttributeItem subtree = kel::int_item(t::delete_subtree, 1);
  // The slot is called directly because destroy passes no items, and this deletion needs the one
  // that asks for the whole subtree.
  ASSERT_EQ(host::call_slot(s.n[1]->class_node->delete_slot, s.n[1], host::selector::delete_object, 1,
                            &subtree),
            0);
  for (int i : {1, 3, 4, 6}) EXPECT_FALSE(k.objects().is_object(s.n[i])) << i;
  EXPECT_TRUE(k.objects().is_object(s.n[7]));
}

TEST_F(Trees, AWalkGoesOnFromAChangedTreeAfterAReset) {
  // The column rows' case: a blank heading's children take its place under its parent.
  Sample s;
  for (int i = 1; i <= 5; ++i) s.n[i] = node(i);
  insert(s.n[1], s.n[2]);
  insert(s.n[1], s.n[5]);
  insert(s.n[2], s.n[3]);
  insert(s.n[2], s.n[4]);
  Object* walker = make("Collection", "TreeIterator");
  ASSERT_EQ(send(walker, ti::start, {kel::object_item(0, s.n[1]), kel::int_item(ti::order, 2)}), 0);
  ASSERT_EQ(send(walker, ti::next), 0);
  ASSERT_EQ(read_object(walker, ti::current), s.n[2]);
  // The tree goes from 1 ( 2 ( 3 4 ) 5 ) to 1 ( 2 3 4 5 ), and the removal then leaves 1 ( 3 4 5
  // ). The children must move first, because removing 2 would delete whatever is still under it.
  ASSERT_EQ(send(s.n[2], t::move_children, {kel::int_item(0, 1), kel::int_item(0, 2),
                                            kel::object_item(0, s.n[1]), kel::int_item(0, 2)}),
            0);
  ASSERT_EQ(send(s.n[1], t::remove_child, {kel::int_item(0, 1), kel::address_item(0, nullptr)}), 0);
  // The current node is gone: moving on ends the walk instead of reading it.
  ASSERT_EQ(send(walker, ti::next), 0);
  EXPECT_EQ(read(walker, ti::ended), 1);
  EXPECT_EQ(read_object(walker, ti::current), nullptr);
  // A reset goes back to the root given at the start, so the walk sees the changed tree from its
  // beginning.
  ASSERT_EQ(send(walker, ti::reset), 0);
  std::vector<intptr_t> seen;
  while (!read(walker, ti::ended)) {
    seen.push_back(record_of(read_object(walker, ti::current)));
    ASSERT_EQ(send(walker, ti::next), 0);
  }
  EXPECT_EQ(seen, (std::vector<intptr_t>{1, 3, 4, 5}));
}

// A node class below the tree, as the report node is: it records each node_update.
std::vector<std::pair<Object*, int32_t>> updates;
// Notes which node was updated and how many items came with the call; the items themselves are not
// kept.
Status record_update(void* object, void*, int32_t, int32_t count, AttributeItem*) {
  updates.emplace_back(static_cast<Object*>(object), count);
  return host::status::ok;
}

TEST_F(Trees, AnUpdateReachesTheNodeAndItsLiveDependents) {
  constexpr kel::MethodRegistration methods[] = {{t::node_update, &record_update}};
  kel::ClassDefinition d{.name_space = "MARKUP", .class_name = "REPORT_NODE",
                         .parent = "COLLECTION.TREE", .class_flags = 8, .instance_size = 1,
                         .methods = methods};
  ASSERT_EQ(kel::load_class(k.objects().make_request("markup", "report_node"), d), 0);
  Object* a = make("markup", "report_node");
  Object* b = make("markup", "report_node");
  Object* c = make("markup", "report_node");
  // The dependents form a to b, b to c and a to c, so c can be reached from a by two ways.
  ASSERT_EQ(send(a, t::add_dependent, {kel::object_item(0, b), kel::int_item(t::depth, 100)}), 0);
  ASSERT_EQ(send(b, t::add_dependent, {kel::object_item(0, c), kel::int_item(t::depth, 100)}), 0);
  ASSERT_EQ(send(a, t::add_dependent, {kel::object_item(0, c), kel::int_item(t::depth, 100)}), 0);

  AttributeItem three[3] = {kel::object_item(0, nullptr), kel::object_item(0, nullptr),
                            kel::address_item(0, nullptr)};
  updates.clear();
  ASSERT_EQ(send(a, t::update, {kel::int_item(t::depth, 100), kel::list_item(t::update_items, three, 3)}), 0);
  // The node itself comes first, then its dependents with the latest added ahead: c, then b, then
  // c again through b. A node reached twice is updated twice. The 3 beside each is the length of
  // the list sent as update_items.
  EXPECT_EQ(updates, (std::vector<std::pair<Object*, int32_t>>{{a, 3}, {c, 3}, {b, 3}, {c, 3}}));
  updates.clear();
  ASSERT_EQ(send(a, t::update, {kel::int_item(t::depth, 1), kel::list_item(t::update_items, three, 3)}), 0);
  // A depth of 1 covers the node alone and reaches none of its dependents.
  EXPECT_EQ(updates, (std::vector<std::pair<Object*, int32_t>>{{a, 3}}));

  // A dependent that goes is passed over; a node that goes leaves the chains it joined.
  ASSERT_EQ(destroy(c), 0);
  updates.clear();
  ASSERT_EQ(send(a, t::update, {kel::int_item(t::depth, 100), kel::list_item(t::update_items, three, 3)}), 0);
  EXPECT_EQ(updates, (std::vector<std::pair<Object*, int32_t>>{{a, 3}, {b, 3}}));
  ASSERT_EQ(destroy(a), 0);
  // Both links that touched b are gone by now: its own to c, and the one by which a named it as a
  // dependent.
  EXPECT_EQ(b->links, nullptr);
  EXPECT_EQ(destroy(b), 0);
  Object* lone = make("collection", "tree");
  EXPECT_EQ(send(lone, t::add_dependent, {kel::object_item(0, nullptr)}), host::status::bad_request);
  EXPECT_EQ(send(lone, t::add_dependent, {kel::object_item(0, lone)}), host::status::bad_request);
}

// ---- the string manager and text references

TEST_F(HostClasses, EqualTextsGiveTheSameReferenceEverywhere) {
  Object* manager = make("zun", "string_manager", {kel::value_item(sm::block_size, 8192)});
  Object* other = make("zun", "string_manager");
  // Four ways to name a text: the length of 6 cuts "Header and more" down to "Header", -1 takes
  // the text up to its terminator, and a null manager still gives the shared reference. The last
  // differs only in the case of its first letter and so is another text.
  void* a = zunstxt(manager, "Header", 6);
  void* b = zunstxt(other, "Header and more", 6);
  void* c = zunstxt(nullptr, "Header", -1);
  void* d = zunstxt(manager, "header", 6);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_NE(a, d);

  struct Case {
    void* reference;
    const char* text;
    Status status;
  };
  int stranger = 0;
  for (const Case& cs : {Case{a, "Header", 0}, Case{d, "header", 0}, Case{nullptr, "", 0},
                         Case{&stranger, "", host::status::bad_request}}) {
    // The starting values could not build a string, since -1 becomes a huge size. The checks
    // therefore need the service to set both text and length even when it refuses the reference,
    // giving an empty text.
    const char* text = nullptr;
    int32_t length = -1;
    EXPECT_EQ(zunsraw(manager, cs.reference, &text, &length), cs.status);
    EXPECT_EQ(std::string(text, length), cs.text);
    EXPECT_EQ(zungstr(nullptr, cs.reference, &text, &length), cs.status);
    EXPECT_EQ(std::string(text, length), cs.text);
  }

  // Numbers are the manager's: the distinct texts made through it, from 1.
  EXPECT_EQ(zunstxt(manager, "Header", 6), a);
  EXPECT_EQ(zunrstr(manager, 1), a);
  EXPECT_EQ(zunrstr(manager, 2), d);
  EXPECT_EQ(zunrstr(manager, 3), nullptr);
  EXPECT_EQ(zunrstr(manager, 0), nullptr);
  EXPECT_EQ(zunrstr(other, 1), a);
  EXPECT_EQ(zunrstr(&stranger, 1), nullptr);
}

// A manager that cannot number a text (its list cannot grow) answers no reference, so that
// no caller goes on with a text the manager does not hold; a text it already holds needs no
// room and still answers.
TEST_F(HostClasses, AManagerThatCannotNumberATextAnswersNull) {
  Object* manager = make("zun", "string_manager");
  // Makes the next allocation fail. The failed text must leave no number behind, and once the
  // failure is spent the same text can be added as number 1.
  k.memory().fail_nth(1);
  EXPECT_EQ(zunstxt(manager, "Header", 6), nullptr);
  EXPECT_EQ(zunrstr(manager, 1), nullptr);
  void* header = zunstxt(manager, "Header", 6);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(zunrstr(manager, 1), header);
  // With "Header" as number 1, the texts "2" to "8" bring the manager to eight, so the ninth is
  // the one that needs more room.
  for (int i = 2; i <= 8; ++i) ASSERT_NE(zunstxt(manager, std::to_string(i).c_str(), -1), nullptr);
  // The failure stays armed through the repeated "Header", which allocates nothing, and strikes
  // when "ninth" is added.
  k.memory().fail_nth(1);
  EXPECT_EQ(zunstxt(manager, "Header", 6), header);  // held already: no room needed
  EXPECT_EQ(zunstxt(manager, "ninth", 5), nullptr);
  EXPECT_EQ(zunrstr(manager, 9), nullptr);
  EXPECT_NE(zunstxt(nullptr, "ninth", 5), nullptr) << "no manager, nothing to number";
  k.memory().clear_failures();
}

TEST_F(HostClasses, PooledTextsAndMemoryComeFromTheOwnersPool) {
  Object* manager = make("zun", "string_manager");
  const char* text = nullptr;
  int32_t length = 0;
  // The format is cut after 6 characters, which drops the '|'. The star limits the text to 3
  // characters, giving "IDX" from "IDXYZ"; in printf the same star would be a minimum width and
  // let the whole text through.
  ASSERT_EQ(zunsfmt(manager, "%*s%ld|", 6, &text, &length, 3, "IDXYZ", 12L), 0);
  EXPECT_EQ(std::string(text, length), "IDX12");  // the format ends at its length
  EXPECT_EQ(text[length], '\0');
  // One live block means that the formatted text came from the manager's pool and that no working
  // memory was left there.
  EXPECT_EQ(k.memory().live_blocks(manager->pool), 1u);

  host::PoolObject* pool = nullptr;
  ASSERT_EQ(wmrpc(&pool, 0, 0, 0, k.gcb()->task_pool), 0);
  void* block = nullptr;
  length = 16;
  // The owner may be a pool with its allocate routine, as here, or an object with no routine
  // given, as below, where the block comes from the object's own pool.
  ASSERT_EQ(zunsmem(reinterpret_cast<void*>(pool->allocate), pool, &block, &length, 0), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
  EXPECT_EQ(k.memory().live_blocks(pool), 1u);
  ASSERT_EQ(zunsmem(nullptr, manager, &block, &length, 0), 0);
  EXPECT_EQ(k.memory().live_blocks(manager->pool), 2u);

  int stranger = 0;
  // A valid length goes with the unknown owner and a valid pool with the bad length, so each
  // refusal has a single cause.
  length = 4;
  EXPECT_EQ(zunsmem(nullptr, &stranger, &block, &length, 0), host::status::no_such_pool);
  length = -1;
  EXPECT_EQ(zunsmem(nullptr, pool, &block, &length, 0), host::status::bad_request);
  EXPECT_EQ(zunsfmt(&stranger, "x", 1, &text, &length), host::status::no_such_pool);
  k.memory().fail_nth(1);
  length = 8;
  EXPECT_EQ(zunsmem(nullptr, pool, &block, &length, 0), host::status::no_memory);
}

TEST_F(HostClasses, TheStringManagerGivesAndTakesBackValuePools) {
  host::PoolObject* owner = nullptr;
  ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
  Object* manager = make("zun", "string_manager", {kel::pointer_item(host::attr::owner_pool, owner)});
  // The new pool comes back in the first item; the owner pool and block size after it are
  // optional, as the last part of the test shows.
  ASSERT_EQ(send(manager, sm::give_value_pool, {kel::result_item(0, ty::host_pointer),
                                                kel::pointer_item(host::attr::owner_pool, owner),
                                                kel::value_item(sm::block_size, 512)}),
            0);
  auto* value_pool = static_cast<host::PoolObject*>(last[0].value.address);
  ASSERT_TRUE(k.memory().is_pool(value_pool));
  // Leaves a block live in the pool, so taking the pool back is tried while it is still in use.
  ASSERT_NE(value_pool->allocate(value_pool, 32, 0), nullptr);

  ASSERT_EQ(send(manager, sm::take_value_pool, {kel::pointer_item(0, value_pool)}), 0);
  EXPECT_FALSE(k.memory().is_pool(value_pool));
  // Once taken back, the address is no pool of the manager's, so a second take is refused. The
  // owner pool is refused as well, though it is a real pool, because the manager did not give it
  // out.
  EXPECT_EQ(send(manager, sm::take_value_pool, {kel::pointer_item(0, value_pool)}),
            host::status::bad_request);
  EXPECT_EQ(send(manager, sm::take_value_pool, {kel::pointer_item(0, owner)}), host::status::bad_request);
  int stranger = 0;
  EXPECT_EQ(send(manager, sm::give_value_pool, {kel::result_item(0, ty::host_pointer),
                                                kel::pointer_item(host::attr::owner_pool, &stranger)}),
            host::status::no_such_pool);

  // Without an owner pool the manager's own pool is the parent.
  ASSERT_EQ(send(manager, sm::give_value_pool, {kel::result_item(0, ty::host_pointer)}), 0);
  value_pool = static_cast<host::PoolObject*>(last[0].value.address);
  EXPECT_TRUE(k.memory().is_pool(value_pool));
  // The pool is not taken back first: it hangs below the manager's own pool and must go when the
  // manager does.
  EXPECT_EQ(destroy(manager), 0);
  EXPECT_FALSE(k.memory().is_pool(value_pool));
}

}  // namespace
