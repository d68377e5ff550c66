// Graphs in documents: grseg on documents of the tests' own namespaces (the device chosen
// and reported, the file and the names handed back, an easel drawn on, titles, footnotes and
// the border taken out, the hot-spot collector, failures), and GENDOC.GRAPH through kelmrk.
#include "gendoc/gengrh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ggdvget.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"
#include "kernel/graphics/graphics.h"
#include "kernel/core/tasks.h"
#include "tests/gendoc/document_fixture.h"
#include "tests/gendoc/gendoc_fixture.h"
#include "tests/kernel/temp_dir.h"
#include "tests/support/fake_easel.h"
#include "tests/support/graph_fixture.h"

namespace gendoc_tests {
namespace {

namespace ga = g::graph_attr;
namespace fg = testing_support::fixture_graph;
using kel::int_item;
using kel::string_item;

// Plays stored graph segments and checks the files written, the items handed back and the drawing
// calls a fake easel records. A test writes a segment to WORK.GSEG, then calls play_grseg on a
// bare document of a chosen namespace, with the fixture's own fields, or sends grseg to a real
// GENDOC.DOCUMENT to see the failure flag. What holds only during a play is observed by collect(),
// a hot-spot routine that notes the state when it is called. It reaches the running test through
// two globals that the Graphs constructor sets and its destructor clears.
struct Collected {
  std::string shape;
  std::string text;
  void* graph_size_then = nullptr;  // the document's graph size record during the call
  void* easel_then = nullptr;       // the named pointer ZUN_EASEL during the call
  host::GraphicsSubLibrary* state_then = nullptr;
  std::vector<std::string> system_fonts;  // the state's, newest first
};
// collect is called through a plain function pointer and can carry no test object with it, so it
// stores its results through these two pointers. They point into the Graphs fixture and are null
// outside its lifetime.
std::vector<Collected>* collected = nullptr;
g::DocumentFields* fields_seen = nullptr;

// The value starts as null and the status of the lookup is dropped, so the tests judge by the
// pointer alone; null is what they expect when the name is not published.
void* named_pointer(const char* name) {
  void* value = nullptr;
  kernel::current().tasks().get(kernel::Tasks::Space::pointer,
                                kernel::current().tasks().task_context(), 0, name, &value, nullptr);
  return value;
}

// The shape is four characters and the text has a length of its own, so both strings are built
// with explicit lengths and do not rely on a closing zero.
Status collect(host::HotSpotData* data) {
  host::GraphicsSubLibrary* state = kel::ggxget(nullptr);
  collected->push_back(
      {std::string(data->shape, 4), std::string(data->text, static_cast<size_t>(data->text_length)),
       fields_seen ? fields_seen->graph_size : nullptr, named_pointer("ZUN_EASEL"), state});
  // Follows the state's font list from its head. Names are taken at their full eight characters,
  // blanks included, which gives entries such as "TIMES   :2".
  for (const host::SystemFont* f = state ? state->system_fonts : nullptr; f; f = f->next)
    collected->back().system_fonts.emplace_back(std::string(f->name, 8) + ":" +
                                                std::to_string(f->number));
  return 0;
}

class Graphs : public GendocTest {
 protected:
  Graphs() {
    k.catalogs().set_root(root.path());
    EXPECT_EQ(k.graphics().open_devices(), 0);
    using M = kernel::ObjectSystem::HostMethod;
    // The PAGE classes have no methods: play_grseg is called directly, and the document object is
    // there to supply its namespace, on which the reported device depends.
    for (std::string_view ns : {"HTML", "RTF", "GDOC"})
      EXPECT_EQ(
          k.objects().define_host_class({ns, "PAGE", "ZUN.ZUN", 0, std::span<const M>{}, {}, {}}),
          0);
    collected = &seen;
    fields_seen = &fields;
  }
  ~Graphs() override {
    collected = nullptr;
    fields_seen = nullptr;
  }

