// The PDF driver's buffers: the growable content buffer with its literal, number and string
// appenders, the channel idioms, the cross-reference entries and the Flate compressor's
// one-call streams.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "drivers/pdf/pdfwrite.h"
#include "drivers/postscript/pslout.h"
#include "host/pool_requests.h"
#include "host/services.h"

namespace pdf {
namespace {

// Gathers PDF text in a growable pool buffer, formats numbers and strings into it, and writes
// compressed data and image objects with their cross-reference entries. Appenders end in put,
// which does nothing once the document's failure is set, so a run of them needs one check at its
// end. Digits and literals pass through two separate transcoders, either of which may be absent;
// when neither changes printable ASCII, coordinates take a shorter path through two caches. The
// cross-reference offsets come from a running byte count, so objects must be entered in the order
// they are written.
constexpr uint32_t zero_filled = 6;  // pool flags
constexpr uint32_t free_flags = 4;

host::Transcoder* first_transcoder(const DocumentBlock* d) { return number_transcoder(d); }

}  // namespace

std::string converted(host::Transcoder* transcoder, const char* bytes, int32_t n) {
  // Four bytes for each input byte and 16 more are offered: 10 bytes get 56. The room goes in as
  // the capacity and comes back as the length used; a failed conversion gives an empty text.
  std::string out(static_cast<size_t>(4 * int64_t{n} + 16), '\0');
  int32_t room = static_cast<int32_t>(out.size());
  if (host::failed(transcoder->convert(transcoder, bytes, n, out.data(), &room))) room = 0;
  out.resize(static_cast<size_t>(std::clamp<int32_t>(room, 0, static_cast<int32_t>(out.size()))));
  return out;
}

// strchr would also find the terminating NUL for a zero byte, but the first comparison has already
// caught it.
bool name_escaped(uint8_t b) { return b < '!' || b > '~' || std::strchr("#()<>[]{}/%", b) != nullptr; }

namespace {

// Grows the buffer to twice its capacity plus n when n more bytes do not fit.
host::Status grow(char** buffer, int32_t* capacity, int32_t length, host::TaskContext* context, int64_t n) {
  if (int64_t{*capacity} >= int64_t{length} + n) return 0;
  // A capacity of 100 holding 90 bytes grows to 220 for 20 more. Doubling keeps the copying small
  // over many short appends, and the 64-bit sum lets a size past INT32_MAX be refused instead of
  // wrapping.
  const int64_t grown = 2 * int64_t{*capacity} + n;
  if (grown > INT32_MAX) return host::status::no_memory;
  auto* bigger = static_cast<char*>(vmalcp_handler(context->pool, static_cast<size_t>(grown), zero_filled));
  // The old buffer and its capacity are still untouched here, so a failure loses nothing already
  // written.
  if (!bigger) return host::status::no_memory;
  if (*buffer) {
    std::memcpy(bigger, *buffer, static_cast<size_t>(length));
    vmfree_handler(context->pool, *buffer, 0, free_flags);
  }
  *buffer = bigger;
  *capacity = static_cast<int32_t>(grown);
  return 0;
}

}  // namespace

host::Status yugp_pdf_put(char** buffer, int32_t* capacity, int32_t* length, host::TaskContext* context,
                          const char* bytes, int32_t n) {
  if (n <= 0) return 0;
  // The bytes must not lie in this same buffer, because growing frees it before they are copied.
  if (host::Status s = grow(buffer, capacity, *length, context, n)) return s;
  std::memcpy(*buffer + *length, bytes, static_cast<size_t>(n));
  *length += n;
  return 0;
}

void put(DocumentBlock* d, const char* bytes, int32_t n) {
  // The first failure sticks: later pieces are dropped, so no text is appended after a gap.
  if (d->failure) return;
  if (host::Status s = yugp_pdf_put(&d->content, &d->content_capacity, &d->content_length, d->context, bytes, n))
    d->failure = s;
}

void reserve(DocumentBlock* d, int64_t n) {
  if (d->failure) return;
  if (host::Status s = grow(&d->content, &d->content_capacity, d->content_length, d->context, n)) d->failure = s;
}

namespace {

// Puts bytes converted through a transcoder, as converted() gives them: nothing when the
// conversion fails. Short pieces (numbers, operators) convert on the stack.
void put_converted(DocumentBlock* d, host::Transcoder* transcoder, const char* bytes, int32_t n) {
  // 60 bytes need exactly 256 and still convert here; 61 go to the heap.
  char small[256];
  const int64_t need = 4 * int64_t{n} + 16;
  if (need > static_cast<int64_t>(sizeof small)) {
    const std::string out = converted(transcoder, bytes, n);
    return put(d, out.data(), static_cast<int32_t>(out.size()));
  }
  int32_t room = static_cast<int32_t>(need);
  if (host::failed(transcoder->convert(transcoder, bytes, n, small, &room))) room = 0;
  put(d, small, std::clamp<int32_t>(room, 0, static_cast<int32_t>(need)));
}

}  // namespace

void put_literal(DocumentBlock* d, std::string_view text) {
  host::Transcoder* second = literal_transcoder(d);
  const auto n = static_cast<int32_t>(text.size());
  if (!second) return put(d, text.data(), n);
  put_converted(d, second, text.data(), n);
}

void put_number(DocumentBlock* d, int64_t value) {
  char digits[24];
  // The clamp leaves a value unchanged only when it fits 32 bits; a wider one goes to snprintf,
  // whose longest text, 20 characters and the NUL, fits the 24.
  const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)) == value
                        ? wzcichr(static_cast<int32_t>(value), digits)
                        : static_cast<int32_t>(std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value)));
  if (host::Transcoder* first = first_transcoder(d)) return put_converted(d, first, digits, n);
  put(d, digits, n);
}

