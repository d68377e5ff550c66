// The output channel: yugpopn reads the printer's settings and protocol and opens a temporary
// file of records; yugpwrt ends one record; yugpcls copies the temporary file to the output
// fileref once per copy, each record wrapped and encoded by the protocol (WriteOutput), or
// hands it to the printer's viewer command. The channel's first failure ends it: the
// temporary file is closed and released at once, and every later call answers that failure.
#include "drivers/common/yugpio.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/wzstr.h"
#include "drivers/common/yugpreg.h"
#include "host/services.h"

namespace {

using host::Status;
namespace status = host::status;

constexpr char eye_catcher[8] = {'Y', 'U', 'G', 'P', 'I', 'O', 'C', 'B'};
constexpr char printing_key[] = "CORE\\PRINTING";
constexpr char protocols_key[] = "CORE\\PRINTING\\PROTOCOLS";
constexpr char output_subkey[] = "PRINTER SETUP\\OUTPUT";
constexpr char advanced_subkey[] = "ADVANCED";
constexpr char temporary_device[] = "TEMP    ";
constexpr char default_name[] = "Default";
constexpr char no_protocol_name[] = "None";

constexpr int32_t default_mode = 4370;
constexpr int32_t default_record_format = host::record_format::stream;
constexpr int32_t default_record_length = 80;
// The longest record a printer's "Buffer Size" may ask for: the buffer of a record is held
// whole, so a longer one would only cost memory (hundreds of megabytes for the largest).
constexpr int64_t longest_record = 1 << 20;
constexpr int32_t stream_bit = 0x02;
constexpr int32_t carriage_bit = 0x10;  // the host's record flag that takes one byte more
constexpr int32_t reading_mode_cleared = 0x0E;
constexpr int32_t information_items = 1023;
constexpr int32_t command_encoding = 29;
constexpr int32_t utf8_encoding = 20;
constexpr int32_t text_room = 256;
constexpr int32_t protocol_text_room = 32;
constexpr int32_t name_room = 255;
constexpr int32_t viewer_name_room = 1023;
constexpr int32_t viewer_command_room = 1280;
constexpr uint32_t zeroed = 6;
constexpr uint32_t free_flags = 4;

// Messages of set 664.
constexpr int32_t message_set = 664;
constexpr int32_t records_written_generic = 6;  // (records)
constexpr int32_t records_written_to = 7;       // (records, name length, name)
constexpr int32_t viewer_failed = 37;           // (command)
constexpr int32_t records_too_long = 41;        // (record length, longest)
constexpr int32_t replaced_generic = 8;         // (characters, their list's length and text)
constexpr int32_t replaced_to = 9;              // (characters, name length, name, list length, list)
// The characters the note names, each as U+XXXX and its Unicode name; those beyond are
// counted but not named.
constexpr int32_t most_named = 12;
constexpr int32_t generic_option = 4184;

// ---- registry readers

// An open registry key, closed when it goes.
class Key {
 public:
  explicit Key(host::TaskContext* context) : context_(context) {}
  ~Key() {
    if (key_) yaaclos(context_, key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Status open(void* parent, const char* path, int32_t length) {
    return yugpregistryopen(context_, parent, path, length, &key_);
  }
  Status open_printer(const host::Easel* easel, const char* subkey, int32_t length) {
    const auto& name = easel->options.printer_name;
    return yugporg(context_, name.text, name.length, &key_, subkey, length);
  }
  bool is_open() const { return key_ != nullptr; }
  // A value of at most room bytes; false when it is missing or longer.
  bool bytes(const char* name, int32_t name_length, void* buffer, int32_t room, int32_t* length) const {
    if (!key_) return false;
    int32_t type = 0;
    *length = room;
    if (!host::failed(yaaqval(context_, key_, name, name_length, &type, buffer, length, 0, 0))) return true;
    *length = 0;
    return false;
  }
  template <int N>
  bool text(const char* name, host::CountedText<N>& out, int32_t room = N) const {
    int32_t length = 0;
    bool found = bytes(name, static_cast<int32_t>(std::strlen(name)), out.text, room, &length);
    out.length = static_cast<int16_t>(length);
    return found;
  }
  // A 4-byte number.
  bool number(const char* name, int32_t* value) const {
    int32_t v = 0, length = 0;
    if (!bytes(name, static_cast<int32_t>(std::strlen(name)), &v, sizeof v, &length) || length != sizeof v)
      return false;
    *value = v;
    return true;
  }
  void* get() const { return key_; }

 private:
  host::TaskContext* context_;
  void* key_ = nullptr;
};

// CORE\PRINTING\<driver language>, and below it the subkey when one is given.
Status open_language_key(Key& key, const host::Easel* easel, const char* subkey) {
  char path[yugp_path_room + 1];
  int32_t length = subkey
      ? wzstcat(path, yugp_path_room, '\\', 3, printing_key, int32_t{sizeof printing_key - 1},
                easel->language, int32_t{3}, subkey, static_cast<int32_t>(std::strlen(subkey)))
      : wzstcat(path, yugp_path_room, '\\', 2, printing_key, int32_t{sizeof printing_key - 1},
                easel->language, int32_t{3});
  return key.open(nullptr, path, length);
}

// The value of CORE\PRINTING\<language>\<subkey> named by the printer's "Device Type", else
// the one named "Default" (the only one asked when the device type cannot be read).
bool device_type_value(const host::Easel* easel, const char* subkey, void* buffer, int32_t room,
                       int32_t* length) {
  host::CountedText<256> device{};
  {
    Key output(easel->context);
    if (!host::failed(output.open_printer(easel, output_subkey, sizeof output_subkey - 1)))
      output.text("Device Type", device);
  }
  Key key(easel->context);
  if (host::failed(open_language_key(key, easel, subkey))) return false;
  if (device.length > 0 && key.bytes(device.text, device.length, buffer, room, length)) return true;
  return key.bytes(default_name, sizeof default_name - 1, buffer, room, length);
}

// ---- the block

void free_block(OutputControlBlock* block) {
  host::PoolObject* pool = block->easel->context->pool;
  if (block->buffer) vmfree_handler(pool, block->buffer, 0, free_flags);
  if (block->scratch) vmfree_handler(pool, block->scratch, 0, free_flags);
  vmfree_handler(pool, block, 0, free_flags);
}

host::TaskContext* context_of(const OutputControlBlock* block) { return block->easel->context; }

void release_temporary(OutputControlBlock* block) {
  yxrdasg(block->temporary_fileref, context_of(block));
}

// The protocol's values, read from CORE\PRINTING\PROTOCOLS\<name>; all zero when the key
// does not open.
void InitializeProtocol(OutputControlBlock* block, const char* name, int32_t length) {
  ProtocolDescription& p = block->protocol;
  p = ProtocolDescription{};
  char path[yugp_path_room + 1];
  if (int32_t{sizeof protocols_key} + length > yugp_path_room) return;
  int32_t path_length = wzstcat(path, yugp_path_room, '\\', 2, protocols_key,
                                int32_t{sizeof protocols_key - 1}, name, length);
  Key key(context_of(block));
  if (path_length <= 0 || host::failed(key.open(nullptr, path, path_length))) return;
  struct {
    const char* name;
    ProtocolText* text;
  } const texts[] = {{"File Start", &p.file_start},
                     {"File End", &p.file_end},
                     {"Buffer Start", &p.buffer_start},
                     {"Buffer End", &p.buffer_end}};
  for (const auto& t : texts) {
    int32_t n = 0;
    key.bytes(t.name, static_cast<int32_t>(std::strlen(t.name)), t.text->text, protocol_text_room, &n);
    t.text->length = static_cast<int16_t>(n);
  }
  int32_t n = 0;
  key.bytes("Characters Encoded", 18, p.encoded, sizeof p.encoded, &n);
  p.encoded_count = static_cast<int16_t>(n);
  if (p.encoded_count > 0) key.bytes("Character Start", 15, &p.character_start, 1, &n);
  if (key.bytes("Padding", 7, &p.padding, 1, &n) && n == 1) p.padded = 1;
  key.number("Data Encoding", &p.data_encoding);
  key.number("Length Size", &p.length_size);
  key.number("Buffer Size", &p.buffer_size);
}

bool hexadecimal(int32_t data_encoding) { return data_encoding == 1 || data_encoding == 3; }

// Bytes each data byte may take when wrapped.
int32_t expansion(const ProtocolDescription& p) {
  if (p.encoded_count > 0) return 3;
  return hexadecimal(p.data_encoding) ? 2 : 1;
}

// Bytes of the length prefix a wrapped record gets.
int32_t prefix_bytes(const ProtocolDescription& p) {
  if (p.encoded_count > 0) return 0;
  return p.length_size == 1 || p.length_size == 2 ? p.length_size : 0;
}

// Record sizes of the open: the temporary record's data size S (the capacity) and the output
// record size B. False when the protocol record leaves no room for the driver's bytes.
struct Sizes {
  int64_t data;    // S
  int64_t output;  // B
};

bool record_sizes(const OutputControlBlock* block, const OutputOpenAttributes* attributes,
                  int32_t default_length, Sizes* sizes) {
  const ProtocolDescription& p = block->protocol;
  const int64_t L = attributes->record_length, D = default_length;
  const int64_t BS = block->buffer_start.length, BE = block->buffer_end.length;
  const int64_t PS = p.buffer_start.length, PE = p.buffer_end.length;
  const int64_t FS = p.file_start.length, FE = p.file_end.length;
  const int64_t N = p.length_size, k = expansion(p);
  const int64_t f = (attributes->record_format & carriage_bit) ? 1 : 0;
  int64_t T;
  if (N > 0 && N < 4) {
    const int64_t M = int64_t{1} << (8 * N);
    T = BS + L + BE;
    if (L <= 0 || T > M) T = M;
  } else if (N > 0) {
    // A prefix of four bytes or more caps nothing.
    T = L <= 0 ? D : BS + L + BE;
  } else {
    T = L <= 0 ? D : L;
  }
  int64_t S, B = p.buffer_size;
  if (B > 0) {
    // The buffer texts are read back and wrapped with the driver's bytes, so they count
    // against the protocol's record as often as the encoding repeats a byte.
    S = (B - PS - PE - N - f) / k - BS - BE;
    if (S < FS || S < FE || S <= 0) return false;
  } else {
    S = T - BS - BE + f;
    B = BS + S + BE;
    if (p.encoded_count > 0)
      B += 3 * S;
    else if (hexadecimal(p.data_encoding))
      B *= 2;
    B += PS + PE + N;
    // Whatever the formula, the buffer of a copy holds the largest wrapped record.
    B = std::max(B, PS + PE + prefix_bytes(p) + k * (BS + S + BE));
  }
  // Every record must hold driver bytes besides the buffer texts.
  if (S <= BS + BE || BS + S + BE > std::numeric_limits<int32_t>::max() / 4 ||
      B > std::numeric_limits<int32_t>::max())
    return false;
  sizes->data = S;
  sizes->output = B;
  return true;
}

Status write_record(OutputControlBlock* block, const char* bytes, int32_t length) {
  return block->file->entries->write(block->file->argument, bytes, length, block->write_option);
}

// The bytes that "Characters Encoded" lists, as a table.
struct EncodedSet {
  bool listed[256];
};

// Wraps one record of the temporary file into the record buffer and writes it.
Status WriteOutput(OutputControlBlock* block, const EncodedSet& encoded, const char* bytes,
                   int32_t length) {
  static constexpr char upper_digits[] = "0123456789ABCDEF";
  static constexpr char lower_digits[] = "0123456789abcdef";
  const ProtocolDescription& p = block->protocol;
  char* out = block->buffer;
  const int32_t capacity = block->capacity;
  // The sizes of the open keep every record within the buffer; a record that would pass it
  // is refused rather than written past its end.
  const int64_t most = int64_t{p.buffer_start.length} + prefix_bytes(p) +
                       int64_t{expansion(p)} * length + p.buffer_end.length;
  if (most > capacity) return yugp_status::protocol_record_too_small;
  int32_t fill = 0;
  std::memcpy(out, p.buffer_start.text, p.buffer_start.length);
  fill = p.buffer_start.length;
  const char* digits = p.data_encoding == 3 ? lower_digits : upper_digits;
  auto put = [&](uint8_t byte) {
    if (hexadecimal(p.data_encoding)) {
      out[fill++] = digits[byte >> 4];
      out[fill++] = digits[byte & 0x0F];
    } else if (p.data_encoding == 2) {
      out[fill++] = static_cast<char>(byte | 0xF0);
    } else {
      out[fill++] = static_cast<char>(byte);
    }
  };
  if (p.encoded_count == 0) {
    if (p.length_size == 1 || p.length_size == 2) out[fill++] = static_cast<char>(length & 0xFF);
    if (p.length_size == 2) out[fill++] = static_cast<char>((length >> 8) & 0xFF);
    if (!hexadecimal(p.data_encoding) && p.data_encoding != 2) {
      // Bytes as they are: the record's data in one copy.
      if (length > 0) std::memcpy(out + fill, bytes, static_cast<size_t>(length));
      fill += std::max(length, 0);
    } else {
      for (int32_t i = 0; i < length; ++i) put(static_cast<uint8_t>(bytes[i]));
    }
  } else {
    for (int32_t i = 0; i < length; ++i) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      if (!encoded.listed[byte]) {
        out[fill++] = static_cast<char>(byte);
        continue;
      }
      out[fill++] = p.character_start;
      put(byte);
    }
  }
  std::memcpy(out + fill, p.buffer_end.text, p.buffer_end.length);
  fill += p.buffer_end.length;
  if (fill == 0) return 0;
  if (p.padded) {
    std::memset(out + fill, static_cast<unsigned char>(p.padding), static_cast<size_t>(capacity - fill));
    fill = capacity;
  }
  Status s = write_record(block, out, fill);
  if (!host::failed(s)) ++block->records_written;
  return s;
}

// A "File Start" or "File End" record: padded to the record size when padding is on.
Status write_file_text(OutputControlBlock* block, const ProtocolText& text) {
  const ProtocolDescription& p = block->protocol;
  std::memcpy(block->buffer, text.text, text.length);
  int32_t length = text.length;
  if (p.padded && length < block->capacity) {
    std::memset(block->buffer + length, static_cast<unsigned char>(p.padding),
                static_cast<size_t>(block->capacity - length));
    length = block->capacity;
  }
  return write_record(block, block->buffer, length);
}

// Opens the easel's output fileref for the copies, with its record buffer and File Start.
// On failure nothing of the output stays open.
Status OpenOutput(OutputControlBlock* block) {
  host::Easel* easel = block->easel;
  Status s = yxropen(&block->file, easel->options.output_fileref, easel->context,
                     &block->output_attributes);
  if (host::failed(s)) {
    block->file = nullptr;
    yprrlog(0, s);
    return s;
  }
  s = yxrinfo(block->file, easel->options.output_fileref, easel->context, information_items,
              block->output_attributes.info_argument, &block->info);
  if (host::failed(s)) {
    yxclose(block->file);
    block->file = nullptr;
    return s;
  }
  // B bytes, or the longer File Start or File End when one exceeds B.
  const ProtocolDescription& p = block->protocol;
  const int32_t B = block->output_attributes.record_length;
  const int32_t room = std::max({B, int32_t{p.file_start.length}, int32_t{p.file_end.length}});
  block->buffer = static_cast<char*>(vmalcp_handler(easel->context->pool, static_cast<size_t>(room), zeroed));
  if (!block->buffer) {
    yxclose(block->file);
    block->file = nullptr;
    return status::no_memory;
  }
  block->fill = 0;
  block->capacity = B;
  if (p.file_start.length > 0) s = write_file_text(block, p.file_start);
  if (host::failed(s)) {
    yxclose(block->file);
    block->file = nullptr;
  }
  return s;
}

// The code points of the characters the block lists (in the session's encoding, each
// followed by a blank): a UTF-8 session's read as they are, another's through a transcoder
// into UTF-8.
std::u32string listed_codes(OutputControlBlock* block) {
  std::string text(block->unshown, static_cast<size_t>(block->unshown_length));
  const host::EncodingInfo* encoding = v_global_gcb_anchor ? v_global_gcb_anchor->encoding : nullptr;
  if (encoding && encoding->current_id != utf8_encoding) {
    host::Transcoder* to_utf8 = nullptr;
    const host::TranscoderOptions options{0, 256, 0};
    std::string converted(text.size() * 4 + 16, '\0');
    auto room = static_cast<int32_t>(converted.size());
    if (host::failed(wztxtri(context_of(block), &to_utf8, encoding->current_id, utf8_encoding, &options)) || !to_utf8)
      return {};
    const bool done = !host::failed(to_utf8->convert(to_utf8, text.data(), static_cast<int32_t>(text.size()),
                                                     converted.data(), &room));
    wztxtrt(to_utf8);
    if (!done) return {};
    text.assign(converted.data(), static_cast<size_t>(std::max(room, 0)));
  }
  std::u32string codes;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < text.size(); ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (c != U' ') codes.push_back(c);
  }
  return codes;
}

// The listed characters as the note names them: "U+2265 GREATER-THAN OR EQUAL TO, U+0378
// <unassigned-0378>", the names Unicode's (ICU's), "..." after the most named.
std::string named_characters(OutputControlBlock* block) {
  const std::u32string codes = listed_codes(block);
  std::string out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i == static_cast<size_t>(most_named)) {
      out += ", ...";
      break;
    }
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(codes[i]));
    char name[128];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        u_charName(static_cast<UChar32>(codes[i]), U_EXTENDED_CHAR_NAME, name, sizeof name, &error);
    if (!out.empty()) out += ", ";
    out += number;
    if (U_SUCCESS(error) && length > 0) out.append(" ").append(name, static_cast<size_t>(std::min<int32_t>(length, sizeof name - 1)));
  }
  return out;
}

