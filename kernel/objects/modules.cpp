// Modules are opened with dlopen, each with its symbols to itself, and stay open until the
// kernel ends. A module is taken only when its image information block and program control
// node carry the fixed words every module frame writes.
#include "kernel/objects/modules.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"
#include "kernel/core/shipped_files.h"
#include "kernel/files/files.h"


namespace kernel {

namespace {

// Why a module file cannot be mapped whole (empty when it can): a file cut short ends before
// the program headers, the segments or the section headers its ELF header places, and the
// loader would map pages past its end, whose first touch kills the process (SIGBUS).
std::string elf_fault(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  // A file shorter than the header fails the read and gets the same answer as one with the wrong
  // magic or class.
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return "is not a 64-bit ELF file";
  in.seekg(0, std::ios::end);
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  // True when count entries of the given size, starting at offset, run past the file's end.
  // Testing offset first keeps size - offset from wrapping. In a file of 1000 bytes, 3 entries of
  // 56 at offset 900 need 168 bytes where 100 are left, so they are past it.
  const auto past = [&](uint64_t offset, uint64_t count, uint64_t each) {
    return offset > size || count * each > size - offset;
  };
  const char* cut = nullptr;
  if (past(header.e_phoff, header.e_phnum, header.e_phentsize)) cut = "its program headers";
  if (!cut && past(header.e_shoff, header.e_shnum, header.e_shentsize)) cut = "its section headers";
  // Stops at the first fault, and reads no entry when the header's entry size is smaller than the
  // structure read into.
  for (uint16_t i = 0; !cut && i < header.e_phnum && header.e_phentsize >= sizeof(Elf64_Phdr); ++i) {
    Elf64_Phdr segment{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t{i} * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return "cannot be read";
    // Only loadable segments are mapped. The size in the file counts, not the size in memory,
    // since the rest of a segment is zero-filled and needs no file bytes.
    if (segment.p_type == PT_LOAD && past(segment.p_offset, 1, segment.p_filesz))
      cut = "a segment it loads";
  }
  if (!cut) return "";
  return "is cut short: its " + std::to_string(size) + " bytes end before " + cut;
}

// Several namespaces may share one module. The namespaces are written in lower case because
// module_of lowers its key before comparing.
struct NamespaceModule {
  std::string_view name_space;
  std::string_view module;
};

// Which module defines the classes of a namespace.
constexpr NamespaceModule namespace_modules[] = {
    {"zun", "kelmrk"},     {"markup", "kelmrk"},       {"gendoc", "kelmrk"},
    {"xml", "kelxml"},     {"latex", "kelxml"},        {"template", "kelxml"},
    {"html", "kelhtm"},    {"rtf", "kelrtf"},          {"printer", "kelpso"},
    {"ds", "keldat"},      {"fixed_output", "keldat"}, {"output_8_1", "keldat"},
};

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast matters: tolower is undefined for a negative char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A module or host module name as callers pass it: 8 characters blank-padded, or shorter.
std::string module_name(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  // Only trailing blanks and NULs are gone by now, so "KELMRK  " becomes "kelmrk"; a blank inside
  // the name stays.
  return lower(name);
}

// Compares a fixed-width field that need not end in a NUL. The expected text is padded with NULs
// to the field's width, so leftover characters after a shorter text make the match fail.
template <size_t N>
bool field_is(const char (&field)[N], const char* text) {
  char expected[N] = {};
  std::strncpy(expected, text, N);
  return std::memcmp(field, expected, N) == 0;
}

// Answers null for a usable image, otherwise a phrase that open puts in its log line. Each pointer
// is tested before the next check reads through it, so the order of the checks matters.
const char* image_fault(const host::ImageInformation* image) {
  if (!image) return "mcn_main answered no image information block";
  if (!field_is(image->marker, host::image::marker)) return "the image marker is wrong";
  if (image->magic != host::image::magic || image->format != host::image::format) {
    return "the image block's fixed words are wrong";
  }
  if (!image->nodes || !image->nodes->node) return "the image block names no program control node";
  const host::ProgramControlNode* node = image->nodes->node;
  if (node->eye_catcher != host::image::node_eye_catcher) return "the program control node is damaged";
  if (!node->main) return "the program control node names no main";
  return nullptr;
}

// The service entry.
host::Status k_wiinstl(int32_t interface_id, const char* name, int32_t mode) {
  return current().modules().install_host_module(interface_id, name, mode);
}

}  // namespace

// The search for module files starts with the directory of the shipped modules; gcb_ is what open
// passes to a module's mcn_main.
Modules::Modules(host::GlobalControlBlock& gcb, ServiceTable& services, Log& log)
    : gcb_(gcb), services_(services), log_(log), directories_{shipped_files().modules} {}

Modules::~Modules() {
  // Closed in the reverse of the order they were loaded. A builtin has no library to close.
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
    if ((*it)->library) dlclose((*it)->library);
}

// The entries are plain functions without an object, so they reach the running kernel's Modules
// through current().
void Modules::install(ServiceTable& table) {
  KERNEL_INSTALL(table, wiinstl, &k_wiinstl);
  KERNEL_INSTALL(table, wiloadv, &wiloadv);
  KERNEL_INSTALL(table, viidb2g, &viidb2g);
  KERNEL_INSTALL(table, widelet, &widelet);
  KERNEL_INSTALL(table, hiexprt, &hiexprt);
  KERNEL_INSTALL(table, wideprt, &wideprt);
}

std::string Modules::module_of(std::string_view name_space) const {
  const std::string key = lower(name_space);
  // The fixed table is searched first, so add_namespace can add a namespace but not redirect one
  // listed there. An unknown namespace gives an empty name, which load_class turns into no_class.
  for (const NamespaceModule& entry : namespace_modules) {
    if (entry.name_space == key) return std::string(entry.module);
  }
  auto it = extra_namespaces_.find(key);
  return it == extra_namespaces_.end() ? std::string() : it->second;
}

void Modules::add_namespace(std::string_view name_space, std::string_view module) {
  // Both names are brought to the form the lookups use; adding a namespace again replaces its
  // module.
  extra_namespaces_[lower(name_space)] = module_name(module);
}

// Compares exactly, so the name must already be trimmed and lowered as load does it.
Modules::Module* Modules::find(std::string_view name) const {
  for (const auto& m : modules_) {
    if (m->name == name) return m.get();
  }
  return nullptr;
}

// Compares addresses without reading through the handle, so any pointer a caller passes can be
// tested before it is cast to a Module.
bool Modules::is_module(const void* handle) const {
  for (const auto& m : modules_) {
    if (m.get() == handle) return true;
  }
  return false;
}

host::Status Modules::load(std::string_view name, Module** module) {
  *module = nullptr;
  const std::string key = module_name(name);
  if (key.empty()) return host::status::bad_request;
  // A module already loaded is shared, so its mcn_main does not run a second time.
  if ((*module = find(key))) return host::status::ok;
  auto loaded = std::make_unique<Module>();
  if (host::Status status = open(key, loaded); host::failed(status)) return status;
  // Kept only after open succeeded, so a failed module leaves no entry and a later load tries
  // again. Moving the unique_ptr leaves the Module at the address its mcn_main was given and
  // callers hold as a handle.
  modules_.push_back(std::move(loaded));
  *module = modules_.back().get();
  return host::status::ok;
}

// Builds a control node with just its main, standing where a file module's image would supply one.
// It has to be added before the name is first loaded, since load answers a loaded module without
// looking here.
void Modules::add_builtin(std::string_view name, host::ModuleMain main) {
  auto node = std::make_unique<host::ProgramControlNode>();
  node->main = main;
  builtins_[module_name(name)] = std::move(node);
}

host::Status Modules::open(const std::string& name, std::unique_ptr<Module>& module) {
  module->name = name;
  // Builtins come before the name check and the search on disk, so one takes the place of a module
  // file with the same name.
  if (auto builtin = builtins_.find(name); builtin != builtins_.end()) {
    module->node = builtin->second.get();
    return host::status::ok;
  }
  // A module is a file of the module directories: a name that is not letters and digits
  // alone (a '/', a "..") could reach any library on disk, whose constructors would run.
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  if (!plain) {
    log_.literal("ERROR: Module name " + visible_text(name) + " is not letters and digits.");
    return host::status::no_module;
  }
  std::string path;
  for (const std::string& directory : directories_) {
    // With an error code the test does not throw: a missing or unreadable directory counts as no
    // file, and the next one is tried. The first directory that has the file wins.
    std::error_code error;
    std::filesystem::path candidate = std::filesystem::path(directory) / (name + ".so");
    if (std::filesystem::is_regular_file(candidate, error)) {
      path = candidate.string();
      break;
    }
  }
  if (path.empty()) {
    log_.literal("ERROR: Module " + name + " was not found.");
    return host::status::no_module;
  }
  if (const std::string fault = elf_fault(path); !fault.empty()) {
    log_.literal("ERROR: Module " + name + " cannot be loaded: " + visible_text(path) + " " +
                 fault + ".");
    return host::status::bad_module;
  }
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a run. RTLD_LOCAL
  // keeps the modules' symbols apart, as each exports the same name, mcn_main.
  module->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module->library) {
    const char* why = dlerror();
    log_.literal("ERROR: Module " + name + " cannot be loaded: " + (why ? why : "unknown reason") + ".");
    return host::status::bad_module;
  }
  // Its code is mapped from the file: an output written into it would change the code that
  // runs, or end the run with a bus error.
  if (has_current())
    current().files().outputs().add_input_path(path, "the module " + visible_text(path));
  auto entry = reinterpret_cast<McnMain>(dlsym(module->library, "mcn_main"));
  const char* fault = entry ? nullptr : "it exports no mcn_main";
  if (entry) {
    // The module's own code runs here for the first time, with the Module's address as its handle,
    // before load has added it to modules_.
    module->image = entry(&gcb_, module.get());
    fault = image_fault(module->image);
  }
  if (fault) {
    log_.literal("ERROR: Module " + name + " is not usable: " + fault + ".");
    // The image lies with the library, so nothing may read it after this; load drops the Module on
    // the failed status. The fault phrase is the kernel's own literal and is logged first.
    dlclose(module->library);
    return host::status::bad_module;
  }
  // From here a file module and a builtin look alike: call_main and viidb2g use only the node.
  module->node = module->image->nodes->node;
  return host::status::ok;
}

// The module must have come through a successful open, which is what sets its node.
host::Status Modules::call_main(const Module& module, int32_t flag, void* argument) {
  return module.node->main(flag, argument);
}

host::Status Modules::load_class(host::ClassLoadRequest* request) {
  // The name is taken by its length, not by a NUL; a negative length counts as empty.
  const std::string_view name_space(request->name_space,
                                    static_cast<size_t>(std::max(request->namespace_length, 0)));
  const std::string name = module_of(name_space);
  if (name.empty()) return host::status::no_class;
  Module* module = nullptr;
  if (host::Status status = load(name, &module); host::failed(status)) return status;
  // The module's main takes the address of a pointer to the request, not the request itself.
  host::ClassLoadRequest* holder = request;
  // Cleared so that texts left from an earlier message are not taken for this module's answer.
  log_.set_substitutions({});
  host::Status status = call_main(*module, 1, &holder);
  if (!host::same_status(status, host::status::no_class)) return status;
  // The module named the class and itself through wrmksub. Texts about another class come
  // from the load of a parent, which has said so already.
  const auto& texts = log_.substitutions();
  const std::string_view class_name(request->class_name,
                                    static_cast<size_t>(std::max(request->class_name_length, 0)));
  // Both texts are needed for the message, and case is ignored because the module may spell the
  // class differently from the request.
  if (texts.size() >= 2 && lower(texts[0]) == lower(class_name)) {
    log_.literal("ERROR: Class " + texts[0] + " is not defined in module " + texts[1] + ".");
  }
  return status;
}

void Modules::add_host_module(std::string_view name, HostModuleInstaller installer) {
  // Adding a name again replaces its installer.
  host_modules_[module_name(name)] = std::move(installer);
}

host::Status Modules::install_host_module(int32_t interface_id, const char* name, int32_t mode) {
  if (!name) return host::status::bad_request;
  // The name may fill all 8 characters without a NUL, so no more than 8 are read.
  const std::string key = module_name(std::string_view(name, strnlen(name, 8)));
  // Noted before the lookup, so installs that fail are listed as well.
  installs_.push_back({key, interface_id, mode});
  auto it = host_modules_.find(key);
  // A name marked by fail_host_module is refused even when it has an installer.
  if (it == host_modules_.end() || failing_host_modules_.count(key)) {
    log_.literal("ERROR: Host module " + key + " is not available.");
    return host::status::no_module;
  }
  return it->second(interface_id, mode);
}

// Unlike a data table's failure, this one is not used up: every later install of the name fails.
void Modules::fail_host_module(std::string_view name) { failing_host_modules_.insert(module_name(name)); }

host::Status Modules::export_interface(int32_t interface_id, void* table, void* pidb) {
  const int vector = host::interface_vector(interface_id);
  if (!table || vector >= host::service_vector_count) return host::status::bad_request;
  // The entries start after the table's header, whose size is counted here in units of one service
  // entry.
  auto* entries = static_cast<host::ServiceEntry*>(table) + host::export_table_header_words;
  services_.export_vector(vector, entries);
  // Marks the vector as exported, which withdraw_interface requires; exporting it again replaces
  // the pidb.
  exported_[vector] = pidb;
  return host::status::ok;
}

host::Status Modules::withdraw_interface(int32_t interface_id) {
  const int vector = host::interface_vector(interface_id);
  // The erase doubles as the check: a vector that was not exported, or was already withdrawn, is
  // refused.
  if (!exported_.erase(vector)) return host::status::bad_request;
  services_.withdraw_vector(vector);
  return host::status::ok;
}

host::Status wiloadv(void** handle, const char* name, int32_t, int32_t, int32_t, intptr_t) {
  if (!handle || !name) return host::status::bad_request;
  *handle = nullptr;
  std::string_view text(name, strnlen(name, 8));
  const size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  // Runs after trailing blanks are cut, so "ABC     " passes as "ABC", while an all-blank name or
  // one with a blank inside is refused.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  if (!plain) {
    current().log().literal("ERROR: \"" + std::string(text) + "\" is no module name.");
    return host::status::bad_request;
  }
  Modules::Module* module = nullptr;
  host::Status status = current().modules().load(text, &module);
  if (host::failed(status)) return status;
  // Counts successful wiloadv calls only; a load made for load_class does not add to it.
  ++module->loads;
  *handle = module;
  return status;
}

// Gives back one wiloadv, and is refused when none is outstanding. The library is not closed even
// at zero, so an entry obtained from viidb2g stays callable until the Modules object is destroyed.
host::Status widelet(void* handle, int32_t) {
  if (!current().modules().is_module(handle)) return host::status::bad_request;
  auto* module = static_cast<Modules::Module*>(handle);
  if (module->loads == 0) return host::status::bad_request;
  --module->loads;
  return host::status::ok;
}

// Answers the same main that call_main runs. The handle need only be a known module; its load
// count is not looked at.
host::Status viidb2g(void* handle, void** entry) {
  if (!entry || !current().modules().is_module(handle)) return host::status::bad_request;
  *entry = reinterpret_cast<void*>(static_cast<Modules::Module*>(handle)->node->main);
  return host::status::ok;
}

host::Status hiexprt(int32_t interface_id, void* table, void* pidb) {
  return current().modules().export_interface(interface_id, table, pidb);
}

host::Status wideprt(int32_t interface_id) {
  return current().modules().withdraw_interface(interface_id);
}

}  // namespace kernel
