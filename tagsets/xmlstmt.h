// Event statements and output pieces: the conditions of statements, the values of their
// operands, and the statements that write pieces or change the document's state (PUT, PUTQ,
// PUTL, BLOCK, UNBLOCK, NDENT, XDENT). TRIGGER and BREAK steer the run and stay with the
// interpreter (xmlevt.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "common/wzstr.h"
#include "host/services.h"

#include "tagsets/xmlvar.h"
#include "tagsets/zunevt.h"

namespace xml {

// Every byte as a one-character text, for character values that have no text of their own.
inline constexpr auto single_characters = [] {
  std::array<char, 256> all{};
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
  return all;
}();

// Decides a condition of no form made at restore.
bool general_condition_holds(Call& call, const event_template::Condition* condition);

// The text of the value a prepared condition reads: an event variable, or a style slot of the
// environment in force (a character value as its one character).
inline std::string_view prepared_value(Call& call, const event_template::Condition& c) {
  if (!c.style_value) return variable_text(call, c.number);
  const host::AttributeItem* slots = current_slots(call.document);
  if (!slots) return {};
  const host::AttributeItem& item = slots[c.number];
  if (item.type == host::type::string) return kel::item_text(item);
  if (item.type == host::type::character) {
    const auto ch = static_cast<uint8_t>(kel::item_int(item));
    if (ch != 0) return std::string_view(&single_characters[ch], 1);
  }
  return {};
}

// wzsteqn of two texts of the same length, the host's upper-case table read inline.
inline bool same_letters(const char* a, const char* b, size_t n) {
  const host::GlobalControlBlock* gcb = v_global_gcb_anchor;
  if (gcb->charset->double_byte != 0)
    return wzsteqn(a, static_cast<int32_t>(n), b, static_cast<int32_t>(n)) == 1;
  const uint8_t* upper = gcb->upper_case;
  for (size_t i = 0; i < n; ++i) {
    if (upper[static_cast<uint8_t>(a[i])] != upper[static_cast<uint8_t>(b[i])]) return false;
  }
  return true;
}

// Decides a statement's condition; a statement without one always runs. The forms made at
// restore are decided here, inline: nearly every condition has one.
inline bool condition_holds(Call& call, const event_template::Condition* condition) {
  if (!condition) return true;
  namespace form = event_template::condition_form;
  switch (condition->form) {
    case form::fixed:
      return condition->answer != 0;
    case form::exists:
      return prepared_value(call, *condition).empty() == (condition->negate != 0);
    case form::compare: {
      const std::string_view v = prepared_value(call, *condition);
      const auto n = static_cast<size_t>(condition->literal_length);
      const bool equal = n > 0 && v.size() == n && same_letters(v.data(), condition->literal, n);
      return equal != (condition->negate != 0);
    }
    default:
      return general_condition_holds(call, condition);
  }
}
// Runs a statement of any kind but TRIGGER and BREAK. Answers 0, a failure of writing the
// pieces, or no_memory when a BLOCK entry cannot be made.
host::Status run_statement(Call& call, const event_template::Statement& statement);

// Runs an output statement of one value in the form restore found (Statement::value_operand),
// as run_statement would.
host::Status put_value(Call& call, const event_template::Statement& statement);

// Writes the pieces made at restore for the run of literal statements that the statement
// starts (see event_template::Statement); for a document with no indentation in force.
host::Status write_run(EventDocument& document, const event_template::Statement& statement);

// Adds n pieces made beforehand, as a run of literal statements writes them, and sets the
// line-start flag to line_start unless it is -1; for a document with no indentation in force.
host::Status write_prepared(EventDocument& document, const host::AttributeItem* pieces, int32_t n,
                            int32_t line_start);

// Writes the pending pieces and sets the count back to 0.
host::Status write_pieces(EventDocument& document);

// The blocked-event entry for a name reference, or null.
BlockedEvent* find_blocked(const EventState& state, const void* name);

}  // namespace xml
