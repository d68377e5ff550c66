// keltsto: the tests' own markup destination, namespace "OTEST". OTEST.ODA is an agent below
// MARKUP.ODA that serves what the markup agent leaves to its subclasses (new_page with the
// system titles and footnotes, make_dir, renew); OTEST.DOCUMENT records every event it
// receives, items and all, as one text line for the test to compare.
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/frame.h"
#include "common/sizevalue.h"
#include "host/files.h"
#include "host/services.h"
#include "markup/mrkoda.h"
#include "tests/modules/odatest.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// Turns the traffic between a markup agent and its document into text lines that can be compared.
// Document events and the agent's own methods all end in record, which formats the selector and
// items and hands the line to a Recorder callback. The document holds the recorder, and the agent
// finds it through its document, so both write to the same stream in the order of the calls.
// doc_new must choose the recorder before anything can be logged, and the recorder can also steer
// answers, such as making a chosen event fail.
struct DocFields {
  odatest::Recorder* recorder;
  int32_t batch_count;  // 886: raised by each batch view's setup
  odatest::Recorder own;  // a document made with a file (527) and no recorder writes there
  host::FileHandle* file;  // opened through the host's file services, as a module's files are
};

// Matches the recorder's callback, with the open file as context. The line comes with a length and
// no newline, so the newline is a second write.
void write_line(void* context, const char* line, int32_t length) {
  auto* file = static_cast<host::FileHandle*>(context);
  file->entries->write(file->argument, line, length, 0);
  file->entries->write(file->argument, "\n", 1, 0);
}

struct EventName {
  int32_t selector;
  const char* name;
};
// Used only for the text of a line: a selector that is not listed here is logged as its number. To
// have a document receive a new event, add it to doc_events as well.
constexpr EventName event_names[] = {
    {438, "end_run"},         {494, "close"},          {803, "env_start"},
    {804, "env_end"},         {805, "doc_start"},      {816, "format_paragraph"},
    {817, "paragraph_start"}, {819, "paragraph_end"},  {820, "put_string"},
    {823, "table_start"},     {825, "table_end"},      {826, "colspec_start"},
    {827, "colspec"},         {828, "colspec_end"},    {835, "row_start"},
    {837, "row_end"},         {838, "format_text"},    {839, "format_cell"},
    {846, "cell_start"},      {847, "cell_end"},       {850, "flush_buf"},
    {996, "paragraph"},       {2358, "renew"},         {948, "new_page"},
    {780, "make_dir"},        {3, "new"},              {4, "delete"},
    {807, "break_line"},      {829, "head_start"},     {830, "head_end"},
    {831, "body_start"},      {832, "body_end"},       {833, "foot_start"},
    {834, "foot_end"},        {1630, "association_start"}, {1631, "association_end"},
    {1831, "format_caption"},
};

// Items whose address is a size value: widths and heights.
bool is_size(int16_t code) { return code == 671 || code == 872; }

