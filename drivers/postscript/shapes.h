// The start every drawing entry of the PostScript and PDF drivers shares, and their shape
// entries (rect, arc, pie), one body for both: an entry does nothing on an easel the driver
// did not open for output; otherwise its body runs with the easel and its document. A shape
// entry begins the page (the driver's preamble) and hands the shape to the driver's own
// drawing, answering its status (0 from a drawing that answers none).
#pragma once
#include <cstdint>
#include <type_traits>

#include "host/printing.h"

template <auto Writing, auto DocumentOf>
struct DrawingEntry {
  // Answers 0 on an easel not opened for output, else what body(easel, document, args...)
  // answers.
  template <auto Body, class... Args>
  static host::Status run(void* handle, Args... args) {
    host::Easel* easel = static_cast<host::EaselHandle*>(handle)->easel;
    if (!Writing(easel)) return 0;
    return Body(easel, DocumentOf(easel), args...);
  }
};

template <auto Writing, auto Preamble, auto DocumentOf, auto Rect, auto Arc, auto Pie>
struct ShapeEntries {
  static host::Status rect(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
    return draw<Rect>(handle, x, y, width, height, style);
  }
  static host::Status arc(void* handle, int32_t x, int32_t y, int32_t x_radius, int32_t y_radius, int32_t start,
                          int32_t sweep, int32_t flags) {
    return draw<Arc>(handle, x, y, x_radius, y_radius, start, sweep, flags);
  }
  static host::Status pie(void* handle, int32_t x, int32_t y, int32_t x_radius, int32_t y_radius, int32_t start,
                          int32_t sweep) {
    return draw<Pie>(handle, x, y, x_radius, y_radius, start, sweep);
  }
  // A point entry (dot, move, draw): the one path step at (x, y).
  template <auto Step>
  static host::Status point(void* handle, int32_t x, int32_t y) {
    return draw<Step>(handle, x, y);
  }

 private:
  template <auto Draw, class... Args>
  static host::Status draw(void* handle, Args... args) {
    return DrawingEntry<Writing, DocumentOf>::template run<shape<Draw, Args...>>(handle, args...);
  }
  template <auto Draw, class... Args>
  static host::Status shape(host::Easel* easel, decltype(DocumentOf(nullptr)) d, Args... args) {
    Preamble(easel);
    if constexpr (std::is_void_v<decltype(Draw(d, args...))>) {
      Draw(d, args...);
      return 0;
    } else {
      return Draw(d, args...);
    }
  }
};
