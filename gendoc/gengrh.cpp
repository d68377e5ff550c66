// grseg and its helpers (verifyDevice, read_grseg, add_sysfont, del_border,
// delete_titles_footnotes), and GENDOC.GRAPH. The graphics kernel behind the services is
// the host's; its records are those of host/graphics.h.
#include "gendoc/gengrh.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/ggdvget.h"
#include "common/ggzutil.h"
#include "gendoc/genshare.h"
#include "host/services.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Status;

// Returned on the failure paths of play_grseg that have already written their own message, such as
// an unknown device or a graphics kernel that does not start, so nothing further is logged for
// them.
constexpr Status graph_failure = host::make_status(0x80000000);
// Padded with a blank to eight characters, because it is copied into the fixed file_name field of
// the options. The literal in play_grseg that xxrasgn receives must stay the same text, or the
// options would name a fileref that was not assigned.
constexpr char graph_fileref[] = "ZUNGREF ";
constexpr char segment_type[] = "GRSEG   ";
constexpr int32_t segment_open_length = 1024;

// Messages.
constexpr int32_t device_set = 214;
constexpr int32_t no_device = 4;  // (device, 8 characters)
constexpr int32_t segment_set = 280;
constexpr int32_t no_segment = 3;
constexpr int32_t cannot_reopen = 27;
// Also logged for a table record that is too short, for an index outside 0 to 255, and when ggbtbl
// cannot set up the table.
constexpr int32_t bad_colour_table = 28;  // the colour table names more than 256 colours
constexpr int32_t layout_set = 580;
constexpr int32_t no_graphics = 139;
constexpr int32_t no_catalog = 141;

// The replay modules: (interface id, name).
struct ReplayModule {
  int32_t interface_id;
  const char* name;
  const char* error;
};
// replay installs these in array order and stops at the first one that fails, logging that row's
// error text.
constexpr ReplayModule replay_modules[] = {
    {262265, "KELXGTR ", "ERROR: Cannot load KELXGTR"},
    {262277, "KELXGED ", "ERROR: Cannot load KELXGED"},
};

// The 771 texts a namespace reports for a device kind.
struct DeviceReport {
  std::string_view name_space;
  int32_t kind;
  std::string_view device;
};
// A kind and namespace pair with no row here, such as HTML with PNG, leaves the caller's device
// item as it was.
constexpr DeviceReport device_reports[] = {
    {"HTML", device_kind::gif, "GIF"},        {"HTML", device_kind::jpeg, "JPEG"},
    {"RTF", device_kind::jpeg, "JPEG"},       {"RTF", device_kind::png, "PNG"},
    {"RTF", device_kind::metafile, "KELEMF"},
};

// Strips trailing blanks and NULs, since the names here come from blank-padded fields as well as
// from caller text. A field of blanks becomes empty, which the callers treat as "not given".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts to unsigned char keep toupper defined for characters above 127.
bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

bool begins_kelprt(std::string_view s) {
  return s.size() >= 6 && equal_nocase(s.substr(0, 6), "KELPRT");
}

// Fills an eight-character field that has no terminator: "GIF" becomes GIF and five blanks, and a
// longer text is cut. Read such a field back with an explicit length of 8.
void pad8(char* field, std::string_view text) {
  std::memset(field, ' ', 8);
  std::memcpy(field, text.data(), std::min<size_t>(8, text.size()));
}

// An absent item counts as off. An item in the answered-string form carries its value in the
// pointer word, so that word is tested instead of the integer.
bool flag_set(const AttributeItem* item) {
  if (!item) return false;
  return item->type == host::type::answered_string ? item_pointer_word(*item) != 0
                                                   : item->value.integer != 0;
}

// Copies text into the caller's buffer item (its length the capacity), cut to it.
void answer_text(AttributeItem* item, int16_t code, std::string_view text) {
  // The length is the capacity on entry and the text's length on return, so answering the same
  // item twice would cut the second text to the length of the first. With a capacity of 3, "JPEG"
  // comes back as "JPE".
  if (!item || !item->pointer || item->length <= 0) return;
  const int32_t n = std::min<int32_t>(item->length, static_cast<int32_t>(text.size()));
  std::memcpy(item->pointer, text.data(), n);
  item->code = code;
  item->type = host::type::string;
  item->length = n;
}

// Logs a status at the point of failure and swaps it for already_reported, which tells callers up
// the chain not to log it again.
host::Status reported(host::Status code) {
  xprrlog(0, code);
  return host::status::already_reported;
}

}  // namespace

// Classifies a device by its catalog entry, and the order of the tests decides the result. The
// named image drivers come first, then the 0x10 flag, then the printer driver and the device type.
// An entry with the printer driver and the flag set is therefore gif, not printer. A null entry
// gives none, with the reason left in *failure by ggdvget.
int32_t verifyDevice(const char* name8, Status* failure) {
  const host::DeviceEntry* entry = ggdvget(name8, failure);
  if (!entry) return device_kind::none;
  const std::string_view driver(entry->driver, 8);
  const std::string_view subtype(entry->subtype, 4);
  if (driver == "KELGDGIF") return device_kind::gif;
  if (driver == "KELGDIMG") {
    // A KELGDIMG entry with another subtype is not rejected here; it falls through to the flag and
    // device type tests below.
    if (subtype.substr(0, 4) == "JFIF") return device_kind::jpeg;
    if (subtype.substr(0, 3) == "PNG") return device_kind::png;
  }
  if (entry->flags & 0x10) return device_kind::gif;
  if (driver == "KELGDMGD") return device_kind::printer;
  if (entry->device_type == 6001) return device_kind::metafile;
  return device_kind::other;
}

