// The stream writer and the dump. The dump reads the stream as restore does, but only to
// describe it: it stops at the first record that breaks the format and says so.
#include "kernel/tagsets/event_stream.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "host/templates.h"

namespace kernel {

// Builds a stream of little-endian numbers in a byte vector, and turns such a stream back into
// lines of text. The writer pads to a value's own size before appending it, and Reader skips the
// same padding, counted from the start of the stream, so the two must change together. The dump
// loop reads a tag, then the fields that tag calls for. An operands record holds no count of its
// own, so the dump keeps the one from the condition or operand count record before it.
void EventStreamWriter::align(size_t to) {
  while (bytes_.size() % to != 0) bytes_.push_back(0);
}

void EventStreamWriter::put16(int16_t value) {
  align(2);
  const auto bits = static_cast<uint16_t>(value);
  bytes_.push_back(static_cast<uint8_t>(bits));
  bytes_.push_back(static_cast<uint8_t>(bits >> 8));
}

// A tag at position 0 ends at 2, so a 4-byte value after it gets two zero bytes first and starts
// at 4.
void EventStreamWriter::put32(int32_t value) {
  align(4);
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(bits >> shift));
}

namespace {

// The index is the kind number read from the stream, so the order of the entries matters.
constexpr const char* statement_names[] = {"PUT",   "PUTQ",  "TRIGGER", "BLOCK", "UNBLOCK",
                                           "BREAK", "NDENT", "XDENT",   "PUTL"};
constexpr const char* operand_names[] = {"line end", "literal", "style",   "variable",
                                         "macro",    "macro",   "dynamic", "dynamic"};
constexpr const char* condition_names[] = {"", "CMP", "ANY", "EXIST"};

// A read that fails gives no value but has already moved past the padding. Signs survive: the
// bytes FF FF come back from get16 as -1.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> stream) : stream_(stream) {}
  size_t position() const { return position_; }
  std::optional<int32_t> get16() {
    position_ += position_ % 2;
    if (position_ + 2 > stream_.size()) return std::nullopt;
    const auto bits = static_cast<uint16_t>(stream_[position_] | stream_[position_ + 1] << 8);
    position_ += 2;
    return static_cast<int16_t>(bits);
  }
  std::optional<int32_t> get32() {
    // At position 6 this adds 2. At 8 the inner remainder is 0, and the outer % 4 turns the
    // resulting 4 into no step at all.
    position_ += (4 - position_ % 4) % 4;
    if (position_ + 4 > stream_.size()) return std::nullopt;
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | stream_[position_ + static_cast<size_t>(i)];
    position_ += 4;
    return static_cast<int32_t>(bits);
  }

 private:
  std::span<const uint8_t> stream_;
  size_t position_ = 0;
};

// A number outside the table, or one whose entry is empty, is shown as "kind 12", so that the dump
// can go on.
template <size_t N>
std::string name_of(const char* const (&names)[N], int32_t value) {
  if (value >= 0 && static_cast<size_t>(value) < N && *names[value]) return names[value];
  return "kind " + std::to_string(value);
}

// Ids count from 1, so id 1 is strings[0], and 0 stands for no text.
std::string text_of(const std::vector<std::string>& strings, int32_t id) {
  if (id == 0) return "-";
  if (id < 0 || static_cast<size_t>(id) > strings.size()) return "#" + std::to_string(id);
  return "\"" + strings[static_cast<size_t>(id) - 1] + "\"";
}

std::string at(size_t position) {
  char buffer[24];  // room for any size_t
  std::snprintf(buffer, sizeof buffer, "%04zu", position);
  return buffer;
}

}  // namespace

std::string dump_event_stream(std::span<const uint8_t> stream,
                              const std::vector<std::string>& strings) {
  Reader in(stream);
  std::string out;
  int32_t pending_count = 0;
  // Keeps the lines finished so far and drops the one under way.
  auto damaged = [&](size_t position, std::string_view why) {
    out += at(position) + " damaged: " + std::string(why) + "\n";
    return out;
  };
  for (;;) {
    // Steps over the padding byte as get16 is about to, so that the printed position is that of
    // the tag itself.
    const size_t start = in.position() + in.position() % 2;
    const std::optional<int32_t> tag = in.get16();
    if (!tag) return damaged(start, "the stream ends without 614");
    std::string line = at(start) + " " + std::to_string(*tag) + " ";
    switch (*tag) {
      case host::event_tag::begin_list:
      case host::event_tag::finish_list: {
        const auto n = in.get32();
        const auto mark = in.get32();
        if (!n || !mark) return damaged(start, "cut short");
        line += (*tag == host::event_tag::begin_list ? "begin" : "finish");
        line += " n=" + std::to_string(*n) + " mark=" + std::to_string(*mark);
        break;
      }
      case host::event_tag::statement: {
        const auto kind = in.get32();
        if (!kind) return damaged(start, "cut short");
        line += "statement " + name_of(statement_names, *kind);
        break;
      }
      case host::event_tag::condition: {
        const auto kind = in.get32();
        const auto negate = in.get32();
        const auto count = in.get32();
        if (!kind || !negate || !count) return damaged(start, "cut short");
        line += "condition " + name_of(condition_names, *kind) + (*negate ? " negated" : "") +
                " count=" + std::to_string(*count);
        pending_count = *count;
        break;
      }
      case host::event_tag::operand_count: {
        const auto count = in.get32();
        if (!count) return damaged(start, "cut short");
        line += "operand count " + std::to_string(*count);
        pending_count = *count;
        break;
      }
      case host::event_tag::operands: {
        line += "operands";
        // The heading goes out before its operands, so those read before a cut still show below
        // it. The emptied line keeps the end of the loop from adding it again.
        out += line + "\n";
        line.clear();
        for (int32_t i = 0; i < pending_count; ++i) {
          const auto kind = in.get32();
          const auto id = in.get16();
          if (!kind || !id) return damaged(start, "operands cut short");
          std::string operand =
              "       " + name_of(operand_names, *kind) + " " + text_of(strings, *id);
          // Must agree with write_operands in the compiler: a value read for a kind that has none
          // would swallow the next operand's kind.
          if (host::operand_kind::has_value(*kind)) {
            const auto value = in.get32();
            if (!value) return damaged(start, "operands cut short");
            operand += " (" + std::to_string(*value) + ")";
          }
          out += operand + "\n";
        }
        // A further operands record with no count before it then reads no operands.
        pending_count = 0;
        break;
      }
      case host::event_tag::event_name: {
        const auto id = in.get16();
        const auto mode = in.get32();
        if (!id || !mode) return damaged(start, "cut short");
        line += "event " + text_of(strings, *id) + " mode=" + std::to_string(*mode & 0xFF);
        break;
      }
      case host::event_tag::skipped_word:
        if (!in.get32()) return damaged(start, "cut short");
        line += "skipped";
        break;
      case host::event_tag::skipped:
        line += "skipped";
        break;
      case host::event_tag::end:
        return out + line + "end\n";
      default:
        return damaged(start, "unknown tag " + std::to_string(*tag));
    }
    if (!line.empty()) out += line + "\n";
  }
}

}  // namespace kernel
