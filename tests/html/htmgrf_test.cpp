// HTML.DOCUMENT's pictures: stored graphs as IMG elements with their image maps, a graph that
// cannot be played, AREA coordinates, embedded graph viewers (applet places, supplied
// attributes and parameters, long anchors, other devices) and the viewers' script blocks.
#include <cstdlib>

#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphics.h"
#include "kernel/graphics/graphplay.h"
#include "tests/html/html_agent.h"
#include "tests/support/graph_fixture.h"

namespace html_tests {
namespace {

namespace dsel = kel::html::sel;

// A test calls open_body first, since grseg and set_anchor act on the document that the agent then
// holds, and calls finished last, since that destroys the agent. In between, write_graph must
// store a graph before grseg can play it by name.
class Graph : public Agent {
 protected:
  // The catalog root lies in the test's own directory, so the graphs that write_graph stores in
  // WORK stay there. The directory is created before it is named as root.
  Graph() {
    std::filesystem::create_directories(dir.file("catalogs"));
    k.catalogs().set_root(dir.file("catalogs"));
    EXPECT_EQ(k.graphics().open_devices(), 0);
    k.options().set_character("DEVICE", "PNG");
  }

  // A body file, its graphs written into the test's directory.
  void open_body(ItemList more = {}) {
    ItemList items{file(527, "body.html")};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    ASSERT_EQ(present(items), 0) << k.log().all_text();
    // The directory name goes into texts, which outlives this function, and the item is built from
    // that stored string and not from a temporary.
    texts.push_back(dir.file(""));
    ItemList graphs{kel::string_item(1012, texts.back()), kel::int_item(1882, 527)};
    ASSERT_EQ(kel::set_attributes(html, graphs), 0);
  }
  // Asks the agent each time, so it is usable only between open_body and finished, and follows the
  // new agent when a test makes another.
  Object* body() { return f().markup.document; }
  void set_anchor(std::string_view anchor) {
    ItemList items{kel::string_item(978, anchor)};
    ASSERT_EQ(kel::set_attributes(body(), items), 0);
  }
  // Returns the status of the send alone. A graph that cannot be played also gives 0, so tests
  // look at the written body to tell the two apart.
  Status grseg(std::string_view entry) {
    return send(body(), dsel::grseg,
                {kel::string_item(305, "WORK"), kel::string_item(306, "GSEG"),
                 kel::string_item(1787, entry)});
  }
  // The body file once the agent is gone.
  std::string finished() {
    // Destroying the agent completes the file: the closing BODY and HTML tags appear although no
    // test sends an end event. The pointer is cleared so that a test running several cases can see
    // that it needs a new agent.
    k.objects().destroy(html);
    html = nullptr;
    return text_of("body.html");
  }
  // The result begins with the searched text itself and runs to the end. It is empty when nothing
  // is found, which callers check before searching in it.
  static std::string after(const std::string& text, std::string_view from) {
    const size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.substr(at);
  }

