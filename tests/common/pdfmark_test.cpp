// pdfmark requests against the recording fake easel: the pdfmark text of links, bookmarks,
// destinations and values of every kind, one raw device text piece at a time; text values
// escaped and never cut; nesting limits and device failures; the record handed to the PDF
// driver as it is.
#include "common/pdfmark.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/easel_context.h"
#include "tests/common/pdfmark_items.h"

namespace {

using kel::PdfmarkItem;
using kel::PdfmarkRequest;
namespace value = kel::pdfmark_value;
namespace kind = kel::pdfmark_kind;

using testing_support::pdfmark_group;
using testing_support::pdfmark_integer;
using testing_support::pdfmark_item;
using testing_support::pdfmark_rectangle;
using testing_support::pdfmark_text;

PdfmarkItem number(const char* key, double v) {
  PdfmarkItem i = pdfmark_item(key, value::number);
  i.number = v;
  return i;
}

class Pdfmarks : public testing_support::EaselContext {
 protected:
  Pdfmarks() {
    c->left_margin = 150;
    c->bottom_margin = 300;
  }

  int32_t send(int32_t kind_of, const std::vector<PdfmarkItem>& items,
               const char* subtype = nullptr) {
    PdfmarkRequest r{kind_of, subtype, subtype ? static_cast<int32_t>(std::strlen(subtype)) : 0,
                     items.data(), static_cast<int32_t>(items.size())};
    return pdf_spcl(c.get(), nullptr, &r);
  }
  // The raw device text pieces written, in order.
  std::vector<std::string> pieces() {
    std::vector<std::string> out;
    for (const std::string& call : easel.calls_of("yugtext")) {
      const size_t at = call.find("<raw>");
      out.push_back(at == std::string::npos ? call : call.substr(at + 5));
    }
    return out;
  }
  // The pieces, each without the blank a one-character piece carries, joined by blanks.
  std::string joined() {
    std::string out;
    for (std::string p : pieces()) {
      if (p.size() == 2 && p[1] == ' ') p.pop_back();
      out += (out.empty() ? "" : " ") + p;
    }
    return out;
  }
};

TEST_F(Pdfmarks, LinkAnnotationIsOneMarkFromBracketToKind) {
  const std::vector<PdfmarkItem> action = {pdfmark_text("S", "URI", value::name),
                                           pdfmark_text("URI", "http://example.com/a")};
  const std::vector<PdfmarkItem> items = {pdfmark_rectangle("Rect", 300, 600, 600, 150),
                                          pdfmark_item("Border", value::array_start),
                                          pdfmark_integer(nullptr, 0),
                                          pdfmark_integer(nullptr, 0),
                                          pdfmark_integer(nullptr, 0),
                                          pdfmark_item(nullptr, value::array_end),
                                          pdfmark_group("Action", action)};
  EXPECT_EQ(send(kind::annotation, items, "Link"), 0);
  // One-character pieces carry a blank: a length of -1 would be a request record.
  EXPECT_EQ(pieces(), (std::vector<std::string>{
                          "[ ", "/Rect", "[72.0 612.0 216.0 648.0]", "/Border", "[ ", "0 ", "0 ",
                          "0 ", "] ", "/Action", "[ ", "/S", "/URI", "/URI",
                          "(http://example.com/a)", "] ", "/Subtype /Link", "/ANN pdfmark"}));
  // Every piece is raw device text at the origin.
  for (const std::string& call : easel.calls_of("yugtext"))
    EXPECT_EQ(call.rfind("yugtext #1 0 0 <raw>", 0), 0u) << call;
}

TEST_F(Pdfmarks, ValuesOfEachKind) {
  const std::string raw = "<< /S /URI /URI (x) >>";
  struct Case {
    PdfmarkItem item;
    std::string written;
  };
  const Case cases[] = {
      {pdfmark_integer("Count", -3), "/Count -3"},
      {number("Zoom", 0.5), "/Zoom 0.5"},
      {number("Zoom", 1250000), "/Zoom 1.25e+06"},
      {pdfmark_text("Title", "Results"), "/Title (Results)"},
      {pdfmark_text("Dest", "dest12", value::name), "/Dest /dest12"},
      {pdfmark_text("Action", raw, value::raw), "/Action << /S /URI /URI (x) >>"},
      {pdfmark_text("Action", "", value::raw), "/Action"},  // no empty device text
      {pdfmark_item("Odd", 42), "/Odd"},                    // a kind without text
  };
  for (const Case& t : cases) {
    easel.calls.clear();
    EXPECT_EQ(send(kind::document_information, {t.item}), 0);
    EXPECT_EQ(joined(), "[ " + t.written + " /DOCINFO pdfmark") << t.written;
  }
  // A name given NUL-terminated.
  easel.calls.clear();
  PdfmarkItem mode = pdfmark_item("PageMode", value::name);
  mode.text = "UseOutlines";
  mode.length = -1;
  EXPECT_EQ(send(kind::document_view, {mode}), 0);
  EXPECT_EQ(joined(), "[ /PageMode /UseOutlines /DOCVIEW pdfmark");
}

TEST_F(Pdfmarks, TextValuesAreEscapedSoTheyCannotEndTheString) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"Means (by group", "(Means \\(by group)"},
      {"a\\b", "(a\\\\b)"},
      {"x) cleartomark (y", "(x\\) cleartomark \\(y)"},
      {std::string("tab\there\nnul\0end", 16), "(tab\\011here\\012nul\\000end)"},
      {"tab\x7F", "(tab\\177)"},
      // A text beyond ASCII is a PDF text string: UTF-16BE after its byte-order mark.
      {"caf\xE9 \x7F", "(\\376\\377\\000c\\000a\\000f\\000\\351\\000 \\000\\177)"},
  };
  for (const Case& t : cases) {
    easel.calls.clear();
    EXPECT_EQ(send(kind::outline, {pdfmark_text("Title", t.text)}), 0);
    ASSERT_EQ(pieces().size(), 4u);
    EXPECT_EQ(pieces()[2], t.written);
  }
}

