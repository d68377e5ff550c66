// COLLECTION.TREE, whose objects are the nodes of a tree: each knows its parent, first child
// and next sibling and carries a record address (232); the tree answers the node reads, moves
// children between parents, and passes updates on to the nodes made dependent on a node.
// "Collection"."TreeIterator" walks a tree from a root, depth first or level by level. The
// next node is found from the current one at each step, so a walk survives changes to the
// tree that are followed by a reset.
#include <cstring>

#include "host/hostclasses.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/objects/objects.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace t = host::tree;
namespace ti = host::tree_iterator;

// A dependent node: the link sits in the dependent's chain, so its owner word is cleared when
// the dependent goes; the node's own list runs through `next`.
struct Dependent {
  // The link is part of the entry itself, so leave_dependents can recognise its own link in the
  // dependent's chain by address. The owner word also serves as the test whether the dependent is
  // still there.
  host::Link link;
  Dependent* next;
};

// Children form a singly linked list: first_child of the parent, then next_sibling from child to
// child. Only attach and detach write parent and next_sibling, so a detached node has null in
// both.
struct NodeFields {
  Object* parent;
  Object* first_child;
  Object* next_sibling;
  // The address is stored and handed back as given; the tree neither reads through it nor frees
  // it.
  void* record;
  // Newest entry first, each allocated from this node's own pool.
  Dependent* dependents;
};

// Once a walk has been started, ended is 1 exactly when current is null; restart and iterator_next
// set the two together.
struct IteratorFields {
  Object* root;
  Object* current;
  int32_t order;
  int32_t ended;
};

// The class is looked up by name in the current kernel at each call, so nothing here holds a class
// pointer across kernels.
host::ClassNode* tree_class() { return current().objects().find_class("COLLECTION", "TREE"); }

// The node fields of an object of the tree class or a class below it; null for anything else.
NodeFields* node_of(const void* object) {
  return reinterpret_cast<NodeFields*>(class_fields(object, tree_class()));
}

// The caller must already know that the object is a node, since the null answer of node_of is not
// tested. Methods therefore check each object that arrives in an argument with node_of before
// using this.
NodeFields& fields(Object* node) { return *node_of(node); }

int32_t integer_of(const AttributeItem& item) { return static_cast<int32_t>(item_integer(item)); }

// These are pointers into the caller's item list, null where an item was not given. They hold only
// as long as that list does, and an answer can be written back through them, as node_detach_child
// does.
struct Arguments {
  AttributeItem* positional[4] = {};
  int32_t positional_count = 0;
  AttributeItem* depth = nullptr;    // 126
  AttributeItem* items = nullptr;    // 129
  AttributeItem* order = nullptr;    // 103
  AttributeItem* subtree = nullptr;  // 169
  AttributeItem* record = nullptr;   // 232
};

// Sorts a method's items by code, in whatever order they come. Positional items beyond the fourth
// are dropped, unknown codes are passed over, and of a named item given twice the later one
// counts.
Arguments read_arguments(int32_t count, AttributeItem* list) {
  Arguments a;
  host::walk_items(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case host::attr::positional:
        if (a.positional_count < 4) a.positional[a.positional_count++] = &item;
        break;
      case t::depth: a.depth = &item; break;
      case t::update_items: a.items = &item; break;
      case ti::order: a.order = &item; break;
      case t::delete_subtree: a.subtree = &item; break;
      case t::record: a.record = &item; break;
      default: break;
    }
    return true;
  });
  return a;
}

// ---- tree shape

int32_t child_count(Object* node) {
  // The count is taken by walking the siblings at each call, so attach and detach have no stored
  // number to keep right.
  int32_t n = 0;
  for (Object* c = fields(node).first_child; c; c = fields(c).next_sibling) ++n;
  return n;
}

// A node without a parent is at level 0, its children at level 1, and so on; the level is counted
// on the way up at each call.
int32_t level_of(Object* node) {
  int32_t level = 0;
  for (Object* p = fields(node).parent; p; p = fields(p).parent) ++level;
  return level;
}

