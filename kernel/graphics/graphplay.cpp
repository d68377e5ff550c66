// The graphics kernel's play services (vectors 116, 121 and 133): options blocks, the
// catalog and segment of a play, the element tree with its marks and edits, colours, and
// the replay onto an easel or into a GIF, JPEG or PNG file.
#include "kernel/graphics/graphplay.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"
#include "kernel/graphics/graphics.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"

namespace kernel {

namespace {

// Draws stored graphs onto a printer easel or into a GIF, PNG or JPEG file. The entries are free
// functions that share one GraphPlay::State, reached through the current kernel. A start stores
// the options block and makes sure the task has a graphics state; opening the output sizes the
// page or pixel buffer, and colours are then added to it. Segment records become a linked tree of
// elements, which edits and marks may change before play_tree walks it. An easel is drawn on
// during that walk, while an image stays in memory until the play is ended and write_image encodes
// it.
constexpr char sublibrary_slot[] = "__GCB_GSUBLIB";

// What a device draws on: the devices the kernel ships, by name.
enum class Output { none, gif, jpeg, png, easel };
// Ties a device name to the way its graphs are drawn. ggsop looks the name up after trimming and
// upper-casing it, and a device that is not listed leaves the output at none, which makes the play
// fail as not supported.
struct DeviceOutput {
  const char* name;
  Output output;
  const char* extension;  // of the file written
};
// The easel rows have an empty extension because an easel play writes no file of its own; the
// extension is used by output_path and write_image, which serve images.
constexpr DeviceOutput device_outputs[] = {
    {"GIF", Output::gif, "gif"},    {"JPEG", Output::jpeg, "jpg"},  {"PNG", Output::png, "png"},
    {"KELPRTC", Output::easel, ""}, {"KELPRTG", Output::easel, ""}, {"KELPRTM", Output::easel, ""},
};

// Eight bits a channel, as the image writers take them; ggadclr cuts the wider channels of a
// GraphColour down to this.
struct Rgb {
  uint8_t red, green, blue;
};

}  // namespace

// Reads a fixed-width field that is either blank padded or ended by a null: strnlen stops at
// whichever comes first, the null or the field's end, so a full field needs no terminator. With
// size 8, "GIF" and five blanks gives "GIF"; a field of blanks gives an empty string.
std::string graph_field(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Blanks are cut at the end only, so leading and inner blanks stay part of the name.
  return s;
}

namespace {

// The printer family a graph text's face is printed in when the device has no face of that
// name, as a table's text is matched: Arial (or Helv) and Helvetica give Helvetica, Times
// (Times New Roman) gives Times, Courier (Courier New) gives Courier; -1 for any other face.
int32_t graph_family(const std::string& face) {
  // The face is lowered first so that the prefix tests below ignore case; "ARIAL" and "Arial
  // Narrow" both give 2.
  std::string lower(face);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // rfind with position 0 can match only at the start of the string, which makes it a prefix test
  // that does not search the rest of the name.
  auto starts = [&](const char* name) { return lower.rfind(name, 0) == 0; };
  if (starts("arial") || starts("helv")) return 2;
  if (starts("times")) return 1;
  if (starts("courier")) return 3;
  // draw_on_easel takes a negative family as a sign to skip the family request and ask for the
  // device's own face.
  return -1;
}

}  // namespace

// Works byte by byte on its own copy. The cast to unsigned char is needed because toupper is
// undefined for a negative char, which bytes above 127 are where char is signed.
std::string graph_upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What the entries keep between calls of one play. There is one per GraphPlay, so a second play
// started before the first has ended takes over its output, palette and options.
struct GraphPlay::State {
  host::GraphicsOptions made_options{};      // what ggznew answers
  // Borrowed from the caller of gginit, not copied: the block has to outlive the play, up to
  // ggstop, which drops the pointer.
  host::GraphicsOptions* options = nullptr;  // gginit's block
  // The task's resource points straight at this member while state_made is set, so it must not
  // move or go away before ggstop has taken it out of the resource.
  host::GraphicsSubLibrary made_state{};     // gginit's state, when the task had none
  host::GraphicsControlBlock made_control{};
  bool state_made = false;
  // Held open by the play: a further ggadcat closes it before opening another, and ggstop closes
  // the last one.
  void* catalog = nullptr;  // ggadcat's
  // Only remembered here; ggsfr and ggstop clear the pointer and leave closing the member to
  // whoever opened it.
  void* segment = nullptr;  // ggsor's: the open member
  // The output of the play.
  Output output = Output::none;
  std::string extension;
  // Taken by ggsop from the task's graphics state and not released by the play.
  void* easel = nullptr;
  int32_t width = 0, height = 0;  // pixels or device units
  // One byte a pixel, row after row from the top, width times height in all. The byte is why a
  // palette ends at 256 entries.
  std::vector<uint8_t> pixels;    // palette indexes
  std::vector<Rgb> palette;       // 0 is the white background
  // The colour last selected on the easel. No handle is below 0 when it is selected, so -2 matches
  // none and the first coloured element always selects its colour.
  int32_t current_colour = -2;
  // On an easel, the device handle of the first colour of the graph's table: the colour of
  // an element that names none (-1), as palette entry 1 is on an image; -1 when none is made.
  int32_t first_colour = -1;
  // Keyed by face and size in tenths of a point, so texts that share both make one font request.
  // The handles belong to the easel and are given back in ggpltrm.
  std::map<std::pair<std::string, int32_t>, int32_t> fonts;  // easel fonts made
};

namespace {

// Needs a current kernel, which is why ggstop tests has_current before it calls this.
GraphPlay::State& play() { return current().graphics().play().state(); }

// The printing-graphics service of the easel, through the vector as the device manager (or a
// stand-in for it) serves it now.
template <typename Entry>
Entry easel_service(const host::ServiceSlot& slot) {
  // The slot is read from the vector at each call, not kept, so a service replaced between two
  // calls is picked up by the next one.
  return reinterpret_cast<Entry>(current().services().vectors()[host::printing_vector][slot.slot]);
}
// Takes the function type and the slot from the same name, so the two cannot be mismatched; the
// call's arguments follow the macro.
#define EASEL(NAME) easel_service<host::fn::NAME>(host::slot::NAME)

// Finds the graphics state through the task's named slot. Null means that the slot is missing or
// that its resource holds no value; gginit fills both, so callers that run without a start must
// allow for null.
host::GraphicsSubLibrary* sublibrary() {
  void* resource = nullptr;
  if (host::failed(current().tasks().get(Tasks::Space::location, current().tasks().task_context(),
                                         0, sublibrary_slot, &resource, nullptr)) ||
      !resource)
    return nullptr;
  return static_cast<host::GraphicsSubLibrary*>(static_cast<host::TaskResource*>(resource)->value);
}

// ---- images

void set_pixel(GraphPlay::State& s, int32_t x, int32_t y, uint8_t colour) {
  // Drawing code may hand over points just outside the image and relies on this test to drop them.
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  s.pixels[static_cast<size_t>(y) * s.width + x] = colour;
}

// Cuts the segment to the image when an end lies outside, then steps from end to end in whole
// numbers. Both ends are drawn.
void draw_line(GraphPlay::State& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c) {
  // A segment that leaves the image is first cut to it (Liang-Barsky), so that its steps
  // are never more than the image's pixels whatever its ends.
  const auto outside = [&](int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= s.width || y >= s.height;
  };
  if (outside(x0, y0) || outside(x1, y1)) {
    // The differences are taken in double, because two far ends could overflow an int.
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    // t runs from 0 at the first end to 1 at the second; t0 and t1 close in on the part of the
    // segment that lies inside all four edges.
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    // The edges lie half a pixel outside the outer pixel centres. With a width of 100, a level
    // line from x -10 to 10 has p of -20 and q of -9.5 at the left edge, so t0 is 0.475 and the
    // cut end is at x -0.5. That rounds to -1, which set_pixel drops, and the next step is column
    // 0.
    const double q[4] = {x0 + 0.5, s.width - 0.5 - x0, y0 + 0.5, s.height - 0.5 - y0};
    for (int i = 0; i < 4; ++i) {
      // The segment runs parallel to this edge, so there is no crossing to divide for: it is
      // either wholly beyond the edge, and nothing is drawn, or the edge does not limit it.
      if (p[i] == 0) {
        if (q[i] < 0) return;
        continue;
      }
      const double t = q[i] / p[i];
      // A negative p means that the segment enters through this edge, which can only raise t0; a
      // positive one means that it leaves, which can only lower t1.
      if (p[i] < 0) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
    }
    // The segment would leave before it has entered, so it passes the image by without touching
    // it.
    if (t0 > t1) return;
    // The new ends go into separate variables because all four are worked from the old x0 and y0;
    // changing x0 in place would shift the second end.
    const int32_t cx0 = static_cast<int32_t>(std::lround(x0 + t0 * dx));
    const int32_t cy0 = static_cast<int32_t>(std::lround(y0 + t0 * dy));
    const int32_t cx1 = static_cast<int32_t>(std::lround(x0 + t1 * dx));
    const int32_t cy1 = static_cast<int32_t>(std::lround(y0 + t1 * dy));
    x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
  }
  // Bresenham's steps, with dy held negative so that one error term serves every direction. From
  // (0,0) to (4,2), dx is 4, dy is -2 and error starts at 2; the pixels are (0,0), (1,1), (2,1),
  // (3,2) and (4,2).
  int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
  for (;;) {
    // The pixel is set before the end test, so a segment whose ends are equal still draws one
    // pixel.
    set_pixel(s, x0, y0, c);
    if (x0 == x1 && y0 == y1) return;
    // Both tests below use this one value from before either step, so a single pass may move in x
    // and y together, which gives a diagonal step.
    int32_t e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

// Glyphs of texts in images: ASCII 32-126 in cells of 8 by 14 pixels (bit 0x80 the left
// column), 12 pixels to the em, the baseline under row 10, 7 pixels apart. Rendered once from
// DejaVu Sans Mono (Bitstream Vera licence); a text is drawn by scaling the cells to its height.
constexpr int32_t glyph_rows = 14;
constexpr int32_t glyph_columns = 8;
constexpr int32_t glyph_em = 12;
constexpr int32_t glyph_baseline = 11;
// One less than the cell's width, so the last column of a cell falls on the first column of the
// next one.
constexpr int32_t glyph_advance = 7;
// Indexed by the character code less 32; draw_text must keep the code within 32 to 126 before it
// looks here.
constexpr uint8_t glyphs[95][glyph_rows] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
    {0x00, 0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00, 0x00, 0x00},  // !
    {0x00, 0x00, 0x28, 0x28, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // "
    {0x00, 0x00, 0x00, 0x14, 0x14, 0x7e, 0x2c, 0x28, 0xfe, 0x48, 0x50, 0x00, 0x00, 0x00},  // #
    {0x00, 0x00, 0x10, 0x38, 0x74, 0x50, 0x30, 0x1c, 0x16, 0x54, 0x3c, 0x10, 0x10, 0x00},  // $
    {0x00, 0x00, 0x60, 0x90, 0x90, 0x64, 0x18, 0x4c, 0x12, 0x12, 0x0c, 0x00, 0x00, 0x00},  // %
    {0x00, 0x00, 0x38, 0x60, 0x60, 0x20, 0x70, 0xda, 0x8a, 0x44, 0x7e, 0x00, 0x00, 0x00},  // &
    {0x00, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // quote
    {0x00, 0x08, 0x18, 0x10, 0x10, 0x10, 0x30, 0x10, 0x10, 0x10, 0x18, 0x08, 0x00, 0x00},  // (
    {0x00, 0x20, 0x10, 0x10, 0x18, 0x18, 0x08, 0x18, 0x18, 0x10, 0x10, 0x20, 0x00, 0x00},  // )
    {0x00, 0x00, 0x10, 0x54, 0x38, 0x38, 0x54, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // *
    {0x00, 0x00, 0x00, 0x00, 0x10, 0x10, 0x10, 0xfe, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x10, 0x30, 0x00, 0x00},  // ,
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x10, 0x00, 0x00, 0x00},  // .
    {0x00, 0x00, 0x04, 0x0c, 0x08, 0x08, 0x10, 0x10, 0x20, 0x20, 0x40, 0x40, 0x00, 0x00},  // /
    {0x00, 0x00, 0x38, 0x6c, 0x44, 0x44, 0x56, 0x44, 0x44, 0x6c, 0x38, 0x00, 0x00, 0x00},  // 0
    {0x00, 0x00, 0x78, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3c, 0x00, 0x00, 0x00},  // 1
    {0x00, 0x00, 0x38, 0x4c, 0x04, 0x04, 0x08, 0x18, 0x30, 0x60, 0x7c, 0x00, 0x00, 0x00},  // 2
    {0x00, 0x00, 0x38, 0x4c, 0x04, 0x0c, 0x38, 0x04, 0x04, 0x44, 0x38, 0x00, 0x00, 0x00},  // 3
    {0x00, 0x00, 0x0c, 0x1c, 0x1c, 0x2c, 0x4c, 0x4c, 0x7e, 0x0c, 0x0c, 0x00, 0x00, 0x00},  // 4
    {0x00, 0x00, 0x7c, 0x40, 0x40, 0x78, 0x0c, 0x04, 0x04, 0x4c, 0x78, 0x00, 0x00, 0x00},  // 5
    {0x00, 0x00, 0x38, 0x64, 0x40, 0x78, 0x64, 0x44, 0x44, 0x64, 0x38, 0x00, 0x00, 0x00},  // 6
    {0x00, 0x00, 0x7c, 0x04, 0x0c, 0x08, 0x08, 0x18, 0x10, 0x30, 0x20, 0x00, 0x00, 0x00},  // 7
    {0x00, 0x00, 0x38, 0x64, 0x44, 0x64, 0x38, 0x44, 0x44, 0x44, 0x3c, 0x00, 0x00, 0x00},  // 8
    {0x00, 0x00, 0x38, 0x4c, 0x44, 0x44, 0x4c, 0x3c, 0x04, 0x0c, 0x38, 0x00, 0x00, 0x00},  // 9
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x10, 0x00, 0x00, 0x10, 0x10, 0x00, 0x00, 0x00},  // :
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x10, 0x00, 0x00, 0x10, 0x10, 0x30, 0x00, 0x00},  // ;
    {0x00, 0x00, 0x00, 0x00, 0x06, 0x1c, 0x60, 0x60, 0x1c, 0x06, 0x00, 0x00, 0x00, 0x00},  // <
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfe, 0x00, 0xfe, 0x00, 0x00, 0x00, 0x00, 0x00},  // =
    {0x00, 0x00, 0x00, 0x00, 0xc0, 0x70, 0x0e, 0x0e, 0x70, 0xc0, 0x00, 0x00, 0x00, 0x00},  // >
    {0x00, 0x00, 0x38, 0x44, 0x04, 0x08, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00, 0x00, 0x00},  // ?
    {0x00, 0x00, 0x00, 0x3c, 0x66, 0x42, 0x9e, 0xb2, 0xb2, 0x9e, 0x40, 0x60, 0x3c, 0x00},  // @
    {0x00, 0x00, 0x18, 0x38, 0x28, 0x28, 0x6c, 0x64, 0x7c, 0x46, 0xc2, 0x00, 0x00, 0x00},  // A
    {0x00, 0x00, 0x78, 0x44, 0x44, 0x44, 0x7c, 0x44, 0x46, 0x46, 0x7c, 0x00, 0x00, 0x00},  // B
    {0x00, 0x00, 0x3c, 0x20, 0x40, 0x40, 0x40, 0x40, 0x40, 0x20, 0x3c, 0x00, 0x00, 0x00},  // C
    {0x00, 0x00, 0x78, 0x4c, 0x44, 0x44, 0x46, 0x44, 0x44, 0x4c, 0x78, 0x00, 0x00, 0x00},  // D
    {0x00, 0x00, 0x7c, 0x40, 0x40, 0x40, 0x7c, 0x40, 0x40, 0x40, 0x7e, 0x00, 0x00, 0x00},  // E
    {0x00, 0x00, 0x7e, 0x60, 0x60, 0x60, 0x7c, 0x60, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00},  // F
    {0x00, 0x00, 0x3c, 0x64, 0x40, 0x40, 0x4e, 0x46, 0x46, 0x66, 0x3c, 0x00, 0x00, 0x00},  // G
    {0x00, 0x00, 0x44, 0x44, 0x44, 0x44, 0x7c, 0x44, 0x44, 0x44, 0x44, 0x00, 0x00, 0x00},  // H
    {0x00, 0x00, 0x7c, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x7c, 0x00, 0x00, 0x00},  // I
    {0x00, 0x00, 0x3c, 0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x0c, 0x08, 0x78, 0x00, 0x00, 0x00},  // J
    {0x00, 0x00, 0x46, 0x4c, 0x58, 0x70, 0x70, 0x58, 0x4c, 0x44, 0x46, 0x00, 0x00, 0x00},  // K
    {0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x7e, 0x00, 0x00, 0x00},  // L
    {0x00, 0x00, 0xc6, 0xe6, 0xee, 0xea, 0xda, 0xd2, 0xc2, 0xc2, 0xc2, 0x00, 0x00, 0x00},  // M
    {0x00, 0x00, 0x64, 0x64, 0x64, 0x54, 0x54, 0x5c, 0x4c, 0x4c, 0x44, 0x00, 0x00, 0x00},  // N
    {0x00, 0x00, 0x38, 0x64, 0x44, 0x46, 0x46, 0x46, 0x44, 0x64, 0x38, 0x00, 0x00, 0x00},  // O
    {0x00, 0x00, 0x7c, 0x46, 0x46, 0x46, 0x7c, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x00},  // P
    {0x00, 0x00, 0x38, 0x64, 0x44, 0x46, 0x46, 0x46, 0x44, 0x64, 0x38, 0x0c, 0x04, 0x00},  // Q
    {0x00, 0x00, 0x78, 0x4c, 0x44, 0x44, 0x78, 0x4c, 0x44, 0x46, 0x42, 0x00, 0x00, 0x00},  // R
    {0x00, 0x00, 0x38, 0x64, 0x40, 0x60, 0x38, 0x04, 0x04, 0x44, 0x38, 0x00, 0x00, 0x00},  // S
    {0x00, 0x00, 0xfe, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00},  // T
    {0x00, 0x00, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x64, 0x38, 0x00, 0x00, 0x00},  // U
    {0x00, 0x00, 0xc6, 0x46, 0x44, 0x64, 0x2c, 0x28, 0x28, 0x38, 0x18, 0x00, 0x00, 0x00},  // V
    {0x00, 0x00, 0x82, 0x82, 0xd2, 0xda, 0x7e, 0x6c, 0x6c, 0x6c, 0x64, 0x00, 0x00, 0x00},  // W
    {0x00, 0x00, 0x46, 0x64, 0x28, 0x18, 0x18, 0x38, 0x2c, 0x44, 0xc6, 0x00, 0x00, 0x00},  // X
    {0x00, 0x00, 0xc6, 0x44, 0x2c, 0x38, 0x18, 0x10, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00},  // Y
    {0x00, 0x00, 0x7e, 0x04, 0x0c, 0x08, 0x10, 0x30, 0x20, 0x60, 0x7e, 0x00, 0x00, 0x00},  // Z
    {0x00, 0x18, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x18, 0x00, 0x00},  // [
    {0x00, 0x00, 0x40, 0x40, 0x20, 0x20, 0x10, 0x10, 0x08, 0x08, 0x0c, 0x04, 0x00,
     0x00},  // backslash
    {0x00, 0x38, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x38, 0x00, 0x00},  // ]
    {0x00, 0x00, 0x18, 0x2c, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfe},  // _
    {0x00, 0x20, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // `
    {0x00, 0x00, 0x00, 0x00, 0x78, 0x04, 0x04, 0x3c, 0x44, 0x4c, 0x7c, 0x00, 0x00, 0x00},  // a
    {0x00, 0x40, 0x40, 0x40, 0x78, 0x64, 0x44, 0x46, 0x44, 0x64, 0x78, 0x00, 0x00, 0x00},  // b
    {0x00, 0x00, 0x00, 0x00, 0x1c, 0x20, 0x60, 0x40, 0x60, 0x20, 0x1c, 0x00, 0x00, 0x00},  // c
    {0x00, 0x04, 0x04, 0x04, 0x3c, 0x6c, 0x44, 0x44, 0x44, 0x6c, 0x3c, 0x00, 0x00, 0x00},  // d
    {0x00, 0x00, 0x00, 0x00, 0x38, 0x64, 0x44, 0x7e, 0x40, 0x64, 0x3c, 0x00, 0x00, 0x00},  // e
    {0x00, 0x0c, 0x10, 0x10, 0x7c, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00},  // f
    {0x00, 0x00, 0x00, 0x00, 0x3c, 0x6c, 0x44, 0x44, 0x44, 0x6c, 0x3c, 0x04, 0x0c, 0x38},  // g
    {0x00, 0x40, 0x40, 0x40, 0x78, 0x64, 0x44, 0x44, 0x44, 0x44, 0x44, 0x00, 0x00, 0x00},  // h
    {0x00, 0x10, 0x00, 0x00, 0x70, 0x10, 0x10, 0x10, 0x10, 0x10, 0x7c, 0x00, 0x00, 0x00},  // i
    {0x00, 0x18, 0x00, 0x00, 0x38, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x10, 0x70},  // j
    {0x00, 0x60, 0x60, 0x60, 0x64, 0x68, 0x70, 0x78, 0x68, 0x64, 0x66, 0x00, 0x00, 0x00},  // k
    {0x00, 0x70, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1c, 0x00, 0x00, 0x00},  // l
    {0x00, 0x00, 0x00, 0x00, 0x7c, 0x56, 0x52, 0x52, 0x52, 0x52, 0x52, 0x00, 0x00, 0x00},  // m
    {0x00, 0x00, 0x00, 0x00, 0x78, 0x64, 0x44, 0x44, 0x44, 0x44, 0x44, 0x00, 0x00, 0x00},  // n
    {0x00, 0x00, 0x00, 0x00, 0x38, 0x64, 0x44, 0x44, 0x44, 0x64, 0x38, 0x00, 0x00, 0x00},  // o
    {0x00, 0x00, 0x00, 0x00, 0x78, 0x64, 0x44, 0x46, 0x44, 0x64, 0x78, 0x40, 0x40, 0x40},  // p
    {0x00, 0x00, 0x00, 0x00, 0x3c, 0x6c, 0x44, 0x44, 0x44, 0x6c, 0x3c, 0x04, 0x04, 0x04},  // q
    {0x00, 0x00, 0x00, 0x00, 0x3e, 0x30, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00},  // r
    {0x00, 0x00, 0x00, 0x00, 0x38, 0x64, 0x60, 0x38, 0x04, 0x44, 0x38, 0x00, 0x00, 0x00},  // s
    {0x00, 0x00, 0x30, 0x30, 0x7c, 0x30, 0x30, 0x30, 0x30, 0x10, 0x1c, 0x00, 0x00, 0x00},  // t
    {0x00, 0x00, 0x00, 0x00, 0x44, 0x44, 0x44, 0x44, 0x44, 0x6c, 0x3c, 0x00, 0x00, 0x00},  // u
    {0x00, 0x00, 0x00, 0x00, 0x46, 0x44, 0x64, 0x2c, 0x28, 0x38, 0x18, 0x00, 0x00, 0x00},  // v
    {0x00, 0x00, 0x00, 0x00, 0x82, 0x82, 0xd2, 0x5e, 0x6c, 0x6c, 0x6c, 0x00, 0x00, 0x00},  // w
    {0x00, 0x00, 0x00, 0x00, 0x44, 0x2c, 0x38, 0x10, 0x38, 0x6c, 0x44, 0x00, 0x00, 0x00},  // x
    {0x00, 0x00, 0x00, 0x00, 0x46, 0x44, 0x64, 0x2c, 0x28, 0x38, 0x18, 0x10, 0x30, 0x60},  // y
    {0x00, 0x00, 0x00, 0x00, 0x7c, 0x04, 0x08, 0x10, 0x30, 0x60, 0x7c, 0x00, 0x00, 0x00},  // z
    {0x00, 0x0c, 0x10, 0x10, 0x10, 0x10, 0x70, 0x10, 0x10, 0x10, 0x10, 0x0c, 0x00, 0x00},  // {
    {0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00},  // |
    {0x00, 0x70, 0x10, 0x10, 0x10, 0x10, 0x0c, 0x18, 0x10, 0x10, 0x10, 0x70, 0x00, 0x00},  // }
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x72, 0x1c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // ~
};

// The text with its baseline's left end at (x, y); characters outside ASCII show as '?'. Only
// the part of each cell inside the image is visited, and the cells right of the image end the
// text, so a text costs at most its length and the image's pixels.
void draw_text(GraphPlay::State& s, const char* text, int32_t length, int32_t x, int32_t y,
               double em_pixels, uint8_t c) {
  // Cell units to pixels: an em of 24 pixels gives a scale of 2, so cells are 28 rows by 16
  // columns and 14 pixels apart.
  const double scale = em_pixels / glyph_em;
  // Written as a negated test so that a scale that is not a number ends the text as well as one of
  // zero or less.
  if (!(scale > 0)) return;
  // Sizes in double first, held where sums with the image's size stay an int: what lies
  // that far outside is never visited.
  const double limit = 1 << 29;
  const auto bounded = [&](double v) { return static_cast<int32_t>(std::clamp(v, -limit, limit)); };
  const int32_t rows = bounded(std::ceil(glyph_rows * scale));
  const int32_t columns = bounded(std::ceil(glyph_columns * scale));
  // The row of the cell's top edge. With y at 100 and a scale of 2 the baseline is 22 pixels below
  // the top, so the cell starts at row 78.
  const int32_t top = bounded(y - std::round(glyph_baseline * scale));
  // Rows are counted from the top of the cell: a cell that starts at row -5 begins with its row 5,
  // and one that passes the bottom ends at the image's last row. A text wholly above or below gets
  // an empty range.
  const int32_t first_row = std::max(0, -top), end_row = std::min(rows, s.height - top);
  for (int32_t i = 0; i < length; ++i) {
    const double at = x + std::round(i * glyph_advance * scale);
    // Later characters lie further right, so the first one past the right edge ends the text;
    // those still left of the image are only skipped, since later ones may reach it.
    if (at >= s.width) return;
    if (at + columns <= 0) continue;
    const int32_t left = bounded(at);
    const auto ch = static_cast<unsigned char>(text[i]);
    // Works on bytes, so a character stored in several bytes shows as that many question marks.
    const uint8_t* glyph = glyphs[(ch >= 32 && ch <= 126 ? ch : '?') - 32];
    const int32_t first_column = std::max(0, -left);
    const int32_t end_column = std::min(columns, s.width - left);
    for (int32_t r = first_row; r < end_row; ++r) {
      // Goes back from the scaled row to the cell's row by cutting the quotient. The size was
      // rounded up, so the minimum keeps the last pixel row from reading past the glyph; the
      // columns below are held in the same way.
      const uint8_t bits = glyph[std::min(glyph_rows - 1, static_cast<int32_t>(r / scale))];
      for (int32_t k = first_column; k < end_column; ++k)
        if (bits & (0x80 >> std::min(glyph_columns - 1, static_cast<int32_t>(k / scale))))
          set_pixel(s, left + k, top + r, c);
    }
  }
}

// Even-odd fill at the pixel centres, over the rows the polygon spans, each cut to the image.
void fill_polygon(GraphPlay::State& s, const std::vector<std::pair<double, double>>& p, uint8_t c) {
  if (p.empty()) return;
  // The polygon's lowest and highest y limit the rows that are scanned.
  double low = p[0].second, high = p[0].second;
  for (const auto& point : p) {
    low = std::min(low, point.second);
    high = std::max(high, point.second);
  }
  // Clamped as a double before the cast, so a polygon far outside the image gives an empty or
  // shortened range of rows.
  const int32_t first = static_cast<int32_t>(std::clamp(std::floor(low), 0.0, static_cast<double>(s.height)));
  const int32_t end = static_cast<int32_t>(std::clamp(std::ceil(high) + 1, 0.0, static_cast<double>(s.height)));
  std::vector<double> xs;
  for (int32_t y = first; y < end; ++y) {
    // Rows are tested at their middle. A square from (2,2) to (6,6) is crossed at 2.5 to 5.5, so
    // it fills rows 2 to 5.
    const double cy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < p.size(); ++i) {
      const auto& a = p[i];
      const auto& b = p[(i + 1) % p.size()];
      // An edge counts when exactly one end is at or above the row's centre line. A corner shared
      // by two edges is thus not counted twice for a line passing through it, and a level edge is
      // left out, so the division below never has a zero divisor.
      if ((a.second <= cy) == (b.second <= cy)) continue;
      xs.push_back(a.first + (cy - a.second) * (b.first - a.first) / (b.second - a.second));
    }
    // Crossings come in the order of the edges; they have to be sorted by x before neighbours can
    // be paired into inside spans.
    std::sort(xs.begin(), xs.end());
    // A closed outline crosses a row an even number of times, so each pair holds one filled span
    // and the gap between two pairs is a hole.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Takes the pixels whose centres lie in the span: crossings at 2 and 6 give 2 to 5, four
      // pixels. The cut to the image keeps the inner loop within one row.
      const double from = std::max(std::ceil(xs[i] - 0.5), 0.0);
      const double to = std::min(std::floor(xs[i + 1] - 0.5), s.width - 1.0);
      for (auto x = static_cast<int32_t>(from); x <= to; ++x) set_pixel(s, x, y, c);
    }
  }
}

// Writes the pixels as palette indexes of 8 bits. The stream stays open: write_image closes it
// whatever the result.
bool write_png(const GraphPlay::State& s, FILE* file) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in a later call by jumping back to this setjmp, which then returns
  // nonzero, so the branch handles both a failed info structure and any failure while writing.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette is copied into libpng's own colour type; entry 0, the white background, keeps its
  // place so that the pixel values stay valid.
  std::vector<png_color> colours;
  for (const Rgb& c : s.palette) colours.push_back({c.red, c.green, c.blue});
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  for (int32_t y = 0; y < s.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&s.pixels[static_cast<size_t>(y) * s.width]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Takes over the descriptor, unlike the other two writers, which get a stream that write_image
// closes.
bool write_gif(const GraphPlay::State& s, int fd) {
  int error = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &error);
  if (!gif) {
    close(fd);
    return false;
  }
  // A GIF colour map has a power of two entries.
  int size = 2;
  while (size < static_cast<int>(s.palette.size())) size *= 2;
  // The entries beyond the palette are filled with black and no pixel uses them: a palette of 5
  // colours gives a map of 8 with entries 5 to 7 black. The palette's limit of 256 is also the
  // largest map a GIF can have.
  std::vector<GifColorType> colours(size, GifColorType{0, 0, 0});
  for (size_t i = 0; i < s.palette.size(); ++i)
    colours[i] = {s.palette[i].red, s.palette[i].green, s.palette[i].blue};
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  // The colour map goes into the screen descriptor and the image is given none of its own, so it
  // uses the shared one. The chain stops at the first call that fails.
  bool ok = map && EGifPutScreenDesc(gif, s.width, s.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, s.width, s.height, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < s.height; ++y)
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(&s.pixels[static_cast<size_t>(y) * s.width]),
                     s.width) == GIF_OK;
  if (map) GifFreeMapObject(map);
  // The close stands on the left of the && so that it runs even after a failed write; it releases
  // giflib's structure and closes the descriptor.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// JPEG has no palette, so each row is turned into red, green and blue bytes before it is
// compressed.
bool write_jpeg(const GraphPlay::State& s, FILE* file) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  jpeg_stdio_dest(&jpeg, file);
  jpeg.image_width = s.width;
  jpeg.image_height = s.height;
  // The components and colour space have to be set before jpeg_set_defaults, which chooses its
  // settings from the input colour space; the quality is set after it because the defaults would
  // overwrite it.
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 90, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(s.width) * 3);
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      // Each pixel must be the index of an existing palette entry, so the palette may not be cut
      // back between drawing and writing.
      const Rgb& c = s.palette[s.pixels[static_cast<size_t>(y) * s.width + x]];
      row[x * 3] = c.red;
      row[x * 3 + 1] = c.green;
      row[x * 3 + 2] = c.blue;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  return true;
}

