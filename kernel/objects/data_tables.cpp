// "zun"."data": the table template of the table-building functions. A table's record lives in
// the host classes, by object, from its new to its delete; the object's instance data holds
// nothing of its own.
#include "kernel/objects/data_tables.h"

#include <cstring>
#include <memory>

#include "host/codes.h"
#include "host/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/objects/objects.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;
namespace dt = host::data_table;

// Backs one host class: table_methods maps selectors to routines, and a live object's state sits
// in a DataTable that data_table finds by the object's address. table_new stores that record once
// the parent's new has made the object, and table_delete drops it. The working selectors pass
// through table_method, which copies the call into the record, lets a failure set by
// fail_next_data_table_call answer in its place, and otherwise hands the items, sorted by
// read_arguments, to a work function. What add_item stores is what get_item answers, partly
// through pointers into the record itself.
host::ClassNode* table_class() { return current().objects().find_class("zun", "data"); }

// The text of a type 20 or 66 item; empty for anything else.
std::string item_text(const AttributeItem& item) {
  if (item.type == host::type::text_reference) {
    // The address is looked up among the interned texts before it is read, so a null or foreign
    // one gives empty text.
    if (!current().host_classes().is_reference(item.value.address)) return {};
    return static_cast<const TextRecord*>(item.value.address)->text;
  }
  if (item.type == host::type::string || item.type == host::type::answered_string) {
    if (!item.pointer) return {};
    const auto* text = static_cast<const char*>(item.pointer);
    // A negative length means the text runs to its NUL, otherwise the length decides: "abcdef"
    // with length 3 gives "abc", with -1 the whole text.
    return item.length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(item.length));
  }
  return {};
}

DataTableItem record_item(const AttributeItem& item) {
  DataTableItem r;
  r.code = item.code;
  r.type = item.type;
  // The value is copied through all three members whatever the type, so a reader of the record has
  // to pick by type.
  r.integer = item.value.integer;
  r.real = item.value.real;
  r.address = item.value.address;
  r.length = item.length;
  // Only the address is kept here; the copies that outlast the caller's data are text and items.
  r.pointer = item.pointer;
  r.text = item_text(item);
  if (item.type == host::type::item_list && item.pointer && item.length > 0) {
    const auto* nested = static_cast<const AttributeItem*>(item.pointer);
    for (int32_t i = 0; i < item.length; ++i) r.items.push_back(record_item(nested[i]));
  }
  return r;
}

std::vector<DataTableItem> record_items(int32_t count, AttributeItem* list) {
  std::vector<DataTableItem> items;
  host::walk_items(list, count, [&](AttributeItem& item) {
    items.push_back(record_item(item));
    return true;
  });
  return items;
}

// The positional items in order and the last item of each other code.
struct Arguments {
  // These point into the caller's list and are not copies: get_item writes its answer through
  // positional[1], and an Arguments must not outlive the call it was read from.
  AttributeItem* positional[2] = {};
  int32_t positional_count = 0;
  std::map<int16_t, AttributeItem*> named;

  AttributeItem* find(int16_t code) const {
    auto it = named.find(code);
    return it == named.end() ? nullptr : it->second;
  }
  // The absent value stands in only for a missing item; one that is present is converted by its
  // type, so a real 2.9 gives 2.
  int32_t integer(int16_t code, int32_t absent) const {
    const AttributeItem* item = find(code);
    return item ? static_cast<int32_t>(item_integer(*item)) : absent;
  }
  std::string text(int16_t code) const {
    const AttributeItem* item = find(code);
    return item ? item_text(*item) : std::string();
  }
};

Arguments read_arguments(int32_t count, AttributeItem* list) {
  Arguments a;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == host::attr::positional) {
      // A third or later positional item is dropped.
      if (a.positional_count < 2) a.positional[a.positional_count++] = &item;
    } else {
      a.named[item.code] = &item;
    }
    return true;
  });
  return a;
}

// The call is recorded; a failure set for its selector answers instead of the routine.
Status pending_failure(int32_t selector) {
  auto& failures = current().host_classes().data_table_failures();
  auto it = failures.find(selector);
  if (it == failures.end()) return host::status::ok;
  const Status status = it->second;
  // The failure is used up here, so one call gets it; the status was copied first because erase
  // invalidates the iterator.
  failures.erase(it);
  return status;
}

