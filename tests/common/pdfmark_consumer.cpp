// Writes a one-page PostScript file that carries the pdfmark text of a link annotation and
// of a bookmark whose title holds parentheses and a backslash, as the PostScript driver would
// write it: each piece of raw device text on its own line. pdfmark_consumer.py turns it into
// PDF with ghostscript and reads the result with qpdf.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/pdfmark.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "tests/common/pdfmark_items.h"
#include "tests/support/fake_easel.h"

using kel::PdfmarkItem;
using testing_support::pdfmark_group;
using testing_support::pdfmark_integer;
using testing_support::pdfmark_item;
using testing_support::pdfmark_rectangle;
using testing_support::pdfmark_text;
namespace value = kel::pdfmark_value;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdfmark_consumer OUT.ps\n");
    return 2;
  }
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  testing_support::FakeEasel easel;
  void* handle = nullptr;
  if (yuggpre(&handle, -1, -1, -1, -1, 0, nullptr) != 0 || !handle) return 1;

  // A letter page at 300 dots per inch with one-inch margins.
  auto context = std::make_unique<kel::PrintContext>();
  context->easel = context->drawing_easel = handle;
  context->x_resolution = context->y_resolution = 300;
  context->page_height = 3300;
  context->left_margin = context->bottom_margin = 300;
  easel.calls.clear();

  // A link over the first line of text, as the printer destination marks a cell's URL.
  PdfmarkItem colour = pdfmark_item("Color", value::colour);
  colour.colour = 1;
  const std::vector<PdfmarkItem> link = {
      pdfmark_text("Action", "<< /S /URI /URI (http://example.com/report) >>", value::raw),
      pdfmark_rectangle("Rect", 300, 600, 600, 150),
      pdfmark_item("Border", value::array_start),
      pdfmark_integer(nullptr, 0),
      pdfmark_integer(nullptr, 0),
      pdfmark_integer(nullptr, 0),
      pdfmark_item(nullptr, value::array_end),
      colour};
  const kel::PdfmarkRequest annotation{kel::pdfmark_kind::annotation, "Link", 4, link.data(),
                                       static_cast<int32_t>(link.size())};
  // A bookmark whose title would break an unescaped PostScript string.
  const std::vector<PdfmarkItem> view = {pdfmark_rectangle("FitR", 0, 0, 300, 150)};
  const PdfmarkItem view_group = pdfmark_group("View", view);
  const std::vector<PdfmarkItem> bookmark = {pdfmark_text("Title", "Means (by group) a\\b"),
                                             pdfmark_integer("Page", 1), view_group};
  const kel::PdfmarkRequest outline{kel::pdfmark_kind::outline, nullptr, 0, bookmark.data(),
                                    static_cast<int32_t>(bookmark.size())};
  if (pdf_spcl(context.get(), nullptr, &annotation) != 0) return 1;
  if (pdf_spcl(context.get(), nullptr, &outline) != 0) return 1;

  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fputs("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n", out);
  std::fputs("<< /PageSize [612 792] >> setpagedevice\n", out);
  std::fputs("/pdfmark where {pop} {userdict /pdfmark /cleartomark load put} ifelse\n", out);
  const std::string raw = "<raw>";
  for (const std::string& call : easel.calls_of("yugtext")) {
    const size_t at = call.find(raw);
    if (at == std::string::npos) return 1;
    std::fprintf(out, "%s\n", call.substr(at + raw.size()).c_str());
  }
  std::fputs("/Helvetica findfont 12 scalefont setfont\n72 630 moveto (Means by group) show\n",
             out);
  std::fputs("showpage\n%%EOF\n", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
