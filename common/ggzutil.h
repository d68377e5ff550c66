// The graphics options block that titles, footnotes and graphs take their defaults from:
// found or made for the task (ggzge_t, ggzread), filled with its defaults (ggzinit), copied
// (localgzcom) and released when its scope ends (goptcln). Beside them stand the small
// helpers the graphics routines share: the host anchor pool, the task context, and task
// resources kept under named slots.
#pragma once
#include <cstdint>

#include "host/graphics.h"
#include "host/records.h"

namespace kel {

// The host anchor pool is the pool the heap service answers, so blocks freed into the
// current heap pool go back where they came from.
host::PoolObject* anchor_pool();
host::TaskContext* task_context();

// The task resource a named location of the scope holds (kind as xytngl takes it), or null.
void* named_resource(host::TaskContext* scope, int32_t kind, const char* name);
// The value stored in a task resource (null for a null resource).
void* resource_value(void* resource);
// Makes a task resource in the scope with the routine as its termination routine and names
// it; a failing handle, resource or name gives its status and no resource.
host::Status make_named_resource(host::TaskContext* scope, int32_t kind, const char* name,
                                 host::TerminationRoutine termination, void** resource);

// The graphics state under "__GCB_GRAPH" (kind 0) of the context (the task's when null).
host::GraphicsState* graphics_state(host::TaskContext* context);

// The task's graphics options block (cached in the graphics state and handed to the
// sub-library state when that has none), or null when there is no graphics state.
host::GraphicsOptions* ggzge_t(host::GraphicsSubLibrary* sublibrary, host::TaskContext* context);
// The outer scope's options block, made with its defaults on first use, with the device name
// set from the DEVICE option. When the graphics state already caches a block the answer is a
// new zero-filled block from the anchor pool with only the device name set.
host::GraphicsOptions* ggzread();
int32_t ggzinit(host::GraphicsOptions* block);
// A copy of the current options block whose owned parts are copies too; it belongs to the
// caller. Null when memory runs out.
host::GraphicsOptions* localgzcom();
// The options block of the enclosing scope for the documents: null when the graphics kernel
// cannot be prepared (logged), when there is no graphics state, or when no block can be made.
host::GraphicsOptions* gzcomget();
// Termination routine of the "__GCB_GOPTIONS" resource: frees the block and its owned parts.
void goptcln(void* block);

// The height unit letters the blocks index: blank, then "PCILDTA".
inline constexpr char height_unit_letters[] = " PCILDTA";

}  // namespace kel
