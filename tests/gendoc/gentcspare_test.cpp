// A table's spare cells: cells of GENDOC.TCELL deleted while their table lives on are kept by
// the table, cleared as the object system clears a new object, started again for the table's
// next cells exactly as new cells, and deleted with the table; cells a table must not keep go.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/classarg.h"
#include "kernel/core/memory.h"
#include "tests/gendoc/table_fixture.h"

namespace gendoc_tests {
namespace {

// A cell class that adds a delete of its own, and one that adds a new.
int own_deletes = 0;
Status own_delete(void* object, void* class_argument, int32_t, int32_t count,
                  AttributeItem* list) {
  ++own_deletes;
  return kel::parent_delete(object, class_argument, count, list);
}
Status own_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return kel::parent_new(info, class_argument, count, list);
}

class SpareCells : public TableTest {
 protected:
  SpareCells() {
    t = table(true);
    columns(t, 3);
    keep_rows(t);
    EXPECT_EQ(send(t, ts::body_start), 0);
    using M = kernel::ObjectSystem::HostMethod;
    static constexpr M delete_methods[] = {{host::selector::delete_object, &own_delete}};
    static constexpr M new_methods[] = {
        {host::selector::new_object, &own_new, host::registration::class_method}};
    EXPECT_EQ(k.objects().define_host_class(
                  {"GTEST", "OWN_DELETE", "GENDOC.TCELL", 0, delete_methods, {}, {}}),
              0);
    EXPECT_EQ(k.objects().define_host_class(
                  {"GTEST", "OWN_NEW", "GENDOC.TCELL", 0, new_methods, {}, {}}),
              0);
  }
  ~SpareCells() override {
    if (t) {
      send(t, ts::table_end);
      send(t, host::selector::delete_object);
    }
  }
  // A row of cells; the cells come back. The row before the last two ended is let go then (as
  // a page lets go of the rows it has drawn: the table still reads those two), and its cells
  // with it.
  std::vector<Object*> full_row(const std::vector<std::string>& texts) {
    held.push_back(row(t));
    std::vector<Object*> cells;
    for (const std::string& text : texts) cells.push_back(cell(t, text));
    EXPECT_EQ(send(t, ts::row_end), 0);
    if (held.size() > 2) {
      EXPECT_EQ(send(held.front(), host::selector::release), 0);
      held.erase(held.begin());
    }
    return cells;
  }
  // The cells the table keeps, newest first.
  std::vector<Object*> spares() {
    std::vector<Object*> kept;
    for (Object* c = table_fields(t).spare_cells; c; c = cell_fields(c).next_spare)
      kept.push_back(c);
    return kept;
  }
  // The bytes of an object after its header.
  static std::vector<uint8_t> body(const Object* object) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(object);
    return {bytes + sizeof(Object), bytes + object->class_node->info->object_size};
  }
  // The creation items a row gives the factory for a cell of this table.
  ItemList cell_items() {
    return {kel::object_item(ta::document, nullptr),
            kel::pointer_item(host::attr::owner_context, table_fields(t).owner),
            kel::address_item(host::attr::print_context, context.get()),
            kel::object_item(g::cell_attr::table, t)};
  }
  Object* t = nullptr;
  std::vector<Object*> held;
};

// Rows let go as later ones come leave their cells to the table, which become the cells of
// later rows, holding what those rows give them only.
TEST_F(SpareCells, DeletedCellsAreStartedAgainForLaterRows) {
  std::set<Object*> made;
  std::vector<std::vector<Object*>> rows;
  for (int i = 0; i < 8; ++i) {
    rows.push_back(full_row({"a" + std::to_string(i), "bb", "ccc ccc"}));
    made.insert(rows.back().begin(), rows.back().end());
    EXPECT_EQ(table_fields(t).spare_count, static_cast<int32_t>(spares().size()));
  }
  // Eight rows of three cells, three rows alive at most: nine objects.
  EXPECT_EQ(made.size(), 9u);
  EXPECT_EQ(table_fields(t).spare_count, 3);
  const std::vector<Object*>& last_row = rows.back();
  for (Object* c : last_row) {
    ASSERT_TRUE(k.objects().is_object(c));
    const g::CellFields& f = cell_fields(c);
    EXPECT_EQ(f.table, t);
    EXPECT_EQ(f.next_spare, nullptr);
  }
  // The restarted cells hold the texts of their own row only.
  EXPECT_EQ(std::string(cell_fields(last_row[0]).text.data,
                        static_cast<size_t>(cell_fields(last_row[0]).text.length)),
            "a7");
}

