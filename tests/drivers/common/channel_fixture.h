// The output channel on easels that the device manager opens over the recording driver:
// printers of the tests' own, each writing a DISK file of its own in the working directory,
// and the protocols the cases name.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/common/yugpio.h"
#include "kernel/files/files.h"
#include "tests/printing/devmgr_fixture.h"

namespace driver_tests {

constexpr char channel_registry[] = R"(
[CORE\PRINTING\PROTOCOLS]
"Data Encoding" = 1
[CORE\PRINTING\PROTOCOLS\HEXU]
"Data Encoding" = 1
[CORE\PRINTING\PROTOCOLS\HEXL]
"Data Encoding" = 3
[CORE\PRINTING\PROTOCOLS\ORF0]
"Data Encoding" = 2
[CORE\PRINTING\PROTOCOLS\ESC]
"Characters Encoded" = "\x1B"
"Character Start" = "^"
"Length Size" = 2
[CORE\PRINTING\PROTOCOLS\ESCHEX]
"Characters Encoded" = "\x1B"
"Character Start" = "^"
"Data Encoding" = 1
[CORE\PRINTING\PROTOCOLS\LEN1]
"Length Size" = 1
[CORE\PRINTING\PROTOCOLS\LEN2]
"Length Size" = 2
[CORE\PRINTING\PROTOCOLS\WRAP]
"Buffer Start" = "<"
"Buffer End" = ">"
[CORE\PRINTING\PROTOCOLS\PAD]
"Buffer Size" = 8
"Padding" = "."
[CORE\PRINTING\PROTOCOLS\FILE]
"File Start" = "%!"
"File End" = "%%EOF"
"Buffer Size" = 8
"Padding" = "."
[CORE\PRINTING\PROTOCOLS\FILES]
"File Start" = "%!"
"File End" = "%%EOF"
[CORE\PRINTING\PROTOCOLS\HEX80]
"Buffer Size" = 80
"Data Encoding" = 1
)";

class Channel : public printing_tests::DeviceManager {
 protected:
  Channel() { EXPECT_EQ(k.registry().load_text(channel_registry, "channel"), 0); }
  ~Channel() override {
    for (const std::string& file : files_) std::remove(file.c_str());
  }

  // A printer over the recording driver; advanced and output are further value lines of its
  // ADVANCED and PRINTER SETUP\OUTPUT keys. Answers the file it prints to.
  std::string add_printer(const std::string& name, const std::string& advanced = "",
                          const std::string& output = "") {
    const std::string file = "driver_channel_" + name + ".out";
    std::remove(file.c_str());
    files_.push_back(file);
    const std::string text = "[CORE\\PRINTING\\PRINTERS\\" + name + "\\ADVANCED]\n\"DRIVER\" = \"KELTSTP\"\n" +
                             advanced + "\n[CORE\\PRINTING\\PRINTERS\\" + name +
                             "\\PRINTER SETUP\\OUTPUT]\n\"Device Type\" = \"disk\"\n\"Destination\" = \"" +
                             file + "\"\n" + output + "\n";
    EXPECT_EQ(k.registry().load_text(text, name), 0);
    return file;
  }

  // Opens a printer easel on the printer, as a driver of the language sees it.
  host::Easel* open_easel(const std::string& printer, const char* language = "PSL") {
    EXPECT_EQ(use_printer(printer), 0);
    void* handle = nullptr;
    EXPECT_EQ(yuggpre(&handle, -1, -1, 100, -1, 0, task()), 0);
    auto* easel = static_cast<host::Easel*>(handle);
    if (easel) std::memcpy(easel->language, language, 3);
    return easel;
  }
  void close_easel(host::Easel* easel) { EXPECT_GE(yugfesl(easel), 0); }

  static std::string file_text(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "<no file>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // What the driver's records hold, one string per record packed and ended.
  struct Result {
    host::Status open = 0;
    host::Status close = 0;
    std::string output;
  };
  Result print(const std::string& printer, const std::string& file, const std::vector<std::string>& records,
               int32_t copies = 1, host::FileOpenBlock attributes = {0, 0x20}) {
    Result r;
    host::Easel* easel = open_easel(printer);
    if (!easel) return r;
    OutputControlBlock* block = nullptr;
    r.open = yugpopn(easel, &attributes, 0, &block);
    if (block) {
      for (const std::string& record : records) {
        yugppack(block, record.data(), static_cast<int32_t>(record.size()), nullptr);
        yugpwrt(block);
      }
      r.close = yugpcls(block, copies);
    }
    close_easel(easel);
    r.output = file_text(file);
    return r;
  }

  // Temporary files left in the kernel's directory for them.
  size_t temporary_files() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(k.files().temporary_directory())) {
      (void)entry;
      ++n;
    }
    return n;
  }

 private:
  std::vector<std::string> files_;
};

}  // namespace driver_tests
