// The AFM reader: global metrics from the header keywords, a width table from the character
// section (kerning pairs are read and dropped), and the finishing values once the text ends.
// A character section is parsed once a process: what it came to is kept with its text, and a
// later section of the same text (the same face read again, at another size or by another
// record) takes it from there instead of parsing its lines again.
#include "drivers/postscript/readps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/wzstr.h"
#include "drivers/common/yugpomc.h"
#include "drivers/common/yugpstr.h"
#include "host/services.h"

namespace psl {

namespace {

using CharacterEntry = AfmCharacter;

// PDF font flags.
constexpr int32_t fixed_pitch = 1;
constexpr int32_t serif = 2;
constexpr int32_t symbolic = 4;
constexpr int32_t nonsymbolic = 32;
constexpr int32_t italic = 64;
// A double-byte code past this is dropped.
constexpr int32_t highest_single_code = 32000;

constexpr int32_t work_buffer_size = 255;
constexpr int32_t name_size = 40;

// Reference widths in AFM units until the character section gives them.
constexpr int32_t default_space_width = 300;
constexpr int32_t default_dash_width = 1000;
constexpr int32_t default_zero_width = 500;

// Truncated toward zero and held within +-INT32_MAX: a member's numbers are not trusted, and
// an absolute value of the result must stay an int32.
int32_t truncated(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -2147483647.0, 2147483647.0));
}

// Rounded half away from zero.
int32_t rounded(double value) { return truncated(std::round(value)); }

bool starts_with(const char* record, int32_t length, const char* keyword) {
  const int32_t n = static_cast<int32_t>(std::strlen(keyword));
  return length >= n && std::memcmp(record, keyword, static_cast<size_t>(n)) == 0;
}

// A keyword's text value, trimmed by getstr into the buffer: its length, 0 when nothing is
// left.
int32_t text_value(const char* value, int32_t length, char (&buffer)[256]) {
  int32_t n = std::clamp<int32_t>(length, 0, sizeof buffer);
  std::memcpy(buffer, value, static_cast<size_t>(n));
  return getstr(buffer, &n) == 0 ? n : 0;
}

// A decimal integer, signs and leading blanks allowed: true when a digit was read without
// overflow. used is the characters read either way.
bool integer(const char* text, int32_t length, int32_t* value, int32_t* used = nullptr) {
  int32_t consumed = 0, v = 0;
  const bool ok = length > 0 && zatoi(text, length, 1, &consumed, &v) == 0;
  if (used) *used = consumed;
  if (ok) *value = v;
  return ok;
}

// What a character section's lines came to, size aside: the entries in the order read, the
// reference widths the lines set, and where a double-byte code was dropped. Kept by the
// section's text (each record as its length, then its bytes) and the kind of reading.
struct ParsedSection {
  bool pdf;
  std::string text;
  std::vector<AfmCharacter> entries;  // next unset
  bool space_seen, dash_seen, zero_seen;
  int32_t space_width, dash_width, zero_width;
  int32_t double_byte_at;  // entries made before the first dropped double-byte code; -1 for none
};

// The sections parsed so far. A face's members are a few dozen KiB: a section past
// kept_text_limit, or past kept_sections of them, is parsed every time.
constexpr size_t kept_sections = 32;
constexpr size_t kept_text_limit = size_t{1} << 20;

class ParsedSections {
 public:
  // A copy of what the section of this text came to; false when it was not parsed before.
  bool find(bool pdf, const std::string& text, ParsedSection* out) {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& kept : kept_) {
      if (kept->pdf != pdf || kept->text != text) continue;
      *out = *kept;
      return true;
    }
    return false;
  }
  void keep(ParsedSection parsed) {
    if (parsed.text.size() > kept_text_limit) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    if (kept_.size() >= kept_sections) return;
    kept_.push_back(std::make_unique<ParsedSection>(std::move(parsed)));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<ParsedSection>> kept_;
};

ParsedSections& parsed_sections() {
  static ParsedSections sections;
  return sections;
}

