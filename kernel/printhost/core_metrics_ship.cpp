// The core fonts' members of KELHELP.coreprn, held in the kernel: the members packed at build
// time are read in place, never written into the root's catalog.
#include "kernel/files/catalogs.h"
#include "kernel/printhost/core_metrics.h"

namespace kernel {

void add_core_metrics(Catalogs& catalogs) {
  std::vector<Catalogs::BuiltInMember> members;
  const std::span<const CoreFont> fonts = core_fonts();
  for (size_t i = 0; i < fonts.size(); ++i) {
    const PackedCoreFont& packed = packed_core_fonts()[i];
    members.push_back({fonts[i].name, "PSL", packed.records, 0});
    // A text face's tagged PCL metrics, in records of at most 1024 bytes.
    if (fonts[i].text_face) members.push_back({fonts[i].name, "PCL", packed.pcl, 1024});
  }
  catalogs.add_built_in("KELHELP", "COREPRN", std::move(members));
}

}  // namespace kernel
