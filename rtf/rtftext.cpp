// The RTF text writers: esc_rtf, fart, url_rtf, is_rtf and append.
// Choices of this build: the writers answer a writing failure (an output buffer that could
// not be flushed into its member) instead of hiding it, so the document reports it; a
// field's bookmark is escaped as its file part is; in a field argument a double quote is
// escaped too; a picture copy ends when a read yields nothing before the announced size;
// the character after a multiple line break is kept.
#include "rtf/rtftext.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/fontrec.h"
#include "common/genstr.h"
#include "common/prtctx.h"
#include "common/utf8.h"
#include "gendoc/gendoc.h"
#include "host/services.h"
#include "rtf/rtfdoc.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

constexpr char escape = gen::escape;
constexpr int32_t max_count_digits = 5;
constexpr int32_t picture_portion = 128;
constexpr int32_t slot_weight = 54;
constexpr int32_t slot_style = 55;
constexpr int32_t slot_foreground = 45;
constexpr int32_t slot_font = 67;

// Stream selectors and attributes of the memory streams that hold a picture.
constexpr int32_t stream_read = 136;
constexpr int32_t stream_seek = 941;
constexpr int16_t stream_size = 381;
constexpr int16_t stream_mode = 1582;
constexpr int16_t stream_answered = 939;

Status text(PutBlock* b, std::string_view t, int32_t flags = 0) {
  return append(b, t.data(), static_cast<int32_t>(t.size()), flags);
}

bool is_blank(char c) { return c == ' '; }

PrintContext* context_of(PutBlock* b) {
  auto* g = chain_part<gendoc::DocumentFields>(b->document, "GENDOC", "DOCUMENT");
  return g ? g->print_context : nullptr;
}

int32_t default_mode(PutBlock* b) {
  const DocumentFields* d = rtf_document(b->document);
  return d && d->protection ? d->protection : protect::escape;
}

// What an escape that names no function shows: the output's escape character, or "%" (what
// the host's title texts write it from) when there is none to show. Never the escape byte
// itself, which is no text of an RTF file.
Status escape_as_text(PutBlock* b) {
  const PrintContext* context = context_of(b);
  const int32_t c = context ? context->escape_character : -1;
  if ((c > 0x20 && c < 0x7F) || c >= 0xA0) {
    const char shown = static_cast<char>(c);
    const int32_t n = esc_rtf(b, &shown, 1, protect::escape);
    return n < 0 ? n : host::status::ok;
  }
  return text(b, "%");
}

bool unicode_text(PutBlock* b) {
  const DocumentFields* d = rtf_document(b->document);
  return d && d->unicode_text;
}

// A character beyond ASCII of UTF-8 text as RTF's Unicode control word, "\uN?" (N the code
// as a signed 16-bit number, "?" what a reader without Unicode shows), a character beyond
// the 16-bit range as its two surrogates; a byte that starts no well-formed character (an
// overlong form, a surrogate, a sequence cut short by the text's end) as "\'hh", and the
// next byte is read as a character's first. `used` is the number of bytes taken.
std::string_view unicode_form(const char* t, int32_t length, char (&out)[24], int32_t* used) {
  const auto lead = static_cast<uint8_t>(t[0]);
  const kel::Utf8Char decoded =
      kel::decode_utf8(reinterpret_cast<const uint8_t*>(t), static_cast<size_t>(length));
  const bool formed = decoded.kind == kel::Utf8Char::Kind::character;
  const uint32_t code = decoded.code;
  const int32_t size = decoded.length;
  auto signed16 = [](uint32_t c) {
    return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(c)));
  };
  int n = 0;
  if (!formed) {
    *used = 1;
    n = std::snprintf(out, sizeof out, "\\'%02x", lead);
  } else if (code > 0xFFFF) {
    *used = size;
    const uint32_t v = code - 0x10000;
    n = std::snprintf(out, sizeof out, "\\u%d?\\u%d?", signed16(0xD800 + (v >> 10)),
                      signed16(0xDC00 + (v & 0x3FF)));
  } else {
    *used = size;
    n = std::snprintf(out, sizeof out, "\\u%d?", signed16(code));
  }
  return {out, static_cast<size_t>(n)};
}

// The length of a line break escape at `at` (escape, optional digits, 'n', or '-' with 1 or
// 2 and 'n'), 0 when there is none.
int32_t line_break_at(const char* t, int32_t length, int32_t at) {
  if (at >= length || t[at] != escape) return 0;
  int32_t k = at + 1;
  for (int32_t d = 0; d < max_count_digits && k < length && t[k] >= '0' && t[k] <= '9'; ++d) ++k;
  if (k < length && t[k] == 'n') return k + 1 - at;
  if (k + 2 < length && t[k] == '-' && (t[k + 1] == '1' || t[k + 1] == '2') && t[k + 2] == 'n')
    return k + 3 - at;
  return 0;
}

