// DS.TABLE_VIEW and OUTPUT_8_1.TABLE_VIEW: one variable per shown column of a table and one
// observation per row. setup opens the request's data set (or uses the one still open),
// asks the agent for its variables, names each column's variable from its name, label and
// cleaned header, and gives its format; format_row writes the row the host put into the
// columns' value buffers. A classic view whose request's supplied data set was already
// written matches the columns to that data set's column definitions instead.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "datasets/datview.h"
#include "host/services.h"

namespace kel::dataset {

namespace {

using host::AttributeItem;
using host::DataColumn;
using host::Object;
using host::Status;

constexpr int32_t name_room = 32;
constexpr int32_t label_room = 256;

// A classic view's own fields of each column, after the host's part of the record.
struct ClassicColumn {
  int16_t name_length;
  char name[name_room];
  void* name_word;       // the first word of the name reference, or null
  void* identifier;      // the first word of the second name or the matched definition's
  double work;           // handed to xvputd
  int16_t state;         // -1 no variable, 1 numeric, 2 character
  uint8_t said_69;
  uint8_t said_70;
};

constexpr int32_t extended_record_size = sizeof(DataColumn);
constexpr int32_t classic_record_size = sizeof(DataColumn) + sizeof(ClassicColumn);

ClassicColumn& classic_part(DataColumn* column) {
  return *reinterpret_cast<ClassicColumn*>(reinterpret_cast<uint8_t*>(column) + sizeof(DataColumn));
}

struct TableOwn {
  ViewCore core;
  uint8_t said_68;
};

host::TableViewPart& part_of(void* object, const void* class_argument) {
  return parent_data<host::TableViewPart>(object, class_argument);
}

ViewContext context(void* object, const void* class_argument) {
  host::TableViewPart& p = part_of(object, class_argument);
  return view_context(object, class_argument, own_data<TableOwn>(object, class_argument).core,
                      p.data.view, p.agent);
}

template <typename Work>
Status traced(const ViewContext& c, int32_t selector, Work work) {
  view_trace(c, selector, "Entered.");
  const Status s = work();
  view_trace(c, selector, "Exited.");
  return s;
}

bool character_type(int32_t type) { return type == 1 || type == 20 || type == 66; }

std::string_view reference_text(Object* formatter, const void* reference) {
  const char* text = nullptr;
  int32_t length = 0;
  if (!reference || host::failed(zungstr(formatter, const_cast<void*>(reference), &text, &length)) ||
      !text || length <= 0)
    return {};
  return {text, static_cast<size_t>(length)};
}

void* first_word(const void* reference) {
  return reference ? *static_cast<void* const*>(reference) : nullptr;
}

bool is_letter(uint8_t c) {
  return (v_global_gcb_anchor->char_class[c] & 0x03) != 0;
}
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool several_bytes_a_character() {
  const host::EncodingInfo* e = v_global_gcb_anchor->encoding;
  if (!e || !e->table || e->current_id < 0 || e->current_id >= e->table_count) return false;
  return e->table[e->current_id].max_bytes > 1;
}

// The header cleaned in place when the formatted label is empty: split characters become
// blanks, runs of blanks one blank, and the ends lose their blanks. Its new length.
int32_t clean_header(DataColumn& column) {
  char* text = column.header;
  int32_t length = column.header_length;
  if (!text || length <= 0) return 0;
  int split = -1;
  if (column.split != -1) {
    split = static_cast<uint8_t>(column.split);
  } else {
    const auto first = static_cast<uint8_t>(text[0]);
    bool never = false;
    if (const host::CharacterSetInfo* set = v_global_gcb_anchor->charset; set && set->double_byte) {
      const bool lead = set->classes ? (set->classes[first] & host::char_class::double_byte_lead) != 0 : first >= 0x80;
      never = lead || wzsxoff(text, 0) != 1;
    }
    // Under an encoding of several bytes a character (UTF-8) a byte from 0x80 on begins or
    // continues a character: taken as a split character it would blank that byte all over
    // the header and leave broken characters in the label.
    never = never || (first >= 0x80 && several_bytes_a_character());
    const bool kept = is_letter(first) || is_digit(first) ||
                      std::string_view(" %-._").find(static_cast<char>(first)) != std::string_view::npos;
    if (!never && !kept) split = first;
  }
  if (split >= 0) wzstrnc(text, length, ' ', static_cast<char>(split));
  wzstsqz(text, length, ' ');
  int32_t start = 0;
  while (start < length && text[start] == ' ') ++start;
  const int32_t end = wzstrip(text, length);
  const int32_t n = std::max(end - start, 0);
  if (start > 0) {
    std::memmove(text, text + start, static_cast<size_t>(n));
    std::memset(text + n, ' ', static_cast<size_t>(length - n));
  }
  column.header_length = static_cast<int16_t>(n);
  return n;
}

// The variable's format by the column's format kind (numeric) or format name (character).
void set_format(const DataColumn& column, bool numeric, host::VariableDescriptor& v) {
  if (!numeric) {
    std::memcpy(v.format, column.format, sizeof v.format);
    if (column.format[0] != '\0' && column.format[0] != ' ') v.format_width = column.width;
    return;
  }
  const int32_t kind = column.format_kind;
  std::memset(v.format, ' ', sizeof v.format);
  if (kind == 98) {
    v.format[0] = 'D';
    v.format_decimals = 3;
  } else if (kind > 32) {
    std::memcpy(v.format, "BEST", 4);
  } else if (kind < 0) {
    v.format[0] = 'E';
    v.format_decimals = -kind;
  } else {
    std::memcpy(v.format, column.format, sizeof v.format);
    v.format_decimals = kind;
  }
  v.format_width = column.width;
}

// Opens the data set: the template's type, the table's label, then the open service.
Status open_table_data_set(const ViewContext& c, host::TableViewPart& p, Request& r) {
  host::DataTableWords& d = p.data;
  host::DataSetDescriptor& descriptor = r.descriptor;
  const void* type = nullptr;
  if (d.template_object) {
    ItemList items{array_item(host::attr::positional, host::type::object_array, d.definitions, d.definition_count),
                   pointer_item(host::attr::positional, nullptr),
                   result_item(view_item::type_answer, host::type::text_reference)};
    if (Status s = send_attributes(d.template_object, view_selector::template_answer, items); host::failed(s))
      return s;
    type = item_object(items[2]);
  }
  const bool label_wanted = d.label && descriptor.label_length == 0;
  if (label_wanted || type) {
    ItemList items{array_item(view_item::definitions, host::type::object_array, d.definitions, d.definition_count)};
    int32_t label_answer = 0;  // the place of the label's answer item
    if (label_wanted) {
      items.add(item_form::address(item::value, host::type::text_reference, const_cast<void*>(d.label)));
      label_answer = items.count();
      items.add(string_item(item::formatted, descriptor.label, label_room));
    }
    if (type) {
      std::memset(descriptor.type, ' ', sizeof descriptor.type);
      items.add(item_form::address(item::value, host::type::text_reference, const_cast<void*>(type)));
      items.add(string_item(item::formatted, descriptor.type, sizeof descriptor.type));
    }
    if (Status s = send_attributes(c.words->formatter, selector::format_value, items); host::failed(s))
      return s;
    if (label_answer)
      descriptor.label_length =
          static_cast<int16_t>(std::clamp(items[static_cast<size_t>(label_answer)].length, 0, label_room));
  }
  return open_data_set(c, r);
}

// The names the table's variables took so far, compared as the store compares them: with
// no regard to case.
struct TakenNames {
  std::vector<std::string> names;

