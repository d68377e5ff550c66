// Font specifications: printer option item 23 split into typeface, size, weight, style,
// character set and scope (items 24 to 29). The registry decides which words are weights,
// styles and character sets: the value names of three keys.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/wzstr.h"
#include "host/services.h"
#include "printing/xug.h"

namespace xug {

namespace {

// Indexed by the enum below, so the two must keep the same order.
constexpr const char* attribute_keys[] = {
    "CORE\\PRINTING\\FONTATTR\\WEIGHTS",
    "CORE\\PRINTING\\FONTATTR\\STYLES",
    "CORE\\PRINTING\\FONTATTR\\CHARACTER SETS",
};
enum { weights, styles, character_sets };

// Limits the words that are handled, not the tokens read: separators don't count.
constexpr int32_t most_words = 7;
constexpr int32_t specification_room = 1024;
constexpr int32_t end_of_words = 24593;

// A zero length is how ParseSysprintFont recognises a place that is still free.
template <int N>
void clear(host::CountedText<N>& t) {
  t.length = 0;
  std::memset(t.text, 0, N);
}

// Cuts a long word to the N bytes available. No terminator is written, so a word of exactly N
// bytes has none and readers must go by the length.
template <int N>
void put(host::CountedText<N>& t, const char* word, int32_t length) {
  length = std::min(length, N);
  t.length = static_cast<int16_t>(length);
  std::memcpy(t.text, word, static_cast<size_t>(length));
}

// Matches a prefix only: "ALLFONTS" begins with "ALL", while "AL" is too short.
bool begins(const char* word, int32_t length, const char* keyword) {
  const int32_t n = static_cast<int32_t>(std::strlen(keyword));
  return length >= n && std::memcmp(word, keyword, static_cast<size_t>(n)) == 0;
}

}  // namespace

// Removes the outer quotes in place and makes each doubled quote single. For 'O''Hara', length 9,
// the loop keeps O, one quote and Hara; the result is 9 - 2 - 1 = 6 characters. The last character
// is dropped without a test, so the caller must pass text that ends in its quote.
int32_t wzstrpq(char* text, int32_t length) {
  if (length < 2) return length;  // no closing quote to drop
  const char quote = text[0];
  text[length - 1] = '\0';
  int32_t out = 0, doubled = 0;
  for (int32_t i = 1; i < length - 1; ++i) {
    text[out++] = text[i];
    if (text[i] == quote && i + 1 < length - 1 && text[i + 1] == quote) {
      ++i;
      ++doubled;
    }
  }
  text[out] = '\0';
  return length - 2 - doubled;
}

// Gives the index of the first character outside the set, or -1 if there is none. With digits and
// the point as the set, "12a" gives 2 and "10.5" gives -1; empty text gives -1 too.
int32_t wzstver(const char* text, int32_t length, const char* set, int32_t set_length) {
  for (int32_t i = 0; i < length; ++i)
    if (!std::memchr(set, text[i], static_cast<size_t>(set_length))) return i;
  return -1;
}

// A word is an attribute when the key has a value of that name; the data read is ignored. A null
// key accepts any word.
host::Status VerifyAttribute(host::TaskContext* context, void* key, const char* word,
                             int32_t length) {
  if (!key) return 0;
  int32_t type = 0, room = 256;
  char buffer[256];
  return yaaqval(context, key, word, length, &type, buffer, &room, 32, 0);
}

host::Status ParseSysprintFont(host::TaskContext* context, host::PrinterOptionBlock* block) {
  // 1. Items 24 to 29 start empty.
  clear(block->font_typeface);
  block->font_size = 0;
  clear(block->font_style);
  clear(block->font_weight);
  clear(block->character_set);
  clear(block->font_scope);
  // 2. Nothing between the delimiters.
  if (block->font_specification.length <= 2) return 0;
  // 3. The three keys, except in the system task context.
  RegistryKey keys[3] = {RegistryKey(context), RegistryKey(context), RegistryKey(context)};
  // In the system context the keys stay null, so VerifyAttribute accepts whatever it is given and
  // place decides: after the typeface, the next two nonempty words become weight and style.
  if (!is_system_context(context)) {
    for (int k = 0; k < 3; ++k) {
      if (host::Status s = keys[k].open(nullptr, attribute_keys[k]); host::failed(s)) {
        for (RegistryKey& key : keys) key.close();
        yprrlog(0, s);
        return s;
      }
    }
  }
  // 4. The text between the delimiters.
  char text[specification_room];
  // The first and last characters are taken as delimiters whatever they are, hence the 2 less here
  // and the copy from offset 1.
  const int32_t length = std::min<int32_t>(block->font_specification.length - 2, specification_room);
  std::memcpy(text, block->font_specification.text + 1, static_cast<size_t>(length));
  const char* descriptor[3] = {text, text, text + length};

  // 5, 6. Word by word, each to the first place that takes it.
  bool done = false, named = false;
  for (int32_t words = 0; !done && words < most_words;) {
    const char* token = nullptr;
    int32_t token_length = 0;
    const int32_t code = wyrgttk(&token, &token_length, 1, descriptor);
    if (code == end_of_words) break;
    if (code != 0) continue;  // a separator, or any other code: skipped
    ++words;
    // A private copy, because both the unquoting and the uppercasing write into the word. The
    // extra byte holds the terminator.
    char word[specification_room + 1];
    int32_t n = std::min(token_length, specification_room);
    std::memcpy(word, token, static_cast<size_t>(n));
    word[n] = '\0';
    if (n > 0 && (word[0] == '\'' || word[0] == '"')) n = wzstrpq(word, n);

    // The order of the tests settles doubtful words. The first word is the typeface whatever it
    // says, and a number that is also the name of a weight goes to weight before it can be a size.
    if (block->font_typeface.length == 0) {
      put(block->font_typeface, word, n);
    } else if (block->font_weight.length == 0 &&
               VerifyAttribute(context, keys[weights].get(), word, n) == 0) {
      put(block->font_weight, word, n);
    } else if (block->font_style.length == 0 &&
               VerifyAttribute(context, keys[styles].get(), word, n) == 0) {
      put(block->font_style, word, n);
    } else if (block->font_size == 0 && wzstver(word, n, "0123456789.", 11) == -1) {
      int32_t value = 0, used = 0;
      // The size is kept in tenths, so 12 is stored as 120. A word that can't be read leaves it 0,
      // and a later number may still fill it.
      if (!host::failed(wzrlchr(word, n, &value, &used))) block->font_size = value * 10;
    } else if (block->character_set.length == 0 &&
               VerifyAttribute(context, keys[character_sets].get(), word, n) == 0) {
      put(block->character_set, word, n);
    } else if (block->font_scope.length == 0 && !named) {
      for (int32_t i = 0; i < n; ++i)
        word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
      if (begins(word, n, "DEFAULT") || begins(word, n, "ALL")) {
        put(block->font_scope, word, n);
        // A negative length marks a keyword scope, as against a name given after NAMED: "ALL" is
        // stored with length -3.
        block->font_scope.length = static_cast<int16_t>(-block->font_scope.length);
        done = true;
      } else if (begins(word, n, "NAMED")) {
        // The next word that no earlier place takes becomes the scope, with its case kept. A free
        // weight, style, size or character set still gets first refusal of it.
        named = true;
      }
    } else if (named) {
      put(block->font_scope, word, n);
      done = true;
    }
  }
  // 7. The keys close as they go.
  return 0;
}

}  // namespace xug
