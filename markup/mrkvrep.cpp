// MARKUP.REPORT_VIEW: a crossing report as one markup table per page. This file holds the
// class and its lifecycle (new, setup, delete), the page (output_page: the page heading, the
// captions, the box cell, the head and the body) and the forwarding of cells and captions to
// the document. The heading trees are in mrkvrept.cpp, the body rows and data cells in
// mrkvrepb.cpp.
#include <cstring>
#include <string>
#include <string_view>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/hostclasses.h"
#include "host/pool_requests.h"
#include "host/services.h"
#include "markup/mrkrep.h"
#include "markup/mrkview.h"

namespace kel::markup::report {

using host::AttributeItem;
using host::Object;
using host::ReportStyle;
using host::Status;
namespace ev = host::table_event;
namespace re = host::report_element;

// Writes a crossing report page by page as events to a markup document. Creation makes the helper
// objects; setup then reads the settings of the output object and the report and builds the
// heading trees as skeletons that last from page to page. For each page, output_page fills in the
// row headings, writes the table through out_page and cuts the trees back to the skeletons. State
// shared between these steps sits in ReportViewFields, reached through a View. The page steps send
// messages to the view itself with items fixed by position, so the sender and the receiving method
// must agree on their order. Delete copes with a setup that stopped half way.
constexpr Status page_memory_failure = host::make_status(0x8000801E);
// Type of the sharing arrays' answers: the address of 16-bit flags.
constexpr int16_t sharing_type = 8;

// Bundles the object, its class argument and its two data parts. The parts are held as references,
// so code that gets a const View& can still write the fields through v.f.
View view_of(void* object, void* class_argument) {
  return {object, class_argument, host_part<host::ReportViewPart>(object, class_argument),
          instance_data<ReportViewFields>(object, class_argument)};
}

// Finds the same two parts without a class argument, by walking from the object's own class
// towards the root until the MARKUP.REPORT_VIEW node. An object of a subclass is therefore found
// too. The walk stops before a class without a parent, because the parent's offset is needed for
// the host part. Null or an object of another class gives nullopt.
std::optional<View> view_of_object(Object* object) {
  if (!object) return std::nullopt;
  for (host::ClassNode* n = object->class_node; n && n->parent; n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) != "MARKUP" ||
        std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) !=
            "REPORT_VIEW") {
      continue;
    }
    auto* base = reinterpret_cast<uint8_t*>(object);
    // The class argument is null here, so this View does not suit code that reads the request
    // through it. The host part starts at the parent class's offset, the view's own fields at the
    // offset of the class just matched.
    return View{object, nullptr,
                *reinterpret_cast<host::ReportViewPart*>(base + n->parent->info->instance_offset),
                *reinterpret_cast<ReportViewFields*>(base + info->instance_offset)};
  }
  return std::nullopt;
}

// The first attempt has a fallback (the view's memory released, then a second attempt): only
// the second's failure is one.
Status allocate(const View& v, size_t size, void** block) {
  host::PoolObject* pool = view_pool(v);
  // The flag has_fallback goes with the first attempt only. On success the block is zero-filled;
  // after two failures *block is null and the answer is no_memory.
  for (int attempt = 0; attempt < 2; ++attempt) {
    *block = pool->allocate(pool, size,
                            host::pool_flags::zero_fill |
                                (attempt == 0 ? host::pool_flags::has_fallback : 0u));
    if (*block) return host::status::ok;
    // The view is asked to release memory between the attempts. The status of that request is not
    // looked at, since the second allocation shows whether it helped.
    if (attempt == 0) wobmth(v.object, nullptr, sel::release_memory, 0, nullptr);
  }
  return host::status::no_memory;
}

// Goes through wobmth on the view object instead of calling the local routine, so the message
// reaches whichever method the object's class has for the selector.
Status send_self(const View& v, int32_t selector, ItemList& items) {
  return wobmth(v.object, nullptr, selector, items.count(), items.data());
}
Status send_to(Object* object, int32_t selector, ItemList& items) {
  return send_attributes(object, selector, items);
}
Status get_from(Object* object, ItemList& items) { return get_attributes(object, items); }

// A null node and a failed read both give null, so a caller can't tell them apart and has to test
// the pointer before use.
HeadingRecord* node_record(Object* node) {
  ItemList items{result_item(attr::record, host::type::address)};
  if (!node || host::failed(get_attributes(node, items))) return nullptr;
  return static_cast<HeadingRecord*>(item_object(items[0]));
}
Object* node_object(Object* node, int16_t code) {
  ItemList items{result_item(code, host::type::object)};
  if (!node || host::failed(get_attributes(node, items))) return nullptr;
  return static_cast<Object*>(item_object(items[0]));
}
// Answers 0 for a null node or a failed read, which looks the same as a stored 0.
int32_t node_int(Object* node, int16_t code) {
  ItemList items{result_item(code, host::type::int32)};
  if (!node || host::failed(get_attributes(node, items))) return 0;
  return item_int(items[0]);
}

