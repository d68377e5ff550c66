// Graphs and pictures in a tagset document. A stored graph is played into a picture file by
// the generic document; the picture, its image map and the surrounding markup are then
// announced by tagset events, as is a live graph object with its attributes and parameters.
#include "tagsets/xmlgrh.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/vzatl.h"
#include "common/wobmth.h"
#include "gendoc/gendoc.h"
#include "host/files.h"
#include "host/services.h"

namespace xml::graph {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;

constexpr int32_t event_out = 2535;
// Size of the buffers that receive the picture's file name and its link, and also the longest file
// name that show_graph passes on to make_link.
constexpr size_t name_size = 1024;
constexpr size_t extension_size = 8;
constexpr size_t map_name_size = 20;
constexpr size_t function_name_size = 30;
constexpr size_t anchor_value_size = 50;
// Sent as the archive of java_graph when the owner's own archive text is empty or all blanks.
constexpr std::string_view default_archive = "PlotKiteBox.jar";

// The generic document's part of the object, found by its class in the object's chain, so
// that it is found whether or not the classes below share its block.
kel::gendoc::DocumentFields* generic(void* object) {
  // Both names are compared by their stored lengths, so an ancestor whose name merely begins with
  // one of these texts does not match.
  constexpr std::string_view name_space = "GENDOC";
  constexpr std::string_view class_name = "DOCUMENT";
  // The walk starts at the object's own class and goes up through the parents, so the match
  // nearest to the object is taken.
  for (const host::ClassNode* n = static_cast<Object*>(object)->class_node; n; n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) ==
            name_space &&
        std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) ==
            class_name) {
      // instance_offset is counted in bytes from the start of the object, hence the addition on a
      // byte pointer before the cast.
      return reinterpret_cast<kel::gendoc::DocumentFields*>(static_cast<uint8_t*>(object) +
                                                            info->instance_offset);
    }
  }
  // Null means that no class in the chain is GENDOC.DOCUMENT; grseg then answers ok without doing
  // anything.
  return nullptr;
}

// "Entered." now and "Exited." when it goes, while the document is traced.
class Trace {
 public:
  // The trace bit is read once, here. The destructor goes by the kept on_, so an "Entered." gets
  // its "Exited." even if tracing is switched meanwhile.
  Trace(const kel::gendoc::DocumentFields& g, void* class_argument, int32_t selector)
      : on_(g.host.word_0 && (*static_cast<const uint8_t*>(g.host.word_0) & 1)),
        info_(kel::class_info(class_argument)),
        selector_(selector) {
    if (on_) zuntrce(info_, 0, selector_, "%s", "Entered.");
  }
  // Runs on whichever return leaves the scope. In grseg that is after the remaining regions have
  // been freed, so the trace covers the cleanup too.
  ~Trace() {
    if (on_) zuntrce(info_, 0, selector_, "%s", "Exited.");
  }
  // A copy would write a second "Exited." for one "Entered.", so copying is ruled out.
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  bool on_;
  host::ClassInfo* info_;
  int32_t selector_;
};

// A text of only blanks counts as none.
std::string_view unblanked(std::string_view text) {
  // Only an all-blank text is dropped. One with some other character comes back whole, its leading
  // and trailing blanks included; trimmed is the function that cuts the trailing ones.
  if (vzatl(' ', text.data(), static_cast<int32_t>(text.size()))) return {};
  return text;
}

