// HTML.DOCUMENT's styles, fonts and text: one element's style as a rule and inline, the font
// stack with its overflow and underflow, the special characters, styled text, the items
// around an element, a failing write answered by the method that made it, and the
// environment's font-size keywords.
#include "kernel/files/files.h"
#include "tests/html/html_fixture.h"

namespace html_tests {
namespace {

// One row of the table below. The elements text is handed to use_style, the named element is
// selected from it, and the whole of what write_style then writes must equal the expected text.
struct StyleCase {
  const char* name;
  std::string_view elements;
  std::string_view element;
  // Sent as the item at position 0: with 0 the style is written as a rule with a selector and
  // braces, with 1 as a style attribute inside a tag.
  int32_t inline_form;
  // With 1 the inline form may also write a class attribute. The row with a right-aligned Data
  // element shows that the request alone does not guarantee one.
  int32_t class_request;
  std::string_view expected;
};

TEST_F(HtmlTest, WriteStyleAsRuleOrAttribute) {
  // In the first row both rules start from the element's own RIGHT, and a second Text-align
  // follows it. CSS takes the later declaration, so .Data ends up left-aligned and TD
  // right-aligned. The order of the lines is therefore part of the result and not just layout.
  const StyleCase cases[] = {
      {"a Data rule is written for its class and for TD",
       R"({"Data": {"htmlclass": "Data", "font_face": "Arial", "just": "right"}})", "Data", 0, 0,
       ".Data{\n Font-Family: \"Arial\";\n Text-align:RIGHT;\n Text-align: left;\n}\n"
       "TD{\n Font-Family: \"Arial\";\n Text-align:RIGHT;\n Text-align: right;\n}\n"},
      {"a right-aligned Data cell names no class and no alignment",
       R"({"Data": {"htmlclass": "data", "font_face": "Arial", "just": "right"}})", "Data", 1, 1,
       " style=\" Font-Family: &quot;Arial&quot;;\""},
      {"a left-aligned Data cell names its class",
       R"({"Data": {"htmlclass": "Data", "font_face": "Arial", "just": "left"}})", "Data", 1, 1,
       " class=\"Data\" style=\" Font-Family: &quot;Arial&quot;;\""},
      {"slots that never call for a style give none, but the class asked for",
       R"({"X": {"htmlclass": "X", "tagattr": "a=1", "url": "u.html"}})", "X", 1, 1,
       " class=\"X\""},
      {"only BORDERCOLORDARK set",
       R"({"X": {"bordercolordark": "#000000"}})", "X", 1, 0,
       " style=\";; outset #000000; outset #000000;\""},
      {"HTMLSTYLE comes after the width, inline and in a rule",
       R"({"X": {"htmlclass": "X", "outputwidth": "50%", "htmlstyle": "top: 0"}})", "X", 0, 0,
       ".X{\n Width:50%;\ntop: 0\n}\n"},
      {"a value ending the attribute early is written as entities inline",
       R"({"X": {"htmlstyle": "a: \"b\" onclick=\"c&d\""}})", "X", 1, 0,
       " style=\"a: &quot;b&quot; onclick=&quot;c&amp;d&quot;\""},
      // A face's own text cannot end its declaration, its rule, or the style element.
      {"a face is a CSS string in a rule and inline",
       R"({"X": {"htmlclass": "X", "font_face": "a;}</style><script>x()</script>, serif"}})", "X",
       0, 0,
       ".X{\n Font-Family: \"a;}\\3c /style\\3e \\3c script\\3e x()\\3c /script\\3e \", serif;\n}\n"},
      {"an image's link is a CSS string in url()",
       R"({"X": {"htmlclass": "X", "backgroundimage": "a b).png\");x:y"}})", "X", 1, 0,
       " style=\" BackGround-Image:url(&quot;a b).png\\&quot;);x:y&quot;);\""},
  };
  // Each row gets its own styles and a new document, so written(d) holds that row's output alone
  // and can be compared whole.
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    use_style(c.elements);
    Object* d = document();
    ASSERT_NE(d, nullptr) << k.log().all_text();
    ASSERT_EQ(element(d, c.element), 0) << k.log().all_text();
    ASSERT_EQ(send(d, sel::write_style,
                   {kel::int_item(0, c.inline_form), kel::int_item(at::class_request, c.class_request)}),
              0);
    EXPECT_EQ(written(d), c.expected);
  }
}

