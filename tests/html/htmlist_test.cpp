// HTML.DOCUMENT's lists, anchors, links and tags: list kinds and their ends, entries as links
// or texts, links with their targets escaped, ZUNTAG comments, rules, inline functions and
// the no_clean answer with the data texts it never lets through.
#include "tests/html/html_fixture.h"

namespace html_tests {
namespace {

// Start and end are sent with nothing between them, so each expected text is the two tags side by
// side. Without the sheet mode an absent bullet, "none" and "No" give a dl and "disc" a ul; with
// it even "none" gives a ul, which then carries the bullet as an inline style.
TEST_F(HtmlTest, ListKindFollowsBulletOrTheStyleSheetMode) {
  struct Case {
    std::string_view bullet;  // empty: none
    bool sheet;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", false, "<dl></dl>"},          {"none", false, "<dl></dl>"},
      {"No", false, "<dl></dl>"},        {"disc", false, "<ul></ul>\n"},
      {"", true, "<ul></ul>\n"},         {"none", true, "<ul style=\" List-Style-type:none;\"></ul>\n"},
  };
  // A list's end tag: "</ul>" ends its line, "</dl>" does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bullet) + (c.sheet ? " sheet" : ""));
    // An empty bullet leaves the attribute out of the style instead of setting it to "", so those
    // rows test a style that names no bullet.
    use_style(c.bullet.empty() ? std::string(R"({"L": {}})")
                               : R"({"L": {"bullet": ")" + std::string(c.bullet) + R"("}})");
    style_sheet_mode(c.sheet);
    Object* d = document();
    ASSERT_EQ(send(d, sel::list_start, {kel::string_item(at::style, "L"), kel::int_item(at::no_defaults, 1)}), 0)
        << k.log().all_text();
    ASSERT_EQ(send(d, sel::list_end), 0);
    EXPECT_EQ(written(d), c.expected);
  }
}

// One list_entry call and the exact text it must write; the name only labels a failure.
struct EntryCase {
  const char* name;
  std::string_view element;
  std::string_view text;
  // 0 is sent as a real value and differs from absent, though neither turns off a style that
  // anchors its entries.
  int32_t link_switch;  // -1: absent
  std::string_view url;
  // Empty leaves the item out, so that a target set by the style can show.
  std::string_view target;
  std::string_view expected;
};

TEST_F(HtmlTest, ListEntriesAreLinksWhenAskedOrWhenTheStyleSaysSo) {
  use_style(R"({"Plain": {"bullet": "disc"}, "Anchored": {"bullet": "disc", "listentryanchor": "on"},
                "Targeted": {"bullet": "disc", "hreftarget": "_top"},
                "Spaced": {"bullet": "disc", "listentrydblspace": "on"}})");
  // In the first row a URL and a target are given but appear nowhere, because without a link there
  // is no tag to hold them. In the HREFTARGET row no target item is sent, so "_top" can only come
  // from the style, and x&y.html is written as ref:x&amp;y.html.
  const EntryCase cases[] = {
      {"no switch, no anchor style: a text", "Plain", "A&B", -1, "x.html", "body",
       "<li>A&amp;B\n <br> \n"},
      {"switch 0: a link only because the style anchors entries", "Anchored", "A", 0, "x.html",
       "body", "<li><A HREF=\"ref:x.html\" TARGET=\"body\">A</a>\n <br> \n"},
      {"absent switch takes the anchor style", "Anchored", "A", -1, "x.html", "",
       "<li><A HREF=\"ref:x.html\">A</a>\n <br> \n"},
      {"an empty text with a URL is no link", "Anchored", "", 0, "x.html", "", "<li>\n <br> \n"},
      {"HREFTARGET names the target", "Targeted", "A", 1, "x&y.html", "",
       "<li><A HREF=\"ref:x&amp;y.html\" TARGET=\"_top\">A</a>\n <br> \n"},
      {"double spacing", "Spaced", "A", 0, "", "", "<li>A\n <p>\n<br> \n"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Object* d = document();
    // The URL item is sent even when empty, unlike the target and the switch below.
    ItemList items{kel::string_item(0, c.text), kel::string_item(at::entry_url, c.url),
                   kel::string_item(at::style, c.element), kel::int_item(at::no_defaults, 1)};
    if (!c.target.empty()) items.add(kel::string_item(at::target, c.target));
    // The test is >= 0 and not > 0, or the rows with switch 0 would silently become rows with no
    // switch.
    if (c.link_switch >= 0) items.add(kel::int_item(at::link_switch, c.link_switch));
    ASSERT_EQ(send(d, sel::list_entry, std::move(items)), 0) << k.log().all_text();
    EXPECT_EQ(written(d), c.expected);
  }
}

TEST_F(HtmlTest, LinksAndAnchorsEscapeTheirAttributeValues) {
  Object* d = document();
  // Both texts have code 0, so their order tells them apart: first the shown text, then the URL.
  // The quote in p"q.html must become &quot; or it would end the HREF value early.
  ASSERT_EQ(send(d, sel::href, {kel::string_item(0, "a<b"), kel::string_item(0, "p\"q.html"),
                                kel::string_item(at::target, "t&u")}),
            0);
  ASSERT_EQ(send(d, sel::href, {kel::string_item(0, "plain"), kel::string_item(0, "r.html")}), 0);
  ASSERT_EQ(send(d, sel::document_ref, {kel::string_item(0, "IDX\"1")}), 0);
  EXPECT_EQ(written(d),
            "<A HREF=\"ref:p&quot;q.html\" TARGET=\"t&amp;u\">a&lt;b</a>\n"
            "<A HREF=\"ref:r.html\">plain</a>\n"
            "<A NAME=\"IDX&quot;1\">&nbsp;</A>\n");
}

TEST_F(HtmlTest, ZuntagCommentsOnlyUnderTheTaggingSwitch) {
  for (int32_t tagging : {0, 1}) {
    Object* d = document("out.html", {kel::int_item(at::tag_tagging, tagging)});
    // The ID=IDX7 expected from zun_tag comes from this attribute: that call passes no anchor
    // name, only the wish for an ID.
    ItemList anchor{kel::string_item(at::anchor, "IDX7")};
    ASSERT_EQ(kel::set_attributes(d, anchor), 0);
    ASSERT_EQ(send(d, sel::zun_tag, {kel::string_item(0, "TABLE"), kel::int_item(at::id_wanted, 1),
                                     kel::string_item(at::tag_path, "a/b"), kel::string_item(at::function, "")}),
              0);
    // With tagging on, the reference writes its own ANCHOR comment before the tag. With it off
    // only the tag is left, which shows that zun_tag wrote nothing.
    ASSERT_EQ(send(d, sel::document_ref, {kel::string_item(0, "IDX7")}), 0);
    EXPECT_EQ(written(d), tagging ? "\n<!-- ZUNTAG TYPE=TABLE ID=IDX7 PATH=a/b -->\n"
                                    "\n<!-- ZUNTAG TYPE=ANCHOR ID=IDX7 -->\n"
                                    "<A NAME=\"IDX7\">&nbsp;</A>\n"
                                  : "<A NAME=\"IDX7\">&nbsp;</A>\n");
  }
}

TEST_F(HtmlTest, SingleTagsAndRules) {
  Object* d = document();
  for (int32_t selector : {sel::break_line, sel::paragraph, sel::pre_start, sel::pre_end,
                           sel::center_start, sel::center_end})
    ASSERT_EQ(send(d, selector), 0);
  ASSERT_EQ(send(d, sel::line), 0);
  // Size 0 counts as no size and gives a plain <HR>; only the 3 below adds SIZE.
  ASSERT_EQ(send(d, sel::line, {kel::int_item(at::rule_size, 0)}), 0);
  ASSERT_EQ(send(d, sel::line, {kel::int_item(at::rule_size, 3)}), 0);
  EXPECT_EQ(written(d), "<br> \n<P>\n<PRE>\n</PRE>\n<CENTER>\n</CENTER>\n<HR>\n<HR>\n<HR SIZE=3>\n");
}

TEST_F(HtmlTest, InlineFunctionsRenderIntoTheGenString) {
  use_style(R"({"S": {"font_weight": "bold"}})");
  struct Case {
    std::string_view name;
    // 1 asks for the closing half: "span" gives the opening tag and the argument with 0, and the
    // argument and </span> with 1, so a whole span takes two calls.
    int32_t finish;
    std::string_view expected;
  };
  // Names must match exactly, in case and length: "Super" and "supers" return the bare argument.
  const Case cases[] = {{"super", 0, "<sup>2</sup>"},       {"sub", 0, "<sub>2</sub>"},
                        {"span", 0, "<span style=\" Font-weight:bold;\">2"},
                        {"span", 1, "2</span>"},           {"Super", 0, "2"},
                        {"supers", 0, "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.finish ? " end" : ""));
    Object* d = document();
    // The span row takes its bold from this element; sup and sub show no style.
    ASSERT_EQ(element(d, "S"), 0);
    kel::GenString out{};
    ASSERT_EQ(send(d, sel::format_function,
                   {kel::string_item(at::function, c.name), kel::int_item(at::span_end, c.finish),
                    kel::string_item(at::function_argument, "2"), kel::address_item(at::function_out, &out)}),
              0);
    // The text is read by its length, so the check does not depend on a terminator.
    EXPECT_EQ(std::string(out.data, static_cast<size_t>(out.length)), c.expected);
    EXPECT_EQ(markup(d).put.alternate, 0);
    EXPECT_EQ(markup(d).put.alternate_length, 0);
    // The string is given back to the document's pool, so this must follow the comparison that
    // reads it. The empty file checked next shows that the result went to the string alone.
    free_gen_string(d->pool, &out);
    EXPECT_EQ(written(d), "");
  }
}

// no_clean: the author's own markup passes; a data value never does, however it looks.
TEST_F(HtmlTest, NoCleanLetsOnlyTheAuthorsMarkupThrough) {
  struct Case {
    std::string_view text;
    int32_t author_answer;
  };
  // With outer blanks ignored, the text must begin with < and end with >. So "<b> x" fails on its
  // last character, while "<>" and a whole script element pass.
  const Case cases[] = {{"", 0},     {"<", 0},        {"<b", 0},         {"<b> x", 0},
                        {"<>", 1},   {"  <b>  ", 1},  {"<script>x</script>", 1}};
  Object* d = document();
  for (const Case& c : cases) {
    for (bool author : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (author ? " (author)" : " (data)"));
      author_text(author);
      ASSERT_EQ(send(d, sel::no_clean, {kel::string_item(0, c.text), kel::result_item(0, host::type::int32)}), 0);
      // The answer is in the second item sent; the first is the text.
      EXPECT_EQ(kel::item_int(last[1]), author ? c.author_answer : 0);
    }
  }
  // The loop ends with the author setting on, so it is switched off again here.
  author_text(false);
}

}  // namespace
}  // namespace html_tests

