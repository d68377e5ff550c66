// ZUN.STREAM_MEMORY: written bytes kept in a chain of pool blocks, one per write, that can be
// read back, sought in and copied line by line into another stream. Sections keep their
// deferred output in it.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wzstr.h"
#include "host/services.h"
#include "markup/mrkstr.h"

namespace kel::stream {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// The same flags go to the allocations in memory_write and to the releases there and in
// memory_delete, so the two sides stay matched.
constexpr uint32_t chunk_flags = 4;
constexpr int32_t copy_buffer_size = 1000;
// Half the work buffer at most per read. What memory_copy carries over is the tail after the last
// line feed of the newest read, so at most 499 bytes; 499 + 500 = 999 still fits in 1000.
constexpr int32_t copy_read_size = 500;

// One write's bytes. The chunk and its data are two separate blocks from the stream's pool, so
// both have to be released.
struct Chunk {
  Chunk* next;
  char* data;  // a pool block of exactly length bytes
  int32_t length;
};

// The instance data of one stream. Either first, last and read_chunk are all null (nothing written
// yet) or all three point into the same chain, with read_offset between 0 and the length of
// read_chunk.
struct MemoryFields {
  Chunk* first;
  Chunk* last;
  Chunk* read_chunk;    // holds the read position
  int32_t read_offset;  // within the read chunk
};

MemoryFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<MemoryFields>(object, class_argument);
}

// The total length is kept in the size attribute of the object, not in MemoryFields: memory_write
// raises it, memory_seek and memory_copy take their bounds from it. It must therefore equal the
// sum of the chunk lengths.
double size_of(Object* self) {
  kel::ItemList size{kel::result_item(attr::size, host::type::real)};
  kel::get_attributes(self, size);
  return kel::item_double(size[0]);
}

// A failed parent new or set is the answer, and no half-made stream stays behind.
Status memory_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  // Runs after the parent has put the new object into list[0]. If the name cannot be set, discard
  // takes the object back and the failure is returned.
  status = set_text(self, host::attr::name, "");
  if (host::failed(status)) {
    xprrlog(0, status);
    discard(self, list);
  }
  return status;
}

// Checks the item count and nothing else: opening neither empties the chain nor moves the read
// position. memory_copy meets the check by sending the mode as its one item.
Status memory_open(void*, void*, int32_t, int32_t count, AttributeItem*) {
  if (count == 1) return 0;
  xpslog("%zstreamOpen: parmcount: 1 required %d received", count);
  return host::status::already_reported;
}

// Copies the bytes into a new chunk at the end of the chain and then raises the size attribute.
// The read position is left alone except by the first write, which creates it, so writes and reads
// can alternate.
Status memory_write(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  if (count != 2) {
    xpslog("%zstreamWrite: require 2 received %d parms", count);
    return host::status::already_reported;
  }
  auto* self = static_cast<Object*>(object);
  MemoryFields& f = fields_of(object, class_argument);
  const auto [data, length] = transfer_items(list, count);
  // An empty write has nothing to keep; a chunk of no bytes would hold no position.
  if (length <= 0) return 0;
  auto* chunk = static_cast<Chunk*>(vmalloc_handler(self->pool, sizeof(Chunk), chunk_flags));
  auto* bytes =
      static_cast<char*>(vmalloc_handler(self->pool, static_cast<size_t>(length), chunk_flags));
  // Both blocks are requested before either is checked, so the one that did succeed is given back
  // here and the chain stays as it was.
  if (!chunk || !bytes) {
    if (chunk) vmfree_handler(self->pool, chunk, -1, chunk_flags);
    if (bytes) vmfree_handler(self->pool, bytes, -1, chunk_flags);
    xpslog("%zstreamWrite: out of memory");
    return host::status::already_reported;
  }
  std::memcpy(bytes, data, static_cast<size_t>(length));
  *chunk = Chunk{nullptr, bytes, length};
  // The first chunk also becomes the read chunk; without that, a read straight after the first
  // write would find no position and deliver nothing.
  if (!f.first) {
    f.first = f.last = f.read_chunk = chunk;
    f.read_offset = 0;
  } else {
    f.last->next = chunk;
    f.last = chunk;
  }
  // Adds this write to the stored total, for example 500 + 120 = 620, which lets memory_seek
  // accept positions up to 619.
  kel::ItemList size{kel::double_item(attr::size, size_of(self) + length)};
  return kel::set_attributes(self, size);
}