// Appends one " code=value" per item, so an int32 item with code 950 and value 1 gives " 950=1". A
// null list adds nothing, whatever the count says.
void describe_items(std::string& line, int32_t count, const AttributeItem* list) {
  for (int32_t i = 0; list && i < count; ++i) {
    const AttributeItem& item = list[i];
    char text[64];
    line += ' ';
    line += std::to_string(item.code);
    line += '=';
    switch (item.type) {
      case host::type::character:
        // A zero character is written as a bare 0, which keeps a NUL byte out of the line and
        // differs from the quoted '0' of a real digit.
        if (item.value.integer) {
          line += '\'';
          line += static_cast<char>(item.value.integer);
          line += '\'';
        } else {
          line += "0";
        }
        break;
      case host::type::int16:
      case host::type::int32:
      case host::type::value32:
        line += std::to_string(kel::item_int(item));
        break;
      case host::type::real:
        std::snprintf(text, sizeof text, "%g", item.value.real);
        line += text;
        break;
      case host::type::address:
        // A size is written with its value and unit: 50 in percent gives "50%", and 50 in another
        // unit gives "50u". A null size falls to the branch below and gives "null".
        if (item.value.address && is_size(item.code)) {
          const auto* size = static_cast<const kel::SizeValue*>(item.value.address);
          std::snprintf(text, sizeof text, "%g%s", size->value,
                        size->unit == kel::size_unit::percent ? "%" : "u");
          line += text;
        } else {
          // Addresses change from run to run, so only whether one is present goes into the line.
          line += item.value.address ? "@" : "null";
        }
        break;
      case host::type::object:
        line += item.value.address ? "obj" : "null";
        break;
      case host::type::answered_string:
        line += '#';
        line += std::to_string(item.pointer_as_integer);
        break;
      case host::type::host_pointer:
        line += item.value.address ? "ptr" : "null";
        break;
      case host::type::string:
        line += '"';
        line += kel::item_text(item);
        line += '"';
        break;
      case host::type::object_array:
        line += '[' + std::to_string(item.length) + ']';
        break;
      case host::type::item_list:
        // Only a continuation is opened up, by recursion: one that holds code 949 with value 1
        // gives "{ 949=1 }". Other nested lists show just their length, such as "(3)".
        if (item.code == host::attr::continuation) {
          line += "{";
          describe_items(line, item.length, kel::item_items(item));
          line += " }";
        } else {
          line += '(' + std::to_string(item.length) + ')';
        }
        break;
      case host::type::text_reference:
        line += "ref";
        break;
      default:
        // An unlisted type still leaves its number in the line, so the item does not vanish from
        // the comparison.
        line += "type" + std::to_string(item.type);
    }
  }
}

void record(odatest::Recorder* recorder, const char* who, int32_t selector, int32_t count,
            const AttributeItem* list) {
  // Without a recorder or callback the event is dropped silently, so callers need not check for
  // one.
  if (!recorder || !recorder->record) return;
  std::string line = who;
  line += ' ';
  const char* name = nullptr;
  for (const EventName& e : event_names)
    if (e.selector == selector) name = e.name;
  line += name ? name : std::to_string(selector);
  describe_items(line, count, list);
  // The text belongs to this call's local string, so a callback that wants to keep the line has to
  // copy it.
  recorder->record(recorder->context, line.data(), static_cast<int32_t>(line.size()));
}

DocFields& doc_fields(void* document, void* cls) { return kel::instance_data<DocFields>(document, cls); }

// ---- OTEST.DOCUMENT

Status doc_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  // The parent's new has to come first, since the document's address is read from list[0]
  // afterwards. The searches below start at list + 1 because list[0] is that answer.
  if (Status s = kel::parent_new(info, cls, count, list); host::failed(s)) return s;
  DocFields& f = doc_fields(list[0].value.address, cls);
  // A recorder item wins over a file item; with neither, the recorder is not set here.
  if (AttributeItem* item = kel::find_item(list + 1, count - 1, odatest::recorder_code)) {
    f.recorder = static_cast<odatest::Recorder*>(kel::item_object(*item));
  } else if (AttributeItem* item = kel::find_item(list + 1, count - 1, odatest::file_code)) {
    const std::string path(kel::item_text(*item));
    char fileref[9] = "        ";
    host::FileOpenBlock block{};
    block.mode = host::file_mode::output;
    block.record_format = host::record_format::stream;
    // The order matters: xxrasgn ties the path to fileref, and xxropen then opens the file by that
    // fileref. A failure in either, or a handle left null, fails the creation.
    if (host::failed(xxrasgn(fileref, nullptr, nullptr, path.data(),
                             static_cast<int32_t>(path.size()), nullptr)) ||
        host::failed(xxropen(&f.file, fileref, nullptr, &block)) || !f.file)
      return host::status::bad_request;
    // The zeros switch off the special answers: no letter is put into the slots of event 803, and
    // document_failed reads 0.
    f.own = {&write_line, f.file, 0, 0, 0, 0};
    // This points into the instance itself, so it is valid only while the document lives;
    // doc_delete clears it.
    f.recorder = &f.own;
  }
  // The creation items after the factory's own.
  int32_t first = 1;
  // The last created_object item decides where recording starts. With a count of 5 and that item
  // at index 2, first is 3 and items 3 and 4 are recorded; without one, recording starts at 1.
  for (int32_t i = 1; i < count; ++i)
    if (list[i].code == host::attr::created_object) first = i + 1;
  record(f.recorder, "doc", host::selector::new_object, count - first, list + first);
  return host::status::ok;
}

