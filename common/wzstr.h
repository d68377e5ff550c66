// Blank-padded strings: text travels as (pointer, length) and fields are filled with blanks.
// Beside them stand a decimal parser, a bisection search over fixed-width names, minimum
// and maximum helpers and the pool call-throughs every module allocates through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/gcb.h"
#include "host/status.h"

// Destination fields: a negative length -n asks for a NUL-terminated result in n bytes (at
// most n-1 characters), a non-negative length for exactly that many bytes, blank-padded.

// Moves min(source length, field length) bytes into the field and blanks the rest.
void vzmp(const char* source, int32_t source_length, char* field, int32_t field_length);
// Moves min(source length, capacity) bytes, then a NUL or blanks; returns the bytes moved.
int32_t wzstmov(const char* source, int32_t source_length, char* field, int32_t field_length);
// Appends count (const char*, int32_t) pairs with separator (negative: none) between them;
// returns the characters written, separators included.
int32_t wzstcat(char* field, int32_t field_length, int32_t separator, int32_t count, ...);

// 0 when equal with blank padding, else the signed 1-based position of the first difference.
int32_t wzstcom(const char* a, int32_t length_a, const char* b, int32_t length_b);
// 1 when the lengths match and the bytes match ignoring case, else 0.
int32_t wzsteqn(const char* a, int32_t length_a, const char* b, int32_t length_b);
// 0 when n bytes match ignoring case, else upper(a) - upper(b) at the first difference.
int32_t wzbcup(const char* a, const char* b, int32_t n);

int32_t wzstrip(const char* string, int32_t length);
int32_t wzstlen(const char* text);
// The bytes of the length at text that fit in room: all of them when they fit, else room
// bytes cut back to the start of the character (in the session's encoding, UTF-8 or
// double-byte) that would not fit whole.
int32_t whole_characters(const char* text, int32_t length, int32_t room);
int32_t wzstpos(const char* buffer, int32_t length, char byte);
// A negative pattern length means a NUL-terminated pattern.
int32_t wzstndx(const char* buffer, int32_t length, const char* pattern, int32_t pattern_length);
void wzstrnc(char* buffer, int32_t length, char new_byte, char old_byte);
// Every run of the character becomes one: the text is closed up and filled with blanks to its
// old length, which is returned. A negative length: the text ends at a NUL, a NUL follows the
// last kept character, and the new length is returned.
int32_t wzstsqz(char* text, int32_t length, char character);
void wzsttbl(char* buffer, int32_t length, const uint8_t* table);
// Translates through the host's standard table 0-4; any other index is refused.
host::Status wztxxlt(int32_t index, const char* source, char* destination, int32_t length);

// Justifies in place: 'L', 'R' or 'C' (either case); any other mode moves nothing.
// trimmed and offset may be null.
void wzstjls(char* string, int32_t length, char mode, int32_t* trimmed, int32_t* offset);
int32_t wzstjus(char* string, int32_t length, char mode);

// Result: 0 a number, 1 no digit, 2 a sign without digits, 3 overflow (value 0).
int32_t zatoi(const char* text, int32_t length, int32_t sign_allowed, int32_t* consumed,
              int32_t* value);
// Index of the entry equal to the key, else -(insertion index + 1).
int32_t zlkupc2(const char* key, int32_t key_length, const char* table, int32_t count,
                int32_t entry_length, int32_t entry_stride);

void* vmalcp_handler(host::PoolObject* pool, size_t size, uint32_t flags);
void* vmalloc_handler(host::PoolObject* pool, size_t size, uint32_t flags);
// size is the block's size, or -1 when the caller does not know it.
void vmfree_handler(host::PoolObject* pool, void* block, int64_t size, uint32_t flags);

void himodcn();

// Kept out of the global namespace, where the C library has its own.
namespace kel {
int32_t min(int32_t a, int32_t b);
// A NaN on either side gives b.
double fmax(double a, double b);
double fmin(double a, double b);
}  // namespace kel
