// clear_pb empties exactly the items it is given and leaves everything else of them alone.
#include <gtest/gtest.h>

#include "common/attrs.h"
#include "tagsets/xmlpb.h"

namespace {

TEST(ClearPb, EmptiesTheLengthsOfTheGivenItemsOnly) {
  char buffer[8] = "abc";
  host::AttributeItem items[3] = {kel::string_item(138, buffer, 3), kel::string_item(296, buffer, 2),
                                  kel::string_item(310, buffer, 1)};
  clear_pb(items, 2);
  EXPECT_EQ(items[0].length, 0);
  EXPECT_EQ(items[1].length, 0);
  EXPECT_EQ(items[2].length, 1);
  EXPECT_EQ(items[0].code, 138);
  EXPECT_EQ(items[1].pointer, buffer);
  clear_pb(nullptr, 3);  // no list: nothing to do
}

}  // namespace
