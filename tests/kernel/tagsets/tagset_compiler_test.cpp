// The tagset compiler: the compiled event stream byte for byte where the format is fixed,
// the records of every statement, condition and operand form through the stream dump, the
// settings and string tables of tagsets, where errors are reported, and the store that keeps
// what compiled and nothing of a source with an error.
#include "kel_source_dir.h"
#include "kernel/tagsets/tagset_compiler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/templates.h"
#include "kernel/tagsets/event_stream.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/objects/templates.h"

namespace {

using kernel::CompiledEvent;
using kernel::CompiledTagset;
using kernel::CompileResult;

// Each source gets the file name test.tpl, which the error tests expect back in the error. With
// the default, empty lookup a parent can only be a tagset defined earlier in the same source.
CompileResult compile(const std::string& source, const kernel::TagsetLookup& known = {}) {
  return kernel::compile_tagsets(source, "test.tpl", known);
}

// The one tagset a source defines; the test fails when it does not compile.
CompiledTagset compile_one(const std::string& source, const kernel::TagsetLookup& known = {}) {
  // EXPECT is used here rather than ASSERT because an ASSERT can only return from a function
  // without a result. The message reads r.error only when the check fails, so it is not touched
  // when there is no error.
  CompileResult r = compile(source, known);
  EXPECT_FALSE(r.error) << r.error->text();
  EXPECT_EQ(r.tagsets.size(), 1u);
  // After a failed compile the caller gets an empty tagset, so the rest of the test runs on
  // without reading past an empty list.
  return r.tagsets.empty() ? CompiledTagset{} : r.tagsets.front();
}

// The dump of one event of a tagset made of the given event bodies.
std::string dump_event(const std::string& tagset_body, const std::string& event = "e") {
  // The name t takes the first string id, so the names and literals of the body are numbered from
  // 2.
  const CompiledTagset t = compile_one("define tagset t;\n" + tagset_body + "\nend;");
  const CompiledEvent* e = t.event(event);
  // This text equals no expected dump, so a missing event shows up by name in the failed
  // comparison instead of as a null dereference.
  if (!e) return "<no event " + event + ">";
  return kernel::dump_event_stream(e->stream, t.strings);
}

// The low byte comes first: 440 is 0x01B8 and gives B8 01. The cast keeps the low eight bits, the
// shift brings down the high ones.
std::vector<uint8_t> le16(int16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
std::vector<uint8_t> le32(int32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
// The parts follow each other with nothing put between them, so any padding of the format has to
// be written out as a part of its own.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The 32-bit fields of a stream start at offsets divisible by four, so a 16-bit field that ends
// between two such offsets is followed by these two zero bytes. Where the offset already fits
// there is no padding, so the same record can take a different number of bytes in different
// places.
const std::vector<uint8_t> pad2 = {0, 0};

// Pins the smallest stream: even with nothing to run, the begin list is written with a count of 0
// and closed by 614, 2 + 2 + 4 + 4 + 2 = 14 bytes in all.
TEST(TagsetCompilerStream, EventWithoutStatementsIsAnEmptyBeginList) {
  const CompiledTagset t = compile_one("define tagset t; define event e; end; end;");
  ASSERT_EQ(t.events.size(), 1u);
  // 440, n 0, mark 0, then 614: an event without begin statements.
  const auto expected = join({le16(440), pad2, le32(0), le32(0), le16(614)});
  EXPECT_EQ(t.events[0].stream, expected);
}

// The source has the operand first and the condition last, but the stream has them the other way
// round. The string ids show the same order: 'a' is read first, yet VALUE gets id 3 and "a" id 4.
TEST(TagsetCompilerStream, ConditionComesBeforeTheStatementsOperands) {
  const CompiledTagset t =
      compile_one("define tagset t; define event e; put 'a' / if cmp(value, 'a'); end; end;");
  ASSERT_EQ(t.events.size(), 1u);
  // String ids: 1 the tagset name, 2 the event name, 3 "VALUE", 4 "a".
  const auto expected = join({
      le16(440),  pad2,    le32(1), le32(0),            // begin list: 1 statement, no section
      le16(1603), pad2,    le32(0),                     // PUT
      le16(120),  pad2,    le32(1), le32(0),  le32(2),  // CMP, not negated, 2 operands
      le16(2689), pad2,                                 //
      le32(3),    le16(3), pad2,    le32(45),           //   variable VALUE (45)
      le32(1),    le16(4),                              //   literal "a"
      le16(505),  le32(1),                              // the statement's 1 operand
      le16(2689), pad2,    le32(1), le16(4),            //   literal "a"
      le16(614),
  });
  // Record 505 starts at offset 58 here, so its count falls on 60 and needs no padding, while the
  // 1603 record at offset 12 needs pad2 before its 32-bit field at 16.
  EXPECT_EQ(t.events[0].stream, expected);
  // Ids count from 1, so id n is element n - 1 of this list. The literal "a" is used by both the
  // condition and the statement but is stored once.
  EXPECT_EQ(t.strings, (std::vector<std::string>{"t", "e", "VALUE", "a"}));
}

TEST(TagsetCompilerStream, StatementsConditionsAndOperandsOfEveryForm) {
  // The event covers both sections, the three kinds of declared variable, a bare PUTL, conditions
  // with and without negation, and event names with and without quotes. Row is defined after e, so
  // its spelling has to be resolved for mentions that come before the definition.
  const std::string source = R"(
    mvar depth;
    define event e;
      nmvar count;
      dynamic lookup;
      style = Header;
      target = contents;
      start:
        put "<td" " class=" htmlclass ">" nl;
        putq " id=" value;
        putl;
        putl depth count lookup / when !any(value, depth);
        trigger row;
        trigger row start / if exists(label);
        trigger 'row' finish;
        block Row;
        unblock row;
        ndent;
        xdent;
        break / if !cmp(state, "finish");
      finish:
        put "</td>" nl;
    end;
    define event Row; end;)";
  // The twelve statements after START: give n=12, and mark=1 tells a written section from plain
  // statements. A bare PUTL has no 505 or 2689 record at all. The mode of an event record is 0 for
  // a plain mention, 1 for START and 2 for FINISH. The offsets depend on padding: the 505 record
  // at 20 takes 8 bytes, the one at 166 only 6. A change in the size of one record therefore
  // shifts the lines after it.
  EXPECT_EQ(dump_event(source),
            "0000 440 begin n=12 mark=1\n"
            "0012 1603 statement PUT\n"
            "0020 505 operand count 5\n"
            "0028 2689 operands\n"
            "       literal \"<td\"\n"
            "       literal \" class=\"\n"
            "       style \"HTMLCLASS\" (1859)\n"
            "       literal \">\"\n"
            "       line end -\n"
            "0074 1603 statement PUTQ\n"
            "0080 505 operand count 2\n"
            "0088 2689 operands\n"
            "       literal \" id=\"\n"
            "       variable \"VALUE\" (45)\n"
            "0112 1603 statement PUTL\n"
            "0120 1603 statement PUTL\n"
            "0128 120 condition ANY negated count=2\n"
            "0144 2689 operands\n"
            "       variable \"VALUE\" (45)\n"
            "       macro \"depth\"\n"
            "0166 505 operand count 3\n"
            "0172 2689 operands\n"
            "       macro \"depth\"\n"
            "       macro \"count\"\n"
            "       dynamic \"lookup\"\n"
            "0198 1603 statement TRIGGER\n"
            "0204 543 event \"Row\" mode=0\n"
            "0212 1603 statement TRIGGER\n"
            "0220 120 condition EXIST count=1\n"
            "0236 2689 operands\n"
            "       variable \"LABEL\" (4)\n"
            "0252 543 event \"Row\" mode=1\n"
            "0260 1603 statement TRIGGER\n"
            "0268 543 event \"Row\" mode=2\n"
            "0276 1603 statement BLOCK\n"
            "0284 543 event \"Row\" mode=0\n"
            "0292 1603 statement UNBLOCK\n"
            "0300 543 event \"Row\" mode=0\n"
            "0308 1603 statement NDENT\n"
            "0316 1603 statement XDENT\n"
            "0324 1603 statement BREAK\n"
            "0332 120 condition CMP negated count=2\n"
            "0348 2689 operands\n"
            "       variable \"STATE\" (39)\n"
            "       literal \"finish\"\n"
            "0370 458 finish n=1 mark=1\n"
            "0380 1603 statement PUT\n"
            "0388 505 operand count 2\n"
            "0396 2689 operands\n"
            "       literal \"</td>\"\n"
            "       line end -\n"
            "0414 614 end\n");
  // The style and target settings leave no record in the stream, so the dump cannot show them; the
  // same source is compiled again to read them from the event itself.
  const CompiledTagset t = compile_one("define tagset t;" + source + " end;");
  const CompiledEvent& e = *t.event("e");
  ASSERT_NE(t.text(e.style_id), nullptr);
  // The style name keeps the letters of the source, unlike the target below.
  EXPECT_EQ(*t.text(e.style_id), "Header");
  ASSERT_NE(t.text(e.target_id), nullptr);
  EXPECT_EQ(*t.text(e.target_id), "CONTENTS") << "the target word is kept in upper case";
}

// The mark is 0 for statements outside sections, where START: would give 1.
TEST(TagsetCompilerStream, PlainStatementsFormAnUnmarkedBeginList) {
  EXPECT_EQ(dump_event("define event e; put 'x'; end;"),
            "0000 440 begin n=1 mark=0\n"
            "0012 1603 statement PUT\n"
            "0020 505 operand count 1\n"
            "0028 2689 operands\n"
            "       literal \"x\"\n"
            "0038 614 end\n");
  // An event with only a FINISH section still opens with a begin list, empty and unmarked. The 458
  // record takes 12 bytes here, at offset 12, but 10 bytes at offset 370 in the long dump above,
  // because of the padding.
  EXPECT_EQ(dump_event("define event e; finish: put 'x'; end;"),
            "0000 440 begin n=0 mark=0\n"
            "0012 458 finish n=1 mark=1\n"
            "0024 1603 statement PUT\n"
            "0032 505 operand count 1\n"
            "0040 2689 operands\n"
            "       literal \"x\"\n"
            "0050 614 end\n");
}

TEST(TagsetCompilerStream, EventNamesTakeTheSpellingOfTheirDefinition) {
  // BLOCK compares names by reference, so every mention must give the defining spelling:
  // this tagset's own events first, then the parent's.
  const CompiledTagset parent =
      compile_one("define tagset base; define event Table_Head; end; end;");
  // The lookup holds a reference to parent and hands out its address, so parent has to live as
  // long as known is used. Names are matched without regard to case, which lets BASE find base.
  const kernel::TagsetLookup known = [&](std::string_view name) {
    return kernel::same_name(name, "base") ? &parent : nullptr;
  };
  // One mention for each way a name is settled: table_head takes the parent's spelling, CELL that
  // of an event defined further down in the same tagset, and other, which neither has, keeps its
  // own spelling and is not an error.
  const CompiledTagset t = compile_one(
      "define tagset t; parent = BASE;"
      " define event e; block table_head; trigger CELL; trigger other; end;"
      " define event Cell; end; end;",
      known);
  EXPECT_EQ(kernel::dump_event_stream(t.event("e")->stream, t.strings),
            "0000 440 begin n=3 mark=0\n"
            "0012 1603 statement BLOCK\n"
            "0020 543 event \"Table_Head\" mode=0\n"
            "0028 1603 statement TRIGGER\n"
            "0036 543 event \"Cell\" mode=0\n"
            "0044 1603 statement TRIGGER\n"
            "0052 543 event \"other\" mode=0\n"
            "0060 614 end\n");
  // The parent name is kept as the PARENT setting wrote it, not as the parent's own definition
  // spells it.
  EXPECT_EQ(t.parent, "BASE");
}

TEST(TagsetCompilerSettings, KeepsEachSettingAndTheTextsOnce) {
  const CompiledTagset t = compile_one(R"(
    /* every setting of a tagset */
    define tagset Tagsets.Mine;
      output_type = html;
      indent = 2;
      default_event = 'other';
      stacked_columns = yes;
      nobreakspace = "&nbsp;";
      split = "<br>";
      map = "<>&";
      mapsub = "/&lt;/&gt;/&amp;/";
      define event other; put "html"; end;
    end;)");
  EXPECT_EQ(t.name, "Tagsets.Mine");
  EXPECT_TRUE(t.parent.empty());
  // Texts are held as ids into the tagset's string table, so each setting is checked by turning
  // its id back into text. The map and mapsub texts come back whole and unchanged, with entities
  // and slashes as written.
  const struct {
    int32_t id;
    const char* text;
  } texts[] = {
      {t.name_id, "Tagsets.Mine"},
      {t.output_type_id, "html"},
      {t.default_event_id, "other"},
      {t.space_id, "&nbsp;"},
      {t.split_id, "<br>"},
      {t.map_id, "<>&"},
      {t.map_substitutions_id, "/&lt;/&gt;/&amp;/"},
  };
  for (const auto& x : texts) {
    // The loop has to stop on a null text, as the next line dereferences it.
    ASSERT_NE(t.text(x.id), nullptr) << x.text;
    EXPECT_EQ(*t.text(x.id), x.text);
  }
  EXPECT_EQ(t.indent, 2);
  EXPECT_EQ(t.stacked_columns, true);
  // "html" is used as the output type and as a literal: one text, one id.
  int html = 0;
  // Each comparison adds 0 or 1, so the sum is the number of entries equal to "html".
  for (const std::string& s : t.strings) html += s == "html";
  EXPECT_EQ(html, 1);
}

TEST(TagsetCompilerSettings, UnsetSettingsStayUnset) {
  const CompiledTagset t = compile_one("define tagset t; stacked_columns = off; end;");
  // Ids of stored texts start at 1, which leaves 0 free to mean that a setting was not given.
  EXPECT_EQ(t.output_type_id, 0);
  EXPECT_EQ(t.default_event_id, 0);
  EXPECT_FALSE(t.indent);
  EXPECT_EQ(t.stacked_columns, false);
  EXPECT_TRUE(t.events.empty());
}

// A character a text on one line cannot hold (a carriage return) is given in hexadecimal, and
// a setting's texts side by side are joined; in a statement they stay operands of their own.
TEST(TagsetCompilerSource, HexadecimalTextsAndJoinedSettingTexts) {
  // The map is made of three texts side by side: <&, then the carriage return from '0d'X, then the
  // single quote in double quotes. Both the digits and the closing x may be in either case.
  const CompiledTagset t = compile_one(
      "define tagset t; map = '<&' '0d'X \"'\"; mapsub = '/&lt;/&amp;/&#13;/&apos;/';\n"
      "  define event e; put '410A'x 'b'; end;\nend;");
  ASSERT_NE(t.text(t.map_id), nullptr);
  EXPECT_EQ(*t.text(t.map_id), "<&\r'");
  // '410A'x is two bytes, the letter A and a line feed, which the dump prints raw; this is why the
  // expected literal runs over a line break. The operand count of 2 shows that 'b' was not joined
  // to it.
  EXPECT_EQ(kernel::dump_event_stream(t.event("e")->stream, t.strings),
            "0000 440 begin n=1 mark=0\n"
            "0012 1603 statement PUT\n"
            "0020 505 operand count 2\n"
            "0028 2689 operands\n"
            "       literal \"A\n\"\n"
            "       literal \"b\"\n"
            "0046 614 end\n");
  // A text followed by a longer name is a text and a name, not a hexadecimal text.
  EXPECT_TRUE(compile("define tagset t; define event e; put '41'xy; end; end;").error);
}

TEST(TagsetCompilerSource, QuotesCommentsAndCase) {
  // A quote doubled inside a text of the same kind stands for one quote, so 'it''s' gives it's. A
  // comment may run over a line end, which a text in quotes may not.
  const CompiledTagset t = compile_one(
      "DEFINE TAGSET t; /* a comment\n over two lines */ Define Event e;\n"
      "  Put 'it''s' \"say \"\"hi\"\"\" Value; eND;\nend;");
  // The event was defined as e and is asked for as E: events, too, are found without regard to
  // case.
  EXPECT_EQ(kernel::dump_event_stream(t.event("E")->stream, t.strings),
            "0000 440 begin n=1 mark=0\n"
            "0012 1603 statement PUT\n"
            "0020 505 operand count 3\n"
            "0028 2689 operands\n"
            "       literal \"it's\"\n"
            "       literal \"say \"hi\"\"\n"
            "       variable \"VALUE\" (45)\n"
            "0060 614 end\n");
}

TEST(TagsetCompilerSource, SeveralTagsetsInOneSourceMayInherit) {
  // No lookup is passed, so the parent a has to be found among the tagsets already compiled from
  // this source. The results keep the order of the source, which puts b at index 1.
  CompileResult r = compile(
      "define tagset a; define event x; end; end;\n"
      "define tagset b; parent = a; end;\n");
  ASSERT_FALSE(r.error) << r.error->text();
  ASSERT_EQ(r.tagsets.size(), 2u);
  EXPECT_EQ(r.tagsets[1].parent, "a");
}

TEST(TagsetCompilerErrors, NameThePlaceAndWhatWasExpected) {
  struct Case {
    const char* source;
    int32_t line;
    int32_t column;
    // Compared with the whole expected text, not a part of it, so any change to the compiler's
    // wording has to be made here as well.
    const char* expected;
  } cases[] = {
      {"define tagset t\ndefine event e; end; end;", 2, 1, ";"},
      {"define tagset t; define event e; put 'a' bogus; end; end;", 1, 42,
       "NL, a text in quotes, an event variable, a style keyword or a declared variable"},
      {"define tagset t; define event e; put 'abc\n; end; end;", 1, 38,
       "a closing ' on the same line for the text that starts here"},
      {"define tagset t; /* open", 1, 18, "*/ to end the comment that starts here"},
      {"define tagset t; define event e; put 'a' #; end; end;", 1, 42,
       "a name, a number, a text in quotes or one of ; = / : ( ) , !"},
      {"define tagset t; define event e; end; define event E; end; end;", 1, 52,
       "an event name no other event of this tagset has"},
      {"define tagset t; define event e; put 'a'; start: end; end;", 1, 43,
       "a statement or END: this event's statements stand outside sections"},
      {"define tagset t; define event e; start: start: end; end;", 1, 41, "START: once per event"},
      {"define tagset t; parent = nowhere; end;", 1, 27,
       "the name of a tagset defined earlier; there is no tagset nowhere"},
      {"define tagset t; parent = t2; end;", 1, 27,
       "the name of a tagset defined earlier; there is no tagset t2"},
      {"define tagset t; define event e; target = page; end; end;", 1, 43,
       "BODY, CONTENTS, FRAME, STYLE, CODE or DEFAULT"},
      {"define tagset t; indent = 2; indent = 3; end;", 1, 30,
       "each setting once: INDENT is given twice"},
      {"define tagset t; indent = two; end;", 1, 27, "a number for INDENT"},
      {"define tagset t; map = '0G'x; end;", 1, 24,
       "pairs of hexadecimal digits in a text that ends in x"},
      {"define tagset t; map = '0'x; end;", 1, 24,
       "pairs of hexadecimal digits in a text that ends in x"},
      {"define tagset t; map = ''x; end;", 1, 24,
       "pairs of hexadecimal digits in a text that ends in x"},
      {"define tagset t; stacked_columns = maybe; end;", 1, 36,
       "YES, NO, ON, OFF, TRUE or FALSE for STACKED_COLUMNS"},
      {"define tagset t; define event e; put; end; end;", 1, 37, "an operand after PUT"},
      {"define tagset t; define event e; put 'a' / if same('a'); end; end;", 1, 47,
       "CMP, ANY, EXIST or EXISTS"},
      {"define tagset t; define event e; put 'a' / cmp('a'); end; end;", 1, 44,
       "IF or WHEN after /"},
      {"define tagset t; mvar value; end;", 1, 23,
       "a variable name that is not NL, an event variable or a style keyword"},
      {"define tagset t; mvar a a; end;", 1, 25,
       "a variable name not declared before in the same place"},
      {"define tagset t; define event e; trigger; end; end;", 1, 41,
       "the name of the event to trigger"},
      {"define tagset t; define event e; put 'a' / if any(); end; end;", 1, 51,
       "NL, a text in quotes, an event variable, a style keyword or a declared variable"},
      {"define tagset t; define event e; put 'a'; end; end; define tagset T; end;", 1, 67,
       "a tagset name not defined earlier in this file"},
      {"define tagset t; define event e; put 'a';", 1, 42,
       "a statement, START:, FINISH:, STYLE =, TARGET =, a variable declaration or END"},
      {"define tagset t; title = 'x'; end;", 1, 18,
       "DEFINE EVENT, a tagset setting, a variable declaration or END"},
      {"define tagset t; define tagset u; end; end;", 1, 25, "EVENT after DEFINE inside a tagset"},
      {"tagset t;", 1, 1, "DEFINE TAGSET"},
  };
  for (const Case& c : cases) {
    // No tagsets are known from outside, which is what makes the parents nowhere and t2 unknown
    // names.
    const CompileResult r = compile(c.source);
    // ASSERT ends the whole test at the first source that compiles, because the checks below read
    // the error.
    ASSERT_TRUE(r.error) << c.source;
    // This also holds when an earlier tagset in the source was complete, as in the case that
    // defines t and then T: the result is all or nothing.
    EXPECT_TRUE(r.tagsets.empty()) << c.source;
    EXPECT_EQ(r.error->file, "test.tpl");
    EXPECT_EQ(r.error->line, c.line) << c.source;
    EXPECT_EQ(r.error->column, c.column) << c.source;
    EXPECT_EQ(r.error->expected, c.expected) << c.source;
  }
}

TEST(TagsetCompilerErrors, ParentMustNotInheritFromItsChild) {
  const CompiledTagset a = compile_one("define tagset a; end;");
  CompiledTagset b = compile_one("define tagset b; parent = a; end;", [&](std::string_view n) {
    return kernel::same_name(n, "a") ? &a : nullptr;
  });
  // The return type is spelled out because a is const and b is not: the pointers to them and
  // nullptr are three different types, and a lambda cannot deduce one result type from them.
  const kernel::TagsetLookup known = [&](std::string_view n) -> const CompiledTagset* {
    if (kernel::same_name(n, "a")) return &a;
    if (kernel::same_name(n, "b")) return &b;
    return nullptr;
  };
  // The new A has the parent b, whose parent is a, the same name as A apart from case. The loop is
  // found through names in the lookup, before A itself is stored anywhere.
  const CompileResult r = compile("define tagset A; parent = b; end;", known);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->text(),
            "test.tpl, line 1, column 27: expected a parent that does not inherit from A.");
  // A tagset is not its own earlier definition, and the lookup does not know c either. Only the
  // failure is checked here, not its wording.
  const CompileResult self = compile("define tagset c; parent = c; end;", known);
  ASSERT_TRUE(self.error);
}

// The example of the language reference compiles, and its second tagset inherits.
TEST(TagsetCompilerSource, TheReferenceExampleCompiles) {
  // The macro has to be a string literal, as it is joined to "/" by the preprocessor's rule for
  // adjacent literals.
  const std::string root = KEL_SOURCE_DIR "/";
  std::ifstream in(root + "docs/tagset-language.md");
  ASSERT_TRUE(in) << root;
  std::stringstream doc;
  doc << in.rdbuf();
  const std::string text = doc.str();
  // Takes the first block fenced as tagset; later ones in the document are not compiled by this
  // test.
  const size_t start = text.find("```tagset\n");
  ASSERT_NE(start, std::string::npos);
  const size_t body = start + std::string("```tagset\n").size();
  // The second argument is a length, so the start is subtracted from the position of the closing
  // fence. The line end before that fence is left out.
  const std::string example = text.substr(body, text.find("\n```", body) - body);
  CompileResult r = kernel::compile_tagsets(example, "tagset-language.md", {});
  ASSERT_FALSE(r.error) << r.error->text();
  ASSERT_EQ(r.tagsets.size(), 2u);
  // These counts and names are tied to the document: an event added to its example has to be
  // counted here too.
  EXPECT_EQ(r.tagsets[0].events.size(), 5u);
  EXPECT_EQ(r.tagsets[1].parent, "Tagsets.Tiny");
}

// GoogleTest builds a new fixture object for each test, so each starts with a kernel and a store
// of its own and nothing compiled in one test is seen by another.
class TagsetStore : public ::testing::Test {
 protected:
  // Without a stream the log still keeps its messages, which the tests below read through
  // has_message and all_text.
  void SetUp() override { k.log().set_stream(nullptr); }
  // The kernel prefix is needed: inside this class the plain name TagsetStore means the fixture
  // itself.
  kernel::TagsetStore& store() { return k.templates().tagsets(); }
  kernel::Kernel k;
};

TEST_F(TagsetStore, KeepsWhatCompiledAndFindsItWithoutRegardToCase) {
  ASSERT_EQ(store().compile("define tagset tagsets.default; define event doc; end; end;", "a.tpl"),
            0);
  const CompiledTagset* t = store().compiled("Tagsets.Default");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "tagsets.default");
  // Compares pointers, not contents: both spellings lead to the same stored object.
  EXPECT_EQ(store().compiled("TAGSETS.DEFAULT"), t);
  // The first part of a dotted name does not find the tagset; the whole name has to match.
  EXPECT_EQ(store().compiled("tagsets"), nullptr);
}

