// HTML.ODA through a run: procedure titles and notes as a table, footnotes once a page, the
// by-group view's setup, the graph-segment view's titles, contents entries with and without
// labels and a frame, and the pages file's entries.
#include "common/classarg.h"
#include "host/views.h"
#include "kernel/objects/oda_records.h"
#include "kernel/titles/titles.h"
#include "markup/mrkview.h"
#include "tests/html/html_agent.h"

namespace html_tests {
namespace {

class Run : public Agent {
 protected:
  kernel::OdaRecords& records() { return k.oda_records(); }
  Object* line(std::string_view text) { return records().make_title_line(0, 0, text); }
  std::string body_text() {
    k.objects().destroy(html);
    html = nullptr;
    return text_of("body.html");
  }
  static int occurrences(const std::string& text, std::string_view what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(Run, TitlesAndNotesOfAProcedure) {
  use_style(R"({"ProcTitle": {"html_class": "PT"}, "WarnBanner": {"html_class": "WB"},
                "WarnContent": {"html_class": "WC"}, "ErrorContent": {"html_class": "EC"},
                "Body": {}, "Table": {}})");
  ASSERT_EQ(present({file(527, "body.html"), kel::string_item(380, "T1")}), 0)
      << k.log().all_text();
  std::vector<Object*> lines;
  for (std::string_view text : {"%2zCareful", "%zBroken", "%z", "%2z", " ", ""}) lines.push_back(line(text));
  lines.push_back(nullptr);
  for (int i = 1; i <= 12; ++i) lines.push_back(line("Line " + std::to_string(i)));
  ASSERT_EQ(call(osel::new_title,
                 {kel::object_item(284, records().make_formatter()),
                  kel::array_item(944, host::type::object_array, lines.data(),
                                  static_cast<int32_t>(lines.size()))}),
            0)
      << k.log().all_text();
  const std::string body = body_text();
  // A warning note and an error note without their prefixes; "%z" alone is a title line and
  // "%2z" alone a warning with an empty text; blanks and empty places do not count.
  EXPECT_NE(body.find(">Careful<"), std::string::npos) << body;
  EXPECT_NE(body.find(">Broken<"), std::string::npos);
  EXPECT_EQ(body.find("%2z"), std::string::npos);
  EXPECT_EQ(occurrences(body, "\"WB\""), 2) << body;
  EXPECT_NE(body.find("\"EC\""), std::string::npos);
  // Ten lines in all: the four above and six of the twelve, "%z" among the title lines.
  EXPECT_EQ(occurrences(body, "class=\"PT\""), 7);
  EXPECT_NE(body.find(">Line 6<"), std::string::npos);
  EXPECT_EQ(body.find(">Line 7<"), std::string::npos);
}

TEST_F(Run, FootnotesOnceAPageAndNoneForAGraphThatDrawsThem) {
  ASSERT_EQ(present({file(527, "body.html")}), 0);
  EXPECT_EQ(call(osel::system_titles, {kel::int_item(0, 1)}), 0);
  EXPECT_EQ(f().markup.footnotes_written, 1);
  // The second call before the next page writes nothing: the flag is the proof, and the
  // parent, which would clear it on its way, is not reached.
  f().markup.footnotes_written = 1;
  EXPECT_EQ(call(osel::system_titles, {kel::int_item(0, 1)}), 0);
  // A page request that begins no page keeps the guard: the page's footnotes stand once,
  // not again at the run's end. One that begins a page clears it.
  EXPECT_EQ(call(osel::new_page, {kel::int_item(949, 0), kel::int_item(950, 0)}), 0);
  EXPECT_EQ(f().markup.footnotes_written, 1);
  EXPECT_EQ(call(osel::new_page, {kel::int_item(949, 1), kel::int_item(950, 0)}), 0);
  EXPECT_EQ(f().markup.footnotes_written, 0);
  // A graph-segment view with both graph switches at their default draws titles and
  // footnotes itself: none are written as HTML, and the byline neither.
  f().view_kind = 1;
  const size_t before = k.log().records().size();
  EXPECT_EQ(call(osel::system_titles, {kel::int_item(0, 0)}), 0);
  EXPECT_EQ(call(osel::byline), 0);
  EXPECT_EQ(k.log().records().size(), before);
}

// In the new-file modes that start a body file for an output object (2) or a by-group (5),
// the ending page's footnotes close its own file: the switch comes before the page request
// that would otherwise write them, into the new file. A page that starts a file itself (mode
// 2) writes the ending page's footnotes once, and leaves its own pending for the new file.
TEST_F(Run, EachBodyFileEndsWithItsOwnPagesFootnotes) {
  k.titles().set_line(kernel::Titles::List::footnote, 1, "Closing note");
  host::ContentsEntry* group = records().make_contents_entry(
      "Group", "", nullptr, host::contents_flags::written | host::contents_flags::by_group);
  struct Case {
    int32_t mode;
    int32_t selector;
    std::string stem;
  };
  for (const Case& c : {Case{2, osel::add_output, "object"}, Case{5, osel::dirf, "group"},
                        Case{2, osel::new_page, "page"}}) {
    SCOPED_TRACE(c.stem);
    const std::string& stem = c.stem;
    if (!html) html = make("html", "oda");
    ASSERT_NE(html, nullptr);
    ASSERT_EQ(present({file(527, stem + ".html"), kel::int_item(559, c.mode)}), 0)
        << k.log().all_text();
    // The first page, and output on it.
    ASSERT_EQ(call(osel::new_page, {kel::int_item(949, 1), kel::int_item(950, 0)}), 0);
    f().body_content = 1;
    // The next object or by-group starts the second file, then asks for its page.
    ItemList next;
    if (c.selector == osel::dirf) next.add(kel::pointer_item(0, group));
    if (c.selector == osel::new_page) next = {kel::int_item(949, 1), kel::int_item(950, 1)};
    ASSERT_EQ(call(c.selector, std::move(next)), 0) << k.log().all_text();
    ASSERT_TRUE(exists(stem + "1.html"));
    if (c.selector != osel::new_page) {
      ASSERT_EQ(call(osel::new_page, {kel::int_item(949, 1), kel::int_item(950, 1)}), 0);
    }
    f().body_content = 1;
    ASSERT_EQ(call(osel::term), 0);
    k.objects().destroy(html);
    html = nullptr;
    EXPECT_EQ(occurrences(text_of(stem + ".html"), "Closing note"), 1) << text_of(stem + ".html");
    EXPECT_EQ(occurrences(text_of(stem + "1.html"), "Closing note"), 1)
        << text_of(stem + "1.html");
  }
}

TEST_F(Run, ABygroupViewIsRecordedWithoutAPage) {
  ASSERT_EQ(present({file(527, "body.html")}), 0);
  Object* view = records().make_by_view("Sex=F");
  kernel::OutputObjectSpec spec;
  spec.source = records().make_source(0);
  spec.title_object = records().make_formatter();
  host::OutputObject* output = records().make_output_object(spec);
  f().markup.page_pending = 1;
  const int32_t pages = f().markup.counted_pages;
  EXPECT_EQ(call(osel::setup, {kel::address_item(0, output), kel::object_item(0, view)}), 0)
      << k.log().all_text();
  EXPECT_EQ(f().markup.by_view.owner, view);
  EXPECT_EQ(f().markup.counted_pages, pages);
  EXPECT_EQ(f().markup.page_pending, 1);
  k.objects().destroy(view);
  EXPECT_EQ(f().markup.by_view.owner, nullptr);
}

TEST_F(Run, ContentsEntriesWithLabelsAndTheFramesTarget) {
  use_style(R"({"ContentItem": {"listentryanchor": "on"}, "ContentProcName": {},
                "ContentProcLabel": {}, "ContentFolder": {}, "Contents": {}, "Body": {},
                "PagesItem": {}, "Pages": {}, "PagesProcName": {}})");
  k.options().set_boolean("LABEL", true);
  ASSERT_EQ(present({file(527, "body.html"), file(973, "contents.html"), file(975, "pages.html"),
                     file(971, "frame.html"), kel::string_item(380, "T1")}),
            0)
      << k.log().all_text();
  EXPECT_EQ(f().frame, 1);
  host::ContentsEntry* procedure =
      records().make_contents_entry("PRINT", "", nullptr, host::contents_flags::written);
  host::ContentsEntry* labelled = records().make_contents_entry(
      "Table1", "Measures", procedure, host::contents_flags::written | host::contents_flags::leaf);
  host::ContentsEntry* plain = records().make_contents_entry(
      "Table2", "", procedure, host::contents_flags::written | host::contents_flags::leaf);
  host::ContentsEntry* hidden = records().make_contents_entry(
      "Hidden", "", procedure,
      host::contents_flags::written | host::contents_flags::leaf | host::contents_flags::excluded);
  procedure->identity = 1, labelled->identity = 2, plain->identity = 3, hidden->identity = 4;
  for (host::ContentsEntry* e : {procedure, labelled, plain, hidden, labelled})
    EXPECT_EQ(call(osel::make_dir, {kel::pointer_item(0, e)}), 0) << k.log().all_text();
  // The procedure's first page: its label heads the pages file's list.
  EXPECT_EQ(call(osel::init, {kel::string_item(138, "PRINT")}), 0);
  EXPECT_EQ(call(osel::new_page, {kel::string_item(138, "The PRINT Procedure")}), 0);
  EXPECT_EQ(call(osel::end_dir, {kel::pointer_item(0, procedure)}), 0);
  EXPECT_TRUE(labelled->flags & host::contents_flags::handled);
  k.objects().destroy(html);
  html = nullptr;
  const std::string contents = text_of("contents.html");
  // Labels where they exist, names elsewhere; the excluded entry and the second visit add
  // nothing; each entry once.
  EXPECT_NE(contents.find("PRINT"), std::string::npos) << contents;
  EXPECT_EQ(occurrences(contents, "Measures"), 1) << contents;
  EXPECT_EQ(occurrences(contents, "Table2"), 1);
  EXPECT_EQ(contents.find("Table1"), std::string::npos);
  EXPECT_EQ(contents.find("Hidden"), std::string::npos);
  // Into the body frame.
  EXPECT_NE(contents.find("TARGET=\"body\""), std::string::npos) << contents;
  const std::string pages = text_of("pages.html");
  EXPECT_NE(pages.find("The PRINT Procedure"), std::string::npos) << pages;
  EXPECT_NE(pages.find("TARGET=\"body\">Page&nbsp;1</a>"), std::string::npos) << pages;
}

}  // namespace
}  // namespace html_tests