// A kept cell is byte for byte a new cell of the factory with its new's fields cleared (all
// zero but for its header and the host's words), its pool holds nothing, and started again it
// holds what a new cell of the row holds.
TEST_F(SpareCells, AKeptCellIsClearedAndStartsAsANewOne) {
  for (int i = 0; i < 4; ++i) full_row({"some text", "more text", "x"});
  const std::vector<Object*> kept = spares();
  ASSERT_FALSE(kept.empty());
  Object* fresh = make("gendoc", "tcell", {});
  ASSERT_NE(fresh, nullptr);
  std::vector<uint8_t> cleared = body(fresh);
  g::CellFields blank = cell_fields(fresh);
  blank.reference_count = blank.fresh = blank.row_set = blank.made_clear = 0;
  blank.write_stamp = blank.clear_stamp = 0;
  const size_t at = reinterpret_cast<uint8_t*>(&cell_fields(fresh)) -
                    reinterpret_cast<uint8_t*>(fresh) - sizeof(Object);
  std::memcpy(cleared.data() + at, &blank, sizeof blank);
  const size_t link_at = at + offsetof(g::CellFields, next_spare);
  const size_t stamp_at = at + offsetof(g::CellFields, write_stamp);
  for (Object* c : kept) {
    // The table's list runs through the kept cells; their write stamps go on counting, so
    // that a row that kept what it found of the cell sees it changed.
    EXPECT_GT(cell_fields(c).write_stamp, 0u);
    std::vector<uint8_t> got = body(c);
    std::fill_n(got.begin() + static_cast<std::ptrdiff_t>(link_at), sizeof(Object*), 0);
    std::fill_n(got.begin() + static_cast<std::ptrdiff_t>(stamp_at), sizeof(uint32_t), 0);
    ASSERT_EQ(got.size(), cleared.size());
    const auto differ = std::mismatch(got.begin(), got.end(), cleared.begin());
    EXPECT_EQ(differ.first - got.begin(), static_cast<std::ptrdiff_t>(got.size()))
        << "the first byte that differs, of " << got.size();
    EXPECT_EQ(k.memory().live_blocks(c->pool), 0u);
  }
  EXPECT_EQ(send(fresh, host::selector::delete_object), 0);

  // Started again by the next row, the first spare holds what a new cell of the row holds.
  Object* next = kept.front();
  row(t);
  ASSERT_EQ(send(t, ts::cell_start, {}), 0);
  ASSERT_EQ(table_fields(t).current_cell, next);
  const g::CellFields& f = cell_fields(next);
  EXPECT_EQ(f.table, t);
  EXPECT_EQ(f.print_context, context.get());
  EXPECT_EQ(f.owner, table_fields(t).owner);
  EXPECT_EQ(f.fresh, 1);
  EXPECT_EQ(f.next_spare, nullptr);
  EXPECT_EQ(f.text.length, 0);
  EXPECT_EQ(f.measures, 0u);
  EXPECT_EQ(table_fields(t).spare_count, static_cast<int32_t>(kept.size()) - 1);
  EXPECT_EQ(send(t, ts::cell_end), 0);
  EXPECT_EQ(send(t, ts::row_end), 0);
}

