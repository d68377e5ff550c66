// PRINTER.DOCUMENT's navigation: the contents tree built from the agent's entries (each node
// learns the page and rectangle where it lands), written at the document's end as outline
// pdfmarks (bookmarks) or as a printed contents; named destinations; links put into the
// current cell as a url style.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/classarg.h"
#include "common/genstr.h"
#include "common/pdfmark.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "printer/psoclass.h"
#include "printer/psodoc.h"
#include "printer/psopage.h"
#include "printer/psotoc.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace cattr {
constexpr int16_t label = 138;
constexpr int16_t close_level = 494;
constexpr int16_t opens_level = 2526;
constexpr int16_t takes_pending = 2525;
constexpr int16_t colon = 811;
constexpr int16_t with_anchor = 555;
constexpr int16_t anchor = 102;
}  // namespace cattr

// The event selector under which put_toc_pdfmark opens and closes the environment that resolves an
// entry's style.
constexpr int32_t toc_selector = 2524;
// Positions in the resolved style's item array, which slot_text reads by index.
constexpr int32_t prehtml_slot = 1;
constexpr int32_t posthtml_slot = 2;
constexpr int32_t indent_ems = 2;

// A view, not a copy: it holds only while the string's storage stays as it is. A string never
// filled has null data and gives an empty view.
std::string_view text_of(const GenString& s) {
  return s.data ? std::string_view(s.data, static_cast<size_t>(s.length)) : std::string_view();
}

// A slot that is not a string, or a missing slot array, counts as empty text, so callers can
// append the result without testing it.
std::string_view slot_text(const AttributeItem* slots, int32_t slot) {
  if (!slots || slots[slot].type != host::type::string) return {};
  return item_text(slots[slot]);
}

void* style_source(gendoc::DocumentFields& g) { return g.style_link.owner; }

// The handle is kept on the node, so a document that writes both outlines and a printed contents
// looks each found style up once. A lookup that gave null is tried again.
void look_up_style(ContentsNode* node, void* source) {
  if (node->style_handle) return;
  node->style_handle = zungstl(source, nullptr, 0, node->style_name.data, node->style_name.length);
}

// Only points at the text, so the caller must keep the string alive until the mark is written. The
// length travels with it, since a view need not end in a null character.
PdfmarkItem text_item(const char* key, std::string_view text) {
  PdfmarkItem item{};
  item.key = key;
  item.key_length = -1;
  item.kind = pdfmark_value::text;
  item.text = text.data();
  item.length = static_cast<int32_t>(text.size());
  return item;
}

PdfmarkItem integer_item(const char* key, int32_t value) {
  PdfmarkItem item{};
  item.key = key;
  item.key_length = -1;
  item.kind = pdfmark_value::integer;
  item.integer = value;
  return item;
}

PdfmarkItem fit_rectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  PdfmarkItem item{};
  item.key = "FitR";
  item.key_length = -1;
  item.kind = pdfmark_value::rectangle;
  item.x = x;
  item.y = y;
  item.width = width;
  item.height = height;
  return item;
}

// Keeps the address of the rectangle item, so callers hold that item in a named local that lasts
// until write_mark returns.
PdfmarkItem view_item(const PdfmarkItem* fit) {
  PdfmarkItem item{};
  item.key = "View";
  item.key_length = -1;
  item.kind = pdfmark_value::group;
  item.items = fit;
  item.count = 1;
  return item;
}

// The page state's navigation flags, as the document's creation attributes set them in the
// print context: pdfmarks on (2263, unless turned off), a printed contents (2524), outlines
// suppressed (2777).
bool pdfmarks(const PrintContext* c) { return c->page.pdfmark || c->pdfmarks_on; }
// Either place may turn the setting on: the page state's own flag or the one in the print context.
// The same holds for the two tests around it.
bool printed_contents(const PrintContext* c) {
  return c->page.printed_contents || c->attribute_2524_flag;
}
bool outlines_suppressed(const PrintContext* c) {
  return c->page.outlines_suppressed || c->attribute_2777_flag;
}

// Marks go to the drawing easel. A failure is returned, and what it means is left to the caller.
Status write_mark(PrintContext* c, int32_t kind, const PdfmarkItem* items, int32_t count) {
  const PdfmarkRequest request{kind, nullptr, 0, items, count};
  return pdf_spcl(c, c->drawing_easel, &request);
}

}  // namespace

// ---- the contents tree

