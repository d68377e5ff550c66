// HTML.DOCUMENT's pictures: IMG elements, client-side image maps, stored graphs played into
// image files with a map of their linked areas, embedded graph viewers (APPLET and OBJECT
// elements with their parameters) and the script blocks the viewers keep their state with.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/hotspots.h"
#include "common/notices.h"
#include "common/wobmth.h"
#include "gendoc/gendoc.h"
#include "common/ggzutil.h"
#include "host/gcb.h"
#include "host/graphics.h"
#include "host/services.h"
#include "html/htmdoc.h"

namespace kel::html {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace ga {
// Item codes, matched by find_item and find_text in incoming lists and put on outgoing items. Some
// names are close but not interchangeable: grseg reads table_form (1793) while create_graph reads
// table_flag (1026).
constexpr int16_t library = 305;
constexpr int16_t catalog = 306;
constexpr int16_t entry = 1787;
constexpr int16_t dotted_name = 1791;
constexpr int16_t table_form = 1793;
constexpr int16_t titles_inside = 1794;
constexpr int16_t footnotes_inside = 1795;
constexpr int16_t device = 771;
constexpr int16_t hot_spots = 773;  // the collector to the parent; the map name to image
constexpr int16_t file_name = 772;
constexpr int16_t extension = 774;
constexpr int16_t graph_path = 1012;
constexpr int16_t graph_kind = 1882;
constexpr int16_t file_path = 1870;
constexpr int16_t file_kind = 1880;
constexpr int16_t no_border = 1309;
constexpr int16_t shape = 1583;
constexpr int16_t point_count = 1584;
constexpr int16_t points = 1585;
constexpr int16_t area_text = 995;
constexpr int16_t link = 810;
constexpr int16_t anchor = 102;
constexpr int16_t target = 789;
constexpr int16_t no_base = 811;
constexpr int16_t table_flag = 1026;
constexpr int16_t class_id = 1586;
constexpr int16_t archive = 1645;
constexpr int16_t code = 1646;
// The singular code marks a caller's item that names one applet parameter, with its value in the
// item after it. The plural parameters (1893) asks the agent for the address of a whole PairList.
constexpr int16_t parameter = 1031;
constexpr int16_t location = 1030;
constexpr int16_t tag_attributes = 621;
constexpr int16_t parameters = 1893;
constexpr int16_t append = 309;
constexpr int16_t graph_reference = 1993;
constexpr int16_t path = 527;
constexpr int16_t width = 278;
constexpr int16_t height = 924;
// Asks the document for its own file name. The other file name code, 772, carries the buffer in
// which the replay returns the name of the picture it wrote.
constexpr int16_t file_name_2023 = 2023;
}  // namespace ga

namespace gs {
// Selectors sent between table_start and row_start, and between row_end and table_end, so that the
// row around a graph sits inside a table body.
constexpr int32_t body_start = 826;
constexpr int32_t body_end = 827;
}  // namespace gs

// Second argument of wqhpubf when graph_steps tells the host about a picture file.
constexpr int32_t published_graph = 22223;

// Gives a view into the field, not a copy, so the result is good only while the field keeps its
// text. A null pointer or a length of zero or less gives an empty view.
std::string_view text_of(const host::StringField& field) {
  if (!field.text || field.length <= 0) return {};
  return {field.text, static_cast<size_t>(field.length)};
}

// An absent item and an empty one both come back as empty text. Where the difference matters, call
// find_item instead, as area_routine does for link and anchor.
std::string_view find_text(AttributeItem* list, int32_t count, int16_t code) {
  const AttributeItem* item = find_item(list, count, code);
  return item ? item_text(*item) : std::string_view();
}

// The positional argument counts only as the very first item. A position code further down the
// list is ignored and the result is empty.
std::string_view positional_text(AttributeItem* list, int32_t count) {
  return count > 0 && list[0].code == attr::position ? item_text(list[0]) : std::string_view();
}

// Empty text counts as blank too, because find_first_not_of then finds nothing. Just spaces are
// skipped, so a tab makes the text non-blank.
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The sizes are compared first because std::equal takes its length from a alone and would read
// past the end of a shorter b. The casts to unsigned char matter since toupper is undefined for
// negative values.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Tracing is on when the lowest bit of the first byte behind word_0 is set. A null word_0 means no
// tracing.
bool traced(const Doc& d) {
  const auto* word = static_cast<const uint8_t*>(d.m.generic.host.word_0);
  return word && (*word & 1);
}

// The JUST slot of the environment just started: centred when its first character is 'C'
// (either case).
bool centred(const Doc& d) {
  // Type 0 marks a slot without a value, which counts as not centred. A string slot is judged by
  // its first character, and an empty string is not centred.
  const AttributeItem* slots = d.slots();
  if (!slots || slots[slot::just].type == 0) return false;
  if (slots[slot::just].type == host::type::string ||
      slots[slot::just].type == host::type::answered_string) {
    const std::string_view text = item_text(slots[slot::just]);
    return !text.empty() && (text.front() == 'C' || text.front() == 'c');
  }
  // The centre default is "C"; a style element's letter is as its style file wrote it
  // ("center" gives "c"), and means the same.
  const char letter = static_cast<char>(item_int(slots[slot::just]));
  return letter == 'C' || letter == 'c';
}

// Sends a message to the document itself with a temporary item list. Where an answer has to be
// read back, the callers build a named ItemList and use send_attributes or send_self instead.
Status send_doc(const Doc& d, int32_t selector, ItemList items = {}) {
  return send_attributes(d.self, selector, items);
}

// The table form around a graph, or the centring and the style items before it.
Status graph_open(const Doc& d, bool table_form, bool centre) {
  // The table form wins over centring: with table_form set, centre is not looked at. The opening
  // order here is mirrored in graph_close, so both must be called with the same two flags or the
  // elements will not nest.
  Status s = host::status::ok;
  if (table_form) {
    if (s = send_doc(d, sel::table_start, {string_item(attr::style, "Graph")}); host::failed(s))
      return s;
    if (s = send_doc(d, gs::body_start); host::failed(s)) return s;
    if (s = send_doc(d, sel::row_start); host::failed(s)) return s;
    return send_doc(d, sel::cell_start, {string_item(attr::style, "Graph")});
  }
  if (centre && host::failed(s = send_self(d, sel::center_start))) return s;
  // The value 1 switches the pre and post style items on before the prehtml item is put;
  // graph_close sends 0 after the posthtml item.
  if (s = send_position(d, sel::put_pre_post_style_items, 1); host::failed(s)) return s;
  return send_position(d, sel::put_style_item, prehtml_code);
}

// Undoes graph_open in reverse order: cell, row, body, table, or else posthtml, style items off,
// end of centring. The first failing step ends the sequence and its status is returned.
Status graph_close(const Doc& d, bool table_form, bool centre) {
  Status s = host::status::ok;
  if (table_form) {
    if (s = send_doc(d, sel::cell_end); host::failed(s)) return s;
    if (s = send_doc(d, sel::row_end); host::failed(s)) return s;
    if (s = send_doc(d, gs::body_end); host::failed(s)) return s;
    return send_doc(d, sel::table_end);
  }
  if (s = send_position(d, sel::put_style_item, posthtml_code); host::failed(s)) return s;
  if (s = send_position(d, sel::put_pre_post_style_items, 0); host::failed(s)) return s;
  if (centre) s = send_self(d, sel::center_end);
  return s;
}

// ---- image, map and area

Status image_routine(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // The SRC is the reference base followed by the positional reference, so base "img/" and
  // reference "a.png" give SRC="img/a.png". A caller whose reference is already complete sets
  // no_base, as graph_steps does, or the base would appear twice.
  const Doc d = doc_of(object, class_argument);
  const std::string_view reference = positional_text(list, count);
  const std::string_view map = find_text(list, count, ga::hot_spots);
  const bool no_base = find_int(list, count, ga::no_base, 0) != 0;
  const bool no_border = find_int(list, count, ga::no_border, 0) != 0;
  const std::string_view base = text_of(d.f.reference_base);
  Writer w(d.put());
  w.fixed("<IMG SRC=\"");
  if (!base.empty() && !no_base) w.escaped(base);
  w.escaped(reference).fixed("\"");
  if (no_border) w.fixed(" border=\"0\"");
  // The "#" is added here, so callers pass the bare map name, the same text that map_start wrote
  // in NAME. The two must match for the browser to connect picture and map.
  if (!map.empty()) w.fixed(" USEMAP=\"#").escaped(map).fixed("\"");
  w.quoted_if(" class=", slot_text(d.slots(), slot::html_class));
  w.quoted_if(" id=", slot_text(d.slots(), slot::html_id));
  w.line(">");
  return w.write();
}

Status map_start_routine(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  Writer w(d.put());
  w.line(" ").fixed("<MAP").fixed(" NAME=\"").escaped(positional_text(list, count)).line("\">");
  return w.write();
}

Status map_end_routine(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  Writer w(d.put());
  w.line("</MAP>");
  return w.write();
}

Status area_routine(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  const std::string_view base = text_of(d.f.reference_base);
  const bool no_base = find_int(list, count, ga::no_base, 0) != 0;
  const AttributeItem* link = find_item(list, count, ga::link);
  const AttributeItem* anchor = find_item(list, count, ga::anchor);
  const std::string_view target = find_text(list, count, ga::target);
  // The points arrive as the address of an array of doubles holding x and y in turn. point_count
  // counts points, not numbers, so the array must hold twice that many values.
  const auto* points = static_cast<const double*>(
      find_item(list, count, ga::points) ? item_object(*find_item(list, count, ga::points)) : nullptr);
  const int32_t n = find_int(list, count, ga::point_count, 0);
  Writer w(d.put());
  w.fixed("   <AREA ").fixed("SHAPE=\"").value(find_text(list, count, ga::shape)).fixed("\" ");
  // This text goes out without an attribute name or quotes around it, so it has to hold complete
  // attributes. graph_steps passes the link text collected during the replay this way and sends
  // neither link nor anchor.
  if (const AttributeItem* text = find_item(list, count, ga::area_text)) w.value(item_text(*text));
  w.end_line();
  // The address is built from base, link and "#" plus anchor, each part being optional. Base
  // "docs/", link "a.htm" and anchor "x" give HREF="docs/a.htm#x". With neither link nor anchor
  // there is no HREF from here, whatever the base.
  if (link || anchor) {
    w.fixed("HREF=\"");
    if (!base.empty() && !no_base) w.value(base);
    if (link) w.value(item_text(*link));
    if (anchor) w.fixed("#").value(item_text(*anchor));
    w.fixed("\" ");
  }
  if (!target.empty()) w.fixed("TARGET=\"").value(target).fixed("\" ");
  const bool with_points = points && n > 0;
  if (with_points) w.fixed("COORDS=\"");
  if (Status s = w.write(); host::failed(s)) return s;
  // Each coordinate is cut to a whole number, not rounded, and followed by a comma, or by a space
  // after the last. Two points 10.7, 20.2, 30.9, 40.0 become "10,20,30,40 ". A 32-bit number and
  // its separator need at most 12 characters, so they fit the 20 allowed; the clamp keeps a
  // negative length from becoming a huge size.
  for (int32_t i = 0; with_points && i < 2 * n; ++i) {
    char value[21] = {};
    const int32_t length = xpsstr(value, 20, "%d%c", static_cast<int>(points[i]),
                                  i + 1 < 2 * n ? ',' : ' ');
    w.kept(std::string(value, static_cast<size_t>(std::clamp(length, 0, 20))));
    if (Status s = w.write(); host::failed(s)) return s;
  }
  if (with_points) w.fixed("\" ");
  w.fixed(">");
  return w.write();
}

// ---- grseg

// What grseg asks of the agent: the device and the directory its picture goes into.
struct GraphOutput {
  // The device decides between an applet and an image file; the directory and kind are handed on
  // to the replay unchanged, except that a blank directory becomes empty.
  std::string device, directory;
  int32_t kind = 0;
};

// The graph path and its kind are asked for first. A kind of 0 means no graph path was set, and
// the general file path and its kind are used in place of both. Any failed question ends the
// reading with its status.
Status read_output(Object* agent, GraphOutput& out) {
  Status s = host::status::ok;
  out.device = agent_text(agent, ga::device, &s);
  if (host::failed(s)) return s;
  out.directory = agent_text(agent, ga::graph_path, &s);
  if (host::failed(s)) return s;
  out.kind = agent_int(agent, ga::graph_kind, &s);
  if (host::failed(s)) return s;
  if (out.kind == 0) {
    out.directory = agent_text(agent, ga::file_path, &s);
    if (host::failed(s)) return s;
    out.kind = agent_int(agent, ga::file_kind, &s);
    if (host::failed(s)) return s;
  }
  if (blank(out.directory)) out.directory.clear();
  return s;
}

// Pixels win whenever they are not 0, then inches at 96 pixels each, then the fallback. A width of
// 0 pixels and 6.5 inches gives 624; with both at 0 graph_steps gets 640 by 480.
int32_t applet_size(int32_t pixels, double inches, int32_t fallback) {
  if (pixels != 0) return pixels;
  if (inches > 0) return static_cast<int32_t>(inches * 96);
  return fallback;
}

// The map of a graph: the last (at most 20) characters of the anchor name and "_map", lower
// case.
std::string map_name(std::string_view anchor) {
  // The end of the anchor is kept, not its start, so names that differ just in a trailing number
  // stay different. A 23-character anchor loses its first 3 characters. With "_map" the result has
  // at most 24 characters, so the cut at 30 below does not shorten it.
  std::string name(anchor.substr(anchor.size() > 20 ? anchor.size() - 20 : 0));
  name += "_map";
  name.resize(std::min<size_t>(name.size(), 30));
  wzstrlo(name.data(), static_cast<int32_t>(name.size()));
  return name;
}

// The steps between the style environment and its end. A failed replay is reported where it
// arose; the table form or centring opened before it is closed again and the document goes on.
Status graph_steps(const Doc& d, int32_t count, AttributeItem* list, bool centre,
                   host::HotSpotCollector& collector) {
  Object* agent = d.agent();
  if (!agent) return host::status::bad_request;
  const AttributeItem* table_item = find_item(list, count, ga::table_form);
  // The presence of the item and its value are used separately: a zero value leaves the graph
  // outside a table, yet the item is still forwarded to the replay below.
  const bool table_form = table_item != nullptr && item_pointer_word(*table_item) != 0;
  GraphOutput out;
  if (Status s = read_output(agent, out); host::failed(s)) return s;
  const bool meta = out.device == "JAVAMETA";
  Status s = host::status::ok;
  bool opened = false;
  // A JAVAMETA applet has to be opened before the replay. create_graph ends this case inside the
  // VALUE of the MetaCodes parameter, with its quote still open, so whatever the replay writes to
  // the document lands in that value. The closing quote and the end of the applet follow after the
  // replay.
  if (meta) {
    const host::GraphicsOptions* options = gzcomget();
    const int32_t width = options ? applet_size(options->pixel_width, options->inch_width, 640) : 640;
    const int32_t height =
        options ? applet_size(options->pixel_height, options->inch_height, 480) : 480;
    if (s = graph_open(d, table_form, centre); host::failed(s)) return s;
    opened = true;
    if (s = send_doc(d, sel::create_graph,
                     {string_item(ga::archive, "metafile.zip"),
                      string_item(ga::code, "PlotDeckWidget.class"),
                      int_item(ga::table_flag, table_item ? 0 : 1), int_item(ga::width, width),
                      int_item(ga::height, height), string_item(attr::style, "Graph"),
                      string_item(ga::device, out.device)});
        host::failed(s))
      return s;
  }
  // The replay.
  char file_name[1024] = {};
  // The replay writes the file name and extension into these two buffers, which is why they must
  // stay alive until both have been read back and joined.
  char extension[8] = {};
  ItemList play;
  // A dotted name replaces the three separate parts. Without it, library, catalog and entry are
  // all passed, empty where the caller gave none.
  if (const AttributeItem* dotted = find_item(list, count, ga::dotted_name)) {
    play.add(*dotted);
  } else {
    play.add(string_item(ga::library, find_text(list, count, ga::library)));
    play.add(string_item(ga::catalog, find_text(list, count, ga::catalog)));
    play.add(string_item(ga::entry, find_text(list, count, ga::entry)));
  }
  play.add(string_item(ga::device, out.device));
  // These items are forwarded just when the caller gave them, so that the parent can still tell an
  // absent option from one set to zero.
  for (int16_t code : {ga::table_form, ga::titles_inside, ga::footnotes_inside})
    if (const AttributeItem* item = find_item(list, count, code)) play.add(*item);
  // The parent receives the collector by address and the areas found in the replay end up in its
  // list. grseg_routine owns the collector and keeps it alive around this call.
  play.add(address_item(ga::hot_spots, &collector));
  play.add(string_item(ga::file_name, file_name, sizeof file_name));
  play.add(string_item(ga::extension, extension, sizeof extension));
  play.add(string_item(ga::graph_path, out.directory));
  play.add(int_item(ga::graph_kind, out.kind));
  // The picture is produced by the parent's method for the same selector, called on this object.
  // The list is not const: the returned name and extension are read from it afterwards.
  const Status played = wobmth(d.self, d.parent, sel::grseg, play.count(), play.data());
  if (host::failed(played)) {
    // The replay's failure stays with the graph: the document writes on.
    d.m.generic.failed = 0;
    if (opened && !meta) graph_close(d, table_form, centre);
    return host::status::already_reported;
  }
  std::string_view name, suffix;
  // The answers are looked up by code because the number of items before them varies: one for a
  // dotted name or three for its parts, and up to three options.
  for (int32_t i = 0; i < play.count(); ++i) {
    const AttributeItem& item = play[static_cast<size_t>(i)];
    if (item.code == ga::file_name) name = item_text(item);
    if (item.code == ga::extension) suffix = item_text(item);
  }
  // The item may span the whole buffer, so the text is cut at the first null character. Without
  // one, find gives npos and substr keeps everything.
  name = name.substr(0, name.find('\0'));
  suffix = suffix.substr(0, suffix.find('\0'));
  // The graph reference, with the graph directory in front and no reference base (IMG adds
  // none either: the base stands once).
  std::string reference;
  {
    char buffer[1024] = {};
    const std::string file = std::string(name) + "." + std::string(suffix);
    // The agent builds the final reference from "name.extension" and answers in the first item,
    // whose storage is the buffer above. Append 0 and graph_reference 1 ask for the form described
    // above.
    ItemList ask{string_item(attr::position, buffer, sizeof buffer), int_item(ga::append, 0),
                 int_item(ga::graph_reference, 1), string_item(ga::path, file)};
    if (s = send_attributes(agent, sel::full_href, ask); host::failed(s)) return s;
    reference = item_text(ask[0]);
  }
  // The host learns of the graph file beside the document.
  {
    ItemList own{result_item(ga::file_name_2023, host::type::string)};
    // This step is optional: if the document cannot give its file name, or gives an empty one, the
    // host is simply not told and the graph carries on.
    if (!host::failed(get_attributes(d.self, own)) && !item_text(own[0]).empty()) {
      std::string_view document_name = item_text(own[0]);
      const size_t slash = document_name.rfind('/');
      if (slash != std::string_view::npos) document_name = document_name.substr(0, slash);
      std::string full = std::string(document_name) + "/" + std::string(name) + "." +
                         std::string(suffix);
      // Limits the path to 1023 characters, which leaves room for a terminator in a 1024-byte
      // buffer such as the others used here.
      full.resize(std::min<size_t>(full.size(), 1023));
      wqhpubf(full.c_str(), published_graph);
    }
  }
  // text_of only looks into the object's own field. The copy keeps the anchor fixed for the map
  // name while zun_tag and the later messages run on the same object.
  const std::string anchor(text_of(d.f.anchor));
  if (s = send_doc(d, sel::zun_tag,
                   {string_item(attr::position, out.device), int_item(attr::id_wanted, 1),
                    string_item(attr::tag_path, reference)});
      host::failed(s))
    return s;
  // The first line closes the MetaCodes value that create_graph left open, and the message stands
  // inside the element for browsers that do not run the applet. There is no image file to show in
  // this case, so neither map nor IMG follows.
  if (meta) {
    Writer w(d.put());
    w.line("\">").line("Sorry, there was a problem displaying the applet in your browser.")
        .line("</APPLET>");
    return w.write();
  }
  if (s = graph_open(d, table_form, centre); host::failed(s)) return s;
  auto* spots = static_cast<HotSpotRecord*>(collector.head);
  if (spots) {
    // One name serves both the MAP written here and the USEMAP of the image below. The map is
    // written, and its areas used up, before the image is sent.
    const std::string map = map_name(anchor);
    if (s = send_doc(d, sel::map_start, {string_item(attr::position, map)}); host::failed(s))
      return s;
    // Newest first: the last reported area is the first AREA.
    for (HotSpotRecord* r = spots; r; r = r->next) {
      if (s = send_doc(d, sel::area,
                       {string_item(ga::shape, std::string_view(r->shape, 4)),
                        address_item(ga::points, r->coordinates),
                        int_item(ga::point_count, r->coordinate_count),
                        string_item(ga::area_text, r->link, r->link_length)});
          host::failed(s))
        return s;
    }
    if (s = send_doc(d, sel::map_end); host::failed(s)) return s;
    // The list is released as soon as its areas are written. Clearing head is essential:
    // grseg_routine frees whatever head still points to, which covers the early returns above, and
    // would otherwise free these records a second time.
    free_hot_spots(d.self->pool, spots);
    collector.head = nullptr;
    // The reference from the agent is already complete, hence no_base. The border is turned off
    // because browsers may draw one around a picture with links.
    s = send_doc(d, sel::image,
                 {string_item(attr::position, reference), string_item(ga::hot_spots, map),
                  int_item(ga::no_base, 1), int_item(ga::no_border, 1)});
  } else {
    s = send_doc(d, sel::image,
                 {string_item(attr::position, reference), int_item(ga::no_base, 1),
                  int_item(ga::no_border, 1)});
  }
  if (host::failed(s)) return s;
  return graph_close(d, table_form, centre);
}

Status grseg_routine(void* object, void* class_argument, int32_t selector, int32_t count,
             AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  host::ClassInfo* info = class_info(class_argument);
  if (traced(d)) zuntrce(info, 0, selector, "%s", "Entered.");
  // Starts the "Graph" style environment that fills the slots used below. If it cannot be started,
  // nothing is written and env_end is not called.
  ItemList start{int_item(attr::event_selector, sel::grseg), string_item(attr::style, "Graph")};
  if (!host::failed(env_start(d, start))) {
    // Read straight after env_start, while the slots still belong to this environment; the
    // messages sent later may start environments of their own.
    const bool centre = centred(d);
    host::HotSpotCollector collector{};
    collector.pool = d.self->pool;
    // Turns the native function into a callback that the replay can call through the collector. If
    // this fails the graph is skipped, but the environment is still ended.
    if (!host::failed(vir2g(reinterpret_cast<host::RoutineCode>(&collect_hot_spot),
                            &collector.callback, d.self->pool, nullptr))) {
      // The status is dropped on purpose of the flow here: after any failure the leftover areas
      // are freed, the environment is ended and the method returns ok, so the rest of the document
      // is still written.
      graph_steps(d, count, list, centre, collector);
      free_hot_spots(d.self->pool, static_cast<HotSpotRecord*>(collector.head));
    }
    env_end(d, sel::grseg);
  }
  if (traced(d)) zuntrce(info, 0, selector, "%s", "Exited.");
  return host::status::ok;
}

// ---- graph viewers

struct Pair {
  // Not read by the code here; a pair's meaning comes from its place in the list.
  int16_t code;
  int16_t length;
  const char* text;
};
// A flat list in which names stand at even positions and values at odd ones. The count is the
// number of entries, so two attributes with values make a count of 4.
struct PairList {
  int16_t count;
  const Pair* entries;
};

// A null text gives an empty view, and a negative length is treated as 0 before it is converted to
// an unsigned size.
std::string_view pair_text(const Pair& p) {
  return p.text ? std::string_view(p.text, static_cast<size_t>(std::max<int16_t>(p.length, 0)))
                : std::string_view();
}

// The applet's location, codebase and archive.
struct AppletPlace {
  // An empty codebase means that no CODEBASE attribute is written; the browser then resolves the
  // archive against the page itself.
  std::string codebase, archive;
};

// Splits or combines the sources of an applet's address. An agent location comes before the
// APPLETLOC option, and an agent archive containing a slash can supply the codebase by itself, in
// which case the location is not used.
AppletPlace applet_place(std::string_view agent_location, std::string_view agent_archive,
                         std::string_view caller_archive) {
  std::string location(agent_location);
  if (location.empty()) {
    int32_t length = 0;
    if (const char* option = xoptcgt("APPLETLOC", &length); option && length > 0) {
      std::string text(option, static_cast<size_t>(length));
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::string upper = text;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper.find("!KELROOT") != std::string::npos) {
        char root[1024] = {};
        int32_t root_length = 0;
        wzosvar("KELROOT", 7, root, sizeof root, &root_length);
        std::string_view value(root, static_cast<size_t>(std::max(root_length, 0)));
        if (!value.empty() && value.front() == '/') value.remove_prefix(1);
        location = std::string(value) + (text.size() > 8 ? text.substr(8) : std::string());
      } else {
        location = !text.empty() && text.front() == '/' ? text.substr(1) : text;
      }
    }
  }
  AppletPlace p;
  if (agent_archive.find('/') != std::string_view::npos) {
    size_t i = agent_archive.size();
    while (i > 0) {
      const char c = agent_archive[i - 1];
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') {
        --i;
        continue;
      }
      break;
    }
    const bool scheme_slash = i >= 3 && agent_archive[i - 1] == '/' && agent_archive[i - 2] == '/' &&
                              agent_archive[i - 3] == ':' &&
                              agent_archive.find('/') == i - 2;
    if (i == 0 || scheme_slash ||
        (i >= 2 && agent_archive[i - 1] == '/' && agent_archive[i - 2] == ':')) {
      p.codebase = "file:///" + location;
      p.archive = std::string(agent_archive);
    } else {
      p.codebase = std::string(agent_archive.substr(0, i - 1));
      p.archive = std::string(agent_archive.substr(i));
    }
  } else if (!location.empty()) {
    // A location with a scheme of its own is used as it stands; any other is taken as a file path.
    // The agent's archive goes before the caller's.
    p.codebase = location.find("://") != std::string::npos ? location : "file:///" + location;
    p.archive = !agent_archive.empty() ? std::string(agent_archive) : std::string(caller_archive);
  } else {
    p.archive = !caller_archive.empty() ? std::string(caller_archive) : std::string("plotkite.jar");
  }
  return p;
}

