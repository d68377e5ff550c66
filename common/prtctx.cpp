// The print context's life: creation or reuse (init_global), the chains of paged contexts
// per task level and the named task pointers that publish contexts, the device geometry,
// output notices, and the release (term_global). The steps are numbered as documented.
#include "common/prtctx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/attrs.h"
#include "common/ggzutil.h"
#include "common/links.h"
#include "common/prtbind.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/services.h"

using host::Object;
using host::Status;
using kel::PrintContext;
namespace pf = kel::print_flags;
namespace pm = kel::print_message;
namespace tp = kel::task_pointer;
namespace mode = kel::pointer_mode;

namespace {

constexpr int32_t generic_option = 4184;
constexpr int32_t printer_path_option = 4265;
constexpr uint32_t option_set_flags = 0x8000000;
constexpr uint32_t pool_flags = 4;
constexpr int32_t pool_initial = 40960, pool_increment = 10240;
constexpr uint32_t notice_flags = 4102;
constexpr int32_t notice_header_word = 8;
constexpr int16_t string_manager_attribute = 284;
constexpr int32_t default_color_selector = 2295;
constexpr int32_t task_information_item = 1;
constexpr int32_t quiet_task_mode = 2;
// Bits a renewing document takes over from the context it reuses.
constexpr uint32_t kept_flags = 0xF1CBF8;
constexpr uint32_t cleared_by_key = pf::display_printing | pf::postscript | pf::pdf | pf::pcl;
constexpr char generic_file_text[] = "(GENERIC in effect - filepath suppressed)";
constexpr char default_anchor_base[] = "dest";

// The pointer each kind of measuring context is published under; any other measuring bit
// takes the last.
struct MeasuringPointer {
  // A context's flag word is tested against this mask; one shared bit is enough for a match, so
  // the order of the rows decides between kinds.
  uint32_t flag;
  const char* name;
};
constexpr MeasuringPointer measuring_pointers[] = {
    {pf::rtf_measuring, tp::rtf_measurement},
    {pf::html_measuring, tp::html_measurement},
    {pf::latex_measuring, tp::latex_measurement},
    {pf::measuring, tp::measurement},
};

// The device code of a notice's header for each output kind.
struct DeviceCode {
  // Matched by equality against the context's output_kind in send_xam. A kind without a row,
  // none_known included, leaves the header's device code at 0.
  uint32_t kind;
  int32_t code;
};
constexpr DeviceCode device_codes[] = {
    {kel::output_kind::postscript, 128},
    {kel::output_kind::pdf, 512},
    {kel::output_kind::pcl, 4096},
    {kel::output_kind::fourth_driver, 8192},
};

int32_t length_of(std::string_view s) { return static_cast<int32_t>(s.size()); }
int32_t name_length(const char* name) { return static_cast<int32_t>(std::strlen(name)); }

// The view borrows the string's storage, which store takes from the context's pool, so it must not
// be used once term_global has deleted that pool. A string that was never set has null data and
// reads as empty.
std::string_view text_of(const kel::GenString& s) {
  return s.data ? std::string_view(s.data, static_cast<size_t>(s.length)) : std::string_view();
}

bool is_measuring(uint32_t flags) { return (flags & pf::measuring) != 0; }
// Measuring contexts other than RTF's stay out of "ZUN_ANY_GLOBAL".
bool is_any_global(uint32_t flags) { return !is_measuring(flags) || (flags & pf::rtf_measuring); }

// Rows are tried from the top and the first hit wins, so the broad pf::measuring row has to stay
// last. create publishes under this name and term_global withdraws the same name from c->flags, so
// the measuring bits must not change during a context's life.
const char* measuring_pointer(uint32_t flags) {
  for (const auto& m : measuring_pointers)
    if (flags & m.flag) return m.name;
  return tp::measurement;
}

// A failed lookup and an unset name both come back as null, which callers read as "no context
// published". The value is cast unchecked: use this only for names that hold a PrintContext, not
// for tp::easel or tp::device_info, which hold other types.
PrintContext* get_pointer(host::TaskContext* scope, int32_t kind, const char* name,
                          host::TaskContext** owner = nullptr) {
  void* value = nullptr;
  if (host::failed(xytngp(scope, kind, name, name_length(name), &value, owner))) return nullptr;
  return static_cast<PrintContext*>(value);
}

Status set_pointer(host::TaskContext* scope, int32_t kind, const char* name, void* value) {
  return xytnsp(scope, kind, name, name_length(name), value);
}

// An option that cannot be read counts as off.
bool on_option(host::TaskContext* scope, int32_t number) {
  double value = 0;
  return !host::failed(xyrngef(number, nullptr, 0, &value, 0, scope)) && value != 0;
}

Status store(PrintContext* context, kel::GenString* string, std::string_view text) {
  if (set_gen_string(nullptr, context->pool, string, text.data(), length_of(text),
                     kel::gen::no_split, 0) < 0)
    return host::status::no_memory;
  return host::status::ok;
}

using kel::link_at_head;
using kel::unlink;

// ---- chains of paged contexts

void enter_chains(PrintContext* c) {
  // The new context becomes the newest of its level. With A alone on the level, entering B gives
  // B.older_link = A and A.newer_link = B, and B takes over A's parent, whose child_link moves to
  // B. If neither lookup finds a context, the links keep the nulls create gave them.
  host::TaskContext* scope = c->option_scope;
  if (PrintContext* h = get_pointer(scope, mode::own, tp::gendoc_pages)) {
    c->older_link = h;
    c->newer_link = h->newer_link;
    h->newer_link = c;
    c->parent_link = h->parent_link;
    if (c->parent_link) c->parent_link->child_link = c;
  } else if (PrintContext* n = get_pointer(scope, mode::visible, tp::gendoc_pages)) {
    // No context on this level yet, but one is visible from elsewhere: that one becomes the
    // parent. Its child_link names its newest child, so the former one turns into this context's
    // older neighbour.
    c->parent_link = n;
    c->older_link = n->child_link;
    if (PrintContext* o = c->older_link) {
      c->newer_link = o->newer_link;
      o->newer_link = c;
    }
    n->child_link = c;
  }
}

void leave_chains(PrintContext* c) {
  // The parent's child_link names its newest child, so it passes to the next older one only when
  // this context held that place. Children of the leaving context are then handed to its parent,
  // so no parent_link is left pointing into a deleted pool.
  if (c->parent_link && c->parent_link->child_link == c) c->parent_link->child_link = c->older_link;
  for (PrintContext* p = c->child_link; p; p = p->older_link) p->parent_link = c->parent_link;
  if (c->older_link) c->older_link->newer_link = c->newer_link;
  if (c->newer_link) c->newer_link->older_link = c->older_link;
  // The successor is looked for among the nearest relatives first: newer, older, child, then
  // parent. The loop below then climbs newer_link to the end, because tp::gendoc_pages has to name
  // the newest context of a chain; find_reusable and enter_chains start from it.
  PrintContext* newest = c->newer_link   ? c->newer_link
                         : c->older_link ? c->older_link
                         : c->child_link ? c->child_link
                                         : c->parent_link;
  // The last paged context is gone, so the name itself is removed; a pointer left behind would
  // lead later lookups into freed memory.
  if (!newest) {
    xytnr(c->option_scope, tp::gendoc_pages, name_length(tp::gendoc_pages));
    return;
  }
  while (newest->newer_link) newest = newest->newer_link;
  set_pointer(c->option_scope, mode::set, tp::gendoc_pages, newest);
}

// Step 2: the newest paged context of this task level with the destination key.
PrintContext* find_reusable(host::TaskContext* scope, std::string_view key) {
  // The pointer names the newest context, so walking older_link meets the most recent match first.
  // Keys compare exactly, and an empty key matches a context whose own key is empty.
  for (PrintContext* p = get_pointer(scope, mode::own, tp::gendoc_pages); p; p = p->older_link) {
    if (text_of(p->destination_key) == key) return p;
  }
  return nullptr;
}

// Step 3.
Status create(const kel::GlobalArguments& a, host::TaskContext* scope, uint32_t flags,
              PrintContext** out) {
  // The context is allocated inside a pool of its own, which hangs under the document's pool or,
  // without a document, the task's. Deleting that pool therefore frees the context together with
  // all its strings.
  host::PoolObject* parent = a.document ? a.document->pool : v_global_gcb_anchor->task_pool;
  host::PoolObject* pool = nullptr;
  Status s = wmrpc(&pool, pool_initial, pool_increment, pool_flags, parent);
  if (host::failed(s)) return s;
  if (!pool) return host::status::no_memory;
  auto* c = static_cast<PrintContext*>(vmalloc_handler(pool, sizeof(PrintContext), pool_flags));
  if (!c) {
    xmpoold(pool);
    return host::status::no_memory;
  }
  // The zeroes matter: null links, empty strings and cleared "saved", "opened" and "assigned"
  // marks let term_global release a context at whatever step its creation failed.
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  c->self = c;
  c->output_agent = a.output_agent;
  c->document = a.document;
  c->pool = pool;
  c->option_scope = scope;
  c->handles.pool = pool;
  // More body rows than any page holds: each early production of a long table fills a page,
  // and no more than this many rows of it are held at once.
  c->page.table_row_limit = kel::default_table_row_limit;
  *out = c;
  // The context is already in *out here, so when publishing fails init_global still gets it and
  // releases it through term_global. Its use_count is then still 0, and the decrement to -1 lets
  // the release go on.
  if (is_measuring(flags)) return set_pointer(scope, mode::set, measuring_pointer(flags), c);
  // The chains are entered before the pointer is set, since enter_chains reads the pointer to find
  // the previous newest context. The other way round the context would find itself and become its
  // own older neighbour.
  enter_chains(c);
  return set_pointer(scope, mode::set, tp::gendoc_pages, c);
}

// Step 13: resolution, scales and page size from the drawing easel.
Status take_geometry(PrintContext* c, const host::DeviceInfo* info, int32_t fixed_resolution) {
  // This check also protects take_margins and take_colour, which finish calls later and which read
  // info without a test.
  if (!info) return -1;
  // Dots per millimetre become dots per inch, rounded: 11.811 * 25.4 is 299.9994, and adding 0.5
  // before the cut gives 300 instead of 299.
  c->x_resolution = static_cast<int32_t>(info->x_dots_per_mm * 25.4 + 0.5);
  c->y_resolution = static_cast<int32_t>(info->y_dots_per_mm * 25.4 + 0.5);
  c->size_resolution = (c->x_resolution + c->y_resolution) / 2;
  c->x_scale = c->y_scale = 1.0;
  // A fixed resolution replaces the device's, and the scales carry device dots over to it. On a
  // 300 dpi device with 600 asked both scales are 2.0, so a page 3300 dots high becomes 6600. A
  // device resolution of 0 keeps the scale at 1.0 and avoids the division.
  if (fixed_resolution) {
    if (c->x_resolution) c->x_scale = static_cast<double>(fixed_resolution) / c->x_resolution;
    if (c->y_resolution) c->y_scale = static_cast<double>(fixed_resolution) / c->y_resolution;
    c->x_resolution = c->y_resolution = c->size_resolution = fixed_resolution;
  }
  c->page_height = c->page_height_2 = static_cast<int32_t>(info->page_height * c->y_scale);
  c->page_width = c->page_width_2 = c->page_width_drawing =
      static_cast<int32_t>(info->page_width * c->x_scale);
  c->x_resolution_seventh = c->x_resolution / 7;
  if (!c->newly_built && c->saved_width_flag && c->saved_page_width)
    c->page_width = c->page_width_drawing = c->saved_page_width;
  return host::status::ok;
}

// Step 14: margins, each at least its physical margin; an item the printer cannot answer is 0.
void take_margins(PrintContext* c, const host::DeviceInfo* info) {
  namespace po = host::printer_option;
  constexpr int16_t codes[8] = {po::left_margin,          po::right_margin,
                                po::top_margin,           po::bottom_margin,
                                po::left_physical_margin, po::right_physical_margin,
                                po::top_physical_margin,  po::bottom_physical_margin};
  host::PrinterOptionItem items[8] = {};
  for (int i = 0; i < 8; ++i) {
    items[i].code = codes[i];
    items[i].item_size = po::item_size;
    // Preset to a failure, so an item the service leaves untouched reads as unanswered and gives 0
    // pixels.
    items[i].status = -1;
  }
  yugdqpo(c->easel, items, 8);
  int32_t pixels[8];
  for (int i = 0; i < 8; ++i) {
    // The codes come in two groups of four, each left, right, top, bottom. Indexes 0, 1, 4 and 5
    // are thus horizontal and 2, 3, 6 and 7 vertical; reordering codes breaks this and the
    // assignments below.
    const bool horizontal = i % 4 < 2;
    const double dots =
        horizontal ? info->x_dots_per_mm * c->x_scale : info->y_dots_per_mm * c->y_scale;
    // The scales from take_geometry must be set by now. A margin of 10 at 11.811 dots per
    // millimetre and scale 2.0 is 236.22, rounded to 236 pixels.
    pixels[i] =
        items[i].status == 0 ? static_cast<int32_t>(std::floor(items[i].real * dots + 0.5)) : 0;
  }
  c->left_physical_margin = pixels[4];
  c->right_physical_margin = pixels[5];
  c->top_physical_margin = pixels[6];
  c->bottom_physical_margin = pixels[7];
  c->left_margin = std::max(pixels[0], pixels[4]);
  c->right_margin = std::max(pixels[1], pixels[5]);
  c->top_margin = std::max(pixels[2], pixels[6]);
  c->bottom_margin = std::max(pixels[3], pixels[7]);
}

// Step 15.
Status take_colour(PrintContext* c, uint32_t flags, const host::DeviceInfo* info) {
  // An explicit flag beats the output agent's own setting, and without either colour is on.
  // init_global has already dropped colour_on where colour_off was given too.
  if (flags & pf::colour_on) {
    c->colour_on = 1;
  } else if (flags & pf::colour_off) {
    c->colour_on = 0;
  } else if (c->output_agent) {
    kel::ItemList answer{kel::result_item(host::attr::positional, host::type::int32)};
    Status s =
        wobmth(c->output_agent, nullptr, default_color_selector, answer.count(), answer.data());
    if (host::failed(s)) return s;
    c->colour_on = static_cast<int16_t>(kel::item_int(answer[0]));
  } else {
    c->colour_on = 1;
  }
  // Comes after the choice above because a grey-scale device overrules even an explicit colour_on.
  if (c->device_block.flags & host::device_flags::gray_scale) c->colour_on = 0;
  c->grey_shade_mode = info->colour_count == 2 ? 1 : 0;
  return host::status::ok;
}

// Step 17: an anchor base is letters, digits and '_' only.
Status take_anchor_base(PrintContext* c, std::string_view text) {
  // One character outside the set discards the whole text: "sec-1" stops at '-', is noted with
  // message 580/530, and "dest" is stored instead. That is no failure. An empty text takes "dest"
  // without a message.
  for (char ch : text) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
        ch == '_')
      continue;
    xpmlog(pm::set, pm::bad_anchor_base, length_of(text), text.data());
    text = {};
    break;
  }
  return store(c, &c->anchor_base, text.empty() ? std::string_view(default_anchor_base) : text);
}

