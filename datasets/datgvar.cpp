// By-group and procedure variables: the agent's gvar, which defines "_Proc_", "_Run_", the
// by-group variables and the by-group view's variables on a view's data set; dirf and
// end_dir, which keep the by-group records and the copies of the open data sets current;
// and the by-group views DS.BY_VIEW and OUTPUT_8_1.BY_VIEW.
#include <algorithm>
#include <cstring>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "datasets/datoda.h"
#include "host/services.h"

namespace kel::dataset {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

constexpr int32_t name_room = 32;
constexpr int32_t label_room = 256;
// Eight bytes match the fixed width of a descriptor's format field, which is filled by memcpy from
// a blank-padded buffer of this size.
constexpr int32_t format_room = 8;

// The by-group view's own fields after ZUN.BY_VIEW's.
struct ByViewFields {
  // by_setup allocates it, by_process_data overwrites it in place, and by_dataset hands out
  // addresses inside it as the values of the variables it defines.
  char* buffer;    // the current by-line record
  // The record length reported by the view's source, with a negative answer stored as 0. It is
  // also the number of bytes copied for each record.
  int32_t size;
};

double missing_value() { return v_global_gcb_anchor->missing->numeric; }

// A definition through the family's service.
Status define(Family family, void* handle, void** list, host::VariableDescriptor& v,
              const void* value, int32_t length) {
  if (family == Family::classic) {
    double work = 0;
    return xvputd(*list, &v, 0, value, length, &work, 0);
  }
  return xvxputd(handle, list, &v, 0, value, length, 0);
}

// The by-group view's dataset: its variables on the same data set.
Status send_view_dataset(Family family, Object* view, void* handle, void** list) {
  if (family == Family::classic) {
    ItemList items{pointer_item(host::attr::positional, *list)};
    return send_attributes(view, selector::dataset, items);
  }
  ItemList items{pointer_item(host::attr::positional, handle),
                 pointer_item(host::attr::positional, *list)};
  Status s = send_attributes(view, selector::dataset, items);
  // The list is taken back on success alone; after a failure the caller's pointer is unchanged.
  if (!host::failed(s)) *list = item_object(items[1]);
  return s;
}

// A name through the formatter, made valid: its length without trailing blanks.
Status format_name(Object* formatter, const void* name, char (&buffer)[name_room],
                   int32_t* length) {
  std::memset(buffer, ' ', sizeof buffer);
  ItemList items{item_form::address(item::value, host::type::text_reference, const_cast<void*>(name)),
                 string_item(item::formatted, buffer, name_room)};
  if (Status s = send_attributes(formatter, selector::format_value, items); host::failed(s))
    return s;
  // The reported length is held within the buffer: 40 becomes 32. With a length of 0 the whole
  // blank-filled buffer goes to zname instead of an empty text. The buffer has no terminator, so
  // the stripped length is its one bound.
  const int32_t n = std::clamp(items[1].length, 0, name_room);
  zname(0, buffer, n > 0 ? n : name_room);
  *length = wzstrip(buffer, name_room);
  return host::status::ok;
}

void label_of(int32_t number, host::VariableDescriptor& v) {
  const char* text = nullptr;
  int32_t length = 0;
  // If the message can't be read, the descriptor's label fields are left untouched and the
  // variable is still defined.
  if (!host::failed(wkread(message::set, number, &text, &length))) {
    v.label = text;
    v.label_length = length;
  }
}

// Does the copy follow this record?
bool matches(const ByGroupRecord& copy, const ByGroupRecord& record) {
  if (record.name) {
    return copy.name && *static_cast<void* const*>(copy.name) == *static_cast<void* const*>(record.name);
  }
  return copy.ordinal == record.ordinal;
}

// The copy's value from the record; a record of the other kind makes it missing or blank.
void take_value(ByGroupRecord& copy, const ByGroupRecord* record) {
  if (copy.kind == 1) {
    copy.number = record && record->kind == 1 ? record->number : missing_value();
    return;
  }
  std::memset(copy.text, ' ', static_cast<size_t>(copy.text_length));
  if (record && record->kind == 0) {
    const int32_t n = std::min<int32_t>(record->text_length, copy.text_length);
    std::memcpy(copy.text, record->text, static_cast<size_t>(std::max(n, 0)));
  }
}

// Every matching copy of every open request takes the record's value (none: missing).
void follow(OdaFields& f, const ByGroupRecord& record, bool clear) {
  for (Request* r = f.open_requests; r; r = r->next) {
    for (ByGroupRecord* c = r->copies; c; c = c->next) {
      if (matches(*c, record)) take_value(*c, clear ? nullptr : &record);
    }
  }
}

}  // namespace

