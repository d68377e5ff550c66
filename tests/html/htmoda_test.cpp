// HTML.ODA: the file set its presentation opens, the files it refuses, the default-named body
// files and their shared counter, body files in the new-file modes, anchors, references, the
// comment line, the character set items and the output notices.
#include "kernel/objects/oda_records.h"
#include "tests/html/html_agent.h"

namespace html_tests {
namespace {

TEST_F(Agent, PresentationOpensTheWholeFileSet) {
  ASSERT_EQ(present({file(527, "body.html"), file(973, "contents.html"), file(975, "pages.html"),
                     file(971, "frame.html"), file(1874, "style.css"), file(2070, "code.js")}),
            0)
      << k.log().all_text();
  EXPECT_EQ(record[4], 1);
  for (int32_t number : {241, 76, 74, 75, 73})
    EXPECT_TRUE(k.log().has_message(580, number)) << number;
  // Written whole at once: the style sheet, the code and the frame.
  EXPECT_NE(text_of("style.css").find(".Body"), std::string::npos);
  EXPECT_NE(text_of("code.js").find("function"), std::string::npos);
  const std::string frame = text_of("frame.html");
  for (std::string_view src : {"SRC=\"", "body.html\"", "contents.html\"", "pages.html\""})
    EXPECT_NE(frame.find(src), std::string::npos) << src;
  EXPECT_EQ(f().frame, 1);
  EXPECT_EQ(notices(), (std::vector<std::string>{"16 1 body.html", "16 2 contents.html",
                                                 "16 3 pages.html", "16 4 frame.html",
                                                 "32 4 frame.html"}));
  k.objects().destroy(html);
  html = nullptr;
  // The agent's end finishes the three open files, each with its closed notice.
  const auto& all = notices();
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.end()),
            (std::vector<std::string>{"32 2 contents.html", "32 3 pages.html", "32 1 body.html"}));
  const std::string body = text_of("body.html");
  EXPECT_EQ(body.substr(body.size() - 8), "</HTML>\n");
  const std::string contents = text_of("contents.html");
  EXPECT_NE(contents.find("KEL Output Table of Contents"), std::string::npos);
  EXPECT_NE(contents.find("</ul>"), std::string::npos) << contents;
  EXPECT_NE(text_of("pages.html").find("KEL Output Table of Pages"), std::string::npos);
}

TEST_F(Agent, AFrameNeedsAContentsOrPagesFile) {
  ASSERT_EQ(present({file(527, "body.html"), file(971, "frame.html")}), 0) << k.log().all_text();
  EXPECT_TRUE(k.log().has_message(580, 77));
  EXPECT_FALSE(exists("frame.html"));
  EXPECT_EQ(f().frame, 0);
}

TEST_F(Agent, WithoutABodyFileThereIsNoRun) {
  EXPECT_EQ(present({file(973, "contents.html")}), kel::html::oda::quiet);
  EXPECT_TRUE(k.log().has_message(580, 78));
  k.log().clear();
  // New-file mode 4 goes on without one.
  EXPECT_EQ(present({kel::int_item(559, 4)}), 0) << k.log().all_text();
  EXPECT_FALSE(k.log().has_message(580, 78));
}

TEST_F(Agent, DefaultNamedBodyFilesShareOneCounter) {
  host::OutputContext& block = k.host_classes().output_context();
  ASSERT_EQ(present({file(527, "kelhtm.html")}), 0) << k.log().all_text();
  EXPECT_EQ(block.file_counter, 1);
  EXPECT_TRUE(exists("kelhtm.html"));
  ASSERT_EQ(present({file(527, "kelhtm.html")}), 0) << k.log().all_text();
  EXPECT_TRUE(exists("kelhtm1.html"));
  EXPECT_EQ(block.file_counter, 2);
  // A number in the name sets the counter; a stem that only ends in the letters is no default.
  ASSERT_EQ(present({file(527, "kelhtm7.html")}), 0);
  EXPECT_EQ(block.file_counter, 7);
  ASSERT_EQ(present({file(527, "mykelhtm.html")}), 0);
  EXPECT_EQ(block.file_counter, 7);
  EXPECT_EQ(f().default_name, 0);
  // The URL of a default-named body advances the counter too.
  ASSERT_EQ(present({file(527, "x-kelhtm.html"), kel::string_item(551, "u-kelhtm.html")}), 0);
  EXPECT_EQ(block.file_counter, 9);
  EXPECT_TRUE(exists("x-kelhtm7.html"));
}

