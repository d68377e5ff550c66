// Graphs and pictures of a tagset document, on a test document that plays graphs by a fake
// parent grseg (which answers the file name and extension and reports the regions it is
// given) and records every tagset event and document event it is sent, with a test agent
// that holds the graph settings and makes links.
#include "tagsets/xmlgrh.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/wobmth.h"
#include "gendoc/gendoc.h"
#include "host/graphics.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/objects.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;
namespace ga = xml::graph::attr;
namespace gs = xml::graph::selector;

// define_classes registers this selector with record_event, so a document event is recorded under
// the name its first item carries and not under a number.
constexpr int32_t event_out = 2535;

// A region as fake_play will report it. Points are x and y in turn, so the vector's size is twice
// the number of points, and shape needs at least four characters because four bytes are copied
// from it.
struct PlayedRegion {
  std::string shape;
  std::vector<double> points;
  std::string link;
};

// What the test classes' routines reach.
struct Stage {
  // Lines stand in call order, which the tests compare as strictly as the contents; take_lines
  // empties the vector.
  std::vector<std::string> lines;
  std::vector<PlayedRegion> regions;  // reported by the fake play, in this order
  // A failure here is answered after the regions have been reported, so the caller is left holding
  // collected regions but gets no file name or extension.
  Status play_status = host::status::ok;
  Status fail_event_status = host::status::ok;
  std::string fail_event;  // event_out of this name answers fail_event_status
  std::string file_name = "gplot";
  // Padded with blanks to eight characters because fake_play copies exactly eight bytes from it.
  std::string extension = "png     ";
  int region_answers = 0;  // how many regions the collector took
};
// The class routines are plain function pointers and cannot see the fixture, so they reach the
// running test through this pointer. The fixture sets it before the objects are made and clears it
// at the end.
Stage* stage = nullptr;

// Turns an item's value into text that is the same on each run: an address becomes "@", and a
// string is quoted and cut at its first zero byte, or taken whole when it has none.
std::string describe(const AttributeItem& item) {
  switch (item.type) {
    case host::type::string: {
      const std::string_view text = kel::item_text(item);
      return "\"" + std::string(text.substr(0, text.find('\0'))) + "\"";
    }
    case host::type::answered_string:
      // Shows the pointer word and not the text, because fake_play records its list before it
      // fills in the answers.
      return "t13:" + std::to_string(kel::item_pointer_word(item));
    case host::type::address:
      return "@";
    default:
      return std::to_string(kel::item_int(item));
  }
}

// Gives " code=value" for an item, each with its own leading blank, so the result can be put
// straight after a name and an empty list adds nothing. With skip_first the first item is left
// out.
std::string items_text(AttributeItem* list, int32_t count, bool skip_first) {
  std::string line;
  bool first = true;
  kel::for_each_item(list, count, [&](const AttributeItem& item) {
    // The exchange clears the flag at the first item whether or not it is skipped, so no later
    // item can be dropped.
    if (std::exchange(first, false) && skip_first) return;
    line += " " + std::to_string(item.code) + "=" + describe(item);
  });
  return line;
}

// The first item must be there and hold the event's name; the other items follow it on the line.
// The line is stored before the status is chosen, so an event made to fail is still seen in the
// record.
Status record_event(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  const std::string name(kel::item_text(list[0]));
  stage->lines.push_back(name + items_text(list, count, true));
  return name == stage->fail_event ? stage->fail_event_status : host::status::ok;
}

Status record_selector(void*, void*, int32_t selector, int32_t count, AttributeItem* list) {
  // A selector that matches none of the four tests is written as env_end, so another selector
  // registered with this routine needs its own branch here.
  const char* name = selector == gs::map_start               ? "map_start"
                     : selector == gs::map_end               ? "map_end"
                     : selector == gs::area                  ? "area"
                     : selector == host::selector::env_start ? "env_start"
                                                             : "env_end";
  std::string line = std::string("doc.") + name + items_text(list, count, false);
  if (selector == gs::area) {
    // The item text shows the coordinates only as "@", so the values themselves are added to the
    // line. An area call has to carry both the coordinates and their count.
    const AttributeItem* points = kel::find_item(list, count, ga::coordinates);
    const AttributeItem* n = kel::find_item(list, count, ga::coordinate_count);
    const auto* values = static_cast<const double*>(points->value.address);
    line += " points:";
    // The count is in points and a point is two doubles: a count of 3 prints six numbers, as in
    // "points: 1 2 3 4 5 6". The cast drops fractions.
    for (int32_t i = 0; i < 2 * kel::item_int(*n); ++i)
      line += " " + std::to_string(int(values[i]));
  }
  stage->lines.push_back(line);
  return host::status::ok;
}

