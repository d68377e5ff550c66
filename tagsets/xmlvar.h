// Event variables and call attributes: the record of one event_out call, holding the 46
// event variables that the statements read by number, the attributes that steer the call
// and the extra style attributes handed to env_start. The variables point into the call's
// attribute list, the document, the clean buffer or the call's own number texts; none is
// copied.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "host/templates.h"
#include "tagsets/xmlevt.h"

namespace xml {

// The event variables by number, as the event language names them.
namespace variable {
enum : int32_t {
  text, type, name, dname, label, clabel, path, anchor, href, target,
  rowspan, colspan, colstart, colend, row, toc_level, rawvalue, missing, width, scale,
  precision, colcount, basename, nobase, event_name, empty, encoding, trantab, language, space,
  split, author, operator_text, date, kelversion, kellongversion, title, time, section, state,
  col_id, ref_id, trigger_name, xmlschema, xmldataform, value,
};
}  // namespace variable

// Room for an int32 in decimal with its sign.
constexpr int32_t number_text_size = 12;

struct Call {
  explicit Call(EventDocument& d) : document(d) {}

  EventDocument& document;
  // The call attributes (items 1 on), handed on with a routed TRIGGER.
  host::AttributeItem* attributes = nullptr;
  int32_t attribute_count = 0;
  // A set variable is {138, type 20, length, text}, or the item the call gave for it. Only
  // the variables whose bit is in `set` hold anything: the others read as empty, so that a
  // call starts without clearing all of them.
  host::AttributeItem variables[host::event_variable_count];
  uint64_t set = 0;
  char numbers[host::event_variable_count][number_text_size];
  // Where a cleaned text starts in the clean buffer, for the variables whose bit is in
  // `cleaned_variables`: the buffer may move while later texts are cleaned, so the variables
  // point into it only once all are read.
  int32_t clean_from[host::event_variable_count];
  uint64_t cleaned_variables = 0;
  int32_t cleaned = 0;  // texts cleaned in this call
  // The variables the event can read (a bit per number): the call fills no other.
  uint64_t reads = ~uint64_t{0};
  std::vector<host::AttributeItem> extras;

  // Steering attributes, with their defaults.
  int32_t phase = 0;
  int32_t passes = 0;
  int32_t pop_control = -1;
  int32_t own_style = 0;
  int32_t caller_style_wins = 0;
  int32_t style_text_only = 0;
  int32_t no_cleaning = 1;
  bool url_given = false;
  bool hreftarget_given = false;
  bool section_number_given = false;
  int32_t section_number = 0;
  bool style_name_given = false;
  std::string_view style_name;
  host::Object* style_object = nullptr;
  VariableResolver resolver = nullptr;
  void* resolver_context = nullptr;

  bool finish() const { return phase != 0; }
};

// Empties the variables and sets EVENT_NAME; the resolver defaults to the document's.
void begin_call(Call& call, std::string_view event_name);
// Reads the call attributes in order (a later one overwrites an earlier variable), then
// sets the variables the interpreter and the document give. A failure of clean_string ends
// the reading with its status.
host::Status read_call_attributes(Call& call, host::AttributeItem* items, int32_t count);

static_assert(host::event_variable_count <= 64, "a call's variable bits fit in 64");

// The item is written in place, field by field: one built aside and copied in is read back
// in wider pieces than it was stored in, which stalls the processor on every variable.
inline void set_variable(Call& call, int32_t number, std::string_view text) {
  host::AttributeItem& v = call.variables[number];
  v.code = host::attr::name;
  v.type = host::type::string;
  v.word = 0;
  v.value.integer = 0;
  v.length = static_cast<int32_t>(text.size());
  v.pointer = const_cast<char*>(text.data());
  call.set |= uint64_t{1} << number;
}
// STATE's text in either phase.
constexpr std::string_view state_text(bool finish) {
  return finish ? std::string_view("finish") : std::string_view("start");
}
// Empties a variable.
inline void clear_variable(Call& call, int32_t number) { call.set &= ~(uint64_t{1} << number); }
// The variables whose text is the document's, whatever the call gives.
constexpr uint64_t document_variables =
    uint64_t{1} << variable::date | uint64_t{1} << variable::time | uint64_t{1} << variable::title |
    uint64_t{1} << variable::kelversion | uint64_t{1} << variable::kellongversion |
    uint64_t{1} << variable::space | uint64_t{1} << variable::split |
    uint64_t{1} << variable::encoding | uint64_t{1} << variable::xmlschema |
    uint64_t{1} << variable::xmldataform | uint64_t{1} << variable::author |
    uint64_t{1} << variable::operator_text;

// A document's text field as it stands now; empty when there is none.
inline std::string_view field_text(const host::StringField* field) {
  return field && field->text && field->length > 0
             ? std::string_view(field->text, static_cast<size_t>(field->length))
             : std::string_view();
}
// A document variable's text; empty for any other variable.
std::string_view document_text(const DocumentTexts& d, int32_t number);

// The text of a variable: empty unless it holds a text. Inline: the statements read some
// hundreds of variables a row.
inline std::string_view variable_text(const Call& call, int32_t number) {
  const uint64_t bit = uint64_t{1} << number;
  if (document_variables & bit) return document_text(call.document.texts, number);
  if (!(call.set & bit)) return {};
  const host::AttributeItem& v = call.variables[number];
  return v.type == host::type::string ? kel::item_text(v) : std::string_view();
}

}  // namespace xml