  bool taken(std::string_view name) const {
    auto same = [&](const std::string& known) {
      return known.size() == name.size() &&
             std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
             });
    };
    return std::any_of(names.begin(), names.end(), same);
  }
};

// A name that no variable of the table has yet: the name itself, else the name followed by
// "_2", "_3" ... (its end giving way so that the whole stays within a name's room). Headers
// repeat under spanning headers ("n" and "%" under each treatment), and each column keeps its
// values in a variable of its own.
int32_t unique_name(TakenNames& taken, char* name, int32_t length) {
  std::string base(name, static_cast<size_t>(length));
  std::string chosen = base;
  for (int32_t k = 2; taken.taken(chosen); ++k) {
    const std::string suffix = "_" + std::to_string(k);
    const size_t keep = std::min(base.size(), static_cast<size_t>(name_room) - suffix.size());
    chosen = base.substr(0, keep) + suffix;
  }
  taken.names.push_back(chosen);
  std::memset(name, ' ', name_room);
  std::memcpy(name, chosen.data(), chosen.size());
  return static_cast<int32_t>(chosen.size());
}

// One column's variable (step 6 of setup).
Status define_column(const ViewContext& c, DataColumn& column, TakenNames& taken) {
  Object* formatter = c.words->formatter;
  const void* name = nullptr;
  if (column.template_object) {
    ItemList items{array_item(host::attr::positional, host::type::object_array, column.cells, column.cell_count),
                   pointer_item(host::attr::positional, nullptr),
                   result_item(view_item::name_answer, host::type::text_reference)};
    if (Status s = send_attributes(column.template_object, view_selector::template_answer, items);
        host::failed(s))
      return s;
    name = item_object(items[2]);
    column.template_object = nullptr;
  }
  const bool classic = c.family == Family::classic;
  if (classic) classic_part(&column).state = -1;
  host::VariableDescriptor v{};
  xvnamei(&v);
  if (column.length == 0) return host::status::ok;
  const bool character = character_type(column.type);
  v.type = character ? host::variable_type::character : host::variable_type::numeric;
  v.length = column.length;
  if (!name) name = column.name;
  if (!name && classic) name = column.second_name;
  char name_buffer[name_room];
  char label_buffer[label_room];
  std::memset(name_buffer, ' ', sizeof name_buffer);
  ItemList items{item_form::address(item::value, host::type::text_reference, const_cast<void*>(name)),
                 string_item(item::formatted, name_buffer, name_room),
                 item_form::address(item::value, host::type::text_reference, const_cast<void*>(column.label)),
                 string_item(item::formatted, label_buffer, label_room)};
  if (Status s = send_attributes(formatter, selector::format_value, items); host::failed(s)) return s;
  zname(0, name_buffer, name_room);
  const int32_t name_length = unique_name(taken, name_buffer, wzstrip(name_buffer, name_room));
  v.name = name_buffer;
  v.name_length = name_length;
  // The label: the formatted one, else the cleaned header. Either is left out only when it is
  // the variable's own name: a header that the name had to change ("12.2" as _12_2, a repeated
  // "n" as n_2) is what the reader knows the column by.
  const char* label = label_buffer;
  int32_t label_length = std::clamp(items[3].length, 0, label_room);
  if (label_length == 0 && column.header_length > 0) {
    label_length = clean_header(column);
    label = column.header;
  }
  const int32_t stripped = wzstrip(label, label_length);
  if (stripped == name_length && std::memcmp(label, name_buffer, static_cast<size_t>(name_length)) == 0)
    label_length = 0;
  if (label_length > 0) {
    v.label = label;
    v.label_length = label_length;
  }
  set_format(column, !character, v);
  double* work = nullptr;
  if (classic) {
    ClassicColumn& cc = classic_part(&column);
    cc.name_length = static_cast<int16_t>(name_length);
    std::memcpy(cc.name, name_buffer, sizeof cc.name);
    cc.name_word = first_word(name);
    cc.identifier = first_word(column.second_name);
    if (!cc.identifier && column.matched)
      cc.identifier = first_word(static_cast<host::ColumnDefinition*>(column.matched)->identifier);
    cc.state = character ? 2 : 1;
    work = &cc.work;
  }
  return define_variable(c, v, 0, column.value, column.length, work);
}

