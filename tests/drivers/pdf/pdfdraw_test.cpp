// The PDF driver's page control, drawing and text entries through the device manager, on a
// printer whose streams are uncompressed: the operators each entry appends to the page's
// content stream (300 dpi Letter, quarter-inch margins: 0.24 points a dot, page base 3224).
#include <algorithm>
#include <cstring>

#include "drivers/common/yugpagg.h"
#include "common/pdfmark.h"
#include "kernel/core/encodings.h"
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

class Drawing : public PdfPrinter {
 protected:
  // The first page's stream after its prefix, without the closing "Q".
  std::string drawn(const std::function<void(void*)>& draw) {
    const std::string file = plain_printer();
    const std::string text = document("PLAIN", file, draw);
    std::string s = stream(text);
    const std::string prefix = first_prefix;
    EXPECT_EQ(s.substr(0, prefix.size()), prefix);
    if (s.size() >= prefix.size() + 1 && s.back() == 'Q') return s.substr(prefix.size(), s.size() - prefix.size() - 1);
    return "<unended: " + s + ">";
  }
};

TEST_F(Drawing, PathsAreStrokedOnceAndDotsAreADotLengthLong) {
  struct Case {
    const char* name;
    std::function<void(void*)> draw;
    const char* text;
  } cases[] = {
      // A move, then a line elsewhere: the move is written twice.
      {"move then draw", [](void* h) { yugmove(h, 100, 200); yugdraw(h, 200, 200); },
       "24 725.76 m 24 725.76 m 48 725.76 l S "},
      // A line to the point just moved to is one dot long; a second one adds nothing.
      {"draw to the current point", [](void* h) { yugmove(h, 100, 200); yugdraw(h, 100, 200); yugdraw(h, 101, 200); },
       "24 725.76 m 24.24 725.76 l S "},
      {"line", [](void* h) { yugline(h, 0, 0, 100, 0); }, "0 773.76 m 0 773.76 m 24 773.76 l S "},
      {"dot", [](void* h) { yugdot(h, 100, 200); }, "24 725.76 m 24.24 725.76 l S n "},
      // A rectangle after an unstroked path strokes it, and the flag stays.
      {"rect after a path", [](void* h) { yugmove(h, 0, 0); yugdraw(h, 100, 0); yugrect(h, 0, 100, 100, 100, 0); yugmove(h, 1, 1); },
       "0 773.76 m 0 773.76 m 24 773.76 l S 0 725.76 24 24 re s S 0.24 773.52 m "},
      {"filled rect", [](void* h) { yugrect(h, 0, 0, 100, 100, 1); }, "0 749.76 24 24 re B* "},
      // A value below one point has its "0"; a negative one its sign.
      {"small and negative", [](void* h) { yugrect(h, 1, 3224, 2, -1, 0); }, "0.24 0.24 0.48 -0.24 re s "},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn(c.draw), c.text) << c.name;
}

TEST_F(Drawing, LineStylesWriteWhatChanged) {
  // Width 0 differs from 1 and becomes 1; dash style 1; cap 2 is number 1; join 0.
  EXPECT_EQ(drawn([](void* h) { yugstyl(h, 0, 1, 2, 0); }), "0.24 w [5 5]0 d 1 J 0 j ");
  // Cap 1 after cap 2 is number 0; the dash style 2; a wider line makes longer dots.
  EXPECT_EQ(drawn([](void* h) {
              yugstyl(h, 4, 2, 2, 1);
              yugstyl(h, 4, 2, 1, 1);
              yugdot(h, 0, 0);
            }),
            "0.96 w [1 4]0 d 1 J 0 J 0 773.76 m 0.96 773.76 l S n ");
  // A current point is ended before and set again after.
  EXPECT_EQ(drawn([](void* h) {
              yugmove(h, 100, 200);
              yugstyl(h, 2, 0, 1, 1);
            }),
            "24 725.76 m n 0.48 w 24 725.76 m ");
}

TEST_F(Drawing, ColoursAreWrittenOncePerPage) {
  EXPECT_EQ(drawn([](void* h) {
              host::DeviceColourRequest red{};
              red.red = 65535;
              ASSERT_EQ(yugdlcl(h, &red, 1), 0);
              yugsclr(h, red.handle);
              yugsclr(h, red.handle);
              yugrect(h, 0, 0, 100, 100, 1);
              yugsclr(h, 4711);  // unknown: nothing
            }),
            "1.000   0.000   0.000   rg 1.000   0.000   0.000   RG 0 749.76 24 24 re B* ");
}

