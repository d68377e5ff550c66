// The PostScript driver's font records and text metrics, over the font lists the PDF driver
// shares (fntlist.h): the PostScript record is the framework's record itself, read by the
// AFM reader with nothing added. A text beyond the code page is measured as its runs are drawn
// (pslface.h).
#include "drivers/postscript/fntlist.h"
#include "drivers/postscript/pslctl.h"
#include "drivers/postscript/pslface.h"
#include "drivers/postscript/pslfont.h"
#include "drivers/postscript/readps.h"

namespace psl {

namespace {

// Goes from the device handle to its easel and on to the printer block. The result can be null, as
// the entries below test for, and yugdqch hands it on unchecked to the shared entry.
const PrinterBlock* block_of(void* handle) { return printer_block(font_lists::easel_of(handle)); }

}  // namespace

// The three hooks the shared font lists call. The metrics come from the AFM reader alone, so block
// and key are not used, and the two hooks after it are empty because this driver adds nothing to
// the record that would need making or freeing.
host::Status read_metrics(PrinterBlock*, FontRecord* font, const FontKey*) { return readps(font); }
void font_made(PrinterBlock*, FontRecord*) {}
void release_extras(PrinterBlock*, FontRecord*) {}

host::Status GetDefaultFont(FontRecord* font, host::TaskContext* context, const host::PrinterName* printer) {
  return font_lists::GetDefaultFont(font, context, printer);
}

host::Status InitializeFontList(host::TaskContext* context, PrinterBlock* block, const host::PrinterName* printer) {
  return font_lists::initialize<PrinterBlock, FontRecord>(context, block, printer);
}

host::Status LoadDefaultFont(host::Easel* easel, PrinterBlock* block) {
  return font_lists::load_default<PrinterBlock, FontRecord>(easel, block);
}

void TerminateFontList(PrinterBlock* block) { font_lists::terminate<PrinterBlock, FontRecord>(block); }

host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request) {
  return font_lists::get_typeface_entry<PrinterBlock, FontRecord>(
      handle, printer_block(font_lists::easel_of(handle)), font_id, request);
}

// Giving up a font frees nothing: the record stays on the list, where a later request can match
// it, until TerminateFontList.
host::Status yugdfrf(void*, int32_t) { return 0; }

host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length, host::TextExtents* extents) {
  host::Easel* easel = font_lists::easel_of(handle);
  PrinterBlock* block = printer_block(easel);
  // An unknown font id or a missing block skips the mixed measuring and is left to the shared
  // entry to answer.
  if (const FontRecord* font = block ? font_lists::record_of(block, font_id) : nullptr) {
    int32_t extent[3];
    host::Status s = 0;
    if (mixed_extent(easel, block, font, text, length, extent, &s)) {
      // The extents are filled on success alone; a failed measuring returns its status and leaves
      // the caller's values untouched.
      if (!host::failed(s)) *extents = {extent[0], extent[1], extent[2]};
      return s;
    }
  }
  return font_lists::text_size_entry(handle, block, font_id, text, length, extents);
}

host::Status yugqtbp(void* handle, intptr_t font_id, intptr_t text, intptr_t length, intptr_t corners) {
  host::Easel* easel = font_lists::easel_of(handle);
  PrinterBlock* block = printer_block(easel);
  if (block && block->default_font) {
    const FontRecord* font = font_lists::record_of(block, static_cast<int32_t>(font_id));
    // Unlike yugdtxs, an unknown id is measured here in the default font, which is why the block
    // must already have one.
    if (!font) font = block->default_font;
    int32_t extent[3];
    host::Status s = 0;
    if (mixed_extent(easel, block, font, reinterpret_cast<const char*>(text), static_cast<int32_t>(length), extent,
                     &s)) {
      if (host::failed(s)) return s;
      // The corners come from the same three extents plus the baseline angle of the font's
      // request, and are stored as 16-bit words.
      yugptxq(extent, font->request.font.baseline_angle, reinterpret_cast<int16_t*>(corners));
      return 0;
    }
  }
  return font_lists::text_box_entry(handle, block, font_id, text, length, corners);
}

host::Status yugdqch(void* handle, int32_t font_id, const char* character, host::CharacterMetrics* metrics) {
  return font_lists::character_entry(handle, block_of(handle), font_id, character, metrics);
}

}  // namespace psl
