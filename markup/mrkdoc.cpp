// MARKUP.DOCUMENT's stream and buffers: creation with the put block, the stream chosen and
// opened for the target, text moved from the output buffer in whole lines to the current
// section or the stream, and the class's registration.
// Choices of this build: a document that cannot be made whole (buffers, texts, list, or a
// stream that does not open) is deleted again and answers the failure, so nothing is left
// half-made; close writes an unfinished last line before the stream closes and reports a
// failing stream close.
#include "markup/mrkdoc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/zunnls.h"
#include "gendoc/gendoc.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "markup/mrkstr.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace da = doc_attr;
namespace ds = doc_selector;

// Passed both when a block is allocated and when it is freed, so the two calls agree.
constexpr uint32_t buffer_flags = 4;
constexpr int32_t encoding_room = 32;
constexpr int32_t delete_each = host::selector::delete_object;
constexpr std::string_view object_server_name = "OBJECTSERVER";

MarkupDocumentFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<MarkupDocumentFields>(object, class_argument);
}

void* pool_owner(const Object* self) { return self->pool->owner_context; }

// Deletion goes through the object's own class node, so the delete method of its actual class runs
// and not one chosen here.
Status destroy(Object* object) {
  return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                         nullptr);
}

// The block comes from the document's own pool and must go back through release. Callers test the
// answer for null.
char* allocate(Object* self, int32_t size) {
  return static_cast<char*>(vmalloc_handler(self->pool, static_cast<size_t>(size), buffer_flags));
}

// Takes the pointer by reference and clears it, so a block that was never allocated or is already
// released does no harm. This lets delete run on a document that was only partly built.
void release(Object* self, char*& block) {
  if (block) vmfree_handler(self->pool, block, -1, buffer_flags);
  block = nullptr;
}

Status set_text(Object* self, int16_t code, std::string_view text) {
  ItemList items{string_item(code, text)};
  return set_attributes(self, items);
}

// The number of entries of the section list, through its get slot.
Status section_count(const MarkupDocumentFields& f, int32_t* count) {
  ItemList items{result_item(host::collection::item_count, host::type::int32)};
  // A failed request reports a count of 0, so the caller must look at the status before taking
  // that for an empty list.
  const Status status = get_attributes(f.sections, items);
  *count = host::failed(status) ? 0 : item_int(items[0]);
  return status;
}

// The stream goes for good: closed, deleted, and the document no longer open.
Status drop_stream(MarkupDocumentFields& f, Status* close_status = nullptr) {
  // The stream is deleted even when its close fails. The two results are kept apart: the delete
  // status is the answer, and the close status goes out only to a caller that asks for it. Without
  // a stream it only resets the fields and answers ok.
  Status closed = host::status::ok;
  Status deleted = host::status::ok;
  if (f.stream) {
    ItemList none;
    closed = send_attributes(f.stream, stream::sel::close, none);
    deleted = destroy(f.stream);
  }
  f.stream = nullptr;
  f.open = 0;
  if (close_status) *close_status = closed;
  return deleted;
}

// ---- new

// The output, clean and alternate buffers of the put block; the put block answers putit's
// calls for itself (common/putit.h).
Status set_up_put_block(Object* self, MarkupDocumentFields& f, int32_t style_mapping) {
  PutBlock& b = f.put;
  // The handle is obtained before any buffer is allocated, so a failure here leaves no buffers
  // behind. export_interface later hands this handle out together with the owner and document
  // pointers set below.
  const auto code = reinterpret_cast<host::RoutineCode>(&putit);
  if (Status status = vir2g(code, &b.putit_handle, pool_owner(self), v_global_pidb_anchor);
      host::failed(status)) {
    return status;
  }
  b.owner = &b;
  b.document = self;
  // The put_block attribute reads this field, which is how other code reaches the block inside the
  // instance.
  f.put_address = &b;
  b.style_mapping = style_mapping;
  b.output_buffer = allocate(self, output_capacity);
  b.alternate_buffer = allocate(self, alternate_capacity);
  b.clean_buffer = allocate(self, clean_capacity);
  // Buffers that were obtained stay in their fields when another one fails. document_new then
  // discards the object, and document_delete releases whichever are not null.
  if (!b.output_buffer || !b.alternate_buffer || !b.clean_buffer) return host::status::no_memory;
  b.output_capacity = output_capacity;
  b.clean_capacity = clean_capacity;
  b.alternate_capacity = alternate_capacity;
  b.alternate = 0;
  // The block points at the map inside the instance, so the charmap method can refill the map in
  // place without this pointer being set again.
  b.character_map = f.character_map;
  f.handles.pool = self->pool;
  return host::status::ok;
}

