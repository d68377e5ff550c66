// zbugi: the test of the printer destination's debug switch list, host character option 4142.
// Entries are separated by blanks: a word, optionally ending in "*" (a prefix), optionally
// followed by "=" and a decimal value; the last entry that matches a word gives its value.
#include "printer/psobug.h"

#include <cstring>

#include "common/ggzutil.h"
#include "host/gcb.h"
#include "host/services.h"

namespace {

constexpr int32_t debug_option = 4142;
constexpr int32_t list_room = 1024;
// The host print option set that a set switch selects.
constexpr int32_t option_item = 28;

bool has_class(char c, uint8_t bits) {
  return v_global_gcb_anchor->char_class[static_cast<uint8_t>(c)] & bits;
}
uint8_t upper(char c) { return v_global_gcb_anchor->upper_case[static_cast<uint8_t>(c)]; }

}  // namespace

int32_t zbugi(const char* word) {
  // 1, 2.
  char list[list_room + 1];
  int32_t length = list_room;
  if (xyrcgef(debug_option, nullptr, 0, list, &length, 0, kel::task_context()) != 0 || length <= 0)
    return 0;
  list[length < list_room ? length : list_room] = '\0';
  // 3.
  if (*word == '-') {
    ++word;
    while (*word == ' ') ++word;
  }
  // 4.
  int32_t result = 0;
  const char* e = list;
  while (*e) {
    // 4.1.
    while (*e && has_class(*e, host::char_class::blank)) ++e;
    if (!*e) break;
    // 4.2.
    const char* w = word;
    while (*e && *w && upper(*w) == upper(*e)) {
      ++w;
      ++e;
    }
    // 4.3.
    bool ended = *w == '\0' || *w == ' ';
    if (*e == '*') {
      ++e;
      ended = true;
    }
    // 4.4.
    const bool matched =
        ended && *e != '_' && !(*e && has_class(*e, host::char_class::alphanumeric));
    if (matched) result = 1;
    // 4.5.
    while (*e && *e != ' ') {
      if (matched && *e == '=') {
        ++e;
        int32_t value = 0, used = 0;
        const auto rest = static_cast<int32_t>(std::strlen(e));
        if (wzrlchr(e, rest, &value, &used) == 0) result = value;
        e += used;
        continue;
      }
      ++e;
    }
  }
  // 5.
  if (result != 0) {
    xpselec(0, -1);
    xpopset(0, option_item, 1);
    xpselec(0, 0);
  }
  return result;
}