// The returned reference points into table.calls and holds only until another call is added there,
// so a work function must not record calls on the same table.
DataTableCall& record_call(DataTable& table, int32_t selector, int32_t count, AttributeItem* list) {
  table.calls.push_back({selector, record_items(count, list), host::status::ok});
  return table.calls.back();
}

// ---- the routines

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // Checked before parent_new, so a failed creation leaves neither an object nor a table record.
  if (Status failure = pending_failure(host::selector::create); host::failed(failure)) return failure;
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto table = std::make_unique<DataTable>();
  // Item 0 is the result item that parent_new prepared, so the caller's own items start at 1.
  // parent_new has already refused a null list or a count below 1, which keeps count - 1 from
  // going negative.
  const Arguments a = read_arguments(count - 1, list + 1);
  table->reference = a.text(dt::reference);
  table->name = a.text(host::attr::name);
  table->create_word = a.integer(dt::create_word, 0);
  record_call(*table, host::selector::create, count - 1, list + 1);
  // The parent's new has put the object's address in item 0; it becomes the key of the record.
  current().host_classes().data_tables()[list[0].value.address] = std::move(table);
  return status;
}

Status table_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // The record goes first, while the address still belongs to this object; the parent's delete
  // then ends the object itself.
  current().host_classes().data_tables().erase(object);
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return host::call_slot(request->parent_class->delete_slot, object, host::selector::delete_object,
                         count, list);
}

// Each method: the call recorded, a pending failure answered, else the work done.
template <Status (*Work)(DataTable&, const Arguments&)>
Status table_method(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  DataTable* table = data_table(object);
  if (!table) return host::status::bad_request;
  // Recorded before the work runs, so the items show what the caller sent: for get_item, the
  // answer item as it was before it was filled.
  DataTableCall& call = record_call(*table, selector, count, list);
  Status status = pending_failure(selector);
  // A set status that does not count as failed is used up all the same, and the work's own result
  // replaces it.
  if (!host::failed(status)) status = Work(*table, read_arguments(count, list));
  call.result = status;
  return status;
}

Status add_column(DataTable& table, const Arguments& a) {
  DataTableColumn column;
  column.name = a.text(host::attr::name);
  column.reference = a.text(dt::reference);
  column.format = a.text(dt::format);
  column.width = a.integer(dt::width, 0);
  column.format_hint = a.integer(dt::format_hint, 0);
  column.flags = a.integer(dt::column_flags, 0);
  column.type = a.integer(host::attr::content_type, 0);
  // The address alone is kept, not the data behind it.
  if (const AttributeItem* data = a.find(dt::data_pointer)) column.data = data->value.address;
  table.columns.push_back(std::move(column));
  return host::status::ok;
}

Status set_column_format(DataTable& table, const Arguments& a) {
  const int32_t number = a.integer(dt::column_number, 0);
  // Columns count from 1 in the order they were added: with three columns, 3 reaches index 2 and 4
  // is refused. A missing number reads as 0 and is refused too.
  if (number < 1 || number > static_cast<int32_t>(table.columns.size())) {
    return host::status::bad_request;
  }
  table.columns[static_cast<size_t>(number - 1)].format = a.text(dt::format);
  return host::status::ok;
}

Status init(DataTable& table, const Arguments&) {
  // The other work functions do not look at this flag, so they behave the same before and after
  // init.
  table.initialized = true;
  return host::status::ok;
}

// A value under its key: the positional pair, or a cell by its reference with its length
// and format. A later value of a key replaces the earlier one.
Status add_item(DataTable& table, const Arguments& a) {
  // Key and value are chosen separately, so a single positional item is the key and its value
  // comes from the named item.
  const AttributeItem* key_item = a.positional_count >= 1 ? a.positional[0] : a.find(dt::reference);
  const AttributeItem* value_item = a.positional_count >= 2 ? a.positional[1] : a.find(dt::value);
  if (!key_item || !value_item) return host::status::bad_request;
  const std::string key = item_text(*key_item);
  // Empty text also covers a key item of a type that holds no text.
  if (key.empty()) return host::status::bad_request;
  DataTableValue& value = table.values[key];
  // Cleared first, so that a replaced value leaves no old length or format behind.
  value = DataTableValue{};
  value.item = *value_item;
  value.item.code = host::attr::positional;
  if (value_item->type == host::type::string) {
    value.text = item_text(*value_item);
    // The stored item points at the record's own copy. Map nodes do not move, so the pointer holds
    // while other keys are added, until this key is replaced or the table goes. A text given with
    // length -1 is stored with its counted length, 3 for "abc".
    value.item.pointer = value.text.data();
    value.item.length = static_cast<int32_t>(value.text.size());
  }
  if (a.positional_count < 2) {
    value.length = a.integer(dt::width, 0);
    value.format = a.text(dt::format);
  }
  return host::status::ok;
}