// Copies one font record into a node on the graphics state's list. read_member calls it per record
// and replay empties the list through free_sysfonts, so the nodes live for one replay.
void add_sysfont(const host::SystemFontRecord& record) {
  host::GraphicsSubLibrary* state = ggxget(nullptr);
  host::PoolObject* pool = anchor_pool();
  if (!state) return;
  auto* node = static_cast<host::SystemFont*>(
      pool->allocate(pool, sizeof(host::SystemFont), host::pool_flags::zero_fill));
  // Running out of memory is logged but not passed back: the font is left off the list and the
  // segment goes on being read.
  if (!node) {
    xmemmsg(0);
    return;
  }
  std::copy(std::begin(record.words), std::end(record.words), node->words);
  node->number = record.number;
  std::memcpy(node->name, record.name, sizeof node->name);
  node->value = record.value;
  // Nodes go in at the head, so the list runs in the reverse of the order in which the records
  // were read.
  node->next = state->system_fonts;
  state->system_fonts = node;
}

namespace {

// Must use the same pool and node size as add_sysfont. The next pointer is fetched before the
// release because the node cannot be read afterwards. A null state or an empty list does nothing.
void free_sysfonts(host::GraphicsSubLibrary* state) {
  host::PoolObject* pool = anchor_pool();
  while (state && state->system_fonts) {
    host::SystemFont* next = state->system_fonts->next;
    pool->release(pool, state->system_fonts, sizeof(host::SystemFont), 0);
    state->system_fonts = next;
  }
}

// Steps 1-7 of read_grseg on the open member.
int32_t read_member(void* member, host::PoolObject* pool, host::GraphicsSubLibrary* state) {
  // 1. Its name and information.
  char name[64] = {};
  int32_t name_length = sizeof name;
  Status status = xlname(member, name, &name_length);
  if (host::failed(status)) return xprrlog(0, status), -1;
  // 2. The header.
  host::RecordBlock record{&state->header, sizeof state->header};
  status = xlmread(member, &record);
  if (host::failed(status)) return xprrlog(0, status), -1;
  if (state->header.flags_153 & host::segment_flags::state_flag)
    state->play_flags |= host::graph_state::header_flag;
  std::copy(std::begin(state->header.words), std::end(state->header.words), state->header_words);
  // 3. A system-font section is longer than the 80 bytes read here.
  uint8_t next[80] = {};
  host::RecordBlock probe{next, sizeof next};
  // The probe reads into a buffer that may be too small on purpose: the record_cut status is what
  // shows that the longer section is there. Only the low 22 bits are compared, so the upper bits
  // of the status do not matter.
  probe.mode = 2;
  status = xlmread(member, &probe);
  if ((static_cast<uint32_t>(status) & 0x3FFFFFu) ==
      static_cast<uint32_t>(host::status::record_cut)) {
    host::SystemFontSection section{};
    host::RecordBlock whole{&section, sizeof section};
    // Steps back over the record just probed and reads it again in full, because the probe buffer
    // holds only its start. The section then gives the record number of the first font.
    if (host::failed(xlmpoin(member, -1, 0)) || host::failed(xlmread(member, &whole)) ||
        host::failed(xlmpoin(member, section.first_record, 1)))
      return xpmlog(segment_set, no_segment), -1;
    for (;;) {
      host::SystemFontRecord font{};
      host::RecordBlock one{&font, sizeof font};
      // A failed read or a record of another type ends the font list without an error; otherwise
      // the list ends at the first record whose continuation is zero.
      if (host::failed(xlmread(member, &one)) || one.type != host::segment_record::system_font)
        break;
      add_sysfont(font);
      if (!font.continuation) break;
    }
  }
  // 4, 5. The colour table. A count or an index of 256 or more would overrun the remap table.
  int32_t remap[256];
  // An entry of -1 marks a colour index that the segment's table does not name.
  std::fill(std::begin(remap), std::end(remap), -1);
  const int32_t colour_count = state->header.colour_count;
  if (colour_count >= 1) {
    // The largest count accepted is 255, which is exactly the size of the colours array below.
    if (colour_count >= 256) return xpmlog(segment_set, bad_colour_table), -1;
    host::GraphColour colours[255];
    host::RecordBlock table{colours,
                            static_cast<int32_t>(colour_count * sizeof(host::GraphColour))};
    if (host::failed(xlmpoin(member, state->header.colour_table, 1)) ||
        host::failed(xlmread(member, &table)) ||
        table.length < static_cast<int32_t>(colour_count * sizeof(host::GraphColour)))
      return xpmlog(segment_set, bad_colour_table), -1;
    const int32_t built = ggbtbl();
    if (built == 1 || built == 2 || built == -1) return xpmlog(segment_set, bad_colour_table), -1;
    for (int32_t i = 0; i < colour_count; ++i) {
      host::GraphColour& c = colours[i];
      if (c.index < 0 || c.index >= 256) return xpmlog(segment_set, bad_colour_table), -1;
      ggremap(&c);
      const int32_t device = ggadclr(&c);
      // Running out of memory has to be told apart from other negative answers, because those
      // merely mean that the colour keeps its own number.
      if (host::same_status(device, host::status::no_memory)) return xprrlog(0, device), -1;
      // If the table's colour 12 is given device colour 40, remap[12] is 40; if ggadclr answers
      // with another negative value, remap[12] stays 12.
      remap[c.index] = device >= 0 ? device : c.index;
    }
  }
  // 6. The elements.
  xlmpoin(member, 0, 1);
  // The tree comes from the caller's pool and hangs on the shared state. This function does not
  // free it, even on failure; replay does so with gtrfree and the same pool.
  state->tree = static_cast<host::GraphTree*>(gtralc(pool, 1, 16));
  if (!state->tree) return xmemmsg(0), -1;
  void* segment = ggsor(0, member);
  if (!segment) return xpmlog(segment_set, no_segment), -1;
  // From here on a failure is kept in result instead of returned at once, so that ggsfr runs after
  // every successful ggsor.
  int32_t result = 0;
  if (const int32_t read = gtrrdpm(segment, state->tree, remap); read != 0) {
    if (host::same_status(read, host::status::no_memory)) {
      xprrlog(0, read);
    } else {
      xpmlog(segment_set, no_segment);
    }
    result = -1;
  } else {
    if (state->tree->flags & host::tree_flags::attributes) gtrratr(state->tree);
    if (state->tree->flags & host::tree_flags::box) gtrrbox(state->tree);
  }
  ggsfr();
  return result;
}

}  // namespace