// The tags nest as font, b, i, and one font_end closes them in reverse. Face, size and colour
// share a single font tag, while weight and slant each get an element of their own.
TEST_F(HtmlTest, FontTagsOpenAndCloseInOrder) {
  use_style(R"({"X": {"font_face": "Arial", "font_size": "3", "foreground": "#FF0000",
                     "font_weight": "bold", "font_style": "italic"}})");
  Object* d = document();
  // With the style's defaults a plain size stays an HTML size.
  ASSERT_EQ(element(d, "X", true), 0) << k.log().all_text();
  ASSERT_EQ(send(d, sel::font_start), 0);
  ASSERT_EQ(send(d, sel::font_end), 0);
  EXPECT_EQ(written(d), "<font  face=\"Arial\" size=\"3\" color=\"#FF0000\"><b><i></i></b></font>");
}

TEST_F(HtmlTest, TheFiftyFirstFontIsDroppedWithADiagnostic) {
  use_style(R"({"Bold": {"font_weight": "bold"}, "Plain": {"font_face": "Arial"}})");
  Object* d = document();
  ASSERT_EQ(element(d, "Bold"), 0);
  // Fifty entries fill the stack exactly. Each start writes only the three characters of a bold
  // tag, which the offset check further down relies on.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(send(d, sel::font_start), 0);
  // Font tags are written in the plain form, whose face list is the style's own text.
  ASSERT_EQ(element(d, "Plain", true), 0);
  EXPECT_EQ(send(d, sel::font_start), 0);  // the 51st: written, not pushed
  EXPECT_EQ(debug_lines("ZUN: Font stack overflow"), 1);
  // The depth stays at the limit, so an overflowing start can't write past the stack's last entry.
  EXPECT_EQ(own(d).font_depth, 50);
  // Its font_end closes the 50th entry (bold), and the 51st font_end finds nothing.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(send(d, sel::font_end), 0);
  EXPECT_EQ(debug_lines("ZUN: Font stack underflow"), 0);
  // An end on an empty stack still answers 0. The diagnostic line is the only sign of the
  // underflow, just as with the overflow above.
  EXPECT_EQ(send(d, sel::font_end), 0);
  EXPECT_EQ(debug_lines("ZUN: Font stack underflow"), 1);
  const std::string out = written(d);
  // The 50 bold starts take 50 * 3 = 150 characters, so the dropped font's tag has to begin at
  // offset 150: it was written although it was not pushed.
  EXPECT_EQ(out.find("<font  face=\"Arial\">"), 50 * 3u);
  // The last 4 * 50 = 200 characters are all bold closes, which shows that the ends popped the 50
  // pushed entries and that none of them closed the plain font.
  EXPECT_EQ(out.substr(out.size() - 4 * 50), [] {
    std::string closes;
    for (int i = 0; i < 50; ++i) closes += "</b>";
    return closes;
  }());
}

// In this mode font_start neither writes nor pushes. The depth of 0 and the empty output together
// show that the matching font_end is harmless too.
TEST_F(HtmlTest, FontTagsAreNotWrittenInStyleSheetMode) {
  use_style(R"({"X": {"font_face": "Arial", "font_weight": "bold"}})");
  style_sheet_mode(true);
  Object* d = document();
  ASSERT_EQ(element(d, "X"), 0);
  ASSERT_EQ(send(d, sel::font_start), 0);
  ASSERT_EQ(send(d, sel::font_end), 0);
  EXPECT_EQ(own(d).font_depth, 0);
  EXPECT_EQ(written(d), "");
}

