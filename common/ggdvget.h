// The graph device catalog: device entries (members of type DEV in GDEVICE0-9.DEVICES, then
// KELHELP.DEVICES) read into a small cache whose catalog members stay open while in use or
// while few are open (ggdvget, ggdvdlt, ggdlose), the device type alone (ggtdvmd), and the
// start of the graphics kernel for a task (ggsload, ggxget).
#pragma once
#include <cstdint>

#include "host/graphics.h"

namespace kel {

// The entry of the named device (8 characters, any case, cut at the first blank), or null
// when there is none, its member is closed, or memory runs out; then failure (when given)
// holds no_memory if memory ran out, else stays as it was.
host::DeviceEntry* ggdvget(const char* name8, host::Status* failure = nullptr);
// The device type of the named device, or 0.
int32_t ggtdvmd(const char* name8);
// Releases idle cache nodes, or everything (and the context) when all is nonzero and nothing
// is kept; 1 when it released something. state null: the task's graphics state.
int32_t ggdvdlt(int32_t all, host::GraphicsState* state);
// Lowers a node's use count (mode 2 or more: to 0) and frees it when it is unused and may go.
// 1 when there is no device catalog context, else 0.
int32_t ggdlose(host::DeviceCacheNode* node, int32_t mode, host::GraphicsState* state);

// Installs the graphics kernel's host modules and starts it; with a nonzero kind the task's
// sub-library state is made when absent. 0 ready, 1 or -1 on failure.
int32_t ggsload(void* control, int32_t kind);
// The sub-library state under "__GCB_GSUBLIB" of the context (the task's when null), or null.
host::GraphicsSubLibrary* ggxget(host::TaskContext* context);
// The graphics kernel's task exit routine, registered by ggsload.
void ggterm(void* argument);

}  // namespace kel
