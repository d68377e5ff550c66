// The printed page cycle against the recording fake easel: the device calls of each sheet,
// page numbers and dates, breaks that carry kept blocks, and drawing failures.
#include <algorithm>
#include <map>

#include "gendoc/gentcell.h"
#include "printer/psodoc.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

const std::string prologue_1 =
    "yugtext #1 0 0 <raw>/pdfmark where {pop} {userdict /pdfmark /cleartomark load put} ifelse";
const std::string prologue_2 =
    "yugtext #1 0 0 <raw>/languagelevel where {pop languagelevel}{1} ifelse 2 lt {  userdict "
    "(<<) cvn ([) load put  userdict (>>) cvn (]) load put } if";
const std::string date_text = "00:00 Thursday, January 1, 1970";

class PageCycle : public PrinterTest {
 protected:
  PageCycle() {
    k.options().set_boolean("GENERIC", true);
    easel.settings.colour_count = 256;
    easel.settings.colour_depth = 8;
  }

  // A document with colour and pdfmarks, started.
  Object* started(ItemList more = {}, bool postscript = true) {
    ItemList items{kel::int_item(627, 1), kel::int_item(2263, 1)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    Object* d = document(std::move(items), postscript);
    EXPECT_NE(d, nullptr);
    if (d) {
      EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    }
    return d;
  }

  static std::string name(int i) { return "Paragraph " + std::to_string(i); }

  // The drawing calls of each sheet: a sheet ends at its yugflsh, the last one at the end.
  std::vector<std::vector<std::string>> sheets() const {
    std::vector<std::vector<std::string>> out(1);
    for (const std::string& call : drawing_calls()) {
      if (call.rfind("yugdlcl", 0) == 0) continue;
      if (call.rfind("yugflsh", 0) == 0) {
        out.emplace_back();
        continue;
      }
      out.back().push_back(call);
    }
    return out;
  }
  // The texts drawn on a sheet (the x and y left out), prologue lines excepted.
  static std::vector<std::string> texts(const std::vector<std::string>& sheet) {
    std::vector<std::string> out;
    for (const std::string& call : sheet) {
      if (call.rfind("yugtext", 0) != 0 || call.find("<raw>") != std::string::npos) continue;
      size_t at = 0;
      for (int i = 0; i < 4; ++i) at = call.find(' ', at) + 1;
      out.push_back(call.substr(at));
    }
    return out;
  }
};

TEST_F(PageCycle, EachSheetStartsWithItsEraseAndPrologueThenDrawsItsPage) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(paragraph(d, name(i)), 0) << k.log().all_text();
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  const auto all = sheets();
  ASSERT_EQ(all.size(), 3u);
  int next = 0;
  for (size_t s = 0; s < all.size(); ++s) {
    SCOPED_TRACE(s);
    const std::vector<std::string>& sheet = all[s];
    // The sheet's set-up: background, erase, the whole sheet painted, the foreground colour
    // and the two pdfmark prologue lines.
    const std::vector<std::string> head = {"yugback #1 101",
                                           "yugeras #1 0",
                                           "yugsclr #1 101",
                                           "yugrect #1 -118 -118 2786 3536 1",
                                           "yugsclr #1 100",
                                           prologue_1,
                                           prologue_2};
    ASSERT_GE(sheet.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(sheet.begin(), sheet.begin() + 7), head);
    // Then the date, the page number and the paragraphs in order.
    const auto shown = texts(sheet);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], date_text);
    EXPECT_EQ(shown[1], std::to_string(s + 1));
    for (size_t i = 2; i < shown.size(); ++i) EXPECT_EQ(shown[i], name(next++));
  }
  EXPECT_EQ(next, 200);
  EXPECT_EQ(k.objects().destroy(d), 0);
  EXPECT_EQ(easel.calls_of("yugfesl").size(), 1u);
}

