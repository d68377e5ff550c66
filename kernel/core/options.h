// Host options: boolean, character and numeric, each known by name and, where the host
// numbers it, by number. Names compare without regard to case.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kernel {

class ServiceTable;

class Options {
 public:
  enum class Kind { boolean, character, numeric };
  struct Option {
    std::string name;
    int32_t number;  // 0 when the option has no number
    Kind kind;
    bool flag = false;
    std::string text;
    double value = 0;
  };

  Options();
  // Finds by name (any case) or by number; null when unknown.
  Option* find(const std::string& name);
  Option* find(int32_t number);
  // Defines or changes an option. set_* on an unknown name defines it.
  void set_boolean(const std::string& name, bool value, int32_t number = 0);
  void set_character(const std::string& name, const std::string& value, int32_t number = 0);
  void set_numeric(const std::string& name, double value, int32_t number = 0);
  // Every option, the session's defaults first.
  const std::deque<Option>& all() const { return options_; }
  // The option's value as text (a number without trailing zeros, a boolean as 1 or 0).
  static std::string text_of(const Option& option);

  void install(ServiceTable& table);

 private:
  Option& define(const std::string& name, int32_t number, Kind kind);
  std::deque<Option> options_;  // stable addresses: xoptcgt hands out the text
};

}  // namespace kernel
