// GENDOC.DOCUMENT's layout grid, queries, style change and paging through kelmrk: grid sizes
// from the print context, every grid position covered once by a region or an empty cell,
// the three query keywords within the caller's room, and the page text.
#include "gendoc/gengrid.h"

#include <map>
#include <utility>

#include "common/sizevalue.h"
#include "tests/gendoc/document_fixture.h"

namespace gendoc_tests {
namespace {

namespace ds = g::doc_selector;
namespace da = g::doc_attr;

// Drives the document object through selector calls and checks either its own grid fields or the
// calls it made in turn to the table, which the recorder keeps in rec.calls. A test opens a
// document with started(), gives it a page with page() where sizes matter, sends the calls under
// test and ends the document. The filling test goes further: it feeds the recorded table calls to
// rebuild() and judges the layout by the cells a reader would see.
class Grid : public DocumentTest {
 protected:
  Object* started() {
    Object* d = document();
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns an object.
    EXPECT_EQ(send(d, ds::doc_start, {kel::string_item(da::style, "Body")}), 0);
    return d;
  }
  // A context of 300 units an inch on a page of 2400 by 3000.
  kel::PrintContext* page(Object* d) {
    // The document keeps reading this same context, so a test may change a field after the call
    // and the next query sees it.
    kel::PrintContext* c = measuring_context(d);
    c->size_resolution = 300;
    c->x_resolution = 300;
    c->y_resolution = 300;
    c->page_width = 2400;
    c->page_height = 3000;
    return c;
  }
};

// ---- grid sizes

TEST_F(Grid, LayoutStartSizesTheGridFromThePageOrADefaultPage) {
  struct Case {
    // Whether the document gets the 2400 by 3000 context. Without one the sizes come from the
    // default page.
    bool context;
    // Zero asks for a count derived from the page; a count above zero is taken as given.
    int32_t columns, rows;
    double unit;  // inches; 0 none
    int32_t want_unit, want_columns, want_rows;
    const char* text;
  };
  // With a context the rows fill half the page height. 300 / 25.4 is 11.8, cut to a unit of 11;
  // 2400 / 11 gives 218 columns and 1500 / 11 gives 136 rows. With a unit of one inch, 2400 / 300
  // gives 8 and 1500 / 300 gives 5. Without a context, 750 / 6 is 125 and 500 / 6 is 83.
  const Case cases[] = {
      {true, 0, 0, 0, 11, 218, 136, "11px"},   // a millimetre of 300 / 25.4
      {false, 0, 0, 0, 6, 125, 83, "6px"},     // 750 by 500 units of 6
      {true, 4, 3, 0, 11, 4, 3, "11px"},
      {true, 0, 0, 1, 300, 8, 5, "300px"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Object* d = started();
    if (c.context) page(d);
    kel::SizeValue unit{c.unit, kel::size_unit::inch, nullptr};
    // The items with id 0 are told apart by their order: columns, rows, unit. A null unit address
    // leaves the unit to be derived, while no_container goes by its own id.
    ASSERT_EQ(send(d, ds::layout_start,
                   {kel::int_item(0, c.columns), kel::int_item(0, c.rows),
                    kel::address_item(0, c.unit ? &unit : nullptr),
                    kel::int_item(da::no_container, 1)}),
              0);
    const g::LayoutGrid& grid = doc(d).grid;
    EXPECT_EQ(grid.unit, c.want_unit);
    EXPECT_EQ(grid.columns, c.want_columns);
    EXPECT_EQ(grid.rows, c.want_rows);
    EXPECT_STREQ(grid.unit_text, c.text);
    EXPECT_EQ(grid.in_layout, 1);
    EXPECT_TRUE(calls(ds::colspec).empty());  // no container
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(Grid, TheContainerIsATableOfEqualColumns) {
  Object* d = started();
  // A unit given in pixels is used as it stands, so no print context is needed here.
  kel::SizeValue unit{20, kel::size_unit::pixel, nullptr};
  ASSERT_EQ(send(d, ds::layout_start,
                 {kel::int_item(0, 3), kel::int_item(0, 2), kel::address_item(0, &unit)}),
            0);
  // Without no_container in the items, layout_start creates a table object for the grid and
  // describes its columns before any region arrives.
  const auto made = calls(host::selector::new_object, "GDOC.TABLE");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->find(da::style)->text, "layoutContainer");
  EXPECT_EQ(calls(ds::colspec_start).size(), 1u);
  const auto columns = calls(ds::colspec);
  ASSERT_EQ(columns.size(), 3u);
  // Each column carries the unit twice, as the text "20px" and as the number 20, with the
  // character 'L' between them.
  for (const Call* c : columns) {
    ASSERT_EQ(c->items.size(), 3u);
    EXPECT_EQ(c->items[0].text, "20px");
    EXPECT_EQ(c->items[1].type, host::type::character);
    EXPECT_EQ(c->items[1].integer, 'L');
    EXPECT_EQ(c->items[2].integer, 20);
  }
  EXPECT_EQ(calls(ds::colspec_end).size(), 1u);
  // layout_end closes the container's table and clears in_layout, which layout_start had set to 1.
  ASSERT_EQ(send(d, ds::layout_end), 0);
  EXPECT_EQ(calls(ds::table_end, "GDOC.TABLE").size(), 1u);
  EXPECT_EQ(doc(d).grid.in_layout, 0);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// ---- filling

struct Region {
  // Positions count from zero and spans from one, so {0, 0, 3, 2} fills a grid of three columns
  // and two rows.
  int32_t column, row, column_span, row_span;
};

// The grid the table received, rebuilt as a reader of an HTML table would: each cell takes
// the next position of its row that no cell above still covers. Every position must be
// covered exactly once, and each region's cell must sit at its own place.
struct Rebuilt {
  std::vector<std::vector<int>> cover;  // times each position was covered
  std::map<std::string, std::pair<int32_t, int32_t>> placed;  // region text -> (column, row)
  int32_t rows = 0;
  bool balanced = true;  // every cell inside a row
  bool too_wide = false;
};

// Only GDOC.TABLE calls count, taken in the order they were recorded. For a 5 by 4 grid with a
// region at {1, 1, 2, 2}, row 1 puts the region at column 1 and moves on to column 3. In row 2,
// after the cell at column 0, the next cell skips columns 1 and 2, still covered from above, and
// lands at column 3.
Rebuilt rebuild(const std::vector<Call>& calls, int32_t columns) {
  Rebuilt r;
  bool open = false;
  int32_t row = -1, column = 0;
  // A row that no cell has reached yet has no entry in cover, so it counts as free.
  const auto covered = [&](int32_t c, int32_t w) {
    return w < static_cast<int32_t>(r.cover.size()) && r.cover[w][c] > 0;
  };
  for (const Call& call : calls) {
    if (call.class_name != "GDOC.TABLE") continue;
    if (call.selector == g::doc_selector::row_start) {
      // A row that starts before the last one ended spoils the balance for good, since each check
      // is joined to the result so far.
      r.balanced = r.balanced && !open;
      open = true;
      ++row;
      column = 0;
      ++r.rows;
    } else if (call.selector == g::doc_selector::row_end) {
      r.balanced = r.balanced && open;
      open = false;
    } else if (call.selector == g::doc_selector::cell_start) {
      r.balanced = r.balanced && open;
      const Seen* span = call.find(g::doc_attr::column_span);
      const Seen* down = call.find(g::doc_attr::row_span);
      // A cell without a span attribute is one position wide or high, as in HTML.
      const int32_t w = span ? static_cast<int32_t>(span->integer) : 1;
      const int32_t h = down ? static_cast<int32_t>(down->integer) : 1;
      while (column < columns && covered(column, row)) ++column;
      // Only cells with text are noted, so empty cells and image cells add to the cover but never
      // to placed.
      if (const Seen* text = call.find(g::doc_attr::text); text && !text->text.empty())
        r.placed[text->text] = {column, row};
      // A row span may reach rows not started yet, even rows past the end of the grid. The cover
      // grows for them, while rows counts row starts only.
      for (int32_t y = row; y < row + h; ++y) {
        while (static_cast<int32_t>(r.cover.size()) <= y)
          r.cover.emplace_back(static_cast<size_t>(columns), 0);
        for (int32_t x = column; x < column + w; ++x) {
          // A surplus cell in a row is pushed past the right edge by the skipping above and shows
          // up here. The position is flagged and not counted, as the cover has no such column.
          if (x >= columns) {
            r.too_wide = true;
            continue;
          }
          // A count of 2 arises when a wide cell starts on a free position and runs into one held
          // by a span from an earlier row.
          ++r.cover[y][x];
        }
      }
      column += w;
    }
  }
  r.balanced = r.balanced && !open;
  return r;
}

TEST_F(Grid, EveryPositionIsCoveredOnceByARegionOrAnEmptyCell) {
  struct Case {
    const char* name;
    int32_t columns, rows;
    std::vector<Region> regions;
  };
  // Regions are listed by row and then by column, the order the layout calls demand. The last case
  // spans three rows from row 1 of a two-row grid, so it reaches two rows past the end.
  const Case cases[] = {
      {"empty grid", 4, 3, {}},
      {"one region in the middle", 5, 4, {{1, 1, 2, 2}}},
      {"the whole grid", 3, 2, {{0, 0, 3, 2}}},
      {"two regions in one row", 6, 2, {{0, 0, 2, 1}, {4, 0, 1, 1}}},
      {"a tall region at the right edge", 4, 5, {{3, 0, 1, 5}, {0, 2, 2, 1}}},
      {"regions side by side under a span", 6, 6, {{0, 0, 3, 3}, {3, 1, 2, 2}, {0, 4, 6, 2}}},
      {"a region in the last row only", 3, 3, {{2, 2, 1, 1}}},
      {"spans reaching past the last row", 3, 2, {{0, 1, 1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object* d = started();
    kel::SizeValue unit{10, kel::size_unit::pixel, nullptr};
    // Cleared before layout_start so that rebuild() sees the calls of this case's table alone.
    rec.calls.clear();
    ASSERT_EQ(send(d, ds::layout_start,
                   {kel::int_item(0, c.columns), kel::int_item(0, c.rows),
                    kel::address_item(0, &unit)}),
              0);
    for (size_t i = 0; i < c.regions.size(); ++i) {
      const Region& r = c.regions[i];
      const std::string text = "region " + std::to_string(i);
      // Regions with an odd index go in as images and the others as paragraphs, so a case with two
      // regions tries both calls in one grid.
      ASSERT_EQ(send(d, i % 2 ? ds::layout_image : ds::layout_paragraph,
                     {kel::string_item(0, text), kel::int_item(0, r.column), kel::int_item(0, r.row),
                      kel::int_item(0, r.column_span), kel::int_item(0, r.row_span),
                      kel::int_item(1859, 1)}),
                0)
          << k.log().all_text();
    }
    ASSERT_EQ(send(d, ds::layout_end), 0);
    // Images carry their name as PREIMAGE and no text.
    if (c.regions.size() > 1) {
      // The second region, index 1, is the image, so its cell is looked for by its name in
      // attribute 696 and not by text.
      const auto cells = calls(ds::cell_start, "GDOC.TABLE");
      bool found = false;
      for (const Call* cell : cells) {
        if (const Seen* image = cell->find(696); image && image->text == "region 1") {
          found = true;
          EXPECT_EQ(cell->find(da::text)->text, "");
          EXPECT_EQ(cell->find(1859)->integer, 1);  // the region's own attributes go along
        }
      }
      EXPECT_TRUE(found);
    }
    const Rebuilt r = rebuild(rec.calls, c.columns);
    EXPECT_TRUE(r.balanced);
    EXPECT_FALSE(r.too_wide);
    // The table must have as many rows as were asked for, even when a region's span runs past the
    // last one.
    EXPECT_EQ(r.rows, c.rows);
    for (int32_t y = 0; y < c.rows; ++y) {
      for (int32_t x = 0; x < c.columns; ++x) {
        // An ASSERT, because the next line would index outside the cover if the table had stopped
        // short of this row.
        ASSERT_LT(static_cast<size_t>(y), r.cover.size());
        EXPECT_EQ(r.cover[static_cast<size_t>(y)][static_cast<size_t>(x)], 1)
            << "column " << x << ", row " << y;
      }
    }
    // Steps by two to pass over the images, which rebuild() cannot place because their cells have
    // no text.
    for (size_t i = 0; i < c.regions.size(); i += 2) {  // paragraphs carry their text
      const auto at = r.placed.find("region " + std::to_string(i));
      ASSERT_NE(at, r.placed.end());
      EXPECT_EQ(at->second, std::make_pair(c.regions[i].column, c.regions[i].row));
    }
    EXPECT_EQ(doc(d).grid.row_list, nullptr);  // the region nodes are returned
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(Grid, RegionsOutOfOrderOrOnCoveredPositionsAreRefused) {
  struct Case {
    const char* name;
    std::vector<Region> regions;  // the last one is refused
  };
  // In the second case column 1 is itself free but lies before column 2, already used in that row.
  // In the third the first region holds columns 1 and 2 of rows 0 to 2; the second starts on the
  // free column 0 of row 1, but its width of 2 takes in column 1. The whole width of a region has
  // to be free, not just its first position.
  const Case cases[] = {
      {"an earlier row", {{0, 2, 1, 1}, {0, 1, 1, 1}}},
      {"an earlier column of the row", {{2, 0, 1, 1}, {1, 0, 1, 1}}},
      {"under a row span", {{1, 0, 2, 3}, {0, 1, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object* d = started();
    ASSERT_EQ(send(d, ds::layout_start,
                   {kel::int_item(0, 4), kel::int_item(0, 4), kel::address_item(0, nullptr)}),
              0);
    for (size_t i = 0; i < c.regions.size(); ++i) {
      const Region& r = c.regions[i];
      const Status status =
          send(d, ds::layout_paragraph,
               {kel::string_item(0, "x"), kel::int_item(0, r.column), kel::int_item(0, r.row),
                kel::int_item(0, r.column_span), kel::int_item(0, r.row_span)});
      // Both directions are checked: the last region must fail and those before it must succeed.
      EXPECT_EQ(host::failed(status), i + 1 == c.regions.size());
    }
    // A refused region does not end the layout, which can still be closed normally.
    EXPECT_EQ(send(d, ds::layout_end), 0);
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// ---- queries

struct Answer {
  // What one query gave back: its status, the count it wrote, and the results sorted by item type.
  Status status;
  int32_t count;
  std::vector<double> sizes;
  std::vector<std::string> names;
};

TEST_F(Grid, QueriesAnswerWithinTheCallersRoom) {
  Object* d = started();
  kel::PrintContext* c = page(d);
  c->y_resolution = 150;  // the height is divided by the y resolution
  Object* layer = make("GDOC", "layer");
  doc(d).layer_context = layer;
  // Sized in full before the nodes are linked, since a later growth could move them and leave the
  // next pointers dangling.
  rec.destination_list.resize(3);
  for (size_t i = 0; i < 3; ++i) {
    g::DestinationNode& n = rec.destination_list[i];
    const std::string name = "DEST" + std::to_string(i);
    // Copies the five characters without a terminator; name_length tells where the name ends.
    std::memcpy(n.name, name.data(), name.size());
    n.name_length = static_cast<int16_t>(name.size());
    n.next = i + 1 < 3 ? &rec.destination_list[i + 1] : nullptr;
  }
  const auto ask = [&](std::string_view keyword, int32_t room) {
    // The list holds the keyword, a slot for the count, then one slot for each result the caller
    // has room for. The slots start at -1 and -7, so an untouched one can be recognised.
    ItemList items{kel::string_item(0, keyword), kel::int_item(0, -1)};
    for (int32_t i = 0; i < room; ++i) items.add(kel::int_item(0, -7));
    Answer a;
    a.status = send(d, ds::query, std::move(items));
    a.count = kel::item_int(last[1]);
    // Sizes come back as reals and destinations as strings. Slots still holding the integer -7
    // match neither type and are passed over.
    for (int32_t i = 2; i < last.count(); ++i) {
      const AttributeItem& item = last[static_cast<size_t>(i)];
      if (item.type == host::type::real) a.sizes.push_back(item.value.real);
      if (item.type == host::type::string) a.names.emplace_back(kel::item_text(item));
    }
    // Nothing past the count was written.
    for (int32_t i = 2 + a.count; i < last.count(); ++i)
      EXPECT_EQ(kel::item_int(last[static_cast<size_t>(i)]), -7) << keyword;
    return a;
  };
  struct Case {
    std::string_view keyword;
    int32_t room;
    int32_t count;
    std::vector<double> sizes;
    std::vector<std::string> names;
  };
  // Sizes are answered in millimetres: 2400 * 25.4 / 300 is 203.2 and 3000 * 25.4 / 150 is 508.
  // Had the height used the x resolution it would be 254, which is why the two resolutions differ
  // here.
  const double width = 2400 * 25.4 / 300, height = 3000 * 25.4 / 150;
  // Letter case does not matter. A keyword that is cut short or unknown is no error: the status
  // stays 0 and the count is 0.
  const Case cases[] = {
      {"PAGE SIZE", 2, 2, {width, height}, {}},
      {"page size", 4, 2, {width, height}, {}},
      {"PAGE SIZES", 2, 2, {width, height}, {}},  // eight characters decide
      {"PAGE SIZE", 1, 1, {width}, {}},           // no more than the room
      {"PAGE SIZE", 0, 0, {}, {}},
      {"PRINTER SIZE", 2, 0, {}, {}},             // a measuring context
      {"PAGE", 2, 0, {}, {}},
      {"SOMETHING ELSE", 2, 0, {}, {}},
      {"ZUN DESTINATIONS", 5, 3, {}, {"DEST0", "DEST1", "DEST2"}},
      {"zun destinations", 2, 2, {}, {"DEST0", "DEST1"}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::string(cs.keyword) + " room " + std::to_string(cs.room));
    const Answer a = ask(cs.keyword, cs.room);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.count, cs.count);
    ASSERT_EQ(a.sizes.size(), cs.sizes.size());
    for (size_t i = 0; i < cs.sizes.size(); ++i) EXPECT_DOUBLE_EQ(a.sizes[i], cs.sizes[i]);
    EXPECT_EQ(a.names, cs.names);
  }
  // A printing context answers PRINTER SIZE as PAGE SIZE.
  const uint32_t flags = c->flags;
  // Clears the measuring bit alone; the saved flags are put back afterwards so that the later
  // queries see the context as it was.
  c->flags &= ~kel::print_flags::measuring;
  EXPECT_EQ(ask("PRINTER SIZE", 2).sizes, (std::vector<double>{width, height}));
  c->flags = flags;
  // Without a context, a page of 150 by 175 millimetres.
  doc(d).print_context = nullptr;
  EXPECT_EQ(ask("PAGE SIZE", 2).sizes, (std::vector<double>{150.0, 175.0}));
  EXPECT_EQ(ask("PRINTER SIZE", 2).count, 0);
  doc(d).print_context = c;
  // A destination list that cannot be had: its failure and no results.
  rec.failing = {host::attr::output_agent};
  // Tells a failure apart from an empty answer: the status is passed on to the caller, and the
  // count is still set to 0 and not left at -1.
  const Answer failed = ask("ZUN DESTINATIONS", 2);
  EXPECT_EQ(failed.status, test_failure);
  EXPECT_EQ(failed.count, 0);
  rec.failing.clear();
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// ---- change_style

TEST_F(Grid, ChangeStyleDropsTheOldStyleOnlyOnceTheNewOneIsIn) {
  // Two templates that differ only in the font face of Body, so the face in use shows which one
  // the document has taken.
  styles(R"({"templates": {"A": {"Body": {"font_face": "Aface"}}}})", "A");
  styles(R"({"templates": {"B": {"Body": {"font_face": "Bface"}}}})", "B");
  Object* d = factory("RTF", {kel::string_item(da::style, "A")});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  // A reference to the live fields, so each check below reads what the last call left there, while
  // the two pointers after it keep the old objects for comparison.
  g::DocumentFields& f = doc(d);
  Object* old_manager = f.string_manager;
  Object* old_template = f.style_template;

  // A renewal that fails leaves the document with what it had.
  rec.failing = {ds::flush};
  // The flush is made to fail while style B is being brought in. The old manager and template must
  // still be both set and alive, or the document would be left pointing at destroyed objects.
  EXPECT_EQ(send(d, ds::change_style, {kel::string_item(0, "B")}), host::status::quiet_failure);
  EXPECT_EQ(f.string_manager, old_manager);
  EXPECT_EQ(f.style_template, old_template);
  EXPECT_TRUE(alive(old_manager));
  EXPECT_TRUE(alive(old_template));
  rec.failing.clear();
  // Reset by hand so that the second attempt starts from a document not marked as failed.
  f.failed = 0;
  // Looks up B in the template store to get the object that change_style is expected to install.
  Object* b = static_cast<Object*>(zungstl(k.templates().store(), nullptr, 0, "B", 1));

  rec.calls.clear();
  ASSERT_EQ(send(d, ds::change_style, {kel::string_item(0, "B")}), 0) << k.log().all_text();
  EXPECT_EQ(f.style_template, b);
  EXPECT_NE(f.string_manager, old_manager);
  EXPECT_FALSE(alive(old_manager));
  EXPECT_FALSE(alive(old_template));
  // The environment manager keeps its own pointer to the template. It has to move to B as well,
  // since the old template is gone by now.
  EXPECT_EQ(manager_fields(f.environment_manager).style_template, b);
  // The calls were cleared just before, so the first doc_start found is the one made by the style
  // change.
  const Call& renew = *calls(ds::doc_start, "RTF.DOCUMENT").at(0);
  EXPECT_EQ(renew.find(da::style)->text, "Body");
  EXPECT_EQ(kel::item_text(f.current_slots[14]), "Bface");

  // The same style again: the look-up answers the template in use, which stays.
  Object* manager = f.string_manager;
  // The string manager is replaced even when the style is the same. The template is both the old
  // and the new one here, so dropping the old one without comparing them would destroy the
  // template in use.
  ASSERT_EQ(send(d, ds::change_style, {kel::string_item(0, "B")}), 0);
  EXPECT_EQ(f.style_template, b);
  EXPECT_TRUE(alive(b));
  EXPECT_FALSE(alive(manager));
  EXPECT_EQ(send(d, ds::term), 0);
}

// ---- newpage

TEST_F(Grid, NewpageWritesThePageTextUnlessItIsBlankOrHeldBack) {
  struct Case {
    const char* text;  // null: no 292 item
    int32_t hold;      // 494
    bool written;
    const char* expected;
  };
  // The order matters, because each case starts from the text the one before left behind. "Page 2"
  // is held back but still remembered, so the next newpage without a text writes it. The hold
  // itself lasts for one call only.
  const Case cases[] = {
      {"Page 1", 0, true, "Page 1"},
      {nullptr, 0, true, "Page 1"},  // kept from the last newpage
      {"Page 2", 1, false, ""},
      {nullptr, 0, true, "Page 2"},
      {" ", 0, false, ""},
      {"x", 0, true, "x"},
      {"", 0, false, ""},
  };
  // One document serves all the cases, as the page text has to carry over from one newpage to the
  // next.
  Object* d = started();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    rec.calls.clear();
    ItemList items;
    // A null text adds no item at all, which keeps the remembered text, whereas an empty string is
    // sent and suppresses the paragraph.
    if (c.text) items.add(kel::string_item(da::page_text, c.text));
    if (c.hold) items.add(kel::int_item(da::no_page_paragraph, c.hold));
    ASSERT_EQ(send(d, ds::newpage, std::move(items)), 0);
    // format_paragraph starts a paragraph environment with the text.
    const auto paragraphs = calls(ds::env_start);
    // An ASSERT, so that paragraphs[0] is read only when a paragraph was written.
    ASSERT_EQ(paragraphs.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(paragraphs[0]->find(da::event_selector)->integer, ds::paragraph_start);
      EXPECT_EQ(paragraphs[0]->find(da::text)->text, c.expected);
    }
  }
  EXPECT_EQ(k.objects().destroy(d), 0);
}

}  // namespace
}  // namespace gendoc_tests
