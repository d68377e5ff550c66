// XML.DOCUMENT's creation and services: the tagset found with its fallbacks, the texts event
// variables read (date, time, versions, encoding), the event name table, the special
// characters and split texts the markup cleaner asks for, format_function, and event_out.
// Choices of this build: a document whose string manager or event name table cannot be made
// is deleted again and answers the failure; get_special_chars frees what it allocated when it
// fails, so the markup base never sees half a map.
#include "tagsets/xmldoc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genstr.h"
#include "common/vzatl.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/zunnls.h"
#include "host/gcb.h"
#include "host/output.h"
#include "host/services.h"
#include "host/sysinfo.h"
#include "host/templates.h"
#include "markup/mrkctrl.h"
#include "markup/mrkstr.h"
#include "tagsets/ltxbidi.h"
#include "tagsets/xmlgrh.h"
#include "tagsets/xmloda.h"

namespace xml {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace da = doc_attr;
namespace ms = kel::markup::doc_selector;

constexpr int32_t utf8_id = 20;  // the encoding id of UTF-8

// The vmalloc_handler and vmfree_handler calls here pass the same flags, so change it in one place
// for both sides.
constexpr uint32_t pool_flags = 4;
constexpr std::string_view default_tagset = "tagsets.default";
// Tried last, once the requested name has failed both as given and under the "tagsets." prefix. It
// differs from default_tagset in its first letter.
constexpr std::string_view fallback_tagset = "Tagsets.default";
// Doubles as the text of a GENERIC run and as the buffer image for a real one: 19 characters and a
// terminator, with the date at offset 0 for 10 characters and the time at offset 11 for 8.
constexpr char date_template[] = "YYYY-MM-DDTHH:MM:SS";
// Of these 40 characters the word "tagsets" and its dot take 8, which leaves 32 for the name
// itself.
constexpr int32_t tagset_name_room = 40;
constexpr int32_t encoding_room = 50;
constexpr int32_t substitution_room = 20;
constexpr int16_t namespace_text = 2760;  // of the generic document: where its children are made

// The class argument selects the block that belongs to this class. The same object also carries
// the markup document's fields, which are reached through markup_fields or parent_data instead.
DocumentFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<DocumentFields>(object, class_argument);
}

std::string_view text_of(const host::StringField& field) {
  return field.text ? std::string_view(field.text, static_cast<size_t>(field.length))
                    : std::string_view();
}

// Tagsets live in the template store the output layer's control block names.
Object* find_tagset(Object* string_manager, std::string_view name) {
  // A missing control block or store gives null, just as an unknown name does. look_up_tagset
  // cannot tell the two apart and then logs both of its messages before it gives up.
  auto* block = static_cast<host::OutputContext*>(zunggcb(0));
  Object* store = block ? block->layer_context : nullptr;
  if (!store) return nullptr;
  return static_cast<Object*>(
      zungstl(store, string_manager, 0, name.data(), static_cast<int32_t>(name.size())));
}

// The characters of a text reference a tagset answered.
std::string_view reference_text(void* reference) {
  const char* text = nullptr;
  int32_t length = 0;
  // A null reference, a failed read and an empty text all give an empty view, so callers need one
  // test. The view points at the bytes the reference handed out and owns nothing.
  if (!reference || host::failed(zunsraw(nullptr, reference, &text, &length)) || !text ||
      length <= 0) {
    return {};
  }
  return {text, static_cast<size_t>(length)};
}

struct OutputTypeWord {
  std::string_view word;
  int32_t type;
};
// The word "xml" is not in this table, so an XML tagset gets output_type::other. Code that must
// recognise XML, such as flush_buf and reference_encoding, therefore compares the kept output type
// text as well.
constexpr OutputTypeWord output_types[] = {{"html", output_type::html},
                                           {"er", output_type::er},
                                           {"csv", output_type::csv},
                                           {"wml", output_type::wml},
                                           {"latex", output_type::latex}};

int32_t output_type_of(std::string_view word) {
  for (const OutputTypeWord& t : output_types) {
    if (wzsteqn(word.data(), static_cast<int32_t>(word.size()), t.word.data(),
                static_cast<int32_t>(t.word.size())) == 1) {
      return t.type;
    }
  }
  return output_type::other;
}

// What new reads from its creation list.
struct Creation {
  // Stands when the creation list has no tagset item. An item that is present replaces it, even
  // with an empty text.
  std::string_view tagset = default_tagset;
  // These views point into the caller's items, so a Creation may be used only while the creation
  // list is alive. That holds in document_new, which uses it within the same call.
  std::string_view title, url, translate_table, base_name, encoding_name, xml_schema,
      xml_data_form;
  VariableResolver resolver = nullptr;
  void* resolver_context = nullptr;
  // Minus one means that no indent was asked for. Zero is a real request and overrides the
  // tagset's own step.
  int32_t indent = -1;
  const EventNameEntry* names = nullptr;
  int32_t name_count = 0;
};

Creation read_creation(int32_t count, AttributeItem* list) {
  Creation c;
  // The first item is the place where the new object is answered, so a list of one item carries no
  // settings and the defaults stand.
  if (count <= 1) return c;
  kel::for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    switch (item.code) {
      case da::tagset_name: c.tagset = kel::item_text(item); break;
      case da::title: c.title = kel::item_text(item); break;
      case da::url: c.url = kel::item_text(item); break;
      case da::resolver:
        // The list carries the function as a plain address, which is why a reinterpret_cast is
        // needed here while the data pointers below get by with less.
        c.resolver = reinterpret_cast<VariableResolver>(kel::item_object(item));
        break;
      case da::translate_table: c.translate_table = kel::item_text(item); break;
      case da::indent: c.indent = kel::item_int(item); break;
      case da::base_name_in: c.base_name = kel::item_text(item); break;
      case da::encoding_name: c.encoding_name = kel::item_text(item); break;
      case da::resolver_context: c.resolver_context = kel::item_object(item); break;
      case da::name_table:
        c.names = static_cast<const EventNameEntry*>(kel::item_object(item));
        break;
      case da::name_count: c.name_count = kel::item_int(item); break;
      case da::xml_schema: c.xml_schema = kel::item_text(item); break;
      case da::xml_data_form: c.xml_data_form = kel::item_text(item); break;
      default: break;
    }
  });
  return c;
}

// The call goes through the delete slot of the object's own class. For a half-built document that
// leads to document_delete, and for the string manager to that class's own deletion.
Status destroy(Object* object) {
  return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                         nullptr);
}

