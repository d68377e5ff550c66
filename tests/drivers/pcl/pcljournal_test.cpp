// Pages cut into bands: the open's band buffer when the whole page cannot be had (the largest
// free block, a private pool), the page journal on a temporary file, and pages of several
// bands that decode to what the same drawing gives in one band, images included. Every
// allocation of the open made to fail gives "no memory" and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pclimage.h"
#include "drivers/pcl/pclopen.h"
#include "kernel/core/memory.h"
#include "kernel/files/files.h"
#include "tests/drivers/pcl/pcl_printer_fixture.h"

namespace driver_tests {
namespace {

constexpr const char* colour_printer =
    "\"Language Revision\" = \"c\"\n\"Color Depth\" = 8\n\"Color Space\" = \"RGB\"\n";

// A true-colour picture of 40 x 30 pixels: black and white squares of 5 pixels, with a red
// column band and a mid-grey row band.
struct Picture {
  Picture() {
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        uint8_t* p = &rgb[3 * (y * 40 + x)];
        const bool dark = (x / 5 + y / 5) % 2 == 0;
        p[0] = p[1] = p[2] = dark ? 0 : 255;
        if (x >= 30) p[0] = 255, p[1] = p[2] = 0;
        if (y >= 25) p[0] = p[1] = p[2] = 100;
      }
    record.kind = 1;
    record.row_stride = 40;
    record.row_bytes = 120;
    record.pixel_count = 40 * 30;
    record.samples = rgb;
    record.bits_per_sample = record.bits_per_sample_2 = 8;
  }
  uint8_t rgb[3 * 40 * 30];
  host::ImageRecord record{};
};

class PclBands : public PclPrinter {
 protected:
  // Draws a page of every kind of journal record: colours, line types, dots, moves and
  // draws, lines, rectangles, circles with radial lines, a pie, origins, clips and a picture
  // scaled to twice its size, most of them across band edges.
  void draw(host::Easel* easel, int32_t page) {
    void* handle = h(easel);
    const int32_t foreground = easel->status.text_colour, background = easel->status.background_colour;
    const int32_t shift = 7 * page;
    for (int32_t i = 0; i < 12; ++i) yugline(handle, 40 + i, 90 + 97 * i + shift, 1900 - 31 * i, 1200 + 53 * i);
    yugstyl(handle, 1, 1, 1, 1);
    yugmove(handle, 300, 250);
    yugdraw(handle, 1500, 1620 + shift);
    yugdraw(handle, 1700, 400);
    yugstyl(handle, 1, 0, 1, 1);
    yugrect(handle, 500, 300 + shift, 600, 900, 1);
    yugrect(handle, 520, 320, 560, 860, 0);
    yugsclr(handle, background);
    yugline(handle, 400, 700, 1300, 700);
    yugsclr(handle, foreground);
    for (int32_t i = 0; i < 30; ++i) yugdot(handle, 1000 + 9 * i, 330 + 37 * i);
    yugarc(handle, 1200, 1000 + shift, 310, 310, 0, 360 * 64, 0x30);
    yugarc(handle, 800, 2000, 250, 180, 30 * 64, 200 * 64, 0);
    yugpie(handle, 1700, 2200, 260, 260, 10 * 64, 120 * 64);
    // A part drawn with its own origin and clip, then both given back: later bands must draw
    // each part with the origin and clip band 1 drew it with.
    yugorgn(handle, 100, 50);
    const int16_t window[4] = {300, 1400, 1100, 1800};
    yugclip(handle, window, 1);
    yugline(handle, 200, 1300, 1300, 1900);
    yugrect(handle, 250, 1500, 900, 100, 1);
    yugclip(handle, nullptr, 0);
    yugorgn(handle, 0, 0);
    yugtext(handle, 200, 2900, "Band text", 9);
    picture.record.destination_width = 80;
    picture.record.destination_height = 60;
    ASSERT_EQ(yugbime(handle, &picture.record), 0);
    EXPECT_EQ(::yugwime(reinterpret_cast<intptr_t>(&picture.record), 0, 0, handle, 601, 1960 + shift, 40, 30, 0), 0);
    // The page ends moved and clipped otherwise than the next begins: the next page's later
    // bands begin with the origin and clip its band 1 began with.
    yugorgn(handle, 30 + 5 * page, 20);
    const int16_t most[4] = {20, 40, 2300, 3100};
    yugclip(handle, most, 1);
  }

