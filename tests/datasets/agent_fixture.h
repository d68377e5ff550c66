// What the data-set agent's tests share: a kernel that loads keldat and the tests' recording
// views (keltstd, "DSTEST"), an agent whose views are made there, the DS selection list, and
// helpers that drive the agent as the host does and read the WORK library back.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "datasets/datoda.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/macros.h"
#include "kernel/datasets/dataset_store.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/oda_records.h"

namespace agent_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;
namespace ds = kel::dataset;

// Drives an agent through a whole request without the host. A test makes an agent, appends a
// selection entry and sends the request with dataset(); run_object() then passes an output object
// through the view the agent makes. What happened is read back from macros, from the WORK
// library's file and from the recorded data-set calls. The helpers share one kernel, and the
// selection list's current entry is the link between a request and the output that matched it.
class AgentTest : public ::testing::Test {
 protected:
  // The anchor and the module directories have to be in place before anything is loaded. The
  // module name is padded with a blank to eight characters.
  AgentTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR, KEL_TEST_MODULE_DIR});
    k.modules().add_namespace("dstest", "KELTSTD ");
    zuntini(0);
  }

  Object* make_agent(std::string_view name_space = "DS") {
    // The third item is an empty slot that the create call fills with the new object, which is why
    // it is read back from the list afterwards.
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, "oda"),
                  kel::result_item(host::attr::created_object, host::type::object)};
    EXPECT_EQ(wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data()), 0)
        << k.log().all_text();
    auto* agent = static_cast<Object*>(kel::item_object(list[2]));
    host::AgentHostData* data = k.oda_records().agent_data(agent);
    // Redirects the agent to the recording views: it is created in one namespace but looks up its
    // views in DSTEST. The length is kept separately and has to match the name's six characters.
    data->name_space = "DSTEST";
    data->namespace_length = 6;
    return agent;
  }

  // The agent's own fields: the instance data of its class.
  static ds::OdaFields* fields(Object* agent) {
    // The fields lie instance_offset bytes past the start of the object, as its class records. The
    // cast is valid only for an object of the agent's class.
    return reinterpret_cast<ds::OdaFields*>(reinterpret_cast<uint8_t*>(agent) +
                                            agent->class_node->info->instance_offset);
  }

  host::SelectionList* selections(std::string_view destination = "DS") {
    return k.oda_records().selection_list(destination);
  }
  host::SelectionEntry* entry(int32_t persistence = 0, std::string_view destination = "DS") {
    return k.oda_records().append_selection(destination, persistence);
  }

  // The list is taken by value, so a caller can write the items in place and they stay alive for
  // the whole call.
  Status send(Object* object, int32_t selector, ItemList items = {}) {
    return wobmth(object, nullptr, selector, items.count(), items.data());
  }

  // An options text as the host gives it: owned by the output manager's pool.
  char* manager_text(std::string_view text) {
    host::PoolObject* pool = k.host_classes().output_context().layer_context->pool;
    // One byte more than the text, because a string_view carries no terminator and one is added by
    // hand below.
    auto* copy = static_cast<char*>(pool->allocate(pool, text.size() + 1, 0));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }

  // An empty string means that the item is not sent at all, which differs from sending an empty
  // value. range sends the same macro text as a macro_range item. This is the test's description
  // of a request; ds::Request is the agent's own record.
  struct Request {
    std::string libref, member, path, macro, options;
    bool match_all = false;
    bool range = false;
    int32_t flags = 0;
  };
  // dataset with the items the host sends for a request.
  Status dataset(Object* agent, const Request& r) {
    ItemList items;
    if (!r.libref.empty()) items.add(kel::string_item(ds::item::libref, r.libref));
    if (!r.member.empty()) items.add(kel::string_item(ds::item::member, r.member));
    if (!r.path.empty()) items.add(kel::string_item(ds::item::path, r.path));
    if (!r.macro.empty()) {
      items.add(kel::string_item(r.range ? ds::item::macro_range : ds::item::macro, r.macro));
    }
    if (!r.options.empty()) items.add(kel::string_item(ds::item::options, manager_text(r.options), -1));
    // This item is sent even when false. Its answer is a plain 1 or 0 in the pointer field, not
    // the address of a string.
    AttributeItem all = kel::result_item(ds::item::match_all, host::type::answered_string);
    all.pointer_as_integer = r.match_all ? 1 : 0;
    items.add(all);
    items.add(kel::int_item(ds::item::flags, r.flags));
    return send(agent, ds::selector::dataset, std::move(items));
  }

  host::OutputObject* output(std::string_view kind = "TABLE_VIEW", host::PathRecord* path = nullptr) {
    kernel::OutputObjectSpec spec;
    spec.source = k.oda_records().make_source(0);
    spec.title_object = k.oda_records().make_formatter();
    spec.view_kind = std::string(kind);
    spec.path = path;
    return k.oda_records().make_output_object(spec);
  }

  // One output object the entry's request matched: add_output, the view's setup and rows,
  // the view's deletion (which sends sel as the destination's views do).
  void run_object(Object* agent, host::SelectionEntry* e, int32_t rows = 1) {
    // add_output receives only the output object, so the agent has to find the entry through the
    // list's current one; it must be set first. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    selections()->current = e;
    ASSERT_EQ(send(agent, ds::selector::add_output, {kel::address_item(host::attr::positional, output())}), 0);
    auto* r = static_cast<ds::Request*>(e->request);
    ASSERT_NE(r, nullptr);
    auto* view = static_cast<Object*>(r->view.owner);
    ASSERT_NE(view, nullptr) << k.log().all_text();
    ASSERT_EQ(send(view, ds::selector::setup), 0) << k.log().all_text();
    // Sends selector 767 once per row, after setup and before deletion. With rows at 0 the view is
    // set up and deleted without any.
    for (int32_t i = 0; i < rows; ++i) ASSERT_EQ(send(view, 767), 0);
    ASSERT_EQ(host::call_slot(view->class_node->delete_slot, view, 4, 0, nullptr), 0);
    // The deletion may end the request, so r is used again only if the entry still points to it.
    if (e->request == r) {  // a request kept goes on without its view
      EXPECT_EQ(r->view.owner, nullptr);
    }
  }

  std::string macro(std::string_view name) {
    const char* value = nullptr;
    int32_t length = 0;
    if (host::failed(xjsymgc(xtanch(0, name.data(), static_cast<int32_t>(name.size()), &value, &length, 78, 0))))
      return "<none>";
    // The value is copied before xjsymfr gives the fetched text back.
    std::string out(value, static_cast<size_t>(length));
    xjsymfr(xtanch(0, value));
    return out;
  }

  // The tables of the WORK library, by name, sorted.
  std::vector<std::string> work_tables() {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing library file is not created by looking at it.
    sqlite3_open_v2(k.data_sets().library_path("WORK").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    // Leaves out tables whose names begin with "_kel_". The underscores are escaped because a bare
    // one matches any character in LIKE.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '\\_kel\\_%' ESCAPE '\\' ORDER BY name", -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    // The statement is finalized before the close, since sqlite3_close refuses while one is
    // outstanding. Finalizing a null statement does nothing, so a failed prepare gives an empty
    // list.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return names;
  }

  std::vector<std::string> work_rows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(k.data_sets().library_path("WORK").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    // A statement that does not compile fails the test with SQLite's message; s then stays null
    // and no rows are returned.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        // SQLite returns a null pointer for an SQL NULL, and a string cannot be built from that. A
        // row of 1, NULL and x becomes "1|NULL|x".
        row += (i ? "|" : "") + std::string(t ? t : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
  }

  // Returns the details of the recorded calls to one service, in the order in which the kernel
  // lists them.
  std::vector<std::string> calls(std::string_view service) {
    std::vector<std::string> out;
    for (const kernel::DataSetCall& c : k.data_sets().calls())
      if (c.service == service) out.push_back(c.detail);
    return out;
  }

  kernel::Kernel k;
};

}  // namespace agent_tests