// The parent's grseg: records its items, reports the regions, answers name and extension.
Status fake_play(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // Recorded before anything is answered, so the line shows the list as the caller built it.
  stage->lines.push_back("play" + items_text(list, count, false));
  if (AttributeItem* c = kel::find_item(list, count, ga::hot_spots)) {
    auto* collector = static_cast<host::HotSpotCollector*>(c->value.address);
    for (const PlayedRegion& r : stage->regions) {
      host::HotSpotData data{};
      // Halved because the vector holds x and y apart: {10, 20, 30, 40} is reported as 2 points.
      data.point_count = static_cast<double>(r.points.size() / 2);
      data.points = r.points.data();
      data.text_length = static_cast<double>(r.link.size());
      data.text = r.link.data();
      // The shape is four characters with no terminator, such as RECT or POLY.
      std::memcpy(data.shape, r.shape.data(), 4);
      data.collector = collector;
      // The callback is reached through the code address in the collector's own record, and an
      // answer of 0 counts as one region taken. The data record is local to this pass of the loop,
      // so a collector cannot keep its address.
      stage->region_answers +=
          reinterpret_cast<host::HotSpotCallback>(collector->callback->code)(&data) == 0;
    }
  }
  // This check stands after the regions on purpose: with it first, a failed play would leave no
  // regions behind for the caller to free.
  if (host::failed(stage->play_status)) return stage->play_status;
  if (AttributeItem* name = kel::find_item(list, count, ga::file_name))
    kel::put_text(*name, stage->file_name.data(), static_cast<int32_t>(stage->file_name.size()));
  if (AttributeItem* ext = kel::find_item(list, count, ga::extension))
    std::memcpy(ext->pointer, stage->extension.data(), 8);
  return host::status::ok;
}

// The agent's link: "link/" and the file.
Status make_link(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // The path_name item must be in the list. For "gplot.png" the link becomes "link/gplot.png".
  const std::string link =
      "link/" + std::string(kel::item_text(*kel::find_item(list, count, ga::path_name)));
  // Item 0 is the answer's buffer. Just the link's characters are written, with no terminator and
  // no length, so where the text ends depends on what the caller left in the buffer.
  std::memcpy(list[0].pointer, link.data(), link.size());
  return host::status::ok;
}

// The data the DOC class adds to a document. The parent class has a block of its own in the same
// object, reached through generic().
struct DocFields {
  host::StringField base_name;
  host::StringField anchor;
};

// The agent's settings, which the code under test reads as attributes; agent_attributes ties the
// codes to these fields by offset, so fields may move but must stay in the table.
struct AgentFields {
  host::StringField device;
  host::StringField output_text;
  int32_t output_kind;
  host::StringField other_text;
  int32_t other_kind;
  host::StringField archive;
  const xml::graph::Pair* attributes;  // lists kept by pointer, two texts an entry
  const xml::graph::Pair* parameters;
  int32_t number;
  // The storage lies in the same object as the two pointers above, so the lists live as long as
  // the agent that hands them out.
  xml::graph::Pair attribute_storage[2];
  xml::graph::Pair parameter_storage[2];
};

// Makes a table entry for a field at a given offset. Plain values leave count and element size at
// 0; the pair lists pass a count.
host::AttributeTableEntry field(int32_t code, size_t offset, int32_t type, int32_t count = 0,
                                int32_t element_size = 0) {
  host::AttributeTableEntry e{};
  e.code = code;
  e.offset = static_cast<int32_t>(offset);
  e.flags = host::attribute_flags::ordinary;
  e.type = type;
  e.count = count;
  e.element_size = element_size;
  return e;
}

