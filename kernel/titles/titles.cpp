// The title store and the title services. Lines live in the kernel as strings; each list is
// chained again as host records whenever a line changes, so ggtitle reads the chain as the
// host keeps it.
#include "kernel/titles/titles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "kernel/core/kernel.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"
#include "kernel/core/encodings.h"

namespace kernel {

namespace title_records {
namespace {
// The record starts as all zeros, so operand bytes that a builder leaves alone read as zero.
Titles::Record with_letter(char letter) {
  Titles::Record r{};
  r[0] = static_cast<uint8_t>(letter);
  return r;
}
Titles::Record with_name(char letter, std::string_view name) {
  Titles::Record r = with_letter(letter);
  // The name field is bytes 1 to 8, blank-padded without a terminator. "RED" leaves five blanks
  // after it, and a name longer than eight bytes loses its tail.
  std::memset(r.data() + 1, ' ', 8);
  std::memcpy(r.data() + 1, name.data(), std::min<size_t>(name.size(), 8));
  return r;
}
// Offset at 4-7 (text) or 8-11 (font, link), length at 8-11 (text) or 6-7 (font, link).
Titles::Record with_reference(char letter, int32_t offset, int32_t length) {
  Titles::Record r = with_letter(letter);
  if (letter == host::title_record::text || letter == host::title_record::text_x) {
    std::memcpy(r.data() + 4, &offset, 4);
    std::memcpy(r.data() + 8, &length, 4);
    return r;
  }
  // Font and link records have only two bytes for the length, so a caller must keep it within
  // 65535. Text records carry all four.
  const uint16_t n = static_cast<uint16_t>(length);
  std::memcpy(r.data() + 6, &n, 2);
  std::memcpy(r.data() + 8, &offset, 4);
  return r;
}
}  // namespace

Titles::Record text(int32_t offset, int32_t length) { return with_reference('T', offset, length); }
Titles::Record justify(char letter) {
  Titles::Record r = with_letter('J');
  r[1] = static_cast<uint8_t>(letter);
  return r;
}
Titles::Record colour(std::string_view name) { return with_name('C', name); }
Titles::Record background(std::string_view name) { return with_name('O', name); }
Titles::Record font(int32_t offset, int32_t length) { return with_reference('F', offset, length); }
Titles::Record link(int32_t offset, int32_t length) { return with_reference('V', offset, length); }
Titles::Record height(double value) {
  Titles::Record r = with_letter('H');
  // The eight bytes of the double go to bytes 4 to 11. Copying with memcpy avoids any demand on
  // the alignment of the byte array.
  std::memcpy(r.data() + 4, &value, 8);
  return r;
}
Titles::Record unit(char letter) {
  Titles::Record r = with_letter('I');
  r[3] = static_cast<uint8_t>(letter);
  return r;
}
Titles::Record bold() { return with_letter('E'); }
Titles::Record italic() { return with_letter('P'); }
Titles::Record u_value(int16_t value) {
  Titles::Record r = with_letter('U');
  std::memcpy(r.data() + 4, &value, 2);
  return r;
}
Titles::Record letter(char letter) { return with_letter(letter); }
}  // namespace title_records

// The graphics block points at members of this same object. A copied Titles would carry pointers
// into the original, which is why copying is deleted.
Titles::Titles() {
  block_.titles = &store_;
  block_.by_group = &by_group_;
}

// The scope keeps a plain pointer to a member, so this object has to outlive the scope's use of
// it.
void Titles::attach(host::TaskContext& scope) { scope.graphics = &block_; }

void Titles::set_line(List list, int32_t number, std::string text, std::vector<Record> records) {
  if (number <= 0) return;
  auto& map = lines(list);
  // Only a line with neither text nor records is removed. An empty text with records is kept,
  // since the records may still mean something to the reader of the chain.
  if (text.empty() && records.empty()) {
    map.erase(number);
    relink(list);
    return;
  }
  // The default record takes its length from the text, so it must be built before the text is
  // moved away below.
  if (records.empty()) records.push_back(title_records::text(0, static_cast<int32_t>(text.size())));
  Line& line = map[number];
  line.text = std::move(text);
  line.records.clear();
  // The records are laid end to end in one byte vector because the host line describes them by a
  // single address and a byte count.
  for (const Record& r : records) line.records.insert(line.records.end(), r.begin(), r.end());
  relink(list);
}

void Titles::clear(List list) {
  lines(list).clear();
  relink(list);
}

int32_t Titles::highest(List list) const {
  const auto& map = lines(list);
  return map.empty() ? 0 : map.rbegin()->first;
}

void Titles::relink(List list) {
  host::TitleLine* next = nullptr;
  auto& map = lines(list);
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    Line& line = it->second;
    line.node = host::TitleLine{next,
                                it->first,
                                static_cast<int32_t>(line.text.size()),
                                static_cast<int32_t>(line.records.size()),
                                line.text.data(),
                                line.records.data()};
    next = &line.node;
  }
  host::TitleLine** head = list == List::title      ? &store_.title
                           : list == List::footnote ? &store_.footnote
                                                    : &store_.note;
  *head = next;
}