// The file a play writes: the options block's fileref (or the current directory); a
// fileref that names a directory gets the entry name and the extension inside it, the
// first name not taken (entry, entry1, entry2 ...).
std::string output_path(const GraphPlay::State& s, const std::string& entry) {
  // The current directory is used unless the options name a fileref by file_mode 2.
  std::string place = ".";
  if (s.options && s.options->file_mode == 2) {
    const Files::Fileref* ref = current().files().find(graph_field(s.options->file_name, 8));
    // The empty string tells write_image that the fileref is unknown or has no path, and the play
    // fails with bad_file_request instead of writing somewhere else.
    if (!ref || ref->path.empty()) return "";
    place = ref->path;
  }
  std::error_code ec;
  // A place that is not a directory, including one that does not exist yet, is taken as the file's
  // own name: no extension is added, and a file already there is replaced.
  if (!std::filesystem::is_directory(place, ec)) return place;
  // A play without a segment name still needs a file name; "graph" is used, then graph1 and so on
  // when it is taken.
  std::string stem = entry.empty() ? "graph" : entry;
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int32_t n = 0;; ++n) {
    std::string path = place + "/" + stem + (n ? std::to_string(n) : "") + "." + s.extension;
    if (!std::filesystem::exists(path, ec)) return path;
  }
}

