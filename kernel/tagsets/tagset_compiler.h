// The compiler of the tagset language (docs/tagset-language.md): tagset source becomes
// compiled tagsets, each with its settings, its string table and one compiled event stream
// per event. The first error stops the compile; it names the file, line and column and what
// was expected there.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kernel {

// Texts are kept once per tagset; a string id n (from 1) is strings[n - 1], 0 is no text.
struct CompiledEvent {
  std::string name;
  int32_t name_id = 0;
  int32_t style_id = 0;   // stored attribute 380
  int32_t target_id = 0;  // stored attribute 772: the target word in upper case
  std::vector<uint8_t> stream;
};

struct CompiledTagset {
  std::string name;
  int32_t name_id = 0;
  std::string parent;  // empty: none
  std::vector<std::string> strings;
  // Settings; an unset one is taken from the parent tagset.
  int32_t default_event_id = 0;   // 2711
  int32_t output_type_id = 0;     // 2751
  std::optional<int32_t> indent;  // 954
  std::optional<bool> stacked_columns;
  int32_t space_id = 0;              // 1780
  int32_t split_id = 0;              // 396
  int32_t map_id = 0;                // 2690
  int32_t map_substitutions_id = 0;  // 2691
  std::vector<CompiledEvent> events;
  std::string file;
  int32_t line = 0;

  const std::string* text(int32_t id) const {
    return id > 0 && static_cast<size_t>(id) <= strings.size()
               ? &strings[static_cast<size_t>(id) - 1]
               : nullptr;
  }
  const CompiledEvent* event(std::string_view name) const;
};

struct CompileError {
  std::string file;
  int32_t line = 0;
  int32_t column = 0;
  std::string expected;
  // "FILE, line L, column C: expected WHAT."
  std::string text() const;
};

// The tagsets a compile can name as parents besides those it defines itself (the store's).
using TagsetLookup = std::function<const CompiledTagset*(std::string_view name)>;

struct CompileResult {
  std::vector<CompiledTagset> tagsets;  // empty when there is an error
  std::optional<CompileError> error;
};

CompileResult compile_tagsets(std::string_view source, std::string_view file_name,
                              const TagsetLookup& known);

// Names compare without regard to case, in tagsets and events alike.
bool same_name(std::string_view a, std::string_view b);

}  // namespace kernel
