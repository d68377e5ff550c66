// The path and paint writers on a 300 dpi Letter page (0.24 points a dot, 3300 dots high):
// moves and lines with the current point, dots, rectangles at both language levels, pattern
// fills, circular and elliptic arcs and pies, polylines and polygons with subpath breaks,
// text continued across records, font and colour selections.
#include "drivers/postscript/pslpath.h"

#include <functional>
#include <string>
#include <vector>

#include "drivers/postscript/pslout.h"
#include "tests/drivers/postscript/psl_fixture.h"

namespace driver_tests {
namespace {

class PathWriters : public PostscriptOutput {
 protected:
  // What the writers wrote on a fresh block with records of so many bytes.
  std::string written(const std::function<void(psl::DocumentBlock*)>& draw, int32_t record = 255,
                      int32_t level = 2) {
    open_output(record);
    document().language_level = level;
    draw(&document());
    const std::string text = finish();
    close();
    return text;
  }
};

TEST_F(PathWriters, MovesLinesAndDots) {
  struct Case {
    const char* name;
    std::function<void(psl::DocumentBlock*)> draw;
    std::string text;
  } cases[] = {
      {"move", [](auto* d) { psl::psl_move(d, 100, 3300); }, "24.0 0 M \n"},
      // A line to the point just moved to is one line width long.
      {"zero line after a move",
       [](auto* d) {
         psl::psl_move(d, 100, 3300);
         psl::psl_draw(d, 100, 3300);
         EXPECT_EQ(d->current_x, 101);
         EXPECT_TRUE(d->open_path);
         EXPECT_FALSE(d->moved);
       },
       "24.0 0 M 0.24 0 RL \n"},
      // A line with no open path first moves to the current point, also right after a move.
      {"line after a move",
       [](auto* d) {
         psl::psl_move(d, 100, 3300);
         psl::psl_draw(d, 200, 3200);
       },
       "24.0 0 M 24.0 0 M 24.0 24.0 RL \n"},
      // Without an open path the line starts with a move to the current point.
      {"line from the current point", [](auto* d) { psl::psl_draw(d, 100, 3300); }, "0 792.0 M 24.0 -792.0 RL \n"},
      {"second zero line draws nothing",
       [](auto* d) {
         psl::psl_move(d, 100, 3300);
         psl::psl_draw(d, 200, 3300);
         psl::psl_draw(d, 200, 3300);
       },
       "24.0 0 M 24.0 0 M 24.0 0 RL \n"},
      {"a move strokes the open path",
       [](auto* d) {
         psl::psl_draw(d, 0, 3300);
         psl::psl_move(d, 0, 3300);
         EXPECT_FALSE(d->open_path);
       },
       "0 792.0 M 0 -792.0 RL NP 0 0 M \n"},
      {"line", [](auto* d) { psl::psl_line(d, 0, 3300, 100, 3300); }, "0 0 M 0 0 M 24.0 0 RL NP \n"},
      {"lines",
       [](auto* d) {
         const int16_t segments[] = {0, 3300, 100, 3300, 0, 3000, 0, 2900};
         psl::psl_lines(d, segments, 2);
       },
       "0 0 M 0 0 M 24.0 0 RL NP 0 72.0 M 0 72.0 M 0 24.0 RL NP \n"},
      {"dot",
       [](auto* d) {
         psl::psl_dot(d, 100, 3300);
         EXPECT_EQ(d->current_x, 0) << "a dot leaves the current point";
       },
       "24.0 0 M 0.24 0 RL NP \n"},
      // The first point's move is written twice.
      {"dots",
       [](auto* d) {
         const int16_t points[] = {100, 3300, 200, 3300};
         EXPECT_EQ(psl::psl_dots(d, points, 2), 2);
       },
       "24.0 0 M 24.0 0 M 0.24 0 RL NP 48.0 0 M 0.24 0 RL NP \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.draw), c.text) << c.name;
}

TEST_F(PathWriters, RectanglesAtBothLevels) {
  struct Case {
    const char* name;
    int32_t level, style;
    bool open_path;
    std::string text;
  } cases[] = {
      {"outline", 2, 0, false, "24.0 0 72.0 24.0 RT \n"},
      {"solid", 2, 1, false, "24.0 0 72.0 24.0 RF \n"},
      {"level 1 outline", 1, 0, false, "24.0 0 M 72.0 0 RL 0 24.0 RL -72.0 0 RL 0 -24.0 RL 0 0.24 RL NP \n"},
      {"level 1 solid", 1, 1, false, "24.0 0 M 72.0 0 RL 0 24.0 RL -72.0 0 RL 0 -24.0 RL 0 0.24 RL PF \n"},
      {"open path first", 2, 0, true, "0 0 M 0.24 0 RL NP 24.0 0 72.0 24.0 RT \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(
                  [&](psl::DocumentBlock* d) {
                    if (c.open_path) {
                      psl::psl_move(d, 0, 3300);
                      psl::psl_draw(d, 0, 3300);
                    }
                    psl::psl_rect(d, 100, 3200, 300, 100, c.style);
                    // The rectangle strokes the open path and leaves its flag.
                    EXPECT_EQ(d->open_path, c.open_path ? 1 : 0);
                  },
                  255, c.level),
              c.text)
        << c.name;
  }
}

// Rectangles and moves end their records where each number and operator checking its own
// room would: at every record length from the shortest that holds a rectangle to one that
// holds two, a group that would reach into the room its checks keep goes piece by piece.
TEST_F(PathWriters, RectanglesAndMovesEndRecordsWhereTheirPiecesWould) {
  const auto draw = [](psl::DocumentBlock* d) {
    psl::psl_rect(d, 100, 3200, 300, 100, 1);
    psl::psl_move(d, 1234, 3100);
    psl::psl_rect(d, 0, 3300, 7, 1, 0);
    psl::psl_move(d, 0, 3300);
    psl::psl_rect(d, 4567, 1000, 2, 2345, 1);
  };
  const std::pair<int32_t, std::string> cases[] = {
      {24, "24.0 0 \n72.0 24.0 RF \n296.16 48.0 M \n0 -0.24 \n1.68 0.24 RT \n0 0 M \n1096.08 -10.8 \n0.48 562.8 RF \n"},
      {30, "24.0 0 72.0 24.0 RF \n296.16 48.0 M \n0 -0.24 1.68 0.24 RT \n0 0 M 1096.08 -10.8 \n0.48 562.8 RF \n"},
      {36, "24.0 0 72.0 24.0 RF 296.16 \n48.0 M 0 -0.24 1.68 0.24 RT \n0 0 M 1096.08 -10.8 \n0.48 562.8 RF \n"},
      {41, "24.0 0 72.0 24.0 RF 296.16 48.0 M \n0 -0.24 1.68 0.24 RT 0 0 M \n1096.08 -10.8 0.48 562.8 RF \n"},
      {42, "24.0 0 72.0 24.0 RF 296.16 48.0 M \n0 -0.24 1.68 0.24 RT 0 0 M \n1096.08 -10.8 0.48 562.8 RF \n"},
      {43, "24.0 0 72.0 24.0 RF 296.16 48.0 M \n0 -0.24 1.68 0.24 RT 0 0 M \n1096.08 -10.8 0.48 562.8 RF \n"},
      {50, "24.0 0 72.0 24.0 RF 296.16 48.0 M \n0 -0.24 1.68 0.24 RT 0 0 M 1096.08 -10.8 \n0.48 562.8 RF \n"},
      {64, "24.0 0 72.0 24.0 RF 296.16 48.0 M 0 -0.24 1.68 0.24 RT \n0 0 M 1096.08 -10.8 0.48 562.8 RF \n"},
  };
  for (const auto& [record, text] : cases) EXPECT_EQ(written(draw, record), text) << record;
}

// Coordinates a dot apart by a multiple of 512 take the same place among the kept texts; each
// is written with its own text, also when it comes back after another took its place.
TEST_F(PathWriters, CoordinatesSharingAKeptPlaceKeepTheirOwnTexts) {
  EXPECT_EQ(written([](psl::DocumentBlock* d) {
              psl::psl_rect(d, 100, 3200, 300, 100, 1);
              psl::psl_rect(d, 612, 3200, 812, 100, 1);
              psl::psl_rect(d, -412, 3200, 300, -412, 1);
              psl::psl_move(d, 100, 3300 - 612);
              psl::psl_rect(d, 100, 3200, 300, 100, 1);
            }),
            "24.0 0 72.0 24.0 RF 146.88 0 194.88 24.0 RF -98.88 122.88 72.0 -98.88 RF 24.0 146.88 M "
            "24.0 0 72.0 24.0 RF \n");
}

TEST_F(PathWriters, PatternFillsMaskWholeBytes) {
  auto fill = [](int32_t width, const std::string& size, const std::string& rows, const std::string& scale) {
    return "gsave \n24.0 0 translate \n" + scale + "  scale \n" + size + " 2 true \n[" + size.substr(0, 2) +
           " 0 0 -2 0 2]\n{<" + rows + ">}\nimagemask\ngrestore\n";
  };
  struct Case {
    const char* name;
    int32_t width, style;
    std::string text;
  } cases[] = {
      // 16 dots take 3 bytes a row (24 pixels), 15 take 2.
      {"25 per cent", 16, 25, fill(16, "24", "AAAA000000AA", "5.76 0.48")},
      {"50 per cent", 16, 50, fill(16, "24", "AAAA555555AA", "5.76 0.48")},
      {"75 per cent", 16, 75, fill(16, "24", "5555FFFFFF55", "5.76 0.48")},
      {"any other style", 15, 7, fill(15, "16", "5555FFFF", "3.84 0.48")},
      {"a one-byte row", 7, 25, "gsave \n24.0 0 translate \n1.92 0.48  scale \n8 2 true \n[8 0 0 -2 0 2]\n{<AA00>}\nimagemask\ngrestore\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(written([&](psl::DocumentBlock* d) { psl::psl_rect(d, 100, 3298, c.width, 2, c.style); }), c.text)
        << c.name;
  // The fill ends the line before it; a rectangle with no rows draws nothing.
  EXPECT_EQ(written([](psl::DocumentBlock* d) {
              psl::psl_move(d, 0, 3300);
              psl::psl_rect(d, 100, 3298, 0, 0, 25);
            }),
            "0 0 M \n");
  // Without its work buffers the fill draws nothing and keeps nothing.
  for (int nth = 1; nth <= 4; ++nth) {
    EXPECT_EQ(written([&](psl::DocumentBlock* d) {
                k.memory().fail_nth(nth);
                psl::dofill(d, 100, 3298, 16, 2, 25);
                k.memory().clear_failures();
              }),
              "")
        << nth;
  }
}

TEST_F(PathWriters, ArcsAndPies) {
  struct Case {
    const char* name;
    std::function<void(psl::DocumentBlock*)> draw;
    std::string text;
  } cases[] = {
      // A circular arc strokes the move to its centre before the arc itself.
      {"arc", [](auto* d) { psl::psl_arc(d, 1000, 1000, 100, 100, 0, 90 * 64, 0); },
       "240.0 552.0 M stroke 240.0 552.0 24.0 0.0 90.0 ARC \n"},
      {"arc joined to its centre", [](auto* d) { psl::psl_arc(d, 1000, 1000, 100, 100, 0, 90 * 64, 48); },
       "240.0 552.0 M 240.0 552.0 M 24.0 0 RL stroke 240.0 552.0 24.0 0.0 90.0 ARC 240.0 576.0 M 240.0 576.0 M 0 -24.0 RL stroke \n"},
      {"negative sweep", [](auto* d) { psl::psl_arc(d, 1000, 1000, 100, 100, 45 * 64, -30 * 64, 0); },
       "240.0 552.0 M stroke 240.0 552.0 24.0 45.0 15.0 ARC \n"},
      {"pie", [](auto* d) { psl::psl_pie(d, 1000, 1000, 100, 100, 0, 90 * 64); },
       "240.0 552.0 M 240.0 552.0 24.0 0.0 90.0 PIE \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.draw), c.text) << c.name;

  // Elliptic ones become polylines (stroked) and polygons (filled) of the arc's points.
  const std::string arc = written([](auto* d) { psl::psl_arc(d, 1000, 1000, 200, 100, 0, 90 * 64, 0); });
  EXPECT_EQ(arc.rfind("NP \n"), arc.size() - 4) << arc;
  EXPECT_EQ(arc.find(" M "), arc.rfind(" M ")) << "one subpath";
  const std::string pie = written([](auto* d) { psl::psl_pie(d, 1000, 1000, 200, 100, 0, 90 * 64); });
  EXPECT_EQ(pie.rfind("PF \n"), pie.size() - 4) << pie;
  EXPECT_EQ(pie.substr(0, 14), "240.0 552.0 M ") << "a pie's polygon starts at its centre";
  const size_t live = live_blocks();
  written([](auto* d) { psl::psl_arc(d, 1000, 1000, 200, 100, 0, 360 * 64, 0); });
  EXPECT_EQ(live_blocks(), live) << "the arc's points are released";
}

TEST_F(PathWriters, PolylinesAndPolygonsWithSubpaths) {
  const int16_t points[] = {0, 3300, 100, 3300, 100, 3200, 200, 3200, 300, 3100};
  AggregateRun second{nullptr, 2};
  AggregateRun first{&second, 2};
  struct Case {
    const char* name;
    bool polygon;
    const AggregateRun* runs;
    std::string text;
  } cases[] = {
      {"polyline", false, nullptr, "0 0 M 24.0 0 RL 0 24.0 RL 24.0 0 RL 24.0 24.0 RL NP \n"},
      {"polygon", true, nullptr, "0 0 M 24.0 0 RL 0 24.0 RL 24.0 0 RL 24.0 24.0 RL PF \n"},
      // Each subpath of a polyline is stroked and the next begins with a move; the points
      // after the last run form the last subpath.
      {"polyline subpaths", false, &first, "0 0 M 24.0 0 RL NP 24.0 24.0 M 24.0 0 RL NP 72.0 48.0 M NP \n"},
      {"polygon subpaths", true, &first, "0 0 M 24.0 0 RL 24.0 24.0 M 24.0 0 RL 72.0 48.0 M PF \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written([&](psl::DocumentBlock* d) {
                if (c.polygon)
                  psl::psl_pgn(d, points, 5, c.runs);
                else
                  psl::psl_pln(d, points, 5, c.runs);
              }),
              c.text)
        << c.name;
  }
}

TEST_F(PathWriters, TextIsContinuedAcrossRecords) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
  EXPECT_EQ(written([&](psl::DocumentBlock* d) {
              psl::write(d->output, "(");
              psl::psl_text(d, text.data(), static_cast<int32_t>(text.size()));
              psl::write(d->output, ")");
            },
                    20),
            "(abcdefghijklmnopqr\\\nstuvwxyz0123456789)\n");
  // Bytes that leave a byte of the record free are written whole; bytes that would fill it
  // are continued, so that what closes the string never starts a record of its own.
  EXPECT_EQ(written([&](psl::DocumentBlock* d) { psl::psl_text(d, text.data(), 19); }, 20),
            "abcdefghijklmnopqrs\n");
  EXPECT_EQ(written([&](psl::DocumentBlock* d) { psl::psl_text(d, text.data(), 20); }, 20),
            "abcdefghijklmnopqrs\\\nt\n");
}

TEST_F(PathWriters, FontAndColourSelections) {
  psl::FontRecord font{};
  std::memcpy(font.typeface.text, "Helvetica-Bold", 14);
  font.typeface.length = 14;
  font.point_size = 105;
  EXPECT_EQ(written([&](psl::DocumentBlock* d) { psl::psl_font(d, &font); }), "/Helvetica-Bold FF 10.5 SC \n");
  std::memcpy(font.encoding_codes, "ISOLatin1", 9);
  font.encoding_length = 9;
  font.point_size = 120;
  EXPECT_EQ(written([&](psl::DocumentBlock* d) { psl::psl_font(d, &font); }),
            "/Helvetica-Bold ISOLatin1 /Helvetica-Bold FF 12.0 SC \n");
  // Each group moves to the next record when it does not fit.
  EXPECT_EQ(written([&](psl::DocumentBlock* d) {
              psl::write(d->output, "0123456789");
              psl::psl_font(d, &font);
            },
                    30),
            "0123456789/Helvetica-Bold \nISOLatin1 /Helvetica-Bold FF \n12.0 SC \n");
}

// A selection writes the colour's code unless the page holds that colour already; a colour
// set straight after another takes its place. After a grestore or a page's start the page's
// colour is not known and the next selection is written.
TEST_F(PathWriters, AColourIsWrittenOnlyWhereThePageDoesNotHoldIt) {
  enum Step { black, white, unknown, fill, fill_right, forget };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string text;
  } cases[] = {
      {"an unknown handle writes nothing", {black, unknown, fill, white}, "0 0 0 RGB 24.0 0 72.0 24.0 RF 1 1 1 RGB \n"},
      {"the colour held", {black, fill, black, fill_right}, "0 0 0 RGB 24.0 0 72.0 24.0 RF 48.0 0 72.0 24.0 RF \n"},
      {"a colour with nothing to colour goes", {black, white, fill}, "1 1 1 RGB 24.0 0 72.0 24.0 RF \n"},
      {"and the page holds the one before it", {black, fill, white, black, fill_right},
       "0 0 0 RGB 24.0 0 72.0 24.0 RF 48.0 0 72.0 24.0 RF \n"},
      {"after a grestore", {black, fill, forget, black, fill_right},
       "0 0 0 RGB 24.0 0 72.0 24.0 RF 0 0 0 RGB 48.0 0 72.0 24.0 RF \n"},
      // (the grestore itself stands between them on a page)
      {"nothing before a grestore goes", {black, forget, white, black, fill},
       "0 0 0 RGB 0 0 0 RGB 24.0 0 72.0 24.0 RF \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written([&](psl::DocumentBlock* d) {
                for (Step step : c.steps) {
                  switch (step) {
                    case black: psl::psl_clr(d, foreground()->handle); break;
                    case white: psl::psl_clr(d, background()->handle); break;
                    case unknown: psl::psl_clr(d, 99); break;
                    case fill: psl::psl_rect(d, 100, 3200, 300, 100, 1); break;
                    case fill_right: psl::psl_rect(d, 200, 3200, 300, 100, 1); break;
                    case forget: psl::psl_forget_colour(d); break;
                  }
                }
              }),
              c.text)
        << c.name;
  }
}

}  // namespace
}  // namespace driver_tests
