// The tagset views as the host drives them, on a test agent that holds the body, contents and
// pages documents and a recording document that keeps its output count and stacking flag: the
// table view's data attributes and unstacked tables, the output count of tables, trees and
// graphs, and the grseg request of a graph view.
#include "tagsets/xmlview.h"

#include <string>
#include <vector>

#include "tests/markup/view_fixture.h"

namespace view_tests {
namespace {

namespace xa = xml::view::attr;

struct XmlAgentFields {
  Object* document;
  Object* contents;
  Object* pages;
  int32_t skip;
  int32_t keep;
  Object* stored_titles;
  int32_t titles_inside;
  int32_t footnotes_inside;
};
struct XmlDocumentFields {
  int32_t output_count;
  int32_t stacking;
  int32_t value_527;
};

// grseg of the test document: its items, the flags as the numbers they carry.
Status record_grseg(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  std::string line = "grseg";
  kel::for_each_item(list, count, [&](const AttributeItem& item) {
    line += " " + std::to_string(item.code) + "=";
    if (item.type == host::type::string) {
      line += "\"" + std::string(kel::item_text(item)) + "\"";
    } else {
      line += "t" + std::to_string(item.type) + ":" + std::to_string(kel::item_pointer_word(item));
    }
  });
  recorder->lines.push_back(line);
  return recorder->fail_selector == xml::view::grseg ? recorder->fail_status : host::status::ok;
}

class XmlView : public ViewTest {
 protected:
  XmlView() {
    load_styles();
    define_xml_classes();
    xdocument = make("VTEST", "xdoc");
    contents = make("VTEST", "xdoc");
    pages = make("VTEST", "xdoc");
    xagent = make("VTEST", "xoda");
    XmlAgentFields& a = xagent_fields();
    a.document = xdocument;
    a.contents = contents;
    a.pages = pages;
    a.titles_inside = 1;
    a.footnotes_inside = 1;
    name(xdocument, "xdoc");
    name(contents, "contents");
    name(pages, "pages");
    name(xagent, "xagent");
    state.document = xdocument;
    state.agent = xagent;
  }

  void define_xml_classes() {
    using M = kernel::ObjectSystem::HostMethod;
    static const std::vector<M> document_methods = [] {
      std::vector<M> m;
      for (const auto& [selector, name] : event_names)
        if (selector != vs::new_page) m.push_back({selector, &record_event});
      m.push_back({xml::view::grseg, &record_grseg});
      return m;
    }();
    static constexpr M agent_methods[] = {{vs::new_page, &record_event}};
    static constexpr host::AttributeTableEntry agent_attributes[] = {
        agent_attribute(xa::document, offsetof(XmlAgentFields, document), host::type::object),
        agent_attribute(xa::contents_document, offsetof(XmlAgentFields, contents),
                        host::type::object),
        agent_attribute(xa::pages_document, offsetof(XmlAgentFields, pages), host::type::object),
        agent_attribute(va::skip, offsetof(XmlAgentFields, skip), host::type::int32),
        agent_attribute(va::keep, offsetof(XmlAgentFields, keep), host::type::int32),
        agent_attribute(va::stored_titles, offsetof(XmlAgentFields, stored_titles),
                        host::type::object),
        agent_attribute(xa::graph_titles_inside, offsetof(XmlAgentFields, titles_inside),
                        host::type::int32),
        agent_attribute(xa::graph_footnotes_inside, offsetof(XmlAgentFields, footnotes_inside),
                        host::type::int32),
    };
    static constexpr host::AttributeTableEntry document_attributes[] = {
        agent_attribute(xa::output_count, offsetof(XmlDocumentFields, output_count),
                        host::type::int32),
        agent_attribute(xa::stacking, offsetof(XmlDocumentFields, stacking), host::type::int32),
        agent_attribute(xa::document_527, offsetof(XmlDocumentFields, value_527),
                        host::type::int32),
    };
    kernel::ObjectSystem& o = k.objects();
    ASSERT_EQ(o.define_host_class({"VTEST",
                                   "XDOC",
                                   "",
                                   sizeof(XmlDocumentFields),
                                   document_methods,
                                   document_attributes,
                                   {}},
                                  &xdocument_request),
              0);
    ASSERT_EQ(
        o.define_host_class(
            {"VTEST", "XODA", "", sizeof(XmlAgentFields), agent_methods, agent_attributes, {}},
            &xagent_request),
        0);
  }

  XmlAgentFields& xagent_fields() {
    return kel::instance_data<XmlAgentFields>(xagent, xagent_request);
  }
  XmlDocumentFields& xdoc_fields(Object* d = nullptr) {
    return kel::instance_data<XmlDocumentFields>(d ? d : xdocument, xdocument_request);
  }

