// The graph device catalog and cache, and the graphics kernel's start for a task.
#include "common/ggdvget.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/ggzutil.h"
#include "host/services.h"

namespace kel {

namespace {
constexpr uint32_t zeroed = 6;
// Blank padded to eight bytes without a terminating NUL, so it may only be copied by its size,
// never handled as a C string.
constexpr char member_type[8] = {'D', 'E', 'V', ' ', ' ', ' ', ' ', ' '};
constexpr char device_catalog[] = "DEVICES";
constexpr char help_library[8] = {'K', 'E', 'L', 'H', 'E', 'L', 'P', ' '};
constexpr int32_t date_item = 10;
constexpr int32_t find_item = 8;
// Cache nodes with open members beyond which idle nodes are released.
constexpr int16_t most_open = 3;

// Messages.
constexpr int32_t device_set = 214, device_not_current = 14;  // (name)
constexpr int32_t module_set = 129, module_not_installed = 53;  // (module name)

// Host modules of the graphics kernel: (interface id, name, mode).
struct HostModule {
  int32_t interface_id;
  // Eight blank-padded characters plus the NUL, so the same array serves a fixed-width reader and
  // the message call.
  char name[9];
  int32_t mode;
};
constexpr HostModule chart_module{0x4010C, "KELCHT7 ", 2};
constexpr HostModule kernel_modules[] = {
    {0x40074, "KELXGSUB", 1},  // vector 116
    {0x40076, "KELXGGXL", 1},  // vector 118
};

// A device name as the catalog knows it: upper case, cut at the first blank or NUL.
struct DeviceName {
  char padded[8];
  int16_t length;
};

// Builds the one form used for cache comparison and catalog requests. "ab1 x" gives "AB1" padded
// to eight bytes with length 3; a full eight-character name needs no terminator, because the loop
// stops at eight. A name starting with a blank or NUL gives length 0.
DeviceName device_name(const char* name8) {
  DeviceName d{};
  std::memset(d.padded, ' ', sizeof d.padded);
  const uint8_t* upper = v_global_gcb_anchor->upper_case;
  for (int i = 0; i < 8 && name8[i] != ' ' && name8[i] != '\0'; ++i) {
    // The cast to an unsigned byte keeps characters above 127 from indexing before the start of
    // the table.
    d.padded[i] = static_cast<char>(upper[static_cast<uint8_t>(name8[i])]);
    d.length = static_cast<int16_t>(i + 1);
  }
  return d;
}

host::MemberRequest member_request(void* catalog, const DeviceName& name) {
  host::MemberRequest r{};
  r.catalog = catalog;
  r.name_length = name.length;
  std::memcpy(r.name, name.padded, sizeof name.padded);
  // The request's name field is wider than the eight-byte device name, so the tail must be blanked
  // separately.
  std::memset(r.name + sizeof name.padded, ' ', sizeof r.name - sizeof name.padded);
  std::memcpy(r.type, member_type, sizeof member_type);
  return r;
}

host::EntryBlock entry_block(void* catalog, const DeviceName& name) {
  host::EntryBlock b{};
  b.catalog = catalog;
  b.name_length = name.length;
  std::memset(b.name, ' ', sizeof b.name);
  std::memcpy(b.name, name.padded, sizeof name.padded);
  std::memcpy(b.type, member_type, sizeof member_type);
  b.flags = 0;
  // A starting value: ggdvget reads this field again after xlmopen and passes it to read_entry as
  // the longest record to expect.
  b.record_length = 256;
  b.mode = host::member_mode::read;
  return b;
}

// A null state means the current task's. The answer is null both when the task has no graphics
// state and when that state holds no device catalogs, so callers need one test only.
host::DeviceCatalogContext* device_context(host::GraphicsState* state) {
  if (!state) state = graphics_state(nullptr);
  return state ? state->devices : nullptr;
}

// The library slots in search order: the GDEVICE libraries present, then KELHELP.
std::vector<int> search_order(const host::DeviceCatalogContext& context) {
  std::vector<int> slots;
  // The bound stops before the KELHELP slot, so that slot appears exactly once and last. A
  // library_count of 2 gives 0, 1, kelhelp_slot.
  for (int i = 0; i < context.library_count && i < host::DeviceCatalogContext::kelhelp_slot; ++i) slots.push_back(i);
  slots.push_back(host::DeviceCatalogContext::kelhelp_slot);
  return slots;
}

// Null is accepted, which lets the callers release an entry that was only partly filled when an
// allocation failed.
void free_block(void* block) {
  if (!block) return;
  host::PoolObject* heap = xymheap();
  heap->release(heap, block, -1, 0);
}

void free_entry_blocks(host::DeviceEntry& e) {
  free_block(e.items8);
  free_block(e.lines);
  // A block is allocated only for a positive size, and the same test is used here; the sizes must
  // therefore stay as read until the blocks are gone.
  for (int i = 0; i < 4; ++i)
    if (e.block_sizes[i] > 0) free_block(e.blocks[i]);
  for (uint8_t* flagged : e.flagged) free_block(flagged);
  free_block(e.items16);
  e.items8 = e.items16 = nullptr;
  e.lines = nullptr;
  std::fill(std::begin(e.blocks), std::end(e.blocks), nullptr);
  std::fill(std::begin(e.flagged), std::end(e.flagged), nullptr);
}

// The entry as read carries the pointer words of the record it was written from; they are
// the reader's to fill.
void clear_entry_pointers(host::DeviceEntry& e) {
  e.lines = nullptr;
  e.items8 = e.items16 = nullptr;
  std::fill(std::begin(e.blocks), std::end(e.blocks), nullptr);
  std::fill(std::begin(e.flagged), std::end(e.flagged), nullptr);
}

// A line record in either form becomes a line item; the long form's text length comes from
// the catalog, so at most 256 characters (and no more than the record holds) are copied.
bool line_item(const uint8_t* record, int32_t length, bool long_form, host::LineItem& item) {
  // Blanks go in first because either form may fill only part of the text.
  std::memset(item.text, ' ', sizeof item.text);
  if (long_form) {
    if (length < host::device_entry::long_line_head) return false;
    std::memcpy(item.words, record, 12);
    std::memcpy(item.bytes, record + 12, 2);
    int32_t n = 0;
    std::memcpy(&n, record + 14, 4);
    // The stored length is bounded on both sides: minus 5 becomes 0, and 300 in a record with 10
    // bytes after the head becomes 10. Without this the copy could run past the item or the
    // record.
    n = std::clamp(n, 0, std::min<int32_t>(static_cast<int32_t>(sizeof item.text), length - host::device_entry::long_line_head));
    std::memcpy(item.text, record + host::device_entry::long_line_head, static_cast<size_t>(n));
    return true;
  }
  if (length < host::device_entry::short_line_size) return false;
  std::memcpy(item.words, record, 12);
  // The short form has a fixed layout: 12 bytes of words, 40 of text, then the 2 flag bytes at
  // offset 52, after the text instead of before it.
  std::memcpy(item.text, record + 12, 40);
  std::memcpy(item.bytes, record + 52, 2);
  return true;
}

// Reads the member's records into the node's entry; a failed allocation answers false (the
// caller frees the node), a failed read is logged and closes the member.
bool read_entry(host::DeviceCacheNode& node, int32_t longest) {
  host::DeviceEntry& e = node.entry;
  host::PoolObject* pool = anchor_pool();
  host::Status failure = 0;
  // Remembers a failed status in failure, which the steps below test, so most calls can ignore the
  // answer. End of records is compared for separately where it matters.
  auto read = [&](void* into, int32_t size, host::RecordBlock* answer = nullptr) {
    host::RecordBlock r{};
    r.record = into;
    r.length = size;
    host::Status status = xlmread(node.member, &r);
    if (answer) *answer = r;
    if (host::failed(status)) failure = status;
    return status;
  };
  auto allocate = [&](size_t size) { return static_cast<uint8_t*>(pool->allocate(pool, size, zeroed)); };

  // A member without records has no entry: it is as damaged as one that cannot be read.
  if (read(&e, sizeof e) == host::status::end_of_records) failure = host::status::damaged_member;
  clear_entry_pointers(e);
  // Counts whose blocks could not be read as one record belong to a damaged entry.
  constexpr int32_t most = INT32_MAX / static_cast<int32_t>(sizeof(host::LineItem));
  if (!failure && (e.item8_count > most || e.line_count > most || e.item16_count > most))
    failure = host::status::damaged_member;
  if (!failure) {
    // Only logged: an entry without the mark is still read and used.
    if (e.current != 'X') xpmlog(device_set, device_not_current, node.name);
    if (e.item8_count > 0) {
      if (!(e.items8 = allocate(static_cast<size_t>(e.item8_count) * 8))) return false;
      read(e.items8, e.item8_count * 8);
    }
  }
  if (!failure && e.line_count > 0) {
    if (!(e.lines = reinterpret_cast<host::LineItem*>(allocate(sizeof(host::LineItem) * e.line_count)))) return false;
    const bool long_form = std::memcmp(e.version, host::device_entry::version7, sizeof e.version) == 0;
    // At least as long as a short line, so that form fits even when the member reports a smaller
    // longest record.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(longest, host::device_entry::short_line_size)));
    int32_t read_lines = 0;
    while (read_lines < e.line_count) {
      host::RecordBlock r{};
      host::Status s = read(buffer.data(), static_cast<int32_t>(buffer.size()), &r);
      if (failure || s == host::status::end_of_records) break;
      if (r.type != host::device_entry::line_record_type) {
        xlmpoin(node.member, -1, 0);  // the record belongs to what follows the lines
        break;
      }
      // A record too short for its form is not counted, and the next one is written into the same
      // slot. With a good, a short and a good record, two lines are kept, adjacent to each other.
      if (line_item(buffer.data(), r.length, long_form, e.lines[read_lines])) ++read_lines;
    }
    // The count in the record is only an upper limit; from here on it states how many items were
    // really filled.
    e.line_count = read_lines;
  }
  for (int i = 0; i < 4 && !failure; ++i) {
    if (e.block_sizes[i] <= 0) continue;
    if (!(e.blocks[i] = allocate(static_cast<size_t>(e.block_sizes[i])))) return false;
    read(e.blocks[i], e.block_sizes[i]);
  }
  for (int i = 0; i < 9 && !failure; ++i) {
    // A zero flag means that the member holds no record for this block, so nothing may be read for
    // it.
    if (!e.flag[i]) continue;
    const int32_t size = i == 0 ? host::device_entry::first_flagged_size : host::device_entry::flagged_size;
    if (!(e.flagged[i] = allocate(static_cast<size_t>(size)))) return false;
    read(e.flagged[i], size);
  }
  if (!failure && e.item16_count > 0) {
    if (!(e.items16 = allocate(static_cast<size_t>(e.item16_count) * 16))) return false;
    read(e.items16, e.item16_count * 16);
  }
  // The blocks read so far stay with the node and are released by free_node. The null member marks
  // the node as unusable for ggdvget and keeps free_node from closing it twice.
  if (failure) {
    xprrlog(0, failure);
    xlmclos(node.member, 0);
    node.member = nullptr;
  }
  return true;
}

// The entry lies inside the node, so its blocks must be released before the node itself.
void free_node(host::DeviceCacheNode* node) {
  if (node->member) xlmclos(node->member, 0);
  free_entry_blocks(node->entry);
  free_block(node);
}

// Links the node at the head of the cache while the task may not be interrupted.
void link_node(host::DeviceCatalogContext& context, host::DeviceCacheNode* node) {
  host::TaskBlock* task = v_global_gcb_anchor->task;
  ++task->deferral;
  node->previous = nullptr;
  node->next = context.head;
  if (context.head) context.head->previous = node;
  context.head = node;
  // The deferral is a counter, so when the caller has already raised it, the poll is left to
  // whoever brings it back to zero.
  if (--task->deferral == 0) wtpoll(0);
}

void stop_graphics(void*) { ggstop(); }
}  // namespace

// Answers a pointer into a cache node and counts one use, which the caller gives back through
// ggdlose. Null covers a blank name, no catalogs, an unknown device and a damaged entry; failure
// is written only when memory ran out, so the caller must set it beforehand to tell the cases
// apart.
host::DeviceEntry* ggdvget(const char* name8, host::Status* failure) {
  auto out_of_memory = [failure]() -> host::DeviceEntry* {
    if (failure) *failure = host::status::no_memory;
    return nullptr;
  };
  if (!name8 || name8[0] == ' ' || name8[0] == '\0') return nullptr;
  const DeviceName name = device_name(name8);
  host::DeviceCatalogContext* context = device_context(nullptr);
  if (!context) return nullptr;

  for (host::DeviceCacheNode* node = context->head; node; node = node->next) {
    if (std::memcmp(node->name, name.padded, sizeof name.padded) != 0) continue;
    // Without a date the node cannot be checked against the catalog, so the member is read again.
    if (node->date == 0) break;
    host::MemberRequest request = member_request(context->libraries[node->library_slot], name);
    host::MemberRequest answer = request;
    // A member changed since it was read gets a new node. That node is linked at the head, so
    // later searches meet it before the old one.
    if (host::failed(xlminfo(&request, 0, date_item, &answer)) || answer.date != node->date) break;
    // An unchanged member that was already found damaged is refused again without another read,
    // and no use is counted.
    if (!node->member) return nullptr;
    ++node->use_count;
    return &node->entry;
  }

  host::PoolObject* pool = anchor_pool();
  auto* node = static_cast<host::DeviceCacheNode*>(pool->allocate(pool, sizeof(host::DeviceCacheNode), zeroed));
  if (!node) return out_of_memory();
  std::memcpy(node->name, name.padded, sizeof name.padded);
  int found = -1;
  for (int slot : search_order(*context)) {
    if (!context->libraries[slot]) continue;
    host::MemberRequest request = member_request(context->libraries[slot], name);
    // The first library that knows the name decides. If its member then fails to open, the later
    // libraries are not tried.
    if (xlminfo(&request, 0, find_item, &request) == 0) {
      found = slot;
      break;
    }
  }
  if (found < 0) {
    free_block(node);
    return nullptr;
  }
  host::EntryBlock block = entry_block(context->libraries[found], name);
  if (host::Status s = xlmopen(&block, &node->member); host::failed(s)) {
    node->member = nullptr;
    free_block(node);
    return host::same_status(s, host::status::no_memory) ? out_of_memory() : nullptr;
  }
  node->library_slot = static_cast<int16_t>(found);
  host::MemberRequest request = member_request(context->libraries[found], name);
  host::MemberRequest answer = request;
  if (xlminfo(&request, 0, date_item, &answer) == 0) node->date = answer.date;
  if (!read_entry(*node, block.record_length)) {
    free_node(node);
    return out_of_memory();
  }

  // Runs before the new node is linked, so only older idle nodes can go. With an open_count of 4
  // they are released; with 3 they stay for reuse.
  if (context->open_count > most_open) ggdvdlt(0, nullptr);
  node->use_count = 1;
  link_node(*context, node);
  // A damaged node is cached too but not counted, matching the test in ggdlose that lowers the
  // count.
  if (node->member) ++context->open_count;
  return node->member ? &node->entry : nullptr;
}

// Answers the device type from the member's first record, bypassing the cache and opening its own
// catalogs. It tries GDEVICE0 to GDEVICE9, then KELHELP. Unlike ggdvget, it moves on to the next
// library when a member cannot be opened or read. 0 means not found, or a device whose stored type
// is 0.
int32_t ggtdvmd(const char* name8) {
  if (!name8) return 0;
  const DeviceName name = device_name(name8);
  if (name.length == 0) return 0;
  char library[8];
  for (int i = 0; i <= 10; ++i) {
    if (i < 10) {
      std::memcpy(library, "GDEVICE ", 8);
      // Replaces the trailing blank with the digit: 3 gives "GDEVICE3".
      library[7] = static_cast<char>('0' + i);
    } else {
      std::memcpy(library, help_library, 8);
    }
    host::CatalogOpenBlock open{};
    std::memcpy(open.library, library, sizeof open.library);
    open.name_length = static_cast<int16_t>(sizeof device_catalog - 1);
    std::memset(open.name, ' ', sizeof open.name);
    std::memcpy(open.name, device_catalog, sizeof device_catalog - 1);
    open.mode = host::catalog_mode::read;
    void* catalog = nullptr;
    if (host::failed(xlopen(&open, &catalog))) continue;
    host::MemberRequest request = member_request(catalog, name);
    int32_t type = 0;
    bool got = false;
    if (xlmfind(&request) == 0) {
      host::EntryBlock block = entry_block(catalog, name);
      void* member = nullptr;
      host::Status status = xlmopen(&block, &member);
      if (host::failed(status)) {
        xprrlog(0, status);
      } else {
        host::DeviceEntry entry{};
        host::RecordBlock r{};
        r.record = &entry;
        r.length = sizeof entry;
        status = xlmread(member, &r);
        if (host::failed(status)) {
          xprrlog(0, status);
        } else if (status != host::status::end_of_records) {
          type = entry.device_type;
          got = true;
        }
        xlmclos(member, 0);
      }
    }
    // Closed before the result is looked at, so a find, a miss and a failed read all leave no
    // catalog open.
    xlclose(catalog, 0);
    if (got) return type;
  }
  return 0;
}

// Releases idle nodes, or with all set the whole cache including its catalogs. While keep_count is
// not zero, a request for everything is reduced to the idle nodes. Answers 1 when something was
// released. A full release ignores use counts, so entry pointers handed out earlier are no longer
// valid.
int32_t ggdvdlt(int32_t all, host::GraphicsState* state) {
  if (!state) state = graphics_state(nullptr);
  host::DeviceCatalogContext* context = device_context(state);
  if (!context) return 0;
  const bool everything = all != 0 && context->keep_count == 0;
  int32_t released = 0;
  for (host::DeviceCacheNode* node = context->head; node;) {
    // Taken first because ggdlose may free the node.
    host::DeviceCacheNode* next = node->next;
    if (node->use_count == 0 || everything) {
      ggdlose(node, everything ? 2 : 1, state);
      released = 1;
    }
    node = next;
  }
  if (!everything) return released;
  // Comes after the node loop, since the members still open in those nodes belong to these
  // catalogs.
  for (void*& library : context->libraries) {
    if (library) xlclose(library, 0);
    library = nullptr;
  }
  free_block(context);
  // Later calls see the null pointer through device_context and stop there, instead of using the
  // freed context.
  state->devices = nullptr;
  return 1;
}

// Mode 0 or less gives back one use and may keep the idle node cached, mode 1 gives back one use
// and frees the node once idle, and mode 2 or more drops all uses. Answers 1 only when there is no
// device context.
int32_t ggdlose(host::DeviceCacheNode* node, int32_t mode, host::GraphicsState* state) {
  host::DeviceCatalogContext* context = device_context(state);
  if (!context) return 1;
  if (!node) return 0;
  if (mode >= 2) {
    node->use_count = 0;
  } else if (node->use_count > 0) {
    --node->use_count;
  }
  // For mode 0 and a use count going from 1 to 0, the node stays cached with 3 open members and is
  // freed with 4. A node still in use is kept in each mode.
  if ((mode <= 0 && context->open_count <= most_open) || node->use_count != 0) return 0;
  if (node->previous) {
    node->previous->next = node->next;
  } else if (context->head == node) {
    context->head = node->next;
  }
  if (node->next) node->next->previous = node->previous;
  // Only a node whose member is open counts as open.
  if (node->member) --context->open_count;
  free_node(node);
  return 0;
}

// Answers 0 when the graphics kernel is ready, otherwise 1 or -1. Only a kind other than 0 creates
// the task's state here; with kind 0 and no state found, success depends on the resource being
// present after gginit.
int32_t ggsload(void* control, int32_t kind) {
  wiinstl(chart_module.interface_id, chart_module.name, chart_module.mode);
  host::TaskContext* task = task_context();
  void* resource = named_resource(task, kind, host::graphics_slot::sublibrary);
  auto* state = static_cast<host::GraphicsSubLibrary*>(resource_value(resource));
  if (!state) {
    for (const HostModule& m : kernel_modules) {
      if (host::failed(wiinstl(m.interface_id, m.name, m.mode))) {
        xpmlog(module_set, module_not_installed, m.name);
        return 1;
      }
    }
    if (kind != 0) {
      resource = named_resource(task, kind, host::graphics_slot::sublibrary);
      state = static_cast<host::GraphicsSubLibrary*>(resource_value(resource));
      // A resource that exists without a value, as left by an earlier call that ran out of memory,
      // is reused; its exit is not registered a second time.
      if (!state && !resource) {
        if (host::failed(make_named_resource(task, kind, host::graphics_slot::sublibrary, &stop_graphics, &resource)))
          return -1;
        host::RoutineRecord* exit = nullptr;
        if (host::failed(vir2g(reinterpret_cast<host::RoutineCode>(&ggterm), &exit, task, v_global_pidb_anchor)) ||
            host::failed(xytexit(exit, nullptr)))
          xexit(1012, 0);
      }
      if (!state) {
        host::PoolObject* pool = anchor_pool();
        state = static_cast<host::GraphicsSubLibrary*>(pool->allocate(pool, sizeof(host::GraphicsSubLibrary), zeroed));
        if (!state) {
          xmemmsg(0);
          return -1;
        }
        state->control = static_cast<host::GraphicsControlBlock*>(
            pool->allocate(pool, sizeof(host::GraphicsControlBlock), zeroed));
        if (!state->control) {
          // The state is not yet attached to the resource, so it must be released here or it would
          // be lost.
          pool->release(pool, state, sizeof *state, 0);
          return 1;
        }
        state->owner = task;
        // Attached last, so the resource never leads to a state without its control block.
        wtrsset(resource, state);
      }
    }
  }
  if (gginit(control) != 0) return 1;
  if (state) return 0;
  // Reached only when the first lookup found nothing and no state was made, which means kind is 0.
  if (!named_resource(task, 0, host::graphics_slot::sublibrary)) return 1;
  ggzrst(255);
  return 0;
}

host::GraphicsSubLibrary* ggxget(host::TaskContext* context) {
  if (!context) context = task_context();
  return static_cast<host::GraphicsSubLibrary*>(
      resource_value(named_resource(context, 0, host::graphics_slot::sublibrary)));
}

// The kernel's graphics kernel keeps nothing per task beyond the sub-library state, which its
// resource's termination routine ends; there is nothing left for the exit to do.
void ggterm(void*) {}

}  // namespace kel
