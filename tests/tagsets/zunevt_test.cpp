// TEMPLATE.EVENT: the records restore builds from a compiled event stream, the damaged
// streams it rejects (each logged once and answered with the quiet status), resolve's target
// words and style, begin_end, the route of kelxml's main, and a fuzz run of truncated and
// corrupted streams.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "kernel/tagsets/event_stream.h"
#include "kernel/objects/modules.h"
#include "tests/tagsets/template_fixture.h"

namespace {

using namespace template_tests;
namespace tag = host::event_tag;
namespace ok = host::operand_kind;

// The string ids of the events these tests restore.
const std::vector<std::string> texts = {"<td", "VALUE", "x", "row", "HTMLCLASS", "Header"};
// Ids are the 1-based positions in texts, so the first entry has id 1. Reordering that list means
// renumbering these constants, while 0 is used for an operand without a text.
constexpr int16_t id_td = 1, id_value = 2, id_x = 3, id_row = 4, id_htmlclass = 5;

// Writes an event stream field by field, and each call returns the stream so that a chain reads
// like the records it makes. It checks nothing about order, counts or kinds, which lets the tests
// build damaged streams as easily as valid ones.
class Stream {
 public:
  Stream& tag(int16_t t) {
    w_.tag(t);
    return *this;
  }
  Stream& i32(int32_t v) {
    w_.put32(v);
    return *this;
  }
  Stream& i16(int16_t v) {
    w_.put16(v);
    return *this;
  }
  // A list record: its tag, the number of statements that follow, and the mark.
  Stream& list(int16_t which, int32_t n, int32_t mark) { return tag(which).i32(n).i32(mark); }
  // Inside this class tag is a method as well as the namespace alias. A name before :: is looked
  // up only among namespaces and types, so both uses work on one line.
  Stream& statement(int32_t kind) { return tag(tag::statement).i32(kind); }
  // Writes the kind, the string id and, only if given, a value word. The valid streams here give
  // that word to variable and style operands and leave it out for literals and line ends; a wrong
  // choice shifts everything after it.
  Stream& operand(int32_t kind, int16_t id, std::optional<int32_t> value = std::nullopt) {
    i32(kind).i16(id);
    if (value) i32(*value);
    return *this;
  }
  std::vector<uint8_t> bytes() const { return w_.bytes(); }