// Borrows the text without copying it, so the characters must outlive the field. The tests pass
// literals. The const_cast is needed just because the field type holds a plain char pointer.
host::StringField text_field(std::string_view text) {
  return {static_cast<int32_t>(text.size()), const_cast<char*>(text.data())};
}

// The document under test is a DOC whose parent is the fake player. A call goes through send to
// the DOC method, which reads the agent's settings, calls the parent to play, and raises events
// that come back to the recording methods of the same document.
class Graphs : public ::testing::Test {
 protected:
  Graphs() {
    // Without a stream the log still keeps its records, which the trace test reads.
    k.log().set_stream(nullptr);
    // Each test builds its own kernel, so the global anchor is pointed at this one before classes
    // and objects are made.
    v_global_gcb_anchor = k.gcb();
    stage = &state;
    // The classes are defined in a separate void method because ASSERT macros return from the
    // function they stand in and cannot be used in a constructor. They must exist before the two
    // objects are created.
    define_classes();
    agent = create("agent");
    document = create("doc");
    // Ties the document to the agent; this is how the device, the output texts and the pair lists
    // set below reach the graph calls.
    generic().output_agent = agent;
    // The document holds the address of the switch and not its value, so a test can turn tracing
    // on after the fixture is built.
    generic().host.word_0 = &trace_switch;
    doc().base_name = text_field("report");
    doc().anchor = text_field("IDX3");
    AgentFields& a = agent_fields();
    a.device = text_field("PNG");
    a.output_text = text_field("out/");
    // The two kinds differ so that a recorded play shows which pair of settings was used: 527 goes
    // with "out/", 526 with the other text.
    a.output_kind = 527;
    a.other_text = text_field("other/");
    a.other_kind = 526;
    // A pair is name length, name, value length, value, so {5, "WIDTH", 3, "400"} has to be
    // changed in both places when a text changes.
    a.attribute_storage[0] = {5, "WIDTH", 3, "400"};
    a.attribute_storage[1] = {6, "HEIGHT", 3, "300"};
    a.parameter_storage[0] = {5, "COLOR", 3, "red"};
    a.parameter_storage[1] = {4, "SIZE", 1, "2"};
    a.attributes = a.attribute_storage;
    a.parameters = a.parameter_storage;
    // Ends up in the load name of the output event, as windowLoad_7.
    a.number = 7;
  }
  ~Graphs() override { stage = nullptr; }

  // Defines the parent before the class that names it. The method arrays are static and the
  // attribute tables are members, because the kernel keeps the tables after this method returns.
  void define_classes() {
    using M = kernel::ObjectSystem::HostMethod;
    static constexpr M player_methods[] = {{gs::grseg, &fake_play}};
    // The first three are the code under test and the rest record. As DOC has its own grseg, the
    // parent's fake_play is reached only when that grseg passes the call up.
    static constexpr M document_methods[] = {{gs::grseg, &xml::graph::grseg},
                                             {gs::image, &xml::graph::image},
                                             {gs::create_graph, &xml::graph::create_graph},
                                             {event_out, &record_event},
                                             {gs::map_start, &record_selector},
                                             {gs::map_end, &record_selector},
                                             {gs::area, &record_selector},
                                             {host::selector::env_start, &record_selector},
                                             {host::selector::env_end, &record_selector}};
    static constexpr M agent_methods[] = {{gs::make_link, &make_link}};
    document_attributes = {field(ga::base_name, offsetof(DocFields, base_name), host::type::string),
                           field(ga::anchor, offsetof(DocFields, anchor), host::type::string)};
    // The pair lists have a count of 4: two entries of two texts each.
    agent_attributes = {
        field(ga::device, offsetof(AgentFields, device), host::type::string),
        field(ga::output_text, offsetof(AgentFields, output_text), host::type::string),
        field(ga::output_kind, offsetof(AgentFields, output_kind), host::type::int32),
        field(ga::other_output_text, offsetof(AgentFields, other_text), host::type::string),
        field(ga::other_output_kind, offsetof(AgentFields, other_kind), host::type::int32),
        field(ga::archive, offsetof(AgentFields, archive), host::type::string),
        field(ga::attribute_pairs, offsetof(AgentFields, attributes), host::type::object_array, 4),
        field(ga::parameter_pairs, offsetof(AgentFields, parameters), host::type::object_array, 4),
        field(ga::graph_number, offsetof(AgentFields, number), host::type::int32)};
    kernel::ObjectSystem& o = k.objects();
    // The generic document stands in as the parent, which plays graphs.
    ASSERT_EQ(
        o.define_host_class(
            {"GENDOC", "DOCUMENT", "", sizeof(kel::gendoc::DocumentFields), player_methods, {}, {}},
            &generic_request),
        0);
    ASSERT_EQ(o.define_host_class({"GTEST",
                                   "DOC",
                                   "GENDOC.DOCUMENT",
                                   sizeof(DocFields),
                                   document_methods,
                                   document_attributes,
                                   {}},
                                  &document_request),
              0);
    ASSERT_EQ(o.define_host_class(
                  {"GTEST", "AGENT", "", sizeof(AgentFields), agent_methods, agent_attributes, {}},
                  &agent_request),
              0);
  }

