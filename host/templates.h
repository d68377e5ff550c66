// The template store's records as the host and the tagset module both read them: the host
// part that opens the instance data of every template object, the cursor over a compiled
// stream, the tags and kinds of the compiled event stream, and the selectors and attribute
// codes of the template classes.
#pragma once
#include <cstdint>

#include "host/objects.h"
#include "host/status.h"

namespace host {

namespace status {
// The tagset engine's quiet status: its failure was logged once and is not logged again.
constexpr Status tagset_quiet = make_status(0x80122018);
// A compiled event stream that breaks its own format; logged, then answered as tagset_quiet.
constexpr Status damaged_event_stream = make_status(0x80122019);
}  // namespace status

// Selectors of the template classes.
namespace template_selector {
constexpr int32_t restore = 184;
constexpr int32_t resolve = 878;
constexpr int32_t parse = 522;
constexpr int32_t export_interface = 263;
constexpr int32_t begin_end = 2719;
// Declared by TEMPLATE.EVENT and served by the host's template class.
constexpr int32_t host_183 = 183;
constexpr int32_t host_262 = 262;
constexpr int32_t host_264 = 264;
constexpr int32_t host_1810 = 1810;
}  // namespace template_selector

// Attribute codes of templates: stored attributes of an event, tagset attributes, and the
// codes their methods take.
namespace template_attr {
constexpr int16_t style = 380;           // event: its style name (text reference)
constexpr int16_t target = 772;          // event: its target word (text reference)
constexpr int16_t default_event = 2711;  // tagset: name of the default event
constexpr int16_t indent = 954;          // tagset: indent step (int32)
constexpr int16_t output_type = 2751;    // tagset: output type word
constexpr int16_t space = 1780;          // tagset: non-breaking space text
constexpr int16_t split = 396;           // tagset: split text
constexpr int16_t map = 2690;            // tagset: characters to map
constexpr int16_t map_substitutions =
    2691;                                  // tagset: their replacements, first character separating
constexpr int16_t tagset_text = 2750;      // tagset: computed text of at most 23 characters
constexpr int16_t leave_unresolved = 233;  // restore item 3: do not resolve the events
constexpr int16_t string_table_open = 2441;  // string manager: 0 while a template is parsed
}  // namespace template_attr

// The compiled event stream: an int16 tag, then its values. A 2-byte value starts at the
// next even position and a 4-byte value at the next multiple of 4, both counted from the
// start of the stream; everything is little-endian.
namespace event_tag {
constexpr int16_t begin_list = 440;     // int32 n, int32 section mark
constexpr int16_t finish_list = 458;    // int32 n, int32 section mark
constexpr int16_t statement = 1603;     // int32 kind
constexpr int16_t condition = 120;      // int32 kind, int32 negate, int32 count
constexpr int16_t operand_count = 505;  // int32 count
constexpr int16_t operands = 2689;      // count x {int32 kind, int16 string id [, int32 value]}
constexpr int16_t event_name = 543;     // int16 string id, int32 mode
constexpr int16_t skipped_word = 613;   // int32, skipped
constexpr int16_t skipped = 845;        // nothing
constexpr int16_t end = 614;
}  // namespace event_tag

namespace statement_kind {
constexpr int32_t put = 0;
constexpr int32_t putq = 1;
constexpr int32_t trigger = 2;
constexpr int32_t block = 3;
constexpr int32_t unblock = 4;
constexpr int32_t break_list = 5;
constexpr int32_t ndent = 6;
constexpr int32_t xdent = 7;
constexpr int32_t putl = 8;
// TRIGGER, BLOCK and UNBLOCK carry an event name; the others may carry operands.
constexpr bool names_event(int32_t kind) {
  return kind == trigger || kind == block || kind == unblock;
}
}  // namespace statement_kind

namespace operand_kind {
constexpr int32_t line_end = 0;
constexpr int32_t literal = 1;
constexpr int32_t style = 2;     // value: the style attribute code
constexpr int32_t variable = 3;  // value: the event variable number
constexpr int32_t macro = 4;
constexpr int32_t numeric_macro = 5;  // read as kind 4
constexpr int32_t dynamic = 6;
constexpr int32_t dynamic_7 = 7;  // read as kind 6
constexpr int32_t last = dynamic_7;
constexpr bool has_value(int32_t kind) { return kind == style || kind == variable; }
}  // namespace operand_kind

namespace condition_kind {
constexpr int32_t all_equal = 1;  // CMP
constexpr int32_t any = 2;        // ANY
constexpr int32_t all_set = 3;    // EXIST, EXISTS
}  // namespace condition_kind

namespace trigger_mode {
constexpr int32_t plain = 0;
constexpr int32_t start = 1;
constexpr int32_t finish = 2;
}  // namespace trigger_mode

namespace target_kind {
constexpr int32_t body = 1;
constexpr int32_t contents = 2;
constexpr int32_t pages = 3;
constexpr int32_t frame = 4;
constexpr int32_t style = 5;
constexpr int32_t code = 6;
constexpr int32_t default_target = 7;
}  // namespace target_kind

constexpr int32_t event_variable_count = 46;

// Where restore reads: the stream's data, its length and the position reached.
struct StreamCursor {
  int32_t position;
  const uint8_t* data;
  int32_t length;
};

// A template a tagset holds, found by its name.
struct TemplateMember {
  void* name;  // text reference
  Object* object;
};

// Bits of the host part's flag word.
namespace template_flags {
constexpr uint32_t trace = 0x1;
// The three bits TEMPLATE.EVENT's new sets: the template is an event, and its restore is
// handed its compiled event stream.
constexpr uint32_t event = 0x0E;
constexpr uint32_t tagset = 0x10;                  // set by the host for the tagsets it restores
constexpr uint32_t stacked_columns = 0x100;        // of a tagset: bit 0 of its flag byte
constexpr uint32_t stacked_columns_given = 0x200;  // the tagset sets it (else its parent's holds)
}  // namespace template_flags

// The most ancestors a tagset may have (its parent, the parent's parent, ...): the compiler
// refuses a longer chain, and the store and the tagset module follow no further.
inline constexpr int most_tagset_ancestors = 64;

// The host part of a template: it opens the instance data of TEMPLATE.TEMPLATE, so a
// template class reaches it through its parent class's instance-data offset.
struct TemplatePart {
  uint32_t flags;             // template_flags
  void* name;                 // text reference of the template's name
  AttributeItem* attributes;  // stored attributes: {code, type 66, reference} or {code, type 3}
  int32_t attribute_count;
  Object* string_manager;   // restores the template's string ids
  RoutineRecord* grammar;   // set by parse
  TemplateMember* members;  // a tagset's events
  int32_t member_count;
  Object* parent;      // a tagset's parent tagset, restored for it alone
  const void* stored;  // the host's record the template was restored from
};

// The host part of any template object; template_class is TEMPLATE.TEMPLATE's node (a
// template routine's class argument names it as its parent class).
inline TemplatePart& template_part(void* object, const ClassNode* template_class) {
  return *reinterpret_cast<TemplatePart*>(static_cast<uint8_t*>(object) +
                                          template_class->info->instance_offset);
}

// A stored attribute of a template, or null.
inline const AttributeItem* stored_attribute(const TemplatePart& part, int16_t code) {
  for (int32_t i = 0; i < part.attribute_count; ++i) {
    if (part.attributes[i].code == code) return &part.attributes[i];
  }
  return nullptr;
}

// A grammar control block: what the tagset module hands the host's parser for the event
// language (zunevtg) and the tagset language (zuntagg). The words keep the original order;
// the table pointers are full width.
namespace grammar_table {
enum : int {
  productions,
  production_index,
  left_hand_sides,
  parse_list,
  parse_index,
  action_map,
  action_argument_index,
  action_arguments,
  symbol_names,
  symbol_name_index,
  symbol_codes,
  deletion_costs,
  insertion_costs,
  insertion_index,
  insertion_list,
  count
};
}  // namespace grammar_table

struct GrammarBlock {
  int16_t version;  // 1
  int16_t symbol_count_plus_one;
  int16_t symbol_count;
  int16_t parse_list_entries;
  const void* tables[grammar_table::count];  // null: a table this build does not carry
  int16_t word_68;                           // 127
  int16_t word_70;                           // 63
  int32_t insertion_list_entries;
  int32_t reserved_76[8];
  int32_t token_classes;  // 19
  int32_t reserved_112[16];
};

// A grammar routine: answers a new block that the caller owns.
using GrammarRoutine = GrammarBlock* (*)();

}  // namespace host
