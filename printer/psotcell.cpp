// PRINTER.ROW and PRINTER.TCELL: the printer destination's rows and cells. The page sends
// render (788) to each placed object twice: in render pass 1 a cell draws its background, in
// pass 2 its rules and its text lines, through the paged-formatting support.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/genfmt.h"
#include "common/genpanel.h"
#include "common/pdfmark.h"
#include "common/wobmth.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentcline.h"
#include "gendoc/gentrow.h"
#include "common/genutil.h"
#include "common/handles.h"
#include "host/imageservices.h"
#include "host/services.h"
#include "printer/psodoc.h"
#include "printer/psoenv.h"
#include "printer/psorowpnl.h"
#include "printer/psotcell.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

constexpr uint32_t no_colour_value = 0x8038;
constexpr uint32_t wrapped_marks = 0x1F000000;
constexpr uint32_t text_hidden = 0x10000000;
constexpr int32_t clip_slack = 5;
constexpr int32_t border_colour_slot = 46;
constexpr int32_t padding_slot = 28;
constexpr int16_t frame_attribute = 676;
constexpr int32_t flyover_slot = 15;
constexpr int32_t url_slot = 22;
constexpr int32_t link_colour_slot = 42;
constexpr int32_t foreground_slot = 45;
constexpr int32_t cell_spacing_slot = 27;
constexpr int32_t background_image_slot = 13;
constexpr int32_t rule_slot = 41;
constexpr int32_t frame_rules_slot = 68;  // the table's frame-and-rules word
constexpr int32_t as_is_slot = 63;
constexpr uint32_t frame_as_rule = 0x20000;
constexpr uint32_t all_frame_rules = 0x2003;
constexpr uint32_t page_top_rule = 0x400000;
constexpr uint32_t page_bottom_rule = 0x800000;
constexpr uint32_t drop_left_rule = 0x01000000;   // a column flag: the cell draws no left rule
constexpr uint32_t last_wrapped = 0x02000000;
constexpr uint32_t drop_top_rule = 0x04000000;    // a column flag: the cell draws no top rule
constexpr uint32_t first_wrapped = 0x08000000;
constexpr uint32_t row_draws_nothing = 0x1C000000;
constexpr int16_t row_attribute = 1371;
constexpr int16_t row_edges_attribute = 2081;
constexpr int32_t do_mods = 2554;
// The table's find_row: the last row of a span on this page.
constexpr int32_t find_row = 1705;
constexpr int16_t find_row_row = 1706;
constexpr int16_t find_row_count = 211;
constexpr int16_t find_row_found = 144;
constexpr int16_t find_row_looked_at = 2238;  // the last row looked at (an object)
constexpr int16_t find_row_counted = 2239;    // the number of rows counted

// Where a plain text's lines in a row taller than a page go on from: the state after the last
// line drawn on an earlier page, so that each page breaks only its own lines and the lines
// below it once, not the whole text again. Kept for the text, width and start it was found
// with; a text with escapes or control bytes walks from its start every page.
struct TallLines {
  bool kept;
  const char* text;
  int32_t length;
  int32_t width;
  int32_t origin;     // the first baseline, from the row's top
  int32_t position;   // the next line's start
  int32_t baseline;   // the last drawn line's baseline, from the row's top
  int32_t last_end;   // the end of the text's last line, from the row's top (0: not walked)
  LineMetrics previous;
  AttributeItem* style;
  FontRecord* font;
  int32_t* colour;
  char just;
};

struct CellFields {
  PlacedFields placed;
  host::Object* title_of;   // 2166
  int32_t span_rows_drawn;  // 2248
  int32_t carried_page;
  int32_t carried_rows;
  int32_t table_x;          // 2508
  uint32_t own_edges;       // the cell's edge bits before a row span's joined them
  int32_t frame_below;      // cell_start's FRAME was "BELOW": a rule's cell
  int32_t tall_drawn_to;    // in a row taller than a page: the end (from the row's top) of the
                            // last line drawn on an earlier page
  TallLines tall_lines;     // and where its lines go on from
};

host::ClassNode* parent_class(const void* class_argument) {
  return static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class;
}

int32_t* colour_of(const AttributeItem* slots, int32_t slot) {
  if (!slots) return nullptr;
  const AttributeItem& item = slots[slot];
  if (!item.type || !item.value.address || static_cast<uint32_t>(item.word) == no_colour_value)
    return nullptr;
  return static_cast<int32_t*>(item.value.address);
}

int32_t int_slot(const AttributeItem* slots, int32_t slot) {
  return slots && slots[slot].type ? item_int(slots[slot]) : 0;
}

uint32_t table_slots_word(const AttributeItem* table_slots) {
  return static_cast<uint32_t>(int_slot(table_slots, frame_rules_slot));
}

std::string_view slot_text(const AttributeItem* slots, int32_t slot) {
  return slots && slots[slot].type == host::type::string ? item_text(slots[slot]) : std::string_view{};
}

int32_t* link_colour(PrintContext* c, const AttributeItem* slots) {
  int32_t* colour = colour_of(slots, link_colour_slot);
  return colour ? colour : c->default_text_colour;
}

// The flyover note: an annotation with the note's text in a box at least 4 by 3 annotation
// units (a seventh of the x resolution) at the cell's top left.
Status flyover(PrintContext* c, std::string_view text, int32_t x, int32_t top, int32_t width,
               int32_t height, int32_t unit) {
  PdfmarkItem items[3]{};
  items[0] = {.key = "Title", .key_length = 5, .kind = pdfmark_value::text};
  items[0].text = "Flyover";
  items[0].length = 7;
  items[1] = {.key = "Contents", .key_length = 8, .kind = pdfmark_value::text};
  items[1].text = text.data();
  items[1].length = static_cast<int32_t>(text.size());
  items[2] = {.key = "Rect", .key_length = 4, .kind = pdfmark_value::rectangle};
  items[2].x = x;
  items[2].y = top;
  items[2].width = std::max(width, 4 * unit);
  items[2].height = std::max(height, 3 * unit);
  const PdfmarkRequest request{pdfmark_kind::annotation, nullptr, 0, items, 3};
  return pdf_spcl(c, c->drawing_easel, &request);
}

