// The output road as an agent sees it: the output object the host hands to setup and
// end_output, and the selectors and attribute codes of the host objects around it (the
// source, title-line, formatter and by-group view objects, and the output-layer context).
#pragma once
#include <cstdint>

#include "host/contents.h"
#include "host/objects.h"

namespace host {

struct PathRecord;

// One output object of a procedure. Only the fields the agents read are named.
struct OutputObject {
  void* reserved_0[2];
  Object* source;          // answers export_interface with the object's flags, 371 and 619
  Object* title_object;    // formats title texts (format_value)
  Object** objects;        // handed back to the source with export_interface
  int16_t reserved_20[3];
  int16_t title_count;
  Object** title_lines;    // title-line objects, null entries allowed
  int16_t reserved_32;
  int16_t footnote_count;
  Object** footnote_lines;
  const void* name;            // text references (format_value, 507) of the object's name,
  int32_t reserved_44;
  const void* label;           // its label
  const void* contents_label;  // and the label of its contents entry; any may be null
  int32_t reserved_56;
  ContentsEntry* contents;  // the output object's own contents entry
  int32_t reserved_64;
  uint16_t object_count;    // of `objects`
  const void* view_kind;    // text reference: "TABLE_VIEW", "BY_VIEW" ... (may be null)
  PathRecord* path;         // the object's path record (host/datasets.h), or null
};

// Flags the source answers in the first word of the record export_interface fills.
namespace output_flags {
constexpr int32_t by_line = 0x4;   // a by-line goes before the object
constexpr int32_t new_page = 0x40; // the object starts a page of its own
}  // namespace output_flags

namespace output_selector {
constexpr int32_t export_interface = 263;  // source and title-line objects
constexpr int32_t output_notice = 531;     // to the output-layer context: a view is made
constexpr int32_t contents_notice = 543;   // to the output-layer context: an entry is written
constexpr int32_t format_value = 644;      // title and formatter objects
constexpr int32_t select = 545;            // to the output manager: a selection entry's fate
}  // namespace output_selector

namespace output_attr {
constexpr int16_t entry = 179;             // select: the selection entry (type 17)
constexpr int16_t leave_list = 442;        // select: 1, the entry leaves the list
constexpr int16_t destination = 525;       // select: the destination's name (type 20)
constexpr int16_t justification = 273;     // char: L, C or R
constexpr int16_t skip = 371;              // lines skipped before the object
constexpr int16_t byline = 444;            // a by-group view's by-line text (string)
constexpr int16_t value = 507;             // format_value: a text reference or a number
constexpr int16_t text_reference = 577;    // a title line's text (type 66)
constexpr int16_t keep = 619;              // lines kept together
constexpr int16_t format_pool = 645;
constexpr int16_t formatted = 646;         // format_value's answer (string)
constexpr int16_t format_mode = 650;
constexpr int16_t width_limit = 651;       // format_value: at most this many characters
constexpr int16_t lines_given = 652;
constexpr int16_t second_justification = 2343;  // char
}  // namespace output_attr

// An answer item that export_interface could not give keeps its value and gets a positive
// word.
constexpr int32_t item_unanswered = 1;

}  // namespace host
