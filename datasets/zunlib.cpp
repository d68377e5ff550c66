// The table-building functions: zuntab creates a "zun"."data" table with its columns,
// zuninsc adds a column, zunaddf a cell, zunadvl and zunscvl store and fetch tagged values
// (climbing to parent tables), zunmat, zunmatv and zunvec add matrices and vectors; zunqbit
// tests the output layer's flag word, and zunbdf keeps a height-balanced tree of the caller's
// nodes.
#include "datasets/zunlib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/hostclasses.h"
#include "host/output.h"
#include "host/services.h"

namespace kel::dataset {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace dt = host::data_table;

constexpr int16_t namespace_item = host::attr::class_namespace;
constexpr int16_t class_item = host::attr::class_name;

// Cells longer than this are cut for the letter "s".
constexpr int32_t short_text_limit = 256;

// The cast drops const because the item form takes a plain pointer.
AttributeItem reference_item(int16_t code, const void* reference) {
  return item_form::address(code, host::type::text_reference, const_cast<void*>(reference));
}

// The count leaves out the terminating zero, and text must not be null.
int32_t text_length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// A failure is logged once, unless it was reported already.
void log_failure(Status status) {
  if (!host::same_status(status, host::status::already_reported) &&
      !host::same_status(status, host::status::quiet_failure)) {
    xprrlog(0, status);
  }
}

// 0, or 1 after logging the failure.
int32_t outcome(Status status) {
  // A status that is not ok but does not count as failed also gives 0.
  if (!host::failed(status)) return 0;
  log_failure(status);
  return 1;
}

// The null second argument is the place where a class could be named, as send_parent does with the
// parent class.
Status send(Object* table, int32_t selector, ItemList& items) {
  return wobmth(table, nullptr, selector, items.count(), items.data());
}

// One row of the letter table. A null format_name means that no format is sent for the column.
struct ColumnFormat {
  char letter;
  int32_t width;        // 272
  int32_t format_hint;  // 270
  int32_t type;         // 103
  const char* format_name;
};

// Letters are compared with their case: 'L' is a value32 column of width 6, 'l' an address_6
// column of width 30. 'p' is the one row with a format name, and so the one letter for which
// zuntab sends set_column_format.
constexpr ColumnFormat column_formats[] = {
    {'L', 6, 0, host::type::value32, nullptr},
    {'c', 9, 0, host::type::address_6, nullptr},
    {'d', 3, 0, host::type::int32, nullptr},
    {'g', 12, 89, host::type::real, nullptr},
    {'i', 6, 0, host::type::int32, nullptr},
    {'l', 30, 0, host::type::address_6, nullptr},
    {'n', 8, 89, host::type::real, nullptr},
    {'p', 6, 0, host::type::real, "PVALUE"},
    {'s', 5, 2, host::type::real, nullptr},
    {'t', 15, 0, host::type::address_6, nullptr},
};

// As 32-bit patterns, -256 is FFFFFF00 and -32 is FFFFFFE0: the first has its low eight bits
// clear, the second its low five.
int32_t column_flags(char letter) { return letter == 'l' ? -256 : -32; }

// A column as its letter describes it; width and type are 0 for a letter of no format.
struct Column {
  // These defaults are needed, because get_format does not write type and width for an unknown
  // letter; column_of relies on them for its zeros.
  const char* format_name = nullptr;
  int32_t format_hint = 0;
  int32_t type = 0;
  int32_t width = 0;
};

Column column_of(char letter) {
  Column c;
  get_format(letter, &c.format_name, &c.format_hint, &c.type, &c.width);
  return c;
}

// The matrix functions' common items: name and reference, values and order.
struct Matrix {
  // The pointers are borrowed from the caller. values must hold rows times columns numbers, since
  // values_item announces that many.
  void* label;
  void* reference;
  void* name;
  double* values;
  int32_t rows;
  int32_t columns;
};

AttributeItem values_item(const Matrix& m) {
  // A square matrix of 3 announces 9 values, a vector of 3 has 1 row and announces 3. The product
  // is an int32_t and must fit one.
  return array_item(dt::matrix_values, host::type::double_array, m.values, m.rows * m.columns);
}

// Fills the caller's array with a reference to each label.
void fill_label_references(void** references, const char* const* labels, int32_t n) {
  // references needs room for n pointers; with n 0 nothing is written.
  for (int32_t i = 0; i < n; ++i) references[i] = zuntxt(labels[i], -1);
}

// The key's value, or the first item of an item list; the empty item for anything else.
AttributeItem answered_item(const AttributeItem& answer) {
  // One level of list is opened, which matches the list of one that zunadvl stores when copy is 0.
  // A list with no items or a null item pointer gives the empty item.
  if (answer.type != host::type::item_list) return answer;
  const AttributeItem* first = item_items(answer);
  return first && item_count(answer) > 0 ? *first : AttributeItem{};
}

// get_item of the key: the status, and the answer in *answer.
Status fetch(Object* table, const AttributeItem& key, AttributeItem* answer) {
  // The second item is an empty list that serves as the place for the answer. It is copied out
  // whatever the status, so callers test the status before they use it.
  ItemList items{key, item_form::counted(host::attr::positional, host::type::item_list, nullptr, 0)};
  const Status status = send(table, dt::get_item, items);
  *answer = items[1];
  return status;
}

// The result is brought to -1, 0 or 1 because zunbdf uses it both as a direction for link and as a
// balance value. With a positive key_length the key bytes are compared as unsigned, so 80 hex
// sorts after 01. Otherwise the key is a pointer stored in the node, and its own value is
// compared, not what it points to.
int compare_keys(const BalancedNode* a, const BalancedNode* b, int32_t key_length, int32_t key_offset) {
  const auto* key_a = reinterpret_cast<const unsigned char*>(a) + key_offset;
  const auto* key_b = reinterpret_cast<const unsigned char*>(b) + key_offset;
  if (key_length > 0) {
    const int c = std::memcmp(key_a, key_b, static_cast<size_t>(key_length));
    return (c > 0) - (c < 0);
  }
  uintptr_t pointer_a = 0, pointer_b = 0;
  // Copying the bytes puts no demand on the alignment of key_offset.
  std::memcpy(&pointer_a, key_a, sizeof pointer_a);
  std::memcpy(&pointer_b, key_b, sizeof pointer_b);
  return (pointer_a > pointer_b) - (pointer_a < pointer_b);
}

// The result is a reference, so an assignment to link(p, c) changes the node. Direction 0 would
// select the right link, which is why callers rule out an equal comparison first.
BalancedNode*& link(BalancedNode* node, int direction) { return direction < 0 ? node->left : node->right; }

}  // namespace

