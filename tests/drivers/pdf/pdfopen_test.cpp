// The PDF driver's open and close through the device manager: the shipped PDF printer, the
// header and compression of the printer's ADVANCED values, a landscape request, a grey
// printer, documents with nothing drawn or ended by a page end, the printer's own copies, a
// query-only open, and failures of memory and of the output.
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

// Follows one document from open to file: the geometry and block values are checked while the
// easel is open, then two drawing calls and the close must leave a finished PDF and no extra live
// blocks.
TEST_F(PdfPrinter, TheShippedPrinterWritesADocument) {
  const std::string file = output_of("PDF");
  host::Easel* easel = open("PDF");
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(easel->info.device_class, 3);
  EXPECT_EQ(easel->info.page_width, 2400);
  EXPECT_EQ(easel->info.page_height, 3149);
  EXPECT_EQ(std::string(easel->language, 3), "PDF");
  // This refers to the open easel's own block, so every check through it has to come before
  // yugfesl, which frees what the open made.
  const pdf::DocumentBlock& d = doc(easel);
  EXPECT_EQ(std::string(d.eye_catcher, 8), "pdfDCB  ");
  EXPECT_EQ(d.x_offset, 75);
  EXPECT_EQ(d.page_base, 75 + 3149);
  // The 150 is the 75-dot offset taken on both sides. At 300 dots per inch the 2551 by 3300 dots
  // come to 612.24 by 792 points, which is the 612 by 792 of the MediaBox checked after the close.
  EXPECT_EQ(d.media_width, 2401 + 150);
  EXPECT_EQ(d.media_height, 3150 + 150);
  EXPECT_EQ(d.compression_method, 3);
  EXPECT_EQ(d.compression_level, 3);
  EXPECT_EQ(d.current_colour, easel->status.text_colour) << "the prefix wrote the foreground";
  EXPECT_EQ(d.next_object, 7) << "the default font 4, the first page 5 and 6";
  EXPECT_EQ(d.nothing_drawn, 1);
  EXPECT_EQ(yugrect(h(easel), 0, 0, 300, 300, 1), 0);
  EXPECT_EQ(yugtext(h(easel), 300, 600, "Hello", 5), 0);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  const std::string text = file_text(file);
  EXPECT_EQ(text.substr(0, 16), std::string("%PDF-1.4\r%\xB0\xC0\xD0\xE0\r\n", 16));
  EXPECT_NE(text.find("/MediaBox [0 0 612 792]"), std::string::npos);
  EXPECT_NE(text.find("/Filter /FlateDecode"), std::string::npos);
  EXPECT_EQ(live_blocks(), baseline) << "the close frees what the open made";
}

// Each case runs a whole document on its own copy of the printer. A level outside the range, such
// as 12 or -1, falls back to 3; level 0 also turns the method to 0; an unknown method 5 becomes 3
// but keeps its valid level 9.
TEST_F(PdfPrinter, TheHeaderAndCompressionFollowTheAdvancedValues) {
  struct Case {
    const char* name;
    std::vector<std::string> drop;
    std::string advanced;
    const char* header;
    int32_t method, level;
  } cases[] = {
      {"no values", {"Language Level", "Version"}, "", "%PDF-2.0", 3, 3},
      {"1.3", {"Language Level", "Version"}, "\"Language Level\" = 1\n\"Version\" = 3\n", "%PDF-1.3", 3, 3},
      {"level 0", {}, "\"Compression Level\" = 0\n", "%PDF-1.4", 0, 0},
      {"level 12", {}, "\"Compression Level\" = 12\n", "%PDF-1.4", 3, 3},
      {"level -1", {}, "\"Compression Level\" = -1\n", "%PDF-1.4", 3, 3},
      {"method 5", {}, "\"Compression Method\" = 5\n\"Compression Level\" = 9\n", "%PDF-1.4", 3, 9},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name per case (ADV0, ADV1 and so on) keeps one case's values and output file from
    // reaching the next.
    const std::string printer = "ADV" + std::to_string(n++);
    copy_printer(printer, c.drop);
    const std::string file = output_of(printer, c.advanced);
    // The block is gone once the document is closed, so the callback copies the two values out.
    // The -1 matches no expected value, so a callback that never ran shows up as a failure.
    int32_t method = -1, level = -1;
    const std::string text = document(printer, file, [&](void* h) {
      const pdf::DocumentBlock& d = doc(static_cast<host::EaselHandle*>(h)->easel);
      method = d.compression_method;
      level = d.compression_level;
      yugrect(h, 0, 0, 100, 100, 1);
    });
    EXPECT_EQ(method, c.method);
    EXPECT_EQ(level, c.level);
    // A shorter text must stop here, because substr(16, 8) below throws when the string has fewer
    // than 16 bytes.
    ASSERT_GE(text.size(), 16u);
    // The header's eight bytes, then the first object.
    EXPECT_EQ(text.substr(0, 16), std::string(c.header) + std::string("\r%\xB0\xC0\xD0\xE0\r\n", 8));
    EXPECT_EQ(text.substr(16, 8), "6 0 obj\r");
    // The filter entry must appear exactly when the method is 3, so the level 0 case also proves
    // that its absence is written correctly.
    EXPECT_EQ(text.find("/Filter") != std::string::npos, c.method == 3);
    if (c.method == 0) {
      EXPECT_NE(text.find("<</Length "), std::string::npos);
    }
  }
}

