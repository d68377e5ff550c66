// A recording stand-in for the printing device manager: while it lives it serves the
// printing-graphics vector (222) of the current kernel, as the device manager's module would
// by exporting it, with one fixed printer (resolution, page size, margins, monospaced glyph
// metrics, a device block) and the task's printer-name and output-fileref options. Every
// call is recorded as a line, "service arguments...", in call order: the printer document's
// sheets (flush, background, erase, origin, clip, device colours, images) as well.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/printing.h"
#include "host/services.h"

namespace testing_support {

class FakeEasel {
 public:
  struct Settings {
    double x_dots_per_mm = 300 / 25.4;  // 300 dots per inch
    double y_dots_per_mm = 300 / 25.4;
    int32_t page_width = 2550;  // pixels: 8.5 by 11 inches
    int32_t page_height = 3300;
    int32_t colour_depth = 1;
    int32_t colour_count = 2;
    int32_t device_class = host::device_class::postscript_pdf;
    uint32_t device_flags = host::device_flags::static_gray | 0x4;
    // The printer option items yugdqpo answers (millimetres); others are not answered.
    std::map<int16_t, double> margins = {{8, 10.0}, {9, 10.0}, {10, 10.0}, {11, 10.0},
                                         {19, 5.0}, {20, 5.0}, {21, 5.0}, {22, 5.0}};
    // Monospaced glyphs, device pixels.
    int32_t ascent = 30;
    int32_t descent = 10;
    int32_t advance = 25;
    int32_t cell_width = 27;
    int32_t line_metric = 50;  // font attribute 11
    bool answers_line_metric = true;
    // Faces the printer knows by name: a font request naming another fails. Empty: any name.
    std::vector<std::string> known_faces;
    // Answers of the services that may fail.
    host::Status pini_status = 0;
    host::Status open_status = 0;
    bool open_gives_handle = true;
    host::Status close_status = 0;
    host::Status device_block_status = 0;
    host::Status measure_status = 0;  // yugdtxs of a text holding measure_failing
    std::string measure_failing;      // empty: every text
    host::Status text_status = 0;     // yugtext
    host::Status image_status = 0;    // yugwime
    host::Status flush_status = 0;    // yugflsh
  };

  // What one yuggpre saw: its flags, the printer path option and the task's printer items.
  struct Open {
    int32_t flags;
    std::string printer_path;
    std::string printer;
    std::string fileref;
  };

  FakeEasel();
  ~FakeEasel();
  FakeEasel(const FakeEasel&) = delete;
  FakeEasel& operator=(const FakeEasel&) = delete;

  Settings settings;
  std::vector<std::string> calls;
  std::vector<Open> opens;
  // The task's printer options: item 16 and item 17 (8 characters, blank-padded).
  std::string printer_name;
  std::string fileref = std::string(8, ' ');
  int32_t colours_defined = 0;  // by yugdlcl

  // The calls of one service, with their arguments.
  std::vector<std::string> calls_of(const std::string& service) const;
  int32_t open_easels() const;
  // Every font request yugdgtf took, in order (font id n is request n - 1).
  const std::vector<host::FontRequest>& fonts() const { return fonts_; }

  // The fake's own records behind a handle.
  struct Easel;

 private:
  friend struct Entries;
  std::array<host::ServiceEntry, 97> table_{};
  std::vector<std::unique_ptr<Easel>> easels_;
  std::vector<host::FontRequest> fonts_;
  host::PrinterDeviceBlock device_block_{};
};

}  // namespace testing_support