// Writes File End, logs the records written and closes the output file. The result is the
// first failure of the File End write and the close.
Status CloseOutput(OutputControlBlock* block) {
  Status s = 0;
  if (block->protocol.file_end.length > 0) {
    s = write_file_text(block, block->protocol.file_end);
    if (!host::failed(s)) ++block->records_written;
  }
  double generic = 0;
  const bool named = host::failed(xyrngef(generic_option, nullptr, 0, &generic, 0, context_of(block))) ||
                     generic == 0;
  if (block->messages > 0) {
    if (!named)
      xpmlog(message_set, records_written_generic, block->records_written);
    else
      xpmlog(message_set, records_written_to, block->records_written, block->info.name_length,
             block->info.name);
  }
  // Characters the fonts cannot show are never lost without a word: one note per file.
  if (block->replaced > 0) {
    const std::string list = named_characters(block);
    const auto listed = static_cast<int32_t>(list.size());
    if (!named)
      xpmlog(message_set, replaced_generic, block->replaced, listed, list.data());
    else
      xpmlog(message_set, replaced_to, block->replaced, block->info.name_length, block->info.name, listed,
             list.data());
  }
  Status closed = yxclose(block->file);
  block->file = nullptr;
  return host::failed(s) ? s : closed;
}

// The temporary file's name for the viewer, taken while the file is open: its information
// holds the name only so long.
struct ViewerName {
  char text[viewer_name_room + 1];
  int32_t length;
};

