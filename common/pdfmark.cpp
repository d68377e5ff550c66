// pdfmark text. Each piece goes to the device as its own raw text; a piece that carries the
// caller's text (a key, a name, a string, raw text, the subtype) is built to its own size,
// so no text is cut, and a string's delimiters and unprintable bytes are escaped, so no text
// can end the string early or put operators into the page.
#include "common/pdfmark.h"

#include <string>
#include <string_view>

#include "common/genfmt.h"
#include "host/services.h"

using host::Status;
using kel::PdfmarkItem;
using kel::PdfmarkRequest;
using kel::PrintContext;
namespace value = kel::pdfmark_value;

namespace {

constexpr int32_t format_room = 1024;  // numbers, rectangles, colours and the closing words
constexpr double points_per_inch = 72;
constexpr double component_full = 65535;

std::string_view text_of(const char* text, int32_t length) {
  if (!text) return {};
  if (length < 0) return text;
  return {text, static_cast<size_t>(length)};
}

}  // namespace

// A text value as a PostScript string.
std::string kel::postscript_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '(';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '(' || c == ')') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    } else {
      out += c;
    }
  }
  out += ')';
  return out;
}

std::string kel::pdf_text_string(std::string_view text) {
  constexpr int32_t utf16_encoding = 24;  // two-byte Unicode, most significant byte first
  constexpr int32_t latin1_encoding = 29;
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  const host::EncodingInfo* encoding = v_global_gcb_anchor ? v_global_gcb_anchor->encoding : nullptr;
  int32_t from = encoding ? encoding->current_id : 0;
  if (from == 0) from = latin1_encoding;
  std::string out(2 + 2 * text.size() + 2, '\0');
  out[0] = '\xFE';
  out[1] = '\xFF';
  const auto n = static_cast<int32_t>(text.size());
  int32_t length = static_cast<int32_t>(out.size()) - 2;
  Status s = wztxcod(from, utf16_encoding, text.data(), n, out.data() + 2, &length);
  if (s == host::status::transcode_room && length > static_cast<int32_t>(out.size()) - 2) {
    out.resize(static_cast<size_t>(length) + 2);
    s = wztxcod(from, utf16_encoding, text.data(), n, out.data() + 2, &length);
  }
  if (host::failed(s) || length < 0) return std::string(text);
  out.resize(static_cast<size_t>(length) + 2);
  return out;
}

namespace {

std::string with_slash(std::string_view name) {
  std::string out = "/";
  out += name;
  return out;
}

// A name value: as it stands after "/" while every byte is a regular name character, else
// as a string made a name when the pdfmark is read, so that a blank, a delimiter or a byte
// outside printable ASCII in user text cannot end the name or break the pdfmark.
std::string name_value(std::string_view name) {
  constexpr std::string_view delimiters = "()<>[]{}/%";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || delimiters.find(c) != std::string_view::npos)
      return kel::postscript_string(name) + " cvn";
  }
  return with_slash(name);
}

// Sends the pieces as raw device text until a device call fails.
class Writer {
 public:
  explicit Writer(PrintContext* context) : context_(context) {}

