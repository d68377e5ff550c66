// XML.DOCUMENT: the tagset found with its fallbacks, the texts event variables read under
// GENERIC, the output type, the special characters, no_clean, split and space texts, and
// format_function.
#include "tagsets/xmldoc.h"

#include <cstring>
#include <string>

#include "gendoc/gentbl.h"
#include "tests/tagsets/xmldoc_fixture.h"

namespace xmldoc_tests {
namespace {

namespace da = xml::doc_attr;

using Creation = XmlDocumentTest;

// Tagsets of the tests: the one asked for, or a fallback.
TEST_F(Creation, TheTagsetIsFoundByNameUnderTagsetsOrAsTheDefault) {
  compile("define tagset Tagsets.Default; output_type = wml; end;");
  struct Case {
    const char* asked;
    int32_t output_type;  // of the tagset found
    bool not_found_logged;
  };
  const Case cases[] = {
      {"Tagsets.Tabletest", xml::output_type::html, false},
      {"tabletest", xml::output_type::html, false},  // found as "tagsets.tabletest"
      {"Csvtest", xml::output_type::csv, false},
      {"Nosuch", xml::output_type::wml, true},  // the default tagset instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    k.log().clear();
    Object* d = document(c.asked);
    ASSERT_EQ(last_status, 0) << k.log().all_text();
    EXPECT_EQ(integer(d, da::output_type), c.output_type);
    EXPECT_EQ(logged(580, xml::doc_message::tagset_not_found), c.not_found_logged);
    EXPECT_FALSE(logged(580, xml::doc_message::no_default_tagset));
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(Creation, WithoutTheTagsetOrADefaultTheDocumentIsNotMade) {
  Object* d = document("Nosuch");
  EXPECT_EQ(last_status, host::status::quiet_failure);
  EXPECT_EQ(d, nullptr);
  EXPECT_TRUE(logged(580, xml::doc_message::tagset_not_found));
  EXPECT_TRUE(logged(580, xml::doc_message::no_default_tagset));
  EXPECT_NE(k.log().all_text().find("The tagset Nosuch is not found"), std::string::npos)
      << k.log().all_text();
}

TEST_F(Creation, OutputTypeWordsGiveTheirNumbersInAnyLetterCase) {
  struct Case {
    const char* word;
    int32_t type;
  };
  const Case cases[] = {{"HTML", 1}, {"Er", 16}, {"csv", 15}, {"WML", 17}, {"xml", 9}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string name = "Tagsets.Type" + std::to_string(++n);
    compile("define tagset " + name + "; output_type = " + c.word + "; end;");
    Object* d = document(name);
    ASSERT_EQ(last_status, 0) << k.log().all_text();
    EXPECT_EQ(integer(d, da::output_type), c.type);
    EXPECT_EQ(text(d, da::output_type_text), c.word);
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(Creation, ALatexTagsetInAnyLetterCaseRenewsTheDocument) {
  compile("define tagset Tagsets.Ltx; output_type = LaTeX; end;");
  Object* d = document("Tagsets.Ltx");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  EXPECT_EQ(integer(d, da::output_type), xml::output_type::latex);
  EXPECT_EQ(text(d, 2760), "LATEX");  // where the renewed document makes its children
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// A creation table of event names replaces the built-in one: its numbers are its positions.
TEST_F(Creation, ACreationEventNameTableNumbersTheEvents) {
  const xml::EventNameEntry names[] = {{"", 0}, {"format", 6}, {"table", 5}};
  Object* d = document("Tagsets.Tabletest", "out.txt",
                       {kel::address_item(da::name_table, const_cast<xml::EventNameEntry*>(names)),
                        kel::int_item(da::name_count, 3)});
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  ASSERT_EQ(send(d, xml::sel::event_out, {kel::int_item(0, 1), kel::string_item(287, "v")}), 0);
  ASSERT_EQ(send(d, xml::sel::event_out, {kel::int_item(0, 3)}), 0);  // past the table: nothing
  EXPECT_EQ(written(d), "[v]");
}

TEST_F(Creation, UnderGenericDatesTimesAndVersionsKeepTheirFixedTexts) {
  Object* d = document("Tagsets.Tabletest");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  EXPECT_EQ(text(d, da::version), "X");
  EXPECT_EQ(text(d, da::long_version), "X.XX.XXLXDXXXXXXXX");
  EXPECT_EQ(text(d, da::date), "YYYY-MM-DD");
  EXPECT_EQ(text(d, da::time), "HH:MM:SS");
  EXPECT_EQ(text(d, da::split), "<br>");
  EXPECT_EQ(text(d, da::space), "&nbsp;");
  EXPECT_EQ(integer(d, da::stacking), 0);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Creation, WithoutGenericTheDateTimeAndVersionAreTheHosts) {
  k.options().set_boolean("GENERIC", false);
  Object* d = document("Tagsets.Tabletest");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  const std::string date = text(d, da::date);
  const std::string time = text(d, da::time);
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[7], '-');
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time.find(' '), std::string::npos);  // a blank hour is written with '0'
  EXPECT_NE(text(d, da::version), "X");
  EXPECT_NE(text(d, da::long_version), "X.XX.XXLXDXXXXXXXX");
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Creation, TheSpecialCharactersAreTheTagsetsMap) {
  Object* d = document("Tagsets.Tabletest");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  for (int32_t blank : {0, 1}) {
    SCOPED_TRACE(blank);
    kel::markup::SpecialCharacters map{};
    ASSERT_EQ(send(d, kel::markup::doc_selector::get_special_chars,
                   {kel::pointer_item(0, &map), kel::int_item(da::space, blank)}),
              0);
    const std::string expected = blank ? "<>& " : "<>&";
    ASSERT_EQ(map.count, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(map.characters, static_cast<size_t>(map.count)), expected);
    const char* replacements[] = {"&lt;", "&gt;", "&amp;", "&nbsp;"};
    for (int32_t i = 0; i < map.count; ++i) {
      EXPECT_EQ(std::string(map.substitutions[i].text,
                            static_cast<size_t>(map.substitutions[i].length)),
                replacements[i]);
    }
    vmfree_handler(d->pool, map.characters, -1, 4);
    vmfree_handler(d->pool, map.substitutions, -1, 4);
  }
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Creation, AMapAndReplacementsThatDoNotPairFailTheDocument) {
  compile("define tagset Tagsets.Badmap; map = \"<>\"; mapsub = \"/&lt;/\"; end;");
  Object* d = document("Tagsets.Badmap");
  EXPECT_EQ(last_status, host::status::quiet_failure);
  EXPECT_EQ(d, nullptr);
  EXPECT_TRUE(logged(580, xml::doc_message::map_mismatch));
}

// Markup-looking texts are cleaned like any other: a value is never taken for markup.
TEST_F(Creation, NoCleanTakesNoTextForMarkup) {
  Object* d = document("Tagsets.Tabletest");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  struct Case {
    const char* text;
    int32_t answer;
  };
  const Case cases[] = {{"<b>", 0},   {"  <br/>  ", 0}, {"<script>x</script>", 0}, {"<b>bold", 0},
                        {"plain", 0}, {"", 0},          {"a<b>", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(send(d, kel::markup::doc_selector::no_clean,
                   {kel::string_item(0, c.text), kel::result_item(0, host::type::int32)}),
              0);
    EXPECT_EQ(kel::item_int(last[1]), c.answer);
  }
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(Creation, SplitAndSpaceAnswerTheTagsetsTexts) {
  Object* d = document("Tagsets.Tabletest");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  ASSERT_EQ(send(d, kel::markup::doc_selector::get_split, {kel::result_item(0, host::type::string)}), 0);
  EXPECT_EQ(kel::item_text(last[0]), "<br>");
  ASSERT_EQ(send(d, kel::markup::doc_selector::get_space, {kel::result_item(0, host::type::string)}), 0);
  EXPECT_EQ(kel::item_text(last[0]), "&nbsp;");
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// A document keeps what it hands the event engine from one event to the next: a text set
// between two events, longer, then empty, is the one the next event reads (a literal before
// an empty variable goes with it).
TEST_F(Creation, EventsReadTheDocumentsTextsAsTheyAreWhenRaised) {
  compile(R"tpl(
define tagset Tagsets.Titles;
  define event t; put "[" title "|" kelversion "]" nl; end;
end;
)tpl");
  Object* d = document("Tagsets.Titles");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  const auto set_title = [&](std::string_view title) {
    AttributeItem item = kel::string_item(da::title, title);
    EXPECT_EQ(host::call_slot(d->class_node->set_slot, d, host::selector::set, 1, &item), 0);
  };
  const auto raise_t = [&] {
    EXPECT_EQ(send(d, xml::sel::event_out, {kel::string_item(host::attr::positional, "t")}), 0)
        << k.log().all_text();
  };
  set_title("First");
  raise_t();
  set_title("A longer second title");
  raise_t();
  set_title("");
  raise_t();
  EXPECT_EQ(written(d), "[First|X]\n[A longer second title|X]\n|X]\n");
}

// A quoted value the call did not clean goes through the document's special characters
// wherever they fall in it (an ampersand that starts a reference stays), in a value shorter
// than a word and past one; a value without them is written as it is.
TEST_F(Creation, AQuotedValueMapsTheDocumentsSpecialCharacters) {
  compile(R"tpl(
define tagset Tagsets.Quoted;
  map = "<>&""";
  mapsub = "/&lt;/&gt;/&amp;/&quot;/";
  define event t; put "["; putq "v=" title; put "]" nl; end;
end;
)tpl");
  Object* d = document("Tagsets.Quoted");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  const struct {
    std::string_view title, written;
  } cases[] = {
      {"plain", "[v=\"plain\"]"},
      {"a\"b", "[v=\"a&quot;b\"]"},
      {"<tag>", "[v=\"&lt;tag&gt;\"]"},
      {"1234567>", "[v=\"1234567&gt;\"]"},
      {"12345678<", "[v=\"12345678&lt;\"]"},
      {"a long value of words with \"quotes\" late", "[v=\"a long value of words with &quot;quotes&quot; late\"]"},
      {"&amp; kept as it is", "[v=\"&amp; kept as it is\"]"},
      {"x&y", "[v=\"x&amp;y\"]"},
      {"a long value without any of them", "[v=\"a long value without any of them\"]"},
      {"", "[]"},
  };
  std::string expected;
  for (const auto& c : cases) {
    raise_with_title(d, c.title);
    expected += std::string(c.written) + "\n";
  }
  EXPECT_EQ(written(d), expected);
}

// An XML document writes each control character XML forbids as "?", wherever it falls in the
// output (at the start, the end or the middle of a run of text, beside multi-byte characters),
// keeps tab, line feed and carriage return, and says so once.
TEST_F(Creation, ControlCharactersXmlForbidsAreWrittenAsQuestionMarks) {
  compile(R"tpl(
define tagset Tagsets.Controls;
  output_type = xml;
  define event t; put "[" title "]" nl; end;
end;
)tpl");
  Object* d = document("Tagsets.Controls");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  const struct {
    std::string_view title, written;
  } cases[] = {
      {"plain text of some length, no control at all", "plain text of some length, no control at all"},
      {std::string_view("\x01", 1), "?"},
      {"abcdef\x02", "abcdef?"},
      {"abcdefgh\x1f", "abcdefgh?"},
      {"tab\there\rand\x0b\x0c vertical", "tab\there\rand?? vertical"},
      {"caf\xc3\xa9\x07\xc3\xbc and more bytes after it", "caf\xc3\xa9?\xc3\xbc and more bytes after it"},
      {"\x7f is allowed, as is \x20", "\x7f is allowed, as is \x20"},
      {"0123456789abcdef0123456789abcde\x10", "0123456789abcdef0123456789abcde?"},
  };
  std::string expected;
  for (const auto& c : cases) {
    raise_with_title(d, c.title);
    expected += "[" + std::string(c.written) + "]\n";
  }
  EXPECT_EQ(written(d), expected);
  const std::string log = k.log().all_text();
  const size_t said = log.find("Control characters");
  EXPECT_NE(said, std::string::npos) << log;
  EXPECT_EQ(log.find("Control characters", said + 1), std::string::npos) << log;
  // Short outputs, the control character at each place of a text shorter than a word and
  // just past one.
  for (size_t before = 0; before < 8; ++before) {
    const std::string file = "short" + std::to_string(before) + ".txt";
    Object* s = document("Tagsets.Controls", file);
    ASSERT_EQ(last_status, 0) << k.log().all_text();
    const std::string title = std::string(before, 'x') + "\x01";
    raise_with_title(s, title);
    EXPECT_EQ(written(s, file), "[" + std::string(before, 'x') + "?]\n") << before;
  }
}

TEST_F(Creation, FormatFunctionTurnsTheEventsTextIntoTheGenString) {
  Object* d = document("Tagsets.Tabletest");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  kel::GenString out{};
  ASSERT_EQ(send(d, kel::markup::doc_selector::format_function,
                 {kel::string_item(da::function_name, "format"),
                  kel::string_item(da::function_value, "12.5"), kel::address_item(da::gen_string, &out)}),
            0)
      << k.log().all_text();
  EXPECT_EQ(std::string(out.data, static_cast<size_t>(out.length)), "[12.5]");
  const kel::markup::MarkupDocumentFields* m = xml::markup_fields(d);
  EXPECT_EQ(m->put.collect, 0);
  EXPECT_EQ(m->put.clean_length, 0);
  free_gen_string(d->pool, &out);
  EXPECT_EQ(written(d), "");  // nothing reached the output
}

}  // namespace
}  // namespace xmldoc_tests

namespace xmldoc_tests {
namespace {

namespace ts = kel::gendoc::table_selector;

class TableRun : public XmlDocumentTest {
 protected:
  Status cell(Object* d, std::string_view text, ItemList more = {}) {
    ItemList items{kel::string_item(153, text)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    if (Status s = send(d, ts::cell_start, std::move(items)); host::failed(s)) return s;
    return send(d, ts::cell_end);
  }
  Status number(Object* d, std::string_view shown, const double* value) {
    return cell(d, shown, {kel::int_item(103, 5), kel::address_item(2539, const_cast<double*>(value)),
                        kel::int_item(2543, 8)});
  }
};

// A table with a stub column, a header spanning two columns and a missing value, through the
// tests' tagset, against tests/tagsets/data/table_run.txt.
TEST_F(TableRun, SpanningHeadersMissingValuesAndAStubColumn) {
  Object* d = document("Tagsets.Tabletest");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  ASSERT_EQ(send(d, xml::doc_selector::doc_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ts::table_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ts::colspec_start, {kel::int_item(1612, 1)}), 0);
  for (int32_t type : {2, 5, 5}) {
    ASSERT_EQ(send(d, ts::colspec, {kel::int_item(0, 8), kel::string_item(0, "L"), kel::int_item(0, type)}), 0);
  }
  ASSERT_EQ(send(d, ts::colspec_end), 0);
  ASSERT_EQ(send(d, ts::head_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ts::row_start), 0) << k.log().all_text();
  ASSERT_EQ(cell(d, "", {kel::int_item(922, 1)}), 0) << k.log().all_text();
  ASSERT_EQ(cell(d, "Scores", {kel::int_item(922, 1), kel::int_item(860, 2)}), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ts::row_end), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ts::row_start), 0);
  for (const char* h : {"Name", "Min", "Max"}) ASSERT_EQ(cell(d, h, {kel::int_item(922, 1)}), 0);
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::head_end), 0);
  ASSERT_EQ(send(d, ts::body_start), 0) << k.log().all_text();
  const double one = 1.0;
  double missing = 0;
  {
    const uint64_t bits = 0xFFFFFE0000000000ull;  // byte 5 -2: "."
    std::memcpy(&missing, &bits, sizeof missing);
  }
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell(d, "Ann & Bo", {kel::int_item(922, 1)}), 0) << k.log().all_text();
  ASSERT_EQ(number(d, "1.00", &one), 0) << k.log().all_text();
  ASSERT_EQ(number(d, ".", &missing), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::body_end), 0);
  ASSERT_EQ(send(d, ts::table_end), 0) << k.log().all_text();
  ASSERT_EQ(send(d, xml::doc_selector::doc_end), 0) << k.log().all_text();
  // The column block and the head rows' descriptions fill the section the table opened; the
  // head's empty corner cell is a blank and "cell_is_empty"; "&" is mapped by the tagset;
  // 1.0 travels as the Base64 of its big-endian bytes, the missing value as its character.
  EXPECT_EQ(written(d), read_file(data_file("table_run.txt")));
}

}  // namespace
}  // namespace xmldoc_tests
