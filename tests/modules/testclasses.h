// What the tests' own modules and the tests that load them share: the instance data of
// TSTA.BASE and TSTB.CHILD, their attribute codes and the selector they answer.
#pragma once
#include <cstdint>

#include "host/output.h"

namespace testclasses {

constexpr int32_t describe = 3100;  // item 0 := 100, plus 1 in TSTB.CHILD
constexpr int16_t made_by_base = 3001;
constexpr int16_t output_context = 3002;
constexpr int16_t made_by_child = 3003;

struct BaseFields {
  host::HostWords host;  // filled by ZUN.ZUN
  int32_t made_by_base;
};

struct ChildFields {
  BaseFields base;
  int32_t made_by_child;
};

}  // namespace testclasses