TEST_F(Agent, NewFileModeTwoStartsABodyFilePerOutputObject) {
  ASSERT_EQ(present({file(527, "page.html"), kel::string_item(551, "http://h/page.html"),
                     kel::int_item(559, 2)}),
            0)
      << k.log().all_text();
  // Nothing written yet: the first object stays in the first file.
  EXPECT_EQ(call(osel::new_body, {kel::int_item(0, 2)}), 0);
  EXPECT_FALSE(exists("page1.html"));
  f().body_content = 1;
  EXPECT_EQ(call(osel::new_body, {kel::int_item(0, 2)}), 0) << k.log().all_text();
  EXPECT_TRUE(exists("page1.html"));
  EXPECT_EQ(text_attribute(f().markup.document, 551), "http://h/page1.html");
  // Another occasion than the mode starts nothing.
  f().body_content = 1;
  EXPECT_EQ(call(osel::new_body, {kel::int_item(0, 3)}), 0);
  EXPECT_FALSE(exists("page2.html"));
  // A stem ending in a number continues from it.
  EXPECT_EQ(call(osel::new_body, {kel::int_item(0, 2), file(527, "part7.html")}), 0);
  EXPECT_TRUE(exists("part7.html"));
  f().body_content = 1;
  EXPECT_EQ(call(osel::new_body, {kel::int_item(0, 2)}), 0);
  EXPECT_TRUE(exists("part8.html"));
}

TEST_F(Agent, ALongBodyNameIsKeptWhole) {
  // Names longer than any fixed buffer still make their own files, numbered as the others.
  const std::string stem(300, 'b');
  ASSERT_EQ(present({file(527, stem.substr(0, 200) + ".html"), kel::int_item(559, 2)}), 0)
      << k.log().all_text();
  f().body_content = 1;
  EXPECT_EQ(call(osel::new_body, {kel::int_item(0, 2)}), 0) << k.log().all_text();
  EXPECT_TRUE(exists(stem.substr(0, 200) + "1.html"));
}

TEST_F(Agent, ANewFileModeWithAFilerefBodyKeepsOneFile) {
  char name[9] = "HTMBODY ";
  const std::string path = dir.file("ref.html");
  ASSERT_EQ(xxrasgn(name, nullptr, "DISK    ", path.data(), static_cast<int32_t>(path.size()),
                    nullptr),
            0);
  ASSERT_EQ(present({kel::string_item(526, "HTMBODY"), kel::int_item(559, 2)}), 0)
      << k.log().all_text();
  EXPECT_TRUE(k.log().has_message(580, 233));
  EXPECT_EQ(f().markup.value_559, 0);
}

TEST_F(Agent, AnchorsCountFromIdxAndFromAGivenAnchor) {
  ASSERT_EQ(present({file(527, "body.html")}), 0);
  EXPECT_EQ(anchor(), "IDX");
  EXPECT_EQ(call(osel::make_ref, {kel::int_item(195, 1)}), 0);
  EXPECT_EQ(anchor(), "IDX1");
  EXPECT_EQ(call(osel::set_anchor, {kel::string_item(0, "T7")}), 0);
  EXPECT_EQ(call(osel::make_ref, {kel::int_item(195, 1)}), 0);
  EXPECT_EQ(anchor(), "T8");
  struct Case {
    std::string given;
    std::string first, next;
  };
  for (const Case& c : {Case{"Sec12", "Sec12", "Sec13"}, Case{"42", "42", "421"},
                        Case{"plain", "plain", "plain1"}}) {
    SCOPED_TRACE(c.given);
    ItemList given{kel::string_item(2024, c.given)};
    ASSERT_EQ(kel::set_attributes(html, given), 0);
    EXPECT_EQ(call(osel::make_ref, {kel::int_item(195, 1)}), 0);
    EXPECT_EQ(anchor(), c.first);
    EXPECT_EQ(call(osel::make_ref, {kel::int_item(195, 1)}), 0);
    EXPECT_EQ(anchor(), c.next);
  }
}

TEST_F(Agent, AnAnchorItemHasItsBlanksMadeUnderscores) {
  char text[] = "my anchor";
  ASSERT_EQ(present({file(527, "body.html"), kel::string_item(555, text, 9)}), 0);
  EXPECT_STREQ(text, "my_anchor");
  EXPECT_EQ(anchor(), "my_anchor");
}