Status doc_toc(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // Handles either a request to close a level or a new entry. A new entry is appended under
  // current_parent and becomes last_node, from which land_contents later gives it its page and
  // rectangle.
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  // The tree needs its root before an entry can come: current_parent is followed below without a
  // further test.
  if (!c || !c->page.contents_root) return method_tail(g, host::status::bad_request);
  PageState& p = c->page;
  // 1. Close a level.
  if (find_int(list, count, cattr::close_level, 0)) {
    // A close at the root is ignored, so surplus closes do no harm. After a close, last_node is
    // the new parent's last child, which is the entry whose level was just closed.
    if (p.current_parent && p.current_parent->parent) {
      p.current_parent = p.current_parent->parent;
      p.last_node = p.current_parent->last_child;
    }
    // A close request makes no node, whatever other items came with it.
    return host::status::ok;
  }
  // 2.1.
  std::string_view style;
  // The style may come as a name or as an object. An object is asked for its label, a text
  // reference that zungstr turns into characters. If any of these steps fails the style name stays
  // empty and the entry is still made.
  if (const AttributeItem* given = find_item(list, count, pattr::style)) {
    if (given->type == host::type::string || given->type == host::type::answered_string) {
      style = item_text(*given);
    } else if (auto* named = static_cast<Object*>(item_object(*given))) {
      ItemList read{result_item(cattr::label, host::type::text_reference)};
      if (!host::failed(get_attributes(named, read))) {
        const char* name = nullptr;
        int32_t length = 0;
        if (zungstr(nullptr, item_object(read[0]), &name, &length) >= 0 && name && length > 0)
          style = std::string_view(name, static_cast<size_t>(length));
      }
    }
  }
  // 2.2.
  // A node that memory cannot hold stops the document, and says why.
  auto* node = static_cast<ContentsNode*>(gen_alloc(c, sizeof(ContentsNode), 0));
  // The code below sets only the links it knows. The next, first_child, child_count and
  // sheet_number fields are read elsewhere as zero until set, so the node relies on cleared
  // storage.
  if (!node) return method_tail(g, host::status::no_memory);
  const AttributeItem* label = find_item(list, count, cattr::label);
  const std::string_view text = label ? item_text(*label) : std::string_view();
  // Both strings are filled before the node is linked, so a failure here leaves the tree as it
  // was.
  if (set_gen_string(nullptr, c->pool, &node->label, text.data(), static_cast<int32_t>(text.size()),
                     gen::no_split, gen::raw_append) < 0 ||
      set_gen_string(nullptr, c->pool, &node->style_name, style.data(),
                     static_cast<int32_t>(style.size()), gen::no_split, gen::raw_append) < 0) {
    return method_tail(g, host::status::no_memory);
  }
  // 2.3.
  ContentsNode* parent = p.current_parent;
  // Entries are appended at the end of the sibling list, so the tree keeps the order in which they
  // arrived, and both writers follow that order.
  if (ContentsNode* last = parent->last_child) {
    node->previous = last;
    last->next = node;
  } else {
    parent->first_child = node;
  }
  parent->last_child = node;
  node->parent = parent;
  // Counts direct children only, which is the number put_toc_pdfmark writes as Count.
  ++parent->child_count;
  p.last_node = node;
  // 2.4.
  if (find_int(list, count, cattr::opens_level, 0)) p.current_parent = node;
  // 2.5.
  ContentsNode* pending = p.pending_node;
  if (find_int(list, count, cattr::takes_pending, 0) && pending && pending->sheet_number) {
    node->sheet_number = pending->sheet_number;
    node->page_number = pending->page_number;
    node->x = pending->x;
    node->y = pending->y;
    node->height = pending->height;
    node->width = pending->width;
    pending->sheet_number = 0;
  }
  return host::status::ok;
}

Status land_contents(PrintContext* c, int32_t x, int32_t y, int32_t width, int32_t height,
                     bool with_pending) {
  // A page must be open, because land reads p.page without testing it; doc_grseg checks this
  // before it calls.
  PageState& p = c->page;
  Status status = host::status::ok;
  const auto land = [&](ContentsNode* node) -> Status {
    // The sheet and page numbers are stored even with pdfmarks off, since a printed contents needs
    // the page number. The sheet number also marks the node as landed, which ends later walks at
    // it.
    node->sheet_number = p.page->sheet_number;
    node->page_number = p.page->page_number;
    node->x = x;
    node->y = y;
    node->width = width;
    node->height = height;
    if (!pdfmarks(c)) return host::status::ok;
    const std::string_view name = text_of(c->anchor_base);
    PdfmarkItem dest{};
    dest.key = "Dest";
    dest.key_length = -1;
    dest.kind = pdfmark_value::name;
    dest.text = name.data();
    dest.length = static_cast<int32_t>(name.size());
    const PdfmarkItem fit = fit_rectangle(x, y, width, height);
    const PdfmarkItem items[] = {dest, view_item(&fit)};
    // The destination is named after the current anchor, and the anchor is advanced only after a
    // successful write, so the next node landed gets a different name.
    Status s = write_mark(c, pdfmark_kind::destination, items, 2);
    if (!host::failed(s)) s = increment_anchor(c);
    return s;
  };
  // Walks back over siblings and then up to the parent until it meets a landed node. With entry A
  // holding B and C, none of them landed and C the last, it visits C, B, A and goes on from A.
  // They all get the same rectangle.
  for (ContentsNode* node = p.last_node; node && !node->sheet_number;
       node = node->previous ? node->previous : node->parent) {
    if (host::failed(status = land(node))) return status;
  }
  if (with_pending && p.pending_node && !p.pending_node->sheet_number)
    status = land(p.pending_node);
  return status;
}