// Opens the segment a second time, since play_grseg still holds its own open member, and has
// read_member load it into the shared graphics state. Returns 0, or -1 once the failure has been
// logged. The tree and fonts it leaves behind belong to replay, which frees them on both outcomes.
int32_t read_grseg(void* catalog, host::PoolObject* pool, const char* entry8,
                   host::GraphPlayBlock*) {
  host::GraphicsSubLibrary* state = ggxget(nullptr);
  if (!state) return xpmlog(segment_set, cannot_reopen), -1;
  // The name may fill its eight characters without a terminator, hence strnlen with a limit of 8.
  const std::string_view entry = trim(std::string_view(entry8, strnlen(entry8, 8)));
  host::EntryBlock block{};
  block.catalog = catalog;
  block.name_length = static_cast<int16_t>(entry.size());
  std::memcpy(block.name, entry.data(), entry.size());
  std::memcpy(block.type, segment_type, 8);
  block.record_length = segment_open_length;
  block.mode = host::member_mode::read;
  void* member = nullptr;
  if (host::failed(xlmopen(&block, &member))) return xpmlog(segment_set, cannot_reopen), -1;
  host::MemberRequest request{};
  request.catalog = catalog;
  request.name_length = block.name_length;
  std::memcpy(request.name, block.name, sizeof request.name);
  std::memcpy(request.type, segment_type, 8);
  host::MemberRequest answer{};
  Status status = xlminfo(&request, 0, 5, &answer);
  const int32_t result =
      host::failed(status) ? (xprrlog(0, status), -1) : read_member(member, pool, state);
  // The member is closed whether or not the read succeeded, which is why the result is collected
  // first.
  xlmclos(member, 0);
  return result;
}

// Marks border elements as deleted, along with any rectangle outline whose two points are exactly
// (0,0) and (100,100), which frames the whole area just as a border does. Elements are marked, not
// unlinked, so the walk along next stays valid. Returns 1 if anything was marked, otherwise 0,
// also when there is no tree.
int32_t del_border(host::PoolObject*) {
  host::GraphicsSubLibrary* state = ggxget(nullptr);
  if (!state || !state->tree) return 0;
  int32_t marked = 0;
  for (host::GraphElement* e = state->tree->first; e; e = e->next) {
    const bool whole_rectangle = e->kind == host::graph_kind::outline &&
                                 e->shape == host::graph_shape::rectangle && e->point_count == 2 &&
                                 e->points[0] == 0 && e->points[1] == 0 && e->points[2] == 100 &&
                                 e->points[3] == 100;
    if (e->kind != host::graph_kind::border && !whole_rectangle) continue;
    gtrmark(e, host::element_mark::deleted);
    marked = 1;
  }
  return marked;
}

