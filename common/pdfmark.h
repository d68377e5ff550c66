// pdfmark requests: the record through which the printer destination describes links,
// bookmarks, destinations, document information and view settings, and pdf_spcl, which hands
// it to the PDF driver or writes it as PostScript pdfmark text for a PostScript-to-PDF
// converter. Both go out as device text on the drawing easel.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/prtctx.h"

namespace kel {

// Request kinds: indexes into kind_lbl.
namespace pdfmark_kind {
constexpr int32_t annotation = 0;
constexpr int32_t outline = 1;
constexpr int32_t article = 2;
constexpr int32_t destination = 3;
constexpr int32_t postscript = 4;
constexpr int32_t pages = 5;
constexpr int32_t document_information = 6;
constexpr int32_t document_view = 7;
constexpr int32_t object = 8;
constexpr int32_t begin_picture = 9;
constexpr int32_t end_picture = 10;
constexpr int32_t set_picture = 11;
constexpr int32_t count = 12;
}  // namespace pdfmark_kind

inline constexpr const char* kind_lbl[pdfmark_kind::count] = {
    "ANN", "OUT", "ARTICLE", "DEST", "PS", "PAGES", "DOCINFO", "DOCVIEW", "OBJ", "BP", "EP", "SP"};

// Value kinds of an item.
namespace pdfmark_value {
constexpr int32_t integer = 0;
constexpr int32_t number = 1;
constexpr int32_t text = 2;         // written as a PostScript string
constexpr int32_t name = 3;         // written after '/'
constexpr int32_t raw = 4;          // written as it stands
constexpr int32_t rectangle = 5;    // device units, y downward; written in points
constexpr int32_t colour = 6;       // a colour record: its own red, green and blue
constexpr int32_t group = 7;        // nested items
constexpr int32_t array_start = 8;  // the items up to array_end are written without keys
constexpr int32_t array_end = 9;
}  // namespace pdfmark_value

// One item. Texts are (pointer, length); a negative length ends the text at its first NUL.
struct PdfmarkItem {
  const char* key;
  int32_t key_length;
  int32_t kind;  // pdfmark_value
  union {        // value word 1 (a number takes words 1 and 2)
    int32_t integer;
    int32_t x;
    const host::DeviceColourRequest* colour;  // its handle, and the colour's 16-bit components
    double number;
    const char* text;
    const PdfmarkItem* items;
  };
  union {  // value word 2
    int32_t length;
    int32_t count;
    int32_t y;
  };
  int32_t width;  // rectangles
  int32_t height;
};

struct PdfmarkRequest {
  int32_t kind;  // pdfmark_kind
  const char* subtype;
  int32_t subtype_length;  // 0: none
  const PdfmarkItem* items;
  int32_t count;
};

// Groups nest at most this deep.
constexpr int32_t pdfmark_depth = 10;

// A text as a PostScript string: "(", the text with "\\", "(" and ")" escaped and bytes
// outside printable ASCII as octal escapes, ")".
std::string postscript_string(std::string_view text);

// The bytes of a PDF text string for a text of the session's encoding: an ASCII text as it
// stands, any other as UTF-16BE after its byte-order mark (accents composed first), which
// every reader takes for Unicode. A text the host cannot convert stays as it is.
std::string pdf_text_string(std::string_view text);

}  // namespace kel

// Sends the request: to the PDF driver as the record itself (print flag 0x800), otherwise as
// pdfmark text, one piece of raw device text at a time. The easel argument is not read: the
// drawing easel is. Answers 0; -1 when groups nest too deep (after a diagnostic; the text is
// closed without the deeper items) or the kind has no label; or the failure of a device call.
int32_t pdf_spcl(kel::PrintContext* context, void* easel, const kel::PdfmarkRequest* request);