// The shipped files are compiled as their tagsets are looked up: each shipped tagset is found
// from its own file, whatever its letters' case; a job's own tagset of a shipped name stays
// the job's although the shipped file that defines the name is compiled after it.
TEST_F(TagsetStore, ShippedTagsetsAreFoundWhenLookedUpAndNeverReplaceAJobsOwn) {
  ASSERT_EQ(store().load_shipped(), 0);
  // Stored before anything asks for tagsets.csv, so the shipped definition of that name can only
  // come later and must give way.
  ASSERT_EQ(store().compile("define tagset tagsets.csv; indent = 7; end;", "job.tpl"), 0);
  // The shipped files are matched by the end of their path, with the slash, so that a whole file
  // name has to agree wherever the sources lie. The job's file has no slash because its name is
  // exactly the one passed to compile.
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"Htmlcss", "/htmlcss.tpl"},     {"tagsets.xml", "/xml.tpl"},        {"TAGSETS.LATEX", "/latex.tpl"},
      {"tagsets.WML", "/wml.tpl"},     {"tagsets.default", "/default.tpl"}, {"tagsets.csv", "job.tpl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledTagset* t = store().compiled(c.name);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->file.ends_with(c.file)) << t->file;
    EXPECT_TRUE(kernel::same_name(t->name, c.name)) << t->name;
  }
  // The value 7 comes from the job's definition, so it still stands after the lookups in the loop.
  EXPECT_EQ(store().compiled("tagsets.csv")->indent, 7);
  EXPECT_EQ(store().compiled("Htmlcss")->parent, "Tagsets.default");
  EXPECT_EQ(store().compiled("tagsets.none"), nullptr);
  // The same message is expected in the next test, where a source has an error; its absence here
  // means that none of the lookups above logged such an error.
  EXPECT_FALSE(k.log().has_message(990, 40)) << k.log().all_text();
}

