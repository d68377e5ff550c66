// Writes the documents that pdf_consumer.py hands to qpdf, poppler and ghostscript: a table
// of 300 rows over several pages with titles, footnotes and special characters, a graph of
// lines, arcs, pies, polygons and pattern fills, and a true-colour picture, through the
// device manager and the PDF driver, once compressed and once with "Compression Level" 0.
// The directory comes from KEL_PDF_CONSUMER_DIR; each document's texts go to NAME.txt.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/common/yugpagg.h"
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

constexpr int32_t rows = 300;
constexpr int32_t row_height = 60;

class Consumer : public PdfPrinter {
 protected:
  std::string directory() {
    const char* d = std::getenv("KEL_PDF_CONSUMER_DIR");
    return d ? d : ".";
  }

  // The table: a title and a footnote on every page, three cells a row.
  static void table(void* h, std::vector<std::string>& texts) {
    const int32_t per_page = (3149 - 400) / row_height;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t at = r % per_page;
      if (at == 0) {
        if (r > 0) yugflsh(h);
        const std::string title = "Listing of the values, page " + std::to_string(r / per_page + 1);
        yugtext(h, 100, 150, title.data(), static_cast<int32_t>(title.size()));
        texts.push_back(title);
        const std::string footnote = "Footnote: (a) \\b\\ and caf\xE9 stay as written";
        yugtext(h, 100, 3100, footnote.data(), static_cast<int32_t>(footnote.size()));
        texts.push_back("Footnote: (a) \\b\\ and caf\xC3\xA9 stay as written");
      }
      const int32_t y = 250 + at * row_height;
      yugrect(h, 100, y, 2100, row_height, 0);
      for (int32_t c = 0; c < 3; ++c) {
        const std::string cell = "R" + std::to_string(r) + "C" + std::to_string(c);
        yugtext(h, 150 + 700 * c, y + 45, cell.data(), static_cast<int32_t>(cell.size()));
        texts.push_back(cell);
      }
    }
    yugflsh(h);
  }

  // A graph: axes, a polyline and a polygon of two subpaths, arcs, pies, pattern fills.
  static void graph(void* h) {
    host::DeviceColourRequest colours[3] = {};
    colours[0].red = 65535;
    colours[1].green = 40000;
    colours[2].blue = 50000;
    colours[2].red = 10000;
    yugdlcl(h, colours, 3);
    yugstyl(h, 3, 0, 1, 1);
    yugline(h, 200, 2800, 2200, 2800);
    yugline(h, 200, 2800, 200, 800);
    yugsclr(h, colours[0].handle);
    const int16_t points[] = {200, 2700, 600, 2000, 1000, 2300, 1400, 1200, 1800, 1500, 2200, 900};
    void* line = nullptr;
    yugdmag(h, &line, 6, aggregate_kind::points, reinterpret_cast<intptr_t>(points));
    yugdagg(h, 0, 0, line, 1);
    yugfagg(line);
    yugsclr(h, colours[1].handle);
    yugpie(h, 1700, 600, 300, 300, 0, 90 * 64);
    yugarc(h, 1700, 600, 320, 200, 90 * 64, 180 * 64, 0);
    yugsclr(h, colours[2].handle);
    for (int32_t style : {25, 50, 75}) yugrect(h, 300 + style * 8, 2400, 150, 380, style);
    yugstyl(h, 1, 1, 1, 1);
    yugdot(h, 250, 250);
    yugmove(h, 250, 300);
    yugdraw(h, 900, 300);
    yugtext(h, 300, 3000, "Graph of the values", 19);
  }

  // A true-colour picture of 40 x 30 pixels, more colours than a palette holds.
  static void picture(void* h) {
    static std::vector<uint8_t> rgb;
    rgb.clear();
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        rgb.push_back(static_cast<uint8_t>(x * 6));
        rgb.push_back(static_cast<uint8_t>(y * 8));
        rgb.push_back(static_cast<uint8_t>((x + y) * 3));
      }
    host::ImageRecord image{};
    image.kind = 1;
    image.row_stride = 40;
    image.pixel_count = 1200;
    image.samples = rgb.data();
    image.bits_per_sample = 8;
    image.bits_per_sample_2 = 8;
    image.destination_width = 400;
    image.destination_height = 300;
    yugbime(h, &image);
    yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, h, 200, 200, 40, 30, 0);
    yuguime(&image);
  }

  void write(const std::string& name, const std::string& advanced) {
    copy_printer(name);
    const std::string file = output_of(name, advanced);
    std::vector<std::string> texts;
    const std::string text = document(name, file, [&](void* h) {
      picture(h);
      yugtext(h, 200, 700, "The picture above, 40 by 30", 27);
      texts.push_back("The picture above, 40 by 30");
      yugflsh(h);
      table(h, texts);
      graph(h);
      texts.push_back("Graph of the values");
    });
    ASSERT_EQ(closed, 0);
    const std::string out = directory() + "/" + name;
    std::ofstream(out + ".pdf", std::ios::binary) << text;
    std::ofstream list(out + ".txt", std::ios::binary);
    for (const std::string& t : texts) list << t << "\n";
  }
};

TEST_F(Consumer, WritesTheDocuments) {
  k.options().set_boolean("GENERIC", false, host::generic_option);
  write("pdf_compressed", "");
  write("pdf_uncompressed", "\"Compression Level\" = 0\n");
}

}  // namespace
}  // namespace pdf_tests
