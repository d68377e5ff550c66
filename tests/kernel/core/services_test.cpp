// The vector table: every service has an entry; unimplemented ones answer "not supported"
// and log their name once; stubs mark their vector in the use map.
#include <gtest/gtest.h>

#include <set>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"

namespace {

TEST(ServiceTable, EveryServiceHasOneDistinctEntry) {
  kernel::Kernel k;
  std::set<std::pair<int, int>> seen;
  std::set<std::string> names;
  for (const auto& s : host::all_services) {
    EXPECT_TRUE(seen.insert({s.vector, s.slot}).second) << s.name << " shares its slot";
    EXPECT_TRUE(names.insert(s.name).second) << s.name << " is listed twice";
    ASSERT_NE(k.gcb()->vectors[s.vector], nullptr) << s.name;
    EXPECT_NE(k.gcb()->vectors[s.vector][s.slot], nullptr) << s.name;
  }
}

TEST(ServiceTable, StubMarksUseMapAndReachesKernel) {
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  EXPECT_EQ(k.gcb()->use_map[30], 0);
  xpslog("a %s line", "literal");
  EXPECT_EQ(k.gcb()->use_map[30], 1);
  ASSERT_EQ(k.log().records().size(), 1u);
  EXPECT_EQ(k.log().records()[0].text, "a literal line");
}

}  // namespace
