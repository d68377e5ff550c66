// The PCL driver's device open and close: the printer control block with the PCL device
// record, the ADVANCED values, the band buffer and the job header; the colour list whose
// records carry the pen index they draw into the page bitmap; the default font.
#include "drivers/pcl/pclopen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "drivers/common/yugpgda.h"
#include "drivers/common/yugpio.h"
#include "drivers/common/yugpreg.h"
#include "drivers/pcl/pclband.h"
#include "host/pool_requests.h"
#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pclfont.h"
#include "drivers/pcl/pcljournal.h"
#include "drivers/pcl/pclout.h"
#include "drivers/pcl/pclsoft.h"
#include "drivers/postscript/clrlist.h"
#include "drivers/postscript/fntlist.h"
#include "host/services.h"

namespace pcl {

// The colour lists' hooks for the PCL record: a device without colour shows white as white
// (pen 0) and every other colour as black (pen 255); a colour device shows the request and
// its pen is the palette index, set once the record has its handle.
void show(ColourRecord* record, int32_t colour) {
  std::memcpy(record->definition_tag, "PCL_CDEF", 8);
  if (colour) {
    record->actual = record->requested;
    return;
  }
  // On a colour device the function has returned by now without setting pen_index; yugdlcl derives
  // it later from the record's handle.
  std::memcpy(record->kind, "MONOTONE", 8);
  const host::RgbRecord& r = record->requested;
  // White means all three components at full scale: a request of 65535, 65535, 65534 already
  // prints black.
  const bool white = r.red == 65535 && r.green == 65535 && r.blue == 65535;
  record->actual = white ? host::RgbRecord{65535, 65535, 65535} : host::RgbRecord{0, 0, 0};
  record->pen_index = white ? 0 : 255;
}

void set_permanent(ColourRecord* record, bool foreground, int32_t colour) {
  std::memcpy(record->definition_tag, "PCL_CDEF", 8);
  // The foreground gets pen 1 on a colour device and 255 on a monochrome one, the same value show
  // gives black there; the background is pen 0 on both.
  record->pen_index = foreground ? (colour ? 1 : 255) : 0;
}

namespace {

constexpr uint32_t zero_filled = 6;  // pool flags
constexpr int32_t output_file_kind = 25;
// Indexed by the bit number of the margin flags, so the order matters: bit 2 logs message 35.
constexpr int32_t adjustment_messages[4] = {33, 34, 35, 36};
constexpr char default_font_tag[8] = {'p', 'c', 'l', 'F', 'O', 'N', 'T', 'D'};

host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

PrinterBlock* block_of(void* handle) { return printer_block_of(handle); }

// Sizes are taken as 64-bit so that a product too large for the pool is refused here and not
// truncated; callers see null, as when memory runs out. The zero-filled default matters to the
// cleanup code, which takes a null pointer to mean that nothing was allocated.
void* allocate(host::TaskContext* context, int64_t size, uint32_t flags = zero_filled) {
  if (size <= 0 || size > INT32_MAX) return nullptr;
  return vmalcp_handler(context->pool, static_cast<uint32_t>(size), flags);
}

// Null is accepted, so a partly built record can be released member by member.
void release(host::TaskContext* context, void* p) {
  if (p) vmfree_handler(context->pool, p, 0, 4);
}

// The ADVANCED values of the open, in the order of their indexes.
enum Advanced {
  compression_value,
  level_value,
  revision_value,
  rectangle_value,
  space_value,
  depth_value,
  visual_value,
  rotate_value,
  copy_value,
  gamma_value,
  treatment_value,
  advanced_count
};
// A name's position is its index in the enumeration above. A new value has to be inserted at the
// same place in both.
constexpr std::string_view advanced_names[advanced_count] = {
    "Compression", "Language Level", "Language Revision", "Rectangle Fill Method", "Color Space", "Color Depth",
    "Visual Type", "Auto Raster Rotate",  "Copy",         "Gamma Value",           "Color Treatment"};

struct Settings {
  // yuggpre replaces a depth of 0 or less with one worked out from the number of colours.
  int32_t depth = 0;  // 0: from the colour count
  host::Status status = 0;  // no_memory: the values could not all be read
};

// 12.
Settings read_advanced(host::Easel* easel, PrinterBlock* block) {
  PclDevice* d = &block->device;
  // All the values are fetched in one go. An absent number reads as 0 through integer(), while
  // present() lets a setting keep what the device record already holds.
  const PrinterValues values(easel->context, easel->options.printer_name, advanced_names, advanced_count);
  auto present = [&](int i) { return values.present(i); };
  auto integer = [&](int i) { return values.integer(i, 0); };
  auto text_value = [&](int i, std::initializer_list<const char*> keywords, std::initializer_list<int32_t> codes,
                        int32_t other) {
    // Keywords and codes pair up by position, and the count comes from the keywords, so each list
    // of codes must be at least as long as its list of keywords.
    return keyword_value(static_cast<const char*>(values[i].buffer), values[i].length, keywords.begin(),
                         codes.begin(), static_cast<int32_t>(keywords.size()), other);
  };
  Settings settings;
  settings.status = values.status();
  // Returned before any setting is applied, so a failed read leaves the device record unchanged.
  if (host::failed(settings.status)) return settings;
  if (present(compression_value))
    d->compression =
        text_value(compression_value, {"Unencoded", "Run Length", "Packbits", "Delta Row"}, {3, 0, 1, 2}, 3);
  const int32_t level = integer(level_value);
  // Levels 3, 4 and 6 become 30, 40 and 60; any other number, and a missing value (0), becomes 50.
  d->level = level == 3 ? 30 : level == 4 ? 40 : level == 6 ? 60 : 50;
  // The revision refines level 50 only: "e" gives 51 and "c" gives 52. Since yugfesl tests for
  // level >= 50, both still count as PJL levels there.
  if (d->level == 50 && present(revision_value)) d->level = text_value(revision_value, {"e", "c"}, {51, 52}, 50);
  if (present(rectangle_value))
    d->rectangle_fill = text_value(rectangle_value, {"Software", "Hardware"}, {1, 0}, 1);
  if (present(space_value)) {
    d->colour_space = text_value(space_value, {"Gray Scale", "RGB", "CMYK"}, {1, 0, -4}, 1);
    // Gray scale, which is also the answer for an unknown keyword, switches colour off. yuggpre
    // then forces a depth of 1, so it must call this function before it settles the depth.
    if (d->colour_space == 1) easel->options.colour = 0;
  }
  settings.depth = integer(depth_value);
  if (present(rotate_value)) d->raster_rotate = text_value(rotate_value, {"True"}, {1}, 0);
  d->printer_copies = integer(copy_value);
  // The value is copied byte for byte as a double, so one shorter than 8 bytes is ignored.
  if (present(gamma_value) && values[gamma_value].length >= 8) std::memcpy(&d->gamma, values[gamma_value].buffer, 8);
  if (present(treatment_value))
    block->colour_treatment = d->colour_treatment =
        text_value(treatment_value,
                   {"No Adjustment", "Process Blue", "Business Blue", "Vivid", "Screen Match", "Transparency",
                    "Out of Gamut", "CIE Lab Match"},
                   {640, 641, 641, 643, 646, 642, 644, 645}, 646);
  return settings;
}

// A value of the printer's subkey into a buffer of its own size; false when it is missing.
bool read_value(host::Easel* easel, const std::string& subkey, const char* name, void* buffer, int32_t size,
                int32_t* length = nullptr) {
  // The item carries the buffer and its size to yugpvrg and brings the value's length back. On
  // false the length is left alone, and callers fall back to a default of their own.
  RegistryValueItem item{name, static_cast<int32_t>(std::strlen(name)), 0, buffer, size};
  const host::PrinterName& printer = easel->options.printer_name;
  if (host::failed(yugpvrg(easel->context, printer.text, printer.length, &item, subkey.data(),
                           static_cast<int32_t>(subkey.size()))))
    return false;
  if (length) *length = item.length;
  return true;
}

// Walks the list from the default font and frees each record whatever its use count. The cast
// relies on every record in the list having been allocated as a PclFontRecord, as
// InitializeFontList does.
void free_fonts(PrinterBlock* block, host::TaskContext* context) {
  ::FontRecord* f = block->default_font;
  while (f) {
    ::FontRecord* next = f->next;
    // What the record owns is freed first, and next was read before the record itself goes.
    free_metrics(&static_cast<PclFontRecord*>(f)->metrics);
    yugpfreefnt(context, &f->request);
    yugpfreefnt(context, &f->key_request);
    release(context, f);
    f = next;
  }
  block->default_font = nullptr;
}

// A name of blanks or zero bytes means that no file is assigned: zeros are what a fresh block
// holds, blanks what free_raster and a failed assignment leave behind.
bool journal_assigned(const PclDevice* d) {
  for (char c : d->journal_fileref)
    if (c != ' ' && c != 0) return true;
  return false;
}

// Frees the buffers of the band raster and the record itself, and gives the journal back.
void free_raster(PclDevice* d, host::TaskContext* context) {
  // The journal must be closed before its file reference is given back. The name is then blanked
  // so that a second call does not give it back again.
  close_journal(d);
  if (journal_assigned(d)) yxrdasg(d->journal_fileref, context);
  std::memset(d->journal_fileref, ' ', sizeof d->journal_fileref);
  BandRaster* r = d->raster;
  release(context, d->printer_seeds);
  d->printer_seeds = nullptr;
  release(context, d->clip_rectangles);
  d->clip_rectangles = nullptr;
  // The raster is still null when the open failed before make_raster, or was a query that never
  // reached it.
  if (!r) return;
  if (r->rows) {
    release(context, r->rows->scan);
    release(context, r->rows->compressed);
    release(context, r->rows->seed);
  }
  // With a private pool the bitmap lies inside it, so deleting the pool frees the bitmap too; the
  // context's pool must not be asked to free it. Otherwise the bitmap came from the context's
  // pool.
  if (d->band_pool) {
    ympoold(static_cast<host::PoolObject*>(d->band_pool));
    d->band_pool = nullptr;
  } else {
    release(context, r->bitmap);
  }
  r->bitmap = nullptr;
  release(context, r->row_ready);
  r->row_ready = nullptr;
  release(context, r->geometry);
  release(context, r->rows);
  release(context, r->state);
  release(context, r);
  d->raster = nullptr;
}

void free_block(host::Easel* easel, PrinterBlock* block) {
  // Taken out first because the context is needed to free the block that holds it. The lists,
  // fonts and raster are reached through the block, so they go before it, and the easel loses its
  // pointer last.
  host::TaskContext* context = block->document.context;
  colour_lists::terminate<PrinterBlock, ColourRecord>(block);
  free_fonts(block, context);
  free_soft_fonts(block);
  free_raster(&block->device, context);
  release(context, block);
  easel->driver_block = nullptr;
}

// 11, 17, 18. The band raster record, its row buffers and the band buffer.
host::Status make_raster(host::Easel* easel, PclDevice* d, int32_t depth) {
  host::TaskContext* context = easel->context;
  auto* r = static_cast<BandRaster*>(allocate(context, sizeof(BandRaster)));
  if (!r) return host::status::no_memory;
  // Attached to the device record at once, as are the buffers below, so that when a later step
  // fails yuggpre's fail reaches everything built so far through free_block.
  d->raster = r;
  r->geometry = static_cast<BandGeometry*>(allocate(context, sizeof(BandGeometry)));
  r->rows = static_cast<RowBuffers*>(allocate(context, sizeof(RowBuffers)));
  r->state = static_cast<DrawingState*>(allocate(context, sizeof(DrawingState)));
  if (!r->geometry || !r->rows || !r->state) return host::status::no_memory;
  r->easel_handle = &easel->handle;
  r->raster_width = d->raster_width;
  r->page_height = d->raster_height;
  r->resolution = static_cast<int16_t>(d->resolution);
  // Must come before the sizes below: it supplies the bits per pixel and the row alignment, and
  // both are used as divisors.
  set_pixel_layout(r, depth);
  const int32_t laid = r->bits_per_pixel;
  RowBuffers* rows = r->rows;
  // Bits are rounded up to bytes, then to the alignment, then shared among the planes. At depth 1,
  // 2550 pixels take 319 bytes; an alignment of 4 makes that 320, and one bit per pixel leaves a
  // plane row of 320 as well.
  int64_t row_bytes = (static_cast<int64_t>(d->raster_width) * depth + 7) / 8;
  row_bytes = (row_bytes + rows->row_alignment - 1) / rows->row_alignment * rows->row_alignment;
  const int64_t plane = (row_bytes + laid - 1) / laid;
  const int64_t page = row_bytes * d->raster_height;
  // The page must be addressable with 32-bit lengths even when it is later drawn in bands.
  if (row_bytes <= 0 || page <= 0 || page > INT32_MAX) return host::status::no_memory;
  d->plane_row_bytes = static_cast<int32_t>(plane);
  rows->scan = static_cast<uint8_t*>(allocate(context, plane));
  if (d->compression != compression::unencoded)
    rows->compressed = static_cast<uint8_t*>(allocate(context, plane));
  // Delta row compression encodes a row as its differences from the row before, so it needs a seed
  // row for each plane; the other methods go without this buffer.
  if (d->compression == compression::delta_row)
    rows->seed = static_cast<uint8_t*>(allocate(context, plane * max_planes));
  d->printer_seeds = static_cast<uint8_t*>(allocate(context, plane * max_planes));
  if (!rows->scan || (d->compression != compression::unencoded && !rows->compressed) ||
      (d->compression == compression::delta_row && !rows->seed) || !d->printer_seeds) {
    ymemmsg(static_cast<int32_t>(plane));
    return host::status::no_memory;
  }
  // The whole page, asked for with room for four. When that cannot be had the buffer is cut
  // from the largest free block: the whole page when it fits there, else half the block, in
  // a private pool; the page is then drawn in bands. (The first request's refusal is so
  // answered: no failure of the run.)
  int64_t length = page;
  // allocate refuses anything above INT32_MAX, so a page of 512 MiB or more goes straight to the
  // smaller buffer below, just as if memory had run out. When the request succeeds, length still
  // counts one page, not four.
  r->bitmap = static_cast<uint8_t*>(allocate(context, 4 * page, zero_filled | host::pool_flags::has_fallback));
  if (!r->bitmap) {
    const int64_t largest = ympools();
    if (largest <= 0) {
      ymemmsg(static_cast<int32_t>(std::min<int64_t>(4 * page, INT32_MAX)));
      return host::status::no_memory;
    }
    // For a page of 8,000,000 bytes, a largest block of 9,000,000 gives a buffer for the whole
    // page, while one of 6,000,000 gives 3,000,000 bytes and so several bands.
    length = largest >= page ? page : largest / 2;
    host::PoolObject* pool = nullptr;
    if (length <= 0 || host::failed(wmtpc(&pool, static_cast<int32_t>(length), 0x4006, 1)) || !pool) {
      ymemmsg(static_cast<int32_t>(std::max<int64_t>(length, 0)));
      return host::status::no_memory;
    }
    // Recorded before the bitmap is requested, so the pool is deleted even if that request fails.
    d->band_pool = pool;
    r->bitmap = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<uint32_t>(length), zero_filled));
    if (!r->bitmap) {
      ymemmsg(static_cast<int32_t>(length));
      return host::status::no_memory;
    }
  }
  r->buffer_length = static_cast<int32_t>(length);
  // The rows' flags: a clear, at the open and after each band, then costs a flag a row.
  r->ready_rows = ready_rows_for(r->buffer_length, r->raster_width);
  r->row_ready = static_cast<uint8_t*>(allocate(context, r->ready_rows));
  if (!r->row_ready) {
    ymemmsg(r->ready_rows);
    return host::status::no_memory;
  }
  // Runs last, when the layout, the buffer length and the row flags are in place. yuggpre reads
  // the band count only after this has succeeded.
  return yugprin(r);
}

}  // namespace

