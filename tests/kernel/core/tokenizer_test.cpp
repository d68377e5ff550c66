// The host tokenizer and the style element that reads inline style text with it: tokens of
// each kind, pushed texts read newest first, pool failures, the settings selector 1825
// keeps, and the texts it refuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/styles/style_element.h"
#include "kernel/core/tokenizer.h"

namespace {

using Kind = kernel::Token::Kind;

// Each test gets its own kernel and a pool made from that kernel's task pool. The tokenizers are
// created in this pool, so live_blocks(pool) shows whether freeing them gave everything back.
class Tokenizer : public ::testing::Test {
 protected:
  Tokenizer() {
    k.log().set_stream(nullptr);
    // The anchor is a global that outlives the test, so it is pointed at this fixture's kernel
    // first; an address kept from an earlier test would belong to a kernel already destroyed.
    v_global_gcb_anchor = k.gcb();
    EXPECT_EQ(wmrpc(&pool, 0, 0, 0, k.gcb()->task_pool), 0);
  }
  // The destructor body runs before the members are destroyed, so the pool is deleted while its
  // kernel still exists.
  ~Tokenizer() override { xmpoold(pool); }

  // Drains the tokenizer up to the token of kind end, which is not added to the result. It suits
  // text that tokenizes; a text expected to fail is given to next_token directly.
  std::vector<std::pair<Kind, std::string>> tokens(void* tokenizer) {
    std::vector<std::pair<Kind, std::string>> out;
    for (;;) {
      kernel::Token t;
      EXPECT_EQ(kernel::next_token(tokenizer, &t), 0);
      if (t.kind == Kind::end) return out;
      out.emplace_back(t.kind, std::string(t.text, static_cast<size_t>(t.length)));
    }
  }

  kernel::Kernel k;
  host::PoolObject* pool = nullptr;
};

TEST_F(Tokenizer, TokensOfEachKind) {
  void* t = nullptr;
  ASSERT_EQ(xtrakcp(pool, &t), 0);
  ASSERT_EQ(xttpshi(t), 0);
  // Length -1 is passed for text that ends at its NUL. Blanks separate tokens and yield none; 12pt
  // is one number with its unit, .5 needs no leading digit, and the lone - is punctuation. Quotes
  // of either kind are taken off, but the doubled quote inside 'it''s' stays doubled.
  ASSERT_EQ(xttpsh(t, "font_size = 12pt, x2='it''s' (a,\"b c\") .5 -", -1), 0);
  const std::vector<std::pair<Kind, std::string>> expected = {
      {Kind::name, "font_size"}, {Kind::punctuation, "="}, {Kind::number, "12pt"},
      {Kind::punctuation, ","},  {Kind::name, "x2"},        {Kind::punctuation, "="},
      {Kind::string, "it''s"},   {Kind::punctuation, "("},  {Kind::name, "a"},
      {Kind::punctuation, ","},  {Kind::string, "b c"},     {Kind::punctuation, ")"},
      {Kind::number, ".5"},      {Kind::punctuation, "-"},
  };
  EXPECT_EQ(tokens(t), expected);
  EXPECT_EQ(xtrakdp(t), 0);
}

TEST_F(Tokenizer, PushedTextsAreReadNewestFirstAndCopied) {
  void* t = nullptr;
  ASSERT_EQ(xtrakcp(pool, &t), 0);
  std::string first = "a b";
  ASSERT_EQ(xttpsh(t, first.data(), 3), 0);
  ASSERT_EQ(xttpsh(t, "c", 1), 0);
  first = "x y";  // the tokenizer read its own copy
  // The newest text is read to its end before the older one: c, then a and b.
  const std::vector<std::pair<Kind, std::string>> expected = {
      {Kind::name, "c"}, {Kind::name, "a"}, {Kind::name, "b"}};
  EXPECT_EQ(tokens(t), expected);
  // Emptying drops what is pushed.
  ASSERT_EQ(xttpsh(t, "d e", 3), 0);
  // On a tokenizer that holds text, xttpshi discards it, so neither d nor e is read afterwards.
  ASSERT_EQ(xttpshi(t), 0);
  EXPECT_TRUE(tokens(t).empty());
  EXPECT_EQ(xtrakdp(t), 0);
  EXPECT_EQ(k.memory().live_blocks(pool), 0u);
}

TEST_F(Tokenizer, FailuresLeaveNothingBehind) {
  void* t = nullptr;
  EXPECT_TRUE(host::failed(xtrakcp(nullptr, &t)));
  EXPECT_EQ(t, nullptr);
  k.memory().fail_nth(1);
  EXPECT_TRUE(host::same_status(xtrakcp(pool, &t), host::status::no_memory));
  ASSERT_EQ(xtrakcp(pool, &t), 0);
  // The first allocation of the push succeeds and the second fails; the half-made push must leave
  // no token to read.
  k.memory().fail_nth(2);  // the copy of the text
  EXPECT_TRUE(host::same_status(xttpsh(t, "abc", 3), host::status::no_memory));
  EXPECT_TRUE(tokens(t).empty());
  // An unclosed quote is refused.
  ASSERT_EQ(xttpsh(t, "'abc", 4), 0);
  kernel::Token token;
  EXPECT_TRUE(host::failed(kernel::next_token(t, &token)));
  // Freeing must also work after a refused token and return what the pushed text holds to the
  // pool.
  EXPECT_EQ(xtrakdp(t), 0);
  EXPECT_EQ(k.memory().live_blocks(pool), 0u);
  // A freed tokenizer is not a tokenizer any more.
  int not_one = 0;
  EXPECT_TRUE(host::failed(xttpsh(&not_one, "a", 1)));
}

// ---- the style element

class StyleElement : public Tokenizer {
 protected:
  // Creates a style element as parse_style does, feeds it text and answers the status.
  host::Status read(const std::string& text, host::Object** element) {
    // The third item receives the created object, and made[2] below relies on that position.
    kel::ItemList made{kel::string_item(host::attr::class_namespace, "template"),
                       kel::string_item(host::attr::class_name, "style"),
                       kel::result_item(host::attr::created_object, host::type::object),
                       kel::pointer_item(host::attr::owner_context, pool),
                       kel::object_item(284, nullptr), kel::int_item(148, -1),
                       kel::int_item(1976, 1)};
    host::Status s = wobmth(k.objects().factory(), nullptr, host::selector::create, made.count(),
                            made.data());
    // A failed create leaves *element as the caller set it. Past this point the caller owns the
    // element even when reading the text fails, and has to destroy it.
    if (host::failed(s)) return s;
    *element = static_cast<host::Object*>(kel::item_object(made[2]));
    void* t = nullptr;
    EXPECT_EQ(xtrakcp(pool, &t), 0);
    EXPECT_EQ(xttpsh(t, text.data(), static_cast<int32_t>(text.size())), 0);
    kel::ItemList items{kel::pointer_item(0, t), kel::string_item(0, "}")};
    // The status is held in s so that the tokenizer is freed on success and failure alike.
    // Settings are looked at after that, so their text must not point into the tokenizer.
    s = wobmth(*element, nullptr, kernel::style_selector::read_text, items.count(), items.data());
    xtrakdp(t);
    return s;
  }
  static std::vector<std::pair<int, std::string>> settings(host::Object* element) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& s : kernel::style_settings(element)) out.emplace_back(s.code, std::string(s.text, s.length));
    return out;
  }
};

