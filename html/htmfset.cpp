// The HTML file set: presentation reads the file names and settings, replaces the named files
// of a set already open, finds the style, writes the style-sheet, code and frame files whole
// and starts the body, contents and pages files; close_document finishes one of them; the
// agent's end_run and term end the run and the procedure.
#include <cctype>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/classarg.h"
#include "common/genutil.h"
#include "common/notices.h"
#include "common/wobmth.h"
#include "common/wzclchr.h"
#include "common/wzstr.h"
#include "host/gcb.h"
#include "host/hostclasses.h"
#include "host/output.h"
#include "host/services.h"
#include "html/htmoda.h"

namespace kel::html::oda {

using host::AttributeItem;
using host::Object;
using host::Status;

// The status goes back to the caller, and callers treat it differently: close_document logs a
// failed notice and goes on, since the file is closed by then, while the places that announce an
// opened file pass the failure on.
Status open_notice(Object* document, int32_t which, int32_t event) {
  return notice::send_file(document, notice_class, which, event);
}

// A negative number stands for "no number" and is left out; zero is written. Nothing is put
// between the parts, so a dot has to come with the extension: "kelhtm", 3, ".htm" gives
// "kelhtm3.htm", and -1 gives "kelhtm.htm".
std::string join_name(std::string_view stem, int32_t number, std::string_view extension) {
  std::string name(stem);
  if (number >= 0) name += std::to_string(number);
  name += extension;
  return name;
}

namespace {

// True when the stem is the mark alone or ends in it as a word of its own: "kelhtm" and
// "out/kelhtm" match, "mykelhtm" and "my_kelhtm" do not. The comparison is case-sensitive.
bool default_stem(std::string_view stem) {
  constexpr std::string_view mark = "kelhtm";
  if (stem.size() < mark.size() || stem.substr(stem.size() - mark.size()) != mark) return false;
  if (stem.size() == mark.size()) return true;
  // The cast keeps bytes above 127 from reaching isalnum as negative values, for which its
  // behaviour is undefined.
  const auto before = static_cast<uint8_t>(stem[stem.size() - mark.size() - 1]);
  return !std::isalnum(before) && before != '_';
}

}  // namespace

// Splits a name through zunext into stem, number (-1 for none) and extension. A default stem also
// raises f.default_name and moves the file counter of the layer block, so a call is more than a
// query. The flag is never cleared here: a caller that wants to know about this one name must
// clear it first, as read_list does.
void break_name(int32_t mode, std::string_view name, HtmlOdaFields& f, std::string* stem,
                int32_t* number, std::string* extension) {
  const char* stem_text = nullptr;
  const char* suffix = nullptr;
  int32_t stem_length = 0, suffix_length = 0;
  *number = -1;
  // The name is a view without a promised terminator, hence pointer and length. If the split
  // fails, the whole name serves as the stem, and neither the default flag nor the counter is
  // touched.
  if (host::failed(zunext(mode, name.data(), static_cast<int32_t>(name.size()), number,
                          &stem_text, &stem_length, &suffix, &suffix_length))) {
    *stem = std::string(name);
    extension->clear();
    *number = -1;
    return;
  }
  // The pointers start as null and the lengths are signed; without these guards a null pointer or
  // a negative length turned into a huge size would reach assign.
  stem->assign(stem_text ? stem_text : "", static_cast<size_t>(std::max(stem_length, 0)));
  extension->assign(suffix ? suffix : "", static_cast<size_t>(std::max(suffix_length, 0)));
  if (!default_stem(*stem)) return;
  f.default_name = 1;
  host::OutputContext* block = layer_block(f);
  if (!block) return;
  // A number in the name sets the counter. Without one the counter supplies it and then advances:
  // from 0 the first name stays unnumbered and the counter becomes 1, the next name gets 1 and the
  // counter becomes 2.
  if (*number >= 0) {
    block->file_counter = *number;
  } else {
    if (block->file_counter > 0) *number = block->file_counter;
    ++block->file_counter;
  }
}

// Finishes a document but does not delete it; the object and the field that holds it remain the
// caller's business. A null document or one that is not open counts as done, so a second call does
// no harm to the output.
Status close_document(Object*, HtmlOdaFields& f, Object* document, int32_t which) {
  if (!document) return host::status::ok;
  int32_t open = 0;
  if (Status s = read_int(document, attr::open_flag, &open); host::failed(s)) return s;
  if (!open) return host::status::ok;
  Status s = host::status::ok;
  if (which == kind::contents || which == kind::pages) {
    int32_t no_end = 0, no_head = 0;
    if (s = read_int(document, attr::no_end_switch, &no_end); host::failed(s)) return s;
    if (s = read_int(document, attr::no_head_switch, &no_head); host::failed(s)) return s;
    // The list's closing part is written unless the file was asked to have no end. doc_end and
    // close below are sent in both cases.
    if (no_end == 0) {
      // With no_head, start_list_file stopped before list_start, so no list environment was begun.
      // It is started here to give the list_end that follows something to end.
      if (no_head && host::failed(s = send(document, sel::env_start,
                                           {string_item(attr::style, "Contents"),
                                            int_item(attr::event, sel::list_start)})))
        return s;
      if (s = send(document, sel::list_end); host::failed(s)) return s;
      if (s = send(document, sel::put_style_item, {int_item(attr::position, 700)}); host::failed(s))
        return s;
    }
  }
  if (s = send(document, sel::doc_end); host::failed(s)) return s;
  s = send(document, sel::close);
  if (host::failed(s)) return s;
  // The file is already closed at this point, so a notice that fails is logged and the close still
  // counts as a success.
  if (notices_on(f)) {
    if (Status n = open_notice(document, which, notice::closed); host::failed(n)) xprrlog(0, n);
    return host::status::ok;
  }
  return s;
}

namespace {

// The enumerators index Reading::lists, which has nine entries for these nine values. A new role
// needs a larger array there and, if it has codes of its own, a row in role_of.
enum class Role { none, body, contents, pages, frame, sheet, code, file_dir, graph_dir };

// The items of one named file or directory, with their room.
struct FileList {
  bool named = false;
  int32_t room = 10;
  mutable ItemList items;  // the documents are made from a list they do not change
  // Only a view: it points into the caller's attribute list or into Reading::texts, and both must
  // outlive it.
  std::string_view name;  // the naming item's text
  // Items beyond the room are dropped without a message. With room 10, the naming item leaves nine
  // places for what follows it.
  void add(const AttributeItem& item) {
    if (items.count() < room) items.add(item);
  }
};

// Collects what one pass over the list finds, before any file is touched. Its views and the style
// pointer refer to the caller's list, so it must not outlive the call that presented that list.
struct Reading {
  // A deque leaves its elements in place when it grows at the end. In a vector, short strings
  // would move on growth and the views returned by keep would dangle.
  std::deque<std::string> texts;  // what the lists' items point into
  FileList lists[9];
  // The file or directory named last; the URL, title and similar items that follow belong to it.
  Role current = Role::none;
  const AttributeItem* style = nullptr;
  std::string_view base;
  std::optional<std::string_view> comment;
  // Tells a given value from an absent one, since step 2 of presentation_work handles a missing
  // value differently from an explicit 0.
  bool has_559 = false;
  int32_t value_559 = 0;
  int32_t value_2327 = 0;
  bool encoding = false;
  bool charset = false;
  FileList& list(Role r) { return lists[static_cast<int>(r)]; }
  bool named(Role r) const { return lists[static_cast<int>(r)].named; }
  std::string_view keep(std::string text) { return texts.emplace_back(std::move(text)); }
};

// Naming the same role twice starts over: the items gathered for the earlier name are discarded
// and the last name wins.
FileList& start(Reading& r, Role role, int32_t room) {
  FileList& l = r.list(role);
  l = FileList{};
  l.named = true;
  l.room = room;
  r.current = role;
  return l;
}

// Turns a role's own code into the general one that a document understands: sheet_fileref gives
// Role::sheet and fileref. The body has no row because it is named by the general codes
// themselves, which read_list handles in its switch. For an unlisted code the answer is none and
// *general is left as it was.
Role role_of(int16_t code, int16_t* general) {
  struct Entry {
    int16_t codes[3];
    Role role;
  };
  static constexpr Entry entries[] = {
      {{attr::contents_file, attr::contents_fileref, attr::contents_entry}, Role::contents},
      {{attr::pages_file, attr::pages_fileref, attr::pages_entry}, Role::pages},
      {{attr::frame_file, attr::frame_fileref, attr::frame_entry}, Role::frame},
      {{attr::sheet_path, attr::sheet_fileref, attr::sheet_entry}, Role::sheet},
      {{attr::code_path, attr::code_fileref, attr::code_entry}, Role::code},
      {{attr::file_path, attr::file_fileref, attr::file_entry}, Role::file_dir},
      {{attr::graph_path, attr::graph_fileref, attr::graph_entry}, Role::graph_dir},
  };
  static constexpr int16_t generals[3] = {attr::path, attr::fileref, attr::catalog_entry};
  for (const Entry& e : entries)
    for (int i = 0; i < 3; ++i)
      if (e.codes[i] == code) {
        *general = generals[i];
        return e.role;
      }
  return Role::none;
}

Status set_item(Object* agent, const AttributeItem& item) {
  ItemList one{item};
  return set_attributes(agent, one);
}

// The URL item of the current list (step 4 of the reading).
Status read_url(Object* agent, HtmlOdaFields& f, Reading& r, AttributeItem& item) {
  // The item is changed in place, in the caller's list: when the text is longer than one character
  // and does not begin with a blank, it is cut to the length wzstrip answers and its code becomes
  // position. An empty, one-character or blank-led text is used as it stands.
  std::string_view text = item_text(item);
  if (!text.empty() && text.front() != ' ' && text.size() != 1) {
    const int32_t cut = wzstrip(text.data(), static_cast<int32_t>(text.size()));
    text = text.substr(0, static_cast<size_t>(std::max(cut, 0)));
    item.code = attr::position;
    item.length = static_cast<int32_t>(text.size());
  }
  FileList& l = r.list(r.current);
  AttributeItem joined = string_item(attr::url, text);
  Status s = host::status::ok;
  switch (r.current) {
    case Role::file_dir: joined.code = attr::file_url; break;
    case Role::graph_dir: joined.code = attr::graph_url; break;
    case Role::sheet: s = set_text(agent, attr::sheet_url, text); break;
    case Role::code: s = set_text(agent, attr::code_url, text); break;
    // The body's URL is stored in two parts, stem and extension, as its file name is. The number
    // found between them is not stored, while the full URL still goes into the body's own list
    // below.
    case Role::body: {
      std::string stem, extension;
      int32_t number = -1;
      break_name(1, text, f, &stem, &number, &extension);
      if (s = set_text(agent, attr::body_url_stem, stem); host::failed(s)) return s;
      s = set_text(agent, attr::body_url_extension, extension);
      break;
    }
    // Contents, pages and frame files need no attribute on the agent; their URL travels in the
    // list that create_document passes on.
    default: break;
  }
  if (host::failed(s)) return s;
  l.add(joined);
  return s;
}

// One pass in list order, and the order matters: an item such as a title or URL applies to the
// file named most recently before it. Some items are stored on the agent at once, others wait in r
// until presentation_work acts on them. The first failure to store ends the pass. Entry 0 is
// skipped; presentation_work uses it to write back a mark.
Status read_list(Object* agent, HtmlOdaFields& f, int32_t count, AttributeItem* list, Reading& r) {
  markup::OdaFields& m = f.markup;
  for (int32_t i = 1; i < count; ++i) {
    AttributeItem& item = list[i];
    Status s = host::status::ok;
    int16_t general = 0;
    const Role role = role_of(item.code, &general);
    if (role != Role::none) {
      const std::string_view text = item_text(item);
      // Contents and pages files get one place more because a default title is added for them
      // below. Directories take no more than a path, a kind and a few URL or title items.
      FileList& l = start(r, role, role == Role::contents || role == Role::pages ? 11
                                   : role == Role::file_dir || role == Role::graph_dir ? 9
                                                                                        : 10);
      l.name = text;
      // A directory's list has a fixed start: entry 0 is the path and entry 1 the kind, which
      // holds the general code. Step 3 of presentation_work reads entry 1 by index and searches
      // for the URL from entry 2.
      if (role == Role::file_dir || role == Role::graph_dir) {
        const bool files = role == Role::file_dir;
        l.add(string_item(files ? attr::file_path : attr::graph_path, text));
        l.add(int_item(files ? attr::file_kind : attr::graph_kind, general));
        continue;
      }
      // A copy is recoded, so the caller's item keeps its specific code.
      AttributeItem named = item;
      named.code = general;
      l.add(named);
      if (role == Role::contents) l.add(string_item(attr::title, "KEL Output Table of Contents"));
      if (role == Role::pages) l.add(string_item(attr::title, "KEL Output Table of Pages"));
      // Naming a sheet switches the mode to 1, but a style_sheet_mode item later in the list still
      // replaces it.
      if (role == Role::sheet) {
        if (s = set_text(agent, attr::sheet_name, text); host::failed(s)) return s;
        f.style_sheet_mode = 1;
      }
      if (role == Role::code && host::failed(s = set_text(agent, attr::code_name, text))) return s;
      continue;
    }
    switch (item.code) {
      case attr::style:
        r.style = &item;
        break;
      case attr::path:
      case attr::catalog_entry: {
        const std::string_view text = item_text(item);
        // An empty name does not name a body, so a body already open is kept rather than replaced.
        if (text.empty()) break;
        // Cleared so that, after break_name, the flag speaks for this name alone.
        f.default_name = 0;
        std::string stem, extension;
        int32_t number = -1;
        break_name(item.code == attr::path ? 0 : 3, text, f, &stem, &number, &extension);
        if (s = set_text(agent, attr::body_stem, stem); host::failed(s)) return s;
        if (s = set_text(agent, attr::body_extension, extension); host::failed(s)) return s;
        f.body_number = number;
        FileList& l = start(r, Role::body, 10);
        // A default name may have received its number from the counter, so the name is rebuilt:
        // "kelhtm.htm" with the counter at 2 becomes "kelhtm2.htm". The new text is kept in r
        // because both the item and l.name point into it. Any other name is passed on unchanged.
        if (f.default_name) {
          l.name = r.keep(join_name(stem, number, extension));
          l.add(string_item(item.code, l.name));
        } else {
          l.name = text;
          l.add(item);
        }
        break;
      }
      // A fileref is not a file name to split, so the stored stem, extension and number stay as
      // they were.
      case attr::fileref: {
        FileList& l = start(r, Role::body, 10);
        l.name = item_text(item);
        l.add(item);
        break;
      }
      case attr::url:
        // A URL that comes before any file or directory belongs to nothing and is ignored.
        if (r.current == Role::none) break;
        if (s = read_url(agent, f, r, item); host::failed(s)) return s;
        break;
      case attr::title:
      case attr::http_header:
        if (r.current != Role::none) r.list(r.current).add(item);
        break;
      case attr::no_head:
      case attr::no_end:
        // The two switches concern the head and end of a file, so directories do not take them.
        if (r.current != Role::none && r.current != Role::file_dir && r.current != Role::graph_dir)
          r.list(r.current).add(item);
        break;
      case attr::anchor_base: {
        // Blanks are replaced in the caller's own buffer before the text is stored: "my part"
        // becomes "my_part".
        if (auto* text = static_cast<char*>(item.pointer))
          for (int32_t c = 0; c < item.length; ++c)
            if (text[c] == ' ') text[c] = '_';
        if (s = set_text(agent, attr::given_anchor, item_text(item)); host::failed(s)) return s;
        break;
      }
      case attr::reference_base:
        r.base = item_text(item);
        break;
      case attr::comment:
        r.comment = item_text(item);
        break;
      case attr::new_file_mode:
        r.has_559 = true;
        r.value_559 = item_int(item);
        break;
      case attr::layer_word:
        r.value_2327 = item_int(item);
        break;
      case attr::graph_titles:
        m.value_554 = item_int(item);
        break;
      case attr::graph_footnotes_in:
        m.value_1642 = item_int(item);
        break;
      case attr::style_sheet_mode:
        f.style_sheet_mode = item_int(item);
        break;
      case attr::device:
      case attr::graph_tag_attributes:
      case attr::record_separator:
      case attr::applet_location:
      case attr::applet_archive:
      case attr::meta_text:
      case attr::head_text:
      case attr::graph_parameters:
        if (s = set_item(agent, item); host::failed(s)) return s;
        break;
      case attr::other_1586:
        // The host's own attribute: the agent only passes it on.
        set_item(agent, item);
        break;
      case attr::encoding:
        r.encoding = true;
        if (s = set_item(agent, item); host::failed(s)) return s;
        break;
      case attr::charset: {
        r.charset = true;
        if (s = set_item(agent, item); host::failed(s)) return s;
        // An empty character set is stored as one blank, which keeps it distinct from the empty
        // text that a translate table or an encoding without a charset stores.
        if (text_of(m.charset).empty() && host::failed(s = set_text(agent, attr::charset, " ")))
          return s;
        break;
      }
      case attr::translate_table:
        if (s = set_item(agent, item); host::failed(s)) return s;
        // A charset seen earlier in the list survives a translate table; one that comes later
        // replaces the empty text set here. The encoding case cannot decide this yet and is
        // settled after the whole list is read.
        if (!r.charset && host::failed(s = set_text(agent, attr::charset, ""))) return s;
        break;
      default:
        break;
    }
  }
  return host::status::ok;
}

// A document of the file set, by selector 147 on the agent's class factory.
Status create_document(Object* agent, HtmlOdaFields& f, const Reading& r, const FileList& l,
                       bool mode_item, bool tagging_item, int32_t tagging, Object** made) {
  *made = nullptr;
  // The new document belongs to the caller, and *made stays null on failure. The common items come
  // first, then the two optional ones, then a link to the items gathered for this file. mode_item
  // is off for the sheet and the frame; tagging_item is on for the body alone.
  const host::ClassInfo* info = agent->class_node->info;
  const markup::OdaFields& m = f.markup;
  ItemList items{string_item(attr::namespace_, info->name_space, info->namespace_length),
                 string_item(attr::class_name, "document"),
                 result_item(attr::created, host::type::object),
                 address_item(attr::owner, agent->pool),
                 string_item(attr::reference_base, r.base)};
  add_texts(items, m);
  if (mode_item) items.add(int_item(attr::style_sheet_mode, f.style_sheet_mode));
  items.add(object_item(443, agent));
  items.add(object_item(attr::style, m.style_template));
  if (tagging_item) items.add(int_item(attr::tagging, tagging));
  // The list is linked, not copied, so l must stay alive until the create call returns. The cast
  // is needed because the item takes a pointer to non-const.
  items.add(continuation_item(const_cast<AttributeItem*>(l.items.data()), l.items.count()));
  const Status s =
      wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(), items.data());
  // The created object is read back from the third item by index, so nothing may be inserted
  // before it in the list above. A create that reports no failure but yields no object is turned
  // into no_memory, which lets callers rely on the status alone.
  if (!host::failed(s)) *made = static_cast<Object*>(item_object(items[2]));
  if (!host::failed(s) && !*made) return host::status::no_memory;
  return s;
}

void log_name(int32_t number, std::string_view name) {
  xpmlog(message::set, number, static_cast<int32_t>(name.size()), name.data());
}

// Step 6: the style of the set replaced.
Status replace_style(Object*, HtmlOdaFields& f, bool body_open) {
  // Drops the current style so that look_up_style, which presentation_work calls when
  // style_template is null, finds the next one. The field is cleared before anything else; old
  // holds the object from then on.
  markup::OdaFields& m = f.markup;
  Object* old = m.style_template;
  m.style_template = nullptr;
  // The old style must outlive any document still using it: an open contents or pages document, or
  // a body that is open or runs with value_559 at 0. It is then put with the retired styles
  // instead of being deleted. A closed body with value_559 at 4 does not hold it.
  const bool in_use = f.contents_document || f.pages_document ||
                      (m.document && (m.value_559 == 0 || body_open));
  if (in_use) {
    if (f.retired_styles)
      return send(f.retired_styles, sel::add_item, {object_item(attr::position, old)});
    return host::status::ok;
  }
  Status s = host::status::ok;
  // The body's environment manager goes first, then the string manager, then the retired styles,
  // and the old style last. Clearing string_manager makes look_up_style create a fresh one.
  if (m.document && host::failed(s = send(m.document, sel::del_envmgr))) return s;
  if (Object* manager = m.string_manager) {
    m.string_manager = nullptr;
    delete_object(manager);
  }
  if (f.retired_styles) {
    // The members are handled one by one before the collection is emptied; in the other order
    // there would be nothing left to visit.
    if (s = send(f.retired_styles, sel::for_each_item, {int_item(attr::each, 4)}); host::failed(s))
      return s;
    if (s = send(f.retired_styles, host::collection::remove_all_items); host::failed(s))
      return s;
  }
  delete_object(old);
  return host::status::ok;
}

Object* find_style(Object* store, Object* manager, std::string_view name) {
  return static_cast<Object*>(
      zungstl(store, manager, 0, name.data(), static_cast<int32_t>(name.size())));
}

Object* find_styles_name(Object* store, Object* manager, std::string_view name) {
  // One byte more than the 40 passed as the limit, so the zeroed buffer keeps a terminator.
  char joined[41] = {};
  const int32_t length = wzstcat(joined, 40, '.', 2, "Styles", 6, name.data(),
                                 static_cast<int32_t>(name.size()));
  return find_style(store, manager, std::string_view(joined, static_cast<size_t>(length)));
}

// Step 7.
Status look_up_style(Object* agent, HtmlOdaFields& f, const Reading& r) {
  // Tries names from the most specific to the general: the given style as written, then under
  // "Styles", and finally "Styles.Default". Without a style item the user's preference takes the
  // place of the first two. Finding nothing is logged and is not a failure, so style_template can
  // still be null afterwards.
  markup::OdaFields& m = f.markup;
  if (!m.string_manager) {
    ItemList items{string_item(attr::namespace_, "zun"),
                   string_item(attr::class_name, "string_manager"),
                   result_item(attr::created, host::type::object),
                   address_item(attr::owner, agent->pool),
                   int_item(host::string_manager::block_size, 8192)};
    if (Status s = wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(),
                          items.data());
        host::failed(s))
      return s;
    m.string_manager = static_cast<Object*>(item_object(items[2]));
  }
  Object* store = template_store(f);
  if (r.style) {
    const std::string_view name = item_text(*r.style);
    m.style_template = find_style(store, m.string_manager, name);
    if (!m.style_template) m.style_template = find_styles_name(store, m.string_manager, name);
    // An unknown style name is reported, and the run goes on with the default below.
    if (!m.style_template) log_name(message::no_style, name);
  } else {
    char preferred[41] = {};
    int32_t length = 0;
    zunpref(6, preferred, 40, &length);
    if (length > 0)
      m.style_template = find_styles_name(store, m.string_manager,
                                          std::string_view(preferred, static_cast<size_t>(length)));
  }
  if (!m.style_template) m.style_template = find_style(store, m.string_manager, "Styles.Default");
  if (!m.style_template) xpmlog(message::set, message::no_default_style);
  // A body that already exists must be told of the new style; one made later receives it through
  // create_document.
  if (m.document && m.style_template)
    return send(m.document, sel::new_envmgr,
                {object_item(attr::style, m.style_template), object_item(443, agent)});
  return host::status::ok;
}

