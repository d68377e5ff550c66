// Text widths as a PostScript interpreter measures them: ghostscript's stringwidth of texts in
// the core fonts, re-encoded with ISOLatin1Encoding as the driver re-encodes its text faces,
// against the widths the AFM reader's table gives the same bytes on a 300-dpi device (the
// sum of the rows, truncated). They agree within one dot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/tasks.h"
#include "kernel/printhost/core_metrics.h"
#include "tests/drivers/postscript/shipped_metrics.h"
#include "tests/kernel/temp_dir.h"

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
  int32_t width;  // the reader's, in dots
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

TEST(AfmWidthsConsumer, GhostscriptMeasuresTheReadersWidths) {
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  k.log().set_stream(nullptr);
  testing_support::TempDir root;
  k.catalogs().set_root(root.path());  // the kernel ships the members at the first open

  const std::string texts[] = {"The quick brown fox jumps over the lazy dog, 0123456789!",
                               "Gr\xFC\xDF" "e aus K\xF6ln: caf\xE9, na\xEFve, \xC5ngstr\xF6m \xA9 \xBD \xB1"};
  std::vector<Measure> measures;
  for (const char* face : {"Courier", "Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Italic"}) {
    for (int32_t tenths : {100, 120}) {
      psl::FontRecord font{};
      font.task_context = k.tasks().task_context();
      font.request.size = tenths;
      font.dots_per_point = dots_per_point;
      bool whole = false;
      ASSERT_EQ(testing_support::read_shipped(k.catalogs(), face, &font, &whole), 0) << face;
      ASSERT_NE(font.width_table, nullptr);
      for (const std::string& text : texts) {
        double sum = 0;
        for (unsigned char c : text)
          if (c >= font.first_code && c <= font.last_code) sum += font.width_table[c - font.first_code].width;
        measures.push_back({face, tenths, text, static_cast<int32_t>(sum)});
      }
      testing_support::release_read_blocks(font);
    }
  }
  const std::vector<double> points = ghostscript_widths(measures, root.file("widths.ps"));
  ASSERT_EQ(points.size(), measures.size()) << "ghostscript gave no width for each text";
  for (size_t i = 0; i < measures.size(); ++i) {
    const Measure& m = measures[i];
    EXPECT_LE(std::fabs(points[i] * dots_per_point - m.width), 1.0)
        << m.face << " " << m.tenths << " \"" << m.text << "\": ghostscript " << points[i] * dots_per_point
        << " dots, the reader " << m.width;
  }
}

}  // namespace
