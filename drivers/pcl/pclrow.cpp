// PCL raster row compression. Every compressor keeps its output inside the caller's n-byte
// buffer: it gives up with 0 before a write would make the output no shorter than the row.
#include "drivers/pcl/pclrow.h"

#include <cstring>

namespace pcl {

int32_t yugprle(const uint8_t* row, uint8_t* out, int32_t n) {
  if (n <= 0) return 0;
  int32_t length = 0;
  uint8_t byte = row[0];
  int32_t run = 1;
  for (int32_t i = 1; i < n; ++i) {
    if (row[i] == byte && run < 256) {
      ++run;
      continue;
    }
    // A run of 256 is written full when its byte goes on; a different byte ends it.
    out[length++] = static_cast<uint8_t>(run - 1);
    out[length++] = byte;
    if (length >= n - 2) return 0;
    byte = row[i];
    run = 1;
  }
  // The last pair: a form as long as the row (or longer) is no gain and would not fit.
  if (length + 2 >= n) return 0;
  out[length++] = static_cast<uint8_t>(run - 1);
  out[length++] = byte;
  return length;
}

namespace {

// PackBits output that gives up once a run would take the output past n - 2 bytes.
class PackBits {
 public:
  PackBits(uint8_t* out, int32_t n) : out_(out), limit_(n - 2) {}
  bool literal(const uint8_t* bytes, int32_t count) {
    if (length_ + 1 + count > limit_) return false;
    out_[length_++] = static_cast<uint8_t>(count - 1);
    std::memcpy(out_ + length_, bytes, static_cast<size_t>(count));
    length_ += count;
    return true;
  }
  bool repeat(uint8_t byte, int32_t count) {
    if (length_ + 2 > limit_) return false;
    out_[length_++] = static_cast<uint8_t>(1 - count);
    out_[length_++] = byte;
    return true;
  }
  int32_t length() const { return length_; }

 private:
  uint8_t* out_;
  int32_t limit_;
  int32_t length_ = 0;
};

}  // namespace

int32_t yugppck(const uint8_t* row, uint8_t* out, int32_t n) {
  if (n <= 0) return 0;
  PackBits packed(out, n);
  int32_t literal_start = 0;  // pending literal bytes: literal_start .. previous byte - 1
  int32_t repeat = 0;         // equal bytes counted so far (0: no repeat run open)
  for (int32_t i = 1; i < n; ++i) {
    const int32_t previous = i - 1;
    if (row[i] == row[previous]) {
      if (repeat == 0) {
        if (previous > literal_start && !packed.literal(row + literal_start, previous - literal_start)) return 0;
        repeat = 1;
      }
      if (++repeat == 129) {
        if (!packed.repeat(row[previous], 128)) return 0;
        repeat = 1;  // the current byte starts a new count
      }
      literal_start = i;
      continue;
    }
    if (repeat > 1) {
      if (!packed.repeat(row[previous], repeat)) return 0;
      repeat = 0;
      literal_start = i;
      continue;
    }
    // A single byte left of a repeat is a literal byte.
    repeat = 0;
    if (i - literal_start == 129) {
      if (!packed.literal(row + literal_start, 128)) return 0;
      literal_start += 128;
    }
  }
  if (repeat > 1) {
    if (!packed.repeat(row[n - 1], repeat)) return 0;
  } else if (!packed.literal(row + literal_start, n - literal_start)) {
    return 0;
  }
  return packed.length();
}

int32_t yugpcmd(uint8_t* out, int32_t count, int32_t offset) {
  const int32_t bytes = count < 1 ? 1 : count;
  int32_t length = 0;
  if (offset < 31) {
    out[length++] = static_cast<uint8_t>(((bytes - 1) << 5) | offset);
    return length;
  }
  out[length++] = static_cast<uint8_t>(((bytes - 1) << 5) | 31);
  // The offset less 31 in bytes of 255 and a last byte below 255 (0 when it comes out even).
  for (offset -= 31; offset >= 255; offset -= 255) out[length++] = 255;
  out[length++] = static_cast<uint8_t>(offset);
  return length;
}

int32_t yugpdrc(const uint8_t* row, uint8_t* out, uint8_t* seed, int32_t n) {
  int32_t length = 0;
  int32_t offset = 0;  // unchanged bytes since the last command's bytes
  int32_t i = 0;
  while (i < n) {
    if (row[i] == seed[i]) {
      ++offset;
      ++i;
      continue;
    }
    int32_t end = i;
    while (end < n && row[end] != seed[end]) ++end;
    if (i == 0 && end == n) {
      // Every byte differs: the row itself is shorter than any command form of it.
      std::memcpy(seed, row, static_cast<size_t>(n));
      return 0;
    }
    std::memcpy(seed + i, row + i, static_cast<size_t>(end - i));
    for (int32_t at = i; at < end; at += 8) {
      const int32_t count = end - at < 8 ? end - at : 8;
      const int32_t skip = at == i ? offset : 0;
      const int32_t header = skip < 31 ? 1 : 2 + (skip - 31) / 255;
      if (length + header + count >= n) return 0;
      length += yugpcmd(out + length, count, skip);
      std::memcpy(out + length, row + at, static_cast<size_t>(count));
      length += count;
    }
    offset = 0;
    i = end;
  }
  return length;
}

}  // namespace pcl