// One reading of one font record: what it allocated, so that a failure can give it back.
class Reader {
 public:
  Reader(FontRecord* font, PdfMetrics* pdf) : font_(font), pdf_(pdf), pool_(font->task_context->pool) {}

  host::Status run();

 private:
  host::Status next(const char** record, int32_t* length) { return yugprmc(font_->metrics_member, record, length); }
  // A read inside a section, whose failure is logged.
  host::Status next_in_section(const char** record, int32_t* length) {
    host::Status status = next(record, length);
    if (status != 0) yprrlog(0, status);
    return status;
  }
  void* allocate(size_t size) { return vmalcp_handler(pool_, size, 6); }
  void free(const void* block) {
    if (block) vmfree_handler(pool_, const_cast<void*>(block), 0, 4);
  }
  // Fails the reading: everything this call allocated goes back, and the record keeps no
  // reference to it.
  host::Status fail(host::Status status);

  host::Status keyword(const char* record, int32_t length, bool* ended);
  host::Status name_copy(const char* text, int32_t length, const char** word, bool* ours);
  void font_box(const char* value, int32_t length);
  host::Status character_section();
  host::Status parse_section(const std::string& text);
  host::Status replay_section(const ParsedSection& parsed);
  host::Status character(const char* record, int32_t length);
  host::Status add_entry(const CharacterEntry& from);
  host::Status set_tables();
  host::Status kerning_section();
  void finish();

  host::Status pdf_keyword(const char* record, int32_t length, bool* taken);

  FontRecord* font_;
  PdfMetrics* pdf_;  // null but in the PDF driver's reading
  host::PoolObject* pool_;
  double scale_ = 0;
  int32_t space_width_ = default_space_width;
  int32_t dash_width_ = default_dash_width;
  int32_t zero_width_ = default_zero_width;
  CharacterEntry* last_entry_ = nullptr;
  // Of the section being parsed: the entries made, whether a line set each reference width,
  // and the entries made before its first dropped double-byte code (-1 for none).
  int32_t section_entries_ = 0;
  bool space_seen_ = false;
  bool dash_seen_ = false;
  bool zero_seen_ = false;
  int32_t double_byte_at_ = -1;
  bool typeface_ours_ = false;
  bool family_ours_ = false;
  bool tables_ours_ = false;
};

void release_entries(host::PoolObject* pool, FontRecord* font) {
  for (auto* entry = static_cast<CharacterEntry*>(font->metrics_chain); entry;) {
    CharacterEntry* next = entry->next;
    vmfree_handler(pool, entry, 0, 4);
    entry = next;
  }
  font->metrics_chain = nullptr;
}

host::Status Reader::fail(host::Status status) {
  release_entries(pool_, font_);
  if (typeface_ours_) {
    free(font_->key_request.typeface);
    font_->key_request.typeface = nullptr;
  }
  if (family_ours_) {
    free(font_->key_request.font.family_name);
    font_->key_request.font.family_name = nullptr;
  }
  if (tables_ours_) {
    free(font_->width_table);
    free(font_->metrics_table);
    font_->width_table = nullptr;
    font_->metrics_table = nullptr;
  }
  return status;
}

host::Status Reader::run() {
  const char* record = nullptr;
  int32_t length = 0;
  host::Status status = next(&record, &length);
  if (status != 0) {
    yprrlog(0, status);
    return status;
  }
  if (!starts_with(record, length, "StartFontMetrics")) return 0;
  if (pdf_) pdf_->flags = serif;
  scale_ = font_->request.font.size / 10000.0 * font_->dots_per_point;
  for (bool ended = false; !ended;) {
    status = next(&record, &length);
    if (status != 0) return fail(status);
    status = keyword(record, length, &ended);
    if (status != 0) return fail(status);
  }
  finish();
  return 0;
}

host::Status Reader::name_copy(const char* text, int32_t length, const char** word, bool* ours) {
  auto* copy = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
  if (!copy) return host::status::no_memory;
  std::memcpy(copy, text, static_cast<size_t>(length));
  free(*word);
  *word = copy;
  *ours = true;
  return 0;
}