// Makes the object through the parent class, then adds the put block, the two texts and the
// section list, and opens the document last. Each step runs only if those before it succeeded, and
// any failure ends in discarding the object. Item 0 of the list carries the new object, and the
// options start at item 1.
Status document_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1.
  int32_t style_mapping = 0;
  std::string_view author, operator_text;
  if (count > 1) {
    if (const AttributeItem* item = find_item(list + 1, count - 1, da::style_mapping))
      style_mapping = item_int(*item);
    if (const AttributeItem* item = find_item(list + 1, count - 1, da::author))
      author = item_text(*item);
    if (const AttributeItem* item = find_item(list + 1, count - 1, da::operator_text))
      operator_text = item_text(*item);
  }
  Status status = parent_new(info, class_argument, count, list);
  // The parent puts the object into item 0, and may have done so even when it answers a failure.
  auto* self = static_cast<Object*>(item_object(list[0]));
  // A parent that fails after making the object leaves it half-made: it goes too.
  if (host::failed(status)) {
    if (self) stream::discard(self, list);
    return status;
  }
  MarkupDocumentFields& f = fields_of(self, class_argument);
  // 2.
  status = set_up_put_block(self, f, style_mapping);
  // 3.
  if (!host::failed(status)) status = set_text(self, da::author, author);
  // Both texts are set even when the caller gave none, in which case they are set to empty.
  if (!host::failed(status)) status = set_text(self, da::operator_text, operator_text);
  // 4.
  if (!host::failed(status)) {
    ItemList items{pointer_item(host::attr::owner_context, pool_owner(self))};
    // The list must exist before the open below, since writing and closing ask it for its count.
    status = gendoc::create_object(self, "collection", "List", items, &f.sections);
  }
  // 5.
  if (!host::failed(status)) status = wobmth(self, nullptr, ds::open, count - 1, list + 1);
  // The one exit for failures in any of the steps above, so a caller never receives a document
  // that is partly set up.
  if (host::failed(status)) stream::discard(self, list);
  return status;
}

// ---- charmap

Status document_charmap(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  // Fills the break text and the character map by sending selectors to the document itself, so the
  // answers come from the methods its class has for them. The break text is fetched first, and a
  // failure leaves the old map in place.
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  // 1.
  ItemList split{result_item(host::attr::positional, host::type::string)};
  if (Status status = send_attributes(self, ds::get_split, split); host::failed(status)) {
    return status;
  }
  const std::string_view text = item_text(split[0]);
  // A longer break text is cut to the room in the instance. The length is kept beside it, and no
  // terminator is added.
  f.break_length = static_cast<int32_t>(std::min<size_t>(text.size(), break_text_room));
  if (f.break_length > 0) std::memcpy(f.break_text, text.data(), static_cast<size_t>(f.break_length));
  // 2.
  ItemList special{pointer_item(host::attr::positional, &f.special),
                   int_item(da::protect_blanks, 1)};
  if (Status status = send_attributes(self, ds::get_special_chars, special); host::failed(status)) {
    return status;
  }
  // 3.
  std::memset(f.character_map, 0, sizeof f.character_map);
  for (int32_t i = 0; i < f.special.count && f.special.characters; ++i) {
    // The map holds the position plus one, so that 0 can mean an ordinary character. With the
    // special characters "<&", "<" maps to 1 and "&" to 2. The cast to an unsigned byte keeps
    // characters above 0x7F from indexing before the array.
    f.character_map[static_cast<uint8_t>(f.special.characters[i])] = static_cast<uint8_t>(i + 1);
  }
  return host::status::ok;
}

// ---- open

