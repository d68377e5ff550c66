// The tests' stored graph, written through the kernel's segment writer: a 5 by 4 inch bar
// chart "GPLOT" in WORK.GSEG with a border, a title, a footnote, the procedure area, two
// solid bars, a three-point line, a solid triangle, and two linked areas (a bar and the
// triangle). Played into an image it is 480 by 384 pixels.
#pragma once
#include <cstdint>

#include "host/graphics.h"
#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphplay.h"

namespace testing_support {

namespace fixture_graph {
constexpr int32_t width_pixels = 480;
constexpr int32_t height_pixels = 384;
// Colour indexes of the graph's colour table.
constexpr int32_t black = 1;
constexpr int32_t red = 2;
constexpr int32_t blue = 4;
// Element kinds.
constexpr int32_t title = 0x101;
constexpr int32_t footnote = 0x201;
constexpr int32_t area = 0x2113;  // the procedure area
constexpr int32_t bars = 0x2114;  // drawn inside it
}  // namespace fixture_graph

inline kernel::GraphSegmentWriter fixture_graph_writer(const char* device = "") {
  namespace fg = fixture_graph;
  using Element = kernel::GraphSegmentWriter::Element;
  namespace shape = host::graph_shape;
  kernel::GraphSegmentWriter w("GPLOT", 5.0, 4.0, device);
  w.header().flags = host::segment_flags::has_border;
  w.colour(fg::black, 0, 0, 0);
  w.colour(fg::red, 0xFFFF, 0, 0);
  w.colour(fg::blue, 0, 0, 0xFFFF);
  w.element(Element{.kind = host::graph_kind::border,
                    .shape = shape::rectangle,
                    .colour = fg::black,
                    .points = {0, 0, 100, 100}});
  w.element(Element{.kind = fg::title,
                    .shape = shape::text,
                    .colour = fg::black,
                    .points = {40, 92},
                    .text = "Sales",
                    .text_height = 5,
                    .font = "Arial"});
  w.element(Element{.kind = fg::footnote,
                    .shape = shape::text,
                    .colour = fg::black,
                    .points = {5, 2},
                    .text = "Source",
                    .text_height = 2.5,
                    .font = "Arial"});
  w.element(Element{.kind = fg::area,
                    .shape = shape::rectangle,
                    .colour = fg::black,
                    .points = {10, 10, 90, 85}});
  w.element(Element{.kind = fg::bars,
                    .shape = shape::rectangle,
                    .colour = fg::red,
                    .fill = 1,
                    .points = {20, 10, 35, 60}});
  w.element(Element{.kind = fg::bars,
                    .shape = shape::rectangle,
                    .colour = fg::blue,
                    .fill = 1,
                    .points = {55, 10, 70, 75}});
  w.element(Element{.kind = fg::bars,
                    .shape = shape::line,
                    .colour = fg::black,
                    .points = {10, 10, 50, 50, 90, 20}});
  w.element(Element{.kind = fg::bars,
                    .shape = shape::polygon,
                    .colour = fg::red,
                    .fill = 1,
                    .points = {75, 10, 85, 10, 80, 30}});
  w.element(Element{.kind = fg::bars,
                    .shape = shape::linked_area,
                    .points = {20, 10, 35, 60},
                    .text = "href=\"east.html\"",
                    .link_shape = "RECT"});
  w.element(Element{.kind = fg::bars,
                    .shape = shape::linked_area,
                    .points = {75, 10, 85, 10, 80, 30},
                    .text = "href=\"west.html\"",
                    .link_shape = "POLY"});
  return w;
}

// Writes GPLOT into WORK.GSEG.
inline host::Status write_fixture_graph(kernel::Catalogs& catalogs, const char* device = "") {
  return fixture_graph_writer(device).write(catalogs, "WORK", "GSEG");
}

}  // namespace testing_support