// Marks titles (flag 1) and footnotes (flag 2) as deleted, then stretches the rest so that the
// procedure area fills 0 to 100 both ways. The stretch does not depend on the flags; it needs a
// procedure area with at least one point. If several areas or frames occur, the last of each is
// used.
void delete_titles_footnotes(host::PoolObject*, int32_t flags) {
  host::GraphicsSubLibrary* state = ggxget(nullptr);
  if (!state || !state->tree) return;
  host::GraphTree* tree = state->tree;
  host::GraphElement* area = nullptr;
  host::GraphElement* frame = nullptr;
  for (host::GraphElement* e = tree->first; e; e = e->next) {
    const int32_t part = e->kind & host::graph_kind::part_mask;
    if (((flags & 1) && (part == host::graph_kind::title || part == host::graph_kind::title_2)) ||
        ((flags & 2) && part == host::graph_kind::footnote))
      gtrmark(e, host::element_mark::deleted);
    if ((e->kind & host::graph_kind::group_mask) != host::graph_kind::area_group) continue;
    if ((e->kind & 0xFF) == host::graph_kind::procedure_area) area = e;
    if ((e->kind & 0xFF) == host::graph_kind::frame) frame = e;
  }
  if (!area || area->point_count < 1) return;
  // The frame is marked deleted just while the tree's box is recomputed, to keep it out of that
  // calculation, and is cleared again right after.
  if (frame) gtrmark(frame, host::element_mark::deleted);
  if (tree->flags & host::tree_flags::box) gtrrbox(tree);
  if (frame) gtrmark(frame, host::element_mark::clear);
  if (gtrsbx(tree, area)) return;
  // The bounding box of the area's points, stored as x, y pairs: box holds the smallest x and y,
  // then the largest x and y.
  double box[4] = {area->points[0], area->points[1], area->points[0], area->points[1]};
  for (int32_t i = 1; i < area->point_count; ++i) {
    box[0] = std::min(box[0], area->points[2 * i]);
    box[1] = std::min(box[1], area->points[2 * i + 1]);
    box[2] = std::max(box[2], area->points[2 * i]);
    box[3] = std::max(box[3], area->points[2 * i + 1]);
  }
  const double width = box[2] - box[0], height = box[3] - box[1];
  // A flat or empty box stops here, since the scale below divides by both sizes.
  if (width <= 0 || height <= 0) return;
  // The frame takes on the area's box before the move and the scale, so that it goes through the
  // same edits as the area it surrounds.
  if (frame && frame->point_count == 2) std::copy(std::begin(box), std::end(box), frame->points);
  // The move has to come before the scale, as its offsets are in unscaled units. For a box from
  // (10,20) to (60,100) the move is by -10 and -20 and the factors are 2 and 1.25, which takes the
  // corners to (0,0) and (100,100).
  gedaply(tree, host::graph_edit::move, -box[0], -box[1]);
  gedaply(tree, host::graph_edit::scale, 100.0 / width, 100.0 / height);
}

namespace {

// What grseg reads from its items.
struct GrsegItems {
  std::string_view library, catalog = "GSEG", entry, device, output_text, fileref;
  int32_t output_kind = 0;
  bool fileref_given = false;
  host::HotSpotCollector* hot_spots = nullptr;
  void* easel = nullptr;
  bool no_titles = false, no_footnotes = false, no_border = false;
  AttributeItem *device_item = nullptr, *name_item = nullptr, *extension_item = nullptr;
  AttributeItem *directory_item = nullptr, *border_item = nullptr;
};

// 1. The items, a later item of the same code winning; a dotted name splits into up to 3.
Status read_items(int32_t count, AttributeItem* list, GrsegItems& in, char* work,
                  size_t work_size) {
  Status status = 0;
  for_each_item(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case graph_attr::library:
        in.library = trim(item_text(item)).substr(0, 8);
        break;
      case graph_attr::catalog:
        in.catalog = trim(item_text(item));
        break;
      case graph_attr::entry:
        in.entry = trim(item_text(item)).substr(0, 8);
        break;
      case graph_attr::dotted_name: {
        const std::string_view text = item_text(item).substr(0, work_size);
        host::NamePart parts[3] = {};
        // The name is split using the work buffer. An empty library or catalog part leaves the
        // value already held, so a lone entry name still gets the default catalog GSEG.
        const Status n = znamdiv(3, text.data(), static_cast<int32_t>(text.size()), work, 3,
                                 &parts[0], &parts[1], &parts[2]);
        if (host::failed(n)) {
          // The break leaves the switch, not the walk: the remaining items are still read, and
          // play_grseg stops on the status afterwards.
          status = n;
          break;
        }
        if (parts[0].length > 0) in.library = std::string_view(parts[0].text, parts[0].length);
        if (parts[1].length > 0) in.catalog = std::string_view(parts[1].text, parts[1].length);
        in.entry = std::string_view(parts[2].text, parts[2].length);
        break;
      }
      case graph_attr::device:
        in.device = trim(item_text(item)).substr(0, 8);
        in.device_item = &item;
        break;
      case graph_attr::output_text:
        in.output_text = trim(item_text(item));
        break;
      case graph_attr::fileref:
        in.fileref = trim(item_text(item));
        in.fileref_given = true;
        break;
      case graph_attr::output_kind:
        in.output_kind = item_int(item);
        break;
      case graph_attr::hot_spots:
        in.hot_spots = static_cast<host::HotSpotCollector*>(item_object(item));
        break;
      case graph_attr::easel:
        in.easel = item_object(item);
        break;
      case graph_attr::no_titles:
        in.no_titles = flag_set(&item);
        break;
      case graph_attr::no_footnotes:
        in.no_footnotes = flag_set(&item);
        break;
      case graph_attr::no_border:
        in.no_border = flag_set(&item);
        in.border_item = &item;
        break;
      case graph_attr::extension:
        in.extension_item = &item;
        break;
      case graph_attr::file_name:
        in.name_item = &item;
        break;
      case graph_attr::directory:
        in.directory_item = &item;
        break;
      default:
        break;
    }
  });
  // Done after the walk so that a fileref overrides an output kind whichever of the two comes
  // first in the list.
  if (in.fileref_given) in.output_kind = graph_attr::to_fileref;
  return status;
}