// A node counts as within itself. The methods that move nodes use this to refuse putting a node
// below itself, which would close a loop of parents that level_of and this walk would never leave.
bool is_within(Object* node, Object* ancestor) {
  for (Object* n = node; n; n = fields(n).parent) {
    if (n == ancestor) return true;
  }
  return false;
}

// The child at a place from 1 (-1 the last); null when there is none.
Object* child_at(Object* parent, int32_t place) {
  // Remembers the child passed last, for place -1. With children A, B, C, place 2 gives B and -1
  // gives C, while 0 and 4 give null.
  Object* last = nullptr;
  int32_t i = 1;
  for (Object* c = fields(parent).first_child; c; c = fields(c).next_sibling, ++i) {
    if (i == place) return c;
    last = c;
  }
  return place == -1 ? last : nullptr;
}

// Unlinks the node from its parent and leaves its own children with it. A node without a parent is
// left as it is, so a second call does nothing.
void detach(Object* node) {
  NodeFields& f = fields(node);
  if (!f.parent) return;
  // The slot is the pointer that leads to the node, either the parent's first_child or a sibling's
  // next_sibling, so the first child needs no case of its own.
  Object** slot = &fields(f.parent).first_child;
  while (*slot && *slot != node) slot = &fields(*slot).next_sibling;
  if (*slot) *slot = f.next_sibling;
  f.parent = nullptr;
  f.next_sibling = nullptr;
}

// Puts a detached node at a place among the parent's children (-1 or past the end: last).
void attach(Object* parent, Object* node, int32_t place) {
  // Stops at the pointer the node is to be written into. With children A, B and place 2 that is
  // A's next_sibling, giving A, node, B. A place of 0 never matches, so it too means last.
  Object** slot = &fields(parent).first_child;
  for (int32_t i = 1; *slot && i != place; ++i) slot = &fields(*slot).next_sibling;
  NodeFields& f = fields(node);
  // The rest of the list is hung on the node before the slot is overwritten, or the children after
  // it would be lost.
  f.next_sibling = *slot;
  f.parent = parent;
  *slot = node;
}

// Takes the node's links out of the chains of its dependents, so that none of them keeps a link
// belonging to a node that is being deleted.
void leave_dependents(Object* node) {
  for (Dependent* d = fields(node).dependents; d; d = d->next) {
    auto* holder = static_cast<Object*>(d->link.owner);
    // A cleared owner means the dependent went first, and there is no chain left to mend.
    if (!holder) continue;
    host::Link** slot = &holder->links;
    while (*slot && *slot != &d->link) slot = &(*slot)->next;
    if (*slot) *slot = d->link.next;
  }
  fields(node).dependents = nullptr;
}

// ---- node routines

Status node_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // The parent class makes the object and leaves it in the first item, so the record can be stored
  // only after this succeeds. The creation arguments proper start at the second item.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  if (const Arguments a = read_arguments(count - 1, list + 1); a.record) {
    fields(static_cast<Object*>(list[0].value.address)).record = a.record->value.address;
  }
  return status;
}

// A node goes through its delete slot, with its subtree.
Status delete_node(Object* node) {
  // The call goes through the delete slot of the node's own class, so that a class below the tree
  // gets to run its own delete. The item asks for the subtree too, though node_delete takes it
  // along without looking.
  AttributeItem subtree{};
  subtree.code = t::delete_subtree;
  subtree.type = host::type::int32;
  subtree.value.integer = 1;
  return host::call_slot(node->class_node->delete_slot, node, host::selector::delete_object, 1,
                         &subtree);
}