namespace html_tests {
namespace {

// A contents file whose code lives in a code file refers to it; without FolderAction the
// outline has no action rule and its script no folder images.
TEST_F(HtmlTest, ContentsFileWithACodeFileAndNoFolderAction) {
  use_style(R"({"Contents": {"tagattr": "data-x=1"}, "ContentItem": {"bullet": "No"},
                "ContentProcName": {"bullet": "square"}, "ContentFolder": {}})");
  set_agent_text(at::code_url, "code&1.js");
  // The empty title makes the document fall back to the default one checked below.
  Object* d = document("contents.html", {kel::string_item(at::title, "")});
  ASSERT_EQ(send(d, sel::contents_start, {kel::string_item(at::style, "Contents")}), 0)
      << k.log().all_text();
  EXPECT_EQ(own(d).whole_file, 0);
  const std::string out = written(d, "contents.html");
  EXPECT_NE(out.find("<TITLE>KEL Output Table of Contents</TITLE>\n"), std::string::npos);
  EXPECT_NE(out.find("    list-style-type: square;}\n"), std::string::npos);
  EXPECT_NE(out.find("    list-style-type: none;}\n"), std::string::npos);
  EXPECT_EQ(out.find(".action"), std::string::npos);
  EXPECT_NE(out.find("<SCRIPT LANGUAGE=\"JavaScript\" src=\"code&amp;1.js\">\n</SCRIPT>\n"),
            std::string::npos);
  EXPECT_EQ(out.find("function outline"), std::string::npos);
  EXPECT_NE(out.find("<BODY data-x=1>"), std::string::npos) << out;

  Object* code = document("code.js");
  ASSERT_EQ(send(code, sel::code_start), 0) << k.log().all_text();
  EXPECT_EQ(own(code).whole_file, 1);
  const std::string script = written(code, "code.js");
  // In the file this reads <\/STYLE>, with one backslash: the script writes the style sheet from a
  // quoted JavaScript string, where \/ is just a slash.
  EXPECT_NE(script.find("list-style-type: none; margin-left: 10pt}  <\\/STYLE>');"), std::string::npos);
  EXPECT_NE(script.find("  var openImage = \"\";\n  var closeImage = \"\";\n"), std::string::npos);
}

}  // namespace
}  // namespace html_tests
