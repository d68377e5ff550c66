// The host's data sets as the data-set destination meets them: the data-set and variable
// descriptors its services read, the classic handle that doubles as an output record, and
// the host records of its agent's side of the output road (the selection list and its
// entries, ZUN.ODA's words, the by-group variable record).
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace host {

// Handed to the open services. The fields the destination fills; the store reads the libref,
// member, type, label and path.
struct DataSetDescriptor {
  char libref[8];            // blank-padded; blanks: WORK
  int16_t member_length;     // 0: the host names the data set (DATA1, DATA2 ...)
  char member[32];
  char blank_field[8];       // set to blanks
  int32_t word_2;            // 2
  int32_t word_minus_1;      // -1 (extended family)
  int32_t flags;             // 2 or-ed in before opening
  char type[8];              // blank-padded
  int16_t label_length;
  char label[256];
  PoolObject* pool;          // the owning pool
  int32_t flags_2;           // 0x10 or-ed in before opening (extended family)
  const char* path;          // a database file; its stem names the one data set
  int32_t path_length;       // 0: no path
};

namespace dataset_flags {
constexpr int32_t opening = 2;       // DataSetDescriptor::flags
constexpr int32_t opening_2 = 0x10;  // DataSetDescriptor::flags_2
constexpr int32_t close_mode = 0x100000;  // xoxclos
}  // namespace dataset_flags

// One variable, cleared by xvnamei and then filled.
struct VariableDescriptor {
  int32_t type;              // 1 numeric, 2 character
  int32_t length;            // bytes
  const char* name;
  int32_t name_length;
  const char* label;
  int32_t label_length;
  char format[8];            // blank-padded format name
  int32_t format_width;
  int32_t format_decimals;
};

namespace variable_type {
constexpr int32_t numeric = 1;
constexpr int32_t character = 2;
}  // namespace variable_type

struct ClassicDataSet;
// The write routine of a classic handle: adds the observation its variables' values make.
using RecordWriter = Status (*)(ClassicDataSet** handle_word);

// The classic family's data-set handle is also the output record the views write through.
struct ClassicDataSet {
  int32_t flags;             // never 2 here: the views take xyvput's road
  void* linked[2];           // linked records of the host's own output (none here)
  char* buffer;              // the record's buffer (none here)
  int32_t length;
  RecordWriter write;
  Status result;             // of the last write
};

// ---- the agent's side

struct SelectionEntry;

// The selection list of one destination: one entry per request of the host's statements.
struct SelectionList {
  SelectionEntry* first;
  SelectionEntry* current;   // set by the output manager before add_output
  int32_t switches[3];       // set to 1 by presentation when it has no request
  int32_t hidden;            // nonzero: dataset sees no entries
};

// A path record of a selection or an output object: its elements follow `first` by `next`.
struct PathRecord {
  PathRecord* next;
  PathRecord* first;
  int32_t flags;             // 8: names one object complete in itself; 0x20000: noticed
};

namespace path_flags {
constexpr int32_t complete = 0x8;
constexpr int32_t noticed = 0x20000;
constexpr int32_t walk_mask = 0x2001;
constexpr int32_t walk_value = 0x2000;
}  // namespace path_flags

struct SelectionEntry {
  SelectionEntry* next;
  PathRecord* path;
  void* request;             // the destination's request record, or null
  PoolObject* request_pool;  // the pool that owns it
  int32_t persistence;       // 0 none, 1 RUN, 2 PROC
  int32_t no_warning;        // NOWARN
};

namespace persistence {
constexpr int32_t none = 0;
constexpr int32_t run = 1;
constexpr int32_t proc = 2;
}  // namespace persistence

// ZUN.ODA's own instance data, beside the three host words its new puts at the start of the
// agent's data: where the agent makes its views and the destination's selection list.
struct AgentHostData {
  int32_t namespace_length;
  const char* name_space;    // the agent's own namespace unless a test names another
  SelectionList* selections;
};

// The host's by-group variable record that dirf and end_dir carry.
struct ByGroupVariable {
  double value;
  const void* name;          // text reference, or null
  int32_t short_length;
  int32_t long_length;
  int32_t length;            // the variable's length
  int32_t flags;
  char short_text[32];
  char long_flag;            // one byte before the long text
  const char* long_text;
};

namespace by_flags {
constexpr int32_t by_variable = 0x10;
constexpr int32_t numeric = 0x20;
constexpr int32_t long_value = 0x40;
constexpr int32_t marker = 0x1000;
}  // namespace by_flags

// A by-variable description of a by-group view's table.
struct ByVariable {
  const void* name;          // text references
  const void* label;
  const void* format;
  int32_t type;              // 5 numeric
  int32_t length;
  int32_t format_decimals;
  int32_t format_width;
  int32_t offset;            // of the value in the by-line record
};

// ZUN.BY_VIEW's words that its subclasses read.
struct ByViewHostData {
  Object* source;            // answers attribute 335, the by-line record's size
  Object* formatter;
  Object* agent;
  int32_t variable_count;
  const struct ByVariableEntry* variables;
};

// An entry of the by-variable table: ten words, the first leading to the description.
struct ByVariableEntry {
  const ByVariable* description;
  void* reserved[9];
};

}  // namespace host