host::Status Reader::keyword(const char* record, int32_t length, bool* ended) {
  // The value follows the keyword; a keyword's number must be there and well formed.
  auto value = [&](int32_t skip, int32_t* v) {
    return integer(record + skip, length - skip, v) ? host::Status{0} : malformed_number;
  };
  int32_t v = 0;
  if (pdf_) {
    bool taken = false;
    if (host::Status s = pdf_keyword(record, length, &taken); s != 0 || taken) return s;
  }
  if (starts_with(record, length, "EndFontMetrics")) {
    *ended = true;
    return 0;
  }
  if (starts_with(record, length, "FontName")) {
    char name[256];
    const int32_t n = text_value(record + 8, length - 8, name);
    set_counted(font_->typeface, std::string_view(name, static_cast<size_t>(n)));
    return name_copy(name, n, &font_->key_request.typeface, &typeface_ours_);
  }
  if (starts_with(record, length, "FontBBox")) {
    font_box(record + 8, length - 8);
    return 0;
  }
  if (starts_with(record, length, "FamilyName")) {
    char name[256];
    const int32_t n = text_value(record + 10, length - 10, name);
    set_counted(font_->typeface_copy, std::string_view(name, static_cast<size_t>(n)));
    if (font_->key_request.font.family_name) return 0;
    return name_copy(name, n, &font_->key_request.font.family_name, &family_ours_);
  }
  if (starts_with(record, length, "ItalicAngle")) return value(11, &v);
  if (starts_with(record, length, "CapHeigh")) {
    if (host::Status s = value(9, &v)) return s;
    font_->cap_height = truncated(v * scale_);
    return 0;
  }
  // The PDF reading rounds what these set.
  const double half = pdf_ ? 0.5 : 0;
  if (starts_with(record, length, "Ascender")) {
    if (host::Status s = value(8, &v)) return s;
    if (pdf_) pdf_->ascender = v;
    if (font_->ascent == 0) font_->ascent = truncated(v * scale_ + half);
    return 0;
  }
  if (starts_with(record, length, "Descender")) {
    if (host::Status s = value(9, &v)) return s;
    if (pdf_) pdf_->descender = v;
    if (font_->descent == 0) font_->descent = std::abs(truncated(v * scale_ + half));
    return 0;
  }
  if (starts_with(record, length, "StartCharMetrics")) {
    if (pdf_ && !integer(record + 16, length - 16, &v)) return malformed_number;
    return character_section();
  }
  if (starts_with(record, length, "StartKernPairs")) return kerning_section();
  return 0;  // FullName, Weight, IsFixedPitch, EncodingScheme and the rest
}

void Reader::font_box(const char* value, int32_t length) {
  int32_t box[4] = {};
  for (int32_t i = 0, at = 0; i < 4; ++i) {
    int32_t used = 0;
    integer(value + at, length - at, &box[i], &used);
    at = std::min(length, at + used);
  }
  const auto [llx, lly, urx, ury] = box;
  font_->box_width = truncated((std::abs(static_cast<double>(llx)) + urx) * scale_);
  font_->line_height = truncated((std::abs(static_cast<double>(lly)) + ury) * scale_);
  font_->character_width = font_->box_width;
  font_->descent = truncated(std::abs(static_cast<double>(lly)) * scale_ + 0.5);
  font_->ascent = truncated(ury * scale_ + 0.5);
}

