// The PCL driver's printer-resident fonts: the PCL font record (the common font record with
// the tagged metrics), font selection commands (yugfont), text at cursor positions
// (yugtext), and text measuring (yugdtxs, yugdqch).
#pragma once
#include <cstdint>

#include "drivers/common/yugpfont.h"
#include "drivers/pcl/pclctl.h"
#include "drivers/pcl/pcltfm.h"

namespace pcl {

struct PclFontRecord : ::FontRecord {
  FontMetrics metrics;
};

// The font record of an id (0: the default font), or null.
PclFontRecord* font_of(void* handle, int32_t font_id);

// The font selection command: ESC(<symbol set>ESC(s<spacing>p[<pitch>h]<height>v<style>s
// <weight>b<typeface>T.
host::Status yugfont(void* handle, int32_t font_id);
// Selects the printer-resident font (its symbol set and characteristics), whatever the
// printer has selected since.
void select_printer_font(PrinterBlock* block, const PclFontRecord& font);
// The most bytes a text's working area takes on the stack, where it is drawn or measured: four
// bytes a byte of the text and 16 more; a longer text's area comes from the pool (or a string).
inline constexpr int32_t short_area = 256;
// Text at (x, y) in the current font; control bytes go as transparent data. A length of 0
// or less writes |length| bytes as raw device text. A text that cannot be drawn (no memory
// for its copy, or it cannot be laid out) stops the document (stop_drawing).
host::Status yugtext(void* handle, int32_t x, int32_t y, const char* text, int32_t length);
host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length, host::TextExtents* extents);
host::Status yugdqch(void* handle, int32_t font_id, const char* character, host::CharacterMetrics* metrics);
// The text's parallelogram (four corners) in the font (the default for none) and its
// rotation.
host::Status yugqtbp(void* handle, intptr_t font_id, intptr_t text, intptr_t length, intptr_t corners);

// A font for the request: the default font for a request of nothing, an installed record
// that matches it exactly (one use more), else a new record with the tagged metrics of the
// printer's typeface; on a failure the default font and the failure's status. Rotations that
// are not whole quarter turns answer 2 and no font.
host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request);
// One use of the font less; at none it is unlinked and freed (never the default font).
host::Status yugdfrf(void* handle, int32_t font_id);
// Reads a record's metrics for the request: its font key, the character set's "Code", the
// typeface's "PCL" member at the device's dpi; fills the common fields the shared entries
// read.
host::Status load_metrics(host::Easel* easel, const PclDevice* device, PclFontRecord* font,
                          const host::FontRequest* request);

// The PCL weight of a stroke weight class (tag 411) and the width code of a width class
// (tag 414).
int32_t pcl_weight(uint8_t weight_class);
int32_t pcl_width_code(uint8_t width_class);

}  // namespace pcl