 private:
  kernel::EventStreamWriter w_;
};

class EventRestore : public TemplateTest {
 protected:
  // Restores a stream into a new event with its own string manager. The event comes back even when
  // restore refuses, so that a test can look at what was left in it; the result goes into status.
  host::Object* event(const std::vector<uint8_t>& stream, host::Status* status) {
    host::Object* e = new_event(manager(texts));
    *status = restore(e, stream);
    return e;
  }
};

TEST_F(EventRestore, AnEmptyBeginListGivesAnEventWithoutStatements) {
  // Starts at -1, so that the 0 expected below can only come from restore.
  host::Status status = -1;
  host::Object* e = event(Stream().list(tag::begin_list, 0, 0).tag(tag::end).bytes(), &status);
  EXPECT_EQ(status, 0);
  const EventFields& f = fields(e);
  EXPECT_EQ(f.begin, nullptr);
  EXPECT_EQ(f.begin_count, 0);
  EXPECT_EQ(f.finish, nullptr);
  EXPECT_EQ(f.finish_count, 0);
  // Tests the event bit alone, so other flags may be set beside it.
  EXPECT_EQ(part(e).flags & host::template_flags::event, host::template_flags::event)
      << "new marks it an event";
}

TEST_F(EventRestore, ConditionOperandsAndStatementOperandsGoWhereTheyBelong) {
  // 1603, 120 (kind, negate, count 2), 2689 with 2 operands, then 505 and 2689.
  // clang-format off: one record per line
  const auto stream = Stream()
      .list(tag::begin_list, 1, 1)
      .statement(host::statement_kind::put)
      .tag(tag::condition).i32(host::condition_kind::all_equal).i32(1).i32(2)
      .tag(tag::operands).operand(ok::variable, id_value, 45).operand(ok::literal, id_x)
      .tag(tag::operand_count).i32(3)
      .tag(tag::operands).operand(ok::literal, id_td).operand(ok::style, id_htmlclass, 1859)
          .operand(ok::line_end, 0)
      .tag(tag::end)
      .bytes();
  // clang-format on
  host::Status status = -1;
  // Two operand records follow one statement, and the count before each decides its owner: the
  // condition announces 2, so the first two operands are its own, and the later count of 3 claims
  // the next three for the statement.
  host::Object* e = event(stream, &status);
  ASSERT_EQ(status, 0);
  const EventFields& f = fields(e);
  EXPECT_EQ(f.begin_count, 1);
  // The mark is the third word of the list record, kept as it was written.
  EXPECT_EQ(f.begin_mark, 1);
  const auto statements = chain(f.begin);
  ASSERT_EQ(statements.size(), 1u);
  const Statement* s = statements[0];
  EXPECT_EQ(s->kind, host::statement_kind::put);
  ASSERT_NE(s->condition, nullptr);
  EXPECT_EQ(s->condition->kind, host::condition_kind::all_equal);
  EXPECT_EQ(s->condition->negate, 1);
  EXPECT_EQ(s->condition->count, 2);
  const auto tested = chain(s->condition->operands);
  ASSERT_EQ(tested.size(), 2u);
  EXPECT_EQ(tested[0]->kind, ok::variable);
  EXPECT_EQ(tested[0]->value.number, 45);
  // The reference is the one zunrstr gives for the same id, so it can be compared by pointer.
  EXPECT_EQ(tested[0]->reference, zunrstr(part(e).string_manager, id_value));
  EXPECT_EQ(tested[1]->kind, ok::literal);
  EXPECT_EQ(text(tested[1]), "x");
  // A literal has no value word in the stream; its value is its text reference.
  EXPECT_EQ(tested[1]->value.reference, tested[1]->reference);

  const auto written = chain(s->operands);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(text(written[0]), "<td");
  EXPECT_EQ(written[1]->kind, ok::style);
  EXPECT_EQ(written[1]->value.number, 1859);
  EXPECT_EQ(written[2]->kind, ok::line_end);
  // The line end was written with id 0, which gives no reference and is not an error.
  EXPECT_EQ(written[2]->reference, nullptr);
}

TEST_F(EventRestore, ListsChainTheirStatementsAndNamedStatementsKeepTheirName) {
  // clang-format off: one record per line
  const auto stream = Stream()
      .list(tag::begin_list, 2, 1)
      .statement(host::statement_kind::trigger).tag(tag::event_name).i16(id_row).i32(0x102)
      .tag(tag::skipped_word).i32(77)
      .statement(host::statement_kind::block).tag(tag::event_name).i16(id_row).i32(0)
      .tag(tag::skipped)
      .list(tag::finish_list, 1, 1)
      .statement(host::statement_kind::ndent)
      .tag(tag::end)
      .bytes();
  // clang-format on
  host::Status status = -1;
  // The skipped records between the statements, one with a word after it and one without, must be
  // read over without ending the list or breaking its chain.
  host::Object* e = event(stream, &status);
  ASSERT_EQ(status, 0);
  const EventFields& f = fields(e);
  const auto begin = chain(f.begin);
  ASSERT_EQ(begin.size(), 2u);
  EXPECT_EQ(begin[0], f.begin);
  // Code may step through a list by index or by its links, so both orders have to agree.
  EXPECT_EQ(begin[1], f.begin + 1) << "records are consecutive as well as chained";
  EXPECT_EQ(name(begin[0]), "row");
  // The stream holds 0x102; its low byte 0x02 is the mode, and the 0x100 above it is dropped.
  EXPECT_EQ(begin[0]->trigger_mode, host::trigger_mode::finish) << "the low byte of the mode";
  EXPECT_EQ(begin[0]->event_name, begin[1]->event_name) << "one text, one reference";
  ASSERT_EQ(chain(f.finish).size(), 1u);
  EXPECT_EQ(f.finish->kind, host::statement_kind::ndent);
  EXPECT_EQ(f.finish_count, 1);
}

// A statement takes the answer of the condition before it only when the two are the same
// test of literals, event variables and style values, and the statement between changes
// none of them.
TEST_F(EventRestore, MarksTheConditionsThatRepeatTheOneBefore) {
  // The statements of event a are in the same order as the rows of the expected table, so adding
  // one here needs a row at the same place there. Each group varies one thing: the literal, the
  // negation, the operands, the kind of variable, or the statement in between.
  compile(R"(define tagset repeats;
    mvar m; dynamic d;
    define event a;
      put "<th" / if cmp(section, "head");
      break / if cmp(section, "head");
      put "a" / if cmp(section, "foot");
      put htmlclass / if cmp(section, "foot");
      put "b" / if cmp(section, "foot");
      put "c" / if !cmp(section, "foot");
      put "d" / if !cmp(section, "foot");
      trigger b / if !cmp(section, "foot");
      put "e" / if !cmp(section, "foot");
      put "f" / if cmp(section, "body");
      put "g" / if cmp(label, "body");
      put "h" / if any(m);
      put "i" / if any(m);
      put "j" / if exists(d);
      put "k" / if exists(d);
      put "l";
      put "m" / if exists(value, label);
      ndent / if exists(value, label);
      put "n" / if exists(value);
      putl "o" value nl / if exists(value);
      put "p" / if exists(value);
    end;
    define event b; put "b"; end;
  end;)");
  const kernel::CompiledTagset* t = k.templates().tagsets().compiled("repeats");
  ASSERT_NE(t, nullptr);
  ASSERT_FALSE(t->events.empty());
  // The stream refers to texts by id, so the manager must be built from the strings of the same
  // compiled tagset.
  host::Object* e = new_event(manager(t->strings));
  ASSERT_EQ(restore(e, t->events[0].stream), 0);
  // A row says whether the statement may take over the answer of the condition just before it. A
  // PUT of a literal keeps the answer valid, a PUT of a style value or a TRIGGER does not, and
  // macro and dynamic variables are tested again every time.
  const struct {
    const char* what;
    int8_t repeats;
  } expected[] = {
      {"the first", 0},
      {"the same test after a PUT of a literal", 1},
      {"another literal, after a BREAK", 0},
      {"again, after a PUT of a literal", 1},
      {"after a PUT of a style value", 0},
      {"negated", 0},
      {"the same negated test", 1},
      {"a TRIGGER after a PUT", 1},
      {"after a TRIGGER", 0},
      {"not negated, another literal", 0},
      {"another variable", 0},
      {"a macro variable", 0},
      {"a macro variable again", 0},
      {"a dynamic variable", 0},
      {"a dynamic variable again", 0},
      {"no condition", 0},
      {"after a statement without one", 0},
      {"an NDENT after a PUT", 1},
      {"fewer operands", 0},
      {"after an NDENT, with a PUTL of a variable and NL", 1},
      {"after that PUTL", 1},
  };
  const auto statements = chain(fields(e).begin);
  // Must stop the test on a mismatch, as the loop below indexes expected by statement number.
  ASSERT_EQ(statements.size(), std::size(expected));
  for (size_t i = 0; i < statements.size(); ++i)
    EXPECT_EQ(statements[i]->repeats_condition, expected[i].repeats) << i << ": " << expected[i].what;
}

TEST_F(EventRestore, EveryDamagedStreamIsRejectedOnceLoggedAndLeavesNoLists) {
  // Opens a begin list with room for one statement. The auto return type gives a Stream by value,
  // so the temporary's reference is copied before it dies and each case extends a stream of its
  // own.
  auto begin1 = [] { return Stream().list(tag::begin_list, 1, 0); };
  // The same with that one statement filled by a PUT, so a case can go straight to the record it
  // damages.
  auto put = [&] { return begin1().statement(host::statement_kind::put); };
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  } cases[] = {
      {"a condition before any statement",
       begin1().tag(tag::condition).i32(1).i32(0).i32(0).tag(tag::end).bytes()},
      {"an operand count before any statement",
       begin1().tag(tag::operand_count).i32(1).tag(tag::end).bytes()},
      {"operands before any statement", begin1().tag(tag::operands).tag(tag::end).bytes()},
      {"an event name before any statement",
       begin1().tag(tag::event_name).i16(id_row).i32(0).tag(tag::end).bytes()},
      {"a statement with no list open", Stream().statement(0).tag(tag::end).bytes()},
      {"a statement in a list of none",
       Stream().list(tag::begin_list, 0, 0).statement(0).tag(tag::end).bytes()},
      {"more statements than the list holds", put().statement(0).tag(tag::end).bytes()},
      {"fewer statements than the list holds",
       Stream().list(tag::begin_list, 2, 0).statement(0).tag(tag::end).bytes()},
      {"a negative list count", Stream().list(tag::begin_list, -1, 0).tag(tag::end).bytes()},
      {"a list count the stream cannot hold",
       Stream().list(tag::begin_list, 1000, 0).tag(tag::end).bytes()},
      {"a list count past the int16 records",
       [] {
         Stream s;
         // 40000 is more than an int16 can hold, 32767 at most. The padding gives four records for
         // each promised statement, so the count is refused for its size and not because the
         // stream is too short for it.
         s.list(tag::begin_list, 40000, 0);
         for (int i = 0; i < 40000 * 4; ++i)
           s.tag(tag::skipped);  // room enough for 40000 statements
         return s.tag(tag::end).bytes();
       }()},
      {"a second begin list",
       Stream().list(tag::begin_list, 0, 0).list(tag::begin_list, 0, 0).tag(tag::end).bytes()},
      {"a negative condition count",
       put().tag(tag::condition).i32(1).i32(0).i32(-1).tag(tag::end).bytes()},
      {"a negate word other than 0 or 1",
       put().tag(tag::condition).i32(1).i32(2).i32(0).tag(tag::end).bytes()},
      {"a negative operand count", put().tag(tag::operand_count).i32(-5).tag(tag::end).bytes()},
      {"operands nobody counted",
       put().tag(tag::operands).operand(ok::literal, id_x).tag(tag::end).bytes()},
      {"a condition whose operands never come",
       put().tag(tag::condition).i32(1).i32(0).i32(1).tag(tag::end).bytes()},
      {"an operand count the stream cannot hold",
       put().tag(tag::operand_count).i32(0x7FFFFFFF).tag(tag::operands).tag(tag::end).bytes()},
      {"a variable operand past 45", put()
                                         .tag(tag::operand_count)
                                         .i32(1)
                                         .tag(tag::operands)
                                         .operand(ok::variable, id_value, 46)
                                         .tag(tag::end)
                                         .bytes()},
      {"a negative variable operand", put()
                                          .tag(tag::operand_count)
                                          .i32(1)
                                          .tag(tag::operands)
                                          .operand(ok::variable, id_value, -1)
                                          .tag(tag::end)
                                          .bytes()},
      {"an operand kind past 7", put()
                                     .tag(tag::operand_count)
                                     .i32(1)
                                     .tag(tag::operands)
                                     .operand(8, id_x)
                                     .tag(tag::end)
                                     .bytes()},
      {"a string id that restores nothing", put()
                                                .tag(tag::operand_count)
                                                .i32(1)
                                                .tag(tag::operands)
                                                .operand(ok::literal, 99)
                                                .tag(tag::end)
                                                .bytes()},
      {"an event name on a PUT",
       put().tag(tag::event_name).i16(id_row).i32(0).tag(tag::end).bytes()},
      {"operands on a TRIGGER", begin1()
                                    .statement(host::statement_kind::trigger)
                                    .tag(tag::operand_count)
                                    .i32(1)
                                    .tag(tag::operands)
                                    .operand(ok::literal, id_x)
                                    .tag(tag::end)
                                    .bytes()},
      {"an unknown tag", begin1().tag(999).bytes()},
      {"no end", put().bytes()},
      {"a record cut short", Stream().tag(tag::begin_list).i32(1).bytes()},
      {"nothing at all", {}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the one record counted below belongs to this stream.
    k.log().clear();
    host::Status status = 0;
    host::Object* e = event(c.stream, &status);
    // The caller gets the quiet status while the log names the damage, so a caller that sees the
    // quiet status need not report it again.
    EXPECT_EQ(status, host::status::tagset_quiet) << c.what;
    EXPECT_TRUE(logged_status(host::status::damaged_event_stream)) << c.what;
    EXPECT_EQ(k.log().records().size(), 1u) << c.what << ": logged once";
    const EventFields& f = fields(e);
    // Holds also where the damage comes late, as with a second begin list after a good first one:
    // nothing half built stays in the event.
    EXPECT_EQ(f.begin, nullptr) << c.what;
    EXPECT_EQ(f.begin_count, 0) << c.what;
    EXPECT_EQ(f.finish, nullptr) << c.what;
    k.objects().destroy(e);
  }
}

TEST_F(EventRestore, AMissingCursorIsRefusedQuietlyAfterOneMessage) {
  host::Object* e = new_event(manager(texts));
  host::Object* manager_word = part(e).string_manager;
  // Built by hand to call wobmth directly: the first item is the cursor, passed as null, and the
  // second the address of a valid string manager, so the cursor alone is at fault.
  kel::ItemList items{kel::address_item(0, nullptr), kel::address_item(0, &manager_word)};
  EXPECT_EQ(wobmth(e, nullptr, host::template_selector::restore, items.count(), items.data()),
            host::status::tagset_quiet);
  EXPECT_TRUE(logged_status(host::status::bad_request));
}

TEST_F(EventRestore, RunningOutOfMemoryIsReportedOnceAsTheQuietStatus) {
  // A valid stream with one statement, so that restore has a record to allocate.
  const auto stream = Stream().list(tag::begin_list, 1, 0).statement(0).tag(tag::end).bytes();
  host::Object* e = new_event(manager(texts));
  // Set after the event and its manager exist, so the failure falls within restore and not in the
  // setup.
  k.memory().fail_nth(1);
  EXPECT_EQ(restore(e, stream), host::status::tagset_quiet);
  k.memory().clear_failures();
  EXPECT_TRUE(logged_status(host::status::no_memory));
}

TEST_F(EventRestore, EveryCutOfACompiledStreamIsRejected) {
  // A tagset with both lists, a negated condition over several operands, a trigger with a mode and
  // a block, so that the cuts fall inside many kinds of record.
  compile(R"(define tagset cut;
    mvar m;
    define event e;
      start:
        put "<td" htmlclass value nl / if !cmp(state, "start", m);
        trigger row start;
        block row;
      finish:
        putl "</td>";
    end;
  end;)");
  const kernel::CompiledTagset* t = k.templates().tagsets().compiled("cut");
  ASSERT_NE(t, nullptr);
  const std::vector<uint8_t>& full = t->event("e")->stream;
  host::Object* manager_of_tagset = manager(t->strings);
  // Runs over the proper prefixes, from the empty one to the one lacking just the last byte. None
  // holds the complete end record, so restore must refuse them all, whether the cut falls inside a
  // record or between two.
  for (size_t length = 0; length < full.size(); ++length) {
    host::Object* e = new_event(manager_of_tagset);
    const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(length));
    EXPECT_EQ(restore(e, cut), host::status::tagset_quiet) << "cut at " << length;
    k.objects().destroy(e);
  }
  // The counterpart: the whole stream is accepted by the same manager, so the refusals came from
  // the cuts. The begin list holds the put, the trigger and the block, the finish list the putl.
  host::Object* e = new_event(manager_of_tagset);
  EXPECT_EQ(restore(e, full), 0);
  EXPECT_EQ(fields(e).begin_count, 3);
  EXPECT_EQ(fields(e).finish_count, 1);
}