// The cleaner's answers: "&" is special, so a data text holding an entity reads back as it was,
// and a line end is a line break.
TEST_F(HtmlTest, SpecialCharactersIncludeTheAmpersand) {
  Object* d = document();
  kel::markup::SpecialCharacters map{};
  // Protecting blanks adds the space as an eighth character at the end, so the positions of the
  // first seven are the same in both passes.
  for (int32_t blanks : {0, 1}) {
    ASSERT_EQ(send(d, sel::get_special_chars,
                   {kel::address_item(0, &map), kel::int_item(at::protect_blanks, blanks)}),
              0);
    const std::string expected =
        blanks ? std::string("><\1\2\4&\n ", 8) : std::string("><\1\2\4&\n", 7);
    // The characters are read by count and not up to a terminator. Their order matters because
    // substitutions uses the same index: 5 is the ampersand and 6 the line end.
    EXPECT_EQ(std::string(map.characters, static_cast<size_t>(map.count)), expected);
    // This has to stop the test on a mismatch, since the checks below index entries 5 and 6.
    ASSERT_EQ(map.count, blanks ? 8 : 7);
    EXPECT_EQ(std::string(map.substitutions[5].text, 5), "&amp;");
    EXPECT_EQ(map.substitutions[5].length, 5);
    // A line end is a line break of the page.
    EXPECT_EQ(std::string(map.substitutions[6].text, static_cast<size_t>(map.substitutions[6].length)), "<br>");
  }
  ASSERT_EQ(send(d, sel::get_split, {kel::result_item(0, host::type::string)}), 0);
  EXPECT_EQ(kel::item_text(last[0]), "<br>");
  ASSERT_EQ(send(d, sel::get_space, {kel::result_item(0, host::type::string)}), 0);
  EXPECT_EQ(kel::item_text(last[0]), "&nbsp;");
  // Cleaning through the markup base: "&lt;" stays a text, not a '<'.
  ASSERT_EQ(send(d, sel::split_string, {kel::string_item(0, "a &lt; b & <c>"), kel::int_item(at::split_character, 0)}), 0);
  // The ampersand of the entity in the input is itself replaced, giving "&amp;lt;", and the
  // ampersands that the replacements bring in are not replaced again.
  const kel::PutBlock& b = markup(d).put;
  EXPECT_EQ(std::string(b.clean_buffer, static_cast<size_t>(b.clean_length)),
            "a &amp;lt; b &amp; &lt;c&gt;");
}

TEST_F(HtmlTest, SpecialCharactersWithoutMemoryAnswerNoMemory) {
  Object* d = document();
  kel::markup::SpecialCharacters map{};
  // Armed only after the document exists, so that its own allocations don't use up the count. The
  // first allocation from here on succeeds and the second is refused.
  k.memory().fail_nth(2);
  EXPECT_EQ(send(d, sel::get_special_chars, {kel::address_item(0, &map)}),
            host::make_status(0x80000803));
  k.memory().clear_failures();
  // A failure part of the way through must leave the caller an empty map, not a count that covers
  // entries without a text.
  EXPECT_EQ(map.count, 0);
}

TEST_F(HtmlTest, FormatTextWritesASpanWithItsLinkAndKeepsTheMode) {
  use_style(R"({"Link": {"font_weight": "bold", "url": "a.html?x=1&y=2", "hreftarget": "body"}})");
  Object* d = document();
  ASSERT_EQ(send(d, sel::format_text, {kel::string_item(0, "x<y"), kel::string_item(at::style, "Link")}), 0)
      << k.log().all_text();
  EXPECT_EQ(markup(d).put.style_mapping, 0);
  EXPECT_EQ(written(d),
            "<span  style=\" Font-weight:bold;\"> <a href=\"a.html?x=1&amp;y=2\""
            " Target=\"body\">x&lt;y</span></a>");
}

