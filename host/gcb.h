// The records the host hands every module: the global control block with its service
// vectors, the task block and task context, pool objects and the tables a module reads.
// Fields keep the order of the original records; words nobody reads are kept as reserved.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

using ServiceEntry = void (*)();
constexpr int service_vector_count = 471;  // vectors 0..470

struct PoolObject;
using PoolAllocate = void* (*)(PoolObject* pool, size_t size, uint32_t flags);
// size is the block's size, or -1 when the caller does not know it.
using PoolFree = void (*)(PoolObject* pool, void* block, int64_t size, uint32_t flags);

struct PoolObject {
  PoolAllocate allocate;
  PoolFree release;
  void* reserved_2;
  void* reserved_3;
  void* reserved_4;
  void* owner_context;  // owner of the pool's sub-pools, routine handles and children
};

// Pool allocation flags understood by the kernel.
namespace pool_flags {
constexpr uint32_t zero_fill = 0x2;
}

// Scratch memory of a task: marked, taken from and released to the mark.
struct ScratchChunk {
  ScratchChunk* previous;
  uint8_t* next_free;
  int64_t bytes_left;
  int64_t data_size;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct ScratchStack {
  ScratchChunk* chunk;
  void* last_block;
  void* (*allocate)(ScratchStack* stack, size_t size, uint32_t flags);
  void (*release)(ScratchStack* stack, void* mark);
};

struct TaskGraphicsBlock;

// A task context: scope of named slots, options and routine handles.
struct TaskContext {
  void* reserved_0;
  void* reserved_1;
  TaskContext* option_scope;  // the scope that holds "YUGP.OPTIONS" and "YUGP.DEVICE"
  TaskContext* outer;  // enclosing scope, or null at the outermost
  PoolObject* pool;    // the scope's pool
  TaskGraphicsBlock* graphics;  // title store and by-group title state (host/titles.h)
};

// A task resource (wtrscrt): its value word comes first, so its owner reads back what
// wtrsset stored.
struct TaskResource {
  void* value;
};

struct TaskBlock {
  intptr_t host_task;     // word 0: 1 for a host task, else the task block it works for
  void* reserved[4];
  intptr_t deferral;      // word 5: raised while a task must not be interrupted
  void* reserved_6[6];
  ScratchStack* scratch;  // +48
  void* reserved_b[23];
  TaskContext* context;   // +144
};

// Task information (wtinfo item 1).
struct TaskInformation {
  int32_t mode;  // 2: a task whose paged output writes no final page messages
  char name[8];  // blank-padded
};

struct MissingValues {
  double numeric;  // +368 of the original record
};

struct CharacterSetInfo {
  int32_t double_byte;  // nonzero under a double-byte character set
  // Under a double-byte character set: the class of each byte of the session's text (bit
  // double_byte_lead: the byte begins a character of several bytes); null otherwise.
  const uint8_t* classes;
};

struct SystemInfo {
  TaskContext* system_context;
  intptr_t load_word;  // the last argument of wiloadv
};

struct TranslateTables {
  void* reserved[3];
  const uint8_t* table[5];  // the host's standard translate tables 0-4
};

// How many bytes text of one encoding takes: what a module sizes its buffers by.
struct EncodingDescription {
  int32_t kind;          // 1 one byte a character, 2 several, 3 shift states (SO and SI)
  int32_t max_bytes;     // the most one character takes; 0 for an id the host does not know
  int32_t shift_width;   // kind 3: bytes of a shift sequence
};

struct EncodingInfo {
  int32_t current_id;    // the session encoding
  int32_t command_id;    // the encoding of the modules' own fixed texts (29)
  const EncodingDescription* table;  // by encoding id
  int32_t table_count;
};

// What wztxgmsl answers of the session encoding: the language id a document declares, the
// encoding's Windows code page and its font character set.
struct LanguageInfo {
  int32_t language_id;
  int32_t code_page;
  int32_t character_set;
};

// Character classes (bits of the class table).
namespace char_class {
constexpr uint8_t digit = 0x04;
constexpr uint8_t alphanumeric = 0x07;
constexpr uint8_t blank = 0x08;
constexpr uint8_t hex_digit = 0x80;
constexpr uint8_t double_byte_lead = 0x20;  // of the double-byte class table
}  // namespace char_class

struct DisplayAnchor;
struct ColourBlock;
struct HostColourTable;

struct GlobalControlBlock {
  ServiceEntry* const* vectors;  // word 0: vector V, entry S
  uint8_t* use_map;              // word 1: byte V set by each call through vector V
  void* reserved_2;
  void* reserved_3;
  TaskBlock* task;               // +16
  PoolObject* session_pool;      // +20
  const uint8_t* upper_case;     // +24
  const uint8_t* lower_case;     // +28
  const uint8_t* char_class;     // +32
  MissingValues* missing;        // +36
  PoolObject* task_pool;         // +40
  void* reserved_11;
  void* reserved_12;
  CharacterSetInfo* charset;     // +52
  void* reserved_14[5];
  PoolObject* temporary_pool;    // +76
  void* reserved_20[4];
  SystemInfo* system;            // +96
  void* reserved_25[2];
  TranslateTables* translate;    // +108
  void* reserved_28[2];
  DisplayAnchor* display;        // +120: the display's state (host/printing.h)
  void* reserved_31[2];
  EncodingInfo* encoding;        // +132
  void* reserved_34[11];
  ColourBlock* colours;          // +180: the colour-name tables (host/printing.h)
  void* reserved_46;
  const HostColourTable* colour_names;  // +188: the display colours' names
  void* reserved_48[8];
  TaskBlock* named_task;         // +224: the task block that owns display aggregates, if set
};

}  // namespace host

// The two anchors every module keeps from mcn_main.
extern host::GlobalControlBlock* v_global_gcb_anchor;
extern void* v_global_pidb_anchor;
