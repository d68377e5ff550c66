// What the tagset agent tests share: a kernel that loads XML.ODA from kelxml, and a document
// class of the tests' own defined as XML.DOCUMENT before the agent asks for it, so every
// document the agent makes records its creation, its calls and its events as lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/core/printing.h"
#include "markup/mrkdoc.h"
#include "tagsets/xmloda.h"

namespace xmloda_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;
namespace sel = kel::xml_oda::selector;
namespace at = kel::xml_oda::attr;

// The recording document's fields.
struct DocumentFields {
  // Counted from 1 by the journal; it makes the "d1" or "d2" at the start of a recorded line.
  int32_t id;
  host::StringField path;       // 527, or the text of whatever item named the file
  host::StringField url;        // 551
  host::StringField file_name;  // 2023
  host::StringField anchor;     // 978
  host::StringField base_name;  // 1023
  int32_t object_server;        // 2396
  int32_t output_type;          // 103
  int32_t kind;                 // 1973
  int32_t open;                 // 708
  int32_t value_887;
  int32_t value_888;
  int32_t failed;  // 2648
};

// What the documents record and how they are told to behave. A test may clear lines and next_id
// between cases so that the next document is d1 again.
struct Journal {
  std::vector<std::string> lines;
  int32_t next_id = 0;
  // The call is still recorded, but it fails before it changes the document's fields.
  int32_t fail_selector = 0;  // a call the documents fail
  Status fail_status = 0;
  int32_t value_888 = 1;  // what a new document answers for 888
};
// Document methods are plain functions with no way to the fixture, so they write through this
// pointer. It is set only while an XmlOdaTest exists.
inline Journal* journal = nullptr;

// Texts are written without quotes, and an object just as "obj" or "null", since its address would
// differ from run to run.
inline std::string describe(const AttributeItem& item) {
  std::string out = std::to_string(item.code) + "=";
  switch (item.type) {
    case host::type::string:
    case host::type::answered_string:
      return out + std::string(kel::item_text(item));
    case host::type::int32:
    case host::type::value32:
    case host::type::int16:
      return out + std::to_string(kel::item_int(item));
    case host::type::object:
      return out + (kel::item_object(item) ? "obj" : "null");
    default:
      return out + "?";
  }
}

inline std::string items_text(int32_t count, AttributeItem* list) {
  std::string out;
  kel::for_each_item(list, count, [&](AttributeItem& item) { out += " " + describe(item); });
  return out;
}

inline DocumentFields& document_fields(void* object, void* cls) {
  return kel::instance_data<DocumentFields>(object, cls);
}

// Goes through the attribute call and not a plain assignment because the text fields are declared
// as owned strings, whose storage is the object system's business.
inline void set_text(Object* document, int16_t code, std::string_view text) {
  ItemList items{kel::string_item(code, text)};
  kel::set_attributes(document, items);
}

// The parent's method must run first: the new object is read from item 0 after it, and the fields
// can be set only then. A failure there is returned with nothing recorded.
inline Status document_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  if (Status s = kel::parent_new(info, cls, count, list); host::failed(s)) return s;
  auto* document = static_cast<Object*>(list[0].value.address);
  DocumentFields& d = document_fields(document, cls);
  d.id = ++journal->next_id;
  d.value_888 = journal->value_888;
  std::string line = "d" + std::to_string(d.id) + " new";
  kel::for_each_item(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case host::attr::fileref:
      case host::attr::path:
      case host::attr::catalog_entry:
        // Whichever of the three items names the file, its text is kept under path, and kind
        // remembers which code it was. A document created with a file counts as open at once.
        set_text(document, host::attr::path, kel::item_text(item));
        d.kind = item.code;
        d.open = 1;
        break;
      case at::url:
        set_text(document, at::url, kel::item_text(item));
        break;
      default:
        break;
    }
    // These three serve the creation itself and are left out of the line, so the tests compare
    // just the options that were passed.
    if (item.code != host::attr::created_object && item.code != host::attr::owner_context &&
        item.code != host::attr::continuation)
      line += " " + describe(item);
  });
  journal->lines.push_back(line);
  return 0;
}

