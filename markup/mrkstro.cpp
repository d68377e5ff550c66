// ZUN.STREAM_OBJECTSERVER: markup handed to the host's object server through the callback of
// the communication block the host publishes. Without a block the text goes into the log,
// line by line, for diagnosis.
#include <cstddef>
#include <cstring>
#include <string>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wzstr.h"
#include "host/objserver.h"
#include "host/services.h"
#include "markup/mrkstr.h"

namespace kel::stream {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// The content types the object server takes; an empty one counts as taken too.
constexpr std::string_view served_types[] = {"HTML", "XML", "RTF", "LATEX"};

struct ObjectServerFields {
  host::StringField content_type;  // 103: the document's namespace
  host::StringField name;          // 138
  host::StringField location;      // 784
  host::ObjectServerBlock* block;  // held (and counted) only with a service beside it
  void* service;
  kel::GenString pending;  // an unfinished line of the log dump
};

ObjectServerFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<ObjectServerFields>(object, class_argument);
}

bool served(const host::StringField& type) {
  if (type.length <= 0) return true;
  for (std::string_view t : served_types) {
    if (wzsteqn(type.text, type.length, t.data(), static_cast<int32_t>(t.size()))) return true;
  }
  return false;
}

std::string_view text_of(const AttributeItem* item) {
  return item ? kel::item_text(*item) : std::string_view();
}

Status objectserver_new(void* info, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  const std::string_view content_type =
      text_of(creation_item(count, list, host::attr::content_type));
  const std::string_view name = text_of(creation_item(count, list, host::attr::name));
  const std::string_view location = text_of(creation_item(count, list, attr::location));
  const bool has_separator = creation_item(count, list, host::attr::record_separator) != nullptr;
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  ObjectServerFields& f = fields_of(self, class_argument);

  kel::ItemList given{kel::string_item(host::attr::content_type, content_type),
                      kel::string_item(attr::location, location),
                      kel::string_item(host::attr::name, name)};
  status = kel::set_attributes(self, given);
  if (!host::failed(status) && !has_separator) {
    status = set_text(self, host::attr::record_separator, "\n");
  }
  if (host::failed(status)) {
    xprrlog(0, status);
    discard(self, list);
    return status;
  }

  // A block is counted, and so held, only when the service is there to hand it texts;
  // otherwise the use count would not match the streams that free it.
  void* service = nullptr;
  void* block = nullptr;
  const Status service_found =
      xytngp(v_global_gcb_anchor->system->system_context, 0, host::object_server::service_slot,
             host::object_server::service_slot_length, &service, nullptr);
  const Status block_found =
      xytngp(task_scope(), 0, host::object_server::communication_slot,
             host::object_server::communication_slot_length, &block, nullptr);
  if (!host::failed(service_found)) f.service = service;
  if (!host::failed(service_found) && !host::failed(block_found) && block) {
    f.block = static_cast<host::ObjectServerBlock*>(block);
    ++f.block->use_count;
  }
  return 0;
}

// One log line per complete line; the rest waits for the next write.
Status log_lines(Object* self, ObjectServerFields& f, const char* data, int32_t length) {
  std::string blanked;
  if (const void* nul = std::memchr(data, '\0', static_cast<size_t>(length))) {
    xpslog("OOPS. NULL found in ***text data at offset %d!!",
           static_cast<int>(static_cast<const char*>(nul) - data));
    blanked.assign(data, static_cast<size_t>(length));
    for (char& c : blanked) {
      if (c == '\0') c = ' ';
    }
    data = blanked.data();
  }
  xpslog("%n** file=OBJECTSERVER len=%5d **", length);
  return split_lines(self->pool, f.pending, data, length, '\n', [](std::string_view line) {
    const auto n = static_cast<int>(line.size());
    xpslog("** len=%4d ** %m%*s", n, n, line.data());
    return Status{0};
  });
}

Status objectserver_write(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  ObjectServerFields& f = fields_of(object, class_argument);
  const auto [data, length] = transfer_items(list, count);
  if (length <= 0) return 0;
  if (!f.block) return log_lines(self, f, data, length);
  if (!served(f.content_type)) return 0;
  // A text of its own, one byte longer for the NUL: the caller's buffer may end at count.
  const std::string text(data, static_cast<size_t>(length));
  return f.block->callback(f.block, f.service, text.c_str());
}

Status objectserver_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  ObjectServerFields& f = fields_of(object, class_argument);
  if (host::ObjectServerBlock* block = f.block) {
    f.block = nullptr;
    if (--block->use_count <= 0) {
      // The slot would name freed memory for the next stream: it goes with the block.
      void* named = nullptr;
      host::TaskContext* holder = nullptr;
      if (!host::failed(xytngp(task_scope(), 0, host::object_server::communication_slot,
                               host::object_server::communication_slot_length, &named, &holder)) &&
          named == block) {
        xytnr(holder, host::object_server::communication_slot,
              host::object_server::communication_slot_length);
      }
      vmfree_handler(block->owner->pool, block, sizeof *block, 0);
    }
  }
  free_gen_string(self->pool, &f.pending);
  return parent_delete(object, class_argument);
}

constexpr kel::MethodRegistration objectserver_methods[] = {
    {host::selector::new_object, &objectserver_new, host::registration::class_method},
    {sel::open, &answer_zero},
    {sel::write, &objectserver_write},
    {sel::read, &refuse_request},
    {sel::close, &answer_zero},
    {host::selector::delete_object, &objectserver_delete},
    {sel::seek, &refuse_request},
    {sel::setsize, &refuse_setsize},
    {sel::copy, &refuse_request},
};

constexpr host::AttributeTableEntry objectserver_attributes[] = {
    owned_string(host::attr::content_type, offsetof(ObjectServerFields, content_type)),
    owned_string(host::attr::name, offsetof(ObjectServerFields, name)),
    owned_string(attr::location, offsetof(ObjectServerFields, location)),
};

constexpr host::OwnedStringEntry objectserver_owned_strings[] = {
    owned_entry(offsetof(ObjectServerFields, content_type)),
    owned_entry(offsetof(ObjectServerFields, name)),
    owned_entry(offsetof(ObjectServerFields, location)),
};

}  // namespace

}  // namespace kel::stream

host::Status mrkstrold(host::ClassLoadRequest* request) {
  using namespace kel::stream;
  return kel::load_class(request, {.name_space = "ZUN",
                                   .class_name = "STREAM_OBJECTSERVER",
                                   .parent = "ZUN.STREAM",
                                   .module_names = module_names,
                                   .class_flags = stream_class_flags,
                                   .instance_size = sizeof(ObjectServerFields),
                                   .methods = objectserver_methods,
                                   .attributes = objectserver_attributes,
                                   .owned_strings = objectserver_owned_strings});
}
