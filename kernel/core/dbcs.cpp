// The double-byte session: the class table and scanner of the session encoding's characters
// of several bytes, the case-blind comparison over them, and the conversion of a session text
// into the double-byte character set through iconv.
#include "kernel/core/dbcs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/core/encodings.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"
#include "kernel/core/text.h"

namespace kernel {

namespace {

namespace id = encoding_id;

// Message 990/31: a DOUBLE_BYTE option that names no double-byte encoding.
constexpr int32_t message_set = 990;
constexpr int32_t not_double_byte = 31;
// The double-byte encodings, in the order a message lists them.
constexpr int32_t double_byte_ids[] = {id::shift_jis, id::euc_jp, id::gbk,
                                       id::gb2312,    id::big5,   id::euc_kr};
// The wzsxinf code of the information wzsxcvt converts with.
constexpr int32_t conversion_information = 9;

bool within(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

// How many bytes follow b when it begins a character: 0 for a character of one byte, -1 for a
// byte that begins none.
int following_bytes(int32_t encoding, uint8_t b) {
  if (b < 0x80) return 0;
  switch (encoding) {
    case encoding_id::utf8:
      if (within(b, 0xC2, 0xDF)) return 1;
      if (within(b, 0xE0, 0xEF)) return 2;
      if (within(b, 0xF0, 0xF4)) return 3;
      return -1;
    case id::shift_jis:
      if (within(b, 0xA1, 0xDF)) return 0;  // the katakana of one byte
      return within(b, 0x81, 0x9F) || within(b, 0xE0, 0xFC) ? 1 : -1;
    case id::euc_jp:
      if (b == 0x8F) return 2;
      return b == 0x8E || within(b, 0xA1, 0xFE) ? 1 : -1;
    case id::gb2312:
    case id::euc_kr:
      return within(b, 0xA1, 0xFE) ? 1 : -1;
    case id::gbk:
    case id::big5:
      return within(b, 0x81, 0xFE) ? 1 : -1;
    default:
      return 0;  // an encoding of one byte a character
  }
}

// Whether b can be the k-th following byte (from 1) of a character that begins with first.
bool continues(int32_t encoding, uint8_t first, int k, uint8_t b) {
  switch (encoding) {
    case encoding_id::utf8:
      return within(b, 0x80, 0xBF);
    case id::shift_jis:
      return within(b, 0x40, 0x7E) || within(b, 0x80, 0xFC);
    case id::euc_jp:
      return first == 0x8E && k == 1 ? within(b, 0xA1, 0xDF) : within(b, 0xA1, 0xFE);
    case id::gb2312:
    case id::euc_kr:
      return within(b, 0xA1, 0xFE);
    case id::gbk:
      return within(b, 0x40, 0x7E) || within(b, 0x80, 0xFE);
    case id::big5:
      return within(b, 0x40, 0x7E) || within(b, 0xA1, 0xFE);
    default:
      return false;
  }
}

int32_t session_encoding() {
  const host::GlobalControlBlock* gcb = current().gcb();
  const int32_t id = gcb && gcb->encoding ? gcb->encoding->current_id : 0;
  return id != 0 ? id : encoding_id::latin1;
}

int32_t k_wzsxoff(void* state, int32_t position) {
  return scan_position(static_cast<const char*>(state), position, session_encoding());
}

// Equal lengths and equal texts, the bytes of one-byte characters compared through the
// upper-case table and the bytes of longer characters exactly.
int32_t k_wzsxeqn(const char* a, int32_t length_a, const char* b, int32_t length_b) {
  if (length_a != length_b) return 0;
  if (length_a <= 0) return 1;
  if (!a || !b) return 0;
  const uint8_t* upper = current().gcb()->upper_case;
  const int32_t encoding = session_encoding();
  for (int32_t i = 0; i < length_a; ++i) {
    const auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    if (x == y) continue;
    if (scan_position(a, i, encoding) != byte_kind::single || scan_position(b, i, encoding) != byte_kind::single)
      return 0;
    if (upper[x] != upper[y]) return 0;
  }
  return 1;
}

host::Status k_wzsxinf(int32_t code, int32_t* information) {
  if (!information) return host::status::bad_request;
  if (code != conversion_information) return host::status::not_supported;
  *information = current().text().double_byte();
  return 0;
}

// The session text converted, through iconv, into the encoding that the information names (its
// own encoding when 0). A byte sequence that is no character of the source, a character the
// target lacks and a character the text cuts short each become "?". A result longer than the
// room is cut before the character that does not fit.
int32_t k_wzsxcvt(const char* text, int32_t length, char* target, int32_t room, int32_t from, int32_t information,
                  int32_t) {
  if (length < 0 || room < 0 || (!text && length > 0) || (!target && room > 0)) return host::status::bad_request;
  if (from == -1) from = session_encoding();
  const int32_t to = information != 0 ? information : from;
  host::Status status = 0;
  auto transcoder = Transcoder::open(from, to, &status);
  if (!transcoder) return status;
  std::string out;
  status = transcoder->convert(text, static_cast<size_t>(length), out, true, true);
  if (host::failed(status)) return status;
  auto n = static_cast<int32_t>(std::min(out.size(), static_cast<size_t>(room)));
  if (static_cast<size_t>(n) < out.size())
    while (n > 0 && scan_position(out.data(), n, to) == byte_kind::following) --n;
  if (n > 0) std::memcpy(target, out.data(), static_cast<size_t>(n));
  return n;
}

}  // namespace

int32_t double_byte_encoding(std::string_view name) {
  const Encoding* e = find_encoding(name);
  if (!e) return 0;
  for (int32_t known : double_byte_ids)
    if (e->id == known) return known;
  return 0;
}

std::vector<std::string> double_byte_names() {
  std::vector<std::string> canonical, aliases;
  for (int32_t known : double_byte_ids) {
    const Encoding* e = find_encoding(known);
    if (!e) continue;
    canonical.emplace_back(e->canonical);
    std::string_view rest = e->aliases;
    while (!rest.empty()) {
      const size_t blank = rest.find(' ');
      const std::string alias(rest.substr(0, blank));
      if (alias != canonical.back()) aliases.push_back(alias);
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  }
  canonical.insert(canonical.end(), aliases.begin(), aliases.end());
  return canonical;
}

void fill_double_byte_classes(int32_t encoding_id, uint8_t table[256]) {
  for (int b = 0; b < 256; ++b)
    table[b] = following_bytes(encoding_id, static_cast<uint8_t>(b)) > 0 ? host::char_class::double_byte_lead : 0;
}

int32_t scan_position(const char* text, int32_t position, int32_t encoding_id) {
  if (!text || position < 0) return byte_kind::invalid;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  // Back to a byte where a character surely begins. In UTF-8 that is any byte that is not a
  // following byte (at most three back); in the double-byte sets it is the byte after one
  // that begins no character of two bytes, since such a byte ends whatever it belongs to.
  int32_t j = position;
  if (encoding_id == encoding_id::utf8) {
    for (int back = 0; back < 3 && j > 0 && within(t[j], 0x80, 0xBF); ++back) --j;
  } else {
    while (j > 0 && following_bytes(encoding_id, t[j - 1]) > 0) --j;
  }
  // Then forward, a character at a time, to the position.
  while (true) {
    const int n = following_bytes(encoding_id, t[j]);
    if (n <= 0) {
      if (j == position) return n == 0 ? byte_kind::single : byte_kind::invalid;
      ++j;
      continue;
    }
    if (j == position) return byte_kind::first;
    int k = 1;
    for (; k <= n; ++k) {
      // j + k is at most the position here.
      if (!continues(encoding_id, t[j], k, t[j + k])) break;
      if (j + k == position) return byte_kind::following;
    }
    // A whole character before the position, or a first byte whose character breaks off at
    // byte j + k (the bytes before it begin no character): go on after it.
    j += k;
  }
}

void sync_double_byte(Kernel& kernel) {
  Options::Option* option = kernel.options().find("DOUBLE_BYTE");
  if (!option || option->kind != Options::Kind::character || option->text.empty()) {
    kernel.text().set_double_byte(0);
    return;
  }
  const int32_t encoding = double_byte_encoding(option->text);
  if (encoding == 0) kernel.log().message(message_set, not_double_byte, option->text.c_str());
  kernel.text().set_double_byte(encoding);
}

void install_double_byte(ServiceTable& table) {
  KERNEL_INSTALL(table, wzsxoff, &k_wzsxoff);
  KERNEL_INSTALL(table, wzsxeqn, &k_wzsxeqn);
  KERNEL_INSTALL(table, wzsxinf, &k_wzsxinf);
  KERNEL_INSTALL(table, wzsxcvt, &k_wzsxcvt);
}

}  // namespace kernel
