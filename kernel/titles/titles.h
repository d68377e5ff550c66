// The title store: TITLE, FOOTNOTE and NOTE lines, each a text block with its run of title
// records (host/titles.h), hung on the session's graphics block where ggtitle finds it; the
// by-group values that titles name; and the title services xtitinf, xtittgt, xtitfgt,
// xbytitl and the date line of xptitfm.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/gcb.h"
#include "host/titles.h"

namespace kernel {

class ServiceTable;

class Titles {
 public:
  enum class List { title, footnote, note };
  using Record = std::array<uint8_t, host::title_record::size>;
  struct ByValue {
    std::string name;   // the by variable
    std::string value;  // its formatted value
  };

  Titles();
  Titles(const Titles&) = delete;
  Titles& operator=(const Titles&) = delete;
  // Hangs the store on a scope's graphics block (the kernel uses the session).
  void attach(host::TaskContext& scope);
  void install(ServiceTable& table);

  // Sets line n (above 0) of a list, replacing what it held. Without records the line is
  // one text record over the whole text; an empty text without records removes the line.
  void set_line(List list, int32_t number, std::string text, std::vector<Record> records = {});
  void clear(List list);
  // The highest line number of a list (0 when empty).
  int32_t highest(List list) const;
  // The line's text as the title services answer it: its text records in order.
  std::string line_text(List list, int32_t number) const;

  // The values of the current by-group, in by-variable order; empty when none is written.
  void set_by_group(std::vector<ByValue> values);
  // xbytitl: #BYVALn, #BYVARn and #BYLINE (any case) replaced by the by-group's values, the
  // result cut to room bytes; answers the new length.
  int32_t substitute(char* text, int32_t length, int32_t room) const;

 private:
  struct Line {
    std::string text;
    std::vector<uint8_t> records;
    host::TitleLine node{};
  };
  std::map<int32_t, Line>& lines(List list) { return lines_[static_cast<int>(list)]; }
  const std::map<int32_t, Line>& lines(List list) const { return lines_[static_cast<int>(list)]; }
  void relink(List list);

  std::array<std::map<int32_t, Line>, 3> lines_;
  std::vector<ByValue> by_values_;
  host::TitleStore store_{};
  host::ByGroupTitles by_group_{};
  host::TaskGraphicsBlock block_{};
};

// Title records for the kernel's own lines and for tests.
namespace title_records {
Titles::Record text(int32_t offset, int32_t length);
Titles::Record justify(char letter);
Titles::Record colour(std::string_view name);
Titles::Record background(std::string_view name);
Titles::Record font(int32_t offset, int32_t length);  // the name lies in the text block
Titles::Record link(int32_t offset, int32_t length);  // the link text lies in the text block
Titles::Record height(double value);
Titles::Record unit(char letter);
Titles::Record bold();
Titles::Record italic();
Titles::Record u_value(int16_t value);
Titles::Record letter(char letter);  // a record with no operands
}  // namespace title_records

}  // namespace kernel