  void put(std::string_view piece) {
    if (host::failed(status_)) return;
    status_ = put_raw_text(context_, 0, 0, piece.data(), static_cast<int32_t>(piece.size()));
  }
  template <typename... Args>
  void format(const char* format, Args... args) {
    char buffer[format_room];
    const int32_t n = xpsstr(buffer, format_room, format, args...);
    put(std::string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
  }
  Status status() const { return status_; }

  // 4. Device units to points; y grows upward from the page's base. A View group places
  // its rectangle inside the margins.
  void rectangle(const PdfmarkItem& item, bool view) {
    const PrintContext& c = *context_;
    const double x_origin = c.page_x_origin + (view ? c.left_margin : 0);
    const double base = c.page_height + c.vertical_base + (view ? c.bottom_margin : 0);
    const double x1 = (x_origin + item.x) * points_per_inch / c.x_resolution;
    const double x2 = (x_origin + item.x + item.width) * points_per_inch / c.x_resolution;
    const double y2 = (base - item.y) * points_per_inch / c.y_resolution;
    const double y1 = (base - item.y - item.height) * points_per_inch / c.y_resolution;
    if (view) {
      format("%.1f %.1f %.1f %.1f", x1, y1, x2, y2);
    } else {
      format("%c%.1f %.1f %.1f %.1f%c", '[', x1, y1, x2, y2, ']');
    }
  }

  // The colour's own components: a colour need not be defined on the device (a printer
  // without colour defines none) for a mark to carry it. No record is black.
  void colour(const PdfmarkItem& item) {
    const host::DeviceColourRequest* c = item.colour;
    const double red = c ? c->red : 0, green = c ? c->green : 0, blue = c ? c->blue : 0;
    format("%c%3.2f %3.2f %3.2f%c", '[', red / component_full, green / component_full,
           blue / component_full, ']');
  }

 private:
  PrintContext* context_;
  Status status_ = host::status::ok;
};

}  // namespace

int32_t pdf_spcl(PrintContext* context, [[maybe_unused]] void* easel,
                 const PdfmarkRequest* request) {
  // 1.
  if (context->flags & kel::print_flags::pdf) {
    const Status s =
        yugtext(context->drawing_easel, 0, 0, reinterpret_cast<const char*>(request), -1);
    return host::failed(s) ? s : 0;
  }
  if (request->kind < 0 || request->kind >= kel::pdfmark_kind::count) return -1;

  // 2-3.
  Writer w(context);
  w.put("[");
  struct Level {
    const PdfmarkItem* items;
    int32_t count;
    int32_t index;
    bool array;  // items are written without keys
    bool view;   // inside a View group
  };
  Level stack[kel::pdfmark_depth];
  int32_t depth = 0;
  Level level{request->items, request->items ? request->count : 0, 0, false, false};
  int32_t result = 0;
  while (!host::failed(w.status())) {
    if (level.index >= level.count) {
      if (depth == 0) break;
      level = stack[--depth];
      w.put("]");
      continue;
    }
    const PdfmarkItem& item = level.items[level.index++];
    const std::string_view key = text_of(item.key, item.key_length);
    if (item.kind == value::group && depth == kel::pdfmark_depth) {
      xebug("Value stack overflow in pdfmark code.");
      result = -1;
      for (; depth > 0; --depth) w.put("]");
      break;
    }
    if (!level.array) w.put(with_slash(key));
    switch (item.kind) {
      case value::integer:
        w.format("%d", item.integer);
        break;
      case value::number:
        w.format("%g", item.number);
        break;
      case value::text:
        // A file name is bytes; every other text value is a PDF text string.
        w.put(kel::postscript_string(key == "File" ? std::string(text_of(item.text, item.length))
                                                   : kel::pdf_text_string(text_of(item.text, item.length))));
        break;
      case value::name:
        w.put(name_value(text_of(item.text, item.length)));
        break;
      case value::raw:
        w.put(text_of(item.text, item.length));
        break;
      case value::rectangle:
        w.rectangle(item, level.view);
        break;
      case value::colour:
        w.colour(item);
        break;
      case value::group:
        stack[depth++] = level;
        level = {item.items, item.items ? item.count : 0, 0, false, level.view || key == "View"};
        w.put("[");
        break;
      case value::array_start:
        level.array = true;
        w.put("[");
        break;
      case value::array_end:
        level.array = false;
        w.put("]");
        break;
      default:
        break;
    }
  }

  // 5.
  if (request->subtype && request->subtype_length != 0) {
    w.put("/Subtype " + with_slash(text_of(request->subtype, request->subtype_length)));
  }
  w.format("%c%s pdfmark", '/', kel::kind_lbl[request->kind]);
  return host::failed(w.status()) ? w.status() : result;
}