  // A view of the "xml" namespace for the tagset agent.
  Object* xview(std::string_view class_name) {
    Object* v = make("xml", class_name,
                     {kel::object_item(host::attr::output_agent, xagent),
                      kel::object_item(host::attr::style, style_template)});
    name(v, "view");
    return v;
  }
  Object* table() {
    Object* v = xview("table_view");
    host::TableViewPart* h = kernel::table_view_part(v);
    EXPECT_NE(h, nullptr);
    if (!h) return v;
    h->table.style = style("TableStyle");
    host::ColumnRecord* c = kernel::add_table_column(v, "Name");
    EXPECT_NE(c, nullptr);
    if (!c) return v;
    c->data_style = style("Data.Name");
    c->kind = 1;
    return v;
  }
  Status table_row(Object* v, const std::string& text) {
    using Cells = std::vector<std::vector<std::string>>;
    EXPECT_EQ(kernel::set_table_row(v, Cells{{text}}), 0);
    return send(v, vs::format_row);
  }
  Object* graph(std::string_view library, std::string_view catalog, std::string_view entry) {
    Object* v = xview("grseg_view");
    EXPECT_EQ(kernel::set_graph_names(v, library, catalog, entry), 0);
    return v;
  }
  std::vector<std::string> lines_starting(const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& line : take_lines())
      if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    return kept;
  }