  // grseg's steps on a document of the namespace, with the fields of the test.
  Status grseg(std::string_view name_space, ItemList items) {
    Object* document = make(name_space, "page");
    EXPECT_NE(document, nullptr);
    // The items are kept in the fixture, not in a local, because play_grseg writes its answers
    // into them and the tests read them after the call.
    list = std::move(items);
    return g::play_grseg(document, fields, list.count(), list.data());
  }
  // Some tests override a default by adding a second item with the same code. They count on the
  // later item being the one found, here as well as in the play.
  const AttributeItem* answered(int16_t code) {
    return kel::find_item(list.data(), list.count(), code);
  }
  std::string answered_text(int16_t code) {
    const AttributeItem* item = answered(code);
    return item ? std::string(kel::item_text(*item)) : std::string("<none>");
  }
  // Items for a play into the `out` directory. The name and extension items offer the whole
  // buffers, 32 and 8 characters; a length still equal to the buffer size afterwards means that
  // nothing was answered.
  ItemList to_directory(std::string_view device) {
    return ItemList{string_item(ga::entry, "GPLOT"),
                    string_item(ga::device, device),
                    int_item(ga::output_kind, ga::to_path),
                    string_item(ga::output_text, out.path()),
                    string_item(ga::file_name, name, sizeof name),
                    string_item(ga::extension, extension, sizeof extension)};
  }
  // A print context drawing on an easel of the fake printer.
  kel::PrintContext* printing_context() {
    // The fake easel's handle goes into the print context and the context into the fields, so a
    // play finds the easel as it would in a printing document. A test that does not call this has
    // no print context.
    EXPECT_EQ(yuggpre(&easel_handle, -1, -1, -1, -1, 0, k.tasks().task_context()), 0);
    context.drawing_easel = easel_handle;
    context.option_scope = k.tasks().task_context();
    fields.print_context = &context;
    return &context;
  }
  std::vector<std::string> files_written() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TempDir root;
  testing_support::TempDir out;
  testing_support::FakeEasel fake;
  void* easel_handle = nullptr;
  kel::PrintContext context{};
  g::DocumentFields fields{};
  ItemList list;
  // The items of to_directory point at these two buffers. As members they outlive the call, so the
  // answered text can still be read through `list`.
  char name[32] = {};
  char extension[8] = {};
  std::vector<Collected> seen;
};

TEST_F(Graphs, TheDeviceKindComesFromTheDeviceCatalog) {
  const std::pair<const char*, int32_t> cases[] = {
      {"GIF     ", g::device_kind::gif},      {"JPEG    ", g::device_kind::jpeg},
      {"png     ", g::device_kind::png},      {"KELPRTC ", g::device_kind::printer},
      {"KELEMF  ", g::device_kind::metafile}, {"JAVA    ", g::device_kind::other},
      {"NODEV   ", g::device_kind::none},
  };
  // Names are padded with blanks to eight characters and may be in lower case. `other` is a device
  // that exists but is none of the kinds named, `none` one that was not found.
  for (const auto& [device, kind] : cases) EXPECT_EQ(g::verifyDevice(device), kind) << device;
}

TEST_F(Graphs, HtmlWithoutADeviceFallsBackToGifAndSaysSo) {
  // The graph was made for ACTIVEX, which is not an image device.
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs(), "ACTIVEX"), 0);
  // The device cache keeps the entries it read open; these two are read first.
  EXPECT_EQ(g::verifyDevice("ACTIVEX "), g::device_kind::other);
  EXPECT_EQ(g::verifyDevice("GIF     "), g::device_kind::gif);
  const size_t members = k.catalogs().open_members(), catalogs = k.catalogs().open_catalogs();
  // The device is given but empty. HTML then writes a GIF and also changes the device item to
  // "GIF", so that the caller learns what was made.
  ItemList items = to_directory("");
  items.add(string_item(ga::dotted_name, "WORK.GSEG.GPLOT"));
  ASSERT_EQ(grseg("HTML", std::move(items)), 0) << k.log().all_text();
  EXPECT_EQ(answered_text(ga::device), "GIF");
  EXPECT_EQ(answered_text(ga::file_name), "gplot");
  EXPECT_EQ(answered_text(ga::extension), "gif");
  EXPECT_EQ(files_written(), std::vector<std::string>{"gplot.gif"});
  EXPECT_EQ(k.files().find("ZUNGREF"), nullptr) << "the fileref lives for one call";
  EXPECT_EQ(k.catalogs().open_members(), members) << "the graph's entry is closed";
  EXPECT_EQ(k.catalogs().open_catalogs(), catalogs);
  // The document's graph size record is set just while a graph plays; a pointer left here would
  // outlast the collector it refers to.
  EXPECT_EQ(fields.graph_size, nullptr);
}