// Steps 9-17 for a new or a reused context.
Status finish(PrintContext* c, const kel::GlobalArguments& a, uint32_t& flags, bool reused) {
  // 9.
  // An opened notice that could not be sent (memory ran out for its packet) fails the open:
  // the file would be written with no one told of it.
  if (c->easel && c->output_path.length > 0) {
    // send_xam reads c->flags to tell a path from a fileref, and init_global stores the final
    // flags only after finish returns.
    c->flags = flags;
    if (const Status noticed = send_xam(c, kel::notice_event::opened); host::failed(noticed))
      return noticed;
  }
  // 10.
  if (c->output_agent) {
    kel::ItemList manager{kel::result_item(string_manager_attribute, host::type::object)};
    if (!host::failed(kel::get_attributes(c->output_agent, manager))) {
      if (auto* holder = static_cast<Object*>(kel::item_object(manager[0]))) {
        // A reused context may still be linked to the manager of its earlier document, so it
        // leaves that list before it joins the new one.
        unlink(&c->string_manager_link);
        link_at_head(holder, &c->string_manager_link);
      }
    }
  }
  // 11.
  c->pdfmarks_on = !c->pdfmark_capable             ? 0
                   : (flags & pf::pdfmarks_forced) ? 1
                                                   : !(flags & pf::pdfmarks_off);
  // 12.
  if (!reused && is_any_global(flags)) {
    // Contexts under tp::any_global form a stack: the current top becomes the older neighbour and
    // this one takes its place. The easel and device block pointers move along with it, and
    // term_global moves all three back. A reused context already has its place and must not be
    // stacked twice.
    host::TaskContext* scope = c->option_scope;
    if (PrintContext* current = get_pointer(scope, mode::visible, tp::any_global)) {
      c->any_global_older = current;
      current->any_global_newer = c;
    }
    set_pointer(scope, mode::set, tp::any_global, c);
    set_pointer(scope, mode::set, tp::easel, c->drawing_easel);
    set_pointer(scope, mode::set, tp::device_info, &c->device_block);
  }
  // 13, 14.
  const host::DeviceInfo* info = yuginfo(c->drawing_easel);
  if (Status s = take_geometry(c, info, a.fixed_resolution); host::failed(s)) return s;
  take_margins(c, info);
  // 15.
  if (Status s = take_colour(c, flags, info); host::failed(s)) return s;
  // 16.
  c->attribute_1756 = a.attribute_1756;
  c->attribute_2327 = a.attribute_2327;
  c->attribute_2232_flag = (flags & pf::attribute_2232) ? 1 : 0;
  c->newly_built = reused ? 0 : 1;
  if (Status s = store(c, &c->attribute_977_text, a.text_977); host::failed(s)) return s;
  // 17.
  return take_anchor_base(c, a.anchor_base);
}

}  // namespace