void take_name(const OutputControlBlock* block, ViewerName* name) {
  name->length = std::clamp(block->info.name_length, 0, viewer_name_room);
  std::memcpy(name->text, block->info.name, static_cast<size_t>(name->length));
  name->text[name->length] = '\0';
}

// Hands the temporary file to the viewer command: the viewer text with its first "%s"
// replaced by the file's name. Nothing else in the text is read as a directive.
Status run_viewer(OutputControlBlock* block, const ViewerName& name) {
  char command[viewer_command_room + 1];
  const char* viewer = block->viewer.text;
  const int32_t viewer_length = block->viewer.length;
  int32_t at = wzstndx(viewer, viewer_length, "%s", 2);
  int32_t length = 0;
  auto append = [&](const char* text, int32_t n) {
    n = std::min(n, viewer_command_room - length);
    std::memcpy(command + length, text, static_cast<size_t>(n));
    length += n;
  };
  if (at < 0) {
    append(viewer, viewer_length);
  } else {
    append(viewer, at);
    append(name.text, name.length);
    append(viewer + at + 2, viewer_length - at - 2);
  }
  command[length] = '\0';
  int32_t completion = 0;
  Status s = wzoscmd(context_of(block), command, &completion);
  if (host::failed(s))
    yprrlog(0, s);
  else if (completion != 0)
    xpmlog(message_set, viewer_failed, command);
  return s;
}

