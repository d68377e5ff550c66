// The markup element classes through kelmrk's router: each defined under its generic parent,
// and a second request for a class that is already defined defines nothing and answers 0.
#include <string>

#include "kernel/objects.h"
#include "tests/markup/stream_fixture.h"

namespace stream_tests {
namespace {

std::string defined_name(const host::ClassNode* node) {
  const host::ClassInfo* info = node->info;
  return std::string(info->name_space, static_cast<size_t>(info->namespace_length)) + "." +
         std::string(info->class_name, static_cast<size_t>(info->class_name_length));
}

using ElementClasses = StreamTest;

TEST_F(ElementClasses, NamespaceCarriersLoadUnderTheirGenericParents) {
  struct Case {
    const char* request;
    const char* defined_as;
    const char* parent;
  };
  const Case cases[] = {
      {"font", "MARKUP.FONT", "GENDOC.FONT"},
      {"color", "MARKUP.COLOR", "GENDOC.COLOR"},
      {"env_mgr", "MARKUP.ENV_MGR", "GENDOC.ENV_MGR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    host::ClassNode* node = nullptr;
    ASSERT_EQ(k.objects().load_class("markup", c.request, &node), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(defined_name(node), c.defined_as);
    EXPECT_EQ(node->info->class_flags, 1);
    ASSERT_NE(node->parent, nullptr);
    EXPECT_EQ(defined_name(node->parent), c.parent);
  }
}

TEST_F(ElementClasses, ASecondLoadWithTheSameRequestDefinesNothing) {
  for (const char* name : {"font", "color", "env_mgr"}) {
    SCOPED_TRACE(name);
    host::ClassLoadRequest* request = k.objects().make_request("markup", name);
    ASSERT_EQ(k.modules().load_class(request), 0);
    ASSERT_NE(request->class_info, nullptr);
    host::ClassInfo* first = request->class_info;
    host::ClassNode* node = k.objects().find_class("MARKUP", name);
    ASSERT_EQ(k.modules().load_class(request), 0);
    EXPECT_EQ(request->class_info, first);
    EXPECT_EQ(k.objects().find_class("MARKUP", name), node);
  }
}

}  // namespace
}  // namespace stream_tests