// Chooses the path, opens it through the run's output files, encodes the pixels by the output kind
// and records the name in the task's state. A null state is allowed and records nothing.
host::Status write_image(GraphPlay::State& s, host::GraphicsSubLibrary* state,
                         const std::string& entry) {
  const std::string path = output_path(s, entry);
  if (path.empty()) return host::status::bad_file_request;
  bool ok = false;
  // Opened as the run's other outputs are: no link below the output directory is followed,
  // and only a regular file that is none of the run's inputs is written.
  OutputFiles& outputs = current().files().outputs();
  std::string why;
  const int fd = outputs.open(path, OutputFiles::Access::replace, why);
  if (fd < 0) {
    current().log().literal("ERROR: The graph file " + visible_text(path) + " cannot be written: " +
                            why + ".");
    return host::status::file_io;
  }
  // Has to come before the writers, because each of them ends with the descriptor closed.
  outputs.wrote(path, fd);
  // giflib works on the descriptor itself, while libpng and libjpeg need a stream, so the
  // descriptor is wrapped for those two.
  if (s.output == Output::gif) {
    ok = write_gif(s, fd);
  } else if (FILE* file = fdopen(fd, "wb")) {
    ok = s.output == Output::png ? write_png(s, file) : write_jpeg(s, file);
    // Closing flushes the last buffered bytes, so a full disk may show only here; that is why the
    // result counts. The close comes first in the && so that it also runs after a failed write.
    ok = std::fclose(file) == 0 && ok;
  } else {
    // fdopen failed, so no stream owns the descriptor and it has to be closed by hand.
    close(fd);
  }
  if (!ok) {
    // A partly written image is removed, so a failed play does not leave a broken file under the
    // graph's name.
    std::remove(path.c_str());
    current().log().literal("ERROR: The graph file " + path + " cannot be written.");
    return host::status::file_io;
  }
  if (state) {
    std::snprintf(state->output_name, sizeof state->output_name, "%s", path.c_str());
    // The extension is a blank-padded field without a terminator: it is filled with blanks first
    // and the characters are laid over them.
    std::memset(state->default_extension, ' ', sizeof state->default_extension);
    std::memcpy(state->default_extension, s.extension.data(),
                std::min<size_t>(8, s.extension.size()));
  }
  return 0;
}

