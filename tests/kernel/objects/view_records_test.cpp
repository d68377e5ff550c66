// The host's view parents and the records the host builds for a view: what new puts in the
// host part, the column list and header chain with their numbers, the span and stacking
// lists, data rows with continuation pieces, the tree and the batch line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "host/views.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/view_records.h"
#include "kernel/core/encodings.h"
#include "kernel/core/options.h"

namespace {

using host::Object;
using Cells = std::vector<std::vector<std::string>>;

// Each test creates a host view by class name, fills it through the kernel's record builders, and
// then walks the linked records in the view's host part to check links, numbers and texts. The
// builders work on the view object, while the checks mostly read the part that table_view_part,
// tree_view_part or batch_view_part returns for it. Failures injected into the kernel's memory are
// cleared again within the test that set them.
class ViewRecords : public ::testing::Test {
 protected:
  ViewRecords() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  // The items are taken by value because create wants a pointer to items it may write. The check
  // is an EXPECT because an ASSERT cannot be used in a function that returns a value; after a
  // failure the test goes on with whatever create left in object.
  Object* make(std::string_view class_name, std::vector<host::AttributeItem> items = {}) {
    Object* object = nullptr;
    EXPECT_EQ(k.objects().create("zun", class_name, static_cast<int32_t>(items.size()),
                                 items.data(), &object),
              0);
    return object;
  }
  // The text is read by its recorded length and not up to a NUL, so a wrong length shows up even
  // when the characters are right.
  static std::string value(const host::ColumnRecord* piece) {
    return std::string(piece->value_text, static_cast<size_t>(piece->value_length));
  }
  // The column is its own first piece, so a cell without continuations gives a list of one text,
  // and an empty cell gives one empty text, not an empty list.
  static std::vector<std::string> pieces(const host::ColumnRecord* column) {
    std::vector<std::string> texts;
    for (const host::ColumnRecord* p = column; p; p = p->next_piece) texts.push_back(value(p));
    return texts;
  }

