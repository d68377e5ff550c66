// The kernel: builds the control block and fills the vector table from each of its parts.
#include "kernel/core/kernel.h"

#include <cstdlib>

#include "kernel/files/catalogs.h"
#include "kernel/core/dbcs.h"
#include "kernel/core/encodings.h"
#include "kernel/files/files.h"
#include "kernel/core/formats.h"
#include "kernel/graphics/graphics.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/log.h"
#include "kernel/core/lookup.h"
#include "kernel/core/macros.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/core/names.h"
#include "kernel/core/numread.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/oda_records.h"
#include "kernel/objects/objserver.h"
#include "kernel/core/options.h"
#include "kernel/core/printing.h"
#include "kernel/datasets/dataset_store.h"
#include "kernel/printhost/core_metrics.h"
#include "kernel/printhost/image_files.h"
#include "kernel/printhost/printhost.h"
#include "kernel/reports/report_view.h"
#include "kernel/files/registry.h"
#include "kernel/core/services.h"
#include "kernel/core/split.h"
#include "kernel/styles/style_element.h"
#include "kernel/styles/style_store.h"
#include "kernel/core/sysinfo.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/core/tasks.h"
#include "kernel/objects/templates.h"
#include "kernel/core/text.h"
#include "kernel/titles/titles.h"
#include "kernel/core/tokenizer.h"
#include "kernel/core/shipped_files.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps blocks of its configuration's reading that it never frees; the printer
// drivers reach it for the faces of text beyond their code pages. Not a leak of ours: the
// sanitized programs (every one has a kernel) leave it out of their leak reports.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// LeakSanitizer looks up both functions by name at run time. This option keeps the list of matched
// suppressions out of the program's output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace kernel {

namespace {
// Not an owner: the constructor and make_current set it, and the destructor clears it only when it
// still points to the kernel being destroyed.
Kernel* the_kernel = nullptr;

// The vector table takes a plain function, so the kernel is found through current() at the time of
// the call. The second argument is ignored.
void k_xexit(int32_t code, int32_t) { current().exit(code); }
}  // namespace

// Dereferences without a test, so a caller that may run while no kernel exists has to ask
// has_current() first.
Kernel& current() { return *the_kernel; }
bool has_current() { return the_kernel != nullptr; }

