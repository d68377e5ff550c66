// PRINTER.DOCUMENT's table and graph events: the outermost table (or graph) becomes the page
// state's produced table, with the byline and captions tied to it; a table's end produces its
// rows onto pages (PRINTER.TABLE) and lets the captions go. Nested tables are held by their
// enclosing cell. A stored graph gets a page of its own and is replayed onto the easel.
#include "common/classarg.h"
#include "common/genfmt.h"
#include "common/ggdvget.h"
#include "common/ggzutil.h"
#include "common/wobmth.h"
#include "host/graphics.h"
#include "host/services.h"
#include "printer/psodoc.h"
#include "printer/psopage.h"
#include "printer/psotbl.h"
#include "printer/psotoc.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace esel {
constexpr int32_t table_start = 823;
// Goes two ways: doc_render_table sends it to the table object itself, and doc_table_end passes it
// to the document's parent class once the rows are on the pages.
constexpr int32_t table_end = 825;
constexpr int32_t calculate_colwidths = 1753;
}  // namespace esel

constexpr int16_t keep_objects = 2354;
constexpr int16_t graph_page = 2481;
constexpr int16_t replay_easel = 1856;
constexpr char grseg_flag[] = "ZUN_PSO_GRSEG_RENDER";
// Names which side of an element handle_space is asked about. The start events pass this one
// before the element is placed, the end events pass the other after it.
constexpr int32_t space_before_element = 4;
constexpr int32_t space_after_element = 8;

// What an event method works on. g and own are references into the object's own storage, so a
// field read through them after a parent event shows what that event left there, which the start
// methods count on for current_table and current_graph.
struct Event {
  Object* self;
  gendoc::DocumentFields& g;
  DocumentFields& own;
  host::ClassNode* parent;
};

// Neither argument is tested, so both must be real. The class argument is read as the load request
// of the class that registered the method, and its parent_class is where parent_event continues
// the call.
Event event_of(void* object, void* class_argument) {
  auto* self = static_cast<Object*>(object);
  return Event{self, generic(self, class_argument),
               instance_data<DocumentFields>(self, class_argument),
               static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class};
}

// Runs the parent class's method for the selector on the same object. Answers come back in the
// caller's items, which is why doc_table_row_start can read items[0] afterwards.
Status parent_event(const Event& e, int32_t selector, ItemList items) {
  return wobmth(e.self, e.parent, selector, items.count(), items.data());
}

// Goes on past a failed release so that the remaining captions are still let go, and returns the
// first failure. A slot is emptied even when its release failed, so the object is not released
// twice. Slots without an object are skipped and keep their other fields, so doc_table_end clears
// the top and bottom heights itself.
Status release_captions(PageState& p) {
  Status first = host::status::ok;
  for (CaptionSlot& slot : p.captions) {
    if (!slot.object) continue;
    const Status status = release(slot.object);
    if (host::failed(status) && !host::failed(first)) first = status;
    slot = CaptionSlot{};
  }
  return first;
}

}  // namespace

// The enclosing container and cell are handed to the parent event as the new table's before and
// after attributes. The table thus carries what doc_table_end needs to return to the outer level,
// and nesting needs no separate stack here.
Status doc_table_start(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  PrintContext* c = e.g.print_context;
  if (!c) return method_tail(e.g, host::status::bad_request);
  PageState& p = c->page;
  // Taken before the parent event, because step 3 needs the cell that was current when the table
  // began, whatever the event does to current_cell.
  Object* cell = e.g.current_cell;
  ItemList items{object_item(pattr::before, e.own.container), object_item(pattr::after, cell),
                 continuation_item(list, count)};
  Status status = parent_event(e, esel::table_start, items);
  // 1. The outermost table is the one the pages produce.
  if (!host::failed(status) && !p.produced_table) {
    // Only an outermost table gets its space before handled here. With produced_table already set,
    // a nested table skips this whole step.
    status = handle_space(c, list, count, space_before_element);
    p.produced_table = e.g.current_table;
    // A byline already on the page is left alone; one still waiting is tied to this table through
    // title_of.
    const CaptionSlot& byline = p.captions[caption_slot::byline];
    if (!host::failed(status) && byline.object && !p.byline_placed)
      status = set_items(byline.object, {object_item(pattr::title_of, e.g.current_table)});
    // Empty slots are passed over, and after a first failure the remaining captions are left
    // untied while that status is carried to the end.
    for (int32_t index : {caption_slot::top, caption_slot::bottom, caption_slot::left,
                          caption_slot::right}) {
      if (host::failed(status) || !p.captions[index].object) continue;
      status = set_items(p.captions[index].object,
                              {object_item(pattr::title_of, e.g.current_table)});
    }
  }
  // 3. A table inside a cell is held by the cell.
  if (!host::failed(status) && cell)
    status = set_items(cell, {object_item(pattr::table, e.g.current_table)});
  // 4.
  e.g.current_cell = nullptr;
  // The new table starts with no current cell or container. The outer ones are not lost, as the
  // table holds them in its before and after attributes.
  e.own.container = nullptr;
  return method_tail(e.g, status);
}