// Formats a label into the caller's buffer. The text answered is a view, not a copy, so it must
// not be used after the buffer is gone. On failure *text keeps what it had.
Status format_label(const View& v, const void* label, char* buffer, int32_t size,
                    std::string_view* text) {
  ItemList items{address_item(attr::reference, const_cast<void*>(label)),
                 string_item(attr::formatted, buffer, size)};
  // address_item sets a plain address type; the type is replaced so that the text context gets the
  // pointer as a text reference.
  items[0].type = host::type::text_reference;
  const Status s = send_to(v.h.text_context, sel::format_value, items);
  if (host::failed(s)) return s;
  *text = item_text(items[1]);
  return s;
}

// The view, the text context and the style travel as a nested list inside one item. That list is
// on this function's stack, so it is valid only while the message runs.
Status update_node(const View& v, Object* node, ReportStyle* style) {
  AttributeItem passed[] = {object_item(0, v.object), object_item(0, v.h.text_context),
                            address_item(0, style)};
  ItemList items{int_item(attr::depth, 100), list_item(attr::update_items, passed, 3)};
  return send_to(node, host::tree::update, items);
}

// An agent without the contents attribute is no error: the status becomes ok and the list null.
// Callers must therefore test both the status and the pointer.
Status contents_list(const View& v, Object** list) {
  ItemList contents{result_item(attr::contents, host::type::object)};
  const Status s = get_from(v.h.agent, contents);
  *list = host::failed(s) ? nullptr : static_cast<Object*>(item_object(contents[0]));
  return host::same_status(s, host::status::no_attribute) ? host::status::ok : s;
}

namespace {

// The characters of a text reference, trailing blanks dropped.
std::string_view label_text(const View& v, const void* label) {
  // A null label, a failed lookup and a null text all give an empty view, which page_heading takes
  // as nothing to write. Otherwise the view points at the characters zungstr answered; nothing is
  // copied.
  const char* text = nullptr;
  int32_t length = 0;
  if (!label || zungstr(v.h.text_context, const_cast<void*>(label), &text, &length) < 0 || !text)
    return {};
  return std::string_view(text, static_cast<size_t>(wzstrip(text, length)));
}

// A text in the view's pool that grows with xmrealc, as the page heading is built.
class PoolText {
 public:
  // Keeps a reference to the View, which must outlive this object. Call start before add: the
  // capacity is already 300 while the text pointer is still null, so add would find room and copy
  // to null. The block is the pool's, and there is no destructor that gives it back.
  explicit PoolText(const View& v) : v_(v) {}
  Status start() {
    void* block = nullptr;
    if (Status s = allocate(v_, capacity_, &block); host::failed(s)) return s;
    text_ = static_cast<char*>(block);
    return host::status::ok;
  }
  Status add(std::string_view more) {
    if (length_ + more.size() > capacity_) {
      // Doubles until the whole addition fits, which can take several rounds. With 290 characters
      // held and 400 more to add, 690 are needed, so 300 becomes 600 and then 1200.
      size_t grown = capacity_;
      while (length_ + more.size() > grown) grown *= 2;
      host::PoolObject* pool = view_pool(v_);
      void* block = xmrealc(pool, text_, capacity_, grown, host::pool_flags::zero_fill);
      if (!block) return host::status::no_memory;
      // The block may have moved, so a view taken from text() before this point can no longer be
      // used. Take it after the last add.
      text_ = static_cast<char*>(block);
      capacity_ = grown;
    }
    // An empty string_view may carry a null pointer, which memcpy must not be given even for a
    // length of 0.
    if (!more.empty()) std::memcpy(text_ + length_, more.data(), more.size());
    length_ += more.size();
    return host::status::ok;
  }
  std::string_view text() const { return {text_, length_}; }