  // Uses EXPECT because a method that returns a value cannot use ASSERT; after a failed creation
  // the test goes on with what the kernel left in the pointer, null at the start.
  Object* create(std::string_view class_name) {
    Object* object = nullptr;
    EXPECT_EQ(k.objects().create("gtest", class_name, 0, nullptr, &object), 0);
    return object;
  }
  // One document object has a block for each class in its line. The request filled in when a class
  // was defined tells which block is meant, so using the wrong one would read the other class's
  // data.
  kel::gendoc::DocumentFields& generic() {
    return kel::instance_data<kel::gendoc::DocumentFields>(document, generic_request);
  }
  DocFields& doc() { return kel::instance_data<DocFields>(document, document_request); }
  AgentFields& agent_fields() { return kel::instance_data<AgentFields>(agent, agent_request); }
  // The list lives for this call alone, so a test sees the effects through the recorded lines and
  // not through answers in the items.
  Status send(int32_t selector, ItemList items = {}) {
    return wobmth(document, nullptr, selector, items.count(), items.data());
  }
  // Swapping empties the record, so a second call in the same test is compared without the lines
  // of the first.
  std::vector<std::string> take_lines() {
    std::vector<std::string> taken;
    taken.swap(state.lines);
    return taken;
  }

  // Declared before the kernel, which keeps the class tables for its life.
  std::vector<host::AttributeTableEntry> document_attributes;
  std::vector<host::AttributeTableEntry> agent_attributes;
  // Members are destroyed in reverse order, so both tables above are still there while the kernel
  // shuts down.
  kernel::Kernel k;
  Stage state;
  uint8_t trace_switch = 0;
  host::ClassLoadRequest* generic_request = nullptr;
  host::ClassLoadRequest* document_request = nullptr;
  host::ClassLoadRequest* agent_request = nullptr;
  Object* document = nullptr;
  Object* agent = nullptr;
};

// With no region collected, no map is written and the image carries no map name. The output object
// is opened before the image and finished after it.
TEST_F(Graphs, AGraphWithoutRegionsIsAPictureInAnOutputObject) {
  ASSERT_EQ(
      send(gs::grseg, {kel::string_item(ga::library, "WORK"), kel::string_item(ga::catalog, "GSEG"),
                       kel::string_item(ga::entry, "GPLOT"), kel::int_item(ga::no_titles, 1)}),
      0);
  // The answered name "gplot" and extension "png     " are joined without the blanks to gplot.png,
  // and the agent's make_link puts "link/" in front. The same link goes to the output object and
  // to the image.
  const std::vector<std::string> expected = {
      "play 305=\"WORK\" 306=\"GSEG\" 1787=\"GPLOT\" 771=\"PNG\" 1793=t13:0 1794=1 1795=t13:0"
      " 773=@ 772=\"\" 774=\"\" 1012=\"out/\" 1882=527",
      "output_object 2541=0 380=\"graph\" 103=\"PNG\" 784=\"link/gplot.png\"",
      "image 2712=1 551=\"link/gplot.png\" 1023=\"report\" 811=1 2541=0 811=1",
      "output_object 458=1",
  };
  EXPECT_EQ(take_lines(), expected);
}