// An unknown letter resets the name and the hint but leaves *type and *width as they were, so a
// caller that needs them must set them beforehand.
void get_format(char letter, const char** format_name, int32_t* format_hint, int32_t* type,
                int32_t* width) {
  const auto* end = std::end(column_formats);
  const auto* found = std::find_if(std::begin(column_formats), end,
                                   [&](const ColumnFormat& f) { return f.letter == letter; });
  if (found == end) {
    *format_name = nullptr;
    *format_hint = 0;
    return;
  }
  *format_name = found->format_name;
  *format_hint = found->format_hint;
  *type = found->type;
  *width = found->width;
}

// The steps depend on their order: the columns go to the created object, a column's format needs
// the column to be there, and init comes after the last column. A failure at any step is logged
// and gives null.
Object* zuntab(const TableDescription* table, Object* factory) {
  // 1. The table from the factory.
  ItemList create{string_item(namespace_item, "zun", 3),
                  string_item(class_item, "data", 4),
                  result_item(host::attr::created_object, host::type::object),
                  int_item(dt::create_word, -1),
                  reference_item(dt::reference, table->reference),
                  reference_item(host::attr::name, zuntxt(table->name, -1))};
  if (Status s = wobmth(factory, nullptr, host::selector::create, create.count(), create.data());
      host::failed(s)) {
    log_failure(s);
    return nullptr;
  }
  // The created object comes back in the third item, so this index is tied to the order of the
  // list above.
  auto* created = static_cast<Object*>(item_object(create[2]));
  // 2. Its columns, each with its format when its letter names one.
  for (int32_t i = 0; i < table->column_count; ++i) {
    // letters holds one character for each column, and the name, reference and data arrays run in
    // step with it; all need column_count entries.
    const char letter = table->letters[i];
    const Column c = column_of(letter);
    ItemList column{int_item(dt::width, c.width),
                    int_item(dt::format_hint, c.format_hint),
                    reference_item(host::attr::name, zuntxt(table->column_names[i], -1)),
                    reference_item(dt::reference, table->column_references[i]),
                    pointer_item(dt::data_pointer, table->column_data[i]),
                    int_item(dt::column_flags, column_flags(letter)),
                    int_item(host::attr::content_type, c.type)};
    if (Status s = send(created, dt::add_column, column); host::failed(s)) {
      log_failure(s);
      return nullptr;
    }
    if (!c.format_name) continue;
    // Column numbers start at 1: the first column, i = 0, is sent as 1.
    ItemList format{int_item(dt::column_number, i + 1),
                    reference_item(dt::format, zuntxt(c.format_name, -1))};
    if (Status s = send(created, dt::set_column_format, format); host::failed(s)) {
      log_failure(s);
      return nullptr;
    }
  }
  // 3. Ready.
  ItemList none;
  if (Status s = send(created, dt::init, none); host::failed(s)) {
    log_failure(s);
    return nullptr;
  }
  return created;
}