// The link of a cell's URL over its box. A destination name ("#name") goes to a destination
// of this document, a PDF file (relative or "file:") to a remote destination, anything else
// to a URI action that carries the whole URL as a PostScript string.
Status link(PrintContext* c, std::string_view url, int32_t x, int32_t top, int32_t width,
            int32_t height, int32_t* colour) {
  // 1.
  std::string text(url);
  const std::string_view base(c->attribute_977_text.data ? c->attribute_977_text.data : "",
                              static_cast<size_t>(std::max(c->attribute_977_text.length, 0)));
  if (!base.empty() && text.find(':') == std::string::npos && (text.empty() || text[0] != '#'))
    text = std::string(base) + text;
  // 2.
  if (!text.empty() && text[0] == ':') text.erase(0, 1);
  const size_t hash = text.find('#');
  const std::string target = text.substr(0, hash);
  const std::string destination = hash == std::string::npos ? "" : text.substr(hash + 1);
  // 3.
  const auto ends_with = [](const std::string& t, std::string_view end) {
    return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
  };
  std::vector<PdfmarkItem> items;
  const auto add = [&](const char* key, int32_t kind) -> PdfmarkItem& {
    items.push_back({.key = key, .key_length = static_cast<int32_t>(std::strlen(key)), .kind = kind});
    return items.back();
  };
  std::string action;
  std::string file;
  if (target.empty() && hash != std::string::npos) {
    PdfmarkItem& d = add("Dest", pdfmark_value::name);
    d.text = destination.data();
    d.length = static_cast<int32_t>(destination.size());
  } else if ((target.find(':') == std::string::npos || target.rfind("file:", 0) == 0) &&
             ends_with(target, ".pdf")) {
    PdfmarkItem& a = add("Action", pdfmark_value::name);
    a.text = "GoToR";
    a.length = 5;
    file = target.rfind("file:", 0) == 0 ? target.substr(5) : target;
    PdfmarkItem& f = add("File", pdfmark_value::text);
    f.text = file.data();
    f.length = static_cast<int32_t>(file.size());
    if (hash != std::string::npos) {
      PdfmarkItem& d = add("Dest", pdfmark_value::name);
      d.text = destination.data();
      d.length = static_cast<int32_t>(destination.size());
    }
  } else {
    action = "<< /S /URI /URI " + postscript_string(text) + ">>";
    PdfmarkItem& a = add("Action", pdfmark_value::raw);
    a.text = action.data();
    a.length = static_cast<int32_t>(action.size());
  }
  PdfmarkItem& r = add("Rect", pdfmark_value::rectangle);
  r.x = x;
  r.y = top;
  r.width = width;
  r.height = height;
  // The array's items carry its key too: a PDF driver reads every item by its key, and an
  // empty key would match the first key it tests.
  PdfmarkItem& start = add("Border", pdfmark_value::array_start);
  start.count = 3;
  for (int i = 0; i < 3; ++i) add("Border", pdfmark_value::integer).integer = 2;
  add("Border", pdfmark_value::array_end);
  // The colour's own components go with it; a colour the device never defined (a printer
  // without colour defines none) has no handle the device could answer for.
  host::DeviceColourRequest own{};
  if (colour) {
    const auto* fields = reinterpret_cast<const ColourFields*>(colour);
    own = fields->request;
    if (!fields->defined) own.handle = -1;
  }
  add("Color", pdfmark_value::colour).colour = colour ? &own : nullptr;
  const PdfmarkRequest request{pdfmark_kind::annotation, "Link", 4, items.data(),
                               static_cast<int32_t>(items.size())};
  return pdf_spcl(c, c->drawing_easel, &request);
}

// ---- PRINTER.TCELL

// What a printed cell's start reads of its items. The generic cell's start reads some thirty
// codes of the same items after the first: one walk picks both sets, and the generic start is
// offered its part instead of walking them again.
constexpr int16_t own_start_codes[] = {pattr::same_line, pattr::bottom_up, frame_attribute};
constexpr auto start_codes = joined_codes<gendoc::cell_start_codes, own_start_codes>();

struct OwnItems {
  const AttributeItem* same_line;
  const AttributeItem* bottom_up;
  const AttributeItem* frame;
};

void take_own_items(CellFields& f, const OwnItems& own) {
  f.placed.same_line = own.same_line ? item_int(*own.same_line) : 0;
  f.placed.bottom_up = own.bottom_up ? item_int(*own.bottom_up) : 0;
  f.frame_below = own.frame && own.frame->type == host::type::string && item_text(*own.frame) == "BELOW";
}

Status cell_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // The first item is the created cell's: the walk of the rest is the walk of the whole list
  // but for it, which stands before every other item of its code. A first item that continues
  // the list elsewhere is walked as the list is.
  if (count < 2 || !list || list[0].code == host::attr::continuation) {
    Status status = wobmth(object, parent_class(class_argument), psel::cell_start, count, list);
    if (host::failed(status)) return status;
    const ItemPick<own_start_codes> given(list, count);
    take_own_items(instance_data<CellFields>(object, class_argument),
                   {given.find<pattr::same_line>(), given.find<pattr::bottom_up>(),
                    given.find<frame_attribute>()});
    return status;
  }
  const auto or_first = [&](AttributeItem* picked, int16_t code) -> const AttributeItem* {
    return picked ? picked : list[0].code == code ? &list[0] : nullptr;
  };
  auto& generic = parent_data<gendoc::CellFields>(object, class_argument);
  // A row that walked the list already offers the generic start its pick, with the items of
  // the codes that one does not read: this class's own are among those.
  static_assert(std::size(start_codes) ==
                    std::size(gendoc::cell_start_codes) + std::size(own_start_codes),
                "an own code the generic start reads too would not be among the others");
  const auto own_items = [&](const auto& pick) -> OwnItems {
    return {or_first(pick.template find<pattr::same_line>(), pattr::same_line),
            or_first(pick.template find<pattr::bottom_up>(), pattr::bottom_up),
            or_first(pick.template find<frame_attribute>(), frame_attribute)};
  };
  Status status;
  OwnItems picked;
  ItemPick<own_start_codes> own;
  if (ItemPick<gendoc::cell_start_codes>::offered(generic.offered, list + 1, count - 1) &&
      take_others(generic.offered, own)) {
    status = wobmth(object, parent_class(class_argument), psel::cell_start, count, list);
    picked = own_items(own);
  } else {
    const ItemPick<start_codes> given(list + 1, count - 1);
    generic.offered = given.offer<gendoc::cell_start_codes>(list + 1, count - 1);
    status = wobmth(object, parent_class(class_argument), psel::cell_start, count, list);
    generic.offered = {};
    picked = own_items(given);
  }
  if (host::failed(status)) return status;
  take_own_items(instance_data<CellFields>(object, class_argument), picked);
  return status;
}

Status cell_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = wobmth(object, parent_class(class_argument), psel::cell_end, count, list);
  if (host::failed(status)) return status;
  auto& g = parent_data<gendoc::CellFields>(object, class_argument);
  const AttributeItem* slots = g.slots;
  if (!slots) return status;
  const auto take = [&](int32_t slot, int32_t flags) {
    if (slots[slot].type != host::type::string || slots[slot].length <= 0) return;
    const std::string_view text = item_text(slots[slot]);
    append_gen_string(g.print_context, static_cast<Object*>(object)->pool, &g.text, text.data(),
                      static_cast<int32_t>(text.size()), gen::no_split, gen::raw_append | flags);
  };
  take(pslot::preimage, gen::insert_at_front);
  take(pslot::postimage, 0);
  return status;
}

// The widths of a cell's four sides: a frame edge (not counted as a rule) takes the table's
// CELLSPACING; a rule takes the cell's own rule width, else BORDERWIDTH where the edge bit
// says the side lies on the table's border, else CELLSPACING.
struct Sides {
  int32_t left, right, top, bottom;
};

