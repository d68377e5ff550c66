// Text measuring and line breaking for the paged and measuring destinations: the piece
// reader that walks the internal escapes of a gen string, the break scorer, the line finder,
// the line measurer and drawer, and the font, colour and rectangle routines they share. All
// device work goes through the printing-graphics services on the print context's easels.
#pragma once
#include <cstdint>

#include "common/fontrec.h"
#include "common/genstr.h"
#include "common/prtctx.h"
#include "host/objects.h"

namespace kel {

// Piece flags: what get_piece found besides text. The caller hands the same word back on the
// next call of a walk (it carries the font variant) and starts a walk with 0.
namespace piece_flag {
constexpr int32_t apply_style = 0x1;  // escape a
constexpr int32_t margin_mark = 0x2;  // escapes m, z: continuation lines start here
constexpr int32_t escape_h = 0x4;
constexpr int32_t symbol = 0x10;      // byte 1, 2 or 4, or escape P1
constexpr int32_t variant_20 = 0x20;  // escape P2
constexpr int32_t variant_40 = 0x40;  // escape P3
constexpr int32_t variants = 0x70;
constexpr int32_t style_switch = 0x100;  // the print context's pending style is set
constexpr int32_t raw = 0x200;           // raw text: not measured, drawn untranscoded
constexpr int32_t line_break = 0x400;    // a line break that resets the margin
constexpr int32_t one_escape = 0x1000;   // in: read at most one escape
}  // namespace piece_flag

// Break flags of ok_break and next_line.
namespace break_flag {
constexpr int32_t no_soft = 0x1;        // no breaks at punctuation, brackets or capitals;
                                        // blanks after a break and before a line stay
constexpr int32_t blanks_five = 0x2;    // a blank scores exactly 5
constexpr int32_t negate_cut = 0x4;     // next_line answers a forced cut negated
constexpr int32_t resets_margin = 0x8;  // out: the line ended at a break that resets the margin
constexpr int32_t no_widest = 0x10;     // in: the caller reads no widest segment, so a line
                                        // wider than the width is looked at no further
// in: the line's first segment (up to its first break scoring above 4) is the rest of a
// segment of a text without escapes that the caller has had measured as a widest segment:
// no wider than that one, it is not measured, and a line wider than the width within it is
// looked at no further
constexpr int32_t rest_of_segment = 0x20;
// out: the next line starts inside a segment whose width this call or the caller measured
// (what rest_of_segment asks of the next call)
constexpr int32_t ends_in_segment = 0x40;
// in: without a width, the line up to each chosen break is measured all the same, for the
// line's fit (LineMetrics::fit)
constexpr int32_t report_fit = 0x80;
}  // namespace break_flag

// Break scores: a break before a character is the better the higher its score.
namespace break_score {
constexpr int32_t none = 0;
constexpr int32_t soft = 1;  // punctuation, an opening bracket, a capital
constexpr int32_t protected_blank = 3;
constexpr int32_t blank = 5;
constexpr int32_t wrap = 100;   // escape w
constexpr int32_t hard = 1000;  // escape n, and the end of the text
}  // namespace break_score

// What next_line and measure_line answer, in device units.
struct LineMetrics {
  int32_t width;
  int32_t widest;    // widest segment between breaks scoring above 4 (next_line)
  int32_t ascent;    // above the baseline
  int32_t descent;   // below it
  int32_t ascent_2;  // copies of the ascent for the caller's use (next_line)
  int32_t ascent_3;
  // next_line: the widest of the lines it measured on its way to the chosen one (up to each
  // break it chose, the line itself the last), each from where the line starts. Broken again
  // from the same state with the same flags (0x80 aside) at any width not below it, or
  // without one, the text gives the same line: every break is chosen as before. INT32_MAX
  // where no other width is known to end the line there: a line that ended before a break
  // too wide for the width, or was cut inside a word, or whose measure failed, and a line
  // broken without a width unless break flag 0x80 asked for its fit (which measures the
  // line up to each break, as a width does: for a long text, a cost of its length squared).
  int32_t fit;
  // next_line: the device status of its last measure. A failure before any character was
  // chosen answers a count of 0, which only this word tells apart from an empty line.
  host::Status status;
};

// Words of a device colour record (a colour object's attribute 627).
namespace colour_word {
constexpr int32_t handle = 0;  // the device colour handle
constexpr int32_t shade = 3;   // the fill style in grey-shade mode
}  // namespace colour_word

// Where a walk that asks for break scores at increasing positions in one text has looked for
// escapes: bytes before scanned are read, last is the last escape byte among them (null: none)
// and after where that escape ends (null: not read yet). A fresh record starts a walk; asking
// in another text or before scanned starts it over.
struct EscapeScan {
  const char* text = nullptr;
  const char* end = nullptr;
  const char* scanned = nullptr;
  const char* last = nullptr;
  const char* after = nullptr;
  int32_t escape_character = 0;
};

}  // namespace kel