// A null letter becomes the zero character, which matches no row and gives a column of type 0 and
// width 0. The return value is 0, or 1 after a failure, which outcome logs unless it was reported
// already.
int32_t zuninsc(Object* table, void* reference, const char* name, const char* letter, void* data) {
  const char l = letter ? letter[0] : '\0';
  const Column c = column_of(l);
  const AttributeItem name_item = reference_item(host::attr::name, zuntxt(name, -1));
  const AttributeItem reference_of = reference_item(dt::reference, reference);
  const AttributeItem data_item = pointer_item(dt::data_pointer, data);
  ItemList items;
  // The form of the item list follows the letter. 'p' sends its format name; the address_6 letters
  // 'c', 'l' and 't' send neither format nor width; the rest send width and hint but no column
  // flags. 'd', for example, sends width 3, hint 0 and int32.
  if (c.format_name) {
    items = {reference_item(dt::format, zuntxt(c.format_name, -1)), name_item, reference_of, data_item,
             int_item(dt::column_flags, column_flags(l)), int_item(host::attr::content_type, c.type)};
  } else if (c.type == host::type::address_6) {
    items = {name_item, reference_of, data_item, int_item(dt::column_flags, column_flags(l)),
             int_item(host::attr::content_type, c.type)};
  } else {
    items = {int_item(dt::width, c.width), int_item(dt::format_hint, c.format_hint), name_item,
             reference_of, data_item, int_item(host::attr::content_type, c.type)};
  }
  return outcome(send(table, dt::add_column, items));
}