// An answered buffer: up to its first NUL, without trailing blanks.
std::string_view answered(const AttributeItem& item) {
  std::string_view text = kel::item_text(item);
  // With no NUL in the text, find answers npos and substr keeps all of it. A buffer holding
  // "plot1", two blanks and then NULs gives "plot1".
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The length goes along explicitly, so the text may be a view that has no NUL after it.
AttributeItem text_item(int16_t code, std::string_view text) {
  return kel::string_item(code, text.data(), static_cast<int32_t>(text.size()));
}

// A flag item of type 13 as the call left it, or 0 when the call had none.
AttributeItem flag_item(int16_t code) {
  // The item is zero-filled first, so its value reads as 0. This lets show_graph put all three
  // flags into its list whether or not the call gave them.
  AttributeItem item{};
  item.code = code;
  item.type = host::type::answered_string;
  return item;
}

// event_out on the document: the event by name, then the items given and the call's own.
Status raise(Object* document, std::string_view event, ItemList items,
             AttributeItem* call = nullptr, int32_t call_count = 0) {
  // The event name has to be item 0, because event_out takes the event from there. The given items
  // follow, and the call's own list is linked on at the end as a continuation instead of being
  // added item by item.
  ItemList list{text_item(host::attr::positional, event)};
  for (int32_t i = 0; i < items.count(); ++i) list.add(items[i]);
  if (call && call_count > 0) list.add(kel::continuation_item(call, call_count));
  return kel::send_attributes(document, event_out, list);
}

void free_regions(host::PoolObject* pool, Region* region) { kel::free_hot_spots(pool, region); }

// "%8b_map" of the entry name, lower case.
std::string map_name(std::string_view entry) {
  // The entry name is cut to 8 characters before its trailing blanks go: "GCHART12X" gives
  // "gchart12_map", and "GPLOT" padded with blanks gives "gplot_map".
  std::string name(trimmed(entry.substr(0, 8)));
  name += "_map";
  // tolower is undefined for negative values, which a plain char above 127 can have, so each
  // character passes through unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // At most 8 characters plus the 4 of "_map" make 12, so this limit does not shorten a name built
  // here.
  return name.substr(0, map_name_size);
}

// After a dotted name the three views can refer to characters in work, so work must not be
// reassigned or destroyed while they are in use. A copy of the struct would still have views into
// the first one's work, which is why it is passed by reference.
struct GraphNames {
  std::string_view library;
  std::string_view catalog;
  std::string_view entry;
  std::vector<char> work;  // the parts of a dotted name
};

// 305, 306 and 1787, or 1791 split by the host into as many parts as it has.
void read_names(AttributeItem* list, int32_t count, GraphNames& names, AttributeItem flags[3]) {
  // Items are taken in list order and a later one replaces an earlier one, so a dotted name and
  // the separate 305, 306 and 1787 override each other by position.
  kel::for_each_item(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case attr::library:
        names.library = kel::item_text(item);
        break;
      case attr::catalog:
        names.catalog = kel::item_text(item);
        break;
      case attr::entry:
        names.entry = kel::item_text(item);
        break;
      case attr::no_border:
        // The whole item is taken over, its type included, in place of the default from flag_item.
        // The positions 0, 1 and 2 match the order grseg fills and show_graph sends.
        flags[0] = item;
        break;
      case attr::no_titles:
        flags[1] = item;
        break;
      case attr::no_footnotes:
        flags[2] = item;
        break;
      case attr::dotted_name: {
        const std::string_view dotted = kel::item_text(item);
        // The work area is one byte longer than the dotted name and zero-filled, so there is room
        // for a NUL after the last character.
        names.work.assign(dotted.size() + 1, '\0');
        host::NamePart parts[3] = {};
        const Status n = znamdiv(3, dotted.data(), static_cast<int32_t>(dotted.size()),
                                 names.work.data(), 3, &parts[0], &parts[1], &parts[2]);
        // This break leaves the switch only: a name that cannot be split keeps whatever library,
        // catalog and entry were read so far, and the remaining items are still looked at.
        if (host::failed(n)) break;
        // A part the host did not fill still has its null text and becomes an empty view. It is
        // assigned all the same, so it clears a value given by an earlier item.
        const auto text = [](const host::NamePart& p) {
          return p.text ? std::string_view(p.text, static_cast<size_t>(std::max(p.length, 0)))
                        : std::string_view();
        };
        names.library = text(parts[0]);
        names.catalog = text(parts[1]);
        names.entry = text(parts[2]);
        break;
      }
      default:
        break;
    }
  });
}