// Only blanks and line breaks from `at` to the end.
bool only_breaks_follow(const char* t, int32_t length, int32_t at) {
  while (at < length) {
    if (is_blank(t[at])) {
      ++at;
      continue;
    }
    const int32_t n = line_break_at(t, length, at);
    if (!n) return false;
    at += n;
  }
  return true;
}

bool starts(const char* t, int32_t length, int32_t at, std::string_view name) {
  return length - at >= static_cast<int32_t>(name.size()) &&
         std::memcmp(t + at, name.data(), name.size()) == 0;
}

struct Walk {
  PutBlock* b;
  int32_t as_is;
  int32_t mode;
  bool written = false;     // something was written
  bool line_start = true;   // at the start of a line: no plain text since the last break
  bool wrap = false;        // blanks of plain text are non-breaking
};

// Plain text: escaped, or with the wrap function seen, blanks as "\~" between escaped runs.
Status plain(Walk& w, const char* t, int32_t n) {
  if (n <= 0) return host::status::ok;
  w.written = true;
  w.line_start = false;
  if (!w.wrap) {
    const int32_t written = esc_rtf(w.b, t, n, w.mode);
    return written < 0 ? written : host::status::ok;
  }
  int32_t run = 0;
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && !is_blank(t[i])) continue;
    if (i > run) {
      const int32_t written = esc_rtf(w.b, t + run, i - run, w.mode);
      if (written < 0) return written;
    }
    if (i < n) {
      if (Status s = text(w.b, "\\~"); host::failed(s)) return s;
    }
    run = i + 1;
  }
  return host::status::ok;
}

Status line_breaks(Walk& w, int32_t count, bool drop) {
  w.line_start = true;
  if (count < 2 && drop) return host::status::ok;
  w.written = true;
  for (int32_t i = 1; i < count; ++i)
    if (Status s = text(w.b, "{\\line}"); host::failed(s)) return s;
  return text(w.b, "{\\line}", piece::line_end);
}

Status style_change(Walk& w, const char* form) {
  PrintContext* c = context_of(w.b);
  AttributeItem* slots = c ? style_switch_items(&c->handles, form) : nullptr;
  if (!slots) return host::status::ok;
  w.written = true;
  if (Status s = text(w.b, slots[slot_weight].value.integer ? "\\b" : "\\b0"); host::failed(s))
    return s;
  if (Status s = text(w.b, slots[slot_style].value.integer ? "\\i" : "\\i0"); host::failed(s))
    return s;
  const auto* font = static_cast<const FontRecord*>(slots[slot_font].value.address);
  const char* formatted = nullptr;
  int32_t length = 0;
  constexpr std::string_view format = "\\f%d\\fs%d\\cf%d ";
  const Status s = zunsfmt(slots[0].value.address, format.data(),
                           static_cast<int32_t>(format.size()), &formatted, &length,
                           font ? font->font_table_index : 0, font ? font->size_tenths / 5 : 0,
                           static_cast<int32_t>(slots[slot_foreground].value.integer));
  if (host::failed(s)) return s;
  return append(w.b, formatted, length, 0);
}

// The picture of a memory stream of hexadecimal text, in lines of at most 128 digits.
Status picture(Walk& w, const char* form) {
  PrintContext* c = context_of(w.b);
  uint32_t handle = 0;
  std::memcpy(&handle, form + 3, sizeof handle);
  auto* stream = static_cast<Object*>(c ? address_of(&c->handles, handle) : nullptr);
  if (!stream) return host::status::ok;
  w.written = true;
  if (Status s = text(w.b, "{\\*\\shppict{\\pict\\jpegblip", piece::line_end); host::failed(s))
    return s;
  ItemList open{char_item(stream_mode, 'I')};
  send_attributes(stream, sel::open, open);
  ItemList size{result_item(stream_size, host::type::real)};
  get_attributes(stream, size);
  ItemList start{int_item(attr::positional, 0)};
  send_attributes(stream, stream_seek, start);
  const double total = item_double(size[0]);
  char portion[picture_portion];
  for (double done = 0; done < total;) {
    const int32_t wanted =
        total - done < picture_portion ? static_cast<int32_t>(total - done) : picture_portion;
    ItemList read{address_item(attr::buffer, portion), value_item(attr::byte_count, wanted),
                  result_item(stream_answered, host::type::int32)};
    const int32_t got = host::failed(send_attributes(stream, stream_read, read))
                            ? 0
                            : item_int(read[2]);
    if (got <= 0) {
      xpslog("The picture text ends after %d of its %d bytes.", static_cast<int32_t>(done),
             static_cast<int32_t>(total));
      break;
    }
    if (Status s = append(w.b, portion, got, piece::line_end); host::failed(s)) return s;
    done += got;
  }
  ItemList none;
  send_attributes(stream, sel::close, none);
  return text(w.b, "}}", piece::line_end);
}

}  // namespace

