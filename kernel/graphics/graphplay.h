// The graphics kernel's play of stored graphs: the graph segment form, the element tree and
// its edits, and the replay of a graph onto a printer easel (vector 222) or into an image
// file in the device's format (GIF through giflib, JPEG through libjpeg, PNG through libpng).
//
// A stored graph is a catalog member of type GRSEG (records of host/graphics.h):
//   record 0  the segment header (type 1, host::GraphSegmentHeader): entry name, the device
//             the graph was made for, width and height in inches, border flag, colour count,
//             the record numbers of the colour table and of the first element;
//   record 1  either a start record (type 2, at most 80 bytes) or a system-font section
//             (type 322, longer than 80 bytes) whose first_record leads to its fonts, records
//             of type 323 chained by their continuation word;
//   then      the colour table (one record of type 73: colour_count host::GraphColour
//             entries, indexes 0-255), and element_count element records (type 80): a
//             host::GraphElementRecord followed by its points (pairs of doubles, percent of
//             the graph's width and height, y upwards) and its text. Elements are lines,
//             rectangles, polygons, texts (typeface and height in the record) and linked
//             areas (a shape code, points and the link text; they are not drawn, each one is
//             reported to the play's hot-spot collector).
// GraphSegmentWriter writes such a member through the catalogs; kelhost jobs and the tests
// build their graphs with it.
//
// A play is either direct (ggplay: the kernel reads the segment from the catalog ggadcat
// registered) or through the tree (ggplini, ggsop, ggsor, gtrrdpm ... ggplgtr, ggpltrm),
// which lets the caller mark and edit elements first. Images are 96 pixels per inch; an
// easel gets device units from its resolution; texts in images are drawn with glyphs of the
// kernel's own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/graphics.h"
#include "host/printing.h"

namespace kernel {

class ServiceTable;
class Catalogs;

class GraphPlay {
 public:
  GraphPlay();
  ~GraphPlay();
  GraphPlay(const GraphPlay&) = delete;
  GraphPlay& operator=(const GraphPlay&) = delete;
  void install(ServiceTable& table);

  // The state of one play; defined with the services.
  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Image pixels per inch of a graph played into a file.
inline constexpr double image_pixels_per_inch = 96.0;

// The bounds of a graph the kernel plays, so that no graph asks for more memory or time than
// a picture of that size needs: a side is at most most_graph_inches, an image at most
// most_image_pixels in all (one byte each), and every point and text height at most
// most_graph_percent of the graph's size from its origin. Beyond them a play is refused.
inline constexpr double most_graph_inches = 200.0;
inline constexpr double most_image_pixels = 32.0 * 1024 * 1024;
inline constexpr double most_graph_percent = 10000.0;
// Whether a graph of that size (inches, 0 up to the bound) can be played; image: played into
// an image file.
bool graph_size_fits(double width, double height, bool image);
// Whether a coordinate or text height (percent) is within the bounds.
bool graph_percent_fits(double percent);

// The member type of a stored graph.
inline constexpr char graph_segment_type[8] = {'G', 'R', 'S', 'E', 'G', ' ', ' ', ' '};

// A blank-padded field of a graph record without its trailing blanks; a name in upper case,
// as graph records keep their names.
std::string graph_field(const char* text, size_t size);
std::string graph_upper(std::string s);

// The longest element record the player reads: its record, its points and its text.
inline constexpr size_t graph_element_room = 64 * 1024;

// Writes a graph segment member (see above).
class GraphSegmentWriter {
 public:
  struct Element {
    int32_t kind = 0;
    int32_t shape = host::graph_shape::line;
    int32_t colour = -1;
    int32_t fill = 0;
    std::vector<double> points;  // x, y pairs, percent
    std::string text;
    float text_height = 0;
    std::string font;
    std::string link_shape;
  };
  struct Font {
    int32_t words[3] = {0, 0, 0};
    std::string name;
    int32_t value = 0;
    int16_t number = 0;
  };

  GraphSegmentWriter(std::string_view name, double width_inches, double height_inches,
                     std::string_view device = "");
  host::GraphSegmentHeader& header() { return header_; }
  void colour(int32_t index, uint16_t red, uint16_t green, uint16_t blue);
  void element(const Element& element);
  void system_font(const Font& font);
  // The colour table as written; a test may spoil it.
  std::vector<host::GraphColour>& colours() { return colours_; }

  // Writes LIBRARY.CATALOG.NAME.GRSEG (the library and catalog are made when absent).
  host::Status write(Catalogs& catalogs, std::string_view library, std::string_view catalog);

 private:
  host::GraphSegmentHeader header_{};
  std::vector<host::GraphColour> colours_;
  std::vector<Element> elements_;
  std::vector<Font> fonts_;
};

}  // namespace kernel