Status doc_event(void* object, void* cls, int32_t selector, int32_t count, AttributeItem* list) {
  odatest::Recorder* recorder = doc_fields(object, cls).recorder;
  record(recorder, "doc", selector, count, list);
  // The check follows the recording, so an event made to fail still appears in the log.
  if (recorder && recorder->fail_selector == selector) return recorder->fail_status;
  if (selector == 803) {
    // The array is static so that it outlives the call, and it is shared by all documents.
    // Clearing it on each 803 removes a letter set by an earlier one.
    static AttributeItem slots[75];
    std::memset(slots, 0, sizeof slots);
    if (recorder && recorder->just_letter) slots[49] = kel::char_item(273, recorder->just_letter);
    // Slots are handed back only if the caller sent item 852 to receive them; the 75 must match
    // the size of the array.
    if (AttributeItem* answer = kel::find_item(list, count, 852)) kel::put_items(*answer, slots, 75);
  }
  return host::status::ok;
}

Status doc_delete(void* object, void* cls, int32_t selector, int32_t count, AttributeItem* list) {
  DocFields& f = doc_fields(object, cls);
  // Recorded before the file is closed, because a document with its own recorder writes this line
  // to that file. No items are passed on, so the line is just the event.
  record(f.recorder, "doc", selector, 0, nullptr);
  if (f.file) {
    xxclose(f.file);
    f.file = nullptr;
    // The recorder is cleared only together with the file, since it then points at own, whose
    // context was just closed. A recorder supplied by the caller is left as it is.
    f.recorder = nullptr;
  }
  return kel::parent_delete(object, cls, count, list);
}

Status doc_failed(void* object, void* cls, int32_t, int32_t, AttributeItem* item) {
  odatest::Recorder* recorder = doc_fields(object, cls).recorder;
  // A document without a recorder answers 0.
  kel::put_int(*item, recorder ? recorder->document_failed : 0);
  return host::status::ok;
}

constexpr int32_t doc_events[] = {438, 494, 803, 804, 805, 807, 816, 817, 819, 820, 823, 825,
                                  826, 827, 828, 829, 830, 831, 832, 833, 834, 835, 837, 838,
                                  839, 846, 847, 850, 996, 1630, 1631, 1831, 2358};

// Built at compile time from doc_events. The three extra places are new at 0, delete at 1 and the
// accessor at the end: with 33 events, these take 2 to 34 and the accessor takes 35.
constexpr auto doc_methods = [] {
  std::array<kel::MethodRegistration, std::size(doc_events) + 3> m{};
  m[0] = {host::selector::new_object, &doc_new, host::registration::class_method};
  m[1] = {host::selector::delete_object, &doc_delete};
  for (size_t i = 0; i < std::size(doc_events); ++i) m[i + 2] = {doc_events[i], &doc_event};
  m[m.size() - 1] = {2648, &doc_failed, host::registration::accessor};
  return m;
}();

constexpr host::AttributeTableEntry doc_attributes[] = {
    {.code = 886, .offset = static_cast<int32_t>(offsetof(DocFields, batch_count)),
     .flags = host::attribute_flags::ordinary, .type = host::type::int32},
};

// ---- OTEST.ODA

odatest::Recorder* agent_recorder(void* agent) {
  kel::markup::OdaFields* f = kel::markup::oda_fields(agent);
  // An agent may log before it has a document; the null makes record drop the line.
  if (!f || !f->document) return nullptr;
  // The search goes up the class chain because the document's own class may be derived from the
  // one in OTEST. The matching class's instance_offset then locates DocFields inside the object.
  // The match is on the namespace alone, so another document class in OTEST would need to start
  // its data the same way.
  for (const host::ClassNode* n = f->document->class_node; n; n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) == "OTEST")
      return reinterpret_cast<DocFields*>(reinterpret_cast<uint8_t*>(f->document) +
                                          info->instance_offset)
          ->recorder;
  }
  return nullptr;
}