// Deterministic pseudo-random mutations of compiled streams: whatever restore is given, it
// either builds records that hold together or refuses with the quiet status.
TEST_F(EventRestore, TruncatedAndCorruptedStreamsNeverBreakRestore) {
  // Event a brings many statement kinds, b a style and a target, and c no statements at all, so
  // the mutations start from streams of different shapes.
  compile(R"(define tagset fuzz;
    mvar m; dynamic d;
    define event a;
      start:
        put "<td" " class=" htmlclass ">" nl / if any(value, m, d);
        putq value;
        putl label / when !exists(name);
        trigger b finish;
        block b;
        unblock b;
        ndent; xdent;
        break / if cmp(state, "finish");
      finish:
        put "</td>" nl;
    end;
    define event b; style = Header; target = contents; put "b"; end;
    define event c; end;
  end;)");
  const kernel::CompiledTagset* t = k.templates().tagsets().compiled("fuzz");
  ASSERT_NE(t, nullptr);
  host::Object* strings = manager(t->strings);
  std::vector<std::vector<uint8_t>> seeds;
  for (const kernel::CompiledEvent& e : t->events) seeds.push_back(e.stream);

  // A fixed seed makes each run produce the same streams, so the round number in a failure message
  // is enough to find it again.
  uint64_t state = 0x9E3779B97F4A7C15u;
  // A linear congruential generator on unsigned 64-bit wraparound. The result comes from the high
  // bits, as the low bits of such a generator repeat after short periods. A bound of 0 gives 0
  // instead of dividing by zero.
  auto next = [&](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return bound ? (state >> 33) % bound : 0;
  };
  constexpr int16_t tags[] = {
      tag::begin_list, tag::finish_list, tag::statement,    tag::condition, tag::operand_count,
      tag::operands,   tag::event_name,  tag::skipped_word, tag::skipped,   tag::end};
  // 45 and 46 lie on either side of the limit for variable operands, 0x7FFF and 0x8000 on either
  // side of the int16 range; the others aim at counts.
  constexpr int32_t extremes[] = {INT_MIN, -1, 0, 1, 45, 46, 0x7FFF, 0x8000, INT_MAX};
  int accepted = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> s = seeds[next(seeds.size())];
    const int mutations = 1 + static_cast<int>(next(4));
    // Stops once a cut has emptied the stream, since the byte flip and the repeat both need at
    // least one byte.
    for (int m = 0; m < mutations && !s.empty(); ++m) {
      switch (next(5)) {
        case 0:  // cut
          // The new length runs from 0 to the full size, so a cut may also change nothing.
          s.resize(next(s.size() + 1));
          break;
        case 1:  // flip a byte
          // The mask is 1 to 255 and not 0, so the byte does change.
          s[next(s.size())] ^= static_cast<uint8_t>(1 + next(255));
          break;
        case 2: {  // a tag where a value was
          // Picks an even offset. With 7 bytes that is 0, 2 or 4; with a single byte it is 0, and
          // the check below then skips the write, as the second byte would lie outside.
          const size_t at = next(s.size() / 2) * 2;
          const int16_t t16 = tags[next(std::size(tags))];
          if (at + 1 < s.size()) {
            // Low byte first, and the same order is used for the 32-bit values below.
            s[at] = static_cast<uint8_t>(t16);
            s[at + 1] = static_cast<uint8_t>(t16 >> 8);
          }
          break;
        }
        case 3: {  // an extreme 32-bit value
          const size_t at = next(s.size() / 4) * 4;
          const auto v = static_cast<uint32_t>(extremes[next(std::size(extremes))]);
          // A stream shorter than 4 bytes gives offset 0, and the second test ends the write at
          // the last byte.
          for (size_t i = 0; i < 4 && at + i < s.size(); ++i)
            s[at + i] = static_cast<uint8_t>(v >> (8 * i));
          break;
        }
        default: {  // a stretch repeated
          // At most 32 bytes, and no more than are left after from: with 10 bytes and from at 7
          // the length is 0 to 3. The initialisation of length relies on from being declared
          // first.
          const size_t from = next(s.size()),
                       length = next(std::min<size_t>(32, s.size() - from) + 1);
          // Copied out first, because insert may move the vector's storage and must not read from
          // the vector it is changing.
          const std::vector<uint8_t> copy(s.begin() + static_cast<long>(from),
                                          s.begin() + static_cast<long>(from + length));
          s.insert(s.begin() + static_cast<long>(next(s.size() + 1)), copy.begin(), copy.end());
          break;
        }
      }
    }
    host::Object* e = new_event(strings);
    const host::Status status = restore(e, s);
    // Cleared each round so that the log does not grow over the 3000 rounds.
    k.log().clear();
    if (status == 0) {
      ++accepted;
      const EventFields& f = fields(e);
      // A mutation can still leave a valid stream, so acceptance is no failure; what has to hold
      // is that the records agree with their counts. Both lists go through the same checks.
      for (auto [first, n] :
           {std::pair{f.begin, f.begin_count}, std::pair{f.finish, f.finish_count}}) {
        ASSERT_EQ(chain(first).size(), static_cast<size_t>(n)) << "round " << round;
        for (const Statement* st : chain(first)) {
          if (const Condition* c = st->condition) {
            ASSERT_EQ(chain(c->operands).size(), static_cast<size_t>(c->count));
          }
          // Statements that name an event take no operands, so there is no operand list to walk.
          if (host::statement_kind::names_event(st->kind)) continue;
          for (const Operand* o : chain(st->operands)) {
            ASSERT_GE(o->kind, 0);
            ASSERT_LE(o->kind, ok::last);
            if (o->kind == ok::variable) {
              // The cast turns a negative number into a very large one, -1 into 4294967295, so
              // this one comparison checks the whole range 0 to 45.
              ASSERT_LT(static_cast<uint32_t>(o->value.number), 46u);
            }
          }
        }
      }
    } else {
      ++refused;
      ASSERT_EQ(status, host::status::tagset_quiet) << "round " << round;
    }
    k.objects().destroy(e);
  }
  EXPECT_GT(accepted, 0) << "some mutations leave a valid stream";
  // Together with the check above, this guards the test itself: mutations that were all refused,
  // or hardly ever, would prove little.
  EXPECT_GT(refused, 1000);
}

