// Base64 encoding and decoding over a 64-character alphabet and its 256-entry reverse table.
#include "common/ldb64.h"

#include <array>

namespace {

// Encoding packs three bytes into 24 bits and writes them as four 6-bit indexes into the alphabet;
// decoding maps characters back through a reverse table built at compile time and regroups them by
// four. Both directions test the output's capacity before they write, so their loops carry no
// bounds checks.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t not_in_alphabet = 255;
constexpr int32_t groups_per_line = 19;  // 76 characters

constexpr std::array<uint8_t, 256> make_reverse() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = not_in_alphabet;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> reverse = make_reverse();

constexpr bool is_skipped_blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

int32_t encode_base64(const uint8_t* data, int32_t length, char* output, int32_t capacity,
                      int32_t* output_length, int32_t line_flag) {
  if (!data || !output || length < 0) return -1;
  // Counted in 64 bits, so that neither the rounding up nor the multiplication by 4 can overflow
  // for a length near the int32_t limit.
  const int64_t groups = (static_cast<int64_t>(length) + 2) / 3;
  int64_t needed = 4 * groups;
  // Room for a line feed after each full line, the closing line feed and the NUL. 57 bytes make 19
  // groups: 76 characters and 1 + 2 more, 79 in all, of which the reported length counts 78.
  if (line_flag) needed += groups / groups_per_line + 2;
  if (!output_length || capacity < needed) return -1;

  int32_t out = 0;
  int32_t in = 0;
  int64_t group = 0;
  while (in < length) {
    const int32_t left = length - in;
    const uint32_t b0 = data[in];
    const uint32_t b1 = left > 1 ? data[in + 1] : 0;
    const uint32_t b2 = left > 2 ? data[in + 2] : 0;
    // Missing bytes count as zero. A lone 0xFF gives 0xFF0000, whose first two indexes are 63 and
    // 48, so the output is "/w==".
    const uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
    output[out++] = alphabet[(bits >> 18) & 63];
    output[out++] = alphabet[(bits >> 12) & 63];
    output[out++] = left > 1 ? alphabet[(bits >> 6) & 63] : '=';
    output[out++] = left > 2 ? alphabet[bits & 63] : '=';
    in += left > 2 ? 3 : left;
    if (line_flag && ++group % groups_per_line == 0) output[out++] = '\n';
  }
  if (line_flag) {
    output[out++] = '\n';
    output[out] = '\0';
  }
  *output_length = out;
  return 0;
}

int32_t decode_base64(const char* text, int32_t length, uint8_t* output, int32_t capacity,
                      int32_t* output_length) {
  if (!text || !output || !output_length || length < 0) return -1;
  // Depends on the text length alone, blanks included: 8 characters ask for 10 bytes although they
  // decode to 6 at most.
  if (capacity < (length / 4) * 3 + 4) return -1;

  bool foreign = false;
  bool padded = false;
  int32_t out = 0;
  uint32_t values[4] = {};
  int held = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '=') {
      padded = true;
      // Nothing after the first "=" is looked at, so a foreign character there does not change the
      // answer.
      break;
    }
    const uint8_t value = reverse[static_cast<uint8_t>(c)];
    if (value == not_in_alphabet) {
      if (!is_skipped_blank(c)) foreign = true;
      continue;
    }
    // Only alphabet characters are counted, so a group may run across a line break.
    values[held++] = value;
    if (held < 4) continue;
    const uint32_t bits = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    output[out++] = static_cast<uint8_t>(bits >> 16);
    output[out++] = static_cast<uint8_t>(bits >> 8);
    output[out++] = static_cast<uint8_t>(bits);
    held = 0;
  }
  // A group cut short by "=": two characters carry one byte, three carry two. Without an
  // "=" such a remainder gives nothing. The capacity test above leaves room for both.
  if (padded && held >= 2) {
    // For "/w==" the values 63 and 48 give 0xFF0000, and the top byte, 0xFF, is the one written.
    const uint32_t bits = (values[0] << 18) | (values[1] << 12) | (held > 2 ? values[2] << 6 : 0);
    output[out++] = static_cast<uint8_t>(bits >> 16);
    if (held == 3) output[out++] = static_cast<uint8_t>(bits >> 8);
  }
  *output_length = out;
  return foreign ? -1 : 0;
}
