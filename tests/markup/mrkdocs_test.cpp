// The markup document's sections and insertion points, written through the test document
// class to a file: deferred text reaches the file in the order the sections define, held
// sections wait for close, and a section copied while it has an open insertion point waits
// until its references are resolved.
#include "markup/mrkdoc.h"
#include "tests/markup/markup_fixture.h"

namespace markup_tests {
namespace {

namespace ds = kel::markup::doc_selector;
namespace da = kel::markup::doc_attr;

class Sections : public MarkupTest {
 protected:
  Sections() {
    define_test_document();
    d = document(dir.file("sections.txt"));
    EXPECT_EQ(last_status, 0) << k.log().all_text();
  }
  ~Sections() override {
    if (d) destroy(d);
  }

  Status put(std::string_view text, bool line_end = false) {
    return send(d, ds::put_string,
                {kel::string_item(host::attr::positional, text), kel::int_item(da::raw, 1),
                 kel::int_item(da::line_end, line_end ? 1 : 0)});
  }
  // new_section; answers the reference of its start point when asked for one.
  int32_t new_section(bool start_point = false, bool held = false) {
    ItemList items;
    if (start_point) items.add(kel::result_item(da::start_point, host::type::value32));
    if (held) items.add(kel::result_item(da::held, host::type::int16));
    EXPECT_EQ(send(d, ds::new_section, std::move(items)), 0);
    if (held) {
      EXPECT_EQ(kel::item_int(last[static_cast<size_t>(last.count() - 1)]),
                kel::markup::section_key(fields(d).section_counter));
    }
    return start_point ? kel::item_int(last[0]) : 0;
  }
  int32_t count_sections() {
    AttributeItem item = get(fields(d).sections, host::collection::item_count, host::type::int32);
    return kel::item_int(item);
  }
  // What the file holds once the document's buffers and its stream are flushed.
  std::string written() {
    EXPECT_EQ(send(d, ds::flush), 0);
    return testing_support::read_file(dir.file("sections.txt"));
  }
  std::string closed() {
    EXPECT_EQ(send(d, ds::close), 0);
    return testing_support::read_file(dir.file("sections.txt"));
  }

  Object* d = nullptr;
};

TEST_F(Sections, ADeferredSectionFilledAfterLaterTextKeepsItsPlace) {
  ASSERT_EQ(put("<html>\n"), 0);
  const int32_t contents = new_section(true);
  EXPECT_EQ(contents, kel::markup::make_reference(1, 1));
  ASSERT_EQ(put("<body>\n<p>1</p>\n"), 0);
  new_section();
  ASSERT_EQ(put("<p>2</p>\n"), 0);
  // Nothing after the open insertion point may go out yet.
  EXPECT_EQ(written(), "<html>\n");
  ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, contents)}), 0);
  ASSERT_EQ(put("<toc/>\n"), 0);
  ASSERT_EQ(send(d, ds::end_insertion), 0);
  EXPECT_EQ(count_sections(), 0);
  EXPECT_EQ(written(), "<html>\n<toc/>\n<body>\n<p>1</p>\n<p>2</p>\n");
  ASSERT_EQ(put("</html>\n"), 0);
  EXPECT_EQ(closed(), "<html>\n<toc/>\n<body>\n<p>1</p>\n<p>2</p>\n</html>\n");
}

TEST_F(Sections, AnInsertionPointUsedOnceLetsTheSectionGoAtOnce) {
  const int32_t point = new_section(true);
  ASSERT_EQ(put("Y"), 0);
  ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, point)}), 0);
  ASSERT_EQ(put("X"), 0);
  ASSERT_EQ(send(d, ds::end_insertion), 0);
  EXPECT_EQ(written(), "XY");
}

TEST_F(Sections, AKeptInsertionPointHoldsTheSectionUntilClose) {
  const int32_t point = new_section(true);
  ASSERT_EQ(put("Y"), 0);
  ASSERT_EQ(send(d, ds::goto_insertion, {kel::value_item(host::attr::positional, point)}), 0);
  ASSERT_EQ(put("X"), 0);
  ASSERT_EQ(send(d, ds::end_insertion), 0);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(closed(), "XY");
}

TEST_F(Sections, AHeldSectionIsWrittenOnlyWhenForced) {
  new_section(false, true);
  ASSERT_EQ(put("held"), 0);
  ASSERT_EQ(send(d, ds::flush_section,
                 {kel::object_item(host::attr::positional, fields(d).current_section)}),
            0);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(closed(), "held");
}