  // Each pair holds the link text and the two corners of a rectangle as x, y, x, y. The areas are
  // stored in list order, which the test of the map's order depends on.
  void write_graph(std::vector<std::pair<std::string, std::vector<double>>> areas) {
    kernel::GraphSegmentWriter w("GMAP", 4, 3);
    w.colour(0, 0, 0, 0);
    // This line is drawn in every graph, so an empty list still leaves a picture to play.
    w.element({.shape = host::graph_shape::line, .colour = 0, .points = {10, 10, 90, 90}});
    for (const auto& [text, points] : areas)
      w.element({.shape = host::graph_shape::linked_area, .points = points, .text = text,
                 .link_shape = "RECT"});
    ASSERT_EQ(w.write(k.catalogs(), "WORK", "GSEG"), 0);
  }
};

TEST_F(Graph, AGraphWithoutLinkedAreasIsAnImageOnly) {
  open_body({kel::string_item(977, "http://base/")});
  write_graph({});
  EXPECT_EQ(grseg("GMAP"), 0);
  // The picture is on disk once grseg returns, before the body file is completed. Its name is the
  // entry name in lower case.
  EXPECT_TRUE(exists("gmap.png")) << k.log().all_text();
  const std::string body = finished();
  // The graph directory stands in front of the name, and the reference base once, from the
  // reference: the IMG adds none of its own.
  const std::string image = "<IMG SRC=\"http://base/" + dir.file("gmap.png") + "\" border=\"0\"";
  EXPECT_NE(body.find(image), std::string::npos) << body;
  EXPECT_EQ(body.find("<MAP"), std::string::npos);
  // The host hears of the graph file beside the body file.
  ASSERT_FALSE(k.printing().publications().empty());
  EXPECT_EQ(k.printing().publications().back().path, dir.file("gmap.png"));
  EXPECT_EQ(k.printing().publications().back().value, 22223);
}

TEST_F(Graph, LinkedAreasMakeAMapNewestFirst) {
  open_body();
  write_graph({{"HREF=\"a.html\"", {10, 10, 20, 20}},
               {"HREF=\"b.html\"", {30, 10, 40, 20}},
               {"HREF=\"c.html\"", {50, 10, 60, 20}}});
  // The name has 25 letters, so keeping the last 20 drops A to E and the map name starts at f.
  set_anchor("ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(grseg("GMAP"), 0);
  const std::string body = finished();
  const std::string map = after(body, "<MAP");
  ASSERT_FALSE(map.empty()) << body;
  // The last 20 characters of the anchor name, lower case.
  EXPECT_EQ(map.substr(0, 36), "<MAP NAME=\"fghijklmnopqrstuvwxy_map\"");
  const size_t a = map.find("a.html"), b = map.find("b.html"), c = map.find("c.html");
  // Checking a alone is enough: npos is the largest size_t, so c < b < a with a found means that b
  // and c were found too.
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(c, b);
  EXPECT_LT(b, a);
  EXPECT_NE(map.find("USEMAP=\"#fghijklmnopqrstuvwxy_map\""), std::string::npos);
}

TEST_F(Graph, AGraphThatCannotBePlayedLeavesTheBodyWriting) {
  open_body();
  EXPECT_EQ(grseg("NOSUCH"), 0);
  EXPECT_EQ(f().markup.document, body());
  EXPECT_EQ(int_attribute(body(), 2648), 0);
  // The objects after it are still written, and the file is ended.
  EXPECT_EQ(send(body(), dsel::paragraph), 0);
  const std::string body_text = finished();
  // Both closing lines are 8 characters long with their newlines, hence 16.
  EXPECT_EQ(body_text.substr(body_text.size() - 16), "</BODY>\n</HTML>\n") << body_text;
  EXPECT_EQ(body_text.find("<IMG"), std::string::npos);
  // The failure is reported once, where it arose.
  EXPECT_EQ(debug_lines("The library does not exist."), 1) << k.log().all_text();
}

TEST_F(Graph, AreaCoordinatesAreCutToIntegers) {
  open_body();
  // The value 10.7 tells cutting from rounding: it must come out as 10, where rounding would give
  // 11. The four doubles are two points, matching the 2 sent with them.
  const double points[] = {10.7, 20.2, 30, 40};
  EXPECT_EQ(send(body(), dsel::area,
                 {kel::string_item(1583, "RECT"), kel::int_item(1584, 2),
                  kel::address_item(1585, const_cast<double*>(points)),
                  kel::string_item(810, "x.html"), kel::string_item(102, "A1"),
                  kel::string_item(789, "body"), kel::int_item(811, 1)}),
            0);
  EXPECT_NE(finished().find("   <AREA SHAPE=\"RECT\" \nHREF=\"x.html#A1\" TARGET=\"body\" "
                            "COORDS=\"10,20,30,40 \" >"),
            std::string::npos);
}

// ---- graph viewers

class Viewer : public Graph {
 protected:
  void device(std::string_view name) {
    ItemList items{kel::string_item(771, name)};
    ASSERT_EQ(kel::set_attributes(html, items), 0);
  }
  void archive(std::string_view text) {
    ItemList items{kel::string_item(1645, text)};
    ASSERT_EQ(kel::set_attributes(html, items), 0);
  }
  // Sends the graph event and then ends the agent, so it can be called once per agent. The result
  // is empty unless an APPLET element follows the two blank lines, so tests of other elements send
  // the event themselves.
  std::string viewer(ItemList items = {}) {
    EXPECT_EQ(send(body(), dsel::create_graph, std::move(items)), 0) << k.log().all_text();
    return after(finished(), " \n \n<APPLET");
  }
};

TEST_F(Viewer, AppletPlaces) {
  // The inputs are the agent's archive and the APPLETLOC option; the rest is what the element must
  // show. An empty codebase means that no CODEBASE line may appear.
  struct Case {
    std::string what, agent_archive, option, codebase, archive;
  };
  const Case cases[] = {
      {"nothing given", "", "", "", "plotkite.jar"},
      {"a full address", "http://host.example/path/viewer_2.jar", "",
       "http://host.example/path", "viewer_2.jar"},
      {"a hyphen in the file name", "http://host/dir/my-viewer.jar", "", "http://host/dir/my",
       "viewer.jar"},
      {"only the scheme's slashes", "http://viewer.jar", "", "file:///", "http://viewer.jar"},
      {"the root marker", "", "!KELROOT/applets", "file:///opt/kel/applets", "app.jar"},
  };
  setenv("KELROOT", "/opt/kel", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The viewer call of the previous case destroyed the agent, so every case after the first
    // needs a new one.
    if (!html) html = make("html", "oda");
    open_body();
    device("JAVA");
    if (!c.agent_archive.empty()) archive(c.agent_archive);
    // Set even when empty, because the options outlive the agent and would otherwise carry over
    // from the case before.
    k.options().set_character("APPLETLOC", c.option);
    ItemList items{kel::string_item(1646, "Viewer.class")};
    // This case names the archive on the event itself, while the others leave it to the agent or
    // the default.
    if (c.what == "the root marker") items.add(kel::string_item(1645, "app.jar"));
    const std::string applet = viewer(std::move(items));
    ASSERT_FALSE(applet.empty());
    EXPECT_NE(applet.find(" CODE=\"Viewer.class\"\n"), std::string::npos) << applet;
    if (c.codebase.empty())
      EXPECT_EQ(applet.find("CODEBASE"), std::string::npos) << applet;
    else
      EXPECT_NE(applet.find(" CODEBASE=\"" + c.codebase + "\"\n"), std::string::npos) << applet;
    EXPECT_NE(applet.find(" ARCHIVE=\"" + c.archive + "\"\n"), std::string::npos) << applet;
    EXPECT_NE(applet.find("Sorry, there was a problem displaying the applet in your browser.\n"
                          "</APPLET>\n"),
              std::string::npos);
  }
  // The environment belongs to the whole process, so the variable is removed for the tests that
  // follow.
  unsetenv("KELROOT");
}

TEST_F(Viewer, SuppliedAttributesAndParametersAreNotWrittenTwice) {
  open_body();
  device("JAVA");
  const std::string names[] = {"WIDTH", "320", "code", "X.class"};
  kel::html::oda::HtmlOdaFields& a = f();
  struct Pair {
    int16_t code, length;
    const char* text;
  };
  // The count is of entries, not of name and value couples: names and values alternate, so 4
  // entries make two attributes.
  struct PairList {
    int16_t count;
    const Pair* entries;
  };
  const Pair tag_pairs[] = {{0, 5, names[0].data()}, {0, 3, names[1].data()},
                            {0, 4, names[2].data()}, {0, 7, names[3].data()}};
  const PairList tags{4, tag_pairs};
  const Pair parameter_pairs[] = {{0, 9, "backcolor"}, {0, 3, "red"}};
  const PairList parameters{2, parameter_pairs};
  // The agent gets pointers to these local lists, which must stay alive until viewer has returned.
  a.graph_tag_attributes = const_cast<PairList*>(&tags);
  a.graph_parameters = const_cast<PairList*>(&parameters);
  const std::string applet =
      viewer({kel::string_item(1646, "Viewer.class"), kel::string_item(1031, "Speed"),
              kel::string_item(0, "fast")});
  // The supplied code takes the place of the class sent with the event, although its case differs,
  // and is written as supplied.
  EXPECT_NE(applet.find(" WIDTH=\"320\"\n code=\"X.class\"\n"), std::string::npos) << applet;
  EXPECT_EQ(applet.find(" CODE=\""), std::string::npos);
  EXPECT_EQ(applet.find(" Width="), std::string::npos);
  // The order is fixed: supplied parameters, then those of the event, then the viewer's own.
  EXPECT_NE(applet.find("<PARAM NAME=\"backcolor\" VALUE=\"red\">\n"
                        "<PARAM NAME=\"Speed\" VALUE=\"fast\">\n"
                        "<PARAM NAME=\"HoldDisplay\" VALUE=\"1\">\n"),
            std::string::npos)
      << applet;
  EXPECT_EQ(applet.find("BackColor"), std::string::npos);
}

TEST_F(Viewer, ALongAnchorStaysWholeInTheObjectId) {
  open_body();
  device("ACTIVEX");
  // Sixty characters are well past the 20 that a map name keeps; the object id must hold them all,
  // in their own case, after the G.
  const std::string anchor(60, 'L');
  set_anchor(anchor);
  EXPECT_EQ(send(body(), dsel::create_graph, {kel::string_item(1586, "clsid:1234")}), 0);
  const std::string body = finished();
  EXPECT_NE(body.find("<OBJECT ID=\"G" + anchor + "\"\n CLASSID=clsid:1234\n"), std::string::npos)
      << body;
  EXPECT_NE(body.find("Sorry, there was a problem displaying the ActiveX control in your "
                      "browser.\n</OBJECT>\n"),
            std::string::npos);
}

TEST_F(Viewer, AnotherDeviceWritesNoElement) {
  open_body();
  device("PNG");
  EXPECT_EQ(send(body(), dsel::create_graph, {kel::int_item(1026, 1)}), 0);
  const std::string body = finished();
  EXPECT_EQ(body.find("<APPLET"), std::string::npos);
  EXPECT_EQ(body.find("<OBJECT"), std::string::npos);
  // The table form around nothing.
  EXPECT_NE(body.find("<TABLE"), std::string::npos) << body;
}

TEST_F(Viewer, TheWindowLoadBlock) {
  open_body();
  set_anchor("IDX3");
  // The 2 becomes the suffix of both function names in the script.
  EXPECT_EQ(call(osel::set_onload, {kel::int_item(0, 2)}), 0);
  EXPECT_EQ(send(body(), dsel::onload_object_start), 0);
  EXPECT_EQ(send(body(), dsel::onload_object_end), 0);
  // The body's end sets the word back to 0.
  const std::string body = finished();
  // The script names the object with the same G prefix as the object id. Nothing is sent between
  // start and end, so the load function holds only its comment.
  EXPECT_NE(body.find("<SCRIPT LANGUAGE=\"JavaScript\">\n \nfunction windowUnload_2()\n{\n"
                      " if ( document.GIDX3 )\n {\n  document.cookie = document.GIDX3.GetState();\n"
                      " }\n \n}\n \nfunction windowLoad_2()\n{\n \n/*** On Load Code for GIDX3 ***/\n"
                      "}\n</SCRIPT>\n"),
            std::string::npos)
      << body;
}

}  // namespace
}  // namespace html_tests
