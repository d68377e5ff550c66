// The PostScript driver through the device manager: easels opened on the shipped POSTSCRIPT
// printer, an encapsulated and a landscape one, and the measurement printers; what the open
// writes and the close adds; a query-only open; failures of the output, of the default
// font's metrics and of memory, each leaving nothing allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "drivers/postscript/pslctl.h"
#include "drivers/postscript/psldraw.h"
#include "drivers/postscript/pslfont.h"
#include "host/sysinfo.h"
#include "kernel/core/encodings.h"
#include "kernel/core/options.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"
#include "tests/kernel/temp_dir.h"
#include "tests/printing/devmgr_fixture.h"

namespace driver_tests {
namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<no file>";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class PostscriptPrinter : public printing_tests::DeviceManager {
 protected:
  PostscriptPrinter() {
    k.catalogs().set_root(root.path());  // the kernel ships the core fonts' metrics there
    k.options().set_boolean("GENERIC", true, host::generic_option);
  }
  ~PostscriptPrinter() override {
    for (const std::string& f : files) std::remove(f.c_str());
  }

  // Points a printer's output at a file of the test's own; advanced adds ADVANCED values.
  std::string output_of(const std::string& printer, const std::string& advanced = "") {
    const std::string file = "psl_open_" + std::to_string(files.size()) + ".ps";
    std::remove(file.c_str());
    files.push_back(file);
    EXPECT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\" + printer +
                                         "\\PRINTER SETUP\\OUTPUT]\n\"Device Type\" = \"disk\"\n\"Destination\" = \"" +
                                         file + "\"\n[CORE\\PRINTING\\PRINTERS\\" + printer + "\\ADVANCED]\n" + advanced,
                                     printer),
              0);
    return file;
  }
  // A new printer like POSTSCRIPT: its keys copied under another name.
  void copy_printer(const std::string& name) {
    const std::string from = "CORE\\PRINTING\\PRINTERS\\POSTSCRIPT";
    std::ifstream in(KEL_DEFAULT_REGISTRY_FILE);
    std::string text, line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') inside = line.rfind("[" + from + "\\", 0) == 0 || line == "[" + from + "]";
      if (inside) {
        if (line[0] == '[') line = "[CORE\\PRINTING\\PRINTERS\\" + name + line.substr(1 + from.size());
        text += line + "\n";
      }
    }
    ASSERT_EQ(k.registry().load_text(text, name), 0);
  }

  host::Easel* open(const std::string& printer, int32_t flags = 0, host::Status* status = nullptr) {
    EXPECT_EQ(use_printer(printer), 0);
    baseline = live_blocks();
    void* handle = nullptr;
    const host::Status s = yuggpre(&handle, -1, -1, -1, -1, flags, task());
    if (status) *status = s;
    return static_cast<host::Easel*>(handle);
  }
  void* h(host::Easel* easel) { return &easel->handle; }
  psl::DocumentBlock& doc(host::Easel* easel) { return psl::printer_block(easel)->document; }

  testing_support::TempDir root;
  std::vector<std::string> files;
  size_t baseline = 0;  // the blocks before the last open
};

