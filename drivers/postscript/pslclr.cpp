// The PostScript driver's colour lists and its colour device entries: load (shared or
// batch), query, release and change. A device without colour shows every colour as a grey.
#include "drivers/postscript/pslclr.h"

#include <algorithm>
#include <cstring>

#include "common/wzstr.h"
#include "host/services.h"

namespace psl {
namespace {

constexpr uint32_t zero_filled = 6;  // pool flags
constexpr uint32_t free_flags = 4;
constexpr host::Status unknown_colour = host::make_status(0x80007809);

constexpr char rgb_kind[8] = {'R', 'G', 'B', '_', 'C', 'L', 'R', ' '};
constexpr char grey_kind[8] = {'G', 'R', 'A', 'Y', ' ', ' ', ' ', ' '};
constexpr char foreground_kind[8] = {'F', 'O', 'R', 'E', 'G', 'R', 'N', 'D'};
constexpr char background_kind[8] = {'B', 'A', 'C', 'K', 'G', 'R', 'N', 'D'};
constexpr char request_tag[8] = {'R', 'e', 'q', 'u', 'e', 's', 't', ' '};
constexpr char actual_tag[8] = {'A', 'c', 't', 'u', 'a', 'l', ' ', ' '};
constexpr char definition_tag[8] = {'P', 'S', 'L', '_', 'C', 'D', 'E', 'F'};

// The request's status byte: the colour is shown as asked, or approximated.
constexpr uint8_t exact = 0;
constexpr uint8_t approximated = 1;
constexpr uint8_t no_such_colour = 2;

host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

bool same(const host::RgbRecord& a, const host::RgbRecord& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void write_tags(ColourRecord* record) {
  std::memcpy(record->request_tag, request_tag, 8);
  std::memcpy(record->actual_tag, actual_tag, 8);
  std::memcpy(record->definition_tag, definition_tag, 8);
  record->code_length = static_cast<int16_t>(wzstrip(record->code, sizeof record->code) + 1);
}

// The code text over a blank-filled field. A colour device's text (three 7-character
// numbers and " RGB ", 28 characters) fits the field whole.
void set_code(ColourRecord* record, const char* text) {
  std::memset(record->code, ' ', sizeof record->code);
  std::memcpy(record->code, text, std::min(std::strlen(text), sizeof record->code));
}

// Sets the actual components and the code for a colour or a grey device from the requested
// components.
void show(ColourRecord* record, int32_t colour) {
  char text[40];
  const host::RgbRecord& r = record->requested;
  if (colour) {
    record->actual = r;
    xpsstr(text, sizeof text, "%-*.*f %-*.*f %-*.*f RGB ", 7, 3, r.red / 65535.0, 7, 3,
           r.green / 65535.0, 7, 3, r.blue / 65535.0);
  } else {
    const uint16_t g = r.red == r.green && r.green == r.blue ? r.red : yugpgrey(r.red, r.green, r.blue);
    record->actual = {g, g, g};
    xpsstr(text, sizeof text, "%-*.*f SG ", 7, 3, g / 65535.0);
  }
  set_code(record, text);
}

ColourRecord* new_record(host::TaskContext* context) {
  return static_cast<ColourRecord*>(vmalcp_handler(context->pool, sizeof(ColourRecord), zero_filled));
}

void free_record(host::TaskContext* context, ColourRecord* record) {
  vmfree_handler(context->pool, record, 0, free_flags);
}

// Puts a record at the head of a list.
void push(ColourRecord*& head, ColourRecord* record) {
  record->newer = nullptr;
  record->older = head;
  if (head) head->newer = record;
  head = record;
}

void unlink(PrinterBlock* block, ColourRecord* record) {
  auto* newer = static_cast<ColourRecord*>(record->newer);
  auto* older = static_cast<ColourRecord*>(record->older);
  if (newer) newer->older = older;
  if (older) older->newer = newer;
  if (block->colours == record) block->colours = older;
  if (block->batch_colours == record) block->batch_colours = older;
}

// Makes and registers a record for a request. A record the resource list cannot hold is
// freed: no handle could ever find it again.
host::Status load_one(PrinterBlock* block, host::DeviceColourRequest* request, int32_t colour,
                      ColourRecord** made) {
  DocumentBlock& document = block->document;
  ColourRecord* record = new_record(document.context);
  if (!record) return host::status::no_memory;
  const host::Status s = LoadColors(record, request, colour, document.colours);
  if (host::failed(s)) {
    free_record(document.context, record);
    return s;
  }
  *made = record;
  return 0;
}

ColourRecord* find(const PrinterBlock* block, int32_t colour) {
  return static_cast<ColourRecord*>(yugprsget(block->document.colours, colour));
}

}  // namespace

host::Status InitializeColorList(host::TaskContext* context, PrinterBlock* block, int32_t colour) {
  ColourRecord* foreground = new_record(context);
  if (!foreground) return host::status::no_memory;
  ColourRecord* background = new_record(context);
  if (!background) {
    free_record(context, foreground);
    return host::status::no_memory;
  }
  std::memcpy(foreground->kind, foreground_kind, 8);
  std::memcpy(background->kind, background_kind, 8);
  foreground->requested = foreground->actual = {0, 0, 0};
  background->requested = background->actual = {65535, 65535, 65535};
  set_code(foreground, colour ? "0 0 0 RGB " : "0 SG ");
  set_code(background, colour ? "1 1 1 RGB " : "1 SG ");
  for (ColourRecord* r : {foreground, background}) {
    r->reference_count = -1;
    write_tags(r);
  }
  block->colours = nullptr;
  block->batch_colours = nullptr;
  push(block->colours, background);
  push(block->colours, foreground);
  for (ColourRecord* r : {background, foreground}) {
    const host::Status s = yugprsadd(block->document.colours, r, &r->handle);
    if (host::failed(s)) {
      // The open goes on; the close frees what the resource list does not hold.
      r->handle = -1;
      yprrlog(0, s);
    }
  }
  return 0;
}

host::Status LoadColors(ColourRecord* record, host::DeviceColourRequest* request, int32_t colour,
                        ResourceList* list) {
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

void TerminateColorList(PrinterBlock* block) {
  DocumentBlock& document = block->document;
  // Permanent records that could not be registered are the lists' alone.
  ColourRecord* unregistered[2] = {};
  int n = 0;
  for (auto* r = static_cast<ColourRecord*>(block->colours); r && n < 2;
       r = static_cast<ColourRecord*>(r->older))
    if (r->handle < 0) unregistered[n++] = r;
  yugprsfree(document.colours);
  document.colours = nullptr;
  for (int i = 0; i < n; ++i) free_record(document.context, unregistered[i]);
  block->colours = nullptr;
  block->batch_colours = nullptr;
}

host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  PrinterBlock* block = printer_block(easel_of(handle));
  if (!block) return host::status::no_memory;
  if (count <= 0) return 0;
  const int32_t colour = easel_of(handle)->options.colour;
  if (requests[0].mode == 1) {
    for (int32_t i = 0; i < count; ++i) {
      ColourRecord* record = nullptr;
      const host::Status s = load_one(block, &requests[i], colour, &record);
      if (host::failed(s)) return host::status::no_memory;
      record->reference_count = 0;
      push(block->batch_colours, record);
    }
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    host::DeviceColourRequest& request = requests[i];
    const host::RgbRecord wanted{request.red, request.green, request.blue};
    ColourRecord* found = block->colours;
    while (found && !same(found->requested, wanted)) found = static_cast<ColourRecord*>(found->older);
    if (found) {
      request.handle = found->handle;
      if (found->reference_count > 0) ++found->reference_count;
      request.status = exact;
      continue;
    }
    ColourRecord* record = nullptr;
    if (host::failed(load_one(block, &request, colour, &record))) return host::status::no_memory;
    record->reference_count = 1;
    push(block->colours, record);
  }
  return 0;
}

host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components) {
  PrinterBlock* block = printer_block(easel_of(handle));
  if (!block) return 0;
  const ColourRecord* record = find(block, colour);
  if (!record) return unknown_colour;
  components[0] = record->actual.red;
  components[1] = record->actual.green;
  components[2] = record->actual.blue;
  return 0;
}

host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block(easel);
  if (!block) return 0;
  using ColourEntry = host::Status (*)(void*, int32_t);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t colour = requests[i].handle;
    ColourRecord* record = find(block, colour);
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

host::Status yugdmcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block(easel);
  if (!block) return 0;
  for (int32_t i = 0; i < count; ++i) {
    host::DeviceColourRequest& request = requests[i];
    ColourRecord* record = find(block, request.handle);
    if (!record) {
      request.status = no_such_colour;
      continue;
    }
    record->requested = {request.red, request.green, request.blue};
    show(record, easel->options.colour);
    write_tags(record);
    request.status = same(record->actual, record->requested) ? exact : approximated;
    return 0;
  }
  return 0;
}

}  // namespace psl
