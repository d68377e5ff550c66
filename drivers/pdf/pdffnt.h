// The PDF driver's fonts: records on the font lists the PostScript driver shares
// (drivers/postscript/fntlist.h), read by the AFM reader's PDF reading, each with the data
// of the PDF font object it is written as; the font entries; the font objects of the close.
#pragma once
#include <cstdint>

#include "drivers/pdf/pdfctl.h"

namespace pdf {

// What the shared font lists ask of a PDF record: the PDF reading and the printer's "Font"
// name, the font object data of a new record, the release of the character list. The
// reading answers the AFM reader's status.
host::Status read_metrics(DriverBlock* block, FontRecord* font, const FontKey* key);
void font_made(DriverBlock* block, FontRecord* font);
void release_extras(DriverBlock* block, FontRecord* font);

// The record's typeface from the "Font" value of the key's CODE\<font code> key; the
// result is the key's close, 0 when the key cannot be opened.
host::Status SetFontName(FontRecord* font, const FontKey* key);
// Gives a record (null: the head, at the open) its font object data: that of an equal
// record (same typeface and encoding), or new object numbers taken from *counter and the
// next resource name.
void GetFontObjectData(FontRecord* head, FontRecord* font, int32_t* counter);

host::Status GetDefaultFont(::FontRecord* font, host::TaskContext* context, const host::PrinterName* printer);
host::Status InitializeFontList(host::TaskContext* context, DriverBlock* block, const host::PrinterName* printer);
host::Status LoadDefaultFont(host::Easel* easel, DriverBlock* block);
void TerminateFontList(DriverBlock* block);

// The fixed metrics of a double-byte font, in 1/1000 of the font's size: every byte of its
// converted text is this wide, and every text this high above and below its baseline.
inline constexpr int32_t double_byte_width = 500;
inline constexpr int32_t double_byte_ascent = 853;
inline constexpr int32_t double_byte_descent = 147;
// The host's code for the information its double-byte conversion takes.
inline constexpr int32_t double_byte_information = 9;

// Whether the session is double-byte; whether a record then prints in the double-byte set.
bool double_byte_session();
bool prints_double_byte(const ::FontRecord* font);
// The text converted into the double-byte set by the host (copy holds 2 x length bytes); the
// converted length.
int32_t to_double_byte(const char* text, int32_t length, char* copy);

// A text measured as the record's own font draws it: the double-byte metrics of a
// double-byte font, the width table's of any other.
host::Status measure_own(const host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                         int32_t extent[3]);

host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request);
host::Status yugdfrf(void* handle, int32_t font_id);
host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length, host::TextExtents* extents);
host::Status yugqtbp(void* handle, intptr_t font_id, intptr_t text, intptr_t length, intptr_t corners);
host::Status yugdqch(void* handle, int32_t font_id, const char* character, host::CharacterMetrics* metrics);

// The font object and the font descriptor object, appended to the content buffer; the
// bytes appended.
int32_t SendFontObjectData(DocumentBlock* d, const FontRecord* font);
int32_t SendFontDescriptor(DocumentBlock* d, const FontRecord* font);

}  // namespace pdf
