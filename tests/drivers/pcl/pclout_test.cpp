// The PCL job header and the raster writers: the header's bytes by level, resolution,
// copies and duplex; cursor moves in the unit of measure; the palette; bands of the page
// bitmap as raster rows in each compression, read back by the tests' decoder, with the
// printer's raster state followed across bands and blocks.
#include "drivers/pcl/pclout.h"

#include <functional>
#include <string>

#include "tests/drivers/pcl/pcl_fixture.h"

namespace driver_tests {
namespace {

const std::string E = "\x1B";

class JobHeader : public PclOutput {};

TEST_F(JobHeader, TheBytesByLevelAndResolution) {
  struct Case {
    const char* name;
    int32_t level, dpi, copies, printer_copies, treatment;
    std::string bytes;
  } cases[] = {
      {"level 40", 40, 300, 1, 0, 0,
       E + "E" + E + "*t300R" + E + "&u300D" + E + "&l0S" + E + "&l0O" + E + "*r2550s3300T" + E + "&l0E" + E +
           "&a0L" + E + "&l0L"},
      {"level 52 at 600 dpi", 52, 600, 1, 0, 0,
       E + "%-12345X@PJL SET RESOLUTION=600\r\n@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + E + "*o3W\x06\x04\x06" + E +
           "&l2A" + E + "*t600R" + E + "&u600D" + E + "&l0S" + E + "&l0O" + E + "*r2550s3300T" + E + "&l0E" +
           E + "&a0L" + E + "&l0L"},
      {"360 dpi and copies", 50, 360, 3, 1, 643,
       E + "%-12345X@PJL SET RESOLUTION=375\r\n@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + E + "&l2A" + E + "*t375R" + E +
           "&u300D" + E + "&l3X" + E + "&l0S" + E + "&l0O" + E + "*r2550s3300T" + E + "&l0E" + E + "&a0L" + E +
           "&l0L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_output(2550, 3300, c.dpi);
    device().level = c.level;
    device().copies = c.copies;
    device().printer_copies = c.printer_copies;
    device().colour_treatment = c.treatment;
    pcl::pcl_init(easel.get(), &device());
    EXPECT_EQ(finish(), c.bytes);
  }
  EXPECT_EQ(pcl::raster_resolution(200), 200);
  EXPECT_EQ(pcl::raster_resolution(1200), 1200);
}

TEST_F(JobHeader, DuplexFromTheRegistryOrTheBinding) {
  open_output(100, 100);
  device().level = 40;
  device().duplex = 1;
  device().duplex_binding = 2;
  pcl::pcl_init(easel.get(), &device());
  EXPECT_NE(finish().find(E + "&l2S"), std::string::npos);
  load("[CORE\\PRINTING\\PRINTERS\\PCLTEST\\PRINTER SETUP\\DUPLEX]\n\"YES\" = \"\x1B&l1S\"\n");
  open_output(100, 100);
  device().level = 40;
  device().duplex = 1;
  device().duplex_binding = 2;
  pcl::pcl_init(easel.get(), &device());
  const std::string bytes = finish();
  EXPECT_NE(bytes.find(E + "&l1S"), std::string::npos) << "the printer's own command";
  EXPECT_EQ(bytes.find(E + "&l2S"), std::string::npos);
}

class RasterOutput : public PclOutput {
 protected:
  // Cursor moves in the unit of measure at dpi dots an inch: a point 150 dots in at the
  // device's resolution lands half an inch in.
  std::string moved(int32_t dpi) {
    open_output(100, 100, dpi);
    pcl::pcl_cmv(&device(), dpi / 2, dpi, pcl::cursor::absolute);
    pcl::pcl_cmv(&device(), 0, -7, pcl::cursor::raster_y);
    return finish();
  }
};

TEST_F(RasterOutput, CursorMovesAreInTheUnitOfMeasure) {
  EXPECT_EQ(moved(300), E + "*p150x300Y" + E + "*b7Y");
  EXPECT_EQ(moved(150), E + "*p150x300Y" + E + "*b7Y");
  EXPECT_EQ(moved(600), E + "*p300x600Y" + E + "*b7Y");
  // Where the unit is no whole multiple of the resolution the position is still the same
  // distance from the corner.
  EXPECT_EQ(moved(200), E + "*p150x300Y" + E + "*b7Y");
  EXPECT_EQ(moved(1200), E + "*p300x600Y" + E + "*b7Y");
}

TEST_F(RasterOutput, APaletteOfTheColourRecords) {
  open_output(100, 100);
  pcl::ColourRecord white{}, black{};
  black.requested = {0, 0, 0};
  black.pen_index = 1;
  black.older = &white;
  white.requested = {65535, 65535, 65535};
  white.pen_index = 0;
  pcl::pcl_lclr(&device(), &black);
  EXPECT_EQ(finish(), E + "*v6W" + std::string("\0\0\x08\x08\x08\x08", 6) + E + "*v0a0b0c1i255a255b255c0I");
}

TEST_F(RasterOutput, ABlankBandIsARasterYOffset) {
  open_output(64, 20);
  pcl::pcl_scan(&device());
  EXPECT_EQ(finish(), E + "*p0x0Y" + E + "*r1A" + E + "*b20Y" + E + "*rC");
}

TEST_F(RasterOutput, ARowPackBitsCannotShortenGoesUnencoded) {
  open_output(64, 2);
  device().compression = pcl::compression::packbits;
  for (int i = 0; i < 8; ++i) bitmap[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  std::fill(bitmap.begin() + 8, bitmap.begin() + 16, 0xFF);
  pcl::pcl_scan(&device());
  EXPECT_EQ(finish(), E + "*p0x0Y" + E + "*r1A" + E + "*b0m8W" + std::string("\x01\x02\x03\x04\x05\x06\x07\x08") +
                          E + "*b2m2W" + std::string("\xF9\xFF") + E + "*rC");
}

// Pages drawn into the band raster band after band, as the page end sends them, each kept
// in a file of its own for one run of the decoder.
class DecodedPages : public PclOutput {
 protected:
  ~DecodedPages() override {
    for (const std::string& f : pages) std::remove(f.c_str());
  }
  void page(int32_t bits, int32_t buffer_rows, int32_t compression, const std::function<void()>& draw) {
    open_output(120, 90, 300, bits, buffer_rows);
    device().compression = compression;
    device().level = bits > 1 ? 52 : 50;
    pcl::pcl_init(easel.get(), &device());
    for (geometry.current_band = 1; geometry.current_band <= geometry.band_count; ++geometry.current_band) {
      pcl::yugprop(&raster);
      draw();
      pcl::pcl_scan(&device());
    }
    const std::string eject = E + "&a0G" + E + "%-12345X";
    yugppack(device().output, eject.data(), static_cast<int32_t>(eject.size()), nullptr);
    finish();
    pages.push_back("pcl_page_" + std::to_string(pages.size()) + ".pcl");
    std::rename(file.c_str(), pages.back().c_str());
  }
  std::vector<std::string> pages;
};

// The JSON entries of a list, one a file.
std::vector<std::string> entries(const std::string& list) {
  std::vector<std::string> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '{' && depth++ == 0) start = i;
    if (list[i] == '}' && --depth == 0) out.push_back(list.substr(start, i + 1 - start));
  }
  return out;
}

TEST_F(DecodedPages, EveryCompressionAndBandingGivesTheSameRaster) {
  auto drawing = [&](int32_t bits) {
    return [&, bits] {
      const uint8_t pens[3] = {1, static_cast<uint8_t>(bits == 8 ? 200 : 5), 3};
      pcl::set_pen(&raster, pens[0]);
      pcl::yugpdrf(&raster, 10, 5, 60, 40);
      pcl::set_pen(&raster, pens[1]);
      pcl::yugpcir(&raster, 60, 45, 30);
      pcl::yugpdxl(&raster, 0, 89, 119, 60);
      pcl::set_pen(&raster, pens[2]);
      pcl::yugpdyl(&raster, 100, 0, 80, 89);
      pcl::yugpdhl(&raster, 0, 119, 70);
    };
  };
  const int32_t depths[3] = {1, 4, 8};
  for (const int32_t bits : depths)
    for (const int32_t compression : {3, 0, 1, 2})
      for (const int32_t buffer_rows : {0, 16}) page(bits, buffer_rows, compression, drawing(bits));
  const std::vector<std::string> decoded_pages = entries(decoded(pages));
  ASSERT_EQ(decoded_pages.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    const size_t first = i / 8 * 8;  // the depth's unencoded page in one band
    SCOPED_TRACE("depth " + std::to_string(depths[i / 8]) + ", page " + std::to_string(i % 8));
    EXPECT_NE(decoded_pages[i].find("\"raster_rows\": 90"), std::string::npos) << decoded_pages[i];
    EXPECT_EQ(decoded_pages[i], decoded_pages[first]);
  }
  EXPECT_NE(decoded_pages[0], decoded_pages[8]) << "the depths draw their own pens";
}

}  // namespace
}  // namespace driver_tests