// One copy: every record of the temporary file through WriteOutput. 0 at the end of the
// file, else the first failure of the open, a read or a write.
Status copy_once(OutputControlBlock* block, const EncodedSet& encoded, host::FileOpenBlock* reading) {
  host::TaskContext* context = context_of(block);
  host::FileHandle* temporary = nullptr;
  Status s = yxropen(&temporary, block->temporary_fileref, context, reading);
  if (host::failed(s)) {
    yprrlog(0, s);
    return s;
  }
  for (;;) {
    const char* record = nullptr;
    int32_t length = reading->record_length;
    s = temporary->entries->read(temporary->argument, &record, &length, 0);
    if (s == status::end_of_file) {
      s = 0;
      break;
    }
    if (host::failed(s) || host::failed(s = WriteOutput(block, encoded, record, length))) {
      yprrlog(0, s);
      break;
    }
  }
  Status closed = yxclose(temporary);
  return host::failed(s) ? s : closed;
}

}  // namespace

Status end_channel(OutputControlBlock* block, Status s) {
  block->status = s;
  if (block->file) {
    yxclose(block->file);
    block->file = nullptr;
    release_temporary(block);
  }
  yprrlog(0, s);
  return s;
}

Status stop_drawing(OutputControlBlock* block, Status s) {
  if (!block->status) end_channel(block, s);
  return status::already_reported;
}