// Step 5: the tagset by its name, then under "tagsets.", then the default one.
Status look_up_tagset(Object* string_manager, std::string_view name, Object** tagset) {
  *tagset = find_tagset(string_manager, name);
  if (*tagset) return host::status::ok;
  // A tagset called "mine" is looked for here as "tagsets.mine". A negative length from the
  // concatenation is taken as an empty name rather than being turned into a huge unsigned size.
  char prefixed[tagset_name_room + 1] = {};
  const int32_t length = wzstcat(prefixed, tagset_name_room, '.', 2, "tagsets", 7, name.data(),
                                 static_cast<int32_t>(name.size()));
  *tagset = find_tagset(string_manager,
                        std::string_view(prefixed, static_cast<size_t>(std::max(0, length))));
  if (*tagset) return host::status::ok;
  // This is logged even when the default tagset is then found, so a document can be made
  // successfully and still leave this message about the name that was asked for.
  xpmlog(580, doc_message::tagset_not_found, static_cast<int32_t>(name.size()), name.data());
  *tagset = find_tagset(string_manager, fallback_tagset);
  if (*tagset) return host::status::ok;
  xpmlog(580, doc_message::no_default_tagset);
  return host::status::quiet_failure;
}

// Copies the event names into a table in the document's pool, taking the caller's table if it has
// entries and the built-in list otherwise. The copy means that the caller's table need not outlive
// the creation. document_delete frees it.
Status make_name_table(Object* self, DocumentFields& f, const Creation& c) {
  std::vector<std::string_view> names;
  // A table pointer without a positive count is treated as no table at all.
  if (c.names && c.name_count > 0) {
    for (int32_t i = 0; i < c.name_count; ++i)
      names.emplace_back(c.names[i].name, static_cast<size_t>(std::max(0, c.names[i].length)));
  } else {
    names.assign(std::begin(zunevtlist), std::end(zunevtlist));
  }
  auto* table = static_cast<EventName*>(vmalloc_handler(
      self->pool, names.size() * sizeof(EventName), pool_flags));
  if (!table) return host::status::no_memory;
  for (size_t i = 0; i < names.size(); ++i) {
    // A longer name is cut to event_name_size bytes. A name that fills the array has no zero byte
    // after it, so readers must go by the length field.
    const size_t n = std::min(names[i].size(), static_cast<size_t>(event_name_size));
    std::memset(table[i].name, 0, sizeof table[i].name);
    if (n > 0) std::memcpy(table[i].name, names[i].data(), n);
    table[i].length = static_cast<int32_t>(n);
    table[i].event = nullptr;
  }
  // The pointer and its count are stored together after the table has been filled, so the document
  // never holds a table with unset entries.
  f.events.names = table;
  f.events.name_count = static_cast<int32_t>(names.size());
  return host::status::ok;
}

// Sets one text through the attribute services rather than by writing the field, because these
// texts are declared as owned strings in the class's tables.
Status set_text(Object* self, int16_t code, std::string_view text) {
  kel::ItemList items{kel::string_item(code, text)};
  return kel::set_attributes(self, items);
}

// Steps 14-19: encoding, date, time and versions.
Status set_run_texts(Object* self, const Creation& c, bool generic) {
  kel::markup::MarkupDocumentFields* m = markup_fields(self);
  // The creation list's texts are the starting values and are copied into strings of their own,
  // since the output agent's answers may replace them below.
  std::string encoding(c.encoding_name), translate(c.translate_table), written;
  const Object* owner = m ? m->generic.output_agent : nullptr;
  if (owner) {
    kel::ItemList items{kel::result_item(da::encoding_name, host::type::string),
                        kel::result_item(da::translate_table, host::type::string),
                        kel::result_item(da::encoding, host::type::string)};
    // If the agent answers, its three texts replace the creation list's even when they are empty.
    // If the request fails, the creation list's texts stand and no written encoding is known.
    if (!host::failed(kel::get_attributes(const_cast<Object*>(owner), items))) {
      encoding = kel::item_text(items[0]);
      translate = kel::item_text(items[1]);
      written = kel::item_text(items[2]);
    }
  }
  // A single blank counts as no encoding name, so the lookup below can still supply one.
  if (encoding == " ") encoding.clear();
  // The name a file declares must be that of its bytes: an agent that names the encoding
  // its streams write in (and no character set) gives that one, not the session's.
  if (encoding.empty() && translate.empty()) {
    // The lookup runs when neither an encoding name nor a translate table is known. It gets the
    // agent's written encoding, or null when there is none. The returned length is clamped to 0
    // through 50, so a wrong length cannot read past the buffer.
    char buffer[encoding_room + 1] = {};
    int32_t length = encoding_room;
    zunnlse(self->pool->owner_context, written.empty() ? nullptr : written.data(),
            static_cast<int32_t>(written.size()), buffer, &length);
    encoding.assign(buffer, static_cast<size_t>(std::clamp(length, 0, encoding_room)));
  }

  // Starts out as the template text. With GENERIC on, or when the IS8601DT format cannot be
  // loaded, the date is therefore stored as "YYYY-MM-DD" and the time as "HH:MM:SS".
  char date[sizeof date_template];
  std::memcpy(date, date_template, sizeof date);
  // Cleared first, because wzosinf is skipped for a generic document and the fields are still
  // looked at below.
  host::SystemInformation info{};
  if (!generic) {
    wzosinf(&info);
    const double now = wzdttme();
    void* format = nullptr;
    if (!host::failed(xfrname("IS8601DT", 8, 70, &format)))
      xfxpn(format, &now, date, 19);
  }
  const char* version = zkelver();
  // A time of day with a blank leading hour reads "07:05:00", not " 7:05:00".
  wzstrns(date + 11, 8, "0", " ", 1);
  std::string_view version_text = version ? std::string_view(version) : std::string_view();
  while (!version_text.empty() && version_text.back() == ' ') version_text.remove_suffix(1);
  while (!version_text.empty() && version_text.front() == ' ') version_text.remove_prefix(1);
  // Blanks are removed from both ends before the cut to 8 characters, so leading blanks do not use
  // up the room.
  version_text = version_text.substr(0, 8);
  // The whole fixed-size field is passed, with whatever padding it holds. A generic document gets
  // length 0 here and its fixed text further down.
  const std::string_view long_version(info.long_version, generic ? 0 : sizeof info.long_version);

  // The resolved encoding goes into both encoding_name and encoding, whether it came from the
  // creation list, the agent or the lookup. Time and date are cut from the one buffer:
  // "2024-03-05T07:08:09" gives "07:08:09" from offset 11 and "2024-03-05" from offset 0.
  kel::ItemList items{kel::string_item(da::time, std::string_view(date + 11, 8)),
                      kel::string_item(da::date, std::string_view(date, 10)),
                      kel::string_item(da::long_version, long_version),
                      kel::string_item(da::version, version_text),
                      kel::string_item(da::encoding_name, encoding),
                      kel::string_item(da::translate_table, translate),
                      kel::string_item(da::xml_schema, c.xml_schema),
                      kel::string_item(da::xml_data_form, c.xml_data_form),
                      kel::string_item(da::encoding, encoding),
                      kel::string_item(da::empty, std::string_view())};
  if (Status s = kel::set_attributes(self, items); host::failed(s)) return s;
  // An operator text that the document already has is kept. The system's text fills the gap, and
  // not for a generic document.
  if (m && m->operator_text.length == 0 && !generic && info.operator_text) {
    kel::ItemList op{kel::string_item(kel::markup::doc_attr::operator_text, info.operator_text,
                                      info.operator_length)};
    if (Status s = kel::set_attributes(self, op); host::failed(s)) return s;
  }
  if (generic) {
    // Replaces the empty long version and the real version set above with fixed texts, so neither
    // depends on the installation the document is made on.
    kel::ItemList fixed{kel::string_item(da::long_version, host::generic_long_version),
                        kel::string_item(da::version, host::generic_version)};
    return kel::set_attributes(self, fixed);
  }
  return host::status::ok;
}