inline Status document_call(void* object, void* cls, int32_t selector, int32_t count,
                            AttributeItem* list) {
  DocumentFields& d = document_fields(object, cls);
  std::string line = "d" + std::to_string(d.id) + " " + std::to_string(selector);
  // An event whose first item is a number is written as "event", one that starts with a text keeps
  // the selector: "d1 event 0=72" but "d1 2535 543=closing". A prefix search can thus tell the two
  // forms apart.
  if (selector == sel::event_out && count > 0 && list[0].type == host::type::int32)
    line = "d" + std::to_string(d.id) + " event";
  journal->lines.push_back(line + items_text(count, list));
  // Leaves before the fields change, so a failed open keeps the old path and open state.
  if (selector == journal->fail_selector) return journal->fail_status;
  auto* document = static_cast<Object*>(object);
  if (selector == sel::open) {
    // Opening again renames the same document, which is why later body files still appear under
    // d1.
    d.open = 1;
    for (int32_t i = 0; i < count; ++i) {
      const int16_t code = list[i].code;
      if (code == host::attr::path || code == host::attr::fileref ||
          code == host::attr::catalog_entry)
        set_text(document, host::attr::path, kel::item_text(list[i]));
      if (code == at::url) set_text(document, at::url, kel::item_text(list[i]));
    }
  }
  if (selector == sel::close) d.open = 0;
  return 0;
}

// Recorded before the parent's delete, because the id is read from the object itself.
inline Status document_delete(void* object, void* cls, int32_t, int32_t count,
                              AttributeItem* list) {
  journal->lines.push_back("d" + std::to_string(document_fields(object, cls).id) + " delete");
  return kel::parent_delete(object, cls, count, list);
}

// A call that is not listed here has no method in the recording class and leaves no line, so a
// test that expects a new call needs its selector added.
constexpr int32_t recorded_calls[] = {
    sel::end_run,      sel::close,          sel::open,       sel::doc_start,
    sel::doc_end,      sel::flush_buf,      sel::top_page,   sel::list_start,
    sel::list_end,     sel::contents_start, sel::new_envmgr, sel::del_envmgr,
    sel::write_styles, sel::event_out,      sel::code_start, 1896,
    host::selector::env_start, host::selector::env_end, kel::markup::doc_selector::put_string};

// Built once and kept in a static, so the table outlives the kernel of each test. The creating
// method is registered as a class method since no object exists when it runs.
inline const std::vector<kernel::ObjectSystem::HostMethod>& document_methods() {
  static const std::vector<kernel::ObjectSystem::HostMethod> methods = [] {
    std::vector<kernel::ObjectSystem::HostMethod> out{
        {host::selector::new_object, &document_new, host::registration::class_method},
        {host::selector::delete_object, &document_delete}};
    for (int32_t selector : recorded_calls) out.push_back({selector, &document_call});
    return out;
  }();
  return methods;
}