// What the end of grseg undoes.
struct Cleanup {
  void* catalog = nullptr;
  void* member = nullptr;
  void* sublibrary_resource = nullptr;
  void* saved_sublibrary = nullptr;
  bool fileref_assigned = false;
  host::TaskContext* pointer_scope = nullptr;
  void* saved_easel = nullptr;
  void* saved_device_info = nullptr;
  bool pointers_saved = false;
};

void finish(Cleanup& c) {
  if (c.pointers_saved) {
    xytnsp(c.pointer_scope, 1, task_pointer::easel, sizeof task_pointer::easel - 1, c.saved_easel);
    xytnsp(c.pointer_scope, 1, task_pointer::device_info, sizeof task_pointer::device_info - 1,
           c.saved_device_info);
  }
  // Puts back the graphics state that was set aside in step 3. If there was none, the slot is left
  // alone.
  if (c.saved_sublibrary) wtrsset(c.sublibrary_resource, c.saved_sublibrary);
  // Assigning a null path clears the fileref. The flag is set for assignments made by play_grseg,
  // so a fileref supplied by the caller is left as it is.
  if (c.fileref_assigned) xxrdasg(graph_fileref, nullptr);
  // The member is closed before the catalog it was opened from.
  if (c.member) xlmclos(c.member, 0);
  if (c.catalog) xlclose(c.catalog, 0);
}

// 12. The play through the replay modules. A module that cannot be loaded, or a segment that
// cannot be read, leaves no graph: that is a failure, logged where it arose.
Status replay(void* catalog, host::PoolObject* pool, const GrsegItems& in,
              const host::GraphSegmentHeader& header, host::GraphicsSubLibrary* state) {
  for (const ReplayModule& m : replay_modules) {
    if (!host::failed(wiinstl(m.interface_id, m.name, 1))) continue;
    xpslog(m.error);
    return host::status::already_reported;
  }
  host::GraphPlayBlock play{};
  Status status = ggplini(0, &play);
  if (host::failed(status)) return reported(status);
  // Remembered so that the control block gets its own easel back at the end, also after a failed
  // read.
  void* old_easel = state->control ? state->control->output_easel : nullptr;
  if (in.easel && state->control) {
    state->control->output_easel = in.easel;
    state->control->printing = 1;
  }
  status = ggsop(0);
  if (host::failed(status)) {
    status = reported(status);
  } else if (read_grseg(catalog, pool, header.name, &play) != 0) {
    status = host::status::already_reported;
  } else {
    // Titles and footnotes go first, so del_border looks at the tree as it stands after the area
    // has been stretched.
    delete_titles_footnotes(pool, (in.no_titles ? 1 : 0) | (in.no_footnotes ? 2 : 0));
    if (in.no_border && in.border_item) {
      const int32_t marked = del_border(pool);
      // The caller's request item doubles as the answer: it is rewritten in the answered form with
      // 1 if a border was marked and 0 if none was.
      in.border_item->code = graph_attr::no_border;
      in.border_item->type = host::type::answered_string;
      in.border_item->pointer_as_integer = marked;
    }
    status = ggplgtr(&play);
    // The play is ended even if it failed, and the first failure of the two is the one reported.
    const Status ended = ggpltrm(&play);
    if (!host::failed(status)) status = ended;
    if (host::failed(status)) status = reported(status);
  }
  if (state->tree) gtrfree(pool, state->tree, 127);
  // Cleared because the state is shared: a pointer left here would refer to a freed tree.
  state->tree = nullptr;
  free_sysfonts(state);
  state->easel = nullptr;
  if (state->control) {
    state->control->output_easel = old_easel;
    state->control->printing = 0;
  }
  return status;
}

// 14. The name and extension of the file made.
void answer_names(const GrsegItems& in, const host::GraphSegmentHeader& header,
                  host::GraphicsSubLibrary* state) {
  if ((!in.extension_item && !in.name_item) || !state->output_name[0]) return;
  char path[1024];
  int32_t length = sizeof path;
  if (host::failed(xxname2(state->output_name,
                           static_cast<int32_t>(std::strlen(state->output_name)), path, &length,
                           nullptr, nullptr)))
    return;
  const std::string_view full(path, std::min<size_t>(length, sizeof path));
  const size_t slash = full.rfind('/');
  // The dot is looked for in the last path component alone, so a dot in a directory name is not
  // taken for an extension.
  const std::string_view last = slash == std::string_view::npos ? full : full.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (in.extension_item) {
    const std::string_view extension = dot != std::string_view::npos
                                           ? last.substr(dot + 1)
                                           : trim(std::string_view(state->default_extension, 8));
    answer_text(in.extension_item, graph_attr::extension, extension);
  }
  // The item must have room for more than eight characters, so the entry name used as a fall-back
  // fits without being cut.
  if (in.name_item && in.name_item->length > 8) {
    if (dot != std::string_view::npos) {
      answer_text(in.name_item, graph_attr::file_name, last.substr(0, dot));
      return;
    }
    // For a file without a dot, the name answered is the segment's own name in lower case.
    char entry[8];
    const std::string_view name = trim(std::string_view(header.name, 8));
    std::memcpy(entry, name.data(), name.size());
    wzstrlo(entry, static_cast<int32_t>(name.size()));
    answer_text(in.name_item, graph_attr::file_name, std::string_view(entry, name.size()));
  }
}

}  // namespace