// The letter also tells how value is read: int32_t for 'd', int for 'i', double for 'n' and 'p',
// zero-terminated text for 'l' and 's'. The caller must pass a pointer to that type, and it is
// read without a null test.
int32_t zunaddf(Object* table, void* reference, const void* value, const char* letter) {
  ItemList items{reference_item(dt::reference, reference)};
  const char l = letter ? letter[0] : '\0';
  switch (l) {
    case 'd':
      items.add(value_item(dt::value, *static_cast<const int32_t*>(value)));
      break;
    case 'i':
      items.add(int_item(dt::value, *static_cast<const int*>(value)));
      break;
    case 'l': {
      const auto* text = static_cast<const char*>(value);
      items.add(reference_item(dt::value, zuntxt(text, -1)));
      // Long text keeps its full length here, unlike the letter 's'.
      items.add(int_item(dt::width, text_length(text)));
      break;
    }
    case 'n':
    case 'p':
      items.add(double_item(dt::value, *static_cast<const double*>(value)));
      items.add(reference_item(dt::format, zuntxt(l == 'n' ? "BEST8." : "PNAME6.", -1)));
      break;
    case 's': {
      const auto* text = static_cast<const char*>(value);
      // A text of 300 characters is stored as its first 256 with width 256; one of 5 keeps width
      // 5. The reference and the width use the same length so that they agree.
      const int32_t length = std::min(text_length(text), short_text_limit);
      items.add(reference_item(dt::value, zuntxt(text, length)));
      items.add(int_item(dt::width, length));
      break;
    }
    default:
      // Letters such as 'c', 'g', 'L' and 't' describe columns but are not accepted for cells.
      // They end here, as a null letter does, with 1 and nothing sent to the table.
      xebug("zunaddfact: unknown format %s", letter ? letter : "");
      return 1;
  }
  return outcome(send(table, dt::add_item, items));
}

// With copy set, the value travels as a plain positional item; without it, the caller's item goes
// inside a list of one and keeps its own code. zunscvl reads both forms. The status is returned as
// it is, without logging.
Status zunadvl(Object* table, void* key, AttributeItem* item, int32_t copy) {
  ItemList items{reference_item(host::attr::positional, key)};
  if (copy) {
    // The code is changed on a local copy, so the caller's item stays as it was.
    AttributeItem value = *item;
    value.code = host::attr::positional;
    items.add(value);
  } else {
    items.add(list_item(host::attr::positional, item, 1));
  }
  return send(table, dt::add_item, items);
}

// The search ends at the first table that answers ok. The empty item stands for all other endings,
// so a caller cannot tell a missing key from a failed request.
AttributeItem zunscvl(Object* table, void* key, int32_t climb) {
  const AttributeItem key_item = reference_item(host::attr::positional, key);
  // The size is reduced by 1 to leave out the terminating zero of the key.
  const AttributeItem parent_key =
      string_item(host::attr::positional, dt::parent_key, static_cast<int32_t>(sizeof dt::parent_key - 1));
  // Tables already asked: a parent chain that comes back to one of them ends the climb.
  std::vector<Object*> asked;
  for (Object* current = table;;) {
    asked.push_back(current);
    AttributeItem answer{};
    const Status status = fetch(current, key_item, &answer);
    if (status == host::status::ok) return answered_item(answer);
    // A climb needs both a nonzero climb and the not_present status; any other status ends the
    // search in the current table.
    if (host::status_key(status) != host::status_key(host::status::not_present) || !climb) return {};
    if (host::failed(fetch(current, parent_key, &answer))) return {};
    auto* parent = static_cast<Object*>(item_object(answered_item(answer)));
    // If table A names B as its parent and B names A, the list holds A and B when A comes up
    // again, and the empty item is returned.
    if (!parent || std::find(asked.begin(), asked.end(), parent) != asked.end()) return {};
    current = parent;
  }
}

// The matrix is n by n, and one set of labels serves rows and columns alike. label_references is
// the caller's array: it must have n places, is filled here, and is what the items refer to.
int32_t zunmat(Object* table, void* label, void** label_references, double* values, int32_t n,
               const char* const* labels, int32_t word_278, int32_t, void* word_394,
               void* reference, void* name) {
  fill_label_references(label_references, labels, n);
  const Matrix m{label, reference, name, values, n, n};
  ItemList items{reference_item(dt::matrix_label, m.label),
                 reference_item(host::attr::name, m.name),
                 reference_item(dt::reference, m.reference),
                 values_item(m),
                 int_item(dt::matrix_rows, m.rows),
                 int_item(dt::matrix_columns, m.columns),
                 string_item(dt::matrix_form, "sc", 2),
                 int_item(dt::matrix_word_278, word_278),
                 array_item(dt::row_label_references, host::type::text_reference_array, label_references, n),
                 array_item(dt::column_label_references, host::type::text_reference_array, label_references, n),
                 int_item(dt::matrix_word_371, 2),
                 reference_item(dt::matrix_reference, m.reference),
                 int_item(dt::matrix_word_280, 1),
                 int_item(dt::matrix_word_366, 1),
                 char_item(dt::matrix_word_396, 0),
                 char_item(dt::matrix_word_397, 0),
                 reference_item(dt::matrix_word_394, word_394)};
  return outcome(send(table, dt::add_matrix, items));
}

