// Blank-padded string routines, the decimal parser, the name-table search, the minimum and
// maximum helpers and the pool call-throughs. Case rules come from the host's upper-case
// table; under a double-byte character set the host compares names itself.
#include "common/wzstr.h"

#include <cstdarg>
#include <cstring>

#include "host/services.h"

namespace {

// Text is handled as pointer and length, and the routines keep to the lengths they are given.
// Field writers share one scheme: field_capacity turns the signed field length into room for
// characters, the bytes are moved, and finish_field adds the NUL or the blanks. Comparisons either
// pad the shorter side with blanks (wzstcom, on which the bisection in zlkupc2 rests) or demand
// equal lengths and ignore case (wzsteqn). The only shared state is the host's global anchor, read
// for the case table, the character set and the translate tables, so it must be set up before
// those routines run.
constexpr char blank = ' ';

// Lengths the caller may not make negative are taken as 0, so that a bad length can never
// turn into a huge unsigned byte count.
size_t byte_count(int32_t length) { return length > 0 ? static_cast<size_t>(length) : 0; }

// Characters a destination field can take: a negative length -n leaves room for the NUL.
int32_t field_capacity(int32_t field_length) {
  // For negative n, ~n equals -n - 1 and cannot overflow: -8 gives 7 characters plus the NUL, -1
  // gives 0.
  return field_length < 0 ? ~field_length : field_length;
}

// Ends a field holding used characters: the NUL, or blanks to the field's end.
void finish_field(char* field, int32_t field_length, int32_t used) {
  // Callers keep used within field_capacity, so the NUL lands inside the field at the latest on
  // its last byte.
  if (field_length < 0) {
    field[used] = '\0';
    return;
  }
  if (used < field_length) std::memset(field + used, blank, byte_count(field_length - used));
}

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
uint8_t upper(char c) { return v_global_gcb_anchor->upper_case[static_cast<uint8_t>(c)]; }

}  // namespace

// A negative field length becomes 0 here, so nothing is written and the NUL-terminated form is not
// available through this call.
void vzmp(const char* source, int32_t source_length, char* field, int32_t field_length) {
  wzstmov(source, source_length, field, field_length > 0 ? field_length : 0);
}

int32_t wzstmov(const char* source, int32_t source_length, char* field, int32_t field_length) {
  int32_t capacity = field_capacity(field_length);
  int32_t moved = 0;
  if (source != nullptr && source_length > 0)
    moved = source_length < capacity ? source_length : capacity;
  // memmove: the field may start inside the source.
  if (moved > 0) std::memmove(field, source, byte_count(moved));
  // Runs even when nothing was moved, so a null or empty source still leaves a blank or empty
  // field.
  finish_field(field, field_length, moved);
  return moved;
}

// The variable arguments are read as exactly const char* and int32_t; a size_t length or a bare 0
// for the pointer would be misread. An empty piece still gets its separator: "A", "" and "B" with
// ',' give "A,,B". Pieces that no longer fit are cut or dropped without notice.
int32_t wzstcat(char* field, int32_t field_length, int32_t separator, int32_t count, ...) {
  int32_t capacity = field_capacity(field_length);
  int32_t used = 0;
  va_list ap;
  va_start(ap, count);
  for (int32_t i = 0; i < count && used < capacity; ++i) {
    const char* text = va_arg(ap, const char*);
    int32_t length = va_arg(ap, int32_t);
    // The loop condition guarantees room for this one character, but it may use up the last place,
    // hence the test of take below.
    if (i > 0 && separator >= 0) field[used++] = static_cast<char>(separator);
    if (text == nullptr || length <= 0) continue;
    int32_t room = capacity - used;
    int32_t take = length < room ? length : room;
    if (take > 0) std::memmove(field + used, text, byte_count(take));
    used += take;
  }
  va_end(ap);
  finish_field(field, field_length, used);
  return used;
}

// Bytes compare unsigned, and the shorter text reads as if blanks followed it: "AB" equals "AB  ",
// "ABD" against "ABC" gives 3, and "AB" against "ABC" gives -3 because a blank sorts before 'C'.
int32_t wzstcom(const char* a, int32_t length_a, const char* b, int32_t length_b) {
  if (a == nullptr || length_a < 0) length_a = 0;
  if (b == nullptr || length_b < 0) length_b = 0;
  int32_t length = length_a > length_b ? length_a : length_b;
  for (int32_t i = 0; i < length; ++i) {
    auto ca = static_cast<uint8_t>(i < length_a ? a[i] : blank);
    auto cb = static_cast<uint8_t>(i < length_b ? b[i] : blank);
    if (ca != cb) return ca > cb ? i + 1 : -(i + 1);
  }
  return 0;
}