// Works in stages: build the parts, install their services in the vector table, define the
// classes, then load the registry. The pointer is set first so that parts can call current() while
// being built, though only members created by then are usable.
Kernel::Kernel() {
  the_kernel = this;
  services_ = std::make_unique<ServiceTable>();
  memory_ = std::make_unique<Memory>();
  log_ = std::make_unique<Log>();
  options_ = std::make_unique<Options>();
  tasks_ = std::make_unique<Tasks>(*memory_);
  text_ = std::make_unique<Text>();

  // The control block points into the service table and the task contexts, so both must exist
  // before these lines, and the pools must be filled in before the block is handed to the parts
  // that attach to it.
  gcb_.vectors = services_->vectors();
  gcb_.use_map = services_->use_map();
  gcb_.session_pool = tasks_->session_context()->pool;
  gcb_.task_pool = tasks_->task_context()->pool;
  gcb_.temporary_pool = memory_->create_pool(nullptr, tasks_->task_context());
  tasks_->attach(gcb_);
  system_info_.system_context = tasks_->system_context();
  gcb_.system = &system_info_;
  text_->attach(gcb_);
  objects_ = std::make_unique<ObjectSystem>(*memory_, *tasks_);
  registry_ = std::make_unique<Registry>();
  files_ = std::make_unique<Files>();
  catalogs_ = std::make_unique<Catalogs>();
  formats_ = std::make_unique<Formats>();
  host_classes_ = std::make_unique<HostClasses>();
  modules_ = std::make_unique<Modules>(gcb_, *services_, *log_);
  titles_ = std::make_unique<Titles>();
  macros_ = std::make_unique<Macros>();
  graphics_ = std::make_unique<Graphics>(*memory_, *tasks_, *catalogs_);
  templates_ = std::make_unique<Templates>();
  // templates_ takes over both stores and hands back references, which are needed for the attach
  // that follows. The tagset store is passed to it twice.
  TagsetStore& tagsets = templates_->adopt(std::make_unique<TagsetStore>(*templates_));
  StyleStore& styles = templates_->adopt(std::make_unique<StyleStore>(*templates_));
  templates_->attach(tagsets, tagsets, styles);
  object_server_ = std::make_unique<ObjectServer>(*memory_, *tasks_);
  printing_ = std::make_unique<Printing>();
  oda_records_ = std::make_unique<OdaRecords>();
  print_host_ = std::make_unique<PrintHost>();
  data_sets_ = std::make_unique<DataSetStore>();
  titles_->attach(*tasks_->session_context());
  // Needs the session pool already stored in the control block above.
  print_host_->attach(gcb_, gcb_.session_pool);
  graphics_->attach();

  KERNEL_INSTALL(*services_, xexit, &k_xexit);
  log_->install(*services_);
  memory_->install(*services_);
  options_->install(*services_);
  tasks_->install(*services_);
  text_->install(*services_);
  objects_->install(*services_);
  registry_->install(*services_);
  files_->install(*services_);
  catalogs_->install(*services_);
  install_encodings(*services_);
  install_double_byte(*services_);
  install_names(*services_);
  formats_->install(*services_);
  install_system_information(*services_);
  install_tokenizer(*services_);
  install_splitting(*services_);
  install_numeric_reading(*services_);
  install_lookup_trees(*services_);
  printing_->install(*services_);
  print_host_->install(*services_);
  data_sets_->install(*services_);
  // The printer drivers' font metrics.
  add_core_metrics(*catalogs_);
  // The image services' default image.
  catalogs_->fill_on_first_open("KELHELP", "C0C0C", [](Catalogs& catalogs) { return ship_default_image(catalogs); });
  install_image_names(*services_);
  define_style_element(*objects_);
  host_classes_->install(*services_);
  host_classes_->define(*objects_);
  oda_records_->define(*objects_);
  define_report_classes(*objects_);
  install_report_services(*services_);
  templates_->install(*services_);
  templates_->define(*objects_);
  modules_->install(*services_);
  titles_->install(*services_);
  macros_->install(*services_);
  graphics_->install(*services_);
  graphics_->add_host_modules(*modules_);
  print_host_->add_image_services(*modules_);
  // The object system is built before the modules, so it cannot be given them at construction. The
  // lambda looks modules_ up at each request and captures this, so it must not be called once the
  // kernel is gone.
  objects_->set_class_loader(
      [this](host::ClassLoadRequest* request) { return modules_->load_class(request); });

  // Comes after every install and define, when the whole kernel is ready to be used.
  registry_->load(shipped_files().registry);
  sync_session_encoding(*this);
}

// The parts are ended while the_kernel still points here, so their closing code can call
// current(). tasks_ is then destroyed before memory_, because it was built on a reference to it.
Kernel::~Kernel() {
  tasks_->end();
  data_sets_->end();
  files_->end();
  catalogs_->end();
  tasks_.reset();
  memory_.reset();
  // If another kernel has become current in the meantime, the pointer stays on that one.
  if (the_kernel == this) the_kernel = nullptr;
}

// Building a second kernel makes it current; this switches back to an earlier one and changes
// nothing else.
void Kernel::make_current() { the_kernel = this; }

// std::exit does not unwind the stack, so a kernel held in a local variable would not be
// destroyed; the parts are therefore ended here, in the destructor's order. The handler runs after
// that and may leave by an exception, in which case the destructor calls the same end functions
// again. If it returns, the process ends.
void Kernel::exit(int32_t code) {
  tasks_->end();
  data_sets_->end();
  files_->end();
  catalogs_->end();
  if (exit_handler_) exit_handler_(code);
  std::exit(code);
}

}  // namespace kernel
