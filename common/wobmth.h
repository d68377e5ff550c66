// The method dispatcher every module sends selectors through: the routine registered for a
// selector in an object's class chain is found by the class nodes' dispatch buckets.
#pragma once
#include <cstdint>

#include "host/objects.h"

// Sends selector to object, starting at node (null: the object's own class). Answers the
// routine's status, or 0x80008001 when no class in the chain has the selector.
host::Status wobmth(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                    host::AttributeItem* list);
