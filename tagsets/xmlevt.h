// The tagset event engine: event_out runs one event of a tagset for a tagset document. The
// document keeps the engine's state (EventState) for its whole life and, for each call,
// hands the engine what it owns besides (EventDocument): its put block, its owner agent, its
// style and the texts the event variables read. xmlvar.cpp fills the event variables from
// the call, xmlstmt.cpp runs the statements into pieces, xmlevt.cpp steers the call.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/putit.h"
#include "host/codes.h"
#include "host/objects.h"
#include "tagsets/zunevt.h"

namespace kel::markup {
struct MarkupDocumentFields;
}  // namespace kel::markup

namespace xml {

// Selectors the engine sends, and event_out itself.
namespace sel {
constexpr int32_t env_start = host::selector::env_start;
constexpr int32_t env_end = host::selector::env_end;
constexpr int32_t flush_buf = host::selector::flush_buf;
constexpr int32_t clean_string = 915;
constexpr int32_t event_out = 2535;
}  // namespace sel

// Attribute codes of an event_out call and of the messages the engine sends.
namespace attr {
constexpr int16_t first_cleaned = 442;    // clean_string: 1 for the first text of a call
constexpr int16_t phase = 458;            // 0 start, nonzero finish
constexpr int16_t url = 551;
constexpr int16_t resolver = 764;
constexpr int16_t target = 772;           // ignored in a call
constexpr int16_t hreftarget = 789;
constexpr int16_t no_cleaning = 818;      // 0 asks for TEXT and VALUE to be cleaned
constexpr int16_t section = 858;
constexpr int16_t space = 1780;
constexpr int16_t justify_default = 2343;  // env_start: the justification taken by default
constexpr int16_t pop_control = 2442;     // 0 never pop, positive always, default -1
constexpr int16_t resolver_context = 2485;
constexpr int16_t own_style = 2541;       // open the document's own style element
constexpr int16_t passes = 2712;          // 1 runs begin and finish statements in one call
constexpr int16_t caller_style_wins = 2724;
constexpr int16_t style_text_only = 2761;  // open an environment only for a style text
}  // namespace attr

// Messages of set 580 (texts are the host's).
namespace message {
constexpr int32_t set = 580;
constexpr int32_t trigger_too_deep = 522;  // (length, event name)
constexpr int32_t event_stack_full = 523;
constexpr int32_t event_stack_empty = 524;
}  // namespace message

constexpr int32_t event_stack_size = 100;
constexpr int32_t trigger_depth = 65;
constexpr int32_t event_name_size = 32;
// Slots of the resolved style slots (host::style) that the engine changes.
namespace slot {
constexpr int32_t htmlclass = 16;
constexpr int32_t url = 22;
constexpr int32_t hreftarget = 23;
}  // namespace slot

// An entry of the document's event name table: the event number is its position. The
// template is looked up on the first call and kept; a length of 0 disables the entry.
struct EventName {
  char name[event_name_size];
  int32_t length;
  host::Object* event;
};

// BLOCK's count of an event, by the event's name reference.
struct BlockedEvent {
  BlockedEvent* next;
  void* name;  // text reference; compared by identity
  int32_t count;
};

// Answers the value of a dynamic variable by name; its result is not used.
using VariableResolver = int32_t (*)(void* context, const char* name, int32_t name_length,
                                     const char** value, int32_t* value_length);

// What the engine keeps in the document between calls. Zero-filled is a valid start except
// for at_line_start, which a new document sets to 1.
struct EventState {
  host::Object* tagset;
  host::Object* string_manager;  // owns the text references of the templates looked up
  host::Object* default_event;   // run for events the tagset does not define; may be null
  EventName* names;
  int32_t name_count;
  BlockedEvent* blocked;  // allocated from the document's pool
  int32_t target;         // the document's target kind (1 body, 2 contents, 4 frame, 6 code)
  int32_t indentation;
  int32_t indent_step;
  int32_t at_line_start;
  int32_t stack[event_stack_size];  // per started event: 1 when it opened an environment
  int32_t depth;
  int32_t overflow;  // started events past the full stack, each without an environment
  VariableResolver resolver;
  void* resolver_context;
  const host::ClassNode* event_class;  // TEMPLATE.EVENT's node, once an event has shown it
};

// The document's texts that event variables read: the fields themselves, read when a
// variable is, so that a document keeps one record for all its calls whatever it sets.
struct DocumentTexts {
  const host::StringField* anchor;         // 978, ANCHOR when the call gives none
  const host::StringField* encoding;       // 2578
  const host::StringField* space;          // 1780
  const host::StringField* split;          // 396
  const host::StringField* author;         // 2608
  const host::StringField* operator_text;  // 2611
  const host::StringField* date;           // 1338
  const host::StringField* version;        // 613
  const host::StringField* long_version;   // 2739
  const host::StringField* title;          // 292
  const host::StringField* time;           // 2738
  const host::StringField* xml_schema;     // 2768
  const host::StringField* xml_data_form;  // 2774
};

// What the document gives the engine for its calls: a document keeps it from one call to the
// next (its owner agent is read again for each).
struct EventDocument {
  host::Object* object;           // the tagset document
  host::ClassNode* parent_class;  // env_start and env_end are sent to it as super calls
  EventState* state;
  kel::PutBlock* put;             // the markup document's put block and clean buffer
  host::Object* owner;            // the agent that holds the documents of each target
  host::Object* style_element;    // the document's own style element (attribute 2541)
  DocumentTexts texts;
  // The resolved style slots of the current environment, or null when none is open; read
  // through the document's own context, found once per call rather than per variable.
  host::AttributeItem* (*current_slots)(void* context);
  void* slots_context;
  // The markup document's fields (its special characters), null for a document without them.
  const kel::markup::MarkupDocumentFields* markup;
};

// The document's current style slots; null when it has none open.
inline host::AttributeItem* current_slots(const EventDocument& d) {
  return d.current_slots ? d.current_slots(d.slots_context) : nullptr;
}

// Runs the event that item 0 names with the call attributes of items 1 on (code 174
// continuing). Answers 0 or the first failure.
host::Status event_out(EventDocument& document, int32_t count, host::AttributeItem* list);

// The event variables (a bit per number, see xmlvar.h) that the event of the name table's
// number, and the events its TRIGGERs reach, can read: none when the table has no event there,
// all before the entry's first call. A caller may leave out of a call what no variable of
// these would take.
// The same for an entry whose event has been looked up, worked out or not yet.
uint64_t variables_read_found(EventState& state, int32_t number);
inline uint64_t variables_read(EventState& state, int32_t number) {
  if (number <= 0 || number >= state.name_count || !state.names) return 0;
  const EventName& entry = state.names[number];
  if (entry.length <= 0) return 0;
  // An entry not looked up yet may stand for any event: its first call finds it.
  if (!entry.event) return ~uint64_t{0};
  const host::ClassNode* node = entry.event->class_node;
  if (node && node == state.event_class) {
    const auto& fields = *reinterpret_cast<const event_template::EventFields*>(
        reinterpret_cast<const uint8_t*>(entry.event) + node->info->instance_offset);
    if (fields.reads_known) return fields.reads;
  }
  return variables_read_found(state, number);
}

// Frees the blocked-event list (the document's delete).
void free_blocked_events(EventState& state, host::PoolObject* pool);

}  // namespace xml