// Plays one stored graph for a document. The order matters: the segment header is read first
// because the device and the size come from it, the options are filled next, ggsload then starts
// the kernel with them, and the fields of the kernel's state can be set only after that. Failures
// are logged here or below, so the caller gets either already_reported or graph_failure. Each exit
// after the items have been read goes through finish.
Status play_grseg(host::Object* document, DocumentFields& f, int32_t count, AttributeItem* list) {
  char work[256];
  GrsegItems in;
  Status status = read_items(count, list, in, work, sizeof work);
  if (host::failed(status)) return reported(status);
  Cleanup c;
  // 2. The entry. A graph catalog without a library is the work library's.
  host::CatalogOpenBlock open{};
  pad8(open.library, in.library.empty() ? std::string_view("WORK") : in.library);
  open.name_length = static_cast<int16_t>(std::min<size_t>(in.catalog.size(), sizeof open.name));
  std::memcpy(open.name, in.catalog.data(), open.name_length);
  open.mode = host::catalog_mode::read;
  status = xlopen(&open, &c.catalog);
  host::GraphSegmentHeader header{};
  // Each step runs only if the one before it succeeded, so a single test after the chain handles
  // them all and finish closes whatever was opened.
  if (!host::failed(status)) {
    host::EntryBlock block{};
    block.catalog = c.catalog;
    block.name_length = static_cast<int16_t>(in.entry.size());
    std::memcpy(block.name, in.entry.data(), in.entry.size());
    std::memcpy(block.type, segment_type, 8);
    block.record_length = segment_open_length;
    block.mode = host::member_mode::read;
    status = xlmopen(&block, &c.member);
  }
  if (!host::failed(status)) status = xlmpoin(c.member, 0, 1);
  if (!host::failed(status)) {
    host::RecordBlock record{&header, sizeof header};
    status = xlmread(c.member, &record);
  }
  if (host::failed(status)) {
    status = reported(status);
    finish(c);
    return status;
  }
  // 3. The task's own graphics state is put aside for this graph.
  c.sublibrary_resource = named_resource(task_context(), 0, host::graphics_slot::sublibrary);
  c.saved_sublibrary = resource_value(c.sublibrary_resource);
  // The slot is emptied so that the kernel does not pick up the task's earlier state; finish
  // restores it.
  if (c.saved_sublibrary) wtrsset(c.sublibrary_resource, nullptr);
  auto* options = static_cast<host::GraphicsOptions*>(ggznew());
  if (!options) {
    finish(c);
    return reported(host::status::no_memory);
  }
  options->play_flags |= host::options_flags::document_play;
  // 4. The device.
  std::string device(in.device);
  PrintContext* context = f.print_context;
  int32_t kind = device_kind::other;
  // On an easel the device has to be a seven-character KELPRT name. Any other request, such as
  // GIF, is replaced: first by the option device, then by the option graph device, and last by a
  // choice from the print context, where grey shade mode gives KELPRTM, colour gives KELPRTC, and
  // anything else, or no context, gives KELPRTG.
  if (in.easel && !(device.size() == 7 && begins_kelprt(device))) {
    const std::string_view option_device = trim(std::string_view(options->device, 8));
    const std::string_view graph_device = trim(std::string_view(options->graph_device, 8));
    if (begins_kelprt(option_device)) {
      device = option_device;
    } else if (begins_kelprt(graph_device)) {
      device = graph_device;
    } else {
      device = context && context->grey_shade_mode ? "KELPRTM"
               : context && context->colour_on     ? "KELPRTC"
                                                   : "KELPRTG";
    }
  } else if (device.empty()) {
    // With neither an easel nor a requested device, the graph goes to the device it was made for.
    device = trim(std::string_view(header.device, 8));
  }
  if (!in.easel) {
    char name8[8];
    pad8(name8, device);
    Status failure = host::status::ok;
    kind = verifyDevice(name8, &failure);
    if (kind == device_kind::none) {
      if (host::same_status(failure, host::status::no_memory)) {
        xprrlog(0, failure);
      } else {
        xpmlog(device_set, no_device, name8);
      }
      finish(c);
      return graph_failure;
    }
    // A device that exists but is of no usable kind gets a second try through the graph device
    // option, and if that is also of kind other the graph is made as a GIF.
    if (kind == device_kind::other && !trim(std::string_view(options->graph_device, 8)).empty()) {
      device = trim(std::string_view(options->graph_device, 8));
      pad8(name8, device);
      kind = verifyDevice(name8);
    }
    if (kind == device_kind::other) {
      device = "GIF";
      kind = device_kind::gif;
    }
    if (in.device_item) {
      const std::string_view name_space =
          f.namespace_text.length > 0
              ? std::string_view(f.namespace_text.text, f.namespace_text.length)
              : namespace_of(document);
      for (const DeviceReport& r : device_reports)
        if (r.kind == kind && equal_nocase(r.name_space, name_space))
          put_text(*in.device_item, r.device.data(), static_cast<int32_t>(r.device.size()));
    }
  }
  // Stored only now, after the substitutions above, so the options hold the device actually used
  // and not the one requested.
  pad8(options->device, device);
  options->fileref_given = 0;
  // 5. The output file.
  char fileref[9] = "ZUNGREF ";
  std::string_view output_text = in.output_text;
  bool file_chosen = false;
  status = 0;
  // The output kinds are tried in turn, and each needs a non-empty target. Those that assign
  // ZUNGREF note it in the cleanup record; the fileref kind uses the caller's own fileref and
  // assigns nothing.
  if (in.output_kind == graph_attr::to_path && !output_text.empty()) {
    status = xxrasgn(fileref, nullptr, nullptr, output_text.data(),
                     static_cast<int32_t>(output_text.size()), nullptr);
    c.fileref_assigned = !host::failed(status);
    options->file_mode = 2;
    pad8(options->file_name, graph_fileref);
    file_chosen = true;
  } else if (in.output_kind == graph_attr::to_fileref) {
    if (!in.fileref.empty()) output_text = in.fileref;
    if (!output_text.empty()) {
      options->file_mode = 2;
      pad8(options->file_name, output_text.substr(0, 8));
      options->fileref_given = in.fileref_given ? 1 : 0;
      // The directory answered is the fileref name with a slash, not a path: PICS is answered as
      // PICS/.
      std::string directory(output_text);
      directory += '/';
      answer_text(in.directory_item, graph_attr::directory, directory);
      file_chosen = true;
    }
  } else if (in.output_kind == graph_attr::to_catalog && !output_text.empty()) {
    const std::string_view extension = kind == device_kind::gif ? "GIF" : "JPEG";
    answer_text(in.extension_item, graph_attr::extension, extension);
    std::string name(output_text);
    // For the target WORK.PICS and the segment GPLOT1 on a GIF device this gives
    // WORK.PICS.GPLOT1.GIF.
    name.append(".").append(trim(std::string_view(header.name, 8))).append(".").append(extension);
    name.resize(std::min<size_t>(name.size(), 128));
    status = xxrasgn(fileref, nullptr, "CATALOG ", name.data(), static_cast<int32_t>(name.size()),
                     nullptr);
    c.fileref_assigned = !host::failed(status);
    options->file_mode = 2;
    pad8(options->file_name, graph_fileref);
    file_chosen = true;
  }
  // With no target chosen and no file name in the options, the file goes to the current directory.
  // An easel needs no file, so it is left out here.
  if (!host::failed(status) && !in.easel && !file_chosen &&
      trim(std::string_view(options->file_name, 8)).empty()) {
    status = xxrasgn(fileref, nullptr, nullptr, ".", 1, nullptr);
    c.fileref_assigned = !host::failed(status);
    options->file_mode = 2;
    pad8(options->file_name, graph_fileref);
  }
  if (host::failed(status)) {
    status = reported(status);
    finish(c);
    return status;
  }
  // 6. The graph's words and size.
  std::copy(std::begin(header.words), std::end(header.words), options->header_words);
  options->graph_width = header.width;
  options->graph_height = header.height;
  // The graph device is left blank when the output device is the one the graph was made for. This
  // overwrites the option, so step 4, which reads it, has to come first.
  if (std::memcmp(options->device, header.device, 8) == 0) {
    std::memset(options->graph_device, ' ', 8);
  } else {
    std::memcpy(options->graph_device, header.device, 8);
  }
  // 7. The document's easel while the graph plays.
  if (in.easel && context) {
    c.pointer_scope = context->option_scope;
    // Both task pointers are read before either is replaced, and pointers_saved is set last so
    // that finish restores the pair. The lengths leave out the terminating NUL.
    xytngp(c.pointer_scope, 0, task_pointer::easel, sizeof task_pointer::easel - 1, &c.saved_easel,
           nullptr);
    xytngp(c.pointer_scope, 0, task_pointer::device_info, sizeof task_pointer::device_info - 1,
           &c.saved_device_info, nullptr);
    xytnsp(c.pointer_scope, 1, task_pointer::easel, sizeof task_pointer::easel - 1,
           context->drawing_easel);
    xytnsp(c.pointer_scope, 1, task_pointer::device_info, sizeof task_pointer::device_info - 1,
           &context->device_block);
    c.pointers_saved = true;
  }
  // 8. The graphics kernel.
  if (ggsload(options, 0) != 0) {
    xpmlog(layout_set, no_graphics);
    finish(c);
    return graph_failure;
  }
  // 9. Its state.
  host::GraphicsSubLibrary* state = ggxget(nullptr);
  if (!state) {
    // From here to the end the kernel is running, so each exit calls ggstop before finish.
    ggstop();
    xpmlog(layout_set, no_graphics);
    finish(c);
    return graph_failure;
  }
  state->easel = in.easel;
  if (in.output_kind == graph_attr::to_catalog) {
    state->output_kind = host::graph_state::catalog_kind;
    state->play_flags |= host::graph_state::catalog_output;
  }
  state->document = document;
  state->output_name[0] = '\0';
  // 10. The catalog the graph plays from.
  void* handle = nullptr;
  char library8[8], catalog8[32];
  pad8(library8, in.library.empty() ? std::string_view("WORK") : in.library);
  std::memset(catalog8, ' ', sizeof catalog8);
  std::memcpy(catalog8, in.catalog.data(), std::min(in.catalog.size(), sizeof catalog8));
  if (host::failed(ggadcat(0, library8, catalog8, &handle, 3, 0))) {
    ggstop();
    xpmlog(layout_set, no_catalog);
    finish(c);
    return graph_failure;
  }
  // 11. The hot-spot collector.
  if (in.hot_spots) {
    state->hot_spot_words[0] = in.hot_spots->callback;
    state->hot_spot_words[1] = in.hot_spots->pool;
    state->hot_spot_words[2] = in.hot_spots->head;
    state->hot_spots = in.hot_spots;
    // The document holds the collector through this field just for the length of the play; step 13
    // clears it and the state's pointer, because the collector belongs to the caller.
    f.graph_size = in.hot_spots;
  }
  // 12. The play.
  host::PoolObject* pool = document->pool;
  // The tree is used only where something must be changed or an easel is given; otherwise ggplay
  // plays the entry directly. A request to drop the border counts only if the header says there is
  // one.
  const bool through_tree = in.easel || in.no_titles || in.no_footnotes ||
                            (in.no_border && (header.flags & host::segment_flags::has_border));
  if (through_tree) {
    status = replay(c.catalog, pool, in, header, state);
  } else {
    // The header's name fills eight characters with no terminator, so it is copied into a zeroed
    // buffer of nine.
    char entry[9] = {};
    std::memcpy(entry, header.name, 8);
    status = ggplay(entry);
    if (host::failed(status)) status = reported(status);
  }
  // 13.
  f.graph_size = nullptr;
  state->hot_spots = nullptr;
  // 14.
  if (!host::failed(status) && in.output_kind != graph_attr::to_catalog)
    answer_names(in, header, state);
  // 15, 16.
  ggstop();
  finish(c);
  return status;
}