int32_t yugpbuffersize(host::Easel* easel) {
  int32_t size = 0;
  {
    Key advanced(easel->context);
    if (!host::failed(advanced.open_printer(easel, advanced_subkey, sizeof advanced_subkey - 1)) &&
        advanced.number("Buffer Size", &size))
      return size;
  }
  Key language(easel->context);
  if (host::failed(open_language_key(language, easel, nullptr)) || !language.number("Buffer Size", &size))
    return 0;
  return size;
}

int32_t yugprecfm(host::Easel* easel) {
  int32_t format = 0, length = 0;
  if (!device_type_value(easel, "Record Type", &format, sizeof format, &length) || length != sizeof format)
    return 0;
  return format;
}

Status yugpdeviceprotocol(host::Easel* easel, char* name, int32_t* length) {
  const int32_t room = *length;
  *length = 0;
  int32_t found = 0;
  if (!device_type_value(easel, "Protocol", name, room, &found)) return status::registry_no_value;
  *length = found;
  return 0;
}

Status yugpopn(host::Easel* easel, OutputOpenAttributes* attributes, int32_t write_option,
               OutputControlBlock** out) {
  *out = nullptr;
  host::TaskContext* context = easel->context;
  // 1.
  auto* block = static_cast<OutputControlBlock*>(vmalcp_handler(context->pool, sizeof(OutputControlBlock), zeroed));
  if (!block) return status::no_memory;
  std::memcpy(block->eye_catcher, eye_catcher, sizeof eye_catcher);
  block->records_written = 0;
  block->easel = easel;
  // 2.
  int32_t default_length = default_record_length;
  block->messages = 1;
  {
    Key printing(context);
    if (!host::failed(printing.open(nullptr, printing_key, sizeof printing_key - 1))) {
      printing.number("Messages", &block->messages);
      printing.number("Buffer Size", &default_length);
    }
  }
  // 3.
  {
    Key advanced(context);
    if (!host::failed(advanced.open_printer(easel, advanced_subkey, sizeof advanced_subkey - 1))) {
      int32_t messages = 0;
      if (block->messages <= 1 && advanced.number("Messages", &messages) && messages != 1)
        block->messages = messages;
      advanced.text("Buffer Start", block->buffer_start);
      advanced.text("Buffer End", block->buffer_end);
      advanced.text("Viewer", block->viewer);
      block->viewer.length = static_cast<int16_t>(wzstrip(block->viewer.text, block->viewer.length));
    }
  }
  // 4.
  char name[name_room + 1];
  int32_t name_length = 0;
  bool named = false;
  {
    Key output(context);
    if (!host::failed(output.open_printer(easel, output_subkey, sizeof output_subkey - 1)) &&
        output.bytes("Protocol", 8, name, name_room, &name_length)) {
      named = !(name_length == sizeof default_name - 1 &&
                std::memcmp(name, default_name, sizeof default_name - 1) == 0);
    }
  }
  if (!named) {
    name_length = name_room;
    named = !host::failed(yugpdeviceprotocol(easel, name, &name_length));
  }
  // 5.
  if (named)
    InitializeProtocol(block, name, name_length);
  else
    name_length = 0;
  // 6.
  if (attributes->mode == 0) attributes->mode = default_mode;
  if (attributes->record_format == 0) attributes->record_format = default_record_format;
  // 7. A record longer than any buffer a printer takes is refused with its size, not
  // reported as one too short for the request.
  const int64_t asked = std::max<int64_t>(
      {attributes->record_length > 0 ? attributes->record_length : int64_t{default_length},
       block->protocol.buffer_size});
  if (asked > longest_record) {
    xpmlog(message_set, records_too_long, static_cast<int32_t>(asked), static_cast<int32_t>(longest_record));
    free_block(block);
    return host::status::already_reported;
  }
  Sizes sizes{};
  if (!record_sizes(block, attributes, default_length, &sizes)) {
    free_block(block);
    return yugp_status::protocol_record_too_small;
  }
  const auto S = static_cast<int32_t>(sizes.data);
  block->output_attributes = *attributes;
  block->output_attributes.record_length = static_cast<int32_t>(sizes.output);
  attributes->record_length = block->buffer_start.length + S + block->buffer_end.length;
  if (!(attributes->record_format & stream_bit)) attributes->record_format = host::record_format::record;
  block->write_option = write_option;
  // 8.
  std::memset(block->temporary_fileref, ' ', sizeof block->temporary_fileref);
  Status s = yxrasgn(block->temporary_fileref, context, temporary_device, nullptr, 0, nullptr);
  if (host::failed(s)) {
    yprrlog(0, s);
    free_block(block);
    return s;
  }
  s = yxropen(&block->file, block->temporary_fileref, context, attributes);
  if (host::failed(s)) {
    yprrlog(0, s);
    release_temporary(block);
    free_block(block);
    return s;
  }
  s = yxrinfo(block->file, block->temporary_fileref, context, information_items, 0, &block->info);
  if (host::failed(s)) {
    yxclose(block->file);
    release_temporary(block);
    free_block(block);
    return s;
  }
  // 10, before the buffer: the buffer end text may change its length.
  std::memcpy(block->transcoders, easel->transcoders, sizeof block->transcoders);
  const int32_t session = v_global_gcb_anchor->encoding->current_id;
  block->output_encoding = command_encoding;
  if (name_length == sizeof no_protocol_name - 1 &&
      wzsteqn(name, name_length, no_protocol_name, sizeof no_protocol_name - 1)) {
    block->output_encoding = session;
    if (block->buffer_end.length > 0 && session != command_encoding && block->transcoders[3]) {
      char original[text_room];
      const int32_t original_length = block->buffer_end.length;
      std::memcpy(original, block->buffer_end.text, static_cast<size_t>(original_length));
      int32_t room = text_room;
      if (!host::failed(block->transcoders[3]->convert(block->transcoders[3], original, original_length,
                                                     block->buffer_end.text, &room)))
        block->buffer_end.length = static_cast<int16_t>(room);
    }
  }
  // 9.
  block->capacity = S;
  if (S <= block->buffer_start.length + block->buffer_end.length) {
    s = yugp_status::protocol_record_too_small;
  } else {
    block->buffer = static_cast<char*>(
        vmalcp_handler(context->pool, static_cast<size_t>(S + block->buffer_end.length), zeroed));
    if (!block->buffer) s = status::no_memory;
  }
  if (host::failed(s)) {
    yxclose(block->file);
    release_temporary(block);
    free_block(block);
    return s;
  }
  std::memcpy(block->buffer, block->buffer_start.text, static_cast<size_t>(block->buffer_start.length));
  block->fill = block->buffer_start.length;
  block->packed = 0;
  block->status = 0;
  *out = block;
  return 0;
}

