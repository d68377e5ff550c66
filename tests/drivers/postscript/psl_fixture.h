// An easel of the tests' own with a PostScript printer control block hung from it, its
// colour resource list and its two permanent colours, as the device open leaves them. The
// easel's sclr and back entries record the handles they are called with.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/common/yugprsc.h"
#include "drivers/postscript/pslclr.h"
#include "drivers/postscript/pslctl.h"
#include "drivers/postscript/psldoc.h"
#include "drivers/postscript/psldraw.h"
#include "host/sysinfo.h"
#include "kernel/core/options.h"
#include "kernel/files/files.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {

class PostscriptEasel : public DriverKernel {
 protected:
  PostscriptEasel() : easel(std::make_unique<host::Easel>()) {
    easel->handle.easel = easel.get();
    easel->context = task();
    std::memcpy(easel->driver_name, "KELPDPSL", 8);
    easel->device_entries[host::device_entry::sclr] = reinterpret_cast<host::EaselEntry>(&record_sclr);
    easel->device_entries[host::device_entry::back] = reinterpret_cast<host::EaselEntry>(&record_back);
    selected().clear();
    backgrounds().clear();
    live_before = live_blocks();
  }
  ~PostscriptEasel() override { close(); }

  // Makes the block on a colour (1) or grey (0) device; false when that failed.
  bool open(int16_t colour) {
    easel->options.colour = colour;
    block = std::make_unique<psl::PrinterBlock>();
    std::memcpy(block->eye_catcher, psl::printer_block_tag, 8);
    block->document.printer = block.get();
    block->document.context = task();
    if (host::failed(yugprsalloc(task(), &block->document.colours, nullptr))) return false;
    if (host::failed(psl::InitializeColorList(task(), block.get(), colour))) {
      yugprsfree(block->document.colours);
      block.reset();
      return false;
    }
    easel->driver_block = block.get();
    easel->status.text_colour = foreground()->handle;
    easel->status.background_colour = background()->handle;
    return true;
  }
  void close() {
    if (!block) return;
    psl::TerminateColorList(block.get());
    easel->driver_block = nullptr;
    block.reset();
  }
  void* handle() { return &easel->handle; }
  psl::ColourRecord* foreground() { return static_cast<psl::ColourRecord*>(block->colours); }
  psl::ColourRecord* background() {
    psl::ColourRecord* r = foreground();
    while (r->older) r = static_cast<psl::ColourRecord*>(r->older);
    return r;
  }

  static std::vector<int32_t>& selected() {
    static std::vector<int32_t> handles;
    return handles;
  }
  static std::vector<int32_t>& backgrounds() {
    static std::vector<int32_t> handles;
    return handles;
  }
  static host::Status record_sclr(void*, int32_t colour) {
    selected().push_back(colour);
    return 0;
  }
  static host::Status record_back(void*, int32_t colour) {
    backgrounds().push_back(colour);
    return 0;
  }

  std::unique_ptr<host::Easel> easel;
  std::unique_ptr<psl::PrinterBlock> block;
  size_t live_before = 0;
};

// The same easel writing through an output channel of its own onto a DISK file: printer
// PSTEST, whose registry the test extends. finish() closes the channel (copies 1) and
// answers the file's bytes.
class PostscriptOutput : public PostscriptEasel {
 protected:
  PostscriptOutput() {
    file = "psl_output_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".ps";
    std::remove(file.c_str());
    load("[CORE\\PRINTING\\PRINTERS\\PSTEST\\ADVANCED]\n\"Driver\" = \"KELPDPSL\"\n");
    std::memcpy(easel->language, "PSL", 3);
    easel->options.printer_name.length = 6;
    std::memcpy(easel->options.printer_name.text, "PSTEST", 6);
    std::memcpy(easel->options.output_fileref, "        ", 8);
    EXPECT_EQ(k.files().assign(easel->options.output_fileref, "DISK", file), 0);
  }
  ~PostscriptOutput() override {
    if (block && block->document.output) yugpcls(block->document.output, 0);
    std::remove(file.c_str());
  }

  psl::DocumentBlock& document() { return block->document; }

  // Opens the block (on a colour device unless colour is 0) and the channel with records of
  // so many bytes, and sets the document block as the device open leaves it at 300 dpi on a
  // Letter page.
  void open_output(int32_t record_length = 255, int16_t colour = 1) {
    ASSERT_TRUE(open(colour));
    host::FileOpenBlock attributes{0, 0x20, record_length};
    ASSERT_EQ(yugpopn(easel.get(), &attributes, 0, &document().output), 0);
    psl::DocumentBlock& d = document();
    std::memcpy(d.eye_catcher, psl::document_block_tag, 8);
    const double dots_per_mm = 300 / 25.4;
    easel->info.x_dots_per_mm = easel->info.y_dots_per_mm = dots_per_mm;
    easel->info.page_width = 2550;
    easel->info.page_height = 3300;
    d.points_per_dot = 72 / (25.4 * dots_per_mm);
    d.dots_per_point = 25.4 * dots_per_mm / 72;
    d.language_level = 2;
    d.line_width = 1;
    d.page_width = 2550;
    d.page_height = 3300;
    d.page_number = 1;
  }

  // Writes a GENERIC document: the head, what draw writes, and the trailer when end is set,
  // with the block as the device open leaves it before its first page (origin a quarter inch
  // in from the left and bottom edges), changed by before. Answers the whole text; the file
  // stays until the fixture ends.
  std::string write_document(const std::function<void()>& draw, bool end = true, int32_t record = 255,
                             int16_t colour = 1, const std::function<void()>& before = {}) {
    k.options().set_boolean("GENERIC", true, host::generic_option);
    open_output(record, colour);
    document().origin_x = 75;
    document().origin_y = 75;
    easel->status.line_width = 1;
    easel->status.line_cap = 1;
    easel->status.line_join = 1;
    easel->options.left_margin = easel->options.bottom_margin = 6.35;
    if (before) before();
    psl::initdoc(easel.get());
    draw();
    if (end) copies = psl::enddoc(easel.get());
    document_state = document();
    const std::string text = finish();
    close();
    return text;
  }
  // What follows the document head.
  static std::string after_head(const std::string& text) {
    for (const std::string head : {"%%EndSetup \n", "%%EndProlog \n"})
      if (const size_t at = text.find(head); at != std::string::npos) return text.substr(at + head.size());
    return text;
  }

  // The record being filled, as it stands.
  std::string pending() {
    OutputControlBlock* out = document().output;
    return std::string(out->buffer + out->buffer_start.length,
                       static_cast<size_t>(out->fill - out->buffer_start.length));
  }

  // Ends the last record, closes the channel and answers what reached the file.
  std::string finish(int32_t copies = 1) {
    OutputControlBlock* out = document().output;
    document().output = nullptr;
    yugpwrt(out);
    closed = yugpcls(out, copies);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string file;
  host::Status closed = 0;
  int32_t copies = -1;                // what the document's end answered
  psl::DocumentBlock document_state{};  // the block as the document left it
};

}  // namespace driver_tests