// Where the graph's picture goes: the owner's device, output text and kind, or its other
// text and kind when the kind is 0. False when they cannot be read.
struct Output {
  std::string_view device;
  std::string_view text;
  int32_t kind = 0;
};
// The device comes from the first request in both cases; only the text and the kind are replaced
// when the kind is 0. If the other kind is 0 as well, the answer is still true and the kind stays
// 0.
bool read_output(Object* owner, Output& out) {
  ItemList items{kel::result_item(attr::device, host::type::string),
                 kel::result_item(attr::output_text, host::type::string),
                 kel::result_item(attr::output_kind, host::type::int32)};
  if (host::failed(kel::get_attributes(owner, items))) return false;
  out.device = unblanked(kel::item_text(items[0]));
  out.text = unblanked(kel::item_text(items[1]));
  out.kind = kel::item_int(items[2]);
  if (out.kind != 0) return true;
  ItemList other{kel::result_item(attr::other_output_text, host::type::string),
                 kel::result_item(attr::other_output_kind, host::type::int32)};
  if (host::failed(kel::get_attributes(owner, other))) return false;
  out.text = unblanked(kel::item_text(other[0]));
  out.kind = kel::item_int(other[1]);
  return true;
}

// The steps of grseg after the collector is registered; the regions stay for the caller.
void show_graph(Object* document, host::ClassNode* parent, Object* owner, const GraphNames& names,
                const AttributeItem flags[3], host::HotSpotCollector& collector) {
  // A failed step simply ends the function, without a status for the caller. Regions still hanging
  // on the collector at that point are freed by grseg.
  Output out;
  if (!read_output(owner, out)) return;
  char file_name[name_size] = {};
  char extension[extension_size] = {};
  // The positions matter: the file name and extension are read back below as play[8] and play[9],
  // so an item added before them shifts both indexes.
  ItemList play{text_item(attr::library, names.library),
                text_item(attr::catalog, names.catalog),
                text_item(attr::entry, names.entry),
                text_item(attr::device, out.device),
                flags[0],
                flags[1],
                flags[2],
                kel::address_item(attr::hot_spots, &collector),
                kel::string_item(attr::file_name, file_name, name_size),
                kel::string_item(attr::extension, extension, extension_size),
                text_item(attr::output_text, out.text),
                kel::int_item(attr::output_kind, out.kind)};
  // The call goes to the parent class with the same selector, so that the inherited grseg plays
  // the graph instead of this routine being entered again. While it plays, regions gather in the
  // collector and the two buffers are filled.
  if (host::failed(wobmth(document, parent, selector::grseg, play.count(), play.data()))) return;
  // The two answers are joined with a dot, for example "gplot1" and "png" to "gplot1.png", and the
  // result is cut to name_size.
  std::string file(answered(play[8]));
  file += '.';
  file += answered(play[9]);
  file.resize(std::min(file.size(), name_size));

  // The owner writes the link into item 0's buffer. The trimmed copy in link_text then serves both
  // as the PATH of output_object and as the picture's address in the image message.
  char link_buffer[name_size] = {};
  ItemList link{kel::string_item(host::attr::positional, link_buffer, name_size),
                kel::int_item(attr::link_309, 0), kel::int_item(attr::link_1993, 1),
                text_item(attr::path_name, file)};
  if (host::failed(kel::send_attributes(owner, selector::make_link, link))) return;
  const std::string link_text(answered(link[0]));

  // The device is asked for again instead of using out.device, where an all-blank text has already
  // become empty; TYPE gets the text as the owner answers it.
  ItemList device{kel::result_item(attr::device, host::type::string)};
  if (host::failed(kel::get_attributes(owner, device))) return;
  Status s =
      raise(document, "output_object",
            {kel::int_item(attr::own_style, 0), text_item(attr::style, "graph"),
             text_item(attr::type, kel::item_text(device[0])), text_item(attr::path, link_text)});
  if (host::failed(s)) return;

  // Without any region no map is written, and the picture is sent without a map name. With
  // regions, map_start, the areas and map_end come before the image that refers to them.
  if (auto* regions = static_cast<Region*>(collector.head)) {
    const std::string map = map_name(names.entry);
    ItemList start{text_item(attr::file_name, map)};
    if (host::failed(kel::send_attributes(document, selector::map_start, start))) return;
    // The list has its newest region first, so the areas are sent in the reverse of the order in
    // which they were collected.
    for (Region* r = regions; r; r = r->next) {
      // The shape is a fixed field of 4 characters, passed with that length and not searched for a
      // NUL.
      ItemList area{text_item(attr::shape, std::string_view(r->shape, 4)),
                    kel::address_item(attr::coordinates, r->coordinates),
                    kel::int_item(attr::coordinate_count, r->coordinate_count),
                    kel::string_item(attr::area_link, r->link, r->link_length)};
      if (host::failed(kel::send_attributes(document, selector::area, area))) return;
    }
    ItemList none;
    if (host::failed(kel::send_attributes(document, selector::map_end, none))) return;
    free_regions(document->pool, regions);
    // The head must be cleared together with the free, because grseg frees whatever the collector
    // still holds; otherwise these regions would be freed twice.
    collector.head = nullptr;
    // The map name here must be the same text as in map_start, since it ties the picture to its
    // map. The message reaches the image routine, which hands the name on to the image event.
    ItemList picture{text_item(host::attr::positional, link_text), text_item(attr::hot_spots, map),
                     kel::int_item(attr::nobase, 1)};
    s = kel::send_attributes(document, selector::image, picture);
  } else {
    ItemList picture{text_item(host::attr::positional, link_text), kel::int_item(attr::nobase, 1)};
    s = kel::send_attributes(document, selector::image, picture);
  }
  if (host::failed(s)) return;
  // Finishes the output_object event started above, once the picture has been sent.
  raise(document, "output_object", {kel::int_item(attr::phase, 1)});
}