// Writes a node before its children, because Count tells the reader of the outline how many of the
// entries that follow belong under it. The root gets no mark of its own and only starts the walk.
Status put_toc_pdfmark(PrintContext* c, ContentsNode* node) {
  Object* document = c->document;
  gendoc::DocumentFields& g = *chain_part<gendoc::DocumentFields>(document, "GENDOC", "DOCUMENT");
  look_up_style(node, style_source(g));
  Status status = host::status::ok;
  if (node != c->page.contents_root) {
    ItemList start{int_item(pattr::event_selector, toc_selector),
                   object_item(pattr::style, node->style_handle),
                   list_item(pattr::resolved, nullptr, 0)};
    if (host::failed(status = send_attributes(document, psel::env_start, start))) return status;
    // The event answers the style's resolved items in the third item. If it answers none, the
    // document's current slots are used.
    const auto* slots = static_cast<const AttributeItem*>(start[2].pointer);
    if (!slots) slots = g.current_slots;
    // The title is the style's text before, the label, and the text after. The items below point
    // into this string, so it must outlive the write.
    std::string title(slot_text(slots, prehtml_slot));
    title += text_of(node->label);
    title += slot_text(slots, posthtml_slot);
    const PdfmarkItem fit = fit_rectangle(node->x, node->y, node->width, node->height);
    PdfmarkItem items[4];
    int32_t n = 0;
    items[n++] = text_item("Title", title);
    // Left out for an entry without children; an entry with three direct children writes 3.
    if (node->child_count) items[n++] = integer_item("Count", node->child_count);
    // The link goes by sheet number, while the printed contents shows page_number to the reader.
    items[n++] = integer_item("Page", node->sheet_number);
    items[n++] = view_item(&fit);
    status = write_mark(c, pdfmark_kind::outline, items, n);
    // The environment is closed even when the mark failed, so that each start has its end. If both
    // fail, the failure of the close is the one returned.
    const Status ended =
        send_items(document, psel::env_end, {int_item(pattr::event_selector, toc_selector)});
    if (host::failed(ended)) return ended;
    if (host::failed(status)) return status;
  }
  for (ContentsNode* child = node->first_child; child; child = child->next)
    if (host::failed(status = put_toc_pdfmark(c, child))) return status;
  return status;
}

// Prints the node as a paragraph in its style, then its children one indent further in. Unlike the
// outline writer it makes no exception for the root, which gets a line as well.
Status put_toc_printed(PrintContext* c, ContentsNode* node) {
  Object* document = c->document;
  gendoc::DocumentFields& g = *chain_part<gendoc::DocumentFields>(document, "GENDOC", "DOCUMENT");
  PageState& p = c->page;
  look_up_style(node, style_source(g));
  const std::string_view label = text_of(node->label);
  Status status = send_items(document, psel::paragraph_start,
                             {string_item(pattr::text, label), object_item(pattr::style, node->style_handle)});
  if (host::failed(status)) return status;
  char dots[50];
  // Page 12 gives " . . . . . . 12". The leader takes 13 characters and an int at most 11, so the
  // text fits the buffer and n is its true length.
  const int n = std::snprintf(dots, sizeof dots, " . . . . . . %d", node->page_number);
  status = send_items(document, psel::put_string, {string_item(pattr::position, dots, n)});
  if (!host::failed(status)) status = send_items(document, psel::paragraph_end, {});
  if (host::failed(status) || !node->first_child) return status;
  // Two em widths per level: with an em of 12, children move in by 24 and their children by 48.
  // Without a default font the indent is 0 and the levels line up.
  const int32_t indent = indent_ems * (c->default_font ? c->default_font->em_width : 0);
  p.across_x += indent;
  p.across_width = c->page_width - p.across_x;
  for (ContentsNode* child = node->first_child; child && !host::failed(status); child = child->next)
    status = put_toc_printed(c, child);
  // Reached even when a child failed, so the left edge is back where the caller had it. The width
  // is worked out again from page_width to match.
  p.across_x -= indent;
  p.across_width = c->page_width - p.across_x;
  return status;
}

