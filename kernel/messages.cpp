// The kernel's catalogue: a short text of our own for each (set, number) a module logs, and
// the texts of status codes. The directives of a text say which arguments the message takes.
#include <cstdio>
#include <string>

#include "kernel/log.h"

namespace kernel {

namespace {
struct CatalogueEntry {
  int32_t set;
  int32_t number;
  const char* text;
};

// Sorted by (set, number).
constexpr CatalogueEntry catalogue[] = {
    {205, 95, "ERROR"},
    {205, 96, "NOTE"},
    {205, 97, "WARNING"},
    {205, 98, "FATAL"},
};

struct StatusEntry {
  uint32_t key;
  const char* text;
};

constexpr StatusEntry status_texts[] = {
    {0x80000803, "Out of memory."},
    {0x8000080B, "The function is not supported."},
    {0x80008001, "The object has no method for this request."},
    {0x80008008, "The class is not known."},
    {0x80008026, "The named task slot does not exist."},
    {0x8000200A, "The translate table index is out of range."},
};
}  // namespace

const char* Log::message_format(int32_t set, int32_t number) {
  for (const auto& e : catalogue)
    if (e.set == set && e.number == number) return e.text;
  return nullptr;
}

const std::string& Log::message_text(int32_t set, int32_t number) {
  auto [it, added] = texts_.try_emplace({set, number});
  if (added) {
    const char* f = message_format(set, number);
    it->second = f ? f : "Message " + std::to_string(set) + "/" + std::to_string(number) + ".";
  }
  return it->second;
}

std::string Log::status_text(host::Status code) {
  for (const auto& e : status_texts)
    if (e.key == host::status_key(code)) return e.text;
  char buf[48];
  std::snprintf(buf, sizeof buf, "Status 0x%08X.", static_cast<uint32_t>(code));
  return buf;
}

}  // namespace kernel