// Collects bytes across chunk borders until the request is met or the chain ends. A short read is
// still a success: the count delivered goes back through answer_read, and the caller has to look
// at it.
Status memory_read(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  if (count != 3) {
    xpslog("%zstreamread: require 3 received %d parms", count);
    return host::status::already_reported;
  }
  MemoryFields& f = fields_of(object, class_argument);
  const auto [buffer, wanted] = transfer_items(list, count);
  int32_t got = 0;
  while (got < wanted && f.read_chunk) {
    Chunk* chunk = f.read_chunk;
    const int32_t available = chunk->length - f.read_offset;
    if (available <= 0) {
      // At the end the position stays on the last chunk instead of becoming null, so bytes written
      // later are found by the next read through its next pointer.
      if (!chunk->next) break;
      f.read_chunk = chunk->next;
      f.read_offset = 0;
      continue;
    }
    // With chunks of 3 and 10 bytes and a request for 8, the first turn copies 3, the next moves
    // to the second chunk, and the third copies min(10, 5) = 5.
    const int32_t n = std::min(available, wanted - got);
    std::memcpy(buffer + got, chunk->data + f.read_offset, static_cast<size_t>(n));
    got += n;
    f.read_offset += n;
  }
  if (got < wanted) xpslog("%2zat EOF: more bytes requested than available");
  answer_read(list, count, got);
  return 0;
}

// Turns an absolute position into a chunk and an offset within it, walking from the first chunk. A
// refused seek leaves the read position unchanged.
Status memory_seek(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  if (count != 1) {
    xpslog("%zstreamSeek: position required");
    return host::status::already_reported;
  }
  auto* self = static_cast<Object*>(object);
  MemoryFields& f = fields_of(object, class_argument);
  const int32_t position = kel::item_int(list[0]);
  if (position < 0) {
    xpslog("%zstreamSeek: negative seek not supported");
    return host::status::already_reported;
  }
  const double size = size_of(self);
  // Position equal to the size is already past the end: with 10 bytes, 9 is the last one accepted.
  // Position 0 of an empty stream is the exception, which memory_copy needs because it seeks to 0
  // before it looks for data.
  if (position >= size && !(position == 0 && size == 0)) {
    xpslog("%zstreamSeek: seekPos past EOF");
    return host::status::already_reported;
  }
  if (!f.first) {
    f.read_chunk = nullptr;
    f.read_offset = 0;
    return 0;
  }
  int64_t start = 0;
  // start is the stream position of the chunk's first byte. With chunks of 3 and 10 bytes,
  // position 5 fails 0 to 2, start becomes 3, and the second chunk matches with offset 2.
  for (Chunk* chunk = f.first; chunk; chunk = chunk->next) {
    if (position >= start && position < start + chunk->length) {
      f.read_chunk = chunk;
      f.read_offset = static_cast<int32_t>(position - start);
      return 0;
    }
    start += chunk->length;
  }
  xpslog("streamSeek: between bound offset not found");
  return host::status::already_reported;
}

