// The PostScript driver's documents as ghostscript reads them (always with -dSAFER): the
// head, prolog and setup, and pages drawn through the drawing entries render with nothing on
// stderr; PIL finds a filled rectangle, the three fill patterns, a dashed line, a circular
// arc and pie, bitmaps, indexed and true-colour images (plain and run-length encoded, on
// colour and grey devices) in their places and colours; the bbox device gives a box per page, as many as
// "%%Pages:" says, and an encapsulated document's box lies within its own.
// Texts printed through the device manager come back from ghostscript's text extraction: escapes,
// record ends, a UTF-8 session's letters and a text turned upward.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kel_source_dir.h"
#include "drivers/postscript/psldoc.h"
#include "drivers/postscript/psldraw.h"
#include "drivers/postscript/pslimage.h"
#include "host/sysinfo.h"
#include "kernel/core/encodings.h"
#include "kernel/core/options.h"
#include "kernel/files/catalogs.h"
#include "tests/drivers/postscript/psl_fixture.h"
#include "tests/kernel/temp_dir.h"
#include "tests/printing/devmgr_fixture.h"

namespace driver_tests {
namespace {

// The status stays -1 when the shell could not be started. Otherwise it holds what pclose
// returned, which is a wait status and not a bare exit code: on Linux a command leaving with 1
// shows as 256. Zero means a clean exit, and that is the value the tests compare with.
struct CommandResult {
  int status = -1;
  std::string output;
};

// The command goes through the shell, and the pipe carries its standard output alone. A caller
// that also wants ghostscript's or python's error text must end the command with "2>&1".
CommandResult run(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  // Reads to the end of the pipe before pclose, so the child can write everything it has.
  // Appending by count keeps zero bytes in the output.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  r.status = pclose(pipe);
  return r;
}

// Splits at any run of blanks and line ends, so callers can index the answers without caring how
// they were laid out in lines.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A test draws inside the function it gives to document_of or write_document, where h() and
// document() refer to the open document. It then passes the written file to render and each page's
// PNG to probe, and compares the words that come back.
class WritersConsumer : public PostscriptOutput {
 protected:
  // Writes a document: the head, the drawing, the trailer. Answers its file.
  std::string document_of(const std::function<void()>& draw, bool encapsulated = false) {
    // The last function sets up the document record before anything is drawn; the grey image test
    // depends on the same order.
    text = write_document(draw, true, 255, 1, [&] { document().encapsulated = encapsulated; });
    EXPECT_EQ(closed, 0);
    return file;
  }
  void* h() { return handle(); }
  // Components run from 0 to 65535. The handle comes back in the request itself and belongs to the
  // open document, so this is called from within a drawing function.
  int32_t colour(uint16_t r, uint16_t g, uint16_t b) {
    host::DeviceColourRequest q{};
    q.red = r;
    q.green = g;
    q.blue = b;
    EXPECT_EQ(psl::yugdlcl(h(), &q, 1), 0);
    return q.handle;
  }