// The page's stream is the one zlib makes of its content at the printer's level: a level
// read but not handed to the compressor (or handed to it only at the open, and lost at a
// reset) would give another stream at every level but one.
TEST_F(PdfPrinter, ThePageIsCompressedAtThePrintersLevel) {
  struct Case {
    const char* advanced;
    int level;
  } cases[] = {{"", 3}, {"\"Compression Level\" = 1\n", 1}, {"\"Compression Level\" = 6\n", 6},
               {"\"Compression Level\" = 9\n", 9}, {"\"Compression Level\" = 12\n", 3}};
  // Two streams are added per case, so case i has its first page at 2i: index 0 is level 3, index
  // 2 level 1, index 4 level 6 and index 6 level 9.
  std::vector<std::string> streams;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string printer = "LEVEL" + std::to_string(n++);
    copy_printer(printer);
    const std::string file = output_of(printer, c.advanced);
    // Two pages of a table's rules and texts: the second page's stream follows a reset.
    const std::string text = document(printer, file, [](void* h) {
      for (int page = 0; page < 2; ++page) {
        for (int row = 0; row < 60; ++row) {
          for (int column = 0; column < 6; ++column) {
            const int x = 20 + 300 * column, y = 40 + 45 * row;
            yugrect(h, x, y, 300, 2, 1);
            // The row number runs through 0 to 12 in a mixed order, which gives the compressor
            // repeated but not identical text. Row 11 gives 77 % 13 = 12, so its last cell is the
            // "Row 12 col 5" looked for below.
            const std::string cell = "Row " + std::to_string(row * 7 % 13) + " col " + std::to_string(column);
            yugtext(h, x + 10, y + 30, cell.c_str(), static_cast<int32_t>(cell.size()));
          }
        }
        yugflsh(h);
      }
    });
    for (int page = 0; page < 2; ++page) {
      const std::string packed = stream(text, page);
      // uncompress takes the buffer's size in length and returns the real size there. Content
      // above one mebibyte would give an error instead of Z_OK, so a larger test page needs a
      // larger buffer.
      std::string content(1 << 20, '\0');
      uLongf length = content.size();
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(content.data()), &length,
                           reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
                Z_OK);
      content.resize(length);
      EXPECT_NE(content.find("(Row 12 col 5)"), std::string::npos);
      std::string again(compressBound(length), '\0');
      uLongf again_length = again.size();
      // compress2 uses zlib's default window, memory level and strategy, so the byte comparison
      // ties the driver to these as well as to the level.
      ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(again.data()), &again_length,
                          reinterpret_cast<const Bytef*>(content.data()), length, c.level),
                Z_OK);
      again.resize(again_length);
      EXPECT_EQ(packed, again) << "page " << page;
      streams.push_back(packed);
    }
  }
  EXPECT_NE(streams[2], streams[4]) << "levels 1 and 6 give the page other streams";
  EXPECT_NE(streams[0], streams[6]) << "levels 3 and 9 give the page other streams";
}

