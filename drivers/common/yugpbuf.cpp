// Packing into the output channel's record buffer: bytes (converted first when the driver
// names a transcoder), numbers as decimal text, integers; a piece that does not fit ends the
// record first. Beside them the small text utilities the drivers share.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "common/fracdigits.h"
#include "common/wzstr.h"
#include "drivers/common/yugpio.h"
#include "host/services.h"

namespace {

constexpr int32_t scratch_minimum = 1024;
constexpr int32_t integer_characters = 11;
// yugppdb writes at most this many fraction digits: a double holds no more that a driver
// could use, and the number is made on the stack.
constexpr int32_t most_decimals = 64;
constexpr int32_t shift_kind = 3;
// An encoding the table does not describe is sized as the widest one.
constexpr int32_t widest_character = 4;

// Whether every byte is a printable ASCII character (a blank to a tilde).
bool printable_ascii(const char* bytes, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(bytes[i]) - 0x20u > 0x7Eu - 0x20u) return false;
  return true;
}

// Whether the transcoder gives the printable ASCII characters back as they are. Each
// conversion starts and ends in the encodings' initial states, so a piece of such characters
// then converts to itself: the transcoder is probed once and the answer kept in the block.
bool keeps_printable(OutputControlBlock* block, host::Transcoder* transcoder) {
  for (const OutputControlBlock::KeptAscii& k : block->kept_ascii)
    if (k.transcoder == transcoder) return k.keeps != 0;
  char probe[0x7F - 0x20];
  for (int i = 0; i < static_cast<int>(sizeof probe); ++i) probe[i] = static_cast<char>(0x20 + i);
  char converted[sizeof probe * widest_character];
  int32_t room = sizeof converted;
  const host::Status s = transcoder->convert(transcoder, probe, sizeof probe, converted, &room);
  const bool keeps = !host::failed(s) && room == static_cast<int32_t>(sizeof probe) &&
                     std::memcmp(probe, converted, sizeof probe) == 0;
  for (OutputControlBlock::KeptAscii& k : block->kept_ascii) {
    if (k.transcoder) continue;
    k = {transcoder, keeps ? 1 : 0};
    break;
  }
  return keeps;
}

// Copies bytes into the record buffer, ending the record whenever it is full.
void append(OutputControlBlock* block, const char* bytes, int32_t length) {
  if (length > 0 && block->status == 0 && length <= yugproom(block)) {
    std::memcpy(block->buffer + block->fill, bytes, static_cast<size_t>(length));
    block->fill += length;
    block->packed += length;
    return;
  }
  while (length > 0 && block->status == 0) {
    int32_t room = yugproom(block);
    if (room <= 0) {
      yugpwrt(block);
      continue;
    }
    const int32_t n = std::min(room, length);
    std::memcpy(block->buffer + block->fill, bytes, static_cast<size_t>(n));
    block->fill += n;
    block->packed += n;
    bytes += n;
    length -= n;
  }
}

// Places a number's text: converted to the output encoding when the session's differs, and
// after ending the record when its real length does not fit.
void place_number(OutputControlBlock* block, const char* text, int32_t length) {
  char converted[yugp_number_room(most_decimals) * widest_character];
  host::Transcoder* transcoder = block->transcoders[0];
  if (block->output_encoding != v_global_gcb_anchor->encoding->current_id && transcoder &&
      !keeps_printable(block, transcoder)) {
    int32_t room = sizeof converted;
    host::Status s = transcoder->convert(transcoder, text, length, converted, &room);
    if (host::failed(s)) {
      end_channel(block, s);
      return;
    }
    text = converted;
    length = room;
  }
  if (length > yugproom(block) && host::failed(yugpwrt(block))) return;
  append(block, text, length);
}

// The digits of a whole number.
int32_t write_whole(uint32_t whole, char* buffer) {
  char digits[10];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  for (int32_t i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  return n;
}

}  // namespace

int32_t yugproom(const OutputControlBlock* block) {
  return block->capacity - block->fill - block->buffer_end.length;
}

int32_t yugpbytes(OutputControlBlock* block, int32_t characters) {
  if (characters <= 0 || characters > OutputControlBlock::sized_room)
    return wztxc2b(characters, block->output_encoding);
  int32_t& bytes = block->sized_bytes[characters];
  if (bytes == 0) bytes = wztxc2b(characters, block->output_encoding);
  return bytes;
}

