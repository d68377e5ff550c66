// The page control and drawing entries after a GENERIC document head: page set-up on the
// first drawing call of a page, page ends, colour and line style, origin, erase, clipping,
// drawn aggregates, and the document's end with its page count.
#include "drivers/postscript/psldraw.h"

#include <cstring>
#include <functional>
#include <string>

#include "drivers/common/yugpagg.h"
#include "drivers/postscript/psldoc.h"
#include "host/sysinfo.h"
#include "kernel/core/options.h"
#include "tests/drivers/postscript/psl_fixture.h"

namespace driver_tests {
namespace {

constexpr char aggregate_tag[8] = {'Y', 'U', 'G', 'P', 'A', 'G', 'G', 'T'};

class DrawingEntries : public PostscriptOutput {
 protected:
  // The bytes after the document head, the trailer included when end is set.
  std::string drawn(const std::function<void()>& draw, bool end = false, int32_t record = 255) {
    return after_head(write_document(draw, end, record));
  }
  void* h() { return handle(); }

};

TEST_F(DrawingEntries, TheFirstDrawingCallOfAPageSetsItUp) {
  EXPECT_EQ(drawn([&] { psl::yugmove(h(), 0, 3300); }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M \n");
  EXPECT_FALSE(document_state.page_pending);
  // A rotated page turns after its translation.
  EXPECT_EQ(drawn([&] {
              document().rotation = 90;
              psl::yugdot(h(), 0, 3300);
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 90 rotate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M 0.24 0 RL NP \n");
}

TEST_F(DrawingEntries, PageEnds) {
  // Two page ends in a row write one showpage; the next drawing call completes the page line.
  EXPECT_EQ(drawn([&] {
              psl::yugline(h(), 0, 3300, 100, 3300);
              psl::yugflsh(h());
              psl::yugflsh(h());
              EXPECT_EQ(document().page_number, 2);
              EXPECT_EQ(easel->status.line_width, 0);
              psl::yugmove(h(), 0, 3300);
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M 0 0 M 24.0 0 RL NP showpage \n"
            "%%Page: 2 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M \n");
  // An open path and a clip are ended with the page.
  EXPECT_EQ(drawn([&] {
              psl::yugdraw(h(), 100, 3300);
              const int16_t clip[4] = {0, 0, 100, 100};
              psl::yugclip(h(), clip, 1);
              psl::yugdraw(h(), 200, 3300);
              psl::yugflsh(h());
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 792.0 M 24.0 -792.0 RL NP \n"
            "gs \n0 768.0 24.0 24.0 rectclip \n24.0 0 M 24.0 0 RL NP gr showpage \n%%Page: \n");
}

TEST_F(DrawingEntries, ColourAndLineStyle) {
  int32_t red = 0;
  EXPECT_EQ(drawn([&] {
              host::DeviceColourRequest r{};
              r.red = 65535;
              psl::yugdlcl(h(), &r, 1);
              red = r.handle;
              psl::yugsclr(h(), easel->status.text_colour);  // the current colour: nothing
              psl::yugmove(h(), 0, 3300);
              psl::yugdraw(h(), 0, 3300);
              psl::yugsclr(h(), red);
              EXPECT_EQ(easel->status.text_colour, red);
              // The width differs from the recorded 1: a width of 0 writes one dot; cap and
              // join as recorded write nothing.
              psl::yugstyl(h(), 0, 0, 1, 1);
              psl::yugstyl(h(), 3, 1, 2, 0);
              psl::yugstyl(h(), 3, 2, 5, 0);
              psl::yugstyl(h(), 3, 7, 3, 2);
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M 0.24 0 RL "
            "NP 1.000   0.000   0.000   RGB 0.24 LW 0.72 LW [5 5]0 SD 1 LC 0 LJ [1 4]0 SD 0 LC []0 SD 2 LC 2 LJ \n");
  EXPECT_EQ(document_state.line_width, 1) << "the line width of the dot writers stays the open's";
}

// A page holds one colour at a time: a selection of the colour it holds writes nothing, one
// that has nothing to colour before the next goes, and after a clip's grestore or on a new
// page (which a reader may take by itself) the colour is selected again.
TEST_F(DrawingEntries, AColourIsWrittenOncePerPageAndAgainAfterAGrestore) {
  const std::string text = drawn([&] {
    host::DeviceColourRequest r{};
    r.red = 65535;
    psl::yugdlcl(h(), &r, 1);
    psl::yugsclr(h(), r.handle);
    psl::yugrect(h(), 100, 100, 10, 10, 1);
    psl::yugsclr(h(), easel->status.background_colour);  // nothing drawn in it
    psl::yugsclr(h(), r.handle);
    psl::yugrect(h(), 200, 100, 10, 10, 1);
    // White inside the clip; its grestore brings back red, and white is selected again.
    const int16_t clip[4] = {0, 0, 1000, 1000};
    psl::yugclip(h(), clip, 1);
    psl::yugsclr(h(), easel->status.background_colour);
    psl::yugrect(h(), 300, 100, 10, 10, 1);
    psl::yugclip(h(), nullptr, 0);
    psl::yugrect(h(), 400, 100, 10, 10, 1);
    psl::yugflsh(h());
    // The erase's white on the new page is written though the last page ended in white;
    // the foreground it selects after the fill is that white, held already.
    psl::yugeras(h(), 0);
  });
  EXPECT_EQ(text,
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n"
            "1.000   0.000   0.000   RGB 24.0 765.6 2.4 2.4 RF 48.0 765.6 2.4 2.4 RF \n"
            "gs \n0 552.0 240.0 240.0 rectclip \n1 1 1 RGB 72.0 765.6 2.4 2.4 RF \ngr \n1 1 1 RGB 96.0 765.6 2.4 2.4 RF "
            "showpage \n%%Page: 2 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n1 1 1 RGB 0 0 612.0 792.0 RF \n");
}

TEST_F(DrawingEntries, OriginAndErase) {
  EXPECT_EQ(drawn([&] {
              psl::yugorgn(h(), 0, 0);  // no move: only the page set-up
              psl::yugorgn(h(), 100, 50);
              const int16_t clip[4] = {0, 0, 10, 10};
              psl::yugclip(h(), clip, 1);
              psl::yugorgn(h(), 100, 100);
              psl::yugeras(h(), 0);
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n-24.0 12.0 translate \ngs \n"
            "0 789.6 2.4 2.4 rectclip \ngr \n0 12.0 translate \ngs \n1 1 1 RGB 0 0 612.0 792.0 RF 0 0 0 RGB \n");
}

TEST_F(DrawingEntries, Clipping) {
  // With nothing open a removal writes only the pending stroke.
  EXPECT_EQ(drawn([&] {
              psl::yugmove(h(), 0, 3300);
              psl::yugdraw(h(), 0, 3300);
              psl::yugclip(h(), nullptr, 0);
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M 0.24 0 RL NP \n");
  // Successive rectangles intersect; a new clip ends the old one and selects the colour again.
  EXPECT_EQ(drawn([&] {
              const int16_t clips[8] = {0, 0, 100, 100, 50, 50, 200, 200};
              psl::yugmove(h(), 0, 3300);
              psl::yugclip(h(), clips, 2);
              psl::yugclip(h(), clips, 1);
              psl::yugclip(h(), clips, 0);
              EXPECT_EQ(document().clip_open, 0);
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M \ngs \n0 768.0 24.0 24.0 rectclip \n"
            "12.0 744.0 36.0 36.0 rectclip \ngr \n0 0 0 RGB \ngs \n0 768.0 24.0 24.0 rectclip \ngr \n0 0 0 RGB \n");
  // Level 1 draws the rectangle's outline and clips to it.
  EXPECT_EQ(drawn([&] {
              document().language_level = 1;
              psl::yugmove(h(), 0, 3300);
              const int16_t clip[4] = {0, 0, 100, 100};
              psl::yugclip(h(), clip, 1);
            }),
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M \ngs \n"
            "0 768.0 M 24.0 0 RL 0 24.0 RL -24.0 0 RL 0 -24.0 RL 0 0.24 RL CLIP \n");
}

TEST_F(DrawingEntries, AClipAfterAPageEndSetsUpThePageFirst) {
  const std::string text = drawn(
      [&] {
        psl::yugmove(h(), 0, 3300);
        psl::yugflsh(h());
        const int16_t clip[4] = {0, 0, 100, 100};
        psl::yugclip(h(), clip, 1);
      },
      true);
  EXPECT_EQ(text,
            "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 M showpage \n"
            "%%Page: 2 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \ngs \n0 768.0 24.0 24.0 rectclip \n"
            "gr showpage \ngrestore \n%%Pages: 2\n%%End of Document \n%%EOF \n");
}

TEST_F(DrawingEntries, DrawnAggregates) {
  struct Case {
    const char* name;
    int32_t kind, mode;
    std::vector<int16_t> elements;
    host::Status status;
    std::string text;
  } cases[] = {
      {"boxes 125", aggregate_kind::boxes, 125, {100, 3298, 7, 2}, 0,
       "gsave \n24.0 0 translate \n1.92 0.48  scale \n8 2 true \n[8 0 0 -2 0 2]\n{<AA00>}\nimagemask\ngrestore\n"},
      {"boxes 101", aggregate_kind::boxes, 101, {100, 3200, 300, 100}, 0, "24.0 0 72.0 24.0 RF \n"},
      {"boxes 100", aggregate_kind::boxes, 100, {100, 3200, 300, 100}, 0, "24.0 0 72.0 24.0 RT \n"},
      {"points 4", aggregate_kind::points, 4, {0, 3300}, 0, "0 0 M 0 0 M 0.24 0 RL NP \n"},
      {"points 5", aggregate_kind::points, 5, {0, 3300, 100, 3300}, 0, "0 0 M 24.0 0 RL PF \n"},
      {"segments", aggregate_kind::segments, 9, {0, 3300, 100, 3300}, 0, "0 0 M 0 0 M 24.0 0 RL NP \n"},
      {"arcs 5", aggregate_kind::arcs, 5, {1000, 1000, 100, 100, 0, 5760}, 0,
       "240.0 552.0 M 240.0 552.0 24.0 0.0 90.0 PIE \n"},
      {"points 2", aggregate_kind::points, 2, {0, 0}, host::aggregate_status::bad_aggregate, "\n"},
      {"boxes 7", aggregate_kind::boxes, 7, {0, 0, 1, 1}, host::aggregate_status::bad_aggregate, "\n"},
      {"arcs 4", aggregate_kind::arcs, 4, {0, 0, 1, 1, 0, 0}, host::aggregate_status::bad_aggregate, "\n"},
      {"kind 4", 4, 1, {0, 0}, host::aggregate_status::bad_aggregate, "\n"},
  };
  const std::string setup = "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n";
  for (Case& c : cases) {
    GeometricAggregate a{};
    std::memcpy(a.eye_catcher, aggregate_tag, 8);
    a.kind = c.kind;
    a.elements = c.elements.data();
    a.count = static_cast<int32_t>(c.elements.size()) /
              (c.kind == aggregate_kind::points ? 2 : c.kind == aggregate_kind::arcs ? 6 : 4);
    host::AggregateRecord record{};
    record.driver_aggregate = &a;
    host::Status status = 1;
    const std::string text = drawn([&] { status = psl::yugdagg(h(), 0, 0, &record, c.mode); });
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(text, setup + c.text.substr(c.text == "\n" ? 1 : 0)) << c.name;
  }
  // An offset is a translation there and back around the drawing.
  GeometricAggregate a{};
  std::memcpy(a.eye_catcher, aggregate_tag, 8);
  a.kind = aggregate_kind::boxes;
  int16_t box[4] = {100, 3200, 300, 100};
  a.elements = box;
  a.count = 1;
  host::AggregateRecord record{};
  record.driver_aggregate = &a;
  EXPECT_EQ(drawn([&] { psl::yugdagg(h(), 10, -20, &record, 1); }),
            setup + "2.4 -4.8 translate \n24.0 0 72.0 24.0 RT \n-2.4 4.8 translate \n");
}

TEST_F(DrawingEntries, TextsAreEscapedAndRawTextStandsOnItsOwnRecord) {
  const std::string setup = "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n";
  struct Case {
    const char* name;
    std::string text;
    int32_t length;
    std::string drawn;
  } cases[] = {
      {"plain bytes", "Name 000042", 11, setup + "0 0 M (Name 000042) S \n"},
      {"a delimiter", "a(b", 3, setup + "0 0 M (a\\(b) S \n"},
      {"a delimiter last", "Name 00004)", 11, setup + "0 0 M (Name 00004\\)) S \n"},
      {"a bell", "\x07", 1, setup + "0 0 M (\\007) S \n"},
      {"a Latin-1 letter", "\xC8", 1, setup + "0 0 M (\\310) S \n"},
      {"raw device text", "12345", -5, setup + "12345\n"},
      // A pdfmark request record is for the PDF driver: none of its bytes reach the page,
      // which is not even set up (its comment stays open).
      {"a pdfmark record", "[\x01\x02\x03", -1, "%%Page: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawn([&] { EXPECT_EQ(psl::yugtext(h(), 0, 3300, c.text.data(), c.length), 0); }), c.drawn);
  }
}

// Wherever a text falls in its record, PostScript reads the same string from it: the string
// and its operator go whole into a record that holds them, and a record that does not is
// ended by a continuation that splits no escape; no record is longer than its length.
TEST_F(DrawingEntries, ATextReadsTheSameWhereverItsRecordEnds) {
  const std::string text = "ab(c)\\\xC8 d\x07 efghijklmnop";
  const std::string read = "(ab\\(c\\)\\\\\\310 d\\007 efghijklmnop) S ";
  for (int32_t record = 16; record <= 72; ++record) {
    SCOPED_TRACE(record);
    const std::string written = drawn(
        [&] {
          psl::yugtext(h(), 0, 3300, "x", 1);
          psl::yugtext(h(), 0, 3300, text.data(), static_cast<int32_t>(text.size()));
        },
        false, record);
    size_t line_start = 0;
    for (size_t i = 0; i < written.size(); ++i) {
      if (written[i] != '\n') continue;
      EXPECT_LE(static_cast<int32_t>(i - line_start), record) << written;
      line_start = i + 1;
    }
    // A backslash that ends a record continues the string on the next; any other record end
    // is a blank between tokens.
    std::string joined;
    for (size_t i = 0; i < written.size(); ++i) {
      if (written[i] == '\\' && i + 1 < written.size() && written[i + 1] == '\n') {
        ++i;
        continue;
      }
      const char c = written[i] == '\n' ? ' ' : written[i];
      if (c != ' ' || joined.empty() || joined.back() != ' ') joined += c;
    }
    EXPECT_NE(joined.find("(x) S "), std::string::npos) << written;
    EXPECT_NE(joined.find(read), std::string::npos) << written;
  }
}

TEST_F(DrawingEntries, TheDocumentEnd) {
  const std::string setup = "%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n";
  const std::string trailer = "grestore \n%%Pages: 1\n%%End of Document \n%%EOF \n";
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::string text;
    int32_t copies;
  } cases[] = {
      {"one page", [&] { psl::yugmove(h(), 0, 3300); }, setup + "0 0 M showpage \n" + trailer, 3},
      // A page ended and never drawn on is taken back with its open comment.
      {"a page end last",
       [&] {
         psl::yugmove(h(), 0, 3300);
         psl::yugflsh(h());
       },
       setup + "0 0 M showpage \n" + trailer, 3},
      {"an open path and a clip",
       [&] {
         const int16_t clip[4] = {0, 0, 1, 1};
         psl::yugclip(h(), clip, 1);
         psl::yugdraw(h(), 10, 3300);
       },
       setup + "gs \n0 791.76 0.24 0.24 rectclip \n0 792.0 M 2.4 -792.0 RL NP gr showpage \n" + trailer, 3},
      {"encapsulated",
       [&] {
         document().encapsulated = 1;
         psl::yugmove(h(), 0, 3300);
       },
       setup + "0 0 M %%EOF \n", 3},
      {"nothing drawn",
       [&] {
         psl::yugmove(h(), 0, 3300);
         document().nothing_drawn = 1;
       },
       setup + "0 0 M showpage \n" + trailer, 0},
      {"the printer copies",
       [&] {
         document().copies = 1;
         psl::yugmove(h(), 0, 3300);
       },
       setup + "0 0 M showpage \n" + trailer, 1},
  };
  for (const Case& c : cases) {
    const std::string text = drawn(
        [&] {
          easel->options.copies = 3;
          c.draw();
        },
        true);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(copies, c.copies) << c.name;
  }
  // The page comment is taken back only while the record still ends with it.
  const std::string text = drawn(
      [&] {
        psl::yugmove(h(), 0, 3300);
        psl::yugflsh(h());
        document().output->fill = document().output->buffer_start.length;  // as a failed write leaves it
      },
      true);
  EXPECT_EQ(text, setup + "0 0 M showpage \n" + trailer);
}

}  // namespace
}  // namespace driver_tests
