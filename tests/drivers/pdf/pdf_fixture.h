// Easels opened through the device manager on the shipped PDF printer and on printers made
// from it, each writing to a file of the test's own; the document control block the
// driver hangs from the easel; the file's bytes and the objects in it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/pdf/pdfctl.h"
#include "host/sysinfo.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"
#include "tests/kernel/temp_dir.h"
#include "tests/printing/devmgr_fixture.h"

namespace pdf_tests {

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<no file>";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class PdfPrinter : public printing_tests::DeviceManager {
 protected:
  PdfPrinter() {
    k.catalogs().set_root(root.path());  // the kernel ships the core fonts' metrics there
    k.options().set_boolean("GENERIC", true, host::generic_option);
  }
  // KEL_KEEP_PDF in the environment keeps the files for a look.
  ~PdfPrinter() override {
    if (std::getenv("KEL_KEEP_PDF")) return;
    for (const std::string& f : files) std::remove(f.c_str());
  }

  // Points a printer's output at a file of the test's own; advanced adds ADVANCED values.
  std::string output_of(const std::string& printer, const std::string& advanced = "") {
    const std::string file = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                             std::to_string(files.size()) + ".pdf";
    std::remove(file.c_str());
    files.push_back(file);
    EXPECT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\" + printer +
                                         "\\PRINTER SETUP\\OUTPUT]\n\"Device Type\" = \"disk\"\n\"Destination\" = \"" +
                                         file + "\"\n[CORE\\PRINTING\\PRINTERS\\" + printer + "\\ADVANCED]\n" + advanced,
                                     printer),
              0);
    return file;
  }
  // A new printer like PDF: its keys copied under another name, without the ADVANCED values
  // a line of drop names.
  void copy_printer(const std::string& name, const std::vector<std::string>& drop = {}) {
    const std::string from = "CORE\\PRINTING\\PRINTERS\\PDF";
    std::ifstream in(KEL_DEFAULT_REGISTRY_FILE);
    std::string text, line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') inside = line.rfind("[" + from + "\\", 0) == 0 || line == "[" + from + "]";
      if (!inside) continue;
      bool dropped = false;
      for (const std::string& d : drop) dropped = dropped || line.rfind("\"" + d + "\"", 0) == 0;
      if (dropped) continue;
      if (line[0] == '[') line = "[CORE\\PRINTING\\PRINTERS\\" + name + line.substr(1 + from.size());
      text += line + "\n";
    }
    ASSERT_EQ(k.registry().load_text(text, name), 0);
  }

  host::Easel* open(const std::string& printer, int32_t flags = 0, host::Status* status = nullptr) {
    EXPECT_EQ(use_printer(printer), 0);
    baseline = live_blocks();
    void* handle = nullptr;
    const host::Status s = yuggpre(&handle, -1, -1, -1, -1, flags, task());
    if (status) *status = s;
    return static_cast<host::Easel*>(handle);
  }
  void* h(host::Easel* easel) { return &easel->handle; }
  pdf::DocumentBlock& doc(host::Easel* easel) { return pdf::driver_block(easel)->document; }

  // A printer like PDF whose streams are written uncompressed, its output in a file.
  std::string plain_printer(const std::string& name = "PLAIN", const std::string& advanced = "") {
    copy_printer(name);
    return output_of(name, "\"Compression Level\" = 0\n" + advanced);
  }
  // Opens the printer, draws and closes; the file's bytes.
  std::string document(const std::string& printer, const std::string& file, const std::function<void(void*)>& draw,
                       int32_t flags = 0) {
    host::Easel* easel = open(printer, flags);
    EXPECT_NE(easel, nullptr);
    if (!easel) return "";
    draw(h(easel));
    closed = yugfesl(h(easel));
    return file_text(file);
  }
  // The n-th stream's bytes of a file (0: the first), as many as its /Length says.
  static std::string stream(const std::string& text, int n = 0) {
    size_t at = 0;
    for (int i = 0; i <= n; ++i) {
      at = text.find("stream\r\n", at);
      if (at == std::string::npos) return "<no stream>";
      at += 8;
    }
    const size_t length = text.rfind("/Length ", at);
    if (length == std::string::npos) return "<no length>";
    return text.substr(at, std::stoul(text.substr(length + 8, 12)));
  }
  // Object k's text from "k 0 obj" to its "endobj".
  static std::string object(const std::string& text, int k) {
    const std::string head = std::to_string(k) + " 0 obj";
    size_t at = 0;
    while ((at = text.find(head, at)) != std::string::npos) {
      if (at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n') break;
      ++at;
    }
    if (at == std::string::npos) return "<no object>";
    return text.substr(at, text.find("endobj", at) + 6 - at);
  }
  // What the first page's content stream holds after its prefix.
  static constexpr char first_prefix[] = "q 1 0 0 1 18 0 cm 0 0 0 rg 0 0 0 RG 0.24 w 1 J 1 j []0 d ";

  host::Status closed = 1;
  testing_support::TempDir root;
  std::vector<std::string> files;
  size_t baseline = 0;  // the blocks before the last open
};

}  // namespace pdf_tests
