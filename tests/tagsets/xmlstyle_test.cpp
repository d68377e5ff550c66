// The tagset destination's style classes through kelxml's router: each defined under its
// markup parent, defined once per request, requests the router does not take, and
// XML.ENVIRONMENT answering the forwarded selectors with the markup environment's routines.
#include <string>

#include "tests/gendoc/gendoc_fixture.h"

namespace gendoc_tests {
namespace {

// Both names come with their own lengths, so they are cut by length and no terminating zero is
// relied on.
std::string defined_name(const host::ClassNode* node) {
  const host::ClassInfo* info = node->info;
  return std::string(info->name_space, static_cast<size_t>(info->namespace_length)) + "." +
         std::string(info->class_name, static_cast<size_t>(info->class_name_length));
}

using StyleClasses = GendocTest;

TEST_F(StyleClasses, LoadUnderTheirMarkupParents) {
  struct Case {
    const char* name_space;
    const char* request;
    const char* defined_as;
    const char* parent;
  };
  // Requests come in mixed case, such as "LaTeX" with "environment", but the class is defined
  // under the upper-case name, here LATEX.ENVIRONMENT. Both name spaces share the same four markup
  // parents.
  const Case cases[] = {
      {"xml", "font", "XML.FONT", "MARKUP.FONT"},
      {"XML", "Color", "XML.COLOR", "MARKUP.COLOR"},
      {"xml", "environment", "XML.ENVIRONMENT", "MARKUP.ENVIRONMENT"},
      {"xml", "env_mgr", "XML.ENV_MGR", "MARKUP.ENV_MGR"},
      {"latex", "font", "LATEX.FONT", "MARKUP.FONT"},
      {"latex", "color", "LATEX.COLOR", "MARKUP.COLOR"},
      {"LaTeX", "environment", "LATEX.ENVIRONMENT", "MARKUP.ENVIRONMENT"},
      {"latex", "env_mgr", "LATEX.ENV_MGR", "MARKUP.ENV_MGR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defined_as);
    host::ClassNode* node = nullptr;
    ASSERT_EQ(k.objects().load_class(c.name_space, c.request, &node), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(defined_name(node), c.defined_as);
    EXPECT_EQ(node->info->class_flags, 1);
    ASSERT_NE(node->parent, nullptr);
    EXPECT_EQ(defined_name(node->parent), c.parent);

    // A second request for the same class defines nothing new.
    host::ClassLoadRequest* request = k.objects().make_request(c.name_space, c.request);
    // This goes to the module router directly, with the same request object both times. Comparing
    // the pointers, not the names, shows that the second call hands back the first definition.
    ASSERT_EQ(k.modules().load_class(request), 0);
    host::ClassInfo* first = request->class_info;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(k.modules().load_class(request), 0);
    EXPECT_EQ(request->class_info, first);
  }
}

TEST_F(StyleClasses, RequestsTheRouterDoesNotTake) {
  // "environments" begins with a name the router does take, so it only fails if the whole name is
  // compared.
  for (const char* name : {"table", "environments", "tcell"}) {
    host::ClassLoadRequest* request = k.objects().make_request("latex", name);
    EXPECT_EQ(k.modules().load_class(request), host::status::no_class) << name;
  }
}

TEST_F(StyleClasses, XmlEnvironmentAnswersWithTheMarkupRoutines) {
  Object* owner = string_manager();
  Object* e = make("xml", "environment",
                   {kel::object_item(g::env_attr::owner, owner),
                    kel::int_item(g::env_attr::no_resolve, 1),
                    kel::int_item(host::attr::style_mapping, 1)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  g::EnvironmentFields& f = environment_fields(e);
  constexpr int32_t weight = 54, font_size = 34;
  // The item made from it below holds only its address, so the size must live until the resolve
  // has run.
  kel::SizeValue size{3, kel::size_unit::none, nullptr};
  f.specified[weight] = kel::int_item(st::slots[weight].code, 5);
  f.specified[font_size] = kel::address_item(st::slots[font_size].code, &size);
  // Resolving turns the specified slots into texts in the resolved ones: weight 5 becomes "bold",
  // and size 3 without a unit becomes "9pt".
  ASSERT_EQ(send(e, g::env_selector::resolve), 0);
  EXPECT_EQ(kel::item_text(f.resolved[weight]), "bold");
  EXPECT_EQ(kel::item_text(f.resolved[font_size]), "9pt");  // the style-sheet form

  // The overlay item is passed by its code, 1827, and must land in slot 15 of the specified
  // values.
  ASSERT_EQ(send(e, g::env_selector::overlay, {kel::string_item(1827, "tip")}), 0);
  EXPECT_EQ(kel::item_text(f.specified[15]), "tip");

  // The object starts with one reference, so after the bind it takes two releases to destroy it. f
  // points into the object and must not be used after the second.
  ASSERT_EQ(send(e, g::env_selector::bind), 0);
  EXPECT_EQ(f.reference_count, 2);
  ASSERT_EQ(send(e, g::env_selector::release), 0);
  EXPECT_TRUE(k.objects().is_object(e));
  ASSERT_EQ(send(e, g::env_selector::release), 0);
  EXPECT_FALSE(k.objects().is_object(e));
}

}  // namespace
}  // namespace gendoc_tests
