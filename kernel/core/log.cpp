// The log and the message services.
#include "kernel/core/log.h"

#include <algorithm>
#include <cstring>

#include "kernel/core/format.h"
#include "kernel/core/kernel.h"
#include "kernel/core/services.h"

namespace kernel {

// Turns messages, statuses and literal lines into log records, and gives the service table's
// entries access to them. Text is first expanded by format_text where it has a format, then goes
// through Log::write, which counts errors, echoes to the stream and stores the record. The service
// entries are thin: they reach the log through current(), so a kernel must be current when they
// run. A second group formats or looks up text for the caller and writes no record.
std::string visible_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      // Bytes from 0x80 up pass unchanged, so multi-byte characters stay whole.
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      constexpr char digits[] = "0123456789ABCDEF";
      shown += "\\x";
      // Two hex digits, high half first: byte 0x1B shows as \x1B.
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
    }
  }
  return shown;
}

void Log::write(LogRecord record) {
  reported_ = 0;
  // Errors are counted by how the text begins, whatever the record's kind, so a literal starting
  // with ERROR counts too. An empty or shorter text simply does not match.
  if (std::string_view(record.text).substr(0, 5) == "ERROR") ++errors_;
  if (stream_) {
    // One record, one line: its own final line end is the only one written as it stands.
    std::string_view text = record.text;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const std::string line = visible_text(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stream_);
  }
  // Moved last, because the view above reads record.text. The stored text stays unescaped, and is
  // kept even without a stream.
  records_.push_back(std::move(record));
}

void Log::message(int32_t set, int32_t number, va_list args) {
  LogRecord r;
  r.kind = LogRecord::Kind::message;
  r.set = set;
  r.number = number;
  if (const char* fmt = message_format(set, number)) {
    format_text(r.text, fmt, args, &r.arguments);
  } else {
    // With no format the arguments are not read and none are recorded: set 205, number 12 gives
    // "Message 205/12."
    r.text = "Message " + std::to_string(set) + "/" + std::to_string(number) + ".";
  }
  write(std::move(r));
}

void Log::message(int32_t set, int32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  // This picks the va_list overload, since an ellipsis is the weakest match; it does not call
  // itself.
  message(set, number, ap);
  va_end(ap);
}

void Log::status(host::Status code) {
  // The status of a failure whose own message was the last line says nothing more, however
  // many layers pass it up.
  if (was_reported(code)) return;
  LogRecord r;
  r.kind = LogRecord::Kind::status;
  r.code = code;
  r.text = severity_text(1) + std::string(": ") + status_text(code);
  write(std::move(r));
}

void Log::literal(const std::string& text) {
  LogRecord r;
  r.kind = LogRecord::Kind::literal;
  r.text = text;
  write(std::move(r));
}

void Log::literal_once(const std::string& text) {
  // The insertion succeeds only for a text not seen before, compared exactly.
  if (once_.insert(text).second) literal(text);
}

void Log::formatted(const char* format, va_list args) {
  LogRecord r;
  r.kind = LogRecord::Kind::literal;
  format_text(r.text, format, args);
  write(std::move(r));
}

bool Log::has_message(int32_t set, int32_t number) const {
  for (const auto& r : records_)
    if (r.kind == LogRecord::Kind::message && r.set == set && r.number == number) return true;
  return false;
}

std::string Log::all_text() const {
  std::string out;
  // Raw text, unlike the stream's: a record that already ends in a line end yields an empty line
  // here.
  for (const auto& r : records_) out += r.text + "\n";
  return out;
}

namespace {
host::Status k_xpmlog(int32_t set, int32_t number, va_list args) {
  current().log().message(set, number, args);
  return 0;
}
host::Status k_xpslog(const char* format, va_list args) {
  current().log().formatted(format, args);
  return 0;
}
host::Status k_ypsnlog(host::TaskContext*, const char* format, va_list args) {
  current().log().formatted(format, args);
  return 0;
}
host::Status k_xprrlog(int32_t, host::Status code) {
  current().log().status(code);
  return 0;
}
host::Status k_xebug(const char* format, va_list args) {
  current().log().formatted(format, args);
  return 0;
}
int32_t k_xpsstr(char* buffer, int32_t capacity, const char* format, va_list args) {
  std::string text;
  format_text(text, format, args);
  int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), capacity > 0 ? capacity : 0));
  if (n > 0) std::memcpy(buffer, text.data(), n);
  // The terminator is written only where room is left: "HELLO" into 8 bytes gets one, into 5 does
  // not, and both return 5. With a capacity of 0 or less the buffer is not touched.
  if (n < capacity) buffer[n] = '\0';
  return n;
}
int32_t k_xpmrstr(void*, char* buffer, int32_t capacity, int32_t set, int32_t number,
                  va_list args) {
  if (!buffer || capacity <= 0) return host::status::bad_request;
  const std::string& t = current().log().message_text(set, number);
  if (t.empty()) return host::status::no_such_resource;
  // On success the result is the number of bytes copied, not a status.
  return k_xpsstr(buffer, capacity, t.c_str(), args);
}
// Hands out the text unformatted, its directives still in it, as a pointer to the string's own
// storage and not a copy. On failure both outputs are left as they were.
host::Status k_wkread(int32_t set, int32_t number, const char** text, int32_t* length) {
  if (!text || !length) return host::status::bad_request;
  const std::string& t = current().log().message_text(set, number);
  if (t.empty()) return host::status::no_such_resource;
  *text = t.c_str();
  *length = static_cast<int32_t>(t.size());
  return 0;
}
host::Status k_wrmksub(int32_t count, va_list args) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = va_arg(args, const char*);
    int32_t length = va_arg(args, int32_t);
    // A null text or a length below 1 still adds an empty entry, so later substitutions keep their
    // positions.
    texts.emplace_back(text && length > 0 ? std::string(text, length) : std::string());
  }
  current().log().set_substitutions(std::move(texts));
  return 0;
}
host::Status k_zuntrce(host::ClassInfo*, int32_t, int32_t selector, const char* format, va_list args) {
  std::string text = "TRACE: selector " + std::to_string(selector) + ": ";
  format_text(text, format, args);
  current().log().literal(text);
  return 0;
}
}  // namespace

void Log::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xpmlog, &k_xpmlog);
  KERNEL_INSTALL(table, xpslog, &k_xpslog);
  KERNEL_INSTALL(table, ypsnlog, &k_ypsnlog);
  KERNEL_INSTALL(table, xprrlog, &k_xprrlog);
  KERNEL_INSTALL(table, yprrlog, &k_xprrlog);
  KERNEL_INSTALL(table, xebug, &k_xebug);
  KERNEL_INSTALL(table, xpsstr, &k_xpsstr);
  KERNEL_INSTALL(table, ypsnstr, &k_xpsstr);
  KERNEL_INSTALL(table, xpsnstr, &k_xpsstr);
  KERNEL_INSTALL(table, xpmrstr, &k_xpmrstr);
  KERNEL_INSTALL(table, wkread, &k_wkread);
  KERNEL_INSTALL(table, wrmksub, &k_wrmksub);
  KERNEL_INSTALL(table, zuntrce, &k_zuntrce);
}

}  // namespace kernel