 private:
  const View& v_;
  char* text_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 300;
};

// The page heading: "Sum of Sales for Region East, Year 2001" from the page crossing's last
// statistic and analysis elements and its class elements with the page's values.
Status page_heading(const View& v, PoolText& out, ReportStyle** style) {
  if (Status s = out.start(); host::failed(s)) return s;
  // The first crossing describes the page. Without one the heading stays empty and the style null,
  // and the status is still ok.
  const host::ReportCrossing* crossing = v.h.crossings[0];
  *style = nullptr;
  if (!crossing) return host::status::ok;
  const host::ReportElement* statistic = nullptr;
  const host::ReportElement* analysis = nullptr;
  // Both loops include index count itself, so the elements array has to hold count + 1 entries;
  // null entries are skipped.
  for (int32_t i = 0; i <= crossing->count; ++i) {
    const host::ReportElement* e = crossing->elements[i];
    if (!e) continue;
    // The first element with a style decides the heading's style. This comes before the kind test,
    // so elements of other kinds count as well.
    if (!*style && e->style) *style = e->style;
    if (e->kind != re::member) continue;
    if (e->subkind == re::statistic) statistic = e;
    if (e->subkind == re::analysis) analysis = e;
  }
  // Two flags are kept because they steer different words: statistic_written decides on "of ",
  // written decides on " for ". With statistic "Sum" and analysis "Sales" the text grows from "Sum
  // " to "Sum of " to "Sum of Sales"; with the analysis alone it is just "Sales".
  bool written = false;
  bool statistic_written = false;
  if (statistic) {
    const std::string_view label = label_text(v, statistic->label);
    if (!label.empty()) {
      if (Status s = out.add(label); host::failed(s)) return s;
      if (Status s = out.add(" "); host::failed(s)) return s;
      written = statistic_written = true;
    }
  }
  if (analysis) {
    const std::string_view label = label_text(v, analysis->label);
    if (!label.empty()) {
      if (statistic_written) {
        if (Status s = out.add("of "); host::failed(s)) return s;
      }
      if (Status s = out.add(label); host::failed(s)) return s;
      written = true;
    }
  }
  bool first_class = true;
  for (int32_t i = 0; i <= crossing->count; ++i) {
    const host::ReportElement* e = crossing->elements[i];
    if (!e || e->kind != re::member || e->subkind != re::class_element) continue;
    // The first class element gets " for " if something stands before it and nothing otherwise;
    // each later one gets ", ". After "Sum of Sales" that gives " for Region East" and then ",
    // Year 2001". Without statistic and analysis the heading starts directly with "Region East".
    if (Status s = out.add(first_class ? (written ? " for " : "") : ", "); host::failed(s)) return s;
    first_class = false;
    // Copied into a string because wzstjus works in place on the characters, and the label's own
    // text must stay as it is. The string is then cut to the length it answers.
    std::string label(label_text(v, e->label));
    label.resize(static_cast<size_t>(wzstjus(label.data(), static_cast<int32_t>(label.size()), 'L')));
    if (Status s = out.add(label); host::failed(s)) return s;
    // Value indices start at 1. An element with 0 or less contributes its label only, and index 1
    // reads page_values[0] below.
    if (e->value_index <= 0) continue;
    // The blank separates label and value, so it is left out when the label is empty.
    if (!label.empty()) {
      if (Status s = out.add(" "); host::failed(s)) return s;
    }
    char buffer[256];
    // The crossing state turns the stored value into text: item 0 is the index, item 1 the value
    // and item 2 the buffer for the answer. The result is copied and left-justified like the
    // label.
    ItemList items{int_item(0, e->value_index), value_item(0, v.h.page_values[e->value_index - 1]),
                   string_item(attr::formatted_value, buffer, sizeof buffer)};
    if (Status s = send_to(v.h.crossing_state, sel::class_value, items); host::failed(s)) return s;
    std::string value(item_text(items[2]));
    value.resize(static_cast<size_t>(wzstjus(value.data(), static_cast<int32_t>(value.size()), 'L')));
    if (Status s = out.add(value); host::failed(s)) return s;
  }
  return host::status::ok;
}

// A style record of the output object by name (1128); null when it has none.
Status style_by_name(const View& v, std::string_view name, ReportStyle** style) {
  ItemList items{result_item(0, host::type::address), string_item(attr::style_name, name)};
  const Status s = send_to(v.h.output, sel::style_by_name, items);
  *style = host::failed(s) ? nullptr : static_cast<ReportStyle*>(item_object(items[0]));
  return s;
}

// Empty for a null style or a length of 0 or less. The length is capped at the size of the name
// field, so a larger stored length can't read past it.
std::string_view style_name(const ReportStyle* style) {
  if (!style || style->name_length <= 0) return {};
  return {style->name, static_cast<size_t>(std::min<int32_t>(style->name_length,
                                                             host::report_style_name_size))};
}

// Writing one page.
Status out_page(const View& v) {
  ReportViewFields& f = v.f;
  // The cursor belongs to one page. Without this reset the body rows would go on from where the
  // previous page stopped.
  f.cursor_dense = f.cursor_row = f.cursor_column = f.cursor_cells = f.cursor_data_row = 0;
  f.cursor_last_key = -1;
  f.row_heading = nullptr;
  // 1. The report's page settings.
  ItemList settings{result_item(attr::title_in_box, host::type::answered_string),
                    result_item(attr::box_label, host::type::text_reference),
                    result_item(attr::box_style, host::type::address),
                    result_item(attr::style, host::type::address),
                    result_item(attr::continued, host::type::answered_string)};
  if (Status s = get_from(v.h.report, settings); host::failed(s)) return s;
  // An answered_string item is tested through its raw integer, and any nonzero value means yes.
  // The continued setting below is read the same way, as is new_body in setup.
  const int32_t title_in_box = static_cast<int32_t>(settings[0].value.integer);
  const void* box_label = item_object(settings[1]);
  auto* box_style = static_cast<ReportStyle*>(item_object(settings[2]));
  auto* table_style = static_cast<ReportStyle*>(item_object(settings[3]));
  const int32_t continued = static_cast<int32_t>(settings[4].value.integer);
  // 2. The caption styles.
  ReportStyle* before = nullptr;
  ReportStyle* after = nullptr;
  if (Status s = style_by_name(v, "BeforeCaption", &before); host::failed(s)) return s;
  // The lower caption is written only when the report is continued, so its style is not looked up
  // otherwise and stays null.
  if (continued) {
    if (Status s = style_by_name(v, "AfterCaption", &after); host::failed(s)) return s;
  }
  // 3. The page heading.
  PoolText heading(v);
  std::string_view heading_text;
  if (v.h.page_dimension) {
    ReportStyle* first = nullptr;
    if (Status s = page_heading(v, heading, &first); host::failed(s)) return s;
    heading_text = heading.text();
    // The style found in the crossing wins over BeforeCaption. It must be stored before pre_table
    // is sent, because report_pre_table reads f.page_style for the top caption.
    f.page_style = first ? first : before;
    // The same heading goes to the agent as well, ahead of any table event of this page.
    ItemList added{int_item(attr::add_kind, 1), string_item(attr::text, heading_text)};
    if (Status s = send_to(v.h.agent, sel::add_object, added); host::failed(s)) return s;
  }
  // 4, 5. The association and what comes before the table.
  ItemList none;
  if (Status s = send_to(f.document, sel::association_start, none); host::failed(s)) return s;
  // The positions are a contract with report_pre_table: answer, title in box, heading, lower
  // caption style, table style, continued. Item 0 comes back nonzero if the receiving method has
  // already started the head section.
  ItemList pre{int_item(0, 0),
               int_item(0, title_in_box),
               string_item(0, heading_text),
               address_item(0, after),
               address_item(0, table_style),
               int_item(0, continued)};
  if (Status s = send_self(v, sel::pre_table, pre); host::failed(s)) return s;
  bool head_started = item_int(pre[0]) != 0;
  bool row_open = false;
  // 6. The box cell.
  if (v.h.row_dimension) {
    char buffer[256];
    // The box shows the page heading when the title belongs in the box, but a box label of the
    // report replaces it. The buffer is declared beside it because box_text may point into it
    // until the cell is sent.
    std::string_view box_text = title_in_box ? heading_text : std::string_view();
    if (box_label) {
      if (Status s = format_label(v, box_label, buffer, sizeof buffer, &box_text); host::failed(s))
        return s;
    }
    // The box fills the corner left of the column headings and above the row headings, so it needs
    // both depths. With a row depth of 2 and a column depth of 1 it spans two columns and one row.
    if (f.row_depth > 0 && f.column_depth > 0) {
      if (!head_started) {
        if (Status s = send_event(f.document, ev::head_start); host::failed(s)) return s;
        // Remembered so that head_start is sent once: both column_heading_rows and the steps after
        // it look at this flag.
        head_started = true;
      }
      if (Status s = send_event(f.document, ev::row_start); host::failed(s)) return s;
      row_open = true;
      // The null node tells report_format_cell that no heading tree node has to be updated. The
      // last item is a free place that it fills with the parent style.
      ItemList box{object_item(0, nullptr),
                   string_item(0, box_text),
                   address_item(0, box_style),
                   char_item(attr::default_justification, 'C'),
                   char_item(attr::default_vertical, 'C'),
                   int_item(attr::column_span, f.row_depth),
                   int_item(attr::row_span, f.column_depth),
                   result_item(0, host::type::object)};
      if (Status s = send_self(v, sel::format_cell, box); host::failed(s)) return s;
    }
  }
  // 7. The head rows.
  if (Status s = column_heading_rows(v, &head_started, &row_open); host::failed(s)) return s;
  // 8. The body.
  if (row_open) {
    // column_heading_rows gets both flags by address, so this reflects what it left open. The row
    // has to end before the head or body events that follow.
    if (Status s = send_event(f.document, ev::row_end); host::failed(s)) return s;
  }
  if (v.h.row_dimension) {
    // Makes sure the head section is open in every case before format_row_dim is sent. This
    // function sends no head_end or body events on this path.
    if (!head_started) {
      if (Status s = send_event(f.document, ev::head_start); host::failed(s)) return s;
    }
    ItemList body;
    if (Status s = send_self(v, sel::format_row_dim, body); host::failed(s)) return s;
  } else {
    // Without a row dimension the body is a single data row, and its events are sent here. The
    // head is ended only if one was started.
    if (head_started) {
      if (Status s = send_event(f.document, ev::head_end); host::failed(s)) return s;
    }
    for (const int32_t event : {ev::body_start, ev::row_start}) {
      if (Status s = send_event(f.document, event); host::failed(s)) return s;
    }
    if (Status s = single_data_row(v); host::failed(s)) return s;
    for (const int32_t event : {ev::row_end, ev::body_end}) {
      if (Status s = send_event(f.document, event); host::failed(s)) return s;
    }
  }
  // 9.
  if (Status s = send_event(f.document, ev::table_end); host::failed(s)) return s;
  return send_to(f.document, sel::association_end, none);
}

// clear_overrides_dep: the links after the first of a derived style's chain let go.
Status clear_overrides_dep(void* item) {
  auto* element = static_cast<Object*>(item);
  if (!element || !element->links) return host::status::ok;
  // Starts at the second link, so the first one keeps its owner.
  for (host::Link* l = element->links->next; l; l = l->next) l->owner = nullptr;
  return host::status::ok;
}

// ---- the methods

Status report_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  if (count < 1 || !list) return host::status::bad_request;
  // The caller's item 0 is prepared as a result item so that parent_new can put the new object
  // into it.
  list[0] = result_item(0, host::type::object);
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  ReportViewFields& f = instance_data<ReportViewFields>(self, class_argument);
  Object* factory = factory_of_request(class_argument);
  // One entry per helper object. A pooled one is created in the view's own pool; the node template
  // is made from a template and gets no pool item.
  struct Made {
    int32_t selector;
    std::string_view name_space, class_name;
    Object** into;
    bool pooled;
  };
  const Made made[] = {
      {host::selector::create_from_template, "Markup", "Report_node", &f.node_template, false},
      {host::selector::create, "Collection", "TreeIterator", &f.iterator, true},
      {host::selector::create, "Collection", "Stack", &f.stack, true},
  };
  for (const Made& m : made) {
    ItemList items{string_item(host::attr::class_namespace, m.name_space),
                   string_item(host::attr::class_name, m.class_name),
                   result_item(host::attr::created_object, host::type::object)};
    // Added last so that the created object stays at index 2 for pooled and other helpers alike.
    if (m.pooled) items.add(pointer_item(attr::owner_pool, self->pool));
    Status s = wobmth(factory, nullptr, m.selector, items.count(), items.data());
    // A failure leaves the helpers made so far in their fields. report_delete tests each pointer
    // before it uses it, so a partial set can be let go.
    if (host::failed(s)) return s;
    *m.into = static_cast<Object*>(item_object(items[2]));
  }
  return status;
}

