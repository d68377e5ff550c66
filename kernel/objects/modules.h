// Module loading: a module is found by name in the module directories, opened, given the
// control block through mcn_main, and its image information block checked. The class loader
// of the object system loads the module of a class's namespace on first use and hands the
// class-load request to the module main. Also the module services: installing named host
// modules, and exporting and withdrawing a module's service vector.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/modules.h"
#include "host/objects.h"

namespace kernel {

class ServiceTable;
class Log;

class Modules {
 public:
  // A loaded module; its address is the pidb anchor the module was given.
  struct Module {
    std::string name;  // lower case, without blanks
    void* library = nullptr;
    const host::ImageInformation* image = nullptr;
    const host::ProgramControlNode* node = nullptr;
    int32_t loads = 0;  // wiloadv's loads not yet released by widelet
  };

  Modules(host::GlobalControlBlock& gcb, ServiceTable& services, Log& log);
  ~Modules();
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;

  void install(ServiceTable& table);

  // Where NAME.so is looked for, in order; the build's module directory unless replaced.
  void set_directories(std::vector<std::string> directories) { directories_ = std::move(directories); }
  const std::vector<std::string>& directories() const { return directories_; }

  // The module that defines a namespace's classes (any case); empty when none does. Tests
  // may add namespaces of modules of their own.
  std::string module_of(std::string_view name_space) const;
  void add_namespace(std::string_view name_space, std::string_view module);

  // A module the kernel carries itself, found by name before the module directories; its
  // main is the entry that viidb2g answers.
  void add_builtin(std::string_view name, host::ModuleMain main);

  // Loads a module once per kernel: name in any case, trailing blanks ignored.
  host::Status load(std::string_view name, Module** module);
  // True for the record of a module this kernel loaded (the handle wiloadv gives).
  bool is_module(const void* handle) const;
  // The main its program control node names.
  host::Status call_main(const Module& module, int32_t flag, void* argument);
  // The object system's class loader: the module of the request's namespace, then its main
  // with (1, address of the request word).
  host::Status load_class(host::ClassLoadRequest* request);

  // Host modules that wiinstl installs by name, each by the kernel part that provides it.
  using HostModuleInstaller = std::function<host::Status(int32_t interface_id, int32_t mode)>;
  void add_host_module(std::string_view name, HostModuleInstaller installer);
  host::Status install_host_module(int32_t interface_id, const char* name, int32_t mode);
  // Every wiinstl call in order, whatever its answer; and a switch that makes the installs
  // of a name fail (no_module) from now on, so tests can reach the callers' failure paths.
  struct HostModuleInstall {
    std::string name;  // lower case, without blanks
    int32_t interface_id;
    int32_t mode;
  };
  const std::vector<HostModuleInstall>& host_module_installs() const { return installs_; }
  void fail_host_module(std::string_view name);

  // hiexprt and wideprt: the vector of the id's low 16 bits is served by the table's entries
  // (after its three-word header) until it is withdrawn.
  host::Status export_interface(int32_t interface_id, void* table, void* pidb);
  host::Status withdraw_interface(int32_t interface_id);

 private:
  Module* find(std::string_view name) const;
  host::Status open(const std::string& name, std::unique_ptr<Module>& module);

  host::GlobalControlBlock& gcb_;
  ServiceTable& services_;
  Log& log_;
  std::vector<std::string> directories_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::map<std::string, std::string> extra_namespaces_;
  std::map<std::string, HostModuleInstaller> host_modules_;
  std::vector<HostModuleInstall> installs_;
  std::set<std::string> failing_host_modules_;
  std::map<int, void*> exported_;  // vector -> pidb of the module that exported it
  std::map<std::string, std::unique_ptr<host::ProgramControlNode>> builtins_;
};

// The module services' entries (vector 0), which kernel code may call directly too.
// wiloadv(&handle, name, flags, 1, 0, load word): loads a module; the handle is its record.
// A name that is not letters and digits (blank-padded to 8) is refused: a registry value
// names the module, and a path must not reach a library outside the module directories.
host::Status wiloadv(void** handle, const char* name, int32_t flags, int32_t reserved_1,
                     int32_t reserved_2, intptr_t load_word);
// viidb2g(handle, &entry): the module main of a loaded module.
host::Status viidb2g(void* handle, void** entry);
// widelet(handle, 0): releases one load; the library itself stays open until the kernel ends.
host::Status widelet(void* handle, int32_t flags);
host::Status hiexprt(int32_t interface_id, void* table, void* pidb);
host::Status wideprt(int32_t interface_id);

}  // namespace kernel