// The texts of a pair list the owner answers.
std::span<const Pair> pairs_of(const AttributeItem& item) {
  // The item's length counts texts, not pairs: 6 gives 3 pairs, and 5 gives 2 with the odd last
  // text left out. A null pointer or a length below 2 gives an empty list.
  const auto* pairs = static_cast<const Pair*>(item.pointer);
  if (!pairs || item.length < 2) return {};
  return {pairs, static_cast<size_t>(item.length / 2)};
}

// A null text becomes an empty one and a negative length counts as 0, so the cast to size_t cannot
// turn it into a huge size.
std::string_view pair_text(const char* text, int32_t length) {
  return text ? std::string_view(text, static_cast<size_t>(std::max(length, 0)))
              : std::string_view();
}

Status raise_pairs(Object* document, std::string_view event, std::span<const Pair> pairs) {
  // EMPTY 1 makes each pair a complete event, start and finish in one call, so no finishing call
  // follows. The first failure ends the loop and the later pairs are not raised.
  for (const Pair& p : pairs) {
    Status s = raise(
        document, event,
        {kel::int_item(attr::empty, 1), text_item(attr::name, pair_text(p.name, p.name_length)),
         text_item(attr::value, pair_text(p.value, p.value_length))});
    if (host::failed(s)) return s;
  }
  return host::status::ok;
}

// The graph object's attributes and parameters, inside its activex_graph or java_graph.
Status raise_graph_body(Object* document, std::span<const Pair> attributes,
                        std::span<const Pair> parameters, AttributeItem* list, int32_t count) {
  if (Status s = raise_pairs(document, "graph_attribute", attributes); host::failed(s)) return s;
  if (Status s = raise(document, "graph_fxd_attributes", {}); host::failed(s)) return s;
  if (Status s = raise_pairs(document, "graph_parameter", parameters); host::failed(s)) return s;
  Status s = raise(document, "graph_fxd_attributes", {kel::int_item(attr::empty, 1)});
  if (host::failed(s)) return s;
  if (s = raise_pairs(document, "graph_parameter", parameters); host::failed(s)) return s;
  // Each 1031 names a parameter whose value is the item after it.
  std::vector<AttributeItem*> items;
  // for_each_item shows one item at a time, so the addresses are gathered first; the loop below
  // can then look at the item that follows a name.
  kel::for_each_item(list, count, [&](AttributeItem& item) { items.push_back(&item); });
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]->code != attr::parameter) continue;
    // The following item is the value whatever its code is: 1031 with "WIDTH" and then an item
    // with "400" raise NAME "WIDTH" and VALUE "400". A 1031 at the very end gets an empty value.
    const std::string_view value = i + 1 < items.size() ? kel::item_text(*items[i + 1]) : "";
    s = raise(document, "graph_parameter",
              {kel::int_item(attr::empty, 1), text_item(attr::name, kel::item_text(*items[i])),
               text_item(attr::value, value)});
    if (host::failed(s)) return s;
  }
  return raise(document, "graph_fxd_parameters", {kel::int_item(attr::empty, 1)});
}

}  // namespace

