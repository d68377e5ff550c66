// Resource lists: a chain of entries, newest first, each holding the data of one identifier.
// Entries, the head and (without a free routine) the data come from the task context's pool.
#include "drivers/common/yugprsc.h"

#include <cstring>

#include "common/wzstr.h"

namespace {

// Keeps numbered resources on a doubly linked chain that grows at the head. yugprsalloc makes the
// head that the other routines work on, and lookups walk from the newest entry to older ones.
// Deleting one entry and freeing the whole list both end in free_entry, so data is released the
// same way.
constexpr char list_eye_catcher[8] = {'Y', 'U', 'G', 'P', 'R', 'S', 'C', 'B'};
constexpr char entry_eye_catcher[8] = {'Y', 'U', 'G', 'P', 'R', 'S', 'I', 'D'};

void free_entry(ResourceList* list, ResourceEntry* entry) {
  host::PoolObject* pool = list->context->pool;
  // A free routine is called even for null data and must cope with that; the pool branch skips
  // null itself.
  if (list->free_routine)
    list->free_routine(list->context, entry->data);
  else if (entry->data)
    vmfree_handler(pool, entry->data, 0, 4);
  vmfree_handler(pool, entry, 0, 4);
}

}  // namespace

host::Status yugprsalloc(host::TaskContext* context, ResourceList** list,
                         ResourceFreeRoutine free_routine) {
  *list = static_cast<ResourceList*>(vmalcp_handler(context->pool, sizeof(ResourceList), 6));
  if (!*list) return host::status::no_memory;
  std::memcpy((*list)->eye_catcher, list_eye_catcher, sizeof list_eye_catcher);
  (*list)->context = context;
  (*list)->free_routine = free_routine;
  return 0;
}

host::Status yugprsadd(ResourceList* list, void* data, int32_t* identifier) {
  auto* entry = static_cast<ResourceEntry*>(vmalcp_handler(list->context->pool, sizeof(ResourceEntry), 6));
  // On this failure the data has not been taken over and is still the caller's to free.
  if (!entry) return host::status::no_memory;
  std::memcpy(entry->eye_catcher, entry_eye_catcher, sizeof entry_eye_catcher);
  // Deleting the head can bring a number back: with 5 deleted and 3 next in the chain, the new
  // entry gets 4.
  entry->identifier = list->first ? list->first->identifier + 1 : 0;
  entry->data = data;
  entry->older = list->first;
  if (list->first) list->first->newer = entry;
  list->first = entry;
  *identifier = entry->identifier;
  return 0;
}

// Null means either an unknown identifier or an entry whose data is null.
void* yugprsget(ResourceList* list, int32_t identifier) {
  for (ResourceEntry* e = list->first; e; e = e->older)
    if (e->identifier == identifier) return e->data;
  return nullptr;
}

void yugprsdel(ResourceList* list, int32_t identifier) {
  ResourceEntry* e = list->first;
  while (e && e->identifier != identifier) e = e->older;
  if (!e) return;
  if (e->newer)
    e->newer->older = e->older;
  else
    list->first = e->older;
  if (e->older) e->older->newer = e->newer;
  free_entry(list, e);
}

void yugprsfree(ResourceList* list) {
  if (!list) return;
  ResourceEntry* e = list->first;
  while (e) {
    // Read first, since free_entry releases the entry that holds the link.
    ResourceEntry* older = e->older;
    free_entry(list, e);
    e = older;
  }
  vmfree_handler(list->context->pool, list, 0, 4);
}
