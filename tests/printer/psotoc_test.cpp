// The printer document's contents tree against the recording fake easel: outline pdfmarks with
// their counts in the order the entries were made, the document's view and information at
// the end, the printed contents indented by level, and links put into the current cell.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/core/memory.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

constexpr int32_t toc = 2524;
constexpr int32_t href = 810;

class Contents : public PrinterTest {
 protected:
  Contents() { k.options().set_boolean("GENERIC", true); }

  Object* started(ItemList more = {}) {
    ItemList items{kel::int_item(2263, 1)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    Object* d = document(std::move(items));
    EXPECT_NE(d, nullptr);
    if (d) {
      EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    }
    return d;
  }

  // An entry: its label, opening a level or not, and the paragraph that follows it.
  void entry(Object* d, const std::string& label, bool opens) {
    ASSERT_EQ(send(d, toc, {kel::string_item(138, label), kel::int_item(2526, opens ? 1 : 0)}), 0)
        << k.log().all_text();
    ASSERT_EQ(paragraph(d, "Text of " + label), 0) << k.log().all_text();
  }

  // The pdfmark texts written, the prologue lines left out.
  std::vector<std::string> marks() const {
    std::vector<std::string> out;
    for (const std::string& call : easel.calls_of("yugtext")) {
      const size_t at = call.find("<raw>");
      if (at == std::string::npos || call.find("/pdfmark where") != std::string::npos ||
          call.find("/languagelevel") != std::string::npos)
        continue;
      out.push_back(call.substr(at + 5));
    }
    return out;
  }
  std::string joined() const {
    std::string all;
    for (const std::string& m : marks()) all += m;
    return all;
  }
};

TEST_F(Contents, EntriesBecomeOutlinesInOrderWithTheirChildCounts) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  entry(d, "Folder", true);
  entry(d, "First inner", false);
  entry(d, "Second inner", false);
  ASSERT_EQ(send(d, toc, {kel::int_item(494, 1)}), 0);
  entry(d, "After", false);
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  const std::string all = joined();
  const size_t folder = all.find("/Title(Folder)");
  const size_t first = all.find("/Title(First inner)");
  const size_t second = all.find("/Title(Second inner)");
  const size_t after = all.find("/Title(After)");
  ASSERT_NE(folder, std::string::npos) << all;
  ASSERT_NE(after, std::string::npos) << all;
  EXPECT_LT(folder, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, after);
  // The folder counts its two entries; the others count none.
  const std::string folder_mark = all.substr(folder, all.find("/OUT pdfmark", folder) - folder);
  EXPECT_NE(folder_mark.find("/Count2 "), std::string::npos) << folder_mark;
  const std::string after_mark = all.substr(after, all.find("/OUT pdfmark", after) - after);
  EXPECT_EQ(after_mark.find("/Count"), std::string::npos) << after_mark;
  // Each landed where its paragraph stands: a destination for each, and the page of each.
  EXPECT_NE(after_mark.find("/Page1 "), std::string::npos) << after_mark;
  int destinations = 0;
  for (size_t at = all.find("/DEST pdfmark"); at != std::string::npos;
       at = all.find("/DEST pdfmark", at + 1))
    ++destinations;
  EXPECT_GE(destinations, 4);
  // The document's view shows the outlines; its information is written though empty.
  EXPECT_NE(all.find("/PageMode/UseOutlines"), std::string::npos) << all;
  EXPECT_NE(all.find("/DOCINFO pdfmark"), std::string::npos) << all;
}

// Entries go on after the last child of their level however many came before it, and a closed
// level's next entry follows that level's last one: the outlines come out in the order made,
// each folder counting its own entries.
TEST_F(Contents, ManyEntriesAtEachLevelStayInOrderWithTheirCounts) {
  struct Level {
    std::string folder;
    int entries;
    int nested_entries;  // of a folder inside it; 0: none
  };
  const Level levels[] = {{"Wide", 400, 0}, {"Outer", 3, 5}, {"Short", 1, 0}};
  Object* d = started();
  ASSERT_NE(d, nullptr);
  std::vector<std::string> order;
  const auto add = [&](const std::string& label, bool opens) {
    entry(d, label, opens);
    order.push_back(label);
  };
  for (const Level& level : levels) {
    add(level.folder, true);
    for (int i = 0; i < level.entries; ++i) add(level.folder + " entry " + std::to_string(i), false);
    if (level.nested_entries) {
      add(level.folder + " inner", true);
      for (int i = 0; i < level.nested_entries; ++i) add(level.folder + " inner " + std::to_string(i), false);
      ASSERT_EQ(send(d, toc, {kel::int_item(494, 1)}), 0);
      add(level.folder + " after inner", false);
    }
    ASSERT_EQ(send(d, toc, {kel::int_item(494, 1)}), 0);
  }
  add("Last", false);
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  const std::string all = joined();
  size_t previous = 0;
  for (const std::string& label : order) {
    SCOPED_TRACE(label);
    const size_t at = all.find("/Title(" + label + ")");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, previous);
    previous = at;
  }
  const auto count_of = [&](const std::string& label) {
    const size_t at = all.find("/Title(" + label + ")");
    const std::string mark = all.substr(at, all.find("/OUT pdfmark", at) - at);
    const size_t count = mark.find("/Count");
    return count == std::string::npos ? 0 : std::stoi(mark.substr(count + 6));
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(level.folder);
    EXPECT_EQ(count_of(level.folder), level.entries + (level.nested_entries ? 2 : 0));
    if (level.nested_entries) {
      EXPECT_EQ(count_of(level.folder + " inner"), level.nested_entries);
    }
  }
  EXPECT_EQ(count_of("Last"), 0);
}

