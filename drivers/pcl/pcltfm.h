// Tagged font metrics for the PCL driver's printer-resident fonts: a metrics catalog member
// of type "PCL     " ("II" little-endian or "MM" big-endian tag entries) read into the
// metrics part of a PCL font record, scaled to the font's size at the device resolution.
// A member whose entries, offsets, counts or character maps reach outside it is refused as
// a missing one would be.
#pragma once
#include <cstdint>

#include "drivers/common/yugpomc.h"
#include "host/status.h"

namespace pcl {

// Character metrics: advance width, tag 434, left extent, right extent, top, bottom.
constexpr int32_t metric_values = 6;
// A map entry with this bit names no character of the symbol set.
constexpr int32_t no_character = 0x8000;
// The character measured in place of one the symbol set lacks.
constexpr int32_t substitute_code = 105;

struct FontMetrics {
  char metrics_tag[8];       // "PCLMETRC"
  char metrics_tag_2[8];     // "PCLMETRX"
  int32_t size;              // tenths of a point, the size scaled to
  int32_t ascent;            // dots
  int32_t descent;
  int32_t line_height;
  int32_t width_419;         // scaled tag values
  int32_t width_420;         // the default width of a character
  int32_t value_422;
  double scale_406;          // inches a point
  double units_408;          // design units an em
  uint8_t structure_410;
  uint8_t weight_411;
  uint8_t width_414;
  int16_t pitch_412;         // fixed advance in design units; 0 or less proportional
  int16_t posture_413;
  int32_t word_4;            // two words nothing reads, defaulted to 4 and 2
  int32_t word_2;
  char typeface[64];         // tag 442, NUL-terminated
  char symbol_set[32];       // tag 404's chosen entry's name
  int32_t map_length;
  int32_t* map;              // map_length entries: the metrics index of each code
  int32_t character_count;
  int16_t* raw;              // metric_values a character
  int16_t* scaled;
  host::TaskContext* context;  // whose pool holds the tables
};

// Fills the metrics from a member's bytes at the dpi for the character-set Code (the text
// of the printer's registry); size in tenths of a point. 0, 0x80000803 (the tables made so
// far are freed), or no_entry for a member that does not hold together.
host::Status readtfm(FontMetrics* metrics, const uint8_t* bytes, int32_t length, int32_t dpi, const char* code,
                     int32_t code_length);
// Reads the open member whole and fills the metrics from it.
host::Status readtfm(FontMetrics* metrics, MetricsCatalogBlock* member, int32_t dpi, const char* code,
                     int32_t code_length);
// Frees the tables.
void free_metrics(FontMetrics* metrics);

// R of the metrics: half away from zero.
int32_t round_half_away(double v);

}  // namespace pcl