Status create_graph_routine(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  ItemList start{int_item(attr::event_selector, sel::create_graph), continuation_item(list, count)};
  Status s = env_start(d, start);
  if (host::failed(s)) return s;
  const bool centre = centred(d);
  // 2.
  const bool table_form = find_int(list, count, ga::table_flag, 0) != 0;
  const std::string_view class_id = find_text(list, count, ga::class_id);
  const std::string_view caller_archive = find_text(list, count, ga::archive);
  const std::string_view code = find_text(list, count, ga::code);
  std::string device, location, agent_archive;
  const PairList* tag_attributes = nullptr;
  const PairList* parameters = nullptr;
  int32_t onload = 0;
  // Without an agent the device stays empty. Neither element is then written, but the tag, the
  // table or centring and the end of the environment still are.
  if (Object* agent = d.agent()) {
    device = agent_text(agent, ga::device, &s);
    if (!host::failed(s)) location = agent_text(agent, ga::location, &s);
    if (!host::failed(s)) agent_archive = agent_text(agent, ga::archive, &s);
    ItemList words{result_item(ga::tag_attributes, host::type::address),
                   result_item(ga::parameters, host::type::address)};
    if (!host::failed(s)) s = get_attributes(agent, words);
    if (host::failed(s)) return s;
    tag_attributes = static_cast<const PairList*>(item_object(words[0]));
    parameters = static_cast<const PairList*>(item_object(words[1]));
    // The item carries 0 in and the agent's number out. fillin_window_onload_block asks the same
    // question, and the function names agree just as long as both get the same number.
    ItemList load{int_item(attr::position, 0)};
    if (s = send_attributes(agent, sel::get_onload, load); host::failed(s)) return s;
    onload = item_int(load[0]);
    // Put in upper case so that the device comparisons below work whatever case the agent uses.
    for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // 3.
  const bool meta = device == "JAVAMETA";
  const bool applet = device == "JAVA" || meta;
  const bool activex = device == "ACTIVEX";
  // 4.
  if (!meta) {
    // These names must match the functions written by fillin_window_onload_block. With number 3
    // they are windowLoad_3 and windowUnload_3.
    const std::string load = "windowLoad_" + std::to_string(onload);
    const std::string unload = "windowUnload_" + std::to_string(onload);
    ItemList tag{string_item(attr::position, device), int_item(attr::id_wanted, 1),
                 string_item(attr::function, load), string_item(attr::shutdown, unload)};
    if (s = send_self(d, sel::zun_tag, tag); host::failed(s)) return s;
    if (table_form) {
      if (s = send_doc(d, sel::table_start, {string_item(attr::style, "Graph")}); host::failed(s))
        return s;
      if (s = send_doc(d, gs::body_start); host::failed(s)) return s;
      if (s = send_doc(d, sel::row_start); host::failed(s)) return s;
      ItemList cell{string_item(attr::style, "Graph")};
      // Passes on the caller's items without the first one. The count is checked so that an empty
      // remainder is not chained.
      if (count > 1) cell.add(continuation_item(list + 1, count - 1));
      if (s = send_attributes(d.self, sel::cell_start, cell); host::failed(s)) return s;
    } else if (centre && host::failed(s = send_self(d, sel::center_start))) {
      return s;
    }
  }
  const std::string anchor(text_of(d.f.anchor));
  Writer w(d.put());
  AttributeItem* slots = d.slots();
  if (applet || activex) {
    AppletPlace place;
    if (applet) place = applet_place(location, agent_archive, caller_archive);
    // 5, 6.
    w.line(" ");
    // The element is named "G" followed by the anchor. The script block reaches it as document.G
    // plus the same anchor, so the prefix must be changed in both places together.
    if (activex) {
      w.end_line().fixed("<OBJECT ").fixed("ID=\"G").value(anchor).line("\"");
    } else {
      w.line(" ").fixed("<APPLET ").fixed("NAME=\"G").value(anchor).line("\"");
    }
    // 8.
    bool supplied_code = false, supplied_width = false, supplied_class = false,
         supplied_height = false, supplied_archive = false, supplied_classid = false,
         supplied_codebase = false;
    if (tag_attributes) {
      // Steps over name and value together. A last name without a partner gets an empty value, and
      // a name with an empty value is written alone, without an equals sign. A count of 3
      // therefore gives one full attribute and one bare name.
      for (int16_t i = 0; i + 1 < tag_attributes->count || i < tag_attributes->count; i += 2) {
        const std::string_view name = pair_text(tag_attributes->entries[i]);
        const std::string_view value =
            i + 1 < tag_attributes->count ? pair_text(tag_attributes->entries[i + 1]) : "";
        w.fixed(" ").value(name);
        if (!value.empty()) w.fixed("=\"").value(value).fixed("\"");
        w.end_line();
        supplied_code |= equal_ignoring_case(name, "CODE");
        supplied_width |= equal_ignoring_case(name, "WIDTH");
        supplied_class |= equal_ignoring_case(name, "CLASS");
        supplied_height |= equal_ignoring_case(name, "HEIGHT");
        supplied_archive |= equal_ignoring_case(name, "ARCHIVE");
        supplied_classid |= equal_ignoring_case(name, "CLASSID");
        supplied_codebase |= equal_ignoring_case(name, "CODEBASE");
        if (s = w.write(); host::failed(s)) return s;
      }
    }
    // 9.
    if (applet) {
      if (!supplied_code) w.fixed(" CODE=\"").value(code).line("\"");
      if (!supplied_codebase && !place.codebase.empty())
        w.fixed(" CODEBASE=\"").kept(place.codebase).line("\"");
      if (!supplied_archive) w.fixed(" ARCHIVE=\"").kept(place.archive).line("\"");
      // Lets the applet reach the scripts of the page.
      w.line(" MAYSCRIPT");
    } else {
      if (!supplied_classid)
        w.fixed(" CLASSID=").value(class_id.substr(0, class_id.find('\0'))).end_line();
      if (!supplied_codebase && !agent_archive.empty())
        w.fixed(" CODEBASE=\"").kept(agent_archive).line("\"");
    }
    // 10.
    if (!supplied_class) w.quoted_if(" class=", slot_text(slots, slot::html_class));
    // The line end needs the same condition as the class attribute above, or a blank line would be
    // left inside the tag when there is no class.
    if (!supplied_class && !slot_text(slots, slot::html_class).empty()) w.end_line();
    if (!supplied_width && !slot_text(slots, slot::output_width).empty())
      w.fixed(" Width=").value(slot_text(slots, slot::output_width)).end_line();
    if (!supplied_height && !slot_text(slots, slot::height).empty())
      w.fixed(" Height=").value(slot_text(slots, slot::height)).end_line();
    w.line(" Align=TOP").line(">");
    if (s = w.write(); host::failed(s)) return s;
    // 11, 12, 13.
    bool supplied_backcolor = false, supplied_hold = false;
    // Writes one PARAM and notes whether it was one of the two that have defaults. Both sources of
    // parameters go through here, so a default is left out if either supplied it, in any letter
    // case.
    const auto parameter = [&](std::string_view name, std::string_view value, bool with_value) {
      w.fixed("<PARAM NAME=\"").value(name).fixed("\"");
      if (with_value) w.fixed(" VALUE=\"").value(value).fixed("\"");
      w.line(">");
      supplied_backcolor |= equal_ignoring_case(name, "BACKCOLOR");
      supplied_hold |= equal_ignoring_case(name, "HOLDDISPLAY");
    };
    if (parameters) {
      for (int16_t i = 0; i < parameters->count; i += 2) {
        const std::string_view value =
            i + 1 < parameters->count ? pair_text(parameters->entries[i + 1]) : "";
        // An agent's parameter with an empty value is written without VALUE, unlike the caller's
        // parameters below, which carry one even when it is empty.
        parameter(pair_text(parameters->entries[i]), value, !value.empty());
        if (s = w.write(); host::failed(s)) return s;
      }
    }
    // The list also holds other items, so it is searched one step at a time. The item after a
    // match is its value whatever its code, and must not carry the parameter code itself or it
    // would be read as a name next. A parameter in last place has no value item and is passed
    // over.
    for (int32_t i = 0; i + 1 < count; ++i) {
      if (list[i].code != ga::parameter) continue;
      parameter(item_text(list[i]), item_text(list[i + 1]), true);
      if (s = w.write(); host::failed(s)) return s;
    }
    if (!supplied_hold) w.line("<PARAM NAME=\"HoldDisplay\" VALUE=\"1\">");
    if (!supplied_backcolor && !slot_text(slots, slot::background).empty())
      w.fixed("<PARAM NAME=\"BackColor\" VALUE=")
          .quoted("", slot_text(slots, slot::background))
          .line(" >");
    // 14.
    if (meta) {
      // The value is left open here on purpose of the replay: graph_steps closes the quote, the
      // tag and the applet once the metacodes have been written.
      w.fixed(" <PARAM NAME=\"MetaCodes\" VALUE=\"");
    } else {
      w.line(applet ? "Sorry, there was a problem displaying the applet in your browser."
                    : "Sorry, there was a problem displaying the ActiveX control in your browser.");
      w.line(applet ? "</APPLET>" : "</OBJECT>").end_line();
    }
    if (s = w.write(); host::failed(s)) return s;
  }
  // 15.
  if (!meta) {
    // Closes what was opened before the element, innermost first, under the same conditions as the
    // opening.
    if (table_form) {
      if (s = send_doc(d, sel::cell_end); host::failed(s)) return s;
      if (s = send_doc(d, sel::row_end); host::failed(s)) return s;
      if (s = send_doc(d, gs::body_end); host::failed(s)) return s;
      if (s = send_doc(d, sel::table_end); host::failed(s)) return s;
    } else if (centre && host::failed(s = send_self(d, sel::center_end))) {
      return s;
    }
  }
  // 16.
  return env_end(d, sel::create_graph);
}

// ---- the viewers' script blocks

Status fillin_window_onload_block_routine(void* object, void* class_argument, int32_t, int32_t,
                                  AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  int32_t n = 0;
  Status s = host::status::ok;
  // With no agent the number stays 0, the same start value create_graph uses.
  if (Object* agent = d.agent()) {
    ItemList load{int_item(attr::position, 0)};
    if (s = send_attributes(agent, sel::get_onload, load); host::failed(s)) return s;
    n = item_int(load[0]);
  }
  const std::string anchor(text_of(d.f.anchor));
  Writer w(d.put());
  w.line("<SCRIPT LANGUAGE=\"JavaScript\">").line(" ");
  // The unload function is written whole: if the viewer exists, its state goes into the page's
  // cookie. For number 3 and anchor "IDX" it is windowUnload_3, working on document.GIDX.
  w.fixed("function windowUnload_").number(n).line("()").line("{");
  w.fixed(" if ( document.G").value(anchor).line(" )").line(" {");
  w.fixed("  document.cookie = document.G").value(anchor).line(".GetState();");
  w.line(" }").line(" ").line("}").line(" ");
  // The load function is opened but not closed. Statements written after this become its body,
  // until onload_object_end writes the brace and the end of the script.
  w.fixed("function windowLoad_").number(n).line("()").line("{");
  if (Status written = w.write(); host::failed(written)) return written;
  return s;
}

Status onload_object_start_routine(void* object, void* class_argument, int32_t, int32_t,
                           AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  // Sent as a message to the object rather than called directly, so a subclass that overrides the
  // block is respected. It has to come first, because the comment line below belongs inside the
  // open load function.
  if (Status s = send_self(d, sel::fillin_window_onload_block); host::failed(s)) return s;
  Writer w(d.put());
  w.line(" ").fixed("/*** On Load Code for G").value(text_of(d.f.anchor)).line(" ***/");
  return w.write();
}

Status onload_object_end_routine(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  Writer w(d.put());
  // Closes the windowLoad function and the SCRIPT element that fillin_window_onload_block opened.
  // It must come after onload_object_start and the load code, or the script stays unbalanced.
  w.line("}").line("</SCRIPT>");
  const Status s = w.write();
  return host::failed(s) ? s : host::status::ok;
}

}  // namespace

using host::AttributeItem;
using host::Status;

namespace detail {
// The routines above have internal linkage and cannot be named from other source files. These
// functions give them external names and hand every argument and status through unchanged.
Status image(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return image_routine(o, c, s, n, l);
}
Status map_start(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return map_start_routine(o, c, s, n, l);
}
Status map_end(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return map_end_routine(o, c, s, n, l);
}
Status area(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return area_routine(o, c, s, n, l);
}
Status grseg(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return grseg_routine(o, c, s, n, l);
}
Status create_graph(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return create_graph_routine(o, c, s, n, l);
}
Status fillin_window_onload_block(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return fillin_window_onload_block_routine(o, c, s, n, l);
}
Status onload_object_start(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return onload_object_start_routine(o, c, s, n, l);
}
Status onload_object_end(void* o, void* c, int32_t s, int32_t n, AttributeItem* l) {
  return onload_object_end_routine(o, c, s, n, l);
}
}  // namespace detail

}  // namespace kel::html
