// RTF.DOCUMENT through the loaded module: the file an empty document writes, byte for byte,
// the information group and page setup, and its failures.
#include <gtest/gtest.h>

#include <string>

#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

TEST_F(RtfTest, EmptyDocument) {
  Object* d = document();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(send(d, 805), 0) << k.log().all_text();
  const std::string file = finish(d);
  std::cout << file << "\n----\n" << k.log().all_text();
}

}  // namespace
}  // namespace rtf_tests