  // Renders the pages at 300 dpi: the device dots of the page, offset by the document's
  // quarter-inch translation.
  std::vector<std::string> render(const std::string& ps, int pages) {
    // Ghostscript puts the page number, counted from 1, in place of %d. Letter paper at 300 dpi
    // gives 8.5 * 300 = 2550 by 11 * 300 = 3300 pixels.
    const CommandResult r = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sPAPERSIZE=letter -r300 -sDEVICE=png16m -sOutputFile=" + ps +
                      "-%d.png " + ps + " 2>&1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "") << "ghostscript wrote to stdout or stderr";
    std::vector<std::string> files;
    // The names follow from the number of pages expected, not from the files found. A page
    // ghostscript did not write therefore shows up as a failing probe.
    for (int i = 1; i <= pages; ++i) files.push_back(ps + "-" + std::to_string(i) + ".png");
    return files;
  }
  // Each probe of png_probe.py; the first two answers are the image's size.
  std::vector<std::string> probe(const std::string& png, const std::vector<std::string>& queries) {
    // The queries are joined unquoted into a shell command, so they must hold no blanks or shell
    // characters. Those made by at() and box() have digits, commas and a colon.
    std::string command = std::string(KEL_PIL_PYTHON) + " " + KEL_SOURCE_DIR + "/tests/drivers/postscript/png_probe.py " + png;
    for (const std::string& q : queries) command += " " + q;
    const CommandResult r = run(command + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    // The image is deleted once probed, so all the questions about a page must go into one call.
    std::remove(png.c_str());
    return words(r.output);
  }
  // A device point as a pixel of the rendered page: the translation moves it 75 dots right
  // and 75 dots up.
  static std::string at(int x, int y) { return std::to_string(x + 75) + "," + std::to_string(y - 75); }
  // A rectangle of device dots as the corners of a pixel box, moved as in at(): box(900, 300, 300,
  // 300) becomes "box:975,225,1275,525".
  static std::string box(int x, int y, int w, int hgt) {
    return "box:" + std::to_string(x + 75) + "," + std::to_string(y - 75) + "," + std::to_string(x + 75 + w) +
           "," + std::to_string(y - 75 + hgt);
  }
  // A word that is no number gives 0 instead of throwing, so a bad answer fails the comparison and
  // not the whole program.
  static double number(const std::string& w) { return std::strtod(w.c_str(), nullptr); }

  // The PostScript source of the document written last, kept beside the file so that tests can
  // look for its comments and operators.
  std::string text;
};

TEST_F(WritersConsumer, ShapesRenderInTheirPlacesAndColours) {
  const std::string ps = document_of([&] {
    const int32_t red = colour(65535, 0, 0);
    psl::yugsclr(h(), red);
    // The last argument chooses the fill. The three black rectangles below use 25, 50 and 75, and
    // their box probes are expected near 0.25, 0.50 and 0.75.
    psl::yugrect(h(), 300, 300, 300, 300, 1);  // solid red
    psl::yugsclr(h(), colour(0, 0, 0));
    psl::yugrect(h(), 900, 300, 300, 300, 25);
    psl::yugrect(h(), 1500, 300, 300, 300, 50);
    psl::yugrect(h(), 2100, 300, 300, 300, 75);
    // Five points are 5 * 300 / 72 = 20.8 dots, so the first dash covers 300 to 320.8, the gap
    // runs to 341.7 and the second dash to 362.5. The probes at 310, 331 and 352 sit near the
    // three middles, clear of the round caps.
    psl::yugstyl(h(), 9, 1, 1, 1);  // 5 points on, 5 off
    psl::yugline(h(), 300, 1000, 1500, 1000);
    // Ends the dashing before the curves. A gap could otherwise fall on the one point probed on
    // the arc.
    psl::yugstyl(h(), 9, 0, 1, 1);
    // Angles are in 1/64 degree, so 90 * 64 is the quarter from three o'clock up to twelve. Its
    // middle lies 200 * cos 45 = 141 dots right of and above the centre, which is the point
    // probed.
    psl::yugarc(h(), 600, 1600, 200, 200, 0, 90 * 64, 0);
    psl::yugpie(h(), 1500, 1600, 200, 200, 0, 90 * 64);
    // Ends the first page, so the blue square drawn next lands alone on the second and the
    // document counts two.
    psl::yugflsh(h());
    psl::yugsclr(h(), colour(0, 0, 65535));
    psl::yugrect(h(), 1000, 1000, 500, 500, 1);
  });
  ASSERT_NE(text.find("%%Pages: 2"), std::string::npos);
  const std::vector<std::string> pages = render(ps, 2);
  const std::vector<std::string> first =
      probe(pages[0], {at(450, 450), at(250, 450), box(900, 300, 300, 300), box(1500, 300, 300, 300),
                       box(2100, 300, 300, 300), at(310, 1000), at(331, 1000), at(352, 1000), at(600 + 141, 1600 - 141), at(600, 1600),
                       at(600 - 141, 1600 - 141), at(1600, 1500), at(1400, 1500), at(1600, 1700)});
  // Two words of size, three for each of the two points before the boxes, one for each of the
  // three boxes and three for each of the nine later points: 38. The check stops the test before
  // the indexing below could run past the end.
  ASSERT_EQ(first.size(), 2u + 3 * 2 + 3 + 3 * 9);
  EXPECT_EQ(first[0] + "x" + first[1], "2550x3300");
  // The samples are joined without separators, so 255, 0, 0 reads "25500".
  EXPECT_EQ(first[2] + first[3] + first[4], "25500") << "solid red inside the rectangle";
  EXPECT_EQ(first[5] + first[6] + first[7], "255255255") << "white outside it";
  EXPECT_NEAR(number(first[8]), 0.25, 0.03);
  EXPECT_NEAR(number(first[9]), 0.50, 0.03);
  EXPECT_NEAR(number(first[10]), 0.75, 0.03);
  // The dash pattern starts at the line's start: 5 points (about 21 dots) on, 5 off, with
  // the page's round caps reaching into the gaps.
  EXPECT_EQ(first[11] + first[12] + first[13], "000") << "the first dash";
  EXPECT_EQ(first[14] + first[15] + first[16], "255255255") << "the first gap";
  EXPECT_EQ(first[17] + first[18] + first[19], "000") << "the second dash";
  EXPECT_EQ(first[20] + first[21] + first[22], "000") << "on the arc";
  EXPECT_EQ(first[23] + first[24] + first[25], "255255255") << "the arc's centre";
  EXPECT_EQ(first[26] + first[27] + first[28], "255255255") << "outside the arc's quarter";
  EXPECT_EQ(first[29] + first[30] + first[31], "000") << "inside the pie";
  EXPECT_EQ(first[32] + first[33] + first[34], "255255255") << "beside the pie";
  EXPECT_EQ(first[35] + first[36] + first[37], "255255255") << "below the pie";
  // The square covers 1000 to 1500 both ways: the first point is its centre, the second lies 100
  // dots above its top edge.
  const std::vector<std::string> second = probe(pages[1], {at(1250, 1250), at(1250, 900)});
  ASSERT_EQ(second.size(), 8u);
  EXPECT_EQ(second[2] + second[3] + second[4], "00255");
  EXPECT_EQ(second[5] + second[6] + second[7], "255255255");
  std::remove(pages[0].c_str());
}

TEST_F(WritersConsumer, LevelOneFormsAndClippingRender) {
  const std::string ps = document_of([&] {
    document().language_level = 1;
    // These are two corners, not a corner and a size: the clip ends at 600, while the rectangle
    // drawn with the same four numbers reaches 900. That is why the point at 750, 750 must stay
    // white.
    const int16_t clip[4] = {300, 300, 600, 600};
    psl::yugclip(h(), clip, 1);
    psl::yugrect(h(), 300, 300, 600, 600, 1);  // half of it lies outside the clip
    // Lifts the clip. The outline starts at 1000, outside it, and would not show otherwise.
    psl::yugclip(h(), nullptr, 0);
    psl::yugrect(h(), 1000, 300, 300, 300, 0);  // an outline
  });
  ASSERT_NE(text.find(" CLIP \n"), std::string::npos);
  const std::vector<std::string> pages = render(ps, 1);
  const std::vector<std::string> p =
      probe(pages[0], {at(450, 450), at(750, 750), at(1000, 450), at(1150, 450)});
  ASSERT_EQ(p.size(), 14u);
  EXPECT_EQ(p[2] + p[3] + p[4], "000") << "inside the clip";
  EXPECT_EQ(p[5] + p[6] + p[7], "255255255") << "clipped away";
  EXPECT_EQ(p[8] + p[9] + p[10], "000") << "the outline's edge";
  EXPECT_EQ(p[11] + p[12] + p[13], "255255255") << "inside the outline";
}

TEST_F(WritersConsumer, ImagesRenderInTheirPlacesAndColours) {
  // A 16 x 2 bitmap (a set bit shows white), a 4 x 2 indexed image of red, green, blue and
  // yellow, and a 2 x 2 true-colour one; each sample drawn 50 dots square.
  const uint8_t bits[4] = {0xFF, 0x00, 0x00, 0xFF};
  host::ImageRecord bitmap{};
  bitmap.kind = 2;
  // Sixteen pixels of one bit take two bytes. The bitmap gives its row length in bytes, while the
  // two colour images below set row_stride, counted in pixels.
  bitmap.row_bytes = 2;
  bitmap.samples = bits;
  bitmap.pixel_count = 32;
  bitmap.bits_per_sample = 1;
  bitmap.destination_width = 800;
  bitmap.destination_height = 100;
  // Red, green and blue of each entry in turn, on the 0 to 65535 scale; the true-colour samples
  // below use 0 to 255.
  const uint16_t palette[12] = {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 65535, 0};
  // The second row runs backwards, so the point below the red sample must be yellow. That shows
  // the rows are neither repeated nor swapped.
  const uint8_t indices[8] = {0, 1, 2, 3, 3, 2, 1, 0};
  host::ImageRecord indexed{};
  indexed.kind = 0;
  indexed.row_stride = 4;
  indexed.colour_count = 4;
  indexed.palette = palette;
  indexed.pixel_count = 8;
  indexed.samples = indices;
  indexed.bits_per_sample = 8;
  indexed.destination_width = 200;
  indexed.destination_height = 100;
  const uint8_t rgb[12] = {255, 0, 255, 0, 255, 255, 0, 0, 0, 255, 128, 0};
  host::ImageRecord true_colour{};
  true_colour.kind = 1;
  true_colour.row_stride = 2;
  true_colour.pixel_count = 4;
  true_colour.samples = rgb;
  // The true-colour record sets its depth in bits_per_sample_2, where the other two kinds use
  // bits_per_sample.
  true_colour.bits_per_sample_2 = 8;
  true_colour.destination_width = 100;
  true_colour.destination_height = 100;
  // Both encodings must give the same picture, so one list of expected colours serves the two
  // rounds.
  for (uint8_t encoded : {0, 1}) {
    SCOPED_TRACE(encoded ? "run-length encoded" : "plain");
    text = write_document(
        [&] {
          EXPECT_EQ(psl::yugwime(reinterpret_cast<intptr_t>(&bitmap), 0, 0, h(), 300, 300, 16, 2, 0), 0);
          EXPECT_EQ(psl::yugwime(reinterpret_cast<intptr_t>(&indexed), 0, 0, h(), 300, 600, 4, 2, 0), 0);
          EXPECT_EQ(psl::yugwime(reinterpret_cast<intptr_t>(&true_colour), 0, 0, h(), 300, 900, 2, 2, 0), 0);
        },
        true, 255, 1, [&] { document().image_encoding = encoded; });
    const std::vector<std::string> pages = render(file, 1);
    const std::vector<std::string> p = probe(
        pages[0], {at(325, 325), at(1075, 325), at(325, 375), at(1075, 375), at(325, 625), at(375, 625), at(425, 625),
                   at(475, 625), at(325, 675), at(325, 925), at(375, 925), at(325, 975), at(375, 975)});
    ASSERT_EQ(p.size(), 2u + 3 * 13);
    // Point i takes the three words from 2 + 3 * i on, after the two of the image's size: point 4
    // is words 14 to 16.
    auto rgb_at = [&](int i) { return p[2 + 3 * i] + " " + p[3 + 3 * i] + " " + p[4 + 3 * i]; };
    EXPECT_EQ(rgb_at(0), "255 255 255") << "the bitmap's set bits";
    EXPECT_EQ(rgb_at(1), "0 0 0");
    EXPECT_EQ(rgb_at(2), "0 0 0");
    EXPECT_EQ(rgb_at(3), "255 255 255");
    EXPECT_EQ(rgb_at(4), "255 0 0") << "the indexed image";
    EXPECT_EQ(rgb_at(5), "0 255 0");
    EXPECT_EQ(rgb_at(6), "0 0 255");
    EXPECT_EQ(rgb_at(7), "255 255 0");
    EXPECT_EQ(rgb_at(8), "255 255 0");
    EXPECT_EQ(rgb_at(9), "255 0 255") << "the true-colour image";
    EXPECT_EQ(rgb_at(10), "0 255 255");
    EXPECT_EQ(rgb_at(11), "0 0 0");
    EXPECT_EQ(rgb_at(12), "255 128 0");
  }
}

TEST_F(WritersConsumer, GreyImagesRenderTheirSamplesGreys) {
  // Red, green and white samples in a row of 10, padded to 16 when encoded.
  const uint16_t palette[9] = {65535, 0, 0, 0, 65535, 0, 65535, 65535, 65535};
  // At 50 dots a sample the points probed at 325, 475 and 625 fall in samples 0, 3 and 6: one red,
  // one green, one white.
  const uint8_t indices[10] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
  host::ImageRecord image{};
  image.kind = 0;
  image.row_stride = 10;
  image.colour_count = 3;
  image.palette = palette;
  image.pixel_count = 10;
  image.samples = indices;
  image.bits_per_sample = 8;
  // The drawn width differs between the rounds, but 800 / 16 and 500 / 10 are both 50 dots a
  // sample, so the same probes hold for both.
  for (uint8_t encoded : {0, 1}) {
    SCOPED_TRACE(encoded ? "run-length encoded" : "plain");
    text = write_document(
        [&] { EXPECT_EQ(psl::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, h(), 300, 300, 10, 1, 0), 0); },
        true, 255, 0, [&] {
          document().image_encoding = encoded;
          image.destination_width = encoded ? 800 : 500;  // the padded row is 16 samples wide
          image.destination_height = 50;
        });
    const std::vector<std::string> pages = render(file, 1);
    const std::vector<std::string> p = probe(pages[0], {at(325, 325), at(475, 325), at(625, 325)});
    ASSERT_EQ(p.size(), 11u);
    // The greys fit the usual luminance weights: 0.30 * 255 = 76.5 gives 77 for red, and 0.59 *
    // 255 = 150.45 gives 150 for green.
    EXPECT_EQ(p[2] + " " + p[3] + " " + p[4], "77 77 77") << "red's grey";
    EXPECT_EQ(p[5] + " " + p[6] + " " + p[7], "150 150 150") << "green's grey";
    EXPECT_EQ(p[8] + " " + p[9] + " " + p[10], "255 255 255");
  }
}

TEST_F(WritersConsumer, TheBoundingBoxDeviceFindsAPagePerPageCounted) {
  const std::string ps = document_of([&] {
    for (int page = 0; page < 3; ++page) {
      psl::yugrect(h(), 300 + 100 * page, 300, 200, 200, 1);
      psl::yugflsh(h());
    }
  });
  ASSERT_NE(text.find("%%Pages: 3\n"), std::string::npos) << "the page begun by the last end is taken back";
  // The bbox device reports on standard error, so without "2>&1" there would be nothing to count.
  const CommandResult r = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " + ps + " 2>&1");
  EXPECT_EQ(r.status, 0);
  size_t boxes = 0;
  // Stepping one character past a match lets the search find the next. The "%%HiResBoundingBox:"
  // lines are not counted, because the text sought needs its "%%" right before "BoundingBox".
  for (size_t at = 0; (at = r.output.find("%%BoundingBox:", at)) != std::string::npos; ++at) ++boxes;
  EXPECT_EQ(boxes, 3u) << r.output;
}

TEST_F(WritersConsumer, AnEncapsulatedDrawingLiesWithinItsBoundingBox) {
  const std::string ps = document_of(
      [&] {
        psl::yugrect(h(), 300, 300, 600, 400, 1);
        psl::yugarc(h(), 1000, 2000, 500, 300, 0, 360 * 64, 0);
        psl::yugpie(h(), 2000, 3000, 200, 200, 0, 180 * 64);
      },
      true);
  // Word 0 is the label, and words 1 to 4 are the left, bottom, right and top the document claims
  // in points. The device's answer is split the same way below.
  const std::vector<std::string> head = words(text.substr(text.find("%%BoundingBox:"), 60));
  ASSERT_GE(head.size(), 5u);
  const CommandResult r = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " + ps + " 2>&1");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> found = words(r.output.substr(r.output.find("%%BoundingBox:")));
  ASSERT_GE(found.size(), 5u) << r.output;
  // The box found may be smaller than the one claimed but may not stick out on any side: left and
  // bottom at least as large, right and top at most as large.
  EXPECT_GE(number(found[1]), number(head[1]));
  EXPECT_GE(number(found[2]), number(head[2]));
  EXPECT_LE(number(found[3]), number(head[3]));
  EXPECT_LE(number(found[4]), number(head[4]));
  EXPECT_GT(number(found[3]), number(found[1])) << "something was drawn";
}

// Documents printed through the device manager on the shipped POSTSCRIPT printer, and on one
// with 80-byte records, as ghostscript's text extraction reads them back.
class PrintedText : public printing_tests::DeviceManager {
 protected:
  // Sends the printer's output to a file in the working directory. This is loaded before a test
  // chooses the printer, and the destination must stay equal to the member file, which is what
  // gets read back and removed.
  PrintedText() {
    k.catalogs().set_root(root.path());
    EXPECT_EQ(k.registry().load_text(R"(
[CORE\PRINTING\PRINTERS\POSTSCRIPT\PRINTER SETUP\OUTPUT]
"Device Type" = "disk"
"Destination" = "psl_printed_text.ps"
)",
                                     "output"),
              0);
  }
  ~PrintedText() override { std::remove(file.c_str()); }