struct OpenItems {
  // What one open request asks for. The text view and the item pointers refer to the caller's
  // list, so they hold only while that call runs. A null pointer means the option was not given.
  Object* agent = nullptr;
  int16_t target_code = 0;  // 526, 527 or 1866
  std::string_view target;
  const AttributeItem* separator = nullptr;
  const AttributeItem* table = nullptr;
  const AttributeItem* encoding = nullptr;
  int32_t item_979 = 0;
};

// The stream's class for the target, and whether the agent's location goes with it.
struct StreamChoice {
  // The class name views a string literal and so stays valid for as long as it is needed.
  std::string_view class_name;
  bool object_server;
  bool location_kept;
};

// Picks the stream class from the kind of target. A location is kept only when it fits: a catalog
// location goes with a catalog entry, any other kind with a flat file, and the object server takes
// either.
StreamChoice choose_stream(int16_t target_kind, std::string_view target, int32_t location_kind) {
  const auto trimmed =
      static_cast<int32_t>(wzstrip(target.data(), static_cast<int32_t>(target.size())));
  // The name counts only for a fileref. A path spelled OBJECTSERVER falls through to the flat
  // file.
  if (target_kind == da::fileref && wzsteqn(target.data(), trimmed, object_server_name.data(),
                                            static_cast<int32_t>(object_server_name.size()))) {
    return {"stream_objectserver", true, true};
  }
  if (target_kind == da::catalog_entry) {
    return {"stream_catalog", false, location_kind == da::catalog_entry};
  }
  return {"stream_flatfile", false, location_kind != da::catalog_entry};
}

// Creates and opens the stream, then reads back what the stream settled on and stores it in the
// document. The open flag is set at the very end, so a failure at any point leaves the document
// closed and without a stream.
Status open_stream(Object* self, MarkupDocumentFields& f, const OpenItems& o) {
  // 3.
  std::string_view location;
  int32_t location_kind = 0;
  ItemList agent_items{result_item(da::location_text, host::type::string),
                       result_item(da::location_kind, host::type::int32)};
  if (o.agent) {
    // The agent is asked for its location before the stream class is chosen, because the kind of
    // location decides whether it is passed on.
    if (Status status = get_attributes(o.agent, agent_items); host::failed(status)) return status;
    location = item_text(agent_items[0]);
    location_kind = item_int(agent_items[1]);
  }
  // 4.
  const StreamChoice choice =
      choose_stream(static_cast<int16_t>(f.target_kind), o.target, location_kind);
  // The flag is only raised here, so a value given by the caller's own item is not cleared for
  // other kinds of target.
  if (choice.object_server) f.object_server = 1;
  // 5.
  const std::string name_space(gendoc::namespace_of(self));
  // The stream knows a path under the name attribute, and the other two target codes are passed on
  // unchanged.
  const int16_t target_code = o.target_code == da::path ? da::name : o.target_code;
  ItemList items{string_item(target_code, o.target)};
  // Only options the caller gave are added, so an absent one is left to the stream's own default.
  for (const AttributeItem* kept : {o.separator, o.table, o.encoding}) {
    if (kept) items.add(*kept);
  }
  if (o.agent && choice.location_kept) {
    items.add(string_item(da::location_text, location));
    items.add(int_item(da::location_kind, location_kind));
  }
  // The document's namespace serves twice: here as the stream's content type and below as the key
  // under which the encoding preference is looked up.
  items.add(string_item(da::content_type, name_space));
  items.add(pointer_item(host::attr::owner_context, pool_owner(self)));
  items.add(object_item(da::output_agent, o.agent));
  if (Status status = gendoc::create_object(self, "zun", choice.class_name, items, &f.stream);
      host::failed(status)) {
    // The field is cleared so that later closing and deleting do not send anything to a stream
    // that was never made.
    f.stream = nullptr;
    return status;
  }
  // 6.
  char preference[encoding_room];
  int32_t preference_length = encoding_room;
  // The length goes in as the room in the buffer and comes back as the length of the preference,
  // which the open request then passes on.
  zunnlsg(pool_owner(self), name_space.c_str(), "Encoding", preference, &preference_length);
  // 7.
  ItemList open{char_item(host::attr::positional, 'O'), int_item(da::open_979, o.item_979),
                string_item(da::encoding, preference, preference_length)};
  Status status = send_attributes(f.stream, stream::sel::open, open);
  // 8. Only a flat file has a file name; the other streams leave it empty.
  ItemList given{result_item(da::record_separator, host::type::string),
                 result_item(da::name, host::type::string),
                 result_item(da::encoding, host::type::string)};
  // The values are read back after opening because the stream may have filled in a separator, name
  // or encoding that the caller did not give.
  if (!host::failed(status)) status = get_attributes(f.stream, given);
  if (!host::failed(status)) {
    ItemList file_name{result_item(da::file_name, host::type::string)};
    const Status named = get_attributes(f.stream, file_name);
    // A missing attribute is no failure here, while any other answer replaces the status. The item
    // is added either way, so given[3] exists for the file name set below.
    if (!host::same_status(named, host::status::no_attribute)) status = named;
    given.add(file_name[0]);
  }
  if (!host::failed(status)) {
    const std::string_view separator = item_text(given[0]);
    char* copy =
        separator.empty() ? nullptr : allocate(self, static_cast<int32_t>(separator.size()));
    // An empty separator is valid and is stored as a null pointer with length 0. Only a failed
    // allocation for a non-empty one is an error.
    if (!separator.empty() && !copy) status = host::status::no_memory;
    if (!host::failed(status)) {
      if (copy) std::memcpy(copy, separator.data(), separator.size());
      // The old copy goes only after the new one is complete, so a failed allocation leaves it
      // usable. The put block shares this pointer and does not own it, so both must change
      // together.
      release(self, f.separator);
      f.separator = copy;
      f.put.line_end = copy;
      f.put.line_end_length = static_cast<int32_t>(separator.size());
    }
  }
  if (!host::failed(status)) status = set_text(self, da::path, item_text(given[1]));
  if (!host::failed(status)) status = set_text(self, da::file_name, item_text(given[3]));
  if (host::failed(status)) {
    // The stream did open by now or at least exists, so it has to be closed and deleted. The first
    // failure is answered, not the outcome of this cleanup.
    drop_stream(f);
    return status;
  }
  // 9. The encoding name lives where the layout grid keeps its unit text.
  const std::string_view encoding = item_text(given[2]);
  gendoc::LayoutGrid& grid = f.generic.grid;
  // A name longer than the field is cut. The number of bytes kept goes into in_layout, and no
  // terminator is written.
  const size_t kept = std::min(encoding.size(), sizeof grid.unit_text);
  if (kept > 0) std::memcpy(grid.unit_text, encoding.data(), kept);
  grid.in_layout = static_cast<int32_t>(kept);
  f.open = 1;
  return status;
}