TEST_F(TagsetStore, SourceWithAnErrorStoresNothingAndLogsWhere) {
  kernel::CompileError error;
  const host::Status status = store().compile(
      "define tagset good; end;\ndefine tagset bad; define event e; put x; end; end;", "bad.tpl",
      &error);
  EXPECT_TRUE(host::failed(status));
  EXPECT_EQ(store().compiled("good"), nullptr) << "a tagset before the error is not kept either";
  EXPECT_EQ(store().compiled("bad"), nullptr);
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.column, 40);
  ASSERT_TRUE(k.log().has_message(990, 40));
  // The place is reported twice, in the error object for the caller and in the log for the user,
  // and the two have to agree.
  EXPECT_NE(k.log().all_text().find("bad.tpl, line 2, column 40: expected NL, a text in quotes"),
            std::string::npos)
      << k.log().all_text();
}

TEST_F(TagsetStore, ANewDefinitionReplacesTheOldAndParentsComeFromTheStore) {
  ASSERT_EQ(store().compile("define tagset base; indent = 1; end;", "1.tpl"), 0);
  // Each compile call is a source of its own, so BASE can only be found through the store, again
  // without regard to case.
  ASSERT_EQ(store().compile("define tagset child; parent = BASE; end;", "2.tpl"), 0);
  ASSERT_EQ(store().compile("define tagset base; indent = 4; end;", "3.tpl"), 0);
  EXPECT_EQ(store().compiled("base")->indent, 4);
  EXPECT_EQ(store().compiled("child")->parent, "BASE");
  // Redefining the parent so that it inherits from its child would close a loop.
  EXPECT_TRUE(host::failed(store().compile("define tagset base; parent = child; end;", "4.tpl")));
  // The refused definition neither replaces nor removes the earlier one: the indent of 4 from
  // 3.tpl is still there.
  EXPECT_EQ(store().compiled("base")->indent, 4);
}