int32_t keyword_value(const char* text, int32_t length, const char* const* keywords, const int32_t* values,
                      int32_t count, int32_t other) {
  // A null text or a negative length counts as empty.
  const std::string_view value(text ? text : "", text ? static_cast<size_t>(std::max(length, 0)) : 0);
  // The value may be an abbreviation: "Pack" finds "Packbits", and where several keywords fit, the
  // first in the list wins, so their order matters. An empty value fits the first keyword. Case
  // counts, and a value longer than the keyword does not match.
  for (int32_t i = 0; i < count; ++i)
    if (std::string_view(keywords[i]).substr(0, value.size()) == value) return values[i];
  return other;
}

host::Status InitializeColorList(host::TaskContext* context, PrinterBlock* block, int32_t colour) {
  const host::Status s = colour_lists::initialize<PrinterBlock, ColourRecord>(context, block, colour);
  // The head of a new list is the foreground record, the same one yuggpre takes for the text
  // colour. A monochrome device leaves raster_foreground untouched.
  if (!host::failed(s) && colour && block->colours)
    block->device.raster_foreground = static_cast<ColourRecord*>(block->colours)->handle;
  return s;
}

host::Status InitializeFontList(host::TaskContext* context, PrinterBlock* block, const host::PrinterName* printer) {
  auto* font = static_cast<PclFontRecord*>(allocate(context, sizeof(PclFontRecord)));
  if (!font) return host::status::no_memory;
  std::memcpy(font->tag, default_font_tag, 8);
  // The block owns the record from here on, so free_fonts finds it even if the request below
  // fails. yuggpre can therefore carry on after failures other than lack of memory.
  block->default_font = font;
  font->id = 1;
  font->reference_count = -1;
  font->task_context = context;
  font->metrics.context = context;
  host::FontAttributes& a = font->request.font;
  // The built-in attributes go in first, so the record holds a usable request whatever
  // GetDefaultFont manages to add.
  a = default_font_attributes;
  const host::Status s = font_lists::GetDefaultFont(font, context, printer);
  const char* face = a.family_name ? a.family_name : font_lists::courier;
  set_counted(font->typeface, face);
  set_counted(font->typeface_copy, face);
  font->point_size = a.size;
  return s;
}