// Mode A: the columns matched to the supplied data set's column definitions.
Status setup_matching(const ViewContext& c, host::TableViewPart& p, TableOwn& own) {
  host::DataTableWords& d = p.data;
  Object* source = d.view.source;
  if (!source) return host::status::bad_request;
  AttributeItem get[] = {result_item(view_item::definition_list, host::type::address),
                         result_item(view_item::definition_count, host::type::int32),
                         result_item(view_item::definition_size, host::type::int32)};
  if (Status s = host::call_slot(source->class_node->get_slot, source, host::selector::get, 3, get);
      host::failed(s))
    return s;
  d.definition_list = static_cast<host::ColumnDefinition*>(item_object(get[0]));
  const int32_t count = std::max(item_int(get[1]), 0);
  d.definition_size = item_int(get[2]);
  ItemList rows{result_item(view_item::source_answer, host::type::host_pointer),
                object_item(view_item::view, c.view),
                int_item(view_item::selector_for_rows, selector::process_data)};
  if (Status s = send_attributes(source, view_selector::source_rows, rows); host::failed(s)) return s;
  d.source_answer = item_object(rows[0]);
  uint8_t small[64] = {};
  uint8_t* taken = small;
  std::vector<uint8_t> large;
  if (count > 64) {
    large.assign(static_cast<size_t>(count), 0);
    taken = large.data();
  }
  Object* formatter = c.words->formatter;
  const Request* r = c.core->request;
  const std::string_view table_name = reference_text(formatter, d.name);
  const int32_t member_length = r ? std::max<int16_t>(r->descriptor.member_length, 0) : 0;
  int32_t matched = 0;
  for (DataColumn* column = d.first_column; column; column = column->next) {
    ClassicColumn& cc = classic_part(column);
    if (!column->name || cc.state == -1) continue;
    host::ColumnDefinition* found = nullptr;
    int32_t index = 0;
    for (host::ColumnDefinition* def = d.definition_list; def && index < count; def = def->next, ++index) {
      if (taken[index]) continue;
      if (first_word(def->name) != cc.name_word) continue;
      if (def->identifier && first_word(def->identifier) != cc.identifier) continue;
      found = def;
      taken[index] = 1;
      ++matched;
      break;
    }
    const std::string_view variable(cc.name, static_cast<size_t>(std::max<int16_t>(cc.name_length, 0)));
    if (found) {
      const bool column_character = cc.state == 2;
      const bool definition_character = character_type(found->type);
      const std::string_view definition_name = reference_text(formatter, found->name);
      const int32_t definition_length = found->type == 66 ? found->reference_length : found->length;
      if (column_character != definition_character) {
        if (!cc.said_69) {
          xpmlog(message::set, 69, static_cast<int32_t>(table_name.size()), table_name.data(),
                 r ? r->descriptor.libref : "        ", member_length, r ? r->descriptor.member : "",
                 static_cast<int32_t>(definition_name.size()), definition_name.data(),
                 static_cast<int32_t>(variable.size()), variable.data());
          cc.said_69 = 1;
        }
        found = nullptr;
      } else if (column_character && column->length < definition_length && !cc.said_70) {
        xpmlog(message::set, 70, static_cast<int32_t>(definition_name.size()), definition_name.data(),
               static_cast<int32_t>(table_name.size()), table_name.data(),
               static_cast<int32_t>(variable.size()), variable.data(),
               r ? r->descriptor.libref : "        ", member_length, r ? r->descriptor.member : "");
        cc.said_70 = 1;
      }
    }
    column->matched = found;
    if (found) {
      column->value = found->value;
      column->length = found->type == 66 ? found->reference_length : found->length;
    }
    if (column->value) {
      if (cc.state == 2) {
        std::memset(column->value, ' ', static_cast<size_t>(std::max(column->length, 0)));
      } else {
        const double missing = missing_number();
        std::memcpy(column->value, &missing, sizeof missing);
      }
    }
  }
  if (matched != count && !own.said_68) {
    xpmlog(message::set, 68, static_cast<int32_t>(table_name.size()), table_name.data(),
           count - matched, r ? r->descriptor.libref : "        ", member_length,
           r ? r->descriptor.member : "");
    own.said_68 = 1;
  }
  return notice_written(c.agent, c.core->request, d.view.path);
}

