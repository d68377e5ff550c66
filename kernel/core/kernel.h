// The kernel: our stand-in for the host that loads the modules. One Kernel is current at a
// time; the service entries it puts in the vector table reach their state through it.
#pragma once
#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/services.h"

namespace kernel {

class ServiceTable;
class Memory;
class Log;
class Options;
class Tasks;
class Text;
class ObjectSystem;
class Registry;
class Files;
class Catalogs;
class Formats;
class Modules;
class HostClasses;
class Titles;
class Macros;
class Graphics;
class Templates;
class ObjectServer;
class Printing;
class OdaRecords;
class PrintHost;
class DataSetStore;

// Thrown by the default exit handler's replacement in tests; the kernel itself never throws
// through a service entry.
using ExitHandler = std::function<void(int32_t code)>;

class Kernel {
 public:
  Kernel();
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  host::GlobalControlBlock* gcb() { return &gcb_; }
  ServiceTable& services() { return *services_; }
  Memory& memory() { return *memory_; }
  Log& log() { return *log_; }
  Options& options() { return *options_; }
  Tasks& tasks() { return *tasks_; }
  Text& text() { return *text_; }
  ObjectSystem& objects() { return *objects_; }
  Registry& registry() { return *registry_; }
  Files& files() { return *files_; }
  Catalogs& catalogs() { return *catalogs_; }
  Formats& formats() { return *formats_; }
  Modules& modules() { return *modules_; }
  HostClasses& host_classes() { return *host_classes_; }
  Titles& titles() { return *titles_; }
  Macros& macros() { return *macros_; }
  Graphics& graphics() { return *graphics_; }
  Templates& templates() { return *templates_; }
  ObjectServer& object_server() { return *object_server_; }
  Printing& printing() { return *printing_; }
  OdaRecords& oda_records() { return *oda_records_; }
  PrintHost& print_host() { return *print_host_; }
  DataSetStore& data_sets() { return *data_sets_; }

  // Makes this kernel the current one again after another was built and taken down while
  // it stayed (a fuzz target reads with a kernel of its own between whole jobs).
  void make_current();

  // xexit ends the run through this handler (default: std::exit with the code).
  void set_exit_handler(ExitHandler handler) { exit_handler_ = std::move(handler); }
  [[noreturn]] void exit(int32_t code);

 private:
  host::GlobalControlBlock gcb_{};
  host::SystemInfo system_info_{};  // gcb +96: the system context
  std::unique_ptr<ServiceTable> services_;
  std::unique_ptr<Memory> memory_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<Options> options_;
  std::unique_ptr<Tasks> tasks_;
  std::unique_ptr<Text> text_;
  std::unique_ptr<ObjectSystem> objects_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Catalogs> catalogs_;
  std::unique_ptr<Formats> formats_;
  std::unique_ptr<HostClasses> host_classes_;
  std::unique_ptr<Titles> titles_;
  std::unique_ptr<Macros> macros_;
  std::unique_ptr<Graphics> graphics_;
  // Template objects hold module code; nothing of theirs runs when this goes.
  std::unique_ptr<Templates> templates_;
  std::unique_ptr<ObjectServer> object_server_;
  std::unique_ptr<Printing> printing_;
  std::unique_ptr<OdaRecords> oda_records_;
  std::unique_ptr<PrintHost> print_host_;
  std::unique_ptr<DataSetStore> data_sets_;
  // Last, so that the modules are closed before anything their code may have touched goes.
  std::unique_ptr<Modules> modules_;
  ExitHandler exit_handler_;
};

// The current kernel; only valid while one exists.
Kernel& current();
bool has_current();

}  // namespace kernel
