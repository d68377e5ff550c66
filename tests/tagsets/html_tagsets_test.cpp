// The shipped HTML tagsets run by a real tagset document: contents entries, which the agent
// raises on the body and the tagsets write as list items of the contents file linking the
// entry's anchor, and elements whose value is empty.
#include "tests/tagsets/xmldoc_fixture.h"

namespace xmldoc_tests {
namespace {

constexpr int32_t branch_event = 8;
constexpr int32_t header_event = 46;
constexpr int32_t hyperlink_event = 47;
constexpr int32_t system_title_event = 76;
constexpr int16_t empty = 2712;
constexpr int32_t leaf_event = 52;
constexpr int16_t value = 287;
constexpr int16_t url = 551;
constexpr int16_t no_cleaning = 818;
constexpr int16_t finish = 458;
constexpr int16_t toc_level = 2538;

constexpr int32_t event_out = 2535;

class ShippedHtml : public XmlDocumentTest {
 protected:
  ShippedHtml() {
    kernel::CompileError error;
    EXPECT_EQ(k.templates().tagsets().load_shipped(&error), 0) << error.text();
  }
  // Raises the event of that number with the call attributes.
  Status raise(Object* doc, int32_t event, ItemList call) {
    ItemList items{kel::int_item(host::attr::positional, event)};
    for (int32_t i = 0; i < call.count(); ++i) items.add(call[static_cast<size_t>(i)]);
    return send(doc, event_out, std::move(items));
  }
};

struct EntryCase {
  const char* tagset;
  const char* text;
  const char* link;  // empty: the entry has no link
  const char* expected;
};

constexpr EntryCase entry_cases[] = {
    {"Htmlcss", "Heights <and> weights", "body.html#IDX1",
     "<li><a href=\"body.html#IDX1\">Heights &lt;and&gt; weights</a></li>\n"},
    {"tagsets.default", "A & \"B\" \\ {c} %d, e", "b.html#IDX3",
     "<li><a href=\"b.html#IDX3\">A &amp; &quot;B&quot; \\ {c} %d, e</a></li>\n"},
    {"tagsets.default", "Unlinked", "", "<li>Unlinked</li>\n"},
};

TEST_F(ShippedHtml, ALeafIsOneListItemLinkingItsAnchor) {
  for (const EntryCase& c : entry_cases) {
    SCOPED_TRACE(std::string(c.tagset) + " " + c.text);
    const std::string file = "contents" + std::to_string(paths.size()) + ".html";
    Object* doc = document(c.tagset, file);
    ASSERT_NE(doc, nullptr) << k.log().all_text();
    ASSERT_EQ(send(doc, xml::doc_selector::contents_start), 0) << k.log().all_text();
    ItemList start{kel::int_item(no_cleaning, 0), kel::string_item(value, c.text),
                   kel::int_item(toc_level, 2)};
    if (*c.link) start.add(kel::string_item(url, c.link));
    ASSERT_EQ(raise(doc, leaf_event, std::move(start)), 0);
    ASSERT_EQ(raise(doc, leaf_event, {kel::int_item(finish, 1), kel::int_item(toc_level, 2)}), 0);
    const std::string out = written(doc, file);
    const size_t at = out.find(c.expected);
    ASSERT_NE(at, std::string::npos) << out;
    // The leaf's end wrote nothing after it.
    EXPECT_EQ(out.find("<li", at + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("</ul>"), std::string::npos) << out;
    EXPECT_EQ(out.find("<!DOCTYPE html>"), 0u) << out;
  }
}

// A folder is an item holding the list of its entries, closed by the folder's end; a leaf's
// end adds nothing.
TEST_F(ShippedHtml, AFolderHoldsTheListOfItsEntries) {
  for (const char* tagset : {"Htmlcss", "tagsets.default"}) {
    SCOPED_TRACE(tagset);
    const std::string file = std::string(tagset) + ".html";
    Object* doc = document(tagset, file);
    ASSERT_NE(doc, nullptr) << k.log().all_text();
    ASSERT_EQ(send(doc, xml::doc_selector::contents_start), 0) << k.log().all_text();
    auto entry = [&](int32_t event, const char* text, const char* link) {
      return raise(doc, event,
                   {kel::int_item(no_cleaning, 0), kel::string_item(value, text),
                    kel::string_item(url, link), kel::int_item(toc_level, 1)});
    };
    auto end = [&](int32_t event) {
      return raise(doc, event, {kel::int_item(finish, 1), kel::int_item(toc_level, 1)});
    };
    ASSERT_EQ(entry(branch_event, "PRINT", "b.html#IDX"), 0);
    ASSERT_EQ(entry(leaf_event, "One", "b.html#IDX"), 0);
    ASSERT_EQ(end(leaf_event), 0);
    ASSERT_EQ(entry(leaf_event, "Two", "b.html#IDX1"), 0);
    ASSERT_EQ(end(leaf_event), 0);
    ASSERT_EQ(end(branch_event), 0);
    const std::string out = written(doc, file);
    const std::string list =
        "<li><a href=\"b.html#IDX\">PRINT</a>\n<ul>\n"
        "<li><a href=\"b.html#IDX\">One</a></li>\n"
        "<li><a href=\"b.html#IDX1\">Two</a></li>\n"
        "</ul></li>\n";
    const size_t at = out.find(list);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + list.size()), "") << out;
  }
}

// An element whose value is empty still closes its start tag.
struct EmptyCase {
  const char* tagset;
  int32_t event;
  const char* link;  // URL of the call, or none
  const char* expected;
};

constexpr EmptyCase empty_cases[] = {
    {"Htmlcss", system_title_event, nullptr, "<h1></h1>\n"},
    {"tagsets.default", header_event, nullptr, "<th></th>\n"},
    {"tagsets.default", hyperlink_event, "x.html", "<a href=\"x.html\"></a>"},
};

TEST_F(ShippedHtml, AnElementWithoutAValueIsStillWhole) {
  for (const EmptyCase& c : empty_cases) {
    SCOPED_TRACE(std::string(c.tagset) + " " + std::to_string(c.event));
    const std::string file = "empty" + std::to_string(paths.size()) + ".html";
    Object* doc = document(c.tagset, file);
    ASSERT_NE(doc, nullptr) << k.log().all_text();
    ItemList call{kel::int_item(empty, 1)};
    if (c.link) call.add(kel::string_item(url, c.link));
    ASSERT_EQ(raise(doc, c.event, std::move(call)), 0) << k.log().all_text();
    EXPECT_EQ(written(doc, file), c.expected);
  }
}

}  // namespace
}  // namespace xmldoc_tests