Status table_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const ViewContext c = context(object, class_argument);
  return traced(c, selector, [&]() -> Status {
    host::TableViewPart& p = part_of(object, class_argument);
    TableOwn& own = own_data<TableOwn>(object, class_argument);
    // 1.
    Request* r = take_request(*c.core, count, list);
    if (!r) return host::status::ok;
    const bool classic = c.family == Family::classic;
    if (classic && (r->supplied == 0 || r->supplied == -1) && r->handle)
      return setup_matching(c, p, own);
    // 2.
    p.data.column_record_size = classic ? classic_record_size : extended_record_size;
    p.data.switches[0] = 1;
    p.data.switches[1] = 1;
    const Status parent = send_parent(object, class_argument, selector, count, list);
    if (host::failed(parent)) return parent;
    if (!p.data.definition_list || !p.data.further) return parent;
    // 3.
    if (!r->handle) {
      if (Status s = open_table_data_set(c, p, *r); host::failed(s)) return s;
    }
    // 4, 5.
    keep_handle(c, *r);
    if (Status s = ask_gvar(c, *r, p.data.variable_count, c.words->formatter); host::failed(s)) return s;
    // 6.
    TakenNames taken;
    for (DataColumn* column = p.data.first_column; column; column = column->next) {
      if (column->flags & host::data_column_bits::hidden) continue;
      if (Status s = define_column(c, *column, taken); host::failed(s)) return s;
    }
    // 7.
    if (classic) {
      if (Status s = xvpute(c.core->variables); host::failed(s)) return s;
    }
    // 8, 9.
    if (r->supplied == 1) r->supplied = -1;
    return notice_written(c.agent, r, c.words->path);
  });
}