Status append(PutBlock* block, const char* t, int32_t length, int32_t flags) {
  block->piece_count = 0;
  block->reserved = 0;
  block->pieces[0] = text_piece(t, length, flags);
  block->piece_count = 1;
  block->flush_argument = body_target;
  const Status status = putit2(block);
  block->piece_count = 0;
  return status == -1 ? host::status::no_memory : status;
}

char is_rtf(const char* t, int32_t length) {
  int32_t first = 0;
  int32_t last = length - 1;
  while (first < length && is_blank(t[first])) ++first;
  while (last >= first && is_blank(t[last])) --last;
  if (first > last) return 0;
  if (t[first] == '\\') return '\\';
  if (t[first] == '{' && t[last] == '}') return '{';
  return 0;
}

int32_t esc_rtf(PutBlock* block, const char* t, int32_t length, int32_t mode, Reserved reserved) {
  if (mode == protect::document_default) mode = default_mode(block);
  if (length <= 0) return 0;
  if ((mode == protect::groups_as_is && is_rtf(t, length) == '{') || mode == protect::as_is) {
    const Status s = append(block, t, length, 0);
    return host::failed(s) ? s : length;
  }
  // Backslash, opening and closing brace, double quote, by the form of reserved characters.
  constexpr std::string_view forms[3][4] = {{"\\\\", "\\{", "\\}", "\""},
                                            {"\\\\\\\\", "\\{", "\\}", "\\\\\""},
                                            {"\\'5c", "\\'7b", "\\'7d", "\""}};
  const std::string_view* form = forms[static_cast<int>(reserved)];
  int32_t written = 0;
  int unicode = -1;  // whether text beyond ASCII is UTF-8: asked at its first byte
  char unicode_buffer[24];
  // Bytes that stand for themselves are written a run at a time.
  int32_t run = 0;
  const auto end_run = [&](int32_t at) -> Status {
    if (at > run)
      if (Status s = text(block, std::string_view(t + run, static_cast<size_t>(at - run))); host::failed(s))
        return s;
    return host::status::ok;
  };
  for (int32_t i = 0; i < length; ++i) {
    std::string_view out;
    switch (t[i]) {
      case '\\': out = form[0]; break;
      case '{': out = form[1]; break;
      case '}': out = form[2]; break;
      case '"': out = form[3]; break;
      case 1: out = "\\'a9"; break;
      case 2: out = "\\'ae"; break;
      case 4: out = "\\'99"; break;
      default: break;
    }
    if (static_cast<uint8_t>(t[i]) >= 0x80 && unicode < 0) unicode = unicode_text(block) ? 1 : 0;
    const bool converted = static_cast<uint8_t>(t[i]) >= 0x80 && unicode == 1;
    if (out.empty() && !converted) {
      ++written;
      continue;
    }
    if (Status s = end_run(i); host::failed(s)) return s;
    if (converted) {
      int32_t used = 0;
      out = unicode_form(t + i, length - i, unicode_buffer, &used);
      i += used - 1;
    }
    if (Status s = text(block, out); host::failed(s)) return s;
    written += static_cast<int32_t>(out.size());
    run = i + 1;
  }
  if (Status s = end_run(length); host::failed(s)) return s;
  return written;
}