TEST_F(PostscriptPrinter, TheShippedPrinterWritesADocument) {
  const std::string file = output_of("POSTSCRIPT");
  host::Easel* easel = open("POSTSCRIPT");
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(easel->info.device_class, 3);
  EXPECT_EQ(easel->info.page_width, 2400);  // Letter less quarter-inch margins at 300 dpi
  EXPECT_EQ(easel->info.page_height, 3149);
  EXPECT_EQ(easel->info.colour_count, 16777216);
  EXPECT_EQ(easel->status.drawing_mode, 3);
  EXPECT_GE(easel->info.text_rows, 1);
  EXPECT_EQ(doc(easel).origin_x, 75);
  EXPECT_EQ(doc(easel).origin_y, 75);
  EXPECT_EQ(doc(easel).rotation, 0);
  EXPECT_EQ(doc(easel).nothing_drawn, 1);
  EXPECT_EQ(yugrect(h(easel), 0, 0, 300, 300, 1), 0);
  EXPECT_EQ(yugtext(h(easel), 300, 600, "Hello", 5), 0);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  const std::string text = file_text(file);
  EXPECT_EQ(text.substr(0, 16), "%!PS-Adobe-3.0 \n");
  // The first page: its set-up, the foreground, the open's line style (butt caps, mitred
  // joins) and the default font re-encoded.
  EXPECT_NE(text.find("%%Page: 1 ? \n18.0 18.0 translate 0.24 LW 1 LC 1 LJ []0 SD \n0 0 0 RGB 0 LC 0 LJ "
                      "/Courier ISOLatin1 /Courier FF 12.0 SC "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(Hello) S \n"), std::string::npos);
  EXPECT_NE(text.find("showpage \ngrestore \n%%Pages: 1\n%%End of Document \n%%EOF \n"), std::string::npos);
  EXPECT_EQ(live_blocks(), baseline) << "the close frees what the open made";
}

TEST_F(PostscriptPrinter, NothingDrawnWritesNothingAndTheMeasurementPrintersOpen) {
  for (const char* printer : {"POSTSCRIPT", "RTF MEASUREMENT", "HTML MEASUREMENT", "LATEX MEASUREMENT", "MEASUREMENT"}) {
    SCOPED_TRACE(printer);
    const std::string file = output_of(printer);
    host::Easel* easel = open(printer);
    ASSERT_NE(easel, nullptr);
    EXPECT_EQ(yugfesl(h(easel)), 0);
    EXPECT_EQ(file_text(file), "<no file>") << "copies 0";
  }
}

TEST_F(PostscriptPrinter, AnEncapsulatedPrinter) {
  copy_printer("EPS");
  const std::string file = output_of("EPS", "\"Encapsulated\" = \"Yes\"\n");
  host::Easel* easel = open("EPS");
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(doc(easel).encapsulated, 1);
  yugrect(h(easel), 0, 0, 300, 300, 1);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  const std::string text = file_text(file);
  EXPECT_EQ(text.substr(0, 25), "%!PS-Adobe-3.0 EPSF-3.0 \n");
  EXPECT_EQ(text.find("showpage"), std::string::npos);
  EXPECT_EQ(text.find("grestore \n%%Pages"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 7), "%%EOF \n");
}

TEST_F(PostscriptPrinter, ALandscapeRequestTurnsAPortraitPage) {
  const std::string file = output_of("POSTSCRIPT");
  host::Easel* easel = open("POSTSCRIPT", 2);
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(easel->info.page_width, 3149);
  EXPECT_EQ(easel->info.page_height, 2400);
  EXPECT_EQ(doc(easel).rotation, 90);
  EXPECT_EQ(doc(easel).origin_x, 75 + 2400);  // T x X + H
  EXPECT_EQ(doc(easel).origin_y, 75);         // L x Y
  yugrect(h(easel), 0, 0, 300, 300, 1);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_NE(file_text(file).find("%%Page: 1 ? \n594.0 18.0 translate 90 rotate "), std::string::npos);
}

TEST_F(PostscriptPrinter, AQueryOnlyOpenWritesNothing) {
  const std::string file = output_of("POSTSCRIPT");
  host::Easel* easel = open("POSTSCRIPT", host::easel_open::query_only);
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(doc(easel).output, nullptr);
  EXPECT_EQ(yugrect(h(easel), 0, 0, 300, 300, 1), 0) << "nothing to write to";
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_EQ(file_text(file), "<no file>");
  EXPECT_EQ(live_blocks(), baseline);
}

TEST_F(PostscriptPrinter, AFailingOutputReachesTheCaller) {
  output_of("POSTSCRIPT");
  host::Easel* easel = open("POSTSCRIPT");
  ASSERT_NE(easel, nullptr);
  yugrect(h(easel), 0, 0, 300, 300, 1);
  k.files().fail_write_nth(1);
  EXPECT_LT(yugfesl(h(easel)), 0);
  k.files().fail_write_nth(0);
  EXPECT_EQ(live_blocks(), baseline);
}

// A text the driver could not draw (memory ran out for it, or for the fonts of its characters
// beyond the code page) stops the document: the close answers the failure and writes no file
// that would pass for the whole document, and the failure is logged once. A short text's copy
// is made on the stack: only the faces' allocations fail it; a long one's copy fails it too.
TEST_F(PostscriptPrinter, ATextThatCannotBeDrawnStopsTheDocument) {
  k.options().set_character("ENCODING", "utf-8");
  kernel::sync_session_encoding(k);
  const std::string beyond = "Age \xE2\x89\xA5 65";  // a character beyond the code page
  struct Case {
    std::string text;
    int32_t least_failed;
  };
  for (const Case& t : {Case{beyond, 1}, Case{std::string(80, 'x') + beyond, 2}}) {
    SCOPED_TRACE(t.text.size());
    int32_t failed_runs = 0;
    for (int64_t n = 1; n <= 12; ++n) {
      SCOPED_TRACE(n);
      const std::string file = output_of("POSTSCRIPT");
      host::Easel* easel = open("POSTSCRIPT");
      ASSERT_NE(easel, nullptr);
      const size_t mark = k.log().records().size();
      k.memory().fail_nth(n);
      const host::Status drawn = yugtext(h(easel), 300, 600, t.text.data(), static_cast<int32_t>(t.text.size()));
      k.memory().clear_failures();
      const host::Status closed = yugfesl(h(easel));
      EXPECT_EQ(live_blocks(), baseline);
      if (!host::failed(drawn)) {
        EXPECT_EQ(closed, 0);
        EXPECT_NE(file_text(file).find("showpage"), std::string::npos);
        continue;
      }
      ++failed_runs;
      expect_stopped_once(drawn, closed, file_text(file), mark);
    }
    EXPECT_GE(failed_runs, t.least_failed);  // the faces' allocations, and a long text's copy
  }
}

// A plain text whose working copy fits on the stack (four bytes a byte and 16 more, where the
// session's encoding converts) is drawn with no memory to be had, whole; one a byte longer
// needs the pool and stops the document.
TEST_F(PostscriptPrinter, AShortTextIsDrawnWithoutMemoryFromThePool) {
  k.options().set_character("ENCODING", "utf-8");
  kernel::sync_session_encoding(k);
  const int32_t longest = (psl::short_copy - 16) / 4;
  struct Case {
    int32_t length;
    bool drawn;
  };
  for (const Case& c : {Case{1, true}, Case{longest - 1, true}, Case{longest, true}, Case{longest + 1, false}}) {
    SCOPED_TRACE(c.length);
    std::string text;
    for (int32_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    text.back() = '(';  // escaped in the string
    const std::string file = output_of("POSTSCRIPT");
    host::Easel* easel = open("POSTSCRIPT");
    ASSERT_NE(easel, nullptr);
    ASSERT_EQ(yugtext(h(easel), 300, 500, "first", 5), 0);  // the page set up
    k.memory().fail_above(0);
    const host::Status drawn = yugtext(h(easel), 300, 600, text.data(), c.length);
    k.memory().clear_failures();
    const host::Status closed = yugfesl(h(easel));
    EXPECT_EQ(live_blocks(), baseline);
    if (!c.drawn) {
      EXPECT_TRUE(host::same_status(drawn, host::status::already_reported));
      EXPECT_TRUE(host::failed(closed));
      continue;
    }
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(closed, 0);
    const std::string shown = "(" + text.substr(0, text.size() - 1) + "\\() S";
    EXPECT_NE(file_text(file).find(shown), std::string::npos) << file_text(file);
  }
}

// A text of printable ASCII is measured as it stands where the easel's text transcoder gives
// such characters back as they are (the output channel probes it once); any other text, and
// any text where the transcoder changes them, is measured as it converts.
TEST_F(PostscriptPrinter, PrintableTextIsMeasuredUnconvertedOnlyWhereTheTranscoderKeepsIt) {
  struct Counting : host::Transcoder {
    int32_t calls = 0;
    bool upper = false;
  };
  static Counting same, upper;
  upper.upper = true;
  const auto convert = [](host::Transcoder* t, const char* source, int32_t length, char* target,
                          int32_t* target_length) -> host::Status {
    auto* self = static_cast<Counting*>(t);
    ++self->calls;
    const int32_t n = std::min(length, *target_length);
    for (int32_t i = 0; i < n; ++i) {
      const char c = source[i];
      target[i] = c == '\xE9' ? 'e' : self->upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    *target_length = n;
    return 0;
  };
  same.convert = convert;
  upper.convert = convert;
  output_of("POSTSCRIPT");
  host::Easel* easel = open("POSTSCRIPT");
  ASSERT_NE(easel, nullptr);
  host::FontRequest helvetica{};
  helvetica.typeface = "Helvetica";
  helvetica.font.family = -1;
  helvetica.font.charset = 1;
  helvetica.font.size = 120;
  helvetica.font.style = 1;
  helvetica.font.weight = 4;
  int32_t id = 0;
  ASSERT_EQ(psl::yugdgtf(h(easel), &id, &helvetica), 0);
  host::Transcoder* const before = easel->transcoders[0];
  const auto width = [&](host::Transcoder* t, const std::string& text) {
    easel->transcoders[0] = t;
    host::TextExtents e{};
    EXPECT_EQ(psl::yugdtxs(h(easel), id, text.data(), static_cast<int32_t>(text.size()), &e), 0);
    easel->transcoders[0] = before;
    return e.width;
  };
  const int32_t as_is = width(nullptr, "cafe"), capitals = width(nullptr, "CAFE");
  ASSERT_NE(as_is, capitals);  // Helvetica's capitals are wider
  EXPECT_EQ(width(&upper, "cafe"), capitals);
  EXPECT_EQ(width(&upper, "cafe"), capitals) << "asked again, once the probe is kept";
  EXPECT_EQ(width(&same, "cafe"), as_is);
  const int32_t probed = same.calls;
  EXPECT_EQ(width(&same, "cafe"), as_is);
  EXPECT_EQ(width(&same, "cafe cafe"), width(nullptr, "cafe cafe"));
  EXPECT_EQ(same.calls, probed) << "printable texts are not converted";
  EXPECT_EQ(width(&same, "caf\xE9"), as_is) << "a byte beyond ASCII converts";
  EXPECT_GT(same.calls, probed);
  EXPECT_EQ(yugfesl(h(easel)), 0);
}

// A language level 1 printer reads no face's font: a character beyond the code page prints as
// "?", but one that shows nothing (a joiner, a zero width space) prints nothing at all.
TEST_F(PostscriptPrinter, ALevelOnePrinterLeavesOutCharactersThatShowNothing) {
  k.options().set_character("ENCODING", "utf-8");
  kernel::sync_session_encoding(k);
  const std::string file = output_of("POSTSCRIPT", "\"Language Level\" = 1\n");
  host::Easel* easel = open("POSTSCRIPT");
  ASSERT_NE(easel, nullptr);
  ASSERT_EQ(doc(easel).language_level, 1);
  const std::string text = "a\xE2\x80\x8D" "b \xE2\x89\xA5\xE2\x80\x8B" "5";  // a, joiner, b, >=, zero width space, 5
  EXPECT_EQ(yugtext(h(easel), 300, 600, text.data(), static_cast<int32_t>(text.size())), 0);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  const std::string written = file_text(file);
  EXPECT_EQ(written.find("%%BeginResource: font"), std::string::npos);
  for (const char* shown : {"(a) S", "(b ?) S", "(5) S"}) EXPECT_NE(written.find(shown), std::string::npos) << shown;
  EXPECT_EQ(std::count(written.begin(), written.end(), '?'), 2) << "the >= and the page's number" << written;
}

TEST_F(PostscriptPrinter, APrinterWithoutMetricsForItsDefaultFontDoesNotOpen) {
  copy_printer("NOFONT");
  output_of("NOFONT");
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\NOFONT\\PRINTER SETUP\\FONTS\\Courier\\CODE\\104]\n"
                                   "\"Metrics\" = \"NoSuchFont\"\n",
                                   "nofont"),
            0);
  host::Status status = 0;
  host::Easel* easel = open("NOFONT", 0, &status);
  EXPECT_LT(status, 0);
  EXPECT_EQ(easel, nullptr) << "the device manager frees the easel";
  EXPECT_EQ(live_blocks(), baseline);
}

}  // namespace
}  // namespace driver_tests
