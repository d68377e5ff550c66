// Gen strings: growable byte strings with a 16-byte inline buffer, into which the text that
// paged and measuring destinations lay out is copied, with the user's inline escapes
// expanded into internal forms introduced by byte 3 (style switches, message banners,
// function results, raw text, line breaks, protected blanks). Line breaking and drawing
// read the forms back.
#pragma once
#include <cstdint>

#include "common/handles.h"
#include "host/objects.h"

namespace kel {

struct PrintContext;

struct GenString {
  int32_t length;    // bytes in use
  int32_t capacity;  // bytes available: 16 while the inline buffer is used
  char* data;        // the inline buffer or a pool block; null in a cleared string
  char inline_buffer[16];
};

// The internal forms.
namespace gen {
constexpr char escape = 3;
constexpr char line_break = 'n';
constexpr char protected_blank = '_';
constexpr char margin_mark = 'm';
constexpr char raw = 'R';
// \x03 S : then the 4-byte handle (host byte order) of the resolved style items.
constexpr char style_switch_prefix[] = {escape, 'S', ':'};
constexpr int32_t style_switch_size = 7;

// Append flags.
constexpr int32_t protect_blanks = 1;
constexpr int32_t percent_escapes = 2;  // '%' also starts an escape
constexpr int32_t insert_at_front = 4;
constexpr int32_t raw_append = 8;       // copy the bytes untouched

// Split characters: -1 takes the text's first character, -129 is none.
constexpr int32_t split_from_text = -1;
constexpr int32_t no_split = -129;

// Escape characters of the print context besides a byte value.
constexpr int32_t escape_none_doubled = -1;  // none, and a byte 3 of the text is doubled
constexpr int32_t escape_none = -2;
}  // namespace gen

// The handle a style switch beginning at `form` carries, and the resolved items it names.
uint32_t style_switch_handle(const char* form);
host::AttributeItem* style_switch_items(const HandleTable* table, const char* form);

}  // namespace kel

// text, length: a negative length means a NUL-terminated text. The split character is a byte
// (-128..255) that becomes a line break, or one of kel::gen's split values. Escapes are
// expanded only with a print context (its escape character, document, string manager and
// handle table), and a line end of the text (LF, CR LF, CR) becomes a line break and a tab a
// blank; without one every append is raw. Answer 0, or -1 when memory runs out,
// the string unchanged.
int32_t set_gen_string(kel::PrintContext* context, host::PoolObject* pool, kel::GenString* string,
                       const char* text, int32_t length, int32_t split, int32_t flags);
int32_t append_gen_string(kel::PrintContext* context, host::PoolObject* pool,
                          kel::GenString* string, const char* text, int32_t length, int32_t split,
                          int32_t flags);
// Turns byte 3 of each style switch left in the string into '%', frees a pool block (never
// the inline buffer) and clears the whole record.
void free_gen_string(host::PoolObject* pool, kel::GenString* string);

// The expanders. Each takes the text at the escape character and the length left from
// there, writes its expansion into `out` (emptied first) and answers how many characters it
// consumed after the escape character, 0 when the text is no escape of its kind.
//
// get_style: escape, "S=", a style text ({...} after an optional name). An empty pair of
// braces, or a name without braces, switches back to the current environment's style.
// handles receives the resolved items' handle: null takes the print context's table.
int32_t get_style(const char* text, int32_t length, kel::GenString* out, host::Object* document,
                  host::Object* string_manager, host::PoolObject* pool, kel::PrintContext* context,
                  kel::HandleTable* handles = nullptr);
// get_zcode: escape, optional '-', optional digit, 'z': the banner and content styles of a
// message line. at_start: the escape opens the text, so no banner text is written.
int32_t get_zcode(const char* text, int32_t length, kel::GenString* out, host::Object* document,
                  host::PoolObject* pool, bool at_start, kel::HandleTable* handles);
// get_func: escape, '{', a function name, its argument, '}': the document's format_function.
int32_t get_func(const char* text, int32_t length, kel::GenString* out, host::Object* document,
                 host::PoolObject* pool, kel::PrintContext* context);
// get_raw: escape, 'R', optionally '/' and a destination name, then a quoted text: kept as
// \x03, its decimal length, 'R' and the text, unless it names another destination.
int32_t get_raw(const char* text, int32_t length, kel::GenString* out, host::PoolObject* pool,
                const char* destination, int32_t destination_length);
// A style element ("template"."style") read from inline style text by the host tokenizer;
// null, after message 580/526, when the text is refused.
host::Object* parse_style(const char* text, int32_t length, host::Object* document,
                          host::Object* string_manager);