Status yugpwrt(OutputControlBlock* block) {
  if (block->status) return block->status;
  const int32_t start = block->buffer_start.length;
  if (block->fill <= start) return 0;
  std::memcpy(block->buffer + block->fill, block->buffer_end.text, static_cast<size_t>(block->buffer_end.length));
  Status s = write_record(block, block->buffer, block->fill + block->buffer_end.length);
  block->fill = start;
  if (host::failed(s)) return end_channel(block, s);
  ++block->records_written;
  return s;
}

Status yugpcls(OutputControlBlock* block, int32_t copies) {
  host::TaskContext* context = context_of(block);
  // 1. The failure already closed and released the temporary file.
  if (block->status) {
    Status s = block->status;
    free_block(block);
    return s;
  }
  // 2.
  vmfree_handler(context->pool, block->buffer, 0, free_flags);
  block->buffer = nullptr;
  host::FileOpenBlock reading{};
  reading.mode = (block->info.mode & ~reading_mode_cleared) | host::file_mode::input;
  reading.record_format = block->info.record_format;
  reading.record_length = block->info.record_length;
  block->records_written = 0;
  ViewerName name{};
  if (block->viewer.length > 0) take_name(block, &name);
  Status s = yxclose(block->file);
  block->file = nullptr;
  // 3.
  if (host::failed(s) || copies <= 0) {
    release_temporary(block);
    free_block(block);
    return s;
  }
  // 4.
  if (block->viewer.length > 0) {
    s = run_viewer(block, name);
    release_temporary(block);
    free_block(block);
    return s;
  }
  // 5.
  s = OpenOutput(block);
  if (host::failed(s)) {
    release_temporary(block);
    free_block(block);
    return s;
  }
  // 6. The first failure ends the copies: a partial copy is never reported as written.
  EncodedSet encoded{};
  for (int32_t i = 0; i < block->protocol.encoded_count; ++i)
    encoded.listed[static_cast<uint8_t>(block->protocol.encoded[i])] = true;
  for (int32_t copy = 0; copy < copies && !host::failed(s); ++copy) s = copy_once(block, encoded, &reading);
  // 7.
  release_temporary(block);
  if (host::failed(s)) {
    yxclose(block->file);
    free_block(block);
    return s;
  }
  s = CloseOutput(block);
  free_block(block);
  return s;
}

