// MARKUP.TABLE, MARKUP.TROW and MARKUP.TCELL: after the generic element is made, each keeps
// its document's put block (the document's attribute 1777); the cell also keeps a creation
// value and an object of its subclass's. MARKUP.FONT, MARKUP.COLOR and MARKUP.ENV_MGR are
// defined once under their generic parents, without fields or routines.
#include "markup/mrkelem.h"

#include <cstddef>
#include <cstdint>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

constexpr const char* module_names[] = {"KELMRK  "};

// The document's put block, as its attribute 1777 answers. A markup document's put block is a
// field of its own instance data: where the last one read lay inside its document, a document
// of the same class has its own in the same place (the block names the document it serves),
// and it is taken from there without the get. A table makes some eleven elements a row.
Status document_put_block(Object* document, PutBlock** put) {
  static const host::ClassNode* node = nullptr;
  static ptrdiff_t offset = 0;
  if (document && node && document->class_node == node) {
    auto* placed = reinterpret_cast<PutBlock*>(reinterpret_cast<uint8_t*>(document) + offset);
    if (placed->document == document) {
      *put = placed;
      return host::status::ok;
    }
  }
  ItemList items{result_item(element_attr::put_block, host::type::address)};
  const Status status = get_attributes(document, items);
  if (host::failed(status)) return status;
  *put = static_cast<PutBlock*>(item_object(items[0]));
  const host::ClassInfo* info = document && document->class_node ? document->class_node->info : nullptr;
  const ptrdiff_t at = reinterpret_cast<uint8_t*>(*put) - reinterpret_cast<uint8_t*>(document);
  if (*put && info && at > 0 && static_cast<size_t>(at) + sizeof(PutBlock) <= static_cast<size_t>(info->object_size) &&
      (*put)->document == document) {
    node = document->class_node;
    offset = at;
  }
  return status;
}

// Step 4: the put block's address from the element's document. An element whose read fails
// is deleted again, as its maker would never get it, and the failure is answered.
Status read_put_block(Object* document, PutBlock** put, AttributeItem* list) {
  const Status status = document_put_block(document, put);
  if (!host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, 0, nullptr);
  list[0].value.address = nullptr;
  return status;
}

template <typename Fields>
Status element_new(void* info, void* class_argument, int32_t count, AttributeItem* list,
                   Fields** made) {
  *made = nullptr;
  const Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  *made = &instance_data<Fields>(item_object(list[0]), class_argument);
  return status;
}

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  MarkupTableFields* f = nullptr;
  const Status status = element_new(info, class_argument, count, list, &f);
  if (host::failed(status)) return status;
  return read_put_block(f->generic.document, &f->put, list);
}

Status row_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  MarkupRowFields* f = nullptr;
  const Status status = element_new(info, class_argument, count, list, &f);
  if (host::failed(status)) return status;
  return read_put_block(f->generic.document, &f->put, list);
}

Status cell_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1.
  const AttributeItem* value =
      count > 1 ? find_item(list + 1, count - 1, element_attr::cell_value) : nullptr;
  const int32_t kept = value ? item_int(*value) : 0;
  // 2.
  MarkupCellFields* f = nullptr;
  const Status status = element_new(info, class_argument, count, list, &f);
  if (host::failed(status)) return status;
  // 3, 4.
  f->value = kept;
  return read_put_block(f->generic.document, &f->put, list);
}

// A spare cell started anew (gentcspare.cpp) gets again what the new keeps after the generic
// cell's new: the creation value and the document's put block. A failure deletes the spare.
Status cell_restart(Object* cell, void* class_argument, const gendoc::NewCellItems& given) {
  MarkupCellFields& f = instance_data<MarkupCellFields>(cell, class_argument);
  f.value = given.value ? item_int(*given.value) : 0;
  return document_put_block(f.generic.document, &f.put);
}

Status cell_delete(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  MarkupCellFields& f = instance_data<MarkupCellFields>(object, class_argument);
  if (Object* owned = f.owned) {
    f.owned = nullptr;
    host::call_slot(owned->class_node->delete_slot, owned, host::selector::delete_object, 0,
                    nullptr);
  }
  return parent_delete(object, class_argument, count, list);
}

constexpr kel::MethodRegistration table_methods[] = {
    {host::selector::new_object, &table_new, host::registration::class_method},
};
constexpr kel::MethodRegistration row_methods[] = {
    {host::selector::new_object, &row_new, host::registration::class_method},
};
constexpr kel::MethodRegistration cell_methods[] = {
    {host::selector::new_object, &cell_new, host::registration::class_method},
    {host::selector::delete_object, &cell_delete},
};

// The namespace carriers: class flags 1, no module name, no table.
Status load_carrier(host::ClassLoadRequest* request, std::string_view class_name,
                    const char* parent) {
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = class_name,
                                   .parent = parent,
                                   .module_names = {},
                                   .class_flags = 1});
}

}  // namespace

}  // namespace kel::markup

host::Status mrktbl(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "TABLE",
                                   .parent = "GENDOC.TABLE",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(MarkupTableFields),
                                   .methods = table_methods});
}

host::Status mrktrow(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "TROW",
                                   .parent = "GENDOC.TROW",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(MarkupRowFields),
                                   .methods = row_methods});
}

host::Status mrktcell(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  // A table may keep this class's cells (and its subclasses') as spares.
  kel::gendoc::allow_spare_cells(reinterpret_cast<host::RoutineCode>(&cell_new),
                                 reinterpret_cast<host::RoutineCode>(&cell_delete), &cell_restart);
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "TCELL",
                                   .parent = "GENDOC.TCELL",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(MarkupCellFields),
                                   .methods = cell_methods});
}

host::Status mrkfont(host::ClassLoadRequest* request) {
  return kel::markup::load_carrier(request, "FONT", "GENDOC.FONT");
}

host::Status mrkclr(host::ClassLoadRequest* request) {
  return kel::markup::load_carrier(request, "COLOR", "GENDOC.COLOR");
}

host::Status mrkenvm(host::ClassLoadRequest* request) {
  return kel::markup::load_carrier(request, "ENV_MGR", "GENDOC.ENV_MGR");
}