Status document_open(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  // 1.
  f.object_server = 0;
  // Collects the options in one pass. Some go straight into the instance and keep their earlier
  // value when absent, while the rest apply to this open only.
  OpenItems o;
  const AttributeItem* style_mapping = nullptr;
  for_each_item(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case da::output_agent:
        o.agent = static_cast<Object*>(item_object(item));
        break;
      case da::fileref:
      case da::path:
      case da::catalog_entry:
        // The three targets share the same fields, so if the list names more than one, the last
        // wins.
        f.target_kind = item.code;
        o.target_code = item.code;
        o.target = item_text(item);
        break;
      case da::open_556:
        f.no_head = item_int(item);
        break;
      case da::open_557:
        f.no_end = item_int(item);
        break;
      case da::open_596:
        f.http_header = item_int(item);
        break;
      case da::object_server:
        f.object_server = item_int(item);
        break;
      case da::record_separator:
        o.separator = &item;
        break;
      case da::translate_table:
        o.table = &item;
        break;
      case da::encoding:
        o.encoding = &item;
        break;
      case da::open_979:
        o.item_979 = item_int(item);
        break;
      case da::style_mapping:
        style_mapping = &item;
        break;
      default:
        break;
    }
  });
  // Passed on to the environment manager before the stream is made, so a failure here leaves no
  // stream to clean up.
  if (style_mapping) {
    ItemList manager{result_item(gendoc::doc_attr::environment_manager, host::type::object)};
    Status status = get_attributes(self, manager);
    if (!host::failed(status)) {
      ItemList mapping{int_item(da::style_mapping, item_int(*style_mapping))};
      status = set_attributes(static_cast<Object*>(item_object(manager[0])), mapping);
    }
    if (host::failed(status)) return status;
  }
  // 2.
  f.section_counter = 0;
  return open_stream(self, f, o);
}