// The argument 1 writes the text before the element and 0 the text after it, while put_style_item
// writes the one slot whose code it is given.
TEST_F(HtmlTest, StyleItemsStandAroundTheElementInOrder) {
  use_style(R"({"X": {"pretext": "[pre]", "prehtml": "<b>", "posthtml": "</b>", "posttext": "[post]"}})");
  Object* d = document();
  ASSERT_EQ(element(d, "X"), 0);
  ASSERT_EQ(send(d, sel::put_pre_post_style_items, {kel::int_item(0, 1)}), 0);
  ASSERT_EQ(send(d, sel::put_style_item, {kel::int_item(0, kel::html::prehtml_code)}), 0);
  ASSERT_EQ(send(d, sel::put_style_item, {kel::int_item(0, kel::html::posthtml_code)}), 0);
  ASSERT_EQ(send(d, sel::put_pre_post_style_items, {kel::int_item(0, 0)}), 0);
  // With a 153 item the slot's text comes back instead.
  ASSERT_EQ(send(d, sel::put_style_item,
                 {kel::int_item(0, kel::html::posthtml_code), kel::string_item(at::text, "")}),
            0);
  // The empty text item that was sent comes back filled. The output checked below holds the
  // closing tag only once, so this call wrote nothing.
  EXPECT_EQ(kel::item_text(last[1]), "</b>");
  EXPECT_EQ(last[1].code, at::text);
  EXPECT_EQ(written(d), "[pre]<b></b>[post]");
}

// A full disk under a write: the method whose write failed answers the failure.
TEST_F(HtmlTest, AFailingWriteIsReportedByTheMethodThatMadeIt) {
  // All three slots carry 6000 characters, so whichever method is under test has a long text to
  // write.
  const std::string long_text(6000, 'x');
  use_style(R"({"X": {"font_face": ")" + long_text + R"(", "htmlstyle": ")" + long_text +
            R"(", "prehtml": ")" + long_text + R"("}})");
  struct Case {
    const char* name;
    int32_t selector;
    // The value of the item at position 0, or -1 for a method that is sent no items.
    int32_t position;
  };
  const Case cases[] = {{"font_start", sel::font_start, -1},
                        {"write_style", sel::write_style, 1},
                        {"put_style_item", sel::put_style_item, kel::html::prehtml_code}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object* d = document();
    ASSERT_EQ(element(d, "X"), 0);
    ASSERT_EQ(send(d, sel::paragraph), 0);  // a whole line for the flush to hand on
    // Set after the element and the paragraph are done, so that the first write to fail falls
    // within the method under test.
    k.files().fail_write_nth(1);
    ItemList items;
    if (c.position >= 0) items.add(kel::int_item(0, c.position));
    EXPECT_TRUE(host::failed(send(d, c.selector, std::move(items))));
    // Switched off before the close, so that closing the document does not meet the same failure.
    k.files().fail_write_nth(0);
    send(d, kel::markup::doc_selector::close);
  }
}

// Sizes outside the keyword range go to the nearest end: "0" becomes xx-small and "9" xx-large. A
// fraction is accepted, and a size with a unit, such as "12pt", stays as it is.
TEST_F(HtmlTest, FontSizesBecomeKeywordsInAStyleSheet) {
  struct Case {
    std::string_view size;
    // Sent as the no_defaults item. When it is false, a plain size such as "4" keeps its number.
    bool sheet;
    std::string_view expected;
  };
  const Case cases[] = {{"4", true, "medium"}, {"2.5", true, "x-small"}, {"0", true, "xx-small"},
                        {"9", true, "xx-large"}, {"4", false, "4"},       {"12pt", true, "12pt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + (c.sheet ? " sheet" : " plain"));
    use_style(R"({"X": {"font_size": ")" + std::string(c.size) + R"("}})");
    Object* d = document();
    ASSERT_EQ(send(d, sel::env_start,
                   {kel::string_item(at::style, "X"), kel::int_item(at::no_defaults, c.sheet ? 1 : 0)}),
              0);
    ItemList items{kel::result_item(852, host::type::item_list)};
    ASSERT_EQ(send(d, sel::env_start,
                   {kel::string_item(at::style, "X"), kel::int_item(at::no_defaults, c.sheet ? 1 : 0),
                    kel::result_item(852, host::type::item_list)}),
              0);
    // Index 2 is the result item, the third one sent, so adding an item ahead of it would shift
    // this index.
    const AttributeItem* slots = kel::item_items(last[2]);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(kel::item_text(slots[kel::html::slot::font_size]), c.expected);
  }
}

}  // namespace
}  // namespace html_tests