// The section's records are gathered to its end first; a text parsed before is replayed.
host::Status Reader::character_section() {
  std::string text;
  const char* record = nullptr;
  int32_t length = 0;
  for (;;) {
    if (host::Status status = next(&record, &length)) {
      // The lines before the failing read are taken as they were read, one by one: a line
      // that fails for want of memory is what the reading answers.
      if (host::Status parsed = parse_section(text)) return parsed;
      yprrlog(0, status);
      return status;
    }
    if (starts_with(record, length, "EndCharMetrics")) break;
    const auto n = static_cast<uint32_t>(std::max(length, 0));
    text.append(reinterpret_cast<const char*>(&n), sizeof n).append(record, n);
  }
  ParsedSection parsed;
  // A section's entries join a list that is empty at its start, as set_tables leaves it.
  const bool replayable = font_->metrics_chain == nullptr;
  if (replayable && parsed_sections().find(pdf_ != nullptr, text, &parsed)) {
    if (host::Status status = replay_section(parsed)) return status;
    return set_tables();
  }
  section_entries_ = 0;
  space_seen_ = dash_seen_ = zero_seen_ = false;
  double_byte_at_ = -1;
  if (host::Status status = parse_section(text)) return status;
  if (replayable) {
    parsed = {pdf_ != nullptr, std::move(text), {}, space_seen_, dash_seen_, zero_seen_,
              space_width_, dash_width_, zero_width_, double_byte_at_};
    for (auto* e = static_cast<CharacterEntry*>(font_->metrics_chain); e; e = e->next) {
      parsed.entries.push_back(*e);
      parsed.entries.back().next = nullptr;
    }
    parsed_sections().keep(std::move(parsed));
  }
  return set_tables();
}

// Each gathered record through character(), in order.
host::Status Reader::parse_section(const std::string& text) {
  for (size_t at = 0; at + sizeof(uint32_t) <= text.size();) {
    uint32_t n = 0;
    std::memcpy(&n, text.data() + at, sizeof n);
    at += sizeof n;
    if (host::Status status = character(text.data() + at, static_cast<int32_t>(n))) return status;
    at += n;
  }
  return 0;
}

// What parsing the section's lines again would do: the same entries, made one by one in the
// same order (so that memory running out fails at the same one), and the same widths set.
host::Status Reader::replay_section(const ParsedSection& parsed) {
  const auto count = static_cast<int32_t>(parsed.entries.size());
  for (int32_t i = 0; i <= count; ++i) {
    if (pdf_ && i == parsed.double_byte_at) pdf_->double_byte = 1;
    if (i == count) break;
    if (host::Status status = add_entry(parsed.entries[static_cast<size_t>(i)])) return status;
  }
  if (parsed.space_seen) space_width_ = parsed.space_width;
  if (parsed.dash_seen) dash_width_ = parsed.dash_width;
  if (parsed.zero_seen) zero_width_ = parsed.zero_width;
  return 0;
}

// A copy of the entry at the end of the font's chain.
host::Status Reader::add_entry(const CharacterEntry& from) {
  auto* entry = static_cast<CharacterEntry*>(allocate(sizeof(CharacterEntry)));
  if (!entry) return host::status::no_memory;
  *entry = from;
  entry->next = nullptr;
  if (last_entry_)
    last_entry_->next = entry;
  else
    font_->metrics_chain = entry;
  last_entry_ = entry;
  ++font_->character_count;
  return 0;
}

