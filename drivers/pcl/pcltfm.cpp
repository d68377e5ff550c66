// Tagged font metrics. Every number is read through a cursor that knows the member's end:
// an entry, an offset, a count or a map entry that reaches past it refuses the member.
#include "drivers/pcl/pcltfm.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/wzstr.h"

namespace pcl {
namespace {

// Turns a tagged binary metrics member into font metrics scaled to the font's size in device dots.
// One readtfm joins the records of an open member into a single run of bytes and hands it to the
// other, which walks the tag entries, notes where the arrays and the character map lie, and asks
// the pool for tables only once those ranges are checked against the final character count. The
// tables belong to the FontMetrics; free_metrics releases them before a refill and after a
// failure.
constexpr host::Status malformed = host::status::no_entry;
constexpr host::Status end_of_member = 114698;

class Member {
 public:
  // The first byte alone decides the byte order, and it is read only when the member has one.
  Member(const uint8_t* bytes, int32_t length)
      : bytes_(bytes), length_(length), big_(length > 0 && bytes[0] == 'M') {}
  // The sum is made in 64 bits, so a 32-bit offset from the member cannot wrap round and pass. It
  // may equal the length: a 12-byte entry at offset 10 fits a member of 22 bytes.
  bool within(int64_t offset, int64_t size) const { return offset >= 0 && size >= 0 && offset + size <= length_; }
  // Neither this nor u16 checks the end, so the caller must have put the same range through within
  // first.
  uint32_t u32(int64_t at) const {
    const uint8_t* p = bytes_ + at;
    return big_ ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  uint16_t u16(int64_t at) const {
    const uint8_t* p = bytes_ + at;
    return static_cast<uint16_t>(big_ ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  // A NUL-terminated text at the offset, or false when it runs past the end.
  bool text(int64_t at, std::string* out) const {
    if (!within(at, 1)) return false;
    const auto* start = reinterpret_cast<const char*>(bytes_ + at);
    const void* nul = std::memchr(start, 0, static_cast<size_t>(length_ - at));
    if (!nul) return false;
    out->assign(start, static_cast<const char*>(nul));
    return true;
  }
  // A rational at the offset.
  bool rational(int64_t at, double* out) const {
    if (!within(at, 8)) return false;
    // Both halves are signed, and a zero denominator gives 0 instead of a division: the words 1
    // and 72 give 0.01389.
    const auto d = static_cast<int32_t>(u32(at + 4));
    *out = d == 0 ? 0 : static_cast<double>(static_cast<int32_t>(u32(at))) / d;
    return true;
  }

 private:
  const uint8_t* bytes_;
  int32_t length_;
  bool big_;
};

// A tag entry; a value held in the entry is the low bits of its value word.
struct Entry {
  // The fields lie at bytes 0, 2, 4 and 8 of a 12-byte entry. The type is read but not consulted;
  // the tag decides how the value is taken.
  uint16_t tag, type;
  uint32_t count, value;
};

void copy_text(char* field, size_t room, const std::string& text) {
  // A text too long for the field is cut to leave room for the NUL, so a 32-byte field keeps 31
  // characters.
  const size_t n = std::min(text.size(), room - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

// The cast drops the fraction, so a half is added away from zero first: 2.5 gives 3 and -2.5 gives
// -3. The value must fit 32 bits.
int32_t round_half_away(double v) { return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5); }

void free_metrics(FontMetrics* m) {
  // The table pointers must be null or the pool's own on entry. They are nulled below, which makes
  // a second call harmless, but the counts keep their values.
  if (!m->context) return;
  host::PoolObject* pool = m->context->pool;
  for (void* table : {static_cast<void*>(m->map), static_cast<void*>(m->raw), static_cast<void*>(m->scaled)})
    if (table) vmfree_handler(pool, table, 0, 4);
  m->map = nullptr;
  m->raw = m->scaled = nullptr;
}

host::Status readtfm(FontMetrics* m, const uint8_t* bytes, int32_t length, int32_t dpi, const char* code,
                     int32_t code_length) {
  const Member member(bytes, length);
  if (!member.within(0, 10)) return malformed;
  const int32_t entries = member.u16(8);
  if (!member.within(10, int64_t{entries} * 12)) return malformed;
  // 2.
  std::memcpy(m->metrics_tag, "PCLMETRC", 8);
  std::memcpy(m->metrics_tag_2, "PCLMETRX", 8);
  // -1 marks a map or an array the member does not have, as 0 is a value an offset word can hold.
  int64_t map_offset = -1;
  int32_t map_length = 0;
  int32_t ascent_units = 0, descent_units = 0;
  uint32_t value_419_at = 0, value_420 = 0, value_422 = 0;
  bool has_419 = false;
  int64_t arrays[metric_values] = {-1, -1, -1, -1, -1, -1};
  int32_t count = 0;
  const std::string wanted(code ? code : "", code && code_length > 0 ? static_cast<size_t>(code_length) : 0);
  for (int32_t i = 0; i < entries; ++i) {
    const int64_t at = 10 + int64_t{i} * 12;
    const Entry e{member.u16(at), member.u16(at + 2), member.u32(at + 4), member.u32(at + 8)};
    switch (e.tag) {
      case 404: {
        // The count is in bytes, 14 a record; a remainder is ignored.
        const int32_t records = static_cast<int32_t>(e.count / 14);
        if (!member.within(e.value, int64_t{records} * 14)) return malformed;
        for (int32_t r = 0; r < records; ++r) {
          const int64_t rec = int64_t{e.value} + 14 * r;
          std::string name;
          if (!member.text(member.u32(rec + 4), &name)) return malformed;
          copy_text(m->symbol_set, sizeof m->symbol_set, name);
          map_offset = member.u32(rec + 8);
          map_length = member.u16(rec + 12);
          // The name need only begin the wanted code: the name "ABC" matches the code "ABC12" but
          // not the code "AB".
          if (wanted.compare(0, name.size(), name) == 0) break;
          // Without a match the last entry's name goes with its map.
        }
        break;
      }
      case 406:
        if (!member.rational(e.value, &m->scale_406)) return malformed;
        break;
      case 408:
        if (!member.rational(e.value, &m->units_408)) return malformed;
        break;
      case 410: m->structure_410 = static_cast<uint8_t>(e.value & 0xFF); break;
      case 411: m->weight_411 = static_cast<uint8_t>(e.value & 0xFF); break;
      case 412: m->pitch_412 = static_cast<int16_t>(e.value & 0xFFFF); break;
      case 413: m->posture_413 = static_cast<int16_t>(e.value & 0xFFFF); break;
      case 414: m->width_414 = static_cast<uint8_t>(e.value & 0xFF); break;
      case 419:
        has_419 = true;
        value_419_at = e.value;
        break;
      case 420: value_420 = e.value; break;
      case 422: value_422 = e.value; break;
      case 425: ascent_units = static_cast<uint16_t>(e.value & 0xFFFF); break;
      case 426: descent_units = static_cast<int16_t>(e.value & 0xFFFF); break;
      case 433: case 434: case 435: case 436: case 437: case 438: {
        const int index = e.tag == 433 ? 0 : e.tag == 434 ? 1 : e.tag == 435 ? 2 : e.tag == 436 ? 3 : e.tag == 437 ? 4 : 5;
        // The limit keeps each index below the no_character bit, so a map entry cannot mean both.
        if (e.count > 0x7FFF || !member.within(e.value, int64_t{e.count} * 2)) return malformed;
        arrays[index] = e.value;
        // The left and right extents (435 and 436) do not set the count. Since a later tag may
        // change it, the ranges are checked again after the loop.
        if (e.tag != 435 && e.tag != 436) count = static_cast<int32_t>(e.count);
        break;
      }
      case 442: {
        std::string text;
        if (e.count > 4) {
          if (!member.text(e.value, &text)) return malformed;
        } else {
          text.assign(1, static_cast<char>(e.value & 0xFF));
        }
        copy_text(m->typeface, sizeof m->typeface, text);
        break;
      }
      default:
        break;
    }
  }
  // Every array and the map must cover the characters they are read for.
  for (const int64_t a : arrays)
    if (a >= 0 && !member.within(a, int64_t{count} * 2)) return malformed;
  if (map_offset >= 0 && !member.within(map_offset, int64_t{map_length} * 2)) return malformed;
  double rational_419 = 0;
  if (has_419 && !member.rational(value_419_at, &rational_419)) return malformed;
  // Device units an em unit is: a scale that makes a character (or the font's ascent, descent
  // or widths) wider than any page is a damaged member, not a size to compute with.
  const double f = m->units_408 != 0 ? (m->size / 10.0) * m->scale_406 * dpi / m->units_408 : 0;
  // At size 120, 1/72 inch a point, 300 dpi and 1000 units an em, f is 0.05 and 65535 units come
  // to 3277 dots, far below this bound.
  constexpr double largest = 1 << 24;
  // 65535 stands for the largest value an array can hold, and the em plus the ascent covers the
  // descent recomputed below. The negated comparison refuses a NaN as well.
  for (const double units : {65535.0, static_cast<double>(ascent_units), std::abs(m->units_408) + ascent_units,
                             static_cast<double>(descent_units), static_cast<double>(static_cast<int32_t>(value_422)),
                             rational_419, static_cast<double>(static_cast<int32_t>(value_420))})
    if (!(std::abs(units * f) < largest)) return malformed;
  // 3.
  host::PoolObject* pool = m->context->pool;
  // Tables of an earlier fill go only now: a refusal above leaves them in place, though scalar
  // fields may already hold the new member's values.
  free_metrics(m);
  m->character_count = count;
  m->map_length = map_length;
  // The extra character keeps the request above zero bytes when the count is 0.
  m->raw = static_cast<int16_t*>(vmalcp_handler(pool, sizeof(int16_t) * metric_values * (count + 1), 6));
  m->scaled = static_cast<int16_t*>(vmalcp_handler(pool, sizeof(int16_t) * metric_values * (count + 1), 6));
  m->map = static_cast<int32_t*>(vmalcp_handler(pool, sizeof(int32_t) * (map_length + 1), 6));
  if (!m->raw || !m->scaled || !m->map) {
    free_metrics(m);
    return host::status::no_memory;
  }
  for (int v = 0; v < metric_values; ++v) {
    if (arrays[v] < 0) continue;
    // A character's six values lie side by side: the top (4) of character 2 is at 2 * 6 + 4 = 16.
    for (int32_t c = 0; c < count; ++c) m->raw[c * metric_values + v] = static_cast<int16_t>(member.u16(arrays[v] + 2 * c));
  }
  // 4. Values unsigned in the file (advance, tag 434, right extent) are read as such.
  for (int32_t c = 0; c < count; ++c)
    for (int v = 0; v < metric_values; ++v) {
      const int16_t raw = m->raw[c * metric_values + v];
      // An advance of 40000 is held in raw as -25536; the cast brings 40000 back before scaling.
      const double value = (v == 0 || v == 1 || v == 3) ? static_cast<uint16_t>(raw) : raw;
      m->scaled[c * metric_values + v] = static_cast<int16_t>(round_half_away(value * f));
    }
  // 5.
  m->value_422 = round_half_away(static_cast<int32_t>(value_422) * f);
  m->width_419 = round_half_away(rational_419 * f);
  m->width_420 = round_half_away(static_cast<int32_t>(value_420) * f);
  // The half added here comes on top of the rounding's own, so 37.0 and 37.2 dots both give 38.
  m->ascent = std::abs(round_half_away(f * ascent_units + 0.5));
  double descent = descent_units;
  // When ascent and descent overrun the em, the descent is what the ascent leaves: an em of 1000
  // with 800 and -250 gives 200.
  if (m->units_408 < std::abs(descent_units) + ascent_units) descent = std::lround(m->units_408 - ascent_units);
  m->descent = std::abs(round_half_away(f * descent + 0.5));
  m->line_height = m->ascent + m->descent;
  // 6. A map entry naming a character past the metrics is refused.
  for (int32_t i = 0; i < map_length; ++i) {
    const int32_t index = member.u16(map_offset + 2 * i);
    // An entry with the no_character bit is stored as it is, so a reader must test the bit before
    // using it as an index.
    if (!(index & no_character) && index >= count) {
      free_metrics(m);
      return malformed;
    }
    m->map[i] = index;
  }
  // 7.
  if (m->word_4 == 0) m->word_4 = 4;
  if (m->word_2 == 0) m->word_2 = 2;
  return 0;
}

host::Status readtfm(FontMetrics* m, MetricsCatalogBlock* block, int32_t dpi, const char* code, int32_t code_length) {
  // 1. The member's records, one after another.
  std::string bytes;
  host::Status status = 0;
  for (;;) {
    const char* record = nullptr;
    int32_t length = 0;
    status = yugprmc(block, &record, &length);
    if (status != 0 || !record) break;
    bytes.append(record, static_cast<size_t>(length));
  }
  // Only the end status means the member was read whole; after any other the metrics are left
  // untouched.
  if (status != end_of_member) return status;
  return readtfm(m, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), dpi, code,
                 code_length);
}

}  // namespace pcl