  // The decoded pages of a two-page job on the printer; largest is the largest free block
  // the kernel reports (0: no limit), bands the bands a page is expected in.
  std::string job(const std::string& printer, const char* advanced, size_t largest, int32_t* bands) {
    const std::string file = output_of(printer, advanced);
    k.memory().set_largest_free(largest);
    host::Easel* easel = open(printer);
    EXPECT_NE(easel, nullptr);
    if (!easel) return "";
    pcl::PclDevice& d = device(easel);
    *bands = d.raster->geometry->band_count;
    void* pool = d.band_pool;
    EXPECT_EQ(pool != nullptr, largest != 0);
    EXPECT_EQ(d.journal != nullptr, *bands > 1) << "a journal only for pages of several bands";
    for (int32_t page = 0; page < 2; ++page) {
      draw(easel, page);
      if (page == 0) {
        EXPECT_EQ(yugflsh(h(easel)), 0);
      }
    }
    EXPECT_EQ(yugfesl(h(easel)), 0);
    k.memory().set_largest_free(0);
    EXPECT_EQ(live_blocks(), baseline);
    if (pool) {
      EXPECT_FALSE(k.memory().is_pool(static_cast<host::PoolObject*>(pool)));
    }
    const std::string temporary = k.files().temporary_directory();
    if (!temporary.empty()) {
      EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the journal is removed at the close";
    }
    const std::string summary = decoded(file);
    return summary.substr(summary.find("\"pages\""));
  }

  Picture picture;
};

TEST_F(PclBands, APageCutIntoBandsDecodesToWhatOneBandGives) {
  struct Case {
    const char* printer;
    const char* advanced;
    size_t largest;    // the largest free block
    int32_t bands;
  };
  const Case cases[] = {
      {"PCL5", "", 0, 1},
      {"PCL5", "", 200000, 10},               // half the block a band: 333 rows of 300 bytes
      {"PCLSOFT", "\"Rectangle Fill Method\" = \"Software\"\n", 0, 1},
      {"PCLSOFT", "\"Rectangle Fill Method\" = \"Software\"\n", 150000, 13},
      {"PCLCOLOUR", colour_printer, 0, 1},
      {"PCLCOLOUR", colour_printer, 600000, 26},  // 125 rows of 2400 bytes
  };
  std::string one_band;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.largest));
    int32_t bands = 0;
    const std::string pages = job(c.printer, c.advanced, c.largest, &bands);
    EXPECT_EQ(bands, c.bands);
    EXPECT_NE(pages.find("Band text"), std::string::npos);
    if (c.bands == 1) {
      one_band = pages;
    } else {
      EXPECT_EQ(pages, one_band) << "the same pages as in one band";
    }
  }
}

TEST_F(PclBands, TheWholePageInAPrivatePoolWhenItFitsTheLargestBlock) {
  output_of("PCL5");
  const size_t page = 300 * 3149;
  k.memory().set_largest_free(page + 100);  // four pages cannot be had, one can
  host::Easel* easel = open("PCL5");
  ASSERT_NE(easel, nullptr);
  pcl::PclDevice& d = device(easel);
  EXPECT_NE(d.band_pool, nullptr);
  EXPECT_EQ(d.raster->buffer_length, static_cast<int32_t>(page));
  EXPECT_EQ(d.raster->geometry->band_count, 1);
  EXPECT_EQ(d.journal, nullptr);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  k.memory().set_largest_free(0);
  EXPECT_EQ(live_blocks(), baseline);
}

// The four pages first asked for refused: the open goes on with the page in a private pool,
// and that refusal, answered by the driver, is no failure the run must report (kelhost ends
// a run whose memory failures went unreported with status 1). When the private pool is
// refused as well, the open fails with "no memory", the message, and a failure counted.
TEST_F(PclBands, AFourPageRefusalTheOpenAnswersIsNoFailureOfTheRun) {
  const size_t page = 300 * 3149;
  struct Case {
    size_t refused_above;
    host::Status status;
    int64_t failures;
  } cases[] = {
      {2 * page, 0, 0},                        // four pages refused, one granted
      {page / 2, host::status::no_memory, 1},  // the private pool of one page refused too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused_above);
    output_of("PCL5");
    const int64_t before = k.memory().failure_count();
    k.log().clear();
    k.memory().fail_above(c.refused_above);
    host::Status s = -1;
    host::Easel* easel = open("PCL5", 0, &s);
    k.memory().clear_failures();
    EXPECT_EQ(s, c.status);
    EXPECT_EQ(k.memory().failure_count() - before, c.failures);
    if (c.status == 0) {
      ASSERT_NE(easel, nullptr);
      pcl::PclDevice& d = device(easel);
      EXPECT_NE(d.band_pool, nullptr);
      EXPECT_EQ(d.raster->buffer_length, static_cast<int32_t>(page));
      EXPECT_EQ(d.raster->geometry->band_count, 1);
      EXPECT_EQ(yugfesl(h(easel)), 0);
    } else {
      EXPECT_EQ(easel, nullptr);
    }
    EXPECT_EQ(k.log().has_message(990, 38), c.status != 0) << "the memory message, on failure only";
    EXPECT_EQ(live_blocks(), baseline);
  }
}

