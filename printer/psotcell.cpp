// PRINTER.ROW and PRINTER.TCELL: the printer destination's rows and cells. The page sends
// render (788) to each placed object twice: in render pass 1 a cell draws its background, in
// pass 2 its rules and its text lines, through the paged-formatting support.
#include <algorithm>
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
#include "gendoc/gentrow.h"
#include "host/services.h"
#include "printer/psodoc.h"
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
constexpr int32_t background_slot = 44;
constexpr int32_t border_colour_slot = 46;
constexpr int32_t padding_slot = 28;
constexpr int32_t frame_slot = 10;
constexpr int32_t flyover_slot = 15;
constexpr int32_t url_slot = 22;
constexpr int32_t link_colour_slot = 42;

// What PRINTER.ROW and PRINTER.TCELL add to their parents.
struct PlacedFields {
  int32_t pad_above;        // 1052
  int32_t pad_below;        // 1053
  int32_t drawn_on;         // 435
  int32_t placement_mode;   // 2173
  int32_t top_y;            // 2174
  int32_t on_page;          // 2234
  int32_t across_x;         // 2281
  double space_before;      // 2164
  int32_t same_line;        // 575
};

struct CellFields {
  PlacedFields placed;
  host::Object* title_of;   // 2166
  int32_t span_rows_drawn;  // 2248
  int32_t carried_page;
  int32_t carried_rows;
  int32_t table_x;          // 2508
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
  PdfmarkItem& start = add("Border", pdfmark_value::array_start);
  start.count = 3;
  for (int i = 0; i < 3; ++i) add("", pdfmark_value::integer).integer = 2;
  add("", pdfmark_value::array_end);
  add("Color", pdfmark_value::colour).colour = colour ? colour[0] : 0;
  const PdfmarkRequest request{pdfmark_kind::annotation, "Link", 4, items.data(),
                               static_cast<int32_t>(items.size())};
  return pdf_spcl(c, c->drawing_easel, &request);
}

// ---- PRINTER.TCELL

Status cell_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = wobmth(object, parent_class(class_argument), psel::cell_start, count, list);
  if (host::failed(status)) return status;
  CellFields& f = instance_data<CellFields>(object, class_argument);
  f.placed.same_line = find_int(list, count, pattr::same_line, 0);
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

