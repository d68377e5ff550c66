// What the view tests share: an agent of either family whose views are keldat's own, the
// host's side of one output object (the entry marked current, add_output, the view the agent
// made filled and driven, its deletion), and readers of a library's tables and side rows.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kernel/objects/view_records.h"
#include "tests/datasets/agent_fixture.h"

namespace agent_tests {

class ViewTest : public AgentTest {
 protected:
  // An agent of the family whose views it makes in its own namespace.
  Object* make_family_agent(std::string_view name_space) {
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, "oda"),
                  kel::result_item(host::attr::created_object, host::type::object)};
    EXPECT_EQ(wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data()), 0)
        << k.log().all_text();
    return static_cast<Object*>(kel::item_object(list[2]));
  }

  // An output object's path record with one element to notice; complete in itself or not.
  host::PathRecord* object_path(bool complete) {
    host::PathRecord& element = paths.emplace_back();
    element.flags = host::path_flags::walk_value;
    host::PathRecord& path = paths.emplace_back();
    path.first = &element;
    path.flags = complete ? host::path_flags::complete : 0;
    return &path;
  }

  struct Drive {
    // Fills the view's host part before its setup.
    std::function<void(Object* view)> fill;
    // After setup: the rows, process_data ...
    std::function<void(Object* view)> rows;
    bool complete = true;
    Status setup_status = 0;
  };

  // One output object of the kind the entry's request matched, as the host takes it.
  void run_view(Object* agent, host::SelectionEntry* e, std::string_view kind, const Drive& drive,
                std::string_view destination = "DS") {
    selections(destination)->current = e;
    host::OutputObject* out = output(kind, object_path(drive.complete));
    ASSERT_EQ(send(agent, ds::selector::add_output, {kel::address_item(host::attr::positional, out)}), 0);
    selections(destination)->current = nullptr;
    Object* view = k.oda_records().take_made_view();
    ASSERT_NE(view, nullptr) << k.log().all_text();
    host::DataViewWords* words = kernel::data_view_words(view);
    ASSERT_NE(words, nullptr);
    words->source = k.oda_records().make_data_source(3, 0);
    if (drive.fill) drive.fill(view);
    AttributeItem handed = kel::list_item(host::attr::positional, &words->handed, words->handed_count);
    EXPECT_EQ(send(view, ds::selector::setup, {handed}), drive.setup_status) << k.log().all_text();
    if (drive.rows) drive.rows(view);
    if (destination == "FIXED_OUTPUT") {
      EXPECT_EQ(send(view, 428), 0);
    }
    EXPECT_EQ(k.objects().destroy(view), 0) << k.log().all_text();
  }

  // The side rows of a data set's variables: name|type|length|label|format|width|decimals.
  std::vector<std::string> variables(const std::string& member) {
    return work_rows("SELECT name, type, length, label, format, width, decimals FROM \"" +
                     std::string(kernel::variable_table) + "\" WHERE data_set = '" + member +
                     "' ORDER BY position");
  }

  std::deque<host::PathRecord> paths;
};

}  // namespace agent_tests