// Steps 12 and 13: a contents or pages file. Failures are logged and end only this file.
struct ListFile {
  Role role;
  int32_t opened;
  int32_t which;
  // A pointer to member lets start_list_file serve both files and store the document in
  // contents_document or pages_document as the row says.
  Object* HtmlOdaFields::*field;
  std::string_view style, date, title;
};
constexpr ListFile list_files[] = {
    {Role::contents, message::contents_opened, kind::contents, &HtmlOdaFields::contents_document,
     "Contents", "ContentsDate", "ContentTitle"},
    {Role::pages, message::pages_opened, kind::pages, &HtmlOdaFields::pages_document, "Pages",
     "PagesDate", "PagesTitle"},
};

// Creates the file, then writes its head and opens its list. If a later step fails, the document
// stays in its field, so it can still be closed when it is replaced.
void start_list_file(Object* agent, HtmlOdaFields& f, const Reading& r, const ListFile& lf) {
  const FileList& l = r.lists[static_cast<int>(lf.role)];
  Object* document = nullptr;
  Status s = create_document(agent, f, r, l, true, false, 0, &document);
  if (host::failed(s)) {
    xprrlog(0, s);
    f.*lf.field = nullptr;
    return;
  }
  f.*lf.field = document;
  // Each file of the set is noted once it is open: one that cannot be opened is named by the
  // error alone.
  log_name(lf.opened, l.name);
  // The lambda gives the steps one exit: the first failure skips the rest and is logged once,
  // after the call.
  const auto step = [&]() -> Status {
    if (notices_on(f)) {
      if (Status n = open_notice(document, lf.which, notice::opened); host::failed(n)) return n;
    }
    int32_t no_head = 0, no_end = 0;
    if (s = read_int(document, attr::no_head_switch, &no_head); host::failed(s)) return s;
    if (s = read_int(document, attr::no_end_switch, &no_end); host::failed(s)) return s;
    if (s = send(document, sel::contents_start, {string_item(attr::style, lf.style)});
        host::failed(s))
      return s;
    // Without a head, the list is not started either; close_document makes up for it if the file
    // is to have an end.
    if (no_head) return host::status::ok;
    if (s = send(document, sel::env_start,
                 {string_item(attr::style, lf.date), int_item(attr::event, sel::presentation)});
        host::failed(s))
      return s;
    put_date(agent, document);
    if (s = send(document, sel::env_end, {int_item(attr::event, sel::presentation)}); host::failed(s))
      return s;
    if (s = send(document, sel::format_text_start,
                 {int_item(attr::position, 1), string_item(attr::style, lf.title)});
        host::failed(s))
      return s;
    // Sent with 1 before the title's items and with 0 after them, so the pair encloses them and
    // must stay balanced around them.
    if (s = send(document, sel::put_pre_post_style_items, {int_item(attr::position, 1)});
        host::failed(s))
      return s;
    if (s = send(document, sel::put_style_item, {int_item(attr::position, 694)}); host::failed(s))
      return s;
    if (s = send(document, sel::put_style_item, {int_item(attr::position, 695)}); host::failed(s))
      return s;
    if (s = send(document, sel::put_pre_post_style_items, {int_item(attr::position, 0)});
        host::failed(s))
      return s;
    if (s = send(document, sel::format_text_end); host::failed(s)) return s;
    if (s = send(agent, sel::make_ref); host::failed(s)) return s;
    if (s = send(document, sel::list_start, {string_item(attr::style, lf.style)}); host::failed(s))
      return s;
    // close_document writes no list end for such a file, so the list's environment is ended now.
    if (no_end) return send(document, sel::env_end, {int_item(attr::event, sel::list_start)});
    return host::status::ok;
  };
  if (Status failed = step(); host::failed(failed)) xprrlog(0, failed);
}