  kernel::Kernel k;
  int agent = 0;  // any address stands for the agent and the style template here
  int styles = 0;
};

TEST_F(ViewRecords, NewFillsTheCommonWordsOfEachPart) {
  const std::vector<host::AttributeItem> items = {
      kel::object_item(host::attr::output_agent, &agent),
      kel::object_item(host::attr::style, &styles)};
  Object* table = make("TABLE_VIEW", items);
  Object* tree = make("TREE_VIEW", items);
  Object* batch = make("BATCH_VIEW", items);
  const host::TableViewPart* t = kernel::table_view_part(table);
  const host::TreeViewPart* r = kernel::tree_view_part(tree);
  const host::BatchViewPart* b = kernel::batch_view_part(batch);
  ASSERT_TRUE(t && r && b);
  // The comparison is by address: the part points at the kernel's one trace switch and holds no
  // copy of its value.
  EXPECT_EQ(t->trace, &k.host_classes().trace_switch());
  EXPECT_EQ(t->agent, static_cast<void*>(&agent));
  EXPECT_EQ(t->style_template, static_cast<void*>(&styles));
  EXPECT_EQ(r->agent, static_cast<void*>(&agent));
  EXPECT_EQ(r->style_template, static_cast<void*>(&styles));
  EXPECT_EQ(b->trace, &k.host_classes().trace_switch());
  EXPECT_EQ(b->agent, static_cast<void*>(&agent));
  // The record pointer leads back into the same part, so the line storage lives as long as the
  // part does.
  EXPECT_EQ(b->line_record, &b->line_storage);
  // Each part belongs to its own class only.
  EXPECT_EQ(kernel::table_view_part(tree), nullptr);
  EXPECT_EQ(kernel::tree_view_part(batch), nullptr);
  EXPECT_EQ(kernel::batch_view_part(table), nullptr);
  // The builders check the class as well: on a view of the wrong kind those that return a record
  // give nullptr, and those that return a status give bad_request.
  EXPECT_EQ(kernel::add_table_column(tree, "A"), nullptr);
  EXPECT_EQ(kernel::add_tree_entry(table, "a", "b"), nullptr);
  EXPECT_EQ(kernel::set_batch_line(tree, 'd', " x"), host::status::bad_request);
  EXPECT_EQ(kernel::set_table_row(batch, Cells{}), host::status::bad_request);
}

// setup, process_data and pre_table reach the host parent when a view class passes them on.
TEST_F(ViewRecords, TheParentsAnswerWhatTheirViewsPassOn) {
  struct Case {
    const char* view;
    int32_t selector;
  };
  for (const Case& c : {Case{"TABLE_VIEW", 733}, Case{"TABLE_VIEW", 967}, Case{"TREE_VIEW", 766},
                        Case{"TREE_VIEW", 967}, Case{"BATCH_VIEW", 733}}) {
    SCOPED_TRACE(c.view);
    Object* view = make(c.view);
    EXPECT_EQ(wobmth(view, nullptr, c.selector, 0, nullptr), 0) << c.selector;
  }
}

TEST_F(ViewRecords, ColumnsAreNumberedInOrderWithoutTheHiddenOnes) {
  Object* view = make("TABLE_VIEW");
  host::ColumnRecord* a = kernel::add_table_column(view, "A");
  // The third argument makes the column hidden.
  host::ColumnRecord* hidden = kernel::add_table_column(view, "Hidden", true);
  host::ColumnRecord* b = kernel::add_table_column(view, "");
  ASSERT_TRUE(a && hidden && b);
  const host::TableRecord& t = kernel::table_view_part(view)->table;
  // Only visible columns are counted and numbered: A gets 1, the hidden one keeps 0, and the last
  // gets 2, not 3.
  EXPECT_EQ(t.column_count, 2);
  EXPECT_EQ(a->number, 1);
  EXPECT_EQ(hidden->number, 0);
  EXPECT_EQ(b->number, 2);
  EXPECT_EQ(t.first_column, a);
  // A hidden column still stands in both the column list and the header chain, so code that walks
  // either must expect records with number 0.
  EXPECT_EQ(a->next, hidden);
  EXPECT_EQ(hidden->next, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(t.first_header, a);
  EXPECT_EQ(a->header_next, hidden);
  EXPECT_EQ(b->header_previous, hidden);
  EXPECT_EQ(a->header_previous, nullptr);
  EXPECT_EQ(std::string(hidden->header_text, hidden->header_length), "Hidden");
  EXPECT_TRUE(a->cell_flags & host::column_bits::header_shown);
  // The last column was added with an empty header text, and so its header is not marked as shown.
  EXPECT_FALSE(b->cell_flags & host::column_bits::header_shown);
  EXPECT_EQ(a->data_value, -1);
  EXPECT_EQ(a->justification, 'L');
}

TEST_F(ViewRecords, SpanningTextsJoinTheListsOfTheirPlaceInOrder) {
  Object* view = make("TABLE_VIEW");
  host::ColumnRecord* a = kernel::add_table_column(view, "A");
  host::ColumnRecord* b = kernel::add_table_column(view, "B");
  host::SpanRecord* h1 = kernel::add_spanning_text(view, kernel::SpanPlace::head, "H1", a, b);
  // The foot text is added between the two head texts to show that the places keep separate lists:
  // h1 still links straight to h2.
  host::SpanRecord* f1 = kernel::add_spanning_text(view, kernel::SpanPlace::foot, "F1", a, a);
  host::SpanRecord* h2 = kernel::add_spanning_text(view, kernel::SpanPlace::head, "H2", b, b);
  ASSERT_TRUE(h1 && f1 && h2);
  const host::TableRecord& t = kernel::table_view_part(view)->table;
  EXPECT_EQ(t.head_spans, h1);
  EXPECT_EQ(h1->next, h2);
  // Every span is linked twice, once in the list of its place and once in the stacking list, each
  // with its own next pointer.
  EXPECT_EQ(t.head_stack, h1);
  EXPECT_EQ(h1->next_stacked, h2);
  EXPECT_EQ(h2->next_stacked, nullptr);
  EXPECT_EQ(t.foot_spans, f1);
  EXPECT_EQ(t.foot_stack, f1);
  EXPECT_EQ(f1->next, nullptr);
  EXPECT_EQ(std::string(h2->text, h2->length), "H2");
  EXPECT_EQ(h2->first, b);
  EXPECT_EQ(h2->last, b);
  // A span needs both of its end columns; a null first column is refused.
  EXPECT_EQ(kernel::add_spanning_text(view, kernel::SpanPlace::head, "X", nullptr, b), nullptr);
}

TEST_F(ViewRecords, RowsFillValueTextsAndPieces) {
  Object* view = make("TABLE_VIEW");
  host::ColumnRecord* a = kernel::add_table_column(view, "A");
  host::ColumnRecord* b = kernel::add_table_column(view, "B");
  // The style is only an address here and is never used as an object. It is set before the first
  // row so that the continuation pieces made by that row can be seen to carry it.
  a->data_style = reinterpret_cast<Object*>(&styles);
  host::TableRecord& t = kernel::table_view_part(view)->table;
  EXPECT_EQ(t.current_row, nullptr);

  ASSERT_EQ(kernel::set_table_row(view, Cells{{"one", "two", "three"}, {"x"}}), 0);
  EXPECT_NE(t.current_row, nullptr);
  // Rows count from 0, and each row set afterwards adds one.
  EXPECT_EQ(t.row_index, 0);
  EXPECT_EQ(pieces(a), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(pieces(b), std::vector<std::string>{"x"});
  // A continuation piece is a copy of its column, outside the lists.
  const host::ColumnRecord* second = a->next_piece;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->data_style, a->data_style);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(second->header_next, nullptr);

  // Fewer pieces cut the chain; more reuse what is there first. Missing cells are empty.
  ASSERT_EQ(kernel::set_table_row(view, Cells{{"1"}}), 0);
  EXPECT_EQ(t.row_index, 1);
  EXPECT_EQ(pieces(a), std::vector<std::string>{"1"});
  EXPECT_EQ(pieces(b), std::vector<std::string>{""});
  ASSERT_EQ(kernel::set_table_row(view, Cells{{"p", "q"}, {}}), 0);
  EXPECT_EQ(pieces(a), (std::vector<std::string>{"p", "q"}));
  // The chain had been cut to one piece, so this checks that a piece joined on again still has the
  // column's style.
  EXPECT_EQ(a->next_piece->data_style, a->data_style);
  EXPECT_EQ(t.row_index, 2);
  // A row with as many pieces keeps them, with what the view made in them.
  host::ColumnRecord* kept = a->next_piece;
  ASSERT_EQ(kernel::set_table_row(view, Cells{{"r", "s"}}), 0);
  EXPECT_EQ(a->next_piece, kept);
  EXPECT_EQ(pieces(a), (std::vector<std::string>{"r", "s"}));

  // A text is written over the last one where it fits, else copied anew: either way it ends
  // with a NUL.
  for (const char* text : {"a much longer text", "short", "", "longer than short"}) {
    ASSERT_EQ(kernel::set_table_row(view, Cells{{text}, {text}}), 0);
    EXPECT_EQ(pieces(a), std::vector<std::string>{text});
    // The check above reads by length and this one up to the NUL, so the two together show that
    // length and terminator agree.
    EXPECT_STREQ(a->value_text, text);
    EXPECT_STREQ(b->value_text, text);
  }

  kernel::end_table_rows(view);
  EXPECT_EQ(t.current_row, nullptr);
}

// A row of one-piece cells given as texts (the table part at hand): each column's text, the
// pieces a longer row left cut, missing cells empty, the row counted as any other.
TEST_F(ViewRecords, RowsOfOnePieceCellsTakeTheirTexts) {
  Object* view = make("TABLE_VIEW");
  host::ColumnRecord* a = kernel::add_table_column(view, "A");
  host::ColumnRecord* b = kernel::add_table_column(view, "B");
  host::TableViewPart* part = kernel::table_view_part(view);
  // This row leaves A with two pieces, so the first one-piece row below has a chain to cut.
  ASSERT_EQ(kernel::set_table_row(view, Cells{{"one", "two"}, {"x"}}), 0);
  ASSERT_NE(a->next_piece, nullptr);
  // Each entry gives the cells of a row and then the texts expected in columns A and B; a cell
  // that is not given must come out as "".
  const struct {
    std::vector<std::string_view> cells;
    const char* a;
    const char* b;
  } rows[] = {
      {{"1", "2"}, "1", "2"},
      {{"a much longer text"}, "a much longer text", ""},
      {{}, "", ""},
      {{"short", "longer than short"}, "short", "longer than short"},
  };
  // The row set above took index 0, so the four rows here run from 1 to 4.
  int32_t index = 1;
  for (const auto& r : rows) {
    // This overload is handed the table part, which spares it looking the part up from the view
    // for every row.
    ASSERT_EQ(kernel::set_table_row(view, part, r.cells), 0);
    EXPECT_EQ(pieces(a), std::vector<std::string>{r.a});
    EXPECT_EQ(pieces(b), std::vector<std::string>{r.b});
    EXPECT_STREQ(a->value_text, r.a);
    // The current row is the first column's record, through which the other cells are reached.
    EXPECT_EQ(part->table.current_row, a);
    EXPECT_EQ(part->table.row_index, index++);
  }
  // The next allocation is made to fail. The text must be longer than those before it, because a
  // text that fits is written in place and would succeed without allocating: this one has 27
  // characters, the longest before it 18.
  k.memory().fail_nth(1);
  const std::vector<std::string_view> longer = {"longer than any text before"};
  EXPECT_EQ(kernel::set_table_row(view, part, longer), host::status::no_memory);
  k.memory().clear_failures();
  // Failures are cleared first, so the status here comes from the null part and not from memory.
  EXPECT_EQ(kernel::set_table_row(view, nullptr, longer), host::status::bad_request);
}

TEST_F(ViewRecords, ARowThatRunsOutOfMemoryFails) {
  Object* view = make("TABLE_VIEW");
  kernel::add_table_column(view, "A");
  // The column has had no value yet, so its first text needs an allocation, and the row reports
  // no_memory.
  k.memory().fail_nth(1);
  EXPECT_EQ(kernel::set_table_row(view, Cells{{"v"}}), host::status::no_memory);
  k.memory().clear_failures();
  // The failure is armed again because clear_failures has just removed it. A builder that returns
  // a record has no status to give, so running out of memory shows as nullptr.
  k.memory().fail_nth(1);
  EXPECT_EQ(kernel::add_table_column(view, "B"), nullptr);
  k.memory().clear_failures();
}

TEST_F(ViewRecords, TheRowControlColumnHoldsItsText) {
  Object* view = make("TABLE_VIEW");
  ASSERT_EQ(kernel::set_row_control(view, "AB"), 0);
  const host::ColumnRecord* c = kernel::table_view_part(view)->table.row_control;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(value(c), "AB");
  // The row control column hangs on its own pointer and does not enter the column list, which
  // stays empty.
  EXPECT_EQ(kernel::table_view_part(view)->table.first_column, nullptr);
}

TEST_F(ViewRecords, TreeEntriesAndTheirLines) {
  Object* view = make("TREE_VIEW");
  host::TreeEntry* first = kernel::add_tree_entry(view, "name", "value");
  host::TreeEntry* second = kernel::add_tree_entry(view, "n2", "v2");
  ASSERT_TRUE(first && second);
  // Lines hang from their entry through next_line, apart from the next chain that joins the
  // entries. A new line goes to the end: first, then "more", then "last".
  host::TreeEntry* line = kernel::add_tree_line(view, first, "more");
  host::TreeEntry* last = kernel::add_tree_line(view, first, "last");
  ASSERT_TRUE(line && last);
  const host::TreeRecord& tree = kernel::tree_view_part(view)->tree;
  EXPECT_EQ(tree.first, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(first->next_line, line);
  EXPECT_EQ(line->next_line, last);
  EXPECT_EQ(std::string(first->name, first->name_length), "name");
  EXPECT_EQ(std::string(last->value, last->value_length), "last");
  // A line needs an entry to hang from, so a null entry is refused.
  EXPECT_EQ(kernel::add_tree_line(view, nullptr, "x"), nullptr);

  ASSERT_EQ(kernel::set_tree_title(view, "Title"), 0);
  EXPECT_EQ(std::string(tree.title, tree.title_length), "Title");
  // A title nine characters too long is cut to the room and still returns 0, so a caller is not
  // told of the cut.
  ASSERT_EQ(kernel::set_tree_title(view, std::string(host::tree_title_size + 9, 'x')), 0);
  EXPECT_EQ(tree.title_length, host::tree_title_size);
}

// The column and span records carry their texts' lengths in 16 bits: a longer text is refused,
// never cut to its length modulo 65,536.
TEST_F(ViewRecords, TextsLongerThanTheirRecordsLengthsAreRefused) {
  Object* view = make("TABLE_VIEW");
  // 32767 is the largest length a signed 16-bit field holds, and it must still be accepted.
  host::ColumnRecord* a = kernel::add_table_column(view, std::string(32767, 'h'));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->header_length, 32767);
  // 32768 is the first length too long. The other two would wrap to believable values, 65537 to 1
  // and 70000 to 4464, so a missing check would cut the text silently.
  for (size_t length : {32768u, 65537u, 70000u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    EXPECT_EQ(kernel::add_table_column(view, text), nullptr);
    EXPECT_EQ(kernel::add_spanning_text(view, kernel::SpanPlace::head, text, a, a), nullptr);
  }
  host::SpanRecord* span =
      kernel::add_spanning_text(view, kernel::SpanPlace::head, std::string(32767, 's'), a, a);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->length, 32767);
}

// A title cut to its record's room ends on a whole UTF-8 character of the session.
TEST_F(ViewRecords, TreeTitlesAreCutOnCharacterBoundaries) {
  // The option is set first and the session encoding synchronized after it, before any title is
  // set, so that the cut is made by UTF-8 rules.
  k.options().set_character("ENCODING", "utf-8");
  kernel::sync_session_encoding(k);
  Object* view = make("TREE_VIEW");
  const host::TreeRecord& tree = kernel::tree_view_part(view)->tree;
  // Leads of 0, 1 and 2 cover both parities, so whether the room is odd or even, at least one
  // title has a character across its end.
  for (size_t lead : {0u, 1u, 2u}) {
    SCOPED_TRACE(lead);
    // "é" is two bytes: with lead bytes of 'a' before, one of them straddles the room.
    std::string title(lead, 'a');
    while (title.size() < host::tree_title_size + 4) title += "\xC3\xA9";
    ASSERT_EQ(kernel::set_tree_title(view, title), 0);
    // The room after the lead holds whole two-byte characters, and an odd byte left over is
    // dropped. With a room of 10 and a lead of 1, 9 bytes remain, four characters fit, and the
    // length is 1 + 8 = 9.
    const size_t expected = host::tree_title_size - (host::tree_title_size - lead) % 2;
    EXPECT_EQ(static_cast<size_t>(tree.title_length), expected);
    // The first byte left out must start a character: UTF-8 continuation bytes have 10 as their
    // top two bits, which the mask compares with 0x80. The title is at least four bytes longer
    // than the room, so the index is in range.
    EXPECT_NE(static_cast<unsigned char>(title[tree.title_length]) & 0xC0, 0x80);
  }
}

TEST_F(ViewRecords, TheBatchLineReplacesTheOneBefore) {
  Object* view = make("BATCH_VIEW");
  ASSERT_EQ(kernel::set_batch_line(view, 'd', "1first"), 0);
  // The second line is longer than the first and has another kind, so both the text and the kind
  // have to be replaced.
  ASSERT_EQ(kernel::set_batch_line(view, 'H', " second line"), 0);
  const host::BatchViewPart* b = kernel::batch_view_part(view);
  EXPECT_EQ(b->kind, 'H');
  // The leading blank counts as part of the line: one blank, "second", one blank and "line" make
  // 12.
  EXPECT_EQ(b->line_record->length, 12);
  EXPECT_EQ(std::string(b->line, static_cast<size_t>(b->line_record->length)), " second line");
}

}  // namespace