// A chain of parents is followed up to 64 ancestors; a longer one is refused for its length,
// with words of its own, not as a loop.
TEST_F(TagsetStore, AParentChainHasAtMost64Ancestors) {
  std::string source = "define tagset t0; end;\n";
  // Builds t1 to t64, each with the one before as its parent, so t64 has the ancestors t63 down to
  // t0, exactly 64.
  for (int i = 1; i <= 64; ++i)
    source += "define tagset t" + std::to_string(i) + "; parent = t" + std::to_string(i - 1) +
              "; end;\n";
  ASSERT_EQ(store().compile(source, "chain.tpl"), 0);
  ASSERT_TRUE(store().compiled("t64"));
  // With t64 as its parent, t65 would have 64 + 1 = 65 ancestors, one more than allowed.
  const CompileResult r = kernel::compile_tagsets(
      "define tagset t65; parent = t64; end;", "long.tpl",
      [&](std::string_view n) { return store().compiled(n); });
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->expected,
            "a parent with at most 63 ancestors of its own: a tagset has at most 64 ancestors");
  // This chain is also too long, since t0 is met again only after the 64 tagsets t64 to t1. The
  // loop still has to be the one reported, so the search must look at that next name before it
  // complains about the length.
  const CompileResult loop = kernel::compile_tagsets(
      "define tagset t0; parent = t64; end;", "loop.tpl",
      [&](std::string_view n) { return store().compiled(n); });
  ASSERT_TRUE(loop.error);
  EXPECT_EQ(loop.error->expected, "a parent that does not inherit from t0");
}

