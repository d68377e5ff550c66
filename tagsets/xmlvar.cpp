// Event variables and call attributes: each call attribute either fills an event variable
// (a text as it stands, a number in decimal, a type code as its name), steers the call, or
// goes on to env_start as an extra style attribute. TEXT and VALUE may be cleaned through the
// document's clean_string first.
#include "tagsets/xmlvar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "common/wzclchr.h"

namespace xml {

namespace {

using host::AttributeItem;
using host::Status;

// How a call attribute fills its variable.
enum class Form {
  text,       // a type 20 text as it stands
  cleanable,  // a text, cleaned when the call asks for it
  number,     // a type 20 text, or a type 3 value in decimal
  type_name,  // a type 20 text, or a type code by its name
  flag,       // "1" when nonzero
};

struct Filled {
  int16_t code;
  int32_t variable;
  Form form;
};

// The cleanable ones first (see cleanable_places).
constexpr Filled filled[] = {
    {153, variable::text, Form::cleanable},      {577, variable::text, Form::cleanable},
    {287, variable::value, Form::cleanable},
    {103, variable::type, Form::type_name},      {138, variable::name, Form::text},
    {268, variable::dname, Form::text},          {296, variable::label, Form::text},
    {310, variable::clabel, Form::text},         {784, variable::path, Form::text},
    {555, variable::anchor, Form::text},         {843, variable::rowspan, Form::number},
    {842, variable::colspan, Form::number},      {840, variable::colstart, Form::number},
    {841, variable::colend, Form::text},         {2537, variable::row, Form::text},
    {2538, variable::toc_level, Form::number},   {2539, variable::rawvalue, Form::text},
    {2211, variable::missing, Form::text},       {278, variable::width, Form::number},
    {1989, variable::scale, Form::number},       {2713, variable::precision, Form::number},
    {2542, variable::colcount, Form::number},    {1023, variable::basename, Form::text},
    {811, variable::nobase, Form::flag},         {2754, variable::col_id, Form::number},
    {2755, variable::ref_id, Form::number},
};
// Places below this one fill a text that may be cleaned.
constexpr int8_t cleanable_places = 3;
static_assert([] {
  for (size_t i = 0; i < std::size(filled); ++i) {
    if ((filled[i].form == Form::cleanable) != (i < static_cast<size_t>(cleanable_places)))
      return false;
  }
  return true;
}());

// The codes that steer the call, each with a place of its own in the switch of steer().
enum class Steering : int8_t {
  phase, style, url, hreftarget, resolver, target, no_cleaning, section, pop_control,
  resolver_context, own_style, passes, caller_style_wins, style_text_only,
};
struct Steered {
  int16_t code;
  Steering how;
};
constexpr Steered steered[] = {
    {attr::phase, Steering::phase},
    {host::attr::style, Steering::style},
    {attr::url, Steering::url},
    {attr::hreftarget, Steering::hreftarget},
    {attr::resolver, Steering::resolver},
    {attr::target, Steering::target},
    {attr::no_cleaning, Steering::no_cleaning},
    {attr::section, Steering::section},
    {attr::pop_control, Steering::pop_control},
    {attr::resolver_context, Steering::resolver_context},
    {attr::own_style, Steering::own_style},
    {attr::passes, Steering::passes},
    {attr::caller_style_wins, Steering::caller_style_wins},
    {attr::style_text_only, Steering::style_text_only},
};

// Each call reads every attribute it is given: what a code does (steer, or fill which
// variable) is found by an index made once, not by a search. An entry below steering_base is
// the place of the code in `filled`; from steering_base on, steering_base plus its Steering.
constexpr int8_t steering_base = 64;
static_assert(std::size(filled) < steering_base);
// The place of the continuation code: the items go on in the list it points at.
constexpr int8_t continuation_place = steering_base + 32;
constexpr int16_t highest_call_code = [] {
  int16_t highest = 0;
  for (const Filled& f : filled) highest = std::max(highest, f.code);
  for (const Steered& s : steered) highest = std::max(highest, s.code);
  return std::max(highest, host::attr::continuation);
}();
constexpr auto call_code_index = [] {
  std::array<int8_t, highest_call_code + 1> index{};
  index.fill(-1);
  for (size_t i = 0; i < std::size(filled); ++i) index[filled[i].code] = static_cast<int8_t>(i);
  // A code that steers does only that, as the steering is decided first.
  for (const Steered& s : steered)
    index[s.code] = static_cast<int8_t>(steering_base + static_cast<int8_t>(s.how));
  // The continuation is looked for before anything else.
  index[host::attr::continuation] = continuation_place;
  return index;
}();

// The variable each entry of `filled` fills, as its bit.
constexpr auto filled_bits = [] {
  std::array<uint64_t, std::size(filled)> bits{};
  for (size_t i = 0; i < std::size(filled); ++i) bits[i] = uint64_t{1} << filled[i].variable;
  return bits;
}();

int8_t call_code_place(int16_t code) {
  return code < 0 || code > highest_call_code ? int8_t{-1} : call_code_index[code];
}

// TYPE given as a type code; any code not listed is "string".
struct TypeName {
  int32_t code;
  std::string_view name;
};
constexpr TypeName type_names[] = {
    {host::type::character, "char"}, {host::type::int16, "int"}, {host::type::int32, "int"},
    {host::type::value32, "int"},    {host::type::real, "double"}, {13, "bool"},
};

std::string_view type_name(int32_t code) {
  for (const TypeName& t : type_names) {
    if (t.code == code) return t.name;
  }
  return "string";
}

constexpr std::string_view section_names[] = {"head", "body", "foot"};

uint64_t bit(int32_t number) { return uint64_t{1} << number; }

void set_item(Call& call, int32_t number, const AttributeItem& item) {
  call.variables[number] = item;
  call.set |= bit(number);
}

void set_cleaned(Call& call, int32_t number, int32_t from) {
  call.clean_from[number] = from;
  call.cleaned_variables |= bit(number);
}
void not_cleaned(Call& call, int32_t number) { call.cleaned_variables &= ~bit(number); }

// A number in the variable's own buffer: a '-' for a negative value, then the digits.
void set_number(Call& call, int32_t number, int32_t value) {
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int32_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  const int32_t width = digits + (negative ? 1 : 0);
  char* text = call.numbers[number];
  wzclchr(value, text, width);
  set_variable(call, number, std::string_view(text, static_cast<size_t>(width)));
}

// A variable given as an item: a text as it stands; any other form reads as empty.
[[gnu::always_inline]] inline void set_from_item(Call& call, int32_t number, const AttributeItem& item) {
  not_cleaned(call, number);
  if (item.type == host::type::string) {
    set_variable(call, number, kel::item_text(item));
    return;
  }
  set_item(call, number, item);
  call.variables[number].code = host::attr::name;
}

// clean_string with the text; the variable keeps where the cleaned text lies in the clean
// buffer until every attribute is read.
Status clean(Call& call, int32_t number, const AttributeItem& item) {
  kel::PutBlock* put = call.document.put;
  if (!put) return host::status::bad_request;
  const std::string_view text = kel::item_text(item);
  const bool first = call.cleaned == 0;
  const int32_t from = first ? 0 : put->clean_length;
  kel::ItemList items{kel::string_item(host::attr::positional, text),
                      kel::int_item(attr::first_cleaned, first ? 1 : 0),
                      kel::int_item(attr::space, 0)};
  const Status status =
      wobmth(call.document.object, nullptr, sel::clean_string, items.count(), items.data());
  if (host::failed(status)) return status;
  ++call.cleaned;
  set_item(call, number, kel::string_item(host::attr::name, nullptr, 0));
  call.variables[number].length = std::max(put->clean_length - from, 0);
  set_cleaned(call, number, from);
  return host::status::ok;
}

Status fill(Call& call, const Filled& f, const AttributeItem& item) {
  switch (f.form) {
    case Form::cleanable:
      if (call.phase == -1) call.phase = 1;
      if (call.no_cleaning == 0 && item.type == host::type::string)
        return clean(call, f.variable, item);
      set_from_item(call, f.variable, item);
      return host::status::ok;
    case Form::number:
      if (item.type == host::type::int32) {
        not_cleaned(call, f.variable);
        set_number(call, f.variable, kel::item_int(item));
      } else {
        set_from_item(call, f.variable, item);
      }
      return host::status::ok;
    case Form::type_name:
      if (item.type == host::type::int32) {
        not_cleaned(call, f.variable);
        set_variable(call, f.variable, type_name(kel::item_int(item)));
      } else {
        set_from_item(call, f.variable, item);
      }
      return host::status::ok;
    case Form::flag:
      not_cleaned(call, f.variable);
      if (kel::item_int(item) != 0) {
        set_variable(call, f.variable, "1");
      } else {
        clear_variable(call, f.variable);
      }
      return host::status::ok;
    case Form::text:
      set_from_item(call, f.variable, item);
      return host::status::ok;
  }
  return host::status::ok;
}

// An attribute that steers the call.
void steer(Call& call, Steering how, const AttributeItem& item) {
  switch (how) {
    case Steering::phase:
      call.phase = kel::item_int(item);
      return;
    case Steering::style:
      if (item.type == host::type::string) {
        call.style_name = kel::item_text(item);
        call.style_name_given = true;
        call.style_object = nullptr;
      } else if (item.type == host::type::object) {
        call.style_object = static_cast<host::Object*>(kel::item_object(item));
        call.style_name_given = false;
        call.style_name = {};
      }
      return;
    case Steering::url:
      call.url_given = true;
      call.extras.push_back(item);
      return;
    case Steering::hreftarget:
      call.hreftarget_given = true;
      call.extras.push_back(item);
      return;
    case Steering::resolver:
      call.resolver = reinterpret_cast<VariableResolver>(kel::item_object(item));
      return;
    case Steering::target:
      return;
    case Steering::no_cleaning:
      call.no_cleaning = kel::item_int(item);
      return;
    case Steering::section:
      if (item.type == host::type::int32) {
        call.section_number_given = true;
        call.section_number = kel::item_int(item);
      } else {
        set_from_item(call, variable::section, item);
      }
      return;
    case Steering::pop_control:
      call.pop_control = kel::item_int(item);
      return;
    case Steering::resolver_context:
      call.resolver_context = kel::item_object(item);
      return;
    case Steering::own_style:
      call.own_style = kel::item_int(item);
      return;
    case Steering::passes:
      call.passes = kel::item_int(item);
      return;
    case Steering::caller_style_wins:
      call.caller_style_wins = kel::item_int(item);
      return;
    case Steering::style_text_only:
      call.style_text_only = kel::item_int(item);
      return;
  }
}

bool is_empty(const Call& call, int32_t number) { return variable_text(call, number).empty(); }

// After the attributes, in this order: the interpreter's variables, then ANCHOR from the
// document when the call gave none. The document's own variables are read from it (see
// variable_text): no call attribute fills them.
void set_call_variables(Call& call) {
  if (call.passes != 0) set_variable(call, variable::empty, "1");
  if (call.section_number_given && (call.reads & bit(variable::section)) &&
      is_empty(call, variable::section) && call.section_number >= 0 &&
      call.section_number < static_cast<int32_t>(std::size(section_names))) {
    set_variable(call, variable::section, section_names[call.section_number]);
  }
  set_variable(call, variable::state, state_text(call.finish()));
  if ((call.reads & bit(variable::anchor)) && is_empty(call, variable::anchor))
    set_variable(call, variable::anchor, field_text(call.document.texts.anchor));
}

}  // namespace

std::string_view document_text(const DocumentTexts& d, int32_t number) {
  switch (number) {
    case variable::date: return field_text(d.date);
    case variable::time: return field_text(d.time);
    case variable::title: return field_text(d.title);
    case variable::kelversion: return field_text(d.version);
    case variable::kellongversion: return field_text(d.long_version);
    case variable::space: return field_text(d.space);
    case variable::split: return field_text(d.split);
    case variable::encoding: return field_text(d.encoding);
    case variable::xmlschema: return field_text(d.xml_schema);
    case variable::xmldataform: return field_text(d.xml_data_form);
    case variable::author: return field_text(d.author);
    case variable::operator_text: return field_text(d.operator_text);
    default: return {};
  }
}

void begin_call(Call& call, std::string_view event_name) {
  call.set = 0;
  call.cleaned_variables = 0;
  call.cleaned = 0;
  call.resolver = call.document.state->resolver;
  call.resolver_context = call.document.state->resolver_context;
  set_variable(call, variable::event_name, event_name);
}

Status read_call_attributes(Call& call, AttributeItem* items, int32_t count) {
  const uint64_t reads = call.reads;
  while (items && count > 0) {
    AttributeItem* next = nullptr;
    int32_t next_count = 0;
    for (int32_t i = 0; i < count; ++i) {
      AttributeItem& item = items[i];
      const int8_t place = call_code_place(item.code);
      // A variable the event cannot read is not filled; a text asked to be cleaned still is.
      if (place >= cleanable_places && place < steering_base && !(reads & filled_bits[place]))
        continue;
      if (place < 0) {
        call.extras.push_back(item);
        continue;
      }
      if (place >= steering_base) {
        if (place == continuation_place) {
          next = static_cast<AttributeItem*>(item.pointer);
          next_count = item.length;
          break;
        }
        steer(call, static_cast<Steering>(place - steering_base), item);
        continue;
      }
      if (!(reads & filled_bits[place])) {
        if (call.phase == -1) call.phase = 1;
        if (call.no_cleaning != 0 || item.type != host::type::string) continue;
      }
      if (Status status = fill(call, filled[place], item); host::failed(status)) return status;
    }
    items = next;
    count = next_count;
  }
  // Every text is cleaned: the buffer stays where it is now.
  for (uint64_t left = call.cleaned_variables; left; left &= left - 1) {
    const int v = std::countr_zero(left);
    call.variables[v].pointer = call.document.put->clean_buffer + call.clean_from[v];
  }
  set_call_variables(call);
  return host::status::ok;
}

}  // namespace xml
