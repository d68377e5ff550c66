// Macro variables: named texts of the session, set through this interface (and later from a
// job), read by the modules through xtanch, xjsymgc and xjsymfr. A value a module reads is
// its own copy until it gives it back, so setting the variable meanwhile changes nothing it
// holds.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/status.h"

namespace kernel {

class ServiceTable;

namespace status {
// xjsymgc: no macro variable has the name.
constexpr host::Status no_macro_variable = host::make_status(0x80008040);
}  // namespace status

class Macros {
 public:
  // Names ignore letter case.
  void set(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  std::optional<std::string_view> get(std::string_view name) const;
  // Values handed out and not given back yet.
  size_t outstanding() const { return given_.size(); }

  void install(ServiceTable& table);

  // The request xtanch builds; one at a time, each call replacing the last.
  struct Request {
    enum class Kind { none, get, give_back, set } kind = Kind::none;
    std::string name;
    std::string new_value;  // of a set request
    const char** value = nullptr;
    int32_t* length = nullptr;
    const char* given = nullptr;
  };
  // xtanch: the give-back form when first_text is a value this store handed out; otherwise
  // the arguments after it are read as (length, value out, length out, 78, 0) for a read
  // request, or (length, value, value length, 76, 0) for a setting one.
  Request* build(const void* first_text, va_list rest);
  host::Status get_value(Request* request);   // xjsymgc
  host::Status give_back(Request* request);   // xjsymfr
  host::Status set_value(Request* request);   // xjsympc

 private:
  std::map<std::string, std::string> values_;  // by upper-case name
  std::map<const char*, std::unique_ptr<char[]>> given_;
  Request request_;
};

}  // namespace kernel