// The marks are written before the printed contents, whose pages are added at the end. A failed
// step ends the routine and its status is returned.
Status contents_at_end(PrintContext* c) {
  PageState& p = c->page;
  Object* document = c->document;
  // 2.
  if (pdfmarks(c)) {
    // Suppressing outlines drops the bookmarks and the page mode, but the document information
    // below is still written.
    if (!outlines_suppressed(c) && p.contents_root) {
      if (const Status s = put_toc_pdfmark(c, p.contents_root); host::failed(s)) return s;
      // UseOutlines makes a viewer open the document with its bookmarks showing, so it is set only
      // where outlines were written.
      PdfmarkItem mode{};
      mode.key = "PageMode";
      mode.key_length = -1;
      mode.kind = pdfmark_value::name;
      mode.text = "UseOutlines";
      mode.length = -1;
      if (const Status s = write_mark(c, pdfmark_kind::document_view, &mode, 1); host::failed(s))
        return s;
    }
    // The order of the keys must match the order of document_texts. Empty texts are left out: with
    // just a title and an author, the mark carries two items.
    static const char* const keys[] = {"Title", "Subject", "Keywords", "Author"};
    PdfmarkItem items[4];
    int32_t n = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const std::string_view value = text_of(c->document_texts[i]);
      if (!value.empty()) items[n++] = text_item(keys[i], value);
    }
    if (const Status s = write_mark(c, pdfmark_kind::document_information, items, n);
        host::failed(s))
      return s;
  }
  // 3.
  if (printed_contents(c) && p.contents_root) {
    // The printed contents starts on a new page, asked of the output agent if there is one, else
    // of the document.
    const Status status =
        c->output_agent
            ? send_items(c->output_agent, psel::new_page, {int_item(pattr::page_break, 1)})
            : send_items(document, psel::new_page, {});
    if (host::failed(status)) return status;
    // The indents in put_toc_printed are added to this position, so printing starts from the left
    // edge with the full page width.
    p.across_x = 0;
    p.across_width = c->page_width;
    return put_toc_printed(c, p.contents_root);
  }
  return host::status::ok;
}

// ---- destinations and links

Status doc_document_ref(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  gendoc::DocumentFields& g = generic(object, class_argument);
  PrintContext* c = g.print_context;
  if (!c || count < 1) return host::status::ok;
  const FontRecord* font = c->default_font;
  // The destination covers the available width from the current height down, five ascents tall: an
  // ascent of 10 gives 50. Without a default font the height is 0.
  const PdfmarkItem fit = fit_rectangle(0, c->page.y, c->page.available_width,
                                        5 * (font ? font->ascent : 0));
  const PdfmarkItem items[] = {text_item("Dest", item_text(list[0])), view_item(&fit)};
  write_mark(c, pdfmark_kind::destination, items, 2);
  return host::status::ok;
}

// Item 0 is the text shown and item 1 the address; both must be there. The link is made as inline
// style text and sent as an ordinary string, so it lands wherever the document's text is going.
Status doc_href(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  if (!c || count < 2) return method_tail(g, host::status::bad_request);
  // 1.
  AttributeItem* rest = list + 2;
  // Options are looked for only after the first two items, which are known by position and whose
  // codes must not be taken for options.
  const int32_t rest_count = count - 2;
  const bool colon = find_int(rest, rest_count, cattr::colon, 0) != 0;
  // On unless turned off, so the # is added by default, even with no anchor item, and then nothing
  // follows it.
  const bool with_anchor = find_int(rest, rest_count, cattr::with_anchor, 1) != 0;
  const AttributeItem* anchor = find_item(rest, rest_count, cattr::anchor);
  // 2.
  GenString& s = c->page.link_text;
  const char escape = gen::escape;
  const auto add = [&](std::string_view piece) {
    return append_gen_string(nullptr, c->pool, &s, piece.data(), static_cast<int32_t>(piece.size()),
                             gen::no_split, gen::raw_append) >= 0;
  };
  // The buffer in the page state is used again for each link; setting the length to 0 drops the
  // previous one.
  s.length = 0;
  bool made = add(std::string_view(&escape, 1)) && add("S={url='");
  if (made && colon) made = add(":");
  made = made && add(item_text(list[1]));
  if (made && with_anchor) made = add("#") && add(anchor ? item_text(*anchor) : std::string_view());
  // With address page, anchor top and no colon, the result is the escape character,
  // S={url='page#top'}, the shown text, the escape character again and S={}, which ends the style
  // so that later text is not part of the link. The first append that fails stops the rest.
  made = made && add("'}") && add(item_text(list[0])) && add(std::string_view(&escape, 1)) &&
         add("S={}");
  if (!made) return method_tail(g, host::status::no_memory);
  // 3.
  const Status status =
      send_items(self, psel::put_string, {string_item(pattr::position, s.data, s.length)});
  return method_tail(g, status);
}

}  // namespace kel::printer