// The dotted name is split into library, catalog and entry. The map name is the first eight
// characters of the entry in lower case plus "_map", so GPlotLongName gives gplotlon_map, while
// the play still gets the full name.
TEST_F(Graphs, RegionsBecomeAnImageMapNamedAfterTheEntry) {
  state.regions = {{"RECT", {10, 20, 30, 40}, "href=\"east.html\""},
                   {"POLY", {1, 2, 3, 4, 5, 6}, "href=\"west.html\""}};
  ASSERT_EQ(send(gs::grseg, {kel::string_item(ga::dotted_name, "work.gseg.GPlotLongName")}), 0);
  std::vector<std::string> lines = take_lines();
  // One play and seven lines of markup: output start, map start, two areas, map end, image, output
  // finish.
  ASSERT_EQ(lines.size(), 8u);
  // The first 47 characters are the play's three name items; the test above checks the rest of
  // such a line.
  EXPECT_EQ(lines[0].substr(0, 47), "play 305=\"work\" 306=\"gseg\" 1787=\"GPlotLongName\"");
  const std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest,
            (std::vector<std::string>{
                "output_object 2541=0 380=\"graph\" 103=\"PNG\" 784=\"link/gplot.png\"",
                "doc.map_start 772=\"gplotlon_map\"",
                // Newest region first.
                "doc.area 1583=\"POLY\" 1585=@ 1584=3 995=\"href=\"west.html\"\""
                " points: 1 2 3 4 5 6",
                "doc.area 1583=\"RECT\" 1585=@ 1584=2 995=\"href=\"east.html\"\""
                " points: 10 20 30 40",
                "doc.map_end",
                "image 2712=1 551=\"link/gplot.png\" 1023=\"report\" 811=1 773=\"gplotlon_map\""
                " 2541=0 773=\"gplotlon_map\" 811=1",
                "output_object 458=1"}));
}

// Output kind 0: the agent's other text and kind name the output; a text of blanks is none.
TEST_F(Graphs, OtherOutputWhenTheKindIsZero) {
  agent_fields().output_kind = 0;
  agent_fields().other_text = text_field("   ");
  agent_fields().device = text_field("        ");
  ASSERT_EQ(send(gs::grseg, {kel::string_item(ga::entry, "G")}), 0);
  const std::vector<std::string> lines = take_lines();
  ASSERT_FALSE(lines.empty());
  // describe cuts at a zero byte and not at blanks, so an empty text here shows that the eight
  // blanks of the device were removed before the play.
  EXPECT_NE(lines[0].find(" 771=\"\" "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" 1012=\"\" 1882=526"), std::string::npos) << lines[0];
}

// grseg answers 0 whatever fails; a failed play writes no markup and its regions are freed.
TEST_F(Graphs, FailuresAreSwallowed) {
  // fake_play hands this region over before it fails, so the failure comes while a region is held.
  state.regions = {{"RECT", {1, 2, 3, 4}, "x"}};
  state.play_status = host::status::no_memory;
  EXPECT_EQ(send(gs::grseg, {kel::string_item(ga::entry, "G")}), 0);
  EXPECT_EQ(take_lines().size(), 1u) << "only the play";
  EXPECT_EQ(state.region_answers, 1);

  state.play_status = host::status::ok;
  // The play now works and the event that opens the output object fails, which stops the markup
  // there: two lines, the play and the failed start.
  state.fail_event = "output_object";
  state.fail_event_status = host::status::no_memory;
  EXPECT_EQ(send(gs::grseg, {kel::string_item(ga::entry, "G")}), 0);
  const std::vector<std::string> lines = take_lines();
  ASSERT_EQ(lines.size(), 2u);
  // A search that may match only at position 0 is a test for a prefix.
  EXPECT_EQ(lines[1].rfind("output_object", 0), 0u);
}

