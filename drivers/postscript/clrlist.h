// The driver colour lists that the PostScript and PDF drivers share: shared records counted
// by their loads, batch records, the permanent FOREGRND and BACKGRND, the resource list
// that finds a record by its handle, and the four colour entries. Each driver's record
// adds the codes that select a colour in its language; it supplies them through two
// functions found beside its record type:
//   show(record, colour)                 actual components and codes from the request
//   set_permanent(record, foreground, colour)   the codes of FOREGRND or BACKGRND
// and its control block gives colours, batch_colours, document.colours and
// document.context.
#pragma once
#include <cstdint>
#include <cstring>

#include "common/wzstr.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugprsc.h"
#include "host/printing.h"
#include "host/services.h"

namespace colour_lists {

inline constexpr uint32_t zero_filled = 6;  // pool flags
inline constexpr uint32_t free_flags = 4;
inline constexpr host::Status unknown_colour = host::make_status(0x80007809);

inline constexpr char rgb_kind[8] = {'R', 'G', 'B', '_', 'C', 'L', 'R', ' '};
inline constexpr char grey_kind[8] = {'G', 'R', 'A', 'Y', ' ', ' ', ' ', ' '};
inline constexpr char foreground_kind[8] = {'F', 'O', 'R', 'E', 'G', 'R', 'N', 'D'};
inline constexpr char background_kind[8] = {'B', 'A', 'C', 'K', 'G', 'R', 'N', 'D'};
inline constexpr char request_tag[8] = {'R', 'e', 'q', 'u', 'e', 's', 't', ' '};
inline constexpr char actual_tag[8] = {'A', 'c', 't', 'u', 'a', 'l', ' ', ' '};

// The request's status byte: the colour is shown as asked, or approximated.
inline constexpr uint8_t exact = 0;
inline constexpr uint8_t approximated = 1;
inline constexpr uint8_t no_such_colour = 2;

inline host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

inline bool same(const host::RgbRecord& a, const host::RgbRecord& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The grey a device without colour shows: an equal request stays as it is.
inline uint16_t shown_grey(const host::RgbRecord& r) {
  return r.red == r.green && r.green == r.blue ? r.red : yugpgrey(r.red, r.green, r.blue);
}

inline void write_tags(::ColourRecord* record) {
  std::memcpy(record->request_tag, request_tag, 8);
  std::memcpy(record->actual_tag, actual_tag, 8);
}

// Puts a record at the head of a list (a block's head may be typed as its driver's record).
template <class Head>
void push(Head*& head, ::ColourRecord* record) {
  record->newer = nullptr;
  record->older = head;
  if (head) head->newer = record;
  head = static_cast<Head*>(record);
}

template <class Record>
Record* new_record(host::TaskContext* context) {
  return static_cast<Record*>(vmalcp_handler(context->pool, sizeof(Record), zero_filled));
}

inline void free_record(host::TaskContext* context, ::ColourRecord* record) {
  vmfree_handler(context->pool, record, 0, free_flags);
}

template <class Block>
void unlink(Block* block, ::ColourRecord* record) {
  ::ColourRecord* newer = record->newer;
  ::ColourRecord* older = record->older;
  if (newer) newer->older = older;
  if (older) older->newer = newer;
  if (block->colours == record) block->colours = static_cast<decltype(block->colours)>(older);
  if (block->batch_colours == record) block->batch_colours = static_cast<decltype(block->batch_colours)>(older);
}

template <class Block, class Record>
Record* find(const Block* block, int32_t colour) {
  return static_cast<Record*>(yugprsget(block->document.colours, colour));
}

// Fills a record from a request and registers it; the request takes the handle and status.
template <class Record>
host::Status load(Record* record, host::DeviceColourRequest* request, int32_t colour, ResourceList* list) {
  std::memcpy(record->kind, colour ? rgb_kind : grey_kind, 8);
  record->requested = {request->red, request->green, request->blue};
  show(record, colour);
  const host::Status s = yugprsadd(list, record, &record->handle);
  request->status = static_cast<uint8_t>(s & 0xFF);
  if (host::failed(s)) {
    record->handle = -1;
    return s;
  }
  request->handle = record->handle;
  if (!same(record->actual, record->requested)) request->status = approximated;
  write_tags(record);
  return 0;
}

// Makes and registers a record for a request. A record the resource list cannot hold is
// freed: no handle could ever find it again.
template <class Block, class Record>
host::Status load_one(Block* block, host::DeviceColourRequest* request, int32_t colour, Record** made) {
  auto& document = block->document;
  Record* record = new_record<Record>(document.context);
  if (!record) return host::status::no_memory;
  const host::Status s = load(record, request, colour, document.colours);
  if (host::failed(s)) {
    free_record(document.context, record);
    return s;
  }
  *made = record;
  return 0;
}

// Makes FOREGRND and BACKGRND as the shared list's newest and oldest records and registers
// them; a permanent colour the resource list cannot hold is logged and the open goes on.
template <class Block, class Record>
host::Status initialize(host::TaskContext* context, Block* block, int32_t colour) {
  Record* foreground = new_record<Record>(context);
  if (!foreground) return host::status::no_memory;
  Record* background = new_record<Record>(context);
  if (!background) {
    free_record(context, foreground);
    return host::status::no_memory;
  }
  std::memcpy(foreground->kind, foreground_kind, 8);
  std::memcpy(background->kind, background_kind, 8);
  foreground->requested = foreground->actual = {0, 0, 0};
  background->requested = background->actual = {65535, 65535, 65535};
  set_permanent(foreground, true, colour);
  set_permanent(background, false, colour);
  for (Record* r : {foreground, background}) {
    r->reference_count = -1;
    write_tags(r);
  }
  block->colours = nullptr;
  block->batch_colours = nullptr;
  push(block->colours, background);
  push(block->colours, foreground);
  for (Record* r : {background, foreground}) {
    const host::Status s = yugprsadd(block->document.colours, r, &r->handle);
    if (host::failed(s)) {
      // The close frees what the resource list does not hold.
      r->handle = -1;
      yprrlog(0, s);
    }
  }
  return 0;
}

// Frees every colour record of the block and its resource list (the device close).
template <class Block, class Record>
void terminate(Block* block) {
  auto& document = block->document;
  // Permanent records that could not be registered are the lists' alone.
  ::ColourRecord* unregistered[2] = {};
  int n = 0;
  for (::ColourRecord* r = block->colours; r && n < 2; r = r->older)
    if (static_cast<Record*>(r)->handle < 0) unregistered[n++] = r;
  yugprsfree(document.colours);
  document.colours = nullptr;
  for (int i = 0; i < n; ++i) free_record(document.context, unregistered[i]);
  block->colours = nullptr;
  block->batch_colours = nullptr;
}

template <class Block, class Record>
host::Status load_entry(Block* block, int32_t colour, host::DeviceColourRequest* requests, int32_t count) {
  if (!block) return host::status::no_memory;
  if (count <= 0) return 0;
  if (requests[0].mode == 1) {
    for (int32_t i = 0; i < count; ++i) {
      Record* record = nullptr;
      if (host::failed(load_one(block, &requests[i], colour, &record))) return host::status::no_memory;
      record->reference_count = 0;
      push(block->batch_colours, record);
    }
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    host::DeviceColourRequest& request = requests[i];
    const host::RgbRecord wanted{request.red, request.green, request.blue};
    ::ColourRecord* found = block->colours;
    while (found && !same(found->requested, wanted)) found = found->older;
    if (found) {
      request.handle = static_cast<Record*>(found)->handle;
      if (found->reference_count > 0) ++found->reference_count;
      request.status = exact;
      continue;
    }
    Record* record = nullptr;
    if (host::failed(load_one(block, &request, colour, &record))) return host::status::no_memory;
    record->reference_count = 1;
    push(block->colours, record);
  }
  return 0;
}

template <class Block, class Record>
host::Status query_entry(const Block* block, int32_t colour, uint16_t* components) {
  if (!block) return 0;
  const Record* record = find<Block, Record>(block, colour);
  if (!record) return unknown_colour;
  components[0] = record->actual.red;
  components[1] = record->actual.green;
  components[2] = record->actual.blue;
  return 0;
}

template <class Block, class Record>
host::Status release_entry(void* handle, Block* block, host::DeviceColourRequest* requests, int32_t count) {
  if (!block) return 0;
  host::Easel* easel = easel_of(handle);
  using ColourEntry = host::Status (*)(void*, int32_t);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t colour = requests[i].handle;
    Record* record = find<Block, Record>(block, colour);
    if (!record) continue;
    if (record->reference_count > 0) --record->reference_count;
    if (record->reference_count == 0) {
      unlink(block, record);
      yugprsdel(block->document.colours, colour);
    }
    // The entries keep the handle current; selecting it later writes nothing.
    if (colour == easel->status.text_colour)
      reinterpret_cast<ColourEntry>(easel->device_entries[host::device_entry::sclr])(handle, colour);
    if (colour == easel->status.background_colour)
      reinterpret_cast<ColourEntry>(easel->device_entries[host::device_entry::back])(handle, colour);
  }
  return 0;
}

template <class Block, class Record>
host::Status change_entry(Block* block, int32_t colour, host::DeviceColourRequest* requests, int32_t count) {
  if (!block) return 0;
  for (int32_t i = 0; i < count; ++i) {
    host::DeviceColourRequest& request = requests[i];
    Record* record = find<Block, Record>(block, request.handle);
    if (!record) {
      request.status = no_such_colour;
      continue;
    }
    record->requested = {request.red, request.green, request.blue};
    show(record, colour);
    write_tags(record);
    request.status = same(record->actual, record->requested) ? exact : approximated;
    return 0;
  }
  return 0;
}

}  // namespace colour_lists