  // Prints pages of texts (each a list of lines) with the record length asked, in Courier
  // turned by the angle asked (in 1/64 degree) when one is, and answers what ghostscript's
  // txtwrite extracts.
  std::string printed(const std::vector<std::vector<std::string>>& pages, int32_t record = 0, int32_t angle = 0) {
    // Zero leaves the printer's own record length in force.
    if (record > 0) {
      EXPECT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\POSTSCRIPT\\ADVANCED]\n\"Buffer Size\" = " +
                                           std::to_string(record) + "\n",
                                       "records"),
                0);
    }
    EXPECT_EQ(use_printer("POSTSCRIPT"), 0);
    void* handle = nullptr;
    EXPECT_EQ(yuggpre(&handle, -1, -1, -1, -1, 0, task()), 0);
    if (!handle) return "";
    if (angle != 0) {
      host::FontRequest request{};
      // The fields at -1 ask for nothing in particular, leaving the typeface, the size and the
      // angle to decide. The size is in tenths of a point, so 120 is 12 points.
      request.font.family = request.font.charset = request.font.style = request.font.weight = -1;
      request.font.width = -1;
      request.font.size = 120;
      request.font.baseline_angle = angle;
      request.typeface = "Courier";
      int32_t font = 0;
      EXPECT_EQ(yugdgtf(handle, &font, &request), 0);
      EXPECT_EQ(yugfont(handle, font), 0);
    }
    for (const auto& page : pages) {
      int32_t y = 600;  // room above for a text turned upward
      for (const std::string& line : page) {
        // The length is passed along with the text, so control bytes and parentheses reach the
        // driver as they are.
        EXPECT_EQ(yugtext(handle, 150, y, line.data(), static_cast<int32_t>(line.size())), 0);
        y += 60;
      }
      yugflsh(handle);
    }
    // The document is ended before its file is read; only then are the last records and the
    // trailer sure to be there.
    EXPECT_EQ(yugfesl(handle), 0);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Keeps the raw PostScript for tests of escapes and record lengths, while the return value is
    // the text ghostscript extracted from it.
    written = bytes.str();
    // The text comes on standard output together with any error message, so a complaint from
    // ghostscript would add lines and upset the tests' line counts.
    const CommandResult r =
        run("gs -q -dNOPAUSE -dBATCH -dSAFER -sPAPERSIZE=letter -sDEVICE=txtwrite -sOutputFile=- " + file + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }
  // The bbox device's box of each page, in points: left, bottom, right, top.
  std::vector<std::vector<double>> boxes() {
    const CommandResult r = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sPAPERSIZE=letter -sDEVICE=bbox " + file + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::vector<double>> out;
    const std::vector<std::string> w = words(r.output);
    // The bound leaves room for the four numbers after a label, so a cut-off last line is skipped.
    // The high-resolution box is used because its fractions matter for the narrow turned text.
    for (size_t i = 0; i + 4 < w.size(); ++i)
      if (w[i] == "%%HiResBoundingBox:")
        out.push_back({std::stod(w[i + 1]), std::stod(w[i + 2]), std::stod(w[i + 3]), std::stod(w[i + 4])});
    return out;
  }

  testing_support::TempDir root;
  const std::string file = "psl_printed_text.ps";
  std::string written;
};

