// The graphics options block: one per outer scope, kept in a task resource under
// "__GCB_GOPTIONS" and cached in the graphics state of each task that asks for it.
#include "common/ggzutil.h"

#include <cstring>
#include <string_view>

#include "common/ggdvget.h"
#include "common/wzstr.h"
#include "host/services.h"

namespace kel {

namespace {
// Finds, makes, fills, copies and frees the options block that is kept for an outer scope. The
// block hangs on a named task resource of that scope; ggzge_t and gzcomget also cache its pointer
// in the graphics state, so later calls skip the lookup. ggzinit writes defaults over a
// zero-filled block, localgzcom builds a copy with its own parts, and goptcln, the resource's
// termination routine, frees those parts before the block. ggzread tests the same cache, so its
// answer changes once a block is cached there.
constexpr int32_t slot_length(const char* name) { return static_cast<int32_t>(std::string_view(name).size()); }

// Allocation flags: zero-filled blocks for the host pools.
constexpr uint32_t zeroed = 6;

// The kind under which "__GCB_GOPTIONS" is set and read: the outer scope's own.
constexpr int32_t options_kind = 1;

void blanks(char* field, size_t size) { std::memset(field, ' ', size); }
// The array type admits only literals of exactly 8 characters plus the terminator, so a value of
// another length does not compile; the terminator is not copied, and the field stays unterminated.
void text(char* field, const char (&value)[9]) { std::memcpy(field, value, 8); }

void set_device_from_option(host::GraphicsOptions* block) {
  int32_t length = 0;
  const char* device = xoptcgt("DEVICE", &length);
  vzmp(device, device ? length : 0, block->device, sizeof block->device);
}

// Zero bytes count as blank because a block that never went through ggzinit holds zeros, not
// blanks, in its character fields.
bool all_blank(const char* field, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (field[i] != ' ' && field[i] != '\0') return false;
  return true;
}

// Goes up one level only: a task with no outer context is its own scope, and without a task the
// answer is null.
host::TaskContext* outer_scope() {
  host::TaskContext* task = task_context();
  return task && task->outer ? task->outer : task;
}

// Step 2 of ggzread: the outer scope's block, made with its defaults the first time; with
// defaults_when_empty a resource that holds none gets a block with defaults too.
host::GraphicsOptions* scope_options(bool defaults_when_empty) {
  host::TaskContext* scope = outer_scope();
  if (!scope || !scope->pool) return nullptr;
  void* resource = named_resource(scope, options_kind, host::graphics_slot::options);
  if (!resource) {
    if (host::failed(make_named_resource(scope, options_kind, host::graphics_slot::options, &goptcln, &resource)))
      return nullptr;
    void* made = scope->pool->allocate(scope->pool, sizeof(host::GraphicsOptions), host::pool_flags::zero_fill);
    if (!made) {
      xmemmsg(0);
      return nullptr;
    }
    ggzinit(static_cast<host::GraphicsOptions*>(made));
    wtrsset(resource, made);
  }
  auto* block = static_cast<host::GraphicsOptions*>(resource_value(resource));
  // A resource can stand without a block when an earlier call made the resource and then ran out
  // of memory, so the block is made here and the resource reused.
  if (!block) {
    block = static_cast<host::GraphicsOptions*>(
        scope->pool->allocate(scope->pool, sizeof(host::GraphicsOptions), host::pool_flags::zero_fill));
    if (!block) {
      xmemmsg(0);
      return nullptr;
    }
    // Without this the new block stays all zeros, which is what ggzread gets for an empty
    // resource, while localgzcom asks for the defaults.
    if (defaults_when_empty) ggzinit(block);
    wtrsset(resource, block);
  }
  // goptcln reads the owner to return the block to the pool of the scope it was allocated from.
  block->owner = scope;
  return block;
}

// The owned parts of a block: each pointer with its size in bytes.
struct OwnedPart {
  void** pointer;
  size_t size;
};

// Lists the address of each pointer field, not its value, so callers can clear or replace the
// pointers inside the block itself. A negative count or length gives size 0; an entry_count of 3
// gives 24 bytes.
int collect_parts(host::GraphicsOptions* b, OwnedPart (&parts)[11]) {
  int n = 0;
  parts[n++] = {reinterpret_cast<void**>(&b->entries), static_cast<size_t>(b->entry_count > 0 ? b->entry_count : 0) * 8};
  for (int i = 0; i < 4; ++i)
    parts[n++] = {reinterpret_cast<void**>(&b->texts[i]), static_cast<size_t>(b->text_lengths[i] > 0 ? b->text_lengths[i] : 0)};
  for (auto& block : b->blocks)
    parts[n++] = {reinterpret_cast<void**>(&block.data), static_cast<size_t>(block.length > 0 ? block.length : 0)};
  parts[n++] = {reinterpret_cast<void**>(&b->block_3448.data),
                static_cast<size_t>(b->block_3448.length > 0 ? b->block_3448.length : 0)};
  return n;
}

// Each pointer is cleared after its release, so a second call on the same block finds nothing to
// free.
void free_parts(host::GraphicsOptions* block, host::PoolObject* pool) {
  OwnedPart parts[11];
  const int n = collect_parts(block, parts);
  for (int i = 0; i < n; ++i) {
    if (*parts[i].pointer) pool->release(pool, *parts[i].pointer, -1, 0);
    *parts[i].pointer = nullptr;
  }
}
}  // namespace

host::PoolObject* anchor_pool() { return xymheap(); }

host::TaskContext* task_context() {
  host::GlobalControlBlock* gcb = v_global_gcb_anchor;
  return gcb && gcb->task ? gcb->task->context : nullptr;
}

void* named_resource(host::TaskContext* scope, int32_t kind, const char* name) {
  void* resource = nullptr;
  if (host::failed(xytngl(scope, kind, name, slot_length(name), &resource, nullptr))) return nullptr;
  return resource;
}

void* resource_value(void* resource) {
  return resource ? static_cast<host::TaskResource*>(resource)->value : nullptr;
}

// The steps build on each other: the routine's handle is needed to create the resource, and the
// resource must exist before it can be named. The caller's pointer is set only after all three
// succeed.
host::Status make_named_resource(host::TaskContext* scope, int32_t kind, const char* name,
                                 host::TerminationRoutine termination, void** resource) {
  *resource = nullptr;
  host::RoutineRecord* handle = nullptr;
  host::Status status =
      vir2g(reinterpret_cast<host::RoutineCode>(termination), &handle, scope, v_global_pidb_anchor);
  if (host::failed(status)) return status;
  void* made = nullptr;
  status = wtrscrt(scope, &made, 0, handle);
  if (host::failed(status)) return status;
  status = xytnsl(scope, kind, name, slot_length(name), made);
  if (host::failed(status)) return status;
  *resource = made;
  return 0;
}

host::GraphicsState* graphics_state(host::TaskContext* context) {
  void* state = nullptr;
  if (!context) context = task_context();
  if (host::failed(xytngp(context, 0, host::graphics_slot::state, slot_length(host::graphics_slot::state),
                          &state, nullptr)))
    return nullptr;
  return static_cast<host::GraphicsState*>(state);
}

host::GraphicsOptions* ggzge_t(host::GraphicsSubLibrary* sublibrary, host::TaskContext* context) {
  host::GraphicsState* state = graphics_state(context);
  if (!state) return nullptr;
  if (!state->options) state->options = ggzread();
  host::GraphicsSubLibrary* sub = sublibrary ? sublibrary : ggxget(nullptr);
  // A sub-library state that already has a block keeps it; only an empty one takes the task's.
  if (sub && !sub->options) sub->options = state->options;
  return state->options;
}

host::GraphicsOptions* ggzread() {
  host::GraphicsState* state = graphics_state(nullptr);
  // With a block already cached, the new one is neither stored in the state nor tied to a resource
  // and has no owner, so goptcln is not run for it by the scope's resource.
  if (state && state->options) {
    auto* fresh = static_cast<host::GraphicsOptions*>(
        anchor_pool()->allocate(anchor_pool(), sizeof(host::GraphicsOptions), zeroed));
    if (!fresh) {
      xmemmsg(0);
      return nullptr;
    }
    set_device_from_option(fresh);
    return fresh;
  }
  host::GraphicsOptions* block = scope_options(false);
  if (block) set_device_from_option(block);
  return block;
}

// Expects a zero-filled block: fields not named here, the part pointers and lengths among them,
// keep what they held, and the flag bytes are or-ed, not overwritten.
int32_t ggzinit(host::GraphicsOptions* b) {
  b->setting_0 = 1;
  b->setting_24 = -1.0;
  b->text_height = -1.0;
  b->title_height = -1.0;
  b->setting_88 = 0.0625;
  b->setting_96 = -0.0625;
  b->setting_112 = 0.0;
  blanks(b->title_colour, sizeof b->title_colour);
  blanks(b->device, sizeof b->device);
  blanks(b->settings_216, sizeof b->settings_216);
  blanks(b->title_font, sizeof b->title_font);
  blanks(b->settings_240, sizeof b->settings_240);
  text(b->setting_272, "8.00    ");
  const uint8_t bytes_281[] = {10, 1, 13, 5};
  // Only the first four bytes of the field are written.
  std::memcpy(b->settings_281, bytes_281, sizeof bytes_281);
  blanks(&b->settings_288[0][0], sizeof b->settings_288);
  text(b->setting_320, "DEFAULT ");
  blanks(b->setting_328, 8);
  blanks(b->text_colour, 8);
  blanks(b->text_font, 8);
  text(b->setting_352, "DEFAULT ");
  // Tested before flags_655 is changed below, so the caller's bit decides; a zero-filled block has
  // it clear and gets "SIMULATE".
  if (b->flags_655 & host::options_flags::simulate_off) {
    blanks(b->setting_360, 8);
  } else {
    text(b->setting_360, "SIMULATE");
  }
  blanks(b->graph_device, 8);
  blanks(b->setting_376, 8);
  text(b->setting_384, "LOCAL   ");
  text(b->setting_392, "KELWTR  ");
  blanks(b->settings_400, sizeof b->settings_400);
  text(b->setting_424, "WORK    ");
  for (int16_t& s : b->settings_464) s = -1;
  b->setting_490 = 1200;
  b->setting_504 = 2;
  b->setting_506 = -1;
  b->default_height_unit = 4;  // "L"
  b->setting_532 = 3;
  b->setting_538 = 20;
  // Units are indexes into height_unit_letters, where 0 is the blank and 4, used for the default
  // above, is "L".
  b->text_height_unit = 0;
  b->title_height_unit = 0;
  b->setting_550 = b->setting_552 = b->setting_560 = b->setting_562 = 3;
  b->flags_652 |= 0x4A;
  b->flags_654 |= 0x27;
  b->flags_655 |= 0x80;
  blanks(b->setting_656, sizeof b->setting_656);
  b->setting_660 = 'N';
  b->setting_661 = 'G';
  b->setting_4498 = b->setting_4508 = b->setting_5810 = 1;
  return 0;
}

host::GraphicsOptions* localgzcom() {
  host::PoolObject* pool = anchor_pool();
  auto* copy = static_cast<host::GraphicsOptions*>(pool->allocate(pool, sizeof(host::GraphicsOptions), zeroed));
  if (!copy) {
    xmemmsg(0);
    return nullptr;
  }
  host::GraphicsState* state = graphics_state(nullptr);
  // The cached block wins; otherwise the scope's block is found or made, without being cached in
  // the state here.
  const host::GraphicsOptions* source = state && state->options ? state->options : scope_options(true);
  if (!source) {
    pool->release(pool, copy, sizeof(host::GraphicsOptions), 0);
    return nullptr;
  }
  // This copies the part pointers as well, so until the loop below has replaced them the copy
  // still points at the source's memory.
  std::memcpy(copy, source, sizeof *copy);
  // The copy belongs to the caller and not to a scope, so it must not carry the source's owner.
  copy->owner = nullptr;
  copy->setting_548 = 0;
  // The copy must own its parts: each is duplicated, or cleared when there is nothing to copy.
  OwnedPart parts[11];
  const int n = collect_parts(copy, parts);
  for (int i = 0; i < n; ++i) {
    void* from = *parts[i].pointer;
    *parts[i].pointer = nullptr;
    if (!from || parts[i].size == 0) continue;
    void* to = pool->allocate(pool, parts[i].size, zeroed);
    if (!to) {
      // Parts after the failed one still point into the source, and free_parts would release them
      // there. If the copy of part 3 fails, parts 0 to 2 are the copy's own, part 3 is already
      // null, and parts 4 up to the end are cleared here.
      for (int k = i + 1; k < n; ++k) *parts[k].pointer = nullptr;
      free_parts(copy, pool);
      pool->release(pool, copy, sizeof(host::GraphicsOptions), 0);
      xmemmsg(0);
      return nullptr;
    }
    std::memcpy(to, from, parts[i].size);
    *parts[i].pointer = to;
  }
  // A device name already in the source is kept; the DEVICE option only fills an empty one.
  if (all_blank(copy->device, sizeof copy->device)) set_device_from_option(copy);
  return copy;
}

void goptcln(void* value) {
  auto* block = static_cast<host::GraphicsOptions*>(value);
  // Called with null, it looks the block up through the outer scope's resource.
  if (!block) block = static_cast<host::GraphicsOptions*>(
      resource_value(named_resource(outer_scope(), options_kind, host::graphics_slot::options)));
  if (!block) return;
  // The parts go first, since their pointers and the owner are read from the block, which is
  // released below.
  free_parts(block, xymheap());
  host::TaskContext* scope = block->owner ? block->owner : outer_scope();
  if (scope && scope->pool) scope->pool->release(scope->pool, block, sizeof *block, 0);
  // Drops the running task's cached pointer, which would otherwise still lead to the released
  // block.
  if (host::GraphicsState* state = graphics_state(nullptr)) state->options = nullptr;
}

// The destinations' way to the options block: the graphics kernel prepared, the block of the
// enclosing scope made once (a resource that holds no block answers none) and cached in the
// task's graphics state.
host::GraphicsOptions* gzcomget() {
  // 1.
  host::TaskContext* given = nullptr;
  // The kernel is prepared first, and the context it hands back, when there is one, takes
  // precedence over the task's.
  if (ggcbini(&given, 15) != 0) {
    xpslog("%1zCould not initialize GRAPH.");
    return nullptr;
  }
  // 2, 3.
  host::TaskContext* context = given ? given : task_context();
  if (!context) return nullptr;
  host::GraphicsState* state = graphics_state(context);
  if (!state) return nullptr;
  if (state->options) return state->options;
  // 4.
  host::TaskContext* scope = context->outer ? context->outer : context;
  // Uses the same scope rule, kind and name as scope_options, so both routes reach the same
  // resource. Unlike ggzread, this one does not apply the DEVICE option.
  void* resource = named_resource(scope, options_kind, host::graphics_slot::options);
  if (!resource) {
    if (host::failed(make_named_resource(scope, options_kind, host::graphics_slot::options,
                                         &goptcln, &resource)))
      return nullptr;
    void* made = scope->pool ? scope->pool->allocate(scope->pool, sizeof(host::GraphicsOptions), zeroed)
                             : nullptr;
    if (!made) {
      xmemmsg(0);
      return nullptr;
    }
    auto* block = static_cast<host::GraphicsOptions*>(made);
    wtrsset(resource, block);
    ggzinit(block);
    block->owner = scope;
  }
  // 5.
  auto* block = static_cast<host::GraphicsOptions*>(resource_value(resource));
  if (!block) return nullptr;
  // From here on, calls for this context return at the cache test above, and ggzge_t gets the same
  // block.
  state->options = block;
  return block;
}

}  // namespace kel