// The reference of a document for the frame: its URL, else its path.
std::string frame_reference(Object* document) {
  // A missing document gives an empty reference, which keeps the three references for the frame in
  // their fixed places.
  if (!document) return {};
  std::string text;
  read_text(document, attr::url, &text);
  if (text.empty()) read_text(document, attr::path, &text);
  return text;
}

// Step 15.
Status write_frame(Object* agent, HtmlOdaFields& f, const Reading& r) {
  // A frame needs a contents or pages document beside the body. If there is none, or the frame
  // cannot be created, that is logged and the run continues; a failing notice or close goes up.
  // Once created, the frame is deleted on every path.
  const FileList& l = r.lists[static_cast<int>(Role::frame)];
  if (!f.contents_document && !f.pages_document) {
    xpmlog(message::set, message::frame_alone);
    return host::status::ok;
  }
  Object* frame = nullptr;
  if (Status s = create_document(agent, f, r, l, false, false, 0, &frame); host::failed(s)) {
    xprrlog(0, s);
    return host::status::ok;
  }
  log_name(message::frame_opened, l.name);
  Status s = host::status::ok;
  if (notices_on(f) && host::failed(s = open_notice(frame, kind::frame, notice::opened))) {
    delete_object(frame);
    return s;
  }
  f.frame = 1;
  Object* body = f.markup.document;
  // Held in named strings because the items sent below point into them; temporaries would be gone
  // too early.
  const std::string references[3] = {frame_reference(body), frame_reference(f.contents_document),
                                     frame_reference(f.pages_document)};
  // The items share one code and are told apart by position: references of body, contents and
  // pages, then their objects in the same order. Absent files keep their place with an empty text
  // and a null object.
  s = send(frame, sel::top_page,
           {string_item(attr::position, references[0]), string_item(attr::position, references[1]),
            string_item(attr::position, references[2]), object_item(attr::position, body),
            object_item(attr::position, f.contents_document),
            object_item(attr::position, f.pages_document), string_item(attr::style, "Frame")});
  // A page that was not written cleanly is only logged, and the status is reset so that the frame
  // is still closed.
  if (s != 0) xprrlog(0, s);
  s = host::status::ok;
  if (notices_on(f)) s = open_notice(frame, kind::frame, notice::closed);
  if (!host::failed(s)) s = send(frame, sel::close);
  delete_object(frame);
  return s;
}

