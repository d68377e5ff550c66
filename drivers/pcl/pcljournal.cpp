// The page journal of the PCL driver: records written while band 1 is drawn, replayed into
// each further band at the page end. The file is the driver's own and is read back by the
// same process, so its numbers keep the machine's byte order.
#include "drivers/pcl/pcljournal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/wzstr.h"
#include "drivers/pcl/pclagg.h"
#include "drivers/pcl/pcldraw.h"
#include "host/services.h"

namespace pcl {
namespace {

constexpr int32_t write_mode = 6;  // the file handle's write of one piece

// The bytes of each drawing record after its opcode; 0 for an opcode the replay stops at.
int32_t argument_bytes(int16_t opcode) {
  switch (opcode) {
    case journal_op::colour: return 2;
    case journal_op::dot: case journal_op::move: case journal_op::draw: return 8;
    case journal_op::line: return 16;
    case journal_op::rect: return 20;
    case journal_op::arc: return 28;
    case journal_op::pie: return 24;
    case journal_op::bitmap_rows: return 16;
    case journal_op::line_type: case journal_op::dash_continue: return 4;
    case journal_op::origin: return 8;
    case journal_op::clip: return 4;  // the count; its rectangles follow
    default: return 0;
  }
}

// Reads exactly count bytes into out; false at the end of the file or on an error.
bool read_bytes(host::FileHandle* file, void* out, int32_t count) {
  auto* to = static_cast<char*>(out);
  while (count > 0) {
    const char* data = nullptr;
    int32_t got = count;
    const host::Status s = file->entries->read(file->argument, &data, &got, 0);
    if (s != 0 || got <= 0 || got > count || !data) return false;
    std::memcpy(to, data, static_cast<size_t>(got));
    to += got;
    count -= got;
  }
  return true;
}

int32_t word(const char* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// One record: the entry it stands for, drawn into the current band.
void replay(void* handle, PclDevice* d, int16_t opcode, const char* a) {
  switch (opcode) {
    case journal_op::colour: {
      int16_t pen;
      std::memcpy(&pen, a, 2);
      d->raster->state->pen = static_cast<uint8_t>(pen & 0xFF);
      return;
    }
    case journal_op::dot: yugdot(handle, word(a), word(a + 4)); return;
    case journal_op::move: yugmove(handle, word(a), word(a + 4)); return;
    case journal_op::draw: yugdraw(handle, word(a), word(a + 4)); return;
    case journal_op::line: yugline(handle, word(a), word(a + 4), word(a + 8), word(a + 12)); return;
    case journal_op::rect: yugrect(handle, word(a), word(a + 4), word(a + 8), word(a + 12), word(a + 16)); return;
    case journal_op::arc:
      yugarc(handle, word(a), word(a + 4), word(a + 8), word(a + 12), word(a + 16), word(a + 20), word(a + 24));
      return;
    case journal_op::line_type: d->raster->state->line_type = word(a); return;
    case journal_op::dash_continue: set_dash_continue(d->raster, word(a) != 0); return;
    case journal_op::origin: yugorgn(handle, word(a), word(a + 4)); return;
    default: return;  // a pie comes back as the moves, draws and lines that made it
  }
}

// A clip record's rectangles become the device's clip as they stand; false when they
// cannot be read.
bool replay_clip(host::FileHandle* file, PclDevice* d, int32_t count) {
  if (count < 0 || count > INT16_MAX) return false;
  if (count == 0) return set_clip(d, nullptr, 0) == 0;
  std::vector<int16_t> rectangles(4 * static_cast<size_t>(count));
  if (!read_bytes(file, rectangles.data(), 8 * count)) return false;
  set_clip(d, rectangles.data(), count);
  return true;
}

}  // namespace

bool journaling(const PclDevice* d) {
  return d->journal && d->raster->geometry->band_count > 1 && d->raster->geometry->current_band == 1;
}

void journal(PclDevice* d, int16_t opcode, std::initializer_list<int32_t> arguments) {
  if (!journaling(d)) return;
  JournalItem items[8];
  int32_t n = 0;
  items[n++] = {18, opcode};
  for (int32_t v : arguments) items[n++] = {9, v};
  yugpwje(static_cast<host::FileHandle*>(d->journal), items, n,
          2 + 4 * static_cast<int32_t>(arguments.size()));
}

void journal_pen(PclDevice* d) {
  if (!journaling(d)) return;
  const JournalItem items[2] = {{18, journal_op::colour}, {18, d->raster->state->pen}};
  yugpwje(static_cast<host::FileHandle*>(d->journal), items, 2, 4);
}

void journal_clip(PclDevice* d) {
  if (!journaling(d)) return;
  const int32_t count = d->clip_rectangles ? std::max(d->clip_count, 0) : 0;
  const int32_t bytes = 8 * count;
  const JournalItem items[3] = {{18, journal_op::clip}, {9, count}, {24, 0, d->clip_rectangles, bytes}};
  yugpwje(static_cast<host::FileHandle*>(d->journal), items, count ? 3 : 2, 6 + bytes);
}

void yugpwje(host::FileHandle* file, const JournalItem* items, int32_t count, int32_t length) {
  if (!file || length <= 0) return;
  host::PoolObject* pool = v_global_gcb_anchor->task_pool;
  auto* buffer = static_cast<char*>(vmalcp_handler(pool, static_cast<uint32_t>(length), 6));
  if (!buffer) return;
  int32_t at = 0;
  auto put = [&](const void* bytes, int32_t n) {
    if (n <= 0 || at + n > length) return;
    std::memcpy(buffer + at, bytes, static_cast<size_t>(n));
    at += n;
  };
  for (int32_t i = 0; i < count; ++i) {
    const JournalItem& item = items[i];
    switch (item.type) {
      case 2: case 9: case 12: case 15: put(&item.value, 4); break;
      case 18: {
        const auto v = static_cast<int16_t>(item.value);
        put(&v, 2);
        break;
      }
      case 24: put(item.data, item.length); break;
      default: {
        const auto v = static_cast<uint8_t>(item.value);
        put(&v, 1);
      }
    }
  }
  file->entries->write(file->argument, buffer, at, write_mode);
  vmfree_handler(pool, buffer, 0, 4);
}

host::Status open_journal(PclDevice* d, int32_t mode) {
  close_journal(d);
  host::FileOpenBlock block{};
  block.mode = mode;
  block.record_format = host::record_format::stream;
  host::FileHandle* file = nullptr;
  const host::Status s = yxropen(&file, d->journal_fileref, d->easel->context, &block);
  if (host::failed(s)) return s;
  if (!file) return host::status::file_not_opened;
  d->journal = file;
  // A page's records begin with the drawing state the page starts in, which later bands
  // would otherwise take from the page's end: the origin, the clip, the pen, the line type
  // and the position.
  if (mode == journal_mode::write && journaling(d)) {
    const host::DeviceStatus& at = d->easel->status;
    journal(d, journal_op::origin, {at.origin_x, at.origin_y});
    journal_clip(d);
    journal_pen(d);
    journal(d, journal_op::line_type, {d->raster->state->line_type});
    const host::DeviceStatus& status = d->easel->status;
    journal(d, journal_op::move, {d->current_x + status.origin_x, d->current_y + status.origin_y});
  }
  return 0;
}

void close_journal(PclDevice* d) {
  if (!d->journal) return;
  yxclose(static_cast<host::FileHandle*>(d->journal));
  d->journal = nullptr;
}

void yugprje(void* handle) {
  PrinterBlock* block = printer_block_of(handle);
  if (!block) return;
  PclDevice* d = &block->device;
  // 1.
  if (host::failed(open_journal(d, journal_mode::read))) return;
  auto* file = static_cast<host::FileHandle*>(d->journal);
  host::PoolObject* pool = d->easel->context->pool;
  for (;;) {
    // 2.
    int16_t opcode;
    if (!read_bytes(file, &opcode, 2)) return;
    // 3.
    const int32_t n = argument_bytes(opcode);
    if (n == 0) return;
    char arguments[28];
    if (!read_bytes(file, arguments, n)) return;
    if (opcode == journal_op::clip) {
      if (!replay_clip(file, d, word(arguments))) return;
      continue;
    }
    if (opcode != journal_op::bitmap_rows) {
      replay(handle, d, opcode, arguments);
      continue;
    }
    const int32_t x_byte = word(arguments), first_row = word(arguments + 4);
    const int32_t count = word(arguments + 8), bytes = word(arguments + 12);
    const int64_t size = int64_t{count} * bytes;
    if (count <= 0 || bytes <= 0 || size > INT32_MAX) return;
    auto* rows = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<uint32_t>(size), 0));
    if (!rows) return;
    const bool read = read_bytes(file, rows, static_cast<int32_t>(size));
    if (read) copy_rows(d->raster, x_byte, first_row, count, bytes, rows);
    vmfree_handler(pool, rows, 0, 4);
    if (!read) return;
  }
}

}  // namespace pcl
