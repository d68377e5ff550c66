// The output-layer parents: BASE.OBJECT, the root the modules' plain classes name; ZUN.ZUN and
// ZUN.ODA, whose `new` fills the three host words that open the instance data of the module
// class below them; and plain placeholders for the view parents whose host parts come with
// the output road, and for the parents that no module defines.
#include "kernel/objects/hostclasses.h"

#include <cstring>

#include "kernel/core/kernel.h"
#include "kernel/objects/data_tables.h"
#include "kernel/objects/objects.h"
#include "kernel/core/services.h"
#include "kernel/objects/view_records.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;

struct PlainClass {
  std::string_view name_space;
  std::string_view class_name;
  int32_t instance_size = 0;
};

// Named as parents; they only make their children loadable. The frequency view keeps the
// part its destination subclasses read, which whoever runs a cross-tabulation fills.
constexpr PlainClass placeholders[] = {
    {"MARKUP", "PRINT_VIEW"},
    {"MARKUP", "REP_VIEW"},
    {"MARKUP", "FREQ_VIEW", sizeof(host::FreqViewPart)},
};

constexpr std::string_view base_object = "BASE.OBJECT";

// Runs the parent's new and then writes the three host words at the start of the instance
// data of the first class below this one in the created class's chain; a class too small
// for them gets none.
Status new_with_host_words(void* info, void* class_argument, int32_t count, AttributeItem* list,
                           void* word_0, void* word_1) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  auto* created = static_cast<host::ClassInfo*>(info);
  const host::ClassNode* below = created->node;
  while (below && below->parent != request->class_info->node) below = below->parent;
  if (!below) return status;
  const auto offset = static_cast<size_t>(below->info->instance_offset);
  if (offset + sizeof(host::HostWords) > static_cast<size_t>(created->object_size)) return status;
  const host::HostWords words{word_0, word_1, &current().host_classes().output_context()};
  std::memcpy(static_cast<uint8_t*>(list[0].value.address) + offset, &words, sizeof words);
  return status;
}

constexpr ObjectSystem::HostMethod host_part_methods[] = {
    {host::selector::new_object, &host_part_new, host::registration::class_method},
};

}  // namespace

// The words are the trace switch (bit 0) and the option word (0x100: output-object notices),
// then the output context. ZUN.ODA's agents read all three; of ZUN.ZUN's elements only the
// output context is read, so they are given the same first two.
Status host_part_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  HostClasses& h = current().host_classes();
  return new_with_host_words(info, class_argument, count, list, &h.trace_switch(),
                             &h.agent_options());
}

Status parent_new(void* info, void* class_argument, int32_t count, AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  if (count < 1 || !list) return host::status::bad_request;
  list[0].code = host::attr::positional;
  list[0].type = host::type::object;
  return host::call_slot(request->parent_class->new_slot, info, host::selector::new_object, count,
                         list);
}

uint8_t* class_fields(const void* object, const host::ClassNode* node) {
  if (!node || !current().objects().is_object(object)) return nullptr;
  for (const host::ClassNode* n = static_cast<const host::Object*>(object)->class_node; n;
       n = n->parent) {
    if (n == node) {
      return const_cast<uint8_t*>(static_cast<const uint8_t*>(object)) + node->info->instance_offset;
    }
  }
  return nullptr;
}

int64_t item_integer(const AttributeItem& item) {
  switch (item.type) {
    case host::type::character: return static_cast<uint8_t>(item.value.integer);
    case host::type::int16: return static_cast<int16_t>(item.value.integer);
    case host::type::real: return static_cast<int64_t>(item.value.real);
    default: return static_cast<int32_t>(item.value.integer);
  }
}

HostClasses::HostClasses() = default;
HostClasses::~HostClasses() = default;

host::Status HostClasses::define(ObjectSystem& objects) {
  if (Status s = define_output_classes(objects); host::failed(s)) return s;
  if (Status s = define_collections(objects); host::failed(s)) return s;
  if (Status s = define_trees(objects); host::failed(s)) return s;
  if (Status s = define_string_manager(objects); host::failed(s)) return s;
  return define_data_tables(objects);
}

void HostClasses::install(ServiceTable& table) { install_text_services(table); }

const TextRecord* HostClasses::intern(std::string_view text) {
  if (auto it = by_text_.find(text); it != by_text_.end()) return it->second;
  const TextRecord* record = &texts_.emplace_back(TextRecord{std::string(text)});
  by_text_.emplace(record->text, record);
  references_.insert(record);
  return record;
}

bool HostClasses::is_reference(const void* reference) const {
  return reference && references_.count(reference) != 0;
}

host::Status define_output_classes(ObjectSystem& objects) {
  if (Status s = objects.define_host_class({"BASE", "OBJECT", "", 0, {}, {}, {}}); host::failed(s)) {
    return s;
  }
  const ObjectSystem::HostClass host_parts[] = {
      {"ZUN", "ZUN", base_object, 0, host_part_methods, {}, {}},
  };
  for (const auto& spec : host_parts) {
    if (Status s = objects.define_host_class(spec); host::failed(s)) return s;
  }
  if (Status s = define_view_classes(objects); host::failed(s)) return s;
  for (const PlainClass& p : placeholders) {
    if (Status s = objects.define_host_class(
            {p.name_space, p.class_name, base_object, p.instance_size, {}, {}, {}});
        host::failed(s)) {
      return s;
    }
  }
  return host::status::ok;
}

}  // namespace kernel