TEST_F(Agent, ReferencesIntoTheBody) {
  ASSERT_EQ(present({file(527, "body.html"), kel::string_item(977, "http://base/")}), 0)
      << k.log().all_text();
  const std::string body = dir.file("body.html");
  // A target path without a fragment: no fragment, the reference base in front.
  EXPECT_EQ(href({kel::string_item(527, "g.png")}), "http://base/g.png");
  EXPECT_EQ(href({kel::string_item(527, "g.png"), kel::int_item(811, 1)}), "g.png");
  // The body with its anchor name, asked of make_ref first.
  EXPECT_EQ(href({kel::int_item(811, 1)}), body + "#IDX");
  // A new anchor is written into the body at once.
  EXPECT_EQ(href({kel::int_item(811, 1), kel::int_item(555, 1)}), body + "#IDX1");
  EXPECT_EQ(f().anchor_pending, 0);
  // Empty path and fragment items count as none.
  EXPECT_EQ(href({kel::string_item(527, ""), kel::string_item(102, ""), kel::int_item(811, 1)}),
            body + "#IDX1");
  // A file directory's URL goes in front of the name.
  ItemList directory{kel::string_item(1881, "http://files/")};
  ASSERT_EQ(kel::set_attributes(html, directory), 0);
  EXPECT_EQ(href({kel::string_item(527, "p.html"), kel::string_item(102, "A")}),
            "http://base/http://files/p.html#A");
  EXPECT_EQ(href({kel::string_item(527, "p.html"), kel::int_item(2030, 1), kel::int_item(811, 1),
                  kel::string_item(102, "A")}),
            "p.html#A");
}

TEST_F(Agent, TheCommentLineIsCleanedBetweenItsMarks) {
  ASSERT_EQ(present({file(527, "body.html"), kel::string_item(558, "a < b")}), 0)
      << k.log().all_text();
  k.objects().destroy(html);
  html = nullptr;
  EXPECT_NE(text_of("body.html").find("<!-- RarAzidoRod -- a &lt; b-->\n"), std::string::npos)
      << text_of("body.html");
  // Its text-line notice: the total, the value and the text.
  const auto& all = k.printing().notices();
  const auto line = std::find_if(all.begin(), all.end(), [](const auto& n) { return n.event == 256; });
  ASSERT_NE(line, all.end());
  int32_t total = 0;
  std::memcpy(&total, line->packet.data(), 4);
  EXPECT_EQ(total, 5 + 17);
  EXPECT_EQ(line->packet.substr(12, 6), std::string("a < b\0", 6));
  // The four bytes past the text are written, as zeros.
  EXPECT_EQ(line->packet.substr(18), std::string(4, '\0'));
}

TEST_F(Agent, CharacterSetItems) {
  struct Case {
    std::string name;
    ItemList items;
    std::string charset;
  };
  Case cases[] = {
      {"encoding alone", {kel::string_item(2578, "utf-8")}, ""},
      {"empty charset", {kel::string_item(2020, "")}, " "},
      {"translate table first", {kel::string_item(2020, "x"), kel::string_item(898, "")}, "x"},
      {"translate table alone", {kel::string_item(898, "")}, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemList preset{kel::string_item(2020, "preset")};
    ASSERT_EQ(kel::set_attributes(html, preset), 0);
    ItemList items{file(527, "body.html")};
    for (int32_t i = 0; i < c.items.count(); ++i) items.add(c.items[static_cast<size_t>(i)]);
    present(items);
    EXPECT_EQ(text_attribute(html, 2020), c.charset);
  }
}

TEST_F(Agent, ANewContentsFileFinishesTheOldOne) {
  ASSERT_EQ(present({file(527, "body.html"), file(973, "c1.html")}), 0);
  ASSERT_EQ(present({file(973, "c2.html")}), 0) << k.log().all_text();
  EXPECT_EQ(f().markup.labelled_pages, -1);
  const std::string old = text_of("c1.html");
  EXPECT_NE(old.find("</ul>"), std::string::npos) << old;
  EXPECT_EQ(old.substr(old.size() - 8), "</HTML>\n");
  EXPECT_EQ(notices()[2], "32 2 c1.html");
}

TEST_F(Agent, TheDeviceComesFromTheOptionUntilOneIsSet) {
  k.options().set_character("DEVICE", std::string(40, 'D') + "  ");
  ItemList ask{kel::result_item(771, host::type::string)};
  ASSERT_EQ(kel::get_attributes(html, ask), 0);
  EXPECT_EQ(kel::item_text(ask[0]), std::string(30, 'D'));
  ItemList set{kel::string_item(771, "JAVA")};
  ASSERT_EQ(kel::set_attributes(html, set), 0);
  ASSERT_EQ(kel::get_attributes(html, ask), 0);
  EXPECT_EQ(kel::item_text(ask[0]), "JAVA");
}

TEST_F(Agent, TheOnloadWordIsTheOutputContexts) {
  EXPECT_EQ(call(osel::set_onload, {kel::int_item(0, 3)}), 0);
  EXPECT_EQ(k.host_classes().output_context().onload, 3);
  EXPECT_EQ(call(osel::get_onload, {kel::int_item(0, 0)}), 0);
  EXPECT_EQ(kel::item_int(last[0]), 3);
}

}  // namespace
}  // namespace html_tests

