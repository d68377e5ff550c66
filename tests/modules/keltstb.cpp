// keltstb: a module of the tests' own. Its class TSTB.CHILD names keltsta's TSTA.BASE as
// parent, shares its instance-data base and extends its `describe` through a super call;
// TSTB.ORPHAN names a parent that kelmrk does not know.
#include <array>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/frame.h"
#include "common/wobmth.h"
#include "tests/modules/testclasses.h"

namespace {

using host::AttributeItem;

// Shows both ways a class can build on a parent from another module: creation from the top down
// and an override that calls up. child_new lets the parent's new make the object and then derives
// its own field from the parent's. child_describe lets the parent answer first and then changes
// that answer in place. Both take the parent class from the load request that arrives as cls, so
// the parent must be resolved before either runs.
host::Status child_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  list[0].code = 0;
  list[0].type = host::type::object;
  auto* request = static_cast<host::ClassLoadRequest*>(cls);
  host::Status status = host::call_slot(request->parent_class->new_slot, info,
                                        host::selector::new_object, count, list);
  if (host::failed(status)) return status;
  // ChildFields contains the parent's fields as its member base, so one reference reaches both.
  // With made_by_base at 1, made_by_child becomes 2.
  auto& fields = kel::instance_data<testclasses::ChildFields>(list[0].value.address, cls);
  // The parent's new ran first: its field is already set.
  fields.made_by_child = fields.base.made_by_base + 1;
  return status;
}

host::Status child_describe(void* object, void* cls, int32_t selector, int32_t count,
                            AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(cls);
  // The selector, count and list go up unchanged, so the parent's answer lands in the same list[0]
  // that is raised below: 100 from base_describe becomes 101 here.
  host::Status status = wobmth(object, request->parent_class, selector, count, list);
  // A failed parent call leaves no answer to raise, and with a count of 0 there is no list[0] to
  // touch; both return the parent's status.
  if (host::failed(status) || count < 1) return status;
  list[0].value.integer += 1;
  return status;
}

constexpr kel::MethodRegistration child_methods[] = {
    {host::selector::new_object, &child_new, host::registration::class_method},
    {testclasses::describe, &child_describe},
};
// Only the child's own field is listed; made_by_base is declared in the attribute table of
// TSTA.BASE.
constexpr host::AttributeTableEntry child_attributes[] = {
    {.code = testclasses::made_by_child,
     .offset = offsetof(testclasses::ChildFields, made_by_child),
     .flags = 0x200,
     .type = host::type::int32},
};
constexpr const char* module_names[] = {"KELTSTB "};

host::Status tstchild(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "TSTB",
                                   .class_name = "CHILD",
                                   .parent = "TSTA.BASE",
                                   .module_names = module_names,
                                   .instance_size = sizeof(testclasses::ChildFields),
                                   .methods = child_methods,
                                   .attributes = child_attributes});
}

// A class whose parent no module defines.
host::Status tstorphan(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "TSTB", .class_name = "ORPHAN",
                                   .parent = "MARKUP.NOTHING"});
}

constexpr std::array<kel::ClassRoute, 2> routes{{
    {"tstb", "child", &tstchild},
    {"tstb", "orphan", &tstorphan},
}};

host::Status keltstb(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELTSTB ");
}

}  // namespace

KEL_MODULE_FRAME(KELTSTB, "keltstb ", keltstb, host::entry_kind::class_router, 0, 0,
                 "keltstb: test module")
