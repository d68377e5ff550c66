// putit2, flushit and putit. Two choices of this build:
// - The transcoder is given the true room left in the buffer, and the overflow test reserves
//   the session encoding's worst case for a transcoded piece, so a piece is never cut and
//   never written past the buffer.
// - putit's owner argument is the put block itself (the put block's owner word holds it):
//   putit needs no knowledge of where a document keeps its put block. The transcoding switch
//   is read through the document: the three host words open the instance data of its class
//   right below ZUN.ZUN.
#include "common/putit.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/output.h"
#include "host/services.h"

using host::AttributeItem;
using host::Status;
using kel::PutBlock;

namespace {

constexpr uint32_t buffer_flags = 4;
// The modules' own texts are Latin-1: under no session encoding or Latin-1 itself they pass
// unchanged; no encoding needs more than four bytes for one Latin-1 character.
constexpr int32_t latin1_encoding = 29;
constexpr int32_t widest_character = 4;

bool is_named(const host::ClassNode* node, std::string_view name_space, std::string_view name) {
  const host::ClassInfo* info = node ? node->info : nullptr;
  return info &&
         std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) ==
             name_space &&
         std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) == name;
}

// The host words open the instance data of the class right below ZUN.ZUN in the document's
// chain; a destination's document class may keep a block of its own further down.
bool transcoding_on(const PutBlock& b) {
  const host::Object* document = b.document;
  if (!document || !document->class_node || !document->class_node->info) return false;
  const host::ClassNode* node = document->class_node;
  for (const host::ClassNode* n = node; n && n->parent; n = n->parent) {
    if (is_named(n->parent, "ZUN", "ZUN")) {
      node = n;
      break;
    }
  }
  const auto* words = reinterpret_cast<const host::HostWords*>(
      reinterpret_cast<const uint8_t*>(document) + node->info->instance_offset);
  return words->output_context && words->output_context->transcoding != 0;
}

// Replaces *buffer (holding `kept` bytes) by a block of exactly `size` bytes of the pool.
Status replace_buffer(host::PoolObject* pool, char** buffer, int32_t* capacity, int32_t kept,
                      int32_t size) {
  if (!pool) return host::status::no_memory;
  auto* block = static_cast<char*>(pool->allocate(pool, static_cast<size_t>(size), buffer_flags));
  if (!block) return host::status::no_memory;
  if (kept > 0) std::memcpy(block, *buffer, static_cast<size_t>(kept));
  if (*buffer) pool->release(pool, *buffer, *capacity, buffer_flags);
  *buffer = block;
  *capacity = size;
  return host::status::ok;
}

// Copies n bytes: up to 16 with loads and stores that overlap inside the n bytes (most pieces
// are that short, and the library's copy costs a call), the rest with memcpy.
inline void copy_bytes(char* to, const void* source, size_t n) {
  const auto* from = static_cast<const char*>(source);
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

}  // namespace

namespace kel {

AttributeItem blank_piece(int32_t count, int32_t flags) {
  AttributeItem item = result_item(host::attr::positional, host::type::string);
  item.word = flags | piece::blanks;
  item.value.integer = count;
  return item;
}

int32_t transcoded_room(int32_t n) {
  const host::GlobalControlBlock* gcb = v_global_gcb_anchor;
  const int32_t session = gcb && gcb->encoding ? gcb->encoding->current_id : 0;
  if (session == 0 || session == latin1_encoding) return n;
  const int64_t room = int64_t{n} * widest_character;
  return room > INT32_MAX / 2 ? INT32_MAX / 2 : static_cast<int32_t>(room);
}

}  // namespace kel

Status flushit(PutBlock* block, int32_t needed) {
  kel::ItemList items{kel::int_item(host::attr::positional, block->flush_argument)};
  Status status = wobmth(block->document, nullptr, kel::flush_buf_selector, items.count(), items.data());
  if (host::failed(status)) return status;
  ++block->flush_count;
  const int64_t size = int64_t{block->output_length} + needed;
  if (block->output_capacity >= size) return host::status::ok;
  if (size > INT32_MAX) return host::status::no_memory;
  return replace_buffer(block->document->pool, &block->output_buffer, &block->output_capacity,
                        block->output_length, static_cast<int32_t>(size));
}

bool put_transcodes(const PutBlock& block) { return transcoding_on(block); }

