// The print unit, output notices and the printer path option's printer items.
#include "kernel/core/printing.h"

#include <algorithm>
#include <cstring>

#include "host/printing.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"

namespace kernel {

namespace {

// Records what modules ask of the host's printing and works out from those records which files a
// run named. The services find the current kernel's Printing and append to its lists in call
// order; opening and closing a print unit also moves a depth count. Notice packets are kept as raw
// bytes and decoded on demand, with offsets that depend on the notice kind and readers that give 0
// or empty text where a packet is too short. The printer path is instead parsed and passed on
// through the printing vector.
int32_t word_at(const std::string& bytes, size_t offset) {
  int32_t w = 0;
  if (offset + sizeof w <= bytes.size()) std::memcpy(&w, bytes.data() + offset, sizeof w);
  return w;
}

// The length is cut to what the packet holds: offset 36 and length 10 in a 40-byte packet give 4
// bytes.
std::string text_at(const std::string& bytes, size_t offset, int32_t length) {
  if (length <= 0 || offset >= bytes.size()) return {};
  return bytes.substr(offset, std::min<size_t>(static_cast<size_t>(length), bytes.size() - offset));
}

// Notice kinds: the paged destinations put their device code there, the markup ones a
// content class.
namespace notice_kind {
constexpr int32_t html = 8;
constexpr int32_t rtf = 64;
constexpr int32_t tagset = 256;
}  // namespace notice_kind

namespace event {
constexpr int32_t opened = 16;
constexpr int32_t closed = 32;
}  // namespace event

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

Printing& printing() { return current().printing(); }

host::Status k_xuropen(void* scope, int32_t mode) {
  return printing().open_print_unit(static_cast<host::TaskContext*>(scope), mode);
}
host::Status k_xurclos(void* scope) {
  return printing().close_print_unit(static_cast<host::TaskContext*>(scope));
}
// Goes into the same list as opens and closes, which keeps their order, but leaves the depth
// alone.
host::Status k_xufrwnd(void* window) {
  printing().record_print_unit({"xufrwnd", nullptr, 0, window, nullptr});
  return host::status::ok;
}
host::Status k_xufrpan(void* window, void* panel) {
  printing().record_print_unit({"xufrpan", nullptr, 0, window, panel});
  return host::status::ok;
}
host::Status k_xamsend(void*, const int32_t* header, const void* packet, int32_t total_length) {
  return printing().notify(header, packet, total_length);
}

host::Status k_wqhpubf(const char* path, int32_t value) {
  // A null path is recorded as an empty one, because a std::string cannot be built from null.
  printing().record_publication({path ? std::string(path) : std::string(), value});
  return host::status::ok;
}

host::Status k_xpselec(int32_t zero, int32_t selection) {
  printing().record_option_set({"xpselec", {zero, selection, 0}});
  return host::status::ok;
}
host::Status k_xpopset(int32_t zero, int32_t item, int32_t value) {
  printing().record_option_set({"xpopset", {zero, item, value}});
  return host::status::ok;
}

}  // namespace

std::string Printing::Notice::file() const {
  // Before "::" the compiler looks up only namespaces and types, so event::opened means the
  // namespace although the member has the same name.
  if (event != event::opened && event != event::closed) return {};
  switch (kind) {
    // The word at byte 12 is the offset: 8 puts the text at byte 28. A negative one counts as 0,
    // as it would become a huge size_t. The packet size serves as an upper bound that text_at cuts
    // down, and c_str() ends the name at its NUL.
    case notice_kind::html:
    case notice_kind::tagset:
      // Text 1 lies at byte 20 plus its offset, NUL-terminated.
      return std::string(text_at(packet, 20 + static_cast<size_t>(std::max(word_at(packet, 12), 0)),
                                 static_cast<int32_t>(packet.size()))
                             .c_str());
    case notice_kind::rtf:
      // The length word counts one more than the name: 11 gives 10 bytes. A missing word reads as
      // 0, and the resulting -1 gives empty text.
      return text_at(packet, 36, word_at(packet, 4) - 1);
    default:
      // Any other kind is read this way too, with its length at byte 28 and its text at byte 32.
      return text_at(packet, 32, word_at(packet, 28));  // the paged destinations
  }
}

void Printing::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xuropen, &k_xuropen);
  KERNEL_INSTALL(table, xurclos, &k_xurclos);
  // Both pairs of names share one depth, and calls through yuropen and yurclos are recorded as
  // xuropen and xurclos.
  KERNEL_INSTALL(table, yuropen, &k_xuropen);
  KERNEL_INSTALL(table, yurclos, &k_xurclos);
  KERNEL_INSTALL(table, xufrwnd, &k_xufrwnd);
  KERNEL_INSTALL(table, xufrpan, &k_xufrpan);
  KERNEL_INSTALL(table, xamsend, &k_xamsend);
  KERNEL_INSTALL(table, wqhpubf, &k_wqhpubf);
  KERNEL_INSTALL(table, xpselec, &k_xpselec);
  KERNEL_INSTALL(table, xpopset, &k_xpopset);
}