// A plain function with its own address, which grseg needs in order to register it as the
// collector's callback; the collecting itself is done by the shared hot spot code.
Status ggwbout(host::HotSpotData* data) { return kel::collect_hot_spot(data); }

// The answer is ok in every case: a graph that cannot be played or announced does not fail the
// caller's run.
Status grseg(void* object, void* class_argument, int32_t selector, int32_t count,
             AttributeItem* list) {
  kel::gendoc::DocumentFields* g = generic(object);
  if (!g) return host::status::ok;
  Trace trace(*g, class_argument, selector);
  auto* document = static_cast<Object*>(object);
  GraphNames names;
  AttributeItem flags[3] = {flag_item(attr::no_border), flag_item(attr::no_titles),
                            flag_item(attr::no_footnotes)};
  read_names(list, count, names, flags);
  // Zero-filled, so its list starts out empty. The pool has to be set before the graph plays, and
  // the callback before the collector is handed on in show_graph.
  host::HotSpotCollector collector{};
  collector.pool = document->pool;
  if (host::failed(vir2g(reinterpret_cast<host::RoutineCode>(&ggwbout), &collector.callback,
                         document->pool, nullptr))) {
    return host::status::ok;
  }
  // parent_class comes from the class-load request, so the inherited grseg is looked up from the
  // class this routine was registered for, not from the object's own class.
  show_graph(document, static_cast<host::ClassLoadRequest*>(class_argument)->parent_class,
             g->output_agent, names, flags, collector);
  // Whatever step stopped the graph, its regions go back to the pool.
  free_regions(document->pool, static_cast<Region*>(collector.head));
  return host::status::ok;
}

Status image(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* document = static_cast<Object*>(object);
  // Item 0 carries the picture's address and is read without a search, so an empty list is refused
  // first.
  if (count < 1) return host::status::bad_request;
  ItemList base{kel::result_item(attr::base_name, host::type::string)};
  if (Status s = kel::get_attributes(document, base); host::failed(s)) return s;
  ItemList items{kel::int_item(attr::empty, 1), text_item(attr::url, kel::item_text(list[0])),
                 text_item(attr::base_name, kel::item_text(base[0]))};
  // Item 0 is already sent as URL, so the search and the continuation start at item 1. With a
  // single item call_count is 0 and raise links no continuation.
  AttributeItem* call = list + 1;
  const int32_t call_count = count - 1;
  // NOBASE and the map name are added only when the call has them, so that the event sees no value
  // for one that was not given.
  if (AttributeItem* nobase = kel::find_item(call, call_count, attr::nobase))
    items.add(kel::int_item(attr::nobase, kel::item_int(*nobase)));
  if (AttributeItem* map = kel::find_item(call, call_count, attr::hot_spots))
    items.add(text_item(attr::hot_spots, kel::item_text(*map)));
  items.add(kel::int_item(attr::own_style, 0));
  return raise(document, "image", std::move(items), call, call_count);
}