Status fart(PutBlock* block, const char* t, int32_t length, int32_t as_is, int32_t mode) {
  Walk w{block, as_is, mode};
  int32_t i = 0;
  while (i < length) {
    // 1. Plain text up to the next escape.
    int32_t j = i;
    while (j < length && t[j] != escape) ++j;
    int32_t from = i, to = j;
    if (!as_is) {
      if (w.line_start)
        while (from < to && is_blank(t[from])) ++from;
      if (j + 1 < length && t[j + 1] == 'n')
        while (to > from && is_blank(t[to - 1])) --to;
    }
    if (Status s = plain(w, t + from, to - from); host::failed(s)) return s;
    if (j >= length) break;

    // 2. The function after the escape: its count, then its letter.
    int32_t k = j + 1;
    int32_t digits = 0;
    while (digits < max_count_digits && k + digits < length && t[k + digits] >= '0' &&
           t[k + digits] <= '9')
      ++digits;
    int32_t count = 0;
    if (digits > 0) {
      int32_t used = 0;
      if (Status s = wzrlchr(t + k, digits, &count, &used); host::failed(s)) return s;
      k += digits;
    }
    if (k >= length) {
      // An escape that names no function: written, with what follows it as text.
      if (Status s = escape_as_text(block); host::failed(s)) return s;
      w.written = true;
      i = j + 1;
      continue;
    }
    const char letter = t[k];
    Status s = host::status::ok;
    int32_t next = k + 1;
    switch (letter) {
      case escape:
      case '%':
        s = text(block, "%");
        w.written = true;
        break;
      case ' ':
        s = text(block, " ");
        w.written = true;
        break;
      case 'w':
        w.wrap = true;
        s = text(block, " ");
        w.written = true;
        break;
      case '-':
        if (next + 1 < length && (t[next] == '1' || t[next] == '2') && t[next + 1] == 'n') {
          next += 2;
          s = line_breaks(w, count, !as_is && (!w.written || only_breaks_follow(t, length, next)));
        }
        break;
      case 'n':
        s = line_breaks(w, count, !as_is && (!w.written || only_breaks_follow(t, length, next)));
        break;
      case '_': {
        int32_t end = next;
        while (end + 1 < length && t[end] == escape && t[end + 1] == '_') end += 2;
        if (end >= length || line_break_at(t, length, end)) {
          next = end;  // trailing protected blanks go
        } else if (as_is || !w.line_start) {
          s = text(block, "\\~");
          w.written = true;
        }
        break;
      }
      case 'R': {
        const int32_t n = count < length - next ? count : length - next;
        if (n > 0) {
          s = append(block, t + next, n, 0);
          w.written = true;
          w.line_start = false;
        }
        next += n;
        break;
      }
      case 'S':
        if (k + 1 < length && t[k + 1] == ':' && length - j >= gen::style_switch_size) {
          s = style_change(w, t + j);
          next = j + gen::style_switch_size;
        } else if (starts(t, length, k, "SUPERSUBOFF")) {
          s = text(block, "\\nosupersub ");
          next = k + 11;
        } else if (starts(t, length, k, "SUPER")) {
          s = text(block, "\\super ");
          next = k + 5;
        } else if (starts(t, length, k, "SUB")) {
          s = text(block, "\\sub ");
          next = k + 3;
        } else if (starts(t, length, k, "SYM_SIGMA")) {
          s = text(block, "{\\field{\\fldinst SYMBOL 115 \\\\f \"Symbol\" }} ");
          next = k + 9;
        } else if (starts(t, length, k, "SYM_DAGGER")) {
          s = text(block, "\\'86 ");
          next = k + 10;
        } else {
          s = escape_as_text(block);
          next = k;
        }
        w.written = true;
        break;
      case 'I':
        if (k + 1 < length && t[k + 1] == ':' && length - j >= gen::style_switch_size) {
          s = picture(w, t + j);
          next = j + gen::style_switch_size;
        }
        break;
      case 'a':
      case 'h':
      case 'm':
        break;
      default:
        s = escape_as_text(block);
        w.written = true;
        next = k;
        break;
    }
    if (host::failed(s)) return s;
    i = next;
  }
  return host::status::ok;
}

Status url_rtf(PutBlock* block, const char* t, int32_t length, const char* link,
               int32_t link_length, int32_t no_base, int32_t as_is, int32_t mode) {
  // 1.
  int32_t last = link_length - 1;
  while (last >= 0 && link[last] != '#' && link[last] != '\\' && link[last] != '/') --last;
  int32_t file_length = link_length;
  const char* bookmark = nullptr;
  int32_t bookmark_length = 0;
  if (last >= 0 && link[last] == '#') {
    file_length = last;
    int32_t from = last + 1, to = link_length;
    while (from < to && is_blank(link[from])) ++from;
    while (to > from && is_blank(link[to - 1])) --to;
    bookmark = link + from;
    bookmark_length = to - from;
  }
  // 2.
  if (Status s = text(block, "{\\field{\\*\\fldinst { HYPERLINK \""); host::failed(s)) return s;
  // 3.
  const DocumentFields* d = rtf_document(block->document);
  if (!no_base && d && d->link_prefix.length > 0) {
    const int32_t n = esc_rtf(block, d->link_prefix.text, d->link_prefix.length, protect::escape, Reserved::field_argument);
    if (n < 0) return n;
  }
  // 4.
  if (const int32_t n = esc_rtf(block, link, file_length, protect::escape, Reserved::field_argument); n < 0) return n;
  if (Status s = text(block, "\""); host::failed(s)) return s;
  // 5.
  if (bookmark) {
    if (Status s = text(block, " \\\\l \""); host::failed(s)) return s;
    if (const int32_t n = esc_rtf(block, bookmark, bookmark_length, protect::escape, Reserved::field_argument); n < 0)
      return n;
    if (Status s = text(block, "\""); host::failed(s)) return s;
  }
  // 6.
  if (Status s = text(block, "}}{\\fldrslt {"); host::failed(s)) return s;
  if (Status s = fart(block, t, length, as_is, mode); host::failed(s)) return s;
  return text(block, "}}}");
}

}  // namespace kel::rtf