void free_copies(host::PoolObject* pool, Request* r) {
  for (ByGroupRecord* c = r->copies; c;) {
    // The successor is read before the block that holds it is freed.
    ByGroupRecord* next = c->next;
    vmfree_handler(pool, c, -1, 4);
    c = next;
  }
  // With both ends cleared, a second call does nothing and the next gvar starts a fresh chain.
  r->copies = nullptr;
  r->last_copy = nullptr;
}

// The items are the answered variable list, the request, the number of variables the caller will
// define itself, and a formatter. The total is announced before any definition, then variables are
// added in the order procedure, run, by-group. The list and copies built here hang on the request,
// and sel_entry takes them down again.
Status gvar(void* object, void* class_argument, int32_t selector, int32_t count,
            AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = instance_data<OdaFields>(object, class_argument);
  const Family family = family_of(class_argument);
  trace(class_argument, f, selector, "Entered.");
  auto* r = count > 1 ? static_cast<Request*>(item_object(list[1])) : nullptr;
  const int32_t own = count > 2 ? item_int(list[2]) : 0;
  auto* formatter = count > 3 ? static_cast<Object*>(item_object(list[3])) : nullptr;
  // The entry is needed as well as the request, because the persistence is kept there.
  if (!r || !r->entry) return host::status::bad_request;
  auto* by_view = static_cast<Object*>(f.by_view.owner);
  // oda_add_output sets both parts when an output object arrives with no request: the link to the
  // by-group view and the number of variables the view reports.
  const bool view_vars = by_view && f.by_view_count > 0;
  // 1.
  int32_t p = r->entry->persistence;
  if (view_vars && p > 0 && !r->match_all) {
    xpmlog(message::set, message::persistence_dropped, r->descriptor.libref,
           static_cast<int32_t>(r->descriptor.member_length), r->descriptor.member);
    // The drop is stored in the entry too, so oda_term treats the request as ended at the next end
    // of run.
    r->entry->persistence = host::persistence::none;
    p = 0;
  }
  // 2.
  const int32_t total = own + p + f.by_count;
  void* handle = r->handle;
  void* variables = nullptr;
  Status s = family == Family::classic
                 ? xvputi(static_cast<host::ClassicDataSet*>(handle), total, 32, &variables)
                 : xvxpcnt(handle, total, 0, &variables);
  if (host::failed(s)) return s;
  // The lambda reads the list pointer when it is called. The classic pointer is final as soon as
  // the list exists, while the extended one can change with each definition and so is answered at
  // the end.
  auto answer = [&] {
    if (count > 0) {
      list[0] = pointer_item(host::attr::positional, variables);
    }
  };
  if (family == Family::classic) answer();
  // 3.
  host::VariableDescriptor v{};
  if (p == host::persistence::proc) {
    xvnamei(&v);
    v.type = host::variable_type::character;
    v.length = 8;
    v.name = "_Proc_";
    v.name_length = 6;
    label_of(message::proc_label, v);
    if (s = define(family, handle, &variables, v, f.procedure, 8); host::failed(s)) return s;
  }
  // 4.
  if (p >= host::persistence::run) {
    xvnamei(&v);
    v.type = host::variable_type::numeric;
    v.length = 8;
    v.name = "_Run_";
    v.name_length = 5;
    // The format name is a fixed field of eight, padded with blanks and without a terminator. Its
    // width goes in a separate field.
    std::memcpy(v.format, "BEST    ", 8);
    v.format_width = 5;
    label_of(message::run_label, v);
    if (s = define(family, handle, &variables, v, &f.run_number, 8); host::failed(s)) return s;
  }
  // 5.
  if (view_vars && !f.marker) {
    if (s = send_view_dataset(family, by_view, handle, &variables); host::failed(s)) return s;
  }
  // 6.
  const bool listed = r->next || r->previous || f.open_requests == r;
  if (!listed) {
    r->next = f.open_requests;
    r->previous = nullptr;
    if (f.open_requests) f.open_requests->previous = r;
    f.open_requests = r;
  }
  // 7.
  for (ByGroupRecord* b = f.first_by; b; b = b->next) {
    auto* c = static_cast<ByGroupRecord*>(vmalcp_handler(agent->pool, static_cast<size_t>(b->size), 0));
    if (!c) {
      s = host::status::no_memory;
      // Leaving the loop, and not the method, lets the extended family still answer its list
      // before the status is returned.
      break;
    }
    // The whole record is copied, including the text room behind it and its pointers. The links
    // still belong to the agent's chain and must be replaced before the copy joins the request's
    // chain.
    std::memcpy(c, b, static_cast<size_t>(b->size));
    c->next = nullptr;
    c->previous = r->last_copy;
    if (r->last_copy) {
      r->last_copy->next = c;
    } else {
      r->copies = c;
    }
    r->last_copy = c;
    // The copied pointer still leads to the original's text, which dirf frees at the end of the
    // by-group. It is turned to the copy's own room.
    if (c->kind == 0) c->text = c->room;
    // A nameless by-group variable is named after its ordinal, so ordinal 3 gives "_Group3_". The
    // name is stored in the copy and not in the agent's record, which stays nameless for matches.
    if (!c->name && formatter) c->name = zunstxs(formatter, "_Group%d_", c->ordinal);
    char name[name_room];
    int32_t name_length = 0;
    if (formatter) {
      if (s = format_name(formatter, c->name, name, &name_length); host::failed(s)) return s;
    }
    xvnamei(&v);
    v.name = name;
    v.name_length = name_length;
    if (c->kind == 1) {
      v.type = host::variable_type::numeric;
      v.length = 8;
      // The address handed over is the field that take_value later overwrites when the by-group
      // changes.
      s = define(family, handle, &variables, v, &c->number, 8);
    } else {
      v.type = host::variable_type::character;
      v.length = c->text_length;
      s = define(family, handle, &variables, v, c->text, c->text_length);
    }
    if (host::failed(s)) return s;
    // The view's variables follow the record that was last when the marker arrived, which keeps
    // the order in which the by-group information came.
    if (b == f.marker && by_view) {
      if (s = send_view_dataset(family, by_view, handle, &variables); host::failed(s)) return s;
    }
  }
  // 8.
  if (family == Family::extended) answer();
  trace(class_argument, f, selector, "Exited.");
  return host::failed(s) ? s : host::status::ok;
}

