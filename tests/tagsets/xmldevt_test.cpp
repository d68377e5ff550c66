// XML.DOCUMENT's document events, through a tagset whose default event names every event it
// runs: the events each method raises, in order, with and without an owner agent.
#include <cstring>
#include <string>

#include "tagsets/xmldoc.h"
#include "tests/tagsets/xmldoc_fixture.h"

namespace xmldoc_tests {
namespace {

namespace ds = xml::doc_selector;

// The owner agent: the number of graphs with onload functions, and links made from file
// names ("link:NAME") or documents ("document").
struct AgentFields {
  int32_t onload_graphs;  // 1015
  int32_t style_mapping;  // 1879
  int32_t location_kind;  // 1880
  void* print_context;    // given by the document
  Object* string_manager; // 284
  host::StringField texts[9];
};
// The texts the documents read from their agent, none given here.
constexpr int16_t agent_texts[] = {2020, 898, 2048, 2047, 2651, 2139, 1877, 1878, 1870};

Status make_link(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count < 3) return host::status::bad_request;
  std::string link = "document";
  if (const AttributeItem* file = kel::find_item(list, count, 527))
    link = "link:" + std::string(kel::item_text(*file));
  auto* buffer = static_cast<char*>(list[0].pointer);
  std::memset(buffer, 0, 512);
  std::memcpy(buffer, link.data(), link.size());
  return 0;
}

constexpr kernel::ObjectSystem::HostMethod agent_methods[] = {{ds::make_link, &make_link}};
constexpr host::AttributeTableEntry agent_field(int16_t code, size_t offset, int16_t type) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = type};
}
constexpr host::AttributeTableEntry agent_attributes[] = {
    agent_field(1015, offsetof(AgentFields, onload_graphs), host::type::int32),
    agent_field(1879, offsetof(AgentFields, style_mapping), host::type::int32),
    agent_field(agent_texts[0], offsetof(AgentFields, texts[0]), host::type::string),
    agent_field(agent_texts[1], offsetof(AgentFields, texts[1]), host::type::string),
    agent_field(agent_texts[2], offsetof(AgentFields, texts[2]), host::type::string),
    agent_field(agent_texts[3], offsetof(AgentFields, texts[3]), host::type::string),
    agent_field(agent_texts[4], offsetof(AgentFields, texts[4]), host::type::string),
    agent_field(agent_texts[5], offsetof(AgentFields, texts[5]), host::type::string),
    agent_field(agent_texts[6], offsetof(AgentFields, texts[6]), host::type::string),
    agent_field(agent_texts[7], offsetof(AgentFields, texts[7]), host::type::string),
    agent_field(agent_texts[8], offsetof(AgentFields, texts[8]), host::type::string),
    agent_field(1880, offsetof(AgentFields, location_kind), host::type::int32),
    agent_field(host::attr::print_context, offsetof(AgentFields, print_context),
                host::type::address),
    agent_field(284, offsetof(AgentFields, string_manager), host::type::object)};

class DocumentEvents : public XmlDocumentTest {
 protected:
  DocumentEvents() {
    EXPECT_EQ(k.objects().define_host_class(
                  {"XTEST", "AGENT", "", sizeof(AgentFields), agent_methods, agent_attributes, {}}),
              0);
  }

  Object* agent(int32_t onload_graphs) {
    Object* a = nullptr;
    EXPECT_EQ(k.objects().create("xtest", "agent", 0, nullptr, &a), 0);
    auto& f = *reinterpret_cast<AgentFields*>(reinterpret_cast<uint8_t*>(a) +
                                              a->class_node->info->instance_offset);
    f.onload_graphs = onload_graphs;
    kel::ItemList pool{kel::pointer_item(host::attr::owner_context, a->pool)};
    EXPECT_EQ(k.objects().create("zun", "string_manager", pool.count(), pool.data(),
                                 &f.string_manager),
              0);
    return a;
  }

  Object* traced(ItemList more = {}) {
    Object* d = document("Tagsets.Trace", "out.txt", std::move(more));
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    return d;
  }
};

