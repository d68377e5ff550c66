// ZUN.STREAM, the parent of the markup output streams: record separator, encoding, name and
// the translate table written bytes pass through, decided when the stream is made. Its own
// operations do nothing. Also the helpers the stream files share.
#include "markup/mrkstr.h"

#include <algorithm>
#include <cstring>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/ztrttab.h"
#include "host/files.h"
#include "host/services.h"

namespace kel::stream {

using host::AttributeItem;
using host::Object;
using host::Status;

// ---- what the stream files share

AttributeItem* creation_item(int32_t count, AttributeItem* list, int16_t code) {
  if (count <= 1 || !list) return nullptr;
  // The first item is where the new object is answered, so it is left out of the search: of three
  // items, the last two are looked at.
  return kel::find_item(list + 1, count - 1, code);
}

// Deleting through the object's class lets its own delete method give back whatever a
// half-finished creation had obtained. The status is dropped because the caller answers the
// failure that led here.
void discard(Object* object, AttributeItem* list) {
  host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                  nullptr);
  // Cleared so that the creator does not find a deleted object in its result item.
  list[0].value.address = nullptr;
}

Transfer transfer_items(AttributeItem* list, int32_t count) {
  const AttributeItem* buffer = kel::find_item(list, count, host::attr::write_buffer);
  const AttributeItem* bytes = kel::find_item(list, count, host::attr::write_count);
  // The code is tried first and the place second, so an uncoded list of a pointer and 80 gives
  // that buffer and 80 bytes.
  if (!buffer && count > 0) buffer = &list[0];
  if (!bytes && count > 1) bytes = &list[1];
  auto* data = buffer ? static_cast<char*>(kel::item_object(*buffer)) : nullptr;
  // If either part is missing the transfer is empty, not failed. A negative count is raised to 0
  // below, so users of the result need not test its sign.
  if (!data || !bytes) return {nullptr, 0};
  return {data, std::max(kel::item_int(*bytes), 0)};
}

void answer_read(AttributeItem* list, int32_t count, int32_t bytes) {
  AttributeItem* answer = kel::find_item(list, count, attr::read_answer);
  // Without a coded item the third one takes the answer and is given the code and type as well.
  // With neither, the byte count is dropped.
  if (!answer && count > 2) answer = &list[2];
  if (!answer) return;
  answer->code = attr::read_answer;
  answer->type = host::type::value32;
  answer->value.integer = bytes;
}

// Registered below for open, write, copy and close, so a stream class that does not replace one of
// them inherits a request that succeeds without effect.
Status answer_zero(void*, void*, int32_t, int32_t, AttributeItem*) { return 0; }

// The message is logged here and already_reported is answered, which report_once recognises and
// does not log again.
Status refuse_request(void*, void*, int32_t, int32_t, AttributeItem*) {
  xpmlog(message::set, message::no_copy);
  return host::status::already_reported;
}

Status refuse_setsize(void*, void*, int32_t, int32_t, AttributeItem*) {
  xpmlog(message::set, message::no_setsize);
  return host::status::already_reported;
}

Status set_text(Object* object, int16_t code, std::string_view text) {
  // Setting the text by attribute code needs no knowledge of the field layout of the object's
  // class.
  kel::ItemList items{kel::string_item(code, text)};
  return kel::set_attributes(object, items);
}

const uint8_t* translate_table(Object* object) {
  kel::ItemList items{kel::result_item(host::attr::translate_table, host::type::host_pointer)};
  // Null stands both for no table and for a failed request; translated takes null as leave the
  // text alone. The table is the stream's own memory, so the pointer must not be used after the
  // stream is deleted.
  if (host::failed(kel::get_attributes(object, items))) return nullptr;
  return static_cast<const uint8_t*>(kel::item_object(items[0]));
}

host::TaskContext* task_scope() { return v_global_gcb_anchor->task->context; }

void* owner_context(const Object* object) { return object->pool->owner_context; }

Status report_once(int32_t& failed, Status status) {
  if (!host::failed(status)) return status;
  // These two statuses are not logged here, but they do set the flag, so a later failure under the
  // same flag is not logged either. With two ordinary failures in a row, the first is logged and
  // both come back as already_reported.
  const bool logged = host::same_status(status, host::status::already_reported) ||
                      host::same_status(status, host::status::quiet_failure);
  if (!failed && !logged) xprrlog(0, status);
  failed = 1;
  return host::status::already_reported;
}

std::string_view translated(std::string_view text, const uint8_t* table, std::string& scratch) {
  if (!table || text.empty()) return text;
  // The translation works in place, so it is done on a copy. The view returned then points into
  // scratch and holds only until scratch is changed or destroyed; without a table it points to the
  // caller's text.
  scratch.assign(text);
  wzsttbl(scratch.data(), static_cast<int32_t>(scratch.size()), table);
  return scratch;
}