// The order of the steps carries the work: replaced files are closed before the style changes,
// since open documents hold the old one; the style is found before any document is created with
// it; the body comes before the contents, pages and frame files that go with it. The status of a
// body begun in step 8 is returned apart, so that the later steps still run.
Status presentation_work(Object* agent, HtmlOdaFields& f, int32_t count, AttributeItem* list,
                         Status* new_body_status) {
  markup::OdaFields& m = f.markup;
  // Reading the list, 1.
  f.device_length = 0;
  m.labelled_pages = 0;
  m.page_count = 0;
  m.presented = 1;
  // The first item must address at least five 32-bit integers: the fifth is set to 1.
  if (count > 0 && list[0].value.address) static_cast<int32_t*>(list[0].value.address)[4] = 1;
  Reading r;
  if (Status s = read_list(agent, f, count, list, r); host::failed(s)) return s;
  Status s = host::status::ok;
  // 1.
  if (r.encoding && !r.charset && host::failed(s = set_text(agent, attr::charset, ""))) return s;
  // 2.
  const bool body_named = r.named(Role::body);
  // Without a new value the old ones stay, except when a body is named after a call that left
  // value_2327 nonzero: then value_559 falls back to 0, and value_2327 takes what this list gives,
  // 0 if nothing.
  if (r.has_559 || (m.value_2327 != 0 && body_named)) {
    m.value_559 = r.has_559 ? r.value_559 : 0;
    m.value_2327 = r.value_2327;
  }
  // 3.
  if (r.named(Role::file_dir)) {
    const FileList& l = r.list(Role::file_dir);
    if (s = set_text(agent, attr::file_path, l.name); host::failed(s)) return s;
    f.file_directory_kind = item_int(l.items[1]);
    std::string_view url;
    // The last URL wins. If there is none, the empty text replaces the URL of an earlier
    // directory.
    for (int32_t i = 2; i < l.items.count(); ++i)
      if (l.items[static_cast<size_t>(i)].code == attr::file_url)
        url = item_text(l.items[static_cast<size_t>(i)]);
    if (s = set_text(agent, attr::file_url, url); host::failed(s)) return s;
    f.directory_scope = r.value_2327;
  } else if (f.directory_scope != 0 &&
             (body_named || r.named(Role::contents) || r.named(Role::pages))) {
    // A directory given with a nonzero value_2327 does not carry over to files named later without
    // one, so its path, URL and kind are cleared. The graph directory below has no such rule and
    // stays until it is named again.
    if (s = set_text(agent, attr::file_path, ""); host::failed(s)) return s;
    if (s = set_text(agent, attr::file_url, ""); host::failed(s)) return s;
    f.file_directory_kind = 0;
  }
  if (r.named(Role::graph_dir)) {
    const FileList& l = r.list(Role::graph_dir);
    if (s = set_text(agent, attr::graph_path, l.name); host::failed(s)) return s;
    f.graph_directory_kind = item_int(l.items[1]);
    std::string_view url;
    for (int32_t i = 2; i < l.items.count(); ++i)
      if (l.items[static_cast<size_t>(i)].code == attr::graph_url)
        url = item_text(l.items[static_cast<size_t>(i)]);
    if (s = set_text(agent, attr::graph_url, url); host::failed(s)) return s;
  }
  // 4.
  bool first_anchor = false;
  // Only files named again are replaced; the others stay open. Each is closed before it is
  // deleted, and its field is cleared so that later steps see no dangling pointer.
  if (r.named(Role::contents) && f.contents_document) {
    if (s = close_document(agent, f, f.contents_document, kind::contents); host::failed(s))
      return s;
    delete_object(f.contents_document);
    f.contents_document = nullptr;
    // Replaces the 0 set at the start of this call.
    m.labelled_pages = -1;
  }
  if (r.named(Role::pages) && f.pages_document) {
    if (s = close_document(agent, f, f.pages_document, kind::pages); host::failed(s)) return s;
    delete_object(f.pages_document);
    f.pages_document = nullptr;
  }
  if (body_named && m.document) {
    if (s = close_document(agent, f, m.document, kind::body); host::failed(s)) return s;
    delete_object(m.document);
    m.document = nullptr;
    // Remembered for step 10, where make_ref is then sent with advance 1 instead of 0.
    if (f.anchor_pending == 0) first_anchor = true;
  }
  // 5.
  int32_t body_open = 0;
  // Step 4 clears the document when a new body is named, so a nonzero value here means a body
  // carried over from an earlier call.
  if (m.document && host::failed(s = read_int(m.document, attr::open_flag, &body_open))) return s;
  // 6, 7.
  if (r.style && m.style_template && host::failed(s = replace_style(agent, f, body_open != 0)))
    return s;
  if (!m.style_template && host::failed(s = look_up_style(agent, f, r))) return s;
  // 8.
  if (m.document && m.value_559 == 0 && !body_open && !body_named)
    *new_body_status = send(agent, sel::new_body, {int_item(attr::position, 0)});
  // 9.
  if (r.named(Role::sheet)) {
    const FileList& l = r.list(Role::sheet);
    Object* sheet = nullptr;
    // A style sheet that cannot be made is logged, as the code file's is (14): the set goes
    // on without it, and the run does not end as if it were whole.
    const Status made = create_document(agent, f, r, l, false, false, 0, &sheet);
    if (host::failed(made)) xprrlog(0, made);
    if (!host::failed(made)) {
      log_name(message::sheet_opened, l.name);
      // The sheet is written whole and closed in one go, and deleted even when writing or closing
      // fails; such a failure ends the call, unlike one in creating it.
      s = send(sheet, sel::write_styles, {int_item(attr::position, 0)});
      if (!host::failed(s)) s = send(sheet, sel::close);
      delete_object(sheet);
      if (host::failed(s)) return s;
    }
  }
  // 10.
  if (body_named) {
    const FileList& l = r.list(Role::body);
    f.body_content = 0;
    f.title_anchor = 0;
    f.earlier_content = 0;
    // Tagging is on when the named pointer exists and is not null; a failed lookup just means off.
    void* pointer = nullptr;
    host::TaskContext* owner = nullptr;
    constexpr std::string_view comm = "__ZUQ_COMM";
    const bool tagged =
        !host::failed(xytngp(nullptr, 0, comm.data(), static_cast<int32_t>(comm.size()), &pointer,
                             &owner)) &&
        pointer != nullptr;
    Object* body = nullptr;
    if (s = create_document(agent, f, r, l, true, true, tagged ? 1 : 0, &body); host::failed(s))
      return s;
    log_name(message::body_opened, l.name);
    // Stored before the first step that can fail, so the agent still holds the body if the notice
    // or the start goes wrong.
    m.document = body;
    if (notices_on(f) && host::failed(s = open_notice(body, kind::body, notice::opened))) return s;
    if (s = send(agent, sel::make_ref, {int_item(attr::advance, first_anchor ? 1 : 0)});
        host::failed(s))
      return s;
    f.anchor_pending = 1;
    if (s = send(body, sel::doc_start, {string_item(attr::style, "Body")}); host::failed(s))
      return s;
  }
  // 11.
  if (!m.document) return s;
  int32_t file_kind = 0;
  if (s = read_int(m.document, attr::document_kind, &file_kind); host::failed(s)) return s;
  // A fileref stands for a single file, so the setting for further bodies is switched off with a
  // message instead of failing.
  if (file_kind == attr::fileref && m.value_559 != 0) {
    xpmlog(message::set, message::fileref_one_body);
    m.value_559 = 0;
  }
  // 12, 13.
  for (const ListFile& lf : list_files)
    if (r.named(lf.role)) start_list_file(agent, f, r, lf);
  // 14.
  if (r.named(Role::code)) {
    Object* code = nullptr;
    const Status made = create_document(agent, f, r, r.list(Role::code), true, false, 0, &code);
    if (made != 0) xprrlog(0, made);
    if (!host::failed(made)) {
      // The field is valid just while code_start and close run, and is cleared after the delete so
      // that it never points at a dead object.
      f.code_document = code;
      s = send(code, sel::code_start);
      if (!host::failed(s)) s = send(code, sel::close);
      delete_object(code);
      f.code_document = nullptr;
      if (host::failed(s)) return s;
    }
  }
  // 15.
  if (r.named(Role::frame)) {
    if (s = write_frame(agent, f, r); host::failed(s)) return s;
  } else if (r.named(Role::contents) || r.named(Role::pages)) {
    // New list files without a new frame mean that the earlier frame no longer counts.
    f.frame = 0;
  }
  // 16.
  if (r.comment && !r.comment->empty()) {
    if (notices_on(f)) {
      if (s = notice::send_line(m.document, notice_class, *r.comment, 0); host::failed(s)) return s;
    }
    // The delimiters are sent with no_cleaning so that their angle brackets arrive as markup; the
    // comment's own text is sent without it.
    if (s = send(m.document, sel::put_string,
                 {string_item(attr::text, "<!-- RarAzidoRod -- "), int_item(attr::no_cleaning, 1)});
        host::failed(s))
      return s;
    if (s = send(m.document, sel::put_string, {string_item(attr::text, *r.comment)});
        host::failed(s))
      return s;
    if (s = send(m.document, sel::put_string,
                 {string_item(attr::text, "-->"), int_item(attr::no_cleaning, 1),
                  int_item(attr::first_line, 1)});
        host::failed(s))
      return s;
  }
  return s;
}

}  // namespace

