// Printer binding and registry access of the print context. The steps of bind_printer are
// numbered as the binding is documented; each check that ends with a message fails with -1.
#include "common/prtbind.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/genstr.h"
#include "common/wzstr.h"
#include "host/files.h"
#include "host/services.h"

using host::Status;
using kel::PrintContext;
namespace pf = kel::print_flags;
namespace pm = kel::print_message;
namespace po = host::printer_option;

namespace {

constexpr Status conflict_status = -1;
constexpr int32_t printer_path_option = 4265;
constexpr uint32_t option_set_flags = 0x8000000;
constexpr int32_t text_room = 2048;
// The longest printer name the printer option may hand on; a longer one is refused.
constexpr int32_t printer_room = 1024;
constexpr int32_t fileref_info_item = 9;
constexpr int32_t upper_case_table = 2;

constexpr char printing_key[] = "CORE\\PRINTING";
constexpr char advanced_key[] = "CORE\\PRINTING\\PRINTERS\\%*s\\ADVANCED";
constexpr char output_key[] = "CORE\\PRINTING\\PRINTERS\\%*s\\PRINTER SETUP\\OUTPUT";
constexpr char default_printer[] = "POSTSCRIPT";
constexpr char generic_file_text[] = "(GENERIC in effect - filepath suppressed)";

// The kinds a document may ask for, in the order their words are chosen for messages.
struct KindAsked {
  uint32_t flag;
  const char* word;
  const char* printer;
};
constexpr KindAsked kinds_asked[] = {
    {pf::postscript, "PS", "POSTSCRIPT"},
    {pf::pdf, "PDF", "PDF"},
    {pf::pcl, "PCL", "PCL5"},
};

// The printers of measuring contexts; any other measuring bit takes the last.
struct MeasuringPrinter {
  uint32_t flag;
  const char* printer;
};
constexpr MeasuringPrinter measuring_printers[] = {
    {pf::rtf_measuring, "RTF MEASUREMENT"},
    {pf::html_measuring, "HTML MEASUREMENT"},
    {pf::latex_measuring, "LATEX MEASUREMENT"},
    {pf::measuring, "MEASUREMENT"},
};

// The driver module a printer names (exactly 8 characters) and the output kind it gives.
struct Driver {
  const char* name;
  uint32_t kind;
};
constexpr Driver drivers[] = {
    {"KELPDPSL", kel::output_kind::postscript},
    {"KELPDPCL", kel::output_kind::pcl},
    {"KELPDPDF", kel::output_kind::pdf},
    {"KELPDAFP", kel::output_kind::fourth_driver},
};

// The output kind an output path's ending gives when the printer names no driver.
constexpr Driver endings[] = {
    {"ps", kel::output_kind::postscript}, {"PS", kel::output_kind::postscript},
    {"pdf", kel::output_kind::pdf},       {"PDF", kel::output_kind::pdf},
    {"pcl", kel::output_kind::pcl},       {"PCL", kel::output_kind::pcl},
    {"lj", kel::output_kind::pcl},        {"LJ", kel::output_kind::pcl},
};

int32_t length_of(std::string_view s) { return static_cast<int32_t>(s.size()); }

std::string_view text_of(const kel::GenString& s) {
  return s.data ? std::string_view(s.data, static_cast<size_t>(s.length)) : std::string_view();
}

Status store(PrintContext* context, kel::GenString* string, std::string_view text) {
  if (set_gen_string(nullptr, context->pool, string, text.data(), length_of(text),
                     kel::gen::no_split, 0) < 0)
    return host::status::no_memory;
  return host::status::ok;
}

// A check failed: message 580/334 with its two words and the label twice.
Status conflict(const PrintContext* context, const char* first, const char* second) {
  std::string_view label = text_of(context->label_text);
  xpmlog(pm::set, pm::conflict, first, second, length_of(label), label.data(), length_of(label),
         label.data());
  return conflict_status;
}

bool ends_with(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Reads a text value into out (at most text_room bytes).
Status read_text(PrintContext* context, const char* key, std::string_view printer, const char* name,
                 std::string& out) {
  char buffer[text_room];
  int32_t length = text_room;
  Status s =
      get_registry(context, key, printer.data(), length_of(printer), name, buffer, &length, 0);
  out.assign(buffer, static_cast<size_t>(host::failed(s) ? 0 : length));
  return s;
}

// The binding's working values.
struct Binding {
  PrintContext* context;
  uint32_t flags;
  std::string printer;
  std::string output;
  bool own_destination = false;  // the printer's own destination gives the output path
  bool measuring() const { return (flags & pf::measuring) != 0; }
  bool registry() const { return (flags & pf::printer_registry) != 0; }
};

// Steps 1-3: what may not be asked together.
Status check_kinds(Binding& b) {
  const uint32_t f = b.flags;
  const bool printer_given = !b.printer.empty();
  int asked = printer_given ? 1 : 0;
  const char* first = nullptr;
  for (const auto& k : kinds_asked) {
    if (!(f & k.flag)) continue;
    ++asked;
    if (!first) first = k.word;
  }
  if (f & pf::display_printing) ++asked;
  if (asked > 1) {
    const char* second = printer_given                ? "PRINTER="
                         : (f & pf::display_printing) ? "DISPLAY"
                         : (f & pf::pcl)              ? "PCL"
                                                      : "PDF";
    return conflict(b.context, first ? first : "DISPLAY", second);
  }
  if (first && (f & pf::host_printing)) return conflict(b.context, first, "PRINTER=");
  if ((f & pf::display_printing) && !b.output.empty())
    return conflict(b.context, "DISPLAY", "FILE=");
  return host::status::ok;
}

// Step 10: the printer path option as it stands, and the printer the task's options name.
Status read_printer_path(Binding& b) {
  PrintContext* c = b.context;
  char buffer[text_room];
  int32_t length = text_room;
  Status s = xyrcgef(printer_path_option, nullptr, 0, buffer, &length, 0, c->option_scope);
  if (host::failed(s)) {
    xebug("Unable to get PRINTERPATH and/or SYSPRINT option: %d", printer_path_option);
    return s;
  }
  length = std::clamp(length, 0, text_room);
  if (Status stored = store(c, &c->saved_printer_path, std::string_view(buffer, length));
      host::failed(stored))
    return stored;
  if ((!b.printer.empty() && !b.output.empty()) || length <= 1) return host::status::ok;

  char name[printer_room];
  char fileref[po::fileref_room];
  std::memset(fileref, ' ', sizeof fileref);
  host::PrinterOptionItem items[2] = {};
  items[0].code = po::printer_name;
  items[0].item_size = po::item_size;
  items[0].value = printer_room;
  items[0].buffer = name;
  items[1].code = po::output_fileref;
  items[1].item_size = po::item_size;
  items[1].value = po::fileref_room;
  items[1].buffer = fileref;
  yugqpop(c->option_scope, items, 2);
  // A name longer than the room answers its length and no characters. Without a printer of
  // its own the document is refused (the run goes on); the saved value stays as the option
  // holds it, since a rebuilt one would name no printer.
  const bool overlong = items[0].length > printer_room;
  if (overlong && b.printer.empty()) {
    xebug("PRINTER in option overlong");
    return conflict_status;
  }
  std::string queried;
  if (items[0].status == 0 && !overlong)
    queried.assign(name, static_cast<size_t>(std::max(items[0].length, 0)));
  if (items[1].status != 0) std::memset(fileref, ' ', sizeof fileref);
  const int32_t fileref_length = wzstrip(fileref, po::fileref_room);
  if (!overlong) {
    const int32_t rebuilt = xpsstr(buffer, text_room, "(\"%*s\" %*s)", length_of(queried),
                                   queried.data(), fileref_length, fileref);
    if (Status stored = store(c, &c->saved_printer_path, std::string_view(buffer, rebuilt));
        host::failed(stored))
      return stored;
  }
  if (b.printer.empty()) b.printer = queried;
  if (b.output.empty() && fileref[0] != '\0' && fileref[0] != ' ') {
    b.output.assign(fileref, po::fileref_room);
    b.flags |= pf::fileref_given;
  }
  return host::status::ok;
}

// Step 13: the output file, as a fileref, a path given a fileref of its own, or the
// printer's own destination.
Status choose_output(Binding& b) {
  PrintContext* c = b.context;
  std::string_view label = text_of(c->label_text);
  std::memset(c->device_type, ' ', sizeof c->device_type);
  if (b.flags & pf::fileref_given) {
    vzmp(b.output.data(), length_of(b.output), c->fileref_name, sizeof c->fileref_name);
    return host::status::ok;
  }
  if (b.flags & pf::path_given) {
    char fileref[8];
    std::memset(fileref, ' ', sizeof fileref);
    Status s =
        xxrasgn(fileref, c->option_scope, nullptr, b.output.data(), length_of(b.output), nullptr);
    if (host::failed(s) || wzstrip(fileref, sizeof fileref) == 0) {
      // The file services name a file they cannot open and say why: that line is the one
      // the mistake gets.
      if (!host::same_status(s, host::status::file_not_opened)) {
        xpmlog(pm::set, pm::path_unassigned, length_of(b.output), b.output.data(),
               length_of(label), label.data());
        if (host::failed(s)) xprrlog(0, s);
      }
      return conflict_status;
    }
    std::memcpy(c->fileref_name, fileref, sizeof fileref);
    c->fileref_assigned = 1;
    return host::status::ok;
  }
  if (!b.registry()) return host::status::ok;
  std::string device_type, destination;
  Status s = read_text(c, output_key, b.printer, "Device type", device_type);
  if (host::failed(s)) return s;
  vzmp(device_type.data(), length_of(device_type), c->device_type, sizeof c->device_type);
  wztxxlt(upper_case_table, c->device_type, c->device_type, sizeof c->device_type);
  s = read_text(c, output_key, b.printer, "Destination", destination);
  if (host::failed(s)) return s;
  b.own_destination = true;
  return store(c, &c->output_path, destination);
}

// Step 14: the fileref's path and device type, and the output kind its ending gives.
Status read_fileref(Binding& b) {
  PrintContext* c = b.context;
  if (c->fileref_name[0] != '\0' && c->fileref_name[0] != ' ') {
    host::FileInfo info{};
    Status s = xxrinfo(nullptr, c->fileref_name, c->option_scope, fileref_info_item, 0, &info);
    if (host::failed(s)) {
      std::string_view label = text_of(c->label_text);
      xpmlog(pm::set, pm::fileref_unknown, c->fileref_name, length_of(label), label.data());
      return s;
    }
    if (Status stored =
            store(c, &c->output_path,
                  std::string_view(info.name ? info.name : "", info.name ? info.name_length : 0));
        host::failed(stored))
      return stored;
    std::memcpy(c->device_type, info.device_type, sizeof c->device_type);
  }
  const std::string_view path = text_of(c->output_path);
  if (c->output_kind != kel::output_kind::none_known || path.empty()) return host::status::ok;
  c->output_kind = kel::output_kind::postscript;
  for (const auto& e : endings) {
    if (!ends_with(path, e.name)) continue;
    c->output_kind = e.kind;
    break;
  }
  return host::status::ok;
}

// Steps 15 and 16: the printer path option for the printing services, and the notes.
Status set_printer_path(Binding& b) {
  PrintContext* c = b.context;
  const std::string_view label = text_of(c->label_text);
  const std::string_view path = text_of(c->output_path);
  std::string_view file_text = c->paths_hidden ? std::string_view(generic_file_text) : path;
  if (!b.printer.empty() || !path.empty()) {
    char value[text_room];
    const int32_t length =
        !path.empty() && !b.own_destination
            ? xpsstr(value, text_room, "(\"%*s\" %8b)", length_of(b.printer), b.printer.data(),
                     c->fileref_name)
            : xpsstr(value, text_room, "(\"%*s\")", length_of(b.printer), b.printer.data());
    const std::string_view saved = text_of(c->saved_printer_path);
    if (length == length_of(saved) && wzbcup(value, saved.data(), length) == 0) {
      c->printer_path_option = 0;
      if (b.registry() && !c->paths_hidden && !b.measuring())
        xpmlog(pm::set, pm::path_unchanged, length_of(label), label.data());
    } else if (Status s =
                   xyrcset(printer_path_option, value, length, option_set_flags, c->option_scope);
               host::failed(s)) {
      xpmlog(pm::set, pm::path_not_set, length_of(b.printer), b.printer.data());
      return s;
    }
  }
  if (b.measuring()) return host::status::ok;
  const int32_t ll = length_of(label), fl = length_of(file_text), pl = length_of(b.printer);
  if (b.flags & pf::display_printing) {
    xpmlog(pm::set, pm::display, ll, label.data());
  } else if (!b.printer.empty() && !path.empty()) {
    xpmlog(pm::set, pm::printer_and_file, ll, label.data(), c->device_type, fl, file_text.data(),
           pl, b.printer.data());
  } else if (!b.printer.empty()) {
    xpmlog(pm::set, pm::printer_only, ll, label.data(), pl, b.printer.data());
  } else if (!path.empty()) {
    xpmlog(pm::set, pm::output_file, ll, label.data(), c->device_type, fl, file_text.data());
  } else {
    xpmlog(pm::set, pm::no_output, ll, label.data());
  }
  return host::status::ok;
}

// Steps 18-20: printing is readied, the easel opened and the device block copied.
Status open_easel(Binding& b, int32_t host_printing) {
  PrintContext* c = b.context;
  // Printing that cannot be readied falls back to the task's print unit, but not for want of
  // memory: the unit would go on without the device block and the failure go unsaid.
  if (const Status ready = yugpini(c->option_scope, 0, 0); ready != 0) {
    if (host::same_status(ready, host::status::no_memory)) return ready;
    Status s = xuropen(c->option_scope, 1);
    if (host::failed(s)) return s;
    c->host_print_unit_opened = 1;
  }
  int32_t open_flags = (b.flags & pf::display_printing) ? host::easel_open::preview : 0;
  if (b.measuring() && host_printing) open_flags |= host::easel_open::query_only;
  void* easel = nullptr;
  Status s = yuggpre(&easel, -1, -1, -1, -1, open_flags, c->option_scope);
  if (!easel) {
    if (host::failed(s)) return s;
    if (!host::is_not_supported(s)) xebug("No printer, but non-error return from xuggpre%n");
    const std::string_view label = text_of(c->label_text);
    xpmlog(pm::set, pm::no_printer, length_of(label), label.data());
    return conflict_status;
  }
  c->easel = easel;
  c->drawing_easel = easel;
  host::PrinterDeviceBlock* block = nullptr;
  s = yuggpdb(&block);
  if (host::failed(s)) return s;
  if (block) c->device_block = *block;
  return host::status::ok;
}

}  // namespace

Status get_registry(PrintContext* context, const char* key_format, const char* argument,
                    int32_t argument_length, const char* value_name, void* buffer, int32_t* length,
                    int32_t write) {
  char key[text_room];
  const int32_t key_length = xpsstr(key, text_room, key_format, argument_length, argument);
  host::TaskContext* scope = context->option_scope;
  void* handle = nullptr;
  Status s = xaaopen(scope, nullptr, key, key_length, &handle);
  if (!host::failed(s)) {
    if (write) {
      xaasval(scope, handle, value_name, -1, host::registry_type::bytes, buffer, *length, 0, 0);
    } else {
      // A value longer than the buffer is read whole and cut to the buffer: the registry
      // answers such a read with only the length it needs.
      const int32_t room = std::max(*length, 0);
      int32_t type = 0, got = room;
      Status q = xaaqval(scope, handle, value_name, -1, &type, buffer, &got, 0, 0);
      if (host::failed(q) && got > room) {
        std::string whole(static_cast<size_t>(got), '\0');
        int32_t whole_length = got;
        q = xaaqval(scope, handle, value_name, -1, &type, whole.data(), &whole_length, 0, 0);
        got = host::failed(q) ? 0 : room;
        if (got) std::memcpy(buffer, whole.data(), static_cast<size_t>(got));
      }
      *length = std::clamp(got, 0, room);
    }
    s = xaaclos(scope, handle);
  }
  if (!host::failed(s)) return s;
  const std::string_view label = text_of(context->label_text);
  if (argument && argument_length > 0) {
    xpmlog(pm::set, pm::registry_printer_value, value_name, argument_length, argument,
           length_of(label), label.data());
  } else {
    xpmlog(pm::set, pm::registry_value, value_name, length_of(label), label.data());
  }
  *length = 0;
  return conflict_status;
}

namespace kel {

Status bind_printer(PrintContext* context, uint32_t* flags, std::string_view printer,
                    std::string_view output, int32_t* host_printing) {
  Binding b{context, *flags, std::string(printer), std::string(output)};
  const std::string_view label = text_of(context->label_text);
  const int32_t ll = length_of(label);
  // Every exit hands the flags back, added bits included.
  struct Flags {
    Binding& b;
    uint32_t* out;
    ~Flags() { *out = b.flags; }
  } hand_back{b, flags};

  if (Status s = check_kinds(b); host::failed(s)) return s;
  // 4. A kind asked names its printer.
  for (const auto& k : kinds_asked) {
    if (!(b.flags & k.flag)) continue;
    b.flags |= pf::printer_registry;
    b.printer = k.printer;
  }
  // 5. pdfmarks need a driver that writes them.
  if (context->pdfmark_capable) {
    if (b.flags & pf::host_printing) return conflict(context, "HOST", "PDFMARK");
    b.flags |= pf::printer_registry;
  }
  // 6. Asked for nothing: the printer path option decides, through the registry.
  if (!(b.flags & (pf::host_printing | pf::printer_registry))) {
    char buffer[text_room];
    int32_t length = text_room;
    if (Status s =
            xyrcgef(printer_path_option, nullptr, 0, buffer, &length, 0, context->option_scope);
        host::failed(s))
      return s;
    b.flags |= pf::printer_registry;
  }
  // 7. A measuring context writes nothing and measures on its own printer.
  if (b.measuring()) {
    b.output.clear();
    b.flags &= ~(pf::fileref_given | pf::path_given);
    if (!b.printer.empty()) return conflict(context, "<MEASURE> ", "PRINTER=");
    if (b.registry()) {
      for (const auto& m : measuring_printers) {
        if (!(b.flags & m.flag)) continue;
        b.printer = m.printer;
        break;
      }
    }
  }
  // 8.
  if ((b.flags & pf::host_printing) && b.registry()) return conflict(context, "HOST", "KEL");
  if (b.flags & pf::host_printing)
    xpmlog(pm::set, pm::host_printing_used, ll, label.data(), ll, label.data());
  // 9.
  context->printer_path_option = b.registry() ? printer_path_option : 0;
  *host_printing = b.registry() ? 0 : 1;
  if (!b.registry() && (!b.output.empty() || !b.printer.empty())) {
    xpmlog(pm::set, pm::host_printing_option, b.output.empty() ? "PRINTER=" : "FILE=", ll,
           label.data());
    return conflict_status;
  }
  // 10, 11.
  if (b.registry()) {
    if (Status s = read_printer_path(b); host::failed(s)) return s;
    if (b.printer.empty()) {
      if (Status s = read_text(context, printing_key, {}, "Default Printer", b.printer);
          host::failed(s))
        return s;
      if (b.printer.empty()) b.printer = default_printer;
    }
  }
  // 12. The printer's driver gives the output kind.
  context->output_kind = output_kind::none_known;
  if (b.registry()) {
    std::string driver;
    if (Status s = read_text(context, advanced_key, b.printer, "Driver", driver); host::failed(s))
      return s;
    for (const auto& d : drivers) {
      if (driver != d.name) continue;
      context->output_kind = d.kind;
      break;
    }
    const bool writes_pdfmarks = driver == "KELPDPSL" || driver == "KELPDPDF";
    if (context->pdfmark_capable && !writes_pdfmarks) {
      xpmlog(pm::set, pm::no_pdfmarks, length_of(b.printer), b.printer.data(), ll, label.data());
      return conflict_status;
    }
  }
  // 13, 14.
  free_gen_string(context->pool, &context->output_path);
  std::memset(context->fileref_name, 0, sizeof context->fileref_name);
  if (Status s = choose_output(b); host::failed(s)) return s;
  if (Status s = read_fileref(b); host::failed(s)) return s;
  // 15, 16.
  if (Status s = set_printer_path(b); host::failed(s)) return s;
  // 17. Printers keep their record counts to themselves while the document prints.
  if (Status s = store(context, &context->printer_name, b.printer); host::failed(s)) return s;
  if (b.registry()) {
    int32_t length = sizeof context->saved_messages;
    if (Status s = get_registry(context, printing_key, nullptr, 0, "Messages",
                                context->saved_messages, &length, 0);
        host::failed(s))
      return s;
    context->messages_saved = 1;
    char zero[sizeof context->saved_messages] = {};
    length = sizeof zero;
    if (Status s = get_registry(context, printing_key, nullptr, 0, "Messages", zero, &length, 1);
        host::failed(s))
      return s;
  }
  // 18-20.
  return open_easel(b, *host_printing);
}

}  // namespace kel
