// Text widths as a PostScript interpreter measures them: ghostscript's stringwidth of texts in
// the core fonts, re-encoded with ISOLatin1Encoding as the driver re-encodes its text faces,
// against the widths the driver's text extent entry answers for the same bytes with the font
// records it makes for requests on the shipped PostScript printer at 300 dpi. They agree
// within one dot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/drivers/postscript/font_fixture.h"

namespace {

constexpr double dots_per_point = 300.0 / 72.0;

// The text as a PostScript string: every byte outside printable ASCII, and the three that a
// string must escape, in octal.
std::string ps_string(const std::string& text) {
  std::string out = "(";
  for (unsigned char c : text) {
    if (c < 32 || c > 126 || c == '(' || c == ')' || c == '\\') {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

struct Measure {
  std::string face;
  int32_t tenths;
  std::string text;
  int32_t width;  // the driver's, in dots
};

// ghostscript's widths of the texts in points, in one run of a program written to path: a
// line per text.
std::vector<double> ghostscript_widths(const std::vector<Measure>& measures, const std::string& path) {
  std::string program =
      "/latin1 {findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall "
      "/Encoding ISOLatin1Encoding def currentdict end /KelLatin1 exch definefont} def ";
  for (const Measure& m : measures)
    program += "/" + m.face + " latin1 " + std::to_string(m.tenths / 10.0) + " scalefont setfont " +
               ps_string(m.text) + " stringwidth pop ==\n";
  testing_support::write_file(path, program);
  const std::string command = "gs -q -dNODISPLAY -dSAFER -dBATCH " + path + " 2>&1";
  std::vector<double> widths;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return widths;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) widths.push_back(std::strtod(line, nullptr));
  pclose(pipe);
  return widths;
}

using driver_tests::PostscriptFonts;

TEST_F(PostscriptFonts, GhostscriptMeasuresTheDriversWidths) {
  ASSERT_EQ(open_fonts(), 0);
  const std::string texts[] = {"The quick brown fox jumps over the lazy dog, 0123456789!",
                               "Gr\xFC\xDF" "e aus K\xF6ln: caf\xE9, na\xEFve, \xC5ngstr\xF6m \xA9 \xBD \xB1"};
  struct Face {
    const char* typeface;
    int32_t weight, style;
    const char* font_name;  // what the printer's member names the face
  };
  const Face faces[] = {{"Courier", 4, 1, "Courier"},
                        {"Helvetica", 4, 1, "Helvetica"},
                        {"Helvetica", 9, 1, "Helvetica-Bold"},
                        {"Times", 4, 1, "Times-Roman"},
                        {"Times", 4, 2, "Times-Italic"}};
  std::vector<Measure> measures;
  for (const Face& face : faces) {
    for (int32_t tenths : {100, 120}) {
      const int32_t id = get(named(face.typeface, tenths, face.weight, face.style));
      ASSERT_GT(id, 0) << face.font_name;
      const std::string name(counted_text(record(id)->typeface));
      ASSERT_EQ(name, face.font_name);
      for (const std::string& text : texts) measures.push_back({name, tenths, text, extents(id, text).width});
    }
  }
  const std::vector<double> points = ghostscript_widths(measures, root.file("widths.ps"));
  ASSERT_EQ(points.size(), measures.size()) << "ghostscript gave no width for each text";
  for (size_t i = 0; i < measures.size(); ++i) {
    const Measure& m = measures[i];
    EXPECT_LE(std::fabs(points[i] * dots_per_point - m.width), 1.0)
        << m.face << " " << m.tenths << " \"" << m.text << "\": ghostscript " << points[i] * dots_per_point
        << " dots, the driver " << m.width;
  }
}

}  // namespace
