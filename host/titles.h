// The host's title store: the TITLE, FOOTNOTE and NOTE lines of a task, each a text block
// and a run of 12-byte title records, and the by-group title state. A task context reaches
// both through its graphics block; the first enclosing task whose block holds one is used.
#pragma once
#include <cstdint>

namespace host {

// One line of a list, chained in ascending line number.
struct TitleLine {
  TitleLine* next;
  int32_t number;
  int32_t text_length;    // bytes of the text block
  int32_t record_length;  // bytes of the records (a multiple of 12)
  const char* text;
  const uint8_t* records;
};

struct TitleStore {
  TitleLine* title;
  TitleLine* footnote;
  TitleLine* note;
};

// Present and non-empty (count above 0) while a by-group is being written: titles then
// name its values, which xbytitl substitutes.
struct ByGroupTitles {
  int32_t count;
};

struct TaskGraphicsBlock {
  TitleStore* titles;
  ByGroupTitles* by_group;
};

// A title record: byte 0 is the letter, the operands follow at fixed bytes. Operands that
// were addresses on the 32-bit host (the font name of "F", the link text of "V") are 32-bit
// offsets into the line's text block here, so a copy of the text block and the records
// keeps them valid.
namespace title_record {
constexpr int32_t size = 12;
constexpr uint8_t colour = 'C';      // bytes 1-8 colour name
constexpr uint8_t background = 'O';  // bytes 1-8 colour name
constexpr uint8_t font = 'F';        // bytes 6-7 length (u16), bytes 8-11 offset of the name
constexpr uint8_t link = 'V';        // bytes 6-7 length (u16), bytes 8-11 offset of the text
constexpr uint8_t height = 'H';      // bytes 4-11 height (double)
constexpr uint8_t unit = 'I';        // byte 3 height unit letter
constexpr uint8_t justify = 'J';     // byte 1 "L", "C" or "R"
constexpr uint8_t bold = 'E';
constexpr uint8_t italic = 'P';
constexpr uint8_t u_value = 'U';     // bytes 4-5 value (16 bits)
constexpr uint8_t text = 'T';        // bytes 4-7 offset, bytes 8-11 length
constexpr uint8_t text_x = 'X';
constexpr uint8_t skip_d = 'D';      // the two following records belong to it
constexpr uint8_t skip_m = 'M';
}  // namespace title_record

}  // namespace host