Status cell_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  auto& g = parent_data<gendoc::CellFields>(self, class_argument);
  CellFields& f = instance_data<CellFields>(self, class_argument);
  PrintContext* c = g.print_context;
  if (!c) return host::status::ok;
  PageState& p = c->page;
  Status status = host::status::ok;
  // 3.
  const int32_t section = find_int(list, count, pattr::section, 1);
  ItemList asked{int_item(pattr::remeasure, g.first_column ? 0 : 1), int_item(pattr::section, section)};
  if (host::failed(status = send_attributes(self, psel::measure, asked))) return status;
  // 5.
  const int32_t pad_above = find_int(list, count, pattr::pad_above, 0);
  const int32_t pad_below = find_int(list, count, pattr::pad_below, 0);
  const int32_t top_pad = pad_above ? pad_above : f.placed.pad_above;
  const int32_t bottom_pad = pad_below ? pad_below : f.placed.pad_below;
  int32_t x = find_int(list, count, pattr::x, 0) + g.size.x_offset;
  const int32_t y = find_int(list, count, pattr::y, 0) + g.size.y_offset;
  const int32_t ascent = g.size.height_above, descent = g.size.height_below;
  const int32_t height = ascent + top_pad + descent + bottom_pad;
  const int32_t top = y - (ascent + top_pad);
  const int32_t width = g.size.width;
  // 6.
  const AttributeItem* slots = g.slots;
  const AttributeItem* table_slots = g.environment_slots;
  int32_t* background = colour_of(slots, background_slot);
  int32_t* border = colour_of(table_slots ? table_slots : slots, border_colour_slot);
  // 7.
  const int32_t padding = int_slot(table_slots, padding_slot);
  const int32_t left_inset = padding, right_inset = padding;
  // 8.
  char just = slots && slots[pslot::just].type ? static_cast<char>(item_int(slots[pslot::just])) : 0;
  int32_t offset = 0;
  if (!g.first_column) {
    if (just == 'R' || just == 'D') offset = p.available_width - width;
    if (just == 'C') offset = (p.available_width - width) / 2;
  }
  x += offset;
  // 9.
  if (p.render_pass == 1) {
    if (c->colour_on && background && background != p.page_background)
      status = put_rect(c, x, top, width, height, background);
    return status;
  }
  // 10. A frame below (a rule's cell).
  const std::string_view frame = slots && slots[frame_slot].type == host::type::string
                                     ? item_text(slots[frame_slot])
                                     : std::string_view{};
  if (frame == "BELOW" || frame == "below") {
    const int32_t thickness = g.border_override > 0 ? g.border_override : 1;
    const int32_t rule_width = width > 0 ? width : p.available_width;
    if (host::failed(status = put_rect(c, x, top + height - thickness, rule_width, thickness, border)))
      return status;
  }
  // 11.
  int32_t note_indent = 0;
  const auto slot_text = [&](int32_t slot) {
    return slots && slots[slot].type == host::type::string ? item_text(slots[slot])
                                                           : std::string_view{};
  };
  if (c->pdfmarks_on && !slot_text(flyover_slot).empty()) {
    const int32_t unit = c->x_resolution / 7;
    status = flyover(c, slot_text(flyover_slot), x, top, width, height, unit);
    if (host::failed(status)) return status;
    note_indent = unit;
  }
  // 12.
  if (c->pdfmarks_on && !slot_text(url_slot).empty()) {
    status = link(c, slot_text(url_slot), x, top, width, height, link_colour(c, slots));
    if (host::failed(status)) return status;
  }
  // 13.
  int32_t text_x = x + note_indent;
  if (g.first_column || f.table_x) text_x -= offset;
  // 14.
  if (g.nested_table) {
    status = send_items(g.nested_table, psel::render, {int_item(pattr::x, text_x), int_item(pattr::y, y)});
  } else if (!(g.edge_bits & text_hidden) && g.text.length > 0) {
    AttributeItem* style = g.slots;
    FontRecord* font = nullptr;
    int32_t* colour = nullptr;
    int32_t position = 0;
    int32_t baseline = y;
    bool first = true;
    LineMetrics previous{};
    // 14.1.
    const int32_t mode = int_slot(slots, 63) ? 1 : section == 1 ? 2 : 0;
    c->line_count = 0;
    while (position < g.text.length) {
      set_style_(c, style, &font, &colour, &just);
      LineMetrics m{};
      int32_t skipped = 0, flags = mode;
      const int32_t start = position;
      const int32_t n = next_line(c, &g.text, width - left_inset - right_inset, style, &position,
                                  &skipped, &m, &flags);
      if (n < 0 || host::failed(m.status)) {
        status = -1;
        break;
      }
      if (position <= start) break;
      // The leading the generic cell measured its lines with.
      if (!first)
        baseline += (font ? std::max(font->line_height - previous.descent - m.ascent, 0) : 0) +
                    m.ascent;
      const int32_t free_space = width - left_inset - right_inset - note_indent - std::max(m.width, 1);
      const int32_t indent = just == 'R' || just == 'D' ? free_space : just == 'C' ? free_space / 2 : 0;
      if (baseline + m.descent <= top + height + clip_slack) {
        status = put_line(c, g.text.data + start + skipped, n, text_x + left_inset + indent, baseline,
                          style);
        if (host::failed(status)) break;
      }
      baseline += m.descent;
      previous = m;
      first = false;
      update_style(c, &style, &font, &colour, &just, 1);
    }
  }
  // 15.
  g.edge_bits &= ~wrapped_marks;
  return status;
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

// ---- PRINTER.ROW

struct RowFields {
  PlacedFields placed;
};

Status row_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = wobmth(object, parent_class(class_argument), 835, count, list);
  if (host::failed(status)) return status;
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
  Status status = host::status::ok;
  const int32_t x = find_int(list, count, pattr::x, 0) + g.x_offset + f.placed.across_x;
  const int32_t y = find_int(list, count, pattr::y, 0) + g.y_offset - g.size.ascent;
  for (int32_t i = 0; i < g.cells.count && !host::failed(status); ++i) {
    auto* cell = static_cast<Object*>(g.cells.items[i]);
    status = send_items(cell, psel::render,
                        {int_item(pattr::x, x), int_item(pattr::y, y),
                         int_item(pattr::pad_above, f.placed.pad_above),
                         int_item(pattr::pad_below, f.placed.pad_below)});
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
      field(pattr::same_line, prefix + offsetof(PlacedFields, same_line), host::type::int32)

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