namespace {

// ---- ZUN.STREAM

constexpr int32_t table_bytes = 512;  // the first 256 are the table
constexpr int32_t encoding_name_room = 32;
constexpr int32_t canonical_name_form = 6;
constexpr int32_t fileref_info_items = 256;
constexpr uint32_t trantab_option_flags = 0x101;
constexpr std::string_view ascii = "ASCII";

// The strings are listed again in stream_owned_strings. translate_table is a plain block that
// construct allocates and stream_delete frees by hand.
struct StreamFields {
  host::StringField encoding;   // 2578
  host::StringField cleared;    // 269
  host::StringField name;       // 138
  host::StringField separator;  // 897
  uint8_t* translate_table;     // 898: table_bytes of pool memory, or null
  double size;                  // 381
  Object* attached;             // 233
};

void fill_name(TranslateTableName& name, std::string_view text) {
  // A longer text is cut to the room in name.text, and the rest of a shorter one is filled with
  // blanks. The text must not lie in name.text itself, which is blanked before the copy.
  name.length = static_cast<int16_t>(std::min<size_t>(text.size(), sizeof name.text));
  std::memset(name.text, ' ', sizeof name.text);
  if (name.length > 0) std::memcpy(name.text, text.data(), static_cast<size_t>(name.length));
}

bool is_ascii(const TranslateTableName& name) {
  // Compares just the length in use, so the blank padding plays no part.
  return wzsteqn(name.text, name.length, ascii.data(), static_cast<int32_t>(ascii.size())) != 0;
}

// The TRANTAB option's table, "(NAME,..." or "NAME", replaces the name when it names one.
void trantab_option(TranslateTableName& name) {
  char value[256];
  int32_t length = sizeof value;
  // If the option cannot be read, the name stays as it was, and construct then ends without a
  // table.
  if (host::failed(xyrcgef(0, "TRANTAB", 7, value, &length, trantab_option_flags, task_scope()))) {
    return;
  }
  // The length comes from outside, so it is held to the buffer: 300 would become 256 and a
  // negative one 0.
  std::string_view text(value, static_cast<size_t>(std::clamp<int32_t>(length, 0, sizeof value)));
  if (text.empty()) return;
  // "(NAME,OTHER)" loses its bracket, then everything from the comma on, which leaves "NAME".
  if (text.front() == '(') text.remove_prefix(1);
  const size_t comma = text.find(',');
  if (comma != std::string_view::npos) {
    text = text.substr(0, comma);
  } else {
    text = text.substr(
        0, static_cast<size_t>(wzstrip(text.data(), static_cast<int32_t>(text.size()))));
  }
  // A value such as "(,OTHER)" names no table, so the name is left unchanged.
  if (text.empty()) return;
  fill_name(name, text);
  wzstrup(name.text, name.length);
  xpmlog(message::set, message::trantab_option, static_cast<int32_t>(name.length), name.text);
}

// Steps 2-5 of new, on a stream whose parent part is made. A failure is logged here.
Status construct(Object* self, void* class_argument, int32_t count, AttributeItem* list) {
  StreamFields& fields = kel::instance_data<StreamFields>(self, class_argument);
  const AttributeItem* fileref = creation_item(count, list, host::attr::fileref);
  // An empty separator is none: lines written with it would run together.
  const AttributeItem* separator = creation_item(count, list, host::attr::record_separator);
  if (separator && kel::item_text(*separator).empty()) separator = nullptr;
  const AttributeItem* table_name = creation_item(count, list, host::attr::translate_table);
  const AttributeItem* encoding = creation_item(count, list, host::attr::encoding);

  // 2, 3. Without a separator of the creator's, a line feed; the fileref's information is
  // asked for its encoding.
  host::FileInfo info{};
  // The fileref is asked only when no separator was given. Otherwise encoding_id stays 0 and step
  // 4 sets no encoding from it.
  if (!separator && fileref) {
    char name8[8];
    const std::string_view text = kel::item_text(*fileref);
    vzmp(text.data(), static_cast<int32_t>(text.size()), name8, sizeof name8);
    // The outcome is not tested: info starts zeroed, and an encoding_id of 0 is what step 4 takes
    // as no encoding known.
    xxrinfo(nullptr, name8, owner_context(self), fileref_info_items, 0, &info);
  }
  Status status = set_text(self, host::attr::record_separator,
                           separator ? kel::item_text(*separator) : std::string_view("\n"));
  if (host::failed(status)) {
    xprrlog(0, status);
    return status;
  }

  // 4.
  if (encoding) {
    // The creator's encoding comes before the fileref's.
    status = set_text(self, host::attr::encoding, kel::item_text(*encoding));
  } else if (info.encoding_id != 0) {
    char canonical[encoding_name_room];
    int32_t length = sizeof canonical;
    // An encoding without a canonical name is no failure: status still holds the success of the
    // separator step, and the stream goes on without an encoding.
    if (!host::failed(wztxcnm(info.encoding_id, canonical_name_form, canonical, &length))) {
      status = set_text(self, host::attr::encoding,
                        std::string_view(canonical, static_cast<size_t>(length)));
    }
  }
  if (host::failed(status)) {
    xprrlog(0, status);
    return status;
  }

  // 5. "ASCII" asks the TRANTAB option; a name still "ASCII" means no table.
  if (!table_name) return 0;
  TranslateTableName name{};
  fill_name(name, kel::item_text(*table_name));
  // The first test sends "ASCII" to the option, and the second sees what came of it. With an
  // option naming "ABC" the table ABC is loaded; with none, or with "ASCII" again, the stream has
  // no table.
  if (is_ascii(name)) trantab_option(name);
  if (is_ascii(name)) return 0;
  // Allocated only once a table is really wanted, so streams without translation take no memory
  // for it.
  if (!fields.translate_table) {
    fields.translate_table = static_cast<uint8_t*>(vmalloc_handler(self->pool, table_bytes, 0));
    if (!fields.translate_table) {
      xprrlog(0, host::status::no_memory);
      return host::status::no_memory;
    }
  }
  const int32_t result = zgettab(&name, fields.translate_table, nullptr);
  if (result == 0) return 0;
  // 6. An entry without a first table (1, 2, end of records) leaves the stream without a
  // table: a table left unfilled would garble every byte written.
  vmfree_handler(self->pool, fields.translate_table, table_bytes, 0);
  // Cleared because stream_delete frees any table that is not null, and a failure here leads to it
  // through discard.
  fields.translate_table = nullptr;
  // A nonzero result that is not a failure ends the creation successfully, with bytes passing
  // through unchanged.
  if (!host::failed(result)) return 0;
  xprrlog(0, result);
  return result;
}

Status stream_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1.
  Status status = parent_new(info, class_argument, count, list);
  // The parent made no object, so there is nothing to discard.
  if (host::failed(status)) {
    xprrlog(0, status);
    return status;
  }
  auto* self = static_cast<Object*>(list[0].value.address);
  status = construct(self, class_argument, count, list);
  // construct has already logged its failure, so the object is only taken back here.
  if (host::failed(status)) discard(self, list);
  return status;
}

