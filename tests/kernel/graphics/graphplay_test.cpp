// The graphics kernel's play of stored graphs: the fixture graph through its tree onto the
// recording easel, directly into PNG, GIF and JPEG files, its linked areas reported to a
// hot-spot collector, marks and edits of the tree, and segments that cannot be read.
#include "kernel/graphics/graphplay.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/ggdvget.h"
#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/tasks.h"
#include "tests/kernel/temp_dir.h"
#include "tests/support/fake_easel.h"
#include "tests/support/graph_fixture.h"

namespace {

namespace fg = testing_support::fixture_graph;

// Plays a stored graph in two ways and checks what comes out. The long way opens an easel, reads
// the segment into a tree, and draws that tree with ggplgtr, so the tree can be marked and edited
// in between. The short way registers a catalog with ggadcat and lets ggplay do everything into an
// image file. Both begin with an options block given to gginit and end with ggstop, which also
// drops the graphics state the kernel made. HotSpot keeps a copy of one reported area, passed from
// the collect callback to the running test through a global pointer.
struct HotSpot {
  std::string shape;
  std::vector<double> points;
  std::string text;
};
// The collector takes a plain function, which cannot carry the test object along. This points to
// the list of the test that is running and is null between tests.
std::vector<HotSpot>* hot_spots_seen = nullptr;

// Copies everything out of the block, so the test can look at the areas after the play has ended.
host::Status collect(host::HotSpotData* data) {
  HotSpot h;
  h.shape.assign(data->shape, 4);
  // Two numbers for each point: a rectangle of two corners gives four, a triangle six.
  h.points.assign(data->points, data->points + 2 * static_cast<int32_t>(data->point_count));
  h.text.assign(data->text, static_cast<size_t>(data->text_length));
  hot_spots_seen->push_back(h);
  return 0;
}

class GraphPlayTest : public ::testing::Test {
 protected:
  GraphPlayTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.catalogs().set_root(root.path());
    hot_spots_seen = &hot_spots;
  }
  // The list is a member and dies with the test, so the global must not go on pointing to it.
  ~GraphPlayTest() override { hot_spots_seen = nullptr; }

  // An options block for a device and the fixture's size, started.
  host::GraphicsOptions* start(const char* device) {
    auto* options = static_cast<host::GraphicsOptions*>(ggznew());
    // Blanks first, then the name, which makes PNG into PNG and five blanks. The field has no
    // terminator, and a name longer than 8 would run past it.
    std::memset(options->device, ' ', 8);
    std::memcpy(options->device, device, std::strlen(device));
    options->graph_width = 5;
    options->graph_height = 4;
    EXPECT_EQ(gginit(options), 0);
    return options;
  }
  // The output fileref ZUNGREF names the test's directory.
  void output_to_directory(host::GraphicsOptions* options) {
    // Eight characters padded with a blank; the ninth is the literal's zero, which the copy into
    // the options leaves out.
    char fileref[9] = "ZUNGREF ";
    ASSERT_EQ(xxrasgn(fileref, nullptr, nullptr, out.path().data(),
                      static_cast<int32_t>(out.path().size()), nullptr),
              0);
    options->file_mode = 2;
    std::memcpy(options->file_name, fileref, 8);
  }
  // Leaves the catalog's handle in the member variable catalog. The caller closes the member first
  // and then that catalog; a second call before this would overwrite the handle.
  void* open_member(const char* name = "GPLOT") {
    EXPECT_EQ(k.catalogs().open_catalog("WORK", "GSEG", host::catalog_mode::read, &catalog), 0);
    host::EntryBlock block{};
    block.catalog = catalog;
    block.name_length = static_cast<int16_t>(std::strlen(name));
    std::memcpy(block.name, name, block.name_length);
    std::memcpy(block.type, "GRSEG   ", 8);
    block.mode = host::member_mode::read;
    void* member = nullptr;
    EXPECT_EQ(k.catalogs().open_member(&block, &member, false), 0);
    return member;
  }
  // The tree of the segment, its colours defined on the output begun, as read_grseg does.
  host::GraphTree* read_tree(void* member) {
    int32_t remap[256];
    // Indexes the graph defines no colour for stay at -1.
    std::fill(std::begin(remap), std::end(remap), -1);
    kernel::GraphSegmentWriter w = testing_support::fixture_graph_writer();
    for (host::GraphColour c : w.colours()) {
      // Works on the loop's own copy: ggremap may turn the colour into what the device can show,
      // and ggadclr then defines the result. The number it answers is what the elements of the
      // tree will use in place of their index.
      ggremap(&c);
      remap[c.index] = ggadclr(&c);
    }
    auto* tree = static_cast<host::GraphTree*>(gtralc(k.gcb()->task_pool, 1, 16));
    void* segment = ggsor(0, member);
    EXPECT_NE(segment, nullptr);
    EXPECT_EQ(gtrrdpm(segment, tree, remap), 0);
    // Ends the reading of the segment; the tree stays usable afterwards.
    ggsfr();
    return tree;
  }