// Column widths are calculated for a nested table as well, but rows are produced only when the
// table ending is the produced one. The space after is likewise handled for nested tables, unlike
// the space before in doc_table_start.
Status doc_table_end(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  PrintContext* c = e.g.print_context;
  Object* table = e.g.current_table;
  if (!c || !table) return method_tail(e.g, host::status::bad_request);
  PageState& p = c->page;
  // 1.
  Status status = send_items(table, esel::calculate_colwidths, {});
  // 2.
  if (!host::failed(status) && table == p.produced_table) {
    // A table that ends inside a caption is not rendered here and its captions are not released,
    // yet the page state below is still reset for it.
    if (!e.g.in_caption) {
      status = send_items(e.self, gendoc::doc_selector::render_table, {object_item(0, table)});
      if (!host::failed(status)) status = place_(c, nullptr, 0);
      // The flag is cleared once the vertical space has been sent, so one panelled table gives one
      // such space.
      if (!host::failed(status) && c->panelled) {
        status = send_items(e.self, psel::vspace, {});
        c->panelled = 0;
      }
      if (!host::failed(status)) status = send_items(e.self, psel::flush, {});
      if (!host::failed(status)) status = release_captions(p);
    }
    if (host::failed(status)) return method_tail(e.g, status);
    // From here the next table to start counts as outermost again. The note, caption and reserve
    // amounts go back to zero with it, so that the next table does not reserve room for this one's
    // captions.
    p.produced_table = nullptr;
    p.after_notes = 0;
    p.captions[caption_slot::top].height = p.captions[caption_slot::bottom].height = 0;
    p.top_reserve = p.bottom_reserve = p.extra_reserve = 0;
  }
  if (host::failed(status)) return method_tail(e.g, status);
  // 3.
  e.own.container = get_object(table, pattr::before);
  // The counterpart of doc_table_start: before and after give back the container and cell that
  // were current when this table began. For a table inside a cell, the following content therefore
  // goes on in that cell.
  e.g.current_cell = get_object(table, pattr::after);
  // 4.
  status = parent_event(e, esel::table_end, {continuation_item(list, count)});
  // 5.
  if (!host::failed(status)) status = handle_space(c, list, count, space_after_element);
  return method_tail(e.g, status);
}

// The result item must stay first, since the row the parent creates is read back from items[0].
// That row becomes the container, which a table started within it takes as its before attribute.
Status doc_table_row_start(void* object, void* class_argument, int32_t selector, int32_t count,
                           AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  ItemList items{result_item(pattr::created, host::type::object), continuation_item(list, count)};
  const Status status = parent_event(e, selector, items);
  if (!host::failed(status)) e.own.container = static_cast<Object*>(item_object(items[0]));
  return method_tail(e.g, status);
}

Status doc_table_row_end(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  const Status status = parent_event(e, selector, {continuation_item(list, count)});
  // After the row no container is current, so a table that starts between rows is given a null
  // before attribute.
  if (!host::failed(status)) e.own.container = nullptr;
  return method_tail(e.g, status);
}

Status doc_table_head_start(void* object, void* class_argument, int32_t selector, int32_t count,
                            AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  return method_tail(e.g, parent_event(e, selector, {continuation_item(list, count)}));
}