TEST_F(StyleElement, ReadsSettingsUpToTheTerminator) {
  host::Object* element = nullptr;
  // Settings may be parted by blanks or a comma. The quoted url loses its quotes, while the list
  // is kept as text with its parentheses and quotes but without the blank after its comma. Reading
  // stops at }, so background=blue leaves no setting.
  ASSERT_EQ(read("foreground=red Font_Weight=bold, fontsize=12pt url='a b' "
                 "font_face=(\"Arial\", Helvetica) just=c } background=blue",
                 &element),
            0);
  const std::vector<std::pair<int, std::string>> expected = {
      {666, "red"}, {874, "bold"}, {872, "12pt"}, {551, "a b"}, {871, "(\"Arial\",Helvetica)"},
      {273, "c"}};
  EXPECT_EQ(settings(element), expected);
  EXPECT_EQ(k.objects().destroy(element), 0);
}

TEST_F(StyleElement, RefusesTextItCannotRead) {
  const char* texts[] = {
      "colour=red",          // no such style slot
      "foreground red",      // no '='
      "foreground=",         // no value
      "foreground==red",
      "font_face=(a, b",     // the list never closes
      "url='abc",            // nor the quote
      "12pt=foreground",
  };
  for (const char* text : texts) {
    // Reset to null for each text, so that a failed create leaves nothing to destroy below.
    host::Object* element = nullptr;
    EXPECT_TRUE(host::failed(read(text, &element))) << text;
    if (element) k.objects().destroy(element);
  }
}

TEST_F(StyleElement, KeywordsIgnoreCaseAndUnderscores) {
  EXPECT_EQ(kernel::find_style_keyword("FONT_WEIGHT"), 874);
  EXPECT_EQ(kernel::find_style_keyword("fontweight"), 874);
  EXPECT_EQ(kernel::find_style_keyword("VisitedLinkColor"), 1782);
  // The answer 0 means no keyword: the beginning of a longer name does not match.
  EXPECT_EQ(kernel::find_style_keyword("font"), 0);
  EXPECT_EQ(kernel::find_style_keyword(""), 0);
  // Underscores anywhere, any number of them; a name one letter short or long is another.
  EXPECT_EQ(kernel::find_style_keyword("_Font__Weight_"), 874);
  EXPECT_EQ(kernel::find_style_keyword("fontface"), 871);
  EXPECT_EQ(kernel::find_style_keyword("FONTWEIGH"), 0);
  EXPECT_EQ(kernel::find_style_keyword("FONTWEIGHTS"), 0);
  EXPECT_EQ(kernel::find_style_keyword("___"), 0);
}

TEST_F(StyleElement, AnythingElseHasNoSettings) {
  EXPECT_TRUE(kernel::style_settings(nullptr).empty());
  // The factory is a real object but no style element, and gets the same empty answer as null.
  EXPECT_TRUE(kernel::style_settings(k.objects().factory()).empty());
}

}  // namespace
