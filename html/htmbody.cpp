// The HTML agent's body files, pages, contents entries and links: further body files in the
// new-file modes, pages in the body file and in the pages file, procedures and output objects
// in the contents file, the anchors of the body file and the references into it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "common/classarg.h"
#include "common/genutil.h"
#include "common/notices.h"
#include "common/wobmth.h"
#include "host/gcb.h"
#include "host/output.h"
#include "host/services.h"
#include "html/htmoda.h"

namespace kel::html::oda {

using host::AttributeItem;
using host::Object;
using host::Status;

// Advances the counter only when no anchor is pending. While anchor_pending is set, the current
// name has been handed out but not yet written into the body, so asking again must give that same
// name. An advance here would leave references to the old name without an anchor.
Status make_ref_advancing(Object* agent, const HtmlOdaFields& f) {
  return send(agent, sel::make_ref, {int_item(attr::advance, f.anchor_pending == 0 ? 1 : 0)});
}

// Reads back the name that oda_make_ref stored on the body document, so a caller wanting a new
// name must send make_ref first. Without a body document the answer is an empty anchor and an ok
// status.
Status body_anchor(const HtmlOdaFields& f, std::string* anchor) {
  anchor->clear();
  if (!f.markup.document) return host::status::ok;
  return read_text(f.markup.document, attr::anchor, anchor);
}

std::string_view link_target(const HtmlOdaFields& f) { return f.frame ? "body" : ""; }

namespace {

// A missing item and an item with empty text look alike in the answer. Where the difference
// matters, as in oda_add_object, the caller looks the item up itself.
std::string_view find_text(AttributeItem* list, int32_t count, int16_t code) {
  const AttributeItem* item = find_item(list, count, code);
  return item ? item_text(*item) : std::string_view();
}

// The item of a 765 result slot that is not the first item.
AttributeItem* result_slot(AttributeItem* list, int32_t count) {
  for (int32_t i = 1; i < count; ++i)
    if (list[i].code == attr::body) return &list[i];
  // Callers take null to mean that no result was asked for and leave the list as it is.
  return nullptr;
}

// A text's trailing decimal digits: the text before them and their number. A text of digits
// only, or without digits, stays whole with the number 0.
void split_digits(std::string_view text, std::string* base, int32_t* number) {
  // Counts digits from the end. "IDX12" gives the base "IDX" and the number 12, while "2024" is
  // all digits and stays whole with 0, so a base is empty only when the text itself is.
  size_t digits = 0;
  // The cast matters because std::isdigit is undefined for a negative char, which text beyond
  // ASCII can hold.
  while (digits < text.size() && std::isdigit(static_cast<uint8_t>(text[text.size() - 1 - digits])))
    ++digits;
  *number = 0;
  if (digits == 0 || digits == text.size()) {
    *base = std::string(text);
    return;
  }
  *base = std::string(text.substr(0, text.size() - digits));
  int32_t value = 0, used = 0;
  wzrlchr(text.data() + text.size() - digits, static_cast<int32_t>(digits), &value, &used);
  *number = value;
}

}  // namespace

// ---- further body files

Status oda_new_body(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  // Closes the current body file and opens the next one on the same document object, but only when
  // the request's occasion is the one the agent is set to. The steps depend on their order: the
  // old file's settings are read, the file is closed, the new name is formed, the document is
  // reopened, and then the first anchor is reserved.
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  markup::OdaFields& m = f.markup;
  Object* body = m.document;
  // Only a first item coded position carries the occasion. Anything else counts as 0 and so
  // matches only an agent whose value_559 is 0.
  const int32_t occasion = count > 0 && list[0].code == attr::position ? item_int(list[0]) : 0;
  const AttributeItem* path_item = find_item(list, count, attr::path);
  Status s = host::status::ok;
  const auto work = [&]() -> Status {
    // 1, 2.
    if (occasion != m.value_559 || !body) return host::status::ok;
    const bool modes = m.value_559 == 2 || m.value_559 == 3 || m.value_559 == 5;
    // A file that has received nothing is kept in use and not replaced by another. Content in the
    // body or an explicit path is enough to go on; earlier content counts only in modes 2, 3 and
    // 5.
    if (!(f.body_content || path_item || (modes && f.earlier_content))) return host::status::ok;
    // 3.
    f.earlier_content = f.body_content = f.title_anchor = f.output_in_progress = 0;
    // Kind and tagging are read while the document still stands for the old file, as both are
    // needed after the close: the kind picks the code under which the new name is passed, and the
    // tagging is handed on unchanged.
    int32_t file_kind = 0, tagging = 0;
    if (s = read_int(body, attr::document_kind, &file_kind); host::failed(s)) return s;
    if (s = read_int(body, attr::tagging, &tagging); host::failed(s)) return s;
    // 4.
    int32_t path_number = -1;
    if (path_item) {
      std::string stem, extension;
      // The stem and extension are stored on the agent, not just used here, so later files without
      // a path of their own build their names from the same parts. A number of 0 or more found in
      // the path becomes the body number below.
      break_name(file_kind == attr::path ? 0 : 3, item_text(*path_item), f, &stem, &path_number,
                 &extension);
      if (s = set_text(agent, attr::body_stem, stem); host::failed(s)) return s;
      if (s = set_text(agent, attr::body_extension, extension); host::failed(s)) return s;
    }
    // 5: the ending page's footnotes close its own file; the page request that follows in
    // the new file then finds them written.
    int32_t open = 0;
    if (s = read_int(body, attr::open_flag, &open); host::failed(s)) return s;
    if (open && host::failed(s = send(agent, sel::system_titles, {int_item(attr::position, 1)})))
      return s;
    if (s = close_document(agent, f, body, kind::body); host::failed(s)) return s;
    // 6.
    if (path_number >= 0) {
      f.body_number = path_number;
    } else {
      // Counts on from the last file, and a counted file never gets number 0: from -1 the sum is 0
      // and becomes 1, from 0 it is 1, and from 4 it is 5. Only a number given in a path can be 0.
      f.body_number = std::max(f.body_number, -1) + 1;
      if (f.body_number == 0) f.body_number = 1;
    }
    if (f.default_name && layer_block(f)) ++layer_block(f)->file_counter;
    // 7: the names are as long as their parts.
    const std::string name = join_name(text_of(f.body_stem), f.body_number, text_of(f.body_extension));
    // The URL takes the same number as the file name so the two stay in step. Without a URL stem
    // it is passed on empty, and oda_full_href then falls back to the document's path.
    std::string url;
    if (!text_of(f.body_url_stem).empty())
      url = join_name(text_of(f.body_url_stem), f.body_number, text_of(f.body_url_extension));
    // 8.
    xpmlog(message::set, message::body_opened, static_cast<int32_t>(name.size()), name.data());
    // 9: tagged as the first body file of the run was.
    const int16_t kind_code =
        file_kind == attr::fileref || file_kind == attr::catalog_entry ? static_cast<int16_t>(file_kind)
                                                                       : attr::path;
    ItemList reopen;
    add_texts(reopen, m);
    for (const AttributeItem& item :
         {object_item(443, agent), object_item(attr::style, m.style_template),
          string_item(kind_code, name), string_item(attr::url, url),
          int_item(attr::style_sheet_mode, f.style_sheet_mode), int_item(attr::tagging, tagging)})
      reopen.add(item);
    if (s = send_attributes(body, sel::open, reopen); host::failed(s)) return s;
    // 10.
    if (notices_on(f) && host::failed(s = open_notice(body, kind::body, notice::opened))) return s;
    if (s = send(body, sel::doc_start, {string_item(attr::style, "Body")}); host::failed(s))
      return s;
    if (s = make_ref_advancing(agent, f); host::failed(s)) return s;
    // Set after make_ref_advancing, which reads this flag. The new file's anchor now has a name
    // but is not in the body yet; the next page or contents entry writes it and clears the flag.
    // Setting it earlier would stop the counter and repeat the previous file's last name.
    f.anchor_pending = 1;
    // 11.
    if (occasion == 5 || occasion == 2) s = send(agent, sel::page);
    return s;
  };
  s = work();
  // A failure leaves the result slot untouched. On success the slot gets the current body document
  // even when the checks at the top decided against a new file, so the caller need not tell the
  // two cases apart.
  if (host::failed(s)) return s;
  // 12.
  if (AttributeItem* slot = result_slot(list, count)) *slot = object_item(attr::body, m.document);
  return s;
}

// ---- pages

Status oda_new_page(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  // Ends one page and begins the next: footnotes of the ending page, a new body file if the mode
  // asks for one, the anchor and date line, the entry in the pages file, then titles and byline.
  // The body steps come first because the anchor must exist before anything refers to the page.
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  markup::OdaFields& m = f.markup;
  // The defaults describe an ordinary page: with no items given it is entered in the pages file,
  // is not the last, really begins, and writes the ending page's footnotes first.
  const bool in_pages = find_int(list, count, attr::contents_document, 1) != 0;
  const bool last = find_int(list, count, attr::last_page, 0) != 0;
  const bool real = find_int(list, count, attr::begin_page, 1) != 0;
  const bool footnotes_first = find_int(list, count, attr::finish_page, 1) != 0;
  const bool given_anchor = find_int(list, count, attr::given_anchor, 0) != 0;
  const std::string label(find_text(list, count, attr::name));
  const int32_t mode = m.value_559;
  // Kept outside the lambda so the code after it can tell a failed body file from a failure in
  // another step.
  Status new_body = host::status::ok;
  const auto work = [&]() -> Status {
    Status s = host::status::ok;
    Object* body = m.document;
    // 1, 2.
    if (!last) ++m.counted_pages;
    // This counter rises for each request, while counted_pages leaves out the closing one. The
    // latter supplies the number in the "Page N" entries, so the closing request must not raise
    // it.
    ++m.page_count;
    if (footnotes_first && host::failed(s = send(agent, sel::system_titles,
                                                 {int_item(attr::position, 1)})))
      return s;
    // 3. The guard is cleared for the beginning page once the file it begins in is known:
    // a new file finds the ending page's footnotes written and does not write them again.
    if (real && (mode == 3 || mode == 2)) {
      new_body = send(agent, sel::new_body, {int_item(attr::position, mode)});
      if (host::failed(new_body)) return new_body;
      // The document is fetched again because the request just sent may have changed which one is
      // current.
      body = m.document;
    }
    if (real) m.footnotes_written = 0;
    // 4.
    if (given_anchor && f.body_content == 0 && mode != 3) f.body_content = 1;
    // 5.
    if (body && real && (f.body_content || f.title_anchor || f.earlier_content) &&
        !(m.first_page && (mode == 1 || mode == 3))) {
      // Goes out only when the file already holds something. After a fresh body file the three
      // flags have just been zeroed, so nothing is sent unless a given anchor set body_content
      // again in step 4. The first page in modes 1 and 3 is left out as well.
      if (s = send(body, sel::put_style_item, {int_item(attr::position, 700)}); host::failed(s))
        return s;
    }
    // 6.
    if (body && real) {
      // In a new file the pending name is reused, otherwise the counter moves on. With the default
      // base, successive pages get names such as IDX, IDX1 and IDX2.
      if (s = make_ref_advancing(agent, f); host::failed(s)) return s;
      std::string anchor;
      if (s = body_anchor(f, &anchor); host::failed(s)) return s;
      if (s = send(body, sel::document_ref, {string_item(attr::position, anchor)}); host::failed(s))
        return s;
      // Must run before anchor_pending is cleared below. For a freshly advanced anchor the page
      // starts with no content, or with content if an anchor was given outside mode 3. For a
      // pending anchor the flag keeps its value.
      if (f.anchor_pending == 0) f.body_content = given_anchor && mode != 3 ? 1 : 0;
      f.earlier_content = 0;
      f.anchor_pending = 0;
      if (f.body_content == 0) {
        if (s = send(body, sel::env_start,
                     {string_item(attr::style, "BodyDate"), int_item(attr::event, sel::new_page)});
            host::failed(s))
          return s;
        // put_date reports no status and may write nothing, for instance when the DATE option is
        // off. The surrounding environment is opened and closed either way, so the tags stay
        // balanced.
        put_date(agent, body);
        if (s = send(body, sel::env_end, {int_item(attr::event, sel::new_page)}); host::failed(s))
          return s;
      }
    }
    // 7, 8.
    const std::string_view target = link_target(f);
    Object* pages = f.pages_document;
    if (in_pages && pages) {
      if (m.first_page) {
        if (m.labelled_pages >= 0 && m.counted_pages > 1 &&
            host::failed(s = send(pages, sel::put_style_item, {int_item(attr::position, 700)})))
          return s;
        // The heading prefers the label passed with the request and falls back to the procedure
        // name. The style follows the same choice, so the two must be changed together.
        std::string text = label;
        std::string_view style = "PagesProcLabel";
        if (text.empty()) {
          text = std::string(text_of(m.procedure_name));
          style = "PagesProcName";
        }
        if (s = send(pages, sel::list_entry,
                     {string_item(attr::position, text), string_item(attr::style, style),
                      string_item(attr::link_target, target)});
            host::failed(s))
          return s;
        // Opened once, on the procedure's first page, to hold its "Page N" entries. The matching
        // list_end is sent in step 9, when the last page is reported.
        if (s = send(pages, sel::list_start, {string_item(attr::style, "PagesItem")});
            host::failed(s))
          return s;
      }
      // "Page N" with its blank made a non-breaking space by the cleaning: a literal
      // "&nbsp;" would be cleaned into text and shown as such.
      const std::string page = "Page " + std::to_string(m.counted_pages);
      if (s = send(pages, sel::list_entry,
                   {string_item(attr::position, page), int_item(attr::reference, 1),
                    string_item(attr::link_target, target), int_item(attr::entry_anchor_off, 0),
                    string_item(attr::style, "PagesItem"), int_item(1780, 1)});
          host::failed(s))
        return s;
    }
    // 9.
    if (last && pages && host::failed(s = send(pages, sel::list_end))) return s;
    // 10.
    if (real && body) {
      // Position 0 asks for the beginning page's titles, where position 1 above asked for the
      // ending page's footnotes. This has to follow the anchor and the date line, so that a link
      // to the page lands above its titles.
      if (s = send(agent, sel::system_titles, {int_item(attr::position, 0)}); host::failed(s))
        return s;
      if (m.title_count > 0 && host::failed(s = send(agent, sel::new_title))) return s;
    }
    // 11.
    if (s = send(agent, sel::byline); host::failed(s)) return s;
    if (AttributeItem* slot = result_slot(list, count)) *slot = object_item(attr::body, m.document);
    return s;
  };
  const Status s = work();
  if (!host::failed(s)) return s;
  // The quiet status is passed on without being logged. A failed body file is logged here, gets
  // its own message and is then turned into quiet, so a caller that follows the same rule does not
  // report it a second time.
  if (!host::same_status(s, quiet)) xprrlog(0, s);
  if (host::failed(new_body)) {
    xpmlog(message::set, message::no_body);
    return quiet;
  }
  return s;
}

// ---- contents entries

Status oda_make_dir(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  // Enters one folder or leaf in the contents file and ties it to the body through an anchor. The
  // first item must carry the entry. An entry without a parent opens a procedure's section; a
  // deeper one goes into the list its parent opened, and a deeper folder opens another for
  // oda_end_dir to close.
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  markup::OdaFields& m = f.markup;
  auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
  if (!entry) return host::status::bad_request;
  Status s = host::status::ok;
  // 1.
  const std::string_view target = link_target(f);
  const bool byline_entry =
      (entry->flags & host::contents_flags::by_group) && option_on("BYLINE");
  const bool labels = option_on("LABEL");
  const bool leaf = (entry->flags & host::contents_flags::leaf) != 0;
  // Name and label lie in one text with a single separator between them, so a name of 5 characters
  // puts the label at offset 6. Negative lengths count as 0.
  const std::string_view name(host::entry_text(entry),
                              static_cast<size_t>(std::max(entry->name_length, 0)));
  const std::string_view label(host::entry_text(entry) + name.size() + 1,
                               static_cast<size_t>(std::max(entry->label_length, 0)));
  Object* body = m.document;
  // 2.
  const bool written = (entry->flags & host::contents_flags::written) &&
                       !(entry->flags & host::contents_flags::excluded);
  // The test short-circuits: an entry that is not to be written never reaches have_visited_dir.
  // oda_end_dir consults the same visited record to decide whether there is a list to close.
  const bool skipped = !written || have_visited_dir(entry, agent->pool, &f.visited);
  if (skipped) {
    // 3.
    if (f.output_in_progress && body) {
      // A skipped entry gets no line in the contents, but if output is under way a pending anchor
      // is still written, so that the reserved name exists in the body.
      std::string anchor;
      if (s = body_anchor(f, &anchor); host::failed(s)) return s;
      if (f.anchor_pending &&
          host::failed(s = send(body, sel::document_ref, {string_item(attr::position, anchor)})))
        return s;
      f.anchor_pending = 0;
    }
  } else {
    // 4, 5.
    if (Object* contents = f.contents_document) {
      if (!entry->parent) {
        if (m.labelled_pages > 0 && m.counted_pages > 1 &&
            host::failed(s = send(contents, sel::put_style_item, {int_item(attr::position, 700)})))
          return s;
        const bool labelled = (entry->flags & host::contents_flags::procedure_label) != 0;
        if (s = send(contents, sel::list_entry,
                     {string_item(attr::position, labelled ? label : name),
                      string_item(attr::style, labelled ? "ContentProcLabel" : "ContentProcName"),
                      string_item(attr::link_target, target)});
            host::failed(s))
          return s;
        if (s = set_text(agent, attr::attribute_1017, ""); host::failed(s)) return s;
        if (s = send(contents, sel::list_start, {string_item(attr::style, "ContentFolder")});
            host::failed(s))
          return s;
      } else {
        // The by-group test comes first, so a by-group entry that is also a leaf still takes the
        // by-group style. That style is used for the entry and, for a folder, for the list opened
        // after it.
        const std::string_view style = byline_entry ? "ByContentFolder"
                                       : leaf       ? "ContentItem"
                                                    : "ContentFolder";
        const std::string_view text = labels && !label.empty() ? label : name;
        if (s = send(contents, sel::list_entry,
                     {string_item(attr::position, text), string_item(attr::link_target, target),
                      string_item(attr::style, style)});
            host::failed(s))
          return s;
        // A leaf opens no list, and oda_end_dir closes none for it. The two conditions have to
        // stay alike or the nesting of the contents file breaks.
        if (!leaf && host::failed(s = send(contents, sel::list_start,
                                           {string_item(attr::style, style)})))
          return s;
      }
    }
    // 6.
    if (body) {
      std::string anchor;
      if (s = body_anchor(f, &anchor); host::failed(s)) return s;
      if (f.output_in_progress && f.body_content) {
        char* path = nullptr;
        int32_t path_length = 0;
        if (s = zunforp(entry, agent->pool, 0, '/', 0, 0, &path, &path_length); host::failed(s))
          return s;
        if (f.anchor_pending) {
          // Besides the anchor name, the body document receives the entry's path with "/" between
          // its levels. When zunforp yields no path, an empty text of length 0 is sent in its
          // place.
          s = send(body, sel::document_ref,
                   {string_item(attr::position, anchor),
                    string_item(attr::entry_path, path ? path : "", path ? path_length : 0)});
          f.anchor_pending = 0;
        }
        // The path comes from the agent's pool and has to go back there. It is released before the
        // status is checked, so a failed send does not keep it allocated; the size is one more
        // than the text length.
        if (path) agent->pool->release(agent->pool, path, path_length + 1, 0);
        if (host::failed(s)) return s;
      }
      // 7.
      if (leaf && f.view_kind == 0 &&
          host::failed(s = send(body, sel::zun_tag,
                                {string_item(attr::position, "TABLE"), int_item(attr::fragment, 1)})))
        return s;
    }
  }
  // 8.
  if (Object* store = template_store(f); store && body) {
    char buffer[1024] = {};
    // oda_full_href fills the buffer and rewrites this first item with the real length, so
    // item_text below gives just the reference and not all 1024 bytes. The file_name item also
    // makes it ask for the anchor without advancing it or using up a given one.
    ItemList ask{string_item(attr::position, buffer, sizeof buffer), int_item(attr::file_name, 1)};
    if (s = send_attributes(agent, sel::full_href, ask); host::failed(s)) return s;
    // All three items share one code, so the receiver must tell them apart by order and type. Keep
    // the order when changing this.
    ItemList notice{int_item(attr::position, 1), pointer_item(attr::position, entry),
                    string_item(attr::position, item_text(ask[0]))};
    if (s = send_attributes(store, sel::contents_notice, notice); host::failed(s)) return s;
  }
  // 9.
  entry->flags |= host::contents_flags::handled;
  return s;
}

// Closes the list that oda_make_dir opened for a folder, then lets the parent class do its part.
// The visited check, made here with no pool, restricts the close to folders that were entered, so
// skipped ones do not produce an extra list_end.
Status oda_end_dir(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
  if (entry && !(entry->flags & host::contents_flags::leaf) && f.contents_document &&
      have_visited_dir(entry, nullptr, &f.visited)) {
    if (Status s = send(f.contents_document, sel::list_end); host::failed(s)) return s;
  }
  return send_parent(object, class_argument, selector, count, list);
}

// Adds an output object, or a folder for such objects, to the contents file, and writes an anchor
// in the body if asked. Even when nothing goes into the contents, the body is marked as having
// content, which lets a later oda_new_body start another file.
Status oda_add_object(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  markup::OdaFields& m = f.markup;
  Status s = host::status::ok;
  std::string_view text = find_text(list, count, attr::text);
  const AttributeItem* text_item = find_item(list, count, attr::text);
  // The default applies only when the text item is missing. An item with empty text is respected
  // and leads to no contents entry.
  if (!text_item && (m.value_559 == 2 || m.value_559 == 3)) text = "Continued";
  const std::string_view target = link_target(f);
  // The item defaults to 1, so an anchor is written only when the caller passes an explicit 0.
  if (find_int(list, count, attr::no_anchor, 1) == 0 && m.document) {
    if (s = make_ref_advancing(agent, f); host::failed(s)) return s;
    std::string anchor;
    if (s = body_anchor(f, &anchor); host::failed(s)) return s;
    if (s = send(m.document, sel::document_ref, {string_item(attr::position, anchor)});
        host::failed(s))
      return s;
    f.anchor_pending = 0;
  }
  f.body_content = 1;
  if (!f.contents_document || text.empty()) return s;
  const bool folder = find_int(list, count, attr::folder, 0) != 0;
  Object* style = nullptr;
  if (const AttributeItem* given = find_item(list, count, attr::style)) {
    // A style may arrive as an object, which is used directly, or as a name looked up in the style
    // template. An empty name stands for the folder or item default. Without a template a name
    // cannot be resolved, and the entry is sent with a null style.
    if (given->type == host::type::object) {
      style = static_cast<Object*>(item_object(*given));
    } else {
      std::string_view name = item_text(*given);
      if (name.empty()) name = folder ? "ContentFolder" : "ContentItem";
      if (m.style_template)
        style = static_cast<Object*>(zungstl(m.style_template, nullptr, 0, name.data(),
                                             static_cast<int32_t>(name.size())));
    }
  } else if (m.style_template) {
    const std::string_view name = folder ? "ContentFolder" : "ContentItem";
    style = static_cast<Object*>(
        zungstl(m.style_template, nullptr, 0, name.data(), static_cast<int32_t>(name.size())));
  }
  if (s = send(f.contents_document, sel::list_entry,
               {string_item(attr::position, text), string_item(attr::link_target, target),
                object_item(attr::style, style), int_item(attr::anchor_base, 0)});
      host::failed(s))
    return s;
  if (folder) s = send(f.contents_document, sel::list_start, {object_item(attr::style, style)});
  return s;
}

// Ends one list per call without checking that one is open. Callers must therefore send it only to
// match an oda_add_object call that opened a folder.
Status oda_end_object(void* object, void* class_argument, int32_t selector, int32_t,
                      AttributeItem*) {
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  if (!f.contents_document) return host::status::ok;
  return send(f.contents_document, sel::list_end);
}

// ---- anchors and references

Status oda_make_ref(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  // Builds the current anchor name from base and counter and stores it on the body document; the
  // anchor itself is written later by document_ref. A given anchor wins over the stored base, and
  // the stored base over the default.
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  bool advance = find_int(list, count, attr::advance, 0) != 0;
  const bool keep = find_int(list, count, attr::keep_given, 0) != 0;
  // 1.
  const std::string_view base_field = text_of(f.anchor_base).substr(0, anchor_room);
  const std::string given(text_of(f.given_anchor).substr(0, anchor_room));
  Status s = host::status::ok;
  // 2, 3.
  std::string base(given.empty() ? base_field : std::string_view(given));
  if (!given.empty()) advance = false;
  if (base.empty()) {
    // First use with nothing set: the name becomes plain "IDX", since the counter is 0 and the
    // advance is dropped. The next advancing call makes "IDX1".
    if (s = set_text(agent, attr::anchor_base, "IDX"); host::failed(s)) return s;
    f.anchor_counter = 0;
    advance = false;
    base = "IDX";
  } else if (!given.empty()) {
    // 4.
    int32_t number = 0;
    // A given "fig7" is split into "fig" and 7 and comes out again as "fig7"; it was not advanced,
    // so the following advancing call gives "fig8". A given "2024" stays the base with counter 0,
    // and the next name is "20241".
    split_digits(given, &base, &number);
    f.anchor_counter = number;
    if (s = set_text(agent, attr::anchor_base, base); host::failed(s)) return s;
    // Clearing the field makes a given anchor count once. With keep_given it remains, and the next
    // call starts from it again.
    if (!keep && host::failed(s = set_text(agent, attr::given_anchor, ""))) return s;
  }
  // 5, 6.
  if (advance) ++f.anchor_counter;
  std::string name = base.substr(0, anchor_room);
  if (f.anchor_counter != 0) name += std::to_string(f.anchor_counter);
  if (name.size() > static_cast<size_t>(anchor_room)) name.resize(anchor_room);
  // 7.
  if (f.markup.document) s = set_text(f.markup.document, attr::anchor, name);
  return s;
}

// Sets only the starting point; no name reaches the document until the next make_ref. "chap3"
// stores "chap" and 3, so an advancing request then yields "chap4". An empty text clears the base,
// which makes oda_make_ref fall back to its default.
Status oda_set_anchor(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  std::string base;
  int32_t number = 0;
  split_digits(count > 0 ? item_text(list[0]) : std::string_view(), &base, &number);
  f.anchor_counter = number;
  return set_text(agent, attr::anchor_base, base);
}

namespace {

// Holds copies of what a reference needs to know about the document it points to. With no document
// the texts stay empty and the numbers 0.
struct Target {
  std::string base, url, path, file_name;
  int32_t file_kind = 0;
  int32_t tagging = 0;
};

Status read_target(Object* document, Target* t) {
  // The results are taken out by index below, so the order here and there must match. The texts
  // are copied into strings because item_text only gives a view.
  ItemList items{result_item(attr::document_base, host::type::string),
                 result_item(attr::url, host::type::string),
                 result_item(attr::path, host::type::string),
                 result_item(attr::file_name, host::type::string),
                 result_item(attr::document_kind, host::type::int32),
                 result_item(attr::tagging, host::type::int32)};
  if (Status s = get_attributes(document, items); host::failed(s)) return s;
  t->base = item_text(items[0]);
  t->url = item_text(items[1]);
  t->path = item_text(items[2]);
  t->file_name = item_text(items[3]);
  t->file_kind = item_int(items[4]);
  t->tagging = item_int(items[5]);
  return host::status::ok;
}

// True for an empty text too, since nothing other than a blank is found in it.
bool blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

Status oda_full_href(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  // Writes a reference into the caller's buffer in the form base, directory prefix, name, "#" and
  // fragment, each part optional. The first item is the buffer and receives the result; the
  // options are looked up only in the items after it.
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  if (count < 1) return host::status::bad_request;
  AttributeItem* rest = list + 1;
  const int32_t rest_count = count - 1;
  // 1: an empty path or fragment is none.
  Object* document = find_object(rest, rest_count, attr::document);
  if (!document) document = f.markup.document;
  const std::string path(find_text(rest, rest_count, attr::path));
  std::string fragment(find_text(rest, rest_count, attr::fragment));
  bool append = find_int(rest, rest_count, attr::append, 1) != 0;
  // A caller that names a path without a fragment gets a link to the file itself. Otherwise the
  // body's current anchor would be attached to a file that need not contain it.
  if (!path.empty() && fragment.empty()) append = false;
  const bool no_base = find_int(rest, rest_count, attr::no_base, 0) != 0;
  const AttributeItem* new_anchor_item = find_item(rest, rest_count, attr::anchor_base);
  const int32_t new_anchor = new_anchor_item ? item_int(*new_anchor_item) : 0;
  const bool graph = find_int(rest, rest_count, attr::graph_reference, 0) != 0;
  const bool prefer_file_name = find_item(rest, rest_count, attr::file_name) != nullptr;
  bool no_prefix = find_int(rest, rest_count, attr::no_prefix, 0) != 0;
  Status s = host::status::ok;
  // 2, 3.
  Target target;
  if (document && host::failed(s = read_target(document, &target))) return s;
  const std::string base = no_base ? std::string() : target.base;
  std::string name = path;
  // An explicit path comes first, then the document's URL, then its path.
  if (name.empty()) name = target.url.empty() ? target.path : target.url;
  if (target.file_kind == attr::fileref && target.tagging == 0) no_prefix = true;
  // 4.
  std::string prefix;
  bool own_text = false;
  int32_t directory_kind = 0;
  if (!no_prefix) {
    std::string_view text, url;
    // A graph reference uses the graph directory only if one was set; otherwise it shares the
    // directory of the other files.
    if (graph && f.graph_directory_kind != 0) {
      text = text_of(f.graph_directory);
      url = text_of(f.graph_directory_url);
      directory_kind = f.graph_directory_kind;
    } else {
      text = text_of(f.file_directory);
      url = text_of(f.file_directory_url);
      directory_kind = f.file_directory_kind;
    }
    if (blank(url)) url = {};
    if (!url.empty()) {
      // A directory URL is taken literally and is joined to the name without a separator, so it
      // must bring its own. own_text stays false to keep it away from the joining rules in step 6.
      prefix = std::string(url);
    } else if (directory_kind == attr::path || directory_kind == attr::catalog_entry) {
      prefix = std::string(text);
      own_text = !prefix.empty();
    }
  }
  // 5.
  if (append) {
    if (fragment.empty()) {
      ItemList ask;
      // Merely asking for a file name must not change anchors: the counter stays and a given
      // anchor is kept for its real use. In the other case new_anchor decides whether the counter
      // moves, and a given anchor is used up.
      if (prefer_file_name && new_anchor == 0)
        ask = ItemList{int_item(attr::advance, 0), int_item(attr::keep_given, 1)};
      else
        ask = ItemList{int_item(attr::advance, new_anchor)};
      if (s = send_attributes(agent, sel::make_ref, ask); host::failed(s)) return s;
      // The anchor comes from the body document, even when the caller passed another document for
      // the file part.
      if (s = body_anchor(f, &fragment); host::failed(s)) return s;
    }
    // A new anchor is placed in the body at once, so the reference has something to point to and
    // nothing remains pending. This also holds for a fragment supplied by the caller.
    if (new_anchor && f.markup.document) {
      f.anchor_pending = 0;
      if (s = send(f.markup.document, sel::document_ref, {string_item(attr::position, fragment)});
          host::failed(s))
        return s;
    }
  }
  // 6.
  std::string text;
  // The bare file name is used only when no base, prefix or URL would locate the file otherwise.
  const bool file_name_rule = prefer_file_name && base.empty() && prefix.empty() &&
                              target.url.empty() && !target.file_name.empty();
  if (directory_kind == attr::catalog_entry && !no_prefix) {
    // A catalog directory given as its own text is joined with a dot: "LIB.CAT" and "page.html"
    // give "LIB.CAT.page.html". A URL prefix gets no dot.
    text = base + prefix + (own_text ? "." : "") + name;
  } else if (file_name_rule) {
    text = base + prefix + target.file_name;
  } else if (directory_kind != attr::fileref && own_text && !no_prefix) {
    char joined[1024];
    int32_t length = sizeof joined;
    // The length goes in as the room and comes back as the size of the joined path, so it is
    // checked against the buffer before use. If the call fails or the size does not fit, the parts
    // are simply put one after the other.
    if (!host::failed(xxname(joined, &length, name.data(), static_cast<int32_t>(name.size()),
                             "        ", prefix.data(), static_cast<int32_t>(prefix.size()))) &&
        length >= 0 && length <= static_cast<int32_t>(sizeof joined)) {
      text = base + std::string(joined, static_cast<size_t>(length));
    } else {
      text = base + prefix + name;
    }
  } else {
    // With the prefix "docs/", the name "body.html" and the fragment "IDX1", the finished
    // reference is "docs/body.html#IDX1".
    text = base + prefix + name;
  }
  // 7.
  if (append) text += "#" + fragment;
  // 8.
  auto* buffer = static_cast<char*>(list[0].pointer);
  const int32_t room = list[0].length;
  if (!buffer || room <= 0) return host::status::bad_request;
  // One byte of the room is kept for the terminating null. With a room of 8, "body.html" is cut to
  // the 7 characters "body.ht", and the status stays ok.
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(room - 1)));
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  buffer[length] = '\0';
  // The item still points into the caller's buffer, now with the length actually written, so the
  // buffer must live as long as the item is read.
  list[0] = string_item(attr::reference, buffer, length);
  return s;
}