// The device a namespace reports in 771, and the file made.
struct DeviceCase {
  const char* name_space;
  const char* device;
  const char* reported;
  const char* file;
};
// The reported name and the file can differ: GDOC with an empty device writes gplot.gif but leaves
// the item empty. A lower-case "png" comes back as it was given.
const DeviceCase device_cases[] = {
    {"HTML", "JPEG", "JPEG", "gplot.jpg"}, {"HTML", "GIF", "GIF", "gplot.gif"},
    {"RTF", "PNG", "PNG", "gplot.png"},    {"RTF", "JPEG", "JPEG", "gplot.jpg"},
    {"RTF", "GIF", "GIF", "gplot.gif"},    {"GDOC", "", "", "gplot.gif"},
    {"GDOC", "png", "png", "gplot.png"},
};

TEST_F(Graphs, EachNamespaceReportsTheDeviceKindsItKnows) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs(), "ACTIVEX"), 0);
  for (const DeviceCase& c : device_cases) {
    SCOPED_TRACE(std::string(c.name_space) + " " + c.device);
    // The directory is emptied for each round; otherwise files_written would also list the files
    // of earlier rounds and the one-name comparison would fail.
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directory(out.path());
    ASSERT_EQ(grseg(c.name_space, to_directory(c.device)), 0) << k.log().all_text();
    EXPECT_EQ(answered_text(ga::device), c.reported);
    EXPECT_EQ(files_written(), std::vector<std::string>{c.file});
  }
}

TEST_F(Graphs, RtfReportsTheMetafileDeviceItCannotHaveHere) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  // The play fails, yet the device item is answered: the name is settled before the attempt to
  // write the file.
  EXPECT_EQ(grseg("RTF", to_directory("KELEMF")), host::status::already_reported);
  EXPECT_EQ(answered_text(ga::device), "KELEMF");
  EXPECT_TRUE(files_written().empty()) << "the kernel writes no metafiles";
}

// The printer device an easel play takes, and whether its colours come out grey.
struct EaselCase {
  const char* device;          // 771
  const char* options_device;  // DEVICE of the task's options block; empty: none
  int16_t grey_shade;
  int16_t colour_on;
  bool grey;
};
const EaselCase easel_cases[] = {
    {"KELPRTC", "KELPRTG", 0, 0, false},  // a printer device is kept
    {"GIF", "KELPRTG", 0, 1, true},       // else the options block's printer device
    {"GIF", "", 0, 1, false},             // else colour on: KELPRTC
    {"GIF", "", 1, 1, true},              // grey-shade mode: KELPRTM
    {"", "", 0, 0, true},                 // neither: KELPRTG
};

