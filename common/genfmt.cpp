// Text measuring and line breaking. Every reader of a gen string's internal forms goes
// through read_escape, so the piece reader, the break scorer and the escape finder agree on
// where an escape ends; get_piece alone applies an escape's effect on the print context.
#include "common/genfmt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/attrs.h"
#include "common/genutil.h"
#include "common/handles.h"
#include "common/styleslots.h"
#include "common/utf8.h"
#include "host/services.h"

using host::AttributeItem;
using host::Status;
using kel::FontRecord;
using kel::GenString;
using kel::ImagePlacement;
using kel::LineMetrics;
using kel::PrintContext;
namespace pf = kel::piece_flag;
namespace bf = kel::break_flag;
namespace score = kel::break_score;

namespace {

constexpr char escape = kel::gen::escape;

// A sign piece draws in the symbol variant for that piece only: the variant it replaces is
// kept in the flags word (above the caller's bits) and comes back on the next call.
constexpr int32_t sign_piece = 0x800;
constexpr int32_t saved_shift = 12;
constexpr int32_t saved_variants = pf::variants << saved_shift;
constexpr int32_t one_shot =
    pf::apply_style | pf::margin_mark | pf::escape_h | pf::style_switch | pf::raw | pf::line_break;

// The copyright, trademark and registered signs of the context's sign bytes, drawn in the
// symbol variant; the text bytes 1, 4 and 2 stand for them.
constexpr uint8_t symbol_signs[3] = {0xD3, 0xE4, 0xE2};
constexpr int32_t latin_1 = 29;  // the encoding the printer drivers write
constexpr int32_t utf_8 = 20;

// The session's encoding; a session that names none (id 0) is taken as Latin-1, as the
// modules' own texts are.
int32_t session_encoding() {
  const int32_t id = v_global_gcb_anchor->encoding->current_id;
  return id == 0 ? latin_1 : id;
}

// The variant word a P escape's number selects: 0 plain, 1 symbol, 2 and 3 the others.
constexpr int32_t variant_of_number[4] = {0, pf::symbol, pf::variant_20, pf::variant_40};
// The third word after the family in a font description: what the 0x40 and 0x20 variants ask.
constexpr int32_t variant_40_word = 1;
constexpr int32_t variant_20_word = 43;
constexpr int32_t symbol_family = 4;

// The per-item word of a resolved colour slot whose colour has no device record.
constexpr uint32_t no_colour_value = 0x8038;
// Breaks scoring above this (blanks, wrap points, line breaks) end the unbreakable segments
// whose widest next_line reports.
constexpr int32_t segment_break = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
// After these a punctuation break needs a blank: a quote, a sign or a currency sign belongs
// to what follows.
bool binds_forward(char c) { return c == '\'' || c == '"' || c == '$' || c == '+' || c == '-'; }
bool is_sign_byte(char c) { return c == 1 || c == 2 || c == 4; }
bool ends_text_run(char c) { return c == escape || is_sign_byte(c); }
int32_t round_scaled(int32_t value, double scale) {
  return static_cast<int32_t>(value * scale + 0.5);
}
// The measuring device gives a text's extent in whole device pixels, cut down. For RTF the
// measured width becomes a cell's room in the reader's layout, which breaks a line that does
// not fit by a fraction of a point: each measured run gets the pixel the cut may have lost.
int32_t reader_allowance(const PrintContext* context) {
  if (!(context->flags & kel::print_flags::rtf_measuring)) return 0;
  return static_cast<int32_t>(std::ceil(context->x_scale));
}

// One escape read back: byte 3, an optional signed integer, optionally '.' and digits, then
// the letter (with the handle or raw text that follows some letters).
struct Escape {
  char letter = 0;  // 0: malformed
  bool number = false;
  int32_t value = 0;
  int32_t fraction = 0;
  int32_t fraction_digits = 0;
  const char* start = nullptr;
  const char* data = nullptr;  // raw text, or the four handle bytes
  int32_t data_length = 0;
  const char* after = nullptr;
};

int32_t read_digits(const char*& p, const char* end, int32_t* count) {
  int64_t value = 0;
  *count = 0;
  for (; p < end && is_digit(*p); ++p, ++*count) {
    if (value < 100000000) value = value * 10 + (*p - '0');
  }
  return static_cast<int32_t>(value);
}

Escape read_escape(const PrintContext* context, const char* at, const char* end) {
  Escape e;
  e.start = at;
  e.after = at + 1;  // malformed: reading goes on after the byte 3
  const Escape malformed = e;
  const char* p = at + 1;
  const bool signed_number = p < end && (*p == '-' || *p == '+');
  const bool negative = signed_number && *p == '-';
  if (signed_number) ++p;
  int32_t digits = 0;
  const int32_t magnitude = read_digits(p, end, &digits);
  e.number = digits > 0;
  if (signed_number && !e.number) return malformed;
  e.value = negative ? -magnitude : magnitude;
  if (e.number && p < end && *p == '.') {
    ++p;
    e.fraction = read_digits(p, end, &e.fraction_digits);
    e.fraction_digits = std::max(e.fraction_digits, 1);  // "2." counts one digit
  }
  if (p >= end) return malformed;
  const char letter = *p;
  e.after = p + 1;
  switch (letter) {
    case 'w':
    case 'm':
    case 'a':
    case 'h':
    case 'n':
    case 'z':
    case 'x':
    case 'y':
    case 'P':
    case '%':
    case escape:
      break;
    case '_':
      if (e.number) return malformed;
      break;
    case 'S':
    case 'I':
      if (e.number || end - p < 6 || p[1] != ':') return malformed;
      e.data = p + 2;
      e.data_length = 4;
      e.after = p + 6;
      break;
    case 'R':
      if (!e.number || negative || e.fraction_digits || end - (p + 1) < e.value) return malformed;
      e.data = p + 1;
      e.data_length = e.value;
      e.after = p + 1 + e.value;
      break;
    default:
      if (!context || context->escape_character < 0 ||
          letter != static_cast<char>(context->escape_character))
        return malformed;
  }
  e.letter = letter;
  return e;
}

// Escapes that neither yield text nor change the drawing state ride along with a piece.
bool ends_piece(const Escape& e) {
  switch (e.letter) {
    case 'w':
    case '_':
    case 'm':
    case 'a':
    case 'h':
    case 'I':
      return false;
    case 'P':
      return e.value >= 0 && e.value <= 3;
    default:
      return true;
  }
}

// A line break resets the margin unless its number is -2.
bool resets_margin(const Escape& e) { return !(e.number && e.value == -2 && !e.fraction_digits); }

// The escape the position lies strictly inside, if any. A style switch or image carries four
// handle bytes that may hold a byte 3, so their prefix is looked for first.
// With a scan record the search goes on from where the last question left it, and a position
// with no escape byte before it (as in most texts) is inside none.
bool inside_escape(const PrintContext* context, const char* text, const char* position,
                   const char* end, kel::EscapeScan* scan) {
  if (scan) {
    // The escape nearest before the position is the last one of the bytes read so far.
    const int32_t character = context ? context->escape_character : -1;
    if (scan->text != text || scan->end != end || scan->escape_character != character ||
        !scan->scanned || position < scan->scanned) {
      *scan = {};
      scan->text = text;
      scan->end = end;
      scan->scanned = text;
      scan->escape_character = character;
    }
    for (const char* s = scan->scanned; s < position; ++s) {
      if (*s == escape) {
        scan->last = s;
        scan->after = nullptr;
      }
    }
    scan->scanned = position;
    if (!scan->last) return false;
  }
  for (int32_t k = 1; k < kel::gen::style_switch_size && position - k >= text; ++k) {
    const char* s = position - k;
    if (s[0] == escape && end - s > 2 && (s[1] == 'S' || s[1] == 'I') && s[2] == ':') return true;
  }
  if (!scan) {
    for (const char* s = position - 1; s >= text; --s) {
      if (*s == escape) return position < read_escape(context, s, end).after;
    }
    return false;
  }
  if (!scan->after) scan->after = read_escape(context, scan->last, end).after;
  return position < scan->after;
}

bool printable(int32_t c) { return (c >= 0x20 && c < 0x7F) || c >= 0xA0; }

// The text of the escape character, or "%" when it has no printable form.
const char* escape_text(PrintContext* context) {
  if (!printable(context->escape_character)) return "%";
  context->escape_text = static_cast<char>(context->escape_character);
  return &context->escape_text;
}

const char* sign_text(PrintContext* context, char byte) {
  if (context->special_signs[0] == 0) {
    std::memcpy(context->special_signs, symbol_signs, sizeof symbol_signs);
    if (session_encoding() != latin_1) {
      for (uint8_t& sign : context->special_signs) fix_ascii(reinterpret_cast<char*>(&sign));
    }
  }
  const int32_t index = byte == 1 ? 0 : byte == 4 ? 1 : 2;
  return reinterpret_cast<const char*>(&context->special_signs[index]);
}

void take_ending(PrintContext* context, const Escape& e, int32_t* flags, const char** text,
                 int32_t* length) {
  auto yield = [&](const char* t, int32_t n) {
    *text = t;
    *length = n;
  };
  switch (e.letter) {
    case 0:
      yield(escape_text(context), 1);
      return;
    case 'n':
      if (resets_margin(e)) *flags |= pf::line_break;
      if (e.number && e.value > 0) {
        double scale = 1;
        for (int32_t i = 0; i < e.fraction_digits; ++i) scale *= 10;
        context->line_count = e.value + e.fraction / scale;
      }
      return;
    case 'z':
      yield(" ", 1);
      *flags |= pf::margin_mark;
      return;
    case 'x':
      context->x_shift += e.value;
      return;
    case 'y':
      context->y_shift += e.value;
      return;
    case 'S':
      context->pending_style = kel::style_switch_items(&context->handles, e.start);
      *flags |= pf::style_switch;
      return;
    case 'R':
      yield(e.data, e.data_length);
      *flags |= pf::raw;
      return;
    case 'P':
      *flags = (*flags & ~pf::variants) | variant_of_number[e.value];
      return;
    case '%':
      yield("%", 1);
      return;
    default:  // byte 3 or the escape character itself
      yield(escape_text(context), 1);
  }
}

void take_riding(PrintContext* context, const Escape& e, int32_t* flags, int32_t* blanks,
                 ImagePlacement** image) {
  switch (e.letter) {
    case '_':
      ++*blanks;
      return;
    case 'm':
      *flags |= pf::margin_mark;
      return;
    case 'a':
      *flags |= pf::apply_style;
      return;
    case 'h':
      *flags |= pf::escape_h;
      return;
    case 'I': {
      uint32_t handle;
      std::memcpy(&handle, e.data, sizeof handle);
      *image = static_cast<ImagePlacement*>(kel::address_of(&context->handles, handle));
      return;
    }
    default:  // a wrap point, or P with a number it does not know
      return;
  }
}

// The style's font: a line is at least as tall as it.
FontRecord* font_of(PrintContext* context, AttributeItem* style) {
  FontRecord* font = nullptr;
  int32_t* colour = nullptr;
  char justification = 0;
  set_style_(context, style, &font, &colour, &justification);
  return font;
}

// A UTF-8 session, not a double-byte one.
bool utf8_session() {
  const host::CharacterSetInfo* charset = v_global_gcb_anchor->charset;
  return session_encoding() == utf_8 && !(charset && charset->double_byte > 0);
}

// The leading bytes of a line, read as far as asked, that measure only wider as more of them
// are taken: printable ASCII, and in a UTF-8 session (not a double-byte one) whole characters
// from U+00A0 on but the accents U+0300-U+036F, which the transcoder joins to the letter
// before them. A prefix of other bytes may end inside a character, whose transcoding must not
// be started, and escapes may move back.
class WideningRun {
 public:
  WideningRun(const char* text, int32_t length)
      : text_(text), length_(length), utf8_(utf8_session()) {}
  // The end of the whole characters that reach offset n (n itself, or the end of the
  // character n lies in); -1 once a byte of another kind came before it.
  int32_t whole_to(int32_t n) {
    while (to_ >= 0 && to_ < n) {
      const auto byte = static_cast<unsigned char>(text_[to_]);
      if (byte >= 0x20 && byte <= 0x7E) {
        ++to_;
        continue;
      }
      const kel::Utf8Char c =
          utf8_ ? kel::decode_utf8(reinterpret_cast<const uint8_t*>(text_ + to_),
                                   static_cast<size_t>(length_ - to_))
                : kel::Utf8Char{kel::Utf8Char::Kind::malformed, 0, 1};
      if (c.kind != kel::Utf8Char::Kind::character || c.code < 0xA0 ||
          (c.code >= 0x300 && c.code <= 0x36F)) {
        to_ = -1;
      } else {
        to_ += c.length;
      }
    }
    return to_;
  }