// The space before is handled first so that the parent event finds it done. Without a print
// context the space is skipped and the event still goes on to the parent.
Status doc_association_start(void* object, void* class_argument, int32_t selector, int32_t count,
                             AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  Status status = e.g.print_context
                      ? handle_space(e.g.print_context, list, count, space_before_element)
                      : host::status::ok;
  if (!host::failed(status)) status = parent_event(e, selector, {continuation_item(list, count)});
  return method_tail(e.g, status);
}

// Item 0 is the table, as doc_table_end sends it. The table gets its own table_end with
// keep_objects set before produce runs over it in whole mode, and a failure there means nothing is
// produced.
Status doc_render_table(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  PrintContext* c = e.g.print_context;
  auto* table = count > 0 ? static_cast<Object*>(item_object(list[0])) : nullptr;
  if (!c || !table) return method_tail(e.g, host::status::bad_request);
  // Cleared for each table rendered, so that the mark left by an earlier table is not taken for
  // this one's.
  c->page.table_opening_placed = 0;
  Status status = send_items(table, esel::table_end, {int_item(keep_objects, 1)});
  if (!host::failed(status)) status = produce(c, table, produce_mode::whole);
  return method_tail(e.g, status);
}

// With no items the row is null and place_ is called with null, the same call doc_table_end makes
// after rendering its table.
Status doc_render_row(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  auto* row = count > 0 ? static_cast<Object*>(item_object(list[0])) : nullptr;
  if (!e.g.print_context) return method_tail(e.g, host::status::bad_request);
  return method_tail(e.g, place_(e.g.print_context, row, 0));
}

// No module sends it: item 0 is the production mode, and the table produced is the page's
// produced table; the document's table and cell are left as they were.
Status doc_render_section(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  PrintContext* c = e.g.print_context;
  // Without a print context, a produced table or an item there is nothing to do, and the answer is
  // still ok.
  if (c && c->page.produced_table && count > 0)
    produce(c, c->page.produced_table, item_int(list[0]));
  return host::status::ok;
}

// The markup agent hands each object's end to flush_buf: printed pages keep no output buffer
// of their own, so there is nothing to hand on.
Status doc_flush_buf(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Event e = event_of(object, class_argument);
  return e.g.failed ? rc_quiet : host::status::ok;
}

// ---- graphs

Status doc_graph_start(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  PrintContext* c = e.g.print_context;
  // The first item is copied and relabelled as a text reference with code 0, leaving the caller's
  // list as it was. With an empty list a null reference stands in, and a missing second item
  // becomes 0, so the parent finds two leading items in either case.
  AttributeItem reference = count > 0 ? list[0] : object_item(0, nullptr);
  reference.code = 0;
  reference.type = host::type::text_reference;
  ItemList items{reference, int_item(0, count > 1 ? item_int(list[1]) : 0),
                 continuation_item(list, count)};
  // 1. Inside a produced table or graph.
  if (!c || c->page.produced_table) return parent_event(e, selector, items);
  // 2.
  Status status = handle_space(c, list, count, space_before_element);
  if (host::failed(status)) return status;
  if (host::failed(status = parent_event(e, selector, items))) return status;
  PageState& p = c->page;
  // Read after the parent event, through the reference in e. While it is set, a table or graph
  // that starts is treated as nested: doc_table_start skips its step 1, and this method only
  // passes the event on.
  p.produced_table = e.g.current_graph;
  const CaptionSlot& byline = p.captions[caption_slot::byline];
  if (byline.object && !p.byline_placed)
    status = set_items(byline.object, {object_item(pattr::title_of, e.g.current_graph)});
  return status;
}

// The graph is placed before the parent's end event. Without a print context or a current graph
// the placing is skipped and the parent event still runs.
Status doc_graph_end(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  PrintContext* c = e.g.print_context;
  Status status = host::status::ok;
  if (c && e.g.current_graph) {
    // The placement holds its own reference.
    status = bind(e.g.current_graph);
    if (!host::failed(status)) status = place_(c, e.g.current_graph, 0);
  }
  if (host::failed(status)) return status;
  if (host::failed(status = parent_event(e, selector, {continuation_item(list, count)})))
    return status;
  return c ? handle_space(c, list, count, space_after_element) : status;
}