  kernel::Kernel k;
  // Catalogs live under root and images under out, so a check of the output directory meets
  // nothing but what a play wrote.
  testing_support::TempDir root;
  testing_support::TempDir out;
  void* catalog = nullptr;
  std::vector<HotSpot> hot_spots;
};

TEST_F(GraphPlayTest, TheTreeOfTheFixtureIsDrawnOnAPrinterEasel) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  testing_support::FakeEasel easel;  // 300 dots per inch: the graph is 1500 by 1200 units
  void* handle = nullptr;
  ASSERT_EQ(yuggpre(&handle, -1, -1, -1, -1, 0, k.tasks().task_context()), 0);
  start("KELPRTC");
  host::GraphicsSubLibrary* state = kel::ggxget(nullptr);
  ASSERT_NE(state, nullptr) << "gginit gives a task without a state one of the kernel's";
  // Tells the play to draw on the easel just opened. It must be in place before ggsop starts the
  // output.
  state->control->output_easel = handle;
  host::GraphPlayBlock play{};
  ASSERT_EQ(ggplini(0, &play), 0);
  ASSERT_EQ(ggsop(0), 0);
  // Drops the calls made while the easel was set up, so the list expected below begins with the
  // three colours that read_tree defines.
  easel.calls.clear();
  void* member = open_member();
  state->tree = read_tree(member);
  ASSERT_EQ(state->tree->count, 10);
  ASSERT_EQ(ggplgtr(&play), 0);
  ASSERT_EQ(ggpltrm(&play), 0);
  // Positions are percents of the graph counted from the bottom left, while the easel counts down
  // from the top. The line's first point (10, 10) becomes x = 0.10 * 1500 = 150 and y = 1200 -
  // 0.10 * 1200 = 1080; its last point (90, 20) becomes 1350 and 960.
  EXPECT_EQ(
      easel.calls,
      (std::vector<std::string>{
          "yugdlcl #1 0 0 0 100", "yugdlcl #1 255 0 0 101", "yugdlcl #1 0 0 255 102",
          // the border, the title and the footnote
          "yugsclr #1 100", "yugrect #1 0 0 1500 1200 0",
          "yugdgtf #1 family=-1 size=145 name=Arial", "yugfont #1 1", "yugtext #1 600 96 Sales",
          "yugdgtf #1 family=-1 size=72 name=Arial", "yugfont #1 2", "yugtext #1 75 1176 Source",
          // the procedure area, the bars, the line, the triangle
          "yugrect #1 150 180 1200 900 0", "yugsclr #1 101", "yugrect #1 300 480 225 600 1",
          "yugsclr #1 102", "yugrect #1 825 300 225 780 1", "yugsclr #1 100", "yugmove #1 150 1080",
          "yugdraw #1 750 600", "yugdraw #1 1350 960", "yugsclr #1 101", "yugmove #1 1125 1080",
          "yugdraw #1 1275 1080", "yugdraw #1 1200 840", "yugdraw #1 1125 1080",
          // the fonts are given back at the end
          "yugdfrf #1 2", "yugdfrf #1 1"}));
  // Ten elements are in the tree and eight draw something: the border, the title, the footnote,
  // the procedure area, two bars, the line and the triangle.
  EXPECT_EQ(play.drawn, 8);
  EXPECT_EQ(state->output_name[0], '\0') << "an easel play writes no file";
  // The state still points to the tree, so the pointer is cleared after the release and before
  // ggstop ends the state.
  gtrfree(k.gcb()->task_pool, state->tree, 127);
  state->tree = nullptr;
  // The member was opened in the catalog and is closed before it.
  k.catalogs().close_member(member);
  k.catalogs().close_catalog(catalog);
  ggstop();
  EXPECT_EQ(kel::ggxget(nullptr), nullptr) << "ggstop takes the kernel's state away";
}

