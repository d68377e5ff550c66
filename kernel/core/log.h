// The log: catalogue messages kept as (set, number, arguments) and written with the kernel's
// own short text, status texts, and literal lines. Records stay for tests to inspect; text
// goes to the log stream (standard error unless redirected).
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/status.h"

namespace kernel {

// A text as a log line shows it: control characters (a line end, a NUL, an escape) written as
// \n, \r, \t or \xHH, so that a name or a user's text can neither break a line nor forge one.
std::string visible_text(std::string_view text);

class ServiceTable;

struct LogRecord {
  enum class Kind { message, status, literal };
  Kind kind = Kind::literal;
  int32_t set = 0;
  int32_t number = 0;
  host::Status code = 0;
  std::vector<std::string> arguments;
  std::string text;
};

class Log {
 public:
  // Catalogue messages: the kernel's short text for (set, number); its directives say
  // which arguments the message takes.
  static const char* message_format(int32_t set, int32_t number);
  static std::string status_text(host::Status code);
  // The message's text as the host keeps it (stable until the log goes away).
  const std::string& message_text(int32_t set, int32_t number);

  void message(int32_t set, int32_t number, va_list args);
  void message(int32_t set, int32_t number, ...);
  void status(host::Status code);
  // The last line written is the message of a failure with this status: status lines of
  // the same failure that follow at once (each layer it passes through may echo it) are
  // left out, so one mistake gives one line.
  void reported(host::Status code) { reported_ = code; }
  // The last line written is the message of this failure: a caller it reaches need not
  // say it again.
  bool was_reported(host::Status code) const {
    return reported_ != 0 && host::status_key(code) == host::status_key(reported_);
  }
  void literal(const std::string& text);
  void literal_once(const std::string& text);
  void formatted(const char* format, va_list args);

  // Substitution texts recorded by wrmksub for the next message about a module.
  void set_substitutions(std::vector<std::string> texts) { substitutions_ = std::move(texts); }
  const std::vector<std::string>& substitutions() const { return substitutions_; }

  const std::vector<LogRecord>& records() const { return records_; }
  void clear() { records_.clear(); }
  bool has_message(int32_t set, int32_t number) const;
  // Lines written as errors ("ERROR..."), kept while the records are cleared.
  int64_t errors() const { return errors_; }
  std::string all_text() const;

  // Where text goes: a stream (not owned), or nowhere with nullptr.
  void set_stream(FILE* stream) { stream_ = stream; }

  void install(ServiceTable& table);

 private:
  void write(LogRecord record);
  std::vector<LogRecord> records_;
  std::set<std::string> once_;
  std::vector<std::string> substitutions_;
  std::map<std::pair<int32_t, int32_t>, std::string> texts_;
  FILE* stream_ = stderr;
  int64_t errors_ = 0;
  host::Status reported_ = 0;
};

}  // namespace kernel
