// Event statements and output pieces: what PUT, PUTQ and PUTL write for each shape of
// operands, indentation, conditions of every kind, style attributes with and without a slot,
// macro variables, statements with more operands than the piece list holds, and BLOCK when
// memory runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/tagsets/event_stream.h"
#include "kernel/core/memory.h"
#include "tests/tagsets/event_fixture.h"

namespace {

using namespace event_tests;
namespace ok = host::operand_kind;

// The body that runs the events outlives each raise, so output, indentation and line position
// carry over from one event to the next. run() resets all three before it raises, which lets every
// table row below be read on its own.
class Statements : public EventTest {
 protected:
  // Runs `statements` as the only event of a new tagset, on a fresh line with no indentation.
  std::string run(const std::string& statements, std::vector<AttributeItem> attributes = {},
                  const std::string& declarations = "") {
    // Declarations go ahead of the event, at tagset level, so that MVAR and NMVAR names are known
    // when the statements using them are compiled.
    load("define tagset s; " + declarations + " define event e; " + statements + " end; end;",
         "s");
    clear(*body);
    // Without this reset an NDENT in one case would still indent the output of the next, because
    // nothing at the end of an event sets the indentation back.
    body->state.indentation = 0;
    body->state.at_line_start = 1;
    // EXPECT and not ASSERT, since a gtest ASSERT can only be used in a function that returns
    // void.
    EXPECT_EQ(raise("e", std::move(attributes)), 0) << statements;
    return written();
  }
};

// The cases show one rule from many sides: a literal belongs to the value after it and is dropped
// when that value is empty. PUT "a" value "b" nl without a value therefore writes "b" and the line
// end, not "ab".
TEST_F(Statements, OutputStatementsWriteTheirOperands) {
  const AttributeItem v = text(287, "v");
  // An NL straight after an empty value goes too, so PUT "<" value nl writes nothing, while the
  // line end that PUTL adds itself stays. PUTQ quotes values and leaves literals bare. Indentation
  // is two blanks per NDENT and is written only where a line starts: two PUTs on one line get it
  // once, and it survives when the first literal is dropped.
  const struct Case {
    const char* statements;
    std::vector<AttributeItem> attributes;
    const char* written;
  } cases[] = {
      {"put \"<\" value nl;", {}, ""},
      {"put \"<\" value nl;", {v}, "<v\n"},
      {"ndent; ndent; put \"x\" nl;", {}, "    x\n"},
      {"putq \"a\" value;", {v}, "a\"v\""},
      {"putq \"a\" nl;", {}, "a\n"},
      {"put value nl \"b\";", {v}, "v\nb"},
      {"put \"a\" nl nl \"b\";", {}, "a\n\nb"},
      {"put nl nl;", {}, "\n\n"},
      {"putl \"a\" value;", {}, "\n"},
      {"putl \"a\" value;", {v}, "av\n"},
      {"putl;", {}, "\n"},
      {"ndent; put \"a\" nl \"b\" nl;", {}, "  a\n  b\n"},
      {"ndent; put \"a\" \"b\" nl;", {}, "  ab\n"},
      {"ndent; put value nl;", {v}, "  v\n"},
      {"ndent; putq \"p\" value;", {v}, "  p\"v\""},
      {"ndent; put \"a\"; put \"b\";", {}, "  ab"},
      {"put \"a\" nl; ndent; put \"b\" nl; xdent; put \"c\";", {}, "a\n  b\nc"},
      {"xdent; put \"x\";", {}, "x"},
      {"put \"a\" value \"b\" nl;", {}, "b\n"},
      {"put \"a\" label value;", {v}, "v"},
      {"putq \"a\" value \"b\" nl;", {v}, "a\"v\"b\n"},
      {"putq \"a\" value \"b\" nl;", {}, "b\n"},
      {"putl \"a\" value \"b\";", {v}, "avb\n"},
      {"put value nl \"b\" nl;", {}, "b\n"},
      {"ndent; put value nl \"b\" nl;", {v}, "  v\n  b\n"},
      {"ndent; put \"a\" value \"b\";", {v}, "  avb"},
      {"ndent; put \"a\" value \"b\";", {}, "  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.statements, c.attributes), c.written) << c.statements;
}

// Output statements of literals alone, one after the other, write as they would one by one:
// across a condition, a BREAK, a value, an empty text and indentation.
TEST_F(Statements, LiteralStatementsInARowWriteAsEachWould) {
  const AttributeItem v = text(287, "v");
  // An empty text still uses up the start of the line. In PUT "a" nl; PUT ""; NDENT; PUT "x" the x
  // is not indented, but without the PUT "" it gets two blanks. Text put before a BREAK that is
  // taken must still come out, and literals after it must not.
  const struct Case {
    const char* statements;
    std::vector<AttributeItem> attributes;
    const char* written;
  } cases[] = {
      {"put \"a\"; put \"b\" nl; putl \"c\";", {}, "ab\nc\n"},
      {"put \"a\" nl nl; put \"b\";", {}, "a\n\nb"},
      {"put \"a\" / if exists(value); put \"b\"; put \"c\";", {}, "bc"},
      {"put \"a\" / if exists(value); put \"b\"; put \"c\";", {v}, "abc"},
      {"put \"a\"; put \"b\" / if exists(value); put \"c\";", {}, "ac"},
      {"put \"a\"; break / if exists(value); put \"b\";", {v}, "a"},
      {"put \"a\"; break / if exists(value); put \"b\";", {}, "ab"},
      {"put \"a\"; put value; put \"b\";", {v}, "avb"},
      {"put \"a\" nl; ndent; put \"x\";", {}, "a\n  x"},
      {"put \"a\" nl; put \"\"; ndent; put \"x\";", {}, "a\nx"},
      {"put \"a\"; putl; ndent; put \"x\";", {}, "a\n  x"},
      {"ndent; put \"a\" nl \"b\" nl; putl \"c\";", {}, "  a\n  b\n  c\n"},
      {"ndent; put \"a\" nl; xdent; put \"b\" nl; put \"c\";", {}, "  a\nb\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.statements, c.attributes), c.written) << c.statements;
  // 250 rounds of two statements give "0\n-1\n-2\n-" and so on: every "-" shares its line with the
  // number of the next round, so a piece lost or swapped where the list fills up shows in the
  // text.
  std::string many, expected;
  for (int i = 0; i < 250; ++i) {
    many += " putl \"" + std::to_string(i) + "\"; put \"-\";";
    expected += std::to_string(i) + "\n-";
  }
  EXPECT_EQ(run("put value;" + many, {v}), "v" + expected) << "more lines than the piece list holds";
  // The last "-" has no line end after it, yet it must be written by the time the raise returns;
  // no piece may wait for a later event.
  EXPECT_EQ(body->put.piece_count, 0);
}

TEST_F(Statements, NdentAndXdentMoveTheIndentationNotBelowZero) {
  run("ndent; ndent;");
  EXPECT_EQ(body->state.indentation, 4);
  run("xdent;");
  EXPECT_EQ(body->state.indentation, 0);
  // From here the test raises the event directly, because run() would set the indentation back to
  // 0. The event loaded last is the single XDENT: 3 becomes 1, and 1 becomes 0 instead of -1.
  body->state.indentation = 3;
  EXPECT_EQ(raise("e"), 0);
  EXPECT_EQ(body->state.indentation, 1);
  EXPECT_EQ(raise("e"), 0);
  EXPECT_EQ(body->state.indentation, 0);
}

TEST_F(Statements, ConditionsDecideWhetherAStatementRuns) {
  const AttributeItem value = text(287, "X");
  const AttributeItem label = text(296, "L");
  // CMP compares the first operand with each later one, ignoring case, and all must match. An
  // empty operand equals nothing, not even another empty one, but a lone operand is true even when
  // empty. ANY needs one operand with text, EXISTS needs all of them, and an NL counts as having
  // none. The "!" inverts the final result, so !cmp(value, "x") is true when value is missing.
  const struct Case {
    const char* condition;
    std::vector<AttributeItem> attributes;
    bool runs;
  } cases[] = {
      {"cmp(\"a\", \"A\")", {}, true},
      {"cmp(\"\", \"\")", {}, false},
      {"cmp(\"a\")", {}, true},
      {"cmp(\"\")", {}, true},
      {"cmp(\"ab\", \"a\")", {}, false},
      {"cmp(\"a\", \"a\", \"b\")", {}, false},
      {"cmp(value, \"x\")", {value}, true},
      {"cmp(value, \"x\")", {}, false},
      {"cmp(\"x\", value)", {}, false},
      {"cmp(nl, nl)", {}, false},
      {"!cmp(\"a\", \"b\")", {}, true},
      {"!cmp(\"a\", \"a\")", {}, false},
      {"any(value, label)", {label}, true},
      {"any(value, label)", {}, false},
      {"any(\"\")", {}, false},
      {"any(\"\", \"x\")", {}, true},
      {"!any(value)", {}, true},
      {"exists(value, label)", {value, label}, true},
      {"exists(value, label)", {value}, false},
      {"exist(\"x\")", {}, true},
      {"!exists(value)", {}, true},
      {"exists(nl)", {}, false},
      {"cmp(value, \"X\")", {text(287, "x")}, true},
      {"cmp(\"x\", value)", {value}, true},
      {"cmp(value, \"XY\")", {value}, false},
      {"cmp(value, \"\")", {}, false},
      {"cmp(\"\", value)", {}, false},
      {"!cmp(value, \"x\")", {}, true},
      {"!cmp(value, \"x\")", {value}, false},
      {"any(label)", {label}, true},
      {"!exists(label)", {label}, false},
      {"cmp(value, label)", {text(287, "L"), label}, true},
  };
  for (const Case& c : cases) {
    // The condition guards a single literal, so the output is "y" exactly when the statement ran.
    EXPECT_EQ(run(std::string("put \"y\" / if ") + c.condition + ";", c.attributes),
              c.runs ? "y" : "")
        << c.condition;
  }
}

TEST_F(Statements, ACharacterStyleIsWrittenInLowerCase) {
  // The style gives the attribute as the single character 'C', not as a text.
  styles["Just"] = {{273, "", 'C'}};
  load(R"tpl(define tagset j;
    define event j; style = Just; start: put just; putq just; finish: put just; end;
    define event when; style = Just; put "y" / if cmp(just, "C"); end;
  end;)tpl",
       "j");
  ASSERT_EQ(raise("j"), 0);
  EXPECT_EQ(written(), "c\"c\"");
  // Only the start section has run, so the event's environment is still open and can be looked at.
  // The finish raise below writes from it again, adding the third c to the same output.
  ASSERT_EQ(body->environments.size(), 1u);
  EXPECT_EQ(kel::item_int(body->environments.back()->slots[49]), 'c')
      << "the environment keeps it lowered";
  ASSERT_EQ(raise("j", {finish()}), 0);
  EXPECT_EQ(written(), "c\"c\"c");
  clear(*body);
  // The environment now holds 'c' while the condition names "C"; it is still true because CMP
  // ignores case.
  ASSERT_EQ(raise("when"), 0);
  EXPECT_EQ(written(), "y");
}

// Events made from hand-built streams, for operands the compiler never writes: a style
// attribute code without a slot.
class HandBuilt : public Statements {
 protected:
  static constexpr int32_t no_slot = 692;
  // Positions, counted from 1, in the string list that make() hands to the manager: "p", "", "x".
  // The two must be kept in step.
  static constexpr int16_t id_p = 1, id_empty = 2, id_x = 3;

  // The value goes into the stream only for kinds that carry one; for a literal or a line end it
  // is ignored.
  struct Op {
    int32_t kind;
    int16_t id;
    int32_t value;
  };
  // One statement (kind, optional condition, operands) as an event's begin list.
  host::Object* make(int32_t statement, const std::vector<Op>& operands,
                     const std::vector<Op>& condition = {}, int32_t condition_kind = 0) {
    // Tags and numbers must be written in the order in which restore() reads them: the list head,
    // the statement, its optional condition, then the operands. Each count stands ahead of the
    // operands it counts.
    kernel::EventStreamWriter w;
    w.tag(host::event_tag::begin_list);
    w.put32(1);
    w.put32(0);
    w.tag(host::event_tag::statement);
    w.put32(statement);
    auto write = [&](const std::vector<Op>& ops) {
      w.tag(host::event_tag::operands);
      for (const Op& o : ops) {
        w.put32(o.kind);
        w.put16(o.id);
        // A value written for a kind that has none would be read as the start of the next operand.
        if (host::operand_kind::has_value(o.kind)) w.put32(o.value);
      }
    };
    // Kind 0 stands for "no condition"; condition operands passed with it are not written.
    if (condition_kind) {
      w.tag(host::event_tag::condition);
      w.put32(condition_kind);
      w.put32(0);
      w.put32(static_cast<int32_t>(condition.size()));
      write(condition);
    }
    w.tag(host::event_tag::operand_count);
    w.put32(static_cast<int32_t>(operands.size()));
    write(operands);
    w.tag(host::event_tag::end);
    host::Object* e = new_event(manager({"p", "", "x"}));
    EXPECT_EQ(restore(e, w.bytes()), 0);
    return e;
  }
  // A tagset must be loaded first, since the event runs in its body. The event is passed as an
  // object, so it needs no name in that tagset. Indentation is not reset here, unlike in run().
  std::string run_event(host::Object* e, std::vector<AttributeItem> attributes) {
    clear(*body);
    EXPECT_EQ(raise(*body, kel::object_item(0, e), std::move(attributes)), 0);
    return written();
  }
};

TEST_F(HandBuilt, AStyleAttributeWithoutASlotIsSkipped) {
  // The empty event x is never raised; loading the tagset only provides a body for the hand-built
  // events.
  load("define tagset h; define event x; end; end;", "h");
  // This item is what gives the event an environment. Leaving it out, as the last case does, turns
  // the style operand from skipped into empty.
  const AttributeItem styled = text(380, "S");
  const AttributeItem v = text(287, "v");
  const Op p{ok::literal, id_p, 0}, style{ok::style, 0, no_slot}, value{ok::variable, 0, 45},
      nl{ok::line_end, 0, 0};
  // Skipped differs from empty. After an empty operand both the "p" and the NL are dropped. After
  // a skipped one the "p" still waits for the next value and is written with it ("pv"); if an NL
  // comes next, the "p" is lost but the line end stays.
  const struct Case {
    const char* what;
    std::vector<Op> operands;
    std::vector<AttributeItem> attributes;
    const char* written;
  } cases[] = {
      {"keeps the prefix", {p, style, value}, {styled, v}, "pv"},
      {"leaves the NL", {p, style, nl}, {styled}, "\n"},
      {"with no environment it is empty", {p, style, nl}, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_event(make(host::statement_kind::put, c.operands), c.attributes), c.written)
        << c.what;
  }
}

TEST_F(HandBuilt, AConditionSkipsAStyleAttributeWithoutASlot) {
  load("define tagset h; define event x; end; end;", "h");
  const Op style{ok::style, 0, no_slot}, x{ok::literal, id_x, 0}, empty{ok::literal, id_empty, 0},
      p{ok::literal, id_p, 0};
  namespace ck = host::condition_kind;
  // Position matters for a skipped operand. As the first of several it makes CMP false, later it
  // is ignored, so {x, style} has nothing left to compare and is true. For ANY it counts only in
  // first place: {style, empty} is true and {empty, style} is false. EXISTS treats it as set.
  const struct Case {
    const char* what;
    int32_t kind;
    std::vector<Op> operands;
    bool runs;
  } cases[] = {
      {"cmp: a skipped first operand with others", ck::all_equal, {style, x}, false},
      {"cmp: a skipped first operand alone", ck::all_equal, {style}, true},
      {"cmp: a later one is passed over", ck::all_equal, {x, style, x}, true},
      {"cmp: a skipped second operand of two", ck::all_equal, {x, style}, true},
      {"cmp: an empty operand before a skipped one", ck::all_equal, {empty, style}, true},
      {"cmp: an empty operand after a text", ck::all_equal, {x, empty}, false},
      {"any: a skipped operand alone", ck::any, {style}, true},
      {"any: an empty operand alone", ck::any, {empty}, false},
      {"any: a skipped first operand", ck::any, {style, empty}, true},
      {"any: a skipped later operand", ck::any, {empty, style}, false},
      {"exists: skipped", ck::all_set, {style}, true},
      {"exists: skipped and empty", ck::all_set, {style, empty}, false},
      {"exists: empty", ck::all_set, {empty}, false},
      {"exists: a text", ck::all_set, {x}, true},
      {"another kind is always true", 9, {empty}, true},
  };
  for (const Case& c : cases) {
    // Every case gets item 380, so the style operand is skipped and not merely empty for want of
    // an environment.
    EXPECT_EQ(run_event(make(host::statement_kind::put, {p}, c.operands, c.kind), {text(380, "S")}),
              c.runs ? "p" : "")
        << c.what;
  }
}

TEST_F(Statements, MacroVariablesAreWrittenAndGivenBack) {
  k.macros().set("m1", "one");
  // Set as M2 but declared as m2: macro names match whatever their case. The value differs from m1
  // only in case, which CMP ignores.
  k.macros().set("M2", "ONE");
  k.macros().set("n", "42");
  const std::string declared = "mvar m1 m2 absent; nmvar n;";
  // An absent variable acts like an empty value and takes the NL after it along. A statement that
  // starts with a macro variable gets no indentation, unlike one that starts with an attribute
  // value.
  const struct Case {
    const char* statements;
    const char* written;
  } cases[] = {
      {"put \"<\" m1 \">\";", "<one>"},
      {"put m1 nl;", "one\n"},
      {"put absent nl \"x\";", "x"},
      {"put n;", "42"},
      {"ndent; put m1;", "one"},
      {"put \"y\" / if cmp(m1, m2);", "y"},
      {"put \"y\" / if cmp(m1, m2, absent);", ""},
      {"put \"y\" / if cmp(\"ONE\", m1);", "y"},
      {"put \"y\" / if cmp(m1, \"two\");", ""},
      {"put \"y\" / if exists(m1);", "y"},
      {"put \"y\" / if !any(absent);", "y"},
      {"put \"y\" / if any(absent, m2);", "y"},
      {"put \"y\" / if exists(m1, absent);", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.statements, {}, declared), c.written) << c.statements;
    // Each text fetched from the macro table must be handed back, also when it was only read for a
    // condition that turned out false.
    EXPECT_EQ(k.macros().outstanding(), 0u) << c.statements;
  }
}

// Each statement needs more pieces than the list holds, so it has to be written out in several
// parts without losing, repeating or reordering any. Numbered words make such a slip visible.
TEST_F(Statements, APutOf300OperandsWritesEveryPieceInOrder) {
  k.macros().set("m", "M");
  std::string literals, lines, values, expected_literals, expected_lines;
  for (int i = 0; i < 300; ++i) {
    const std::string word = "p" + std::to_string(i);
    literals += " \"" + word + "\"";
    expected_literals += word;
  }
  // 150 lines are enough here, since every line takes two pieces, its indentation and its text.
  for (int i = 0; i < 150; ++i) {
    const std::string word = "l" + std::to_string(i);
    lines += " \"" + word + "\" nl";
    expected_lines += "  " + word + "\n";
  }
  for (int i = 0; i < 300; ++i) values += " value";
  // For the macro case the last literal is cut off at its leading blank, and p299 is cut from the
  // expected text at its last 'p', so the output must end in "p298M".
  const struct Case {
    const char* what;
    std::string statements;
    std::string written;
  } cases[] = {
      {"literals", "put" + literals + ";", expected_literals},
      {"indented lines: a blank piece and a text piece each", "ndent; put" + lines + ";",
       expected_lines},
      {"values", "put" + values + ";", std::string(300, 'v')},
      {"quoted values", "putq" + values + ";", [] {
         std::string q;
         for (int i = 0; i < 300; ++i) q += "\"v\"";
         return q;
       }()},
      {"a macro variable after 299 literals", "put" + literals.substr(0, literals.rfind(' ')) + " m;",
       expected_literals.substr(0, expected_literals.rfind('p')) + "M"},
      {"two statements of 150 lines", "ndent; put" + lines + "; put" + lines + ";",
       expected_lines + expected_lines},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.statements, {text(287, "v")}, "mvar m;"), c.written) << c.what;
    EXPECT_EQ(body->put.piece_count, 0) << c.what;
  }
}

TEST_F(Statements, ABlockWithoutMemoryEndsTheCall) {
  load("define tagset b; define event blocks; block other; put \"x\"; end;"
       " define event other; put \"o\"; end; end;",
       "b");
  // The event is looked up before the failure is armed, so that the allocation that fails is one
  // made by the raise itself.
  host::Object* blocks = event("blocks");
  k.memory().fail_nth(1);
  EXPECT_EQ(raise(*body, kel::object_item(0, blocks)), host::status::no_memory);
  k.memory().clear_failures();
  // The failed BLOCK leaves nothing blocked, and the PUT after it does not run. That is why
  // "other" still writes its "o" once memory is back.
  EXPECT_EQ(body->state.blocked, nullptr);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(raise("other"), 0);
  EXPECT_EQ(written(), "o");
}

}  // namespace
