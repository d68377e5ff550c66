// The data-set services of both families over the store, each call recorded; and the name
// services the destination uses beside them (zname, zuntxt, zunstxs).
#include <cstring>
#include <string>

#include "kernel/core/format.h"
#include "kernel/core/kernel.h"
#include "kernel/core/services.h"
#include "kernel/datasets/dataset_store.h"
#include "kernel/objects/hostclasses.h"

namespace kernel {

namespace {

// Thin entry points that find the writer behind a handle, pass the call to the store, and record
// the service, a detail and the status before answering. Opening gives out the writer's own
// address as the handle, and starting the variables gives the same address out again as the list.
// Defining a variable binds it, taking values reads the bound addresses, adding stores the
// observation, and closing puts the data set in place and ends the handle. Both families run
// through the same store methods. The name and text services at the end use no handle and are not
// recorded.
DataSetStore& store() { return current().data_sets(); }

using Writer = DataSetStore::Writer;

// The name as requested, for the record: a path wins over libref and member, and a blank libref
// reads as WORK. With no member either it gives "WORK." even when the store goes on to choose a
// name such as DATA1.
std::string descriptor_name(const host::DataSetDescriptor* d) {
  if (!d) return {};
  if (d->path && d->path_length > 0) return std::string(d->path, static_cast<size_t>(d->path_length));
  std::string libref(d->libref, sizeof d->libref);
  while (!libref.empty() && (libref.back() == ' ' || libref.back() == '\0')) libref.pop_back();
  // Keeps a negative or oversized length within 0 to 32 before the member is read.
  const size_t n = static_cast<size_t>(std::clamp<int16_t>(d->member_length, 0, 32));
  return (libref.empty() ? "WORK" : libref) + "." + std::string(d->member, n);
}

std::string variable_name(const host::VariableDescriptor* v) {
  return v && v->name && v->name_length > 0 ? std::string(v->name, static_cast<size_t>(v->name_length))
                                            : std::string();
}

// Answers the call's status after recording it.
host::Status recorded(const char* service, std::string detail, host::Status status) {
  store().record(service, std::move(detail), status);
  return status;
}

// The open data set a handle names, or null after recording the failure.
Writer* writer_or_fail(const char* service, const void* handle, host::Status* status) {
  // The handle is only looked up among the open writers, not read through, so null or a closed
  // handle ends here as dataset_not_open.
  Writer* w = store().writer_of(handle);
  if (!w) *status = recorded(service, {}, status::dataset_not_open);
  return w;
}

host::Status k_xoxopn(void** handle, host::DataSetDescriptor* d, const char* options) {
  Writer* w = nullptr;
  const host::Status s = store().open(d, options, false, &w);
  // A failed open hands back null, which later calls refuse.
  if (handle) *handle = host::failed(s) ? nullptr : w;
  return recorded("xoxopn", descriptor_name(d), s);
}

// The count is recorded but not checked against the definitions that follow. Starting again drops
// the earlier bindings and any values not yet added, while the columns already defined stay.
host::Status k_xvxpcnt(void* handle, int32_t count, int32_t, void** list) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xvxpcnt", handle, &s);
  if (!w) return s;
  s = store().start_variables(w);
  if (list) *list = w;
  return recorded("xvxpcnt", std::to_string(count), s);
}

// The store keeps the address, not the value, so that memory must stay valid until the last
// observation is taken. Flag 1 with a null value binds the variable to the line value passed with
// each observation instead.
host::Status k_xvxputd(void* handle, void** list, const host::VariableDescriptor* v, int32_t flag,
                       const void* value, int32_t length, int32_t) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xvxputd", handle, &s);
  if (!w) return s;
  if (list) *list = w;
  return recorded("xvxputd", variable_name(v), store().define_variable(w, v, flag, value, length));
}

host::Status k_xvxput(void* handle, void*, const void* line_value) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xvxput", handle, &s);
  if (!w) return s;
  return recorded("xvxput", {}, store().take_values(w, line_value));
}