// The node leaves its parent and always takes its whole subtree with it, so that no node is
// left pointing at a deleted parent.
Status node_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* node = static_cast<Object*>(object);
  // Leaving the parent comes first, so that the parent no longer lists a node whose deletion is
  // under way.
  detach(node);
  // first_child is read afresh in each round, because deleting a child detaches it and so moves
  // first_child on to the next one.
  while (Object* child = fields(node).first_child) {
    if (!node_of(child)) {  // gone without the tree knowing: nothing further can be read
      fields(node).first_child = nullptr;
      break;
    }
    delete_node(child);
    // A child that could not be deleted is still let go of.
    if (fields(node).first_child == child) detach(child);
  }
  // This has to come before the parent class's delete, while the node's fields can still be read.
  leave_dependents(node);
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return host::call_slot(request->parent_class->delete_slot, object, host::selector::delete_object,
                         count, list);
}

// One method serves all the node's accessors, told apart by the item's code. Only the record can
// be written; the shape of the tree changes through the child methods alone.
Status node_read(void* object, void*, int32_t op, int32_t, AttributeItem* item) {
  auto* node = static_cast<Object*>(object);
  NodeFields& f = fields(node);
  if (op != host::selector::get) {
    if (item->code != t::record) return host::status::bad_request;
    f.record = item->value.address;
    return host::status::ok;
  }
  switch (item->code) {
    case t::level: item->value.integer = level_of(node); break;
    case t::record: item->value.address = f.record; break;
    case t::parent: item->value.address = f.parent; break;
    case t::next_sibling: item->value.address = f.next_sibling; break;
    case t::first_child: item->value.address = f.first_child; break;
    // Of the codes bound to this method in node_methods, only child_count is left here.
    default: item->value.integer = child_count(node); break;
  }
  return host::status::ok;
}

// Takes the child and, optionally, its place; without a place it goes last. A child that already
// has a parent is moved.
Status node_insert_child(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  auto* parent = static_cast<Object*>(object);
  auto* child = static_cast<Object*>(a.positional[0]->value.address);
  // The second test refuses the parent itself and any node above it as the child.
  if (!node_of(child) || is_within(parent, child)) return host::status::bad_request;
  // The place is counted after the child has left its old list. Moving A to place 2 among A, B, C
  // first leaves B, C and then gives B, A, C.
  detach(child);
  attach(parent, child, a.positional_count > 1 ? integer_of(*a.positional[1]) : -1);
  return host::status::ok;
}

// Takes a place, not a node. The child is deleted with its subtree, and its delete method does the
// unlinking.
Status node_remove_child(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  Object* child = child_at(static_cast<Object*>(object), integer_of(*a.positional[0]));
  if (!child) return host::status::not_present;
  return delete_node(child);
}

// The first positional item receives the child and the second gives its place. The child stays
// alive with its subtree, and the caller can attach it elsewhere.
Status node_detach_child(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 2) return host::status::bad_request;
  Object* child = child_at(static_cast<Object*>(object), integer_of(*a.positional[1]));
  // Written before the test, so that the caller finds null in the item when there is no such
  // child.
  a.positional[0]->value.address = child;
  if (!child) return host::status::not_present;
  detach(child);
  return host::status::ok;
}

// Moves count children, from the first'th on, under the new parent, side by side from place.
Status node_move_children(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  // The four positional items are the first place, the number of children, the new parent and the
  // place there.
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 4) return host::status::bad_request;
  auto* node = static_cast<Object*>(object);
  const int32_t first = integer_of(*a.positional[0]);
  const int32_t moved = integer_of(*a.positional[1]);
  auto* target = static_cast<Object*>(a.positional[2]->value.address);
  int32_t place = integer_of(*a.positional[3]);
  if (!node_of(target) || first < 1 || moved < 0) return host::status::bad_request;
  // When fewer children are there than were asked for, those there are moved and the call still
  // succeeds.
  Object* child = child_at(node, first);
  for (int32_t i = 0; i < moved && child; ++i) {
    // Tested for each child, because the target may lie in the subtree of any one of them.
    if (is_within(target, child)) return host::status::bad_request;
    // Read before detach, which clears next_sibling.
    Object* next = fields(child).next_sibling;
    detach(child);
    attach(target, child, place);
    // Keeps the moved children in order: X and Y put at place 2 of A, B give A, X, B and then A,
    // X, Y, B. At -1 each goes to the end, which keeps the order by itself.
    if (place != -1) ++place;
    child = next;
  }
  return host::status::ok;
}

