// What the tests of GENDOC.DOCUMENT share: documents of the tests' own below it in the
// namespaces the destination factory chooses ("XML", "RTF", "PRINTER") and in "GDOC", each
// with its style classes, and in "GDOC" a recording table, graph, output agent and
// output-layer context. The recording classes log every call they get and can be told to fail.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gendoc/gendoc.h"
#include "kernel/core/tasks.h"
#include "tests/gendoc/gendoc_fixture.h"
#include "tests/support/fake_easel.h"

namespace gendoc_tests {

// An item as a recording class saw it (texts copied, continuations followed).
struct Seen {
  int16_t code;
  int16_t type;
  int64_t integer;
  // Stays null for texts, whose content goes into text instead; integer is read from the item
  // whatever its type.
  void* object;
  std::string text;
  int32_t length;
};

// One entry of the log. A creation is logged before the object exists, so an entry of record_new
// whose creation failed keeps a null object.
struct Call {
  Object* object;
  std::string class_name;  // "NAMESPACE.CLASS"
  int32_t selector;
  std::vector<Seen> items;

  // The loop does not stop at the first match, so a code given twice answers its later item; a
  // code that was not given answers null. The pointer leads into this entry's own items.
  const Seen* find(int16_t code) const {
    const Seen* found = nullptr;
    for (const Seen& s : items)
      if (s.code == code) found = &s;
    return found;
  }
};

// The class methods below are plain functions with no way to carry a pointer to the test, so what
// they log and what they are told to do is gathered here and reached through the global recorder.
struct Recorder {
  std::vector<Call> calls;
  // Not only selectors are looked up here: layer_destinations checks the attribute code
  // host::attr::output_agent in the same set.
  std::set<int32_t> failing;  // selectors the recording routines answer with a failure
  // Only record_call answers this value. The other routines answer the constant test_failure, so
  // changing this field does not change what they return.
  Status failure = host::make_status(0x80000803);  // what they answer
  bool fail_manager_delete = false;
  bool fail_table_new = false;
  int manager_deletes = 0;
  // The layer hands out the address of the vector's own storage. Fill the list before a document
  // asks for it, as adding nodes later can move them.
  std::vector<g::DestinationNode> destination_list;
  int agent_context_sets = 0;
  void* agent_context = nullptr;
  Object* agent_string_manager = nullptr;
};
// Points at the running test's Recorder. The routines use it without a null check, so it has to be
// set before one of the recording classes gets a call.
inline Recorder* recorder = nullptr;
constexpr Status test_failure = host::make_status(0x80000803);

inline std::string class_name_of(const Object* object) {
  const host::ClassInfo* info = object->class_node->info;
  // Both names are built from pointer and length, so nothing here depends on a terminating null.
  return std::string(info->name_space, static_cast<size_t>(info->namespace_length)) + "." +
         std::string(info->class_name, static_cast<size_t>(info->class_name_length));
}

// Makes a log entry independent of the caller's list: texts are copied, because the list may be
// gone when the test looks at the log. Objects are kept as bare pointers, which may outlive what
// they point to.
inline std::vector<Seen> seen_items(int32_t count, AttributeItem* list) {
  std::vector<Seen> out;
  host::walk_items(list, count, [&](AttributeItem& item) {
    Seen s{item.code, item.type, kel::item_int(item), nullptr, {}, item.length};
    if (item.type == host::type::string || item.type == host::type::answered_string) {
      s.text = std::string(kel::item_text(item));
    } else {
      s.object = kel::item_object(item);
    }
    out.push_back(std::move(s));
    return true;
  });
  return out;
}

// Each routine calls this before it acts. A call told to fail is therefore logged too, and the
// class name is read while the object still exists, which matters for a release.
inline void record(void* object, int32_t selector, int32_t count, AttributeItem* list) {
  auto* o = static_cast<Object*>(object);
  recorder->calls.push_back({o, class_name_of(o), selector, seen_items(count, list)});
}

// Records; a cell start answers the table as its cell; a release deletes the object.
inline Status record_call(void* object, void*, int32_t selector, int32_t count,
                          AttributeItem* list) {
  record(object, selector, count, list);
  // Comes before the special cases, so a cell start told to fail answers no cell and a release
  // told to fail leaves the object alive.
  if (recorder->failing.count(selector)) return recorder->failure;
  if (selector == g::doc_selector::cell_start) {
    host::walk_items(list, count, [&](AttributeItem& item) {
      // The table is its own cell: calls then sent to the cell arrive at the same object and land
      // in the log under the table's class name.
      if (item.code == host::attr::created_object) item.value.address = object;
      return true;
    });
  }
  if (selector == g::doc_selector::release) {
    // Deletion goes through the delete slot of the object's own class. The log keeps the old
    // address, good for comparing but no longer for following.
    auto* o = static_cast<Object*>(object);
    return host::call_slot(o->class_node->delete_slot, o, host::selector::delete_object, 0,
                           nullptr);
  }
  return host::status::ok;
}

// Records, then passes the call on to the parent class.
inline Status record_and_pass(void* object, void* class_argument, int32_t selector, int32_t count,
                              AttributeItem* list) {
  record(object, selector, count, list);
  // A failure here keeps the parent's method from running at all, so the document's state stays as
  // it was before the call.
  if (recorder->failing.count(selector)) return test_failure;
  // For these methods the class argument is the load request of the class they were registered
  // for; its parent class is where the generic behaviour starts.
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(object, request->parent_class, selector, count, list);
}

// A new that records the creation items (item 0 is the result).
inline Status record_new(void* info, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  // A class method gets the class information in place of an object. The name is therefore read
  // from there, since class_name_of needs an object that does not exist yet.
  const auto* made = static_cast<const host::ClassInfo*>(info);
  std::string name(made->name_space, static_cast<size_t>(made->namespace_length));
  name += ".";
  name.append(made->class_name, static_cast<size_t>(made->class_name_length));
  // Item 0 is left out, so the logged items are just those the creator passed on. With count 3 the
  // entry holds the two items from list + 1.
  recorder->calls.push_back({nullptr, name, selector, seen_items(count - 1, list + 1)});
  // Decided by the full class name, so graphs and documents, which share this routine, are still
  // made while tables fail.
  if (recorder->fail_table_new && name == "GDOC.TABLE") return test_failure;
  list[0].type = host::type::object;
  Status status = host::call_slot(request->parent_class->new_slot, info, host::selector::new_object,
                                  count, list);
  if (!host::failed(status)) recorder->calls.back().object = static_cast<Object*>(list[0].value.address);
  return status;
}

inline Status failing_manager_delete(void* object, void* class_argument, int32_t, int32_t count,
                                     AttributeItem* list) {
  ++recorder->manager_deletes;
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  // The parent's delete runs in either case. Even when a failure is answered the manager has been
  // deleted, so a test can check how the caller goes on without the manager staying behind.
  const Status status = host::call_slot(request->parent_class->delete_slot, object,
                                        host::selector::delete_object, count, list);
  return recorder->fail_manager_delete ? test_failure : status;
}

inline Status agent_context(void*, void*, int32_t op, int32_t, AttributeItem* item) {
  // One accessor serves both directions: a get answers the stored context, and an operation other
  // than get is counted and stored as a set.
  if (op == host::selector::get) {
    item->value.address = recorder->agent_context;
    return host::status::ok;
  }
  ++recorder->agent_context_sets;
  recorder->agent_context = item->value.address;
  return host::status::ok;
}

inline Status agent_string_manager(void*, void*, int32_t, int32_t, AttributeItem* item) {
  item->value.address = recorder->agent_string_manager;
  return host::status::ok;
}

inline Status layer_destinations(void*, void*, int32_t, int32_t, AttributeItem* item) {
  if (recorder->failing.count(host::attr::output_agent)) return test_failure;
  // An empty list answers an explicit null, because data() of an empty vector need not be null.
  item->value.address = recorder->destination_list.empty() ? nullptr
                                                            : recorder->destination_list.data();
  return host::status::ok;
}

class DocumentTest : public GendocTest {
 protected:
  DocumentTest() {
    // Has to come before define_documents and before documents are made, since the recording
    // routines go through this pointer.
    recorder = &rec;
    define_documents();
  }
  ~DocumentTest() override { recorder = nullptr; }