TEST_F(GraphPlayTest, MarkedElementsAreNotDrawnAndEditsMoveThePoints) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  testing_support::FakeEasel easel;
  void* handle = nullptr;
  ASSERT_EQ(yuggpre(&handle, -1, -1, -1, -1, 0, k.tasks().task_context()), 0);
  start("KELPRTG");
  host::GraphicsSubLibrary* state = kel::ggxget(nullptr);
  state->control->output_easel = handle;
  host::GraphPlayBlock play{};
  ggplini(0, &play);
  ASSERT_EQ(ggsop(0), 0);
  void* member = open_member();
  host::GraphTree* tree = state->tree = read_tree(member);
  // Black stays 0. Red and blue get their usual share of brightness: 0.299 * 255 is 76 and 0.114 *
  // 255 is 29, each then used for all three parts.
  EXPECT_EQ(easel.calls_of("yugdlcl"),
            (std::vector<std::string>{"yugdlcl #1 0 0 0 100", "yugdlcl #1 76 76 76 101",
                                      "yugdlcl #1 29 29 29 102"}))
      << "a grey device gets grey levels";
  // Everything but the line and the triangle goes: the box is theirs.
  for (host::GraphElement* e = tree->first; e; e = e->next)
    if (e->shape != host::graph_shape::line && e->shape != host::graph_shape::polygon)
      gtrmark(e, 32);
  // Computes the box again from the elements left unmarked, so it has to follow the marking.
  ASSERT_EQ(gtrrbox(tree), 0);
  // The box is the line's own: its points run from 10 to 90 across and from 10 to 50 up, and the
  // triangle, 75 to 85 by 10 to 30, lies inside.
  EXPECT_EQ(std::vector<double>(tree->box, tree->box + 4), (std::vector<double>{10, 10, 90, 50}));
  host::GraphElement* line = nullptr;
  for (host::GraphElement* e = tree->first; e; e = e->next)
    if (e->shape == host::graph_shape::line) line = e;
  EXPECT_EQ(gtrsbx(tree, line), 1) << "the line spans the box";
  // The move brings the lower left corner of the box to the origin, so the scaling that follows
  // stretches away from there. The line's point (50, 50) goes to (40, 40) and then to (50, 100);
  // its last one, (90, 20), goes to (80, 10) and then to (100, 25).
  EXPECT_EQ(gedaply(tree, host::graph_edit::move, -10.0, -10.0), 0);
  EXPECT_EQ(gedaply(tree, host::graph_edit::scale, 1.25, 2.5), 0);
  EXPECT_EQ(std::vector<double>(line->points, line->points + 6),
            (std::vector<double>{0, 0, 50, 100, 100, 25}));
  // An edit code outside the known ones is answered as not supported.
  EXPECT_TRUE(host::is_not_supported(gedaply(tree, 7, 1.0, 1.0)));
  easel.calls.clear();
  ASSERT_EQ(ggplgtr(&play), 0);
  EXPECT_TRUE(easel.calls_of("yugrect").empty());
  EXPECT_TRUE(easel.calls_of("yugtext").empty());
  // One move starts the line and one the triangle, the two elements that are left.
  EXPECT_EQ(easel.calls_of("yugmove").size(), 2u);
  EXPECT_EQ(play.drawn, 2);
  gtrmark(line, 0);
  EXPECT_EQ(line->flags & host::element_flags::deleted, 0u)
      << "a mark of 0 takes the deletion back";
  ggpltrm(&play);
  gtrfree(k.gcb()->task_pool, tree, 127);
  state->tree = nullptr;
  k.catalogs().close_member(member);
  k.catalogs().close_catalog(catalog);
  ggstop();
}

// One row per device: the file a direct play writes and its first bytes.
struct ImageCase {
  const char* device;
  const char* file;
  std::string signature;
};
// GIF8 is the part that the two GIF signatures, GIF87a and GIF89a, have in common.
const ImageCase image_cases[] = {
    {"PNG", "gplot.png", std::string("\x89PNG\r\n\x1a\n", 8)},
    {"GIF", "gplot.gif", "GIF8"},
    {"JPEG", "gplot.jpg", std::string("\xff\xd8\xff", 3)},
};