 private:
  const char* text_;
  int32_t length_;
  bool utf8_;
  int32_t to_ = 0;
};

// The end of the character or whole escape at offset n of a text: in a UTF-8 session a
// character is all of its bytes, so that a line cut inside a word is cut between characters.
int32_t unit_end(const PrintContext* context, const char* text, int32_t n, int32_t length) {
  if (text[n] != escape) {
    if (static_cast<unsigned char>(text[n]) < 0x80 || !utf8_session()) return n + 1;
    const kel::Utf8Char c = kel::decode_utf8(reinterpret_cast<const uint8_t*>(text + n),
                                             static_cast<size_t>(length - n));
    return n + (c.kind == kel::Utf8Char::Kind::character ? c.length : 1);
  }
  return static_cast<int32_t>(read_escape(context, text + n, text + length).after - text);
}

// Raw text goes to the device as it stands, in the encoding the drivers write.
Status put_raw(PrintContext* context, const char* text, int32_t length, int32_t x, int32_t y) {
  GenString& raw = context->raw_text;
  if (set_gen_string(nullptr, context->pool, &raw, text, length, kel::gen::no_split,
                     kel::gen::raw_append) < 0)
    return host::status::no_memory;
  int32_t converted = raw.length;
  if (const int32_t current = session_encoding(); current != latin_1) {
    converted = raw.capacity;
    const Status s = wztxcod(current, latin_1, raw.data, raw.length, raw.data, &converted);
    if (host::failed(s)) return s;
  }
  return put_raw_text(context, x, y, raw.data, converted);
}

// The walk measuring and drawing share: the pieces of a line, the style in force with its
// font and colour, and the x shift each piece brings.
struct LineWalk {
  LineWalk(PrintContext* context, const char* text, int32_t length, AttributeItem* style,
           int32_t* colour)
      : context(context), at(text), end(text + length), style(style), colour(colour) {
    set_style_(context, style, &font, &this->colour, &justification);
    context->x_shift = 0;
    context->y_shift = 0;
  }
  bool next() {
    at = get_piece(context, at, end, &length, &blanks, &flags, &text, &image);
    return at != nullptr;
  }
  // The part of the x shift the last piece brought.
  int32_t shift() {
    const int32_t added = context->x_shift - shift_taken;
    shift_taken = context->x_shift;
    return added;
  }
  // A style switch, or the escape that applies the pending style, changes the style in force.
  void follow_style() {
    if (flags & (pf::style_switch | pf::apply_style))
      update_style(context, &style, &font, &colour, &justification, 0);
  }