// Marks the field as an owned string. Such a field also needs an entry with the same offset in
// document_owned.
constexpr host::AttributeTableEntry text_field(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::owned_string,
          .type = host::type::string};
}
constexpr host::AttributeTableEntry int_field(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = host::type::int32};
}
constexpr host::AttributeTableEntry document_attributes[] = {
    text_field(host::attr::path, offsetof(DocumentFields, path)),
    text_field(at::url, offsetof(DocumentFields, url)),
    text_field(at::file_name, offsetof(DocumentFields, file_name)),
    text_field(at::anchor_text, offsetof(DocumentFields, anchor)),
    text_field(1023, offsetof(DocumentFields, base_name)),
    int_field(2396, offsetof(DocumentFields, object_server)),
    int_field(103, offsetof(DocumentFields, output_type)),
    int_field(at::document_kind, offsetof(DocumentFields, kind)),
    int_field(host::attr::open_flag, offsetof(DocumentFields, open)),
    int_field(at::contents_flag_887, offsetof(DocumentFields, value_887)),
    int_field(at::list_written_888, offsetof(DocumentFields, value_888)),
    int_field(2648, offsetof(DocumentFields, failed)),
};
// Holds the same five fields as the text entries above; a text field added to one table must be
// added to the other.
constexpr host::OwnedStringEntry document_owned[] = {
    {host::attribute_flags::owned_string_entry, offsetof(DocumentFields, path)},
    {host::attribute_flags::owned_string_entry, offsetof(DocumentFields, url)},
    {host::attribute_flags::owned_string_entry, offsetof(DocumentFields, file_name)},
    {host::attribute_flags::owned_string_entry, offsetof(DocumentFields, anchor)},
    {host::attribute_flags::owned_string_entry, offsetof(DocumentFields, base_name)},
};

// Gives each test a fresh kernel and journal. A test makes an agent with presented or make_agent,
// calls it through send, reads the recorded lines, and destroys the agent before it ends.
class XmlOdaTest : public ::testing::Test {
 protected:
  XmlOdaTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    // Needed before the first agent is asked for, since its class is loaded from a module found
    // there.
    k.modules().set_directories({KEL_MODULE_DIR});
    zuntini(0);
    journal = &record;
    const auto& methods = document_methods();
    EXPECT_EQ(k.objects().define_host_class({"XML", "DOCUMENT", "", sizeof(DocumentFields), methods,
                                             document_attributes, document_owned}),
              0);
  }
  // document_delete writes to the journal, so agents and their documents have to be destroyed in
  // the test body, while the pointer is still set.
  ~XmlOdaTest() override { journal = nullptr; }

  // Asks the factory by class name; the new agent is answered in item 2. The log is printed when
  // this fails, as it tells why.
  Object* make_agent() {
    ItemList list{kel::string_item(host::attr::class_namespace, "XML"),
                  kel::string_item(host::attr::class_name, "ODA"),
                  kel::result_item(host::attr::created_object, host::type::object)};
    EXPECT_EQ(
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data()), 0)
        << k.log().all_text();
    return static_cast<Object*>(kel::item_object(list[2]));
  }
  kel::xml_oda::XmlOdaFields& fields(Object* agent) { return *kel::xml_oda::xml_oda_fields(agent); }

  Status send(Object* object, int32_t selector, ItemList items = {}) {
    // The list is kept in the fixture so that answers written into it can be read after the call.
    // The next send replaces it.
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }
  // presentation as the host sends it: item 0 the host's record, then the options.
  Status present(Object* agent, ItemList options) {
    // The agent also writes into this record, so a test can look at host_record afterwards.
    ItemList list{kel::address_item(host::attr::positional, host_record)};
    for (int32_t i = 0; i < options.count(); ++i) list.add(options[static_cast<size_t>(i)]);
    return send(agent, sel::presentation, std::move(list));
  }
  Object* presented(ItemList options) {
    Object* agent = make_agent();
    EXPECT_EQ(present(agent, std::move(options)), 0) << k.log().all_text();
    return agent;
  }
  Status destroy(Object* object) { return k.objects().destroy(object); }

  std::string text_of(Object* object, int16_t code) {
    ItemList items{kel::result_item(code, host::type::string)};
    EXPECT_EQ(kel::get_attributes(object, items), 0);
    return std::string(kel::item_text(items[0]));
  }
  // Recorded lines that start with the prefix.
  std::vector<std::string> lines_starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : record.lines)
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
  }
  // The files of the notices with this event, in order.
  std::vector<std::string> notice_files(int32_t event) {
    std::vector<std::string> out;
    for (const auto& n : k.printing().notices())
      if (n.event == event) out.push_back(n.file());
    return out;
  }

  kernel::Kernel k;
  Journal record;
  int32_t host_record[8] = {};
  ItemList last;
};

}  // namespace xmloda_tests
