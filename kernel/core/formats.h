// Numeric formats: the default numeric format w.d that zfmt applies, and formats by handle
// for xffmt and xfxpn: the host's own F (w.d again) and IS8601DT (a date-time as
// YYYY-MM-DDTHH:MM:SS), and formats of the user's own that give values and special missing
// values texts of their own. A handle is the address of the kernel's format record, found
// by name with xfrname; xfrshow answers the same record as the format's information.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/formats.h"

namespace kernel {

class ServiceTable;

class Formats {
 public:
  // One entry of a user format: a value, or a special missing value by its code, and the
  // text it shows.
  struct Label {
    bool missing = false;
    double value = 0;
    int32_t missing_code = 0;
    std::string text;
  };
  struct Format {
    std::string name;
    bool user = false;
    std::vector<Label> labels;
    bool datetime = false;  // the value is a host date-time
  };

  Formats();
  void install(ServiceTable& table);

  // A format by name, without regard to case; null when there is none.
  const Format* find(std::string_view name) const;
  // Defines (or replaces the labels of) a user format.
  const Format* define_user(std::string_view name, std::vector<Label> labels);
  bool is_format(const void* handle) const;

  // The field of request by format (null: the default numeric format).
  host::Status format(const host::FormatRequest* request, const Format* format) const;

 private:
  std::deque<Format> formats_;
};

// The 19 characters of a host date-time, YYYY-MM-DDTHH:MM:SS.
std::string iso_datetime(double datetime);

// The w.d field of a value, written into the width characters of field (no terminator):
// right-aligned, rounded half away from zero, never with a sign on a zero. A value too wide
// gives up decimals first, then the zero before the point, then takes the exponent form
// (1.5E7) with as many digits as fit; when nothing fits the field is asterisks. A special
// missing value shows its character in the last place. width is at least 1.
void fixed_field(double value, int32_t width, int32_t decimals, char* field);

}  // namespace kernel
