// The host's graph view ZUN.GRSEG_VIEW: what new puts in its host part, and the names of the
// stored graph the host hands it before setup.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "host/views.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/view_records.h"

namespace {

using host::Object;

// Each test gets its own kernel and creates views in it by class name, then reads their host part
// back through the kernel's accessors.
class GrsegView : public ::testing::Test {
 protected:
  GrsegView() {
    k.log().set_stream(nullptr);
    // Members are built before this body runs, so the global anchor gets the control block of a
    // finished kernel.
    v_global_gcb_anchor = k.gcb();
  }
  // A failed create is recorded without ending the test, so the result can still be null.
  Object* make(std::string_view class_name, std::vector<host::AttributeItem> items = {}) {
    Object* object = nullptr;
    EXPECT_EQ(k.objects().create("zun", class_name, static_cast<int32_t>(items.size()),
                                 items.data(), &object),
              0);
    return object;
  }
  // Tells a name never set, "<null>", from one set to empty, "".
  static std::string text(const host::GraphName& name) {
    return name.text ? std::string(name.text, static_cast<size_t>(name.length)) : "<null>";
  }

  kernel::Kernel k;
  // Only its address matters: the view must hand back this same pointer.
  int agent = 0;
};

TEST_F(GrsegView, NewKeepsTheAgentAndTheTraceSwitch) {
  Object* view = make("GRSEG_VIEW", {kel::object_item(host::attr::output_agent, &agent)});
  const host::GrsegViewPart* part = kernel::grseg_view_part(view);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->trace, &k.host_classes().trace_switch());
  EXPECT_EQ(part->agent, static_cast<void*>(&agent));
  EXPECT_EQ(part->entry.text, nullptr);
  // The graph part is the graph view's only.
  Object* table = make("TABLE_VIEW");
  EXPECT_EQ(kernel::grseg_view_part(table), nullptr);
  EXPECT_EQ(kernel::set_graph_names(table, "a", "b", "c"), host::status::bad_request);
  EXPECT_EQ(kernel::table_view_part(view), nullptr);
}

TEST_F(GrsegView, GraphNamesAreCopiedAndReplaced) {
  Object* view = make("GRSEG_VIEW");
  std::string library = "WORK";
  ASSERT_EQ(kernel::set_graph_names(view, library, "GSEG", "GPLOT"), 0);
  // Same length as "WORK", so the text is overwritten in place: a view holding only the pointer
  // would now read "XXXX".
  library = "XXXX";  // the view keeps its own copy
  const host::GrsegViewPart* part = kernel::grseg_view_part(view);
  EXPECT_EQ(text(part->library), "WORK");
  EXPECT_EQ(text(part->catalog), "GSEG");
  EXPECT_EQ(text(part->entry), "GPLOT");
  // A longer library and an empty catalog show that nothing of "WORK" or "GSEG" stays behind.
  ASSERT_EQ(kernel::set_graph_names(view, "SASUSER", "", "GPLOT1"), 0);
  EXPECT_EQ(text(part->library), "SASUSER");
  EXPECT_EQ(text(part->catalog), "");
  EXPECT_EQ(text(part->entry), "GPLOT1");
}

TEST_F(GrsegView, SetupIsAnswered) {
  Object* view = make("GRSEG_VIEW");
  // Sent with no graph names set; only the zero status is checked.
  EXPECT_EQ(k.objects().send(view, nullptr, 733, 0, nullptr), 0);
}

}  // namespace