// ---- the replay

// Percent of the graph to output units. The segment's points are checked against the bounds
// when it is read; points an edit moved are held to them here, so a unit is always an int.
struct Mapper {
  // For an image play_tree passes the size less one, for an easel the full size.
  double width, height;  // output units of 100 percent
  // With a width of 479, 50 percent is 239.5 and rounds to unit 240.
  int32_t x(double percent) const { return units(percent / 100.0 * width); }
  // Percentages count up from the bottom of the graph and output rows count down from the top, so
  // 100 percent is unit 0 and 0 percent is the full height.
  int32_t y(double percent) const { return units((100.0 - percent) / 100.0 * height); }
  static int32_t units(double value) {
    // Two units apart stay an int too.
    constexpr double most = 1 << 29;
    // Only a value that is not a number differs from itself; it becomes 0, because lround has no
    // defined result for it. The clamp comes before the rounding for the same reason.
    return value == value ? static_cast<int32_t>(std::lround(std::clamp(value, -most, most))) : 0;
  }
};

// A collector fails only when its pool is exhausted: the play fails for want of memory.
host::Status report_hot_spot(host::GraphicsSubLibrary* state, const host::GraphElement& e,
                             const Mapper& m, host::GraphPlayBlock* block) {
  host::HotSpotCollector* collector = state ? state->hot_spots : nullptr;
  // With no collector registered nobody wants the areas, and the play goes on as if the spot had
  // been taken.
  if (!collector || !collector->callback || !collector->callback->code) return host::status::ok;
  // The corners are handed over in output units, already rounded, as x and y in turn. The list
  // lives only until this call returns, so a collector that keeps points has to copy them.
  std::vector<double> points;
  for (int32_t i = 0; i < e.point_count; ++i) {
    points.push_back(m.x(e.points[2 * i]));
    points.push_back(m.y(e.points[2 * i + 1]));
  }
  host::HotSpotData data{};
  data.point_count = e.point_count;
  data.points = points.data();
  data.text_length = e.text_length;
  data.text = e.text;
  std::memcpy(data.shape, e.link_shape, 4);
  data.collector = collector;
  if (host::failed(reinterpret_cast<host::HotSpotCallback>(collector->callback->code)(&data)))
    return host::status::no_memory;
  // Counted only after the collector has accepted the spot.
  if (block) ++block->hot_spots;
  return host::status::ok;
}