TEST_F(GraphPlayTest, ADirectPlayWritesTheDevicesImageFormat) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  for (const ImageCase& c : image_cases) {
    SCOPED_TRACE(c.device);
    host::GraphicsOptions* options = start(c.device);
    output_to_directory(options);
    void* handle = nullptr;
    ASSERT_EQ(ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0), 0);
    ASSERT_EQ(ggplay("GPLOT"), 0);
    // Has to be fetched before ggstop, which takes this state away.
    host::GraphicsSubLibrary* state = kel::ggxget(nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(std::string(state->output_name), out.file(c.file));
    // Read before ggstop, so the file must already be on disk when ggplay returns.
    const std::string bytes = testing_support::read_file(out.file(c.file));
    EXPECT_EQ(bytes.substr(0, c.signature.size()), c.signature);
    EXPECT_EQ(hot_spots.size(), 0u) << "no collector, no calls";
    ggstop();
    // Frees the name, so that the next device can assign it again.
    xxrdasg("ZUNGREF ", nullptr);
  }
}

TEST_F(GraphPlayTest, ASecondGraphOfTheSameNameGetsTheNextFreeName) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  // The files of earlier passes stay in the directory, which is what pushes the name on: the first
  // gets no number, the next ones 1 and 2.
  for (const char* expected : {"gplot.png", "gplot1.png", "gplot2.png"}) {
    output_to_directory(start("PNG"));
    void* handle = nullptr;
    ASSERT_EQ(ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0), 0);
    ASSERT_EQ(ggplay("GPLOT"), 0);
    EXPECT_EQ(std::string(kel::ggxget(nullptr)->output_name), out.file(expected));
    ggstop();
    xxrdasg("ZUNGREF ", nullptr);
  }
}

TEST_F(GraphPlayTest, EveryLinkedAreaIsReportedOnceInImagePixels) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  output_to_directory(start("GIF"));
  // The function is stored under the general routine type, so its real signature has to match what
  // the play calls with. The record and the collector are locals and must outlive the play.
  host::RoutineRecord routine{reinterpret_cast<host::RoutineCode>(&collect), nullptr, 0};
  host::HotSpotCollector collector{{0, 0}, &routine, k.gcb()->task_pool, nullptr};
  // The state exists once start has run, and the collector has to be in it before ggplay.
  kel::ggxget(nullptr)->hot_spots = &collector;
  void* handle = nullptr;
  ASSERT_EQ(ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0), 0);
  ASSERT_EQ(ggplay("GPLOT"), 0);
  ASSERT_EQ(hot_spots.size(), 2u);
  EXPECT_EQ(hot_spots[0].shape, "RECT");
  // These fit an image of 480 by 384 pixels, 96 to the inch, with y counted from the top. The bar
  // runs from 20 to 35 percent across and from 10 to 60 up: 0.20 * 479 rounds to 96, 0.35 * 479 to
  // 168, 0.90 * 383 to 345 and 0.40 * 383 to 153. The corners come as lower left, then upper
  // right.
  EXPECT_EQ(hot_spots[0].points, (std::vector<double>{96, 345, 168, 153}));
  EXPECT_EQ(hot_spots[0].text, "href=\"east.html\"");
  EXPECT_EQ(hot_spots[1].shape, "POLY");
  // Three points for the triangle; the first is not repeated to close it.
  EXPECT_EQ(hot_spots[1].points, (std::vector<double>{359, 345, 407, 345, 383, 268}));
  EXPECT_EQ(hot_spots[1].text, "href=\"west.html\"");
  ggstop();
}

TEST_F(GraphPlayTest, WhatCannotBePlayed) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  EXPECT_TRUE(host::is_not_supported(ggsop(0))) << "no options block started";
  EXPECT_TRUE(host::is_not_supported(ggplay("GPLOT"))) << "no catalog registered";
  start("ACTIVEX");
  EXPECT_TRUE(host::is_not_supported(ggsop(0))) << "not a device the kernel draws for";
  void* handle = nullptr;
  // A failed registration does not spoil the next one, which the following line relies on.
  EXPECT_TRUE(host::failed(ggadcat(0, "NOLIB   ", "GSEG", &handle, 3, 0)));
  ASSERT_EQ(ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0), 0);
  // The catalog is registered this time and it is the member that does not exist.
  EXPECT_TRUE(host::failed(ggplay("NOSUCH")));
  ggstop();
  start("PNG");
  EXPECT_TRUE(host::failed(ggplay("GPLOT"))) << "ggstop ended the registration";
  ggstop();
}

