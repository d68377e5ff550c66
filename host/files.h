// Records of the host's file, catalog and registry services: file open block, information
// and handle; catalog, member and record blocks; registry value types; znamdiv's parts.
// Fields keep the order of the original records; words nobody reads are kept as reserved.
#pragma once
#include <cstdint>

#include "host/status.h"

namespace host {

// ---- files

// Bits of the open block's mode word. The other bits callers set are passed through.
namespace file_mode {
constexpr int32_t input = 0x1;
constexpr int32_t output = 0x2;
constexpr int32_t update = 0x8;
constexpr int32_t encoding = 0x800000;  // the open block's encoding id names the file's encoding
}  // namespace file_mode

// The open block's record format: records (one write, one record; one read, one record) or
// a byte stream (any other value; 2 by convention).
namespace record_format {
constexpr int32_t stream = 0x02;
constexpr int32_t record = 0x20;
}  // namespace record_format

// Handed to xxropen.
struct FileOpenBlock {
  int32_t mode;           // file_mode bits
  int32_t record_format;  // record_format::record, else a byte stream
  int32_t record_length;  // in: wanted, a negative -n meaning n, 0 the default; out: in use
  int32_t info_argument;  // passed on to the file information service by some callers
  int32_t file_kind;      // the caller's (1 record mode, 2 stream; the drivers 23, 24, 25)
  int32_t reserved_5;
  int32_t encoding_id;    // with file_mode::encoding: the file's encoding
};

// Filled by xxrinfo. The name points into the kernel's copy and stays valid while the
// fileref stays assigned.
struct FileInfo {
  const char* name;       // the file's path
  int32_t name_length;
  int32_t record_format;
  int32_t write_size;     // the largest read or write request: the record length
  int32_t record_length;
  int32_t mode;
  double size;            // bytes in the file
  int32_t position_size;  // bytes of a position record
  char device_type[8];    // "DISK    ", "TEMP    " or "DUMMY   "
  int32_t encoding_id;    // the file's encoding, 0 when it has none of its own
  int32_t reserved[2];
};

// The entries of an open file, each called with the handle's argument word. A read answers
// a pointer into the host's buffer and the count of bytes there (count in: the most wanted,
// 0 for the record length; a record is answered whole); at the end of the file it answers
// end_of_file with count 0. A position record is position_size bytes that the caller owns.
using FileRead = Status (*)(void* argument, const char** data, int32_t* count, int32_t flags);
using FileWrite = Status (*)(void* argument, const char* data, int32_t count, int32_t flags);
using FilePositionFill = Status (*)(void* argument, void* position);
using FilePositionApply = Status (*)(void* argument, const void* position);
using FilePositionSet = Status (*)(void* argument, void* position, double offset);

struct FileEntries {
  void* reserved_0;
  FileRead read;                // word 1
  FileWrite write;              // word 2
  FilePositionFill fill;        // word 3: the current position into a position record
  FilePositionApply apply;      // word 4: move to a position record
  FilePositionSet set_offset;   // word 5: a byte offset into a position record
};

// What xxropen answers. Callers test direct_entries first; this kernel always leaves it null
// and serves every file through entries with argument.
struct FileHandle {
  void* reserved_0[4];
  void* argument;                // word 4
  const FileEntries* entries;    // word 5
  void* reserved_6[6];
  const void* direct_entries;    // word 12
};

// ---- catalogs

// The catalog open block's mode word: 8 creates the library and catalog when absent.
namespace catalog_mode {
constexpr int32_t read = 1;
constexpr int32_t create = 8;
}  // namespace catalog_mode

// A member's open mode.
namespace member_mode {
constexpr int32_t read = 1;
constexpr int32_t write = 2;
}  // namespace member_mode

// Handed to xlopen.
struct CatalogOpenBlock {
  char library[8];         // blank-padded
  int16_t name_length;
  char name[32];           // the catalog
  char reserved_42[270];
  int32_t mode;            // catalog_mode
  void* owner_context;
};

// Handed to xlmopen and xhoopen (a null catalog: the host's own catalog). A read open
// answers the member's longest record in record_length, so a buffer of that size holds
// every record.
struct EntryBlock {
  void* catalog;
  int16_t name_length;
  char name[32];
  char type[8];            // blank-padded
  char reserved_46[26];
  int32_t flags;           // 1 from the writers, 0 from the readers; not consulted
  char reserved_76[12];
  int16_t record_length;
  char reserved_90[22];
  int32_t mode;            // member_mode
  char reserved_116[268];
};

// Handed to xlmfind and xlminfo: the member asked about, and the answer.
struct MemberRequest {
  void* catalog;
  int16_t name_length;
  char name[32];
  char type[8];
  double date;             // answered: the time the member was last written, in seconds
};

// One typed record, handed to xlmread, xlmwrit, xhoread and xhowrit. A write takes length
// bytes of type; a read takes the capacity from length (0: the member's longest record),
// and answers the bytes stored and the record's type.
struct RecordBlock {
  void* record;
  int32_t length;
  int16_t type;
  int16_t reserved_10;
  int32_t mode;
  int32_t reserved_16[3];
};

// ---- registry

// Value types of the registry (xaaqval answers one, xaasval takes one).
namespace registry_type {
constexpr int32_t text = 1;
constexpr int32_t integer = 2;  // 32 bits, the machine's byte order
constexpr int32_t real = 3;     // a double, the machine's byte order
constexpr int32_t bytes = 5;
}  // namespace registry_type

// ---- names

// One part of a dotted name, answered by znamdiv: the text lies in the caller's work area.
struct NamePart {
  const char* text;
  int32_t length;
};

}  // namespace host