void yugp_pdf_d2s(DocumentBlock* d, double x, int32_t decimals) {
  // PDF has no form for infinity or NaN, so they are written as 0.
  if (!std::isfinite(x)) x = 0;
  if (x < 0) {
    put_literal(d, "-");
    x = -x;
  }
  host::Transcoder* first = first_transcoder(d);
  auto append = [&](const char* digits, int32_t n) {
    if (!first) return put(d, digits, n);
    put_converted(d, first, digits, n);
  };
  // The largest double has 309 digits before the point.
  char digits[320];
  if (x < 1) {
    append("0", 1);
  } else {
    append(digits, wzfmif(x, digits, sizeof digits));
  }
  // At most two decimals are written, whatever the caller asks. With no fraction digits the point
  // is left out too.
  const int32_t fraction = wzfmff(x, digits, std::clamp(decimals, 0, 2));
  if (fraction > 0) {
    put_literal(d, ".");
    append(digits, fraction);
  }
}

namespace {

// Whether the transcoder is none or gives the printable ASCII characters back as they are.
bool keeps_printable(host::Transcoder* transcoder) {
  if (!transcoder) return true;
  // The 95 characters from 0x20 to 0x7E. A failed conversion comes back empty and so counts as a
  // change.
  char probe[0x7F - 0x20];
  for (int i = 0; i < static_cast<int>(sizeof probe); ++i) probe[i] = static_cast<char>(0x20 + i);
  return converted(transcoder, probe, sizeof probe) == std::string_view(probe, sizeof probe);
}

}  // namespace

bool probe_numbers(DocumentBlock* d) {
  host::Transcoder* first = first_transcoder(d);
  host::Transcoder* second = literal_transcoder(d);
  // The verdict is stored with the two transcoders it was found for, since it says nothing about
  // another pair: 1 when both keep printable ASCII, -1 when either does not.
  d->probed_transcoders[0] = first;
  d->probed_transcoders[1] = second;
  d->probed = keeps_printable(first) && keeps_printable(second) ? 1 : -1;
  return d->probed > 0;
}

