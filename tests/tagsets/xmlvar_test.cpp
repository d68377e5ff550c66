// Event variables and call attributes: texts and numbers as the call gives them, type names,
// cleaning through the document's clean_string, the section, the document's texts, the
// variable resolver, and the attributes handed on to env_start.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tagsets/event_fixture.h"

namespace {

using namespace event_tests;

// The tagset most tests run on. An event writes the variables under test, so a test reads their
// values back through the output. Literals such as "h", "/" or "n=" stand before a variable and
// drop out when it is empty, which is what the expected texts with gaps rely on. "styled" carries
// a style and so opens an environment, "closing_only" has nothing for a start call, and "ping" and
// "pong" trigger each other but stop once name or label is empty.
constexpr char tagset_v[] = R"tpl(
define tagset v;
  dynamic d;
  define event precision; put precision; end;
  define event type; put type; end;
  define event cleaned; put text "|" value; end;
  define event section; put section; end;
  define event never; put "h" href "t" target "x" trantab "l" language "." nl; end;
  define event document;
    put date "/" time "/" title "/" kelversion "/" kellongversion "/" space "/" split "/";
    put encoding "/" xmlschema "/" xmldataform "/" author "/" operator "/" anchor;
  end;
  define event flags; put "n=" nobase "e=" empty; end;
  define event dynamic; put "d=" d; end;
  define event styled; style = Header; put "s"; end;
  define event twice; put "a" / if exists(d); put "b" / if exists(d); end;
  define event reads_deep; trigger middle; end;
  define event middle; put "<"; trigger deepest; put ">"; end;
  define event deepest; put label "/" colspan; end;
  define event ping; trigger pong / if exists(name); put "i"; end;
  define event pong; put value; trigger ping / if exists(label); end;
  define event closing_only; finish: put "c"; end;
  define event cell;
    put "<th" / if cmp(section, "head");
    break / if cmp(section, "head");
    put "<td";
  end;
end;
)tpl";

// The variables and the attribute each one reads, as text and as a number where it is one.
struct Given {
  // Serves twice: as part of the generated event's name and as the variable that event puts.
  const char* keyword;
  int16_t code;
  // True where a numeric item of this code is written in decimal; where it is false, a number
  // leaves the variable empty.
  bool number;
};
constexpr Given given[] = {
    {"name", 138, false},      {"dname", 268, false},      {"label", 296, false},
    {"clabel", 310, false},    {"path", 784, false},       {"anchor", 555, false},
    {"rowspan", 843, true},    {"colspan", 842, true},     {"colstart", 840, true},
    {"colend", 841, false},    {"row", 2537, false},       {"toc_level", 2538, true},
    {"rawvalue", 2539, false}, {"missing", 2211, false},   {"width", 278, true},
    {"scale", 1989, true},     {"precision", 2713, true},  {"colcount", 2542, true},
    {"basename", 1023, false}, {"col_id", 2754, true},     {"ref_id", 2755, true},
    {"text", 153, false},      {"text", 577, false},       {"value", 287, false},
};

// Loads the common tagset before each test. A test that loads another one works on that one until
// it loads this one again.
class Variables : public EventTest {
 protected:
  Variables() { load(tagset_v, "v"); }
  // Empties the body, raises the event and returns what it wrote. A status other than 0 is
  // reported under the event's name, so a test that wants a failing call has to use raise itself.
  // The body's cleanings counter is not reset here and adds up over the calls of one test.
  std::string put(const char* event, std::vector<AttributeItem> attributes) {
    clear(*body);
    EXPECT_EQ(raise(event, std::move(attributes)), 0) << event;
    return written();
  }
};

TEST_F(Variables, EachAttributeFillsItsVariable) {
  std::string source = "define tagset each;\n";
  for (const Given& g : given) {
    // The code is part of the event name because a keyword may come with two codes: text gives the
    // events text153 and text577, each checked on its own.
    source += std::string("define event ") + g.keyword + std::to_string(g.code) + "; put " +
              g.keyword + "; end;\n";
  }
  load(source + "end;", "each");
  for (const Given& g : given) {
    const std::string event = g.keyword + std::to_string(g.code);
    EXPECT_EQ(put(event.c_str(), {text(g.code, "given")}), "given") << event;
    // The same code sent as the number 42 gives "42" for colspan but an empty text for name.
    EXPECT_EQ(put(event.c_str(), {number(g.code, 42)}), g.number ? "42" : "") << event;
    // The later of two items wins.
    EXPECT_EQ(put(event.c_str(), {text(g.code, "first"), text(g.code, "second")}), "second")
        << event;
  }
}