// Copies whole lines into the target; a failure of the target is its answer.
Status memory_copy(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count < 1) {
    xpslog("%zstreamCopy: target stream parm required");
    return host::status::already_reported;
  }
  auto* self = static_cast<Object*>(object);
  auto* target = static_cast<Object*>(kel::item_object(list[0]));
  const AttributeItem* append_item = kel::find_item(list, count, attr::append);
  const bool append = append_item && kel::item_int(*append_item) != 0;

  // 1.
  kel::ItemList input{kel::char_item(attr::memory_mode, 'I')};
  // The source is driven through its own selectors, not through the fields, and is rewound to 0,
  // so a copy begins at the first byte wherever earlier reads stopped.
  kel::send_attributes(self, sel::open, input);
  const double size = size_of(self);
  kel::ItemList start{kel::int_item(host::attr::positional, 0)};
  kel::send_attributes(self, sel::seek, start);
  // When appending, the target is neither opened nor closed here; that stays with the caller, and
  // the source keeps its read position at the end of the copy.
  if (!append) {
    kel::ItemList output{kel::char_item(attr::memory_mode, 'O')};
    if (Status status = kel::send_attributes(target, sel::open, output); host::failed(status)) return status;
  }
  // 2.
  char work[copy_buffer_size] = {};
  int32_t carried = 0;
  double position = 0;
  // Goes on after the last byte is read while a tail is still carried. In that turn wanted is 0,
  // nothing is read, and the tail is written as it stands.
  while (position < size || carried > 0) {
    const auto wanted = static_cast<int32_t>(std::min<double>(size - position, copy_read_size));
    int32_t got = 0;
    if (wanted > 0) {
      kel::ItemList read{kel::address_item(host::attr::write_buffer, work + carried),
                         kel::value_item(host::attr::write_count, wanted),
                         kel::result_item(attr::read_answer, host::type::value32)};
      kel::send_attributes(self, sel::read, read);
      got = kel::item_int(read[2]);
    }
    // Ends the loop when the source delivers less than its size promised; without it the same
    // empty read would repeat forever. The check after the loop reports the shortfall.
    if (got == 0 && carried == 0) break;
    const int32_t filled = carried + got;
    // Text goes out up to and including the last line feed. If 500 bytes have it at index 479, 480
    // are written and 20 carried to the front for the next read to continue. With no line feed the
    // whole piece goes out, so a very long line reaches the target in several writes.
    const size_t last_line_feed = std::string_view(work, static_cast<size_t>(filled)).rfind('\n');
    const int32_t out = last_line_feed == std::string_view::npos
                            ? filled
                            : static_cast<int32_t>(last_line_feed) + 1;
    kel::ItemList write{kel::address_item(host::attr::write_buffer, work),
                        kel::value_item(host::attr::write_count, out)};
    if (Status status = kel::send_attributes(target, sel::write, write); host::failed(status)) return status;
    carried = filled - out;
    // memmove, because the tail and its new place at the front of the buffer can overlap.
    std::memmove(work, work + out, static_cast<size_t>(carried));
    std::memset(work + carried, 0, sizeof work - static_cast<size_t>(carried));
    position += got;
  }
  // 3.
  if (position < size) {
    xpslog("%zstreamCopy could not read source stream");
    return host::status::already_reported;
  }
  // 4.
  if (append) return 0;
  kel::ItemList none;
  kel::send_attributes(self, sel::close, none);
  return kel::send_attributes(target, sel::close, none);
}

// Rewinds to the first chunk and keeps the bytes, so a closed stream can be read again. The memory
// is released in memory_delete.
Status memory_close(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  MemoryFields& f = fields_of(object, class_argument);
  f.read_chunk = f.first;
  f.read_offset = 0;
  return 0;
}

// Frees the chain first and calls the parent last, since the pool is reached through the object.
Status memory_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  MemoryFields& f = fields_of(object, class_argument);
  for (Chunk* chunk = f.first; chunk;) {
    // The link is read before its chunk is released; afterwards it could no longer be followed.
    Chunk* next = chunk->next;
    vmfree_handler(self->pool, chunk->data, -1, chunk_flags);
    vmfree_handler(self->pool, chunk, -1, chunk_flags);
    chunk = next;
  }
  f = MemoryFields{};
  return parent_delete(object, class_argument);
}

constexpr kel::MethodRegistration memory_methods[] = {
    {host::selector::new_object, &memory_new, host::registration::class_method},
    {sel::open, &memory_open},
    {sel::write, &memory_write},
    {sel::copy, &memory_copy},
    {sel::close, &memory_close},
    {host::selector::delete_object, &memory_delete},
    {sel::read, &memory_read},
    {sel::seek, &memory_seek},
};

constexpr host::AttributeTableEntry memory_attributes[] = {
    declared(host::attr::write_count),
    declared(attr::byte_count),
    declared(attr::read_answer),
};

}  // namespace

}  // namespace kel::stream

host::Status mrkstrmld(host::ClassLoadRequest* request) {
  using namespace kel::stream;
  return kel::load_class(request, {.name_space = "ZUN",
                                   .class_name = "STREAM_MEMORY",
                                   .parent = "ZUN.STREAM",
                                   .module_names = module_names,
                                   .class_flags = host::class_flags::own_block,
                                   .instance_size = sizeof(MemoryFields),
                                   .methods = memory_methods,
                                   .attributes = memory_attributes});
}