// This variant takes labels that are ready made: one address is sent for both rows and columns, so
// no reference array has to be filled.
int32_t zunmatv(Object* table, void* label, double* values, int32_t n, void* labels,
                int32_t word_278, int32_t, void* word_394, void* reference, void* name) {
  const Matrix m{label, reference, name, values, n, n};
  ItemList items{reference_item(dt::matrix_label, m.label),
                 reference_item(host::attr::name, m.name),
                 reference_item(dt::reference, m.reference),
                 values_item(m),
                 int_item(dt::matrix_rows, m.rows),
                 int_item(dt::matrix_columns, m.columns),
                 string_item(dt::matrix_form, "sc", 2),
                 int_item(dt::matrix_word_278, word_278),
                 address_item(dt::row_labels, labels),
                 address_item(dt::column_labels, labels),
                 int_item(dt::matrix_word_371, 2),
                 reference_item(dt::matrix_reference, m.reference),
                 int_item(dt::matrix_word_280, 1),
                 int_item(dt::matrix_word_366, 1),
                 char_item(dt::matrix_word_396, 0),
                 char_item(dt::matrix_word_397, 0),
                 reference_item(dt::matrix_word_394, word_394)};
  return outcome(send(table, dt::add_matrix, items));
}

// A vector is sent as a matrix of one row with n columns, so it carries column labels alone and no
// matrix form.
int32_t zunvec(Object* table, void* label, void** label_references, double* values, int32_t n,
               const char* const* labels, int32_t word_278, int32_t, void* reference, void* name) {
  fill_label_references(label_references, labels, n);
  const Matrix m{label, reference, name, values, 1, n};
  ItemList items{reference_item(dt::matrix_label, m.label),
                 reference_item(host::attr::name, m.name),
                 reference_item(dt::reference, m.reference),
                 values_item(m),
                 int_item(dt::matrix_rows, m.rows),
                 int_item(dt::matrix_columns, m.columns),
                 int_item(dt::matrix_word_278, word_278),
                 array_item(dt::column_label_references, host::type::text_reference_array, label_references, n),
                 int_item(dt::matrix_word_280, 0),
                 reference_item(dt::matrix_reference, m.reference),
                 int_item(dt::matrix_word_280, 1),
                 int_item(dt::matrix_word_366, 1)};
  return outcome(send(table, dt::add_matrix, items));
}

int32_t zunqbit(int32_t word, uint32_t mask) {
  // One common bit is enough. Flags 5 with mask 6 share bit 4 and give 1; flags 5 with mask 2 give
  // 0. Without a block the answer is also 0.
  const auto* block = static_cast<const host::OutputContext*>(zunggcb(word));
  return block && (block->flags & mask) != 0 ? 1 : 0;
}