Sides side_widths(uint32_t rules, uint32_t edges, int32_t own_width, const AttributeItem* table_slots) {
  const int32_t spacing = int_slot(table_slots, cell_spacing_slot);
  const int32_t border = int_slot(table_slots, pslot::border_width);
  const auto side = [&](uint32_t bit) {
    if ((rules & (bit << 4)) && !(rules & frame_as_rule)) return spacing;
    if (!(rules & bit)) return 0;
    if (own_width) return own_width;
    return (edges & bit) ? border : spacing;
  };
  return {side(rule_bit::left), side(rule_bit::right), side(rule_bit::top), side(rule_bit::bottom)};
}

gendoc::ColumnLayout* last_column(const gendoc::CellFields& g) {
  gendoc::ColumnLayout* column = g.first_column;
  for (int32_t i = 1; column && i < g.column_span && column->next_in_table; ++i) column = column->next_in_table;
  return column;
}

// The width of the columns a cell spans that stand in the current panel.
int32_t spanned_width(const gendoc::CellFields& g) {
  int32_t width = 0;
  gendoc::ColumnLayout* column = g.first_column;
  for (int32_t i = 0; column && i < g.column_span; ++i, column = column->next_in_table)
    if (!column->excluded) width += column->total_width;
  return width;
}

// Step 4: a cell spanning rows reaches down to the last row of its span on this page; when the
// span goes on past the page, the cell notes how far it got and joins the row it continues in.
Status extend_row_span(Object* self, gendoc::CellFields& g, CellFields& f, PrintContext* c, Object* row,
                       int32_t* extension) {
  PageState& p = c->page;
  const int32_t page_number = p.page ? p.page->page_number : 0;
  if (f.carried_rows && f.carried_page < page_number && c->current_panel <= 0) {
    f.span_rows_drawn += f.carried_rows;
    f.carried_rows = 0;
  }
  if (g.row_span <= 1 || !g.table || !row) return host::status::ok;
  const int32_t rest = g.row_span - f.span_rows_drawn;
  ItemList asked{address_item(find_row_row, row), int_item(find_row_count, rest),
                 result_item(find_row_found, host::type::object),
                 result_item(find_row_looked_at, host::type::object),
                 result_item(find_row_counted, host::type::int32)};
  Status status = send_attributes(g.table, find_row, asked);
  if (host::failed(status)) return status;
  auto* last = static_cast<Object*>(item_object(asked[2]));
  const int32_t found = item_int(asked[4]);
  if (!last) return host::status::ok;
  if (!f.own_edges) f.own_edges = g.edge_bits;
  ItemList again{int_item(pattr::remeasure, 1)};
  if (host::failed(status = send_attributes(last, psel::measure, again))) return status;
  ItemList own{int_item(pattr::remeasure, 1)};
  if (host::failed(status = send_attributes(row, psel::measure, own))) return status;
  // The box reaches down to the bottom of the span's last row on this page.
  namespace ra = gendoc::row_attr;
  ItemList last_words{result_item(pattr::y, host::type::int32),
                      result_item(ra::height_below, host::type::int32),
                      result_item(pattr::edges, host::type::int32),
                      result_item(ra::cells, host::type::fixed_array)};
  ItemList own_words{result_item(pattr::y, host::type::int32),
                     result_item(ra::height_below, host::type::int32)};
  if (host::failed(status = get_attributes(last, last_words)) ||
      host::failed(status = get_attributes(row, own_words)))
    return status;
  *extension = std::max((item_int(last_words[0]) + item_int(last_words[1])) -
                            (item_int(own_words[0]) + item_int(own_words[1])), 0);
  const auto last_edges = static_cast<uint32_t>(item_int(last_words[2]));
  g.edge_bits |= last_edges;
  gendoc::mark_cell_watched(g);
  if ((last_edges & rule_bit::bottom) && (table_slots_word(g.environment_slots) & rule_bit::bottom) &&
      !(f.own_edges & rule_bit::bottom)) {
    g.size.rules |= rule_bit::bottom;
    g.edge_bits |= rule_bit::bottom;
  }
  if (found >= rest) return host::status::ok;
  // The span goes on on a later page: the cell joins the row where it continues, the first
  // row past this page (the one find_row stopped at), so that it starts the next page. Were
  // it the span's last row here, the page would draw the cell a second time in that row.
  f.carried_rows = found;
  f.carried_page = page_number;
  auto* next = static_cast<Object*>(item_object(asked[3]));
  if (!next || next == last) return host::status::ok;
  ItemList next_cells{result_item(ra::cells, host::type::fixed_array)};
  if (host::failed(status = get_attributes(next, next_cells))) return status;
  auto* cells = static_cast<ObjectList*>(next_cells[0].pointer);
  if (!cells || find_gen_obj(cells, self) >= 0) return host::status::ok;
  if (host::failed(status = send_items(self, host::selector::bind, {}))) return status;
  return add_gen_obj(cells, self) < 0 ? host::status::no_memory : host::status::ok;
}

// Step 14.3: a line height asked for by the text resizes the line.
void apply_line_factor(PrintContext* c, const FontRecord* font, LineMetrics& m, int32_t length) {
  if (c->line_count <= 0 || !font) return;
  const auto height = static_cast<int32_t>(c->line_count * (font->ascent + font->descent));
  const int32_t own = m.ascent + m.descent;
  if (height >= own) {
    m.descent = height - m.ascent;
  } else if (length == 0 && own > 0) {
    m.ascent = static_cast<int32_t>(static_cast<int64_t>(m.ascent) * height / own);
    m.descent = height - m.ascent;
  }
  c->line_count = 0;
}

// Step 14.6: rules of the given thickness fill the line's free space on both sides of its text,
// a space's width away from it, at half the font's ascent above the baseline.
Status line_rules(PrintContext* c, const FontRecord* font, int32_t thickness, int32_t left, int32_t right,
                  int32_t text_start, int32_t text_width, int32_t baseline, int32_t* colour) {
  if (!font) return host::status::ok;
  const int32_t y = baseline - font->half_ascent;
  const int32_t gap = font->blank_width;
  Status status = put_rect(c, left, y, text_start - gap - left, thickness, colour);
  if (host::failed(status)) return status;
  const int32_t after = text_start + text_width + gap;
  return put_rect(c, after, y, right - after, thickness, colour);
}

// Step 9: the background image, scaled to the box, drawn with its bottom left corner at the
// box's bottom left through the print context's own placement record.
Status background_image(PrintContext* c, std::string_view escape, int32_t x, int32_t bottom, int32_t width,
                        int32_t height, AttributeItem* style) {
  uint32_t handle = 0;
  std::memcpy(&handle, escape.data() + 3, sizeof handle);
  const auto* image = static_cast<const ImagePlacement*>(address_of(&c->handles, handle));
  auto* module = static_cast<host::ImageServices*>(c->image_module);
  if (!image || !module) return host::status::ok;
  ImagePlacement& own = c->own_image;
  own.number = image->number;
  void* number[1] = {&own.number};
  if (host::failed(module->operate(module, host::image_operation::before_select, 1, number)) ||
      host::failed(module->operate(module, host::image_operation::select, 1, number)))
    return host::status::ok;
  double size[2] = {static_cast<double>(width), static_cast<double>(height)};
  void* scale[2] = {&size[0], &size[1]};
  if (host::failed(module->operate(module, host::image_operation::scale, 2, scale))) return host::status::ok;
  own.width = own.width_2 = width;
  own.height = own.height_2 = own.height_3 = height;
  char text[7] = {3, 'I', ':'};
  const uint32_t own_handle = handle_of(&c->handles, &own);
  std::memcpy(text + 3, &own_handle, sizeof own_handle);
  return put_line(c, text, 7, x, bottom, style);
}