host::Status Printing::open_print_unit(host::TaskContext* scope, int32_t mode) {
  print_unit_calls_.push_back({"xuropen", scope, mode});
  // Opens nest: after two opens, one close still leaves the unit open.
  ++print_unit_depth_;
  return host::status::ok;
}

host::Status Printing::close_print_unit(host::TaskContext* scope) {
  // Recorded before the depth test, so a close without an open shows in the list while the depth
  // stays at 0.
  print_unit_calls_.push_back({"xurclos", scope});
  if (print_unit_depth_ == 0) return host::status::bad_request;
  --print_unit_depth_;
  return host::status::ok;
}

host::Status Printing::notify(const int32_t* header, const void* packet, int32_t total_length) {
  if (!header || !packet || total_length < 0) return host::status::bad_request;
  // The packet is copied, so the caller may reuse its buffer. The header must have at least three
  // words; the second is the kind and the third the event.
  notices_.push_back(
      {header[1], header[2],
       std::string(static_cast<const char*>(packet), static_cast<size_t>(total_length))});
  return host::status::ok;
}

std::vector<std::string> Printing::produced_files() const {
  std::vector<std::string> files;
  for (const auto& n : notices_) {
    std::string f = n.file();
    // Closed notices name their file as well as opened ones, so a file opened and then closed
    // turns up twice; the search keeps its first place.
    if (!f.empty() && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  }
  return files;
}

// Takes ("Front Desk" OUT) apart into printer Front Desk and fileref OUT. A blank value gives two
// empty parts, and a missing closing parenthesis is tolerated.
PrinterPath parse_printer_path(std::string_view value) {
  value = trim(value);
  if (value.empty()) return {};
  // Without a parenthesis the whole text is the printer name, inner blanks included.
  if (value.front() != '(') return {std::string(value), {}};
  value.remove_prefix(1);
  if (!value.empty() && value.back() == ')') value.remove_suffix(1);
  value = trim(value);
  PrinterPath path;
  if (!value.empty() && value.front() == '"') {
    // In "Front Desk" OUT the closing quote is at 11, so 10 characters from position 1 are the
    // name. With no closing quote the rest is the name and no fileref remains.
    size_t close = value.find('"', 1);
    path.printer =
        std::string(value.substr(1, close == std::string_view::npos ? value.npos : close - 1));
    value = close == std::string_view::npos ? std::string_view() : value.substr(close + 1);
  } else {
    // An unquoted name ends at the first blank: (LPT1 OUT) gives LPT1 and OUT.
    size_t blank = value.find(' ');
    path.printer = std::string(value.substr(0, blank));
    value = blank == std::string_view::npos ? std::string_view() : value.substr(blank);
  }
  path.fileref = std::string(trim(value));
  return path;
}

host::Status Printing::printer_path_set(host::TaskContext* scope, std::string_view value) {
  Kernel& k = current();
  PrinterPath path = parse_printer_path(value);
  // Both items go with each set, so an empty part arrives with length 0 rather than being left
  // out. The buffers point into path, which must live until the call returns.
  host::PrinterOptionItem items[2]{};
  items[0].code = host::printer_option::printer_name;
  items[0].item_size = host::printer_option::item_size;
  items[0].length = static_cast<int32_t>(path.printer.size());
  items[0].buffer = path.printer.data();
  items[1].code = host::printer_option::output_fileref;
  items[1].item_size = host::printer_option::item_size;
  items[1].length = static_cast<int32_t>(path.fileref.size());
  items[1].buffer = path.fileref.data();
  // Through the vector: the device manager is loaded for it when no module serves it yet.
  auto set = reinterpret_cast<host::fn::yugspop>(
      k.services().vectors()[host::printing_vector][host::slot::yugspop.slot]);
  // The option stands whatever the device manager makes of the items: a printer it does not
  // know keeps the old name there, as a direct set of the item would; without a device
  // manager it is only the option. Only memory that ran out is the set's failure: the
  // printer the option names was not taken.
  const host::Status s = set(scope ? scope : k.tasks().task_context(), items, 2);
  return host::same_status(s, host::status::no_memory) ? s : host::status::ok;
}

}  // namespace kernel