// Uses up the values last taken. If none were taken since the previous add, the store reads the
// bound addresses itself with a null line value, so variables bound to the line value become
// missing.
host::Status k_xoxadd(void* handle, void** handle_copy) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xoxadd", handle, &s);
  if (!w) return s;
  if (handle_copy) *handle_copy = w;
  return recorded("xoxadd", {}, store().add_observation(w));
}

host::Status k_xoxclos(void* handle, int32_t, int32_t) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xoxclos", handle, &s);
  if (!w) return s;
  // Copied first because the close destroys the writer whether it succeeds or fails, and the order
  // in which call arguments are evaluated is not fixed.
  std::string member = store().member_of(w);
  return recorded("xoxclos", std::move(member), store().close(w));
}

host::Status k_xhopt(int32_t, const char* options, host::DataSetDescriptor* d, int32_t) {
  // No option is applied: a text that holds any fails.
  return recorded("xhopt", descriptor_name(d), store().refuse_options(options));
}

host::Status k_xoopen(host::ClassicDataSet** handle, host::DataSetDescriptor* d) {
  Writer* w = nullptr;
  const host::Status s = store().open(d, nullptr, true, &w);
  // The cast relies on the classic record being the writer's first member, so one address serves
  // both as the caller's record and as the key for the lookup.
  if (handle) *handle = host::failed(s) ? nullptr : reinterpret_cast<host::ClassicDataSet*>(w);
  return recorded("xoopen", descriptor_name(d), s);
}

host::Status k_xvputi(host::ClassicDataSet* handle, int32_t count, int32_t, void** variables) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xvputi", handle, &s);
  if (!w) return s;
  s = store().start_variables(w);
  if (variables) *variables = w;
  return recorded("xvputi", std::to_string(count), s);
}

host::Status k_xvputd(void* variables, const host::VariableDescriptor* v, int32_t flag,
                      const void* value, int32_t length, double*, int32_t) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xvputd", variables, &s);
  if (!w) return s;
  return recorded("xvputd", variable_name(v), store().define_variable(w, v, flag, value, length));
}

// Nothing is left to finish, since each definition took effect in its own call; only the handle is
// checked.
host::Status k_xvpute(void* variables) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xvpute", variables, &s);
  if (!w) return s;
  return recorded("xvpute", {}, host::status::ok);
}

host::Status k_xyvput(void* variables, const void* line_value) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xyvput", variables, &s);
  if (!w) return s;
  return recorded("xyvput", {}, store().take_values(w, line_value));
}

host::Status k_xomsg(host::ClassicDataSet* handle) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xomsg", handle, &s);
  if (!w) return s;
  return recorded("xomsg", store().member_of(w), store().note(w));
}

host::Status k_xoclose(host::ClassicDataSet* handle, int32_t) {
  host::Status s = 0;
  Writer* w = writer_or_fail("xoclose", handle, &s);
  if (!w) return s;
  std::string member = store().member_of(w);
  return recorded("xoclose", std::move(member), store().close(w));
}

host::Status k_xvnamei(host::VariableDescriptor* v) {
  if (v) *v = host::VariableDescriptor{};
  // Formats are blank-padded fields, so an unset one holds blanks rather than NULs.
  if (v) std::memset(v->format, ' ', sizeof v->format);
  return recorded("xvnamei", {}, v ? host::status::ok : host::status::bad_request);
}

host::Status k_xyhpfre(host::DataSetDescriptor* d, int32_t, int32_t) {
  return recorded("xyhpfre", descriptor_name(d), host::status::ok);
}

host::Status k_xoxacnt(const char* libref, int32_t* number) {
  // The store must answer before the detail is built, since the detail reads the number it writes.
  // A library whose highest automatic name is DATA7 gives 7.
  const host::Status s = store().automatic_counter(libref, number);
  return recorded("xoxacnt", number ? std::to_string(*number) : std::string(), s);
}

