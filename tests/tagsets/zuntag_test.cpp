// TEMPLATE.TAGSET restored from the template store: events found by name without regard to
// case, an event the child lacks found in its parent, TRIGGER statements bound to the events
// of the tagset being restored (the parent's inherited events included), the tagset
// attributes with inheritance, parse, and the grammar control blocks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kernel/objects/modules.h"
#include "tests/tagsets/template_fixture.h"

namespace {

using namespace template_tests;

// The child defines header, row and stop itself and has to inherit doc, fallback and rows. It
// changes output_type and stacked_columns and leaves every other setting to the parent. Some names
// differ in case from their definitions (Base, HEADER), and rows triggers a missing event that
// neither tagset defines.
constexpr char base_and_child[] = R"(
  define tagset base;
    output_type = html;
    indent = 2;
    default_event = 'fallback';
    nobreakspace = '&nbsp;';
    split = '<br>';
    map = '<>';
    mapsub = '/&lt;/&gt;/';
    stacked_columns = yes;
    define event doc;
      start:
        put '<doc>' nl;
        trigger header;
      finish:
        put '</doc>' nl;
    end;
    define event header; style = Header; target = contents; put 'base header' nl; end;
    define event fallback; put 'base fallback'; end;
    define event rows; trigger row finish; trigger missing; end;
  end;
  define tagset child;
    parent = Base;
    output_type = xml;
    stacked_columns = no;
    define event header; put 'child header' nl; end;
    define event row; start: put '<row>'; finish: put '</row>'; end;
    define event stop; block HEADER; end;
  end;)";

// The constructor only compiles the source, and nothing is restored until a test looks a tagset
// up. A test can therefore still change a compiled record or arm a memory failure before the first
// restore. GoogleTest builds a new fixture for each test, so a redefinition in one does not reach
// the next through the fixture.
class Tagsets : public TemplateTest {
 protected:
  Tagsets() { compile(base_and_child); }

  host::Object* event(host::Object* tagset, std::string_view name) { return lookup(tagset, name); }
  // The first statement of a kind in an event's begin list.
  const Statement* first(host::Object* event, int32_t kind) {
    // Only the begin list is walked, so a statement in a finish section is not found. A null
    // result means the begin list has no statement of that kind, which one test relies on to show
    // that a new doc has no TRIGGER.
    for (const Statement* s : chain(fields(event).begin)) {
      if (s->kind == kind) return s;
    }
    return nullptr;
  }

  // Asks the tagset for its settings by message. The two leading items are supplied here, so
  // callers list only the attributes they want and read the answers back by the same positions.
  host::Status export_interface(host::Object* tagset, std::vector<host::AttributeItem>& wanted,
                                uint8_t& flags) {
    // Item 0 is an empty object array, and item 1 carries the address of flags, so the flag byte
    // is written straight to the caller's variable.
    std::vector<host::AttributeItem> items = {
        kel::array_item(0, host::type::object_array, nullptr, 0), kel::pointer_item(0, &flags)};
    items.insert(items.end(), wanted.begin(), wanted.end());
    const host::Status s = wobmth(tagset, nullptr, host::template_selector::export_interface,
                                  static_cast<int32_t>(items.size()), items.data());
    // The call filled in the copies held in items, not the caller's vector. Skipping the two
    // leading items puts each answer back in its own place; without this step the caller would
    // still see its initial values.
    std::copy(items.begin() + 2, items.end(), wanted.begin());
    return s;
  }
  std::string reference_text(const host::AttributeItem& item) {
    return std::string(kernel::reference_text(item.value.address));
  }
};

TEST_F(Tagsets, TheStoreFindsTagsetsWithoutRegardToCase) {
  host::Object* child = tagset("child");
  ASSERT_NE(child, nullptr);
  // The same pointer shows that the second look-up gives back the tagset already restored, even
  // though the name is in another case.
  EXPECT_EQ(tagset("CHILD"), child) << "restored once, then found again";
  EXPECT_EQ(child->class_node, k.objects().find_class("TEMPLATE", "TAGSET"));
  EXPECT_EQ(kernel::reference_text(part(child).name), "child");
  EXPECT_EQ(tagset("tagsets.child"), nullptr);
  EXPECT_NE(tagset("base"), nullptr);
  // The two copies of base must differ because their TRIGGER statements do: doc under the child
  // triggers the child's header, while doc in the base looked up by name triggers the base's own.
  EXPECT_NE(tagset("base"), part(child).parent) << "the child's parent is restored for it alone";
}

