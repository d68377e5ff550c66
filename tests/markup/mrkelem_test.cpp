// The markup element classes through kelmrk's router: each defined under its generic parent,
// and a second request for a class that is already defined defines nothing and answers 0.
#include "markup/mrkelem.h"

#include <string>

#include "kernel/objects/objects.h"
#include "tests/markup/markup_fixture.h"
#include "tests/markup/stream_fixture.h"

namespace stream_tests {
namespace {

// Joins a class's namespace and name with a dot, as in MARKUP.FONT. Both are cut by the lengths
// kept beside them, so neither has to end with a zero byte. The node and its info must not be
// null.
std::string defined_name(const host::ClassNode* node) {
  const host::ClassInfo* info = node->info;
  return std::string(info->name_space, static_cast<size_t>(info->namespace_length)) + "." +
         std::string(info->class_name, static_cast<size_t>(info->class_name_length));
}

using ElementClasses = StreamTest;

// The requests are in lower case and the defined names in upper case, so the comparison also shows
// which spelling a class is defined with. The parent is reached through the loaded node, which
// shows that loading the markup class brought in its generic parent as well.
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
    // One request object serves both loads: the first fills class_info, and the second must leave
    // that pointer and the class node as they are.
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

namespace markup_tests {
namespace {

namespace ea = kel::markup::element_attr;

// Elements are made for a document, so the fixture opens one first. Tests destroy their elements
// themselves, before d goes in the destructor.
class Elements : public MarkupTest {
 protected:
  Elements() {
    define_test_document();
    d = document(dir.file("elements.txt"));
    EXPECT_EQ(last_status, 0) << k.log().all_text();
  }
  ~Elements() override { destroy(d); }

  template <typename Fields>
  Fields& element_fields(Object* element, const char* class_name) {
    // An object's fields for one class lie instance_offset bytes past its start. The cast is
    // unchecked: Fields must be the struct of class_name, and the class must be loaded, which
    // making the element has done by then.
    const host::ClassNode* node = k.objects().find_class("MARKUP", class_name);
    return *reinterpret_cast<Fields*>(reinterpret_cast<uint8_t*>(element) +
                                      node->info->instance_offset);
  }

  Object* d = nullptr;
};

TEST_F(Elements, TableRowAndCellKeepTheDocumentsPutBlock) {
  Object* table = make("markup", "table", {kel::object_item(1776, d)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  Object* row = make("markup", "trow", {kel::object_item(1776, d)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  Object* cell = make("markup", "tcell", {kel::object_item(1776, d)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  // The elements hold the address of the put block inside the document's own fields, not a copy,
  // so pointers are compared.
  kel::PutBlock* put = &fields(d).put;
  EXPECT_EQ(element_fields<kel::markup::MarkupTableFields>(table, "TABLE").put, put);
  EXPECT_EQ(element_fields<kel::markup::MarkupRowFields>(row, "TROW").put, put);
  auto& c = element_fields<kel::markup::MarkupCellFields>(cell, "TCELL");
  EXPECT_EQ(c.put, put);
  EXPECT_EQ(c.generic.document, d);  // the generic fields come first
  EXPECT_EQ(c.value, 0);             // no 907
  for (Object* element : {cell, row, table}) EXPECT_EQ(destroy(element), 0);
}

// The put block is taken from where it lay in the last document of the class read for one:
// elements made by turns for two documents of one class each keep their own document's.
TEST_F(Elements, ElementsOfTwoDocumentsByTurnsKeepTheirOwnDocumentsPutBlock) {
  Object* other = document(dir.file("other.txt"));
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  for (int round = 0; round < 3; ++round) {
    // Over three rounds the order runs d, other, other, d, d, other and so on. That covers an
    // element made right after one for the same document as well as after one for the other, where
    // a remembered address instead of a remembered place would give the wrong block.
    for (Object* owner : {d, other, other, d}) {
      SCOPED_TRACE(owner == d ? "the first document" : "the other document");
      Object* row = make("markup", "trow", {kel::object_item(1776, owner)});
      ASSERT_EQ(last_status, 0) << k.log().all_text();
      Object* cell = make("markup", "tcell", {kel::object_item(1776, owner)});
      ASSERT_EQ(last_status, 0) << k.log().all_text();
      EXPECT_EQ(element_fields<kel::markup::MarkupRowFields>(row, "TROW").put, &fields(owner).put);
      EXPECT_EQ(element_fields<kel::markup::MarkupCellFields>(cell, "TCELL").put, &fields(owner).put);
      for (Object* element : {cell, row}) EXPECT_EQ(destroy(element), 0);
    }
  }
  // The fixture's destructor destroys d alone.
  destroy(other);
}

TEST_F(Elements, ACellKeepsItsCreationValueAndDeletesItsObject) {
  Object* cell =
      make("markup", "tcell", {kel::object_item(1776, d), kel::int_item(ea::cell_value, 5)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  auto& c = element_fields<kel::markup::MarkupCellFields>(cell, "TCELL");
  EXPECT_EQ(c.value, 5);
  Object* owned = sink();
  // The field is set by hand; the cell owns the sink from here on, so destroying the cell must
  // destroy it too.
  c.owned = owned;
  EXPECT_EQ(destroy(cell), 0);
  EXPECT_FALSE(k.objects().is_object(owned));
}

TEST_F(Elements, AnElementWithoutADocumentIsNotLeftBehind) {
  host::PoolObject* owner = k.tasks().task_context()->pool;
  for (const char* name : {"table", "trow", "tcell"}) {
    SCOPED_TRACE(name);
    // The blocks of the task's pool are counted before and after, so a creation that fails has to
    // hand back what it took from that pool.
    const size_t before = k.memory().live_blocks(owner);
    Object* element = make("markup", name);
    EXPECT_TRUE(host::failed(last_status));
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(k.memory().live_blocks(owner), before);
  }
}

}  // namespace
}  // namespace markup_tests