// One line of the character section, read as ";"-separated items; a line whose first item
// is no code, or whose code is negative, is dropped.
host::Status Reader::character(const char* record, int32_t length) {
  char buffer[work_buffer_size];
  const int32_t n = std::min(length, work_buffer_size);
  std::memcpy(buffer, record, static_cast<size_t>(n));
  int32_t code = -1, width = 0;
  int32_t box[4] = {};
  char name[name_size];
  std::memset(name, ' ', sizeof name);

  for (int32_t at = 0; at < n;) {
    const char* item = buffer + at;
    int32_t rest = n - at;
    while (rest > 0 && *item == ' ') ++item, --rest;
    if (rest == 0) break;
    int32_t v = 0;
    switch (item[0]) {
      case 'C':
        if (rest > 1 && item[1] == 'H') {
          int32_t used = 0;
          if (rest > 4 && zhtoi(item + 4, rest - 4, &used, &v) == 0) {
            code = pdf_ ? v : static_cast<int16_t>(v);
            if (pdf_ && v > highest_single_code) {
              code = -1;
              pdf_->double_byte = 1;
              if (double_byte_at_ < 0) double_byte_at_ = section_entries_;
            }
          }
        } else if (integer(item + 1, rest - 1, &v)) {
          code = pdf_ ? v : static_cast<int16_t>(v);
        }
        break;
      case 'W':
        if (rest > 1) {
          const char second = item[1];
          const int32_t skip = second == ' ' || second == 'X' ? 2 : second == '0' || second == '1' ? 4 : 0;
          if (skip && rest > skip && integer(item + skip, rest - skip, &v)) width = v;
        }
        break;
      case 'N': {
        const char* text = item + 1;
        int32_t size = rest - 1;
        while (size > 0 && *text == ' ') ++text, --size;
        const int32_t end = wzstpos(text, size, ';');
        if (end >= 0) size = end;
        vzmp(text, std::min(size, name_size), name, name_size);
        break;
      }
      case 'B':
        for (int32_t i = 0, from = 1; i < 4; ++i) {
          int32_t used = 0;
          if (from < rest && integer(item + from, rest - from, &v, &used)) {
            box[i] = v;
            from += used;
          }
        }
        break;
      default:
        break;
    }
    if (code < 0) break;
    const int32_t separator = wzstpos(item, rest, ';');
    if (separator < 0) break;
    at = static_cast<int32_t>(item - buffer) + separator + 1;
  }
  if (code < 0) return 0;

  CharacterEntry made{};
  made.code = code;
  made.width = width;
  made.llx = box[0];
  made.lly = box[1];
  made.urx = box[2];
  made.ury = box[3];
  std::memcpy(made.name, name, sizeof name);
  if (host::Status status = add_entry(made)) return status;
  ++section_entries_;

  const bool unnamed = wzstrip(name, name_size) == 0;
  auto is = [&](const char* reference, int32_t reference_code) {
    return std::memcmp(name, reference, std::strlen(reference)) == 0 || (unnamed && code == reference_code);
  };
  if (is("space", 32)) {
    space_width_ = width;
    space_seen_ = true;
  }
  if (pdf_ ? (name[0] == 'M' || (unnamed && code == 77)) : is("emdash", 208)) {
    dash_width_ = width;
    dash_seen_ = true;
  }
  if (is("zero", 48)) {
    zero_width_ = width;
    zero_seen_ = true;
  }
  return 0;
}

// The width and metrics tables from the work list: the rows run from the lowest code read to
// the highest, whatever order the lines came in, and each entry lands in its code's row.
host::Status Reader::set_tables() {
  auto* first = static_cast<CharacterEntry*>(font_->metrics_chain);
  last_entry_ = nullptr;
  if (!first) return 0;
  int32_t low = first->code, high = first->code;
  for (CharacterEntry* e = first; e; e = e->next) {
    low = std::min<int32_t>(low, e->code);
    high = std::max<int32_t>(high, e->code);
  }
  const size_t rows = static_cast<size_t>(high - low + 1);
  auto* widths = static_cast<WidthEntry*>(allocate(rows * sizeof(WidthEntry)));
  auto* metrics = static_cast<WidthEntry*>(widths ? allocate(rows * sizeof(WidthEntry)) : nullptr);
  if (!metrics) {
    free(widths);
    return host::status::no_memory;
  }
  for (CharacterEntry* e = first; e; e = e->next) {
    const size_t row = static_cast<size_t>(e->code - low);
    metrics[row] = {static_cast<double>(e->width), e->llx, e->lly, e->urx, e->ury};
    widths[row] = {e->width * scale_, rounded(e->llx * scale_), rounded(e->lly * scale_), rounded(e->urx * scale_),
                   rounded(e->ury * scale_)};
  }
  if (pdf_) {
    // The PDF reading keeps the list; a second section's replaces the first's.
    release_characters(pool_, pdf_);
    pdf_->characters = first;
    font_->metrics_chain = nullptr;
  } else {
    release_entries(pool_, font_);
  }
  // A second section replaces the tables of the first.
  free(font_->width_table);
  free(font_->metrics_table);
  font_->width_table = widths;
  font_->metrics_table = metrics;
  tables_ours_ = true;
  font_->first_code = low;
  font_->last_code = high;
  std::memcpy(font_->metrics_tag, metrics_tag, sizeof metrics_tag);
  std::memcpy(font_->data_tag, data_tag, sizeof data_tag);
  return 0;
}