// An origin's move inside a clip restores and saves the state around its translation: the
// colour chosen inside the clip is written again, or what follows would draw in the colour the
// restore brought back.
TEST_F(Drawing, AnOriginMovedInAClipSetsTheColourAgain) {
  const std::string red = "1.000   0.000   0.000   rg 1.000   0.000   0.000   RG ";
  const std::string box = "0 749.76 24 24 ";
  EXPECT_EQ(drawn([](void* h) {
              host::DeviceColourRequest request{};
              request.red = 65535;
              ASSERT_EQ(yugdlcl(h, &request, 1), 0);
              const int16_t clip[4] = {0, 0, 100, 100};
              yugclip(h, clip, 1);
              yugsclr(h, request.handle);
              yugrect(h, 0, 0, 100, 100, 1);
              yugorgn(h, 100, -100);
              yugrect(h, 0, 0, 100, 100, 1);
            }),
            "q " + box + "re W* n " + red + box + "re B* Q 1 0 0 1 -24 -24 cm\r\nq " + red + box + "re B* Q ");
}

// Coordinates whose texts are kept in one place (100, 612 and -412 take the same) each keep
// their own text.
TEST_F(Drawing, CoordinatesKeptInOnePlaceKeepTheirOwnTexts) {
  EXPECT_EQ(drawn([](void* h) {
              yugrect(h, 100, 0, 100, 100, 0);
              yugrect(h, 612, 0, 612, 100, 0);
              yugrect(h, -412, 0, 100, 100, 0);
              yugrect(h, 100, 0, 100, 100, 0);
            }),
            "24 749.76 24 24 re s 146.88 749.76 146.88 24 re s -98.88 749.76 24 24 re s 24 749.76 24 24 re s ");
}

TEST_F(Drawing, ClipsIntersectAndRestoreTheForeground) {
  const int16_t two[8] = {0, 0, 100, 100, 50, 50, 150, 150};
  // A clip alone draws nothing: the dot makes the page.
  EXPECT_EQ(drawn([&](void* h) {
              yugclip(h, two, 2);
              yugclip(h, two, 1);
              yugclip(h, two, -1);
              yugdot(h, 0, 0);
            }),
            "q 0 749.76 24 24 re W* n 12 737.76 24 24 re W* n "
            "Q 0 0 0 rg 0 0 0 RG q 0 749.76 24 24 re W* n "
            "Q 0 0 0 rg 0 0 0 RG 0 773.76 m 0.24 773.76 l S n ");
  // The page end strokes a pending path and closes the clip before the prefix's "q".
  EXPECT_EQ(drawn([&](void* h) {
              yugclip(h, two, 1);
              yugmove(h, 0, 0);
              yugdraw(h, 100, 0);
            }),
            "q 0 749.76 24 24 re W* n 0 773.76 m 0 773.76 m 24 773.76 l S Q ");
}

TEST_F(Drawing, OriginsTranslateAroundAnOpenClip) {
  const int16_t box[4] = {0, 0, 100, 100};
  EXPECT_EQ(drawn([&](void* h) {
              yugorgn(h, 0, 0);  // the same origin: nothing
              yugclip(h, box, 1);
              yugorgn(h, 100, -100);
            }),
            "q 0 749.76 24 24 re W* n Q 1 0 0 1 -24 -24 cm\r\nq Q ");
}