// ---- the onload word and the device

Status oda_set_onload(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  // The word lives in the layer block, not in the agent. Without a block the request is ignored
  // with an ok status, and oda_get_onload then answers 0.
  HtmlOdaFields& f = fields(object, class_argument);
  if (host::OutputContext* block = layer_block(f); block && count > 0)
    block->onload = item_int(list[0]);
  return host::status::ok;
}

Status oda_get_onload(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  HtmlOdaFields& f = fields(object, class_argument);
  const host::OutputContext* block = layer_block(f);
  if (count > 0) list[0] = int_item(attr::position, block ? block->onload : 0);
  return host::status::ok;
}

Status oda_get_device(void* object, void* class_argument, int32_t operation, int32_t,
                      AttributeItem* item) {
  // Serves both directions: the get operation fills the item, and any other operation stores its
  // text. A device_length of 0 means that no device was set on the agent, and the DEVICE option
  // then answers.
  HtmlOdaFields& f = fields(object, class_argument);
  if (operation == host::selector::get) {
    if (f.device_length == 0) {
      int32_t length = 0;
      const char* option = xoptcgt("DEVICE", &length);
      if (!option) return host::status::bad_request;
      std::string_view text(option, static_cast<size_t>(std::max(length, 0)));
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      text = text.substr(0, device_room);
      // The agent's field only lends its storage here, so that the returned item points to memory
      // that outlives this call. device_length stays 0, and the option is therefore read again on
      // the next get.
      std::memset(f.device, 0, sizeof f.device);
      std::memcpy(f.device, text.data(), text.size());
      *item = string_item(attr::device, f.device, static_cast<int32_t>(text.size()));
      return host::status::ok;
    }
    *item = string_item(attr::device, f.device, f.device_length);
    return host::status::ok;
  }
  const std::string_view text = item_text(*item).substr(0, device_room);
  if (!text.empty()) {
    std::memset(f.device, 0, sizeof f.device);
    std::memcpy(f.device, text.data(), text.size());
  }
  // Storing an empty text sets the length to 0, which returns the agent to the DEVICE option.
  // Longer texts have been cut to device_room.
  f.device_length = static_cast<int32_t>(text.size());
  return host::status::ok;
}

