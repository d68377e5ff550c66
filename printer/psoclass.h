// The fields a named class of an object's chain keeps, for the printer's classes that reach
// a parent's fields from outside that parent's routines (a view's host part, the generic
// document's fields of the print context's document): kel::chain_part of common/classarg.h.
#pragma once
#include "common/classarg.h"

namespace kel::printer {

using kel::chain_part;

}  // namespace kel::printer
