// Resource lists: a driver hands out small integer identifiers for the resources it keeps
// for its client (colours, fonts, objects) and later finds, replaces or frees them by
// identifier. The list owns each entry's data and frees it with the entry.
#pragma once
#include <cstdint>

#include "host/gcb.h"
#include "host/status.h"

// Frees one entry's data; a list made without one returns the data to the pool.
using ResourceFreeRoutine = void (*)(host::TaskContext* context, void* data);

struct ResourceEntry {
  char eye_catcher[8];   // "YUGPRSID"
  int32_t identifier;
  void* data;
  ResourceEntry* newer;  // toward the head; null for the head
  ResourceEntry* older;  // null for the last
};

// Identifiers strictly decrease from the head, which holds the largest.
struct ResourceList {
  char eye_catcher[8];   // "YUGPRSCB"
  host::TaskContext* context;  // whose pool serves the list
  ResourceFreeRoutine free_routine;
  ResourceEntry* first;
};

host::Status yugprsalloc(host::TaskContext* context, ResourceList** list,
                         ResourceFreeRoutine free_routine);
// A new entry takes the head's identifier plus 1, or 0 in an empty list.
host::Status yugprsadd(ResourceList* list, void* data, int32_t* identifier);
void* yugprsget(ResourceList* list, int32_t identifier);
void yugprsdel(ResourceList* list, int32_t identifier);
void yugprsfree(ResourceList* list);