namespace html_tests {
namespace {

// The views count the tables, trees and graphs of the body file on its object counter (886).
class Views : public Run {
 protected:
  Object* view(std::string_view class_name) {
    Object* v = make("html", class_name,
                     {kel::object_item(host::attr::output_agent, html),
                      kel::object_item(host::attr::style, style)});
    EXPECT_NE(v, nullptr) << class_name << ": " << k.log().all_text();
    if (v) made.push_back(v);
    return v;
  }
  ~Views() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) k.objects().destroy(*it);
  }
  std::vector<Object*> made;
};

TEST_F(Views, TablesTreesAndGraphsAreCountedInTheBody) {
  ASSERT_EQ(present({file(527, "body.html")}), 0);
  Object* body = f().markup.document;
  const int32_t start = int_attribute(body, 886);
  Object* table = view("table_view");
  Object* tree = view("tree_view");
  Object* graph = view("grseg_view");
  ASSERT_TRUE(table && tree && graph);
  auto* table_fields = kel::chain_part<kel::markup::TableViewFields>(table, "MARKUP", "TABLE_VIEW");
  ASSERT_NE(table_fields, nullptr);
  table_fields->document = body;
  EXPECT_EQ(send(table, 967), 0) << k.log().all_text();
  EXPECT_EQ(int_attribute(body, 886), start + 1);
  EXPECT_EQ(send(tree, 967), 0);
  EXPECT_EQ(int_attribute(body, 886), start + 2);
  send(graph, 733);
  EXPECT_EQ(int_attribute(body, 886), start + 3);
  // A graph view whose agent cannot be asked shows no graph and still answers 0.
  Object* other = make("zun", "string_manager");  // an object without the agent's attributes
  ASSERT_NE(other, nullptr);
  made.insert(made.begin(), other);
  Object* lost = view("grseg_view");
  ASSERT_NE(lost, nullptr);
  auto* part = kel::chain_part<host::GrsegViewPart>(lost, "ZUN", "GRSEG_VIEW");
  ASSERT_NE(part, nullptr);
  part->agent = other;
  EXPECT_EQ(send(lost, 767), 0);
}

}  // namespace
}  // namespace html_tests