// ---- the date line

void put_date(Object* agent, Object* document) {
  if (!option_on("DATE") || !document) return;
  // Asks the document's style for the date's justification; the second item is sent empty and read
  // back as the answer.
  ItemList ask{int_item(attr::position, 692), string_item(attr::text, "")};
  if (host::failed(send_attributes(document, sel::put_style_item, ask))) return;
  const std::string_view answer = item_text(ask[1]);
  // Only the first letter counts, in either case, so "Right" gives 'r'. An empty answer becomes
  // 'n', and whatever is not l, r or c means that no date is written.
  const char letter = answer.empty()
                          ? 'n'
                          : static_cast<char>(v_global_gcb_anchor->lower_case[static_cast<uint8_t>(answer[0])]);
  if (letter != 'l' && letter != 'r' && letter != 'c') return;
  char date[41] = {};
  int32_t length = 0;
  xptitfm(agent->pool ? agent->pool->owner_context : nullptr, date, &length, 0, 40, 0, 1, 0, 0);
  // The length is clamped to the 40 characters requested, which with the null fill the 41-byte
  // buffer. Leading blanks are dropped because they would shift the date inside its cell.
  std::string_view text(date, static_cast<size_t>(std::clamp(length, 0, 40)));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // The date sits alone in a table of full width, so the cell's justification places it across the
  // whole line.
  if (host::failed(send(document, sel::table_start, {string_item(attr::width, "100%")}))) return;
  if (host::failed(send(document, sel::row_start))) return;
  if (host::failed(send(document, sel::format_cell,
                        {char_item(attr::cell_kind, 't'), string_item(attr::text, text),
                         char_item(attr::cell_justification, letter)})))
    return;
  if (host::failed(send(document, sel::row_end))) return;
  send(document, sel::table_end);
}

}  // namespace kel::html::oda