  // A function of its own because ASSERT_EQ returns from the function it stands in, which needs a
  // void function and does not compile in a constructor.
  void define_documents() {
    using M = kernel::ObjectSystem::HostMethod;
    namespace ds = g::doc_selector;
    // Flush, close, event_out and write_styles end in the recorder, so the generic document's
    // versions do not run. Document start and environment start and end are logged and then really
    // carried out, which keeps the environment stack working.
    static constexpr M document_methods[] = {
        {host::selector::new_object, &record_new, host::registration::class_method},
        {ds::flush, &record_call},
        {ds::close, &record_call},
        {ds::event_out, &record_call},
        {ds::write_styles, &record_call},
        {ds::doc_start, &record_and_pass},
        {ds::env_start, &record_and_pass},
        {ds::env_end, &record_and_pass},
    };
    static constexpr M manager_methods[] = {
        {host::selector::delete_object, &failing_manager_delete}};
    static constexpr M environment_methods[] = {{g::env_selector::resolve, &test_resolve}};
    static constexpr M colour_methods[] = {
        {host::selector::new_object, &test_colour_new, host::registration::class_method},
        {g::mgr_attr::device_colour, &test_colour_record, host::registration::accessor}};
    // Tables and graphs share this one table of methods, so each also takes the other's selectors;
    // class_name in the log tells which of them got the call.
    static constexpr M element_methods[] = {
        {host::selector::new_object, &record_new, host::registration::class_method},
        {ds::table_end, &record_call},      {ds::release, &record_call},
        {ds::colspec_start, &record_call},  {ds::colspec, &record_call},
        {ds::colspec_end, &record_call},    {ds::head_start, &record_call},
        {ds::head_end, &record_call},       {ds::body_start, &record_call},
        {ds::body_end, &record_call},       {ds::foot_start, &record_call},
        {ds::foot_end, &record_call},       {ds::row_start, &record_call},
        {ds::row_end, &record_call},        {ds::cell_start, &record_call},
        {ds::cell_end, &record_call},       {ds::modify_row, &record_call},
        {ds::graph_end, &record_call},
    };
    static constexpr M agent_methods[] = {
        {host::attr::print_context, &agent_context, host::registration::accessor},
        {g::doc_attr::string_manager, &agent_string_manager, host::registration::accessor},
        {2295, &record_call}};  // the default colour choice: none
    static constexpr M layer_methods[] = {
        {host::attr::output_agent, &layer_destinations, host::registration::accessor}};
    kernel::ObjectSystem& o = k.objects();
    for (std::string_view ns : {"XML", "RTF", "PRINTER", "GDOC"}) {
      ASSERT_EQ(o.define_host_class({ns, "DOCUMENT", "GENDOC.DOCUMENT", 0, document_methods, {}, {}}),
                0);
      ASSERT_EQ(o.define_host_class({ns, "ENV_MGR", "GENDOC.ENV_MGR", 0, manager_methods, {}, {}}),
                0);
      ASSERT_EQ(
          o.define_host_class({ns, "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, environment_methods, {}, {}}),
          0);
      ASSERT_EQ(o.define_host_class({ns, "FONT", "GENDOC.FONT", 0, {}, {}, {}}), 0);
      ASSERT_EQ(o.define_host_class(
                    {ns, "COLOR", "GENDOC.COLOR", sizeof(TestColour), colour_methods, {}, {}}),
                0);
    }
    // These four exist in GDOC only, and their parent is the root class. What they answer to the
    // selectors above therefore comes from the recording routines alone, with no generic table or
    // graph beneath.
    ASSERT_EQ(o.define_host_class({"GDOC", "TABLE", "ZUN.ZUN", 0, element_methods, {}, {}}), 0);
    ASSERT_EQ(o.define_host_class({"GDOC", "GRAPH", "ZUN.ZUN", 0, element_methods, {}, {}}), 0);
    ASSERT_EQ(o.define_host_class({"GDOC", "AGENT", "ZUN.ZUN", 0, agent_methods, {}, {}}), 0);
    ASSERT_EQ(o.define_host_class({"GDOC", "LAYER", "ZUN.ZUN", 0, layer_methods, {}, {}}), 0);
    rec.agent_string_manager = string_manager();
  }

  // The GENDOC.DOCUMENT part of a document.
  static g::DocumentFields& doc(Object* document) {
    const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "DOCUMENT");
    // An object holds the fields of each class of its line at that class's own offset. Taking the
    // offset from GENDOC.DOCUMENT, not from the object's class, makes this work for documents of
    // all four namespaces.
    return *reinterpret_cast<g::DocumentFields*>(reinterpret_cast<uint8_t*>(document) +
                                                 node->info->instance_offset);
  }

  // A document of the tests' own namespace, made through the class factory.
  Object* document(ItemList items = {}) {
    Object* d = make("GDOC", "document", std::move(items));
    // An expectation, not an assertion: the test goes on, with the kernel's log in the message.
    // Use factory, which checks nothing, where a failure is what the test wants.
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    return d;
  }

  // The destination factory, as the host calls the class method; item 0 answers the document.
  Object* factory(std::string_view destination, ItemList items = {}) {
    // Order matters: the result comes first, the destination second, and the caller's items follow
    // from index 2.
    ItemList list{kel::result_item(host::attr::positional, host::type::object),
                  kel::string_item(host::attr::positional, destination)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    host::ClassNode* node = k.objects().find_class("GENDOC", "DOCUMENT");
    // A class method is sent to the class information, not to an object. The status is only kept,
    // so the caller has to look at last_status before using the answer.
    last_status = wobmth(node->info, node, g::doc_selector::init, list.count(), list.data());
    return static_cast<Object*>(kel::item_object(list[0]));
  }

  // A measuring context (the RTF document's) made through create_global.
  kel::PrintContext* measuring_context(Object* d, ItemList more = {}) {
    ItemList items{kel::int_item(2264, static_cast<int32_t>(kel::print_flags::rtf_measuring)),
                   kel::int_item(2514, 1440)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    EXPECT_EQ(send(d, g::doc_selector::create_global, std::move(items)), 0) << k.log().all_text();
    // The context is read from the document's fields, where create_global leaves it, and not from
    // the items that were sent.
    return doc(d).print_context;
  }

  // Calls of one selector, in order; of one class when a class name is given.
  std::vector<const Call*> calls(int32_t selector, std::string_view class_name = {}) const {
    // The pointers lead into rec.calls, which may move its entries when it grows. Use them before
    // the next recorded call, and ask again afterwards.
    std::vector<const Call*> out;
    for (const Call& c : rec.calls)
      if (c.selector == selector && (class_name.empty() || c.class_name == class_name))
        out.push_back(&c);
    return out;
  }

  int status_logs() {
    int n = 0;
    for (const auto& r : k.log().records()) n += r.kind == kernel::LogRecord::Kind::status;
    return n;
  }

  void* named(const char* name) {
    // Starts as null so that a name the look-up does not fill in answers null.
    void* value = nullptr;
    k.tasks().get(kernel::Tasks::Space::pointer, k.tasks().task_context(), 0, name, &value,
                  nullptr);
    return value;
  }

  bool alive(const void* object) { return k.objects().is_object(object); }

  // The event selector (132) of the last environment start or end sent to the document.
  int32_t last_event(int32_t selector) {
    const auto sent = calls(selector);
    // Answers 0 both when nothing was sent and when the last call had no such item, so a 0 does
    // not tell these two apart.
    if (sent.empty() || !sent.back()->find(g::doc_attr::event_selector)) return 0;
    return static_cast<int32_t>(sent.back()->find(g::doc_attr::event_selector)->integer);
  }

  // The document's environment depth, as its manager keeps it.
  int32_t depth(Object* d) { return manager_fields(doc(d).environment_manager).depth; }

  Recorder rec;
  testing_support::FakeEasel easel;  // the printing services measuring contexts open
};

}  // namespace gendoc_tests