// ---- GENDOC.GRAPH

Status render_graph(GraphFields& f) {
  PrintContext* p = f.print_context;
  if (!p) return host::status::ok;
  const int32_t b = static_cast<int32_t>(std::max(0.5, p->graph_fraction) * p->graph_height);
  const int32_t c = b + p->vertical_position;
  const Status status =
      yugrect(p->drawing_easel, p->left_margin + p->page_side_style_offsets[1],
              c + p->page_side_style_offsets[2], p->page_width - p->left_margin - p->right_margin,
              p->vertical_limit - b - c, 1);
  // Set before the status is looked at, so the page counts as marked even if the drawing failed.
  p->page_marked = 1;
  return host::failed(status) ? status : host::status::ok;
}

namespace {

constexpr int32_t render_selector = 788;
constexpr int32_t measure_selector = 1054;

Status graph_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  // The first item holds the address of the new instance once parent_new has succeeded, so the
  // fields are reached through it and the walk over the arguments starts at the second item.
  auto& f = instance_data<GraphFields>(list[0].value.address, class_argument);
  for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    switch (item.code) {
      case host::attr::print_context:
        f.print_context = static_cast<PrintContext*>(item_object(item));
        break;
      case doc_attr::current_environment:
        f.environment = static_cast<host::Object*>(item_object(item));
        break;
      case doc_attr::current_slots_answer:
        f.resolved = static_cast<AttributeItem*>(item_object(item));
        break;
      case graph_attr::attribute_508:
        f.attribute_508 = item_int(item);
        break;
      case graph_attr::attribute_339:
        f.attribute_339 = item_int(item);
        break;
      case doc_attr::graph_reference:
        f.reference = item_object(item);
        break;
      case doc_attr::graph_number:
        f.number = item_int(item);
        break;
      default:
        break;
    }
  });
  return status;
}

