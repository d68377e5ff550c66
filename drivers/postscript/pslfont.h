// The PostScript driver's fonts: a font record per distinct font of an easel (the
// framework's record, drivers/common/yugpfont.h), on a list headed by the printer's default
// font; the font entries that hand records out for font requests and measure texts with
// them; and the matching of a request against the records already made.
#pragma once
#include <cstdint>

#include "drivers/common/yugpfont.h"
#include "drivers/postscript/pslmatch.h"
#include "host/gcb.h"
#include "host/printing.h"

namespace psl {

using ::FontRecord;
using ::WidthEntry;
using ::default_font_tag;
using ::metrics_tag;
using ::data_tag;

struct PrinterBlock;

// What the shared font lists (fntlist.h) ask of a PostScript record: the AFM reader alone
// (its status: a malformed member leaves the record's default metrics, memory running out
// fails the font).
host::Status read_metrics(PrinterBlock* block, FontRecord* font, const FontKey* key);
void font_made(PrinterBlock* block, FontRecord* font);
void release_extras(PrinterBlock* block, FontRecord* font);
// Fills the record's request with the printer's default font and its point size from it.
host::Status GetDefaultFont(FontRecord* font, host::TaskContext* context, const host::PrinterName* printer);

// Makes the default font record at the open: the printer's default font request, the
// typeface "Courier" or the request's family name, and the default metric words.
host::Status InitializeFontList(host::TaskContext* context, PrinterBlock* block,
                                const host::PrinterName* printer);
// The default font's metrics at the open: its key, its AFM member read at the document's
// dots per point, its encoding codes and scale flag; the document's default metrics copied
// from it. A failure of the key, the member's open or its close is returned.
host::Status LoadDefaultFont(host::Easel* easel, PrinterBlock* block);
// Frees every record of the list from head: its texts, tables and the record.
void TerminateFontList(PrinterBlock* block);

// The font device entries.
host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request);
host::Status yugdfrf(void* handle, int32_t font_id);
host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length, host::TextExtents* extents);
host::Status yugqtbp(void* handle, intptr_t font_id, intptr_t text, intptr_t length, intptr_t corners);
host::Status yugdqch(void* handle, int32_t font_id, const char* character, host::CharacterMetrics* metrics);

}  // namespace psl