// Insertion into a height-balanced tree (Knuth, The Art of Computer Programming, 6.2.3,
// Algorithm A). The balance point is the last node of the search path whose balance is not
// 0; the link that leads to it is kept so that a rotated subtree can be hung in its place.
BalancedNode* zunbdf(BalancedNode** root, BalancedNode* node, int32_t key_length, int32_t key_offset) {
  // The node's key must be in place before the call. The result is the node itself once inserted,
  // the node already in the tree if the key is a duplicate, or null if two comparisons contradict
  // each other. The tree links the caller's nodes and copies none.
  if (!*root) {
    node->left = node->right = nullptr;
    node->balance = 0;
    *root = node;
    return node;
  }
  // Starting with root lets a rotation at the top node replace the caller's root pointer by the
  // same assignment as one further down.
  BalancedNode** balance_link = root;
  BalancedNode* balance_point = *root;
  for (BalancedNode* p = *root;;) {
    const int c = compare_keys(node, p, key_length, key_offset);
    // A duplicate leaves before anything is written, so neither the tree nor the new node has
    // changed.
    if (c == 0) return p;
    // next refers to the link inside p, so assigning it hangs the new node in the tree, and its
    // address stays usable as balance_link after p moves on.
    BalancedNode*& next = link(p, c);
    if (!next) {
      next = node;
      break;
    }
    if (next->balance != 0) {
      balance_link = &next;
      balance_point = next;
    }
    p = next;
  }
  node->left = node->right = nullptr;
  node->balance = 0;
  // The nodes between the balance point and the new node lean the way the search went.
  const int a = compare_keys(node, balance_point, key_length, key_offset);
  // The search found these keys different, so equality now means that a key changed in between.
  // The key must lie outside left, right and balance, which have just been written.
  if (a == 0) {
    xebug("ztrebld: invalid compare");
    return nullptr;
  }
  // r is the balance point's child on the search side. It may be the new node itself, and then the
  // loop below does nothing.
  BalancedNode* r = link(balance_point, a);
  for (BalancedNode* p = r; p != node;) {
    const int c = compare_keys(node, p, key_length, key_offset);
    if (c == 0) {
      xebug("ztrebld: invalid compare");
      return nullptr;
    }
    // These nodes had balance 0, since the balance point is the last one on the path with another
    // value. Each grows by one level on the side the search took, so its balance becomes c.
    p->balance = static_cast<int16_t>(c);
    p = link(p, c);
  }
  // Rebalancing at the balance point.
  if (balance_point->balance == 0) {
    // A balance of 0 is possible here only at the root, with all balances on the path 0. The whole
    // tree becomes one level higher: 20 added to a lone 10 gives 10 the balance 1.
    balance_point->balance = static_cast<int16_t>(a);
    return node;
  }
  if (balance_point->balance == -a) {
    // The new node filled the shorter side, so the height of this subtree is unchanged and nothing
    // above it needs an update.
    balance_point->balance = 0;
    return node;
  }
  BalancedNode* top;
  // The balance point already leaned towards a and is now two levels higher there. With 10, 20, 30
  // added in order, a is 1 and r is 20: 20 becomes top, with 10 on its left and 30 on its right.
  if (r->balance == a) {  // single rotation
    top = r;
    // The inner subtree of r must be moved before the next line overwrites that link.
    link(balance_point, a) = link(r, -a);
    link(r, -a) = balance_point;
    balance_point->balance = 0;
    r->balance = 0;
  } else {  // double rotation
    // The middle node rises above both others, after its two subtrees are handed to them. With 10,
    // 30, 20 added in order, r is 30 and top is 20, which ends with 10 on its left and 30 on its
    // right.
    top = link(r, -a);
    link(r, -a) = link(top, a);
    link(top, a) = r;
    link(balance_point, a) = link(top, -a);
    link(top, -a) = balance_point;
    // The balance point takes top's subtree on side -a, and r the one on side a. Whichever
    // receives the shorter subtree leans away from top; if top is the new node, both are level.
    if (top->balance == a) {
      balance_point->balance = static_cast<int16_t>(-a);
      r->balance = 0;
    } else if (top->balance == 0) {
      balance_point->balance = 0;
      r->balance = 0;
    } else {
      balance_point->balance = 0;
      r->balance = static_cast<int16_t>(a);
    }
    // This comes last because the tests above read top's old balance.
    top->balance = 0;
  }
  *balance_link = top;
  return node;
}

int32_t zunbdf2() { return 0; }

}  // namespace kel::dataset