// Order matters: get an empty page, draw what is waiting, land the contents entry on it, replay
// the graph, restore the easel, then close the page. The contents entry gets the whole page from
// 0,0, with available_width standing in when page_width is 0.
Status doc_grseg(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  PrintContext* c = e.g.print_context;
  if (!c) return method_tail(e.g, host::status::bad_request);
  PageState& p = c->page;
  Object* agent = c->output_agent;
  // 1. A page just begun that holds only its page texts, drawn already, is the graph's page.
  // Asking for another would drop it, paint its sheet over and draw the same texts again on
  // it, where every text reader finds them twice.
  const bool begun =
      p.page && p.placed == 0 && p.page_drawn && p.page->page_number == p.next_page_number - 1;
  // With page 5 open and next_page_number 6, the last test of begun holds, and if nothing is
  // placed and the page texts are drawn, no new page is asked for. Otherwise the output agent is
  // asked if there is one, else the document itself.
  Status status = begun ? host::status::ok
                  : agent ? send_items(agent, psel::new_page, {int_item(graph_page, 1)})
                          : send_items(e.self, psel::new_page, {});
  // 2.
  if (!host::failed(status) && p.page) status = empty_page(c, p.page);
  // Done before the flag is raised, so that what was waiting from before the graph is not drawn
  // while the flag marks a replay.
  if (!host::failed(status)) status = draw_sofar(c);
  // 3. The graph's page is where a pending contents entry lands.
  if (!host::failed(status) && p.page && p.last_node && !p.last_node->sheet_number)
    status = land_contents(c, 0, 0, c->page_width ? c->page_width : p.available_width,
                           c->page_height, false);
  if (host::failed(status)) return method_tail(e.g, status);
  // 4.
  host::TaskContext* scope = task_context();
  // The value is a plain non-null mark, not an address to follow. It is raised just before the
  // replay and set back to null after it.
  xytnsl(scope, 1, grseg_flag, -1, reinterpret_cast<void*>(1));
  // 5.
  status = parent_event(e, selector, {address_item(replay_easel, c->easel),
                                      continuation_item(list, count)});
  if (host::failed(status)) return method_tail(e.g, status);
  // 6.
  p.placed = 1;
  // The replay drew on the document's own easel and may have left its own settings there. The flag
  // is lowered and then the default colour, the default font if there is one, the origin and the
  // clipping are set again before anything else is drawn.
  xytnsl(scope, 1, grseg_flag, -1, nullptr);
  status = set_color(c, c->default_text_colour);
  if (!host::failed(status) && c->default_font)
    status = yugfont(c->easel, c->default_font->device_font_id);
  if (!host::failed(status)) status = yugorgn(c->easel, 0, 0);
  if (!host::failed(status)) status = yugclip(c->easel, nullptr, 0);
  // 7.
  if (!host::failed(status))
    status = agent ? send_items(agent, psel::new_page, {int_item(pattr::keep, 1), int_item(graph_page, 1)})
                   : send_items(e.self, psel::new_page, {int_item(pattr::keep, 1)});
  // The graph's page is finished and no page is open: what comes next is placed as content
  // on a page of its own. Left at the page texts' mode that finishing the page set, the first
  // object after the graph (a listing's first line) would be dropped with no page.
  p.placement_mode = 0;
  return method_tail(e.g, status);
}

// Moves the easel's origin back to 0,0 and tells the graphics library how much room the graph has.
// A zero size_resolution returns early, as it is the divisor below.
Status doc_scale_grseg(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Event e = event_of(object, class_argument);
  if (e.g.failed) return rc_quiet;
  PrintContext* c = e.g.print_context;
  if (!c || !c->size_resolution) return host::status::ok;
  // 1.
  host::GraphicsSubLibrary* state = ggxget(nullptr);
  // 2.
  yugorgn(c->easel, 0, 0);
  // 3. Whole inches.
  if (state) {
    // Integer division drops the fraction: a width of 2500 at a resolution of 300 gives 8, not
    // 8.33. The height is only what is left between the current y and the bottom limit, and both
    // values are stored as float and as double.
    const int32_t width = c->page_width / c->size_resolution;
    const int32_t height = (c->page.bottom_limit - c->page.y) / c->size_resolution;
    state->room_inches[0] = static_cast<float>(width);
    state->room_inches[1] = static_cast<float>(height);
    state->room_inches_double[0] = width;
    state->room_inches_double[1] = height;
  }
  return host::status::ok;
}

}  // namespace kel::printer
