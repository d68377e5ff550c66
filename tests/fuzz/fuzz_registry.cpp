// Fuzz target of the registry text reader: the input is a registry file. A file that loads
// is written out and loaded into an empty registry again, which must give the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kernel::Kernel* k = [] {
    auto* made = new kernel::Kernel;
    made->log().set_stream(nullptr);
    return made;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kernel::Registry registry;
  if (registry.load_text(text, "fuzz.reg") == 0) {
    const std::string written = registry.text();
    kernel::Registry again;
    if (again.load_text(written, "written.reg") != 0 || again.text() != written) std::abort();
  }
  k->log().clear();
  return 0;
}