// Makes a node receive the updates of this one. A node added twice has two entries and gets each
// passed update twice.
Status node_add_dependent(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  auto* node = static_cast<Object*>(object);
  auto* dependent = static_cast<Object*>(a.positional[0]->value.address);
  if (!node_of(dependent) || dependent == node) return host::status::bad_request;
  host::PoolObject* pool = node->pool;
  auto* d = static_cast<Dependent*>(pool->allocate(pool, sizeof(Dependent), 0));
  if (!d) return host::status::no_memory;
  // The entry goes to the front of both lists: the dependent's chain of links and the node's list
  // of dependents.
  d->link = {dependent, dependent->links};
  dependent->links = &d->link;
  d->next = fields(node).dependents;
  fields(node).dependents = d;
  return host::status::ok;
}

// The node's own `node_update` with the update's item list, then the same update on each
// dependent still alive, one level less deep.
Status node_update(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  AttributeItem* items = a.items ? static_cast<AttributeItem*>(a.items->pointer) : nullptr;
  const int32_t item_count = a.items ? a.items->length : 0;
  ObjectSystem& objects = current().objects();
  Status status = objects.send(object, nullptr, t::node_update, item_count, items);
  if (host::failed(status)) return status;
  // The depth counts the node itself, so the default of 1 reaches no dependents. With 3 the node
  // is updated, its dependents get 2 and theirs get 1.
  const int32_t depth = a.depth ? integer_of(*a.depth) : 1;
  // The falling depth also ends the passing on when nodes depend on each other in a circle.
  if (depth <= 1) return status;
  for (Dependent* d = fields(static_cast<Object*>(object)).dependents; d; d = d->next) {
    if (!d->link.owner) continue;
    AttributeItem passed[2] = {};
    passed[0].code = t::depth;
    passed[0].type = host::type::int32;
    passed[0].value.integer = depth - 1;
    if (a.items) passed[1] = *a.items;
    // Sent as a full update, so each dependent runs its own node_update and passes on to its own
    // dependents. The first failure stops the rest.
    Status s = objects.send(d->link.owner, nullptr, t::update, a.items ? 2 : 1, passed);
    if (host::failed(s)) return s;
  }
  return status;
}

// ---- iterator

Object* leftmost_at(Object* node, int32_t depth) {
  // Finds the leftmost node exactly depth levels below this one, with 0 meaning the node itself. A
  // branch that is too short gives null, and the search goes on with the next child.
  if (depth == 0) return node;
  for (Object* c = fields(node).first_child; c; c = fields(c).next_sibling) {
    if (Object* found = leftmost_at(c, depth - 1)) return found;
  }
  return nullptr;
}

// Goes down to the first child if there is one, else up until a node has a next sibling. The climb
// stops at the root before looking at its siblings, so a walk of a subtree does not leave it.
Object* next_depth_first(Object* node, Object* root) {
  if (Object* child = fields(node).first_child) return child;
  for (Object* n = node; n && n != root; n = fields(n).parent) {
    if (Object* sibling = fields(n).next_sibling) return sibling;
  }
  return nullptr;
}

// Finds the next node of the same level without a queue: it climbs, counting the steps, and looks
// in later siblings for a node that many levels down. With root R, children A and B, and A1 and B1
// below them, the step from A1 climbs once to A and finds B1 under B.
Object* next_level_order(Object* node, Object* root) {
  int32_t up = 0;
  for (Object* n = node; n && n != root; n = fields(n).parent, ++up) {
    for (Object* s = fields(n).next_sibling; s; s = fields(s).next_sibling) {
      if (Object* found = leftmost_at(s, up)) return found;
    }
  }
  // The level is used up, so the walk goes to the leftmost node one level deeper; null here means
  // there is none and the walk is over.
  return leftmost_at(root, up + 1);
}