// Tests resolve and begin_end on events whose attributes are put in place by hand, with no
// compiled tagset behind them.
class EventResolve : public TemplateTest {
 protected:
  // An event whose stored attributes are those given (texts, by code).
  host::Object* stored_event(std::vector<std::pair<int16_t, std::string>> stored) {
    // The strings keep the order of the attributes, so attribute i has its text under id i + 1.
    std::vector<std::string> strings;
    for (const auto& [code, t] : stored) strings.push_back(t);
    host::Object* e = new_event(manager(strings));
    host::TemplatePart& p = part(e);
    // Taken from the event's own pool. The one extra entry keeps the size above zero when nothing
    // is stored; it stays zero and is not counted in attribute_count.
    p.attributes = static_cast<host::AttributeItem*>(e->pool->allocate(
        e->pool, sizeof(host::AttributeItem) * (stored.size() + 1), host::pool_flags::zero_fill));
    for (size_t i = 0; i < stored.size(); ++i) {
      p.attributes[i].code = stored[i].first;
      // The value is a reference from the string manager and not a character pointer, and the type
      // has to say so.
      p.attributes[i].type = host::type::text_reference;
      p.attributes[i].value.address = zunrstr(p.string_manager, static_cast<int32_t>(i + 1));
    }
    p.attribute_count = static_cast<int32_t>(stored.size());
    // An empty begin list is enough here, as resolve is tested on the attributes and not on the
    // statements.
    EXPECT_EQ(restore(e, Stream().list(tag::begin_list, 0, 0).tag(tag::end).bytes()), 0);
    return e;
  }
  // Sends the resolve selector with the tagset as its single item; the tests here leave it null.
  host::Status resolve(host::Object* e, void* tagset = nullptr) {
    kel::ItemList items{kel::object_item(0, tagset)};
    return wobmth(e, nullptr, host::template_selector::resolve, items.count(), items.data());
  }
};