std::string Titles::line_text(List list, int32_t number) const {
  const auto& map = lines(list);
  auto it = map.find(number);
  if (it == map.end()) return {};
  const Line& line = it->second;
  std::string out;
  // Steps one whole record at a time, and a remainder shorter than a record is not read.
  for (size_t i = 0; i + host::title_record::size <= line.records.size(); i += host::title_record::size) {
    const uint8_t* r = line.records.data() + i;
    if (r[0] != host::title_record::text && r[0] != host::title_record::text_x) continue;
    int32_t offset = 0, length = 0;
    std::memcpy(&offset, r + 4, 4);
    std::memcpy(&length, r + 8, 4);
    // A reference that starts outside the text adds nothing, while one that runs past its end is
    // cut. For a text of 5 bytes, offset 3 and length 10 give the last 2 bytes.
    if (offset < 0 || length <= 0 || static_cast<size_t>(offset) >= line.text.size()) continue;
    out.append(line.text, offset, std::min<size_t>(length, line.text.size() - offset));
  }
  return out;
}

void Titles::set_by_group(std::vector<ByValue> values) {
  by_values_ = std::move(values);
  // The host's count must follow the vector, so the values are replaced only through here.
  by_group_.count = static_cast<int32_t>(by_values_.size());
}

namespace {
// Only the text is folded to upper case, so the word must be passed in upper case. The cast to
// unsigned char keeps bytes above 0x7F within what toupper accepts.
bool starts_with_nocase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}
}  // namespace

// Builds the result in a separate string, since a value can be longer than the name it replaces
// and the input is still being read from the caller's buffer. The buffer must hold room bytes, and
// no terminator is written.
int32_t Titles::substitute(char* text, int32_t length, int32_t room) const {
  if (!text || length <= 0 || room <= 0) return std::max(0, std::min(length, room));
  std::string_view in(text, length);
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    std::string_view rest = in.substr(i);
    if (rest[0] == '#') {
      if (starts_with_nocase(rest, "#BYLINE")) {
        // With by variables A=1 and B=2 this yields "A=1 B=2". Without a by-group the word simply
        // disappears.
        for (size_t k = 0; k < by_values_.size(); ++k) {
          if (k) out += ' ';
          out += by_values_[k].name + "=" + by_values_[k].value;
        }
        i += 7;
        continue;
      }
      const bool value = starts_with_nocase(rest, "#BYVAL");
      if (value || starts_with_nocase(rest, "#BYVAR")) {
        // Both words are six characters long, so the digits start at index 6. The bound on n stops
        // a long run of digits from overflowing it. For "#BYVAL2", n becomes 2 and digits ends at
        // 7, the number of bytes to skip.
        size_t digits = 6;
        size_t n = 0;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])) && n < 100000)
          n = n * 10 + static_cast<size_t>(rest[digits++] - '0');
        // A missing number, zero or one beyond the by variables is no reference. The "#" is then
        // copied as it stands and the rest follows as ordinary text.
        if (digits > 6 && n >= 1 && n <= by_values_.size()) {
          out += value ? by_values_[n - 1].value : by_values_[n - 1].name;
          i += digits;
          continue;
        }
      }
    }
    out += in[i++];
  }
  const int32_t n =
      static_cast<int32_t>(character_cut(out, static_cast<size_t>(std::max(room, 0))));
  std::memcpy(text, out.data(), n);
  return n;
}