// The 2 passed to open is the landscape request. The drawable width and height change places
// against the portrait open, 3149 by 2400 instead of 2400 by 3149.
TEST_F(PdfPrinter, ALandscapeRequestTurnsAPortraitPage) {
  const std::string file = output_of("PDF");
  host::Easel* easel = open("PDF", 2);
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(easel->info.page_width, 3149);
  EXPECT_EQ(easel->info.page_height, 2400);
  EXPECT_EQ(doc(easel).rotation, 90);
  EXPECT_EQ(doc(easel).x_offset, 75) << "the top margin in dots";
  yugrect(h(easel), 0, 0, 300, 300, 1);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_NE(file_text(file).find("/Rotate 180 \r\n"), std::string::npos);
}

TEST_F(PdfPrinter, AGreyPrinterKeepsThePermanentColoursAndGreysTheRest) {
  copy_printer("GREY");
  // Level 0 leaves the page content uncompressed, so the colour operators can be searched for as
  // plain text.
  const std::string file = output_of("GREY", "\"Color Space\" = \"Grayscale\"\n\"Compression Level\" = 0\n");
  const std::string text = document("GREY", file, [](void* h) {
    host::DeviceColourRequest grey{};
    grey.red = grey.green = grey.blue = 30000;
    // A failed ASSERT inside the callback returns from the lambda only; the test goes on to the
    // stream checks after it.
    ASSERT_EQ(yugdlcl(h, &grey, 1), 0);
    EXPECT_EQ(grey.status, 1) << "29999 is not 30000";
    uint16_t shown[3] = {};
    ASSERT_EQ(yugdqcl(h, grey.handle, shown), 0);
    EXPECT_EQ(shown[0], 29999);
    yugsclr(h, grey.handle);
    yugdot(h, 0, 0);
  });
  // The opening colour is still written with the three-part rg and RG, even on a grey printer. The
  // 18 in the matrix is the 75-dot offset in points: 75 * 72 / 300.
  EXPECT_EQ(stream(text).substr(0, 38), "q 1 0 0 1 18 0 cm 0 0 0 rg 0 0 0 RG 0.");
  // The allocated colour uses the one-part g and G instead: 29999 / 65535 is 0.4578, written as
  // 0.458.
  EXPECT_NE(stream(text).find("0.458   g 0.458   G "), std::string::npos) << stream(text);
}

// A colour is allocated as red and selected, then changed to blue under the same handle. The next
// selection must write blue, so codes kept from the allocation would fail here.
TEST_F(PdfPrinter, ChangedColoursWriteTheirNewCodes) {
  const std::string file = plain_printer();
  const std::string text = document("PLAIN", file, [](void* h) {
    host::DeviceColourRequest c{};
    c.red = 65535;
    ASSERT_EQ(yugdlcl(h, &c, 1), 0);
    yugsclr(h, c.handle);
    c.red = 0;
    c.blue = 65535;
    ASSERT_EQ(yugdmcl(h, &c, 1), 0);
    // Selecting colour 0 in between makes the handle a real change of colour again, so the check
    // does not depend on what selecting the current colour twice would write.
    yugsclr(h, 0);
    yugsclr(h, c.handle);
    EXPECT_EQ(yugdfrf(h, 1), 0) << "releasing a font does nothing";
  });
  EXPECT_NE(stream(text).find("0.000   0.000   1.000   rg 0.000   0.000   1.000   RG "), std::string::npos)
      << stream(text);
}

// The file appears only if something was drawn: an open followed directly by a close succeeds,
// creates no file and still frees its blocks.
TEST_F(PdfPrinter, NothingDrawnReachesNoOutput) {
  const std::string file = output_of("PDF");
  host::Easel* easel = open("PDF");
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_EQ(file_text(file), "<no file>") << "copies 0";
  EXPECT_EQ(live_blocks(), baseline);
}

TEST_F(PdfPrinter, ThePrintersOwnCopiesWriteTheFileOnce) {
  copy_printer("COPY");
  const std::string file = output_of("COPY", "\"Copy\" = \"Y\"\n");
  const std::string text = document("COPY", file, [](void* h) {
    // The count is set after the open and before the close. With "Copy" = "Y" the three copies
    // must not become three documents in the file, so the header is found at 0 and nowhere after
    // it.
    static_cast<host::EaselHandle*>(h)->easel->options.copies = 3;
    yugdot(h, 0, 0);
  });
  EXPECT_EQ(text.find("%PDF-"), 0u);
  EXPECT_EQ(text.find("%PDF-", 1), std::string::npos);
}