int32_t wzsteqn(const char* a, int32_t length_a, const char* b, int32_t length_b) {
  if (v_global_gcb_anchor->charset->double_byte != 0) return wzsxeqn(a, length_a, b, length_b);
  // No blank padding here, unlike wzstcom: "AB" and "AB " are unequal.
  if (length_a != length_b) return 0;
  return wzbcup(a, b, length_a) == 0 ? 1 : 0;
}

int32_t wzbcup(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t difference = upper(a[i]) - upper(b[i]);
    if (difference != 0) return difference;
  }
  return 0;
}

int32_t wzstrip(const char* string, int32_t length) {
  while (length > 0 && string[length - 1] == blank) --length;
  return length > 0 ? length : 0;
}

int32_t wzstsqz(char* text, int32_t length, char character) {
  if (text == nullptr) return 0;
  const bool terminated = length < 0;
  const int32_t n = terminated ? static_cast<int32_t>(std::strlen(text)) : length;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Compares with the last kept byte, not the previous source byte. As kept never passes i,
    // closing up in place overwrites only bytes already read. Squeezing blanks in "a  b" gives "a
    // b " and 4 for length 4, or "a b" and 3 for a negative length.
    if (text[i] == character && kept > 0 && text[kept - 1] == character) continue;
    text[kept++] = text[i];
  }
  if (terminated) {
    text[kept] = '\0';
    return kept;
  }
  std::memset(text + kept, blank, static_cast<size_t>(n - kept));
  return n;
}

int32_t whole_characters(const char* text, int32_t length, int32_t room) {
  constexpr int32_t following_byte = 3;  // wzsxoff: a byte inside a character of several
  if (length <= room) return length;
  // Past this point length exceeds room, so the byte at n that the loop asks about still belongs
  // to the text.
  int32_t n = room < 0 ? 0 : room;
  while (n > 0 && wzsxoff(const_cast<char*>(text), n) == following_byte) --n;
  return n;
}

int32_t wzstlen(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int32_t>(std::strlen(text));
}

int32_t wzstpos(const char* buffer, int32_t length, char byte) {
  if (buffer == nullptr) return -1;
  for (int32_t i = 0; i < length; ++i)
    if (buffer[i] == byte) return i;
  return -1;
}

int32_t wzstndx(const char* buffer, int32_t length, const char* pattern, int32_t pattern_length) {
  if (pattern == nullptr) return 0;
  if (pattern_length < 0) pattern_length = wzstlen(pattern);
  // Tested before the buffer's length, so an empty pattern is found at 0 even in an empty buffer.
  if (pattern_length == 0) return 0;
  if (length <= 0) return -1;
  for (int32_t i = 0; i + pattern_length <= length; ++i)
    if (std::memcmp(buffer + i, pattern, byte_count(pattern_length)) == 0) return i;
  return -1;
}

// The replacement comes before the byte it replaces; swapped arguments would still compile.
void wzstrnc(char* buffer, int32_t length, char new_byte, char old_byte) {
  if (buffer == nullptr) return;
  for (int32_t i = 0; i < length; ++i)
    if (buffer[i] == old_byte) buffer[i] = new_byte;
}

void wzsttbl(char* buffer, int32_t length, const uint8_t* table) {
  if (buffer == nullptr) return;
  for (int32_t i = 0; i < length; ++i)
    buffer[i] = static_cast<char>(table[static_cast<uint8_t>(buffer[i])]);
}

host::Status wztxxlt(int32_t index, const char* source, char* destination, int32_t length) {
  if (index < 0 || index > 4) return host::status::bad_translate_index;
  const uint8_t* table = v_global_gcb_anchor->translate->table[index];
  for (int32_t i = 0; i < length; ++i)
    destination[i] = static_cast<char>(table[static_cast<uint8_t>(source[i])]);
  return host::status::ok;
}