host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  PrinterBlock* block = block_of(handle);
  const int32_t colour = colour_lists::easel_of(handle)->options.colour;
  const host::Status s = colour_lists::load_entry<PrinterBlock, ColourRecord>(block, colour, requests, count);
  // Checked before requests[0] is read, since an empty call has no first request.
  if (!block || count <= 0) return s;
  // The first request's mode decides for the whole call which list is worked on.
  const bool batch = requests[0].mode == 1;
  ::ColourRecord* head = batch ? block->batch_colours : block->colours;
  // The pens of the whole list are renewed, not just those of the new requests. The pen is the low
  // byte of the handle, so handle 258 draws with pen 2; a record with a negative handle keeps the
  // pen it has.
  if (colour)
    for (::ColourRecord* r = head; r; r = r->older)
      if (static_cast<ColourRecord*>(r)->handle >= 0)
        static_cast<ColourRecord*>(r)->pen_index = static_cast<uint8_t>(static_cast<ColourRecord*>(r)->handle & 0xFF);
  // The printer's palette is sent only when there is an output; a device opened as a query has
  // none.
  if (block->device.output && colour) pcl_lclr(&block->device, static_cast<ColourRecord*>(head));
  return s;
}

host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components) {
  return colour_lists::query_entry<PrinterBlock, ColourRecord>(block_of(handle), colour, components);
}