// Each allocation of the open, in turn, made to fail: the open answers "no memory" and the
// task's pool and the kernel's pools are as before, for a page held whole and for one cut
// into bands (private pool, journal).
TEST_F(PclBands, EachAllocationOfTheOpenMadeToFailGivesNoMemoryAndLeaksNothing) {
  for (const size_t largest : {size_t{0}, size_t{200000}}) {
    SCOPED_TRACE(largest);
    output_of("PCL5");
    ASSERT_EQ(use_printer("PCL5"), 0);
    k.memory().set_largest_free(largest);
    const size_t blocks = live_blocks(), pools = k.memory().pool_count();
    int64_t failed = 0;
    for (int64_t n = 1; n < 1000; ++n) {
      SCOPED_TRACE(n);
      void* handle = nullptr;
      // (The refusal of the four pages first asked for is answered: the open goes on.)
      const int64_t made = k.memory().allocation_count();
      k.memory().fail_nth(n);
      const host::Status s = ::yuggpre(&handle, -1, -1, -1, -1, 0, task());
      k.memory().fail_nth(0);
      const bool reached = k.memory().allocation_count() - made >= n;
      if (s == 0 && handle) {
        EXPECT_EQ(yugfesl(&static_cast<host::Easel*>(handle)->handle), 0);
        EXPECT_EQ(live_blocks(), blocks);
        if (!reached) break;  // the open made fewer allocations
        continue;
      }
      ++failed;
      EXPECT_EQ(s, host::status::no_memory);
      EXPECT_EQ(live_blocks(), blocks);
      EXPECT_EQ(k.memory().pool_count(), pools);
    }
    EXPECT_GT(failed, 10);
    k.memory().set_largest_free(0);
  }
}

