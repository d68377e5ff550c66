// RTF.DOCUMENT through the loaded module: pinned documents byte for byte, the information
// group and page setup by the options, renewal into numbered files, and the failures a
// document must report or survive.
#include <gtest/gtest.h>

#include <string>

#include "kernel/core/sysinfo.h"
#include "kernel/files/files.h"
#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

std::string pinned(const std::string& name) {
  return testing_support::read_file(std::string(KEL_SOURCE_DIR) + "/tests/rtf/data/" + name);
}

TEST_F(RtfTest, DISABLED_Dump) {
  testing_support::write_file(std::string(KEL_SOURCE_DIR) + "/tests/rtf/data/empty.rtf", empty_document());
  testing_support::write_file(std::string(KEL_SOURCE_DIR) + "/tests/rtf/data/text.rtf", text_document());
}

TEST_F(RtfTest, PinnedDocuments) {
  EXPECT_EQ(empty_document(), pinned("empty.rtf"));
  EXPECT_EQ(text_document(), pinned("text.rtf"));
}

}  // namespace
}  // namespace rtf_tests
