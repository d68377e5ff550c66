// The PDF driver through the device manager: the shipped PDF printer's open, a document of
// one page, the header of the printer's ADVANCED values, a query-only open, failures.
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

TEST_F(PdfPrinter, TheShippedPrinterWritesADocument) {
  const std::string file = output_of("PDF");
  host::Easel* easel = open("PDF");
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(easel->info.device_class, 3);
  EXPECT_EQ(easel->info.page_width, 2400);
  EXPECT_EQ(easel->info.page_height, 3149);
  EXPECT_EQ(doc(easel).x_offset, 75);
  EXPECT_EQ(doc(easel).page_base, 75 + 3149);
  EXPECT_EQ(doc(easel).nothing_drawn, 1);
  EXPECT_EQ(yugrect(h(easel), 0, 0, 300, 300, 1), 0);
  EXPECT_EQ(yugtext(h(easel), 300, 600, "Hello", 5), 0);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  const std::string text = file_text(file);
  EXPECT_EQ(text.substr(0, 16), std::string("%PDF-1.4\r%\xB0\xC0\xD0\xE0\r\n", 16));
  EXPECT_EQ(live_blocks(), baseline) << "the close frees what the open made";
}

}  // namespace
}  // namespace pdf_tests
