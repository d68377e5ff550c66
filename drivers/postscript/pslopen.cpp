// The PostScript driver's device open and close.
#include "drivers/postscript/pslopen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpgda.h"
#include "drivers/common/yugpio.h"
#include "drivers/common/yugpreg.h"
#include "drivers/postscript/pslclr.h"
#include "drivers/postscript/pslctl.h"
#include "drivers/postscript/psldoc.h"
#include "drivers/postscript/psldraw.h"
#include "drivers/postscript/pslface.h"
#include "drivers/postscript/pageopen.h"
#include "drivers/postscript/pslfont.h"
#include "drivers/postscript/pslout.h"
#include "drivers/postscript/pslpath.h"
#include "host/services.h"

namespace psl {
namespace {

// Opens a PostScript device on an easel and closes it again. The open first builds the printer
// block with its colours and fonts, then settles the rotation, origin and ADVANCED settings, and
// only then opens the output channel, because the record length and the page setup depend on those
// settings. Open and close share the PrinterBlock hung on easel->driver_block, with the
// DocumentBlock inside it. A query-only open stops before the channel, so the close goes by the
// document's output pointer to tell whether there is a document to end.
constexpr uint32_t zero_filled = 6;  // pool flags
constexpr int32_t temporary_file_kind = 23;
constexpr int32_t longest_encapsulated_record = 255;
// The shortest record the writers fill: a string's escape with its continuation, a number,
// an operator and a font's name each stay whole within one record.
constexpr int32_t shortest_record = 80;
constexpr int32_t record_refused = 40;  // message (664, 40): (record length, shortest)
// Messages of margins and page sizes the device attributes adjusted: top, left, right, bottom.
constexpr int32_t adjustment_messages[4] = {33, 34, 35, 36};

// The ADVANCED values the open uses.
enum Advanced { language_level = 0, colour_space = 1, copy = 2, image_encoding = 13, encapsulated = 14 };

host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

// Releases the colours, fallback and fonts first, since they are reached through the block. A null
// colour list is skipped, which lets a partly built block be freed. Clearing driver_block makes a
// later yugfesl return 0 instead of reaching freed storage.
void free_blocks(host::Easel* easel, PrinterBlock* block) {
  if (block->document.colours) TerminateColorList(block);
  release_fallback(&block->document);
  TerminateFontList(block);
  vmfree_handler(easel->context->pool, block, 0, 4);
  easel->driver_block = nullptr;
}

// 14. The ADVANCED values the open uses; every buffer is released.
host::Status read_advanced(host::Easel* easel, DocumentBlock* d) {
  const PrinterValues values(easel->context, easel->options.printer_name, advanced_names, advanced_count);
  if (host::failed(values.status())) return values.status();
  // Passes in the level already in the block, so yuggpre must set its 2 before it calls this.
  d->language_level = values.integer(language_level, d->language_level);
  if (values.grayscale(colour_space)) easel->options.colour = 0;
  // Only the first byte of the buffer is read, so the count lies between 0 and 255.
  if (values.present(copy)) d->copies = *static_cast<const uint8_t*>(values[copy].buffer);
  // An absent value turns the encoding off, as does a text that starts with exactly "None".
  d->image_encoding = values.present(image_encoding) && values.text(image_encoding).substr(0, 4) != "None";
  d->encapsulated = values.present(encapsulated) && values.text(encapsulated).substr(0, 3) == "Yes";
  return 0;
}

}  // namespace

host::Status yuggpre(void** handle_pointer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags,
                     host::TaskContext*) {
  void* handle = *handle_pointer;
  host::Easel* easel = easel_of(handle);
  host::TaskContext* context = easel->context;
  // 1.
  DeviceAttributes a{};
  const host::Status attributes = yugpgda(handle, &a);
  // Bit 0 logs message 33 (top) and bit 3 message 36 (bottom). This runs before the status is
  // tested, so adjustments are logged even when the open then fails.
  if (!(flags & host::easel_open::query_only))
    for (int bit = 0; bit < 4; ++bit)
      if (a.margin_flags & (1 << bit)) xpmlog(664, adjustment_messages[bit]);
  if (host::failed(attributes)) return attributes;
  // 2.
  const int32_t orientation = easel->options.orientation;
  // Orientations 1 and 3 count as landscape, 0 and 2 as portrait. With flag 2 and orientation 0, a
  // page of 4960 x 7016 becomes 7016 x 4960, and all later steps work with the swapped size.
  const bool turned = ((flags & 2) && orientation != 1 && orientation != 3) ||
                      ((flags & 4) && orientation != 0 && orientation != 2);
  if (turned) std::swap(a.page_width, a.page_height);
  // 3. and 4.
  describe_page_device(easel, a, width, height, flags);
  host::DeviceInfo& info = easel->info;
  host::DeviceStatus& status = easel->status;
  // 5.
  auto* block = static_cast<PrinterBlock*>(vmalcp_handler(context->pool, sizeof(PrinterBlock), zero_filled));
  // Nothing hangs on the easel yet, so this return needs no cleanup.
  if (!block) return host::status::no_memory;
  std::memcpy(block->eye_catcher, printer_block_tag, 8);
  // The block's zero fill matters here: colours and output start null, which free_blocks and
  // yugfesl read as not built.
  DocumentBlock* d = &block->document;
  d->context = context;
  // A failed open frees what it built: the device manager frees the easel without a close.
  auto fail = [&](host::Status s) {
    free_blocks(easel, block);
    return s;
  };
  easel->driver_block = block;
  if (const host::Status s = yugprsalloc(context, &d->colours, nullptr); host::failed(s)) {
    d->colours = nullptr;
    return fail(s);
  }
  // 6.
  if (const host::Status s = open_colours_and_fonts<ColourRecord>(context, easel, block); host::failed(s))
    return fail(s);
  d->printer = block;
  // Resolutions are in dots per millimetre: at 23.622 (600 dots per inch) a point is 25.4 * 23.622
  // / 72, about 8.33 dots. points_per_dot below is the inverse, 0.12.
  d->dots_per_point = 25.4 * a.y_resolution / 72;
  // 7.
  keep_page_margins(easel, a);
  // 8.
  if (const host::Status s = LoadDefaultFont(easel, block); host::failed(s)) return fail(s);
  // 9.
  set_text_grid(handle, a, info);
  // 10.
  if (flags & host::easel_open::query_only) return 0;
  // A query-only open has already returned with its block, colours and fonts in place for the
  // close to free.
  std::memcpy(d->eye_catcher, document_block_tag, 8);
  // 11, 12.
  d->rotation = turned ? 90 : registry_rotation(easel);
  const double L = a.left_margin, R = a.right_margin, T = a.top_margin, B = a.bottom_margin;
  const double X = a.x_resolution, Y = a.y_resolution;
  const int32_t W = a.page_width, H = a.page_height;
  // Each rotation takes a different pair of margins, and adds the page's height or width where the
  // origin moves to the far side. At 90 degrees, a top margin of 5 mm at 20 dots per mm and H =
  // 5000 give origin_x = 5100. The casts drop fractions of a dot.
  switch (d->rotation) {
    case 90:
      d->origin_x = static_cast<int32_t>(T * X) + H;
      d->origin_y = static_cast<int32_t>(L * Y);
      break;
    case 180:
      d->origin_x = static_cast<int32_t>(R * X) + W;
      d->origin_y = static_cast<int32_t>(T * Y) + H;
      break;
    case 270:
      d->origin_x = static_cast<int32_t>(B * X);
      d->origin_y = static_cast<int32_t>(R * Y) + W;
      break;
    default:
      d->origin_x = static_cast<int32_t>(L * X);
      d->origin_y = static_cast<int32_t>(B * Y);
  }
  // 13.
  d->page_height = H;
  d->page_width = W;
  d->points_per_dot = 72 / (25.4 * a.y_resolution);
  d->line_width = status.line_width;
  d->language_level = 2;
  d->page_number = 1;
  d->current_x = d->current_y = 0;
  // 14.
  if (const host::Status s = read_advanced(easel, d); host::failed(s)) return fail(s);
  // 15.
  std::memcpy(easel->language, "PSL", 3);
  OutputOpenAttributes open{};
  open.mode = 0;
  open.record_format = yugprecfm(easel);
  open.record_length = yugpbuffersize(easel);
  if (d->encapsulated) open.record_length = std::min(open.record_length, longest_encapsulated_record);
  // The encapsulated cap of 255 comes first, so this tests the final length. 79 is refused and 80
  // accepted; a length of 0 or less is passed on to yugpopn unchecked.
  if (open.record_length > 0 && open.record_length < shortest_record) {
    xpmlog(664, record_refused, open.record_length, shortest_record);
    return fail(host::status::already_reported);
  }
  open.info_argument = 0;
  open.file_kind = temporary_file_kind;
  if (const host::Status s = yugpopn(easel, &open, 0, &d->output); host::failed(s)) return fail(s);
  // 16, 17.
  initdoc(easel);
  if (d->encapsulated) {
    d->nothing_drawn = 0;
    d->page_empty = 0;
    page_setup(easel);
  } else {
    // The page origin moves against the offset: x = 100 gives -100, while the -1 that means none
    // gives 0.
    yugorgn(handle, x > 0 ? -x : 0, y > 0 ? -y : 0);
  }
  // 18.
  psl_clr(d, status.text_colour);
  yugstyl(handle, 1, 0, 0, 0);
  yugfont(handle, block->default_font->id);
  // Set after the colour, style and font calls, so the document starts as undrawn whatever they
  // did to the flag.
  d->nothing_drawn = 1;
  return 0;
}

host::Status yugfesl(void* handle) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block(easel);
  if (!block) return 0;
  DocumentBlock* d = &block->document;
  host::Status status = 0;
  if (d->output) {
    // The document's end must be written while the channel is open, and it yields the copy count
    // that the channel's close needs.
    const int32_t copies = enddoc(easel);
    status = yugpcls(d->output, copies);
    d->output = nullptr;
  }
  free_blocks(easel, block);
  // The channel's status was saved before the blocks went, so a failed write is still reported
  // after the cleanup.
  return status;
}

}  // namespace psl