namespace {

// The text yupxpdf writes for a nonzero finite value already scaled and nudged: as
// yugp_pdf_d2s writes it, then the blank. Kept by value: the same coordinates come again and
// again.
std::string_view number_text(double x) {
  struct Kept {
    uint64_t bits;
    int32_t length;  // 0: none kept
    char text[kept_number_room];
  };
  // One cache for each thread, so no lock is needed.
  static thread_local std::array<Kept, 256> kept{};
  const auto bits = std::bit_cast<uint64_t>(x);
  // The multiplication mixes the bits and the shift keeps the top eight, a slot from 0 to 255. A
  // number that lands on a taken slot replaces what was there.
  Kept& k = kept[(bits * 0x9E3779B97F4A7C15u) >> 56];
  // The view points into the slot, so it holds only until the thread's next call; decimal_text
  // copies it out at once.
  if (k.length > 0 && k.bits == bits) return {k.text, static_cast<size_t>(k.length)};
  char text[yugp_number_room(2) + 2];
  int32_t n = 0;
  double v = x;
  if (v < 0) {
    text[n++] = '-';
    v = -v;
  }
  if (v < 1) text[n++] = '0';
  else n += wzfmif(v, text + n, yugp_number_room(0));
  char fraction[4];
  if (const int32_t f = wzfmff(v, fraction, 2); f > 0) {
    text[n++] = '.';
    std::memcpy(text + n, fraction, static_cast<size_t>(f));
    n += f;
  }
  text[n++] = ' ';
  // A text too long to keep gives an empty view. It travels up as length 0, and yupxpdf then
  // writes the number through yugp_pdf_d2s.
  if (n > static_cast<int32_t>(sizeof k.text)) return {};
  k.bits = bits;
  k.length = n;
  std::memcpy(k.text, text, static_cast<size_t>(n));
  return {k.text, static_cast<size_t>(n)};
}

}  // namespace

int32_t decimal_text(DocumentBlock* d, double x, char* out) {
  // 0 tells the caller that nothing was put in out and the number has to be written another way.
  // Otherwise out needs kept_number_room bytes.
  if (!std::isfinite(x) || !numbers_as_is(d)) return 0;
  const std::string_view text = number_text(x);
  std::memcpy(out, text.data(), text.size());
  return static_cast<int32_t>(text.size());
}

int32_t coordinate_text(DocumentBlock* d, double value, char* out) {
  if (value == 0 && numbers_as_is(d)) {
    std::memcpy(out, "0 ", 2);
    return 2;
  }
  if (!std::isfinite(value)) return 0;
  // A whole coordinate's text depends only on it and the document's points per dot.
  const bool whole = value >= INT32_MIN && value <= INT32_MAX && value == static_cast<int32_t>(value);
  KeptCoordinate* kept = nullptr;
  if (whole) {
    const auto v = static_cast<int32_t>(value);
    // The unsigned cast gives a negative coordinate a valid slot too. The slot is matched on the
    // coordinate alone, so a change of points_per_dot must not leave old slots in use.
    kept = &d->coordinates[static_cast<uint32_t>(v) % kept_coordinates];
    if (kept->length > 0 && kept->value == v && numbers_as_is(d)) {
      std::memcpy(out, kept->text, static_cast<size_t>(kept->length));
      return kept->length;
    }
  }
  // At 0.24 points a dot, 100 becomes 24.00005. The nudge away from zero lifts a product that
  // falls just short of a two-decimal step, such as 23.99999, past it.
  const int32_t n = decimal_text(d, value * d->points_per_dot + (value > 0 ? 0.00005 : -0.00005), out);
  if (kept && n > 0 && n <= static_cast<int32_t>(sizeof kept->text)) {
    kept->value = static_cast<int32_t>(value);
    kept->length = n;
    std::memcpy(kept->text, out, static_cast<size_t>(n));
  }
  return n;
}