TEST_F(Graphs, PrintingIntoAnEaselTakesAPrinterDevice) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  printing_context();
  for (const EaselCase& c : easel_cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.options_device);
    host::GraphicsOptions options{};
    // The device field is eight characters padded with blanks and without a closing zero, hence
    // the memset and a copy of just the text. An empty name leaves eight blanks, which counts as
    // no device.
    std::memset(options.device, ' ', 8);
    std::memcpy(options.device, c.options_device, std::strlen(c.options_device));
    k.graphics().state().options = &options;
    context.grey_shade_mode = c.grey_shade;
    context.colour_on = c.colour_on;
    fake.calls.clear();
    ASSERT_EQ(grseg("GDOC", {string_item(ga::entry, "GPLOT"), string_item(ga::device, c.device),
                             kel::address_item(ga::easel, easel_handle)}),
              0)
        << k.log().all_text();
    // The red bar shows which device was taken: on a grey one 255 0 0 is defined as 76 76 76,
    // about three tenths of 255 in each part.
    const std::string red = c.grey ? "yugdlcl #1 76 76 76 101" : "yugdlcl #1 255 0 0 101";
    const auto defined = fake.calls_of("yugdlcl");
    EXPECT_NE(std::find(defined.begin(), defined.end(), red), defined.end());
    EXPECT_EQ(fake.calls_of("yugrect").size(), 4u) << "border, area and two bars";
    EXPECT_EQ(fake.calls_of("yugtext").size(), 2u);
    EXPECT_TRUE(files_written().empty());
    // The expected call ends in a fixed colour number, 101, so the fake's count has to start over
    // before the next round.
    fake.colours_defined = 0;
    // The options block is local to this round, so the state must not keep pointing at it.
    k.graphics().state().options = nullptr;
  }
  EXPECT_EQ(named_pointer("ZUN_EASEL"), nullptr)
      << "the easel is published only while the graph plays";
}

TEST_F(Graphs, TakingTitlesFootnotesAndBorderOutGrowsTheProcedureArea) {
  // A legend line below the procedure area keeps the area from filling what is left.
  kernel::GraphSegmentWriter w = testing_support::fixture_graph_writer();
  w.element({.kind = 0x2120,
             .shape = host::graph_shape::line,
             .colour = fg::black,
             .points = {5, 5, 95, 5}});
  ASSERT_EQ(w.write(k.catalogs(), "WORK", "GSEG"), 0);
  printing_context();
  // The rectangles expected below come from stretching the area: 80 units across 1500 give 18.75 a
  // unit, 75 units up 1200 give 16. The first bar, 281 by 800, is thus 15 by 50 units, and its top
  // lies at 1200 - 800 = 400. Without the border there are three rectangles, not four.
  fake.calls.clear();
  ASSERT_EQ(grseg("GDOC", {string_item(ga::entry, "GPLOT"),
                           kel::address_item(ga::easel, easel_handle), int_item(ga::no_titles, 1),
                           int_item(ga::no_footnotes, 1), int_item(ga::no_border, 1)}),
            0)
      << k.log().all_text();
  EXPECT_TRUE(fake.calls_of("yugtext").empty()) << "no title, no footnote";
  // The area (10, 10)-(90, 85) now spans the graph; the red bar grew with it.
  EXPECT_EQ(fake.calls_of("yugrect"),
            (std::vector<std::string>{"yugrect #1 0 0 1500 1200 0", "yugrect #1 188 400 281 800 1",
                                      "yugrect #1 844 160 281 1040 1"}));
  // The no_border item serves both ways: it goes in as an int32 request and comes back with
  // another type and a pointer word of 1 when a border was removed.
  const AttributeItem* border = answered(ga::no_border);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->type, host::type::answered_string);
  EXPECT_EQ(kel::item_pointer_word(*border), 1) << "a border was found and taken out";
}

TEST_F(Graphs, WithoutABorderFlagTheGraphPlaysDirectly) {
  kernel::GraphSegmentWriter w = testing_support::fixture_graph_writer();
  // With the header flags cleared there is no border to take out, so the request alone does not
  // send the graph through the editing steps.
  w.header().flags = 0;
  ASSERT_EQ(w.write(k.catalogs(), "WORK", "GSEG"), 0);
  ItemList items = to_directory("PNG");
  items.add(int_item(ga::no_border, 1));
  k.modules().fail_host_module("KELXGTR");  // not needed on this road
  ASSERT_EQ(grseg("GDOC", std::move(items)), 0) << k.log().all_text();
  EXPECT_EQ(kel::item_int(*answered(ga::no_border)), 1) << "the item stays as it came";
  EXPECT_EQ(files_written(), std::vector<std::string>{"gplot.png"});
}

