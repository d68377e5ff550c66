// Prints a printer document without its agent through the device manager and the PostScript
// driver on the default POSTSCRIPT printer: a byline caption, numbered paragraphs over three
// pages with page numbers and the (fixed) date, a rule between two paragraphs, a paragraph
// with a PREIMAGE read from a PNG file, one with a background, one with a FLYOVER note and
// paragraphs whose URLs hold "(", ")", "\", "#name" and "http:". pages_consumer.py reads the
// file back with ghostscript (text, pixels and a PDF that qpdf reads).
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "common/zuntf.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/files/catalogs.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"

namespace fs = std::filesystem;
using kel::ItemList;

namespace {

int failed(const char* step, kernel::Kernel& k) {
  std::fprintf(stderr, "pages_consumer: %s failed\n%s\n", step, k.log().all_text().c_str());
  return 1;
}

host::Status send(host::Object* object, int32_t selector, ItemList items) {
  return wobmth(object, nullptr, selector, items.count(), items.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pages_consumer OUT.ps IMAGE.png\n");
    return 2;
  }
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  k.modules().set_directories({KEL_MODULE_DIR});
  k.options().set_boolean("GENERIC", true);
  const fs::path file = fs::absolute(argv[1]);
  const std::string image = fs::absolute(argv[2]).string();
  const fs::path catalogs = file.parent_path() / "catalogs";
  std::error_code ec;
  fs::create_directories(catalogs, ec);
  k.catalogs().set_root(catalogs.string());
  fs::current_path(file.parent_path(), ec);

  const std::string name = file.filename().string();
  // A colour PostScript document with pdfmarks, made as the class factory makes it.
  ItemList make{kel::string_item(host::attr::class_namespace, "printer"),
                kel::string_item(host::attr::class_name, "document"),
                kel::result_item(host::attr::created_object, host::type::object),
                kel::string_item(527, name), kel::int_item(2334, 0),
                kel::int_item(627, 1), kel::int_item(2263, 1)};
  if (wobmth(wobggcb()->factory, nullptr, host::selector::create, make.count(), make.data()) != 0)
    return failed("the document", k);
  auto* d = static_cast<host::Object*>(kel::item_object(make[2]));
  if (!d) return failed("the document", k);
  if (send(d, 805, {}) != 0) return failed("doc_start", k);
  if (send(d, 1831, {kel::string_item(153, "Byline caption"), kel::char_item(1628, 'Y')}) != 0)
    return failed("the caption", k);
  const auto paragraph = [&](const std::string& text, ItemList more = {}) {
    ItemList items{kel::string_item(153, text)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    return send(d, 816, std::move(items));
  };
  kel::ColourValue red{};
  red.red = 255;
  const struct {
    const char* text;
    int16_t code;
    const char* value;
  } styled[] = {
      {"Before rule", 0, nullptr},
      {"After rule", 0, nullptr},
      {"Pictured", 696, image.c_str()},
      {"Filled", 0, nullptr},
      {"Noted", 1827, "Note (with) brackets \\ too"},
      {"Escaped link", 551, "http://example.com/a(b)c\\d"},
      {"Named link", 551, "#results"},
      {"Anchored link", 551, "http://example.com/page#part"},
  };
  for (const auto& s : styled) {
    host::Status status = 0;
    if (std::string(s.text) == "After rule" && send(d, 812, {kel::int_item(381, 6)}) != 0) return failed("the rule", k);
    if (std::string(s.text) == "Filled")
      status = paragraph(s.text, {kel::address_item(427, &red)});
    else if (s.value)
      status = paragraph(s.text, {kel::string_item(s.code, s.value)});
    else
      status = paragraph(s.text);
    if (status != 0) return failed(s.text, k);
  }
  for (int i = 1; i <= 160; ++i)
    if (paragraph("Paragraph " + std::to_string(i)) != 0) return failed("a paragraph", k);
  if (send(d, 806, {}) != 0) return failed("doc_end", k);
  if (k.objects().destroy(d) != 0) return failed("the document's end", k);
  fs::remove_all(catalogs, ec);
  return 0;
}
