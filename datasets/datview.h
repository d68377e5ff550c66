// What the table, tree, batch and graph views of both families share: the first words of
// their own data, the request they take from setup's first item, the opening of the request's
// data set, gvar, one observation's writing, and the classic end_output and both families'
// delete.
#pragma once
#include <cstdint>

#include "datasets/datoda.h"
#include "host/views.h"

namespace kel::dataset {

// The first words of every such view's own data.
struct ViewCore {
  Request* request;
  void* variables;      // the variable list (extended) or the variable handle (classic)
  int16_t keep_open;
  void* handle_word;    // a copy of the data set's handle; the classic output record
};

// What a routine of one of these views works with.
struct ViewContext {
  host::Object* view;
  const void* class_argument;
  Family family;
  ViewCore* core;
  host::DataViewWords* words;
  host::Object* agent;
  host::PoolObject* pool;  // the view's own
};

// The view's own fields of type Own (which begins with a ViewCore) and its host part's
// data-set words.
template <typename Own>
Own& own_data(void* object, const void* class_argument);

// The context of a routine of a view whose own data begins with a ViewCore and whose host
// part has the data-set words at words.
ViewContext view_context(void* object, const void* class_argument, ViewCore& core,
                         host::DataViewWords& words, host::Object* agent);

// setup's first item: an item list whose first item holds the request; else the kept one.
Request* take_request(ViewCore& core, int32_t count, host::AttributeItem* list);

// The parent's routine for the same selector and items.
host::Status send_parent(void* object, const void* class_argument, int32_t selector,
                         int32_t count, host::AttributeItem* list);

// Opens the request's data set: the view's pool owns the descriptor, flags for opening, then
// xoxopn with the options (extended) or xoopen (classic).
host::Status open_data_set(const ViewContext& c, Request& r);

// Keep-open flag and handle word, after the data set is open.
void keep_handle(const ViewContext& c, Request& r);

// gvar with the view's own variable count; the variable list (handle) into the core.
host::Status ask_gvar(const ViewContext& c, Request& r, int32_t own_count, host::Object* formatter);

// One variable through the family's definition service.
host::Status define_variable(const ViewContext& c, host::VariableDescriptor& v, int32_t flag,
                             const void* value, int32_t length, double* work);

// The classic variable put and record write of one observation (line value or null).
host::Status classic_write(const ViewContext& c, const void* line_value, void* row_buffer);
// One observation through the family's services.
host::Status write_observation(const ViewContext& c, const void* line_value, void* row_buffer);

// The classic end_output: the parent's, or 777 to the view itself while the data set stays.
host::Status classic_end_output(const ViewContext& c);
// delete of both families: closes (or keeps) the data set, the parent's delete, then sel for
// the entry.
host::Status view_delete(const ViewContext& c, int32_t count, host::AttributeItem* list);

// Trace lines through the agent's switch.
void view_trace(const ViewContext& c, int32_t selector, const char* line);

// A view class's end_output and delete methods, each tracing its entry, for the routine by
// which the class finds its context.
template <ViewContext (*Context)(void*, const void*)>
host::Status traced_end_output(void* object, void* class_argument, int32_t selector, int32_t,
                               host::AttributeItem*) {
  const ViewContext c = Context(object, class_argument);
  view_trace(c, selector, "Entered.");
  return classic_end_output(c);
}
template <ViewContext (*Context)(void*, const void*)>
host::Status traced_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list) {
  const ViewContext c = Context(object, class_argument);
  view_trace(c, selector, "Entered.");
  return view_delete(c, count, list);
}

// The variables' values of numeric missing.
double missing_number();

// The item codes and selectors of the views.
namespace view_item {
constexpr int16_t type_answer = 103;
constexpr int16_t name_answer = 288;
constexpr int16_t definitions = 311;
constexpr int16_t source_answer = 102;
constexpr int16_t view = 763;
constexpr int16_t selector_for_rows = 764;
constexpr int16_t state = 313;
constexpr int16_t definition_count = 330;
constexpr int16_t definition_list = 331;
constexpr int16_t definition_size = 335;
}  // namespace view_item

namespace view_selector {
constexpr int32_t template_answer = 263;
constexpr int32_t source_rows = 301;
constexpr int32_t end_output = 428;
constexpr int32_t keep_open = 777;
constexpr int32_t format_row = 767;
constexpr int32_t delete_object = 4;
}  // namespace view_selector

// Status of a classic listing that is not a control and a text column.
constexpr host::Status listing_columns_refused = host::make_status(0x80122043);

// The loaders of the views (dattbl.cpp, dattree.cpp, datbatch.cpp).
host::Status dattbll(host::ClassLoadRequest* request);
host::Status dttbll(host::ClassLoadRequest* request);
host::Status dattrev(host::ClassLoadRequest* request);
host::Status dttrev(host::ClassLoadRequest* request);
host::Status datbchv(host::ClassLoadRequest* request);
host::Status dtbchv(host::ClassLoadRequest* request);
host::Status datgsgv(host::ClassLoadRequest* request);
host::Status dtgsgv(host::ClassLoadRequest* request);

template <typename Own>
Own& own_data(void* object, const void* class_argument);

}  // namespace kel::dataset

#include "common/classarg.h"

template <typename Own>
Own& kel::dataset::own_data(void* object, const void* class_argument) {
  return kel::instance_data<Own>(object, class_argument);
}