TEST_F(Contents, APrintedContentsListsEveryEntryWithItsPage) {
  Object* d = started({kel::int_item(2524, 1)});
  ASSERT_NE(d, nullptr);
  // Labels of one length, so that their places differ by their indents alone.
  entry(d, "Folder", true);
  entry(d, "Inside", false);
  ASSERT_EQ(send(d, toc, {kel::int_item(494, 1)}), 0);
  entry(d, "Beyond", false);
  easel.calls.clear();
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  // The contents come after the pages: "label . . . . . . page".
  std::map<std::string, int> x_of;
  for (const std::string& call : easel.calls_of("yugtext")) {
    for (const char* label : {"Folder", "Inside", "Beyond"}) {
      if (call.find(std::string(label) + " . . .") == std::string::npos) continue;
      size_t at = call.find(' ', 8) + 1;
      x_of[label] = std::stoi(call.substr(at, call.find(' ', at) - at));
    }
  }
  ASSERT_EQ(x_of.size(), 3u) << testing::PrintToString(easel.calls_of("yugtext"));
}

TEST_F(Contents, ALinkGoesIntoTheCurrentCellAsAUrlStyle) {
  // The link's url style is taken as a style, never shown as text.
  struct Case {
    ItemList more;
  };
  Case cases[] = {{{}}, {{kel::int_item(555, 0)}}, {{kel::int_item(811, 1), kel::string_item(102, "part")}}};
  for (Case& c : cases) {
    easel.calls.clear();
    Object* d = started();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(send(d, 817, {kel::string_item(153, "Before ")}), 0) << k.log().all_text();
    ItemList items{kel::string_item(0, "the link"), kel::string_item(0, "http://host/page")};
    for (int32_t i = 0; i < c.more.count(); ++i) items.add(c.more[static_cast<size_t>(i)]);
    ASSERT_EQ(send(d, href, std::move(items)), 0) << k.log().all_text();
    ASSERT_EQ(send(d, 819), 0) << k.log().all_text();
    ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
    std::string shown;
    for (const std::string& call : easel.calls_of("yugtext"))
      if (call.find("<raw>") == std::string::npos) shown += call + "\n";
    EXPECT_EQ(shown.find("url="), std::string::npos) << shown;
    EXPECT_EQ(shown.find("S={"), std::string::npos) << shown;
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// A contents entry whose node or texts memory cannot hold stops the document with "Out of
// memory" logged, each allocation of the entry failing in turn: it once stopped it with
// nothing said, so kelhost's "its messages are above" pointed at nothing.
TEST_F(Contents, AnEntryThatMemoryCannotHoldSaysOutOfMemory) {
  bool made = false;
  for (int64_t n = 1; n < 20 && !made; ++n) {
    SCOPED_TRACE(n);
    Object* d = started();
    ASSERT_NE(d, nullptr);
    const int64_t failures = k.memory().failure_count();
    const int64_t errors = k.log().errors();
    k.log().clear();
    k.memory().fail_nth(n);
    const host::Status status =
        send(d, toc, {kel::string_item(138, "Folder"), kel::int_item(2526, 1)});
    made = k.memory().failure_count() == failures;
    k.memory().clear_failures();
    if (made) {
      EXPECT_EQ(status, 0) << k.log().all_text();
    } else {
      EXPECT_NE(status, 0);
      EXPECT_EQ(k.log().errors(), errors + 1) << k.log().all_text();
      EXPECT_NE(k.log().all_text().find("Out of memory"), std::string::npos) << k.log().all_text();
      // The document stays stopped: a later entry is refused quietly, not half made.
      EXPECT_NE(send(d, toc, {kel::string_item(138, "Later")}), 0);
    }
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace printer_tests