Status create_graph(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* document = static_cast<Object*>(object);
  // Opens the environment around the whole graph with the caller's own attributes. The env_end at
  // the bottom closes it, and its status is the answer when all went well.
  Status s = wobmth(document, nullptr, host::selector::env_start, count, list);
  if (host::failed(s)) return s;
  std::string_view class_id, codebase, code;
  if (AttributeItem* item = kel::find_item(list, count, attr::class_id))
    class_id = kel::item_text(*item);
  if (AttributeItem* item = kel::find_item(list, count, attr::codebase))
    codebase = kel::item_text(*item);
  if (AttributeItem* item = kel::find_item(list, count, attr::code)) code = kel::item_text(*item);

  const kel::gendoc::DocumentFields* g = generic(object);
  Object* owner = g ? g->output_agent : nullptr;
  // The pair lists come as their first entry and their count of texts.
  ItemList graph{kel::result_item(attr::device, host::type::string),
                 kel::result_item(attr::archive, host::type::string),
                 kel::result_item(attr::attribute_pairs, host::type::object_array),
                 kel::result_item(attr::parameter_pairs, host::type::object_array),
                 kel::result_item(attr::graph_number, host::type::int32)};
  if (s = kel::get_attributes(owner, graph); host::failed(s)) return s;
  // Trailing blanks are cut so that a padded device text still equals "ACTIVEX" or "JAVA" below;
  // the comparison is case-sensitive.
  const std::string_view device = trimmed(kel::item_text(graph[0]));
  // Graph number 3 gives "windowLoad_3". The prefix has 11 characters and an int32_t takes at most
  // 11 more, so the limit of 30 does not cut the name.
  std::string function = "windowLoad_" + std::to_string(kel::item_int(graph[4]));
  function.resize(std::min(function.size(), function_name_size));
  s = raise(document, "output_object",
            {text_item(attr::type, device), text_item(attr::function_name, function)});
  if (host::failed(s)) return s;

  const bool activex = device == "ACTIVEX";
  const bool java = device == "JAVA";
  // For any other device only the start and finish of output_object are raised, with nothing
  // between them.
  if (activex || java) {
    ItemList anchor{kel::result_item(attr::anchor, host::type::string)};
    if (s = kel::get_attributes(document, anchor); host::failed(s)) return s;
    // The anchor "IDX" gives id="GIDX" for ActiveX and name="GIDX" for Java. The whole attribute,
    // quotes included, travels as VALUE.
    std::string value = std::string(activex ? "id" : "name") + "=\"G" +
                        std::string(kel::item_text(anchor[0])) + "\"";
    value.resize(std::min(value.size(), anchor_value_size));
    if (activex) {
      s = raise(document, "activex_graph",
                {text_item(attr::value, value), text_item(attr::activex_146, codebase),
                 text_item(attr::class_id, class_id)});
    } else {
      std::string_view archive = unblanked(kel::item_text(graph[1]));
      if (archive.empty()) archive = default_archive;
      s = raise(document, "java_graph",
                {text_item(attr::value, value), text_item(attr::code, code),
                 text_item(attr::archive, archive)});
    }
    if (host::failed(s)) return s;
    // The body has to come between the start and finish of the graph event, because its attributes
    // and parameters belong inside that element.
    s = raise_graph_body(document, pairs_of(graph[2]), pairs_of(graph[3]), list, count);
    if (host::failed(s)) return s;
    if (java) {
      if (s = raise(document, "java_unsupported", {kel::int_item(attr::empty, 1)}); host::failed(s))
        return s;
    }
    // The finish must name the same event as the start above, so the same device test chooses it.
    s = raise(document, activex ? "activex_graph" : "java_graph", {kel::int_item(attr::phase, 1)});
    if (host::failed(s)) return s;
  }
  if (s = raise(document, "output_object", {kel::int_item(attr::phase, 1)}); host::failed(s))
    return s;
  return wobmth(document, nullptr, host::selector::env_end, 0, nullptr);
}

// Fractions are dropped, not rounded: unit 6 with height 21 gives 6.5 and so 6. There is no lower
// bound, so height 4 gives -2. The result must fit an int32_t, as the conversion is undefined
// otherwise.
int32_t get_font_size(double height, int8_t unit) {
  switch (unit) {
    case 2:
    case 4:
    case 25:
    case 32:
      return static_cast<int32_t>(height);
    case 3:
      return 7;
    case 6:
      return static_cast<int32_t>((height - 8) * 0.5);
    default:
      return 1;
  }
}

}  // namespace xml::graph