// Step 15, after pass 2 (also after a failure): the transient marks go, the cell's own edge
// bits come back, and the wrapped-row marks pass to its columns for the cells drawn after it.
Status finish_pass(PrintContext* c, gendoc::CellFields& g, uint32_t saved, Status status) {
  if (c->page.render_pass != 2) return status;
  const uint32_t edges = g.edge_bits;
  g.edge_bits = saved & ~wrapped_marks;
  if (g.first_column) {
    // Only the marks a wrapped row left: the column's first and last bits are the layout's.
    const uint32_t first_flags = g.first_column->flags;
    g.first_column->flags &= ~(drop_top_rule | drop_left_rule);
    gendoc::ColumnLayout* last = nullptr;
    uint32_t last_flags = 0;
    if (saved & wrapped_marks) {
      if (saved & first_wrapped) g.first_column->flags |= drop_top_rule;
      if (saved & last_wrapped) {
        last = last_column(g);
        if (last) {
          last_flags = last->flags;
          last->flags |= drop_left_rule;
        }
      }
    }
    if (g.first_column->flags != first_flags || (last && last->flags != last_flags))
      ++c->columns_written;
  }
  if (g.edge_bits & page_bottom_rule) g.edge_bits &= ~static_cast<uint32_t>(rule_bit::bottom);
  if (g.edge_bits & page_top_rule) g.edge_bits &= ~static_cast<uint32_t>(rule_bit::top);
  // Edges written in place: a row that watches the cell learns of it.
  if (g.edge_bits != edges) gendoc::mark_cell_watched(g);
  if (g.repeat) gendoc::clear_repeated_size(g);
  if (g.attribute_2550 == 2) g.attribute_2550 = 0;
  return status;
}

// What finish_pass would do to a cell, given its own edges: nothing (no wrapped-row or page
// marks to clear, no repeated size, no transient mark, no drop marks on its column), clear
// its repeated size alone, or more.
enum class PassLeft { nothing, repeated_size, more };
[[gnu::always_inline]] inline PassLeft pass_left(const gendoc::CellFields& g) {
  static_assert(page_top_rule >> 20 == rule_bit::top && page_bottom_rule >> 20 == rule_bit::bottom);
  const uint32_t e = g.edge_bits;
  // A page mark with its side's rule: the page's rules are cleared.
  const uint32_t page_sides = (e >> 20) & e & (rule_bit::top | rule_bit::bottom);
  if ((e & wrapped_marks) | page_sides || g.attribute_2550 == 2 ||
      (g.first_column && (g.first_column->flags & (drop_top_rule | drop_left_rule))))
    return PassLeft::more;
  return g.repeat ? PassLeft::repeated_size : PassLeft::nothing;
}

// The text area of a cell's lines, in device units.
struct TextArea {
  int32_t left;          // where the text starts
  int32_t right;         // where it ends at most
  int32_t width;         // the room a line is broken to
  int32_t note_indent;   // the flyover note's indent: less free space for justification
  int32_t bottom;        // the box's bottom: lines reaching more than 5 units below are not drawn
  int32_t rule;          // slot 41: the thickness of the rules beside each line
  // In a row taller than a page (or null): the part this page shows, and the end of the
  // cell's last line drawn before, from the row's top.
  PageState::TallRow* tall;
  int32_t* drawn_to;
  TallLines* lines;
};

// A text whose lines change nothing in the print context but the pending style: no escapes,
// signs or other control bytes.
bool plain_bytes(const GenString& text) {
  for (int32_t i = 0; i < text.length; ++i)
    if (static_cast<unsigned char>(text.data[i]) < 0x20) return false;
  return true;
}

// The cell's text as its layout (else its column pass) kept it, where the text was one line
// and breaking it here gives that line: it is not broken again. Not a text of 64 bytes or
// more: a line finder that reads no widest segment measures a long line every so often on
// its way too, which the kept line's fit does not cover.
const gendoc::KeptLines* kept_line(const PrintContext* c, const gendoc::CellFields& g,
                                   const FontRecord* font, const AttributeItem* style,
                                   int32_t mode, int32_t width) {
  if (g.text.length >= 64) return nullptr;
  for (const gendoc::KeptLines* k : {&g.kept_lines[1], &g.kept_lines[0]})
    if (gendoc::kept_one_line(*k, c, g.text, font, style, mode, width)) return k;
  return nullptr;
}