// One routine serves both selectors. dirf appends a record at the end of the chain and end_dir
// removes the last one, so the two must nest like pushes and pops. An item without the by-variable
// flag changes nothing.
Status dirf(void* object, void* class_argument, int32_t selector, int32_t count,
            AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = instance_data<OdaFields>(object, class_argument);
  trace(class_argument, f, selector, "Entered.");
  const auto* b = count > 0 ? static_cast<const host::ByGroupVariable*>(item_object(list[0])) : nullptr;
  Status s = host::status::ok;
  if (b && (b->flags & host::by_flags::by_variable)) {
    const bool marker = (b->flags & host::by_flags::marker) != 0;
    if (selector == selector::dirf && marker) {
      // A marker makes no record of its own. It remembers the current last record and raises the
      // count by the view's variables, so records that follow have higher ordinals: with one
      // record and two view variables, the next ordinal is 4.
      f.marker = f.last_by;
      f.by_count += f.by_view_count;
    } else if (selector == selector::dirf) {
      const bool long_value = (b->flags & host::by_flags::long_value) != 0;
      const int32_t room = long_value ? long_room : short_room;
      const auto size = static_cast<int32_t>(record_size(room));
      auto* r = static_cast<ByGroupRecord*>(vmalcp_handler(agent->pool, static_cast<size_t>(size), 2));
      if (!r) {
        s = host::status::no_memory;
      } else {
        // Clearing the block also gives null links, which the chain relies on for its new last
        // record.
        std::memset(r, 0, static_cast<size_t>(size));
        // The address of the name is kept, not its text; matches later compares what is stored at
        // that address.
        r->name = b->name;
        r->size = size;
        if (b->flags & host::by_flags::numeric) {
          r->kind = 1;
          r->number = b->value;
        } else {
          // The value is cut and padded to the smaller of the variable and the room.
          r->kind = 0;
          r->text = r->room;
          // The long text is used if the flag is set, its length is not zero and its address is
          // present. Otherwise the short text serves, even though the larger room was allocated.
          const bool use_long = long_value && b->long_length != 0 && b->long_text;
          const char* text = use_long ? b->long_text : b->short_text;
          const int32_t given = use_long ? b->long_length : std::min(b->short_length, short_room);
          // The blanks cover the variable's full length before the given bytes go over them. A
          // variable of length 10 given 4 bytes holds those 4 and six blanks; one of length 3
          // given 4 bytes holds the first 3.
          const int32_t n = std::clamp(b->length, 0, room);
          std::memset(r->room, ' ', static_cast<size_t>(n));
          std::memcpy(r->room, text, static_cast<size_t>(std::clamp(given, 0, n)));
          r->text_length = static_cast<int16_t>(n);
        }
        r->previous = f.last_by;
        if (f.last_by) {
          f.last_by->next = r;
        } else {
          f.first_by = r;
        }
        f.last_by = r;
        r->ordinal = ++f.by_count;
        // Data sets still open from an earlier by-group have copies that match this record by name
        // or ordinal, and they take the new value now.
        follow(f, *r, false);
      }
    } else if (marker) {
      f.marker = nullptr;
      // This takes back what the marker added, so by_view_count must be the same here as it was
      // then.
      f.by_count -= f.by_view_count;
    } else if (ByGroupRecord* last = f.last_by) {
      // The copies are cleared first, because matching needs the record's name and ordinal, which
      // are gone once it is freed.
      follow(f, *last, true);
      f.last_by = last->previous;
      if (f.last_by) {
        f.last_by->next = nullptr;
      } else {
        f.first_by = nullptr;
      }
      // The marker must not keep pointing at a record that is about to be freed.
      if (f.marker == last) f.marker = nullptr;
      vmfree_handler(agent->pool, last, -1, 4);
      --f.by_count;
    }
  }
  trace(class_argument, f, selector, "Exited.");
  return s;
}

