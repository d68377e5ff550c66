// The PostScript driver's font records on the shipped registry and core fonts: the default
// record, records made for requests and shared by equal ones, sizes in device dots, the text
// extent, text box and character entries, a typeface the printer lacks and memory running
// out; and the matching of requests against records made by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/common/yugpdev.h"
#include "tests/drivers/postscript/font_fixture.h"

namespace driver_tests {
namespace {

std::string text(const host::CountedText<256>& t) { return std::string(counted_text(t)); }

// Courier at 12 points on 300 dpi: 600 units x 0.05 dots.
TEST_F(PostscriptFonts, TheDefaultRecordIsThePrintersCourier) {
  ASSERT_EQ(open_fonts(), 0);
  psl::FontRecord* font = default_font();
  EXPECT_EQ(std::string(font->tag, 8), "pslFontP");
  EXPECT_EQ(font->reference_count, -1);
  EXPECT_EQ(font->point_size, 120);
  EXPECT_EQ(text(font->typeface), "Courier");
  EXPECT_EQ(text(font->typeface_copy), "Courier");
  ASSERT_NE(font->key_request.typeface, nullptr);
  EXPECT_STREQ(font->key_request.typeface, "Courier");
  EXPECT_STREQ(font->request.typeface, "Courier");
  EXPECT_STREQ(font->key_request.font.family_name, "Courier");
  EXPECT_EQ(std::string(font->encoding_codes, static_cast<size_t>(font->encoding_length)), "ISOLatin1");
  EXPECT_EQ(font->key_request.font.charset, 1);
  EXPECT_EQ(font->key_request.font.weight, 4);
  EXPECT_EQ(font->scale_flag, 0);
  ASSERT_NE(font->width_table, nullptr);
  EXPECT_DOUBLE_EQ(font->width_table['x' - font->first_code].width, 30.0);
  // The document's defaults are the record's.
  EXPECT_EQ(block->document.default_ascent, font->ascent);
  EXPECT_EQ(block->document.default_descent, font->descent);
  EXPECT_EQ(block->document.default_width, font->character_width);
  EXPECT_GT(font->ascent, 0);
  // The shared attribute query answers the record as the current font.
  host::FontAttributeItem items[2]{};
  items[0].code = 5;
  items[1].code = 8;
  ASSERT_EQ(yugp::yugqfat(handle(), 0, items, 2), 0);
  EXPECT_EQ(items[0].value, 4);
  EXPECT_EQ(items[1].value, font->average_width);
}

TEST_F(PostscriptFonts, RequestsGetRecordsOfTheirFaces) {
  ASSERT_EQ(open_fonts(), 0);
  // A bold Helvetica: the printer's Helvetica-Bold metrics.
  host::FontRequest bold{};
  bold.font.family = 2;
  bold.font.charset = 1;
  bold.font.size = 120;
  bold.font.style = 1;
  bold.font.weight = 7;
  const int32_t helvetica = get(bold);
  ASSERT_GT(helvetica, 1);
  psl::FontRecord* h = record(helvetica);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(text(h->typeface), "Helvetica-Bold");
  EXPECT_STREQ(h->key_request.typeface, "Helvetica-Bold");
  EXPECT_STREQ(h->key_request.font.family_name, "Helvetica");
  EXPECT_EQ(h->key_request.font.weight, 9);
  EXPECT_EQ(std::string(h->data_tag, 8), "pslFontD");
  EXPECT_EQ(h->reference_count, 1);
  EXPECT_EQ(h->previous, default_font());
  EXPECT_EQ(extents(helvetica, "H").width, 36);  // 722 x 0.05 dots
  EXPECT_EQ(extents(helvetica, "r").width, 19);  // bold 389 (plain 333 would give 16)

  // Two equal requests for Courier at 10 points share a record; another size makes a new one.
  const int32_t ten = get(named("Courier", 100));
  EXPECT_NE(ten, default_font()->id);
  EXPECT_EQ(get(named("Courier", 100)), ten);
  EXPECT_EQ(record(ten)->reference_count, 2);
  EXPECT_EQ(extents(ten, "xx").width, 50);
  const int32_t nine = get(named("Courier", 90));
  EXPECT_NE(nine, ten);
  EXPECT_EQ(record(nine)->reference_count, 1);
  // A request for the default's face and size is the default record, its count kept.
  EXPECT_EQ(get(named("Courier", 120)), default_font()->id);
  EXPECT_EQ(default_font()->reference_count, -1);
  // A request that asks for nothing is the default record at once.
  host::FontRequest nothing{};
  nothing.font.family = nothing.font.charset = nothing.font.style = nothing.font.weight = nothing.font.size = -1;
  EXPECT_EQ(get(nothing), default_font()->id);
  EXPECT_EQ(psl::yugdfrf(handle(), ten), 0);
  EXPECT_EQ(record(ten)->reference_count, 2) << "released records stay until the close";
}

// flags 0x10: a size in device dots. 300 dots at 300 dpi is 72 points.
TEST_F(PostscriptFonts, ASizeInDotsBecomesTenthsOfAPoint) {
  ASSERT_EQ(open_fonts(), 0);
  host::FontRequest request = named("Times", 300);
  request.font.flags = 0x10;
  request.font.family = 1;
  int32_t id = 0;
  ASSERT_EQ(psl::yugdgtf(handle(), &id, &request), 0);
  EXPECT_EQ(request.font.size, 300) << "the caller's request keeps its size";
  EXPECT_EQ(record(id)->point_size, 720);
  EXPECT_EQ(record(id)->request.font.size, 720);
  EXPECT_EQ(text(record(id)->typeface), "Times-Roman");
  // Nothing asked but the size in dots: the default record's size.
  host::FontRequest only_dots = named("Times", 600);
  only_dots.font.flags = 0x10;
  only_dots.font.family = only_dots.font.charset = only_dots.font.style = only_dots.font.weight = -1;
  ASSERT_EQ(psl::yugdgtf(handle(), &id, &only_dots), 0);
  EXPECT_EQ(record(id)->point_size, 120);
  // -1: the default record's size, in tenths of a point.
  request.font.flags = 0;
  request.font.size = -1;
  ASSERT_EQ(psl::yugdgtf(handle(), &id, &request), 0);
  EXPECT_EQ(record(id)->point_size, 120);
}

TEST_F(PostscriptFonts, TextsMeasureByTheWidthTable) {
  ASSERT_EQ(open_fonts(), 0);
  const int32_t courier = default_font()->id;
  const host::TextExtents empty = extents(courier, "");
  EXPECT_EQ(empty.ascent, 0);
  EXPECT_EQ(empty.descent, 0);
  EXPECT_EQ(empty.width, 0);
  // Without a record: the document's default ascent and descent, and one default width.
  const psl::DocumentBlock& d = block->document;
  const host::TextExtents none = extents(0, "");
  EXPECT_EQ(none.ascent, d.default_ascent);
  EXPECT_EQ(none.descent, d.default_descent);
  EXPECT_EQ(none.width, d.default_width);
  EXPECT_EQ(extents(0, "abc").width, 3 * d.default_width);
  // "gH": the tallest box top and the lowest box bottom of the two.
  const psl::WidthEntry* rows = default_font()->width_table;
  const int32_t first = default_font()->first_code;
  const host::TextExtents gh = extents(courier, "gH");
  EXPECT_EQ(gh.ascent, std::max(rows['g' - first].ury, rows['H' - first].ury));
  EXPECT_EQ(gh.descent, -std::min(rows['g' - first].lly, rows['H' - first].lly));
  EXPECT_EQ(gh.width, 60);
  // Bytes outside the table add nothing.
  EXPECT_EQ(extents(courier, std::string("\x01\x02x", 3)).width, 30);

  // Character metrics: left, right, advance, above, below; outside the table nothing.
  host::CharacterMetrics m{};
  ASSERT_EQ(psl::yugdqch(handle(), courier, "H", &m), 0);
  const psl::WidthEntry& h = rows['H' - first];
  EXPECT_EQ(m.left, std::abs(h.llx));
  EXPECT_EQ(m.cell_width, h.urx);
  EXPECT_EQ(m.advance_width, 30);
  EXPECT_EQ(m.ascent, h.ury);
  EXPECT_EQ(m.descent, std::abs(h.lly));
  host::CharacterMetrics untouched{};
  untouched.left = 77;
  ASSERT_EQ(psl::yugdqch(handle(), courier, "\n", &untouched), 0);
  EXPECT_EQ(untouched.left, 77);
  host::CharacterMetrics defaults{};
  ASSERT_EQ(psl::yugdqch(handle(), 0, "H", &defaults), 0);
  EXPECT_EQ(defaults.left, 1);
  EXPECT_EQ(defaults.cell_width, 1);
  EXPECT_EQ(defaults.advance_width, d.default_width);
  EXPECT_EQ(defaults.ascent, d.default_ascent);
  EXPECT_EQ(defaults.descent, d.default_descent);

  // The text box: an upright box over the text, from the default record when none is given
  // (the box helper rounds each corner by adding a half and cutting toward zero).
  int16_t corners[8] = {};
  const std::string word = "gH";
  ASSERT_EQ(psl::yugqtbp(handle(), 0, reinterpret_cast<intptr_t>(word.data()), 2, reinterpret_cast<intptr_t>(corners)),
            0);
  const auto top = static_cast<int16_t>(std::trunc(0.5 - gh.ascent));
  const int16_t expected[8] = {0, top, 0, static_cast<int16_t>(gh.descent), 60, static_cast<int16_t>(gh.descent), 60, top};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << i;
}

// A typeface the printer lacks fails with the registry's status and leaves nothing; so does
// memory running out at any allocation of the entry.
TEST_F(PostscriptFonts, FailuresLeaveNoRecord) {
  ASSERT_EQ(open_fonts(), 0);
  const size_t live = live_blocks();
  host::Status status = 0;
  EXPECT_EQ(get(named("Optima", 120), &status), 0);
  EXPECT_EQ(status, host::status::registry_no_key);
  EXPECT_EQ(default_font()->next, nullptr);
  EXPECT_EQ(live_blocks(), live);
  EXPECT_EQ(k.catalogs().open_members(), 0u);

  const int64_t before = k.memory().allocation_count();
  const int32_t id = get(named("Courier", 80));
  ASSERT_GT(id, 1);
  const int64_t allocations = k.memory().allocation_count() - before;
  psl::TerminateFontList(block.get());
  ASSERT_EQ(open_fonts(), 0);
  const size_t opened = live_blocks();
  // Those whose failure the entry answers: the two candidate arrays, the record, the metrics
  // member's block and buffer, the request's typeface copy. The reader's own fail the
  // reading only.
  for (int64_t n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    k.memory().fail_nth(n);
    EXPECT_EQ(get(named("Courier", 80), &status), 0);
    EXPECT_EQ(status, host::status::no_memory);
    EXPECT_EQ(default_font()->next, nullptr);
    EXPECT_EQ(live_blocks(), opened);
    EXPECT_EQ(k.catalogs().open_members(), 0u);
  }
  EXPECT_GT(allocations, 6);
}

// ---- matching, on records made by hand

class FontMatching : public DriverKernel {
 protected:
  // A record whose request and key request are the same: typeface, family name, attributes.
  psl::FontRecord* add(const char* typeface, const char* family, int32_t size, int32_t charset = 1,
                       int32_t style = 1, int32_t weight = 4, int32_t index = 3) {
    records.push_back(std::make_unique<psl::FontRecord>());
    psl::FontRecord* r = records.back().get();
    r->task_context = task();
    for (host::FontRequest* q : {&r->request, &r->key_request}) {
      q->font = {0, index, nullptr, charset, size, style, weight, 2, {}, 0, {}};
    }
    r->key_request.typeface = typeface;
    r->key_request.font.family_name = family;
    if (records.size() > 1) {
      records[records.size() - 2]->next = r;
      r->previous = records[records.size() - 2].get();
    }
    return r;
  }
  int32_t match(const host::FontRequest& request, psl::FontRecord** found) {
    return psl::yugpext(&request, records.front().get(), found);
  }
  static host::FontRequest asking(const char* typeface, const char* family, int32_t size, int32_t charset = 1,
                                  int32_t style = 1, int32_t weight = 4, int32_t index = 3) {
    host::FontRequest r{};
    r.typeface = typeface;
    r.font = {0, index, family, charset, size, style, weight, 2, {}, 0, {}};
    return r;
  }
  std::vector<std::unique_ptr<psl::FontRecord>> records;
};

TEST_F(FontMatching, TheFirstTestWithoutCandidatesGivesTheAnswer) {
  const size_t live = live_blocks();
  psl::FontRecord* courier12 = add("Courier", "Courier", 120);
  psl::FontRecord* courier10 = add("Courier", "Courier", 100);
  add("Helvetica-Bold", "Helvetica", 120, 1, 1, 9, 2);
  namespace fm = psl::font_match;
  struct Case {
    host::FontRequest request;
    int32_t result;
    psl::FontRecord* found;
  };
  host::FontRequest flagged = asking("Courier", nullptr, 120);
  flagged.font.flags = 8;
  host::FontRequest angled = asking("Courier", nullptr, 120);
  angled.font.baseline_angle = 90 * 64;
  host::FontRequest word12 = asking("Courier", nullptr, 120);
  word12.font.words_12_14[0] = 1;
  const Case cases[] = {
      {asking("Courier", "Courier", 120), fm::exact, courier12},
      {asking("Courier", nullptr, 100), fm::exact, courier10},  // the second record, though later
      {asking("Courier", "Courier", 140), fm::size_differs, courier12},
      {asking("Courier", nullptr, 120, -1, -1, -1, -1), fm::exact, courier12},
      {asking(nullptr, "Courier", 120), fm::no_family_name, nullptr},
      {asking("Times", nullptr, 120), fm::no_typeface, nullptr},
      {asking("Courier", "Helvetica", 120), fm::no_family_name, nullptr},
      {asking("Courier", nullptr, 120, 5), fm::no_charset, nullptr},
      {flagged, fm::no_flag_8, nullptr},
      {asking("Courier", nullptr, 120, 1, 2), fm::no_style, nullptr},
      {asking("Courier", nullptr, 120, 1, 1, 9), fm::no_weight, nullptr},
      {asking("Courier", nullptr, 120, 1, 1, 4, 2), fm::no_family, nullptr},
      {angled, fm::no_word_11, nullptr},
      {word12, fm::no_word_12, nullptr},
      {asking("Helvetica-Bold", "Helvetica", 100, 1, 1, -1, 2), fm::size_differs, records[2].get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    psl::FontRecord* found = reinterpret_cast<psl::FontRecord*>(1);
    EXPECT_EQ(match(c.request, &found), c.result);
    EXPECT_EQ(found, c.found);
  }
  // Either request of a record serves: the key request's weight when the request's differs.
  courier12->request.font.weight = 7;
  psl::FontRecord* found = nullptr;
  EXPECT_EQ(match(asking("Courier", nullptr, 120, 1, 1, 7), &found), fm::exact);
  EXPECT_EQ(found, courier12);
  EXPECT_EQ(live_blocks(), live) << "the candidate arrays go back";
}

TEST_F(FontMatching, NoMemoryForTheCandidates) {
  add("Courier", "Courier", 120);
  const size_t live = live_blocks();
  for (int64_t n = 1; n <= 2; ++n) {
    psl::FontRecord* found = reinterpret_cast<psl::FontRecord*>(1);
    k.memory().fail_nth(n);
    EXPECT_EQ(match(asking("Courier", nullptr, 120), &found), host::status::no_memory);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(live_blocks(), live);
  }
  psl::FontRecord* found = nullptr;
  EXPECT_EQ(match(asking("Courier", nullptr, 120), &found), psl::font_match::exact);
  EXPECT_EQ(live_blocks(), live);
}

}  // namespace
}  // namespace driver_tests
