// Easels opened through the device manager on the shipped PCL5 printer and on copies of it
// with ADVANCED values of a test's own, each writing a file of its own that the tests' decoder
// reads back.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kel_source_dir.h"
#include "drivers/pcl/pclctl.h"
#include "tests/printing/devmgr_fixture.h"

namespace driver_tests {

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<no file>";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class PclPrinter : public printing_tests::DeviceManager {
 protected:
  ~PclPrinter() override {
    for (const std::string& f : files) std::remove(f.c_str());
  }

  // Points a printer's output at a file of the test's own; advanced adds ADVANCED values.
  // A printer other than PCL5 is a copy of it: its PCL5 keys copied under the new name.
  std::string output_of(const std::string& printer, const std::string& advanced = "") {
    if (printer != "PCL5") copy_printer(printer);
    const std::string file = "pcl_open_" + std::to_string(files.size()) + ".pcl";
    std::remove(file.c_str());
    files.push_back(file);
    EXPECT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\" + printer +
                                         "\\PRINTER SETUP\\OUTPUT]\n\"Device Type\" = \"disk\"\n\"Destination\" = \"" +
                                         file + "\"\n[CORE\\PRINTING\\PRINTERS\\" + printer + "\\ADVANCED]\n" + advanced,
                                     printer),
              0);
    return file;
  }
  void copy_printer(const std::string& name) {
    const std::string from = "CORE\\PRINTING\\PRINTERS\\PCL5";
    std::ifstream in(KEL_DEFAULT_REGISTRY_FILE);
    std::string text, line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') inside = line.rfind("[" + from + "\\", 0) == 0;
      if (inside) {
        if (line[0] == '[') line = "[CORE\\PRINTING\\PRINTERS\\" + name + line.substr(1 + from.size());
        text += line + "\n";
      }
    }
    ASSERT_EQ(k.registry().load_text(text, name), 0);
  }

  host::Easel* open(const std::string& printer, int32_t flags = 0, host::Status* status = nullptr) {
    EXPECT_EQ(use_printer(printer), 0);
    baseline = live_blocks();
    void* handle = nullptr;
    const host::Status s = ::yuggpre(&handle, -1, -1, -1, -1, flags, task());
    if (status) *status = s;
    return static_cast<host::Easel*>(handle);
  }
  void* h(host::Easel* easel) { return &easel->handle; }
  pcl::PclDevice& device(host::Easel* easel) { return static_cast<pcl::PrinterBlock*>(easel->driver_block)->device; }

  // The decoder's JSON summary of a file, with each page's raster rows.
  std::string decoded(const std::string& file) {
    const std::string command =
        "python3 " + std::string(KEL_SOURCE_DIR) + "/tests/drivers/pcl/pcl_decode.py --raster " + file + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<no decoder>";
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
  }

  std::vector<std::string> files;
  size_t baseline = 0;
};

}  // namespace driver_tests