// ---- the by-group views

namespace {

ByViewFields& view_fields(void* object, const void* class_argument) {
  return instance_data<ByViewFields>(object, class_argument);
}

host::ByViewHostData& view_host(void* object, const void* class_argument) {
  return parent_data<host::ByViewHostData>(object, class_argument);
}

const OdaFields* view_agent(void* object, const void* class_argument) {
  return agent_fields(view_host(object, class_argument).agent);
}

template <typename Work>
Status view_traced(void* object, const void* class_argument, int32_t selector, Work work) {
  // The agent is looked up before the work runs, so in by_setup it comes from the host fields as
  // they stand before the parent's setup. Without an agent the work runs untraced.
  const OdaFields* f = view_agent(object, class_argument);
  if (f) trace(class_argument, *f, selector, "Entered.");
  const Status s = work();
  if (f) trace(class_argument, *f, selector, "Exited.");
  return s;
}

Status by_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  return view_traced(object, class_argument, selector, [&]() -> Status {
    const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
    // The parent's setup runs first, and the source and the agent are read from the host's fields
    // after it.
    if (Status s = wobmth(object, request->parent_class, selector, count, list); host::failed(s))
      return s;
    host::ByViewHostData& h = view_host(object, class_argument);
    ByViewFields& v = view_fields(object, class_argument);
    if (!h.source) return host::status::bad_request;
    AttributeItem size = result_item(item::record_size, host::type::int32);
    if (Status s = host::call_slot(h.source->class_node->get_slot, h.source, 2, 1, &size);
        host::failed(s))
      return s;
    v.size = std::max(item_int(size), 0);
    auto* agent = static_cast<Object*>(h.agent);
    // At least one byte is requested, so a record of size 0 still gets a buffer and a null result
    // means that memory ran out. A view without an agent uses its own pool.
    v.buffer = static_cast<char*>(vmalcp_handler(agent ? agent->pool : static_cast<Object*>(object)->pool,
                                                 static_cast<size_t>(std::max(v.size, 1)), 0));
    return v.buffer ? host::status::ok : host::status::no_memory;
  });
}