TEST_F(Pdfmarks, LongTextIsWrittenWholeWithItsClosingParenthesis) {
  const std::string title(3000, 'T');
  EXPECT_EQ(send(kind::outline, {pdfmark_text("Title", title + "(")}), 0);
  ASSERT_EQ(pieces().size(), 4u);
  EXPECT_EQ(pieces()[2], "(" + title + "\\()");
  const std::string name(2000, 'n');
  easel.calls.clear();
  EXPECT_EQ(send(kind::destination, {pdfmark_text("Dest", name, value::name)}), 0);
  EXPECT_EQ(pieces()[2], "/" + name);
}

TEST_F(Pdfmarks, RectanglesInPointsFromTheBottom) {
  c->page_x_origin = 30;
  c->vertical_base = 60;
  EXPECT_EQ(send(kind::annotation, {pdfmark_rectangle("Rect", 270, 560, 300, 150)}), 0);
  // x: 30 + 270 and 30 + 570; y from 3360: 3360 - 710 and 3360 - 560; at 72/300.
  EXPECT_EQ(pieces()[2], "[72.0 636.0 144.0 672.0]");
}

TEST_F(Pdfmarks, ViewGroupsPlaceRectanglesInsideTheMargins) {
  const std::vector<PdfmarkItem> view = {pdfmark_rectangle("FitR", 0, 0, 300, 150)};
  EXPECT_EQ(send(kind::destination,
                 {pdfmark_text("Dest", "dest", value::name), pdfmark_group("View", view)}),
            0);
  // x from the left margin (150); y from page height + bottom margin (3600).
  EXPECT_EQ(joined(), "[ /Dest /dest /View [ /FitR 36.0 828.0 108.0 864.0 ] /DEST pdfmark");
  // Another group name keeps the brackets and the page's own origin.
  easel.calls.clear();
  EXPECT_EQ(send(kind::destination, {pdfmark_group("Other", view)}), 0);
  EXPECT_EQ(joined(), "[ /Other [ /FitR [0.0 756.0 72.0 792.0] ] /DEST pdfmark");
}