int32_t yupxpdf(DocumentBlock* d, double value) {
  if (value != 0) {
    char text[kept_number_room];
    // A length of 0 means the short way does not apply, and the number goes piece by piece through
    // the transcoders below.
    if (const int32_t n = coordinate_text(d, value, text); n > 0) {
      put(d, text, n);
      return d->content_length;
    }
  }
  if (value == 0) {
    put_number(d, 0);
  } else {
    // The scaling and the nudge must stay the same as in coordinate_text, or one coordinate would
    // print differently on the two paths.
    yugp_pdf_d2s(d, value * d->points_per_dot + (value > 0 ? 0.00005 : -0.00005), 2);
  }
  put_literal(d, " ");
  return d->content_length;
}

// Nothing past the length is read: the bytes a page left stay until the next page writes over
// them.
void clear_content(DocumentBlock* d) { d->content_length = 0; }

int64_t escaped_length(const char* bytes, int32_t n) {
  int64_t length = 0;
  for (int32_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    // Bytes outside 32 to 126 count four, parentheses and backslash two, others one: "a(b" and a
    // newline make 1 + 2 + 1 + 4 = 8. This has to agree with what escape_string emits, as
    // put_string_at_once relies on it.
    length += b < 32 || b > 126 ? 4 : b == '(' || b == ')' || b == '\\' ? 2 : 1;
  }
  return length;
}

void put_escaped(DocumentBlock* d, const char* bytes, int32_t n) {
  escape_string(
      bytes, n, [d](const char* run, int32_t k) { pdf_text(d, 0, 0, run, k); },
      [d](const char* form, int32_t k) {
        put_literal(d, "\\");
        put(d, form + 1, k - 1);
      });
}

bool put_string_at_once(DocumentBlock* d, const char* bytes, int32_t n, int64_t escaped, std::string_view tail) {
  // False means that nothing was written, and the caller has to put the string out in pieces. The
  // escaped argument must be the escaped_length of the same bytes.
  if (d->failure || literal_transcoder(d)) return false;
  reserve(d, escaped + 25);
  // The 2 is for the parentheses. The reserve above leaves 23 bytes beyond them, so a longer tail
  // may be turned down here.
  const int64_t need = escaped + 2 + static_cast<int64_t>(tail.size());
  if (d->failure || need > int64_t{d->content_capacity} - d->content_length) return false;
  // Taken only after the reserve, which may move the buffer.
  char* p = d->content + d->content_length;
  *p++ = '(';
  if (escaped == n) {
    // Nothing to escape: the bytes as they are.
    std::memcpy(p, bytes, static_cast<size_t>(n));
    p += n;
  } else {
    escape_string(
        bytes, n,
        [&p](const char* run, int32_t k) {
          std::memcpy(p, run, static_cast<size_t>(k));
          p += k;
        },
        [&p](const char* form, int32_t k) {
          std::memcpy(p, form, static_cast<size_t>(k));
          p += k;
        });
  }
  *p++ = ')';
  std::memcpy(p, tail.data(), tail.size());
  p += tail.size();
  // The length moves once, when the string and its tail are complete.
  d->content_length = static_cast<int32_t>(p - d->content);
  return true;
}

void put_name(DocumentBlock* d, std::string_view name) {
  escape_name(name, [d](const char* piece, int32_t n) { put(d, piece, n); });
}

void write(OutputControlBlock* out, std::string_view text) { psl::write(out, text); }

void write_number(OutputControlBlock* out, int32_t value) { yugppki(out, value); }

void write_data(OutputControlBlock* out, const uint8_t* bytes, int32_t n) {
  yugppack(out, reinterpret_cast<const char*>(bytes), n, psl::text_transcoder(out));
}

void end_record(OutputControlBlock* out) { psl::end_line(out); }