// Carries out the numbered steps on an object its parent class has already made. The order
// matters: the string manager is needed to find the tagset, the tagset gives the output type and
// default event, and the output type decides on the LaTeX renewal. A failing step returns at once
// and leaves what was made in the fields, for document_new to clear away through document_delete.
Status build(Object* self, void* class_argument, DocumentFields& f, const Creation& c,
             bool generic, int32_t count, AttributeItem* list) {
  // 3.
  f.events.resolver = c.resolver;
  f.events.resolver_context = c.resolver_context;
  f.events.at_line_start = 1;
  {
    kel::ItemList items{kel::string_item(da::base_name, c.base_name),
                        kel::string_item(da::url, c.url), kel::string_item(da::title, c.title)};
    if (Status s = kel::set_attributes(self, items); host::failed(s)) return s;
  }
  // 4.
  {
    // The string manager is created with the document's pool as its owner context and is kept in
    // the event state. The tagset and event lookups that follow all take it as an argument.
    kel::ItemList items{kel::string_item(host::attr::class_namespace, "zun"),
                        kel::string_item(host::attr::class_name, "string_manager"),
                        kel::result_item(host::attr::created_object, host::type::object),
                        kel::pointer_item(host::attr::owner_context, self->pool)};
    if (Status s = wobmth(kel::factory_of_request(class_argument), nullptr,
                          host::selector::create, items.count(), items.data());
        host::failed(s)) {
      return s;
    }
    f.events.string_manager = static_cast<Object*>(kel::item_object(items[2]));
    // A create call can report success and still leave no object in the result item. That is
    // treated as a failure, because the following lookups need the manager.
    if (!f.events.string_manager) return host::status::no_class;
  }
  // 5.
  if (Status s = look_up_tagset(f.events.string_manager, c.tagset, &f.events.tagset);
      host::failed(s)) {
    return s;
  }
  // 6.
  void* default_name = nullptr;
  void* type_word = nullptr;
  uint8_t flag_byte = 0;
  {
    // The answers are picked up by position: item 2 is the default event, 3 the indent step and 4
    // the output type. An item inserted earlier in the list shifts these numbers. Item 1 passes
    // the address of a byte that the tagset can fill with flags.
    kel::ItemList items{kel::result_item(host::attr::positional, host::type::object_array),
                        kel::pointer_item(host::attr::positional, &flag_byte),
                        kel::result_item(host::template_attr::default_event, host::type::text_reference),
                        kel::result_item(host::template_attr::indent, host::type::int32),
                        kel::result_item(host::template_attr::output_type, host::type::text_reference)};
    if (Status s = kel::send_attributes(f.events.tagset, host::template_selector::export_interface,
                                        items);
        host::failed(s)) {
      return s;
    }
    default_name = kel::item_object(items[2]);
    // The tagset's step is provisional, since step 9 replaces it when the creation list gave an
    // indent of zero or more. With 2 from the tagset and 0 from the list, the document ends up
    // with 0.
    f.events.indent_step = kel::item_int(items[3]);
    type_word = kel::item_object(items[4]);
  }
  // Bit 0 of the flag byte is the stacking setting. The other bits are ignored here.
  f.stacking = flag_byte & 1;
  const std::string_view type_text = reference_text(type_word);
  // The word itself is kept next to the number derived from it, because flush_buf and
  // reference_encoding recognise XML by this text.
  if (Status s = set_text(self, da::output_type_text, type_text); host::failed(s)) return s;
  // 7.
  f.output_type = output_type_of(type_text);
  // LaTeX documents make their environments and fonts in the "LATEX" namespace. The factory's
  // own items stay out of the renewal, which would name this class again.
  if (f.output_type == output_type::latex) {
    if (Status s = set_text(self, namespace_text, "LATEX"); host::failed(s)) return s;
    kel::ItemList renewal;
    // The first item is skipped because it holds the new object, which document_new has yet to
    // hand back to its caller.
    if (count > 1) {
      kel::for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
        if (item.code != host::attr::class_namespace && item.code != host::attr::class_name &&
            item.code != host::attr::created_object)
          renewal.add(item);
      });
    }
    if (Status s = kel::send_attributes(self, doc_selector::renew, renewal); host::failed(s))
      return s;
  }
  // 8.
  const std::string_view default_text = reference_text(default_name);
  // A tagset that names no default event leaves default_event null. The cellspec event may then be
  // null as well, since it falls back on the default.
  if (!default_text.empty()) {
    f.events.default_event = static_cast<Object*>(
        zungstl(f.events.tagset, f.events.string_manager, 0, default_text.data(),
                static_cast<int32_t>(default_text.size())));
  }
  // An event that the tagset defines under the name "cellspec" is used for cells' specifications;
  // without one the default event takes its place, so later code has one pointer to follow.
  f.cellspec_event = static_cast<Object*>(
      zungstl(f.events.tagset, f.events.string_manager, 0, "cellspec", 8));
  if (!f.cellspec_event) f.cellspec_event = f.events.default_event;
  // 9.
  if (c.indent >= 0) f.events.indent_step = c.indent;
  // 10.
  if (Status s = make_name_table(self, f, c); host::failed(s)) return s;
  // 11.
  {
    // Sent after step 5 because get_special_chars, which answers for the character map, reads the
    // tagset from the event state.
    kel::ItemList none;
    if (Status s = kel::send_attributes(self, ms::charmap, none); host::failed(s)) return s;
  }
  // 12.
  {
    // A second export request to the same tagset, this time for its split and space texts. The
    // flag address is null because the flags were already taken in step 6.
    kel::ItemList items{kel::result_item(host::attr::positional, host::type::object_array),
                        kel::pointer_item(host::attr::positional, nullptr),
                        kel::result_item(host::template_attr::space, host::type::text_reference),
                        kel::result_item(host::template_attr::split, host::type::text_reference)};
    if (Status s = kel::send_attributes(f.events.tagset, host::template_selector::export_interface,
                                        items);
        host::failed(s)) {
      return s;
    }
    // get_split and get_space later answer from these two fields. The space text is item 2 and the
    // split text item 3 of the request above, the reverse of the order in which they are set.
    kel::ItemList texts{
        kel::string_item(da::split, reference_text(kel::item_object(items[3]))),
        kel::string_item(da::space, reference_text(kel::item_object(items[2])))};
    if (Status s = kel::set_attributes(self, texts); host::failed(s)) return s;
  }
  // 13-19.
  return set_run_texts(self, c, generic);
}