void draw_on_image(GraphPlay::State& s, const host::GraphElement& e, const Mapper& m) {
  // An index outside the palette, -1 among them, draws in entry 1, the first colour the graph
  // added. When nothing but the background exists it draws in entry 0, so the value is an existing
  // entry.
  const uint8_t c = static_cast<uint8_t>(
      e.colour >= 0 && e.colour < static_cast<int32_t>(s.palette.size()) ? e.colour
      : s.palette.size() > 1                                             ? 1
                                                                         : 0);
  std::vector<std::pair<double, double>> p;
  for (int32_t i = 0; i < e.point_count; ++i)
    p.emplace_back(m.x(e.points[2 * i]), m.y(e.points[2 * i + 1]));
  switch (e.shape) {
    case host::graph_shape::line:
      // Starts at the second point and joins each to the one before, so a line with fewer than two
      // points draws nothing.
      for (size_t i = 1; i < p.size(); ++i)
        draw_line(s, p[i - 1].first, p[i - 1].second, p[i].first, p[i].second, c);
      return;
    case host::graph_shape::rectangle:
      if (p.size() < 2) return;
      // Two opposite corners become four in order round the outline: (10,20) and (40,60) give
      // (10,20), (40,20), (40,60), (10,60). The rectangle is then handled as a polygon.
      p = {p[0], {p[1].first, p[0].second}, p[1], {p[0].first, p[1].second}};
      [[fallthrough]];
    case host::graph_shape::polygon:
      if (e.fill) {
        fill_polygon(s, p, c);
        return;
      }
      // The modulo joins the last point to the first, so the outline is closed without the segment
      // repeating its first point.
      for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        draw_line(s, a.first, a.second, b.first, b.second, c);
      }
      return;
    case host::graph_shape::text:
      // The height is a percentage of the graph's height and gives the em in pixels: 5 percent of
      // 400 is an em of 20.
      if (!p.empty() && e.text)
        draw_text(s, e.text, e.text_length, static_cast<int32_t>(p[0].first),
                  static_cast<int32_t>(p[0].second), e.text_height / 100.0 * m.height, c);
      return;
    default:
      return;
  }
}

host::Status draw_on_easel(GraphPlay::State& s, const host::GraphElement& e, const Mapper& m) {
  void* easel = s.easel;
  // An element without a colour takes the graph's first one, not whatever the element before
  // it left current, so that a border after a filled bar is drawn as on the picture.
  const int32_t colour = e.colour >= 0 ? e.colour : s.first_colour;
  // A selection is sent only when the colour changes. If neither the element nor the graph has a
  // colour, the easel keeps the one it has.
  if (colour >= 0 && colour != s.current_colour) {
    host::Status status = EASEL(yugsclr)(easel, colour);
    if (host::failed(status)) return status;
    // Recorded only after the service succeeded, so that the state does not claim a colour the
    // device never took.
    s.current_colour = colour;
  }
  auto px = [&](int32_t i) { return m.x(e.points[2 * i]); };
  auto py = [&](int32_t i) { return m.y(e.points[2 * i + 1]); };
  switch (e.shape) {
    case host::graph_shape::line:
      // A line of two points takes one call; longer ones move to the first point and draw on from
      // there.
      if (e.point_count == 2) return EASEL(yugline)(easel, px(0), py(0), px(1), py(1));
      for (int32_t i = 0; i < e.point_count; ++i) {
        host::Status status =
            i ? EASEL(yugdraw)(easel, px(i), py(i)) : EASEL(yugmove)(easel, px(i), py(i));
        if (host::failed(status)) return status;
      }
      return 0;
    case host::graph_shape::rectangle: {
      if (e.point_count < 2) return 0;
      // The service takes a corner and a size, while the two corners may come in any order; the
      // smaller x and y with the absolute differences give the same rectangle either way.
      const int32_t x0 = std::min(px(0), px(1)), y0 = std::min(py(0), py(1));
      return EASEL(yugrect)(easel, x0, y0, std::abs(px(1) - px(0)), std::abs(py(1) - py(0)),
                            e.fill ? 1 : 0);
    }
    case host::graph_shape::polygon:
      // Runs one step past the last point, where the modulo brings back point 0 and closes the
      // outline. The second condition keeps an empty polygon from reaching the modulo with a zero
      // divisor.
      for (int32_t i = 0; i <= e.point_count && e.point_count > 0; ++i) {
        const int32_t k = i % e.point_count;
        host::Status status =
            i ? EASEL(yugdraw)(easel, px(k), py(k)) : EASEL(yugmove)(easel, px(k), py(k));
        if (host::failed(status)) return status;
      }
      return 0;
    case host::graph_shape::text: {
      if (e.point_count < 1 || e.text_length <= 0) return 0;
      // Tenths of a point: the height is a percentage of the graph's height.
      const double inches = s.options ? s.options->graph_height : 0;
      // 722.7 is ten times the 72.27 points of an inch. A text of 5 percent on a graph 10 inches
      // high is 0.05 * 10 * 722.7 = 361.35, so it asks for size 361, about 36 points.
      const int32_t size = Mapper::units(e.text_height / 100.0 * inches * 722.7);
      const std::string face = graph_field(e.font, 8);
      auto key = std::make_pair(face, size);
      auto it = s.fonts.find(key);
      if (it == s.fonts.end()) {
        host::FontRequest request{};
        request.font.family = -1;
        request.font.charset = -1;
        request.font.size = size;
        request.font.style = -1;
        request.font.weight = -1;
        request.font.width = -1;
        request.typeface = face.empty() ? nullptr : face.c_str();
        int32_t id = 0;
        host::Status status = EASEL(yugdgtf)(easel, &id, &request);
        // A face the device does not have by that name is printed in the family it matches;
        // failing that, in the device's own face at that size, as a printer without the
        // graph's font still prints its texts. A request that ran out of memory is no sign of
        // a missing face: it fails the play.
        if (host::failed(status) && !host::same_status(status, host::status::no_memory) &&
            request.typeface) {
          // The second request drops the name and asks by family alone; without a matching family
          // it is not sent, and status still holds the first failure.
          request.typeface = nullptr;
          request.font.family = graph_family(face);
          if (request.font.family >= 0) status = EASEL(yugdgtf)(easel, &id, &request);
          // Goes on to the device's own face when the family was refused or there was none. If the
          // family request ran out of memory, neither half holds, and that status is returned
          // below.
          if ((host::failed(status) && !host::same_status(status, host::status::no_memory)) ||
              request.font.family < 0) {
            request.font.family = -1;
            status = EASEL(yugdgtf)(easel, &id, &request);
          }
        }
        if (host::failed(status)) return status;
        // Stored under the face that was asked for, whichever request succeeded, so later texts in
        // a missing face do not repeat the failed requests.
        it = s.fonts.emplace(key, id).first;
      }
      host::Status status = EASEL(yugfont)(easel, it->second);
      if (host::failed(status)) return status;
      return EASEL(yugtext)(easel, px(0), py(0), e.text, e.text_length);
    }
    default:
      return 0;
  }
}

// Plays every live element of the tree onto the output begun by ggsop.
host::Status play_tree(GraphPlay::State& s, host::GraphicsSubLibrary* state,
                       const host::GraphTree* tree, host::GraphPlayBlock* block) {
  // The output stays at none when no ggsop has accepted a device, or after ggstop, so there is
  // nothing to draw on.
  if (s.output == Output::none) return host::status::not_supported;
  // On an image 100 percent is the last pixel, so that an edge at 100 is drawn.
  const int32_t last = s.output == Output::easel ? 0 : 1;
  // An image 480 pixels wide gets a width of 479, which puts 100 percent on column 479, the last
  // one.
  const Mapper m{static_cast<double>(s.width - last), static_cast<double>(s.height - last)};
  // Elements are drawn in list order, so a later one covers an earlier one where they overlap. A
  // null tree draws nothing and succeeds.
  for (const host::GraphElement* e = tree ? tree->first : nullptr; e; e = e->next) {
    if (e->flags & host::element_flags::deleted) continue;
    // Linked areas are reported, not drawn, and are left out of the drawn count.
    if (e->shape == host::graph_shape::linked_area) {
      if (host::Status status = report_hot_spot(state, *e, m, block); host::failed(status))
        return status;
      continue;
    }
    if (s.output == Output::easel) {
      host::Status status = draw_on_easel(s, *e, m);
      if (host::failed(status)) return status;
    } else {
      draw_on_image(s, *e, m);
    }
    if (block) ++block->drawn;
  }
  return 0;
}

// ---- options, start and stop