// Null with a good status is possible: release_again asks for a context that is built and released
// at once. A reused context skips the binding, so *host_printing stays 0 for it.
PrintContext* init_global(const kel::GlobalArguments& a, Status* status, int32_t* host_printing) {
  host::TaskContext* scope = kel::task_context();
  *host_printing = 0;
  // 1.
  uint32_t flags = a.flags;
  if (flags & pf::colour_off) flags &= ~pf::colour_on;
  if (flags & pf::pdfmarks_off) flags &= ~pf::pdfmarks_forced;
  const bool reuse_asked = (flags & pf::reuse) != 0;
  // Taken out here so that the request to reuse does not end up in the flags the context keeps.
  flags &= ~pf::reuse;

  // 2.
  PrintContext* c = nullptr;
  bool reused = false;
  if (!is_measuring(flags) && reuse_asked) {
    if (PrintContext* found = find_reusable(scope, a.destination_key)) {
      // With a destination key these bits are dropped before the next test, so asking for one of
      // them does not by itself force a new context.
      if (!a.destination_key.empty()) flags &= ~cleared_by_key;
      // A printer or any kept bit in the request means the found context no longer fits: it is
      // given up and a new one is built below. Otherwise the request inherits the found context's
      // kept bits.
      if (!a.printer.empty() || (flags & kept_flags)) {
        term_global(found);
      } else {
        flags |= found->flags & kept_flags;
        c = found;
        reused = true;
      }
    }
  }

  Status s = host::status::ok;
  if (!c) {
    // 3.
    s = create(a, scope, flags, &c);
    if (c && !host::failed(s)) {
      // 4.
      c->use_count = 1;
      s = store(c, &c->destination_key, a.destination_key);
      if (!host::failed(s)) s = store(c, &c->label_text, a.label);
      c->paths_hidden = on_option(scope, generic_option) ? 1 : 0;
      // 5.
      free_gen_string(c->pool, &c->saved_printer_path);
      c->attribute_2524_flag = (flags & pf::attribute_2524) ? 1 : 0;
      c->attribute_2777_flag = (flags & pf::attribute_2777) ? 1 : 0;
      c->pdfmark_capable = static_cast<int32_t>(flags & (pf::pdfmark_output | pf::pdf));
      // Pdfmarks without PDF and without a named printer mean PostScript. The bit has to be set
      // before bind_printer, whose step 4 turns it into the printer name and whose step 12 refuses
      // a driver that writes no pdfmarks.
      if (c->pdfmark_capable && !(flags & pf::pdf) && a.printer.empty()) flags |= pf::postscript;
      // 6-8 (the binding opens the easel and copies the device block).
      if (!host::failed(s)) s = kel::bind_printer(c, &flags, a.printer, a.output, host_printing);
    }
  }
  if (c && !host::failed(s)) s = finish(c, a, flags, reused);

  // 18.
  if (!c) {
    *status = host::failed(s) ? s : -1;
    return nullptr;
  }
  // Stored before any release below, since term_global works out from c->flags which pointer to
  // withdraw.
  c->flags = flags;
  // The binding changed the task's printer path option only so that the easel would open on the
  // right printer; the saved value goes back even if a later step failed. The mark is 0 when host
  // printing is used or the option already held the value.
  if (c->printer_path_option) {
    const std::string_view saved = text_of(c->saved_printer_path);
    Status restored =
        xyrcset(printer_path_option, saved.data(), length_of(saved), option_set_flags, scope);
    if (host::failed(restored)) s = restored;
    c->printer_path_option = 0;
  }
  if (host::failed(s) || (flags & pf::release_again)) {
    term_global(c);
    *status = s;
    return nullptr;
  }
  *status = s;
  return c;
}

