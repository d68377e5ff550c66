// The cells each panel shows, row by row: a cell in the panels of its columns (each once,
// in row order), a stub's cell and a foreign cell in every panel, a missing cell and a cell
// without columns in none; a row whose cell list changed made again.
#include "rtf/rtfpanel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace g = kel::gendoc;

struct Fixture {
  std::vector<g::ColumnLayout> columns;
  std::vector<g::CellFields> fields;
  std::vector<host::Object> objects;
  std::vector<void*> items;

  Fixture(const std::vector<int32_t>& panels, const std::vector<std::pair<int32_t, int32_t>>& cells)
      : columns(panels.size()), fields(cells.size()), objects(cells.size()) {
    for (size_t i = 0; i < panels.size(); ++i) {
      columns[i].panel = panels[i];
      columns[i].next_in_table = i + 1 < panels.size() ? &columns[i + 1] : nullptr;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      const auto [first, span] = cells[i];
      fields[i].first_column = first >= 0 ? &columns[static_cast<size_t>(first)] : nullptr;
      fields[i].column_span = span;
      items.push_back(span == 0 ? nullptr : &objects[i]);
    }
  }
};

Fixture* current = nullptr;

// A span of -1 marks a foreign cell, sent its render in every panel.
const g::CellFields* skippable(host::Object* cell) {
  const auto at = static_cast<size_t>(cell - current->objects.data());
  return current->fields[at].column_span < 0 ? nullptr : &current->fields[at];
}

bool measured(const g::RowFields&) { return false; }

std::vector<std::vector<int32_t>> shown(const kel::rtf::RowPanels& r, int32_t panels) {
  std::vector<std::vector<int32_t>> out(static_cast<size_t>(panels));
  for (int32_t j = 0; j < panels; ++j) r.each(j, [&](int32_t i) { out[static_cast<size_t>(j)].push_back(i); });
  return out;
}

TEST(RtfPanelIndex, EachPanelHasTheCellsOfItsColumnsInRowOrder) {
  struct Case {
    const char* name;
    std::vector<int32_t> column_panels;
    std::vector<std::pair<int32_t, int32_t>> cells;  // first column (-1 none), span (0 missing)
    std::vector<std::vector<int32_t>> shown;
  };
  const Case cases[] = {
      {"one cell a column", {0, 0, 1, 2}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {{0, 1}, {2}, {3}}},
      {"stubs in every panel", {-1, 0, 1, 1}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {{0, 1}, {0, 2, 3}}},
      {"a span over two panels, once in each", {0, 0, 1, 1}, {{0, 3}, {3, 1}}, {{0}, {0, 1}}},
      {"a span from a stub", {-1, 0, 1}, {{0, 2}, {2, 1}}, {{0}, {0, 1}}},
      {"a foreign cell", {0, 1, 2}, {{0, 1}, {1, -1}, {2, 1}}, {{0, 1}, {1}, {1, 2}}},
      {"a missing cell and one without columns", {0, 1}, {{0, 1}, {1, 0}, {-1, 1}, {1, 1}},
       {{0}, {3}}},
  };
  for (const Case& c : cases) {
    Fixture f(c.column_panels, c.cells);
    current = &f;
    g::RowFields row{};
    row.cells.items = f.items.data();
    row.cells.count = static_cast<int32_t>(f.items.size());
    const auto panels = static_cast<int32_t>(c.shown.size());
    kel::rtf::PanelIndex index(panels, &skippable, &measured);
    host::Object self{};
    EXPECT_EQ(shown(index.of(&self, row), panels), c.shown) << c.name;
    // Taken again while the row's cells stand; made again when they change.
    EXPECT_EQ(&index.of(&self, row), &index.of(&self, row)) << c.name;
    row.cells.count = 1;
    std::vector<std::vector<int32_t>> first(static_cast<size_t>(panels));
    for (int32_t j = 0; j < panels; ++j)
      for (int32_t i : c.shown[static_cast<size_t>(j)])
        if (i == 0) first[static_cast<size_t>(j)].push_back(0);
    EXPECT_EQ(shown(index.of(&self, row), panels), first) << c.name << ": the first cell only";
  }
}

}  // namespace