  PrintContext* context;
  const char* at;
  const char* end;
  AttributeItem* style;
  int32_t* colour;
  FontRecord* font = nullptr;
  char justification = 0;
  int32_t shift_taken = 0;
  int32_t length = 0;
  int32_t blanks = 0;
  int32_t flags = 0;
  const char* text = nullptr;
  ImagePlacement* image = nullptr;
};

}  // namespace

const char* get_piece(PrintContext* context, const char* position, const char* end, int32_t* length,
                      int32_t* blanks, int32_t* flags, const char** text, ImagePlacement** image) {
  *length = 0;
  *blanks = 0;
  *text = nullptr;
  *image = nullptr;
  int32_t f = *flags;
  if (f & sign_piece) {
    f = (f & ~(pf::variants | sign_piece | saved_variants)) | ((f & saved_variants) >> saved_shift);
  }
  f &= ~one_shot;
  *flags = f;
  if (!position || position >= end) return nullptr;

  // 1-2. A run of text, or one sign.
  const char* p = position;
  while (p < end && !ends_text_run(*p)) ++p;
  bool started = p > position;
  if (started) {
    *text = position;
    *length = static_cast<int32_t>(p - position);
  } else if (is_sign_byte(*p)) {
    *text = sign_text(context, *p);
    *length = 1;
    f = (f & ~pf::variants) | ((f & pf::variants) << saved_shift) | pf::symbol | sign_piece;
    ++p;
    started = true;
  }

  // 3. The escapes that follow.
  const bool one = f & pf::one_escape;
  for (int32_t taken = 0; p < end && *p == escape && !(one && taken > 0); ++taken) {
    const Escape e = read_escape(context, p, end);
    if (ends_piece(e)) {
      if (started) break;
      take_ending(context, e, &f, text, length);
      p = e.after;
      break;
    }
    if (e.letter == 'I' && *image) break;  // one image to a piece
    take_riding(context, e, &f, blanks, image);
    p = e.after;
    started = true;
  }
  *flags = f;
  return p;
}