// Step 14: the cell's text lines, from the baseline of the first.
Status draw_lines(PrintContext* c, gendoc::CellFields& g, AttributeItem* slots, int32_t section, uint32_t edges,
                  int32_t* foreground, const TextArea& area, int32_t baseline, char just) {
  AttributeItem* style = slots;
  FontRecord* font = nullptr;
  int32_t* colour = nullptr;
  int32_t position = 0;
  bool first = true;
  LineMetrics previous{};
  Status status = host::status::ok;
  // 1.
  const int32_t mode = int_slot(slots, as_is_slot) ? 1 : section == 1 ? 2 : 0;
  c->line_count = 0;
  // A plain text in a tall row goes on after the last line an earlier page drew; once its
  // lines were walked to the end, the lines below this page are not broken again.
  // (Only a plain text is kept, so a kept one is not looked through again on each page.)
  TallLines* kept = nullptr;
  if (area.tall && area.lines) {
    TallLines& k = *area.lines;
    const int32_t origin = baseline - area.tall->top;
    if (k.kept && k.text == g.text.data && k.length == g.text.length && k.width == area.width &&
        k.origin == origin) {
      kept = &k;
    } else if (plain_bytes(g.text)) {
      k = TallLines{.kept = true, .text = g.text.data, .length = g.text.length, .width = area.width,
                    .origin = origin};
      kept = &k;
    }
  }
  if (kept && kept->position > 0 && !c->pending_style) {
    position = kept->position;
    baseline = area.tall->top + kept->baseline;
    previous = kept->previous;
    style = kept->style;
    font = kept->font;
    colour = kept->colour;
    just = kept->just;
    first = false;
  }
  while (position < g.text.length) {
    // 2.
    set_style_(c, style, &font, &colour, &just);
    LineMetrics m{};
    int32_t skipped = 0, flags = mode | break_flag::no_widest;
    const int32_t start = position;
    int32_t n = 0;
    if (const gendoc::KeptLines* k = position == 0 ? kept_line(c, g, font, style, mode, area.width) : nullptr) {
      // What the line finder answers and leaves in the context, without a widest segment.
      const int32_t* l = k->lines;
      n = k->line_length;
      skipped = k->line_skipped;
      position = skipped + n;
      m = {.width = l[0], .widest = 0, .ascent = l[2], .descent = l[3], .ascent_2 = l[2], .ascent_3 = l[2],
           .fit = k->fit, .status = host::status::ok};
      c->x_shift = c->y_shift = 0;
    } else {
      n = next_line(c, &g.text, area.width, style, &position, &skipped, &m, &flags);
    }
    if (n < 0 || host::failed(m.status)) return -1;
    if (position <= start) break;
    // 3. A line of a fixed pitch is as the generic cell measured it.
    if (g.fixed_pitch && font) {
      m.ascent = font->ascent;
      m.descent = font->descent;
    }
    apply_line_factor(c, font, m, n);
    // 4.
    const int32_t line_width = std::max(m.width, 1);
    const int32_t free_space = area.width - area.note_indent - line_width;
    const int32_t indent = just == 'R' || just == 'D' ? free_space : just == 'C' ? free_space / 2 : 0;
    // 5. The leading the generic cell measured its lines with.
    if (!first)
      baseline += (font ? std::max(font->line_height - previous.descent - m.ascent, 0) : 0) + m.ascent;
    bool fits = baseline + m.descent <= area.bottom + clip_slack;
    // A row taller than a page: each line shows on the page whose part holds its end, and
    // the next page starts under the highest last line of a cell that has lines left.
    if (area.tall) {
      const int32_t end = baseline + m.descent - area.tall->top;
      area.tall->end = std::max(area.tall->end, end);
      if (end <= *area.drawn_to) {
        fits = false;
      } else if (fits) {
        *area.drawn_to = end;
      } else {
        area.tall->next = std::min(area.tall->next, std::max(*area.drawn_to, area.tall->skip));
        // The rest of the text is below this page too: where its last line ends is known.
        if (kept && kept->last_end > 0) {
          area.tall->end = std::max(area.tall->end, kept->last_end);
          break;
        }
      }
    }
    // 6.
    if (area.rule > 0 && fits) {
      status = line_rules(c, font, area.rule, area.left, area.right, area.left + indent, line_width, baseline,
                          foreground);
      if (host::failed(status)) return status;
    }
    // 7. A line of a fixed pitch draws what the fallback faces show within its font's line.
    if (!(edges & text_hidden) && fits) {
      status = put_line(c, g.text.data + start + skipped, n, area.left + indent, baseline, style, g.fixed_pitch);
      if (host::failed(status)) return status;
    }
    // 8.
    baseline += m.descent;
    previous = m;
    first = false;
    update_style(c, &style, &font, &colour, &just, 1);
    if (kept && fits && !c->pending_style) {
      kept->position = position;
      kept->baseline = baseline - area.tall->top;
      kept->previous = previous;
      kept->style = style;
      kept->font = font;
      kept->colour = colour;
      kept->just = just;
    }
    if (kept && position >= g.text.length) kept->last_end = baseline - area.tall->top;
  }
  return status;
}

// What a cell's render reads of its items, read in one walk.
constexpr int16_t render_codes[] = {pattr::section,   row_attribute, pattr::pad_above,
                                    pattr::pad_below, pattr::x,      pattr::y,
                                    row_edges_attribute};

// The measure a cell's render sends is the generic cell's own (no class below it has one).
bool generic_measure(const Object* self, const void* class_argument) {
  static KeptClass met;
  static bool own = false;
  if (!met.holds(self->class_node)) {
    own = host::find_method(self->class_node, psel::measure) ==
          host::find_method(parent_class(class_argument), psel::measure);
    met.take(self->class_node);
  }
  return own;
}

// The first pass draws a cell's background alone. A cell with none to draw (nor an image),
// whose measure would answer with the size it has (its class's own measure, its size set, no
// edge changed since, nothing to measure afresh), that spans no rows and stands in no row taller
// than a page, is left as it is by that pass: the second pass measures it as the first would
// have, and finds it as the first would have left it.
template <typename Given>
bool first_pass_draws_nothing(const Object* self, const void* class_argument, const gendoc::CellFields& g,
                              const CellFields& f, const PrintContext* c, const Given& given) {
  if (g.per_set || c->remeasure || (g.edge_bits & gendoc::cell_edge::changed) || !g.size.width ||
      !(g.size.height_above || g.size.height_below) || g.row_span > 1 || f.carried_rows)
    return false;
  const auto* row = given.template find_object<row_attribute>();
  if (row && c->page.tall_row.row == row) return false;
  const AttributeItem* slots = g.slots;
  const AttributeItem* table_slots = g.environment_slots ? g.environment_slots : slots;
  int32_t* background = colour_of(slots, pslot::background);
  if (!background && table_slots && table_slots[pslot::background].type)
    background = colour_of(table_slots, pslot::background);
  if (c->colour_on && background && background != c->page.page_background) return false;
  const std::string_view image = slot_text(slots, background_image_slot);
  if (image.size() == 7 && image[1] == 'I') return false;
  return generic_measure(self, class_argument);
}