TEST_F(Variables, NumbersAreWrittenInDecimal) {
  const struct {
    int32_t value;
    const char* written;
  } cases[] = {
      {-120, "-120"}, {0, "0"}, {7, "7"}, {2147483647, "2147483647"}, {INT_MIN, "-2147483648"},
  };
  // INT_MIN is the edge case: its magnitude does not fit an int32_t, so a conversion that negates
  // the value first would fail here.
  for (const auto& c : cases) EXPECT_EQ(put("precision", {number(2713, c.value)}), c.written);
  EXPECT_EQ(put("precision", {text(2713, "7.5")}), "7.5") << "a text stays as it is";
}

// Several codes share a name: 2, 3 and 4 all give "int", and 7 and 20 both give "string". An item
// that is already a text passes through unchanged.
TEST_F(Variables, ATypeCodeGivesItsName) {
  const struct {
    int32_t code;
    const char* written;
  } cases[] = {{13, "bool"}, {7, "string"}, {1, "char"}, {2, "int"},
               {3, "int"},   {4, "int"},    {5, "double"}, {20, "string"}};
  for (const auto& c : cases) EXPECT_EQ(put("type", {number(103, c.code)}), c.written) << c.code;
  EXPECT_EQ(put("type", {text(103, "num")}), "num");
}

TEST_F(Variables, TextAndValueAreCleanedWhenTheCallAsks) {
  EXPECT_EQ(put("cleaned", {text(153, "a<b"), text(287, "c&d")}), "a<b|c&d");
  // Without item 818 the texts go out raw and clean_string is not called.
  EXPECT_EQ(body->cleanings, 0);
  // The second text moves the small clean buffer: TEXT must not point into the old one.
  EXPECT_EQ(put("cleaned", {number(818, 0), text(153, "a<b"), text(287, "c&d&e")}),
            "a&lt;b|c&amp;d&amp;e");
  // One cleaning for each of the two texts. Item 818 carries 0 here, so its presence asks for
  // cleaning and not its value.
  EXPECT_EQ(body->cleanings, 2);
  EXPECT_EQ(put("cleaned", {number(818, 0), text(287, "x<")}), "|x&lt;") << "VALUE alone";
  // Item 818 acts on the texts after it: VALUE was already taken when it came, so it stays raw.
  EXPECT_EQ(put("cleaned", {text(287, "y<"), number(818, 0)}), "|y<")
      << "attributes are read in order";
}

TEST_F(Variables, AVariableReadOnlyByATriggeredEventIsFilled) {
  // Neither reads_deep nor middle reads label or colspan; only deepest does, two triggers down.
  // middle writes "<", deepest "L/3", and middle then ">".
  EXPECT_EQ(put("reads_deep", {text(296, "L"), number(842, 3)}), "<L/3>");
  // ping triggers pong because name is set. pong writes "v" and does not go back to ping, as label
  // is empty, and ping then writes "i". Giving both name and label would keep the two triggering
  // each other.
  EXPECT_EQ(put("ping", {text(138, "n"), text(287, "v")}), "vi") << "events that trigger each other";
  // A tagset that redefines the deepest event: the events it inherits reach the new one, and
  // a call fills what that one reads.
  load("define tagset v2; parent = v; define event deepest; put name; end; end;", "v2");
  // reads_deep and middle are inherited from v, yet they reach the deepest of v2, which reads name
  // and ignores label.
  EXPECT_EQ(put("reads_deep", {text(296, "L"), text(138, "N")}), "<N>");
  load(tagset_v, "v");
  // With v loaded again, deepest reads label and colspan. colspan is empty, so its "/" is dropped
  // too.
  EXPECT_EQ(put("reads_deep", {text(296, "L"), text(138, "N")}), "<L>");
}

