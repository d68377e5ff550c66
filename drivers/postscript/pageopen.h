// The steps of the device open the PostScript and PDF drivers take alike, one body for both:
// the permanent colours and the font list, the status colours from the first two colours,
// the margins kept in the options, and the text grid of the device information.
#pragma once
#include <algorithm>
#include <cstdint>

#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpgda.h"
#include "host/printing.h"

// The colour list (colour or grey as the options say) and the font list of the driver's
// block; the easel's text and background colours are the list's first two. A font list
// without a default font is memory that ran out, and so is a default font whose request ran
// out of memory (other failures of its request leave the fallback Courier).
template <typename Colour, typename Block>
host::Status open_colours_and_fonts(host::TaskContext* context, host::Easel* easel, Block* block) {
  if (const host::Status s = InitializeColorList(context, block, easel->options.colour); host::failed(s))
    return s;
  const host::Status fonts = InitializeFontList(context, block, &easel->options.printer_name);
  if (!block->default_font || host::same_status(fonts, host::status::no_memory)) return host::status::no_memory;
  easel->status.text_colour = static_cast<Colour*>(block->colours)->handle;
  easel->status.background_colour = static_cast<Colour*>(block->colours->older)->handle;
  return host::status::ok;
}

// The margins the device attributes settled on, kept in the easel's options.
inline void keep_page_margins(host::Easel* easel, const DeviceAttributes& a) {
  easel->options.left_margin = a.left_margin;
  easel->options.right_margin = a.right_margin;
  easel->options.top_margin = a.top_margin;
  easel->options.bottom_margin = a.bottom_margin;
}

// The rows and columns of text the page holds in the default font's height and width. A
// font too small to measure counts one dot.
inline void set_text_grid(void* handle, const DeviceAttributes& a, host::DeviceInfo& info) {
  host::FontAttributeItem grid[2] = {};
  grid[0].code = 13;  // character height
  grid[1].code = 8;   // average width
  yugp::yugqfat(handle, 0, grid, 2);
  info.text_rows = std::max(a.page_height / std::max(grid[0].value, 1), 1);
  info.text_columns = std::max(a.page_width / std::max(grid[1].value, 1), 1);
}