// A picture scaled to twice its size: on the monochrome printer reduced to one bit and copied
// into the bitmap at its byte column (dark, red and mid grey below half grey are ink); on
// the colour printer sent as a raster image of its own palette (indexes by first
// appearance: black 0, white 1, red 2, grey 3), after which the page's raster size holds
// again.
TEST_F(PclBands, APictureReachesThePageScaledAndReducedOrWithItsPalette) {
  struct Case {
    const char* printer;
    const char* advanced;
    const char* row;  // the decoded page row 75 + 1960: its first column, its pixels
  };
  std::string mono = "[2035, 0, \"" + std::string(2 * 600, '0');
  std::string colour = "[2035, 601, \"";
  for (int x = 0; x < 80; ++x) {
    const bool red = x >= 60, dark = (x / 10) % 2 == 0;
    mono += red || dark ? "01" : "00";
    colour += red ? "02" : dark ? "00" : "01";
  }
  mono += "\"]";
  colour += "\"]";
  const Case cases[] = {{"PCL5", "", mono.c_str()}, {"PCLCOLOUR", colour_printer, colour.c_str()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::string file = output_of(c.printer, c.advanced);
    host::Easel* easel = open(c.printer);
    ASSERT_NE(easel, nullptr);
    picture.record.destination_width = 80;
    picture.record.destination_height = 60;
    ASSERT_EQ(yugbime(h(easel), &picture.record), 0);
    EXPECT_EQ(::yugwime(reinterpret_cast<intptr_t>(&picture.record), 0, 0, h(easel), 601, 1960, 40, 30, 0), 0);
    EXPECT_EQ(device(easel).page_blank, 0);
    yugline(h(easel), 0, 10, 2000, 10);  // page raster after the image
    EXPECT_EQ(yugfesl(h(easel)), 0);
    EXPECT_EQ(live_blocks(), baseline);
    const std::string bytes = file_text(file);
    const std::string summary = decoded(file);
    EXPECT_NE(summary.find(c.row), std::string::npos) << summary.substr(0, 3000);
    if (std::string(c.printer) != "PCLCOLOUR") continue;
    const std::string image = "\x1B*p0P\x1B*r80s60T\x1B*v6W" + std::string("\0\1\b\b\b\b", 6) +
                              "\x1B*v0a0b0c0i255a255b255c1i255a0b0c2i100a100b100c3I";
    EXPECT_NE(bytes.find(image), std::string::npos);
    const size_t pop = bytes.find("\x1B*v0S\x1B*r1A");
    ASSERT_NE(pop, std::string::npos) << "black, index 0, is the image's foreground";
    EXPECT_NE(bytes.find("\x1B*rC\x1B*p1P\x1B*r2400s3149T", pop), std::string::npos)
        << "the page's raster size again after the image";
  }
}

// An image whose record is of kind 2 on a printer of 8 bits a pixel: neither gamma-corrected
// nor reduced, it is sent as a raster image of its own palette, its greys as they were (a
// gamma of 2.2 would make grey 100 into 167); on a page cut into bands it is written once,
// while band 1 is current, and no band draws it again.
TEST_F(PclBands, AKindTwoImageOnAColourPrinterKeepsItsGreysAndIsSentOnce) {
  const uint8_t greys[2 * 4] = {0, 100, 200, 255, 255, 200, 100, 0};
  host::ImageRecord image{};
  image.kind = 2;
  image.row_stride = 4;
  image.row_bytes = 4;
  image.pixel_count = 8;
  image.samples = greys;
  image.bits_per_sample = image.bits_per_sample_2 = 8;
  const std::string palette = "\x1B*v0a0b0c0i100a100b100c1i200a200b200c2i255a255b255c3I";
  for (const size_t largest : {size_t{0}, size_t{600000}}) {
    SCOPED_TRACE(largest);
    const std::string file = output_of("PCLCOLOUR", std::string(colour_printer) + "\"Gamma Value\" = 2.2\n");
    k.memory().set_largest_free(largest);
    host::Easel* easel = open("PCLCOLOUR");
    ASSERT_NE(easel, nullptr);
    EXPECT_EQ(device(easel).raster->geometry->band_count, largest ? 26 : 1);
    ASSERT_EQ(yugbime(h(easel), &image), 0);
    EXPECT_EQ(::yugwime(reinterpret_cast<intptr_t>(&image), 0, 0, h(easel), 300, 2500, 4, 2, 0), 0);
    EXPECT_EQ(device(easel).page_blank, 0);
    EXPECT_EQ(yugfesl(h(easel)), 0);
    k.memory().set_largest_free(0);
    EXPECT_EQ(live_blocks(), baseline);
    const std::string bytes = file_text(file);
    const size_t at = bytes.find("\x1B*p0P\x1B*r4s2T\x1B*v6W" + std::string("\0\1\b\b\b\b", 6) + palette);
    ASSERT_NE(at, std::string::npos) << "the image with its own grey palette";
    EXPECT_EQ(bytes.find("\x1B*r4s2T", bytes.find("\x1B*r4s2T", at) + 1), std::string::npos) << "sent once";
    const size_t start = bytes.find("\x1B*v0S\x1B*r1A", at);
    ASSERT_NE(start, std::string::npos) << "black, index 0, is the foreground";
    EXPECT_NE(bytes.find("\x1B*rC\x1B*p1P", start), std::string::npos);
  }
}

TEST(PclImage, OneBitRowsAreInvertedAndTheLastByteMasked) {
  // 20 pixels a row: three bytes, the first two inverted, the third 0xF0 XOR its source.
  const uint8_t source[2 * 4] = {0x0F, 0xFF, 0xA5, 0x33, 0x00, 0x81, 0xFF, 0x00};
  host::ImageRecord image{};
  image.kind = 2;
  image.row_stride = 32;
  image.row_bytes = 4;
  image.pixel_count = 64;
  image.samples = source;
  uint8_t out[6] = {};
  int32_t count = 0;
  EXPECT_EQ(pcl::one_bit_rows(image, 0, 0, 20, 2, out, &count), 3);
  EXPECT_EQ(count, 2);
  const uint8_t expected[6] = {0xF0, 0x00, 0x55, 0xFF, 0x7E, 0x0F};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(expected, expected + 6));
  // Rows past the source's end are not read.
  EXPECT_EQ(pcl::one_bit_rows(image, 0, 1, 20, 5, out, &count), 3);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace driver_tests