Status cell_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  auto& g = parent_data<gendoc::CellFields>(self, class_argument);
  CellFields& f = instance_data<CellFields>(self, class_argument);
  PrintContext* c = g.print_context;
  if (!c) return host::status::ok;
  PageState& p = c->page;
  const uint32_t saved_edges = g.edge_bits;
  Status status = host::status::ok;
  // 1.
  gendoc::ColumnLayout* visible = nullptr;
  if (g.first_column) {
    gendoc::ColumnLayout* column = g.first_column;
    for (int32_t i = 0; column && i < g.column_span; ++i, column = column->next_in_table)
      if (!column->excluded) {
        visible = column;
        break;
      }
    if (!visible) return finish_pass(c, g, saved_edges, status);
  }
  // 2.
  const ItemPick<render_codes> given(list, count);
  const int32_t section = given.find_int<pattr::section>(1);
  if (p.render_pass == 1 && first_pass_draws_nothing(self, class_argument, g, f, c, given))
    return status;
  if (g.per_set && section >= 0 && section < 3) {
    g.size = g.saved[section];
    g.edge_bits = g.saved_edges[section];
  }
  // 3. A cell whose size stands is measured in place where the measure is the generic cell's.
  if (!(generic_measure(self, class_argument) && gendoc::measured_as_is(g, section, &status))) {
    ItemList asked{int_item(pattr::remeasure, g.first_column ? 0 : 1), int_item(pattr::section, section)};
    status = send_attributes(self, psel::measure, asked);
  }
  if (host::failed(status)) return finish_pass(c, g, saved_edges, status);
  // 4.
  int32_t extension = 0;
  auto* row = given.find_object<row_attribute>();
  if (host::failed(status = extend_row_span(self, g, f, c, row, &extension)))
    return finish_pass(c, g, saved_edges, status);
  // 5.
  const int32_t pad_above = given.find_int<pattr::pad_above>(0);
  const int32_t pad_below = given.find_int<pattr::pad_below>(0);
  const int32_t top_pad = pad_above ? pad_above : f.placed.pad_above;
  const int32_t bottom_pad = pad_below ? pad_below : f.placed.pad_below;
  // A cell placed by itself (a paragraph) stands at its across-column position.
  int32_t x = given.find_int<pattr::x>(0) + g.size.x_offset + f.placed.across_x;
  int32_t baseline = given.find_int<pattr::y>(0) + g.size.y_offset;
  const int32_t ascent = g.size.height_above, descent = g.size.height_below;
  const int32_t full_height = ascent + top_pad + descent + bottom_pad + extension;
  int32_t height = full_height;
  int32_t top = baseline - (ascent + top_pad);
  // In a row taller than a page the box is cut to the part of the row this page shows.
  PageState::TallRow* tall = row && p.tall_row.row == row ? &p.tall_row : nullptr;
  if (tall) {
    if (tall->skip == 0 && p.render_pass == 1) {
      f.tall_drawn_to = -1;
      f.tall_lines.kept = false;
    }
    const int32_t bottom = std::min(std::max(top + height, tall->top + tall->total), tall->window_bottom);
    top = std::max(top, tall->window_top);
    height = std::max(bottom - top, 0);
  }
  // A cell in columns is as wide as the columns it spans in this panel (the generic layout
  // wrapped its text to them); a rule's cell has no text: it spans the width objects are
  // laid out in.
  const int32_t width = g.first_column ? spanned_width(g) : g.size.width ? g.size.width : p.available_width;
  // 6.
  AttributeItem* slots = g.slots;
  // A cell outside a table (a paragraph, a caption, a rule) is its own table.
  const AttributeItem* table_slots = g.environment_slots ? g.environment_slots : slots;
  int32_t* background = colour_of(slots, pslot::background);
  int32_t* table_background = colour_of(table_slots, pslot::background);
  if (!background && table_slots && table_slots[pslot::background].type) background = table_background;
  int32_t* border = colour_of(table_slots ? table_slots : slots, border_colour_slot);
  int32_t* foreground = colour_of(slots, foreground_slot);
  // 7.
  uint32_t edges = g.edge_bits | static_cast<uint32_t>(given.find_int<row_edges_attribute>(0));
  uint32_t rules = g.size.rules;
  if (g.first_column) {
    const uint32_t column_flags = g.first_column->flags;
    edges |= column_flags;
    if (column_flags & drop_top_rule) rules &= ~static_cast<uint32_t>(rule_bit::top);
    if (column_flags & drop_left_rule) rules &= ~static_cast<uint32_t>(rule_bit::left);
  }
  // A rule's cell (FRAME "BELOW" outside a table) draws its bottom rule in its own width.
  if (!g.first_column && f.frame_below) {
    rules = (rules & ~static_cast<uint32_t>(rule_bit::no_bottom)) | rule_bit::bottom;
    edges |= rule_bit::bottom;
  }
  const Sides side = side_widths(rules, edges, g.border_override, table_slots);

  const int32_t padding = int_slot(table_slots, padding_slot);
  const int32_t left_inset = padding + side.left, right_inset = padding + side.right;
  // 8.
  char just = slots && slots[pslot::just].type ? static_cast<char>(item_int(slots[pslot::just])) : 0;
  if (!just && g.first_column) just = g.first_column->justification;
  int32_t offset = 0;
  if (visible) {
    offset = visible->x;
  } else if (!g.first_column) {
    if (just == 'R' || just == 'D') offset = p.available_width - width;
    if (just == 'C') offset = (p.available_width - width) / 2;
  }
  x += offset;
  // 9.
  if (p.render_pass == 1) {
    if (c->colour_on && background && background != p.page_background)
      status = put_rect(c, x + side.left, top + side.top, width - side.left - side.right,
                        height - side.top - side.bottom, background);
    const std::string_view image = slot_text(slots, background_image_slot);
    if (!host::failed(status) && image.size() == 7 && image[1] == 'I')
      status = background_image(c, image, x, top + height, width, height, slots);
    return status;
  }
  // 10.
  const auto drawn = [&](bool ok) { return ok || !host::failed(status); };
  int32_t* frame_colour = table_background ? table_background : p.page_background;
  const auto colour_for = [&](uint32_t rule) { return (rules & rule) ? border : frame_colour; };
  if (rules & (rule_bit::top | rule_bit::no_top))
    status = put_rect(c, x, top, width, side.top, colour_for(rule_bit::top));
  if (drawn(false) && (rules & (rule_bit::bottom | rule_bit::no_bottom)))
    status = put_rect(c, x, top + height - side.bottom, width, side.bottom, colour_for(rule_bit::bottom));
  if (drawn(false) && (rules & (rule_bit::left | rule_bit::no_left)))
    status = put_rect(c, x, top, side.left, height, colour_for(rule_bit::left));
  if (drawn(false) && (rules & (rule_bit::right | rule_bit::no_right)))
    status = put_rect(c, x + width - side.right, top, side.right, height, colour_for(rule_bit::right));
  if (!host::failed(status) &&
      (!border || border != table_background || (!(rules & rule_bit::left) && border != background))) {
    const uint32_t frame_rules = table_slots_word(table_slots);
    const bool again = ((edges & rule_bit::top) || !(rules & rule_bit::left)) &&
                       (frame_rules & all_frame_rules) != all_frame_rules;
    if (again && (rules & rule_bit::top))
      status = put_rect(c, x, top, width - side.right, side.top, border);
    const bool again_below = ((edges & rule_bit::bottom) || !(rules & rule_bit::left)) &&
                             (frame_rules & all_frame_rules) != all_frame_rules;
    if (!host::failed(status) && again_below && (rules & rule_bit::bottom))
      status = put_rect(c, x, top + height - side.bottom, width - side.right, side.bottom, border);
  }
  if (host::failed(status)) return finish_pass(c, g, saved_edges, status);
  // 11.
  int32_t note_indent = 0;
  if (c->pdfmarks_on && !slot_text(slots, flyover_slot).empty()) {
    const int32_t unit = c->x_resolution / 7;
    status = flyover(c, slot_text(slots, flyover_slot), x, top, width, height, unit);
    if (host::failed(status)) return finish_pass(c, g, saved_edges, status);
    note_indent = unit;
  }
  // 12.
  if (c->pdfmarks_on && !slot_text(slots, url_slot).empty()) {
    status = link(c, slot_text(slots, url_slot), x, top, width, height, link_colour(c, slots));
    if (host::failed(status)) return finish_pass(c, g, saved_edges, status);
  }
  // 13.
  int32_t text_x = x + note_indent;
  if (g.first_column || f.table_x) text_x -= offset;
  if (g.first_column && visible) text_x += visible->x;
  const char vertical = static_cast<char>(g.size.vertical_just);
  if (vertical == 'B')
    baseline = baseline - (g.size.last_baseline - g.size.first_baseline) + extension;
  else if (vertical == 'C' || vertical == 'M')
    // The middle of the cell's own rows, moved down by half of what a row span adds: the
    // middle of the whole box.
    baseline = baseline - (full_height - extension) / 2 + g.size.first_baseline + extension / 2;
  // 14.
  if (g.nested_table) {
    status = send_items(g.nested_table, psel::render, {int_item(pattr::x, text_x), int_item(pattr::y, baseline)});
  } else if (g.text.length > 0) {
    status = draw_lines(c, g, slots, section, edges, foreground,
                        {text_x + left_inset, x + width - right_inset, width - left_inset - right_inset,
                         note_indent, top + height, int_slot(slots, rule_slot), tall, &f.tall_drawn_to, &f.tall_lines},
                        baseline, just);
  }
  return finish_pass(c, g, saved_edges, status);
}