void buffcode(OutputControlBlock* out, const char* bytes, int32_t n) {
  host::Transcoder* transcoder = psl::text_transcoder(out);
  while (n > 0) {
    // At least one byte is taken on each turn, so the loop ends even when the record reports no
    // room.
    const int32_t room = std::max(yugproom(out), 1);
    int32_t piece = std::min(room, n);
    if (piece < n) {
      // A record ends after its last blank or newline, so that a token is not split: "1 0 0 1 re"
      // with room for 5 gives "1 0 " first. Without such a place the piece fills the room.
      for (int32_t j = piece - 1; j >= 1; --j)
        if (bytes[j] == ' ' || bytes[j] == '\n') {
          piece = j + 1;
          break;
        }
    }
    yugppack(out, bytes, piece, transcoder);
    end_record(out);
    bytes += piece;
    n -= piece;
  }
}

void enter_object(DocumentBlock* d, int32_t k, int32_t length) {
  if (k < 0) return;
  if (k >= d->xref_capacity) {
    // Object 10 gives 20 entries; the k + 1 matters for object 0, where doubling gives none.
    const int64_t capacity = std::max<int64_t>(2 * int64_t{k}, k + 1);
    auto* grown = static_cast<XrefEntry*>(
        vmalcp_handler(d->context->pool, static_cast<size_t>(capacity) * sizeof(XrefEntry), zero_filled));
    if (!grown) {
      if (!d->failure) d->failure = host::status::no_memory;
      return;
    }
    if (d->xref) {
      // Only the old entries are copied; the rest stay zero from the pool until their objects are
      // entered.
      std::memcpy(grown, d->xref, static_cast<size_t>(d->xref_capacity) * sizeof(XrefEntry));
      vmfree_handler(d->context->pool, d->xref, 0, free_flags);
    }
    d->xref = grown;
    d->xref_capacity = static_cast<int32_t>(capacity);
  }
  XrefEntry& e = d->xref[k];
  // The offset comes from the count before this object's length is added: at a count of 1000, a
  // length of 80 gives 1001 here and 1081 for the next object. A wrong length would therefore
  // shift every later offset.
  e.offset = d->output_count + 1;
  e.length = length;
  e.object_number = k;
  e.generation = 0;
  e.type = 'n';
  d->output_count += length;
}

uint32_t adler32_sum(uint32_t adler, const uint8_t* bytes, size_t n) {
  constexpr uint32_t base = 65521;
  // The most bytes whose sums cannot overflow 32 bits before they are reduced.
  constexpr size_t most = 5552;
  // The running value packs a in the low half and b in the high half; a new stream starts from 1.
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
#if defined(__SSE2__)
  // Sixty-four bytes at a time: their sum, and their sum weighted 64 down to 1, which is what
  // the bytes add to b beyond 64 times the a before them.
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights[8] = {
      _mm_setr_epi16(64, 63, 62, 61, 60, 59, 58, 57), _mm_setr_epi16(56, 55, 54, 53, 52, 51, 50, 49),
      _mm_setr_epi16(48, 47, 46, 45, 44, 43, 42, 41), _mm_setr_epi16(40, 39, 38, 37, 36, 35, 34, 33),
      _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25), _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17),
      _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9),  _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1)};
  // Sixteen bytes' sum (in two lanes) and their weighted sum (in four).
  const auto sixteen = [&](const uint8_t* at, int k, __m128i* sum) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    *sum = _mm_sad_epu8(v, zero);
    return _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights[2 * k]),
                         _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights[2 * k + 1]));
  };
  while (n >= 64) {
    // Cut to whole groups of 64, the largest block is 5504 bytes.
    const size_t block = std::min(n, most) & ~size_t{63};
    n -= block;
    __m128i sums = zero, weighted = zero, before = zero;
    for (const uint8_t* end = bytes + block; bytes < end; bytes += 64) {
      __m128i s0, s1, s2, s3;
      const __m128i w0 = sixteen(bytes, 0, &s0), w1 = sixteen(bytes + 16, 1, &s1);
      const __m128i w2 = sixteen(bytes + 32, 2, &s2), w3 = sixteen(bytes + 48, 3, &s3);
      // This must come before sums is updated: it adds up what earlier groups held, once for each
      // group that follows them.
      before = _mm_add_epi32(before, sums);
      sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_add_epi32(s0, s1), _mm_add_epi32(s2, s3)));
      weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_add_epi32(w0, w1), _mm_add_epi32(w2, w3)));
    }
    auto total = [](__m128i x) {
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), x);
      return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    };
    // For 128 bytes of 1 with a = 1 and b = 0, before is 64 and weighted is 4160, so b becomes 128
    // + 4096 + 4160 = 8384, as byte-by-byte summing gives.
    const uint64_t b_wide = b + uint64_t{a} * block + 64 * total(before) + total(weighted);
    a = static_cast<uint32_t>((a + total(sums)) % base);
    b = static_cast<uint32_t>(b_wide % base);
  }