// Prepares the view once for all its pages. The parent's setup comes first, and the steps after it
// read the agent, the output object, the report and the dimensions from the host part. A failing
// step returns at once, and what was made before it stays in the fields for report_delete.
Status report_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  ReportViewFields& f = v.f;
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  // 1, 2.
  Status s = wobmth(object, request->parent_class, selector, count, list);
  if (host::failed(s)) return s;
  if (s = agent_document(v.h.agent, &f.document); host::failed(s)) return s;
  // 3. The output object's settings.
  int32_t scratch = 0;
  // The first two items hold places that export_interface expects, and their answers are not used.
  // The results wanted start at index 2; report_delete sends a list of the same shape.
  ItemList output{array_item(0, host::type::object_array, nullptr, 0),
                  pointer_item(0, &scratch),
                  result_item(attr::heading_entries, host::type::int16),
                  result_item(attr::attribute_1755, host::type::int16),
                  result_item(attr::object_1135, host::type::object),
                  result_item(attr::default_style, host::type::address),
                  result_item(attr::object_630, host::type::object)};
  if (s = send_to(v.h.output, sel::export_interface, output); host::failed(s)) return s;
  f.heading_entries = static_cast<int16_t>(item_int(output[2]));
  f.attribute_1755 = static_cast<int16_t>(item_int(output[3]));
  f.object_1135 = static_cast<Object*>(item_object(output[4]));
  f.default_style = static_cast<ReportStyle*>(item_object(output[5]));
  f.object_630 = static_cast<Object*>(item_object(output[6]));
  // 4. The work areas.
  f.level_count = static_cast<int16_t>(v.h.level_count);
  // Two entries for each heading entry, with a negative count taken as 0: 5 entries give 10, and
  // -1 gives 0.
  if (s = allocate_array(v, 2 * static_cast<size_t>(std::max<int16_t>(f.heading_entries, 0)),
                         &f.work_area);
      host::failed(s)) {
    return s;
  }
  if (s = allocate_array(v, static_cast<size_t>(std::max(v.h.level_count, 0)), &f.group_positions);
      host::failed(s)) {
    return s;
  }
  // 5.
  f.continuation_text = zunmsg(207, 53);
  // 6. The report's settings; 1102 is read and kept nowhere.
  ItemList report{result_item(attr::row_layout, host::type::int16),
                  result_item(attr::report_1102, host::type::answered_string),
                  result_item(attr::new_body, host::type::answered_string),
                  result_item(attr::missing_style, host::type::address),
                  result_item(attr::missing_text, host::type::text_reference),
                  result_item(attr::row_sharing, sharing_type),
                  result_item(attr::column_sharing, sharing_type)};
  if (s = get_from(v.h.report, report); host::failed(s)) return s;
  f.row_layout = static_cast<int16_t>(item_int(report[0]));
  f.new_body = report[2].value.integer != 0 ? 1 : 0;
  f.missing_style = static_cast<ReportStyle*>(item_object(report[3]));
  f.missing_text = item_object(report[4]);
  // Only the addresses of the sharing flags are kept. init_heading_tree gets them below, one array
  // for each tree.
  f.row_sharing = static_cast<int16_t*>(item_object(report[5]));
  f.column_sharing = static_cast<int16_t*>(item_object(report[6]));
  // Tells report_delete that the closing steps towards the agent apply. It is set before the trees
  // are built, so they also run when building a tree fails.
  f.set_up = 1;
  f.page_heading = v.h.page_dimension ? 1 : 0;
  // 7.
  if (s = allocate_array(v, static_cast<size_t>(v.h.row_indices + v.h.column_indices), &f.nodes);
      host::failed(s)) {
    return s;
  }
  // 8, 9. The trees' skeletons.
  if (v.h.row_dimension) {
    ItemList prepare{object_item(0, v.h.text_context), int_item(0, 1)};
    if (s = send_to(v.h.row_dimension, sel::prepare_labels, prepare); host::failed(s)) return s;
    if (s = heading_depth(v, v.h.row_dimension, true, &f.row_depth); host::failed(s)) return s;
    // Both trees share the nodes array, the column nodes first. With 4 column and 3 row indices it
    // has 7 entries: columns use 0 to 3, rows 4 to 6. The offset here and the plain f.nodes for
    // the columns must stay in step with the size allocated above.
    s = init_heading_tree(v, v.h.row_dimension, v.h.row_indices, f.row_sharing, &f.row_root,
                          f.nodes + v.h.column_indices);
    if (host::failed(s)) return s;
  }
  // The column dimension is used without a null test, unlike the row and page dimensions: a report
  // must have one. Its labels are prepared with -1 where the rows pass 1.
  ItemList prepare{object_item(0, v.h.text_context), int_item(0, -1)};
  if (s = send_to(v.h.column_dimension, sel::prepare_labels, prepare); host::failed(s)) return s;
  if (s = heading_depth(v, v.h.column_dimension, false, &f.column_depth); host::failed(s)) return s;
  s = init_heading_tree(v, v.h.column_dimension, v.h.column_indices, f.column_sharing,
                        &f.column_root, f.nodes);
  if (host::failed(s)) return s;
  // 10.
  if (v.h.page_dimension) {
    // Opens the contents folder that holds the pages. report_delete ends it under the same
    // condition, a page dimension and an agent with a contents list, so the two must change
    // together.
    Object* list_object = nullptr;
    if (s = contents_list(v, &list_object); host::failed(s)) return s;
    if (list_object) {
      ItemList start{string_item(attr::style, "ContentFolder")};
      if (s = send_to(list_object, sel::list_start, start); host::failed(s)) return s;
    }
  }
  return host::status::ok;
}