// A direct play whose allocations fail in turn: each failed play answers that memory ran out,
// never that the catalog request is not valid, and each allocation that fails fails the play.
TEST_F(GraphPlayTest, APlayThatRunsOutOfMemorySaysSo) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  int refused = 0;
  // Every pass sets up the same play anew and lets a later allocation fail, walking through the
  // play one allocation at a time.
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    host::GraphicsOptions* options = start("PNG");
    output_to_directory(options);
    void* handle = nullptr;
    ASSERT_EQ(ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0), 0);
    // Comparing the count before and after tells whether the play got as far as its nth
    // allocation.
    const int64_t failures = k.memory().failure_count();
    k.memory().fail_nth(n);
    const host::Status status = ggplay("GPLOT");
    const bool failed_here = k.memory().failure_count() > failures;
    // Switched off before the clean-up, so that ggstop and the release of the fileref are not hit
    // by the failure.
    k.memory().fail_nth(0);
    ggstop();
    xxrdasg("ZUNGREF ", nullptr);
    // The loop ends at the first play that met no failing allocation and succeeded. A play that
    // failed without one goes on to the checks below.
    if (!failed_here && !host::failed(status)) break;  // past the play's last allocation
    ++refused;
    EXPECT_TRUE(host::same_status(status, host::status::no_memory)) << std::hex << status;
    // Ends the loop if the plays keep failing for some other reason.
    ASSERT_LT(n, 10'000);
  }
  // At least four allocations were made to fail, so the loop cannot pass by ending at once.
  EXPECT_GT(refused, 3);
}

TEST_F(GraphPlayTest, AnElementLongerThanItsRecordIsNotRead) {
  // The segment is written record by record through the catalog, because its element claims points
  // that its record does not hold.
  void* cat = nullptr;
  ASSERT_EQ(k.catalogs().open_catalog("WORK", "GSEG", host::catalog_mode::create, &cat), 0);
  host::EntryBlock block{};
  block.catalog = cat;
  block.name_length = 3;
  std::memcpy(block.name, "BAD", 3);
  std::memcpy(block.type, "GRSEG   ", 8);
  block.mode = host::member_mode::write;
  void* member = nullptr;
  ASSERT_EQ(k.catalogs().open_member(&block, &member, false), 0);
  host::GraphSegmentHeader header{};
  header.first_element = 1;
  header.element_count = 1;
  host::GraphElementRecord element{};
  element.shape = host::graph_shape::line;
  element.point_count = 1000;  // 16000 bytes of points that are not there
  // The element's record ends right after its fixed part, where the points would begin.
  host::RecordBlock records[] = {{&header, sizeof header, host::segment_record::header},
                                 {&element, sizeof element, host::segment_record::element}};
  for (host::RecordBlock& r : records) ASSERT_EQ(k.catalogs().write(member, &r), 0);
  // Closed here, so the member is complete when it is opened for reading below.
  ASSERT_EQ(k.catalogs().close_member(member), 0);
  k.catalogs().close_catalog(cat);

  start("PNG");
  ASSERT_EQ(ggsop(0), 0);
  void* opened = open_member("BAD");
  void* segment = ggsor(0, opened);
  ASSERT_NE(segment, nullptr);
  auto* tree = static_cast<host::GraphTree*>(gtralc(k.gcb()->task_pool, 1, 16));
  // The claimed count is checked against the record before points are taken from it. The element
  // is refused and the tree stays empty.
  EXPECT_EQ(gtrrdpm(segment, tree, nullptr), -1);
  EXPECT_EQ(tree->count, 0);
  gtrfree(k.gcb()->task_pool, tree, 127);
  k.catalogs().close_member(opened);
  k.catalogs().close_catalog(catalog);
  ggstop();
}

// ---- bounds: sizes, points and text heights beyond them are refused with a message, and
// what is within them but far outside the picture costs only the picture's pixels.

struct SizeCase {
  double width, height;
  bool plays;
  const char* what;
};
// Two bounds apply: 200 inches for a side and 33554432 pixels for the image. At 96 pixels to the
// inch, 200 by 1 is 19200 by 96, well within. 61 by 61 keeps both sides below 200 but gives 5856 *
// 5856 = 34292736 pixels, so the second bound refuses it.
const SizeCase size_cases[] = {
    {200, 1, true, "a side of 200 inches"},
    {200.01, 1, false, "a side above 200 inches"},
    {1000, 4, false, "1,000 inches wide: more image pixels than the bound"},
    {1e6, 4, false, "1e6 inches wide"},
    {61, 61, false, "each side within, the image beyond 33554432 pixels"},
    {-1, 4, false, "a negative side"},
    {std::numeric_limits<double>::quiet_NaN(), 4, false, "no number"},
};