Status putit2(PutBlock* block) {
  if (!block) return host::status::bad_request;
  Status result = host::status::ok;
  // Whether the document transcodes is asked only once a piece would be transcoded: most
  // writes have none.
  int32_t transcoding = -1;
  const int32_t count = block->piece_count < kel::max_pieces ? block->piece_count : kel::max_pieces;
  for (int32_t i = 0; i < count; ++i) {
    const AttributeItem& p = block->pieces[i];
    int32_t flags = p.word;
    // A piece to transcode for a document that does not transcode is a plain one: the control
    // words of a table's cells are mostly such pieces.
    if ((flags & kel::piece::transcode) && !(flags & kel::piece::blanks)) {
      if (transcoding < 0) transcoding = transcoding_on(*block) ? 1 : 0;
      if (transcoding == 0) flags &= ~kel::piece::transcode;
    }
    // A plain text that fits the output buffer, as most pieces are, is copied at once: what
    // the steps below come to for it.
    if (flags == 0 && !block->alternate && p.length > 0 &&
        int64_t{block->output_length} + p.length <= int64_t{block->output_capacity} - 1) {
      copy_bytes(block->output_buffer + block->output_length, p.pointer,
                 static_cast<size_t>(p.length));
      block->output_length += p.length;
      block->line_has_content = 1;
      continue;
    }
    // So is a text with quotes or a line end, when neither the alternate buffer nor a
    // transcoding, a blank run or a clearing is asked for and it fits.
    constexpr int32_t plain_marks =
        kel::piece::line_end | kel::piece::quoted | kel::piece::close_quote;
    if ((flags & ~plain_marks) == 0 && !block->alternate) {
      const int32_t marks = (flags & kel::piece::close_quote) ? 1 : (flags & kel::piece::quoted) ? 2 : 0;
      const int32_t end = (flags & kel::piece::line_end) ? block->line_end_length : 0;
      const int32_t length = p.length > 0 ? p.length : 0;
      if (int64_t{block->output_length} + length + marks + end <=
          int64_t{block->output_capacity} - 1) {
        char* at = block->output_buffer + block->output_length;
        if (marks == 2) *at++ = '"';
        copy_bytes(at, p.pointer, static_cast<size_t>(length));
        at += length;
        if (marks > 0) *at++ = '"';
        copy_bytes(at, block->line_end, static_cast<size_t>(end));
        at += end;
        const auto written_to = static_cast<int32_t>(at - block->output_buffer);
        if (written_to > block->output_length) block->line_has_content = 1;
        block->output_length = written_to;
        if (end > 0) block->last_line_end = written_to;
        continue;
      }
    }
    // 1. Line end, quotes and text.
    const int32_t line_end = (flags & kel::piece::line_end) ? block->line_end_length : 0;
    const int32_t quotes = (flags & kel::piece::close_quote) ? 1 : (flags & kel::piece::quoted) ? 2 : 0;
    const bool blanks = flags & kel::piece::blanks;
    int32_t text_length = blanks ? static_cast<int32_t>(p.value.integer) : p.length;
    if (text_length < 0) text_length = 0;
    const auto* text = static_cast<const char*>(p.pointer);
    bool transcode = !blanks && (flags & kel::piece::transcode) && text_length > 0;
    if (transcode) {
      if (transcoding < 0) transcoding = transcoding_on(*block) ? 1 : 0;
      transcode = transcoding != 0;
    }
    const int64_t needed =
        int64_t{transcode ? kel::transcoded_room(text_length) : text_length} + line_end + quotes;
    if (needed > INT32_MAX / 2) return host::status::no_memory;

    // 2. Room: the output buffer is flushed (and grown); the alternate buffer, which is never
    // flushed, grows so that nothing is written past it.
    char* buffer;
    int32_t* length;
    int32_t capacity;
    if (!block->alternate) {
      if (block->output_length + needed > block->output_capacity - 1) {
        Status status = flushit(block, static_cast<int32_t>(needed));
        if (host::failed(status)) return status;
      }
      buffer = block->output_buffer;
      length = &block->output_length;
      capacity = block->output_capacity;
    } else {
      if (block->alternate_length + needed > block->alternate_capacity) {
        Status status = replace_buffer(block->document ? block->document->pool : nullptr,
                                       &block->alternate_buffer, &block->alternate_capacity,
                                       block->alternate_length,
                                       block->alternate_length + static_cast<int32_t>(needed));
        if (host::failed(status)) return status;
      }
      buffer = block->alternate_buffer;
      length = &block->alternate_length;
      capacity = block->alternate_capacity;
    }

    // 3-7.
    if (flags & kel::piece::clear_content) block->line_has_content = 0;
    char* at = buffer + *length;
    if (quotes == 2) *at++ = '"';
    if (text_length > 0) {
      if (blanks) {
        std::memset(at, ' ', static_cast<size_t>(text_length));
        at += text_length;
      } else if (transcode) {
        int32_t written = capacity - static_cast<int32_t>(at - buffer);
        result = wztxcm2s(text, text_length, at, &written);
        if (!host::failed(result)) at += written;
      } else {
        std::memcpy(at, text, static_cast<size_t>(text_length));
        at += text_length;
      }
    }
    if (quotes > 0) *at++ = '"';
    if (line_end > 0) {
      std::memcpy(at, block->line_end, static_cast<size_t>(line_end));
      at += line_end;
    }
    // 8.
    const auto written_to = static_cast<int32_t>(at - buffer);
    if (written_to > *length) block->line_has_content = 1;
    *length = written_to;
    if (line_end > 0 && !block->alternate) block->last_line_end = written_to;
  }
  return result;
}

Status putit(void* owner, void* list_or_owner, ...) {
  auto* block = static_cast<PutBlock*>(owner);
  if (!block) return host::status::bad_request;
  const bool owner_form = list_or_owner == owner;
  const auto* list = owner_form ? nullptr : static_cast<const AttributeItem*>(list_or_owner);
  va_list records;
  va_start(records, list_or_owner);
  Status status = host::status::ok;
  for (;;) {
    const char* text = va_arg(records, const char*);
    int32_t length = va_arg(records, int32_t);
    const int32_t flags = va_arg(records, int32_t);
    if (!text && flags == -1) break;
    const int32_t last = va_arg(records, int32_t);
    bool write;
    if (owner_form) {
      write = last != 0;
    } else {
      // An index below 0 stands for an empty item; -1 writes all the same.
      AttributeItem empty{};
      const AttributeItem& item = last >= 0 && list ? list[last] : empty;
      write = item.length != 0 || last == -1;
      if (length == 0 && last >= 0) {
        text = static_cast<const char*>(item.pointer);
        length = item.length;
      }
    }
    if (!write) continue;
    if (length < 0) length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    block->reserved = 0;
    block->pieces[0] = (flags & kel::piece::blanks) ? kel::blank_piece(length, flags)
                                                     : kel::text_piece(text, length, flags);
    block->piece_count = 1;
    status = putit2(block);
    block->piece_count = 0;
    if (host::failed(status)) break;
  }
  va_end(records);
  return status;
}
