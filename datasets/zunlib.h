// The table-building functions: host procedures build output tables on a "zun"."data" table
// template through them, each packing its arguments into one method, and keep balanced trees
// of their own nodes. keldat exports them by these names; quote_me and wzstcsp (datquote.h)
// belong to the same interface.
#pragma once
#include <cstdint>

#include "common/frame.h"
#include "host/objects.h"

namespace kel::dataset {

// zuntab's first argument.
struct TableDescription {
  void* reference;              // text reference
  const char* name;             // NUL-terminated
  void* const* column_references;   // per column, a text reference
  const char* const* column_names;  // per column, NUL-terminated
  const char* letters;          // one letter per column
  void* const* column_data;     // per column, where its data lies
  int32_t column_count;
};

// A node of a balanced tree: its links and balance open it, its key lies at the offset the
// caller gives.
struct BalancedNode {
  BalancedNode* left;
  BalancedNode* right;
  int16_t balance;  // -1 left-heavy, 0, +1 right-heavy
};

// What a column letter gives: a format name (null for none), item 270, the type of the
// column's data and its width. Any other letter gives no format name and 0, and leaves the
// type and width as they were.
void get_format(char letter, const char** format_name, int32_t* format_hint, int32_t* type,
                int32_t* width);

// Functions returning 0 or 1 answer 1 for a failure already logged.
KEL_MODULE_EXPORT host::Object* zuntab(const TableDescription* table, host::Object* factory);
KEL_MODULE_EXPORT int32_t zuninsc(host::Object* table, void* reference, const char* name,
                                  const char* letter, void* data);
// value: the number for "d", "i", "n" and "p"; the NUL-terminated text itself for "l" and "s".
KEL_MODULE_EXPORT int32_t zunaddf(host::Object* table, void* reference, const void* value,
                                  const char* letter);
KEL_MODULE_EXPORT host::Status zunadvl(host::Object* table, void* key, host::AttributeItem* item,
                                       int32_t copy);
KEL_MODULE_EXPORT host::AttributeItem zunscvl(host::Object* table, void* key, int32_t climb);
KEL_MODULE_EXPORT int32_t zunmat(host::Object* table, void* label, void** label_references,
                                 double* values, int32_t n, const char* const* labels,
                                 int32_t word_278, int32_t ignored, void* word_394,
                                 void* reference, void* name);
KEL_MODULE_EXPORT int32_t zunmatv(host::Object* table, void* label, double* values, int32_t n,
                                  void* labels, int32_t word_278, int32_t ignored, void* word_394,
                                  void* reference, void* name);
KEL_MODULE_EXPORT int32_t zunvec(host::Object* table, void* label, void** label_references,
                                 double* values, int32_t n, const char* const* labels,
                                 int32_t word_278, int32_t ignored, void* reference, void* name);
KEL_MODULE_EXPORT int32_t zunqbit(int32_t word, uint32_t mask);
// root: the address of the root link. With a key length of 0 the key is the pointer stored at
// the offset, compared as an address.
KEL_MODULE_EXPORT BalancedNode* zunbdf(BalancedNode** root, BalancedNode* node,
                                       int32_t key_length, int32_t key_offset);
KEL_MODULE_EXPORT int32_t zunbdf2();

}  // namespace kel::dataset
