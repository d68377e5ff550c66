// GENDOC.TABLE: creation with its sub-pool and creation attributes, the reference count, the
// column specifications that build the column layout records, and the table's x offset.
#include "gendoc/gentbl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "gendoc/genenv.h"
#include "gendoc/genshare.h"
#include "host/services.h"
#include "host/styles.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

constexpr int32_t pool_initial = 1280;
constexpr int32_t pool_increment = 2560;
constexpr int32_t justification_slot = 49;

TableFields& fields(void* object, void* class_argument) {
  return instance_data<TableFields>(object, class_argument);
}

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  TableFields& f = fields(self, class_argument);
  AttributeItem* rest = list + 1;
  const int32_t rest_count = count - 1;
  const auto integer = [&](int16_t code, int32_t absent) {
    const AttributeItem* item = find_item(rest, rest_count, code);
    return item ? item_int(*item) : absent;
  };
  const auto object = [&](int16_t code) {
    const AttributeItem* item = find_item(rest, rest_count, code);
    return item ? static_cast<Object*>(item_object(*item)) : nullptr;
  };
  status = wmrpc(&f.columns.pool, pool_initial, pool_increment, 0, self->pool);
  if (host::failed(status)) return status;
  if (!f.columns.pool) return host::status::no_memory;
  f.self = self;
  f.reference_count = 1;
  if (const AttributeItem* context = find_item(rest, rest_count, host::attr::print_context))
    f.print_context = static_cast<PrintContext*>(item_object(*context));
  f.columns.column_count = integer(table_attr::column_count, 0);
  f.columns.stub_count = integer(table_attr::stub_count, 1);
  f.columns.table_flags = static_cast<uint32_t>(integer(table_attr::table_flags, 0));
  f.creation_width = static_cast<uint32_t>(integer(table_attr::width, 0));
  if (const AttributeItem* slots = find_item(rest, rest_count, table_attr::resolved_slots))
    f.columns.slots = item_items(*slots);
  f.manager = object(table_attr::manager);
  f.document = object(table_attr::document);
  f.columns.nested = integer(table_attr::nested, 0);
  f.columns.block_count = std::max(integer(table_attr::block_count, 1), 1);
  f.before = object(table_attr::before);
  f.after = object(table_attr::after);
  return status;
}

Status table_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  if (f.columns.pool) xmpoold(f.columns.pool);
  f.columns.pool = nullptr;
  return parent_delete(object, class_argument, count, list);
}

Status table_bind(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  ++fields(object, class_argument).reference_count;
  return host::status::ok;
}

Status table_release(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  if (f.reference_count-- != 1) return host::status::ok;
  auto* self = static_cast<Object*>(object);
  return host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, count,
                         list);
}

Status table_colspec_start(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  if (const AttributeItem* stubs = find_item(list, count, table_attr::stub_count))
    fields(object, class_argument).columns.stub_count = item_int(*stubs);
  return host::status::ok;
}

// Item 0 the width (an integer, or a size text), item 1 the justification letter, item 2 the
// value type; then the named attributes.
Status table_colspec(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  ColumnLayout* c = add_column(f.columns);
  if (!c) return host::status::no_memory;
  const bool text_width = count > 0 && (list[0].type == host::type::string ||
                                        list[0].type == host::type::answered_string);
  if (text_width) {
    const std::string_view text = item_text(list[0]);
    c->width_text_length = static_cast<int32_t>(text.size());
    host::PoolObject* pool = f.columns.pool;
    c->width_text = static_cast<char*>(pool->allocate(pool, text.size() + 1, 0));
    if (!c->width_text) return host::status::no_memory;
    std::memcpy(c->width_text, text.data(), text.size());
    int32_t used = 0;
    if (host::failed(wzrlchr(c->width_text, c->width_text_length, &c->specified_width, &used)))
      c->specified_width = 0;
  } else if (count > 0) {
    c->specified_width = item_int(list[0]);
  }
  if (count > 1) {
    const std::string_view letter = item_text(list[1]);
    c->justification = list[1].type == host::type::character
                           ? static_cast<char>(item_int(list[1]))
                           : (letter.empty() ? '\0' : letter[0]);
  }
  if (count > 2) c->value_type = item_int(list[2]);
  c->display_width = c->specified_width;
  AttributeItem* rest = count > 3 ? list + 3 : nullptr;
  const int32_t rest_count = count > 3 ? count - 3 : 0;
  if (const AttributeItem* level = find_item(rest, rest_count, table_attr::break_level))
    c->break_level = item_int(*level);
  if (const AttributeItem* format = find_item(rest, rest_count, table_attr::format_object))
    c->format_object = static_cast<Object*>(item_object(*format));
  if (const AttributeItem* view = find_item(rest, rest_count, table_attr::view_column))
    c->view_column = item_object(*view);
  if (const AttributeItem* display = find_item(rest, rest_count, table_attr::width))
    c->display_width = item_int(*display);
  if (const AttributeItem* extra = find_item(rest, rest_count, table_attr::extra_value))
    c->extra_value = item_int(*extra);
  if (c->break_level < 0) f.columns.force_panels = 1;
  f.columns.cursor = c;
  return host::status::ok;
}

Status table_colspec_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  if (f.columns.cursor) f.columns.cursor->flags |= column_flag::last;
  return host::status::ok;
}

// From the table's JUST: "R" against the right edge, "C" centred, else at the left.
Status table_set_x(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  const AttributeItem* slots = f.columns.slots;
  const char just = slots && slots[justification_slot].type
                        ? static_cast<char>(item_int(slots[justification_slot]))
                        : 0;
  const int32_t base = f.print_context ? f.print_context->page_width_drawing : 0;
  const int32_t free = base - f.columns.table_width;
  f.x_offset = just == 'R' ? free : just == 'C' ? free / 2 : 0;
  return host::status::ok;
}

constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &table_new, host::registration::class_method},
    {host::selector::delete_object, &table_delete},
    {env_selector::bind, &table_bind},
    {env_selector::release, &table_release},
    {table_selector::colspec, &table_colspec},
    {table_selector::colspec_end, &table_colspec_end},
    {table_selector::colspec_start, &table_colspec_start},
    {table_selector::set_x, &table_set_x},
};

constexpr size_t column_words = offsetof(TableFields, columns);
constexpr host::AttributeTableEntry attributes[] = {
    field(table_attr::stub_count, column_words + offsetof(ColumnTable, stub_count),
          host::type::int32),
    field(table_attr::width, column_words + offsetof(ColumnTable, assigned_width),
          host::type::int32),
    field(table_attr::x_offset, offsetof(TableFields, x_offset), host::type::int32),
    field(table_attr::before, offsetof(TableFields, before), host::type::object),
    field(table_attr::after, offsetof(TableFields, after), host::type::object),
    field(host::attr::print_context, offsetof(TableFields, print_context), host::type::address),
};

}  // namespace

}  // namespace kel::gendoc

host::Status gentbl(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "TABLE",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(TableFields),
                                   .methods = methods,
                                   .attributes = attributes});
}
