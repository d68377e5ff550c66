// keltsta: a module of the tests' own. Its class TSTA.BASE names the host class ZUN.ZUN as
// parent, so that a class of another module (keltstb) can name it across modules.
#include <array>
#include <cstddef>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/frame.h"
#include "tests/modules/testclasses.h"

namespace {

using host::AttributeItem;

// Serves one class whose creation and description a class of another module can build on. A load
// request reaches tstbase through the route table, and tstbase passes the method and attribute
// tables to kel::load_class. On creation, base_new prepares list[0] as an object item and sends
// the same list through the parent's new. It writes its own field only once that has succeeded.
host::Status base_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  list[0].code = 0;
  list[0].type = host::type::object;
  auto* request = static_cast<host::ClassLoadRequest*>(cls);
  host::Status status = host::call_slot(request->parent_class->new_slot, info,
                                        host::selector::new_object, count, list);
  if (host::failed(status)) return status;
  // This has to stay below the failure check, because the object's address is read from list[0]
  // after the parent's new has run. A child class may rely on the 1: child_new adds 1 to it and
  // stores 2.
  kel::instance_data<testclasses::BaseFields>(list[0].value.address, cls).made_by_base = 1;
  return status;
}

host::Status base_describe(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // The answer goes into the caller's first item; a call without items succeeds and writes
  // nothing.
  if (count > 0) list[0].value.integer = 100;
  return host::status::ok;
}

constexpr kel::MethodRegistration base_methods[] = {
    {host::selector::new_object, &base_new, host::registration::class_method},
    {testclasses::describe, &base_describe},
};
// The second offset is a sum because output_context lies inside the nested host member of
// BaseFields.
constexpr host::AttributeTableEntry base_attributes[] = {
    {.code = testclasses::made_by_base,
     .offset = offsetof(testclasses::BaseFields, made_by_base),
     .flags = 0x200,
     .type = host::type::int32},
    {.code = testclasses::output_context,
     .offset = offsetof(testclasses::BaseFields, host) + offsetof(host::HostWords, output_context),
     .flags = 0x200,
     .type = host::type::address},
};
constexpr const char* module_names[] = {"KELTSTA "};

host::Status tstbase(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "TSTA",
                                   .class_name = "BASE",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .instance_size = sizeof(testclasses::BaseFields),
                                   .methods = base_methods,
                                   .attributes = base_attributes});
}

constexpr std::array<kel::ClassRoute, 1> routes{{{"tsta", "base", &tstbase}}};

host::Status keltsta(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELTSTA ");
}

}  // namespace

KEL_MODULE_FRAME(KELTSTA, "keltsta ", keltsta, host::entry_kind::class_router, 0, 0,
                 "keltsta: test module")
