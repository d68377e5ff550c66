// The graphics kernel as far as the modules reach it before a graph is replayed: the task's
// graphics state under "__GCB_GRAPH" with its device catalog context, the graph devices the
// kernel ships, the display colour service answering that there is no display, and the
// options reset (ggzrst), which has nothing to do. Starting, stopping and playing graphs
// belong to the play (kernel/graphplay.h).
//
// Graph devices are members of type DEV in the catalog DEVICES of the libraries GDEVICE0 to
// GDEVICE9 and KELHELP. The kernel ships its devices in KELHELP.DEVICES: open_devices writes
// each shipped member that the catalog root does not hold yet, so a user's own member of the
// same name (or one in a GDEVICE library, which is searched first) wins. A shipped member is
// one record, the device catalog entry (host::DeviceEntry) with the device type, the driver
// module, the image subtype and "X" at the current-entry byte; it has no line records, items
// or further blocks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/graphics.h"
#include "host/status.h"

namespace kernel {

class ServiceTable;
class Memory;
class Tasks;
class Catalogs;
class Modules;
class GraphPlay;

class Graphics {
 public:
  // A graph device the kernel ships.
  struct ShippedDevice {
    const char* name;
    int32_t device_type;
    const char* driver;   // 8 characters
    const char* subtype;  // 4 characters
  };
  static const ShippedDevice* shipped_devices(size_t* count);

  Graphics(Memory& memory, Tasks& tasks, Catalogs& catalogs);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // Sets "__GCB_GRAPH" in the task context.
  void attach();
  void install(ServiceTable& table);
  // The graphics kernel's host modules that wiinstl installs by name: their vectors are the
  // kernel's own entries, so installing them has nothing to load.
  void add_host_modules(Modules& modules);

  // Builds the device catalog context from the catalog root (shipping the kernel's devices
  // first); a context made before, with its cache, is released. Call it once the catalog root
  // is known. Answers the status of KELHELP's catalog.
  host::Status open_devices();
  host::GraphicsState& state() { return state_; }
  // While set, ggcbini answers that the graphics kernel cannot be prepared (tests).
  void set_preparation_fails(bool fails) { preparation_fails_ = fails; }
  bool preparation_fails() const { return preparation_fails_; }
  GraphPlay& play() { return *play_; }

 private:
  void release_devices();
  host::Status ship_devices();

  Memory& memory_;
  Tasks& tasks_;
  Catalogs& catalogs_;
  host::GraphicsState state_{};
  std::unique_ptr<GraphPlay> play_;
  bool preparation_fails_ = false;
};

}  // namespace kernel