TEST_F(Graphs, TracedDocumentTracesGrseg) {
  // grseg sees the switch through the address the fixture stored in the document.
  trace_switch = 1;
  ASSERT_EQ(send(gs::grseg, {kel::string_item(ga::entry, "G")}), 0);
  int entered = 0, exited = 0;
  for (const auto& r : k.log().records()) {
    entered += r.text.find("Entered.") != std::string::npos;
    exited += r.text.find("Exited.") != std::string::npos;
  }
  // Exactly one of each, so a second entry record, or a way out that writes no exit record, would
  // fail the test.
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(exited, 1);
}

// A region whose record or link cannot be allocated is dropped with 0x80000000.
host::PoolObject* real_pool = nullptr;
// Pool routines are plain functions, so the allowance and the real pool are globals that the test
// sets before use.
int allocations_left = 0;
void* counted_allocate(host::PoolObject*, size_t size, uint32_t flags) {
  // Tested before it is lowered: with 1 left the first call gets a block and the second gets null.
  if (allocations_left-- <= 0) return nullptr;
  return real_pool->allocate(real_pool, size, flags);
}
// Blocks came from the real pool and have to go back to it, not to the counting pool passed in.
void forward_release(host::PoolObject*, void* block, int64_t size, uint32_t flags) {
  real_pool->release(real_pool, block, size, flags);
}

TEST_F(Graphs, ARegionWithoutRoomIsDropped) {
  real_pool = document->pool;
  host::PoolObject pool{&counted_allocate, &forward_release, nullptr, nullptr, nullptr, nullptr};
  host::HotSpotCollector collector{};
  collector.pool = &pool;
  const double points[] = {1, 2, 3, 4};
  host::HotSpotData data{2, points, 4, "link", {'R', 'E', 'C', 'T'}, &collector};
  // Room for 0 blocks refuses the first allocation; room for 1 grants the first and refuses the
  // second.
  for (const int room : {0, 1}) {
    SCOPED_TRACE(room);
    allocations_left = room;
    EXPECT_EQ(xml::graph::ggwbout(&data), host::make_status(0x80000000));
    // A region that could not be completed must not be linked, or the list would hold a half-made
    // record.
    EXPECT_EQ(collector.head, nullptr);
  }
  // Two blocks are enough for one region, its record and its link text, which matches the two
  // releases at the end.
  allocations_left = 2;
  ASSERT_EQ(xml::graph::ggwbout(&data), 0);
  const auto* region = static_cast<const xml::graph::Region*>(collector.head);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(std::string(region->link, region->link_length), "link");
  EXPECT_EQ(region->coordinate_count, 2);
  EXPECT_EQ(region->coordinates[3], 4);
  // The test called the collector directly and so frees the region itself. The link goes first
  // because its address is read from the record.
  real_pool->release(real_pool, region->link, -1, 0);
  real_pool->release(real_pool, const_cast<xml::graph::Region*>(region), -1, 0);
}

TEST_F(Graphs, ImageCarriesTheDocumentsBaseName) {
  // The file comes first, without a code of its own. The items after it are used and also passed
  // on, which is why 811=0 appears twice and the unrelated 2222=5 comes last.
  ASSERT_EQ(send(gs::image, {kel::string_item(0, "pic.gif"), kel::int_item(ga::nobase, 0),
                             kel::int_item(2222, 5)}),
            0);
  EXPECT_EQ(take_lines(),
            std::vector<std::string>{
                "image 2712=1 551=\"pic.gif\" 1023=\"report\" 811=0 2541=0 811=0 2222=5"});
  // Unlike grseg, image answers the status of a failed event.
  state.fail_event = "image";
  state.fail_event_status = host::status::no_memory;
  EXPECT_EQ(send(gs::image, {kel::string_item(0, "pic.gif")}), host::status::no_memory);
}

