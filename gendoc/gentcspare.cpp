// A new cell's start, and the spare cells a table keeps. A printed table makes ten cells a row
// and deletes them a page later, an RTF table as it holds its rows; going through the class
// factory each time (the creation list walked, the new chain, the object's storage and its
// pool, and all of it undone again) cost more than most of what the cell then does. A cell of
// a class that adds no new or delete of its own to GENDOC.TCELL, or only those of a subclass
// that allows it (allow_spare_cells), deleted while its table lives on, is kept by the table
// instead: its delete has released the table and dropped its contents, its owned strings are
// freed, and it is cleared as the object system clears a new object. The row's next cell is
// then this one started again by this class's new and the subclass's restart, exactly as a
// new cell of its class would be.
#include <cctype>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/wobmth.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcpart.h"
#include "host/objreset.h"
#include "host/services.h"

namespace kel::gendoc::tcell {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ca = cell_attr;

namespace {

// Cells a table keeps at most: more than a page of a printed table's rows holds.
constexpr int32_t most_spares = 4096;
// A class with a table of owned strings: the object system frees them at a delete.
constexpr int32_t owned_strings_flag = 0x800;

constexpr int16_t new_codes[] = {host::attr::print_context, ca::document, ca::table,
                                 host::attr::owner_context, host::attr::owner_pool};
using NewPick = ItemPick<new_codes>;

// Where the object system makes the cell: the value of the 139 item. A cell whose creation
// names a pool by 118 is never kept.
void* owner_of(const NewCellItems& given) {
  if (given.owner_pool) return nullptr;
  return given.owner_context ? item_object(*given.owner_context) : nullptr;
}

Object* object_of(const AttributeItem* item) {
  return item ? static_cast<Object*>(item_object(*item)) : nullptr;
}

void start_fields(CellFields& f, const NewCellItems& given) {
  if (given.print_context)
    f.print_context = static_cast<PrintContext*>(item_object(*given.print_context));
  f.document = object_of(given.document);
  f.table = object_of(given.table);
  f.owner = owner_of(given);
  f.reference_count = 1;
  f.fresh = 1;
  f.row_set = -1;
  f.made_clear = 1;
  f.clear_stamp = f.write_stamp;
}

bool same_name(const char* text, int32_t length, std::string_view name) {
  if (!text || length != static_cast<int32_t>(name.size())) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  }
  return true;
}

host::RoutineCode code_in(const host::FixedSlot& slot) {
  return slot.routine ? slot.routine->code : nullptr;
}

// The subclasses that allow spares (a few at most: one a destination family).
struct SpareLevel {
  host::RoutineCode new_code;
  host::RoutineCode delete_code;
  SpareRestart restart;
};
constexpr int most_levels = 4;
SpareLevel levels[most_levels];
int level_count = 0;

// How a class's cells may be kept: whether at all, the subclass level between it and this
// class (null where none adds a new or delete), and whether its chain has owned strings.
struct SpareClass {
  bool keeps = false;
  const SpareLevel* level = nullptr;
  bool owned_strings = false;
};

// A class whose objects are made and deleted by this class's new and delete, or by those of a
// subclass that allows spares. The answer is kept for the last class met.
const SpareClass& spare_class(const host::ClassNode* node) {
  static KeptClass last;
  static SpareClass answer;
  if (last.holds(node)) return answer;
  answer = {};
  last.take(node);
  if (!node) return answer;
  const host::RoutineCode new_code = code_in(node->new_slot);
  const host::RoutineCode delete_code = code_in(node->delete_slot);
  if (new_code == reinterpret_cast<host::RoutineCode>(&cell_new) &&
      delete_code == reinterpret_cast<host::RoutineCode>(&cell_delete)) {
    answer.keeps = true;
  } else {
    for (int i = 0; i < level_count; ++i) {
      if (levels[i].new_code == new_code && levels[i].delete_code == delete_code) {
        answer.keeps = true;
        answer.level = &levels[i];
      }
    }
  }
  for (const host::ClassNode* n = node; n; n = n->parent)
    if (n->info->class_flags & owned_strings_flag) answer.owned_strings = true;
  return answer;
}

PartPlace table_place{};
PartPlace cell_place{};

// The spare's class is the one the factory would make of "tcell" in the row's namespace,
// where the table makes its cells. The names are compared once for the last two classes met,
// not for every cell.
bool makes_spare_class(const host::ClassNode* spare, const host::ClassNode* row) {
  static KeptClass spare_met;
  static KeptClass row_met;
  static bool answer = false;
  if (spare_met.holds(spare) && row_met.holds(row)) return answer;
  const host::ClassInfo* info = spare->info;
  const host::ClassInfo* row_info = row->info;
  answer = same_name(info->class_name, info->class_name_length, "TCELL") &&
           same_name(info->name_space, info->namespace_length,
                     std::string_view(row_info->name_space,
                                      static_cast<size_t>(row_info->namespace_length)));
  spare_met.take(spare);
  row_met.take(row);
  return answer;
}

TableFields* table_part(Object* table) {
  return placed_part<TableFields>(table_place, table, "GENDOC", "TABLE");
}

}  // namespace

