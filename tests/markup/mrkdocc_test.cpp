// The markup document's cleaner and splitter through the test document class: format
// directives, reserved characters and the no_clean decision, wrapping at blanks, the second
// pass that wrap points ask for, splitting at a split character, and the clean buffer's
// growth.
#include "markup/mrkdoc.h"
#include "tests/markup/markup_fixture.h"

namespace markup_tests {
namespace {

namespace ds = kel::markup::doc_selector;
namespace da = kel::markup::doc_attr;

class Cleaning : public MarkupTest {
 protected:
  Cleaning() {
    define_test_document();
    d = document(dir.file("clean.txt"));
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    EXPECT_EQ(send(d, ds::charmap), 0);
  }
  ~Cleaning() override { destroy(d); }

  // clean_string with a fresh clean buffer; the status lands in `status`.
  std::string clean(std::string_view text, ItemList items = {}) {
    ItemList list{kel::string_item(host::attr::positional, text), kel::int_item(da::restart, 1)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    status = send(d, ds::clean_string, std::move(list));
    return clean_buffer(d);
  }
  std::string split(std::string_view text, int32_t split_character, ItemList items = {}) {
    ItemList list{kel::string_item(host::attr::positional, text),
                  kel::int_item(da::split_character, split_character)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    status = send(d, ds::split_string, std::move(list));
    return clean_buffer(d);
  }
  static std::string severity(int32_t number) {
    const char* text = nullptr;
    int32_t length = 0;
    wkread(205, number, &text, &length);
    return std::string(text, static_cast<size_t>(length));
  }

  Object* d = nullptr;
  Status status = 0;
};

TEST_F(Cleaning, FormatDirectivesReservedCharactersAndBlanks) {
  struct Case {
    const char* what;
    std::string text;
    bool directives;
    bool protect;
    std::string expected;
  };
  const Case cases[] = {
      {"line break at the start vanishes", "%nabc", true, false, "abc"},
      {"line break", "a%nb", true, false, "a<br>b"},
      {"line break after a count", "a%3nb", true, false, "a<br>b"},
      {"line break after a dash", "a%-2nb", true, false, "a<br>b"},
      {"doubled percent", "100%%", true, false, "100%"},
      {"dropped directives", "%ma%ab%hc", true, false, "abc"},
      {"directives off", "a%nb", false, false, "a%nb"},
      {"severity by level", "%2zoops", true, false, severity(97) + ": oops"},
      {"severity without level", "%zx", true, false, severity(95) + ": x"},
      {"fatal", "%4zx", true, false, severity(98) + ": x"},
      {"reserved characters", "a<b&c", false, false, "a&lt;b&amp;c"},
      {"blanks stay", "a b", false, false, "a b"},
      {"protected blanks", "a b", false, true, "a&nbsp;b"},
      {"an unknown directive stays", "5%q", true, false, "5%q"},
      {"without its count", "5%3q", true, false, "5%q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clean(c.text, {kel::int_item(da::directives, c.directives ? 1 : 0),
                             kel::int_item(da::protect_blanks, c.protect ? 1 : 0)}),
              c.expected);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(Cleaning, TheDocumentDecidesWhetherTextIsMapped) {
  struct Case {
    int32_t clean_mode;
    int32_t no_clean;
    std::string expected;
    int calls;
  };
  const Case cases[] = {
      {0, 0, "a&lt;b", 1},                    // asked: map it
      {0, 1, "a<b", 1},                       // asked: raw markup
      {1, 1, "a<b", 1},    {2, 0, "a<b", 0},  // never mapped, not asked
      {3, 1, "a&lt;b", 0},                    // always mapped, not asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clean_mode);
    fields(d).clean_mode = c.clean_mode;
    document_settings.no_clean = c.no_clean;
    document_settings.no_clean_calls = 0;
    EXPECT_EQ(clean("a<b"), c.expected);
    EXPECT_EQ(document_settings.no_clean_calls, c.calls);
  }
  // Text without a mapped character or directive asks nothing.
  fields(d).clean_mode = 0;
  document_settings.no_clean_calls = 0;
  EXPECT_EQ(clean("plain"), "plain");
  EXPECT_EQ(document_settings.no_clean_calls, 0);
  // A failing answer ends the request.
  document_settings.no_clean_status = host::make_status(0x80000803);
  clean("a<b");
  EXPECT_EQ(status, host::make_status(0x80000803));
}

// MARKUP.DOCUMENT declares no_clean without a routine and answers get_split with a blank.
TEST_F(Cleaning, WithoutANoCleanAnswerTheRequestFails) {
  document_settings.parent_no_clean = true;
  clean("5%q", {kel::int_item(da::directives, 1)});
  EXPECT_EQ(status, host::status::no_method);
  host::ClassNode* node = k.objects().find_class("MARKUP", "DOCUMENT");
  ItemList answer{kel::result_item(host::attr::positional, host::type::string)};
  ASSERT_EQ(wobmth(d, node, ds::get_split, answer.count(), answer.data()), 0);
  EXPECT_EQ(kel::item_text(answer[0]), " ");
}

TEST_F(Cleaning, LongTextWrapsAtTheFirstBlankPastTheThreshold) {
  fields(d).put.clean_unit = 1;  // width 10: threshold 13
  std::string text;
  for (int i = 0; i < 15; ++i) text += i == 0 ? "ab" : " ab";
  std::string expected = text;
  expected.replace(29, 1, "<br>");
  expected.replace(14, 1, "<br>");
  EXPECT_EQ(clean(text, {kel::int_item(da::width, 10)}), expected);
  // Without a width nothing wraps.
  EXPECT_EQ(clean(text), text);
}

TEST_F(Cleaning, AWrapPointAsksForASecondPass) {
  struct Case {
    std::string text;
    int32_t width;
    std::string expected;
  };
  const Case cases[] = {
      {"aa%wbb", 0, "aa bb"},
      {"a b%wcc", 0, "a&nbsp;b cc"},              // the second pass protects blanks
      {"aaaaaaaaaa%wbb", 5, "aaaaaaaaaa<br>bb"},  // more than 8 characters passed
      {"aaa%wbbbbbb", 5, "aaa bbbbbb"},
      {"x<y%wzz", 0, "x&lt;y zz"},  // mapped once, not twice
      {"ab%wc", 0, "ab%wc"},        // too near the end to be a wrap point
  };
  fields(d).put.clean_unit = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(clean(c.text, {kel::int_item(da::directives, 1), kel::int_item(da::width, c.width)}),
              c.expected);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(Cleaning, SplittingCleansEachSegmentAndJoinsThemWithTheBreakText) {
  struct Case {
    std::string text;
    int32_t split_character;
    std::string expected;
  };
  const Case cases[] = {
      {"a/b/c", '/', "a<br>b<br>c"},
      {"a</b", '/', "a&lt;<br>b"},
      {"abc", '/', "abc"},        // no split character in the text: cleaned once
      {"a/b", -1, "a/b"},         // no split character
      {"a/b", 0x1FF, "a/b"},      // a low byte of 0xFF names none
      {"a b/", '/', "a&nbsp;b"},  // a segment one shorter than the text protects blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split(c.text, c.split_character), c.expected);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(Cleaning, AppendToCleanKeepsOrRestartsTheBuffer) {
  clean("a<");
  ASSERT_EQ(send(d, ds::append_2_clean, {kel::string_item(host::attr::positional, "<x>")}), 0);
  EXPECT_EQ(clean_buffer(d), "a&lt;<x>");
  ASSERT_EQ(send(d, ds::append_2_clean,
                 {kel::string_item(host::attr::positional, "y"), kel::int_item(da::restart, 1)}),
            0);
  EXPECT_EQ(clean_buffer(d), "y");
  // While text is collected nothing empties the buffer.
  fields(d).put.collect = 1;
  ASSERT_EQ(send(d, ds::append_2_clean,
                 {kel::string_item(host::attr::positional, "z"), kel::int_item(da::restart, 1)}),
            0);
  EXPECT_EQ(clean("w"), "yzw");
  fields(d).put.collect = 0;
}

// The buffer grows by half again (rounded up to 2048 bytes), not by 2048 bytes at a time,
// so that a long text is copied a few times rather than once per 2048 bytes.
TEST_F(Cleaning, TheCleanBufferGrowsByHalfAgain) {
  const std::string text(3000, '<');
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "&lt;";
  EXPECT_EQ(clean(text), expected);
  // 2048, 3072, 6144 (4608 rounded up), 10240 (9216), 16384 (15360) holds 12000.
  EXPECT_EQ(fields(d).put.clean_capacity, 16384);
  const std::string long_text(1 << 20, 'x');
  EXPECT_EQ(clean(long_text).size(), long_text.size());
  EXPECT_LE(fields(d).put.clean_capacity, (1 << 20) * 3 / 2 + 2048);
}

// Bytes with nothing to clean are copied a run at a time: each run must stop at the first
// byte that is mapped, starts a directive, or is a blank the width wraps at, and land whole
// where the buffer grows in the middle of it.
TEST_F(Cleaning, RunsOfPlainBytesStopAtWhatIsCleaned) {
  struct Case {
    const char* what;
    std::string text;
    int32_t width;
    bool directives;
    bool protect;
    std::string expected;
  };
  const std::string xs(3000, 'x');
  const std::string ys(3000, 'y');
  const Case cases[] = {
      {"mapped bytes inside and at both ends", "<ab<<cd<", 0, false, false,
       "&lt;ab&lt;&lt;cd&lt;"},
      {"a percent sign without directives", "50% off", 0, false, false, "50% off"},
      {"a percent sign with directives", "a%%b%nc", 0, true, false, "a%b<br>c"},
      {"blanks copied while not protected", "a b  c", 0, false, false, "a b  c"},
      {"protected blanks", "a b  c", 0, false, true, "a&nbsp;b&nbsp;&nbsp;c"},
      {"a run across the buffer's growth", xs + "<" + ys, 0, false, false, xs + "&lt;" + ys},
      // Threshold 13 at width 10: the blank after 14 bytes breaks, the count starts again.
      {"the wrapping blank inside a run", "abcdefghijklmn opqrstuvwxyzabc def", 10, false,
       false, "abcdefghijklmn<br>opqrstuvwxyzabc<br>def"},
      {"no wrap within three bytes of the end", "abcdefghijklmn op", 10, false, false,
       "abcdefghijklmn op"},
  };
  fields(d).put.clean_unit = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clean(c.text, {kel::int_item(da::width, c.width),
                             kel::int_item(da::directives, c.directives ? 1 : 0),
                             kel::int_item(da::protect_blanks, c.protect ? 1 : 0)}),
              c.expected);
    EXPECT_EQ(status, 0);
  }
}

// A run copied at once leaves the buffer as large as copying its bytes one by one would:
// 7000 bytes in a buffer of 2048 go through 4096 and 6144 to 10240, not to the 8192 that
// 7000 rounded up would give.
TEST_F(Cleaning, ARunGrowsTheBufferAsSingleBytesWould) {
  ASSERT_EQ(fields(d).put.clean_capacity, 2048);
  const std::string text(7000, 'q');
  EXPECT_EQ(clean(text), text);
  EXPECT_EQ(fields(d).put.clean_capacity, 10240);
}

TEST_F(Cleaning, AFailedGrowthAnswersNoMemory) {
  k.memory().fail_above(4000);
  clean(std::string(2000, '<'));
  k.memory().clear_failures();
  EXPECT_EQ(status, host::status::no_memory);
}

// Inline escapes arrive with byte 3, the internal escape character.
class InlineEscapes : public Cleaning {
 protected:
  InlineEscapes() { EXPECT_EQ(send(d, 805, {kel::string_item(host::attr::style, "Body")}), 0); }
  std::string esc(std::string_view rest) { return "\x03" + std::string(rest); }
};

TEST_F(InlineEscapes, FunctionsRawTextAndStrayEscapes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"a" + esc("{f x}") + "b", "a<f>b"},
      {esc("R\"<b>&\""), "<b>&"},  // raw text is not mapped
      {"1" + esc("R/MRKTEST\"2\"") + "3", "123"},
      {"1" + esc("R/OTHER\"2\"") + "3", "13"},
      {"a" + esc("xb"), "axb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(clean(c.text), c.expected);
    EXPECT_EQ(status, 0);
  }
}

// The print context's own escape character starts an escape as byte 3 does, wherever it
// stands in a run of plain bytes; byte 3 keeps its meaning beside it.
TEST_F(InlineEscapes, TheContextsEscapeCharacterBreaksARun) {
  auto* context = fields(d).generic.host.output_context;
  ASSERT_EQ(fields(d).generic.print_context, nullptr);
  ASSERT_NE(context, nullptr);
  const int32_t saved = context->escape_character;
  context->escape_character = '^';
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain^{f x}text", "plain<f>text"},
      {"^{f x}", "<f>"},
      {"ab" + esc("{f y}") + "cd^{f z}", "ab<f>cd<f>"},
      {"a^xb", "axb"},  // a stray escape drops itself
      {"tail^", "tail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(clean(c.text), c.expected);
    EXPECT_EQ(status, 0);
  }
  context->escape_character = saved;
}

// A second style escape ends the first span; the last one still in force at the end of the
// text is ended too, and the slots from before the first style are current again.
TEST_F(InlineEscapes, EverySpanThatIsOpenedIsClosed) {
  struct Case {
    std::string text;
    std::string expected;
    std::vector<std::string> functions;
  };
  const Case cases[] = {
      {"a" + esc("S={font_weight=bold}") + "b", "a<span>b</span>", {"span", "/span"}},
      {"a" + esc("S={font_weight=bold}") + "b" + esc("S={font_style=italic}") + "c",
       "a<span>b</span><span>c</span>",
       {"span", "/span", "span", "/span"}},
      {"a" + esc("S={font_weight=bold}") + "b" + esc("S={}") + "c",
       "a<span>b</span>c",
       {"span", "/span"}},
      // The style already in force gives no span.
      {"a" + esc("S={}") + "b", "ab", {}},
  };
  kel::gendoc::DocumentFields& g = fields(d).generic;
  AttributeItem* body = g.current_slots;
  ASSERT_NE(body, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    document_settings.functions.clear();
    EXPECT_EQ(clean(c.text), c.expected);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(document_settings.functions, c.functions);
    EXPECT_EQ(g.current_slots, body);
  }
}

}  // namespace
}  // namespace markup_tests