TEST_F(Graphs, TheHotSpotCollectorHearsOfEveryLinkedArea) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  // Gives the task a graphics state of its own before the play, so that the test can tell whether
  // the play works on another state and puts this one back.
  ASSERT_EQ(kel::ggsload(nullptr, 1), 0);
  host::GraphicsSubLibrary* own = kel::ggxget(nullptr);
  // The host calls routines through a general code type, hence the cast; collect has to keep a
  // signature that fits the way hot-spot routines are called.
  host::RoutineRecord routine{reinterpret_cast<host::RoutineCode>(&collect), nullptr, 0};
  host::HotSpotCollector collector{{0, 0}, &routine, k.gcb()->task_pool, nullptr};
  ItemList items = to_directory("GIF");
  items.add(kel::address_item(ga::hot_spots, &collector));
  ASSERT_EQ(grseg("HTML", std::move(items)), 0) << k.log().all_text();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].shape, "RECT");
  EXPECT_EQ(seen[0].text, "href=\"east.html\"");
  EXPECT_EQ(seen[1].shape, "POLY");
  EXPECT_EQ(seen[0].graph_size_then, &collector)
      << "the document holds the record while the graph plays";
  EXPECT_EQ(fields.graph_size, nullptr);
  EXPECT_NE(seen[0].state_then, own) << "the task's own state is put aside for the graph";
  EXPECT_EQ(kel::ggxget(nullptr), own) << "and given back";
}

// Mended: a colour count or index of 256 or more, read from the file, is refused; so is a
// negative index. Once refused, no graph exists, and the call fails after the message.
struct ColourCase {
  const char* what;
  int32_t colours;  // written 0, 1, 2 ...
  // -2 means that no index is changed. -1 cannot serve for that, because a negative index is one
  // of the cases tested.
  int32_t spoiled_index;
};
// The first case has the indexes 0 to 255, each acceptable by itself, so it is the count of 256
// that is refused. The others have three colours and one bad index.
const ColourCase colour_cases[] = {
    {"256 colours", 256, -2},
    {"an index of 256", 3, 256},
    {"an index of 300", 3, 300},
    {"a negative index", 3, -1},
};

TEST_F(Graphs, AColourTableBeyond256EntriesIsRefused) {
  for (const ColourCase& c : colour_cases) {
    SCOPED_TRACE(c.what);
    kernel::GraphSegmentWriter w("GPLOT", 5, 4);
    for (int32_t i = 0; i < c.colours; ++i) w.colour(i, 0, 0, 0);
    if (c.spoiled_index != -2) w.colours()[1].index = c.spoiled_index;
    w.element({.kind = fg::bars,
               .shape = host::graph_shape::line,
               .colour = 1,
               .points = {0, 0, 100, 100}});
    ASSERT_EQ(w.write(k.catalogs(), "WORK", "GSEG"), 0);
    // The log runs on through the rounds, so the check is for one message more than before and not
    // for a total.
    const int before = messages(280, 28);
    ItemList items = to_directory("PNG");
    items.add(int_item(ga::no_titles, 1));  // through the tree, where read_grseg reads the table
    EXPECT_EQ(grseg("GDOC", std::move(items)), host::status::already_reported);
    EXPECT_EQ(messages(280, 28), before + 1);
    EXPECT_TRUE(files_written().empty());
    // An answered extension would have the length of its text; 8, the size of the buffer, shows
    // that the item was not touched.
    EXPECT_EQ(answered(ga::extension)->length, static_cast<int32_t>(sizeof extension))
        << "no names for a graph that was not made";
  }
}