int32_t ok_break(PrintContext* context, const char* text, const char* position, const char* end,
                 int32_t* advance, int32_t* flags, kel::EscapeScan* scan) {
  *advance = 0;
  if (position >= end) return score::hard;
  // 1.
  if (inside_escape(context, text, position, end, scan)) return score::none;

  // 2. Punctuation, opening brackets and capitals.
  const bool soft = !(*flags & bf::no_soft);
  const char c = *position;
  const bool has_previous = position > text;
  const char previous = has_previous ? position[-1] : 0;
  int32_t result = score::none;
  if (soft) {
    if (has_previous && is_punct(previous) && !is_punct(c) && !is_digit(c) && !is_open(previous) &&
        (!binds_forward(previous) || c == ' '))
      result = score::soft;
    if (is_open(c) && !(has_previous && is_open(previous))) result = score::soft;
    if (is_upper(c) && (!has_previous || is_lower(previous))) result = score::soft;
  }

  // 3-6. Protected blanks, blanks, wrap points and line breaks swallow what they are.
  const char* p = position;
  if (c == escape && end - p > 1 && p[1] == kel::gen::protected_blank) {
    while (end - p > 1 && p[0] == escape && p[1] == kel::gen::protected_blank) p += 2;
    result = score::protected_blank;
  } else if (c == ' ') {
    // A blank beside a lone punctuation character between blanks keeps them together.
    const bool opens_group = end - p > 2 && is_punct(p[1]) && p[2] == ' ';
    const bool closes_group = p - text > 1 && is_punct(p[-1]) && p[-2] == ' ';
    if (!opens_group && !closes_group) {
      while (p < end && *p == ' ') ++p;
      const int32_t bracket = p < end && is_open(*p) ? 2 : 0;
      result = (*flags & bf::blanks_five) ? score::blank : result + score::blank + bracket;
    }
  } else if (c == escape) {
    const Escape e = read_escape(context, p, end);
    if (e.letter == 'w') {
      p = e.after;
      result = score::wrap;
    } else if (e.letter == kel::gen::line_break) {
      p = e.after;
      result = score::hard;
      if (resets_margin(e)) *flags |= bf::resets_margin;
    }
  }
  if (result == score::none) return result;

  // 7.
  if (soft) {
    while (p < end && *p == ' ') ++p;
  }
  *advance = static_cast<int32_t>(p - position);
  return result;
}