TEST_F(DocumentEvents, ABodyDocumentWithoutOwnerRaisesItsHeadAndBody) {
  Object* d = traced({kel::string_item(xml::doc_attr::title, "Report")});
  ASSERT_EQ(send(d, ds::doc_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::doc_end), 0) << k.log().all_text();
  EXPECT_EQ(written(d),
            "+doc\n"
            "+doc_head\n"
            "+doc_meta\n-doc_meta\n"
            "+auth_oper\n-auth_oper\n"
            "+doc_title Report\n-doc_title\n"
            "+code_link\n-code_link\n"
            // No style sheet file: the style's classes are written into the head.
            "+embedded_styles\n"
            "+styles\n-styles\n"
            "+shortstyles\n-shortstyles\n"
            "-embedded_styles\n"
            "-doc_head\n"
            "+doc_body\n"
            "-doc_body\n"
            "-doc\n");
}

TEST_F(DocumentEvents, APictureRaisesTheImageEventOfTheDocument) {
  Object* d = traced({kel::int_item(556, 1), kel::int_item(557, 1)});
  ASSERT_EQ(send(d, 809, {kel::string_item(host::attr::positional, "chart.png")}), 0)
      << k.log().all_text();
  EXPECT_NE(written(d).find("image"), std::string::npos) << written(d);
}

TEST_F(DocumentEvents, WithoutHeadEventsOnlyTheBodyIsRaised) {
  Object* d = traced({kel::int_item(556, 1)});  // attribute 887 from the open item
  ASSERT_EQ(send(d, ds::doc_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::doc_end), 0) << k.log().all_text();
  EXPECT_EQ(written(d), "+doc_body\n-doc_body\n-doc\n");
}

TEST_F(DocumentEvents, WithoutEndEventsTheDocumentEndRaisesNothing) {
  Object* d = traced({kel::int_item(556, 1), kel::int_item(557, 1)});  // 887 and 888
  ASSERT_EQ(send(d, ds::doc_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::doc_end), 0) << k.log().all_text();
  EXPECT_EQ(written(d), "+doc_body\n");
}

TEST_F(DocumentEvents, ACodeDocumentRaisesItsFileHeadAndCode) {
  Object* d = traced();
  ASSERT_EQ(send(d, ds::code_start), 0) << k.log().all_text();
  EXPECT_EQ(written(d),
            "+code_file\n"
            "+code_head\n"
            "+code_meta\n-code_meta\n"
            "+auth_oper\n-auth_oper\n"
            "+code_title\n-code_title\n"
            "-code_head\n"
            "+code\n-code\n");
}

TEST_F(DocumentEvents, TheBodyEndWritesEachOnloadFunctionTwice) {
  Object* a = agent(2);
  Object* d = traced({kel::object_item(443, a), kel::int_item(556, 1)});
  ASSERT_EQ(send(d, ds::doc_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::doc_end), 0) << k.log().all_text();
  EXPECT_EQ(written(d),
            "+doc_body\n"
            "+javascript\n"
            "+startup_function\n"
            "+windowload windowLoad_1()\n-windowload\n"
            "+windowload windowLoad_2()\n-windowload\n"
            "-startup_function\n"
            "+shutdown_function\n"
            "+windowload windowLoad_1()\n-windowload\n"
            "+windowload windowLoad_2()\n-windowload\n"
            "-shutdown_function\n"
            "-javascript\n"
            "-doc_body\n"
            "-doc\n");
  EXPECT_EQ(k.objects().destroy(a), 0);
}

// Event 0 is "Contents" and also "no event": the contents document raises it by name, so it
// runs; raised by number it still only writes what is pending.
TEST_F(DocumentEvents, TheContentsEventRunsWhenTheContentsDocumentStartsAndEnds) {
  Object* a = agent(0);
  Object* d = traced({kel::object_item(443, a), kel::int_item(556, 1)});
  ASSERT_EQ(send(d, ds::contents_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, xml::sel::event_out,
                 {kel::int_item(0, xml::event::contents), kel::int_item(458, 1)}),
            0);
  ASSERT_EQ(send(d, ds::doc_end), 0) << k.log().all_text();
  EXPECT_EQ(written(d), "+contents_body\n-contents_body\n-Contents\n");
  EXPECT_EQ(k.objects().destroy(a), 0);
}