void yugppack(OutputControlBlock* block, const char* bytes, int32_t length,
              host::Transcoder* transcoder) {
  if (block->status || length <= 0) return;
  if (transcoder && printable_ascii(bytes, length) && keeps_printable(block, transcoder))
    transcoder = nullptr;
  if (transcoder) {
    const int32_t need = wztxc2b(length, block->output_encoding);
    if (need > block->scratch_capacity) {
      host::PoolObject* pool = block->easel->context->pool;
      int64_t capacity = std::max(need, scratch_minimum);
      if (block->scratch) {
        capacity = int64_t{block->scratch_capacity} + need;
        vmfree_handler(pool, block->scratch, 0, 4);
      }
      block->scratch = capacity > std::numeric_limits<int32_t>::max()
                           ? nullptr
                           : static_cast<char*>(vmalcp_handler(pool, static_cast<size_t>(capacity), 6));
      if (!block->scratch) {
        block->scratch_capacity = 0;
        end_channel(block, host::status::no_memory);
        return;
      }
      block->scratch_capacity = static_cast<int32_t>(capacity);
    }
    int32_t converted = need;
    host::Status s = transcoder->convert(transcoder, bytes, length, block->scratch, &converted);
    if (host::failed(s)) {
      end_channel(block, s);
      return;
    }
    bytes = block->scratch;
    length = converted;
  }
  append(block, bytes, length);
}

namespace {

// The text of a number as yugpcdb makes it, kept: the drivers write the same few coordinates
// again and again. Null when the text is too long to keep; it is then made in scratch.
const char* number_text(double value, int32_t decimals, char* scratch, int32_t* length) {
  struct KeptNumber {
    uint64_t bits;
    int32_t decimals_1;  // decimals + 1; 0: none kept
    int32_t length;
    char text[24];
  };
  // Zero-initialised, so that no guard is asked at each call.
  static thread_local std::array<KeptNumber, 256> kept{};
  const auto bits = std::bit_cast<uint64_t>(value);
  KeptNumber& k = kept[((bits * 0x9E3779B97F4A7C15u) >> 56) ^ static_cast<uint32_t>(decimals & 0xFF)];
  if (k.bits != bits || k.decimals_1 != decimals + 1) {
    *length = yugpcdb(value, scratch, decimals);
    if (*length > static_cast<int32_t>(sizeof k.text)) return scratch;
    k.bits = bits;
    k.decimals_1 = decimals + 1;
    k.length = *length;
    std::memcpy(k.text, scratch, static_cast<size_t>(*length));
  }
  *length = k.length;
  return k.text;
}

}  // namespace

void yugppdb(OutputControlBlock* block, double value, int32_t maximum, int32_t decimals) {
  if (block->status) return;
  if (wztxc2b(maximum, block->output_encoding) > yugproom(block) && host::failed(yugpwrt(block))) return;
  decimals = std::clamp(decimals, 0, most_decimals);
  char scratch[yugp_number_room(most_decimals)];
  int32_t length = 0;
  const char* text = number_text(value, decimals, scratch, &length);
  place_number(block, text, length);
}

bool yugpplain(OutputControlBlock* block, host::Transcoder* transcoder) {
  if (block->plain_state == 0 || block->plain_transcoder != transcoder) {
    host::Transcoder* number_transcoder = block->transcoders[0];
    const bool number_as_is = block->output_encoding == v_global_gcb_anchor->encoding->current_id ||
                              !number_transcoder || keeps_printable(block, number_transcoder);
    const bool after_as_is = !transcoder || keeps_printable(block, transcoder);
    block->plain_transcoder = transcoder;
    block->plain_state = number_as_is && after_as_is ? 1 : 2;
  }
  return block->plain_state == 1;
}

bool yugpas_is(OutputControlBlock* block, host::Transcoder* transcoder) {
  return !transcoder || keeps_printable(block, transcoder);
}

int32_t yugpnumber(double value, int32_t decimals, char* out, int32_t room) {
  decimals = std::clamp(decimals, 0, most_decimals);
  char scratch[yugp_number_room(most_decimals)];
  int32_t length = 0;
  const char* text = number_text(value, decimals, scratch, &length);
  if (length > room) return -1;
  std::memcpy(out, text, static_cast<size_t>(length));
  return length;
}

bool yugpput_whole(OutputControlBlock* block, const char* bytes, int32_t length, int32_t spare) {
  if (block->status || length <= 0 || yugproom(block) - length < spare) return false;
  std::memcpy(block->buffer + block->fill, bytes, static_cast<size_t>(length));
  block->fill += length;
  block->packed += length;
  return true;
}