// Writes the current page and then readies the view for the next one. A failure returns at once
// and skips the cleanup at the end, so the page's headings stay in the trees.
Status report_output_page(void* object, void* class_argument, int32_t selector, int32_t count,
                          AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  ReportViewFields& f = v.f;
  // 1. The per-row and per-column heading arrays, when a cell's style asks for them.
  f.row_headings = nullptr;
  f.column_headings = nullptr;
  bool per_column = false;
  bool per_row = false;
  for (int32_t i = 0; i < v.h.descriptor_count; ++i) {
    const host::CellDescriptor& d = v.h.descriptors[i];
    // Only a style that asks for a heading counts. Source 1 then needs the headings by column and
    // source 2 those by row; other sources need neither array.
    if (!d.style || !(d.style->flags & host::report_style_bits::with_heading)) continue;
    if (d.style_source == 1) per_column = true;
    if (d.style_source == 2) per_row = true;
  }
  const int32_t value = count > 2 && list ? item_int(list[2]) : 0;
  // The arrays are made anew for each page, with one entry per data row or data column. An array
  // no cell asks for stays null, and munge_row_headings is handed that null.
  if ((per_row && host::failed(allocate_array(v, static_cast<size_t>(v.h.data_rows), &f.row_headings))) ||
      (per_column &&
       host::failed(allocate_array(v, static_cast<size_t>(v.h.data_columns), &f.column_headings)))) {
    xobmksb(object, value);
    return page_memory_failure;
  }
  // 2-4.
  Status s = host::status::ok;
  if (f.row_root) {
    // Has to run before out_page, which writes the headings prepared here.
    if (s = munge_row_headings(v, f.row_headings); host::failed(s)) return s;
  }
  if (s = out_page(v); host::failed(s)) return s;
  // Nothing is sent after the last page. Between pages the agent gets either a new body or a new
  // page, as the report's new_body setting says; 949 is the code view_attr::begin_page.
  if (v.h.page_number < v.h.page_count) {
    ItemList next = f.new_body ? ItemList{int_item(0, 2)} : ItemList{int_item(949, 1)};
    s = send_to(v.h.agent, f.new_body ? sel::new_body : sel::new_page, next);
    if (host::failed(s)) return s;
  }
  // 5. Everything below the skeletons goes, and the page's derived styles.
  if (f.row_root) {
    // Takes the page's headings out but keeps the skeleton, which setup builds once and the next
    // page fills again.
    if (s = cleanup_headings(v, f.row_root); host::failed(s)) return s;
  }
  if (s = cleanup_headings(v, f.column_root); host::failed(s)) return s;
  if (f.derived_styles) {
    // Passes the address of clear_overrides_dep for the collection to call on each derived style.
    // This has to come before remove_all_items, after which no items would be left to visit.
    ItemList each{address_item(attr::each_routine, reinterpret_cast<void*>(&clear_overrides_dep))};
    each[0].type = host::collection::routine_type;
    if (s = send_to(f.derived_styles, host::collection::for_each_item, each); host::failed(s))
      return s;
    ItemList none;
    if (s = send_to(f.derived_styles, host::collection::remove_all_items, none); host::failed(s))
      return s;
  }
  return host::status::ok;
}