TEST_F(Sections, OnlyTheOldestSectionIsFlushed) {
  new_section(false, true);
  ASSERT_EQ(put("1"), 0);
  new_section();
  ASSERT_EQ(put("2"), 0);
  Object* newest = fields(d).current_section;
  ASSERT_EQ(send(d, ds::flush_section, {kel::object_item(host::attr::positional, newest)}), 0);
  EXPECT_EQ(count_sections(), 2);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(closed(), "12");
}

TEST_F(Sections, ACopiedSectionWithAnOpenPointWaitsForItsReferences) {
  const int32_t point = new_section(true);
  ASSERT_EQ(put("a"), 0);
  new_section();
  ASSERT_EQ(put("b"), 0);
  // Section 1 cannot be copied yet: a reference to a new point of section 2 waits on it.
  ASSERT_EQ(send(d, ds::copy_section, {kel::short_item(host::attr::positional, 1)}), 0);
  ASSERT_EQ(put("c"), 0);
  EXPECT_EQ(written(), "");
  ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, point)}), 0);
  ASSERT_EQ(put("P"), 0);
  ASSERT_EQ(send(d, ds::end_insertion), 0);
  // Section 1 went out, and its copy filled section 2's point.
  EXPECT_EQ(count_sections(), 0);
  EXPECT_EQ(written(), "PabPac");
}

TEST_F(Sections, ACopyableSectionIsCopiedToTheTargetAtOnce) {
  new_section(false, true);
  ASSERT_EQ(put("x"), 0);
  new_section();
  ASSERT_EQ(put("1"), 0);
  ASSERT_EQ(send(d, ds::copy_section, {kel::short_item(host::attr::positional, 1)}), 0);
  ASSERT_EQ(put("2"), 0);
  EXPECT_EQ(closed(), "x1x2");
}

TEST_F(Sections, AnInsertionPointOfTheDocumentIsFilledLater) {
  new_section();
  ASSERT_EQ(put("a"), 0);
  ASSERT_EQ(send(d, ds::insertion_point, {kel::result_item(host::attr::positional, 0)}), 0);
  const int32_t point = kel::item_int(last[0]);
  EXPECT_EQ(point, kel::markup::make_reference(1, 1));
  ASSERT_EQ(put("c"), 0);
  new_section();
  ASSERT_EQ(put("1"), 0);
  ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, point)}), 0);
  ASSERT_EQ(put("b"), 0);
  // Back to the newest section, whose writes follow its own text.
  ASSERT_EQ(send(d, ds::goto_end), 0);
  ASSERT_EQ(put("2"), 0);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(closed(), "abc12");
}

TEST_F(Sections, AnUnfinishedLineGoesOnIntoANewSection) {
  ASSERT_EQ(put("whole", true), 0);
  ASSERT_EQ(put("part"), 0);
  new_section(false, true);
  ASSERT_EQ(put("-rest", true), 0);
  EXPECT_EQ(written(), "whole\n");
  EXPECT_EQ(closed(), "whole\npart-rest\n");
}

// A section written while it was the write target leaves the newest section as the target.
TEST_F(Sections, WritesGoOnAfterTheCurrentSectionIsWritten) {
  const int32_t point = new_section(true);
  ASSERT_EQ(put("a"), 0);
  new_section(false, true);
  Object* held = fields(d).current_section;
  ASSERT_EQ(put("b"), 0);
  ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, point)}), 0);
  ASSERT_EQ(put("P"), 0);
  ASSERT_EQ(send(d, ds::flush_section,
                 {kel::object_item(host::attr::positional, fields(d).current_section)}),
            0);
  EXPECT_EQ(count_sections(), 1);
  EXPECT_EQ(fields(d).current_section, held);
  ASSERT_EQ(put("c"), 0);
  EXPECT_EQ(written(), "Pa");
  EXPECT_EQ(closed(), "Pabc");
}