Status document_new(void* info, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  // 1.
  int32_t generic = 0;
  xoptbgt("GENERIC", &generic);
  // 2.
  const Creation c = read_creation(count, list);
  Status status = kel::parent_new(info, class_argument, count, list);
  // No object is deleted on this path: the parent class did not deliver one, and build has not yet
  // run.
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(kel::item_object(list[0]));
  DocumentFields& f = fields_of(self, class_argument);
  status = build(self, class_argument, f, c, generic != 0, count, list);
  if (host::failed(status)) {
    // Half a document is no document: it goes again.
    destroy(self);
    // The caller's item must not go on pointing at the object that was just deleted.
    list[0].value.address = nullptr;
    return status;
  }
  return host::status::ok;
}

// Also runs on a document that build left half finished, which is why each pointer is tested
// before its release. A failure in step 4, for instance, leaves both the string manager and the
// name table null.
Status document_delete(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields_of(object, class_argument);
  Status status = host::status::ok;
  if (f.events.string_manager) {
    status = destroy(f.events.string_manager);
    f.events.string_manager = nullptr;
  }
  if (!host::failed(status) && f.events.names) {
    vmfree_handler(self->pool, f.events.names, -1, pool_flags);
    f.events.names = nullptr;
  }
  free_blocked_events(f.events, self->pool);
  // Comes last, because the fields and the pool of the object are still in use up to here. The
  // returned status is that of deleting the string manager, not of this call.
  kel::parent_delete(object, class_argument, count, list);
  return status;
}

// ---- services the markup base asks for

Status get_special_chars(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  auto* map = static_cast<kel::markup::SpecialCharacters*>(kel::item_object(list[0]));
  if (!map) return host::status::bad_request;
  const AttributeItem* blank = kel::find_item(list + 1, count - 1, da::space);
  // 1.
  kel::ItemList items{kel::result_item(host::attr::positional, host::type::object_array),
                      kel::pointer_item(host::attr::positional, nullptr),
                      kel::result_item(host::template_attr::map, host::type::text_reference),
                      kel::result_item(host::template_attr::map_substitutions,
                                       host::type::text_reference),
                      kel::result_item(host::template_attr::space, host::type::text_reference)};
  if (Status s = kel::send_attributes(f.events.tagset, host::template_selector::export_interface,
                                      items);
      host::failed(s)) {
    return s;
  }
  const std::string_view mapped = reference_text(kel::item_object(items[2]));
  const std::string_view replacements = reference_text(kel::item_object(items[3]));
  const std::string_view space = reference_text(kel::item_object(items[4]));
  // 2.
  std::string characters(mapped);
  // Three things are needed for the blank to be mapped: the caller passed the space item, its
  // value is not zero, and the tagset has a space text.
  const bool with_blank = blank && kel::item_int(*blank) != 0 && !space.empty();
  // 3.
  std::vector<std::string_view> pieces;
  if (!replacements.empty()) {
    // The replacements text brings its own separator as its first character, so "/one/two" and
    // ",one,two" are both split correctly. The cast to an unsigned byte keeps a separator above
    // 127 from becoming negative.
    const int32_t separator = static_cast<uint8_t>(replacements.front());
    int32_t state = 0;
    // ztxnext reports the last piece by making the state negative, so that piece is still added
    // before the loop ends. A failed call leaves the pieces found so far to the count check below.
    while (state >= 0) {
      int32_t offset = 0;
      int32_t length = 0;
      if (host::failed(ztxnext(separator, replacements.data(),
                               static_cast<int32_t>(replacements.size()), 0, &state, &offset,
                               &length))) {
        break;
      }
      pieces.push_back(replacements.substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
    }
  }
  // 4.
  if (pieces.size() != characters.size()) {
    xpmlog(580, doc_message::map_mismatch, static_cast<int32_t>(mapped.size()), mapped.data(),
           static_cast<int32_t>(replacements.size()), replacements.data());
    return host::status::quiet_failure;
  }
  if (with_blank) {
    // Added after the comparison, since the tagset's two texts do not include the blank. A map of
    // 3 characters passes the check as 3 and leaves here as 4.
    characters += ' ';
    pieces.push_back(space);
  }
  const auto n = static_cast<int32_t>(characters.size());
  // Cleared before the empty return and the allocations, so both an empty map and a lack of memory
  // leave the caller with a zero count and null pointers.
  map->count = 0;
  map->characters = nullptr;
  map->substitutions = nullptr;
  if (n == 0) return host::status::ok;
  auto* copied = static_cast<char*>(vmalloc_handler(self->pool, static_cast<size_t>(n), pool_flags));
  auto* substitutions = static_cast<kel::markup::Substitution*>(vmalloc_handler(
      self->pool, static_cast<size_t>(n) * sizeof(kel::markup::Substitution), pool_flags));
  // Either allocation may have succeeded alone, so each is tested and freed separately.
  if (!copied || !substitutions) {
    if (copied) vmfree_handler(self->pool, copied, -1, pool_flags);
    if (substitutions) vmfree_handler(self->pool, substitutions, -1, pool_flags);
    return host::status::no_memory;
  }
  std::memcpy(copied, characters.data(), characters.size());
  for (int32_t i = 0; i < n; ++i) {
    // A replacement longer than 20 bytes is cut: one of 25 bytes keeps its first 20. The stored
    // length is that of the cut text.
    const std::string_view piece = pieces[static_cast<size_t>(i)].substr(0, substitution_room);
    std::memset(substitutions[i].text, 0, sizeof substitutions[i].text);
    std::memcpy(substitutions[i].text, piece.data(), piece.size());
    substitutions[i].length = static_cast<int32_t>(piece.size());
  }
  // From here the caller's map holds the pointers to both arrays; the document's own fields keep
  // no copy of them.
  map->count = n;
  map->characters = copied;
  map->substitutions = substitutions;
  return host::status::ok;
}

// The author's own markup passes; every other text is cleaned (markup::author_markup).
Status no_clean(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count < 1) return host::status::bad_request;
  const kel::markup::MarkupDocumentFields* m = markup_fields(static_cast<Object*>(object));
  const int32_t markup =
      kel::markup::author_markup(m ? kel::markup::oda_fields(m->generic.output_agent) : nullptr,
                                 kel::item_text(list[0]));
  // The answer goes to the caller's result item after the text, or replaces the text.
  if (count > 1) {
    kel::put_int(list[1], markup);
  } else {
    // Overwrites the text that was passed in, which is why the answer has to be worked out before
    // this point.
    list[0] = kel::int_item(host::attr::positional, markup);
  }
  return host::status::ok;
}

