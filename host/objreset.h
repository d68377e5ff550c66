// A selector the root class answers for every object, for modules that reuse an object in place
// of deleting it and making another of its class.
#pragma once
#include <cstdint>

namespace host::selector {

// No items: the texts of the object's owned strings (those of every class of its chain) are
// freed from its pool and their fields cleared, as its delete does; the object stays.
constexpr int32_t free_owned_strings = 7101;

// One item, its code: where a set of that code on objects of the object's class writes a 32-bit
// integer field and does nothing more (no accessor, no write stamp to move, the class's set the
// root's), the item's value takes the field's place from the object's start; otherwise the
// answer is no_attribute. The answer holds while the class's dispatch stamp stands.
constexpr int32_t plain_field_place = 7102;

}  // namespace host::selector