Status term_global(PrintContext* c) {
  if (!c) return host::status::ok;
  host::TaskContext* scope = c->option_scope;
  // 1.
  host::TaskInformation task{};
  // If the task information cannot be read, the task counts as not quiet and the page notes are
  // written.
  const bool quiet = !host::failed(wtinfo(task_information_item, &task, sizeof task)) &&
                     task.mode == quiet_task_mode;
  const bool generic = on_option(scope, generic_option);
  // 2.
  if (--c->use_count > 0) return host::status::ok;
  // 3.
  kel::ItemList cleared{kel::address_item(host::attr::print_context, nullptr)};
  // The agent and the document hold the context's address as an attribute; it is cleared before
  // the pool is deleted so that neither keeps a dangling pointer.
  if (c->output_agent) kel::set_attributes(c->output_agent, cleared);
  if (c->document) kel::set_attributes(c->document, cleared);
  // 4.
  const bool measuring = is_measuring(c->flags);
  if (measuring) {
    const char* name = measuring_pointer(c->flags);
    xytnr(scope, name, name_length(name));
  } else {
    leave_chains(c);
  }
  // 5.
  if (c->print_unit_panel) xufrpan(c->print_unit_window, c->print_unit_panel);
  if (c->print_unit_window) xufrwnd(c->print_unit_window);
  // 6.
  Status s = host::status::ok;
  const bool had_easel = c->easel != nullptr;
  if (had_easel) {
    // Counted before the close, because the notes below choose between the singular and plural
    // message from the final number.
    if (!measuring && c->page_state == 0 && c->page_state_2 == 0) ++c->pages_written;
    if (is_any_global(c->flags)) {
      // The published pointers change only when this context is the top of the stack. One further
      // down just leaves the links: with C over B over A, releasing B joins C and A directly.
      if (get_pointer(scope, mode::visible, tp::any_global) == c) {
        if (PrintContext* older = c->any_global_older) {
          set_pointer(scope, mode::visible, tp::any_global, older);
          set_pointer(scope, mode::visible, tp::easel, older->drawing_easel);
          set_pointer(scope, mode::visible, tp::device_info, &older->device_block);
        } else {
          for (const char* name : {tp::any_global, tp::easel, tp::device_info})
            xytnr(scope, name, name_length(name));
        }
      }
      if (c->any_global_older) c->any_global_older->any_global_newer = c->any_global_newer;
      if (c->any_global_newer) c->any_global_newer->any_global_older = c->any_global_older;
    }
    // The pages are noted once the easel has closed: its close writes the output file, and
    // pages that never reached it were not written.
    s = yugfesl(c->easel);
    if (!measuring && !quiet && !host::failed(s)) {
      const std::string_view label = text_of(c->label_text);
      const std::string_view path =
          generic ? std::string_view(generic_file_text) : text_of(c->output_path);
      const int32_t pages = c->pages_written;
      if (pages > 0 && c->output_path.length > 0) {
        xpmlog(pm::set, pages == 1 ? pm::page_to_file : pm::pages_to_file, length_of(label),
               label.data(), pages, length_of(path), path.data());
      } else if (pages > 0) {
        xpmlog(pm::set, pages == 1 ? pm::page_written : pm::pages_written, length_of(label),
               label.data(), pages);
      } else {
        xpmlog(pm::set, pm::no_pages, length_of(label), label.data(), length_of(label),
               label.data());
      }
    }
  }
  // 7. A restore that fails is the result, but what the context holds is given back all the
  // same: the fileref stays assigned and the pool lives on otherwise.
  if (c->messages_saved) {
    int32_t length = sizeof c->saved_messages;
    Status restored =
        get_registry(c, "CORE\\PRINTING", nullptr, 0, "Messages", c->saved_messages, &length, 1);
    if (host::failed(restored)) s = restored;
  }
  // 8.
  if (c->second_easel) yugfesl(c->second_easel);
  if (c->host_print_unit_opened) xurclos(scope);
  // Comes after the easels are closed, as closing writes the output file. The mark is set only
  // where choose_output assigned a fileref for a path, so a fileref the document named itself
  // stays assigned.
  if (c->fileref_assigned) xxrdasg(c->fileref_name, scope);
  // A closed notice that could not be sent (memory ran out for its packet) is logged.
  if (had_easel && c->output_path.length > 0) {
    // Has to run while the pool exists, since the path lives in it. A failure is logged but leaves
    // the result of the release unchanged.
    const Status noticed = send_xam(c, kel::notice_event::closed);
    if (host::failed(noticed)) xprrlog(0, noticed);
  }
  // The link is part of the context, so it must leave the manager's list before the next line
  // frees the context along with its pool.
  unlink(&c->string_manager_link);
  xmpoold(c->pool);
  return s;
}