TEST_F(Tagsets, AnEventTheChildLacksIsItsParents) {
  host::Object* child = tagset("child");
  ASSERT_NE(child, nullptr);
  host::Object* doc = event(child, "DOC");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(kernel::reference_text(part(doc).name), "doc");
  // The pointers are equal, so look-up hands out the parent's event object itself and not a copy
  // made for the child.
  EXPECT_EQ(doc, event(part(child).parent, "doc"));
  host::Object* header = event(child, "header");
  ASSERT_NE(header, nullptr);
  EXPECT_NE(header, event(part(child).parent, "header"))
      << "the child's own header hides the parent's";
  EXPECT_EQ(event(child, "nothing"), nullptr);
  EXPECT_EQ(event(child, ""), nullptr);
}

TEST_F(Tagsets, TriggersBindToTheEventsOfTheTagsetBeingRestored) {
  host::Object* child = tagset("child");
  ASSERT_NE(child, nullptr);
  host::Object* child_header = event(child, "header");
  host::Object* row = event(child, "row");

  // doc is inherited, and its TRIGGER finds the child's header, not the parent's.
  const Statement* trigger = first(event(child, "doc"), host::statement_kind::trigger);
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->triggered_event, child_header);
  EXPECT_EQ(trigger->triggered_begin, fields(child_header).begin);
  // The child's header is a single PUT outside any section, so it counts as one begin statement
  // and no finish statement.
  EXPECT_EQ(trigger->triggered_begin_count, 1);
  EXPECT_EQ(trigger->triggered_finish_count, 0);
  EXPECT_EQ(trigger->triggered_marks, 0) << "the child's header has no sections";
  // The parent's header has a style and a target, but an event that replaces another takes over
  // neither. The child's header sets none, so the length is 0 and the target is the default one.
  EXPECT_EQ(trigger->triggered_style_length, 0);
  EXPECT_EQ(trigger->triggered_target, host::target_kind::default_target);
  EXPECT_EQ(trigger->trigger_mode, host::trigger_mode::plain);

  // rows triggers row, which only the child defines, and an event nobody defines.
  host::Object* rows = event(child, "rows");
  const auto statements = chain(fields(rows).begin);
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0]->triggered_event, row);
  // The source says "trigger row finish", so the mode is finish and not plain. The event has start
  // and finish sections, which the mark of 1 below records, and its finish section holds the
  // single PUT of the closing row tag.
  EXPECT_EQ(statements[0]->trigger_mode, host::trigger_mode::finish);
  EXPECT_EQ(statements[0]->triggered_finish, fields(row).finish);
  EXPECT_EQ(statements[0]->triggered_finish_count, 1);
  EXPECT_EQ(statements[0]->triggered_marks, 1);
  EXPECT_EQ(statements[1]->triggered_event, nullptr)
      << "a TRIGGER of an event the tagset lacks stays inert";
  EXPECT_EQ(statements[1]->triggered_begin, nullptr);
}

TEST_F(Tagsets, TheParentAloneBindsItsOwnEvents) {
  host::Object* base = tagset("base");
  ASSERT_NE(base, nullptr);
  host::Object* header = event(base, "header");
  const Statement* trigger = first(event(base, "doc"), host::statement_kind::trigger);
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->triggered_event, header);
  // The style is given as a pointer and a length, so the string is built from both and does not
  // count on a terminator.
  EXPECT_EQ(std::string(trigger->triggered_style_text, trigger->triggered_style_length), "Header");
  EXPECT_EQ(trigger->triggered_target, host::target_kind::contents);
  EXPECT_EQ(fields(header).target, host::target_kind::contents);
  EXPECT_EQ(kernel::reference_text(fields(header).style), "Header");
  // Restoring the child afterwards leaves the parent's own binding as it was.
  ASSERT_NE(tagset("child"), nullptr);
  EXPECT_EQ(trigger->triggered_event, header);
}