// ---- close, write, flush_buf, put_string, flush

Status flush_everything(Object* self) {
  // Asks flush_buf for the whole buffer, including text after the last line end that a plain flush
  // would hold back.
  ItemList all{int_item(da::flush_all, 1)};
  return send_attributes(self, ds::flush_buf, all);
}

Status document_close(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  // Closing a document that is not open is not an error, so a repeated close does nothing.
  if (!f.open) return host::status::ok;
  // 1. Everything, an unfinished last line too, goes to the current target.
  Status first = flush_everything(self);
  // 2.
  int32_t sections = 0;
  if (!host::failed(first)) first = section_count(f, &sections);
  if (!host::failed(first) && sections > 0) {
    // The first item asks for entry 1 of the list, and the second receives the object found there.
    ItemList oldest{int_item(host::attr::positional, 1),
                    result_item(host::attr::positional, host::type::object)};
    first = send_attributes(f.sections, host::collection::get_item, oldest);
    if (!host::failed(first)) {
      // The flush starts from the first section whatever was current before, and force is set on
      // the request.
      f.current_section = static_cast<Object*>(item_object(oldest[1]));
      ItemList flush{object_item(host::attr::positional, f.current_section),
                     int_item(da::force, 1)};
      first = send_attributes(self, ds::flush_section, flush);
    }
    // Flushing the sections may put more text into the output buffer, so it is emptied once more
    // before the stream goes.
    if (!host::failed(first)) first = flush_everything(self);
  }
  // 3.
  Status closed = host::status::ok;
  // The stream is dropped even when the flushing failed, so the document ends up closed in every
  // case. A flush failure is reported first, then a failed close, then a failed delete.
  const Status deleted = drop_stream(f, &closed);
  if (host::failed(first)) return first;
  return host::failed(closed) ? closed : deleted;
}

Status document_write(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  MarkupDocumentFields& f = fields_of(object, class_argument);
  // Bytes written to a document that is not open are dropped and the answer is ok.
  if (!f.open) return host::status::ok;
  const stream::Transfer bytes = stream::transfer_items(list, count);
  ItemList write{address_item(da::buffer, bytes.buffer), value_item(da::byte_count, bytes.count)};
  int32_t sections = 0;
  Status status = section_count(f, &sections);
  if (!host::failed(status)) {
    // While sections are held, text collects in the current one. Only a document without sections
    // writes to the stream directly.
    Object* target = sections > 0 ? f.current_section : f.stream;
    status = send_attributes(target, stream::sel::write, write);
  }
  // A failed write drops the stream and so closes the document. The caller gets this status, and
  // later writes return at the check for an open document.
  if (host::failed(status)) drop_stream(f);
  return status;
}

Status document_flush_buf(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  PutBlock& b = fields_of(object, class_argument).put;
  // 1.
  const AttributeItem* all = find_item(list, count, da::flush_all);
  // Normally only whole lines leave the buffer. When it holds no line end there is no whole line
  // to wait for, so everything goes. With 100 bytes and the last line end at 80, a plain flush
  // writes 80 and flush_all writes 100.
  const bool everything = (all && item_int(*all) != 0) || b.last_line_end == 0;
  const int32_t bytes = everything ? b.output_length : b.last_line_end;
  // 2.
  if (bytes <= 0) return host::status::ok;
  // 3.
  ItemList write{address_item(da::buffer, b.output_buffer), value_item(da::byte_count, bytes)};
  // On failure the buffer and its lengths stay as they were, because the bytes are removed only
  // after a successful write.
  if (Status status = send_attributes(self, ds::write, write); host::failed(status)) return status;
  // 4.
  std::memmove(b.output_buffer, b.output_buffer + bytes,
               static_cast<size_t>(b.output_length - bytes));
  // The unfinished tail is now at the front of the buffer. After 80 of 100 bytes went out, the
  // length is 20 and last_line_end is 0, since the tail has no line end of its own.
  b.output_length -= bytes;
  b.last_line_end = 0;
  return host::status::ok;
}

