// MARKUP.BATCH_VIEW: line-printer lines into one-cell "Batch" tables, steered by the line
// kind and the carriage-control character, with page requests to the agent.
#include <string>
#include <vector>

#include "tests/markup/view_fixture.h"

namespace view_tests {
namespace {

// Feeds print lines one at a time to a batch view and compares the document events and page
// requests they cause. A text line opens table, row and cell if none are open, and later lines
// join that cell until a line of another kind, a carriage control or the view's delete closes
// them. The open table and the pending eject live in the view between calls, so the order of the
// lines decides the outcome. take_lines empties the record, so each check covers only the events
// since the one before.
constexpr const char* batch_table = "table_start 380=\"Batch\"";
constexpr const char* batch_cell = "cell_start 380=\"batch\" 2343='l' 1779=1";
constexpr const char* new_page = "agent.new_page 949=1 950=1 2024=1";

// The last item, 821, is 1 where lines share a cell and 0 where each line has a row of its own.
std::string put(const std::string& text, int new_line = 1) {
  return "put_string 0=\"" + text + "\" 917=0 1779=0 396=-65536 821=" + std::to_string(new_line);
}

class BatchView : public ViewTest {
 protected:
  Object* batch(bool row_per_line = false) {
    Object* v = view("batch_view");
    own(v).row_per_line = row_per_line;
    EXPECT_EQ(send(v, vs::setup), 0);
    return v;
  }
  // The view's own fields lie at its class's instance offset inside the object, so the cast holds
  // only for an object of class BATCH_VIEW.
  kel::markup::BatchViewFields& own(Object* v) {
    const host::ClassNode* node = k.objects().find_class("MARKUP", "BATCH_VIEW");
    return *reinterpret_cast<kel::markup::BatchViewFields*>(reinterpret_cast<uint8_t*>(v) +
                                                            node->info->instance_offset);
  }
  // Each line: its kind letter, then the carriage-control character and the text.
  void lines(Object* v, const std::vector<std::string>& given) {
    for (const std::string& line : given) {
      // A line needs at least its kind letter, since substr(1) throws on an empty string. "D1two"
      // is kind 'D', carriage control '1' and text "two".
      ASSERT_EQ(kernel::set_batch_line(v, line[0], line.substr(1)), 0);
      ASSERT_EQ(send(v, vs::format_row), 0) << line;
    }
  }
};

TEST_F(BatchView, SetupRaisesTheDocumentsBatchCount) {
  document_fields().batch_count = 4;
  batch();
  EXPECT_EQ(document_fields().batch_count, 5);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(BatchView, LinesGoIntoOneCellAndDeleteClosesTheTable) {
  Object* v = batch();
  // The line of kind "b" leaves no event, and the closing events come only with the delete.
  lines(v, {"d first", "d second", "b ignored"});
  EXPECT_EQ(destroy(v), 0);
  const std::vector<std::string> expected = {batch_table, "row_start", batch_cell,
                                             put("first"), put("second"),
                                             "cell_end", "row_end", "table_end"};
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(BatchView, ANewPageLineEndsTheBatchAndAsksForAPage) {
  Object* v = batch();
  // Both lines carry carriage control 1, but the first finds no open batch and so asks for no
  // page. The capital letter works like the small one.
  lines(v, {"d1one", "D1two"});
  const std::vector<std::string> expected = {
      batch_table, "row_start", batch_cell, put("one"), "cell_end", "row_end", "table_end",
      "paragraph", new_page, batch_table, "row_start", batch_cell, put("two"),
  };
  EXPECT_EQ(take_lines(), expected);
  // The first line of a view has no batch to end: carriage control 1 starts the table only.
  Object* w = batch();
  lines(w, {"d1first"});
  EXPECT_EQ(take_lines().front(), batch_table);
}

TEST_F(BatchView, AnEjectGoesOnInTheOpenTableButPrecedesTheNextBatch) {
  Object* v = batch();
  // The "k" line writes nothing and only marks an eject. The next text line clears the mark
  // without asking for a page, because the table is still open.
  lines(v, {"d one", "k ", "d two"});
  const std::vector<std::string> same = {batch_table, "row_start", batch_cell, put("one"),
                                         put("two")};
  EXPECT_EQ(take_lines(), same);
  EXPECT_EQ(own(v).eject_pending, 0);
  // "f" ends the batch; the next text line asks for a page first.
  lines(v, {"f ", "d three"});
  const std::vector<std::string> after = {"cell_end", "row_end", "table_end", "paragraph",
                                          new_page, batch_table, "row_start", batch_cell,
                                          put("three")};
  EXPECT_EQ(take_lines(), after);
  // An "f" or "t" line while an eject is pending ends nothing.
  lines(v, {"k ", "f ", "t "});
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(BatchView, ATitleLineEndsTheBatchOnlyAfterText) {
  Object* v = batch();
  // The first title line is written like text, into the cell that the text line then shares. The
  // second closes the batch, and its own text does not appear among the events.
  lines(v, {"t title before", "d text", "t title after"});
  const std::vector<std::string> expected = {
      batch_table, "row_start", batch_cell, put("title before"), put("text"),
      "cell_end", "row_end", "table_end", "paragraph"};
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(BatchView, HeaderLines) {
  Object* v = batch();
  // Dropped while the agent holds stored titles.
  agent_fields().stored_titles = make("VTEST", "header");
  lines(v, {"h dropped"});
  EXPECT_TRUE(take_lines().empty());
  // With no stored titles a header line is written again.
  agent_fields().stored_titles = nullptr;
  // After an eject with a table open: the batch ends and a new table starts at once.
  lines(v, {"d body", "k ", "h header"});
  const std::vector<std::string> expected = {
      batch_table, "row_start", batch_cell, put("body"), "cell_end", "row_end", "table_end",
      "paragraph", "table_start 380=\"Batch\" 371=0", "row_start", batch_cell, put("header")};
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(BatchView, RowPerLineClosesEachLine) {
  Object* v = batch(true);
  lines(v, {"d one", "d two"});
  EXPECT_EQ(destroy(v), 0);
  // Cell and row close after each line, so only table_end is left for the delete.
  const std::vector<std::string> expected = {
      "table_start 380=\"Batch\" 673=0 679=\"none\"",
      "row_start", batch_cell, put("one", 0), "cell_end", "row_end",
      "row_start", batch_cell, put("two", 0), "cell_end", "row_end",
      "table_end"};
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(BatchView, FailuresEndTheCallAndDeleteStillDeletes) {
  Object* v = batch();
  fail_at(ev::put_string);
  ASSERT_EQ(kernel::set_batch_line(v, 'd', " x"), 0);
  EXPECT_EQ(send(v, vs::format_row), host::status::no_memory);
  // The failed put_string left the cell open, so the delete begins with cell_end. When that fails
  // too, row_end and table_end are not sent, but the object is gone all the same.
  fail_at(ev::cell_end);
  EXPECT_EQ(destroy(v), host::status::no_memory);
  EXPECT_FALSE(k.objects().is_object(v));
  const std::vector<std::string> expected = {batch_table, "row_start", batch_cell, put("x"),
                                             "cell_end"};
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(BatchView, TraceLinesWhileTheSwitchIsOn) {
  Object* v = batch();
  // Switched on after setup, so the trace holds only the one format_row and the delete.
  k.host_classes().trace_switch() = 1;
  lines(v, {"d x"});
  EXPECT_EQ(destroy(v), 0);
  k.host_classes().trace_switch() = 0;
  EXPECT_EQ(trace_lines("selector 767: Entered."), 1);
  EXPECT_EQ(trace_lines("selector 4: Exited."), 1);
}

}  // namespace
}  // namespace view_tests