TEST_F(EventResolve, TargetWordsGiveTheirKinds) {
  // The rows pin down the matching: "contents" is found in lower case but "body" is not, a
  // trailing blank is ignored, a longer word such as "CONTENTSX" does not match by its beginning,
  // and an unknown word gives the default target without an error.
  const struct {
    const char* word;
    int32_t kind;
  } cases[] = {
      {"CONTENTS", host::target_kind::contents},
      {"contents", host::target_kind::contents},
      {"Contents", host::target_kind::contents},
      {"BODY", host::target_kind::body},
      {"body", host::target_kind::default_target},
      {"BODY ", host::target_kind::body},
      {"FRAME", host::target_kind::frame},
      {"STYLE", host::target_kind::style},
      {"CODE", host::target_kind::code},
      {"DEFAULT", host::target_kind::default_target},
      {"PAGES", host::target_kind::default_target},
      {"CONTENTSX", host::target_kind::default_target},
  };
  for (const auto& c : cases) {
    host::Object* e = stored_event({{host::template_attr::target, c.word}});
    EXPECT_EQ(resolve(e), 0);
    EXPECT_EQ(fields(e).target, c.kind) << c.word;
  }
  // Without a target attribute resolve still succeeds and leaves the default.
  host::Object* none = stored_event({});
  EXPECT_EQ(resolve(none), 0);
  EXPECT_EQ(fields(none).target, host::target_kind::default_target);
}