TEST_F(Variables, ATextIsCleanedWhenAskedEvenWhereTheEventDoesNotReadIt) {
  // styled writes only a literal, but clean_string still runs on the text, so its side effects and
  // failures do not depend on what an event reads.
  EXPECT_EQ(put("styled", {number(818, 0), text(153, "a<b")}), "s");
  EXPECT_EQ(body->cleanings, 1);
  EXPECT_EQ(put("closing_only", {number(818, 0), text(287, "a<b")}), "")
      << "a start call of an event with only finish statements";
  EXPECT_EQ(body->cleanings, 2);
  EXPECT_EQ(put("closing_only", {text(287, "a<b")}), "");
  EXPECT_EQ(body->cleanings, 2);
  // The finish item selects the finish list, which writes "c". The count goes from 2 to 3, as the
  // uncleaned call before added nothing.
  EXPECT_EQ(put("closing_only", {finish(), number(818, 0), text(287, "a<b")}), "c");
  EXPECT_EQ(body->cleanings, 3);
}

TEST_F(Variables, AFailingCleanStringEndsTheCallBeforeTheStack) {
  body->fail_clean = host::status::no_memory;
  // Calls raise directly because put would report the expected failure. The checks after it show
  // that the call ended before it wrote, pushed onto the stack or opened an environment.
  EXPECT_EQ(raise("styled", {number(818, 0), text(287, "x")}), host::status::no_memory);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(body->state.depth, 0);
  EXPECT_TRUE(body->journal.empty()) << "no environment was opened";
}

TEST_F(Variables, TheSectionTextWinsOverTheNumber) {
  EXPECT_EQ(put("section", {number(858, 0)}), "head");
  EXPECT_EQ(put("section", {number(858, 1)}), "body");
  EXPECT_EQ(put("section", {number(858, 2)}), "foot");
  // A number outside 0 to 2 has no section name and gives an empty text.
  EXPECT_EQ(put("section", {number(858, -1)}), "");
  // The text wins in both orders, unlike two items of the same kind, where the later one wins.
  EXPECT_EQ(put("section", {text(858, "stub"), number(858, 2)}), "stub");
  EXPECT_EQ(put("section", {number(858, 2), text(858, "stub")}), "stub");
}

TEST_F(Variables, HrefTargetTrantabAndLanguageAreNeverSet) {
  // The four literals before the variables vanish with their empty values even though the call
  // passes three texts. The "." stands before nl and not before a variable, so it stays.
  EXPECT_EQ(put("never", {text(551, "u"), text(9, "t"), text(898, "x")}), ".\n");
}

// Wraps a text without copying it: the field points at the caller's characters, which must outlive
// it, and the length leaves out the terminating zero. The cast only satisfies the field's
// non-const pointer. A null text is not allowed because of strlen.
host::StringField field(const char* text) {
  return {static_cast<int32_t>(std::strlen(text)), const_cast<char*>(text)};
}

// The document hands over its fields, not copies of their texts: a text the document sets
// between two events is the one the second reads, and a field without text reads as empty.
TEST_F(Variables, TheDocumentGivesItsTexts) {
  // body->texts keeps the addresses of these locals, so they have to live until the last put of
  // the test.
  const host::StringField anchor = field("IDX"), encoding = field("utf-8"),
                          space = field("&nbsp;"), split = field("<br>"), author = field("me"),
                          operator_text = field("op"), date = field("2004-02-02"),
                          version = field("X"), long_version = field("X.XX"),
                          time = field("12:00:00"), xml_schema = field("s"),
                          xml_data_form = field("f");
  // Not const, since the test assigns to it later while body->texts goes on pointing at the same
  // object.
  host::StringField title = field("T");
  body->texts = {.anchor = &anchor,
                 .encoding = &encoding,
                 .space = &space,
                 .split = &split,
                 .author = &author,
                 .operator_text = &operator_text,
                 .date = &date,
                 .version = &version,
                 .long_version = &long_version,
                 .title = &title,
                 .time = &time,
                 .xml_schema = &xml_schema,
                 .xml_data_form = &xml_data_form};
  EXPECT_EQ(put("document", {}),
            "2004-02-02/12:00:00/T/X/X.XX/&nbsp;/<br>/utf-8/s/f/me/op/IDX");
  EXPECT_EQ(put("document", {text(555, "mine")}),
            "2004-02-02/12:00:00/T/X/X.XX/&nbsp;/<br>/utf-8/s/f/me/op/mine")
      << "the call's anchor wins";
  // Only the field changes and body->texts is not set again, so the new title shows up only if the
  // event reads through the pointer.
  title = field("A title set since");
  EXPECT_EQ(put("document", {}),
            "2004-02-02/12:00:00/A title set since/X/X.XX/&nbsp;/<br>/utf-8/s/f/me/op/IDX");
  // Two ways to have no text: an empty field for the title and a null field pointer for the
  // anchor. Both drop the "/" before them.
  title = {};
  body->texts.anchor = nullptr;
  // A literal before a variable goes out only with its value.
  EXPECT_EQ(put("document", {}), "2004-02-02/12:00:00/X/X.XX/&nbsp;/<br>/utf-8/s/f/me/op");
}