TEST_F(Tagsets, EventNamesAreOneReferenceAcrossTheStore) {
  host::Object* child = tagset("child");
  ASSERT_NE(child, nullptr);
  const Statement* block = first(event(child, "stop"), host::statement_kind::block);
  ASSERT_NE(block, nullptr);
  // The source writes HEADER in capitals, yet the statement holds the very reference that names
  // the header event, so comparing pointers is enough at run time.
  EXPECT_EQ(block->event_name, part(event(child, "header")).name) << "BLOCK compares references";
  // The base's header is a different event object from the child's, but both carry the same name
  // reference.
  EXPECT_EQ(part(event(tagset("base"), "header")).name, block->event_name);
}

TEST_F(Tagsets, ARedefinedParentReachesTheChildLookedUpAfterIt) {
  host::Object* before = tagset("child");
  ASSERT_NE(before, nullptr);
  // Only base is compiled again. The child's source is untouched, but the child restored earlier
  // was built on the old base, so the next look-up has to build a new one.
  compile("define tagset base; define event doc; put 'new doc'; end; end;");
  host::Object* after = tagset("child");
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  host::Object* doc = event(after, "doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(fields(doc).begin_count, 1);
  EXPECT_EQ(first(doc, host::statement_kind::trigger), nullptr) << "the new doc triggers nothing";
  EXPECT_EQ(event(after, "fallback"), nullptr) << "the new base has no fallback";
  EXPECT_NE(event(before, "fallback"), nullptr) << "what was handed out stays";
}

TEST_F(Tagsets, RestoreWithCode233LeavesTheEventsUnresolved) {
  host::Object* unresolved = nullptr;
  // Calling restore directly goes round the look-up by name, and the true argument asks for events
  // whose triggers are not bound.
  ASSERT_EQ(
      k.templates().tagsets().restore(*k.templates().tagsets().compiled("base"), true, &unresolved),
      0);
  host::Object* doc = event(unresolved, "doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(first(doc, host::statement_kind::trigger)->triggered_event, nullptr);
  EXPECT_EQ(fields(doc).target, 0);
  // This tagset came straight from restore and not from a look-up, so the test destroys it itself.
  k.objects().destroy(unresolved);
}

TEST_F(Tagsets, ExportInterfaceAnswersSettingsTheChildInherits) {
  host::Object* child = tagset("child");
  ASSERT_NE(child, nullptr);
  // The checks below use positions in this list, so its order matters: 1 is the indent, 2 the
  // output type, and so on.
  std::vector<host::AttributeItem> wanted = {
      kel::result_item(host::template_attr::default_event, host::type::text_reference),
      kel::result_item(host::template_attr::indent, host::type::int32),
      kel::result_item(host::template_attr::output_type, host::type::text_reference),
      kel::result_item(host::template_attr::space, host::type::text_reference),
      kel::result_item(host::template_attr::split, host::type::text_reference),
      kel::result_item(host::template_attr::map, host::type::text_reference),
      kel::result_item(host::template_attr::map_substitutions, host::type::text_reference),
  };
  // The byte starts with all bits set, so a 0 afterwards proves that the call wrote it. The second
  // call starts from 0 for the same reason, because there the answer must be 1.
  uint8_t flags = 0xFF;
  ASSERT_EQ(export_interface(child, wanted, flags), 0);
  EXPECT_EQ(reference_text(wanted[0]), "fallback");
  EXPECT_EQ(kel::item_int(wanted[1]), 2);
  EXPECT_EQ(reference_text(wanted[2]), "xml") << "the child's own output type";
  // The value set as nobreakspace in the source is answered under the space attribute.
  EXPECT_EQ(reference_text(wanted[3]), "&nbsp;");
  EXPECT_EQ(reference_text(wanted[4]), "<br>");
  EXPECT_EQ(reference_text(wanted[5]), "<>");
  EXPECT_EQ(reference_text(wanted[6]), "/&lt;/&gt;/");
  EXPECT_EQ(flags, 0) << "the child turns stacked columns off";

  flags = 0;
  ASSERT_EQ(export_interface(tagset("base"), wanted, flags), 0);
  EXPECT_EQ(reference_text(wanted[2]), "html");
  EXPECT_EQ(flags, 1);
  // An event's name looked up by the default event's reference finds the event.
  EXPECT_EQ(event(child, reference_text(wanted[0])), event(part(child).parent, "fallback"));
}

TEST_F(Tagsets, ATagsetWithoutSettingsAnswersNothing) {
  compile("define tagset bare; end;");
  host::Object* bare = tagset("bare");
  ASSERT_NE(bare, nullptr);
  std::vector<host::AttributeItem> wanted = {
      kel::result_item(host::template_attr::output_type, host::type::text_reference),
      kel::result_item(host::template_attr::indent, host::type::int32),
  };
  wanted[0].value.address = &wanted;  // anything: the answer must replace it
  // 99 is a value the answer cannot be, so the 0 below shows that a setting found nowhere is
  // written as 0 and not left alone.
  wanted[1].value.integer = 99;
  uint8_t flags = 0xFF;
  ASSERT_EQ(export_interface(bare, wanted, flags), 0);
  EXPECT_EQ(wanted[0].value.address, nullptr);
  EXPECT_EQ(kel::item_int(wanted[1]), 0);
  EXPECT_EQ(flags, 0);
}

TEST_F(Tagsets, ParseCompilesIntoTheStoreAndReportsAFailedParse) {
  host::Object* child = tagset("child");
  ASSERT_NE(child, nullptr);
  // The message goes to the child, but the source names its own tagset, so the result is stored as
  // "parsed" and the child serves only as the receiver.
  kel::ItemList good{
      kel::string_item(0, "define tagset parsed; define event e; put 'p'; end; end;"),
      kel::string_item(host::attr::file_name, "parsed.tpl")};
  EXPECT_EQ(wobmth(child, nullptr, host::template_selector::parse, good.count(), good.data()), 0);
  EXPECT_NE(k.templates().tagsets().compiled("parsed"), nullptr);
  EXPECT_NE(part(child).grammar, nullptr) << "parse hands the host the tagset grammar";

  kel::ItemList bad{kel::string_item(0, "define tagset broken; put;"),
                    kel::string_item(host::attr::file_name, "broken.tpl")};
  EXPECT_TRUE(host::failed(
      wobmth(child, nullptr, host::template_selector::parse, bad.count(), bad.data())));
  EXPECT_EQ(k.templates().tagsets().compiled("broken"), nullptr);
  // Column 23 is where "put" starts: "define tagset broken;" takes columns 1 to 21 and the blank
  // is column 22. The file name in the message is the one passed with the source.
  EXPECT_NE(k.log().all_text().find("broken.tpl, line 1, column 23: expected"), std::string::npos)
      << k.log().all_text();

  host::AttributeItem open =
      kel::result_item(host::template_attr::string_table_open, host::type::int32);
  host::Object* manager = part(child).string_manager;
  ASSERT_EQ(host::call_slot(manager->class_node->get_slot, manager, host::selector::get, 1, &open),
            0);
  EXPECT_EQ(kel::item_int(open), 1) << "the string table is open again after the parse";
}

TEST_F(Tagsets, AnEventThatFailsToRestoreTakesItsTagsetWithIt) {
  // Only a damaged store can do this; the tagset is then not found, and nothing is left.
  kernel::CompiledTagset* record =
      const_cast<kernel::CompiledTagset*>(k.templates().tagsets().compiled("base"));
  // The stream is cut to 3 bytes before base is looked up for the first time. After a look-up the
  // restored tagset would be found again, and the damage would go unnoticed.
  record->events[0].stream.resize(3);
  EXPECT_EQ(tagset("base"), nullptr);
  EXPECT_TRUE(logged_status(host::status::damaged_event_stream));
}

// Memory running out at each allocation in turn of a tagset's first look-up, while its string
// table is loaded into a manager of its own among them: the tagset is not found and "Out of
// memory" is said, or it is found whole, each event under its own name. (A text the manager
// could not keep once moved every later id onto the next text.)
TEST_F(Tagsets, MemoryRunningOutAtTheFirstLookUpLeavesNoTagsetOrAWholeOne) {
  const std::vector<std::string> names = {"doc", "header", "fallback", "rows", "row", "stop"};
  int whole = 0;
  int refused = 0;
  // Each pass fails the nth allocation of one look-up. The sweep ends at the first n beyond the
  // look-up's last allocation, and 400 only caps it.
  for (int32_t n = 1; n <= 400; ++n) {
    const std::string name = "copy" + std::to_string(n);
    std::string source = base_and_child;
    // A tagset restored once is found again without the same work, so each pass needs a name not
    // yet looked up. The 12 characters of "tagset child" become, for n = 3, "tagset copy3".
    source.replace(source.find("tagset child"), 12, "tagset " + name);
    compile(source);
    // Clearing the log here makes the no-memory check below speak for this look-up alone and not
    // for an earlier pass.
    k.log().clear();
    const int64_t failures = k.memory().failure_count();
    k.memory().fail_nth(n);
    host::Object* found = tagset(name);
    // The failure is disarmed before any check, so the event look-ups below cannot run into it.
    k.memory().fail_nth(0);
    // An unchanged count means the armed failure was never reached, so the look-up made fewer than
    // n allocations and must have succeeded.
    if (k.memory().failure_count() == failures) {
      ASSERT_NE(found, nullptr);
      break;  // past the look-up's allocations
    }
    if (!found) {
      EXPECT_TRUE(logged_status(host::status::no_memory)) << "allocation " << n;
      ++refused;
      continue;
    }
    ++whole;
    EXPECT_EQ(kernel::reference_text(part(found).name), name) << "allocation " << n;
    // The names cover the inherited events as well as the child's own. Comparing each event's name
    // with the one asked for catches ids that have slipped to a neighbouring text.
    for (const std::string& e : names) {
      host::Object* got = event(found, e);
      ASSERT_NE(got, nullptr) << e << " at allocation " << n;
      EXPECT_EQ(kernel::reference_text(part(got).name), e) << "allocation " << n;
    }
  }
  EXPECT_GT(refused, 0);
}

class Grammar : public TemplateTest {
 protected:
  host::GrammarRoutine routine(const char* name) {
    kernel::Modules::Module* module = nullptr;
    // These are EXPECT checks because GoogleTest's ASSERT macros work only in functions that
    // return void. The routine therefore goes on, and the null test below keeps dlsym from using a
    // module that did not load.
    EXPECT_EQ(k.modules().load("kelxml", &module), 0);
    auto make =
        module ? reinterpret_cast<host::GrammarRoutine>(dlsym(module->library, name)) : nullptr;
    EXPECT_NE(make, nullptr) << name;
    return make;
  }
  host::GrammarBlock* block(const char* name) {
    host::GrammarRoutine make = routine(name);
    return make ? make() : nullptr;
  }
  // The name of symbol n (from 1) by the index and name tables.
  static std::string symbol(const host::GrammarBlock& b, int n) {
    const auto* names = static_cast<const uint8_t*>(b.tables[host::grammar_table::symbol_names]);
    const auto* index =
        static_cast<const int16_t*>(b.tables[host::grammar_table::symbol_name_index]);
    // The index gives the offset of a length byte, and the text follows it. "AS", symbol 23 of
    // zuntagg, is found through index[22] and stored as the byte 2 followed by the two letters.
    const uint8_t* at = names + index[n - 1];
    return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
  }
};

TEST_F(Grammar, BlocksCarryTheHeaderAndTheSymbolTables) {
  const struct {
    const char* routine;
    int16_t symbols;
    int16_t parse_entries;
    int32_t insertion_entries;
    int name_bytes;
    std::vector<std::pair<int, std::string>> spot_checks;
  } cases[] = {
      {"zunevtg",
       177,
       1097,
       120,
       1411,
       {{1, "endjb"},
        {19, "r5"},
        {20, "!"},
        {28, "@"},
        {29, "ANCHOR"},
        {141, "KELLONGVERSION"},
        {142, "KELVERSION"},
        {171, "XMLSCHEMA"},
        {172, "^"},
        {177, "$$$"}}},
      {"zuntagg",
       56,
       235,
       44,
       330,
       {{1, "endjb"},
        {20, "/"},
        {22, "="},
        {23, "AS"},
        {46, "STACKED_COLUMNS"},
        {55, "_YES_"},
        {56, "$$$"}}},
  };
  for (const auto& c : cases) {
    host::GrammarBlock* b = block(c.routine);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->version, 1);
    EXPECT_EQ(b->symbol_count, c.symbols);
    EXPECT_EQ(b->symbol_count_plus_one, c.symbols + 1);
    EXPECT_EQ(b->parse_list_entries, c.parse_entries);
    EXPECT_EQ(b->word_68, 127);
    EXPECT_EQ(b->word_70, 63);
    EXPECT_EQ(b->insertion_list_entries, c.insertion_entries);
    EXPECT_EQ(b->token_classes, 19);
    for (const auto& [n, name] : c.spot_checks)
      EXPECT_EQ(symbol(*b, n), name) << c.routine << " " << n;
    const auto* index =
        static_cast<const int16_t*>(b->tables[host::grammar_table::symbol_name_index]);
    const auto* names = static_cast<const uint8_t*>(b->tables[host::grammar_table::symbol_names]);
    // The last name's offset plus its length byte and its text must equal the table's size. For
    // zuntagg the last name is "$$$", so the offset has to be 326: 326 + 1 + 3 = 330.
    EXPECT_EQ(index[c.symbols - 1] + 1 + names[index[c.symbols - 1]], c.name_bytes)
        << "the names fill the table";
    const auto* codes = static_cast<const int16_t*>(b->tables[host::grammar_table::symbol_codes]);
    const auto* costs = static_cast<const int8_t*>(b->tables[host::grammar_table::deletion_costs]);
    for (int n = 0; n < c.symbols; ++n) {
      EXPECT_EQ(codes[n], n + 1);
      // Deleting a symbol costs 1, except for the last one, "$$$", which costs 127. In zuntagg
      // that is symbol 56, at n = 55.
      EXPECT_EQ(costs[n], n + 1 == c.symbols ? 127 : 1) << c.routine << " symbol " << n + 1;
    }
    for (int t : {host::grammar_table::productions, host::grammar_table::parse_list,
                  host::grammar_table::action_map, host::grammar_table::insertion_costs,
                  host::grammar_table::insertion_list}) {
      EXPECT_EQ(b->tables[t], nullptr) << "tables this build does not carry are marked unused";
    }
    host::PoolObject* pool = k.gcb()->session_pool;
    pool->release(pool, b, -1, 0);
  }
  // Neither block is released between the two calls, so equal pointers could only mean that one
  // block was handed out twice.
  EXPECT_NE(block("zunevtg"), block("zunevtg")) << "a fresh block per call";
}

TEST_F(Grammar, NoMemoryForABlockEndsTheRun) {
  struct Exited {
    int32_t code;
  };
  // The handler throws, so the test gets control back at the point where the run would end and can
  // read the exit code.
  k.set_exit_handler([](int32_t code) { throw Exited{code}; });
  // The routine is found before the failure is armed; otherwise loading the module could use up
  // the failure meant for the block's first allocation.
  host::GrammarRoutine make = routine("zuntagg");
  ASSERT_NE(make, nullptr);
  k.memory().fail_nth(1);
  try {
    make();
    FAIL() << "the block was made without memory";
  } catch (const Exited& e) {
    EXPECT_EQ(e.code, 1016);
  }
  k.memory().clear_failures();
}

}  // namespace