// Shared by get_split and get_space. The first item is replaced by the field's text and length,
// whatever the caller had put there.
Status answer_text(int32_t count, AttributeItem* list, const host::StringField& field) {
  if (count < 1) return host::status::bad_request;
  // An empty text still points somewhere: callers copy it as it stands.
  list[0] = kel::string_item(host::attr::positional, field.text ? field.text : "", field.length);
  return host::status::ok;
}

Status get_split(void* object, void* class_argument, int32_t, int32_t count,
                 AttributeItem* list) {
  return answer_text(count, list, fields_of(object, class_argument).split);
}

Status get_space(void* object, void* class_argument, int32_t, int32_t count,
                 AttributeItem* list) {
  return answer_text(count, list, fields_of(object, class_argument).space);
}

// The control characters a markup page may not hold are written as "?" (markup/mrkctrl.h):
// in XML and WML all but tab, line feed and carriage return, in HTML DEL too. XML allows
// neither U+FFFE nor U+FFFF either: they are written as U+FFFD.
Status flush_buf(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields_of(object, class_argument);
  kel::markup::MarkupDocumentFields* m = markup_fields(self);
  const std::string_view type = text_of(f.output_type_text);
  // WML is known by its type number, XML by its text, since XML has no number of its own in
  // output_types.
  const bool xml_family =
      f.output_type == output_type::wml ||
      wzstcom(type.data(), static_cast<int32_t>(type.size()), "xml", 3) == 0;
  const bool html = f.output_type == output_type::html;
  if (m && m->put.output_buffer && (xml_family || html)) {
    char* const data = m->put.output_buffer;
    const size_t length = m->put.output_length > 0 ? static_cast<size_t>(m->put.output_length) : 0;
    // The buffer is changed in place and its length is left alone, so whatever is written must
    // take as many bytes as it replaces.
    const bool replaced = kel::markup::replace_controls(data, length, html);
    // The flag is kept in the document, so the note appears once however many buffers are flushed.
    if (replaced && !f.forbidden_replaced) {
      f.forbidden_replaced = 1;
      if (html)
        xpslog("%2zControl characters that HTML does not allow were written as \"?\".");
      else
        xpslog("%2zControl characters that XML does not allow were written as \"?\".");
    }
    // EF BF BE and EF BF BF (U+FFFE, U+FFFF) become EF BF BD, U+FFFD, of the same length; a
    // word of ASCII alone is passed over.
    bool noncharacter = false;
    // Kept in the document between flushes, because a character may be split over two buffers. If
    // one ends in EF BF and the next starts with BE, that first byte still becomes BD.
    int32_t& lead = f.noncharacter_lead;
    const auto mend = [&](char& c) {
      const auto byte = static_cast<uint8_t>(c);
      // The state counts how much of EF BF has been seen. EF BF BE moves it from 0 to 1 to 2, and
      // the last byte is then changed to BD. For EF BF BD the third byte matches nothing and the
      // state returns to 0. A new EF starts again at 1.
      if (lead == 2 && (byte == 0xBE || byte == 0xBF)) {
        c = static_cast<char>(0xBD);
        noncharacter = true;
        lead = 0;
      } else if (byte == 0xEF) {
        lead = 1;
      } else {
        lead = lead == 1 && byte == 0xBF ? 2 : 0;
      }
    };
    constexpr uint64_t high_bits = 0x8080808080808080ull;
    size_t i = 0;
    for (; xml_family && i + 8 <= length; i += 8) {
      uint64_t word;
      // Copied rather than read through a cast pointer, as the buffer need not be aligned for a
      // 64-bit read. The test looks at the top bit of all eight bytes, so byte order does not
      // matter.
      std::memcpy(&word, data + i, sizeof word);
      if (word & high_bits) {
        for (size_t j = i; j < i + 8; ++j) mend(data[j]);
      } else {
        // Eight ASCII bytes end a sequence that was begun before them. Without this reset, an EF
        // BF left over from earlier could wrongly change a byte after the skipped word.
        lead = 0;
      }
    }
    // Takes the bytes that do not fill a word. With a length of 21 the loop above covers 0 to 15
    // and this one 16 to 20.
    for (; xml_family && i < length; ++i) mend(data[i]);
    if (noncharacter && !f.noncharacter_replaced) {
      f.noncharacter_replaced = 1;
      xpslog("%2zThe characters U+FFFE and U+FFFF, which XML does not allow, were written as "
             "U+FFFD.");
    }
  }
  // The parent class gets the call unchanged and does the flushing, so the buffer has to be
  // corrected before this point.
  return wobmth(self, static_cast<host::ClassLoadRequest*>(class_argument)->parent_class, selector,
                count, list);
}