// Mended: a replay module that cannot be loaded leaves no graph, and says so.
class MissingReplayModule : public Graphs, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingReplayModule, IsAFailure) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  k.modules().fail_host_module(GetParam());
  ItemList items = to_directory("PNG");
  // Taking footnotes out sends the graph through the steps that need these modules. A graph played
  // directly gets by without KELXGTR, and the forced failure would then go unnoticed.
  items.add(int_item(ga::no_footnotes, 1));
  EXPECT_EQ(grseg("GDOC", std::move(items)), host::status::already_reported);
  EXPECT_EQ(literal_lines(std::string("ERROR: Cannot load ") + GetParam()), 1);
  EXPECT_TRUE(files_written().empty());
  EXPECT_EQ(k.files().find("ZUNGREF"), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Graphs, MissingReplayModule, ::testing::Values("KELXGTR", "KELXGED"));

// Mended: the file name is cut to the caller's buffer as the extension is.
TEST_F(Graphs, NamesAreCutToTheCallersBuffers) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  // Both buffers are smaller than the answers: 12 characters hold "averyveryver" and 2 hold "pn".
  // They are read by length, as a full buffer has no room for a closing zero. The file on disk
  // keeps its whole name.
  char short_name[12], short_extension[2];
  const std::string path = out.file("averyveryverylongname.png");
  ASSERT_EQ(
      grseg("GDOC", {string_item(ga::entry, "GPLOT"), string_item(ga::device, "PNG"),
                     int_item(ga::output_kind, ga::to_path), string_item(ga::output_text, path),
                     string_item(ga::file_name, short_name, sizeof short_name),
                     string_item(ga::extension, short_extension, sizeof short_extension)}),
      0)
      << k.log().all_text();
  EXPECT_EQ(files_written(), std::vector<std::string>{"averyveryverylongname.png"});
  EXPECT_EQ(answered_text(ga::file_name), "averyveryver");
  EXPECT_EQ(answered_text(ga::extension), "pn");
}

TEST_F(Graphs, AFileNameBufferOfEightOrLessIsNotFilled) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  // Eight characters is the largest buffer that is left alone, so the x's must survive; the 12
  // characters of the test before are filled. The play itself still succeeds.
  char small[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  ItemList items = to_directory("GIF");
  items.add(string_item(ga::file_name, small, sizeof small));
  ASSERT_EQ(grseg("GDOC", std::move(items)), 0);
  EXPECT_EQ(answered_text(ga::file_name), "xxxxxxxx");
}

TEST_F(Graphs, AFilerefNamesTheDirectoryAndComesBackWithASlash) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  char fileref[9] = "GOUT    ";
  // Assigns GOUT to the output directory. The play below gives no output kind or path, so the
  // fileref is its sole pointer to where the file goes.
  ASSERT_EQ(xxrasgn(fileref, nullptr, nullptr, out.path().data(),
                    static_cast<int32_t>(out.path().size()), nullptr),
            0);
  char directory[16] = {};
  ASSERT_EQ(grseg("GDOC", {string_item(ga::entry, "GPLOT"), string_item(ga::device, "JPEG"),
                           string_item(ga::fileref, "GOUT"),
                           string_item(ga::directory, directory, sizeof directory),
                           string_item(ga::extension, extension, sizeof extension)}),
            0)
      << k.log().all_text();
  // The directory is answered as the name of the fileref with a slash added, not as the path
  // behind it.
  EXPECT_EQ(answered_text(ga::directory), "GOUT/");
  EXPECT_EQ(answered_text(ga::extension), "jpg");
  EXPECT_EQ(files_written(), std::vector<std::string>{"gplot.jpg"});
  EXPECT_NE(k.files().find("GOUT"), nullptr) << "the caller's fileref stays";
}

TEST_F(Graphs, WhatIsNotThereIsReported) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  const size_t members = k.catalogs().open_members(), catalogs = k.catalogs().open_catalogs();
  // An unknown device gives the raw status 0x80000000 next to its message, while a missing entry
  // or library gives already_reported.
  EXPECT_EQ(grseg("GDOC", to_directory("NODEV")), host::make_status(0x80000000));
  EXPECT_EQ(messages(214, 4), 1);
  const int statuses = static_cast<int>(k.log().records().size());
  ItemList missing = to_directory("GIF");
  missing.add(string_item(ga::entry, "NOSUCH"));
  EXPECT_EQ(grseg("GDOC", std::move(missing)), host::status::already_reported);
  EXPECT_GT(static_cast<int>(k.log().records().size()), statuses)
      << "the host's message for the code";
  ItemList no_library = to_directory("GIF");
  no_library.add(string_item(ga::library, "NOLIB"));
  EXPECT_EQ(grseg("GDOC", std::move(no_library)), host::status::already_reported);
  EXPECT_TRUE(files_written().empty());
  // The counts from the start must come back after all three failures, or a failed play would have
  // left an entry or a catalog open.
  EXPECT_EQ(k.catalogs().open_members(), members);
  EXPECT_EQ(k.catalogs().open_catalogs(), catalogs);
}