Status measure_line(PrintContext* context, const char* text, int32_t length, AttributeItem* style,
                    LineMetrics* metrics) {
  *metrics = {};
  // Bytes without escapes or signs are one piece in the style's font, measured whole.
  const auto ends_run = [](char c) { return static_cast<unsigned char>(c - 1) < 4; };
  if (length > 0 && std::none_of(text, text + length, ends_run)) {
    FontRecord* font = nullptr;
    int32_t* colour = nullptr;
    char justification = 0;
    set_style_(context, style, &font, &colour, &justification);
    context->x_shift = 0;
    context->y_shift = 0;
    int32_t width = context->margin_x_measuring;
    Status status = host::status::ok;
    if (font) {
      host::TextExtents extents{};
      status = yugdtxs(context->easel, font->device_font_id, text, length, &extents);
      if (!host::failed(status)) {
        metrics->ascent = std::max(0, round_scaled(extents.ascent, context->y_scale));
        metrics->descent = std::max(0, round_scaled(extents.descent, context->y_scale));
        width += round_scaled(extents.width, context->x_scale) + reader_allowance(context);
      }
    }
    metrics->width = width;
    return status;
  }
  LineWalk w(context, text, length, style, nullptr);
  int32_t width = context->margin_x_measuring;
  Status status = host::status::ok;
  while (w.next()) {
    if (w.length > 0 && !(w.flags & pf::raw) && w.font) {
      host::TextExtents extents{};
      const int32_t id = get_spcl_font(context, w.font, w.flags);
      status = yugdtxs(context->easel, id, w.text, w.length, &extents);
      if (host::failed(status)) break;
      metrics->ascent = std::max(metrics->ascent,
                                 round_scaled(extents.ascent, context->y_scale) - context->y_shift);
      metrics->descent = std::max(
          metrics->descent, round_scaled(extents.descent, context->y_scale) + context->y_shift);
      width += round_scaled(extents.width, context->x_scale) + reader_allowance(context);
    }
    if (w.image) {
      width += w.image->width;
      metrics->ascent = std::max(metrics->ascent, w.image->height);
    }
    if (w.font) width += w.blanks * w.font->blank_width;
    width += w.shift();
    if (w.flags & pf::margin_mark) context->margin_x_measuring = width;
    if (w.flags & pf::line_break) context->margin_x_measuring = 0;
    w.follow_style();
  }
  metrics->width = width;
  return status;
}