// The extracted lines, blanks around them dropped.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A line of blanks is dropped, but one holding just a carriage return gives an empty string: b
    // is then npos, and b - a + 1 wraps round to 0. Callers must therefore check before using
    // back().
    const size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(" \r");
    if (a != std::string::npos) out.push_back(line.substr(a, b - a + 1));
  }
  return out;
}

TEST_F(PrintedText, TextsComeBackPageByPage) {
  std::string long_text;
  // The first 90 characters, printed below, are ten words of 6 characters, four of 7 and then
  // "wo". The cut does not end in a blank, which text_lines would drop.
  for (int i = 0; long_text.size() < 300; ++i) long_text += "word" + std::to_string(i) + " ";
  long_text.pop_back();
  const std::string out = printed({{"Parens (a) and a back\\slash", std::string("bell\x07here"), "caf\xE9 \xFC \xDF"},
                                   {long_text.substr(0, 90)}});
  const std::vector<std::string> lines = text_lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0], "Parens (a) and a back\\slash");
  // What the extraction makes of the control byte itself is left open; just the text on either
  // side of it is compared.
  EXPECT_EQ(lines[1].substr(0, 4), "bell");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "here") << "the byte 7 keeps its neighbours in order";
  EXPECT_EQ(lines[2], "caf\xC3\xA9 \xC3\xBC \xC3\x9F") << "Latin-1 bytes in the re-encoded font";
  EXPECT_EQ(lines[3], long_text.substr(0, 90));
  // The byte 7 is written as a three-digit octal escape, so a digit following it could not be
  // taken for part of it.
  EXPECT_NE(written.find("(bell\\007here) S"), std::string::npos);
}