TEST_F(Sections, CopyingASectionToEachKindOfTarget) {
  enum class Target { stream, section, key, reference };
  struct Case {
    const char* what;
    Target target;
    std::string file;  // at close
    std::string sink;  // what the target stream took
  };
  const Case cases[] = {
      {"a stream", Target::stream, "x12", "x"},
      {"a section", Target::section, "x1x2", ""},
      {"a section by key", Target::key, "x1x2", ""},
      {"an insertion point", Target::reference, "xx12", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (d) destroy(d);
    d = document(dir.file("sections.txt"));
    ASSERT_EQ(last_status, 0);
    new_section(false, true);
    ASSERT_EQ(put("x"), 0);
    const int32_t point = new_section(true);
    Object* second = fields(d).current_section;
    ASSERT_EQ(put("1"), 0);
    Object* target = sink();
    ItemList items{kel::short_item(host::attr::positional, 1)};
    switch (c.target) {
      case Target::stream:
        items.add(kel::object_item(da::target_stream, target));
        break;
      case Target::section:
        items.add(kel::object_item(da::target_section, second));
        break;
      case Target::key:
        items.add(kel::short_item(da::target_key, 2));
        break;
      case Target::reference:
        items.add(kel::value_item(da::reference, point));
        break;
    }
    ASSERT_EQ(send(d, ds::copy_section, std::move(items)), 0);
    ASSERT_EQ(put("2"), 0);  // after the copy, wherever it went
    if (c.target != Target::reference) {
      // The second section's start point is used up, so that it may go.
      ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, point)}), 0);
      ASSERT_EQ(send(d, ds::end_insertion), 0);
    }
    EXPECT_EQ(closed(), c.file);
    EXPECT_EQ(received(target), c.sink);
  }
}

// Filling a waiting section's insertion point does not move where that section writes.
TEST_F(Sections, TextAfterAResolvedReferenceFollowsTheEarlierText) {
  const int32_t point = new_section(true);
  ASSERT_EQ(put("a"), 0);
  new_section(false, true);
  ASSERT_EQ(put("b"), 0);
  ASSERT_EQ(send(d, ds::copy_section, {kel::short_item(host::attr::positional, 1)}), 0);
  ASSERT_EQ(put("c"), 0);
  ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, point)}), 0);
  ASSERT_EQ(put("P"), 0);
  ASSERT_EQ(send(d, ds::end_insertion), 0);
  EXPECT_EQ(count_sections(), 1);  // the held section waits
  ASSERT_EQ(put("d"), 0);
  EXPECT_EQ(closed(), "PabPacd");
}

// A document makes any number of sections (a tagset destination one a table): keys come round
// from the most to 1 again, and references and copies by key still find their sections on
// both sides of the turn.
TEST_F(Sections, KeysComeRoundAfterTheMostSectionsAndStillFindTheirSections) {
  constexpr int32_t most = kel::markup::most_section_keys;
  fields(d).section_counter = most - 2;  // as if that many sections had come and gone
  const int32_t waiting = new_section(true);  // key most - 1
  EXPECT_EQ(waiting, kel::markup::make_reference(most - 1, 1));
  ASSERT_EQ(put("a"), 0);
  new_section(false, true);  // key most, held
  ASSERT_EQ(put("b"), 0);
  const int32_t turned = new_section(true);  // key 1 again
  EXPECT_EQ(turned, kel::markup::make_reference(1, 1));
  ASSERT_EQ(put("c"), 0);
  new_section();  // key 2
  ASSERT_EQ(put("d"), 0);
  EXPECT_EQ(count_sections(), 4);
  // The held section by its key, copied into the turned section's point.
  ASSERT_EQ(send(d, ds::copy_section,
                 {kel::short_item(host::attr::positional, most),
                  kel::value_item(da::reference, turned)}),
            0);
  ASSERT_EQ(send(d, ds::start_insertion, {kel::value_item(host::attr::positional, waiting)}), 0);
  ASSERT_EQ(put("P"), 0);
  ASSERT_EQ(send(d, ds::end_insertion), 0);
  EXPECT_EQ(written(), "Pa");
  EXPECT_EQ(closed(), "Pabbcd");
}

// Made one after another and written as they come, as a tagset destination's tables are, more
// sections than there are keys all reach the file in their order.
TEST_F(Sections, MoreSectionsThanKeysAreMadeAndWrittenInTurn) {
  constexpr int32_t made = kel::markup::most_section_keys + 3;
  std::string expected;
  for (int32_t i = 0; i < made; ++i) {
    ASSERT_EQ(send(d, ds::new_section), 0) << "section " << i + 1;
    const std::string text(1, static_cast<char>('a' + i % 26));
    ASSERT_EQ(put(text), 0);
    expected += text;
    ASSERT_EQ(send(d, ds::flush_section,
                   {kel::object_item(host::attr::positional, fields(d).current_section)}),
              0);
  }
  EXPECT_EQ(count_sections(), 0);
  EXPECT_EQ(closed(), expected);
}

}  // namespace
}  // namespace markup_tests