Status document_put_string(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  PutBlock& b = fields_of(object, class_argument).put;
  // The text is item 0, so the list must have at least that one item.
  if (count < 1) return host::status::bad_request;
  // 1.
  const AttributeItem* split = find_item(list, count, da::split_character);
  const AttributeItem* line_end = find_item(list, count, da::line_end);
  const AttributeItem* raw = find_item(list, count, da::raw);
  const AttributeItem* protect = find_item(list, count, da::protect_blanks);
  std::string_view text = item_text(list[0]);
  // Raw text skips the cleaning and is put as given. Otherwise split_string leaves its result in
  // the put block's clean buffer, which the text then refers to.
  if (!(raw && item_int(*raw) != 0) && !text.empty()) {
    // The defaults are -1 for the split character and 0 for protecting blanks when the caller
    // gives neither.
    ItemList clean{list[0], int_item(da::split_character, split ? item_int(*split) : -1),
                   int_item(da::protect_blanks, protect ? item_int(*protect) : 0),
                   continuation_item(list, count)};
    if (Status status = send_attributes(self, ds::split_string, clean); host::failed(status)) {
      return status;
    }
    // This view lasts only until the clean buffer is next filled. In collect mode the method stops
    // after this step, so the cleaned text stays there and is not put.
    text = std::string_view(b.clean_buffer, static_cast<size_t>(b.clean_length));
  }
  // 2.
  if (b.collect) return host::status::ok;
  // 3.
  const int32_t flags =
      piece::clear_content | ((line_end && item_int(*line_end) != 0) ? piece::line_end : 0);
  b.pieces[0] = text_piece(text.data(), static_cast<int32_t>(text.size()), flags);
  b.piece_count = 1;
  const Status status = putit2(&b);
  // The piece refers to text that may not outlive this call, so the list is emptied whether or not
  // the put succeeded.
  b.piece_count = 0;
  return status;
}

// Serves both flush and end_run, which the method table routes here, and the selector tells them
// apart further down.
Status document_flush(void* object, void* class_argument, int32_t selector, int32_t,
                      AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  ItemList none;
  Status status = send_attributes(self, ds::flush_buf, none);
  if (f.stream) {
    ItemList again;
    // The stream is flushed even when emptying the buffer failed, and the earlier failure is the
    // one kept.
    const Status flushed = send_attributes(f.stream, stream::sel::flush, again);
    if (!host::failed(status)) status = flushed;
  }
  // A plain flush ends here. For end_run the environment manager is told as well, so that it can
  // finish its part of the run.
  if (selector != ds::end_run) return status;
  ItemList manager{result_item(gendoc::doc_attr::environment_manager, host::type::object)};
  if (Status got = get_attributes(self, manager); host::failed(got)) return got;
  ItemList end;
  return send_attributes(static_cast<Object*>(item_object(manager[0])), ds::end_run, end);
}

// ---- export_interface, delete

Status document_export_interface(void* object, void* class_argument, int32_t, int32_t count,
                                 AttributeItem* list) {
  const PutBlock& b = fields_of(object, class_argument).put;
  if (count < 1 || !item_object(list[0])) return host::status::bad_request;
  // The item holds the address of the caller's array, which must have room for three pointers. The
  // order is fixed: handle, put block, document.
  auto** words = static_cast<void**>(item_object(list[0]));
  words[0] = b.putit_handle;
  words[1] = b.owner;
  words[2] = b.document;
  return host::status::ok;
}

// The sections still held go with the list.
Status document_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  Status status = host::status::ok;
  if (f.sections) {
    // Each section is sent the delete selector before the list itself is deleted, since the list
    // is the only way to reach them all.
    ItemList each{int_item(host::collection::each_selector, delete_each)};
    status = send_attributes(f.sections, host::collection::for_each_item, each);
    if (!host::failed(status)) status = destroy(f.sections);
  }
  if (!host::failed(status)) {
    f.sections = nullptr;
    f.current_section = nullptr;
    release(self, f.put.output_buffer);
    release(self, f.put.clean_buffer);
    release(self, f.put.alternate_buffer);
    release(self, f.special.characters);
    // release clears only this local copy of the pointer, so the structure is reset as a whole
    // just below and keeps no address of a freed block.
    char* substitutions = reinterpret_cast<char*>(f.special.substitutions);
    release(self, substitutions);
    f.special = {};
    release(self, f.separator);
    free_handles(&f.handles);
    // The put block shared the separator released above, so its pointer and length are cleared
    // too.
    f.put.line_end = nullptr;
    f.put.line_end_length = 0;
  }
  // The parent's part comes last, because the releases above still need the instance data and its
  // pool. A failure from this class's own part is answered ahead of the parent's.
  const Status parent = parent_delete(object, class_argument);
  return host::failed(status) ? status : parent;
}