Status oda_presentation(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  // Runs the work, adds the user text and turns the outcome into one answer. A failure, or the
  // lack of a body, is logged here and answered as quiet.
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  trace(f, class_argument, selector, "Entered.");
  Status new_body = host::status::ok;
  Status last = presentation_work(agent, f, count, list, &new_body);
  // The destination's user text opens the body, as a paragraph of its own.
  if (!host::failed(last) && f.markup.document) {
    // An absent or empty text adds no paragraph.
    if (const AttributeItem* text = find_item(list, count, markup::oda_attr::user_text);
        text && !item_text(*text).empty())
      last = send(f.markup.document, sel::format_paragraph,
                  {string_item(host::attr::text, item_text(*text)),
                   string_item(attr::style, "UserText")});
  }
  Status result = last;
  // With value_559 at 4, a call without a document also counts as having a body.
  const bool body = f.markup.document != nullptr || f.markup.value_559 == 4;
  if (!(body && !host::failed(new_body) && !host::failed(last))) {
    // quiet marks a failure that has been reported before, so it is not logged a second time.
    if (last != 0 && !host::same_status(last, quiet)) xprrlog(0, last);
    if (host::failed(new_body)) {
      if (!host::same_status(new_body, quiet)) xprrlog(0, new_body);
      xpmlog(message::set, message::no_body);
    } else if (!body && !host::failed(last)) {
      // Without a body for no failure said above (a body file that cannot be opened is named
      // with its reason where it is opened).
      xpmlog(message::set, message::no_body);
    }
    // The messages are out by now; any other failure status would lose that information for the
    // caller.
    result = quiet;
  }
  trace(f, class_argument, selector, "Exited.");
  return result;
}