// The compiled stream counts a section's statements in 16 bits: a longer section is refused
// where it grows too long, rather than compiled into a stream the reader calls damaged.
TEST(TagsetCompilerErrors, ASectionHasAtMost32767Statements) {
  // Tries both sides of the limit, the largest value of a signed 16-bit number and one more.
  for (const int count : {32767, 32768}) {
    SCOPED_TRACE(count);
    std::string source = "define tagset t;\ndefine event e;\nstart:\n";
    for (int i = 0; i < count; ++i) source += "put \"x\";\n";
    source += "end;\nend;\n";
    const CompileResult r = compile(source);
    ASSERT_EQ(static_cast<bool>(r.error), count > 32767);
    // The section of 32767 statements compiles and has no error to look at.
    if (!r.error) continue;
    EXPECT_EQ(r.error->line, 3 + 32768);
    EXPECT_EQ(r.error->expected, "at most 32767 statements in a section");
  }
}

TEST_F(TagsetStore, CompilesAFile) {
  kernel::CompileError error;
  // A file that cannot be read fails through the same error object as a bad source, with the path
  // filled in, so a caller can name the file in either case.
  EXPECT_TRUE(host::failed(store().compile_file("/nonexistent/x.tpl", &error)));
  EXPECT_EQ(error.file, "/nonexistent/x.tpl");
}

}  // namespace
