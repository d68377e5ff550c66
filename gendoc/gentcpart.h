// What GENDOC.TCELL's routines (gentcell.cpp) share with the cell's kept measure
// (gentckept.cpp): the resolved slots a cell reads, its fields and style, the routines a kept
// measure stands in for, and the counts of lines made.
#pragma once
#include <cstdint>
#include <string_view>

#include "gendoc/gentcell.h"

namespace kel::gendoc {
struct TableFields;
}

namespace kel::gendoc::tcell {

// Resolved slots the cell reads.
namespace cell_slot {
constexpr int32_t before_text = 1;
constexpr int32_t after_text = 2;
constexpr int32_t flyover = 15;
constexpr int32_t cell_width = 25;
constexpr int32_t cell_height = 26;
constexpr int32_t vertical = 51;
constexpr int32_t as_is = 63;
constexpr int32_t no_break_space = 64;
}  // namespace cell_slot

// Texts broken into lines afresh, and lines made at all; the stamp of the last making.
extern uint64_t broken_count;
extern uint64_t made_count;
extern uint64_t stamp_count;

CellFields& fields(void* object, void* class_argument);
// The cell's own slots, else its environment's.
const host::AttributeItem* slots_of(const CellFields& f);
std::string_view slot_text(const host::AttributeItem* slots, int32_t slot);
const FontRecord* font_of(const CellFields& f);
// The text the cell's lines are made from.
const GenString& text_of(const CellFields& f);
// The tallest font of the environment's cells.
void note_tallest(CellFields& f, const FontRecord* font);
// The cell's columns widened to its width and minimum; the width the cell reports.
int32_t widen_columns(CellFields& f, int32_t width, int32_t minimum);

// The text kept with a cell's lines (a long one in a block of the pool), and that block let go.
host::Status keep_text(KeptLines& k, host::PoolObject* pool, const GenString& text);
void release_kept_text(KeptLines& k, host::PoolObject* pool);
// The layout's lines kept from the column pass's one line, where it is the layout's line too
// (*taken); fails only for want of memory to keep the text.
host::Status take_column_line(CellFields& f, host::PoolObject* pool, const GenString& text,
                              const FontRecord* font, const host::AttributeItem* style,
                              char just, char vertical, int32_t mode, int32_t wrap, bool* taken);

host::Status cell_new(void* info, void* class_argument, int32_t selector, int32_t count,
                      host::AttributeItem* list);
host::Status cell_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);

// A new cell's fields from its creation items (those after the result item): its print
// context, document, table (bound) and where it was made.
host::Status start_new(CellFields& f, host::AttributeItem* items, int32_t count);
// The table that keeps this cell as a spare when it is deleted now (see gentcspare.cpp); null
// when it goes.
TableFields* spare_keeper(host::Object* self, const CellFields& f);
// A deleted cell, its table released and its contents dropped, kept by the table.
void keep_spare(TableFields& keeper, host::Object* self, CellFields& f);

host::Status cell_set_rules(void* object, void* class_argument, int32_t selector, int32_t count,
                            host::AttributeItem* list);
host::Status cell_measure(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status cell_handle_overfull(void* object, void* class_argument, int32_t selector,
                                  int32_t count, host::AttributeItem* list);
host::Status cell_position(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);

}  // namespace kel::gendoc::tcell