host::Status Reader::kerning_section() {
  const char* record = nullptr;
  int32_t length = 0;
  for (;;) {
    if (host::Status status = next_in_section(&record, &length)) return status;
    if (starts_with(record, length, "EndKernPairs")) return 0;
  }
}

void Reader::finish() {
  if (space_width_ && dash_width_ && zero_width_)
    font_->average_width = truncated(static_cast<double>((int64_t{dash_width_} + space_width_ + zero_width_) / 3) * scale_);
  const double height = std::abs(static_cast<double>(font_->descent)) + font_->ascent;
  if (font_->line_height == 0) font_->line_height = truncated(height * 1.2);
  font_->cap_height = std::max(font_->cap_height, truncated(static_cast<double>(font_->ascent) + font_->descent));
}

host::Status Reader::pdf_keyword(const char* record, int32_t length, bool* taken) {
  char text[256];
  int32_t v = 0;
  auto word = [&](const char* keyword) { return starts_with(record, length, keyword); };
  auto after = [&](const char* keyword) {
    const int32_t skip = static_cast<int32_t>(std::strlen(keyword));
    return text_value(record + skip, length - skip, text);
  };
  if (word("FontName")) {
    const int32_t n = after("FontName");
    auto leading_part_of = [&](const char* name) {
      return n <= static_cast<int32_t>(std::strlen(name)) && std::memcmp(text, name, static_cast<size_t>(n)) == 0;
    };
    auto begins = [&](const char* prefix) {
      const auto p = static_cast<int32_t>(std::strlen(prefix));
      return n >= p && std::memcmp(text, prefix, static_cast<size_t>(p)) == 0;
    };
    if (leading_part_of("Symbol") || leading_part_of("ITC Zapf Dingbats")) pdf_->flags |= symbolic;
    if (begins("AvantGarde") || begins("Helvetica")) pdf_->flags &= ~serif;
    pdf_->standard = 0;
    for (const char* standard : standard_font_names)
      if (n == static_cast<int32_t>(std::strlen(standard)) && std::memcmp(text, standard, static_cast<size_t>(n)) == 0)
        pdf_->standard = 1;
    return 0;  // the common reading takes the name too
  }
  if (word("FontBBox")) {
    set_counted(pdf_->bounding_box, std::string_view(text, static_cast<size_t>(after("FontBBox"))));
    return 0;
  }
  *taken = true;
  if (word("ItalicAngle")) {
    if (!integer(record + 11, length - 11, &v)) return malformed_number;
    pdf_->italic_angle = v;
    if (v != 0) pdf_->flags |= italic;
    return 0;
  }
  if (word("IsFixedPitch")) {
    if (after("IsFixedPitch") >= 4 && std::memcmp(text, "true", 4) == 0) pdf_->flags |= fixed_pitch;
    return 0;
  }
  if (word("IsBaseFont")) {
    pdf_->double_byte = !(after("IsBaseFont") >= 4 && std::memcmp(text, "true", 4) == 0);
    return 0;
  }
  if (word("EncodingScheme")) {
    pdf_->flags |= nonsymbolic;
    return 0;
  }
  if (word("XHeight")) {
    if (!integer(record + 7, length - 7, &v)) return malformed_number;
    pdf_->x_height = v;
    return 0;
  }
  if (word("CapHeigh")) {
    if (!integer(record + 9, length - 9, &v)) return malformed_number;
    pdf_->cap_height = v;
    *taken = false;  // the common reading scales it
    return 0;
  }
  *taken = false;
  return 0;
}

}  // namespace

host::Status readps(FontRecord* font, PdfMetrics* pdf) { return Reader(font, pdf).run(); }

void release_characters(host::PoolObject* pool, PdfMetrics* pdf) {
  for (AfmCharacter* entry = pdf->characters; entry;) {
    AfmCharacter* next = entry->next;
    vmfree_handler(pool, entry, 0, 4);
    entry = next;
  }
  pdf->characters = nullptr;
}

}  // namespace psl