TEST_F(Drawing, AggregatesDrawByKindAndMode) {
  struct Case {
    const char* name;
    int32_t kind;
    intptr_t mode;
    std::vector<int16_t> elements;
    host::Status status;
    const char* text;
  } cases[] = {
      {"polyline", aggregate_kind::points, 1, {0, 0, 100, 0, 100, 100}, 0, "0 773.76 m 24 773.76 l 24 749.76 l S "},
      {"polygon", aggregate_kind::points, 5, {0, 0, 100, 0, 100, 100}, 0, "0 773.76 m 24 773.76 l 24 749.76 l B* "},
      {"one point", aggregate_kind::points, 5, {0, 0}, 0, "0 773.76 m B* "},
      {"dots", aggregate_kind::points, 4, {0, 0}, 0, "0 773.76 m 0 773.76 m 0.24 773.76 l S n "},
      {"lines", aggregate_kind::segments, 9, {0, 0, 100, 0}, 0, "0 773.76 m 0 773.76 m 24 773.76 l S "},
      {"boxes 100", aggregate_kind::boxes, 100, {0, 0, 100, 100}, 0, "0 749.76 24 24 re s "},
      {"boxes 101", aggregate_kind::boxes, 101, {0, 0, 100, 100}, 0, "0 749.76 24 24 re B* "},
      {"points 2", aggregate_kind::points, 2, {0, 0}, host::aggregate_status::bad_aggregate, ""},
      {"boxes 2", aggregate_kind::boxes, 2, {0, 0, 1, 1}, host::aggregate_status::bad_aggregate, ""},
      {"arcs 4", aggregate_kind::arcs, 4, {0, 0, 1, 1, 0, 0}, host::aggregate_status::bad_aggregate, ""},
  };
  for (Case& c : cases) {
    host::Status status = 1;
    const std::string text = drawn([&](void* h) {
      void* aggregate = nullptr;
      const int32_t size = c.kind == aggregate_kind::points ? 2 : c.kind == aggregate_kind::arcs ? 6 : 4;
      ASSERT_EQ(yugdmag(h, &aggregate, static_cast<intptr_t>(c.elements.size()) / size, c.kind,
                        reinterpret_cast<intptr_t>(c.elements.data())),
                0);
      status = yugdagg(h, 0, 0, aggregate, c.mode);
      yugfagg(aggregate);
    });
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_F(Drawing, PatternFillsAreImageMasksOfTheirRectangle) {
  const std::string file = plain_printer();
  const std::string text = document("PLAIN", file, [](void* h) {
    yugrect(h, 10, 20, 100, 40, 50);  // 100 wide: 4 pixels of padding
    yugrect(h, 0, 0, 5, 3, 25);       // narrower than 8: one byte a row
    yugrect(h, 0, 0, 16, 2, 75);      // a multiple of 8: 8 pixels more
  });
  // The masks are written when drawn, before the page's stream.
  EXPECT_EQ(stream(text, 3).substr(std::string(first_prefix).size()),
            "q 24.96 0 0 9.6 2.4 759.36 cm /IM0 Do Q q 1.92 0 0 0.72 0 773.04 cm /IM1 Do Q "
            "q 5.76 0 0 0.48 0 773.28 cm /IM2 Do Q Q");
  EXPECT_EQ(object(text, 7).substr(0, 116),
            "7 0 obj\r<<\r/Type /XObject\r/Subtype /Image\r/Name /IM0\r/Width 104\r/Height 40\r/BitsPerComponent 1\r"
            "/ImageMask true\r\r/Len");
  EXPECT_NE(object(text, 7).find("\r/Length 520>>\rstream\r\n"), std::string::npos);
  // Rows alternate between the pattern's bytes from 0 and from 30.
  const std::string fifty = stream(text, 0);
  ASSERT_EQ(fifty.size(), 520u);
  EXPECT_EQ(fifty.substr(0, 13), "\xAA\xAA\x55\x55\xAA\xAA\x55\x55\xAA\xAA\x55\x55\xAA");
  EXPECT_EQ(fifty.substr(13, 13), "\x55\x55\xAA\xAA\x55\x55\xAA\xAA\x55\x55\xAA\xAA\x55");
  EXPECT_EQ(stream(text, 1), std::string("\xAA\x00\xAA", 3));
  EXPECT_EQ(stream(text, 2), "\x55\x55\xFF\xFF\xFF\x55");
  // Every page names every image.
  EXPECT_NE(object(text, 5).find("/XObject\r<< /IM0 7 0 R /IM1 8 0 R /IM2 9 0 R >>\r"), std::string::npos);
}

// Printable ASCII of up to 255 bytes goes without a working copy, its escapes counted as it is
// found printable; any other byte, or a longer text, takes the copy.
TEST_F(Drawing, TextObjectsCarryTheirFontPositionAndEscapes) {
  const std::string start = "BT\r/F1 12 Tf 24 725.76 Td (", end = ")Tj ET\r";
  const std::string longest(254, 'x'), longer(255, 'x');
  struct Case {
    const char* name;
    std::string text;
    int32_t length;
    std::string drawn;
  } cases[] = {
      {"parentheses", "a(b)", 4, start + "a\\(b\\)" + end},
      {"a backslash in parentheses", "(x\\y)", 5, start + "\\(x\\\\y\\)" + end},
      {"escapes", "\n\xE9\\", 3, start + "\\012\\351\\\\" + end},
      {"a lone backslash", "a\\b", 3, start + "a\\\\b" + end},
      {"a delete after printable bytes", "a)\x7F", 3, start + "a\\)\\177" + end},
      {"a lone delete", "a\x7F", 2, start + "a\\177" + end},
      {"a lone Latin-1 letter", "caf\xE9", 4, start + "caf\\351" + end},
      {"a tilde and a blank", "~ }", 3, start + "~ }" + end},
      {"the longest short text", longest + ")", 255, start + longest + "\\)" + end},
      {"a longer text", longer + ")", 256, start + longer + "\\)" + end},
      {"empty", "", 0, start + end},
      {"raw device text", "x", -5, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawn([&](void* h) { yugtext(h, 100, 200, c.text.data(), c.length); }), c.drawn) << c.name;
  // A pdfmark request is recorded, not drawn.
  const kel::PdfmarkRequest request{kel::pdfmark_kind::destination, nullptr, 0, nullptr, 0};
  EXPECT_EQ(drawn([&](void* h) { yugtext(h, 100, 200, reinterpret_cast<const char*>(&request), -1); }), "");
  // A current point is ended; two texts are two text objects.
  EXPECT_EQ(drawn([](void* h) {
              yugmove(h, 0, 0);
              yugtext(h, 0, 0, "a", 1);
              yugtext(h, 0, 0, "b", 1);
            }),
            "0 773.76 m n BT\r/F1 12 Tf 0 773.76 Td (a)Tj ET\rBT\r/F1 12 Tf 0 773.76 Td (b)Tj ET\r");
}

// In a UTF-8 session a text is converted to the font's code page; plain ASCII stays as it is.
TEST_F(Drawing, ASessionsTextIsConvertedToTheCodePage) {
  k.options().set_character("ENCODING", "utf-8");
  kernel::sync_session_encoding(k);
  EXPECT_EQ(drawn([](void* h) {
              yugtext(h, 100, 200, "caf\xC3\xA9", 5);
              yugtext(h, 100, 200, "cafe", 4);
              yugtext(h, 100, 200, "\xC3\xA9t\xC3\xA9", 5);
            }),
            "BT\r/F1 12 Tf 24 725.76 Td (caf\\351)Tj ET\rBT\r/F1 12 Tf 24 725.76 Td (cafe)Tj ET\r"
            "BT\r/F1 12 Tf 24 725.76 Td (\\351t\\351)Tj ET\r");
}

// A transcoder that changes printable ASCII converts a printable text too (its numbers then go
// piece by piece through it, and digits stay as they are).
TEST_F(Drawing, ATranscoderThatChangesPrintableAsciiConvertsAPrintableText) {
  static host::Transcoder upper{[](host::Transcoder*, const char* source, int32_t length, char* target,
                                   int32_t* target_length) -> host::Status {
    const int32_t n = std::min(length, *target_length);
    for (int32_t i = 0; i < n; ++i)
      target[i] = source[i] >= 'a' && source[i] <= 'z' ? static_cast<char>(source[i] - 'a' + 'A') : source[i];
    *target_length = n;
    return 0;
  }};
  EXPECT_EQ(drawn([](void* h) {
              host::Easel* easel = static_cast<host::EaselHandle*>(h)->easel;
              host::Transcoder* before = easel->transcoders[0];
              easel->transcoders[0] = &upper;
              yugtext(h, 100, 200, "ab(c", 4);
              easel->transcoders[0] = before;
            }),
            "BT\r/F1 12 Tf 24 725.76 Td (AB\\(C)Tj ET\r");
}

TEST_F(Drawing, PagesBeginLazilyAndTheCloseCountsOnlyPagesDrawn) {
  const std::string file = plain_printer();
  const std::string text = document("PLAIN", file, [](void* h) {
    yugrect(h, 0, 0, 100, 100, 1);
    EXPECT_EQ(yugflsh(h), 0);
    EXPECT_EQ(yugflsh(h), 0) << "an empty page ends nothing";
    yugrect(h, 0, 0, 100, 100, 1);
    yugflsh(h);
  });
  // The second page has no colour codes: the PDF default black draws until one is chosen.
  EXPECT_EQ(stream(text, 1), "q 1 0 0 1 18 0 cm 0.24 w 1 J 1 j []0 d 0 749.76 24 24 re B* Q");
  EXPECT_NE(text.find("/Type /Pages\r/Count 2\r/Kids [5 0 R 7 0 R]"), std::string::npos) << text;
  EXPECT_EQ(closed, 0);
}

}  // namespace
}  // namespace pdf_tests
