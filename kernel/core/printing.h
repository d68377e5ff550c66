// The host's side of printing: the task's print unit (xuropen, xurclos, xufrwnd, xufrpan),
// the results notification (xamsend) whose notices tell which files a run opened and closed,
// and the printer path option 4265, whose setting also sets the printer-name and
// output-fileref items of the task's printer options through the printing-graphics
// interface (whose first call loads the device manager).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/gcb.h"
#include "host/status.h"

namespace kernel {

class ServiceTable;

class Printing {
 public:
  // One call of a print-unit service, in order.
  struct PrintUnitCall {
    std::string service;  // "xuropen", "xurclos", "xufrwnd" or "xufrpan"
    host::TaskContext* scope = nullptr;
    int32_t mode = 0;
    void* window = nullptr;
    void* panel = nullptr;
  };
  // One output notice as sent: the header's kind and event, and the packet's bytes.
  struct Notice {
    int32_t kind = 0;
    int32_t event = 0;
    std::string packet;
    // The file the notice names (the packet form follows the kind); empty for a text line
    // or a form the kernel does not know.
    std::string file() const;
  };

  void install(ServiceTable& table);

  host::Status open_print_unit(host::TaskContext* scope, int32_t mode);
  host::Status close_print_unit(host::TaskContext* scope);
  bool print_unit_open() const { return print_unit_depth_ > 0; }
  const std::vector<PrintUnitCall>& print_unit_calls() const { return print_unit_calls_; }
  void record_print_unit(PrintUnitCall call) { print_unit_calls_.push_back(std::move(call)); }

  // One call of xpselec ({zero, selection}) or xpopset ({zero, item, value}), in order: the
  // host's print option set is only recorded here.
  struct OptionSetCall {
    std::string service;
    int32_t arguments[3] = {};
  };
  const std::vector<OptionSetCall>& option_set_calls() const { return option_set_calls_; }
  void record_option_set(OptionSetCall call) { option_set_calls_.push_back(std::move(call)); }

  host::Status notify(const int32_t* header, const void* packet, int32_t total_length);
  // One file published through wqhpubf: its path and the value given with it, in order.
  struct Publication {
    std::string path;
    int32_t value = 0;
  };
  const std::vector<Publication>& publications() const { return publications_; }
  void record_publication(Publication p) { publications_.push_back(std::move(p)); }
  const std::vector<Notice>& notices() const { return notices_; }
  // The files the run produced: every file named by an opened notice, once, in order.
  std::vector<std::string> produced_files() const;

  // Option 4265 was set to value: the printer name and output fileref items follow it. The
  // value is ("name" FILEREF), ("name"), a bare printer name, or empty (both cleared).
  host::Status printer_path_set(host::TaskContext* scope, std::string_view value);

 private:
  std::vector<PrintUnitCall> print_unit_calls_;
  int32_t print_unit_depth_ = 0;
  std::vector<Notice> notices_;
  std::vector<OptionSetCall> option_set_calls_;
  std::vector<Publication> publications_;
};

// The printer name and fileref a printer path names.
struct PrinterPath {
  std::string printer;
  std::string fileref;  // empty when none
};
PrinterPath parse_printer_path(std::string_view value);

}  // namespace kernel
