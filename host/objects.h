// The object system's records, as the host and the modules both read them: objects and their
// link chains, class nodes with their dispatch buckets and fixed slots, class information,
// the class-load request, and the class definition block a loader hands to xobmkcl.
#pragma once
#include <cstdint>

#include "host/codes.h"
#include "host/gcb.h"
#include "host/records.h"
#include "host/status.h"

namespace host {

struct ObjectSystemBlock;

// One link of a chain another object keeps in its word 1. The link belongs to whoever put it
// there; when the holder is deleted the host clears every owner word, and a link whose owner
// is 0 counts as gone.
struct Link {
  void* owner;
  Link* next;
};

// Every object starts with these three words; its instance data follows at the offsets its
// classes' information gives.
struct Object {
  ClassNode* class_node;  // word 0
  Link* links;            // word 1: head of the chain of links that point at this object
  PoolObject* pool;       // word 2: the object's own pool; its owner_context is the pool
};

// A fixed slot of a class node: called as routine->code(object, user_word, selector, count,
// list); for a class's own routine the user word is its class-load request.
struct FixedSlot {
  RoutineRecord* routine;
  void* user_word;
};

// One registration in a bucket chain.
struct DispatchEntry {
  DispatchEntry* next;
  ClassLoadRequest* owner;  // the request that registered it: the routine's class argument
  RoutineRecord* routine;   // its selector word is what the routine is handed
  int32_t selector;
};

struct ClassNode {
  ClassInfo* info;           // word 0
  ClassNode* parent;         // word 1, null at the root
  DispatchEntry** buckets;   // word 2: mask + 1 chain heads, indexed by selector & mask
  // Word 3, this host's choice: a stamp of the dispatch this node's chain answers. Whenever a
  // class of the chain registers a routine, the node takes a stamp it never had and no node
  // of any object system in the process had before; 0 when the host keeps none. A module may
  // keep what a walk found for as long as the stamp stays the same.
  uintptr_t dispatch_stamp;
  FixedSlot set_slot;        // +0x10, selector 1
  FixedSlot get_slot;        // +0x18, selector 2
  FixedSlot new_slot;        // +0x20, selector 3
  FixedSlot delete_slot;     // +0x28, selector 4
  void* reserved_12[4];
  uint32_t mask;             // +0x40
};

// The record the class factory hangs from: the object-system global block that wobggcb
// answers. word 7 is the host default routine, +0xbc the class factory object.
struct ObjectSystemBlock {
  void* reserved_0[7];
  RoutineRecord* default_routine;  // word 7: passes a selector on to the registering class's parent
  Object* factory;                 // +0xbc
};

// Class data (+0xc8 of the class information): its word 0 leads to the class space, whose
// word 0 is the object-system block. The class's own class data follows.
struct ClassSpace {
  ObjectSystemBlock* system;  // word 0
};

struct ClassData {
  ClassSpace* space;  // word 0
  void* bytes;        // the class data the definition block asked for (null when 0 bytes)
  int32_t size;
};

// Class information (word 0 of a class node). The first four fields are those the modules
// read at fixed places of the original record; the rest is the kernel's.
struct ClassInfo {
  const char* name_space;    // +0x14, upper case as defined, not NUL-terminated
  int32_t instance_offset;   // +0xac: where this class's instance data starts in an object
  ClassData* class_data;     // +0xc8
  int16_t namespace_length;  // +0xd4
  int16_t class_name_length;
  const char* class_name;    // upper case as defined, not NUL-terminated
  int32_t class_flags;
  int32_t object_size;       // bytes of a whole object of this class, header included
  ClassNode* node;
};

// What a module main receives; routines registered through it get it as class argument.
struct ClassLoadRequest {
  ClassInfo* class_info;     // word 0, null until the class is defined
  ClassNode* parent_class;   // word 1, set when the class is defined
  const char* class_name;    // +16
  int32_t class_name_length; // +20
  const char* name_space;    // +36
  int32_t namespace_length;  // +40
  int32_t registered;        // +48: the loader sets it to 1 when 0
  void* routine_owner;       // +52: the loader stores the task context here when 0
};

// A method table entry (one per registered selector; accessors are not listed).
struct MethodTableEntry {
  int32_t selector;
  int32_t word_1 = -1;
  int32_t word_2 = 0;
  int32_t word_3 = -1;
  int32_t reserved_4[3] = {};
  int32_t forward_selector = 0;  // the entry's own selector: declared, left to the parent
  int32_t reserved_8[2] = {};
  int32_t event_flag = 0;        // 1 on four TEMPLATE.EVENT entries
  int32_t reserved_11[5] = {};
};

// An attribute the host serves through the get and set slots. Field forms by type code:
// 1 a byte; 2 int16_t; 3, 4 int32_t; 5 double; 6, 7, 12, 17, 66 a pointer; 13, 20 a
// StringField; 21 an inline array of `count` elements of `element_size` bytes; 11, 26, 28,
// 67 a pointer to `count` elements.
struct AttributeTableEntry {
  int32_t code;
  int32_t offset;         // byte position in the instance data, -1: served by an accessor
  int32_t flags;          // attribute_flags
  int32_t word_3 = -1;
  int32_t word_4 = 0;
  int32_t type;
  int32_t count = 0;      // maximum length of a string, count of an array or item list
  int32_t reserved_7[4] = {};
  int32_t element_size = 0;  // of a fixed array
  int32_t reserved_12[4] = {};
};

// A string field whose text the object owns: the same field an attribute entry with flags
// 0xA00 names.
struct OwnedStringEntry {
  int32_t flag;    // 0x800
  int32_t offset;  // byte position in the instance data
};

// A text field of instance data (types 13 and 20).
struct StringField {
  int32_t length;
  char* text;
};

// Built zeroed by a loader and handed to xobmkcl; unnamed words are 0.
struct ClassDefinitionBlock {
  ClassLoadRequest* request;                  // 0x00
  const MethodTableEntry* method_table;       // 0x04
  const AttributeTableEntry* attribute_table; // 0x08
  int32_t reserved_0c;
  const char* const* module_names;            // 0x10: 8-character blank-padded names
  const char* const* parent_names;            // 0x14: "NAMESPACE.CLASS", NUL-terminated
  const char* name_space;                     // 0x18, upper case
  const char* class_name;                     // 0x1c, upper case
  int32_t class_name_length;                  // 0x20
  int32_t namespace_length;                   // 0x24
  int32_t module_name_count;                  // 0x28
  int32_t parent_count;                       // 0x2c
  int32_t reserved_30;
  int32_t class_method_count;                 // 0x34
  int32_t instance_method_count;              // 0x38
  int32_t reserved_3c;
  int32_t attribute_count;                    // 0x40
  int32_t class_methods_less_forwarding;      // 0x44
  int32_t instance_methods_less_forwarding;   // 0x48
  int32_t reserved_4c;
  int32_t attribute_count_again;              // 0x50
  int32_t class_data_size;                    // 0x54
  int32_t instance_size;                      // 0x58
  int32_t class_flags;                        // 0x5c
  int32_t version;                            // 0x60: 701
  int32_t entry_size;                         // 0x64: 64
  int32_t write_stamp;                        // 0x68: 1 + the offset, in the class's instance
                                              // data, of the 32-bit word every set the host
                                              // serves bumps; 0: the parent's (none at the root)
  int32_t owned_string_count;                 // 0x6c
  const OwnedStringEntry* owned_strings;      // 0x70
  int32_t write_watch;                        // 0x74: 1 + the offset, in the class's instance
                                              // data, of a pointer to a 32-bit word that every
                                              // set bumping the write stamp bumps too, where
                                              // it is set; 0: the parent's (none at the root)
  int32_t reserved_78;
};

// The dispatch walk: the first entry for the selector in the chain of the node's bucket,
// else the same in the parent, up to the root. Null when no class has it.
inline const DispatchEntry* find_method(const ClassNode* node, int32_t selector) {
  for (; node; node = node->parent) {
    if (!node->buckets) continue;
    for (const DispatchEntry* e = node->buckets[static_cast<uint32_t>(selector) & node->mask]; e;
         e = e->next) {
      if (e->selector == selector) return e;
    }
  }
  return nullptr;
}

// Visits the items of a list in order. An item with code 174 replaces the rest of the walk:
// the walk goes on with the array it points to and never comes back. visit(item) returns
// false to stop.
template <typename Visit>
void walk_items(AttributeItem* list, int32_t count, Visit visit) {
  while (list && count > 0) {
    AttributeItem* next_list = nullptr;
    int32_t next_count = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (list[i].code == attr::continuation) {
        next_list = static_cast<AttributeItem*>(list[i].pointer);
        next_count = list[i].length;
        break;
      }
      if (!visit(list[i])) return;
    }
    list = next_list;
    count = next_count;
  }
}

inline Status call_routine(const RoutineRecord* routine, void* object, void* class_argument,
                           int32_t selector, int32_t count, AttributeItem* list) {
  return reinterpret_cast<MethodRoutine>(routine->code)(object, class_argument, selector, count,
                                                        list);
}

// Calls a fixed slot with its own user word as class argument.
inline Status call_slot(const FixedSlot& slot, void* object, int32_t selector, int32_t count,
                        AttributeItem* list) {
  return call_routine(slot.routine, object, slot.user_word, selector, count, list);
}

}  // namespace host