void* k_ggznew() {
  // The answer points into the play's own state, so a second call overwrites the block that the
  // first one returned.
  GraphPlay::State& s = play();
  s.made_options = host::GraphicsOptions{};
  // The task's cached options serve as the starting values; without them the caller gets a cleared
  // block.
  if (const host::GraphicsOptions* cached = current().graphics().state().options) {
    s.made_options = *cached;
    // The copy shares nothing with the task's block.
    std::fill(std::begin(s.made_options.texts), std::end(s.made_options.texts), nullptr);
    // The members that point to the cached block's storage are emptied, so that releasing or
    // changing the copy cannot touch what the task still uses.
    s.made_options.entries = nullptr;
    for (auto& b : s.made_options.blocks) b = {};
    s.made_options.block_3448 = {};
    s.made_options.owner = nullptr;
  }
  return &s.made_options;
}

int32_t k_gginit(void* control) {
  // A start without an options block only asks whether the kernel is there.
  if (!control) return 0;
  GraphPlay::State& s = play();
  // Stored before the slot is looked up, so the options are in place whether the task already has
  // a state or not.
  s.options = static_cast<host::GraphicsOptions*>(control);
  Tasks& tasks = current().tasks();
  void* resource = nullptr;
  if (host::failed(tasks.get(Tasks::Space::location, tasks.task_context(), 0, sublibrary_slot,
                             &resource, nullptr)) ||
      !resource) {
    // The slot is made on first use. When that fails the start answers 1.
    if (host::failed(tasks.create_resource(tasks.task_context(), nullptr, &resource)) ||
        host::failed(
            tasks.set(Tasks::Space::location, tasks.task_context(), 1, sublibrary_slot, resource)))
      return 1;
  }
  auto* held = static_cast<host::TaskResource*>(resource);
  // A state the task already holds is used as it is, and state_made stays unset for it, so ggstop
  // will not take it away.
  if (held->value) return 0;
  // The task has no state (or the caller put its own aside): the play gets one of the kernel's.
  s.made_state = host::GraphicsSubLibrary{};
  s.made_control = host::GraphicsControlBlock{};
  s.made_state.control = &s.made_control;
  s.made_state.options = s.options;
  // The owner is the task context in whose slot the state is found.
  s.made_state.owner = tasks.task_context();
  s.state_made = true;
  tasks.set_resource(resource, &s.made_state);
  return 0;
}

int32_t k_ggstop() {
  // A stop may come when no kernel is current; without this test play() would have nothing to
  // reach.
  if (!has_current()) return 0;
  GraphPlay::State& s = play();
  if (s.catalog) current().catalogs().close_catalog(s.catalog);
  s.catalog = nullptr;
  // The segment is dropped together with its catalog.
  s.segment = nullptr;
  if (s.state_made) {
    void* resource = nullptr;
    Tasks& tasks = current().tasks();
    // The slot is emptied only if it still points at the state gginit made; one that a caller has
    // put there since stays.
    if (!host::failed(tasks.get(Tasks::Space::location, tasks.task_context(), 0, sublibrary_slot,
                                &resource, nullptr)) &&
        resource && static_cast<host::TaskResource*>(resource)->value == &s.made_state)
      tasks.set_resource(resource, nullptr);
    s.state_made = false;
  }
  // Without options a later ggsop answers not_supported, so another play has to begin with gginit.
  s.options = nullptr;
  s.output = Output::none;
  s.pixels.clear();
  s.fonts.clear();
  return 0;
}

int32_t k_ggadcat(int32_t, const char* library, const char* catalog, void** handle, int32_t,
                  int32_t) {
  GraphPlay::State& s = play();
  // The old catalog is closed and its pointer cleared before the next open, so a failed open
  // leaves no stale handle for ggplay or ggstop.
  if (s.catalog) current().catalogs().close_catalog(s.catalog);
  s.catalog = nullptr;
  const std::string lib = library ? graph_field(library, 8) : "";
  const std::string cat = catalog ? graph_field(catalog, 32) : "";
  // Missing or blank names fall back to WORK and GSEG. The catalog is opened for reading only.
  host::Status status = current().catalogs().open_catalog(
      lib.empty() ? "WORK" : lib, cat.empty() ? "GSEG" : cat, host::catalog_mode::read, &s.catalog);
  if (host::failed(status)) return status;
  if (handle) *handle = s.catalog;
  return 0;
}

// ---- output

int32_t k_ggsop(int32_t) {
  GraphPlay::State& s = play();
  host::GraphicsSubLibrary* state = sublibrary();
  // Everything left by an earlier play is reset before the first check that can fail, so a refused
  // start cannot draw with old handles or fonts.
  s.output = Output::none;
  s.current_colour = -2;
  s.first_colour = -1;
  s.fonts.clear();
  if (!s.options) return host::status::not_supported;
  const std::string device = graph_upper(graph_field(s.options->device, 8));
  for (const DeviceOutput& d : device_outputs)
    if (device == d.name) {
      s.output = d.output;
      s.extension = d.extension;
    }
  if (s.output == Output::none) return host::status::not_supported;
  const double width = s.options->graph_width, height = s.options->graph_height;
  // The size is checked before any rounding or allocation, since both take their sizes from these
  // two numbers. The pixel limit applies to images only.
  if (!graph_size_fits(width, height, s.output != Output::easel)) {
    s.output = Output::none;
    char size[64];
    std::snprintf(size, sizeof size, "%g by %g inches", width, height);
    current().log().literal(std::string("ERROR: A graph of ") + size +
                            " cannot be played: a side is at most 200 inches, and a graph "
                            "played into an image at most 33554432 pixels.");
    return host::status::bad_request;
  }
  if (s.output == Output::easel) {
    // The output easel of the control block is preferred, then the state's own easel; with neither
    // there is nothing to draw on and the start fails.
    s.easel = state && state->control && state->control->output_easel ? state->control->output_easel
              : state                                                 ? state->easel
                                                                      : nullptr;
    host::DeviceInfo* info = s.easel ? EASEL(yuginfo)(s.easel) : nullptr;
    if (!info) return host::status::not_supported;
    // Inches to millimetres to dots: 8 inches at 10 dots per millimetre are 8 * 25.4 * 10 = 2032
    // units.
    s.width =
        static_cast<int32_t>(std::lround(s.options->graph_width * 25.4 * info->x_dots_per_mm));
    s.height =
        static_cast<int32_t>(std::lround(s.options->graph_height * 25.4 * info->y_dots_per_mm));
    return 0;
  }
  // A side that rounds to 0 is raised to 1, so the buffer is never empty; graph_size_fits counts
  // pixels in the same way, and the two have to stay in step.
  s.width = std::max<int32_t>(
      1, static_cast<int32_t>(std::lround(s.options->graph_width * image_pixels_per_inch)));
  s.height = std::max<int32_t>(
      1, static_cast<int32_t>(std::lround(s.options->graph_height * image_pixels_per_inch)));
  // The buffer starts as index 0, which the palette below makes white, so untouched pixels are
  // background.
  s.pixels.assign(static_cast<size_t>(s.width) * s.height, 0);
  s.palette = {{255, 255, 255}};
  return 0;
}

int32_t k_ggbtbl() {
  GraphPlay::State& s = play();
  // Starts a new colour table: an image keeps just its background entry, so the next colour added
  // is entry 1 again. The easel's handles belong to the device and are not touched.
  if (s.output != Output::easel) s.palette.resize(std::min<size_t>(s.palette.size(), 1));
  s.first_colour = -1;
  return 0;
}

// Grey devices get their colours as grey levels.
int32_t k_ggremap(void* colour) {
  auto* c = static_cast<host::GraphColour*>(colour);
  if (!c) return -1;
  const GraphPlay::State& s = play();
  if (!s.options) return 0;
  const std::string device = graph_upper(graph_field(s.options->device, 8));
  // The other devices keep their colours as they are.
  if (device != "KELPRTG" && device != "KELPRTM") return 0;
  const auto grey =
      static_cast<uint16_t>((c->red * 299u + c->green * 587u + c->blue * 114u) / 1000u);
  c->red = c->green = c->blue = grey;
  return 0;
}

// The device's handle of the colour; below 0 when it has none: -1, or the driver's failure
// (running out of memory among them).
int32_t k_ggadclr(const void* colour) {
  const auto* c = static_cast<const host::GraphColour*>(colour);
  GraphPlay::State& s = play();
  if (!c) return -1;
  if (s.output == Output::easel) {
    // The driver fills in the handle, which is the first member and starts at 0.
    host::DeviceColourRequest request{0, c->red, c->green, c->blue, 0, 0};
    if (host::Status status = EASEL(yugdlcl)(s.easel, &request, 1); host::failed(status))
      return status;
    // Kept from the first colour added after ggsop or ggbtbl; draw_on_easel uses it for elements
    // that name none.
    if (s.first_colour < 0) s.first_colour = request.handle;
    return request.handle;
  }
  // A pixel is one byte, so entry 255 is the last that can be drawn; further colours are refused
  // with -1.
  if (s.output == Output::none || s.palette.size() >= 256) return -1;
  // Keeps the high byte of each channel: 0x8000 becomes 128.
  s.palette.push_back({static_cast<uint8_t>(c->red >> 8), static_cast<uint8_t>(c->green >> 8),
                       static_cast<uint8_t>(c->blue >> 8)});
  return static_cast<int32_t>(s.palette.size() - 1);
}

// ---- the segment and the tree