int32_t next_line(PrintContext* context, const GenString* string, int32_t width,
                  AttributeItem* style, int32_t* position, int32_t* skipped, LineMetrics* metrics,
                  int32_t* flags) {
  *metrics = {};
  *skipped = 0;
  const char* end = string->data + string->length;
  const char* start = string->data + *position;

  // 1. Leading blanks and protected blanks.
  if (!(*flags & bf::no_soft)) {
    while (start < end) {
      if (*start == ' ') {
        ++start;
      } else if (end - start > 1 && start[0] == escape && start[1] == kel::gen::protected_blank) {
        start += 2;
      } else {
        break;
      }
    }
  }
  *skipped = static_cast<int32_t>(start - (string->data + *position));
  const int32_t rest = static_cast<int32_t>(end - start);

  // Every measurement starts from the state the line starts in: measuring moves the margin
  // and the pending style as it passes margin marks and style switches.
  const int32_t margin = context->margin_x_measuring;
  AttributeItem* const pending = context->pending_style;
  // A measurement asked for again at once, of a run without escapes, from the same state,
  // answers as it did and leaves the context as it left it: it is taken from the last one
  // (a first segment measured from no margin is the line up to it, and the chosen line is
  // most often the candidate measured last).
  struct Measured {
    bool valid = false;
    int32_t from = 0, to = 0, margin_x = 0;
    const AttributeItem* in = nullptr;
    LineMetrics out{};
  } last;
  auto measure = [&](int32_t from, int32_t to, AttributeItem* in, int32_t margin_x,
                     LineMetrics* out) {
    if (last.valid && last.from == from && last.to == to && last.in == in &&
        last.margin_x == margin_x) {
      *out = last.out;
      return host::status::ok;
    }
    context->margin_x_measuring = margin_x;
    context->pending_style = pending;
    const Status measured = measure_line(context, start + from, to - from, in, out);
    last.valid = !host::failed(measured) &&
                 std::memchr(start + from, escape, static_cast<size_t>(to - from)) == nullptr;
    if (last.valid) last = {true, from, to, margin_x, in, *out};
    return measured;
  };

  // 2. Candidates.
  Status status = host::status::ok;
  int32_t chosen = -1;
  int32_t chosen_advance = 0;
  bool chosen_resets = false;
  int32_t last_score = score::soft;
  int32_t widest = 0;
  int32_t segment_start = 0;
  AttributeItem* segment_style = style;
  kel::EscapeScan scan;
  // A run of characters only widens as it goes on: once the line up to here is wider than
  // the width, no later candidate fits. Looked at after 64 bytes, then each time the run has
  // doubled, so a long run without breaks costs about twice its length, not the rest of the
  // text for every line cut from it. Only where nothing but the fit is read further on: no
  // widest segment is asked for, or the line is still inside a first segment the caller
  // holds the width of.
  const bool no_widest = *flags & bf::no_widest;
  const bool report_fit = *flags & bf::report_fit;
  int32_t fit = 0;
  bool known_first = width > 0 && (*flags & bf::rest_of_segment);
  WideningRun run(start, rest);
  int32_t next_check = 64;
  // Segments measured (or known) end at or before this offset.
  int32_t measured_to = 0;
  int32_t too_wide_at = rest;  // a line up to here is known to be wider than the width
  bool cut_short = false;      // a line was found too wide
  for (int32_t i = 0; i <= rest; ++i) {
    if (width > 0 && (no_widest || known_first) && next_check > 0 && i >= next_check) {
      const int32_t whole = run.whole_to(i);
      if (whole < 0) {
        next_check = -1;
      } else if (whole > i) {
        next_check = whole;  // inside a character: looked at where it ends
      } else {
        LineMetrics line;
        status = measure(0, i, style, margin, &line);
        if (host::failed(status)) break;
        if (line.width > width) {
          too_wide_at = i;
          cut_short = true;
          break;
        }
        fit = std::max(fit, line.width);
        next_check = i <= rest / 2 ? 2 * i : -1;
      }
    }
    // A digit or a small letter not after punctuation is no break in any mode (ok_break's
    // rules), and most of a line is such characters.
    if (i < rest && (is_digit(start[i]) || is_lower(start[i])) && !(i > 0 && is_punct(start[i - 1])))
      continue;
    int32_t advance = 0;
    int32_t break_flags = *flags & ~bf::resets_margin;
    const int32_t s = ok_break(context, start, start + i, end, &advance, &break_flags, &scan);
    if (s == score::none) continue;
    if (s > segment_break) {
      // A segment is measured for the widest only: not when no widest is read, nor the
      // caller's own first one.
      if (!no_widest && !known_first) {
        LineMetrics segment;
        status = measure(segment_start, i, segment_style, 0, &segment);
        if (host::failed(status)) break;
        widest = std::max(widest, segment.width);
        if (context->pending_style != pending) segment_style = context->pending_style;
      }
      known_first = false;
      measured_to = i;
      segment_start = i + advance;
    }
    // A line must hold something, unless it ends at a line break.
    if (s >= last_score && (i > 0 || s >= score::hard)) {
      // Without a width every candidate fits: only the chosen line is measured (step 4), so
      // a line without breaks costs one measurement, not one per candidate (unless its fit is
      // asked for).
      if (width > 0 || report_fit) {
        LineMetrics line;
        status = measure(0, i, style, margin, &line);
        if (host::failed(status)) break;
        if (width > 0 && line.width > width) {
          too_wide_at = i;
          cut_short = true;
          break;
        }
        fit = std::max(fit, line.width);
      }
      chosen = i;
      chosen_advance = advance;
      chosen_resets = break_flags & bf::resets_margin;
      last_score = s;
      if (s >= score::hard) break;
    }
    if (advance > 0) i += advance - 1;
  }

  // 3. Nothing fitted: the longest run of whole characters and escapes that fits, at least one.
  bool forced = false;
  if (!host::failed(status) && chosen < 0) {
    forced = true;
    chosen = unit_end(context, start, 0, rest);
    // Over a run that only widens, the longest prefix of whole characters that fits is
    // found by halving the characters between the first and the prefix known too wide.
    if (width > 0 && run.whole_to(too_wide_at) >= too_wide_at) {
      int32_t too_wide = too_wide_at;
      while (true) {
        int32_t middle = chosen + (too_wide - chosen) / 2;
        while (middle > chosen && (static_cast<unsigned char>(start[middle]) & 0xC0) == 0x80)
          --middle;
        if (middle == chosen) middle = unit_end(context, start, chosen, rest);
        if (middle >= too_wide) break;
        LineMetrics line;
        status = measure(0, middle, style, margin, &line);
        if (host::failed(status)) break;
        (line.width > width ? too_wide : chosen) = middle;
      }
    }
    while (!host::failed(status) && chosen < rest) {
      const int32_t next = unit_end(context, start, chosen, rest);
      LineMetrics line;
      status = measure(0, next, style, margin, &line);
      if (host::failed(status) || (width > 0 && line.width > width)) break;
      chosen = next;
    }
  }
  chosen = std::max(chosen, 0);

  // 4. The chosen line, measured from the state it starts in.
  if (!host::failed(status)) {
    status = measure(0, chosen, style, margin, metrics);
  } else {
    context->margin_x_measuring = margin;
    context->pending_style = pending;
  }
  if (const FontRecord* font = font_of(context, style)) {
    metrics->ascent = std::max(metrics->ascent, font->ascent);
    metrics->descent = std::max(metrics->descent, font->descent);
  }
  metrics->widest = widest;
  metrics->fit = cut_short || forced || host::failed(status) || (width <= 0 && !report_fit)
                    ? std::numeric_limits<int32_t>::max()
                    : fit;
  metrics->ascent_2 = metrics->ascent_3 = metrics->ascent;
  // The swallowed line break's number becomes the line count.
  const char* swallowed = start + chosen;
  for (const char* p = swallowed; p < swallowed + chosen_advance;) {
    if (*p != escape) {
      ++p;
      continue;
    }
    int32_t n, blanks, piece_flags = pf::one_escape;
    const char* piece;
    ImagePlacement* image;
    p = get_piece(context, p, swallowed + chosen_advance, &n, &blanks, &piece_flags, &piece,
                  &image);
  }
  // The next line starts inside a segment measured, or inside the caller's first one that
  // was not left.
  const bool ends_inside = !no_widest && (known_first || chosen + chosen_advance < measured_to);
  *flags = (*flags & ~(bf::resets_margin | bf::ends_in_segment)) |
           (chosen_resets ? bf::resets_margin : 0) | (ends_inside ? bf::ends_in_segment : 0);
  *position += *skipped + chosen + chosen_advance;
  metrics->status = status;
  if (host::failed(status) || (forced && (*flags & bf::negate_cut))) return -chosen;
  return chosen;
}

