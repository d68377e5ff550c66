// Piece-list output: markup documents write text as a list of pieces (strings, blank runs,
// quotes and line ends, each with flags) that putit2 copies into the document's output
// buffer, having the document flush its complete lines (flush_buf) when the buffer would
// overflow. The put block lives in the markup document's instance data; other modules
// reach it through the document's attribute 1777 or call putit through its handle.
#pragma once
#include <cstdint>

#include "common/attrs.h"
#include "host/objects.h"

namespace kel {

constexpr int32_t max_pieces = 200;
constexpr int32_t flush_buf_selector = 850;

// Piece flags (the per-item word of a piece).
namespace piece {
constexpr int32_t line_end = 0x1;       // the line-end text follows the piece
constexpr int32_t transcode = 0x2;      // while the document's transcoding switch is on
constexpr int32_t close_quote = 0x4;    // one double quote follows the text
constexpr int32_t clear_content = 0x8;  // clear the line-has-content flag first
constexpr int32_t blanks = 0x10;        // a run of blanks: the count is the value word
constexpr int32_t quoted = 0x20;        // double quotes around the text (not with 0x4)
}  // namespace piece

struct PutBlock {
  host::RoutineRecord* putit_handle;  // putit, made with vir2g when the document is made
  void* owner;                        // putit's first argument: the put block's own address
  host::Object* document;
  int32_t reserved;                   // cleared before every single-piece write
  host::AttributeItem pieces[max_pieces];
  int32_t piece_count;
  uint8_t* character_map;
  char* clean_buffer;
  char* output_buffer;      // bytes not yet written to the stream
  char* alternate_buffer;   // used instead while the alternate flag is set
  const char* line_end;     // the output stream's record separator
  int32_t line_end_length;
  int32_t flush_argument;   // handed to flush_buf by flushit
  int32_t clean_capacity;
  int32_t clean_length;
  int32_t output_capacity;
  int32_t output_length;
  int32_t alternate_capacity;
  int32_t alternate_length;
  int32_t alternate;        // nonzero: pieces go to the alternate buffer
  int32_t last_line_end;    // output length just after the last line end, 0 for none
  int32_t line_has_content;
  int32_t collect;          // nonzero: put_string writes nothing, restarts keep the clean buffer
  int32_t clean_unit;
  int32_t style_mapping;    // creation attribute 1879
  int32_t flush_count;
};

// Piece builders (text pieces inline: a row makes some hundred of them).
inline host::AttributeItem text_piece(const char* text, int32_t length, int32_t flags) {
  host::AttributeItem item = string_item(host::attr::positional, text, length);
  item.word = flags;
  return item;
}
host::AttributeItem blank_piece(int32_t count, int32_t flags);

// The bytes a transcoded piece of n source bytes may need at most in the session encoding.
int32_t transcoded_room(int32_t n);

}  // namespace kel

// Whether the block's document transcodes the pieces marked for it: without, such a piece is
// written as a plain one.
bool put_transcodes(const kel::PutBlock& block);
// Writes pieces 0 to count-1 in order; answers 0, the first failure of flushit, or the last
// status of the transcoder. The count is the caller's to reset.
host::Status putit2(kel::PutBlock* block);
// Sends flush_buf to the document, then makes sure `needed` more bytes fit in the output
// buffer, replacing it by one of exactly the size needed.
host::Status flushit(kel::PutBlock* block, int32_t needed);
// putit(owner, owner or item list, records..., terminator): writes each record as a single
// piece. The owner is the put block's owner word, here the put block itself (see putit.cpp).
// With the owner repeated a record is (const char* text, int32_t length, int32_t flags,
// int32_t emit); with an item list (text, length, flags, int32_t item index). The records
// end with (nullptr, 0, -1). Answers 0, or the first failure of a write.
host::Status putit(void* owner, void* list_or_owner, ...);