void* k_ggsor(int32_t, void* member) {
  GraphPlay::State& s = play();
  s.segment = nullptr;
  // Goes back to the first record, since the member may have been read before; the header is
  // expected there.
  if (!member || host::failed(current().catalogs().position(member, 0, 1))) return nullptr;
  host::GraphSegmentHeader header{};
  host::RecordBlock record{&header, sizeof header};
  // A member whose first record is of another type is no graph segment, and s.segment stays null.
  if (host::failed(current().catalogs().read(member, &record)) ||
      record.type != host::segment_record::header)
    return nullptr;
  s.segment = member;
  return member;
}

int32_t k_ggsfr() {
  play().segment = nullptr;
  return 0;
}

void* k_gtralc(void* pool, int32_t, int32_t) {
  auto* p = static_cast<host::PoolObject*>(pool);
  if (!p) return nullptr;
  auto* tree = static_cast<host::GraphTree*>(
      p->allocate(p, sizeof(host::GraphTree), host::pool_flags::zero_fill));
  // The pool is kept in the tree because gtrrdpm allocates the elements from it; gtrfree is handed
  // its pool separately, and that has to be the same one.
  if (tree) tree->pool = p;
  return tree;
}

void free_element(host::PoolObject* pool, host::GraphElement* e) {
  // Both pointers may be null, so an element that was only partly built can be freed here too.
  if (e->points) pool->release(pool, e->points, -1, 0);
  if (e->text) pool->release(pool, e->text, -1, 0);
  pool->release(pool, e, sizeof *e, 0);
}

int32_t k_gtrfree(void* pool, void* tree, int32_t) {
  auto* t = static_cast<host::GraphTree*>(tree);
  auto* p = static_cast<host::PoolObject*>(pool);
  if (!t || !p) return 0;
  for (host::GraphElement* e = t->first; e;) {
    // The next pointer is read before the element is released, because it lies in the memory being
    // given back.
    host::GraphElement* next = e->next;
    free_element(p, e);
    e = next;
  }
  p->release(p, t, sizeof *t, 0);
  return 0;
}

// Every point and the text height of an element record within the bounds; points follow the
// record, unaligned.
bool element_fits(const host::GraphElementRecord& r, const uint8_t* points) {
  // The caller must have checked that the points lie inside the record; this function trusts
  // point_count and reads that many pairs.
  if (!graph_percent_fits(r.text_height) || r.text_height < 0) return false;
  for (int32_t i = 0; i < 2 * r.point_count; ++i) {
    double v;
    // Copied out, since a double may not be read through a pointer that is not aligned for it.
    std::memcpy(&v, points + i * sizeof v, sizeof v);
    if (!graph_percent_fits(v)) return false;
  }
  return true;
}

// Reads the segment's element records into the tree; colour indexes go through the remap
// table (an index outside it draws in the default colour). -1 for a segment that cannot be
// read, the status when memory runs out.
int32_t k_gtrrdpm(void* segment, void* tree, const int32_t* remap) {
  auto* t = static_cast<host::GraphTree*>(tree);
  // The tree has to come from gtralc, which sets its pool.
  if (!segment || !t || !t->pool) return -1;
  Catalogs& catalogs = current().catalogs();
  host::GraphSegmentHeader header{};
  host::RecordBlock head{&header, sizeof header};
  if (host::failed(catalogs.position(segment, 0, 1)) || host::failed(catalogs.read(segment, &head)))
    return -1;
  // The header tells where the elements begin; they are then read one after another in the
  // segment's order.
  if (host::failed(catalogs.position(segment, header.first_element, 1))) return -1;
  host::PoolObject* pool = t->pool;
  std::vector<uint8_t> buffer;
  for (int32_t n = 0; n < header.element_count; ++n) {
    // Cleared for each record so that a short one is not filled up with bytes of the one before.
    buffer.assign(graph_element_room, 0);
    host::RecordBlock record{buffer.data(), static_cast<int32_t>(buffer.size())};
    host::Status status = catalogs.read(segment, &record);
    if (host::failed(status) || status == host::status::record_cut ||
        record.type != host::segment_record::element ||
        record.length < static_cast<int32_t>(sizeof(host::GraphElementRecord)))
      return -1;
    host::GraphElementRecord r{};
    std::memcpy(&r, buffer.data(), sizeof r);
    // A negative count is taken as 0 here because the cast would turn it into a huge size; the
    // test below then refuses the record.
    const size_t points_size = static_cast<size_t>(std::max(0, r.point_count)) * 2 * sizeof(double);
    // The points and then the text follow the fixed part: 2 points and 5 characters need 32 + 5
    // bytes after it. A record shorter than its own counts say is refused before anything is
    // copied.
    if (r.point_count < 0 || r.text_length < 0 ||
        sizeof r + points_size + static_cast<size_t>(r.text_length) >
            static_cast<size_t>(record.length))
      return -1;
    // Comes after the length test, because it reads the points from the buffer.
    if (!element_fits(r, buffer.data() + sizeof r)) {
      current().log().literal("ERROR: Element " + std::to_string(n + 1) +
                              " of the graph has a point or a text height outside -10000 to "
                              "10000 percent of the graph.");
      return -1;
    }
    auto* e = static_cast<host::GraphElement*>(
        pool->allocate(pool, sizeof(host::GraphElement), host::pool_flags::zero_fill));
    // Elements read before this one stay in the tree, which the caller releases with gtrfree.
    if (!e) return host::status::no_memory;
    e->kind = r.kind;
    e->shape = r.shape;
    // Without a table, or with an index outside it, the element gets -1, which both drawing
    // routines turn into the graph's first colour.
    e->colour = r.colour >= 0 && r.colour < 256 && remap ? remap[r.colour] : -1;
    e->fill = r.fill;
    e->text_height = r.text_height;
    std::memcpy(e->font, r.font, sizeof e->font);
    std::memcpy(e->link_shape, r.link_shape, sizeof e->link_shape);
    e->point_count = r.point_count;
    // An element without points gets a null pointer, so a null counts as a failed allocation only
    // when the size is not zero.
    e->points = points_size ? static_cast<double*>(pool->allocate(pool, points_size, 0)) : nullptr;
    e->text_length = r.text_length;
    e->text = r.text_length ? static_cast<char*>(pool->allocate(pool, r.text_length, 0)) : nullptr;
    if ((points_size && !e->points) || (r.text_length && !e->text)) {
      // The element is not linked yet, so gtrfree would not find it; it has to be released here.
      free_element(pool, e);
      return host::status::no_memory;
    }
    if (points_size) std::memcpy(e->points, buffer.data() + sizeof r, points_size);
    if (r.text_length) std::memcpy(e->text, buffer.data() + sizeof r + points_size, r.text_length);
    // Appended at the end, so the tree keeps the order of the records, which is the drawing order.
    if (t->last) {
      t->last->next = e;
    } else {
      t->first = e;
    }
    t->last = e;
    ++t->count;
    t->flags |= host::tree_flags::box;
    if (r.shape == host::graph_shape::linked_area) t->flags |= host::tree_flags::attributes;
  }
  return 0;
}

// The link texts are read with the elements: nothing is left to read.
int32_t k_gtrratr(void* tree) { return tree ? 0 : -1; }

int32_t k_gtrrbox(void* tree) {
  auto* t = static_cast<host::GraphTree*>(tree);
  if (!t) return -1;
  bool any = false;
  for (const host::GraphElement* e = t->first; e; e = e->next) {
    // Deleted elements and linked areas are not drawn as shapes, so they do not widen the box.
    if ((e->flags & host::element_flags::deleted) || e->shape == host::graph_shape::linked_area)
      continue;
    for (int32_t i = 0; i < e->point_count; ++i) {
      const double x = e->points[2 * i], y = e->points[2 * i + 1];
      // The first point seeds all four sides; starting from zeros would pull the origin into the
      // box. The sides are lowest x, lowest y, highest x and highest y.
      if (!any) {
        t->box[0] = t->box[2] = x;
        t->box[1] = t->box[3] = y;
        any = true;
      }
      t->box[0] = std::min(t->box[0], x);
      t->box[1] = std::min(t->box[1], y);
      t->box[2] = std::max(t->box[2], x);
      t->box[3] = std::max(t->box[3], y);
    }
  }
  // A tree with nothing to draw gets a box of zeros, not the one from an earlier call.
  if (!any) std::fill(std::begin(t->box), std::end(t->box), 0.0);
  return 0;
}

int32_t k_gtrmark(void* element, int32_t flags) {
  auto* e = static_cast<host::GraphElement*>(element);
  if (!e) return -1;
  // Any mark other than deleted brings the element back, as deleting only sets a flag and keeps
  // its data.
  if (flags == host::element_mark::deleted) {
    e->flags |= host::element_flags::deleted;
  } else {
    e->flags &= ~host::element_flags::deleted;
  }
  return 0;
}

// 1 when the element's points span the tree's box.
int32_t k_gtrsbx(void* tree, void* element) {
  auto* t = static_cast<host::GraphTree*>(tree);
  auto* e = static_cast<host::GraphElement*>(element);
  // An element without points spans nothing, and the test also guards the reads of point 0 below.
  if (!t || !e || e->point_count < 1) return 0;
  double box[4] = {e->points[0], e->points[1], e->points[0], e->points[1]};
  for (int32_t i = 1; i < e->point_count; ++i) {
    box[0] = std::min(box[0], e->points[2 * i]);
    box[1] = std::min(box[1], e->points[2 * i + 1]);
    box[2] = std::max(box[2], e->points[2 * i]);
    box[3] = std::max(box[3], e->points[2 * i + 1]);
  }
  // Compared with the box that gtrrbox last worked out, so that has to run first and again after
  // an edit. With a box of 10 to 90 both ways, an element from 0 to 100 gives 1 and one from 20 to
  // 100 gives 0.
  return box[0] <= t->box[0] && box[1] <= t->box[1] && box[2] >= t->box[2] && box[3] >= t->box[3]
             ? 1
             : 0;
}