// Writes the captions and then opens the table. It needs the six items in the order out_page gives
// them, and fewer are answered with bad_request.
Status report_pre_table(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  if (count < 6 || !list) return host::status::bad_request;
  // Answers that no head section has been started, so out_page sends head_start itself when it
  // needs one.
  put_int(list[0], 0);
  const int32_t title_in_box = item_int(list[1]);
  const std::string_view heading = item_text(list[2]);
  auto* after = static_cast<ReportStyle*>(item_object(list[3]));
  auto* table_style = static_cast<ReportStyle*>(item_object(list[4]));
  const int32_t continued = item_int(list[5]);
  const ReportViewFields& f = v.f;
  // 1, 2. The captions.
  if (v.h.page_dimension && !title_in_box) {
    // The heading goes above the table only when it is not shown in the box cell. The last item is
    // a spare place in which report_format_caption puts the parent style.
    ItemList caption{char_item(0, 'T'), string_item(0, heading), address_item(0, f.page_style),
                     char_item(attr::default_justification, 'L'), int_item(attr::caption_repeat, 1),
                     result_item(0, host::type::object)};
    if (Status s = send_self(v, sel::format_caption, caption); host::failed(s)) return s;
  }
  if (continued) {
    const char* text = nullptr;
    int32_t length = 0;
    if (zungstr(v.h.text_context, const_cast<void*>(f.continuation_text), &text, &length) < 0)
      return host::status::bad_request;
    // A null text becomes an empty caption with length 0, so the string item is not given a null
    // pointer.
    ItemList caption{char_item(0, 'B'), string_item(0, text ? text : "", text ? length : 0),
                     address_item(0, after), char_item(attr::default_justification, 'L'),
                     int_item(attr::caption_repeat, 2), result_item(0, host::type::object)};
    if (Status s = send_self(v, sel::format_caption, caption); host::failed(s)) return s;
  }
  // 3.
  ItemList start{string_item(attr::style, style_name(table_style)),
                 int_item(attr::heading_rows, f.row_depth)};
  if (f.new_body) start.add(int_item(attr::skip, 4));
  // Counts the heading rows and the data rows together: a column depth of 2 and 10 data rows give
  // 12.
  start.add(int_item(attr::keep, f.column_depth + v.h.data_rows));
  start.add(object_item(attr::parent_style, table_style ? table_style->element : nullptr));
  return send_to(f.document, ev::table_start, start);
}