TEST_F(Graphs, TheSystemFontsOfASegmentReachTheState) {
  kernel::GraphSegmentWriter w = testing_support::fixture_graph_writer();
  w.system_font({.words = {1, 2, 3}, .name = "SWISS", .value = 9, .number = 1});
  w.system_font({.words = {4, 5, 6}, .name = "TIMES", .value = 8, .number = 2});
  ASSERT_EQ(w.write(k.catalogs(), "WORK", "GSEG"), 0);
  printing_context();
  // The collector is used here as a window into the play: the font list and ZUN_EASEL are noted by
  // collect while the graph is being drawn, before the state is put back.
  host::RoutineRecord routine{reinterpret_cast<host::RoutineCode>(&collect), nullptr, 0};
  host::HotSpotCollector collector{{0, 0}, &routine, k.gcb()->task_pool, nullptr};
  ASSERT_EQ(
      grseg("GDOC", {string_item(ga::entry, "GPLOT"), kel::address_item(ga::easel, easel_handle),
                     kel::address_item(ga::hot_spots, &collector)}),
      0)
      << k.log().all_text();
  ASSERT_EQ(seen.size(), 2u);
  // SWISS was written first and TIMES second, but the state puts a new font at the head of its
  // list, so TIMES is met first.
  EXPECT_EQ(seen[0].system_fonts, (std::vector<std::string>{"TIMES   :2", "SWISS   :1"}));
  EXPECT_EQ(seen[0].easel_then, easel_handle) << "ZUN_EASEL is the document's easel while it plays";
  EXPECT_EQ(named_pointer("ZUN_EASEL"), nullptr);
  EXPECT_EQ(fake.calls_of("yugrect").size(), 4u) << "the fonts do not change what is drawn";
}

TEST_F(Graphs, AGraphicsKernelThatCannotStartIsReported) {
  ASSERT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  // Without this module the graphics kernel does not start. The play must report that and clean up
  // after itself: no file is written and the fileref ZUNGREF is not left assigned.
  k.modules().fail_host_module("KELXGSUB");
  EXPECT_EQ(grseg("GDOC", to_directory("GIF")), host::make_status(0x80000000));
  EXPECT_EQ(messages(580, 139), 1);
  EXPECT_TRUE(files_written().empty());
  EXPECT_EQ(k.files().find("ZUNGREF"), nullptr);
}

