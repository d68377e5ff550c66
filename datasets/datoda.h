// The data-set agent's records: its instance data, the request record a `dataset` call makes,
// the by-group records and their copies, and the selectors and item codes of the agent and
// its views. Both families share them; the views of the destination read the request.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/datasets.h"
#include "host/objects.h"
#include "host/oda.h"
#include "host/output.h"

namespace kel::dataset {

enum class Family { extended, classic };

// One by-group variable of the current by-group, or a request's copy of one. A long text
// value takes the long record.
struct ByGroupRecord {
  ByGroupRecord* next;
  ByGroupRecord* previous;
  const void* name;      // text reference, or null
  int32_t size;          // of the whole record
  int32_t ordinal;       // in the by-group list, from 1
  double number;
  int16_t text_length;
  char* text;            // its own text room
  int32_t kind;          // 1 numeric, 0 character
  char room[32];         // 256 in the long record
};
constexpr int32_t short_room = 32;
constexpr int32_t long_room = 256;
constexpr size_t record_size(int32_t room) { return offsetof(ByGroupRecord, room) + static_cast<size_t>(room); }

// A request for data sets, from `dataset` to `sel`.
struct Request {
  Request* next;                      // the agent's open-request list
  Request* previous;
  host::DataSetDescriptor descriptor;
  void* handle;                       // the open data set, or the supplied one
  host::SelectionEntry* entry;
  char* options;                      // NUL-terminated copy, or null
  char libref[8];
  int16_t member_length;
  char member[32];
  host::Link view;                    // owner: the view now writing this request
  int16_t macro_length;               // 0: no macro variable
  char macro[32];
  int32_t path_length;
  int32_t first_number;               // -2 until the first name is prepared
  int32_t count;                      // data sets named so far
  int32_t supplied;                   // 0 own; 1 supplied, unused; -1 supplied, used
  int32_t match_all;
  const char* stem;
  int32_t stem_length;
  const char* suffix;
  int32_t suffix_length;
  ByGroupRecord* copies;              // first and last copy of the by-group records
  ByGroupRecord* last_copy;
  int32_t range_form;
  char* path;                         // in the text room, followed by 20 spare bytes
  char text_room[];                   // the options copy, then the path copy
};
constexpr int32_t path_spare = 20;

// The agent's own fields, after ZUN.ODA's three host words.
struct OdaFields {
  host::HostWords host;               // trace switch, option word, output context
  double run_number;
  host::Link by_view;                 // owner: the current by-group view
  ByGroupRecord* first_by;
  ByGroupRecord* last_by;
  ByGroupRecord* marker;
  int32_t by_view_count;              // variables of the by-group view
  int32_t by_count;                   // variables the by-group records and view contribute
  Request* open_requests;
  uint8_t in_procedure;
  char procedure[8];
};

namespace selector {
constexpr int32_t view_made = 125;
constexpr int32_t create = 147;
constexpr int32_t dataset = 286;
constexpr int32_t init = 298;
constexpr int32_t term = 299;
constexpr int32_t printit = 421;
constexpr int32_t add_output = 422;
constexpr int32_t end_run = 438;
constexpr int32_t presentation = 525;
constexpr int32_t dirf = 529;
constexpr int32_t end_dir = 530;
constexpr int32_t output_notice = 531;
constexpr int32_t contents_notice = 543;
constexpr int32_t sel = 545;
constexpr int32_t format_value = 644;
constexpr int32_t setup = 733;
constexpr int32_t process_data = 766;
constexpr int32_t hand_over = 775;
constexpr int32_t gvar = 798;
}  // namespace selector

namespace item {
constexpr int16_t options = 105;
constexpr int16_t item_list = 129;
constexpr int16_t name = 138;
constexpr int16_t entry = 179;
constexpr int16_t match_all = 300;
constexpr int16_t libref = 305;
constexpr int16_t member = 306;
constexpr int16_t handle = 307;
constexpr int16_t flags = 326;
constexpr int16_t record_size = 335;
constexpr int16_t leave = 442;
constexpr int16_t output_object = 505;
constexpr int16_t value = 507;
constexpr int16_t destination = 525;
constexpr int16_t path = 527;
constexpr int16_t macro = 544;
constexpr int16_t select_flag = 545;
constexpr int16_t final_flag = 573;
constexpr int16_t view_kind = 620;
constexpr int16_t macro_range = 625;
constexpr int16_t formatted = 646;
constexpr int16_t width_limit = 651;
constexpr int16_t view_count = 768;
constexpr int16_t agent = 776;
}  // namespace item

namespace message {
constexpr int32_t set = 580;
constexpr int32_t macro_failed = 72;
constexpr int32_t proc_without_match_all = 181;
constexpr int32_t run_label = 182;
constexpr int32_t echo = 183;
constexpr int32_t persistence_dropped = 184;
constexpr int32_t proc_label = 185;
constexpr int32_t duplicate = 390;
}  // namespace message

// Request flag word (item 326).
constexpr int32_t persistence_bits = 0x3;
constexpr int32_t nowarn_bit = 0x4;
// Option word bit: notices of new views.
constexpr uint32_t view_notices = 0x100;

// The agent's fields in any object of DS.ODA or FIXED_OUTPUT.ODA: the instance data of the
// class below ZUN.ODA.
OdaFields* agent_fields(void* agent);
// ZUN.ODA's own data in the agent.
host::AgentHostData* agent_host_data(void* agent);

// The written-data-set notice for an output object's path record (the table views give it
// too).
host::Status notice_written(host::Object* agent, Request* request, host::PathRecord* path);

// The agent's loaders and its by-group routines (datgvar.cpp).
host::Status datodal(host::ClassLoadRequest* request);
host::Status dtodal(host::ClassLoadRequest* request);
host::Status datbyvd(host::ClassLoadRequest* request);
host::Status dtbyvd(host::ClassLoadRequest* request);
host::Status gvar(void* object, void* class_argument, int32_t selector, int32_t count,
                  host::AttributeItem* list);
host::Status dirf(void* object, void* class_argument, int32_t selector, int32_t count,
                  host::AttributeItem* list);
// Frees a request's by-group copies.
void free_copies(host::PoolObject* pool, Request* request);

// The family of a routine's class: classic for FIXED_OUTPUT and OUTPUT_8_1.
Family family_of(const void* class_argument);
// Trace lines of the agent and its views when the trace switch is on.
void trace(const void* class_argument, const OdaFields& f, int32_t selector, const char* line);

}  // namespace kel::dataset
