// The steps every class loader follows: define the class once from a class definition block
// built out of the class's constant tables, then register each routine through the request.
// A loader is its class's tables plus one call to load_class.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/codes.h"
#include "host/objects.h"

namespace kel {

// How a selector of the method table is registered.
enum class Registration : uint8_t {
  routine,       // its own routine
  declared,      // declared without a routine (handle 0): the parent's routine answers
  host_default,  // the host default routine of the object-system block
  forwarding,    // a forwarding entry: in the method table only, nothing registered
};

struct MethodRegistration {
  int32_t selector;
  host::MethodRoutine routine = nullptr;  // for Registration::routine
  int32_t flag = host::registration::instance_method;  // class_method, instance_method, accessor
  Registration how = Registration::routine;
};

// Constant description of one class. The method table takes the class methods first, then
// the instance methods, each group in the order listed, and registration follows the table;
// accessors (flag 3) are not in the table and are registered after it.
struct ClassDefinition {
  std::string_view name_space;  // upper case, as the block carries it ("MARKUP")
  std::string_view class_name;  // upper case ("DOCUMENT")
  const char* parent;           // "GENDOC.DOCUMENT"
  std::span<const char* const> module_names;  // 8-character blank-padded names; may be empty
  int32_t class_flags = 1;
  int32_t instance_size = 0;
  int32_t class_data_size = 0;
  std::span<const MethodRegistration> methods = {};
  std::span<const host::AttributeTableEntry> attributes = {};
  std::span<const host::OwnedStringEntry> owned_strings = {};
  // Where in the instance data lies the word every set the host serves bumps (a reader that
  // kept what it found of an object tells by it whether a set has reached the object since);
  // -1: the parent's.
  int32_t write_stamp = -1;
  // Where in the instance data lies a pointer to a word that every set bumping the write stamp
  // bumps too, where it is set (an owner that watches many objects tells by one word whether a
  // set has reached any of them); -1: the parent's.
  int32_t write_watch = -1;
};

// The class definition block for a definition, with the method table it points into.
// Exposed so that what a loader hands xobmkcl can be checked.
struct DefinitionBlock {
  host::ClassDefinitionBlock block{};
  std::vector<host::MethodTableEntry> methods;  // block.method_table points here
};
void build_definition_block(host::ClassLoadRequest* request, const ClassDefinition& definition,
                            DefinitionBlock& out);

// 1. Define the class with xobmkcl when request word 0 is still 0 (a failure is returned);
// 2. take the object-system block; 3. mark the request registered and give it the task
// context as routine owner when it has none; 4. register every method-table entry in table
// order, then every accessor; 5. answer 0. The results of registration are not tested.
host::Status load_class(host::ClassLoadRequest* request, const ClassDefinition& definition);

}  // namespace kel