// Item 0 a heading node or none, item 1 the text, item 2 a style record, the last one free.
Status report_format_cell(void* object, void* class_argument, int32_t selector, int32_t count,
                          AttributeItem* list) {
  // Turns the view's positional items into attributes of the document, in the caller's own list.
  // With fewer than 4 items the free last place would fall on the node, text or style.
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  if (count < 4 || !list) return host::status::bad_request;
  // Node, style and text are all read before any item is overwritten, since the same places are
  // used again for the document's items.
  auto* node = static_cast<Object*>(item_object(list[0]));
  auto* style = static_cast<ReportStyle*>(item_object(list[2]));
  const std::string_view text = item_text(list[1]);
  list[1] = string_item(attr::text, text);
  list[2] = string_item(attr::style, style_name(style));
  // The flag picks the code under which the style's element is passed; without a style the element
  // is null under the usual parent_style code.
  const bool follows = style && (style->flags & host::report_style_bits::follows_value);
  list[count - 1] = object_item(follows ? attr::other_parent_style : attr::parent_style,
                                style ? style->element : nullptr);
  // The node in item 0 is not for the document, so the list is passed from item 1 on. The box
  // cell's 8 items thus become 7.
  Status s = wobmth(v.f.document, nullptr, ev::format_cell, count - 1, list + 1);
  if (host::failed(s) || !node) return s;
  // Reached only after the document has taken the cell; a cell without a node, such as the box,
  // ends above.
  return update_node(v, node, style);
}

