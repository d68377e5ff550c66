// The PostScript driver's output idioms and its number, date and time writers.
#include "drivers/postscript/pslout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/services.h"

namespace psl {
namespace {

// Turns texts, integers, coordinates, dates and times into characters. Everything bound for the
// channel goes through the packing routines with the transcoder that literal_transcoder picks,
// while setdate and settime only fill the caller's buffer. The channel's status is the shared
// state: once it is set, end_line and make_room stop writing records and just rewind the fill, so
// callers can carry on without testing for errors.
constexpr const char* month_names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

// Two digits, with a leading zero below 10.
char* two_digits(char* p, int32_t value) {
  if (value <= 9) *p++ = '0';
  return p + wzcichr(value, p);
}

}  // namespace

// The command encoding is tested first, so nothing is converted when the session encoding has the
// same id.
host::Transcoder* literal_transcoder(const OutputControlBlock* out) {
  const host::EncodingInfo* encoding = v_global_gcb_anchor->encoding;
  if (out->output_encoding == encoding->command_id) return nullptr;
  return out->output_encoding == encoding->current_id ? out->transcoders[2] : out->transcoders[1];
}

host::Transcoder* text_transcoder(const OutputControlBlock* out) {
  return out->output_encoding == v_global_gcb_anchor->encoding->current_id ? out->transcoders[3] : nullptr;
}

void write(OutputControlBlock* out, std::string_view text) {
  yugppack(out, text.data(), static_cast<int32_t>(text.size()), literal_transcoder(out));
}

void write_integer(OutputControlBlock* out, int32_t value) {
  // Eleven characters hold the longest value, -2147483648, without a NUL.
  char digits[11];
  write(out, std::string_view(digits, static_cast<size_t>(wzcichr(value, digits))));
}

void end_line(OutputControlBlock* out) {
  if (out->status) {
    out->fill = out->buffer_start.length;
    return;
  }
  yugpwrt(out);
}

void make_room(OutputControlBlock* out, int32_t n) {
  if (out->status) {
    out->fill = out->buffer_start.length;
    return;
  }
  // The count is in characters and the room in bytes, so yugpbytes converts it first. An exact fit
  // stays in the current record.
  if (yugproom(out) < yugpbytes(out, n)) yugpwrt(out);
}

void image_matrix(OutputControlBlock* out, int32_t width, int32_t height) {
  write(out, "[");
  write_integer(out, width);
  write(out, " 0 0 ");
  // The negative height flips the rows: 16 x 8 gives "[16 0 0 -8 0 8]".
  write_integer(out, -height);
  write(out, " 0 ");
  write_integer(out, height);
  write(out, "]");
  end_line(out);
}

void yupxpsl(OutputControlBlock* out, double points_per_dot, int32_t mode, double value) {
  if (value == 0) {
    write(out, "0");
    write(out, " ");
    return;
  }
  // Moves the value half a unit of the fourth decimal away from zero. 100 dots at 0.12 become
  // 12.00005, which mode 2 writes as 12.
  const double s = value * points_per_dot + (value > 0 ? 0.00005 : -0.00005);
  if (mode == 0) {
    make_room(out, 12);
    yugppdb_then(out, s, 12, 4, ' ', literal_transcoder(out));
    return;
  }
  make_room(out, 8);
  const double whole = mode == 2 ? std::floor(s) : std::ceil(s);
  // Clamping comes before the cast, because converting a double outside the int32_t range is
  // undefined.
  write_integer(out, static_cast<int32_t>(std::clamp(whole, -2147483647.0, 2147483647.0)));
  write(out, " ");
}

void setdate(char* buffer) {
  int32_t month = 1, day = 1, year = 1970;
  wzdate(&month, &day, &year);
  // A month outside 1 to 12 falls back to January, which keeps the index inside the table.
  const char* name = month_names[month >= 1 && month <= 12 ? month - 1 : 0];
  const size_t length = std::strlen(name);
  std::memcpy(buffer, name, length);
  char* p = buffer + length;
  *p++ = ' ';
  p += wzcichr(day, p);
  *p++ = ',';
  *p++ = ' ';
  p += wzcichr(year, p);
  *p = '\0';
}

void settime(char* buffer) {
  int32_t hours = 0, minutes = 0;
  double seconds = 0;
  wztime(&hours, &minutes, &seconds);
  char* p = two_digits(buffer, hours);
  *p++ = ':';
  p = two_digits(p, minutes);
  *p++ = ':';
  if (seconds < 10) *p++ = '0';
  p += wzfmif(seconds, p, 3);
  *p++ = '.';
  // Four digits always: the fraction writer drops trailing zeros.
  const int32_t fraction = wzfmff(seconds, p, 4);
  // For 7.25 seconds the writer leaves "25" and this adds "00". With four digits already there, it
  // adds nothing.
  std::memset(p + fraction, '0', static_cast<size_t>(4 - fraction));
  p[4] = '\0';
}

}  // namespace psl