TEST_F(PrintedText, EscapesAtRecordEndsAndTextsLongerThanARecord) {
  // Texts that begin a record with their "(" and put their escapes at every position near
  // its end.
  std::vector<std::string> page;
  // After the opening "(" the first escape would start at column 70 with 68 letters and at column
  // 81 with 79. The twelve shifts thus carry the four escapes across the end of an 80-byte record
  // one column at a time.
  for (int shift = 0; shift < 12; ++shift)
    page.push_back(std::string(static_cast<size_t>(68 + shift), 'x') + "(\xC8)\\" + std::string(10, 'y'));
  std::string long_text;
  // A "(" follows every seventh word and is never closed, so the string is only valid PostScript
  // if each one is escaped.
  for (int i = 0; long_text.size() < 200; ++i) long_text += "w" + std::to_string(i) + (i % 7 == 0 ? "(" : " ");
  // Ends the text in a letter, since text_lines would drop a closing blank and the comparison
  // would fail.
  long_text += "end";
  page.push_back(long_text);
  const std::string out = printed({page}, 80);
  for (const std::string& line : text_lines(written)) EXPECT_LE(line.size(), 80u) << line;
  size_t continued = 0;
  // In a PostScript string a backslash at the end of a line continues it on the next and adds
  // nothing to the text. Even the shortest text here, 68 + 4 + 10 = 82 characters, does not fit in
  // one record.
  for (const std::string& line : text_lines(written)) continued += !line.empty() && line.back() == '\\';
  EXPECT_GE(continued, page.size()) << "every text is continued at least once";
  const std::vector<std::string> lines = text_lines(out);
  ASSERT_EQ(lines.size(), page.size()) << out;
  // Leaves out the last entry, the long text, which is compared by itself below.
  for (size_t i = 0; i + 1 < page.size(); ++i)
    EXPECT_EQ(lines[i], std::string(68 + i, 'x') + "(\xC3\x88)\\" + std::string(10, 'y')) << i;
  EXPECT_EQ(lines.back(), long_text);
}

