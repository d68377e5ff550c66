// MARKUP.TREE_VIEW writes its tree as a two-column table in one process_data call;
// MARKUP.BY_VIEW loads under its host parent and adds nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/markup/view_fixture.h"

namespace view_tests {
namespace {

// Tests that start from tree() share two style tokens, which is why the expected table lines carry
// 380=TreeStyle and 1830=TreeParent. The styles are loaded in the constructor because view() hands
// the style template over when the view is created.
class TreeView : public ViewTest {
 protected:
  TreeView() { load_styles(); }

  // The null check is an EXPECT followed by an if, so a missing view part is reported and the view
  // is still returned. The two styles are only named addresses from style(), with no object behind
  // them.
  Object* tree() {
    Object* v = view("tree_view");
    host::TreeViewPart* h = kernel::tree_view_part(v);
    EXPECT_NE(h, nullptr);
    if (h) {
      h->tree.style = style("TreeStyle");
      h->tree.parent_style = style("TreeParent");
    }
    return v;
  }
  // The value of entries goes out as item 0 and is not a row count: with 1 the first test gets
  // both of its rows, with 0 nothing is written.
  Status process(Object* v, int32_t entries) {
    return send(v, vs::process_data, {kel::int_item(0, entries)});
  }
};

TEST_F(TreeView, WritesATwoColumnTableWithTitle) {
  Object* v = tree();
  ASSERT_EQ(kernel::set_tree_title(v, "Model"), 0);
  ASSERT_NE(kernel::add_tree_entry(v, "Intercept", "1.5"), nullptr);
  host::TreeEntry* slope = kernel::add_tree_entry(v, "Slope parameter", "0.25");
  ASSERT_NE(slope, nullptr);
  ASSERT_NE(kernel::add_tree_line(v, slope, "(standard error 0.0125)"), nullptr);
  ASSERT_NE(kernel::add_tree_line(v, slope, "p < .001"), nullptr);
  ASSERT_EQ(process(v, 1), 0);
  // The column widths are the longest texts of each column. "Slope parameter" has 15 characters
  // and gives 0=15; "(standard error 0.0125)" has 23 and gives 0=23, so added lines count as well
  // as first values. Each added line stays in its entry's cell as a break_line and a put_string
  // before cell_end.
  const std::vector<std::string> expected = {
      "table_start 380=TreeStyle 1830=TreeParent",
      "colspec_start",
      "colspec 0=15 0='l' 0=20 0=0",
      "colspec 0=23 0='l' 0=20 0=0",
      "colspec_end",
      "head_start",
      "row_start",
      "format_cell 153=\"Model\" 840=1 841=2 2343='C' 380=Header 1830=TreeParent",
      "row_end",
      "head_end",
      "body_start",
      "row_start",
      "format_cell 153=\"Intercept\" 2343='R' 2634='T' 380=Header 1830=TreeParent",
      "cell_start 153=\"1.5\" 2343='L' 380=Data 1830=TreeParent",
      "cell_end",
      "row_end",
      "row_start",
      "format_cell 153=\"Slope parameter\" 2343='R' 2634='T' 380=Header 1830=TreeParent",
      "cell_start 153=\"0.25\" 2343='L' 380=Data 1830=TreeParent",
      "break_line",
      "put_string 153=\"(standard error 0.0125)\" 2343='L'",
      "break_line",
      "put_string 153=\"p < .001\" 2343='L'",
      "cell_end",
      "row_end",
      "body_end",
      "foot_start",
      "foot_end",
      "table_end",
  };
  EXPECT_EQ(take_lines(), expected);
  EXPECT_EQ(destroy(v), 0);
  // The take_lines() above emptied the record, so this shows that deleting the view sends no event
  // of its own.
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(TreeView, WithoutATitleThereAreNoHeadRows) {
  Object* v = tree();
  ASSERT_NE(kernel::add_tree_entry(v, "n", "10"), nullptr);
  ASSERT_EQ(process(v, 1), 0);
  const std::vector<std::string> lines = take_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "head_start"), 0);
  // An ASSERT, because lines.end() - 4 below would be out of range on a shorter list.
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"body_end", "foot_start", "foot_end", "table_end"}));
}

TEST_F(TreeView, NoEntriesWritesNothing) {
  Object* v = tree();
  ASSERT_NE(kernel::add_tree_entry(v, "n", "10"), nullptr);
  EXPECT_EQ(process(v, 0), 0);
  // Sent without any item, the call must behave as it does with a zero.
  EXPECT_EQ(send(v, vs::process_data), 0);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(TreeView, AFailingEventEndsTheCall) {
  Object* v = tree();
  ASSERT_NE(kernel::add_tree_entry(v, "a", "1"), nullptr);
  ASSERT_NE(kernel::add_tree_entry(v, "b", "2"), nullptr);
  // Entry a's cell is the first cell_start and b's the second, so the first row goes through
  // before the failure.
  fail_at(ev::cell_start, 2, host::status::no_memory);
  EXPECT_EQ(process(v, 1), host::status::no_memory);
  // The document records an event before it answers the failure. The failing cell is therefore the
  // last line, and no closing events may follow it.
  EXPECT_EQ(take_lines().back(), "cell_start 153=\"2\" 2343='L' 380=Data 1830=TreeParent");
  // A view whose agent has no document: the read fails and nothing is sent.
  fail_at(0);
  // The header class is defined without attributes, so it has no document to give.
  Object* lost = make("VTEST", "header");
  Object* w = make("markup", "tree_view", {kel::object_item(host::attr::output_agent, lost)});
  EXPECT_NE(process(w, 1), 0);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(TreeView, OnlyExitedIsTraced) {
  Object* v = tree();
  k.host_classes().trace_switch() = 1;
  ASSERT_EQ(process(v, 0), 0);
  k.host_classes().trace_switch() = 0;
  EXPECT_EQ(trace_lines("selector 766: Exited."), 1);
  EXPECT_EQ(trace_lines("Entered."), 0);
}

TEST_F(TreeView, ATitleIsCutToItsRecord) {
  Object* v = tree();
  // The 300 characters must stay above host::tree_title_size, or the length would be that of the
  // text itself. The status is still 0: cutting is not an error.
  ASSERT_EQ(kernel::set_tree_title(v, std::string(300, 't')), 0);
  EXPECT_EQ(kernel::tree_view_part(v)->tree.title_length, host::tree_title_size);
}

TEST_F(TreeView, TheByViewLoadsUnderItsHostParent) {
  Object* by = view("by_view");
  ASSERT_NE(by, nullptr);
  const host::ClassNode* node = by->class_node;
  EXPECT_EQ(std::string(node->info->class_name, node->info->class_name_length), "BY_VIEW");
  // Parent and child are both called BY_VIEW, so the name alone could not tell them apart. The
  // parent is compared by address with the node found under ZUN.
  EXPECT_EQ(node->parent, k.objects().find_class("ZUN", "BY_VIEW"));
  EXPECT_EQ(destroy(by), 0);
}

}  // namespace
}  // namespace view_tests
