// Output notices: the packets an agent sends the host's results notification (xamsend) when a
// file of its destination is opened or closed, or when a text line is to be shown, and the
// agent's trace and notice switches in the host words that open its instance data.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/objects.h"
#include "host/output.h"

namespace kel::notice {

// Events of the notice header.
constexpr int32_t opened = 16;
constexpr int32_t closed = 32;
constexpr int32_t text_line = 256;

// A file notice of the document: {total, kind, file kind (1973), 0, length 1 + 1}, the file's
// name and its URL (551), each NUL-ended, and 4 bytes more, zeroed. An opened notice names the
// path (527) and is not sent when the document cannot be asked; a closed notice names the file
// name (2023), or the path when that is empty, and goes out with empty texts and kind 0 when
// the document cannot be asked. The packet comes from the document's pool; a failed allocation
// answers 0x80000803 and sends nothing.
host::Status send_file(host::Object* document, int32_t content_class, int32_t kind, int32_t event);

// A text-line notice: {text length + 17, value, 0}, the text NUL-ended and 4 bytes more, zeroed.
host::Status send_line(host::Object* document, int32_t content_class, std::string_view text,
                       int32_t value);

// Bit 0 of the byte the first host word addresses: "Entered."/"Exited." trace lines.
inline bool traced(const host::HostWords& words) {
  const auto* flags = static_cast<const uint8_t*>(words.word_0);
  return flags && (flags[0] & 1);
}
// Bit 0 of the second byte the second host word addresses: output notices are sent.
inline bool notices_on(const host::HostWords& words) {
  const auto* flags = static_cast<const uint8_t*>(words.word_1);
  return flags && (flags[1] & 1);
}
// A trace line through zuntrce when the switch is on.
void trace(const host::HostWords& words, host::ClassInfo* info, int32_t selector,
           const char* text);

}  // namespace kel::notice