// A function's text is what its event writes. The event's pieces are collected in the put
// block's alternate buffer (the collect flag alone keeps only what put_string and the cleaner
// see, and the event writes through putit), and the value reaches the event as VALUE, since
// a positional item is no call attribute.
Status format_function(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  kel::markup::MarkupDocumentFields* m = markup_fields(self);
  if (!m) return host::status::bad_request;
  const AttributeItem* function = kel::find_item(list, count, da::function_name);
  const AttributeItem* value = kel::find_item(list, count, da::function_value);
  const AttributeItem* out = kel::find_item(list, count, da::gen_string);
  // Tested before the put block is touched, so a bad request leaves its state as it was. The value
  // may be missing and is then passed as an empty text.
  if (!function || !out) return host::status::bad_request;
  kel::PutBlock& b = m->put;
  // The alternate buffer may already be in use by an outer collection. Its state and length are
  // remembered, so that this function's text can be told apart from what was there before.
  const int32_t was_alternate = b.alternate;
  const int32_t kept_length = b.alternate_length;
  b.collect = 1;
  b.alternate = 1;
  AttributeItem items[] = {
      kel::string_item(host::attr::positional, kel::item_text(*function)),
      kel::string_item(da::value, value ? kel::item_text(*value) : std::string_view())};
  Status status = wobmth(self, nullptr, sel::event_out, 2, items);
  if (!host::failed(status)) {
    auto* gen = static_cast<kel::GenString*>(kel::item_object(*out));
    // Takes the part written since the event began: with 100 bytes kept and 130 now present, 30
    // bytes from offset 100. The buffer pointer is read after the event, so a buffer that was
    // moved while growing causes no trouble.
    if (set_gen_string(nullptr, self->pool, gen, b.alternate_buffer + kept_length,
                       b.alternate_length - kept_length, -129, 8) < 0) {
      status = host::status::no_memory;
    }
  }
  // Runs after a failed event too. Setting the length back drops the function's text from the
  // alternate buffer, so an outer collection goes on where it stood.
  b.alternate_length = kept_length;
  b.alternate = was_alternate;
  b.collect = 0;
  b.clean_length = 0;
  return status;
}

// Given to the event view as a function with the markup fields as its context. The slots are
// thereby read at the moment they are needed, not fixed when the view is built.
AttributeItem* current_slots(void* markup) {
  return static_cast<kel::markup::MarkupDocumentFields*>(markup)->generic.current_slots;
}

Status document_event_out(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  DocumentFields& f = fields_of(object, class_argument);
  // XML.DOCUMENT's parent is MARKUP.DOCUMENT.
  auto* m = &kel::parent_data<kel::markup::MarkupDocumentFields>(object, class_argument);
  EventDocument& view = f.event_document;
  // The view is built at the first event and kept in the document's fields. It mostly holds
  // addresses of fields, so a title or date that is set later is seen without building it again.
  if (!view.object) {
    view = {.object = static_cast<Object*>(object),
            .parent_class = static_cast<host::ClassLoadRequest*>(class_argument)->parent_class,
            .state = &f.events,
            .put = &m->put,
            .owner = nullptr,
            .style_element = nullptr,
            .texts = {.anchor = &f.anchor,
                      .encoding = &f.encoding,
                      .space = &f.space,
                      .split = &f.split,
                      .author = &m->author,
                      .operator_text = &m->operator_text,
                      .date = &f.date,
                      .version = &f.version,
                      .long_version = &f.long_version,
                      .title = &f.title,
                      .time = &f.time,
                      .xml_schema = &f.xml_schema,
                      .xml_data_form = &f.xml_data_form},
            .current_slots = &current_slots,
            .slots_context = m,
            .markup = m};
  }
  // The owner is a copy of the agent pointer and not the address of a field, so it has to be
  // refreshed at each event to follow a change of agent.
  view.owner = m->generic.output_agent;
  return event_out(view, count, list);
}

// An XML, WML or HTML document written in an encoding that lacks some of its characters
// (Latin-1 has no Greek): each such character becomes a numeric character reference, &#N;,
// which keeps it where the file would hold "?". The answer is the file's encoding id, or 0
// when no reference is wanted: another kind of document, a file in the session encoding, or
// a session that is not UTF-8.
int32_t reference_encoding(Object* self, DocumentFields& f) {
  // The field has three states: 0 means undecided, -1 means that no references are wanted, and a
  // positive value is the encoding id. The maximum turns -1 into the 0 that callers expect.
  if (f.reference_encoding != 0) return std::max(f.reference_encoding, 0);
  // Stored before the tests, so that each early return below leaves a settled "no" behind and the
  // agent is not asked again at the next write.
  f.reference_encoding = -1;
  const std::string_view type = text_of(f.output_type_text);
  const bool markup = f.output_type == output_type::html || f.output_type == output_type::wml ||
                      wzstcom(type.data(), static_cast<int32_t>(type.size()), "xml", 3) == 0;
  const kel::markup::MarkupDocumentFields* m = markup_fields(self);
  const host::GlobalControlBlock* gcb = v_global_gcb_anchor;
  if (!markup || !m || !m->generic.output_agent || !gcb || !gcb->encoding ||
      gcb->encoding->current_id != utf8_id)
    return 0;
  kel::ItemList written{kel::result_item(da::encoding, host::type::string)};
  if (host::failed(kel::get_attributes(const_cast<Object*>(m->generic.output_agent), written)))
    return 0;
  const std::string_view name = kel::item_text(written[0]);
  int32_t id = 0;
  // A missing or blank name, an unknown encoding, UTF-8 itself and id 0 all leave the bytes as
  // they are, since there is nothing to substitute or no way to tell.
  if (name.empty() || name == " " ||
      host::failed(wztxcei(0, name.data(), static_cast<int32_t>(name.size()), &id)) ||
      id == utf8_id || id == 0)
    return 0;
  f.reference_encoding = id;
  return id;
}

