// Writes the fixture graph as GIF, JPEG and PNG files into the directory named by its
// argument, through the graphics kernel's direct play, for graph_consumer.py to decode.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/graphics.h"
#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "tests/support/graph_fixture.h"

// Stores the fixture graph in a catalog below the given directory, then plays it once for each
// device into that directory, returning 1 as soon as a step fails and 2 when the argument is
// missing.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: graph_consumer DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[1];
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  k.catalogs().set_root(directory + "/catalogs");
  if (host::failed(testing_support::write_fixture_graph(k.catalogs()))) return 1;
  for (const char* device : {"GIF", "JPEG", "PNG"}) {
    auto* options = static_cast<host::GraphicsOptions*>(ggznew());
    // The device field is eight characters padded with blanks, without a terminating zero.
    std::memset(options->device, ' ', 8);
    std::memcpy(options->device, device, std::strlen(device));
    options->graph_width = 5;
    options->graph_height = 4;
    char fileref[9] = "ZUNGREF ";
    void* handle = nullptr;
    // The fileref must be assigned to the directory before the play, which finds its output
    // through the name copied into the options below.
    if (gginit(options) != 0 ||
        host::failed(xxrasgn(fileref, nullptr, nullptr, directory.data(),
                             static_cast<int32_t>(directory.size()), nullptr)))
      return 1;
    options->file_mode = 2;
    std::memcpy(options->file_name, fileref, 8);
    if (host::failed(ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0)) ||
        host::failed(ggplay("GPLOT"))) {
      std::fprintf(stderr, "graph_consumer: %s was not written\n", device);
      return 1;
    }
    // Ends this device's play and frees the fileref, so the next pass starts with new options and
    // assigns the same name again.
    ggstop();
    xxrdasg(fileref, nullptr);
  }
  return 0;
}
