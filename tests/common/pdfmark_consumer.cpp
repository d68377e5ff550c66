// Prints a one-page PostScript document through the device manager and the PostScript
// driver on the shipped POSTSCRIPT printer: a line of text, the pdfmark text of a link
// annotation over it and of a bookmark whose title holds parentheses and a backslash, as
// the printer destination sends them. pdfmark_consumer.py turns the file into PDF with
// ghostscript, reads the result with qpdf and finds the text under the link with pdftotext.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/pdfmark.h"
#include "common/prtctx.h"
#include "host/printing.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/tasks.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/registry.h"
#include "tests/common/pdfmark_items.h"

using kel::PdfmarkItem;
using testing_support::pdfmark_group;
using testing_support::pdfmark_integer;
using testing_support::pdfmark_item;
using testing_support::pdfmark_rectangle;
using testing_support::pdfmark_text;
namespace value = kel::pdfmark_value;
namespace fs = std::filesystem;

namespace {

int failed(const char* step) {
  std::fprintf(stderr, "pdfmark_consumer: %s failed\n", step);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdfmark_consumer OUT.ps\n");
    return 2;
  }
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  const fs::path file = fs::absolute(argv[1]);
  const fs::path catalogs = file.parent_path() / "catalogs";
  std::error_code ec;
  fs::create_directories(catalogs, ec);
  k.catalogs().set_root(catalogs.string());
  // The printer writes in the file's directory.
  fs::current_path(file.parent_path(), ec);
  const std::string output = "[CORE\\PRINTING\\PRINTERS\\POSTSCRIPT\\PRINTER SETUP\\OUTPUT]\n"
                             "\"Device Type\" = \"disk\"\n\"Destination\" = \"" +
                             file.filename().string() + "\"\n";
  if (k.registry().load_text(output, "consumer") != 0) return failed("the registry");
  host::TaskContext* task = k.tasks().task_context();
  host::PrinterOptionItem printer{};
  printer.code = host::printer_option::printer_name;
  printer.length = 10;
  printer.buffer = const_cast<char*>("POSTSCRIPT");
  if (yugspop(task, &printer, 1) != 0) return failed("yugspop");
  void* handle = nullptr;
  if (yuggpre(&handle, -1, -1, -1, -1, 0, task) != 0 || !handle) return failed("yuggpre");

  // The printer's page at 300 dots per inch, as the printer destination takes it from the
  // easel, with one-inch margins.
  auto context = std::make_unique<kel::PrintContext>();
  context->easel = context->drawing_easel = handle;
  context->x_resolution = context->y_resolution = 300;
  context->page_height = static_cast<host::Easel*>(handle)->info.page_height;
  context->left_margin = context->bottom_margin = 300;

  // The line of text the link covers, in 12-point Helvetica.
  host::FontRequest request{};
  request.font.family = request.font.charset = request.font.style = request.font.weight = -1;
  request.font.width = -1;
  request.font.size = 120;
  request.typeface = "Helvetica";
  int32_t font = 0;
  if (host::failed(yugdgtf(handle, &font, &request)) || host::failed(yugfont(handle, font)))
    return failed("the font");
  const std::string line = "Means by group";
  if (yugtext(handle, 300, 600, line.data(), static_cast<int32_t>(line.size())) != 0) return failed("yugtext");

  // A link over the line (its top 50 dots above the baseline, its foot 25 below), as the
  // printer destination marks a cell's URL.
  const host::DeviceColourRequest blue{0, 0, 0, 65535, 0, 0};
  PdfmarkItem colour = pdfmark_item("Color", value::colour);
  colour.colour = &blue;
  const std::vector<PdfmarkItem> link = {
      pdfmark_text("Action", "<< /S /URI /URI (http://example.com/report) >>", value::raw),
      pdfmark_rectangle("Rect", 300, 550, 600, 75),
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
  if (pdf_spcl(context.get(), nullptr, &annotation) != 0) return failed("the link");
  if (pdf_spcl(context.get(), nullptr, &outline) != 0) return failed("the bookmark");
  yugflsh(handle);
  const host::Status closed = yugfesl(handle);
  fs::remove_all(catalogs, ec);
  return closed == 0 ? 0 : failed("yugfesl");
}
