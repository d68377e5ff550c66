// Encodings: the fixed table of encoding ids with their canonical names, and transcoding
// through iconv for the text services and for files opened with an encoding of their own.
#pragma once
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "host/gcb.h"
#include "host/status.h"

namespace kernel {

class Kernel;
class ServiceTable;

struct Encoding {
  int32_t id;
  const char* canonical;  // the name of form 6, as a document's charset names it
  const char* iconv_name;
  int32_t font_charset;   // the font character set a document's fonts ask for
  int32_t max_bytes;      // the most bytes one character takes
  const char* aliases;    // blank-separated; compared ignoring case, '-', '_' and '.'
  int32_t code_page;      // the Windows code page a document names for it
};

namespace encoding_id {
constexpr int32_t unicode_big_endian = 24;  // two-byte Unicode, most significant byte first
constexpr int32_t utf8 = 20;
constexpr int32_t latin1 = 29;              // the printer drivers' command encoding
// The East Asian multi-byte sets.
constexpr int32_t shift_jis = 50;
constexpr int32_t euc_jp = 51;
constexpr int32_t gb2312 = 52;
constexpr int32_t big5 = 53;
constexpr int32_t euc_kr = 54;
constexpr int32_t gbk = 55;
}  // namespace encoding_id

// The length of the longest start of text, at most room bytes, that ends on a character
// boundary of the session encoding: a text cut to a width or a buffer never ends inside a
// UTF-8 sequence.
size_t character_cut(std::string_view text, size_t room);

const Encoding* find_encoding(int32_t id);
// The table the control block's encoding record hands the modules: kind and most bytes a
// character by encoding id, *count entries.
const host::EncodingDescription* encoding_descriptions(int32_t* count);
const Encoding* find_encoding(std::string_view name);

// One direction of conversion between two encodings of the table.
class Transcoder {
 public:
  // Null, with *status set, when either id is unknown or iconv cannot convert between them.
  static std::unique_ptr<Transcoder> open(int32_t from, int32_t to, host::Status* status);
  ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  // Appends the converted bytes to out. An incomplete character at the end is kept for the
  // next call unless final. With substitute, input that cannot be converted becomes "?" and
  // *substituted is set; without, the call fails with not_transcodable.
  host::Status convert(const char* in, size_t length, std::string& out, bool final,
                       bool substitute, bool* substituted = nullptr);
  // Whether convert would give the text back as it stands: both encodings keep ASCII as it
  // is, the text is ASCII, and no incomplete character waits from an earlier call.
  bool keeps_as_is(const char* in, size_t length) const {
    if (!ascii_kept_ || !pending_.empty()) return false;
    // Eight bytes at a time: a byte of a text that is not ASCII has its top bit set.
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word;
      std::memcpy(&word, in + i, sizeof word);
      bits |= word;
    }
    // The rest, under eight bytes (the texts measured and drawn are mostly that short), by
    // four, two and one.
    if (length - i >= 4) {
      uint32_t word;
      std::memcpy(&word, in + i, sizeof word);
      bits |= word;
      i += 4;
    }
    if (length - i >= 2) {
      uint16_t word;
      std::memcpy(&word, in + i, sizeof word);
      bits |= word;
      i += 2;
    }
    if (i < length) bits |= static_cast<unsigned char>(in[i]);
    return (bits & 0x8080808080808080u) == 0;
  }

 private:
  Transcoder(iconv_t cd, iconv_t measure, bool ascii_kept, bool composes)
      : cd_(cd), measure_(measure), ascii_kept_(ascii_kept), composes_(composes) {}
  // Bytes of the source character at p: what is skipped when it cannot be converted.
  size_t character_length(char* p, size_t left);
  iconv_t cd_;
  iconv_t measure_;       // source to UTF-32, to find where a character ends
  bool ascii_kept_;       // both encodings stateless, with ASCII as it is
  bool composes_;         // UTF-8 into another encoding: accents composed first
  std::string pending_;   // an incomplete character kept from the last call
  std::string question_;  // "?" in the target encoding
};

// Makes the control block's session encoding follow the ENCODING option.
void sync_session_encoding(Kernel& kernel);
void install_encodings(ServiceTable& table);

}  // namespace kernel
