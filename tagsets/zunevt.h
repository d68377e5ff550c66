// TEMPLATE.EVENT: one event of a tagset, restored from its compiled event stream into
// statement, condition and operand records that the event interpreter runs. The records
// live in the event's pool and go with it.
#pragma once
#include <cstdint>

#include "host/templates.h"

namespace event_template {

struct EventPlans;

struct Operand {
  Operand* next;
  int32_t kind;     // host::operand_kind
  void* reference;  // the restored string
  union {
    int32_t number;   // kinds 2 and 3: the style attribute code or the event variable number
    void* reference;  // other kinds: the same reference as above
  } value;
  int16_t length;
  const char* text;  // kinds 1, 4-7: the characters of the reference
};

// How a condition is decided, worked out at restore from its kind and operands.
namespace condition_form {
constexpr int8_t general = 0;
constexpr int8_t compare = 1;  // CMP of a literal with one event variable or style value
constexpr int8_t exists = 2;   // ANY or EXISTS of one event variable or style value
constexpr int8_t fixed = 3;    // the answer cannot change (literals, or a style value no slot has)
}  // namespace condition_form

struct Condition {
  int32_t kind;    // host::condition_kind
  int32_t negate;  // 0 or 1
  int32_t count;
  Operand* operands;
  int8_t form;         // condition_form
  int8_t style_value;  // compare, exists: the value read is a style slot, else an event variable
  int8_t answer;       // fixed: the answer, negation applied
  int32_t number;      // compare, exists: the style slot or the event variable number
  const char* literal;  // compare: the literal compared with
  int32_t literal_length;
};

struct Statement {
  Statement* next;  // the next statement of its list, null at the end
  Condition* condition;
  int32_t kind;  // host::statement_kind
  union {
    Operand* operands;  // output statements
    void* event_name;   // TRIGGER, BLOCK, UNBLOCK: the event name reference
  };
  int16_t event_name_length;
  const char* event_name_text;
  // TRIGGER: what resolve copied from the triggered event.
  int16_t triggered_style_length;  // 0: no style
  const char* triggered_style_text;
  Statement* triggered_begin;
  Statement* triggered_finish;
  host::Object* triggered_event;  // null: the event was not found and the TRIGGER does nothing
  int16_t triggered_begin_count;
  int16_t triggered_finish_count;
  int8_t triggered_target;
  int8_t triggered_marks;  // the two section marks ORed together
  int8_t trigger_mode;     // host::trigger_mode
  // 1: the condition is the same test of literals, event variables and style values as the
  // statement's before it, and that statement changes none of them (see mark_repeats), so
  // the answer just found for it holds here too.
  int8_t repeats_condition;
  // Made at restore for an output statement of literals and line ends alone that starts a run
  // of such statements (it may have a condition; those after it in the run have none): the
  // pieces the whole run writes when no indentation is in force, adjacent texts joined, and
  // what the run leaves the document's line-start flag at (-1: as it was). A statement
  // inside a run keeps none: it is reached only through the run, or one by one.
  int8_t run_line_start;
  int16_t run_piece_count;
  const host::AttributeItem* run_pieces;
  Statement* run_last;  // the run's last statement; null when the statement starts none
  // Made at restore for an output statement of one event variable or style value (one that a
  // slot holds), with at most a literal before it and one after it, and a line end after
  // either: the forms nearly every value is written in. Null value_operand otherwise.
  const Operand* value_operand;
  const Operand* value_prefix;
  const Operand* value_suffix;
  int8_t value_line_end;
  int8_t suffix_line_end;
};

// The event's instance data, after the host template part.
struct EventFields {
  int32_t begin_mark;
  int32_t finish_mark;
  Statement* begin;
  int32_t begin_count;
  Statement* finish;
  int32_t finish_count;
  int32_t target;  // host::target_kind; 0 until resolved
  void* style;     // text reference of the stored attribute 380, or null
  // The event variables read by its statements and by those of the events they trigger, a
  // bit per number: the event engine works them out at the event's first call and keeps
  // them here; restore and resolve (which bind the TRIGGERs of every event of a tagset at
  // once) clear reads_known.
  uint64_t reads;
  int32_t reads_known;
  // The begin and finish lists as the event engine decides them once for each set of values
  // their conditions read (see xmlevt.cpp), made at the first call that runs the list; restore
  // and resolve drop them, as they do reads_known.
  EventPlans* plans[2];
};

}  // namespace event_template

// The class loader of TEMPLATE.EVENT, routed from kelxml's main ("template", "event").
host::Status zunevt(host::ClassLoadRequest* request);