Status send_xam(PrintContext* c, int32_t event) {
  const std::string_view path = text_of(c->output_path);
  int32_t device_code = 0;
  for (const auto& d : device_codes)
    if (c->output_kind == d.kind) device_code = d.code;
  const int32_t header[3] = {notice_header_word, device_code, event};
  // The path starts at byte 32 and 5 more bytes are counted after it: a path of 10 characters
  // gives 47. The size written at byte 0, the size sent and the size freed must all be this
  // number.
  const int32_t total = length_of(path) + 37;
  host::PoolObject* pool = v_global_gcb_anchor->task_pool;
  auto* packet =
      static_cast<uint8_t*>(vmalloc_handler(pool, static_cast<size_t>(total), notice_flags));
  if (!packet) return host::status::no_memory;
  // A given path is tested first and wins if both bits are set; with neither, as for a printer's
  // own destination, the origin is 0.
  const int32_t origin = (c->flags & pf::path_given)      ? host::attr::path
                         : (c->flags & pf::fileref_given) ? host::attr::fileref
                                                          : 0;
  const int32_t length = length_of(path);
  std::memcpy(packet, &total, sizeof total);
  std::memcpy(packet + 20, &origin, sizeof origin);
  std::memcpy(packet + 28, &length, sizeof length);
  if (length) std::memcpy(packet + 32, path.data(), path.size());
  Status s = xamsend(c->option_scope, header, packet, total);
  vmfree_handler(pool, packet, total, notice_flags);
  return s;
}

// Blocks come from the context's pool and so live no longer than the context: term_global frees
// whatever gen_free has not.
void* gen_alloc(PrintContext* context, size_t size, uint32_t flags) {
  return vmalloc_handler(context->pool, size, flags | pool_flags);
}

void gen_free(PrintContext* context, void* block) {
  // The block must come from gen_alloc on the same context. No size is known here, so -1 is passed
  // in its place.
  vmfree_handler(context->pool, block, -1, pool_flags);
}