// Reads the piece that starts at position: a run of text up to the next escape or sign byte,
// or one sign, or one escape that yields text or changes state, together with the escapes
// after it that do not end a piece (wrap points, protected blanks, margin marks, image).
// Answers the next position, null at the end. text is null for a pure change of state.
const char* get_piece(kel::PrintContext* context, const char* position, const char* end,
                      int32_t* length, int32_t* blanks, int32_t* flags, const char** text,
                      kel::ImagePlacement** image);
// The score of a break before the character at position (text is where the line's text
// starts); *advance gets the characters the break swallows (blanks, the escape). With a scan
// record, a walk at increasing positions reads each byte of the text once.
int32_t ok_break(kel::PrintContext* context, const char* text, const char* position,
                 const char* end, int32_t* advance, int32_t* flags,
                 kel::EscapeScan* scan = nullptr);
// Width, ascent and descent of a line drawn in the style (its resolved items; null: the print
// context's default font); margin marks in it set the measuring margin. Answers the last
// device status.
host::Status measure_line(kel::PrintContext* context, const char* text, int32_t length,
                          host::AttributeItem* style, kel::LineMetrics* metrics);
// The next line of the gen string from *position that fits the width (0: no limit). Answers
// its character count, negated after a device failure or, under break flag 0x4, a forced cut.
// *position moves past the skipped blanks, the line and what its break swallowed.
int32_t next_line(kel::PrintContext* context, const kel::GenString* string, int32_t width,
                  host::AttributeItem* style, int32_t* position, int32_t* skipped,
                  kel::LineMetrics* metrics, int32_t* flags);
// Draws one line with its baseline at y on the drawing easel; answers the last device status.
// fitted: a line of a fixed pitch, whose characters that the device draws from its fallback
// faces fit the line of its font (get_fitted_font).
host::Status put_line(kel::PrintContext* context, const char* text, int32_t length, int32_t x,
                      int32_t y, host::AttributeItem* style, bool fitted = false);
// Writes raw device text on the drawing easel. A single byte goes out with a blank after it:
// a length of -1 would hand the device a pdfmark request record.
host::Status put_raw_text(kel::PrintContext* context, int32_t x, int32_t y, const char* text,
                          int32_t length);
// Fills a rectangle in the colour (a device colour record; null: the default text colour).
host::Status put_rect(kel::PrintContext* context, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t* colour);
// Makes the colour (a device colour record) current on the drawing easel.
host::Status set_color(kel::PrintContext* context, int32_t* colour);
// The font (slot 67, else the default font), colour (slot 45 when set) and justification
// (slot 49 when not 0) of resolved style items; what a slot does not set stays as it was.
void set_style_(kel::PrintContext* context, host::AttributeItem* style, kel::FontRecord** font,
                int32_t** colour, char* justification);
// Takes the pending style when there is one (clearing it under flag 1), then set_style_.
void update_style(kel::PrintContext* context, host::AttributeItem** style, kel::FontRecord** font,
                  int32_t** colour, char* justification, int32_t flags);
// The device font of the variant the piece flags ask for (symbol, 0x40, 0x20), made once
// from the plain font's description and kept in the font record.
int32_t get_spcl_font(kel::PrintContext* context, kel::FontRecord* font, int32_t flags);
// The device font that draws as the plain font does, but whose characters from the fallback
// faces fit the font's line (its ascent and descent): a font request of words 12-14, made once
// and kept in the font record. A piece in a variant has that variant's font. A device call
// that fails leaves its status in *status, and the plain font is answered.
int32_t get_fitted_font(kel::PrintContext* context, kel::FontRecord* font, int32_t flags, host::Status* status);