// Takes the address of the word that holds the handle, not the handle. The status passed in is
// only recorded, after the member's name if the data set is open; the answer is ok either way.
host::Status k_xofprc(void* record_word, host::Status status, int32_t) {
  auto* const* word = static_cast<host::ClassicDataSet* const*>(record_word);
  const Writer* w = word ? store().writer_of(*word) : nullptr;
  return recorded("xofprc", w ? store().member_of(w) + " " + std::to_string(status) : std::to_string(status),
                  host::status::ok);
}

host::Status k_xowrterm(host::PoolObject*) { return recorded("xowrterm", {}, host::status::ok); }

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_character(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

// The text's characters that cannot stand in a name become "_"; a name that does not begin
// with a letter or "_" gets "_" before it; the name is cut to 32 and blanks fill the rest.
host::Status k_zname(int32_t, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return host::status::bad_request;
  std::string text(buffer, static_cast<size_t>(length));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  text.erase(0, start);
  // Works byte by byte, so a letter of two bytes in UTF-8 becomes two underscores.
  for (char& c : text) {
    if (!name_character(c)) c = '_';
  }
  if (text.empty() || !name_start(text[0])) text.insert(0, 1, '_');
  // Cut after the underscore went in, so the result still fits the buffer: " 1st col" in 10 bytes
  // becomes "_1st_col" and two blanks, and "12" in 2 bytes becomes "_1".
  text.resize(std::min<size_t>({text.size(), 32, static_cast<size_t>(length)}));
  std::memset(buffer, ' ', static_cast<size_t>(length));
  std::memcpy(buffer, text.data(), text.size());
  return host::status::ok;
}

// Null text gives the record of the empty text, not null; a negative length means the text ends at
// its NUL.
void* k_zuntxt(const char* text, int32_t length) {
  if (!text) return const_cast<TextRecord*>(current().host_classes().intern({}));
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  return const_cast<TextRecord*>(current().host_classes().intern(std::string_view(text, n)));
}

void* k_zunstxs(void*, const char* format, va_list rest) {
  if (!format) return nullptr;
  std::string text;
  format_text(text, format, rest);
  return const_cast<TextRecord*>(current().host_classes().intern(text));
}

}  // namespace

void DataSetStore::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xoxopn, &k_xoxopn);
  KERNEL_INSTALL(table, xvxpcnt, &k_xvxpcnt);
  KERNEL_INSTALL(table, xvxputd, &k_xvxputd);
  KERNEL_INSTALL(table, xvxput, &k_xvxput);
  KERNEL_INSTALL(table, xoxadd, &k_xoxadd);
  KERNEL_INSTALL(table, xoxclos, &k_xoxclos);
  KERNEL_INSTALL(table, xhopt, &k_xhopt);
  KERNEL_INSTALL(table, xoopen, &k_xoopen);
  KERNEL_INSTALL(table, xvputi, &k_xvputi);
  KERNEL_INSTALL(table, xvputd, &k_xvputd);
  KERNEL_INSTALL(table, xvpute, &k_xvpute);
  KERNEL_INSTALL(table, xyvput, &k_xyvput);
  KERNEL_INSTALL(table, xomsg, &k_xomsg);
  KERNEL_INSTALL(table, xoclose, &k_xoclose);
  KERNEL_INSTALL(table, xvnamei, &k_xvnamei);
  KERNEL_INSTALL(table, xyhpfre, &k_xyhpfre);
  KERNEL_INSTALL(table, xoxacnt, &k_xoxacnt);
  KERNEL_INSTALL(table, xofprc, &k_xofprc);
  KERNEL_INSTALL(table, xowrterm, &k_xowrterm);
  KERNEL_INSTALL(table, zname, &k_zname);
  KERNEL_INSTALL(table, zuntxt, &k_zuntxt);
  KERNEL_INSTALL(table, zunstxs, &k_zunstxs);
}

}  // namespace kernel
