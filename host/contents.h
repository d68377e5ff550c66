// The host's contents entry: one node of the contents tree (a procedure, an output object,
// a by-group or a folder) that the agents receive with make_dir, dirf and end_dir. Only the
// fields the modules read are named; the rest are kept as reserved words.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

namespace contents_flags {
constexpr int32_t excluded = 0x1;
constexpr int32_t leaf = 0x2;
constexpr int32_t handled = 0x80;
constexpr int32_t by_group = 0x1000;
constexpr int32_t written = 0x2000;  // written only with this set and excluded clear
constexpr int32_t procedure_label = 0x800000;
}  // namespace contents_flags

struct ContentsEntry {
  void* reserved_0[2];
  ContentsEntry* parent;       // 0 for a procedure entry
  ContentsEntry* next;         // next entry on the same level
  ContentsEntry* first_child;
  int32_t reserved_20[12];
  int32_t identity;            // key of the visited tree
  int32_t reserved_72[4];
  int32_t name_length;
  int32_t label_length;
  int32_t reserved_96;
  int32_t flags;               // contents_flags
  char reserved_104[6];
  char text[2];                // the name, one separator byte, then the label
};

// An entry's texts run on past the two bytes `text` declares, into the rest of the entry's
// allocation: they are reached from the entry's address, never by indexing `text`.
inline char* entry_text(ContentsEntry* entry) {
  return reinterpret_cast<char*>(entry) + offsetof(ContentsEntry, text);
}
inline const char* entry_text(const ContentsEntry* entry) {
  return reinterpret_cast<const char*>(entry) + offsetof(ContentsEntry, text);
}

}  // namespace host