int32_t k_gedaply(void* tree, int32_t kind, va_list args) {
  auto* t = static_cast<host::GraphTree*>(tree);
  if (!t) return -1;
  // Both arguments are taken before the kind is looked at, so a caller has to pass two doubles, x
  // and then y.
  const double x = va_arg(args, double);
  const double y = va_arg(args, double);
  if (kind != host::graph_edit::move && kind != host::graph_edit::scale)
    return host::status::not_supported;
  // Deleted elements are edited too, so one that is restored later still lines up with the rest.
  for (host::GraphElement* e = t->first; e; e = e->next) {
    for (int32_t i = 0; i < e->point_count; ++i) {
      if (kind == host::graph_edit::move) {
        e->points[2 * i] += x;
        e->points[2 * i + 1] += y;
      } else {
        // Scaling works from the origin at the lower left: a factor of 0.5 takes a point at 80
        // percent to 40.
        e->points[2 * i] *= x;
        e->points[2 * i + 1] *= y;
      }
    }
    // Text height is a vertical measure, so it follows the y factor; a move leaves it alone.
    if (kind == host::graph_edit::scale) e->text_height *= y;
  }
  return 0;
}

// ---- the plays

int32_t k_ggplini(int32_t, void* play_block) {
  auto* block = static_cast<host::GraphPlayBlock*>(play_block);
  if (!block) return -1;
  *block = host::GraphPlayBlock{};
  // The stages of a play in order: 1 is prepared, 2 drawn and 3 ended; ggpltrm writes an image
  // only from stage 2.
  block->stage = 1;
  return 0;
}

int32_t k_ggplgtr(void* play_block) {
  auto* block = static_cast<host::GraphPlayBlock*>(play_block);
  host::GraphicsSubLibrary* state = sublibrary();
  if (!block || !state) return -1;
  // Draws the tree held in the task's state, with the drawn elements and hot spots counted in the
  // block.
  host::Status status = play_tree(play(), state, state->tree, block);
  block->stage = 2;
  return status;
}

int32_t k_ggpltrm(void* play_block) {
  auto* block = static_cast<host::GraphPlayBlock*>(play_block);
  GraphPlay::State& s = play();
  host::GraphicsSubLibrary* state = sublibrary();
  if (!block) return -1;
  host::Status status = 0;
  // An easel has received its drawing during the play; only an image still has to be written out.
  if (block->stage == 2 && s.output != Output::easel && s.output != Output::none)
    status = write_image(s, state, state ? graph_field(state->header.name, 8) : "");
  // Fonts are made by easel plays only, so the list is empty for an image and no printing service
  // is called.
  for (const auto& font : s.fonts) EASEL(yugdfrf)(s.easel, font.second);
  s.fonts.clear();
  block->stage = 3;
  return status;
}

// A direct play of an entry of the registered catalog.
int32_t k_ggplay(const char* entry_name) {
  GraphPlay::State& s = play();
  host::GraphicsSubLibrary* state = sublibrary();
  // Needs a catalog registered by ggadcat beforehand.
  if (!s.catalog || !entry_name) return host::status::not_supported;
  const std::string name = graph_field(entry_name, 32);
  Catalogs& catalogs = current().catalogs();
  host::EntryBlock block{};
  block.catalog = s.catalog;
  block.name_length = static_cast<int16_t>(std::min<size_t>(name.size(), 32));
  std::memcpy(block.name, name.data(), block.name_length);
  std::memcpy(block.type, graph_segment_type, sizeof graph_segment_type);
  block.mode = host::member_mode::read;
  void* member = nullptr;
  host::Status status = catalogs.open_member(&block, &member, false);
  if (host::failed(status)) return status;
  host::GraphSegmentHeader header{};
  host::RecordBlock head{&header, sizeof header};
  status = catalogs.read(member, &head);
  // The output has to be open before the colours are added, because ggadclr stores them in the
  // output's palette or on its easel.
  if (!host::failed(status)) status = k_ggsop(0);
  int32_t remap[256];
  // Indexes that the colour table does not mention stay at -1 and draw in the first colour.
  std::fill(std::begin(remap), std::end(remap), -1);
  if (!host::failed(status) && header.colour_count > 0) {
    // Space for at most 256 colours, the size of the remap table, whatever count the header gives.
    std::vector<host::GraphColour> colours(
        static_cast<size_t>(std::min<int32_t>(header.colour_count, 256)));
    host::RecordBlock table{colours.data(),
                            static_cast<int32_t>(colours.size() * sizeof(host::GraphColour))};
    status = catalogs.position(member, header.colour_table, 1);
    if (!host::failed(status)) status = catalogs.read(member, &table);
    for (host::GraphColour& c : colours) {
      // Once the status has failed the remaining colours are passed over, and an index outside the
      // table is not written.
      if (host::failed(status) || c.index < 0 || c.index >= 256) continue;
      // The grey conversion has to come first, so that the device is given the converted colour.
      k_ggremap(&c);
      const int32_t device = k_ggadclr(&c);
      // Running out of memory ends the play; other refusals leave the entry's own index in the
      // table.
      if (host::same_status(device, host::status::no_memory)) status = device;
      remap[c.index] = device >= 0 ? device : c.index;
    }
  }
  host::PoolObject* pool = current().gcb()->task_pool;
  auto* tree = static_cast<host::GraphTree*>(k_gtralc(pool, 1, 16));
  if (!host::failed(status) && !tree) status = host::status::no_memory;
  if (!host::failed(status)) {
    const int32_t read = k_gtrrdpm(member, tree, remap);
    // gtrrdpm answers either a status or a plain -1; the memory status is passed on and the rest
    // becomes bad_catalog_request.
    if (host::same_status(read, host::status::no_memory)) {
      status = read;
    } else if (read != 0) {
      status = host::status::bad_catalog_request;
    }
  }
  // No play block exists for a direct play, so nothing is counted.
  if (!host::failed(status)) status = play_tree(s, state, tree, nullptr);
  if (!host::failed(status) && s.output != Output::easel)
    status = write_image(s, state, graph_field(header.name, 8));
  // The steps above test the status instead of returning, so every path after the open comes
  // through here and both the tree and the member are released.
  if (tree) k_gtrfree(pool, tree, 127);
  catalogs.close_member(member);
  return status;
}

}  // namespace

bool graph_size_fits(double width, double height, bool image) {
  // A side of 0 is drawn as a line of one pixel.
  const auto side = [](double inches) { return inches >= 0 && inches <= most_graph_inches; };
  if (!side(width) || !side(height)) return false;
  const auto pixels = [](double inches) {
    // Repeats the rounding of ggsop, with at least one pixel a side, so the product checked here
    // is the size that will be allocated. It is worked in double and cannot overflow.
    return std::max(1.0, std::round(inches * image_pixels_per_inch));
  };
  return !image || pixels(width) * pixels(height) <= most_image_pixels;
}

bool graph_percent_fits(double percent) {
  // Written as two positive comparisons, so a value that is not a number does not fit.
  return percent >= -most_graph_percent && percent <= most_graph_percent;
}

GraphPlay::GraphPlay() : state_(std::make_unique<State>()) {}
GraphPlay::~GraphPlay() = default;

// The entries are plain functions that find their state through the current kernel, not through
// this object, so a call made by way of the table acts on the kernel that is current at that
// moment.
void GraphPlay::install(ServiceTable& table) {
  KERNEL_INSTALL(table, ggznew, &k_ggznew);
  KERNEL_INSTALL(table, gginit, &k_gginit);
  KERNEL_INSTALL(table, ggstop, &k_ggstop);
  KERNEL_INSTALL(table, ggadcat, &k_ggadcat);
  KERNEL_INSTALL(table, ggsop, &k_ggsop);
  KERNEL_INSTALL(table, ggbtbl, &k_ggbtbl);
  KERNEL_INSTALL(table, ggremap, &k_ggremap);
  KERNEL_INSTALL(table, ggadclr, &k_ggadclr);
  KERNEL_INSTALL(table, ggsor, &k_ggsor);
  KERNEL_INSTALL(table, ggsfr, &k_ggsfr);
  KERNEL_INSTALL(table, gtralc, &k_gtralc);
  KERNEL_INSTALL(table, gtrfree, &k_gtrfree);
  KERNEL_INSTALL(table, gtrrdpm, &k_gtrrdpm);
  KERNEL_INSTALL(table, gtrratr, &k_gtrratr);
  KERNEL_INSTALL(table, gtrrbox, &k_gtrrbox);
  KERNEL_INSTALL(table, gtrmark, &k_gtrmark);
  KERNEL_INSTALL(table, gtrsbx, &k_gtrsbx);
  KERNEL_INSTALL(table, gedaply, &k_gedaply);
  KERNEL_INSTALL(table, ggplini, &k_ggplini);
  KERNEL_INSTALL(table, ggplgtr, &k_ggplgtr);
  KERNEL_INSTALL(table, ggpltrm, &k_ggpltrm);
  KERNEL_INSTALL(table, ggplay, &k_ggplay);
}

}  // namespace kernel