// A colour is written from its own components, whatever the device holds under its handle
// (a printer without colour defines no colours at all); a colour without its record is black.
TEST_F(Pdfmarks, ColoursFromTheirOwnComponents) {
  const host::DeviceColourRequest steel_blue{0, 70 * 257, 130 * 257, 180 * 257, 0, 0};
  const host::DeviceColourRequest white{1, 65535, 65535, 65535, 0, 0};
  PdfmarkItem undefined = pdfmark_item("C", value::colour);
  undefined.colour = &steel_blue;
  PdfmarkItem defined = pdfmark_item("C", value::colour);
  defined.colour = &white;
  PdfmarkItem none = pdfmark_item("C", value::colour);
  none.colour = nullptr;
  EXPECT_EQ(send(kind::annotation, {undefined, defined, none}), 0);
  EXPECT_EQ(joined(), "[ /C [0.27 0.51 0.71] /C [1.00 1.00 1.00] /C [0.00 0.00 0.00] /ANN pdfmark");
  EXPECT_TRUE(easel.calls_of("yugdqcl").empty()) << "the device is not asked";
}

TEST_F(Pdfmarks, GroupsNestTenDeepAndNoDeeper) {
  // levels[i] holds one group of levels[i + 1]; the innermost holds an integer.
  auto nested = [](int depth) {
    auto levels = std::make_unique<std::vector<std::vector<PdfmarkItem>>>(depth + 1);
    (*levels)[depth] = {pdfmark_integer("N", 1)};
    for (int i = depth - 1; i >= 0; --i) (*levels)[i] = {pdfmark_group("G", (*levels)[i + 1])};
    return levels;
  };
  const auto ten = nested(10);
  EXPECT_EQ(send(kind::object, (*ten)[0]), 0);
  std::string expected = "[";
  for (int i = 0; i < 10; ++i) expected += " /G [";
  expected += " /N 1";
  for (int i = 0; i < 10; ++i) expected += " ]";
  EXPECT_EQ(joined(), expected + " /OBJ pdfmark");
  EXPECT_FALSE(literal_logged("Value stack overflow in pdfmark code."));

  // The eleventh group is refused: the open groups are closed, the mark still ends.
  easel.calls.clear();
  const auto eleven = nested(11);
  std::vector<PdfmarkItem> outer = (*eleven)[0];
  outer.push_back(pdfmark_integer("After", 2));
  EXPECT_EQ(send(kind::object, outer, "Sub"), -1);
  expected = "[";
  for (int i = 0; i < 10; ++i) expected += " /G [";
  for (int i = 0; i < 10; ++i) expected += " ]";
  EXPECT_EQ(joined(), expected + " /Subtype /Sub /OBJ pdfmark");
  EXPECT_TRUE(literal_logged("Value stack overflow in pdfmark code."));
}

TEST_F(Pdfmarks, ThePdfDriverGetsTheRecordItself) {
  c->flags = kel::print_flags::pdf;
  EXPECT_EQ(send(kind::annotation, {pdfmark_text("Title", "x")}, "Link"), 0);
  EXPECT_EQ(easel.calls, std::vector<std::string>{"yugtext #1 0 0 <pdfmark>"});
}

TEST_F(Pdfmarks, KindWithoutLabelWritesNothing) {
  EXPECT_EQ(send(kind::count, {pdfmark_integer("N", 1)}), -1);
  EXPECT_EQ(send(-1, {pdfmark_integer("N", 1)}), -1);
  EXPECT_TRUE(easel.calls.empty());
}

TEST_F(Pdfmarks, DeviceFailureStopsTheText) {
  easel.settings.text_status = host::make_status(0x80004801);
  EXPECT_EQ(send(kind::outline, {pdfmark_text("Title", "x"), pdfmark_integer("Page", 1)}),
            host::make_status(0x80004801));
  EXPECT_EQ(pieces(), std::vector<std::string>{"[ "});
  c->flags = kel::print_flags::pdf;
  EXPECT_EQ(send(kind::outline, {}), host::make_status(0x80004801));
}

TEST_F(Pdfmarks, EveryKindHasItsLabel) {
  const char* labels[] = {"ANN",     "OUT",     "ARTICLE", "DEST", "PS", "PAGES",
                          "DOCINFO", "DOCVIEW", "OBJ",     "BP",   "EP", "SP"};
  for (int32_t i = 0; i < kind::count; ++i) {
    easel.calls.clear();
    EXPECT_EQ(send(i, {}), 0);
    EXPECT_EQ(joined(), std::string("[ /") + labels[i] + " pdfmark");
  }
}

}  // namespace