namespace html_tests {
namespace {

TEST_F(Agent, TheNoHeadAndNoEndSwitchesOfAContentsFile) {
  // Without a head there is no list start (the list end stays); without an end the list is
  // left open.
  struct Case {
    std::string name;
    int16_t code;
    bool list_start, list_end;
  };
  const Case cases[] = {
      {"plain", 0, true, true},
      {"no head", 556, false, true},
      {"no end", 557, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!html) html = make("html", "oda");
    ItemList items{file(527, "body.html"), file(973, "contents.html")};
    if (c.code) items.add(kel::int_item(c.code, 1));
    ASSERT_EQ(present(items), 0) << k.log().all_text();
    k.objects().destroy(html);
    html = nullptr;
    const std::string whole = text_of("contents.html");
    const size_t body = whole.find("<BODY");
    const std::string contents = body == std::string::npos ? whole : whole.substr(body);
    EXPECT_EQ(contents.find("<ul") != std::string::npos || contents.find("<dl") != std::string::npos,
              c.list_start)
        << contents;
    EXPECT_EQ(contents.find("</ul>") != std::string::npos ||
                  contents.find("</dl>") != std::string::npos,
              c.list_end)
        << contents;
  }
}

}  // namespace
}  // namespace html_tests

namespace html_tests {
namespace {

TEST_F(Agent, UrlsAreReadByTheFileNamedBeforeThem) {
  // A URL before any file is nobody's; one beginning with a blank keeps its blanks; another
  // loses its trailing blanks, and the caller's item becomes a positional text of the cut
  // length.
  char cut[] = "http://h/b.html  ";
  ASSERT_EQ(present({kel::string_item(551, "http://early/"), file(527, "body.html"),
                     kel::string_item(551, cut, 17), file(975, "pages.html"),
                     kel::string_item(551, " p  ")}),
            0)
      << k.log().all_text();
  EXPECT_EQ(text_attribute(f().markup.document, 551), "http://h/b.html");
  EXPECT_EQ(last[4].code, 0);  // after the destination record, the style and two items
  EXPECT_EQ(last[4].length, 15);
  EXPECT_EQ(text_attribute(f().pages_document, 551), " p  ");
}

TEST_F(Agent, AFrameWithOnlyAPagesFile) {
  ASSERT_EQ(present({file(527, "body.html"), file(975, "pages.html"), file(971, "frame.html")}),
            0)
      << k.log().all_text();
  const std::string frame = text_of("frame.html");
  EXPECT_NE(frame.find("body.html\""), std::string::npos) << frame;
  EXPECT_NE(frame.find("pages.html\""), std::string::npos);
  EXPECT_EQ(frame.find("contents"), std::string::npos);
}

TEST_F(Agent, NewFileModeFiveStartsABodyFileForAByGroupOnly) {
  ASSERT_EQ(present({file(527, "group.html"), kel::int_item(559, 5)}), 0) << k.log().all_text();
  host::ContentsEntry* folder = k.oda_records().make_contents_entry(
      "Folder", "", nullptr, host::contents_flags::written);
  host::ContentsEntry* group = k.oda_records().make_contents_entry(
      "Group", "", nullptr, host::contents_flags::written | host::contents_flags::by_group);
  f().body_content = 1;
  EXPECT_EQ(call(osel::dirf, {kel::pointer_item(0, folder)}), 0);
  EXPECT_FALSE(exists("group1.html"));
  EXPECT_EQ(call(osel::dirf, {kel::pointer_item(0, group)}), 0) << k.log().all_text();
  EXPECT_TRUE(exists("group1.html"));
}

}  // namespace
}  // namespace html_tests
