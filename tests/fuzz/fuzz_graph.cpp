// Fuzz target of the stored-graph player: the input is a catalog member file (records of a
// graph segment), played directly into a PNG file as the tagset destinations do, and through
// its element tree onto a printer easel as the paged destinations will. The size of the
// graph comes from the segment's header, as the document classes take it.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ggdvget.h"
#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphplay.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/tasks.h"
#include "tests/kernel/temp_dir.h"
#include "tests/support/fake_easel.h"

namespace {

// One kernel and its directories serve every input. The constructor body runs after all three
// members are built, so root already has a path when the catalogs are pointed at it.
struct Setup {
  Setup() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.catalogs().set_root(root.path());
    // Opening an ofstream creates no directories, so this one must exist before the first input is
    // written into it.
    std::filesystem::create_directories(root.path() + "/work/gseg");
  }
  kernel::Kernel k;
  testing_support::TempDir root;
  testing_support::TempDir out;
};

Setup& setup() {
  // Built on the first input and kept until the process exits, so what one input leaves behind is
  // there for the next.
  static Setup s;
  return s;
}

// The header of the member, or false when it has none.
bool read_header(Setup& s, host::GraphSegmentHeader& header) {
  void* catalog = nullptr;
  if (s.k.catalogs().open_catalog("WORK", "GSEG", host::catalog_mode::read, &catalog)) return false;
  host::EntryBlock block{};
  block.catalog = catalog;
  block.name_length = 5;
  // The name goes in without a terminator and is measured by name_length, while the type is padded
  // with blanks to eight characters.
  std::memcpy(block.name, "GPLOT", 5);
  std::memcpy(block.type, "GRSEG   ", 8);
  block.mode = host::member_mode::read;
  void* member = nullptr;
  bool ok = !host::failed(s.k.catalogs().open_member(&block, &member, false));
  if (ok) {
    // The record is read straight into the caller's header before its type is checked, so header
    // is not to be relied on after a false result.
    host::RecordBlock record{&header, sizeof header};
    ok = !host::failed(s.k.catalogs().read(member, &record)) &&
         record.type == host::segment_record::header;
    s.k.catalogs().close_member(member);
  }
  s.k.catalogs().close_catalog(catalog);
  return ok;
}

// Sets the device and the graph's size before gginit gets the options. The device name may have at
// most eight characters: "PNG" is stored as PNG and five blanks. Both callers end with ggstop.
host::GraphicsOptions* start(const char* device, const host::GraphSegmentHeader& header) {
  auto* options = static_cast<host::GraphicsOptions*>(ggznew());
  std::memset(options->device, ' ', 8);
  std::memcpy(options->device, device, std::strlen(device));
  options->graph_width = header.width;
  options->graph_height = header.height;
  gginit(options);
  return options;
}

void play_into_file(Setup& s, const host::GraphSegmentHeader& header) {
  host::GraphicsOptions* options = start("PNG", header);
  // Eight characters with the blank, plus the terminator; only the eight are copied into file_name
  // below.
  char fileref[9] = "ZUNGREF ";
  if (xxrasgn(fileref, nullptr, nullptr, s.out.path().data(),
              static_cast<int32_t>(s.out.path().size()), nullptr) == 0) {
    options->file_mode = 2;
    std::memcpy(options->file_name, fileref, 8);
    void* handle = nullptr;
    if (ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0) == 0) ggplay("GPLOT");
  }
  ggstop();
  xxrdasg("ZUNGREF ", nullptr);
  std::error_code ec;
  // Emptied after each input, so that pictures don't pile up in the shared directory.
  for (const auto& entry : std::filesystem::directory_iterator(s.out.path(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

void play_onto_easel(Setup& s, const host::GraphSegmentHeader& header) {
  testing_support::FakeEasel easel;
  void* handle = nullptr;
  // Comes before start, so this early return has no graphics session to stop.
  if (yuggpre(&handle, -1, -1, -1, -1, 0, s.k.tasks().task_context()) != 0) return;
  start("KELPRTC", header);
  host::GraphicsSubLibrary* state = kel::ggxget(nullptr);
  void* catalog = nullptr;
  if (state && s.k.catalogs().open_catalog("WORK", "GSEG", host::catalog_mode::read, &catalog) == 0) {
    state->control->output_easel = handle;
    host::GraphPlayBlock play{};
    host::EntryBlock block{};
    block.catalog = catalog;
    block.name_length = 5;
    std::memcpy(block.name, "GPLOT", 5);
    std::memcpy(block.type, "GRSEG   ", 8);
    block.mode = host::member_mode::read;
    void* member = nullptr;
    if (ggplini(0, &play) == 0 && ggsop(0) == 0 &&
        s.k.catalogs().open_member(&block, &member, false) == 0) {
      auto* tree = static_cast<host::GraphTree*>(gtralc(s.k.gcb()->task_pool, 1, 16));
      int32_t remap[256];
      // An identity table: entry 7 holds 7, so the remapping changes no number.
      for (int32_t i = 0; i < 256; ++i) remap[i] = i;
      void* segment = ggsor(0, member);
      if (tree && segment && gtrrdpm(segment, tree, remap) == 0) {
        state->tree = tree;
        gtrrbox(tree);
        if (ggplgtr(&play) == 0) ggpltrm(&play);
        // Cleared before gtrfree below, so the graphics state never points at a freed tree.
        state->tree = nullptr;
      }
      ggsfr();
      // Also reached when the segment could not be read into the tree; it goes back to the pool it
      // came from.
      if (tree) gtrfree(s.k.gcb()->task_pool, tree, 127);
      s.k.catalogs().close_member(member);
    }
    s.k.catalogs().close_catalog(catalog);
  }
  ggstop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& s = setup();
  {
    // The inner block closes the file, which flushes it before read_header opens the member.
    // Truncation matters too: a 10-byte input after a 100-byte one leaves 10 bytes.
    std::ofstream member(s.root.path() + "/work/gseg/gplot.grseg", std::ios::binary | std::ios::trunc);
    member.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  host::GraphSegmentHeader header{};
  if (!read_header(s, header)) return 0;
  play_into_file(s, header);
  play_onto_easel(s, header);
  s.k.log().clear();
  return 0;
}
