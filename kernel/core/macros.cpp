// Macro variables and their services. xtanch(0, name, length, &value, &length, 78, 0) builds
// a request to read a variable and xjsymgc answers it with a copy of the value;
// xjsymfr(xtanch(0, value)) gives the copy back. xtanch(0, name, length, value, length, 76, 0)
// builds a request that xjsympc answers by setting the variable.
#include "kernel/core/macros.h"

#include <cctype>
#include <cstring>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {

// The form codes of a read request and a setting request.
constexpr int32_t read_form = 78;
constexpr int32_t set_form = 76;

std::string key_of(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

Macros& macros() { return current().macros(); }

void* k_xtanch(int32_t, va_list rest) {
  const void* first_text = va_arg(rest, const void*);
  return macros().build(first_text, rest);
}

host::Status k_xjsymgc(void* request) {
  return macros().get_value(static_cast<Macros::Request*>(request));
}

host::Status k_xjsympc(void* request) {
  return macros().set_value(static_cast<Macros::Request*>(request));
}

host::Status k_xjsymfr(void* request) {
  return macros().give_back(static_cast<Macros::Request*>(request));
}

}  // namespace

void Macros::set(std::string_view name, std::string_view value) {
  values_[key_of(name)] = std::string(value);
}

void Macros::remove(std::string_view name) { values_.erase(key_of(name)); }

std::optional<std::string_view> Macros::get(std::string_view name) const {
  const auto it = values_.find(key_of(name));
  if (it == values_.end()) return std::nullopt;
  return std::string_view(it->second);
}

Macros::Request* Macros::build(const void* first_text, va_list rest) {
  request_ = Request{};
  const auto* text = static_cast<const char*>(first_text);
  // A value handed out is known by its address; only then is the short form read.
  if (text && given_.count(text)) {
    request_.kind = Request::Kind::give_back;
    request_.given = text;
    return &request_;
  }
  const int32_t length = va_arg(rest, int32_t);
  // The form follows two arguments whose types it decides: a copy of the list finds it
  // first, reading both as the pointer-sized words they take in a call.
  va_list probe;
  va_copy(probe, rest);
  (void)va_arg(probe, void*);
  (void)va_arg(probe, intptr_t);
  const int32_t form = va_arg(probe, int32_t);
  va_end(probe);
  if (form == set_form) {
    const char* new_value = va_arg(rest, const char*);
    const int32_t new_length = va_arg(rest, int32_t);
    if (!text || length < 0 || (!new_value && new_length > 0) || new_length < 0) return &request_;
    request_.kind = Request::Kind::set;
    request_.name.assign(text, static_cast<size_t>(length));
    if (new_value) request_.new_value.assign(new_value, static_cast<size_t>(new_length));
    return &request_;
  }
  auto** value = va_arg(rest, const char**);
  auto* value_length = va_arg(rest, int32_t*);
  if (form != read_form || !text || length < 0) return &request_;
  request_.kind = Request::Kind::get;
  request_.name.assign(text, static_cast<size_t>(length));
  request_.value = value;
  request_.length = value_length;
  return &request_;
}

host::Status Macros::get_value(Request* request) {
  if (request != &request_ || request->kind != Request::Kind::get) return host::status::bad_request;
  request->kind = Request::Kind::none;
  if (request->value) *request->value = nullptr;
  if (request->length) *request->length = 0;
  const std::optional<std::string_view> found = get(request->name);
  if (!found) return status::no_macro_variable;
  auto copy = std::make_unique<char[]>(found->size() + 1);
  std::memcpy(copy.get(), found->data(), found->size());
  copy[found->size()] = '\0';
  if (request->value) *request->value = copy.get();
  if (request->length) *request->length = static_cast<int32_t>(found->size());
  given_.emplace(copy.get(), std::move(copy));
  return host::status::ok;
}

host::Status Macros::give_back(Request* request) {
  if (request != &request_ || request->kind != Request::Kind::give_back)
    return host::status::bad_request;
  request->kind = Request::Kind::none;
  given_.erase(request->given);
  return host::status::ok;
}

host::Status Macros::set_value(Request* request) {
  if (request != &request_ || request->kind != Request::Kind::set || request->name.empty())
    return host::status::bad_request;
  request->kind = Request::Kind::none;
  set(request->name, request->new_value);
  return host::status::ok;
}

void Macros::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xtanch, &k_xtanch);
  KERNEL_INSTALL(table, xjsymgc, &k_xjsymgc);
  KERNEL_INSTALL(table, xjsymfr, &k_xjsymfr);
  KERNEL_INSTALL(table, xjsympc, &k_xjsympc);
}

}  // namespace kernel