Status put_line(PrintContext* context, const char* text, int32_t length, int32_t x, int32_t y,
                AttributeItem* style, bool fitted) {
  LineWalk w(context, text, length, style, context->default_text_colour);
  const bool coloured = context->colour_on && !context->grey_shade_mode;
  int32_t at = context->margin_x_drawing ? context->margin_x_drawing : x + context->panel_x_offset;
  Status status = host::status::ok;
  while (w.next()) {
    at += w.shift();
    const int32_t page_x = at + context->page_x_origin;
    const int32_t page_y = y + context->y_shift + context->page_y_origin;
    if (w.length > 0 && coloured && w.colour && w.colour != context->current_colour) {
      status = set_color(context, w.colour);
      if (host::failed(status)) break;
    }
    if (w.length > 0 && (w.flags & pf::raw)) {
      status = put_raw(context, w.text, w.length, page_x, page_y);
    } else if (w.length > 0 && w.font) {
      const int32_t id =
          fitted ? get_fitted_font(context, w.font, w.flags, &status) : get_spcl_font(context, w.font, w.flags);
      // The width places only what follows on the line, or the margin a mark sets: the line's
      // last piece (a table cell's text, most often) is drawn without measuring it again.
      const bool placed_after = w.at < w.end || (w.flags & pf::margin_mark);
      host::TextExtents extents{};
      if (!host::failed(status)) status = yugfont(context->drawing_easel, id);
      if (!host::failed(status) && placed_after)
        status = yugdtxs(context->drawing_easel, id, w.text, w.length, &extents);
      if (!host::failed(status))
        status = yugtext(context->drawing_easel, page_x, page_y, w.text, w.length);
      at += round_scaled(extents.width, context->x_scale);
    }
    if (host::failed(status)) break;
    if (w.image) {
      if (context->image_renderer) status = context->image_renderer(context, w.image, page_x, page_y);
      if (host::failed(status)) break;
      at += w.image->width;
    }
    if (w.font) at += w.blanks * w.font->blank_width;
    if (w.flags & pf::margin_mark) context->margin_x_drawing = at;
    if (w.flags & pf::line_break) context->margin_x_drawing = 0;
    w.follow_style();
  }
  return status;
}