using kel::Registration;
// Binds each selector to its routine. The entries marked declared have no routine here, and
// new_object is the one class method. Selectors that the code above sends to the document itself
// are resolved through these entries.
constexpr kel::MethodRegistration methods[] = {
    {host::selector::new_object, &document_new, host::registration::class_method},
    {ds::charmap, &document_charmap},
    {ds::open, &document_open},
    {ds::close, &document_close},
    {host::selector::delete_object, &document_delete},
    {ds::write, &document_write},
    {ds::put_string, &document_put_string},
    {ds::flush_buf, &document_flush_buf},
    {ds::export_interface, &document_export_interface},
    {ds::new_section, &detail::new_section},
    {ds::flush_section, &detail::flush_section},
    {ds::copy_section, &detail::copy_section},
    {ds::start_insertion, &detail::start_insertion},
    {ds::goto_insertion, &detail::goto_insertion},
    {ds::goto_end, &detail::goto_end},
    {ds::end_insertion, &detail::end_insertion},
    {ds::insertion_point, &detail::insertion_point},
    {ds::resolve_references, &detail::resolve_references},
    {ds::clean_string, &detail::clean_string},
    {ds::no_clean, nullptr, host::registration::instance_method, Registration::declared},
    {ds::split_string, &detail::split_string},
    {ds::append_2_clean, &detail::append_2_clean},
    {ds::get_split, &detail::get_split},
    {ds::get_space, nullptr, host::registration::instance_method, Registration::declared},
    {ds::flush, &document_flush},
    {ds::end_run, &document_flush},
};

using stream::field;
using stream::owned_entry;
using stream::owned_string;
// Maps attribute codes to offsets in the instance data. The pool entry has offset -1 because no
// field of the instance stands behind it.
constexpr host::AttributeTableEntry attributes[] = {
    owned_string(da::path, offsetof(MarkupDocumentFields, path)),
    owned_string(da::file_name, offsetof(MarkupDocumentFields, file_name)),
    owned_string(da::author, offsetof(MarkupDocumentFields, author)),
    owned_string(da::operator_text, offsetof(MarkupDocumentFields, operator_text)),
    {.code = da::pool,
     .offset = -1,
     .flags = host::attribute_flags::ordinary,
     .type = host::type::host_pointer},
    field(da::object_counter, offsetof(MarkupDocumentFields, object_counter), host::type::int32),
    field(da::put_block, offsetof(MarkupDocumentFields, put_address), host::type::address),
    field(da::no_head, offsetof(MarkupDocumentFields, no_head), host::type::int32),
    field(da::no_end, offsetof(MarkupDocumentFields, no_end), host::type::int32),
    field(da::open_flag, offsetof(MarkupDocumentFields, open), host::type::int32),
    field(da::target_kind, offsetof(MarkupDocumentFields, target_kind), host::type::int32),
    field(da::object_server, offsetof(MarkupDocumentFields, object_server), host::type::int32),
};

// These must name the same four fields as the owned_string entries in the attribute table. A new
// owned string needs an entry in both.
constexpr host::OwnedStringEntry owned_strings[] = {
    owned_entry(offsetof(MarkupDocumentFields, path)),
    owned_entry(offsetof(MarkupDocumentFields, file_name)),
    owned_entry(offsetof(MarkupDocumentFields, author)),
    owned_entry(offsetof(MarkupDocumentFields, operator_text)),
};

constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

}  // namespace kel::markup

host::Status mrkdoc(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  // The instance size is taken from the fields structure, so a field added there is covered
  // without a change here.
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "DOCUMENT",
                                   .parent = "GENDOC.DOCUMENT",
                                   .module_names = module_names,
                                   .class_flags = 0x803,
                                   .instance_size = sizeof(MarkupDocumentFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .owned_strings = owned_strings});
}