// The fields are found from the offset in the class request, without testing the object's class as
// node_of does.
IteratorFields& iterator_of(void* object, void* class_argument) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return *reinterpret_cast<IteratorFields*>(static_cast<uint8_t*>(object) +
                                            request->class_info->instance_offset);
}

// Puts the walk on the root itself, so current can be read before the first next. Without a root
// the walk has ended at once.
void restart(IteratorFields& it) {
  it.current = it.root;
  it.ended = it.root ? 0 : 1;
}

// The root may be null, and the order is depth first unless given. All checks come before the
// first write, so a refused start leaves an earlier walk as it was.
Status iterator_start(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  auto* root = static_cast<Object*>(a.positional[0]->value.address);
  const int32_t order = a.order ? integer_of(*a.order) : ti::depth_first;
  if ((root && !node_of(root)) || (order != ti::depth_first && order != ti::level_order)) {
    return host::status::bad_request;
  }
  IteratorFields& it = iterator_of(object, class_argument);
  it.root = root;
  it.order = order;
  restart(it);
  return host::status::ok;
}

Status iterator_reset(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  restart(iterator_of(object, class_argument));
  return host::status::ok;
}

// A walk whose current node or root has gone ends rather than read a deleted node.
Status iterator_next(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  IteratorFields& it = iterator_of(object, class_argument);
  // Calling next after the end is no error; the caller learns of the end from ended, not from the
  // status.
  if (it.ended) return host::status::ok;
  if (!node_of(it.current) || !node_of(it.root)) {
    it.current = nullptr;
    it.ended = 1;
    return host::status::ok;
  }
  it.current = it.order == ti::level_order ? next_level_order(it.current, it.root)
                                           : next_depth_first(it.current, it.root);
  it.ended = it.current ? 0 : 1;
  return host::status::ok;
}

// Both accessors are read-only, and current answers null once the walk has ended.
Status iterator_read(void* object, void* class_argument, int32_t op, int32_t, AttributeItem* item) {
  if (op != host::selector::get) return host::status::bad_request;
  const IteratorFields& it = iterator_of(object, class_argument);
  if (item->code == ti::ended) {
    item->value.integer = it.ended;
  } else {
    item->value.address = it.ended ? nullptr : it.current;
  }
  return host::status::ok;
}

constexpr auto accessor = host::registration::accessor;
constexpr auto class_method = host::registration::class_method;

constexpr ObjectSystem::HostMethod node_methods[] = {
    {host::selector::new_object, &node_new, class_method},
    {host::selector::delete_object, &node_delete},
    {t::insert_child, &node_insert_child},
    {t::remove_child, &node_remove_child},
    {t::move_children, &node_move_children},
    {t::detach_child, &node_detach_child},
    {t::add_dependent, &node_add_dependent},
    {t::update, &node_update},
    {t::level, &node_read, accessor},
    {t::record, &node_read, accessor},
    {t::parent, &node_read, accessor},
    {t::next_sibling, &node_read, accessor},
    {t::first_child, &node_read, accessor},
    {t::child_count, &node_read, accessor},
};

constexpr ObjectSystem::HostMethod iterator_methods[] = {
    {ti::start, &iterator_start},
    {ti::next, &iterator_next},
    {ti::reset, &iterator_reset},
    {ti::current, &iterator_read, accessor},
    {ti::ended, &iterator_read, accessor},
};

}  // namespace

// Each class is given the size of its fields, which is the room the methods above rely on behind
// each object. The first class that cannot be defined ends the loop with its status.
host::Status define_trees(ObjectSystem& objects) {
  const ObjectSystem::HostClass classes[] = {
      {"COLLECTION", "TREE", "BASE.OBJECT", sizeof(NodeFields), node_methods, {}, {}},
      {"Collection", "TreeIterator", "BASE.OBJECT", sizeof(IteratorFields), iterator_methods, {}, {}},
  };
  for (const auto& spec : classes) {
    if (Status s = objects.define_host_class(spec); host::failed(s)) return s;
  }
  return host::status::ok;
}

}  // namespace kernel