host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::release_entry<PrinterBlock, ColourRecord>(handle, block_of(handle), requests, count);
}

host::Status yugdmcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::change_entry<PrinterBlock, ColourRecord>(
      block_of(handle), colour_lists::easel_of(handle)->options.colour, requests, count);
}

host::Status yuggpre(void** handle_pointer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags,
                     host::TaskContext*) {
  void* handle = *handle_pointer;
  host::Easel* easel = easel_of(handle);
  host::TaskContext* context = easel->context;
  // 1.
  DeviceAttributes a{};
  const host::Status attributes = yugpgda(handle, &a);
  // The messages are logged even when the attributes' status is a failure, which is returned just
  // after. Flags of 5 (bits 0 and 2) log messages 33 and 35; a query logs nothing.
  if (!(flags & host::easel_open::query_only))
    for (int bit = 0; bit < 4; ++bit)
      if (a.margin_flags & (1 << bit)) xpmlog(664, adjustment_messages[bit]);
  if (host::failed(attributes)) return attributes;
  // 2.
  const int32_t orientation = easel->options.orientation;
  // Flag 2 asks for orientation 1 or 3, and flag 4, looked at only without flag 2, for 0 or 2. If
  // the orientation disagrees, the sides are exchanged: flag 2 with orientation 0 turns 2400 by
  // 3150 into 3150 by 2400. This has to precede every use of the page size below.
  if (((flags & 2) && orientation != 1 && orientation != 3) ||
      (!(flags & 2) && (flags & 4) && orientation != 0 && orientation != 2))
    std::swap(a.page_width, a.page_height);
  // 3.
  host::DeviceInfo& info = easel->info;
  describe_device(info, a, width, height, flags, host::device_class::pcl);
  // A depth of 8 gives 256 colours. From 31 bits on the count is capped, because the shift would
  // no longer fit in a signed 32-bit integer.
  info.colour_count = a.colour_depth >= 31 ? INT32_MAX : 1 << std::max(a.colour_depth, 0);
  easel->options.top_margin = a.top_margin;
  easel->options.bottom_margin = a.bottom_margin;
  easel->options.left_margin = a.left_margin;
  easel->options.right_margin = a.right_margin;
  host::DeviceStatus& status = easel->status;
  reset_device_status(status);
  // 4.
  auto* block = static_cast<PrinterBlock*>(allocate(context, sizeof(PrinterBlock)));
  if (!block) return host::status::no_memory;
  std::memcpy(block->eye_catcher, printer_block_tag, 8);
  block->document.context = context;
  PclDevice* d = &block->device;
  d->printer = block;
  d->easel = easel;
  d->printer_mode = -1;
  easel->driver_block = block;
  // A failed open frees what it built: the device manager frees the easel without a close.
  auto fail = [&](host::Status s) {
    // The output is closed while the device record still exists, since free_block frees the block
    // that holds it. Returns before the block was allocated need none of this.
    if (d->output) yugpcls(d->output, 0);
    d->output = nullptr;
    free_block(easel, block);
    return s;
  };
  if (const host::Status s = yugprsalloc(context, &block->document.colours, nullptr); host::failed(s)) {
    block->document.colours = nullptr;
    return fail(s);
  }
  // 5.
  if (a.colour_depth <= 1) easel->options.colour = 0;
  if (const host::Status s = InitializeColorList(context, block, easel->options.colour); host::failed(s))
    return fail(s);
  // A default font that could not be made, or whose request ran out of memory: other
  // failures of the request leave the fallback Courier.
  if (const host::Status fonts = InitializeFontList(context, block, &easel->options.printer_name);
      !block->default_font || host::same_status(fonts, host::status::no_memory))
    return fail(host::status::no_memory);
  // The new list holds the foreground at its head and the background as the next older record.
  status.text_colour = static_cast<ColourRecord*>(block->colours)->handle;
  status.background_colour = static_cast<ColourRecord*>(block->colours->older)->handle;
  // 6.
  const int32_t dpi = static_cast<int32_t>(std::floor(std::max(a.x_resolution, a.y_resolution) * 25.4 + 0.5));
  d->resolution = dpi;
  // How many units of 1/300 inch, or 1/600 from 600 dpi up, make one dot: 150 dpi gives 2, 300 and
  // 600 give 1. At 1200 dpi the division yields 0, which is raised to 1.
  d->unit_factor = std::max(1, (dpi >= 600 ? 600 : 300) / std::max(dpi, 1));
  // 7. The default font's metrics: a member that cannot be had leaves it without them.
  auto* font = static_cast<PclFontRecord*>(block->default_font);
  if (load_metrics(easel, d, font, &font->request) == host::status::no_memory) return fail(host::status::no_memory);
  // Set again after the metrics are loaded, so that the default font keeps the mark
  // InitializeFontList gave it.
  font->reference_count = -1;
  // 8. A default font without metrics measures 0, counted as 1.
  d->default_ascent = font->metrics.ascent;
  d->default_descent = font->metrics.descent;
  d->default_width = font->metrics.width_420;
  // The inner limit avoids a division by zero for a font without metrics, the outer one reports at
  // least one row: 3150 dots at a line height of 50 are 63 rows.
  info.text_rows = std::max(a.page_height / std::max(font->metrics.line_height, 1), 1);
  info.text_columns = std::max(a.page_width / std::max(font->metrics.width_420, 1), 1);
  // 9.
  if (flags & host::easel_open::query_only) return 0;
  // 10.
  std::memcpy(easel->language, "PCL", 3);
  // A query has returned by now with its colours and default font but without output or raster,
  // which is why yugfesl tests for the output before it sends anything.
  OutputOpenAttributes open{};
  open.mode = 0;
  open.record_format = yugprecfm(easel);
  open.record_length = yugpbuffersize(easel);
  open.file_kind = output_file_kind;
  if (const host::Status s = yugpopn(easel, &open, 6, &d->output); host::failed(s)) return fail(s);
  // 11, 12.
  d->orientation = orientation >= 1 && orientation <= 3 ? orientation : 0;
  const Settings settings = read_advanced(easel, block);
  if (host::failed(settings.status)) return fail(settings.status);
  int32_t depth = settings.depth;
  if (depth <= 0) {
    depth = 0;
    // Halves the colour count until 1 is left: 256 colours give a depth of 8.
    for (int64_t c = info.colour_count; c > 1; c /= 2) ++depth;
    depth = std::max(depth, 1);
  }
  // Has to follow read_advanced, which may have switched colour off; it overrides even a depth
  // that was set explicitly.
  if (!easel->options.colour) depth = 1;
  d->colour_depth = depth;
  // 13.
  d->x_resolution = a.x_resolution;
  d->y_resolution = a.y_resolution;
  d->raster_width = a.page_width;
  d->raster_height = a.page_height;
  d->copies = easel->options.copies;
  d->duplex = easel->options.duplex == 1;
  // 0 without duplex; otherwise 2 for binding 2 and 1 for any other binding.
  d->duplex_binding = d->duplex ? (easel->options.binding == 2 ? 2 : 1) : 0;
  // 14. The paper's PCL code and the printer's physical left margin.
  const std::string papers = "PRINTER SETUP\\PAPER SIZES";
  const std::string paper = papers + "\\" + std::string(counted_text(a.paper_name));
  void* key = nullptr;
  const host::PrinterName& printer = easel->options.printer_name;
  if (const host::Status s = yugporg(context, printer.text, printer.length, &key, nullptr, 0); host::failed(s))
    return fail(s);
  const double units = getunits2mm(context, key, papers.data(), static_cast<int32_t>(papers.size()), "Units", 5);
  // The key serves only to look up the margin units and is closed right away; read_value below
  // goes by the printer's name instead.
  yaaclos(context, key);
  int32_t code = 0;
  if (read_value(easel, paper, "Code", &code, 4)) d->paper_size = code;
  double left = 0;
  // With 25.4 mm to the unit, a margin of 0.25 at 300 dpi is 75 dots. A missing value counts as no
  // physical margin.
  const int32_t physical_left =
      read_value(easel, paper + "\\MARGINS", "Left", &left, 8)
          ? static_cast<int32_t>(std::floor(units / 25.4 * left * dpi))
          : 0;
  // 15.
  char yes[256];
  int32_t yes_length = 0;
  if (read_value(easel, "PRINTER SETUP\\COLLATE", "Yes", yes, sizeof yes, &yes_length)) {
    // When the printer has this value, it overrides the "Copy" setting: 1 without collation, 0
    // with collation and a value that is not empty. yugfesl reads 0 as leaving the repetition to
    // the output's close.
    if (!easel->options.collate) d->printer_copies = 1;
    else if (yes_length > 0) d->printer_copies = 0;
  }
  // 16.
  d->top_offset = static_cast<int32_t>(std::floor(easel->options.top_margin / 25.4 * dpi));
  // The offset is measured from the printer's physical margin: 12.7 mm at 300 dpi is 150 dots,
  // less 75 leaves 75. A margin inside the physical one gives 0, not a negative offset.
  d->left_offset = std::max(static_cast<int32_t>(std::floor(easel->options.left_margin / 25.4 * dpi)) - physical_left, 0);
  // 17, 18.
  if (const host::Status s = make_raster(easel, d, depth); host::failed(s)) return fail(s);
  // 19. A page of several bands records its drawing in the journal.
  if (d->raster->geometry->band_count > 1) {
    std::memset(d->journal_fileref, ' ', sizeof d->journal_fileref);
    if (const host::Status s = yxrasgn(d->journal_fileref, context, "TEMP    ", nullptr, 0, nullptr);
        host::failed(s)) {
      // Blanked again so that free_raster, reached through fail, does not give back a file that
      // was never assigned.
      std::memset(d->journal_fileref, ' ', sizeof d->journal_fileref);
      return fail(s);
    }
    // Needs the raster and its band count, because in write mode open_journal also records the
    // state in which the page begins.
    if (const host::Status s = open_journal(d, journal_mode::write); host::failed(s)) return fail(s);
  }
  // 20.
  if (const host::Status s = pcl_init(easel, d); host::failed(s)) return fail(s);
  // The raster's pen starts as the foreground's: a drawing before any colour is chosen draws
  // in FOREGRND, also on a colour device, whose palette has no index 255.
  d->raster_colour = -1;
  yugsclr(handle, status.text_colour);
  yugfont(handle, 0);
  // A positive window position becomes a negative origin, so x = 100 gives -100; zero and negative
  // positions leave the origin at 0.
  yugorgn(handle, x > 0 ? -x : 0, y > 0 ? -y : 0);
  // Set last, so that none of the set-up calls above can leave the page counted as drawn on.
  d->page_blank = 1;
  return 0;
}

host::Status yugfesl(void* handle) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = block_of(handle);
  if (!block) return 0;
  PclDevice* d = &block->device;
  host::Status status = 0;
  if (OutputControlBlock* out = d->output) {
    // 4. The bands of the last page; the journal goes when the block is freed.
    send_bands(d);
    // 5. A PJL job resets the printer before it hands it back with the universal exit.
    yugppack(out, "\x1B" "E", 2, nullptr);
    if (d->level >= 50) yugppack(out, "\x1B%-12345X", 9, nullptr);
    // The remaining bytes are written only if no earlier write has failed.
    if (!host::failed(out->status)) yugpwrt(out);
    // 6.
    const int32_t copies =
        !easel->options.collate ? 1 : d->page_blank ? 0 : d->printer_copies ? 1 : d->copies;
    // Without collation the job is closed for one copy. With it, a blank last page gives 0, a
    // printer that makes the copies itself gives 1, and otherwise the requested number is passed:
    // 3 copies with printer_copies at 0 close with 3.
    status = yugpcls(out, copies);
    d->output = nullptr;
  }
  // Comes after the close, since the output pointer lives in the block, and runs whatever status
  // the close returned.
  free_block(easel, block);
  return status;
}

}  // namespace pcl