// A cell just made holds nothing its start would clear, and the start leaves it as it stands
// but for the write stamp, which it sets back as a clearing would; a cell written since it was
// made (a set the host serves moves its stamp) is cleared by its start as before.
TEST_F(SpareCells, AStartClearsWhatWasWrittenToACellSinceItWasMade) {
  struct Case {
    const char* what;
    bool written;
  };
  const Case cases[] = {{"as made", false}, {"written since", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Object* cell = make("gendoc", "tcell", cell_items());
    ASSERT_NE(cell, nullptr);
    if (c.written) {
      ItemList set{kel::int_item(g::cell_attr::repeat, 3),
                   kel::int_item(g::cell_attr::positioned, 1)};
      ASSERT_EQ(kel::set_attributes(cell, set), 0);
      EXPECT_GT(cell_fields(cell).write_stamp, 0u);
    }
    ASSERT_EQ(send(cell, g::cell_selector::cell_start,
                   {kel::result_item(host::attr::created_object, host::type::object),
                    kel::string_item(g::cell_attr::text, "text"),
                    kel::int_item(g::cell_attr::keep, 2)}),
              0);
    const g::CellFields& f = cell_fields(cell);
    EXPECT_EQ(f.repeat, 0);
    EXPECT_EQ(f.positioned, 0);
    EXPECT_EQ(f.write_stamp, 0u);
    EXPECT_EQ(f.made_clear, 0);
    EXPECT_EQ(f.keep, 2);
    EXPECT_EQ(std::string(f.text.data, static_cast<size_t>(f.text.length)), "text");
    EXPECT_EQ(f.table, t);
    EXPECT_EQ(f.print_context, context.get());
    EXPECT_EQ(send(cell, g::cell_selector::cell_end), 0);
    EXPECT_EQ(send(cell, host::selector::release), 0);
  }
}

// A row finds what a new cell reads in the cell start's own items before its three: the last
// of each code counts, so a start that names the pool by 118, or another owner, gets a cell of
// the factory's rather than a spare, and one that names the table's own owner gets a spare.
TEST_F(SpareCells, TheStartsOwnCreationItemsDecideWhetherASpareIsTaken) {
  for (int i = 0; i < 4; ++i) full_row({"p", "q", "r"});
  // A pool of the test's, left to the kernel's end: a cell made there outlives the test body.
  host::PoolObject* elsewhere = k.memory().create_pool(nullptr, nullptr);
  struct Case {
    const char* what;
    int16_t code;     // an owner item the start adds, or 0
    bool own_owner;   // naming the table's owner, else the session pool
    bool spare;
  };
  const Case cases[] = {
      {"the row's own items", 0, true, true},
      {"the table's owner named again", host::attr::owner_context, true, true},
      {"another owner", host::attr::owner_context, false, false},
      {"a pool named by 118", host::attr::owner_pool, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Object*> kept = spares();
    ASSERT_FALSE(kept.empty());
    held.push_back(row(t));
    ItemList items;
    void* owner = c.own_owner ? table_fields(t).owner : static_cast<void*>(elsewhere);
    if (c.code) items.add(kel::pointer_item(c.code, owner));
    ASSERT_EQ(send(t, ts::cell_start, std::move(items)), 0);
    Object* made = table_fields(t).current_cell;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made == kept.front(), c.spare);
    EXPECT_EQ(static_cast<int32_t>(spares().size()), static_cast<int32_t>(kept.size()) - (c.spare ? 1 : 0));
    // A cell made in a pool named by 118 has no owner a table could keep it for.
    EXPECT_EQ(cell_fields(made).owner, c.code == host::attr::owner_pool ? nullptr : owner);
    EXPECT_EQ(send(t, ts::cell_end), 0);
    EXPECT_EQ(send(t, ts::row_end), 0);
    if (held.size() > 2) {
      EXPECT_EQ(send(held.front(), host::selector::release), 0);
      held.erase(held.begin());
    }
  }
}

// A spare keeps its holds on its style objects, and the table takes its spares again in the
// order it kept them, so that a row's cells come back to their own columns holding those
// columns' styles already. Every hold stays counted: a style is held once by its maker and
// twice by each cell of it, living or kept (its style and its environment both), whether a
// start takes the spare's style over or lets it go for another (each column of the table holds
// the style of its last cell too); the table's end lets go of all.
TEST_F(SpareCells, SparesKeepTheirStylesAndComeBackInTheOrderKept) {
  Object* owner = string_manager();
  std::vector<Object*> styles;
  for (int i = 0; i < 3; ++i) {
    styles.push_back(make("GTEST", "environment", {kel::object_item(g::env_attr::owner, owner),
                                                   kel::int_item(g::env_attr::no_resolve, 1)}));
    ASSERT_NE(styles.back(), nullptr);
  }
  std::set<Object*> cells;
  const auto styled_row = [&](const std::vector<Object*>& by_column) {
    held.push_back(row(t));
    for (Object* style : by_column)
      cells.insert(cell(t, "v", {kel::object_item(g::cell_attr::style, style)}));
    EXPECT_EQ(send(t, ts::row_end), 0);
    if (held.size() > 2) {
      EXPECT_EQ(send(held.front(), host::selector::release), 0);
      held.erase(held.begin());
    }
  };
  const auto holds_counted = [&](const char* when) {
    SCOPED_TRACE(when);
    for (Object* style : styles) {
      int32_t cells_of = 0;
      for (Object* c : cells)
        if (k.objects().is_object(c) && cell_fields(c).style == style) ++cells_of;
      int32_t columns_of = 0;
      for (const g::ColumnLayout* c = table_fields(t).columns.first_column; c;
           c = c->next_in_table)
        if (c->cell_style == style) ++columns_of;
      EXPECT_EQ(environment_fields(style).reference_count, 1 + 2 * cells_of + columns_of);
    }
  };
  for (int i = 0; i < 5; ++i) styled_row(styles);
  holds_counted("rows of one layout");
  std::vector<Object*> kept = spares();
  ASSERT_EQ(kept.size(), 3u);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(cell_fields(kept[i]).style, styles[i]) << "spare " << i;
    EXPECT_EQ(cell_fields(kept[i]).environment, styles[i]) << "spare " << i;
  }
  // The next row takes them in that order, each for its own column.
  held.push_back(row(t));
  for (size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(send(t, ts::cell_start, {kel::object_item(g::cell_attr::style, styles[i]),
                                       kel::string_item(host::attr::text, "w")}),
              0);
    EXPECT_EQ(table_fields(t).current_cell, kept[i]) << "cell " << i;
    EXPECT_EQ(send(t, ts::cell_end), 0);
  }
  EXPECT_EQ(send(t, ts::row_end), 0);
  holds_counted("the spares taken for their own columns");
  // Rows whose columns' styles move about, and one without styles.
  styled_row({styles[1], styles[2], styles[0]});
  styled_row({styles[2], styles[2], styles[1]});
  styled_row({nullptr, nullptr, nullptr});
  holds_counted("rows of other layouts");
  for (int i = 0; i < 3; ++i) styled_row(styles);
  holds_counted("the first layout again");
  // The table's end deletes the spares and lets go of the rows: the makers' holds are left.
  EXPECT_EQ(send(t, ts::table_end), 0);
  held.clear();
  for (Object* style : styles) EXPECT_EQ(environment_fields(style).reference_count, 1);
  for (Object* style : styles) EXPECT_EQ(send(style, host::selector::release), 0);
  for (Object* style : styles) EXPECT_FALSE(k.objects().is_object(style));
}