TEST_F(PageCycle, PdfOutputNeverWritesThePrologue) {
  Object* d = started({kel::int_item(2262, 1)}, false);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(paragraph(d, "Text"), 0) << k.log().all_text();
  ASSERT_EQ(send(d, 806), 0);
  for (const std::string& call : drawing_calls()) EXPECT_EQ(call.find("<raw>"), std::string::npos) << call;
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(PageCycle, GreyOutputPaintsNoBackground) {
  easel.settings.colour_count = 2;
  easel.settings.colour_depth = 1;
  Object* d = started();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(paragraph(d, "Text"), 0);
  ASSERT_EQ(send(d, 806), 0);
  EXPECT_TRUE(easel.calls_of("yugback").empty());
  EXPECT_TRUE(easel.calls_of("yugeras").empty());
  EXPECT_TRUE(easel.calls_of("yugrect").empty());
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(PageCycle, PageNumbersAndDatesFollowTheirOptions) {
  struct Case {
    bool number, date;
    double first;  // 0: option 4256 unset
    std::vector<std::string> heads;  // what the two sheets show before their paragraphs
  };
  const Case cases[] = {
      {true, true, 0, {date_text, "1", date_text, "2"}},
      {false, true, 0, {date_text, date_text}},
      {true, false, 0, {"1", "2"}},
      {false, false, 0, {}},
      {true, true, 5, {date_text, "5", date_text, "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + std::to_string(c.date) + std::to_string(c.first));
    easel.calls.clear();
    k.options().set_boolean("NUMBER", c.number, 4246);
    k.options().set_boolean("DATE", c.date, 4140);
    if (c.first) k.options().set_numeric("4256", c.first, 4256);
    Object* d = started();
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(paragraph(d, name(i)), 0) << k.log().all_text();
    ASSERT_EQ(send(d, 806), 0);
    std::vector<std::string> heads;
    for (const auto& sheet : sheets())
      for (const std::string& text : texts(sheet))
        if (text.rfind("Paragraph", 0) != 0) heads.push_back(text);
    EXPECT_EQ(heads, c.heads);
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// The page-number cell keeps its size in its override group (the specified heights and the
// wrap width of its size record): a measure after its first group was cleared, in a room
// narrower than the number, gives one line, not the number broken digit by digit. No job
// reaches it: the placement narrows a line beside the number, never the number itself, on
// any paper the registry offers.
TEST_F(PageCycle, ThePageNumberKeepsItsSizeInItsOverrideGroup) {
  k.options().set_boolean("NUMBER", true, 4246);
  k.options().set_numeric("4256", 1234567, 4256);
  Object* d = started();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(send(d, 1047), 0) << k.log().all_text();
  kel::PrintContext* c = context(d);
  Object* cell = c->page.captions[7].object;
  ASSERT_NE(cell, nullptr);
  Status status = 0;
  auto* size = static_cast<kel::gendoc::CellSize*>(kel::printer::size_record(cell, 1, &status));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->wrap_width, c->page.number_width);
  EXPECT_EQ(size->specified_above, c->page.number_ascent);
  EXPECT_EQ(size->specified_below, c->page.number_descent);
  const int32_t width = c->page_width;
  c->page_width = c->page.available_width = c->page.number_width / 2;
  size->width = size->minimum_width = size->height_above = size->height_below = 0;
  kel::MeasureRecord again;
  ASSERT_EQ(kel::printer::measure(cell, 1, &again), 0);
  c->page_width = c->page.available_width = width;
  EXPECT_EQ(again.ascent + again.descent, c->page.number_ascent + c->page.number_descent);
  EXPECT_EQ(send(d, 806), 0);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// Which paragraphs each sheet shows.
std::vector<std::vector<std::string>> paragraphs_by_sheet(
    const std::vector<std::vector<std::string>>& all,
    std::vector<std::string> (*texts)(const std::vector<std::string>&)) {
  std::vector<std::vector<std::string>> out;
  for (const auto& sheet : all) {
    out.emplace_back();
    for (const std::string& text : texts(sheet))
      if (text.rfind("Paragraph", 0) == 0) out.back().push_back(text);
  }
  return out;
}

TEST_F(PageCycle, AKeptBlockAtThePageEndIsCarriedToTheNextPage) {
  // Without keeps: the last paragraph that fits the first page.
  const auto run = [&](int32_t last) {
    easel.calls.clear();
    Object* d = started();
    EXPECT_NE(d, nullptr);
    for (int i = 0; i < 100; ++i) {
      const int32_t keep = i == last - 1 ? 2 : i == last ? 1 : 0;
      EXPECT_EQ(send(d, 816, {kel::string_item(153, name(i)), kel::int_item(836, keep)}), 0)
          << k.log().all_text();
    }
    EXPECT_EQ(send(d, 806), 0);
    EXPECT_EQ(k.objects().destroy(d), 0);
    return paragraphs_by_sheet(sheets(), texts);
  };
  const auto plain = run(-5);
  ASSERT_EQ(plain.size(), 2u);
  const int last = static_cast<int>(plain[0].size()) - 1;
  ASSERT_EQ(plain[0].back(), name(last));
  // The last paragraph keeps with the next one and the one before it with two more: both go
  // to the second page, before the paragraph that did not fit.
  const auto kept = run(last);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].back(), name(last - 2));
  ASSERT_GE(kept[1].size(), 3u);
  EXPECT_EQ(kept[1][0], name(last - 1));
  EXPECT_EQ(kept[1][1], name(last));
  EXPECT_EQ(kept[1][2], name(last + 1));
}

TEST_F(PageCycle, AFirstObjectKeptAt1000GoesOnOnANewSheetOfTheSamePage) {
  struct Case {
    int32_t keep;
    std::vector<std::string> heads;  // the page texts of the two sheets
  };
  const Case cases[] = {
      {1000, {date_text, "1", "1"}},  // the same page, marked as extended
      {999, {date_text, "1", date_text, "2"}},
      {1001, {date_text, "1", date_text, "2"}},  // counted as 1000 but not exactly it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    easel.calls.clear();
    Object* d = started();
    ASSERT_NE(d, nullptr);
    // One paragraph of 64 lines, the page's first object, filling it; the next one does not
    // fit.
    ASSERT_EQ(send(d, 817, {kel::int_item(836, c.keep)}), 0) << k.log().all_text();
    for (int line = 0; line < 64; ++line) {
      ASSERT_EQ(send(d, 820, {kel::string_item(153, "Line " + std::to_string(line))}), 0);
      ASSERT_EQ(send(d, 807), 0);
    }
    ASSERT_EQ(send(d, 819), 0) << k.log().all_text();
    ASSERT_EQ(send(d, 816, {kel::string_item(153, std::string(20, 'x'))}), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(paragraph(d, name(i)), 0);
    ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
    std::vector<std::string> heads;
    for (const auto& sheet : sheets())
      for (const std::string& text : texts(sheet))
        if (text.rfind("Paragraph", 0) != 0 && text.rfind("Line", 0) != 0 && text[0] != 'x')
          heads.push_back(text);
    EXPECT_EQ(heads, c.heads);
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// Release counts the pages written as the sheets the destination ended, and the last sheet
// when a page was drawn on it since (both page-state words 0).
TEST_F(PageCycle, EverySheetDrawnOnCountsAsAPageWritten) {
  struct Case {
    int paragraphs;
    int32_t keep;  // of a first paragraph of 64 lines; 0: none
    int32_t pages;
  };
  const Case cases[] = {
      {0, 0, 0},     // nothing placed: the page of page texts alone is dropped
      {1, 0, 1},     {100, 0, 2},  {200, 0, 3},
      {20, 1000, 2},  // one logical page continued on a second sheet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.paragraphs) + " " + std::to_string(c.keep));
    easel.calls.clear();
    Object* d = started();
    ASSERT_NE(d, nullptr);
    if (c.keep) {
      ASSERT_EQ(send(d, 817, {kel::int_item(836, c.keep)}), 0) << k.log().all_text();
      for (int line = 0; line < 64; ++line) {
        ASSERT_EQ(send(d, 820, {kel::string_item(153, "Line " + std::to_string(line))}), 0);
        ASSERT_EQ(send(d, 807), 0);
      }
      ASSERT_EQ(send(d, 819), 0) << k.log().all_text();
    }
    for (int i = 0; i < c.paragraphs; ++i) ASSERT_EQ(paragraph(d, name(i)), 0) << k.log().all_text();
    ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
    const kel::PrintContext* p = context(d);
    const int32_t counted = p->pages_written + (p->page_state == 0 && p->page_state_2 == 0 ? 1 : 0);
    EXPECT_EQ(counted, c.pages);
    if (c.pages > 0) {
      EXPECT_EQ(static_cast<size_t>(counted), sheets().size()) << "one page per sheet drawn";
    }
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

// Paragraphs given bottom-up (1587, as the agent gives the system footnotes, last line first)
// stack up from the page bottom in the order of their lines; the others flow from the top.
TEST_F(PageCycle, BottomUpParagraphsStandAtThePageBottomInTheirLinesOrder) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  for (const char* line : {"Foot two", "Foot one"})
    ASSERT_EQ(send(d, 816, {kel::string_item(153, line), kel::int_item(1587, 1)}), 0) << k.log().all_text();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(paragraph(d, name(i)), 0) << k.log().all_text();
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  std::map<std::string, int> y_of;
  for (const std::string& call : easel.calls_of("yugtext")) {
    if (call.find("<raw>") != std::string::npos) continue;
    // "yugtext #handle x y text"
    size_t at = 0;
    for (int i = 0; i < 3; ++i) at = call.find(' ', at) + 1;
    const int y = std::stoi(call.substr(at));
    y_of[call.substr(call.find(' ', at) + 1)] = y;
  }
  ASSERT_TRUE(y_of.count("Foot one") && y_of.count("Foot two") && y_of.count(name(2)))
      << testing::PrintToString(easel.calls_of("yugtext"));
  const int bottom = context(d)->page_height;
  EXPECT_GT(y_of["Foot one"], y_of[name(2)]) << "below the last paragraph";
  EXPECT_GT(y_of["Foot two"], y_of["Foot one"]) << "the last line lowest";
  EXPECT_GT(y_of["Foot two"], bottom - bottom / 10) << "at the page bottom";
  EXPECT_LT(y_of[name(0)], bottom / 10) << "the flow still begins at the top";
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(PageCycle, AFailingDeviceCallStopsTheDocumentWithOneMessage) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  easel.settings.text_status = host::make_status(0x80000803);
  for (int i = 0; i < 100; ++i) paragraph(d, name(i));
  EXPECT_EQ(send(d, 806), kel::printer::rc_quiet);
  EXPECT_EQ(doc(d).failed, 1);
  EXPECT_EQ(status_logs(), 1);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// A byline given before the first page waits for the page and is printed above the first
// paragraph (placed with no page, it would be released unseen).
TEST_F(PageCycle, ABylineBeforeTheFirstPageIsPrintedAboveTheFirstParagraph) {
  Object* d = started();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(send(d, 1831, {kel::string_item(153, "Byline caption"), kel::char_item(1628, 'Y')}), 0);
  ASSERT_EQ(paragraph(d, "Text"), 0);
  ASSERT_EQ(send(d, 806), 0) << k.log().all_text();
  const std::vector<std::vector<std::string>> s = sheets();
  ASSERT_GE(s.size(), 1u);
  const std::vector<std::string> shown = texts(s[0]);
  const auto byline = std::find(shown.begin(), shown.end(), "Byline caption");
  ASSERT_NE(byline, shown.end());
  EXPECT_NE(std::find(byline, shown.end(), "Text"), shown.end());
  EXPECT_EQ(k.objects().destroy(d), 0);
}

}  // namespace
}  // namespace printer_tests
