// Colour names: between the host's 8-character colour names and RGB values. The names are
// those of the host display's colours, the host's table of 302 named colours (resource text
// 452) and the literal form "CX" with six hexadecimal digits. The tables live in the host's
// colour block, built once and shared by every caller.
#include <cstring>

#include "host/services.h"
#include "printing/xug.h"

namespace xug {

namespace {

// Translates between RGB values and 8-character names over tables that the first lookup builds in
// the host's shared colour block. Building reads names and values from the resource text, then
// asks the display for its own colours and gives the table entries they cover literal CX names.
// Both directions try the display colours before the table, so the display's value for a name
// wins. Every lookup therefore starts with build_tables, and the search loops pass over tables
// that could not be built.
constexpr int32_t display_colour_count = 15;
// The index is the display colour number, hence the null at 0. Names are padded with blanks to 8
// characters, because they are copied at full width without a NUL.
constexpr const char* display_colour_names[display_colour_count + 1] = {
    nullptr,    "BLUE    ", "RED     ", "PINK    ", "GREEN   ", "CYAN    ",
    "YELLOW  ", "WHITE   ", "ORANGE  ", "BLACK   ", "MAGENTA ", "GRAY    ",
    "BROWN   ", "SYSBACK ", "SYSSECB ", "SYSFORE "};
// Display colours 1 to 12 rename a table entry after its own value.
constexpr int display_table_entry[13] = {-1, 4, 2, 9, 3, 10, 8, 1, 7, 0, 11, 299, 12};
constexpr int second_gray_entry = 15;  // display colour 11 renames this entry as well
constexpr int p_entry = 5;             // what a name "P " stands for

constexpr char hex_digits[] = "0123456789ABCDEF";
constexpr size_t line_name = 0, line_red = 13, line_green = 19, line_blue = 25;
constexpr int32_t line_number_width = 5;
// The last field sets this length: blue starts at 25 and is 5 wide, so a line needs 30 characters.
constexpr int32_t line_length = 30;

host::ColourBlock& colour_block() { return *v_global_gcb_anchor->colours; }

// The bits that count when colours are compared. Without a display record all 16 bits count, so
// only exact matches pass.
uint16_t colour_mask() {
  const host::DisplayAnchor* display = v_global_gcb_anchor->display;
  return display && display->record ? display->record->colour_mask : 0xFFFF;
}

bool same_colour(const host::RgbRecord& a, const host::RgbRecord& b, uint16_t mask) {
  return (a.red & mask) == (b.red & mask) && (a.green & mask) == (b.green & mask) &&
         (a.blue & mask) == (b.blue & mask);
}

// Writes only the high byte of a 16-bit component: 0x80FF gives "80". The low byte is lost in a CX
// name.
void hexit(char* out, uint16_t value) {
  out[0] = hex_digits[value >> 12];
  out[1] = hex_digits[(value >> 8) & 0xF];
}

int digit_value(char c) {
  // NUL is kept from strchr, which would otherwise find the terminator and answer 16 as a digit.
  // Lower-case letters are not digits here.
  const char* p = c ? std::strchr(hex_digits, c) : nullptr;
  return p ? static_cast<int>(p - hex_digits) : -1;
}

// The reverse of hexit, with a zero low byte: "80" gives 0x8000. Answers 1 and leaves *value alone
// when either character is not a digit.
host::Status unhex(const char* in, uint16_t* value) {
  const int high = digit_value(in[0]), low = digit_value(in[1]);
  if (high < 0 || low < 0) return 1;
  *value = static_cast<uint16_t>((high * 16 + low) << 8);
  return 0;
}

void cx_name(const host::RgbRecord& rgb, char* name) {
  name[0] = 'C';
  name[1] = 'X';
  hexit(name + 2, rgb.red);
  hexit(name + 4, rgb.green);
  hexit(name + 6, rgb.blue);
}

bool read_component(const char* line, size_t at, uint16_t* value) {
  int32_t number = 0, used = 0;
  if (host::failed(wzrlchr(line + at, line_number_width, &number, &used)) || number < 0 ||
      number > 0xFFFF)
    return false;
  *value = static_cast<uint16_t>(number);
  return true;
}

// Fills the two tables from the resource text; false when a line cannot be read.
bool read_colour_lines(host::ColourName* names, host::RgbRecord* values) {
  for (int32_t n = 1; n <= host::colour_table_names; ++n) {
    const char* line = nullptr;
    int32_t length = 0;
    // The length is tested before any field is read, since the columns are fixed offsets into the
    // line.
    if (host::failed(wkread(host::colour_names_text, n, &line, &length)) || !line ||
        length < line_length)
      return false;
    host::RgbRecord& v = values[n - 1];
    if (!read_component(line, line_red, &v.red) || !read_component(line, line_green, &v.green) ||
        !read_component(line, line_blue, &v.blue))
      return false;
    std::memcpy(names[n - 1], line + line_name, sizeof(host::ColourName));
  }
  return true;
}

// The display's colours, and the table entries they rename.
host::Status read_display_colours(host::ColourBlock& block) {
  host::PoolObject* pool = block.pool;
  block.display = static_cast<host::DisplayColour*>(pool->allocate(
      pool, sizeof(host::DisplayColour) * host::display_colour_entries, host::pool_flags::zero_fill));
  if (!block.display) return host::status::no_memory;
  for (int32_t number = 1; number <= display_colour_count; ++number) {
    uint8_t bytes[3] = {};
    host::DisplayColour& d = block.display[number];
    d.valid = wuggdmc(number, bytes) == 0;
    // Multiplying by 257 repeats the byte in both halves, so the full range is reached: 0x80
    // becomes 0x8080 and 0xFF becomes 0xFFFF.
    if (d.valid) d.rgb = {static_cast<uint16_t>(bytes[0] * 257), static_cast<uint16_t>(bytes[1] * 257),
                          static_cast<uint16_t>(bytes[2] * 257)};
  }
  for (int32_t number = 1; number <= 12; ++number) {
    // When the display lacks the colour, the entry keeps its resource name and yugc2r can still
    // find it in the table.
    if (!block.display[number].valid) continue;
    const int e = display_table_entry[number];
    // Only the name changes; the entry's value stays as the resource text gave it.
    cx_name(block.values[e], block.names[e]);
    if (number == 11) cx_name(block.values[second_gray_entry], block.names[second_gray_entry]);
  }
  return 0;
}

// Builds the tables once. They count as built only when complete: a failure frees what it
// took, and the next call builds again.
host::Status build_tables() {
  host::ColourBlock& block = colour_block();
  // The values pointer doubles as the mark that the tables exist.
  if (block.values) return 0;
  host::PoolObject* pool = block.pool;
  auto* values = static_cast<host::RgbRecord*>(pool->allocate(
      pool, sizeof(host::RgbRecord) * host::colour_table_entries, host::pool_flags::zero_fill));
  auto* names = static_cast<host::ColourName*>(pool->allocate(
      pool, sizeof(host::ColourName) * host::colour_table_entries, host::pool_flags::zero_fill));
  if (!values || !names || !read_colour_lines(names, values)) {
    if (values) pool->release(pool, values, -1, 0);
    if (names) pool->release(pool, names, -1, 0);
    return host::status::no_memory;
  }
  // Published only after every line has been read, so no lookup sees a half-filled table.
  block.values = values;
  block.names = names;
  return read_display_colours(block);
}

// The number indexes the array directly and must be 1 to 15. Null covers both a missing array and
// a colour the display did not answer.
const host::DisplayColour* display_colour(int32_t number) {
  const host::DisplayColour* d = colour_block().display;
  return d && d[number].valid ? &d[number] : nullptr;
}

}  // namespace

// Hands out the shared tables themselves, not copies, so a caller's change would show in every
// later lookup.
host::Status yurgclr(int32_t, host::ColourName** names, host::RgbRecord** values) {
  const host::Status status = build_tables();
  const host::ColourBlock& block = colour_block();
  *names = block.names;
  *values = block.values;
  return status;
}

// Nothing is released, because yurgclr gave the caller no storage of its own.
host::Status yurfclr() { return 0; }

// The first match wins, display colours before table entries. Answers 0 for a match and 1 when the
// name had to be made up as a CX literal; name is filled in both cases, with 8 characters and no
// NUL.
host::Status yugr2c(const host::RgbRecord* rgb, char* name) {
  build_tables();
  const uint16_t mask = colour_mask();
  for (int32_t number = 1; number <= display_colour_count; ++number) {
    const host::DisplayColour* d = display_colour(number);
    if (d && same_colour(d->rgb, *rgb, mask)) {
      std::memcpy(name, display_colour_names[number], sizeof(host::ColourName));
      return 0;
    }
  }
  const host::ColourBlock& block = colour_block();
  for (int e = 0; block.values && e < host::colour_table_names; ++e) {
    if (same_colour(block.values[e], *rgb, mask)) {
      std::memcpy(name, block.names[e], sizeof(host::ColourName));
      return 0;
    }
  }
  cx_name(*rgb, name);
  return 1;
}

host::Status yugc2r(const char* name, host::RgbRecord* rgb) {
  build_tables();
  const host::ColourBlock& block = colour_block();
  if (name[0] == 'P' && name[1] == ' ' && block.values) {
    *rgb = block.values[p_entry];
    return 0;
  }
  // The index found counts from 0, display colours from 1: index 0 asks for colour 1. An invalid
  // display colour falls through to the forms below.
  const int32_t index = yncfils(v_global_gcb_anchor->colour_names, name, 8);
  if (index >= 0 && index < display_colour_count) {
    if (const host::DisplayColour* d = display_colour(index + 1)) {
      *rgb = d->rgb;
      return 0;
    }
  }
  // A name starting with CX is settled here and never reaches the table, so a renamed entry's name
  // gives back its digits, not the stored value with its low bytes.
  if (name[0] == 'C' && name[1] == 'X') {
    if (unhex(name + 2, &rgb->red) || unhex(name + 4, &rgb->green) || unhex(name + 6, &rgb->blue))
      return 1;
    return 0;
  }
  // Names are compared over their full width, so the caller must pad a short name with blanks.
  for (int e = 0; block.values && e < host::colour_table_names; ++e) {
    if (std::memcmp(block.names[e], name, sizeof(host::ColourName)) == 0) {
      *rgb = block.values[e];
      return 0;
    }
  }
  return 1;
}

}  // namespace xug