// The table's spares go at its end, through their class's delete, and the cells its end
// releases are not kept; the next row keeps them again.
TEST_F(SpareCells, TheTablesEndDeletesItsSpares) {
  for (int i = 0; i < 4; ++i) full_row({"p", "q", "r"});
  const std::vector<Object*> kept = spares();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(send(t, ts::table_end), 0);
  held.clear();  // released by the table's end
  EXPECT_EQ(table_fields(t).spare_count, 0);
  EXPECT_EQ(table_fields(t).spare_cells, nullptr);
  for (Object* c : kept) EXPECT_FALSE(k.objects().is_object(c));
  for (int i = 0; i < 3; ++i) full_row({"p", "q", "r"});
  EXPECT_GT(table_fields(t).spare_count, 0);
  const std::vector<Object*> again = spares();
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
  t = nullptr;
  for (Object* c : again) EXPECT_FALSE(k.objects().is_object(c));
}

// Cells the table must not keep are deleted: one whose table goes with it, one made in a pool
// named by 118, one of a class with a delete of its own, one that something links to.
TEST_F(SpareCells, CellsThatCannotBeKeptAreDeleted) {
  struct Case {
    const char* what;
    const char* name_space;
    const char* class_name;
    bool pool_by_118;
    bool linked;
  };
  const Case cases[] = {
      {"pool named by 118", "gendoc", "tcell", true, false},
      {"class with its own delete", "gtest", "own_delete", false, false},
      {"class with its own new", "gtest", "own_new", false, false},
      {"linked to", "gendoc", "tcell", false, true},
  };
  for (const Case& c : cases) {
    ItemList items = cell_items();
    if (c.pool_by_118) items.add(kel::pointer_item(host::attr::owner_pool, table_fields(t).owner));
    Object* cell = make(c.name_space, c.class_name, std::move(items));
    ASSERT_NE(cell, nullptr) << c.what;
    host::Link link{&link, nullptr};
    if (c.linked) cell->links = &link;
    const int32_t before = table_fields(t).spare_count;
    const int deletes_before = own_deletes;
    EXPECT_EQ(send(cell, host::selector::release), 0) << c.what;
    EXPECT_EQ(table_fields(t).spare_count, before) << c.what;
    EXPECT_FALSE(k.objects().is_object(cell)) << c.what;
    EXPECT_EQ(own_deletes - deletes_before, std::string(c.class_name) == "own_delete" ? 1 : 0)
        << c.what;
    if (c.linked) {
      EXPECT_EQ(link.owner, nullptr) << c.what;
    }
  }
  // A table whose last hold is the cell's: the cell goes, and the table with it.
  Object* alone =
      table(true, {kel::pointer_item(host::attr::owner_context, k.gcb()->session_pool)});
  Object* cell = make("gendoc", "tcell",
                      {kel::pointer_item(host::attr::owner_context, table_fields(alone).owner),
                       kel::object_item(g::cell_attr::table, alone)});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(send(alone, host::selector::release), 0);
  EXPECT_TRUE(k.objects().is_object(alone));
  EXPECT_EQ(send(cell, host::selector::release), 0);
  EXPECT_FALSE(k.objects().is_object(cell));
  EXPECT_FALSE(k.objects().is_object(alone));
}

}  // namespace
}  // namespace gendoc_tests