TEST_F(Variables, NobaseAndEmptyAreOneWhenSet) {
  EXPECT_EQ(put("flags", {}), "");
  // Any value but 0 counts as set and is written as 1, so 3 gives "n=1", while 0 drops the literal
  // as well.
  EXPECT_EQ(put("flags", {number(811, 3)}), "n=1");
  EXPECT_EQ(put("flags", {number(811, 0)}), "");
  EXPECT_EQ(put("flags", {empty_call()}), "e=1") << "the second pass has no finish list to run";
}

// Answers "doc:" and the variable's name, d giving "doc:d". The answer lives in the string behind
// context, so the returned pointer holds until the next call with that string or its end. The name
// is taken by its length and not read up to a zero.
int32_t document_resolver(void* context, const char* name, int32_t length, const char** value,
                          int32_t* value_length) {
  auto* answer = static_cast<std::string*>(context);
  *answer = "doc:" + std::string(name, static_cast<size_t>(length));
  *value = answer->data();
  *value_length = static_cast<int32_t>(answer->size());
  return 0;
}

// Returns the context itself as the text. The fixed length of 4 fits "call", the one context used
// with it.
int32_t call_resolver(void* context, const char*, int32_t, const char** value,
                      int32_t* value_length) {
  *value = static_cast<const char*>(context);
  *value_length = 4;
  return 0;
}

TEST_F(Variables, DynamicVariablesAskTheResolver) {
  EXPECT_EQ(put("dynamic", {}), "") << "no resolver: empty";
  std::string answer;
  body->state.resolver = &document_resolver;
  body->state.resolver_context = &answer;
  EXPECT_EQ(put("dynamic", {}), "d=doc:d");
  char call_answer[] = "call";
  // The resolver and context passed as attributes win over those in the state, which are still set
  // from the call before.
  EXPECT_EQ(put("dynamic",
                {{xml::attr::resolver, host::type::value32, 0,
                  {.address = reinterpret_cast<void*>(&call_resolver)}},
                 kel::address_item(xml::attr::resolver_context, call_answer)}),
            "d=call");
}

// Answers "x" and "" in turn.
int32_t alternating_resolver(void* context, const char*, int32_t, const char** value,
                             int32_t* value_length) {
  // Counts the calls in the test's own variable. The first call finds 0 and answers "x", the
  // second finds 1 and answers with length 0, which makes the variable empty.
  int32_t& calls = *static_cast<int32_t*>(context);
  *value = "x";
  *value_length = calls++ % 2 == 0 ? 1 : 0;
  return 0;
}

// A statement repeating the condition of the one before takes its answer only where the
// values read cannot have changed: a dynamic variable is asked again.
TEST_F(Variables, ARepeatedConditionIsDecidedAgainOnlyWhereItsValuesMayChange) {
  int32_t calls = 0;
  body->state.resolver = &alternating_resolver;
  body->state.resolver_context = &calls;
  // The first condition gets "x" and writes "a"; the second asks again, gets an empty text and
  // writes nothing. Reusing the first answer would give "ab" after one call.
  EXPECT_EQ(put("twice", {}), "a");
  EXPECT_EQ(calls, 2);
  // With section "head" the first put writes "<th" and the break ends the list. With "body" or no
  // section both conditions are false and "<td" is reached.
  EXPECT_EQ(put("cell", {number(858, 0)}), "<th");
  EXPECT_EQ(put("cell", {number(858, 1)}), "<td");
  EXPECT_EQ(put("cell", {}), "<td");
}

TEST_F(Variables, OtherAttributesGoOnToTheEnvironment) {
  ASSERT_EQ(raise("styled", {text(287, "v"), text(551, "u"), number(425, 1), text(2332, "body"),
                             number(772, 5), number(2442, 1)}),
            0);
  // Stops the test before the journal's first entry is read if no environment was opened.
  ASSERT_FALSE(body->journal.empty());
  // Items 551, 425 and 2332 reach the environment in the order of the call, while 287, 772 and
  // 2442 are held back.
  EXPECT_EQ(body->journal[0], "env_start Header C 551 425 2332");
}

}  // namespace
