// Fuzz target of the tagset compiler: the input is tagset source. What compiles is read
// back through the dump of its compiled event streams, which checks every record the
// compiler wrote; a stream the compiler wrote and the dump finds damaged is a fault.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "kernel/tagsets/event_stream.h"
#include "kernel/tagsets/tagset_compiler.h"

namespace {

// The dump's own line for a damaged stream: its position (four digits or more), then
// " damaged: ". A literal of the source that holds those words is indented and does not count.
bool damaged(const std::string& dump) {
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    const size_t digits = line.find_first_not_of("0123456789");
    if (digits >= 4 && digits != std::string::npos && line.compare(digits, 10, " damaged: ") == 0)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const kernel::CompileResult result =
      kernel::compile_tagsets(source, "fuzz.tpl", [](std::string_view) { return nullptr; });
  for (const kernel::CompiledTagset& tagset : result.tagsets)
    for (const kernel::CompiledEvent& event : tagset.events)
      if (damaged(kernel::dump_event_stream(event.stream, tagset.strings))) std::abort();
  return 0;
}