#endif
  // Takes the fewer than 64 bytes left by the loop above, or the whole input where SSE2 is not
  // available.
  while (n > 0) {
    const size_t block = std::min(n, most);
    n -= block;
    for (const uint8_t* end = bytes + block; bytes < end; ++bytes) {
      a += *bytes;
      b += a;
    }
    a %= base;
    b %= base;
  }
  return b << 16 | a;
}

namespace {

// The zlib stream around raw Flate data: a two-byte head before it, the Adler-32 sum of the
// input after it (four bytes, high byte first).
constexpr int64_t zlib_wrapping = 6;

// The zlib head for a 32K window and no dictionary: its second byte names the level's kind
// (fastest, fast, default, best) and makes the two a multiple of 31.
std::array<uint8_t, 2> zlib_head(int32_t level) {
  const uint32_t kind = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  uint32_t head = (Z_DEFLATED + (7 << 4)) << 8 | kind << 6;
  // Level 6 gives 0x7880, and adding 28 makes 0x789C, a multiple of 31. The addition is at most
  // 31, so it stays in the low five bits and cannot disturb the level or the dictionary bit.
  head += 31 - head % 31;
  return {static_cast<uint8_t>(head >> 8), static_cast<uint8_t>(head & 0xFF)};
}

}  // namespace

int64_t compressed_room(DocumentBlock* d, int32_t n) {
  // The area given to compress_into must have this room, or deflate may stop before the end of its
  // stream.
  return static_cast<int64_t>(deflateBound(d->compressor, static_cast<uLong>(n))) + zlib_wrapping;
}

host::Status compress_into(DocumentBlock* d, const uint8_t* bytes, int32_t n, uint8_t* area, int64_t room,
                           int32_t* out_length, bool* reset_failed) {
  z_stream* z = d->compressor;
  *out_length = 0;
  if (deflateReset(z) != Z_OK) {
    // This lets the caller tell a compressor that could not be reset from one that failed on the
    // data.
    if (reset_failed) *reset_failed = true;
    return host::status::no_memory;
  }
  // The compressor writes raw Flate data; its head and sum are made here, the sum faster
  // than the compressor's own.
  const std::array<uint8_t, 2> head = zlib_head(d->compression_level);
  area[0] = head[0];
  area[1] = head[1];
  z->next_in = const_cast<Bytef*>(bytes);
  z->avail_in = static_cast<uInt>(n);
  z->next_out = area + 2;
  // Two bytes are already taken by the head, and four are held back for the sum.
  z->avail_out = static_cast<uInt>(room - zlib_wrapping);
  z->data_type = Z_BINARY;
  // The whole input is offered at once, so only Z_STREAM_END is success.
  const int result = deflate(z, Z_FINISH);
  uint8_t* end = area + 2 + z->total_out;
  if (result == Z_STREAM_END) {
    const uint32_t sum = adler32_sum(1, bytes, static_cast<size_t>(n));
    for (int shift = 24; shift >= 0; shift -= 8) *end++ = static_cast<uint8_t>(sum >> shift);
  }
  *out_length = static_cast<int32_t>(end - area);
  // The high bit makes even Z_OK, which deflate returns when the output room runs out, a nonzero
  // status.
  return result == Z_STREAM_END ? 0 : host::make_status(static_cast<uint32_t>(result) | 0x80000000u);
}