Status agent_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  if (Status s = kel::parent_new(info, cls, count, list); host::failed(s)) return s;
  kel::markup::OdaFields* f = kel::markup::oda_fields(list[0].value.address);
  // Set after the parent's new, because the fields belong to the object it creates.
  f->page_mask = odatest::page_mask;
  f->contents_mask = odatest::contents_mask;
  return host::status::ok;
}

// A kind of 1 asks for the footnotes and 0 for the titles; the request goes back to the agent
// itself as message 779.
Status system_titles(void* agent, int32_t kind) {
  kel::ItemList items{kel::int_item(host::attr::positional, kind), kel::int_item(2778, 0)};
  return kel::send_attributes(static_cast<Object*>(agent), 779, items);
}

// A page finishes with the system footnotes and begins with the system titles.
Status agent_new_page(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  record(agent_recorder(object), "agent", selector, count, list);
  kel::markup::OdaFields* f = kel::markup::oda_fields(object);
  const AttributeItem* finish = kel::find_item(list, count, 950);
  const AttributeItem* begin = kel::find_item(list, count, 949);
  // Finishing comes before beginning, so when both items are set the old page gets its footnotes
  // before the count rises and the new page gets its titles. An item that is absent or zero skips
  // its half, and failed footnotes stop the new page from starting.
  if (finish && kel::item_int(*finish)) {
    if (Status s = system_titles(object, 1); host::failed(s)) return s;
  }
  if (begin && kel::item_int(*begin)) {
    ++f->page_count;
    if (Status s = system_titles(object, 0); host::failed(s)) return s;
  }
  return host::status::ok;
}

Status agent_make_dir(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  const auto* entry = count > 0 ? static_cast<const host::ContentsEntry*>(kel::item_object(list[0]))
                                : nullptr;
  if (!entry) return host::status::bad_request;
  const std::string name(host::entry_text(entry), static_cast<size_t>(entry->name_length));
  // The entry itself would be logged only as a pointer, so its name is put into a string item and
  // that is recorded instead.
  AttributeItem named = kel::string_item(host::attr::name, name);
  record(agent_recorder(object), "agent", selector, 1, &named);
  return host::status::ok;
}

Status agent_renew(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  record(agent_recorder(object), "agent", selector, count, list);
  return host::status::ok;
}

constexpr kel::MethodRegistration agent_methods[] = {
    {host::selector::new_object, &agent_new, host::registration::class_method},
    {948, &agent_new_page},
    {780, &agent_make_dir},
    {2358, &agent_renew},
};

constexpr const char* module_names[] = {"KELTSTO "};

host::Status tstoda(host::ClassLoadRequest* request) {
  // The instance size is that of OdaFields, so this class adds no data of its own; agent_new and
  // agent_new_page work on the parent's fields.
  return kel::load_class(request, {.name_space = "OTEST",
                                   .class_name = "ODA",
                                   .parent = "MARKUP.ODA",
                                   .module_names = module_names,
                                   .instance_size = sizeof(kel::markup::OdaFields),
                                   .methods = agent_methods});
}

host::Status tstdoc(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "OTEST",
                                   .class_name = "DOCUMENT",
                                   .parent = "BASE.OBJECT",
                                   .module_names = module_names,
                                   .class_flags = host::class_flags::own_block | 1,
                                   .instance_size = sizeof(DocFields),
                                   .methods = doc_methods,
                                   .attributes = doc_attributes});
}

constexpr std::array<kel::ClassRoute, 2> routes{{
    {"otest", "oda", &tstoda},
    {"otest", "document", &tstdoc},
}};

host::Status keltsto(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELTSTO ");
}

}  // namespace

KEL_MODULE_FRAME(KELTSTO, "keltsto ", keltsto, host::entry_kind::class_router, 0, 0,
                 "keltsto: test markup destination")