// A query-only easel has no output and its block lacks the eye catcher, yet drawing and closing
// must still return 0 so that callers need no special case.
TEST_F(PdfPrinter, AQueryOnlyOpenWritesNothing) {
  const std::string file = output_of("PDF");
  host::Easel* easel = open("PDF", host::easel_open::query_only);
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(doc(easel).output, nullptr);
  EXPECT_NE(std::string(doc(easel).eye_catcher, 8), "pdfDCB  ");
  EXPECT_EQ(yugrect(h(easel), 0, 0, 300, 300, 1), 0) << "nothing to write to";
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_EQ(file_text(file), "<no file>");
  EXPECT_EQ(live_blocks(), baseline);
}

TEST_F(PdfPrinter, EveryAllocationOfTheOpenCanFail) {
  const std::string file = output_of("PDF");
  // Count the open's allocations, then fail each in turn.
  EXPECT_EQ(use_printer("PDF"), 0);
  const int64_t before = k.memory().allocation_count();
  host::Easel* easel = open("PDF");
  ASSERT_NE(easel, nullptr);
  // The count is taken before the close, so only the open's allocations are numbered for the loop.
  const int64_t count = k.memory().allocation_count() - before;
  yugfesl(h(easel));
  // Guards the loop below: with a count near zero it would pass while testing hardly anything.
  ASSERT_GT(count, 10);
  for (int64_t n = 1; n <= count; ++n) {
    SCOPED_TRACE(n);
    k.memory().fail_nth(n);
    host::Status status = 0;
    easel = open("PDF", 0, &status);
    // Failures are switched off before the drawing and the close, so that a failure in this round
    // can come only from the open.
    k.memory().clear_failures();
    if (easel) {
      // An allocation the open does not need to fail (a registry read's, a log's) leaves an
      // open easel; it closes cleanly.
      EXPECT_EQ(yugrect(h(easel), 0, 0, 10, 10, 1), 0);
      EXPECT_EQ(yugfesl(h(easel)), 0);
    } else {
      EXPECT_EQ(status, host::status::no_memory);
      EXPECT_EQ(file_text(file), "<no file>");
    }
    // A file left by a round whose open succeeded would break the "<no file>" check of a later
    // round that fails.
    std::remove(file.c_str());
    EXPECT_EQ(live_blocks(), baseline);
  }
}

TEST_F(PdfPrinter, AFailingOutputReachesTheCaller) {
  output_of("PDF");
  host::Easel* easel = open("PDF");
  ASSERT_NE(easel, nullptr);
  yugrect(h(easel), 0, 0, 300, 300, 1);
  // Armed after the drawing, so the first write from here on fails and the close has to report it.
  // The blocks must be freed even on this path.
  k.files().fail_write_nth(1);
  EXPECT_LT(yugfesl(h(easel)), 0);
  k.files().fail_write_nth(0);
  EXPECT_EQ(live_blocks(), baseline);
}

TEST_F(PdfPrinter, ADocumentWithoutMemoryForItsPagesReportsIt) {
  const std::string file = plain_printer();
  host::Easel* easel = open("PLAIN");
  ASSERT_NE(easel, nullptr);
  yugdot(h(easel), 0, 0);
  // The content buffer cannot grow: the page end and the close say so, and nothing is copied.
  k.memory().fail_above(4096);
  // The 400 texts hold 4000 characters before any operators are added, enough to push the content
  // past the 4096-byte limit. Their own results are ignored; the page end is where the failure
  // must show.
  for (int i = 0; i < 400; ++i) yugtext(h(easel), 0, 0, "0123456789", 10);
  EXPECT_EQ(yugflsh(h(easel)), host::status::no_memory);
  // Memory is available again before the close, so its no_memory shows that the document remembers
  // the earlier failure and does not write a file with a damaged page.
  k.memory().clear_failures();
  EXPECT_EQ(yugfesl(h(easel)), host::status::no_memory);
  EXPECT_EQ(file_text(file), "<no file>");
  EXPECT_EQ(live_blocks(), baseline);
}

}  // namespace
}  // namespace pdf_tests