TEST_F(Graphs, ActiveXGraphWithItsAttributesAndParameters) {
  agent_fields().device = text_field("ACTIVEX");
  // The parameter item names a parameter and the item after it, with code 0, gives the value, so
  // DEPTH and "3" form one pair.
  ASSERT_EQ(send(gs::create_graph,
                 {kel::string_item(ga::class_id, "CLSID:1"), kel::string_item(ga::codebase, "cb"),
                  kel::string_item(ga::parameter, "DEPTH"), kel::string_item(0, "3")}),
            0);
  const std::vector<std::string> lines = take_lines();
  // The agent's parameters appear twice, once inside the fxd_attributes element and once after it.
  // The call's own DEPTH follows just the second run. The id is "G" and the document's anchor,
  // GIDX3.
  const std::vector<std::string> expected = {
      "doc.env_start 1030=\"CLSID:1\" 1586=\"cb\" 1031=\"DEPTH\" 0=\"3\"",
      "output_object 103=\"ACTIVEX\" 112=\"windowLoad_7\"",
      "activex_graph 287=\"id=\"GIDX3\"\" 146=\"cb\" 1030=\"CLSID:1\"",
      "graph_attribute 2712=1 138=\"WIDTH\" 287=\"400\"",
      "graph_attribute 2712=1 138=\"HEIGHT\" 287=\"300\"",
      "graph_fxd_attributes",
      "graph_parameter 2712=1 138=\"COLOR\" 287=\"red\"",
      "graph_parameter 2712=1 138=\"SIZE\" 287=\"2\"",
      "graph_fxd_attributes 2712=1",
      "graph_parameter 2712=1 138=\"COLOR\" 287=\"red\"",
      "graph_parameter 2712=1 138=\"SIZE\" 287=\"2\"",
      "graph_parameter 2712=1 138=\"DEPTH\" 287=\"3\"",
      "graph_fxd_parameters 2712=1",
      "activex_graph 458=1",
      "output_object 458=1",
      "doc.env_end",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Graphs, JavaGraphWithoutAnArchiveGetsTheDefault) {
  struct Case {
    const char* archive;
    const char* expected;
  };
  // An empty archive and one of blanks both count as none; a real name is passed on unchanged.
  for (const Case& c :
       {Case{"", "PlotKiteBox.jar"}, Case{"   ", "PlotKiteBox.jar"}, Case{"own.jar", "own.jar"}}) {
    SCOPED_TRACE(c.archive);
    agent_fields().device = text_field("JAVA");
    agent_fields().archive = text_field(c.archive);
    ASSERT_EQ(send(gs::create_graph, {kel::string_item(ga::code, "Plot.class")}), 0);
    const std::vector<std::string> lines = take_lines();
    // The ActiveX sequence has 16 lines with its DEPTH parameter. This call has no parameter,
    // which leaves 15, and java_unsupported makes 16 again, just before the java_graph finish.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[2],
              std::string("java_graph 287=\"name=\"GIDX3\"\" 1646=\"Plot.class\" 1645=\"") +
                  c.expected + "\"");
    EXPECT_EQ(lines[12], "java_unsupported 2712=1");
    EXPECT_EQ(lines[13], "java_graph 458=1");
  }
}

TEST_F(Graphs, AnyOtherDeviceRaisesOnlyTheOutputObject) {
  agent_fields().device = text_field("PNG");
  ASSERT_EQ(send(gs::create_graph), 0);
  // The environment and the output object are still opened and closed in pairs, with no graph
  // element, attribute or parameter between them.
  EXPECT_EQ(take_lines(), (std::vector<std::string>{
                              "doc.env_start", "output_object 103=\"PNG\" 112=\"windowLoad_7\"",
                              "output_object 458=1", "doc.env_end"}));
}

TEST_F(Graphs, CreateGraphAnswersTheFirstFailure) {
  agent_fields().device = text_field("ACTIVEX");
  // Two events have this name in a full run. The first one fails, so the run stops before any
  // parameter is written.
  state.fail_event = "graph_fxd_attributes";
  state.fail_event_status = host::status::no_memory;
  EXPECT_EQ(send(gs::create_graph), host::status::no_memory);
  const std::vector<std::string> lines = take_lines();
  ASSERT_FALSE(lines.empty());
  // It is the last line, so after a failure neither the open graph and output object nor the
  // environment gets its closing call.
  EXPECT_EQ(lines.back(), "graph_fxd_attributes");
}

}  // namespace