TEST_F(DocumentEvents, TheContentsHeadOpensWithTheContentsEvent) {
  Object* d = traced();
  ASSERT_EQ(send(d, ds::contents_start), 0) << k.log().all_text();
  EXPECT_EQ(written(d),
            "+Contents\n"
            "+contents_head\n"
            "+doc_meta\n-doc_meta\n"
            "+doc_title\n-doc_title\n"
            "+auth_oper\n-auth_oper\n"
            "+code_link\n-code_link\n"
            "-contents_head\n"
            "+contents_body\n");
}

TEST_F(DocumentEvents, AFramePageWithTheContentsBelowPutsTheBodyFrameFirst) {
  Object* a = agent(0);
  Object* d = traced({kel::object_item(443, a), kel::int_item(556, 1)});
  // The frame's style environment: CONTENTPOSITION b.
  xml::markup_fields(d)->generic.current_slots = nullptr;
  ASSERT_EQ(send(d, ds::top_page,
                 {kel::int_item(0, 0), kel::int_item(0, 0), kel::int_item(0, 0),
                  kel::object_item(0, d), kel::object_item(0, d), kel::char_item(702, 'b')}),
            0)
      << k.log().all_text();
  EXPECT_EQ(written(d),
            "+top_code 1 l\n"
            "+body_frame document\n-body_frame\n"
            "+content_frame document\n-content_frame\n"
            "-top_code\n");
  EXPECT_EQ(k.objects().destroy(a), 0);
}

TEST_F(DocumentEvents, BlocksListsAndLinksRaiseTheirEvents) {
  Object* d = traced();
  ASSERT_EQ(send(d, ds::doc_start), 0);
  ASSERT_EQ(send(d, ds::document_ref, {kel::string_item(0, "here")}), 0);
  ASSERT_EQ(send(d, ds::paragraph), 0);
  ASSERT_EQ(send(d, ds::pre_start), 0);
  ASSERT_EQ(send(d, ds::pre_end), 0);
  ASSERT_EQ(send(d, ds::center_start), 0);
  ASSERT_EQ(send(d, ds::center_end), 0);
  ASSERT_EQ(send(d, ds::map_start), 0);
  ASSERT_EQ(send(d, ds::area), 0);
  ASSERT_EQ(send(d, ds::map_end), 0);
  ASSERT_EQ(send(d, ds::break_line), 0);
  ASSERT_EQ(send(d, ds::format_text, {kel::string_item(0, "12.5")}), 0);
  const std::string out = written(d);
  const std::string tail = out.substr(out.find("+doc_body\n") + 10);
  EXPECT_EQ(tail,
            "+anchor here\n-anchor\n"
            "+Paragraph\n-Paragraph\n"
            "+verbatim\n-verbatim\n"
            "+center\n-center\n"
            "+map\n-map\n"
            "+breakline\n-breakline\n"
            "+format 12.5\n");
}

TEST_F(DocumentEvents, ListsAndHyperlinksRaiseTheirEventsAroundTheirEntries) {
  Object* a = agent(0);
  Object* d = traced({kel::object_item(443, a), kel::int_item(556, 1)});
  ASSERT_EQ(send(d, ds::doc_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::list_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::list_entry, {kel::string_item(0, "first"), kel::string_item(287, "first")}),
            0)
      << k.log().all_text();
  ASSERT_EQ(send(d, ds::list_end), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::href, {kel::string_item(0, "see"), kel::string_item(0, "page.html"),
                               kel::string_item(551, "page.html")}),
            0)
      << k.log().all_text();
  const std::string out = written(d);
  EXPECT_EQ(out.substr(out.find("+list")),
            "+list\n"
            "+list_entry first\n-list_entry\n"
            "-list\n"
            "+hyperlink page.html\n-hyperlink\n");
  EXPECT_EQ(k.objects().destroy(a), 0);
}

TEST_F(DocumentEvents, WriteStyleWithNothingToWriteRaisesNothing) {
  Object* d = traced();
  ASSERT_EQ(send(d, ds::write_style, {kel::int_item(0, 0)}), 0);
  EXPECT_EQ(written(d), "");
}

}  // namespace
}  // namespace xmldoc_tests
