// clear_pb: sets the length of each of the first `count` items to 0; the items keep their
// codes, types and addresses.
#include "tagsets/xmlpb.h"

void clear_pb(host::AttributeItem* items, int32_t count) {
  for (int32_t i = 0; items && i < count; ++i) items[i].length = 0;
}
