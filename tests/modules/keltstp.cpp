// keltstp: the tests' own printer driver. Its main fills all 51 device entries and 7
// aggregate entries with routines that log each call as one line through the host log,
// "keltstp: ENTRY ARG...", every argument as a number (pointers in hexadecimal). Each entry
// answers 1000 + its index, so a test sees its result come back; the device open (gpre),
// close (fesl), image begin and end and size setting answer as the printer's ADVANCED key
// asks: "Device Class", "Colour Depth", "Open Status", "Close Status", "Image Status". The
// aggregate entries, the dbag, dmag, djag and wagg entries and the font table entries dgft
// and dfft are the framework's, as in every printer driver, so that aggregates and font
// tables reach it through the device manager.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/frame.h"
#include "drivers/common/yugpagg.h"
#include "drivers/common/yugpdev.h"
#include "host/services.h"
#include "printing/yugpodk.h"

namespace {

namespace de = host::device_entry;

constexpr const char* entry_names[de::count] = {
    "geom", "orgn", "eras", "flsh", "fesl", "info", "stat", "back", "sclr", "mode", "styl",
    "clip", "font", "qfat", "dot",  "move", "draw", "line", "rect", "arc",  "pie",  "text",
    "pblt", "dagg", "wagg", "dbag", "dmag", "djag", "bime", "rebi", "scmp", "wime", "rdim",
    "gpre", "dqch", "dgtf", "dgft", "dlrg", "dfrg", "dmcl", "dqcl", "dlcl", "dfrf", "dfft",
    "drcl", "dqft", "dtxs", "dsim", "qtbp", "uime", "sime"};

// What the printer's key asked for, kept on the easel from the open to the close.
struct DriverBlock {
  int32_t close_status;
  int32_t image_status;
};

void append(std::string& line, const void* p) {
  char b[32];
  std::snprintf(b, sizeof b, " 0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
  line += b;
}
template <typename T>
void append(std::string& line, T v) {
  if constexpr (std::is_pointer_v<T>) {
    append(line, static_cast<const void*>(v));
  } else {
    line += " " + std::to_string(static_cast<long long>(v));
  }
}

template <typename... A>
void record(const char* name, A... args) {
  std::string line = std::string("keltstp: ") + name;
  (append(line, args), ...);
  xpslog("%s", line.c_str());
}

host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

// Every entry but the few below: log, answer 1000 + index.
template <typename Fn, int Index>
struct Recorder;
template <typename R, typename... A, int Index>
struct Recorder<R (*)(A...), Index> {
  static R call(A... args) {
    record(entry_names[Index], args...);
    return 1000 + Index;
  }
};

host::DeviceInfo* info(void* handle) {
  record("info", handle);
  return &easel_of(handle)->info;
}

host::DeviceStatus* stat(void* handle) {
  record("stat", handle);
  return &easel_of(handle)->status;
}

int32_t advanced_value(void* key, host::TaskContext* context, const char* name, int32_t fallback) {
  int32_t value = 0, type = 0, length = sizeof value;
  if (host::failed(yaaqval(context, key, name, static_cast<int32_t>(std::strlen(name)), &type,
                           &value, &length, 0, 0)) ||
      length != sizeof value)
    return fallback;
  return value;
}

// The device open: the printer's key says how it goes.
host::Status gpre(void** handle, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t flags, host::TaskContext* context) {
  record("gpre", handle, x, y, width, height, flags, context);
  host::Easel* easel = easel_of(*handle);
  host::PrinterName name = easel->options.printer_name;
  void* printer = nullptr;
  void* advanced = nullptr;
  if (!host::failed(yugpodk(context, &name, &printer))) {
    xaaopen(context, printer, "ADVANCED", 8, &advanced);
    xaaclos(context, printer);
  }
  const int32_t device_class = advanced_value(advanced, context, "Device Class", 3);
  const int32_t depth = advanced_value(advanced, context, "Colour Depth", 1);
  const int32_t open_status = advanced_value(advanced, context, "Open Status", 0);
  const int32_t close_status = advanced_value(advanced, context, "Close Status", 0);
  const int32_t image_status = advanced_value(advanced, context, "Image Status", 0);
  if (advanced) xaaclos(context, advanced);
  if (host::failed(open_status)) return open_status;

  auto* block = static_cast<DriverBlock*>(
      easel->pool->allocate(easel->pool, sizeof(DriverBlock), host::pool_flags::zero_fill));
  if (!block) return host::status::no_memory;
  *block = {close_status, image_status};
  easel->driver_block = block;
  std::memcpy(easel->language, "TST", 3);

  host::DeviceInfo& i = easel->info;
  i.x_dots_per_mm = i.x_dots_per_mm_copy = 300 / 25.4;
  i.y_dots_per_mm = i.y_dots_per_mm_copy = 300 / 25.4;
  i.open_flags = flags | 1;
  i.page_width = 2550;
  i.page_height = 3300;
  i.text_columns = i.page_width / 25;
  i.text_rows = i.page_height / 50;
  i.colour_depth = depth;
  i.colour_count = depth < 31 ? 1 << depth : 0;
  i.device_class = device_class;
  i.requested_height = height > 0 ? height : i.page_height;
  i.requested_width = width > 0 ? width : i.page_width;
  easel->status.font_id = 1;
  return open_status;
}

host::Status fesl(void* handle) {
  record("fesl", handle);
  host::Easel* easel = easel_of(handle);
  auto* block = static_cast<DriverBlock*>(easel->driver_block);
  const host::Status status = block ? block->close_status : 0;
  if (block) easel->pool->release(easel->pool, block, sizeof *block, 0);
  easel->driver_block = nullptr;
  return status;
}

// An image begun is linked to the driver until its end.
host::Status bime(void* handle, host::ImageRecord* image) {
  record("bime", handle, image);
  image->driver_link = image;
  return 0;
}

host::Status uime(host::ImageRecord* image) {
  record("uime", image);
  image->driver_link = nullptr;
  return 1000 + de::uime;
}

host::Status sime(host::ImageRecord* image, int32_t a, int32_t b, int32_t c, int32_t d) {
  record("sime", image, a, b, c, d);
  auto* block = static_cast<DriverBlock*>(easel_of(image->easel_handle)->driver_block);
  return block ? block->image_status : 0;
}

template <typename Fn>
host::EaselEntry entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

#define RECORD(INDEX, SERVICE) t[de::INDEX] = entry(&Recorder<host::fn::SERVICE, de::INDEX>::call)
host::Status keltstp(int32_t flag, void* argument) {
  if (flag != 2 || !argument) return 0;
  auto* tables = static_cast<host::DriverTables*>(argument);
  host::EaselEntry* t = tables->device_entries;
  RECORD(geom, yuggeom);
  RECORD(orgn, yugorgn);
  RECORD(eras, yugeras);
  RECORD(flsh, yugflsh);
  t[de::fesl] = entry(&fesl);
  t[de::info] = entry(&info);
  t[de::stat] = entry(&stat);
  RECORD(back, yugback);
  RECORD(sclr, yugsclr);
  RECORD(mode, yugmode);
  RECORD(styl, yugstyl);
  RECORD(clip, yugclip);
  RECORD(font, yugfont);
  RECORD(qfat, yugqfat);
  RECORD(dot, yugdot);
  RECORD(move, yugmove);
  RECORD(draw, yugdraw);
  RECORD(line, yugline);
  RECORD(rect, yugrect);
  RECORD(arc, yugarc);
  RECORD(pie, yugpie);
  RECORD(text, yugtext);
  RECORD(pblt, yugpblt);
  RECORD(dagg, yugdagg);
  t[de::wagg] = entry(&yugudwag);
  t[de::dbag] = entry(&yugudbag);
  t[de::dmag] = entry(&yugudmag);
  t[de::djag] = entry(&yugudjag);
  t[de::bime] = entry(&bime);
  RECORD(rebi, yugrebi);
  RECORD(scmp, yugscmp);
  RECORD(wime, yugwime);
  RECORD(rdim, yugrdim);
  t[de::gpre] = entry(&gpre);
  RECORD(dqch, yugdqch);
  RECORD(dgtf, yugdgtf);
  t[de::dgft] = entry(&yugp::yugdgft);
  RECORD(dlrg, yugdlrg);
  RECORD(dfrg, yugdfrg);
  RECORD(dmcl, yugdmcl);
  RECORD(dqcl, yugdqcl);
  RECORD(dlcl, yugdlcl);
  RECORD(dfrf, yugdfrf);
  t[de::dfft] = entry(&yugp::yugdfft);
  RECORD(drcl, yugdrcl);
  RECORD(dqft, yugdqft);
  RECORD(dtxs, yugdtxs);
  RECORD(dsim, yugdsim);
  RECORD(qtbp, yugqtbp);
  t[de::uime] = entry(&uime);
  t[de::sime] = entry(&sime);
  host::EaselEntry* a = tables->aggregate_entries;
  namespace ae = host::aggregate_entry;
  a[ae::apnt] = entry(&yuguapnt);
  a[ae::alin] = entry(&yugualin);
  a[ae::abox] = entry(&yuguabox);
  a[ae::aarc] = entry(&yuguaarc);
  a[ae::enda] = entry(&yuguenda);
  a[ae::fagg] = entry(&yugufagg);
  a[ae::gbox] = entry(&yugugbox);
  return 0;
}

#undef RECORD

}  // namespace

KEL_MODULE_FRAME(KELTSTP, "keltstp ", keltstp, host::entry_kind::driver, 0, 0,
                 "keltstp: the tests' recording printer driver")