Status cell_get_title_of(void* object, void* class_argument, int32_t op, int32_t, AttributeItem* item) {
  CellFields& f = instance_data<CellFields>(object, class_argument);
  if (op == host::selector::get) {
    item->value.address = f.title_of;
  } else {
    f.title_of = static_cast<Object*>(item->value.address);
  }
  return host::status::ok;
}

// The generic fields of a cell that cell_render serves and that has a first column: outside
// the panel, the row finishes its pass for it. Else null.
[[gnu::always_inline]] inline gendoc::CellFields* finished_by_row(Object* cell) {
  static kel::KeptClass met;
  static const void* owner = nullptr;
  if (!cell->class_node) return nullptr;
  if (!met.holds(cell->class_node)) {
    met.take(cell->class_node);
    const host::DispatchEntry* e = host::find_method(cell->class_node, psel::render);
    owner = e && e->routine && reinterpret_cast<host::MethodRoutine>(e->routine->code) == &cell_render
                ? e->owner
                : nullptr;
  }
  if (!owner) return nullptr;
  auto& g = parent_data<gendoc::CellFields>(cell, owner);
  return g.first_column ? &g : nullptr;
}

// A cell of this class whose columns all stand outside the current panel: its generic
// fields, else null. Its render draws nothing and only finishes the pass, so a row of a table
// cut into many panels finishes it itself instead of sending each such cell its render in
// every panel.
[[gnu::always_inline]] inline gendoc::CellFields* outside_panel(Object* cell) {
  gendoc::CellFields* g = finished_by_row(cell);
  if (!g) return nullptr;
  const gendoc::ColumnLayout* column = g->first_column;
  for (int32_t i = 0; column && i < g->column_span; ++i, column = column->next_in_table)
    if (!column->excluded) return nullptr;
  return g;
}

// What cell_render does for a cell outside the panel.
Status render_outside(gendoc::CellFields& g) {
  if (!g.print_context) return host::status::ok;
  return finish_pass(g.print_context, g, g.edge_bits, host::status::ok);
}

// ---- PRINTER.ROW

struct RowFields {
  PlacedFields placed;
  int32_t render_state;  // 0, 1 while the table draws it, 2 done: it draws nothing more
  int32_t modified;      // do_mods was sent
};

}  // namespace

gendoc::CellFields* cell_finished_by_row(Object* cell) { return cell ? finished_by_row(cell) : nullptr; }

PlacedFields* placed_row(Object* row) {
  static kel::KeptClass met;
  static bool own = false;
  static PartPlace place{};
  if (!row || !row->class_node) return nullptr;
  if (!met.holds(row->class_node)) {
    const host::ClassInfo* info = row->class_node->info;
    own = std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) == "PRINTER" &&
          std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) == "ROW";
    met.take(row->class_node);
  }
  if (!own) return nullptr;
  RowFields* f = placed_part<RowFields>(place, row, "PRINTER", "ROW");
  return f ? &f->placed : nullptr;
}

namespace {

Status row_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = wobmth(object, parent_class(class_argument), 835, count, list);
  if (host::failed(status)) return status;
  instance_data<RowFields>(object, class_argument).placed.bottom_up = find_int(list, count, pattr::bottom_up, 0);
  return set_int(static_cast<Object*>(object), 854, 0x18);
}

Status row_get_title_of(void* object, void* class_argument, int32_t op, int32_t, AttributeItem* item) {
  auto& g = parent_data<gendoc::RowFields>(object, class_argument);
  if (op == host::selector::get)
    item->value.address = g.row_set == 0 ? g.table : nullptr;
  return host::status::ok;
}

