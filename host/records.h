// Records that cross between the host and the modules: the attribute item that carries
// every method's arguments and results, and the object-system records named by services.
#pragma once
#include <cstdint>

#include "host/status.h"

namespace host {

// One item of an attribute list. On the original 32-bit layout the scalar value and the
// (length, pointer) pair overlapped; here they are separate fields.
struct AttributeItem {
  int16_t code;
  int16_t type;
  int32_t word;  // per-item word: the flags of a piece in a piece list, else 0
  union {
    int64_t integer;
    double real;
    void* address;
  } value;
  int32_t length;  // length or count of a string, array or item list
  union {
    void* pointer;
    intptr_t pointer_as_integer;
  };
};

struct ClassNode;
struct ClassInfo;
struct ClassLoadRequest;
struct ClassDefinitionBlock;
struct Object;

}  // namespace host

namespace host {

// A method routine: (object, class argument, selector, count, attribute list).
using MethodRoutine = Status (*)(void* object, void* class_argument, int32_t selector, int32_t count,
                                 AttributeItem* list);
using RoutineCode = void (*)();
// A task resource's termination routine and a task exit routine: called with the resource's
// value (or the exit routine's argument) when the task ends.
using TerminationRoutine = void (*)(void* value);

// What a routine handle leads to: the code, its owner context and the selector the host
// hands the routine when it calls it through a dispatch entry.
struct RoutineRecord {
  RoutineCode code;
  void* owner;
  int32_t selector;
};

}  // namespace host

// The object system's records need the two above.
#include "host/objects.h"  // IWYU pragma: export