// The bytes with every UTF-8 character that the encoding lacks as &#N;. A character split
// between two writes passes as it is, for the file to put together.
bool with_references(std::string_view data, int32_t encoding, std::string& out) {
  bool changed = false;
  for (size_t i = 0; i < data.size();) {
    const auto lead = static_cast<uint8_t>(data[i]);
    // The lead byte gives the length: C2 to DF starts two bytes, E0 to EF three and F0 to F4 four.
    // ASCII, stray continuation bytes and bytes that cannot start a character count as one and
    // pass unchanged.
    const size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    // If a character's end lies beyond this text, its first bytes are copied one by one. The rest
    // arrives in the next write as continuation bytes, which count as length one and pass in the
    // same way.
    if (length == 1 || i + length > data.size()) {
      out += data[i++];
      continue;
    }
    const std::string_view character = data.substr(i, length);
    i += length;
    char converted[8];
    int32_t room = sizeof converted;
    // The conversion is a test of whether the encoding has the character. Its result is thrown
    // away and the original UTF-8 bytes are passed on.
    if (!host::failed(wztxcod(utf8_id, encoding, character.data(),
                              static_cast<int32_t>(length), converted, &room))) {
      out += character;
      continue;
    }
    // The mask keeps the lead byte's payload: 1F for two bytes, 0F for three, 07 for four. Greek
    // alpha is CE B1: CE gives 0E, shifted by six 380, and with 31 from B1 it is 3B1, so "&#945;"
    // is written.
    uint32_t code = lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<uint8_t>(character[k]) & 0x3Fu);
    out += "&#" + std::to_string(code) + ";";
    changed = true;
  }
  return changed;
}

// A document's bytes on their way to its file: a LaTeX document's characters that the base
// fonts do not show take their bracketed form (the first such character of a file is noted
// once), and a markup document's characters that its file's encoding lacks are referenced.
Status document_write(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  host::ClassNode* parent = static_cast<host::ClassLoadRequest*>(class_argument)->parent_class;
  DocumentFields& f = fields_of(object, class_argument);
  namespace ma = kel::markup::doc_attr;
  const AttributeItem* buffer = kel::find_item(list, count, ma::buffer);
  const AttributeItem* bytes = kel::find_item(list, count, ma::byte_count);
  const auto* data = buffer ? static_cast<const char*>(kel::item_object(*buffer)) : nullptr;
  // Without both a buffer and a byte count there is nothing to rewrite, and the parent class gets
  // the call as it came.
  if (!data || !bytes) return wobmth(self, parent, selector, count, list);
  const std::string_view text(data, static_cast<size_t>(std::max(kel::item_int(*bytes), 0)));
  // Must stay alive until the parent's write has returned, because the new item list points at its
  // characters.
  std::string shown;
  if (f.output_type == output_type::latex) {
    // The carry belongs to the document and not to this call, so that state can pass from one
    // write to the next. The result is the first character that was not shown, or 0.
    const uint32_t first = kel::latex::show_characters(text, f.latex_carry, shown);
    kel::markup::MarkupDocumentFields* m = markup_fields(self);
    // The stream last noted is remembered, so further writes to it stay silent while a change of
    // stream allows a new message.
    if (first != 0 && m && f.latex_noted_stream != m->stream) {
      f.latex_noted_stream = m->stream;
      const std::string_view path = text_of(m->path);
      xpmlog(latex_message::set, latex_message::characters_not_shown,
             static_cast<int32_t>(path.size()), path.data(), static_cast<int>(first));
    }
  } else {
    // If no references are wanted, or none turned out to be needed, the original list goes on and
    // the copy in shown is dropped.
    const int32_t encoding = reference_encoding(self, f);
    if (encoding == 0 || !with_references(text, encoding, shown))
      return wobmth(self, parent, selector, count, list);
  }
  // The byte count has to be given anew, as the text may have grown: a two-byte Greek letter
  // becomes a reference of six bytes.
  kel::ItemList write{kel::address_item(ma::buffer, shown.data()),
                      kel::value_item(ma::byte_count, static_cast<int32_t>(shown.size()))};
  return wobmth(self, parent, selector, write.count(), write.data());
}

// A LaTeX document's cleaned text with its right-to-left runs ordered for the engines
// (ltxbidi.h): the markup base cleans it, and a text that holds a right-to-left character is
// written again in its place, its map's replacements counting as the characters they replace.
Status document_clean(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  host::ClassNode* parent = static_cast<host::ClassLoadRequest*>(class_argument)->parent_class;
  const DocumentFields& f = fields_of(object, class_argument);
  kel::markup::MarkupDocumentFields* m = markup_fields(self);
  if (f.output_type != output_type::latex || !m || count < 1)
    return wobmth(self, parent, selector, count, list);
  const AttributeItem* restart =
      kel::find_item(list + 1, count - 1, kel::markup::doc_attr::restart);
  // Works out where the base class will put this text: at 0 when a restart is asked for and
  // nothing is being collected, else after what is already there. It must be found before the call
  // below, which changes clean_length.
  const int32_t start =
      restart && kel::item_int(*restart) != 0 && !m->put.collect ? 0 : m->put.clean_length;
  const Status status = wobmth(self, parent, selector, count, list);
  if (host::failed(status) || m->put.clean_length <= start) return status;
  // Covers just what this call added. If the clean text was 40 bytes long and is now 65, these are
  // the 25 bytes from offset 40, and earlier text is not ordered a second time.
  const std::string_view cleaned(m->put.clean_buffer + start,
                                 static_cast<size_t>(m->put.clean_length - start));
  if (!kel::latex::has_right_to_left(cleaned)) return status;
  std::vector<kel::latex::Replacement> replacements;
  for (int32_t k = 0; k < m->special.count && m->special.substitutions; ++k) {
    const kel::markup::Substitution& s = m->special.substitutions[k];
    // The pairs tell order_runs which single character a replacement stands for. The cast to an
    // unsigned byte keeps characters above 127 from becoming negative values.
    replacements.push_back({std::string_view(s.text, static_cast<size_t>(std::max(s.length, 0))),
                            static_cast<uint8_t>(m->special.characters[k])});
  }
  std::string ordered;
  if (!kel::latex::order_runs(cleaned, replacements, ordered)) return status;
  // Takes back what the base class added, so the append below writes over it. The ordered text is
  // in a string of its own and does not suffer when the buffer it was made from is overwritten.
  m->put.clean_length = start;
  kel::ItemList append{kel::string_item(host::attr::positional, ordered)};
  return kel::send_attributes(self, ms::append_2_clean, append);
}

// ---- the class