  host::ClassLoadRequest* xdocument_request = nullptr;
  host::ClassLoadRequest* xagent_request = nullptr;
  Object* xdocument = nullptr;
  Object* contents = nullptr;
  Object* pages = nullptr;
  Object* xagent = nullptr;
};

// Each view loads under its parent; the views without routines behave as their parents.
TEST_F(XmlView, EveryViewLoadsUnderItsParent) {
  struct Case {
    const char* requested;
    const char* parent;
  };
  const Case cases[] = {
      {"table_view", "MARKUP.TABLE_VIEW"}, {"tree_view", "MARKUP.TREE_VIEW"},
      {"by_view", "MARKUP.BY_VIEW"},       {"batch_view", "MARKUP.BATCH_VIEW"},
      {"grseg_view", "ZUN.GRSEG_VIEW"},    {"rep_view", "MARKUP.REP_VIEW"},
      {"freq_view", "MARKUP.FREQ_VIEW"},   {"print_view", "MARKUP.PRINT_VIEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    Object* v = xview(c.requested);
    ASSERT_NE(v, nullptr);
    const host::ClassNode* node = v->class_node;
    EXPECT_EQ(
        std::string(node->info->name_space, static_cast<size_t>(node->info->namespace_length)),
        "XML");
    const host::ClassInfo* parent = node->parent->info;
    EXPECT_EQ(std::string(parent->name_space, static_cast<size_t>(parent->namespace_length)) + "." +
                  std::string(parent->class_name, static_cast<size_t>(parent->class_name_length)),
              c.parent);
  }
}

TEST_F(XmlView, TableSetupKeepsTheAgentsDocumentsAndAsksForDataAttributes) {
  Object* v = table();
  ASSERT_EQ(send(v, vs::setup), 0);
  const auto& f = *reinterpret_cast<const xml::view::TableViewFields*>(
      reinterpret_cast<const uint8_t*>(v) + v->class_node->info->instance_offset);
  EXPECT_EQ(f.contents_document, contents);
  EXPECT_EQ(f.pages_document, pages);
  EXPECT_EQ(f.markup.document, xdocument);
  EXPECT_EQ(f.markup.data_attributes, 1);
  ASSERT_EQ(table_row(v, "Ann"), 0);
  const std::vector<std::string> cells = lines_starting("cell_start");
  ASSERT_EQ(cells.size(), 1u);
  // The data attributes: name, data type and label texts, the content type, the data pointer.
  for (const char* code : {" 138=", " 268=", " 296=", " 103=1", " 2539=", " 2543="})
    EXPECT_NE(cells[0].find(code), std::string::npos) << code << " in " << cells[0];
}

// The table record's word before the option flags is 1 for each table of a document that does
// not stack, and left alone when it stacks.
TEST_F(XmlView, UnstackedDocumentsMarkEveryTable) {
  for (const int32_t stacking : {0, 1}) {
    SCOPED_TRACE(stacking);
    xdoc_fields().stacking = stacking;
    Object* v = table();
    host::TableViewPart* h = kernel::table_view_part(v);
    ASSERT_NE(h, nullptr);
    h->table.unstacked = 7;
    ASSERT_EQ(send(v, vs::setup), 0);
    EXPECT_EQ(h->table.unstacked, stacking ? 7 : 1);
    EXPECT_EQ(destroy(v), 0);
  }
}

// Two tables, a tree and a graph in one body raise the document's count by 4; the other
// documents of the agent are not counted on.
TEST_F(XmlView, TablesTreesAndGraphsAreCountedOnTheDocument) {
  xdoc_fields().output_count = 5;
  for (int i = 0; i < 2; ++i) {
    Object* v = table();
    ASSERT_EQ(send(v, vs::setup), 0);
    EXPECT_EQ(xdoc_fields().output_count, 5 + i);  // counted when the table starts
    ASSERT_EQ(table_row(v, "x"), 0);
    ASSERT_EQ(table_row(v, "y"), 0);
    EXPECT_EQ(xdoc_fields().output_count, 6 + i);
    EXPECT_EQ(destroy(v), 0);
  }
  Object* tree = xview("tree_view");
  ASSERT_NE(kernel::add_tree_entry(tree, "Intercept", "1.5"), nullptr);
  ASSERT_EQ(send(tree, vs::process_data, {kel::int_item(0, 1)}), 0);
  EXPECT_EQ(xdoc_fields().output_count, 8);
  Object* g = graph("WORK", "GSEG", "GPLOT");
  ASSERT_EQ(send(g, vs::setup), 0);
  EXPECT_EQ(xdoc_fields().output_count, 9);
  EXPECT_EQ(xdoc_fields(contents).output_count, 0);
  EXPECT_EQ(xdoc_fields(pages).output_count, 0);
}

// grseg gets the graph's names and keeps titles and footnotes in the graph unless the agent
// writes them outside it; the border always goes.
TEST_F(XmlView, GraphRowAsksTheDocumentForItsGraph) {
  struct Case {
    int32_t titles_inside;
    int32_t footnotes_inside;
    const char* flags;
  };
  const Case cases[] = {
      {1, 1, " 1794=t13:0 1795=t13:0 1793=t13:1"},
      {0, 1, " 1794=t13:1 1795=t13:0 1793=t13:1"},
      {1, 0, " 1794=t13:0 1795=t13:1 1793=t13:1"},
      {0, 0, " 1794=t13:1 1795=t13:1 1793=t13:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    xagent_fields().titles_inside = c.titles_inside;
    xagent_fields().footnotes_inside = c.footnotes_inside;
    Object* g = graph("WORK", "GSEG", "GPLOT1");
    ASSERT_EQ(send(g, vs::setup), 0);
    take_lines();
    ASSERT_EQ(send(g, vs::format_row), 0);
    EXPECT_EQ(take_lines(),
              std::vector<std::string>{
                  std::string("grseg 305=\"WORK\" 306=\"GSEG\" 1787=\"GPLOT1\"") + c.flags});
    EXPECT_EQ(destroy(g), 0);
  }
}

// A failing grseg is not the view's failure; a failing read of the agent's flags skips the
// graph; a setup that cannot reach the document fails.
TEST_F(XmlView, GraphFailures) {
  Object* g = graph("WORK", "GSEG", "GPLOT");
  ASSERT_EQ(send(g, vs::setup), 0);
  take_lines();
  fail_at(xml::view::grseg);
  EXPECT_EQ(send(g, vs::format_row), 0);
  EXPECT_EQ(take_lines().size(), 1u);
  fail_at(0);

  // An agent of a class without the flags: no grseg at all.
  Object* plain = make("xml", "grseg_view", {kel::object_item(host::attr::output_agent, agent)});
  ASSERT_EQ(kernel::set_graph_names(plain, "L", "C", "E"), 0);
  agent_fields().document = xdocument;
  ASSERT_EQ(send(plain, vs::setup), 0);
  EXPECT_EQ(send(plain, vs::format_row), 0);
  EXPECT_TRUE(take_lines().empty());

  // An agent that holds no document: setup fails and the parent's setup is not reached.
  Object* unreadable =
      make("xml", "grseg_view", {kel::object_item(host::attr::output_agent, style_template)});
  EXPECT_TRUE(host::failed(send(unreadable, vs::setup)));
}

TEST_F(XmlView, RoutinesTraceWhenTheSwitchIsOn) {
  k.host_classes().trace_switch() = 1;
  Object* g = graph("WORK", "GSEG", "GPLOT");
  ASSERT_EQ(send(g, vs::setup), 0);
  ASSERT_EQ(send(g, vs::format_row), 0);
  // setup: "Entered." and "Exited." of its own; format_row "Exited." only.
  EXPECT_EQ(trace_lines("Entered."), 1);
  EXPECT_EQ(trace_lines("Exited."), 2);
  k.host_classes().trace_switch() = 0;
}

}  // namespace
}  // namespace view_tests