namespace {

// The bytes of the session character at the start of text: a UTF-8 sequence in a UTF-8
// session, else one byte.
size_t character_length(std::string_view text) {
  const auto b = static_cast<unsigned char>(text[0]);
  const host::EncodingInfo* encoding = v_global_gcb_anchor ? v_global_gcb_anchor->encoding : nullptr;
  if (!encoding || encoding->current_id != utf8_encoding || b < 0xC0) return 1;
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  n = std::min(n, text.size());
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return k;
  return n;
}

// Keeps each character of the drawn text that its transcoder gives as "?" in the block's
// list, once.
void name_replaced(OutputControlBlock* block, std::string_view drawn) {
  host::Transcoder* t = block->easel ? block->easel->transcoders[0] : nullptr;
  if (!t) return;
  for (size_t i = 0; i < drawn.size();) {
    const std::string_view c = drawn.substr(i, character_length(drawn.substr(i)));
    i += c.size();
    char out[16];
    int32_t room = sizeof out;
    if (c == "?" || (!host::failed(t->convert(t, c.data(), static_cast<int32_t>(c.size()), out, &room)) &&
                     std::memchr(out, '?', static_cast<size_t>(std::clamp<int32_t>(room, 0, sizeof out))) == nullptr))
      continue;
    std::string entry(c);
    entry += ' ';
    const std::string listed = " " + std::string(block->unshown, static_cast<size_t>(block->unshown_length));
    if (listed.find(" " + entry) != std::string::npos) continue;
    if (block->unshown_length + static_cast<int32_t>(entry.size()) > static_cast<int32_t>(sizeof block->unshown)) return;
    std::memcpy(block->unshown + block->unshown_length, entry.data(), entry.size());
    block->unshown_length += static_cast<int32_t>(entry.size());
  }
}

}  // namespace

void yugpcount_replaced(OutputControlBlock* block, std::string_view drawn, std::string_view converted) {
  if (!block) return;
  const auto marks = [](std::string_view text) {
    return static_cast<int32_t>(std::count(text.begin(), text.end(), '?'));
  };
  if (const int32_t added = marks(converted) - marks(drawn); added > 0) {
    block->replaced += added;
    name_replaced(block, drawn);
  }
}