host::Status compress(DocumentBlock* d, const uint8_t* bytes, int32_t n, uint8_t** out, int32_t* out_length,
                      bool* reset_failed, bool uncompressed_fallback) {
  const int64_t room = compressed_room(d, n);
  const uint32_t flags = zero_filled | (uncompressed_fallback ? host::pool_flags::has_fallback : 0u);
  auto* area = static_cast<uint8_t*>(vmalcp_handler(d->context->pool, static_cast<size_t>(room), flags));
  *out = nullptr;
  // Here out_length is not set, so the caller must go by the status.
  if (!area) return host::status::no_memory;
  bool reset = false;
  const host::Status status = compress_into(d, bytes, n, area, room, out_length, &reset);
  if (reset) {
    vmfree_handler(d->context->pool, area, 0, free_flags);
    if (reset_failed) *reset_failed = true;
    return status;
  }
  *out = area;
  return status;
}

ImageEntry* add_image(DocumentBlock* d) {
  const auto count = static_cast<size_t>(d->image_count);
  // The table moves with each new image, so an ImageEntry pointer from an earlier call must not be
  // kept.
  auto* grown = static_cast<ImageEntry*>(vmalcp_handler(d->context->pool, (count + 1) * sizeof(ImageEntry), zero_filled));
  if (!grown) return nullptr;
  if (d->images) {
    std::memcpy(grown, d->images, count * sizeof(ImageEntry));
    vmfree_handler(d->context->pool, d->images, 0, free_flags);
  }
  d->images = grown;
  // The count is not raised here. Until the caller raises it, the entry is not part of the table,
  // and the next call would drop it.
  ImageEntry* e = &grown[count];
  char name[16] = "/IM";
  set_counted(e->name, std::string_view(name, static_cast<size_t>(3 + wzcichr(d->image_count, name + 3))));
  return e;
}

void write_image_object(DocumentBlock* d, ImageEntry* e) {
  OutputControlBlock* out = d->output;
  end_record(out);
  // The bytes of the dictionary, counted as they are handed over.
  int32_t head = 0;
  auto text = [&](std::string_view t) {
    write(out, t);
    head += static_cast<int32_t>(t.size());
  };
  auto number = [&](int32_t v) {
    char digits[12];
    text(std::string_view(digits, static_cast<size_t>(wzcichr(v, digits))));
  };
  number(e->object_number);
  text(" 0 obj\r<<\r/Type /XObject\r");
  text("/Subtype /Image\r/Name ");
  text(counted_text(e->name));
  text("\r/Width ");
  number(e->width);
  text("\r/Height ");
  number(e->height);
  text("\r/BitsPerComponent ");
  number(e->bits);
  // A PDF image mask may not have a colour space, so it is one or the other.
  if (e->mask)
    text("\r/ImageMask true\r");
  else
    text(e->colour_space == 2 ? "\r/ColorSpace /DeviceGray\r" : "\r/ColorSpace /DeviceRGB\r");
  if (e->filter.length > 0) text(counted_text(e->filter));
  text("\r/Length ");
  number(e->data_length);
  // PDF wants a line feed after the stream keyword, with or without a carriage return before it; a
  // lone carriage return is not allowed.
  text(">>\rstream\r\n");
  end_record(out);
  write_data(out, e->data, e->data_length);
  end_record(out);
  constexpr std::string_view tail = "\r\nendstream\rendobj\r";
  write(out, tail);
  end_record(out);
  // The three parts written add up to the object's full length; the record ends between them are
  // not counted.
  enter_object(d, e->object_number, head + e->data_length + static_cast<int32_t>(tail.size()));
}

}  // namespace pdf