namespace {
Titles& titles() { return current().titles(); }

int32_t k_xtitinf(int32_t* title_count, int32_t* footnote_count) {
  // Either pointer may be null when the caller wants only the other number.
  if (title_count) *title_count = titles().highest(Titles::List::title);
  if (footnote_count) *footnote_count = titles().highest(Titles::List::footnote);
  return 0;
}

int32_t fetch(Titles::List list, int32_t number, char* buffer, int32_t room, int32_t* length) {
  if (!length) return host::status::bad_request;
  *length = 0;
  // A line that is not set gives an empty text, so the caller sees success with length 0.
  const std::string text = titles().line_text(list, number);
  const int32_t n =
      static_cast<int32_t>(character_cut(text, static_cast<size_t>(std::max(room, 0))));
  // A null buffer is refused only when there are bytes to copy, so it passes for an empty line or
  // with no room.
  if (n > 0 && !buffer) return host::status::bad_request;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  *length = n;
  return 0;
}

int32_t k_xtittgt(int32_t number, char* buffer, int32_t room, int32_t* length) {
  return fetch(Titles::List::title, number, buffer, room, length);
}
int32_t k_xtitfgt(int32_t number, char* buffer, int32_t room, int32_t* length) {
  return fetch(Titles::List::footnote, number, buffer, room, length);
}
int32_t k_xbytitl(char* text, int32_t length, int32_t room) { return titles().substitute(text, length, room); }

// The date line: "HH:MM Weekday, Month D, YYYY", right-justified in the width. Under GENERIC
// the moment is fixed (the start of 1970, UTC) so that output compares byte for byte.
int32_t k_xptitfm(void*, char* buffer, int32_t* length, int32_t, int32_t width, va_list) {
  if (!buffer || !length || width <= 0) return host::status::bad_request;
  const Options::Option* generic = current().options().find("GENERIC");
  std::time_t now = generic && generic->flag ? 0 : std::time(nullptr);
  std::tm when{};
  if (generic && generic->flag) {
    // UTC rather than local time, or the fixed moment would still print differently from one time
    // zone to another.
    gmtime_r(&now, &when);
  } else {
    localtime_r(&now, &when);
  }
  char date[96];
  size_t n = std::strftime(date, sizeof date, "%H:%M %A, %B %d, %Y", &when);
  std::string text(date, n);
  // The day of the month without its leading zero.
  if (size_t comma = text.find(", "); comma != std::string::npos) {
    // The first ", " ends the weekday, so the next blank after it ends the month name and the day
    // follows. "January 01, 1970" becomes "January 1, 1970".
    size_t day = text.find(' ', comma + 2);
    if (day != std::string::npos && text[day + 1] == '0') text.erase(day + 1, 1);
  }
  const size_t w = static_cast<size_t>(width);
  // A text wider than the line loses its end. Otherwise blanks fill the left: the 31 characters of
  // "00:00 Thursday, January 1, 1970" in a width of 40 start after 9 blanks.
  if (text.size() > w) text.resize(w);
  std::memset(buffer, ' ', w);
  std::memcpy(buffer + (w - text.size()), text.data(), text.size());
  *length = width;
  return 0;
}
}  // namespace

void Titles::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xtitinf, &k_xtitinf);
  KERNEL_INSTALL(table, xtittgt, &k_xtittgt);
  KERNEL_INSTALL(table, xtitfgt, &k_xtitfgt);
  KERNEL_INSTALL(table, xbytitl, &k_xbytitl);
  KERNEL_INSTALL(table, xptitfm, &k_xptitfm);
}

}  // namespace kernel
