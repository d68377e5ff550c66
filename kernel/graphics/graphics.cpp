// The graphics kernel stand-in: graphics state, device catalog context, shipped devices and
// the graphics and display entries.
#include "kernel/graphics/graphics.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphplay.h"
#include "kernel/core/kernel.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"

namespace kernel {

namespace {
// Device types of the kernel's graphics kernel; 6001 is the metafile device the RTF
// destination asks for by number.
namespace device_type {
constexpr int32_t image = 1;
constexpr int32_t printer = 2;
constexpr int32_t web = 3;
constexpr int32_t metafile = 6001;
}  // namespace device_type

constexpr Graphics::ShippedDevice shipped[] = {
    {"GIF", device_type::image, "KELGDGIF", "    "},
    {"JPEG", device_type::image, "KELGDIMG", "JFIF"},
    {"PNG", device_type::image, "KELGDIMG", "PNG "},
    {"KELEMF", device_type::metafile, "KELGDEMF", "    "},
    {"KELPRTC", device_type::printer, "KELGDMGD", "    "},
    {"KELPRTG", device_type::printer, "KELGDMGD", "    "},
    {"KELPRTM", device_type::printer, "KELGDMGD", "    "},
    {"ACTIVEX", device_type::web, "KELGDACX", "    "},
    {"JAVA", device_type::web, "KELGDJAV", "    "},
    {"JAVAMETA", device_type::web, "KELGDJAV", "    "},
};

constexpr const char* device_catalog = "DEVICES";
constexpr const char* help_library = "KELHELP";
constexpr char member_type[8] = {'D', 'E', 'V', ' ', ' ', ' ', ' ', ' '};

// The display services: there is no display.
int32_t k_wuggdmc(int32_t, void*) { return host::status::not_supported; }
// The options blocks are the modules'; there is nothing of the kernel's to reset.
int32_t k_ggzrst(int32_t) { return 0; }
// Preparing the graphics kernel: the kernel set the task's graphics state when it started,
// in the current task context, which is the one answered (null).
int32_t k_ggcbini(host::TaskContext** context, int32_t) {
  if (context) *context = nullptr;
  return current().graphics().preparation_fails() ? host::status::not_supported : 0;
}
}  // namespace

const Graphics::ShippedDevice* Graphics::shipped_devices(size_t* count) {
  *count = std::size(shipped);
  return shipped;
}

Graphics::Graphics(Memory& memory, Tasks& tasks, Catalogs& catalogs)
    : memory_(memory), tasks_(tasks), catalogs_(catalogs), play_(std::make_unique<GraphPlay>()) {}

Graphics::~Graphics() = default;

void Graphics::attach() {
  tasks_.set(Tasks::Space::pointer, tasks_.task_context(), 0, host::graphics_slot::state, &state_);
}

void Graphics::install(ServiceTable& table) {
  KERNEL_INSTALL(table, wuggdmc, &k_wuggdmc);
  play_->install(table);
  KERNEL_INSTALL(table, ggzrst, &k_ggzrst);
  KERNEL_INSTALL(table, ggcbini, &k_ggcbini);
}

void Graphics::add_host_modules(Modules& modules) {
  for (const char* name : {"KELCHT7", "KELXGSUB", "KELXGGXL", "KELXGTR", "KELXGED"})
    modules.add_host_module(name, [](int32_t, int32_t) { return host::status::ok; });
}

host::Status Graphics::ship_devices() {
  void* catalog = nullptr;
  host::Status status = catalogs_.open_catalog(help_library, device_catalog, host::catalog_mode::create, &catalog);
  if (host::failed(status)) return status;
  for (const ShippedDevice& d : shipped) {
    void* member = nullptr;
    status = catalogs_.open_absent_member(catalog, d.name, member_type, &member);
    if (host::failed(status)) break;
    if (!member) continue;
    host::DeviceEntry entry{};
    entry.device_type = d.device_type;
    std::memcpy(entry.driver, d.driver, sizeof entry.driver);
    std::memcpy(entry.subtype, d.subtype, sizeof entry.subtype);
    entry.current = 'X';
    host::RecordBlock record{};
    record.record = &entry;
    record.length = static_cast<int32_t>(sizeof entry);
    record.type = 1;
    status = catalogs_.write(member, &record);
    host::Status closed = catalogs_.close_member(member);
    if (host::failed(status) || host::failed(closed)) {
      status = host::failed(status) ? status : closed;
      break;
    }
  }
  catalogs_.close_catalog(catalog);
  return status;
}

void Graphics::release_devices() {
  host::DeviceCatalogContext* context = state_.devices;
  if (!context) return;
  host::PoolObject* heap = current().gcb()->task_pool;
  for (host::DeviceCacheNode* node = context->head; node;) {
    host::DeviceCacheNode* next = node->next;
    if (node->member) catalogs_.close_member(node->member);
    host::DeviceEntry& e = node->entry;
    for (void* block : {static_cast<void*>(e.lines), static_cast<void*>(e.items8), static_cast<void*>(e.items16)})
      memory_.free(heap, block);
    for (uint8_t* block : e.blocks) memory_.free(heap, block);
    for (uint8_t* block : e.flagged) memory_.free(heap, block);
    memory_.free(heap, node);
    node = next;
  }
  for (void* library : context->libraries)
    if (library) catalogs_.close_catalog(library);
  memory_.free(heap, context);
  state_.devices = nullptr;
}

host::Status Graphics::open_devices() {
  release_devices();
  // The context comes from the task's heap pool: ggdvdlt frees it there.
  auto* context = static_cast<host::DeviceCatalogContext*>(
      memory_.allocate(current().gcb()->task_pool, sizeof(host::DeviceCatalogContext), host::pool_flags::zero_fill));
  if (!context) return host::status::no_memory;
  // GDEVICE libraries are optional: only those whose DEVICES catalog exists are opened, so
  // the ones a site does not have leave nothing in the log.
  const std::string& root = catalogs_.root();
  for (char digit = '0'; digit <= '9' && !root.empty(); ++digit) {
    const std::string library = std::string("GDEVICE") + digit;
    std::error_code ec;
    if (!std::filesystem::is_directory(root + "/gdevice" + digit + "/devices", ec)) continue;
    void* catalog = nullptr;
    if (catalogs_.open_catalog(library, device_catalog, host::catalog_mode::read, &catalog) == 0)
      context->libraries[context->library_count++] = catalog;
  }
  host::Status status = ship_devices();
  if (!host::failed(status)) {
    status = catalogs_.open_catalog(help_library, device_catalog, host::catalog_mode::read,
                                    &context->libraries[host::DeviceCatalogContext::kelhelp_slot]);
  }
  state_.devices = context;
  return status;
}

}  // namespace kernel