TEST_F(GraphPlayTest, AGraphLargerThanTheBoundsOfAPlayIsRefused) {
  for (const SizeCase& c : size_cases) {
    SCOPED_TRACE(c.what);
    host::GraphicsOptions* options = start("PNG");
    // The size is changed after gginit, which shows that ggsop is the step that judges it.
    options->graph_width = c.width;
    options->graph_height = c.height;
    k.log().clear();
    const host::Status status = ggsop(0);
    EXPECT_EQ(!host::failed(status), c.plays);
    // The same message stands for either bound, and its absence is checked for the sizes that
    // play.
    EXPECT_EQ(k.log().all_text().find("cannot be played: a side is at most 200 inches") !=
                  std::string::npos,
              !c.plays)
        << k.log().all_text();
    ggstop();
  }
}

// A 5 by 4 inch graph of one element, played into a PNG file; the pixels read back by libpng
// (row by row, RGB), or empty when the play failed.
struct PlayedImage {
  host::Status status = 0;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The point must lie inside the image, as nothing is checked here. Rows follow each other
  // without gaps, three bytes to a pixel.
  bool black(int32_t x, int32_t y) const {
    // The product is formed in size_t, so a large image does not overflow 32 bits.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return rgb[at] == 0 && rgb[at + 1] == 0 && rgb[at + 2] == 0;
  }
  // Counts a black pixel as 1. An image that was not read has width 0 and gives 0.
  int32_t black_in_row(int32_t y) const {
    int32_t n = 0;
    for (int32_t x = 0; x < width; ++x) n += black(x, y);
    return n;
  }
};

class GraphBoundsTest : public GraphPlayTest {
 protected:
  // Stores a graph of this one element, plays it into bounds.png and reads the pixels back. It can
  // be called several times in one test: the graph is written again under the same name and the
  // image is removed at the end.
  PlayedImage play_element(const kernel::GraphSegmentWriter::Element& element) {
    kernel::GraphSegmentWriter w("BOUNDS", 5.0, 4.0);
    // Colour 1 is black, the colour that black() looks for.
    w.colour(1, 0, 0, 0);
    w.element(element);
    EXPECT_EQ(w.write(k.catalogs(), "WORK", "GSEG"), 0);
    host::GraphicsOptions* options = start("PNG");
    output_to_directory(options);
    void* handle = nullptr;
    PlayedImage image;
    EXPECT_EQ(ggadcat(0, "WORK    ", "GSEG", &handle, 3, 0), 0);
    // From here the log holds the play's messages alone, which the tests search after the call.
    k.log().clear();
    image.status = ggplay("BOUNDS");
    ggstop();
    xxrdasg("ZUNGREF ", nullptr);
    if (host::failed(image.status)) return image;
    png_image png{};
    // libpng requires the version to be set, and the rest to be zero, before the reading begins.
    png.version = PNG_IMAGE_VERSION;
    const std::string path = out.file("bounds.png");
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    // Asks for three bytes a pixel whatever the file holds. It has to stand before PNG_IMAGE_SIZE,
    // which computes the buffer from this format.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed without padding, the layout black() indexes.
    png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr);
    // Otherwise the next play would find the name taken and write bounds1.png, while this method
    // went on reading the old file.
    std::filesystem::remove(path);
    return image;
  }
};

struct ElementCase {
  kernel::GraphSegmentWriter::Element element;
  const char* what;
};