Status get_item(DataTable& table, const Arguments& a) {
  if (a.positional_count < 2) return host::status::bad_request;
  AttributeItem& answer = *a.positional[1];
  auto it = table.values.find(item_text(*a.positional[0]));
  if (it == table.values.end()) {
    // The answer's type is left as the caller set it; value, length and pointer are cleared so
    // nothing stale is read.
    answer.value.integer = 0;
    answer.length = 0;
    answer.pointer = nullptr;
    return host::status::not_present;
  }
  const AttributeItem& stored = it->second.item;
  answer.type = stored.type;
  answer.value = stored.value;
  answer.length = stored.length;
  // For a type 20 text this points into the table's copy, so the caller must not free it or use it
  // after the value is replaced.
  answer.pointer = stored.pointer;
  return host::status::ok;
}

std::vector<std::string> reference_texts(const AttributeItem* item) {
  std::vector<std::string> texts;
  if (!item || !item->pointer || item->length <= 0) return texts;
  auto* const* references = static_cast<void* const*>(item->pointer);
  for (int32_t i = 0; i < item->length; ++i) {
    AttributeItem one{};
    one.type = host::type::text_reference;
    one.value.address = references[i];
    // An entry that is null or no known reference still adds an empty text, so each label keeps
    // the index of its row or column.
    texts.push_back(item_text(one));
  }
  return texts;
}

Status add_matrix(DataTable& table, const Arguments& a) {
  DataTableMatrix m;
  m.name = a.text(host::attr::name);
  m.reference = a.text(dt::reference);
  m.label = a.text(dt::matrix_label);
  m.rows = a.integer(dt::matrix_rows, 0);
  m.columns = a.integer(dt::matrix_columns, 0);
  const AttributeItem* values = a.find(dt::matrix_values);
  // Values are required only when there are cells: a matrix of 0 rows and 5 columns is accepted
  // without them.
  if (m.rows < 0 || m.columns < 0 || (m.rows * m.columns > 0 && (!values || !values->pointer))) {
    return host::status::bad_request;
  }
  const auto* first = values ? static_cast<const double*>(values->pointer) : nullptr;
  // Copies the doubles out of the caller's array, which must hold rows times columns of them: six
  // for 2 rows and 3 columns.
  if (first) m.values.assign(first, first + static_cast<ptrdiff_t>(m.rows) * m.columns);
  m.row_labels = reference_texts(a.find(dt::row_label_references));
  m.column_labels = reference_texts(a.find(dt::column_label_references));
  table.matrices.push_back(std::move(m));
  return host::status::ok;
}

constexpr auto class_method = host::registration::class_method;

// new is entered as a class method because no object exists yet when it runs; the working
// selectors each get their own table_method instance.
constexpr ObjectSystem::HostMethod table_methods[] = {
    {host::selector::new_object, &table_new, class_method},
    {host::selector::delete_object, &table_delete},
    {dt::add_column, &table_method<&add_column>},
    {dt::set_column_format, &table_method<&set_column_format>},
    {dt::init, &table_method<&init>},
    {dt::add_item, &table_method<&add_item>},
    {dt::get_item, &table_method<&get_item>},
    {dt::add_matrix, &table_method<&add_matrix>},
};

}  // namespace

// BASE.OBJECT has to be defined before this runs, which the order in HostClasses::define ensures.
host::Status define_data_tables(ObjectSystem& objects) {
  return objects.define_host_class({"zun", "data", "BASE.OBJECT", 0, table_methods, {}, {}});
}

DataTable* data_table(const void* object) {
  // class_fields serves as the type check here: it is null for a non-object, for an object of an
  // unrelated class, and when the class itself is not defined.
  if (!class_fields(object, table_class())) return nullptr;
  auto& tables = current().host_classes().data_tables();
  auto it = tables.find(object);
  return it == tables.end() ? nullptr : it->second.get();
}

void fail_next_data_table_call(int32_t selector, host::Status status) {
  // One failure is held per selector, so a second one set before the call replaces the first.
  current().host_classes().data_table_failures()[selector] = status;
}

}  // namespace kernel