Status stream_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  StreamFields& fields = kel::instance_data<StreamFields>(self, class_argument);
  // The table goes before the parent's delete, while the instance and its pool pointer can still
  // be used. The size must be the one it was allocated with.
  if (fields.translate_table) {
    vmfree_handler(self->pool, fields.translate_table, table_bytes, 0);
    fields.translate_table = nullptr;
  }
  Status status = parent_delete(object, class_argument);
  if (host::failed(status)) xprrlog(0, status);
  return status;
}

using kel::Registration;
// flush is declared without a function, unlike the four operations that answer zero.
constexpr kel::MethodRegistration stream_methods[] = {
    {host::selector::new_object, &stream_new, host::registration::class_method},
    {sel::open, &answer_zero},
    {sel::write, &answer_zero},
    {sel::copy, &answer_zero},
    {sel::close, &answer_zero},
    {sel::flush, nullptr, host::registration::instance_method, Registration::declared},
    {host::selector::delete_object, &stream_delete},
};

// The declared rows have no field behind them: write_count and read_answer, for example, travel in
// the item lists of a request and are not kept in the stream.
constexpr host::AttributeTableEntry stream_attributes[] = {
    owned_string(host::attr::encoding, offsetof(StreamFields, encoding)),
    owned_string(attr::cleared_text, offsetof(StreamFields, cleared)),
    owned_string(host::attr::name, offsetof(StreamFields, name)),
    owned_string(host::attr::record_separator, offsetof(StreamFields, separator)),
    field(host::attr::translate_table, offsetof(StreamFields, translate_table),
          host::type::host_pointer),
    field(attr::size, offsetof(StreamFields, size), host::type::real),
    field(attr::attached, offsetof(StreamFields, attached), host::type::object),
    declared(host::attr::write_count),
    declared(attr::byte_count),
    declared(attr::read_answer),
};

// Has to agree with the owned_string rows above: a new string field needs an entry in both tables.
constexpr host::OwnedStringEntry stream_owned_strings[] = {
    owned_entry(offsetof(StreamFields, encoding)),
    owned_entry(offsetof(StreamFields, cleared)),
    owned_entry(offsetof(StreamFields, name)),
    owned_entry(offsetof(StreamFields, separator)),
};

}  // namespace

}  // namespace kel::stream

host::Status mrkstrld(host::ClassLoadRequest* request) {
  using namespace kel::stream;
  return kel::load_class(request, {.name_space = "ZUN",
                                   .class_name = "STREAM",
                                   .parent = "BASE.OBJECT",
                                   .module_names = module_names,
                                   .class_flags = stream_class_flags,
                                   .instance_size = sizeof(StreamFields),
                                   .methods = stream_methods,
                                   .attributes = stream_attributes,
                                   .owned_strings = stream_owned_strings});
}