Status table_format_row(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const ViewContext c = context(object, class_argument);
  return write_observation(c, nullptr, part_of(object, class_argument).data.row_buffer);
}

constexpr const char* module_names[] = {"KELDAT  "};

constexpr MethodRegistration extended_methods[] = {
    {host::selector::delete_object, &traced_delete<context>},
    {selector::setup, &table_setup},
    {view_selector::format_row, &table_format_row},
};
constexpr MethodRegistration classic_methods[] = {
    {host::selector::delete_object, &traced_delete<context>},
    {view_selector::end_output, &traced_end_output<context>},
    {selector::setup, &table_setup},
    {view_selector::format_row, &table_format_row},
};

}  // namespace

host::Status dattbll(host::ClassLoadRequest* request) {
  return load_class(request, {.name_space = "DS",
                              .class_name = "TABLE_VIEW",
                              .parent = "ZUN.TABLE_VIEW",
                              .module_names = module_names,
                              .class_flags = 1,
                              .instance_size = sizeof(TableOwn),
                              .methods = extended_methods});
}

host::Status dttbll(host::ClassLoadRequest* request) {
  return load_class(request, {.name_space = "OUTPUT_8_1",
                              .class_name = "TABLE_VIEW",
                              .parent = "ZUN.TABLE_VIEW",
                              .module_names = module_names,
                              .class_flags = 1,
                              .instance_size = sizeof(TableOwn),
                              .methods = classic_methods});
}

}  // namespace kel::dataset