// Works like report_format_cell, with one difference: item 0 is part of the message. It holds the
// position, 'T' or 'B' from report_pre_table, so the whole list is passed on.
Status report_format_caption(void* object, void* class_argument, int32_t selector, int32_t count,
                             AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  if (count < 4 || !list) return host::status::bad_request;
  auto* style = static_cast<ReportStyle*>(item_object(list[2]));
  list[0] = char_item(attr::caption_position, static_cast<char>(item_int(list[0])));
  list[1] = string_item(attr::text, item_text(list[1]));
  list[2] = string_item(attr::style, style_name(style));
  list[count - 1] = object_item(attr::parent_style, style ? style->element : nullptr);
  return wobmth(v.f.document, nullptr, sel::format_caption, count, list);
}

// Every step is tried: a view that failed half way through setup still lets its objects go.
Status report_delete(void* object, void* class_argument, int32_t selector, int32_t,
                     AttributeItem*) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  ReportViewFields& f = v.f;
  Status first = host::status::ok;
  // Records the first failure and lets the caller go on. It answers whether the step worked, so a
  // step that depends on another can be tied to it with &&.
  const auto keep = [&first](Status s) {
    if (host::failed(s) && !host::failed(first)) first = s;
    return !host::failed(s);
  };
  // 1. The contents folder ends.
  if (f.set_up && v.h.page_dimension) {
    Object* list_object = nullptr;
    if (keep(contents_list(v, &list_object)) && list_object) {
      ItemList none;
      keep(send_to(list_object, sel::list_end, none));
    }
  }
  // 2. A new body unless the report is the output's last object.
  if (f.set_up) {
    int32_t scratch = 0;
    ItemList output{array_item(0, host::type::object_array, nullptr, 0), pointer_item(0, &scratch),
                    result_item(attr::output_list, host::type::object)};
    if (keep(send_to(v.h.output, sel::export_interface, output))) {
      // Index -1 asks the collection for its last object. If that is this report, or the list
      // can't be read, no new body is requested.
      ItemList last{int_item(0, -1), result_item(0, host::type::object)};
      auto* objects = static_cast<Object*>(item_object(output[2]));
      if (objects && keep(send_to(objects, host::collection::get_item, last)) &&
          item_object(last[1]) != v.h.report) {
        ItemList body{int_item(0, 2)};
        keep(send_to(v.h.agent, sel::new_body, body));
      }
    }
  }
  // 3.
  for (Object* root : {f.row_root, f.column_root}) {
    // A root is null when setup stopped before its tree was built, or when the report has no row
    // dimension.
    if (!root) continue;
    // This item makes the root's delete take the whole tree below it, so no node is deleted
    // singly.
    AttributeItem whole = int_item(attr::delete_subtree, 0);
    keep(host::call_slot(root->class_node->delete_slot, root, host::selector::delete_object, 1,
                         &whole));
  }
  for (Object* made : {f.iterator, f.stack, f.derived_styles, f.node_template}) {
    if (made) keep(host::call_slot(made->class_node->delete_slot, made,
                                   host::selector::delete_object, 0, nullptr));
  }
  // Cleared before the parent's delete runs, so that the instance no longer points at deleted
  // objects.
  f.row_root = f.column_root = f.iterator = f.stack = f.derived_styles = f.node_template = nullptr;
  // Must stay last: f lies inside the object, so no field may be touched after this. The status
  // answered is held in a local variable.
  keep(parent_delete(object, class_argument));
  return first;
}

constexpr const char* module_names[] = {"KELMRK  "};

// Ties each selector to its routine. The messages out_page sends to the view, such as pre_table,
// format_cell and format_row_dim, arrive through these entries, so a step without its entry would
// not reach this class. new_object is a class method because no instance exists yet when it runs.
constexpr MethodRegistration report_methods[] = {
    {host::selector::new_object, &report_new, host::registration::class_method},
    {host::selector::delete_object, &report_delete},
    {sel::setup, &report_setup},
    {sel::pre_table, &report_pre_table},
    {sel::output_page, &report_output_page},
    {sel::process_level, &report_process_level},
    {sel::format_cell, &report_format_cell},
    {sel::format_caption, &report_format_caption},
    {sel::format_row_header, &report_format_row_header},
    {sel::format_data_row, &report_format_data_row},
    {sel::format_row_dim, &report_format_row_dim},
    {sel::output_class_level, &report_output_class_level},
};

}  // namespace

}  // namespace kel::markup::report

// Registers the class below REPORT.CELL_VIEW. That parent is what makes view_of's host part a
// ReportViewPart, and the instance size must cover ReportViewFields, which follow it.
host::Status mrkrptv(host::ClassLoadRequest* request) {
  using namespace kel::markup::report;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "REPORT_VIEW",
                                   .parent = "REPORT.CELL_VIEW",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(ReportViewFields),
                                   .methods = report_methods});
}