Status row_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  auto& g = parent_data<gendoc::RowFields>(self, class_argument);
  RowFields& f = instance_data<RowFields>(self, class_argument);
  PrintContext* c = g.print_context;
  Status status = host::status::ok;
  // 1.
  if (f.render_state != 2 && (g.edge_bits & row_draws_nothing) != row_draws_nothing) {
    // 1.1
    const int32_t x = find_int(list, count, pattr::x, 0) + g.x_offset + f.placed.across_x;
    int32_t y = find_int(list, count, pattr::y, 0) + g.y_offset;
    // 1.2
    status = send_nothing(self, psel::measure);
    // 1.3
    if (!host::failed(status) && g.control == '-' && c) {
      const int32_t thickness = int_slot(g.slots, pslot::border_width);
      status = put_rect(c, x, y - g.size.ascent - thickness, g.size.width, thickness,
                        colour_of(g.slots, border_colour_slot));
    }
    // A row taller than a page shows the part this page holds: its placed baseline is that
    // part's bottom, and the row's own top stands above it by what earlier pages showed.
    if (c && c->page.tall_row.row == self) {
      PageState::TallRow& tall = c->page.tall_row;
      tall.window_bottom = y;
      tall.window_top = y - tall.height;
      tall.top = tall.window_top - tall.skip;
      if (c->page.render_pass == 2) {
        tall.next = tall.total;
        tall.end = 0;
      }
      y = tall.top + g.size.ascent;
    }
    // 1.4
    y -= g.size.ascent;
    const auto render = [&](Object* cell) __attribute__((always_inline)) {
      ++g.renders_sent;
      return send_items(cell, psel::render,
                        {int_item(pattr::x, x), int_item(pattr::y, y),
                         int_item(pattr::pad_above, f.placed.pad_above),
                         int_item(pattr::pad_below, f.placed.pad_below), object_item(pattr::table, g.table),
                         object_item(row_attribute, self), int_item(pattr::section, g.row_set),
                         int_item(row_edges_attribute, static_cast<int32_t>(g.edge_bits))});
    };
    // A cell asked whether it stands outside the panel.
    const auto visit = [&](Object* cell) __attribute__((always_inline)) {
      if (gendoc::CellFields* outside = outside_panel(cell)) return render_outside(*outside);
      return render(cell);
    };
    RowPanelCells* index = c && c->panel_cells ? c->panel_cells->of(self, g) : nullptr;
    if (index && c->page.render_pass != 2) {
      // The first pass has nothing to do in a cell outside the panel.
      const int32_t panel = c->panel_cells->panel();
      for (const int32_t* at = index->begin(panel); at != index->end(panel) && !host::failed(status); ++at) {
        auto* cell = static_cast<Object*>(g.cells.items[*at]);
        if (cell) status = cell == index->cells[static_cast<size_t>(*at)].object ? render(cell) : visit(cell);
      }
    } else if (index) {
      // The second finishes the pass of a cell outside the panel where that changes it.
      const int32_t panel = c->panel_cells->panel();
      const auto outside = [&](int32_t i) __attribute__((always_inline)) {
        auto* cell = static_cast<Object*>(g.cells.items[i]);
        const RowPanelCells::Cell& kept = index->cells[static_cast<size_t>(i)];
        if (cell != kept.object) {
          if (cell) status = visit(cell);
        } else if (cell) {
          gendoc::CellFields& o = *kept.outside;
          const PassLeft left = pass_left(o);
          // The end of the pass of a repeated row's cell outside the panel, in this context's
          // second pass, with nothing else to clear: its size alone.
          if (left == PassLeft::repeated_size && o.print_context == c) {
            gendoc::clear_repeated_size(o);
          } else if (left != PassLeft::nothing) {
            status = render_outside(o);
          }
        }
      };
      const auto shown = [&](int32_t i) __attribute__((always_inline)) {
        auto* cell = static_cast<Object*>(g.cells.items[i]);
        if (cell) status = cell == index->cells[static_cast<size_t>(i)].object ? render(cell) : visit(cell);
      };
      const int32_t before = g.repeat ? -1 : c->panel_cells->finished_in(*index, g);
      if (before >= 0) {
        // Since the row's last second pass, only the cells of its panel then and those of no
        // panel can have been written outside this one: met in order with this panel's.
        const int32_t* a = index->begin(panel);
        const int32_t* const a_end = index->end(panel);
        const int32_t* b = index->begin(before);
        const int32_t* const b_end = index->end(before);
        const int32_t* l = index->loose.data();
        const int32_t* const l_end = l + index->loose.size();
        while (!host::failed(status)) {
          const int32_t i = std::min({a != a_end ? *a : INT32_MAX, b != b_end ? *b : INT32_MAX,
                                      l != l_end ? *l : INT32_MAX});
          if (i == INT32_MAX) break;
          const bool in_panel = a != a_end && *a == i;
          if (in_panel) ++a;
          if (b != b_end && *b == i) ++b;
          if (l != l_end && *l == i) ++l;
          if (in_panel) {
            shown(i);
          } else {
            outside(i);
          }
        }
      } else {
        int32_t i = 0;
        const auto outside_to = [&](int32_t to) {
          for (; i < to && !host::failed(status); ++i) outside(i);
        };
        for (const int32_t* at = index->begin(panel); at != index->end(panel); ++at) {
          outside_to(*at);
          if (host::failed(status)) break;
          shown(i);
          ++i;
          if (host::failed(status)) break;
        }
        if (!host::failed(status)) outside_to(g.cells.count);
      }
      if (host::failed(status)) {
        index->finished.valid = false;
      } else {
        c->panel_cells->finish(*index, g);
      }
    } else {
      for (int32_t i = 0; i < g.cells.count && !host::failed(status); ++i)
        if (auto* cell = static_cast<Object*>(g.cells.items[i])) status = visit(cell);
    }
  }
  // 2.
  if (!c || c->page.render_pass != 2) return status;
  const uint32_t edges = g.edge_bits;
  g.edge_bits &= ~static_cast<uint32_t>(wrapped_marks);
  if (edges & page_bottom_rule) g.edge_bits &= ~static_cast<uint32_t>(rule_bit::bottom);
  if (g.edge_bits & page_top_rule) g.edge_bits &= ~static_cast<uint32_t>(rule_bit::top);
  // A row taller than a page is done only once its last part is drawn.
  const bool tall = c->page.tall_row.row == self;
  if (f.render_state != 0 && (!tall || c->page.tall_row.last)) f.render_state = 2;
  if (tall && c->page.tall_row.last) c->page.tall_row = PageState::TallRow{};
  if ((g.removed.count || g.added.count) && !f.modified) {
    f.modified = 1;
    const Status modified = send_nothing(self, do_mods);
    if (c->panel_cells) c->panel_cells->drop(self);
    if (!host::failed(status)) status = modified;
  }
  return status;
}

constexpr const char* module_names[] = {"KELPSO  "};

#define PLACED_ATTRIBUTES(Fields, prefix)                                                        \
  field(pattr::pad_above, prefix + offsetof(PlacedFields, pad_above), host::type::int32),        \
      field(pattr::pad_below, prefix + offsetof(PlacedFields, pad_below), host::type::int32),    \
      field(pattr::page_number, prefix + offsetof(PlacedFields, drawn_on), host::type::int32),   \
      field(pattr::placement_mode, prefix + offsetof(PlacedFields, placement_mode),              \
            host::type::int32),                                                                  \
      field(pattr::top_y, prefix + offsetof(PlacedFields, top_y), host::type::int32),            \
      field(pattr::on_page, prefix + offsetof(PlacedFields, on_page), host::type::int32),        \
      field(pattr::across_x, prefix + offsetof(PlacedFields, across_x), host::type::int32),      \
      field(pattr::space_before, prefix + offsetof(PlacedFields, space_before), host::type::real), \
      field(pattr::same_line, prefix + offsetof(PlacedFields, same_line), host::type::int32),    \
      field(pattr::bottom_up, prefix + offsetof(PlacedFields, bottom_up), host::type::int32)

constexpr host::AttributeTableEntry field(int16_t code, size_t offset, int16_t type) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = type};
}

}  // namespace

}  // namespace kel::printer

namespace {
using namespace kel::printer;

constexpr kel::MethodRegistration cell_methods[] = {
    {psel::cell_start, &cell_start},
    {psel::render, &cell_render},
    {psel::cell_end, &cell_end},
    {pattr::title_of, &cell_get_title_of, host::registration::accessor},
};

constexpr size_t cell_placed = offsetof(kel::printer::CellFields, placed);
constexpr host::AttributeTableEntry cell_attributes[] = {
    PLACED_ATTRIBUTES(CellFields, cell_placed),
    field(2248, offsetof(kel::printer::CellFields, span_rows_drawn), host::type::int32),
    field(2508, offsetof(kel::printer::CellFields, table_x), host::type::int32),
    {.code = pattr::title_of, .offset = -1, .flags = host::attribute_flags::ordinary,
     .type = host::type::object},
};

constexpr kel::MethodRegistration row_methods[] = {
    {835, &row_start},
    {psel::render, &row_render},
    {pattr::title_of, &row_get_title_of, host::registration::accessor},
};

constexpr size_t row_placed = offsetof(RowFields, placed);
constexpr host::AttributeTableEntry row_attributes[] = {
    PLACED_ATTRIBUTES(RowFields, row_placed),
    {.code = pattr::title_of, .offset = -1, .flags = host::attribute_flags::ordinary,
     .type = host::type::object},
};

}  // namespace

host::Status psotcell(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "TCELL",
                                   .parent = "GENDOC.TCELL",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(kel::printer::CellFields),
                                   .methods = cell_methods,
                                   .attributes = cell_attributes});
}

host::Status psotrow(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "ROW",
                                   .parent = "GENDOC.TROW",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(RowFields),
                                   .methods = row_methods,
                                   .attributes = row_attributes});
}