using kel::MethodRegistration;
// Methods registered under the ms selectors answer requests of the markup base. Of these, write,
// clean_string and flush_buf do their part and call the parent class themselves, whereas the
// others give the whole answer here.
constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &document_new, host::registration::class_method},
    {ms::format_function, &format_function},
    {ms::no_clean, &no_clean},
    {ms::get_special_chars, &get_special_chars},
    {ms::write, &document_write},
    {ms::clean_string, &document_clean},
    {sel::event_out, &document_event_out},
    {host::selector::delete_object, &document_delete},
    {doc_selector::doc_start, &detail::doc_start},
    {doc_selector::doc_end, &detail::doc_end},
    {doc_selector::top_page, &detail::top_page},
    {doc_selector::zun_tag, &detail::zun_tag},
    {doc_selector::write_styles, &detail::write_styles},
    {doc_selector::write_style, &detail::write_style},
    {doc_selector::code_start, &detail::code_start},
    {doc_selector::contents_start, &detail::contents_start},
    {doc_selector::list_start, &detail::list_start},
    {doc_selector::list_end, &detail::list_end},
    {doc_selector::break_line, &detail::break_line},
    {doc_selector::list_entry, &detail::list_entry},
    {doc_selector::document_ref, &detail::document_ref},
    {doc_selector::format_text, &detail::format_text},
    {doc_selector::line, &detail::line},
    {xml::graph::selector::image, &xml::graph::image},
    {xml::graph::selector::grseg, &xml::graph::grseg},
    {doc_selector::map_start, &detail::map_start},
    {doc_selector::map_end, &detail::map_end},
    {doc_selector::area, &detail::area},
    {doc_selector::href, &detail::href},
    {doc_selector::paragraph, &detail::paragraph},
    {doc_selector::format_paragraph, &detail::format_paragraph},
    {doc_selector::pre_start, &detail::pre_start},
    {doc_selector::pre_end, &detail::pre_end},
    {doc_selector::center_start, &detail::center_start},
    {doc_selector::center_end, &detail::center_end},
    {ms::get_split, &get_split},
    {ms::flush_buf, &flush_buf},
    {ms::get_space, &get_space},
    {xml::graph::selector::create_graph, &xml::graph::create_graph},
    {doc_selector::onload_object_start, &detail::onload_object_start},
    {doc_selector::onload_object_end, &detail::onload_object_end},
    {doc_selector::fillin_window_onload_block, &detail::fillin_window_onload_block},
    {doc_selector::association_start, &detail::association_start},
    {doc_selector::association_end, &detail::association_end},
    {doc_selector::caption_start, &detail::caption_start},
    {doc_selector::caption_end, &detail::caption_end},
};

using kel::stream::field;
using kel::stream::owned_entry;
using kel::stream::owned_string;
// Ties an attribute code to a text field by its offset in DocumentFields. The offsets fit because
// this class has an instance block of its own.
#define XML_TEXT(code, member) owned_string(code, offsetof(DocumentFields, member))
constexpr host::AttributeTableEntry attributes[] = {
    XML_TEXT(da::base_name, base_name),
    XML_TEXT(da::anchor, anchor),
    XML_TEXT(da::url, url),
    XML_TEXT(da::title, title),
    XML_TEXT(da::split, split),
    XML_TEXT(da::space, space),
    XML_TEXT(da::encoding_name, encoding_name),
    XML_TEXT(da::translate_table, translate_table),
    XML_TEXT(da::encoding, encoding),
    XML_TEXT(da::empty, empty),
    XML_TEXT(da::version, version),
    XML_TEXT(da::long_version, long_version),
    XML_TEXT(da::date, date),
    XML_TEXT(da::time, time),
    XML_TEXT(da::output_type_text, output_type_text),
    XML_TEXT(da::xml_schema, xml_schema),
    XML_TEXT(da::xml_data_form, xml_data_form),
    field(da::stacking, offsetof(DocumentFields, stacking), host::type::int32),
    field(da::output_type, offsetof(DocumentFields, output_type), host::type::int32),
};
#undef XML_TEXT

// Repeats the fields listed with XML_TEXT above. A new text attribute needs an entry in both
// tables, since one makes it settable and the other declares its string as owned by the instance.
constexpr host::OwnedStringEntry owned_strings[] = {
    owned_entry(offsetof(DocumentFields, base_name)),
    owned_entry(offsetof(DocumentFields, anchor)),
    owned_entry(offsetof(DocumentFields, url)),
    owned_entry(offsetof(DocumentFields, title)),
    owned_entry(offsetof(DocumentFields, split)),
    owned_entry(offsetof(DocumentFields, space)),
    owned_entry(offsetof(DocumentFields, encoding_name)),
    owned_entry(offsetof(DocumentFields, translate_table)),
    owned_entry(offsetof(DocumentFields, encoding)),
    owned_entry(offsetof(DocumentFields, empty)),
    owned_entry(offsetof(DocumentFields, version)),
    owned_entry(offsetof(DocumentFields, long_version)),
    owned_entry(offsetof(DocumentFields, date)),
    owned_entry(offsetof(DocumentFields, time)),
    owned_entry(offsetof(DocumentFields, output_type_text)),
    owned_entry(offsetof(DocumentFields, xml_schema)),
    owned_entry(offsetof(DocumentFields, xml_data_form)),
};

// The module name is padded with blanks to eight characters.
constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

// Sends an event to the document: the event item first, then the given items, and last the call's
// own items linked in by a continuation item. A null call or a count of zero leaves the link out.
Status raise(Object* document, AttributeItem event, std::initializer_list<AttributeItem> items,
             AttributeItem* call, int32_t call_count) {
  // Nearly every event has a few items: those go out from an array of their own.
  constexpr size_t room = 20;
  // The two extra places are for the event and the continuation. Eighteen items just fit, as 18
  // and 2 make 20, while nineteen take the growing list below.
  if (items.size() + 2 <= room) {
    AttributeItem list[room];
    list[0] = event;
    std::copy(items.begin(), items.end(), list + 1);
    auto count = static_cast<int32_t>(items.size() + 1);
    // The call's items are linked and not copied one by one, so they take a single place however
    // many there are, and must stay valid until event_out returns.
    if (call && call_count > 0) list[count++] = kel::continuation_item(call, call_count);
    return wobmth(document, nullptr, sel::event_out, count, list);
  }
  kel::ItemList list{event};
  for (const AttributeItem& item : items) list.add(item);
  if (call && call_count > 0) list.add(kel::continuation_item(call, call_count));
  return wobmth(document, nullptr, sel::event_out, list.count(), list.data());
}

}  // namespace xml

host::Status xmldoc(host::ClassLoadRequest* request) {
  using namespace xml;
  // Hands the tables above to the class loader. The instance size covers this class's own fields;
  // the markup document's fields come with the parent class.
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "DOCUMENT",
                                   .parent = "MARKUP.DOCUMENT",
                                   .module_names = module_names,
                                   // 2049, and a block of its own: the markup document's
                                   // fields stay where they are.
                                   .class_flags = 2049 | host::class_flags::own_block,
                                   .instance_size = sizeof(DocumentFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .owned_strings = owned_strings});
}
