// The RTF text writers on a put block of their own: escaping, the expansion of inline
// functions, hyperlink fields, and the RTF test.
#include "rtf/rtftext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace {

using namespace std::string_literals;
using kel::rtf::esc_rtf;
using kel::rtf::fart;
using kel::rtf::is_rtf;
using kel::rtf::url_rtf;

// A put block with room for everything a case writes, so nothing is flushed, and "\n" as
// the line end.
class TextTest : public ::testing::Test {
 protected:
  TextTest() : buffer(1 << 16) {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    block.output_buffer = buffer.data();
    block.output_capacity = static_cast<int32_t>(buffer.size());
    block.line_end = "\n";
    block.line_end_length = 1;
  }
  std::string written() const { return std::string(block.output_buffer, block.output_length); }
  std::string farted(const std::string& text, int32_t as_is = 0) {
    block.output_length = 0;
    EXPECT_EQ(fart(&block, text.data(), static_cast<int32_t>(text.size()), as_is, 3), 0) << text;
    return written();
  }

  kernel::Kernel k;
  std::vector<char> buffer;
  kel::PutBlock block{};
};

TEST_F(TextTest, IsRtfAnswersTheFirstCharacterOfAGroupOrControlWord) {
  struct Case {
    std::string text;
    char answer;
  };
  const Case cases[] = {{"  {\\b bold}  ", '{'}, {"{\\b bold", 0}, {"", 0}, {"   ", 0},
                        {"\\par", '\\'},         {" \\b x}", '\\'}, {"plain {x}", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(is_rtf(c.text.data(), static_cast<int32_t>(c.text.size())), c.answer) << c.text;
}

TEST_F(TextTest, EscapingByMode) {
  struct Case {
    std::string text;
    int32_t mode;
    kel::rtf::Reserved reserved;
    std::string out;
    int32_t answer;
  };
  constexpr auto plain = kel::rtf::Reserved::backslashed;
  constexpr auto field = kel::rtf::Reserved::field_argument;
  constexpr auto hex = kel::rtf::Reserved::hexadecimal;
  const Case cases[] = {
      {"a{b}\\c", 3, hex, "a\\'7bb\\'7d\\'5cc", 15},
      {"a{b", 2, plain, "a{b", 3},
      {"a{b", 3, plain, "a\\{b", 4},
      {"{\\b x}", 1, plain, "{\\b x}", 6},
      {"\\b x}", 1, plain, "\\\\b x\\}", 7},
      {"c:\\d", 3, field, "c:\\\\\\\\d", 7},
      {"say \"hi\"", 3, field, "say \\\\\"hi\\\\\"", 12},
      {"say \"hi\"", 3, plain, "say \"hi\"", 8},
      {"\x01\x02\x04", 3, plain, "\\'a9\\'ae\\'99", 12},
      {"plain", 0, plain, "plain", 5},
      {"{x}", 0, plain, "\\{x\\}", 5},
      // Plain runs between escapes, at the start, at the end and between two of them.
      {"{ab}", 3, plain, "\\{ab\\}", 6},
      {"ab\\\\cd", 3, plain, "ab\\\\\\\\cd", 8},
      {"x{}y\"z", 3, hex, "x\\'7b\\'7dy\"z", 12},
      {"a\x01" "b", 3, plain, "a\\'a9b", 6},
  };
  for (const Case& c : cases) {
    block.output_length = 0;
    EXPECT_EQ(esc_rtf(&block, c.text.data(), static_cast<int32_t>(c.text.size()), c.mode, c.reserved),
              c.answer)
        << c.text << " mode " << c.mode;
    EXPECT_EQ(written(), c.out) << c.text << " mode " << c.mode;
  }
}

TEST_F(TextTest, InlineFunctionsBecomeControlWords) {
  struct Case {
    std::string text;
    int32_t as_is;
    std::string out;
  };
  const std::string e = "\x03";
  const Case cases[] = {
      // Line breaks: dropped at the start and at the end, blanks around them too.
      {e + "n" + e + "n", 0, ""},
      {e + "nText", 0, "Text"},
      {e + "nText", 1, "{\\line}\nText"},
      {"One  " + e + "n  Two", 0, "One{\\line}\nTwo"},
      {"One  " + e + "n  Two", 1, "One  {\\line}\n  Two"},
      {"One" + e + "n" + e + "n  ", 0, "One"},
      {"One" + e + "2nTwo", 0, "One{\\line}{\\line}\nTwo"},
      {e + "2n", 0, "{\\line}{\\line}\n"},
      {"One" + e + "-2nTwo", 0, "One{\\line}\nTwo"},
      {"One" + e + "-Two", 0, "OneTwo"},
      // Protected blanks: dropped at a line's start and before a line break or the end.
      {e + "_One" + e + "_Two", 0, "One\\~Two"},
      {e + "_One", 1, "\\~One"},
      {"One" + e + "_" + e + "_", 0, "One"},
      {"One" + e + "_" + e + "_" + e + "nTwo", 0, "One{\\line}\nTwo"},
      // Escaped characters, raw text and wrapping.
      {"a{b}" + e + "%" + e + e, 0, "a\\{b\\}%%"},
      {"x" + e + "5R{\\b}y", 0, "x{\\b}y"},
      {"a b" + e + "wc d", 0, "a b c\\~d"},
      // Named functions.
      {"x" + e + "SUPER2" + e + "SUPERSUBOFFy", 0, "x\\super 2\\nosupersub y"},
      {"x" + e + "SUB2", 0, "x\\sub 2"},
      {e + "SYM_DAGGER", 0, "\\'86 "},
      {e + "SYM_SIGMA", 0, "{\\field{\\fldinst SYMBOL 115 \\\\f \"Symbol\" }} "},
      // Functions that write nothing, and letters that name none.
      {"a" + e + "mb" + e + "hc" + e + "Id", 0, "abcd"},
      // The escape itself shows as "%" (the block's document has no escape character), never
      // as the byte 3, which is no text of an RTF file: also at the end of a text ("100%").
      {"a" + e + "xb", 0, "a%xb"},
      {"a" + e + "Sx", 0, "a%Sx"},
      {"a" + e + "SUPERx", 0, "a\\super x"},
      {"100" + e, 0, "100%"},
      {"100" + e, 1, "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(farted(c.text, c.as_is), c.out) << c.text;
}

TEST_F(TextTest, HyperlinkFieldsEscapeTheirArguments) {
  struct Case {
    std::string text, link;
    std::string out;
  };
  const Case cases[] = {
      {"Go", "page.rtf", "{\\field{\\*\\fldinst { HYPERLINK \"page.rtf\"}}{\\fldrslt {Go}}}"},
      {"Go", "dir/page.rtf# top ",
       "{\\field{\\*\\fldinst { HYPERLINK \"dir/page.rtf\" \\\\l \"top\"}}{\\fldrslt {Go}}}"},
      {"Go", "x.rtf#a\"b}d",
       "{\\field{\\*\\fldinst { HYPERLINK \"x.rtf\" \\\\l \"a\\\\\"b\\}d\"}}{\\fldrslt {Go}}}"},
      {"a{b}", "c:\\x\\y.rtf",
       "{\\field{\\*\\fldinst { HYPERLINK \"c:\\\\\\\\x\\\\\\\\y.rtf\"}}{\\fldrslt {a\\{b\\}}}}"},
  };
  for (const Case& c : cases) {
    block.output_length = 0;
    EXPECT_EQ(url_rtf(&block, c.text.data(), static_cast<int32_t>(c.text.size()), c.link.data(),
                      static_cast<int32_t>(c.link.size()), 0, 0, 3),
              0);
    EXPECT_EQ(written(), c.out) << c.link;
  }
}

}  // namespace