Status by_dataset(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  return view_traced(object, class_argument, selector, [&]() -> Status {
    const Family family = family_of(class_argument);
    host::ByViewHostData& h = view_host(object, class_argument);
    ByViewFields& vf = view_fields(object, class_argument);
    void* handle = count > 0 ? item_object(list[0]) : nullptr;
    void* variables = family == Family::classic ? handle : (count > 1 ? item_object(list[1]) : nullptr);
    for (int32_t i = 0; i < h.variable_count && h.variables; ++i) {
      const host::ByVariable* b = h.variables[i].description;
      if (!b) continue;
      host::VariableDescriptor v{};
      xvnamei(&v);
      // Type 5 becomes a numeric variable, and any other type code becomes a character variable.
      v.type = b->type == 5 ? host::variable_type::numeric : host::variable_type::character;
      v.length = b->length;
      char name[name_room], label[label_room], format[format_room];
      std::memset(name, ' ', sizeof name);
      std::memset(format, ' ', sizeof format);
      // One request formats three texts, and the results are read back by position: name at 1,
      // label at 3, format at 6, with the format's width limit just before it. Adding or moving an
      // item shifts these positions.
      ItemList items{
          item_form::address(item::value, host::type::text_reference, const_cast<void*>(b->name)),
          string_item(item::formatted, name, name_room),
          item_form::address(item::value, host::type::text_reference, const_cast<void*>(b->label)),
          string_item(item::formatted, label, label_room),
          item_form::address(item::value, host::type::text_reference, const_cast<void*>(b->format)),
          int_item(item::width_limit, format_room),
          string_item(item::formatted, format, format_room)};
      if (Status s = send_attributes(h.formatter, selector::format_value, items); host::failed(s))
        return s;
      const int32_t n = std::clamp(items[1].length, 0, name_room);
      zname(0, name, n > 0 ? n : name_room);
      v.name = name;
      v.name_length = wzstrip(name, name_room);
      v.label = label;
      // The label buffer was not filled with blanks, so the returned length alone tells which
      // bytes are valid.
      v.label_length = std::clamp(items[3].length, 0, label_room);
      std::memcpy(v.format, format, sizeof v.format);
      v.format_width = b->format_width;
      v.format_decimals = b->format_decimals;
      // The value lies at the variable's offset in the record buffer. by_process_data copies later
      // records over the same bytes, so the address stays the same from record to record.
      const char* value = vf.buffer ? vf.buffer + b->offset : nullptr;
      Status s = family == Family::classic
                     ? [&] { double work = 0; return xvputd(variables, &v, 0, value, b->length, &work, 0); }()
                     : xvxputd(handle, &variables, &v, 0, value, b->length, 0);
      if (host::failed(s)) return s;
    }
    // send_view_dataset reads this item to learn which list to go on with.
    if (family == Family::extended && count > 1) list[1] = pointer_item(host::attr::positional, variables);
    return host::status::ok;
  });
}

Status by_process_data(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  return view_traced(object, class_argument, selector, [&]() -> Status {
    ByViewFields& v = view_fields(object, class_argument);
    const auto* record = count > 0 ? static_cast<const char*>(item_object(list[0])) : nullptr;
    // A record is taken when the second item is not zero. The caller's record must hold at least
    // v.size bytes, since the copy has that fixed length.
    if (count > 1 && item_int(list[1]) != 0 && record && v.buffer) {
      std::memcpy(v.buffer, record, static_cast<size_t>(v.size));
    }
    return host::status::ok;
  });
}

// The blocks name the module "KELZUN  ", as the host's own by-group view does.
constexpr const char* by_module_names[] = {"KELZUN  "};

constexpr MethodRegistration by_methods[] = {
    {selector::setup, &by_setup},
    {selector::process_data, &by_process_data},
    {selector::dataset, &by_dataset},
};

// Both by-group views: the same class in the family's namespace.
host::Status load_by_view(host::ClassLoadRequest* request, std::string_view name_space) {
  return load_class(request, {.name_space = name_space,
                              .class_name = "BY_VIEW",
                              .parent = "ZUN.BY_VIEW",
                              .module_names = by_module_names,
                              .class_flags = 1,
                              .instance_size = sizeof(ByViewFields),
                              .methods = by_methods});
}

}  // namespace

// The name space given at loading is what family_of reads later: "DS" makes the view extended and
// "OUTPUT_8_1" makes it classic.
host::Status datbyvd(host::ClassLoadRequest* request) { return load_by_view(request, "DS"); }
host::Status dtbyvd(host::ClassLoadRequest* request) { return load_by_view(request, "OUTPUT_8_1"); }

}  // namespace kel::dataset