void yugppdb_then(OutputControlBlock* block, double value, int32_t maximum, int32_t decimals,
                  char after, host::Transcoder* transcoder) {
  if (block->status) return;
  if (!yugpplain(block, transcoder) || !printable_ascii(&after, 1)) {
    yugppdb(block, value, maximum, decimals);
    yugppack(block, &after, 1, transcoder);
    return;
  }
  // As yugppdb and yugppack would, without converting either.
  if (yugpbytes(block, maximum) > yugproom(block) && host::failed(yugpwrt(block))) return;
  decimals = std::clamp(decimals, 0, most_decimals);
  char scratch[yugp_number_room(most_decimals)];
  int32_t length = 0;
  const char* text = number_text(value, decimals, scratch, &length);
  if (length > yugproom(block) && host::failed(yugpwrt(block))) return;
  if (block->status) return;
  if (length < yugproom(block)) {
    char* at = block->buffer + block->fill;
    std::memcpy(at, text, static_cast<size_t>(length));
    at[length] = after;
    block->fill += length + 1;
    block->packed += length + 1;
    return;
  }
  append(block, text, length);
  if (!block->status) append(block, &after, 1);
}

void yugppki(OutputControlBlock* block, int32_t value) {
  if (block->status) return;
  if (wztxc2b(integer_characters, block->output_encoding) > yugproom(block) && host::failed(yugpwrt(block)))
    return;
  char text[integer_characters];
  place_number(block, text, wzcichr(value, text));
}

int32_t yugpcdb(double value, char* buffer, int32_t decimals) {
  int32_t length = 0;
  // 1. -0.0 is not below zero and gets no sign.
  if (value < 0) {
    buffer[length++] = '-';
    value = -value;
  }
  // 2.
  if (value < 1)
    buffer[length++] = '0';
  else if (value < 4294967296.0)
    length += write_whole(static_cast<uint32_t>(value), buffer + length);
  else
    length += wzfmif(value, buffer + length, yugp_number_room(0) - length);
  // 3.
  buffer[length++] = '.';
  // 4.
  // A coordinate's fraction is exact in few binary places: its digits are worked out at
  // once, and wzfmff writes any other.
  int32_t fraction = 0;
  if (decimals > 0) {
    const bool whole_fits = value < 4294967296.0;
    const double part = whole_fits ? value - static_cast<double>(static_cast<uint32_t>(value)) : 0;
    fraction = whole_fits ? kel::fraction_digits(part, decimals, buffer + length) : -1;
    if (fraction < 0) fraction = wzfmff(value, buffer + length, decimals);
  }
  if (fraction > 0)
    length += fraction;
  else
    buffer[length++] = '0';
  return length;
}

namespace {

// "00" to "99": a number's digits are made two at a time from its end.
constexpr auto digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

int32_t decimal_digits(uint32_t n) {
  // The drivers' numbers are mostly coordinates and sizes of up to four digits.
  if (n < 100) return n < 10 ? 1 : 2;
  if (n < 10000) return n < 1000 ? 3 : 4;
  int32_t digits = 5;
  for (uint32_t bound = 100000; digits < 10 && n >= bound; bound *= 10) ++digits;
  return digits;
}

}  // namespace

int32_t wzcichr(int32_t value, char* buffer) {
  // The magnitude as unsigned, so that the most negative value prints in full.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int32_t length = 0;
  if (value < 0) buffer[length++] = '-';
  length += decimal_digits(magnitude);
  char* p = buffer + length;
  while (magnitude >= 100) {
    const uint32_t pair = magnitude % 100;
    magnitude /= 100;
    p -= 2;
    std::memcpy(p, &digit_pairs[2 * pair], 2);
  }
  if (magnitude >= 10) {
    std::memcpy(p - 2, &digit_pairs[2 * magnitude], 2);
  } else {
    p[-1] = static_cast<char>('0' + magnitude);
  }
  return length;
}

int32_t wzbpos(const char* bytes, int32_t length, char byte) {
  return wzstpos(bytes, length, byte);
}

int32_t wzstnot(const char* bytes, int32_t length, char byte) {
  if (!bytes) return -1;
  for (int32_t i = 0; i < length; ++i)
    if (bytes[i] != byte) return i;
  return -1;
}

int32_t wztxc2b(int32_t characters, int32_t encoding) {
  const host::EncodingInfo* info = v_global_gcb_anchor->encoding;
  const int64_t n = std::max(characters, 0);
  int64_t bytes = n * widest_character;
  if (info->table && encoding >= 0 && encoding < info->table_count && info->table[encoding].max_bytes > 0) {
    const host::EncodingDescription& e = info->table[encoding];
    bytes = e.kind == shift_kind ? (n + 1) / 2 * (2 * int64_t{e.shift_width} + 2) + n / 2
                                 : n * e.max_bytes;
  }
  return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}
