// MARKUP.SECTION: deferred output of a markup document, kept as an ordered chain of memory
// streams with insertion points (empty streams that are filled later) and a stack of the
// references that wait for the section's text. Also the reference of an insertion point.
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace kel::markup {

namespace section_selector {
constexpr int32_t setup = 733;
constexpr int32_t write = 899;
constexpr int32_t new_stream = 929;
constexpr int32_t insertion_point = 913;
constexpr int32_t get_insert = 930;
constexpr int32_t copy = 168;
constexpr int32_t flushable = 932;
constexpr int32_t copyable = 933;
constexpr int32_t pop_reference = 934;
constexpr int32_t push_reference = 935;
constexpr int32_t end_insert = 936;
}  // namespace section_selector

namespace section_attr {
constexpr int16_t held = 576;
constexpr int16_t start_point = 903;  // setup: begin with an insertion point
constexpr int16_t reference = 908;    // pop_reference's answer
constexpr int16_t key = 927;
constexpr int16_t current_stream = 928;
constexpr int16_t keep = 518;    // get_insert: the insertion point stays open
constexpr int16_t append = 943;  // a memory stream's copy: the target stays open
}  // namespace section_attr

struct SectionFields {
  int32_t reserved_0;
  int16_t key;            // attribute 927
  int32_t position;       // chain position after which the next new stream goes
  int32_t held;           // attribute 576: nonzero keeps the section from being flushable
  host::Object* chain;    // "collection"."List" of memory streams
  host::Object* points;   // "collection"."AssociativeArray": point number to its stream
  host::Object* current;  // attribute 928: the stream that receives writes
  int32_t reserved_1;
  host::Object* references;  // "collection"."Stack" of references waiting for this section
  // The number of the last insertion point made. Numbers only rise, so a point that is still
  // open is never given a second stream under its number.
  int16_t last_point;
};

// Section keys run from 1 to most_section_keys and then round again from 1: a reference holds
// a key in 16 bits, while a document may make any number of sections (one a table) as long as
// no more than that many are open at once. The key of the made-th section (from 1).
constexpr int32_t most_section_keys = 32767;
constexpr int16_t section_key(int64_t made) {
  return static_cast<int16_t>((made - 1) % most_section_keys + 1);
}

// A reference names insertion point `point` of the section with `key`.
constexpr int32_t make_reference(int16_t key, int16_t point) {
  return static_cast<int32_t>(static_cast<int64_t>(point) * 65536 + key);
}
struct Reference {
  int16_t key;
  int16_t point;
};
constexpr Reference breakup_reference(int32_t reference) {
  return {static_cast<int16_t>(reference & 0xFFFF), static_cast<int16_t>(reference >> 16)};
}

}  // namespace kel::markup

host::Status mrksect(host::ClassLoadRequest* request);  // "markup"."section"
