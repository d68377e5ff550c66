// A selector the root class answers for every object, for modules that reuse an object in place
// of deleting it and making another of its class.
#pragma once
#include <cstdint>

namespace host::selector {

// No items: the texts of the object's owned strings (those of every class of its chain) are
// freed from its pool and their fields cleared, as its delete does; the object stays.
constexpr int32_t free_owned_strings = 7101;

}  // namespace host::selector