TEST_F(EventResolve, KeepsTheStyleAndAResolvedTarget) {
  host::Object* e =
      stored_event({{host::template_attr::style, "Header"}, {host::template_attr::target, "CODE"}});
  EXPECT_EQ(resolve(e), 0);
  // The style was stored first, so its text has id 1. The event keeps the reference and not a copy
  // of the text.
  EXPECT_EQ(fields(e).style, zunrstr(part(e).string_manager, 1));
  EXPECT_EQ(fields(e).target, host::target_kind::code);
  // A target already resolved stays as it is.
  fields(e).target = host::target_kind::frame;
  // The stored word is still CODE, so a second resolve that read it again would overwrite the
  // frame set here.
  EXPECT_EQ(resolve(e), 0);
  EXPECT_EQ(fields(e).target, host::target_kind::frame);
}

TEST_F(EventResolve, BeginEndHandsOutTheLists) {
  host::Status status = -1;
  host::Object* e = new_event(manager(texts));
  // One statement in the begin list and two in the finish list, so that swapped counts would show.
  status = restore(e, Stream()
                          .list(tag::begin_list, 1, 1)
                          .statement(host::statement_kind::ndent)
                          .list(tag::finish_list, 2, 1)
                          .statement(host::statement_kind::xdent)
                          .statement(host::statement_kind::break_list)
                          .tag(tag::end)
                          .bytes());
  ASSERT_EQ(status, 0);
  ASSERT_EQ(resolve(e), 0);
  host::AttributeItem items[7] = {};
  // The caller supplies seven items and the method fills them in by position. The lists come out
  // as the addresses of the event's own records, so they are usable only as long as the event is.
  ASSERT_EQ(wobmth(e, nullptr, host::template_selector::begin_end, 7, items), 0);
  const EventFields& f = fields(e);
  EXPECT_EQ(kel::item_int(items[0]), 1);
  EXPECT_EQ(kel::item_int(items[1]), 1);
  EXPECT_EQ(kel::item_int(items[2]), 1);
  EXPECT_EQ(items[3].type, host::type::address);
  EXPECT_EQ(kel::item_object(items[3]), f.begin);
  // The finish list's count comes before its address, and the target kind takes the last item.
  EXPECT_EQ(kel::item_int(items[4]), 2);
  EXPECT_EQ(kel::item_object(items[5]), f.finish);
  EXPECT_EQ(kel::item_int(items[6]), host::target_kind::default_target);
}