TEST_F(GraphBoundsTest, AnElementBeyondTheBoundsIsRefusedWithAMessage) {
  namespace shape = host::graph_shape;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Points and heights are percents of the graph. The polygon goes one percent past the limit, the
  // others far past it, and the negative height and the NaN test values that a plain upper limit
  // would let through.
  const ElementCase cases[] = {
      {{.shape = shape::line, .colour = 1, .points = {0, 0, 1e9, 50}}, "a line to 1e9 percent"},
      {{.shape = shape::rectangle, .colour = 1, .fill = 1, .points = {0, 0, 1e12, 1e12}},
       "a rectangle of 1e12 percent"},
      {{.shape = shape::polygon, .colour = 1, .points = {0, 0, 50, -10001, 100, 0}},
       "a polygon point just beyond -10000"},
      {{.shape = shape::text, .colour = 1, .points = {10, 10}, .text = "Sales", .text_height = 1e9},
       "a text 1e9 percent high"},
      {{.shape = shape::text, .colour = 1, .points = {10, 10}, .text = "Sales", .text_height = -5},
       "a negative text height"},
      {{.shape = shape::line, .colour = 1, .points = {0, nan, 100, 50}}, "a point that is no number"},
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PlayedImage image = play_element(c.element);
    EXPECT_TRUE(host::failed(image.status));
    // All cases give one message, which names the element by its place, counted from 1.
    EXPECT_NE(k.log().all_text().find("Element 1 of the graph has a point or a text height "
                                      "outside -10000 to 10000 percent"),
              std::string::npos)
        << k.log().all_text();
    EXPECT_FALSE(std::filesystem::exists(out.file("bounds.png"))) << "nothing is written";
  }
}

TEST_F(GraphBoundsTest, ElementsFarOutsideThePictureDrawOnlyWhatFallsInIt) {
  namespace fg = testing_support::fixture_graph;
  namespace shape = host::graph_shape;
  // A line across the middle from -10000 to 10000 percent: the whole row and nothing else.
  PlayedImage line = play_element(
      {.shape = shape::line, .colour = 1, .points = {-10000, 50, 10000, 50}});
  // The pixel checks index into the image, so a failed play has to stop the test here.
  ASSERT_EQ(line.status, 0);
  ASSERT_EQ(line.width, fg::width_pixels);
  ASSERT_EQ(line.height, fg::height_pixels);
  // Half of 383 is 191.5, which lround takes to row 192, the row where a line at 50 percent falls.
  const int32_t middle = static_cast<int32_t>(std::lround((fg::height_pixels - 1) / 2.0));
  EXPECT_EQ(line.black_in_row(middle), fg::width_pixels);
  // The rows next to it stay clear, so the line is one pixel thick and clipping has not bent it.
  EXPECT_EQ(line.black_in_row(middle - 1) + line.black_in_row(middle + 1), 0);
  // A steep line from far below to far above the picture, through its centre column.
  PlayedImage steep = play_element(
      {.shape = shape::line, .colour = 1, .points = {50, -10000, 50, 10000}});
  ASSERT_EQ(steep.status, 0);
  int32_t column = 0;
  // Half of 480 is column 240, where 50 percent of 479, 239.5, also rounds to.
  for (int32_t y = 0; y < steep.height; ++y) column += steep.black(steep.width / 2, y);
  EXPECT_EQ(column, steep.height);
  // A solid rectangle of the largest size: every pixel.
  PlayedImage rectangle = play_element(
      {.shape = shape::rectangle, .colour = 1, .fill = 1, .points = {-10000, -10000, 10000, 10000}});
  ASSERT_EQ(rectangle.status, 0);
  // The first, the middle and the last row stand for the whole picture.
  for (int32_t y : {0, middle, fg::height_pixels - 1})
    EXPECT_EQ(rectangle.black_in_row(y), fg::width_pixels) << "row " << y;
  // A text 10000 percent high: glyph cells far larger than the picture, drawn in a moment.
  PlayedImage text = play_element({.shape = shape::text,
                                   .colour = 1,
                                   .points = {-50, 50},
                                   .text = std::string(1000, 'M'),
                                   .text_height = 10000});
  ASSERT_EQ(text.status, 0);
  // The count is left open, since it depends on the font; some black shows that the huge glyphs
  // were clipped and not dropped.
  int32_t black = 0;
  for (int32_t y = 0; y < text.height; ++y) black += text.black_in_row(y);
  EXPECT_GT(black, 0) << "part of a glyph covers the picture";
}

TEST_F(GraphPlayTest, AStateTheTaskHasIsKept) {
  // Gives the task a state before gginit runs, so gginit finds one and has no need to make the
  // kernel's own.
  ASSERT_EQ(kel::ggsload(nullptr, 1), 0);
  host::GraphicsSubLibrary* own = kel::ggxget(nullptr);
  start("PNG");
  EXPECT_EQ(kel::ggxget(nullptr), own);
  ggstop();
  EXPECT_EQ(kel::ggxget(nullptr), own) << "ggstop takes only the kernel's own state away";
}

}  // namespace