TEST_F(Graphs, TheGraphObjectKeepsItsItemsAndDrawsItsPlaceholder) {
  printing_context();
  context.graph_fraction = 0.25;  // less than a half counts as a half
  context.graph_height = 400;
  context.vertical_position = 100;
  context.vertical_limit = 3000;
  context.left_margin = 50;
  context.right_margin = 60;
  context.page_width = 2000;
  // These offsets move the placeholder's corner: 20 is added to the left margin of 50, and 30 to
  // the vertical position. That position is 100 + 200 = 300, so the top is 330, and the 500 taken
  // off the limit is 300 + 200.
  context.page_side_style_offsets[1] = 20;
  context.page_side_style_offsets[2] = 30;
  AttributeItem slots[75] = {};
  int reference = 0;
  AttributeItem graph_reference = kel::object_item(g::doc_attr::graph_reference, &reference);
  graph_reference.type = host::type::text_reference;
  Object* graph = make(
      "GENDOC", "graph",
      {kel::address_item(host::attr::print_context, &context),
       kel::address_item(g::doc_attr::current_slots_answer, slots), int_item(ga::attribute_508, 5),
       int_item(ga::attribute_339, 6), graph_reference, int_item(g::doc_attr::graph_number, 7)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  ItemList answers{kel::result_item(g::doc_attr::graph_number, host::type::int32),
                   kel::result_item(ga::resolved_slots, host::type::address),
                   kel::result_item(g::doc_attr::graph_reference, host::type::text_reference)};
  ASSERT_EQ(kel::get_attributes(graph, answers), 0);
  EXPECT_EQ(kel::item_int(answers[0]), 7);
  // The slots and the reference come back as the same addresses that went in: the object keeps
  // pointers, so what they point at has to live as long as the graph does.
  EXPECT_EQ(kel::item_object(answers[1]), slots);
  EXPECT_EQ(kel::item_object(answers[2]), &reference);
  for (int32_t selector : {g::doc_selector::graph_start, g::doc_selector::graph_end, 1054})
    EXPECT_EQ(send(graph, selector), 0) << selector;
  fake.calls.clear();
  EXPECT_EQ(send(graph, 788), 0);
  // b = 0.5 x 400 = 200, c = 300: from 50 + 20 across 2000 - 50 - 60, from 330 down 3000 - 500.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"yugrect #1 70 330 1890 2500 1"});
  // Drawing the placeholder also marks the page in the print context, so the page counts as having
  // something on it.
  EXPECT_EQ(context.page_marked, 1);
  // Delete is called through the slot of the class node, so its status is that of the graph's own
  // delete method.
  EXPECT_EQ(host::call_slot(graph->class_node->delete_slot, graph, host::selector::delete_object, 0,
                            nullptr),
            0);
}

}  // namespace
}  // namespace gendoc_tests

namespace gendoc_tests {
namespace {

namespace ga = g::graph_attr;
using kel::int_item;
using kel::string_item;

// grseg as GENDOC.DOCUMENT answers it: through the document's status tail.
class DocumentGraphs : public DocumentTest {
 protected:
  DocumentGraphs() {
    k.catalogs().set_root(root.path());
    EXPECT_EQ(k.graphics().open_devices(), 0);
    EXPECT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  }
  // No buffers for the names are passed here: these tests look at the status, the document's flag
  // and the files on disk.
  ItemList png_items(const char* device = "PNG") {
    return {string_item(ga::entry, "GPLOT"), string_item(ga::device, device),
            int_item(ga::output_kind, ga::to_path), string_item(ga::output_text, out.path())};
  }
  testing_support::TempDir root;
  testing_support::TempDir out;
};

TEST_F(DocumentGraphs, AFailedGraphFlagsTheDocumentWhichThenAnswersQuietly) {
  Object* d = document();
  ASSERT_EQ(send(d, g::doc_selector::grseg, png_items()), 0) << k.log().all_text();
  EXPECT_TRUE(std::filesystem::exists(out.file("gplot.png")));
  EXPECT_EQ(doc(d).failed, 0);
  // Played directly, NODEV gives 0x80000000. Through the document the status is logged, the failed
  // flag is set and the caller sees quiet_failure.
  EXPECT_EQ(send(d, g::doc_selector::grseg, png_items("NODEV")), host::status::quiet_failure);
  EXPECT_EQ(doc(d).failed, 1);
  EXPECT_EQ(messages(214, 4), 1);
  const size_t logged = k.log().records().size();
  // These items worked in the first call, so the refusal comes from the flag and not from the
  // graph or its device.
  EXPECT_EQ(send(d, g::doc_selector::grseg, png_items()), host::status::quiet_failure);
  EXPECT_EQ(k.log().records().size(), logged)
      << "a flagged document plays nothing and logs nothing";
  // gplot.png is already there from the first call, so a second graph is looked for under the next
  // name, gplot1.png.
  EXPECT_FALSE(std::filesystem::exists(out.file("gplot1.png")));
}

}  // namespace
}  // namespace gendoc_tests