TEST_F(EventResolve, TracesEachMethodWhenTheSwitchIsOn) {
  host::Object* e = new_event(manager(texts));
  // Added with |= so that the flags already set, the event mark among them, stay.
  part(e).flags |= host::template_flags::trace;
  // Emptied so that the trace lines found below come from this resolve call. The event has not
  // been restored, and resolve accepts it all the same.
  k.log().clear();
  ASSERT_EQ(resolve(e), 0);
  const std::string log = k.log().all_text();
  EXPECT_NE(log.find("selector 878: Entered."), std::string::npos) << log;
  EXPECT_NE(log.find("selector 878: Exited."), std::string::npos) << log;
}

// Calls the module's main twice, with the class it serves and with one it does not.
TEST_F(TemplateTest, KelxmlRoutesTheEventClassOnly) {
  kernel::Modules::Module* module = nullptr;
  ASSERT_EQ(k.modules().load("kelxml", &module), 0);
  host::ClassLoadRequest* event = k.objects().make_request("Template", "EVENT");
  // main receives the address of a pointer to the request, with a count of 1, and not the request
  // itself.
  void* holder = event;
  EXPECT_EQ(k.modules().call_main(*module, 1, &holder), 0);
  // Found under lower-case names although the request was made as "Template" and "EVENT", so class
  // names compare without regard to case.
  host::ClassNode* node = k.objects().find_class("template", "event");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->parent, k.templates().template_class());

  // Cleared so that the substitutions checked at the end come from the refused request.
  k.log().set_substitutions({});
  holder = k.objects().make_request("template", "tagset");
  EXPECT_EQ(k.modules().call_main(*module, 1, &holder), host::status::no_class);
  // The message gets the class name as requested and the module name in upper case, padded with
  // blanks to eight characters.
  EXPECT_EQ(k.log().substitutions(), (std::vector<std::string>{"tagset", "KELXML  "}));
}

}  // namespace