Status start_new(CellFields& f, AttributeItem* items, int32_t count) {
  // The items (a cell start's, some thirty) walked once for the codes read.
  const NewPick given(items, count);
  start_fields(f, {given.find<host::attr::print_context>(), given.find<ca::document>(),
                   given.find<ca::table>(), given.find<host::attr::owner_context>(),
                   given.find<host::attr::owner_pool>()});
  return bind(f.table);
}

// Kept when the table lives on after this cell's hold on it goes and has not ended, makes its
// cells where this one was made, and has room; and when nothing links to the cell.
TableFields* spare_keeper(Object* self, const CellFields& f) {
  if (!f.table || !f.owner || self->links || !spare_class(self->class_node).keeps) return nullptr;
  TableFields* t = table_part(f.table);
  if (!t || t->reference_count <= 1 || t->spares_closed || t->owner != f.owner ||
      t->spare_count >= most_spares)
    return nullptr;
  return t;
}

void keep_spare(TableFields& keeper, Object* self, CellFields& f) {
  // The owned strings' texts go back to the object's pool, which the spare keeps.
  if (spare_class(self->class_node).owned_strings)
    wobmth(self, nullptr, host::selector::free_owned_strings, 0, nullptr);
  // All but the object's header, the host's words and the holds on the style objects is
  // zero, as in a new object; the start that takes the spare again lets go of a hold it does
  // not take over.
  const host::HostWords host = f.host;
  Object* const style = f.style;
  Object* const environment = f.environment;
  // The stamp goes on counting: a row that kept the cell as it was sees it changed.
  const uint32_t stamp = f.write_stamp + 1;
  const auto size = static_cast<size_t>(self->class_node->info->object_size);
  std::memset(reinterpret_cast<uint8_t*>(self) + sizeof(Object), 0, size - sizeof(Object));
  f.host = host;
  f.style = style;
  f.environment = environment;
  f.write_stamp = stamp;
  // Kept at the list's end: a row's cells go in column order and are taken again in that
  // order, each mostly for a cell of its own column, whose style objects it holds already.
  f.next_spare = nullptr;
  CellFields* const last =
      keeper.last_spare ? placed_part<CellFields>(cell_place, keeper.last_spare, "GENDOC", "TCELL")
                        : nullptr;
  if (last) {
    last->next_spare = self;
  } else {
    keeper.spare_cells = self;
  }
  keeper.last_spare = self;
  ++keeper.spare_count;
}

}  // namespace kel::gendoc::tcell

namespace kel::gendoc {

using namespace tcell;

bool keeps_spare_cells(Object* table) {
  const TableFields* t = table ? table_part(table) : nullptr;
  return t && t->spare_cells;
}

Status restart_spare_cell(Object* row, Object* table, const NewCellItems& given, Object** cell) {
  *cell = nullptr;
  TableFields* t = table ? table_part(table) : nullptr;
  Object* spare = t ? t->spare_cells : nullptr;
  if (!spare) return host::status::ok;
  if (!makes_spare_class(spare->class_node, row->class_node)) return host::status::ok;
  if (!owner_of(given) || owner_of(given) != t->owner) return host::status::ok;
  auto* f = placed_part<CellFields>(cell_place, spare, "GENDOC", "TCELL");
  if (!f) return host::status::ok;
  t->spare_cells = f->next_spare;
  if (!t->spare_cells) t->last_spare = nullptr;
  --t->spare_count;
  f->next_spare = nullptr;
  start_fields(*f, given);
  Status status = bind(f->table);
  const SpareLevel* level = spare_class(spare->class_node).level;
  if (!host::failed(status) && level)
    status = level->restart(spare, spare->class_node->new_slot.user_word, given);
  if (host::failed(status)) {
    // As the factory does with a new that fails: the cell goes through its delete.
    host::call_slot(spare->class_node->delete_slot, spare, host::selector::delete_object, 0,
                    nullptr);
    return status;
  }
  *cell = spare;
  return status;
}

void allow_spare_cells(host::RoutineCode new_code, host::RoutineCode delete_code,
                       SpareRestart restart) {
  for (int i = 0; i < level_count; ++i)
    if (levels[i].new_code == new_code && levels[i].delete_code == delete_code) return;
  if (level_count < most_levels) levels[level_count++] = {new_code, delete_code, restart};
}

// The table's spares go at its end and with it: each through its class's delete, which finds
// it holding nothing.
void delete_spare_cells(TableFields& t) {
  while (Object* spare = t.spare_cells) {
    auto* f = placed_part<CellFields>(cell_place, spare, "GENDOC", "TCELL");
    t.spare_cells = f ? f->next_spare : nullptr;
    --t.spare_count;
    if (f) f->next_spare = nullptr;
    host::call_slot(spare->class_node->delete_slot, spare, host::selector::delete_object, 0,
                    nullptr);
  }
  t.spare_count = 0;
  t.last_spare = nullptr;
}

}  // namespace kel::gendoc
