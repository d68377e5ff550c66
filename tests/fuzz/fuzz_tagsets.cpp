// Fuzz target of the tagset compiler: the input is tagset source. What compiles is read
// back through the dump of its compiled event streams, which checks every record the
// compiler wrote; a stream the compiler wrote and the dump finds damaged is a fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/event_stream.h"
#include "kernel/tagset_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const kernel::CompileResult result =
      kernel::compile_tagsets(source, "fuzz.tpl", [](std::string_view) { return nullptr; });
  for (const kernel::CompiledTagset& tagset : result.tagsets)
    for (const kernel::CompiledEvent& event : tagset.events)
      if (kernel::dump_event_stream(event.stream, tagset.strings).find(" damaged: ") !=
          std::string::npos)
        std::abort();
  return 0;
}
