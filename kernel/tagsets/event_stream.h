// The compiled event stream as the tagset compiler writes it, and a readable dump of a
// stream for tests and diagnostics: one line per record with its position, so a failing
// test shows what was compiled.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kernel {

// Appends records with the stream's alignment: 2-byte values at even positions, 4-byte
// values at multiples of 4, padding bytes 0, little-endian.
class EventStreamWriter {
 public:
  void tag(int16_t tag) { put16(tag); }
  void put16(int16_t value);
  void put32(int32_t value);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  void align(size_t to);
  std::vector<uint8_t> bytes_;
};

// The records of a stream, one per line ("0008 1603 statement PUT"), operands indented
// below their 2689 record. strings[id - 1] is the text of string id id; ids without a text
// show as "#id". A damaged stream ends with a line that says where and why.
std::string dump_event_stream(std::span<const uint8_t> stream,
                              const std::vector<std::string>& strings);

}  // namespace kernel