Status put_raw_text(PrintContext* context, int32_t x, int32_t y, const char* text, int32_t length) {
  if (length <= 0) return host::status::ok;
  if (length == 1) {
    const char padded[2] = {text[0], ' '};
    return yugtext(context->drawing_easel, x, y, padded, -2);
  }
  return yugtext(context->drawing_easel, x, y, text, -length);
}

Status put_rect(PrintContext* context, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t* colour) {
  if (width < 1 || height < 1) return host::status::ok;
  // In grey-shade mode the default colour is only an id holder: a shade comes from a colour
  // record the caller gives.
  int32_t style = 1;
  if (context->grey_shade_mode && colour) style = colour[kel::colour_word::shade];
  // A rule thinner than a sixteenth of an inch would break into the dots of a shading
  // pattern: it is drawn solid, as a grey line shows on a page in colour. A colour too light
  // for any shade still draws nothing.
  if (style > 1 && std::min(width, height) < context->x_resolution / 16) style = 1;
  if (!colour) colour = context->default_text_colour;
  if (context->colour_on && !context->grey_shade_mode && colour &&
      colour != context->current_colour) {
    if (Status s = set_color(context, colour); host::failed(s)) return s;
  }
  return yugrect(context->drawing_easel, x + context->panel_x_offset + context->page_x_origin,
                 y + context->page_y_origin, width, height, style);
}

Status set_color(PrintContext* context, int32_t* colour) {
  if (!colour) return host::status::ok;
  context->current_colour = colour;
  return yugsclr(context->drawing_easel, colour[kel::colour_word::handle]);
}

void set_style_(PrintContext* context, AttributeItem* style, FontRecord** font, int32_t** colour,
                char* justification) {
  *font = context->default_font;
  if (!style) return;
  const AttributeItem& f = style[kel::slot::font];
  if (f.type && f.value.address) *font = static_cast<FontRecord*>(f.value.address);
  const AttributeItem& c = style[kel::slot::foreground];
  if (c.type && c.value.address && static_cast<uint32_t>(c.word) != no_colour_value)
    *colour = static_cast<int32_t*>(c.value.address);
  const AttributeItem& j = style[kel::slot::justification];
  if (j.type && kel::item_int(j)) *justification = static_cast<char>(kel::item_int(j));
}

void update_style(PrintContext* context, AttributeItem** style, FontRecord** font, int32_t** colour,
                  char* justification, int32_t flags) {
  if (context->pending_style) {
    *style = context->pending_style;
    if (flags & 1) context->pending_style = nullptr;
  }
  set_style_(context, *style, font, colour, justification);
}

namespace {

// The device font of the font's description with the words change sets, made once and kept
// in cached; the font's own where the device makes none. A device call that fails leaves its
// status in *failure (when given).
template <class Change>
int32_t derived_font(PrintContext* context, const FontRecord* font, int32_t& cached, Change change,
                     Status* failure = nullptr) {
  if (cached) return cached;
  cached = font->device_font_id;  // what a failure leaves
  auto failed = [failure](Status status) {
    if (failure && host::failed(status)) *failure = status;
    return status != 0;
  };
  // The description is a record of its own: the request keeps its attribute words and texts.
  host::FontDescription description{};
  if (failed(yugdqft(context->easel, font->device_font_id, &description))) return cached;
  host::FontRequest request{};
  request.font = description.font;
  request.font.family_name = nullptr;
  if (!change(request, failed)) return cached;
  int32_t id = 0;
  if (!failed(yugdgtf(context->easel, &id, &request)) && id != 0) cached = id;
  return cached;
}

}  // namespace

int32_t get_spcl_font(PrintContext* context, FontRecord* font, int32_t flags) {
  const int32_t variant = (flags & pf::symbol)       ? 0
                          : (flags & pf::variant_40) ? 1
                          : (flags & pf::variant_20) ? 2
                                                     : -1;
  if (variant < 0) return font->device_font_id;
  return derived_font(context, font, font->variant_font_ids[variant], [variant](host::FontRequest& request, auto) {
    if (variant == 0) request.font.family = symbol_family;
    if (variant == 1) request.font.size = variant_40_word;
    if (variant == 2) request.font.size = variant_20_word;
    return true;
  });
}

int32_t get_fitted_font(PrintContext* context, FontRecord* font, int32_t flags, Status* status) {
  if (flags & pf::variants) return get_spcl_font(context, font, flags);
  const auto fitted = [&](host::FontRequest& request, auto failed) {
    // The line as the font's measures took it, in device units.
    host::TextExtents line{};
    if (failed(yugdtxs(context->easel, font->device_font_id, kel::line_measure_text,
                       sizeof kel::line_measure_text - 1, &line)))
      return false;
    request.font.words_12_14[0] = host::fits_line_word;
    request.font.words_12_14[1] = line.ascent;
    request.font.words_12_14[2] = line.descent;
    return true;
  };
  return derived_font(context, font, font->fitted_font_id, fitted, status);
}