TEST_F(PrintedText, ASessionInUtf8PrintsItsLetters) {
  // The option alone is not enough: the sync call hands it to the session, and both come before
  // the printing so that the texts are read as UTF-8.
  k.options().set_character("ENCODING", "utf-8");
  kernel::sync_session_encoding(k);
  // The literal is split after \x9F because the "e" that follows is a hexadecimal digit and would
  // be read as part of the escape.
  const std::string out = printed({{"caf\xC3\xA9 \xC3\xBC \xC3\x9F", "Stra\xC3\x9F" "e (gro\xC3\x9F)"}});
  // Octal 351, 374 and 337 are the Latin-1 bytes E9, FC and DF. Each two-byte letter must shrink
  // to one, or the re-encoded font would show two wrong characters.
  EXPECT_NE(written.find("(caf\\351 \\374 \\337) S"), std::string::npos) << "each letter one Latin-1 byte";
  EXPECT_EQ(text_lines(out), (std::vector<std::string>{"caf\xC3\xA9 \xC3\xBC \xC3\x9F", "Stra\xC3\x9F" "e (gro\xC3\x9F)"}));
}

TEST_F(PrintedText, RotatedTextRunsUpThePage) {
  // The angle 90 * 64 = 5760 must reach the document as "90.0 rotate", back in whole degrees.
  const std::string out = printed({{"Rotated text"}}, 0, 90 * 64);
  EXPECT_NE(written.find("gs 90.0 rotate "), std::string::npos);
  EXPECT_EQ(text_lines(out), std::vector<std::string>{"Rotated text"});
  const std::vector<std::vector<double>> found = boxes();
  ASSERT_EQ(found.size(), 1u);
  // Each box holds left, bottom, right and top, so the width is the third less the first and the
  // height the fourth less the second.
  const double width = found[0][2] - found[0][0], height = found[0][3] - found[0][1];
  EXPECT_GT(height, 5 * width) << "twelve letters stand one above the other";
  // Twelve characters, the blank included, advance 12 * 7.2 = 86.4 points. The box measures ink,
  // which falls a little short of the full advances, hence the tolerance of 8.
  EXPECT_NEAR(height, 12 * 7.2, 8) << "each Courier letter advances 0.6 of its 12 points";
}

}  // namespace
}  // namespace driver_tests