Status graph_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  return parent_delete(object, class_argument, count, list);
}

// Accepts an event and does nothing, so that the start, end and measure calls on a graph succeed
// without any effect.
Status graph_quiet(void*, void*, int32_t, int32_t, AttributeItem*) { return host::status::ok; }

Status graph_render(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return render_graph(instance_data<GraphFields>(object, class_argument));
}

// The constructor is registered as a class method because no instance exists yet when it is
// called.
constexpr MethodRegistration graph_methods[] = {
    {host::selector::new_object, &graph_new, host::registration::class_method},
    {host::selector::delete_object, &graph_delete},
    {doc_selector::graph_start, &graph_quiet},
    {doc_selector::graph_end, &graph_quiet},
    {render_selector, &graph_render},
    {measure_selector, &graph_quiet},
};

// These entries expose fields by their offset, so a change to the type of a field in GraphFields
// needs the matching type changed here.
constexpr host::AttributeTableEntry graph_attributes[] = {
    field(graph_attr::resolved_slots, offsetof(GraphFields, resolved), host::type::address),
    field(doc_attr::graph_reference, offsetof(GraphFields, reference), host::type::text_reference),
    field(doc_attr::graph_number, offsetof(GraphFields, number), host::type::int32),
};

}  // namespace

}  // namespace kel::gendoc

// Registers the class with its method and attribute tables. The instance size must be that of
// GraphFields, since the methods view the instance data as that struct.
host::Status gengrh(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "GRAPH",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(GraphFields),
                                   .methods = graph_methods,
                                   .attributes = graph_attributes});
}
