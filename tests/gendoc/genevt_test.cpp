// GENDOC.DOCUMENT's events through kelmrk: environments around elements answered in the
// caller's own items, tables created and nested in the document's namespace, the forwarders
// and their statuses, cells, captions and associations, graphs.
#include "gendoc/genevt.h"

#include "tests/gendoc/document_fixture.h"

namespace gendoc_tests {
namespace {

namespace ds = g::doc_selector;
namespace da = g::doc_attr;

// Sends selectors to a GENDOC.DOCUMENT object and checks what comes back from four sides: the
// status, the items as answered (`last`), the document's own fields (`doc(d)`) and the calls that
// recording GDOC.TABLE and GDOC.GRAPH objects note in `rec`. Each test begins with started(),
// because the events need a document that has had doc_start, and ends by destroying the document
// with status 0. Environment checks compare depth(d) with a value taken earlier in the same test,
// so they do not depend on what doc_start itself pushes. Failures are provoked through
// `rec.failing` and `rec.fail_table_new`.
class Events : public DocumentTest {
 protected:
  // EXPECT_EQ is used because the ASSERT macros return without a value and cannot stand in a
  // function that returns an Object*. A failed doc_start therefore marks the test as failed but
  // lets it run on.
  Object* started() {
    Object* d = document();
    EXPECT_EQ(send(d, ds::doc_start, {kel::string_item(da::style, "Body")}), 0);
    return d;
  }
};

TEST_F(Events, AnEmptySlotsItemLearnsTheElementsEnvironment) {
  Object* d = started();
  const int32_t before = depth(d);
  ItemList items{kel::string_item(da::style, "Para"),
                 kel::result_item(da::current_slots_answer, host::type::item_list),
                 kel::result_item(da::current_environment, host::type::object),
                 kel::string_item(1859, "para-class")};  // an element attribute: HTMLCLASS
  // The list is moved into send, so the answers are read from `last`, in the order sent: index 1
  // is the slots item, index 2 the environment item.
  ASSERT_EQ(send(d, ds::paragraph_start, std::move(items)), 0);
  EXPECT_EQ(depth(d), before + 1);
  const g::DocumentFields& f = doc(d);
  EXPECT_EQ(last[1].code, da::current_slots_answer);
  // An answered slots item carries the number of slot items as its length, and its pointer is the
  // document's own current_slots, not a copy.
  EXPECT_EQ(last[1].length, st::slot_items);
  EXPECT_EQ(kel::item_items(last[1]), f.current_slots);
  EXPECT_EQ(kel::item_object(last[2]), f.current_environment);
  // Attribute 1859 was given as a plain item of the paragraph and must turn up in resolved slot
  // 16, which shows that the caller's attributes went into the environment.
  EXPECT_EQ(kel::item_text(f.current_slots[16]), "para-class");
  EXPECT_EQ(last_event(ds::env_start), ds::paragraph_start);
  ASSERT_EQ(send(d, ds::paragraph_end), 0);
  // The end of an environment is reported under the selector that opened it, so paragraph_end
  // shows up here as paragraph_start.
  EXPECT_EQ(last_event(ds::env_end), ds::paragraph_start);
  EXPECT_EQ(depth(d), before);
  // format_paragraph opens and closes in one call; a depth that differs afterwards would mean that
  // one half of the pair was left out.
  EXPECT_EQ(send(d, ds::format_paragraph, {kel::string_item(da::style, "Para")}), 0);
  EXPECT_EQ(depth(d), before);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// Every empty 852 and 853 item of the caller's learns the element's environment, however many
// there are and wherever they stand (a continuation list included); a list without them is
// answered in the document's fields alone, and its other items are left as they were.
TEST_F(Events, EveryEmptySlotsAndEnvironmentItemOfTheCallersIsAnswered) {
  Object* d = started();
  // A reference, not a copy: the checks in the loop read the fields as they stand after the latest
  // event.
  const g::DocumentFields& f = doc(d);
  struct Case {
    const char* what;
    std::vector<int16_t> own;        // result items in the list sent
    std::vector<int16_t> continued;  // result items in a list it continues into
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one environment item", {da::current_environment}, {}},
      {"one slots item", {da::current_slots_answer}, {}},
      {"two slots items", {da::current_slots_answer, da::current_slots_answer}, {}},
      {"only in the continuation", {}, {da::current_environment}},
      {"both places", {da::current_slots_answer}, {da::current_environment, da::current_slots_answer}},
  };
  // The two answers differ in type: an environment comes back as an object, slots as an item list.
  // An item made with the wrong type would not be the empty item under test.
  const auto answer_item = [](int16_t code) {
    return kel::result_item(code, code == da::current_environment ? host::type::object
                                                                     : host::type::item_list);
  };
  for (const Case& c : cases) {
    for (const int32_t start : {ds::paragraph_start, ds::cell_start}) {
      // A cell needs a current table, so the cell rounds open one first and close it after
      // cell_end. That leaves the document as it was for the next round.
      if (start == ds::cell_start) {
        ASSERT_EQ(send(d, ds::table_start), 0) << c.what;
      }
      ItemList continued;
      for (int16_t code : c.continued) continued.add(answer_item(code));
      // A closing item with a value of its own, checked to be still 7 after the call. It also
      // keeps the continuation from being empty in the cases that put nothing there.
      continued.add(kel::int_item(1859, 7));
      ItemList items{kel::string_item(da::style, start == ds::cell_start ? "Data" : "Para")};
      for (int16_t code : c.own) items.add(answer_item(code));
      // The continuation item takes the address and count of `continued`, so that list has to be
      // complete by now. For "both places" the lists are style, slots, continuation and
      // environment, slots, 1859: three items each.
      items.add(kel::continuation_item(continued.data(), continued.count()));
      // The lists are handed over by address, without send, so that the answers can be read
      // afterwards in the very items the caller owns, in the first list and in the continuation.
      ASSERT_EQ(wobmth(d, nullptr, start, items.count(), items.data()), 0) << c.what;
      // With no empty items in the list the loop below compares nothing, so these two checks are
      // what the case "none" rests on.
      ASSERT_NE(f.current_environment, nullptr) << c.what;
      ASSERT_NE(f.current_slots, nullptr) << c.what;
      for (ItemList* list : {&items, &continued}) {
        for (int32_t i = 0; i < list->count(); ++i) {
          const AttributeItem& item = (*list)[static_cast<size_t>(i)];
          if (item.code == da::current_environment) {
            EXPECT_EQ(kel::item_object(item), f.current_environment) << c.what << " at " << i;
          } else if (item.code == da::current_slots_answer) {
            EXPECT_EQ(kel::item_items(item), f.current_slots) << c.what << " at " << i;
            EXPECT_EQ(item.length, st::slot_items) << c.what << " at " << i;
          }
        }
      }
      EXPECT_EQ(kel::item_int(continued[static_cast<size_t>(continued.count() - 1)]), 7) << c.what;
      const int32_t end = start == ds::cell_start ? ds::cell_end : ds::paragraph_end;
      ASSERT_EQ(send(d, end), 0) << c.what;
      if (start == ds::cell_start) {
        ASSERT_EQ(send(d, ds::table_end), 0) << c.what;
      }
    }
  }
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// Two tables are opened and closed again. The current table stands in current_table and the stack
// holds just the ones around it, so two open tables give a stack count of 1.
TEST_F(Events, NestedTablesAreMadeInTheDocumentsNamespaceAndUnwound) {
  Object* d = started();
  const g::DocumentFields& f = doc(d);
  ASSERT_EQ(send(d, ds::table_start, {kel::int_item(da::before, 7)}), 0);
  Object* outer = f.current_table;
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(send(d, ds::table_start), 0);
  Object* inner = f.current_table;
  ASSERT_NE(inner, outer);
  EXPECT_EQ(f.object_stack.count, 1);

  const auto made = calls(host::selector::new_object, "GDOC.TABLE");
  ASSERT_EQ(made.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Call& m = *made[static_cast<size_t>(i)];
    // `nested` is the number of tables already open when this one is made: 0 for the outer, 1 for
    // the inner.
    EXPECT_EQ(m.find(da::nested)->integer, i);
    EXPECT_EQ(m.find(da::document)->object, d);
    EXPECT_EQ(m.find(da::current_slots_answer)->length, st::slot_items);
    EXPECT_NE(m.find(da::current_environment)->object, nullptr);
    EXPECT_NE(m.find(host::attr::print_context), nullptr);
  }
  EXPECT_EQ(made[0]->find(da::before)->integer, 7);  // the caller's items go along
  // The table's environment was started for table_start.
  EXPECT_EQ(last_event(ds::env_start), ds::table_start);

  // The extra item 2354 must reach the table being ended. One table_end ends and releases the
  // inner table alone and takes the outer one off the stack to be current again.
  ASSERT_EQ(send(d, ds::table_end, {kel::int_item(2354, 1)}), 0);
  EXPECT_EQ(f.current_table, outer);
  EXPECT_EQ(f.object_stack.count, 0);
  const auto ends = calls(ds::table_end, "GDOC.TABLE");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]->object, inner);
  EXPECT_EQ(ends[0]->find(2354)->integer, 1);
  EXPECT_EQ(calls(ds::release, "GDOC.TABLE").size(), 1u);
  EXPECT_FALSE(alive(inner));
  ASSERT_EQ(send(d, ds::table_end), 0);
  EXPECT_EQ(f.current_table, nullptr);
  EXPECT_FALSE(alive(outer));
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// The outer table is pushed before the new one is created, and a failed creation does not undo
// that: the stack count stays 1 while current_table still names the outer table.
TEST_F(Events, AFailedTableCreationLeavesTheOuterTablePushed) {
  Object* d = started();
  // The print context is there to make its table_start field visible: 0 after a table that was
  // made, 1 after one that failed.
  kel::PrintContext* c = measuring_context(d);
  ASSERT_NE(c, nullptr);
  const g::DocumentFields& f = doc(d);
  ASSERT_EQ(send(d, ds::table_start), 0);
  EXPECT_EQ(c->table_start, 0);
  Object* outer = f.current_table;
  rec.fail_table_new = true;
  // A failed creation counts as the document's own failure: the status is logged once, the failed
  // flag is set, and the caller gets quiet_failure in place of the original code.
  EXPECT_EQ(send(d, ds::table_start), host::status::quiet_failure);
  EXPECT_EQ(status_logs(), 1);
  EXPECT_EQ(f.failed, 1);
  EXPECT_EQ(c->table_start, 1);
  EXPECT_EQ(f.object_stack.count, 1);
  EXPECT_EQ(f.current_table, outer);
  // The outer table is now both on the stack and current. Destroying the document has to cope with
  // that and still leave the table gone.
  EXPECT_EQ(k.objects().destroy(d), 0);
  EXPECT_FALSE(alive(outer));
}

TEST_F(Events, ForwardersAnswerWithTheTablesStatusSectionsWithZero) {
  struct Case {
    int32_t selector;
    bool answers_table_status;
  };
  const Case cases[] = {
      {ds::colspec_start, true}, {ds::colspec, true},     {ds::colspec_end, true},
      {ds::row_start, true},     {ds::row_end, true},     {ds::modify_row, true},
      {ds::head_start, false},   {ds::head_end, false},   {ds::body_start, false},
      {ds::body_end, false},     {ds::foot_start, false}, {ds::foot_end, false},
  };
  // One document and one table serve all twelve rounds. This works because a failing forwarder
  // leaves the failed flag at 0; a set flag would make the later rounds answer quietly.
  Object* d = started();
  ASSERT_EQ(send(d, ds::table_start), 0);
  Object* table = doc(d).current_table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    rec.calls.clear();
    // The recording table fails for just this selector. The six column and row selectors hand that
    // status back; the six section selectors answer 0 although the table was called and failed.
    rec.failing = {c.selector};
    const Status status = send(d, c.selector, {kel::int_item(0, 42)});
    EXPECT_EQ(status, c.answers_table_status ? test_failure : 0);
    const auto got = calls(c.selector, "GDOC.TABLE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->object, table);
    EXPECT_EQ(got[0]->items.at(0).integer, 42);
    // The table's status is not the document's: no flag, nothing logged.
    EXPECT_EQ(doc(d).failed, 0);
    EXPECT_EQ(status_logs(), 0);
  }
  rec.failing.clear();
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Events, CellsGetTheirEnvironmentAndAFailedStartSendsNoEnd) {
  Object* d = started();
  ASSERT_EQ(send(d, ds::table_start), 0);
  const g::DocumentFields& f = doc(d);
  Object* table = f.current_table;
  // Taken with the table already open, so the table's own environment is part of the baseline and
  // only the cell's shows as a difference.
  const int32_t before = depth(d);
  ASSERT_EQ(send(d, ds::cell_start, {kel::string_item(da::style, "Data")}), 0);
  EXPECT_EQ(f.current_cell, table);  // the recording table answers itself as the cell
  const Call& start = *calls(ds::cell_start, "GDOC.TABLE").at(0);
  EXPECT_EQ(start.find(da::current_environment)->object, f.current_environment);
  EXPECT_EQ(last_event(ds::env_start), ds::cell_start);
  EXPECT_EQ(start.find(da::style)->text, "Data");
  ASSERT_EQ(send(d, ds::cell_end), 0);
  EXPECT_EQ(f.current_cell, nullptr);
  EXPECT_EQ(depth(d), before);

  // Earlier calls are dropped so that the counts of 1 below belong to format_cell alone, which has
  // to send one cell_start and one cell_end.
  rec.calls.clear();
  ASSERT_EQ(send(d, ds::format_cell, {kel::string_item(da::text, "x")}), 0);
  EXPECT_EQ(calls(ds::cell_start, "GDOC.TABLE").size(), 1u);
  EXPECT_EQ(calls(ds::cell_end, "GDOC.TABLE").size(), 1u);

  rec.calls.clear();
  rec.failing = {ds::cell_start};
  // When the table refuses cell_start, its status goes straight back to the caller and cell_end is
  // not sent, since no cell was opened. The document is not flagged and nothing is logged.
  EXPECT_EQ(send(d, ds::format_cell, {kel::string_item(da::text, "x")}), test_failure);
  EXPECT_TRUE(calls(ds::cell_end).empty());
  EXPECT_EQ(f.failed, 0);
  EXPECT_EQ(status_logs(), 0);
  rec.failing.clear();
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Events, CaptionsKeepTheirAttributesUntilTheAssociationEnds) {
  Object* d = started();
  g::DocumentFields& f = doc(d);
  const int32_t before = depth(d);
  ASSERT_EQ(send(d, ds::association_start), 0);
  EXPECT_EQ(f.in_association, 1);
  EXPECT_EQ(depth(d), before + 1);
  EXPECT_EQ(last_event(ds::env_start), ds::association_start);

  // format_caption zeroes every 280 of the caller's own list, continuations too.
  AttributeItem more[] = {kel::int_item(da::caption_zero, 9), kel::string_item(1628, "B")};
  // The caption letter 'B' stands in the continuation and the 0 for 576 in the first list, so the
  // fields checked below show that both parts are searched.
  ItemList items{kel::int_item(da::caption_zero, 5), kel::int_item(576, 0),
                 kel::continuation_item(more, 2)};
  ASSERT_EQ(send(d, ds::format_caption, std::move(items)), 0);
  EXPECT_EQ(kel::item_int(last[0]), 0);
  EXPECT_EQ(kel::item_int(more[0]), 0);
  // Zeroing writes the value and leaves the type alone: the 9 becomes an int32 of 0, not an item
  // without a type.
  EXPECT_EQ(more[0].type, host::type::int32);
  EXPECT_EQ(f.caption_kind, 'B');
  EXPECT_EQ(f.caption_repeat, 0);
  // format_caption goes through start and end, so in_caption is already back to 0; after_caption
  // stays 1 until association_end clears it.
  EXPECT_EQ(f.in_caption, 0);
  EXPECT_EQ(f.after_caption, 1);

  // Without 576 the repeat flag is 1; a letter may come as a number.
  ASSERT_EQ(send(d, ds::caption_start, {kel::int_item(1628, 'A')}), 0);
  EXPECT_EQ(f.in_caption, 1);
  EXPECT_EQ(f.caption_repeat, 1);
  EXPECT_EQ(f.caption_kind, 'A');
  ASSERT_EQ(send(d, ds::caption_end), 0);

  ASSERT_EQ(send(d, ds::association_end), 0);
  EXPECT_EQ(last_event(ds::env_end), ds::association_start);
  EXPECT_EQ(f.after_caption, 0);
  EXPECT_EQ(f.in_association, 0);
  EXPECT_EQ(depth(d), before);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Events, GraphsAreMadeWithTheirReferenceAndEndedAndReleased) {
  Object* d = started();
  const g::DocumentFields& f = doc(d);
  const int32_t before = depth(d);
  int reference_target = 0;
  // object_item makes an item of object type, so the type is set to text_reference by hand.
  // Reference and number both carry code 0: graph_start takes them by position and passes them on
  // under their own codes.
  AttributeItem reference = kel::object_item(0, &reference_target);
  reference.type = host::type::text_reference;
  ASSERT_EQ(send(d, ds::graph_start, {reference, kel::int_item(0, 3)}), 0);
  Object* graph = f.current_graph;
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(class_name_of(graph), "GDOC.GRAPH");
  EXPECT_EQ(depth(d), before + 1);
  EXPECT_EQ(last_event(ds::env_start), ds::graph_start);
  const Call& made = *calls(host::selector::new_object, "GDOC.GRAPH").at(0);
  EXPECT_EQ(made.find(da::graph_reference)->object, &reference_target);
  EXPECT_EQ(made.find(da::graph_reference)->type, host::type::text_reference);
  EXPECT_EQ(made.find(da::graph_number)->integer, 3);
  EXPECT_EQ(made.find(da::nested)->integer, 0);
  EXPECT_EQ(made.find(da::document)->object, d);
  ASSERT_EQ(send(d, ds::graph_end), 0);
  EXPECT_EQ(last_event(ds::env_end), ds::graph_start);
  EXPECT_EQ(calls(ds::graph_end, "GDOC.GRAPH").size(), 1u);
  EXPECT_FALSE(alive(graph));  // released
  EXPECT_EQ(f.current_graph, nullptr);
  EXPECT_EQ(depth(d), before);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Events, EventsAfterAFailureLeaveTheEnvironmentStackAlone) {
  Object* d = started();
  ASSERT_EQ(send(d, ds::paragraph_start), 0);
  rec.failing = {ds::colspec};
  ASSERT_EQ(send(d, ds::table_start), 0);
  // The flag is set by hand, so no real failure has been logged and the check for zero status logs
  // at the end holds for the events themselves.
  doc(d).failed = 1;
  const int32_t before = depth(d);
  // The paragraph and the table are still open here. If one of these events popped or pushed
  // before testing the flag, the depth would move away from `before`.
  for (int32_t selector : {ds::paragraph_end, ds::table_end, ds::cell_start, ds::format_caption,
                           ds::association_end, ds::env_end}) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(send(d, selector), host::status::quiet_failure);
    EXPECT_EQ(depth(d), before);
  }
  // doc_end does not test the flag, but the env_end it sends does: it answers quietly.
  EXPECT_EQ(send(d, ds::doc_end), host::status::quiet_failure);
  EXPECT_EQ(depth(d), before);
  EXPECT_EQ(status_logs(), 0);
  rec.failing.clear();
  EXPECT_EQ(k.objects().destroy(d), 0);
}

}  // namespace
}  // namespace gendoc_tests
