// Case, class and translate tables, and the class table of a double-byte session.
#include "kernel/core/text.h"

#include <cmath>
#include <cstring>

#include "kernel/core/dbcs.h"
#include "kernel/core/encodings.h"
#include "kernel/core/kernel.h"
#include "kernel/core/services.h"

namespace kernel {

Text::Text() {
  for (int c = 0; c < 256; ++c) {
    upper_[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    lower_[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    uint8_t k = 0;
    if (c >= '0' && c <= '9') k |= host::char_class::digit | host::char_class::hex_digit;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) k |= 0x03;  // letters
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= host::char_class::hex_digit;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
      k |= host::char_class::blank;
    classes_[c] = k;
  }
  // Table 0 is the identity; 1 lower case; 2 upper case (the printing support upper-cases
  // device types through it); 3 and 4 the identity until a session installs its own.
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 256; ++c) translate_[i][c] = static_cast<uint8_t>(c);
  translate_[1] = lower_;
  translate_[2] = upper_;
  // The numeric missing value is a NaN with a recognisable payload.
  uint64_t bits = 0xFFFFFE0000000000ull;
  std::memcpy(&missing_.numeric, &bits, sizeof bits);
  encoding_.current_id = 0;
  encoding_.command_id = encoding_id::latin1;
  encoding_.table = encoding_descriptions(&encoding_.table_count);
}

void Text::attach(host::GlobalControlBlock& gcb) {
  gcb.upper_case = upper_.data();
  gcb.lower_case = lower_.data();
  gcb.char_class = classes_.data();
  gcb.missing = &missing_;
  gcb.charset = &charset_;
  for (int i = 0; i < 5; ++i) tables_.table[i] = translate_[i].data();
  gcb.translate = &tables_;
  gcb.encoding = &encoding_;
}

void Text::set_encoding_id(int32_t id) {
  encoding_.current_id = id;
  if (charset_.double_byte > 0) set_double_byte(charset_.double_byte);
}

void Text::set_double_byte(int32_t encoding_id) {
  charset_.double_byte = encoding_id > 0 ? encoding_id : 0;
  if (charset_.double_byte == 0) {
    charset_.classes = nullptr;
    return;
  }
  fill_double_byte_classes(encoding_.current_id, double_byte_classes_.data());
  charset_.classes = double_byte_classes_.data();
}

namespace {
void translate(char* text, int32_t length, const uint8_t* table) {
  if (!text) return;
  for (int32_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
}
void k_wzstrup(char* text, int32_t length) { translate(text, length, current().gcb()->upper_case); }
void k_wzstrlo(char* text, int32_t length) { translate(text, length, current().gcb()->lower_case); }
}  // namespace

void Text::install(ServiceTable& table) {
  KERNEL_INSTALL(table, wzstrup, &k_wzstrup);
  KERNEL_INSTALL(table, wzstrlo, &k_wzstrlo);
}

}  // namespace kernel