Status oda_end_run(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  // Does nothing, and does not call the parent, when there is no body, its state cannot be read or
  // it is closed.
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Object* body = f.markup.document;
  if (!body) return host::status::ok;
  int32_t open = 0;
  if (host::failed(read_int(body, attr::open_flag, &open)) || !open) return host::status::ok;
  // Footnotes that could not be written leave the body short of them: the failure goes up,
  // so that the run does not end as if the body were whole.
  if (f.body_content) {
    const Status status = send(agent, sel::system_titles, {int_item(attr::position, 1)});
    if (host::failed(status)) return status;
  }
  // The parent handles the body's end first; the contents and pages documents follow. None of
  // these statuses is looked at.
  send_parent(object, class_argument, selector, count, list);
  for (Object* document : {f.contents_document, f.pages_document})
    if (document) send(document, sel::end_run);
  return host::status::ok;
}

Status oda_term(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  // A failure is kept and not returned at once, so that the closing and the parent's term below
  // still take place; it becomes the answer at the end.
  const Status ended = oda_end_run(object, class_argument, sel::end_run, 0, nullptr);
  // Bodies are closed here when value_559 is nonzero and the body has content. close_document does
  // nothing if the file is already closed.
  if (f.markup.value_559 != 0 && f.body_content && f.markup.document) {
    const Status closed = close_document(agent, f, f.markup.document, kind::body);
    if (host::failed(closed)) return closed;
  }
  send_parent(object, class_argument, selector, count, list);
  return host::failed(ended) ? ended : host::status::ok;
}

}  // namespace kel::html::oda
