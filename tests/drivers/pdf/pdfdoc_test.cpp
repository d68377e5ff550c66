// The PDF document's structure: the objects of a small document byte for byte, the
// cross-reference table's offsets, the document information with the printer's author and
// the creation date, the pages of a document ended by a page end.
#include <regex>

#include "kel_source_dir.h"
#include "kernel/core/sysinfo.h"
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

class Document : public PdfPrinter {
 protected:
  // A red rectangle and a text on one page of an uncompressed GENERIC document.
  std::string small(const std::string& printer = "PLAIN", const std::string& advanced = "") {
    const std::string file = plain_printer(printer, advanced);
    return document(printer, file, [](void* h) {
      host::DeviceColourRequest red{};
      red.red = 65535;
      yugdlcl(h, &red, 1);
      yugsclr(h, red.handle);
      yugrect(h, 100, 100, 200, 100, 1);
      yugsclr(h, static_cast<host::EaselHandle*>(h)->easel->status.background_colour);
      yugtext(h, 100, 300, "Total (all)", 11);
    });
  }
};

TEST_F(Document, ASmallDocumentByteForByte) {
  const std::string text = small();
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(text, file_text(KEL_SOURCE_DIR "/tests/drivers/pdf/small_generic.pdf"));
}

TEST_F(Document, EveryCrossReferenceOffsetPointsAtItsObject) {
  const std::string text = small();
  ASSERT_NE(text.rfind("\nxref\r\n"), std::string::npos);
  const size_t xref = text.rfind("\nxref\r\n") + 1;
  const size_t startxref = text.find("startxref\r\n", xref);
  EXPECT_EQ(std::stoul(text.substr(startxref + 11)), xref);
  const std::string table = text.substr(xref, text.find("trailer", xref) - xref);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(table, m, std::regex("^xref\r\n0 ([0-9]+)\r\n")));
  const int count = std::stoi(m[1]);
  EXPECT_EQ(count, 8) << "catalog, outlines, pages, font, page, content, information";
  const std::string lines = table.substr(static_cast<size_t>(m.length(0)));
  ASSERT_EQ(lines.size(), static_cast<size_t>(20 * count)) << "every line is 20 bytes";
  EXPECT_EQ(lines.substr(0, 20), "0000000000 65535 f\r\n");
  for (int k = 1; k < count; ++k) {
    const std::string line = lines.substr(static_cast<size_t>(20 * k), 20);
    ASSERT_EQ(line.substr(10, 10), " 00000 n\r\n") << k;
    const size_t offset = std::stoul(line.substr(0, 10));
    EXPECT_EQ(text.substr(offset, std::to_string(k).size() + 6), std::to_string(k) + " 0 obj") << k;
  }
  EXPECT_NE(text.find("trailer\r\n<<\r\n/Size 8\r\n/Root 1 0 R\r\n/Info 7 0 R\r\n>>\r\nstartxref\r\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n");
}

TEST_F(Document, TheAuthorIsEscapedAndTheDateWrittenWithoutGeneric) {
  k.options().set_boolean("GENERIC", false, host::generic_option);
  // 5 March 2026 at 09:04:07.6; a fixed clock is at GMT.
  kernel::fix_clock(kernel::host_datetime({2026, 3, 5, 9, 4, 7}) + 0.6);
  const std::string text = small("AUTHOR", "\"Author\" = \"A (b) \\\\ c\"\n");
  kernel::fix_clock(-1);
  EXPECT_NE(text.find("/Author   (A \\(b\\) \\\\ c)\r\n/CreationDate (D:20260305090407+00)\r\n>>\r\nendobj\r\n"),
            std::string::npos)
      << object(text, 7);
}

TEST_F(Document, ACloseAfterAPageEndCountsThePagesDrawn) {
  const std::string file = plain_printer();
  const std::string text = document("PLAIN", file, [](void* h) {
    yugdot(h, 0, 0);
    yugflsh(h);
    yugdot(h, 0, 0);
    yugflsh(h);
  });
  EXPECT_NE(text.find("/Count 2\r/Kids [5 0 R 7 0 R]"), std::string::npos);
  EXPECT_NE(object(text, 9).find("/Producer"), std::string::npos) << "the numbers 5-8 are the two pages'";
  EXPECT_EQ(object(text, 10), "<no object>");
}

// A page's content stream holds its own operators alone, however much the page before it held:
// the second page after a long first page is the second page after a short one.
TEST_F(Document, APageAfterALongerOneHoldsItsOwnContentAlone) {
  const auto pages = [&](int32_t first_texts) {
    const std::string file = plain_printer("PLAIN" + std::to_string(first_texts));
    return document("PLAIN" + std::to_string(first_texts), file, [first_texts](void* h) {
      for (int32_t i = 0; i < first_texts; ++i) yugtext(h, 100, 100 + 10 * i, "A longer first page", 19);
      yugflsh(h);
      yugtext(h, 100, 300, "B", 1);
      yugflsh(h);
    });
  };
  const std::string after_long = pages(40), after_short = pages(1);
  EXPECT_EQ(closed, 0);
  EXPECT_GT(stream(after_long, 0).size(), 20 * stream(after_short, 1).size());
  EXPECT_EQ(stream(after_long, 1), stream(after_short, 1));
  EXPECT_EQ(stream(after_short, 1).find("longer"), std::string::npos) << stream(after_short, 1);
  EXPECT_NE(stream(after_short, 1).find("(B)Tj"), std::string::npos) << stream(after_short, 1);
}

}  // namespace
}  // namespace pdf_tests