void wzstjls(char* string, int32_t length, char mode, int32_t* trimmed, int32_t* offset) {
  int32_t first = 0;
  while (first < length && string[first] == blank) ++first;
  // An all-blank or empty string has nothing to justify and stays as it is. Past this test wzstrip
  // must end beyond first, so text_length is at least 1.
  if (first >= length) {
    if (trimmed != nullptr) *trimmed = 0;
    if (offset != nullptr) *offset = 0;
    return;
  }
  int32_t end = wzstrip(string, length);
  int32_t text_length = end - first;
  int32_t start = first;
  switch (mode) {
    case 'L': case 'l': start = 0; break;
    case 'R': case 'r': start = length - text_length; break;
    // The odd blank goes to the right.
    case 'C': case 'c': start = (length - text_length) / 2; break;
    default: break;
  }
  // The text moves first and the margins are blanked afterwards, since they can cover its old
  // place. "ab   " with 'C' has start (5 - 2) / 2 = 1 and becomes " ab  ".
  if (start != first) {
    std::memmove(string + start, string + first, byte_count(text_length));
    std::memset(string, blank, byte_count(start));
    std::memset(string + start + text_length, blank, byte_count(length - start - text_length));
  }
  if (trimmed != nullptr) *trimmed = text_length;
  if (offset != nullptr) *offset = start;
}

int32_t wzstjus(char* string, int32_t length, char mode) {
  int32_t trimmed = 0;
  wzstjls(string, length, mode, &trimmed, nullptr);
  return trimmed;
}

// Blanks are skipped before the number and also between sign and digits, so "- 12" is -12; a blank
// after a digit ends it. consumed is the index of the first character not taken.
int32_t zatoi(const char* text, int32_t length, int32_t sign_allowed, int32_t* consumed,
              int32_t* value) {
  // States, which are also the result: 0 digits, 1 start, 2 after a sign, 3 overflow.
  constexpr int32_t int32_max = 2147483647;
  if (length < 0) length = wzstlen(text);
  int32_t state = 1;
  int32_t v = 0;
  bool negative = false;
  int32_t i = 0;
  for (; i < length; ++i) {
    char c = text[i];
    bool digit = c >= '0' && c <= '9';
    if (state == 1 || state == 2) {
      if (c == blank) continue;
      if (state == 1 && (c == '+' || c == '-')) {
        state = 2;
        // Leaves before i advances: consumed points at the refused sign, the value is 0 and the
        // result 2.
        if (sign_allowed == 0) break;
        negative = c == '-';
        continue;
      }
    }
    if (!digit) break;
    // After an overflow the remaining digits are still passed over, so consumed covers the whole
    // number.
    if (state == 3) continue;
    int32_t d = c - '0';
    // Tests before multiplying. With v = 214748364, d = 7 passes and gives 2147483647, while d = 8
    // lowers the limit to 214748363 and overflows. The sign plays no part, so -2147483648 is an
    // overflow too.
    if (v <= (int32_max - d) / 10) {
      v = 10 * v + d;
      state = 0;
    } else {
      v = 0;
      state = 3;
    }
  }
  *consumed = i;
  *value = negative ? -v : v;
  return state;
}

// The table must ascend in wzstcom's order. A negative entry_length means NUL-terminated entries,
// still entry_stride bytes apart. Among equal entries, whichever the bisection meets first is
// answered.
int32_t zlkupc2(const char* key, int32_t key_length, const char* table, int32_t count,
                int32_t entry_length, int32_t entry_stride) {
  int32_t low = 0;
  int32_t high = count - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    const char* entry = table + static_cast<ptrdiff_t>(middle) * entry_stride;
    int32_t length = entry_length < 0 ? wzstlen(entry) : entry_length;
    int32_t order = wzstcom(key, key_length, entry, length);
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  // The added 1 keeps insertion at 0 (-1) apart from a match at 0. For "D" in "A", "C", "E", low
  // ends at 2 and the answer is -3.
  return -(low + 1);
}

// The pool supplies the function and is also its first argument, so it must not be null; the
// result is handed on unchecked.
void* vmalloc_handler(host::PoolObject* pool, size_t size, uint32_t flags) {
  return pool->allocate(pool, size, flags);
}

void* vmalcp_handler(host::PoolObject* pool, size_t size, uint32_t flags) {
  return vmalloc_handler(pool, size, flags);
}

void vmfree_handler(host::PoolObject* pool, void* block, int64_t size, uint32_t flags) {
  pool->release(pool, block, size, flags);
}

// Nothing to set up per module; mcn_main calls it all the same.
void himodcn() {}

namespace kel {

int32_t min(int32_t a, int32_t b) { return a <= b ? a : b; }

// Comparisons with a NaN are false, which is what sends a NaN on either side to b.
double fmax(double a, double b) { return a >= b ? a : b; }
// Equal arguments give a, which shows only with zeros: fmin(0.0, -0.0) is 0.0.
double fmin(double a, double b) { return a <= b ? a : b; }

}  // namespace kel
