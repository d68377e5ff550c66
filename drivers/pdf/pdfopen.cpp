// The PDF driver's device open and close: the control blocks, the permanent colours and the
// default font with its object numbers, the ADVANCED settings, the channel, the compressor,
// the header and the first page at the open; the open page's stream, the document and the
// channel's copies at the close.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpgda.h"
#include "drivers/common/yugpreg.h"
#include "drivers/pdf/pdfclr.h"
#include "drivers/pdf/pdfdraw.h"
#include "drivers/pdf/pdffall.h"
#include "drivers/pdf/pdffnt.h"
#include "drivers/pdf/pdfnav.h"
#include "drivers/pdf/pdfwrite.h"
#include "drivers/postscript/pageopen.h"
#include "drivers/postscript/pslout.h"
#include "host/services.h"

namespace pdf {
namespace {

constexpr uint32_t zero_filled = 6;  // pool flags
constexpr uint32_t free_flags = 4;
constexpr int32_t temporary_file_kind = 24;
constexpr int32_t plain_records = 2;      // record format: a byte stream
constexpr int32_t longest_record = 255;
constexpr int32_t content_start = 1024;   // bytes of the content buffer at open
constexpr int32_t xref_start = 15;        // cross-reference entries at open
constexpr int32_t page_start = 2;         // page entries at open
constexpr char header_bytes[8] = {'\r', '%', '\xB0', '\xC0', '\xD0', '\xE0', '\r', '\n'};
// The Flate level of a printer that sets none (or one outside 0-9). zlib's level 3 is its last
// without lazy matching: on a table's pages level 6 took more than twice its time (60,000
// against 131,000 instructions a row) for streams 8.6% smaller (bench/notes/printed.md).
constexpr int32_t default_level = 3;

// The ADVANCED values the open reads, in the order of its one query.
enum Advanced { language_level, colour_space, copy, output_mode, version, compression_method, compression_level };
constexpr std::string_view advanced_names[] = {"Language Level",     "Color Space", "Copy",
                                               "OutputMode",         "Version",     "Compression Method",
                                               "Compression Level"};
constexpr int advanced_count = static_cast<int>(std::size(advanced_names));

void* zalloc(void* opaque, uInt items, uInt size) {
  auto* d = static_cast<DocumentBlock*>(opaque);
  return vmalcp_handler(d->context->pool, size_t{items} * size, zero_filled);
}

void zfree(void* opaque, void* block) {
  auto* d = static_cast<DocumentBlock*>(opaque);
  vmfree_handler(d->context->pool, block, 0, free_flags);
}

void release(host::TaskContext* context, void* block) {
  if (block) vmfree_handler(context->pool, block, 0, free_flags);
}

// Frees the document's tables, the compressor, the colours, the fonts and the block.
void free_blocks(host::Easel* easel, DriverBlock* block) {
  DocumentBlock* d = &block->document;
  host::TaskContext* context = d->context ? d->context : easel->context;
  if (d->compressor) {
    if (d->compression_method == 3) deflateEnd(d->compressor);
    release(context, d->compressor);
  }
  release(context, d->content);
  release(context, d->page_area);
  release(context, d->pages);
  release(context, d->xref);
  release(context, d->images);
  release_navigation(d);
  free_fallback_fonts(d);
  if (d->colours) TerminateColorList(block);
  TerminateFontList(block);
  vmfree_handler(easel->context->pool, block, 0, free_flags);
  easel->driver_block = nullptr;
}

// 14. The seven ADVANCED values; every buffer is released.
host::Status read_advanced(host::Easel* easel, DocumentBlock* d, host::TaskContext* context) {
  const PrinterValues values(context, easel->options.printer_name, advanced_names, advanced_count);
  if (host::failed(values.status())) return values.status();
  d->language_level = values.integer(language_level, 2);
  if (values.grayscale(colour_space)) easel->options.colour = 0;
  if (values.present(copy)) d->copies = *static_cast<const uint8_t*>(values[copy].buffer);
  d->version = values.integer(version, 0);
  // Flate is the one method; a level outside 0-9 is the default, and 0 writes no compression.
  const int32_t level = values.integer(compression_level, default_level);
  d->compression_level = level < 0 || level > 9 ? default_level : level;
  d->compression_method = d->compression_level == 0 ? 0 : 3;
  return 0;
}

// The file header: "%PDF-", the level, ".", the version and the eight header bytes.
void write_header(DocumentBlock* d) {
  OutputControlBlock* out = d->output;
  write(out, "%PDF-");
  yugppki(out, d->language_level);
  write(out, ".");
  yugppki(out, d->version);
  yugppack(out, header_bytes, sizeof header_bytes, psl::text_transcoder(out));
}

}  // namespace

host::Status yuggpre(void** handle_pointer, int32_t, int32_t, int32_t width, int32_t height, int32_t flags,
                     host::TaskContext* caller) {
  void* handle = *handle_pointer;
  host::Easel* easel = easel_of(handle);
  host::TaskContext* context = easel->context;
  host::TaskContext* task = caller ? caller : context;
  // 1.
  DeviceAttributes a{};
  if (host::Status s = yugpgda(handle, &a); host::failed(s)) return s;
  // 2.
  const int32_t orientation = easel->options.orientation;
  const bool turned = ((flags & 2) && orientation != 1 && orientation != 3) ||
                      (!(flags & 2) && (flags & 4) && orientation != 0 && orientation != 2);
  if (turned) std::swap(a.page_width, a.page_height);
  // 3.
  describe_page_device(easel, a, width, height, flags);
  host::DeviceInfo& info = easel->info;
  host::DeviceStatus& status = easel->status;
  // 4.
  auto* block = static_cast<DriverBlock*>(vmalcp_handler(context->pool, sizeof(DriverBlock), zero_filled));
  if (!block) return host::status::no_memory;
  std::memcpy(block->eye_catcher, block_tag, 8);
  DocumentBlock* d = &block->document;
  d->context = context;
  d->driver = block;
  easel->driver_block = block;
  // A failed open frees what it built: the device manager frees the easel without a close.
  auto fail = [&](host::Status s) {
    if (d->output) {
      yugpcls(d->output, 0);
      d->output = nullptr;
    }
    free_blocks(easel, block);
    return s;
  };
  if (const host::Status s = yugprsalloc(task, &d->colours, nullptr); host::failed(s)) {
    d->colours = nullptr;
    return fail(s);
  }
  // 5.
  if (const host::Status s = open_colours_and_fonts<ColourRecord>(context, easel, block); host::failed(s))
    return fail(s);
  d->foreground = status.text_colour;
  d->background = status.background_colour;
  // 6.
  keep_page_margins(easel, a);
  d->dots_per_point = 25.4 * a.y_resolution / 72;
  // 7.
  if (const host::Status s = LoadDefaultFont(easel, block); host::failed(s)) return fail(s);
  d->next_object = 4;
  GetFontObjectData(static_cast<FontRecord*>(block->default_font), nullptr, &d->next_object);
  // 8.
  set_text_grid(handle, a, info);
  // 9.
  if (flags & host::easel_open::query_only) return 0;
  // 10.
  std::memcpy(d->eye_catcher, block_tag, 8);
  // 11, 12.
  d->rotation = turned ? 90 : registry_rotation(easel);
  const double L = a.left_margin, R = a.right_margin, T = a.top_margin, B = a.bottom_margin;
  const double X = a.x_resolution, Y = a.y_resolution;
  const int32_t W = a.page_width, H = a.page_height;
  switch (d->rotation) {
    case 90:
      d->x_offset = static_cast<int32_t>(T * X);
      break;
    case 180:
      d->x_offset = static_cast<int32_t>(R * X);
      break;
    case 270:
      d->x_offset = static_cast<int32_t>(B * X);
      break;
    default:
      d->x_offset = static_cast<int32_t>(L * X);
  }
  // 13.
  d->page_base = static_cast<int32_t>(B * Y) + H;
  d->media_width = static_cast<int32_t>((W + 1) + (R + L) * X);
  d->media_height = static_cast<int32_t>((H + 1) + (B + T) * Y);
  d->points_per_dot = 72 / (25.4 * Y);
  d->dot_length = status.line_width;
  d->current_colour = 999;
  d->page_number = 1;
  d->current_x = d->current_y = 0;
  // 14.
  if (const host::Status s = read_advanced(easel, d, task); host::failed(s)) return fail(s);
  // 15.
  std::memcpy(easel->language, "PDF", 3);
  OutputOpenAttributes open{};
  open.record_format = plain_records;
  const int32_t size = yugpbuffersize(easel);
  open.record_length = size >= 1 && size <= longest_record ? size : longest_record;
  open.file_kind = temporary_file_kind;
  if (const host::Status s = yugpopn(easel, &open, 0, &d->output); host::failed(s)) {
    d->output = nullptr;
    return fail(s);
  }
  // 16.
  d->xref_capacity = xref_start;
  d->xref = static_cast<XrefEntry*>(vmalcp_handler(context->pool, xref_start * sizeof(XrefEntry), zero_filled));
  d->page_capacity = page_start;
  d->pages = static_cast<PageEntry*>(vmalcp_handler(context->pool, page_start * sizeof(PageEntry), zero_filled));
  if (!d->xref || !d->pages) return fail(host::status::no_memory);
  // 17. Without a compressor the document is written uncompressed.
  if (d->compression_method == 3) {
    d->compressor = static_cast<z_stream*>(vmalcp_handler(context->pool, sizeof(z_stream), zero_filled));
    if (!d->compressor) return fail(host::status::no_memory);
    d->compressor->zalloc = zalloc;
    d->compressor->zfree = zfree;
    d->compressor->opaque = d;
    // A compressor that cannot start leaves the document uncompressed; one that has no
    // memory fails the open as every other allocation does.
    // Raw Flate data, with the zlib stream's head and sum made around it (compress_into).
    const int started = deflateInit2(d->compressor, d->compression_level, Z_DEFLATED, -MAX_WBITS, 8,
                                     Z_DEFAULT_STRATEGY);
    if (started != Z_OK) d->compression_method = 0;
    if (started == Z_MEM_ERROR) return fail(host::status::no_memory);
  }
  // 18.
  d->content = static_cast<char*>(vmalcp_handler(context->pool, content_start, zero_filled));
  if (!d->content) return fail(host::status::no_memory);
  d->content_capacity = content_start;
  d->content_length = 0;
  d->xref_count = 1;
  d->page_count = 1;
  d->outline_base = 2;
  // 19.
  new_page(d);
  page_prefix(d, d->foreground);
  if (d->failure) return fail(d->failure);
  // 20.
  write_header(d);
  // 21.
  OutputControlBlock* out = d->output;
  d->output_count = out->fill - out->buffer_start.length - 1;
  end_record(out);
  // 22.
  d->xref[0] = {0, d->output_count, 0, 65535, 'f'};
  d->font_set = 0;
  d->nothing_drawn = 1;
  return 0;
}

host::Status yugfesl(void* handle) {
  host::Easel* easel = easel_of(handle);
  DriverBlock* block = driver_block(easel);
  // 1.
  if (!block) return 0;
  DocumentBlock* d = &block->document;
  host::Status result = 0;
  // 2.
  if (d->output) {
    auto keep = [&result](host::Status s) {
      if (host::failed(s) && !host::failed(result)) result = s;
    };
    // a.
    if (!d->page_empty) {
      end_pending_path(d);
      if (d->clip_open) {
        put_literal(d, "Q ");
        d->clip_open = 0;
      }
      put_literal(d, "Q");
      keep(close_graph_object(d));
    } else if (d->page_pending) {
      // b. The page the last page end announced was never begun.
      --d->page_number;
      --d->page_count;
    }
    // c.
    keep(close_document(easel));
    // d. A document that could not be written whole reaches no output.
    const int32_t copies =
        d->nothing_drawn || host::failed(result) ? 0 : d->copies ? 1 : easel->options.copies;
    keep(yugpcls(d->output, copies));
    d->output = nullptr;
  }
  // 3, 4, 5 and e, f.
  free_blocks(easel, block);
  return result;
}

}  // namespace pdf
