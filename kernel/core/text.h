// The tables a module reads from the control block (upper and lower case, character
// classes, the five standard translate tables), the missing value and the session
// encoding, with the case-conversion services over them and the double-byte class table.
#pragma once
#include <array>
#include <cstdint>

#include "host/gcb.h"

namespace kernel {

class ServiceTable;

class Text {
 public:
  Text();
  void attach(host::GlobalControlBlock& gcb);
  void install(ServiceTable& table);

  const uint8_t* upper() const { return upper_.data(); }
  const uint8_t* lower() const { return lower_.data(); }
  const uint8_t* classes() const { return classes_.data(); }
  // A translate table of the control block (0-4); tests may change one.
  uint8_t* translate_table(int index) { return translate_[index].data(); }
  void set_encoding_id(int32_t id);
  // A double-byte session printing in the encoding of the id (0: none). Its class table
  // follows the session encoding.
  void set_double_byte(int32_t encoding_id);
  int32_t double_byte() const { return charset_.double_byte; }

 private:
  std::array<uint8_t, 256> upper_{}, lower_{}, classes_{};
  std::array<uint8_t, 256> double_byte_classes_{};
  std::array<std::array<uint8_t, 256>, 5> translate_{};
  host::MissingValues missing_{};
  host::CharacterSetInfo charset_{};
  host::TranslateTables tables_{};
  host::EncodingInfo encoding_{};
};

}  // namespace kernel
