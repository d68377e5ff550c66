// GENDOC.ENV_MGR: environments from the three layers, the cache with its look-up, eviction and
// stale entries, override sources, the stack with its overflow and underflow, style names and
// the record of those not found, end_run, write_styles and delete.
#include "tests/gendoc/gendoc_fixture.h"

namespace gendoc_tests {
namespace {

namespace ea = g::env_attr;
namespace ms = g::mgr_selector;

constexpr const char* cells = R"({"templates": {"S": {
    "Data": {"font_face": "Courier", "just": "r"},
    "Header": {"font_weight": "bold", "htmlclass": "head"},
    "Note": {}}}})";

class Manager : public GendocTest {
 protected:
  Object* style_element(std::string_view name) { return element(templates, name); }
  ItemList cell(std::string_view name, ItemList extra = {}) {
    extra.add(kel::object_item(host::attr::style, style_element(name)));
    return extra;
  }
  g::EnvMgrFields& fields(Object* m) { return manager_fields(m); }

  Object* templates = styles(cells, "S");
};

TEST_F(Manager, NewMakesItsStringManagerAndTwoUnresolvedEnvironments) {
  Object* m = manager(templates);
  g::EnvMgrFields& f = fields(m);
  ASSERT_NE(f.string_manager, nullptr);
  EXPECT_EQ(f.string_manager_owned, 1);
  ASSERT_NE(f.base_environment, nullptr);
  ASSERT_NE(f.override_environment, nullptr);
  EXPECT_EQ(f.base_slots, environment_fields(f.base_environment).specified);
  EXPECT_EQ(f.override_slots, environment_fields(f.override_environment).specified);
  EXPECT_EQ(state.resolves, 0);
  EXPECT_EQ(f.style_template, templates);
  EXPECT_EQ(f.font_dictionary, fonts);
  ItemList get{kel::result_item(host::attr::style, host::type::object),
               kel::result_item(ea::environment, host::type::object)};
  ASSERT_EQ(kel::get_attributes(m, get), 0);
  EXPECT_EQ(kel::item_object(get[0]), templates);
  EXPECT_EQ(kel::item_object(get[1]), nullptr);
}

TEST_F(Manager, NewTakesTheOutputAgentsStringManager) {
  struct AgentFields {
    Object* manager;
  };
  static constexpr host::AttributeTableEntry agent_attributes[] = {
      {.code = 284,
       .offset = 0,
       .flags = host::attribute_flags::ordinary,
       .type = host::type::object}};
  ASSERT_EQ(k.objects().define_host_class(
                {"GTEST", "AGENT", "", sizeof(AgentFields), {}, agent_attributes, {}}),
            0);
  Object* agent = make("GTEST", "agent");
  Object* shared = string_manager();
  ItemList set{kel::object_item(284, shared)};
  ASSERT_EQ(kel::set_attributes(agent, set), 0);
  Object* m = make("GTEST", "env_mgr", {kel::object_item(host::attr::output_agent, agent)});
  ASSERT_EQ(last_status, 0);
  EXPECT_EQ(fields(m).string_manager, shared);
  EXPECT_EQ(fields(m).output_agent, agent);
  ASSERT_EQ(k.objects().destroy(m), 0);
  EXPECT_TRUE(k.objects().is_object(shared));  // the agent's stays
}

TEST_F(Manager, StartBuildsTheEnvironmentFromStyleElementAndAttributes) {
  Object* m = manager(templates);
  Object* e = start(m, cell("Data", {kel::string_item(1859, "mine")}));
  ASSERT_EQ(last_status, 0);
  ASSERT_NE(e, nullptr);
  const AttributeItem* resolved = kel::item_items(last[static_cast<size_t>(last.count() - 1)]);
  EXPECT_EQ(resolved, environment_fields(e).resolved);
  EXPECT_EQ(kel::item_text(resolved[14]), "Courier");
  EXPECT_EQ(kel::item_text(resolved[16]), "mine");
  EXPECT_EQ(static_cast<char>(resolved[49].value.integer), 'r');
  EXPECT_EQ(fields(m).current_environment, e);
  EXPECT_EQ(fields(m).base_style_element, style_element("Data"));
  // By name, in any case.
  Object* by_name = start(m, {kel::string_item(host::attr::style, "header")});
  ASSERT_EQ(last_status, 0);
  EXPECT_EQ(environment_fields(by_name).resolved[54].value.integer, 5);
}

TEST_F(Manager, TheCacheGivesTheSameEnvironmentForTheSameStyleAndAttributes) {
  Object* m = manager(templates);
  Object* first = start(m, cell("Data", {kel::int_item(874, 5), kel::int_item(100, 1)}));
  end(m);
  Object* second = start(m, cell("Data", {kel::int_item(874, 5)}));
  end(m);
  // A code with no slot takes no part.
  EXPECT_EQ(second, first);
  Object* third = start(m, cell("Data", {kel::int_item(874, 6)}));
  end(m);
  EXPECT_NE(third, first);
  Object* fewer = start(m, cell("Data"));
  end(m);
  EXPECT_NE(fewer, first);
  EXPECT_NE(start(m, cell("Header", {kel::int_item(874, 5)})), first);
  end(m);
  EXPECT_EQ(fields(m).cache_count, 4);
  // Texts compare by their bytes.
  Object* text = start(m, cell("Data", {kel::string_item(1859, "a")}));
  end(m);
  EXPECT_EQ(start(m, cell("Data", {kel::string_item(1859, "a")})), text);
  end(m);
}

// An element may name more style attributes than the start notes as it reads its items: each
// of them still takes part, the last as much as the first.
TEST_F(Manager, TheCacheComparesEveryStyleAttributeOfALongList) {
  Object* m = manager(templates);
  // Codes of slots that keep an integer as given (alone, each finds its environment again),
  // each named twice or more in a list of thirty.
  std::vector<int16_t> kept_codes;
  std::vector<bool> slot_taken(host::style::slot_items, false);
  for (int32_t code = host::style::first_code; code <= host::style::last_code && kept_codes.size() < 10;
       ++code) {
    const int32_t slot = host::style::slot_of(code);
    if (slot == 0 || slot_taken[static_cast<size_t>(slot)]) continue;
    slot_taken[static_cast<size_t>(slot)] = true;
    Object* alone = start(m, cell("Note", {kel::int_item(static_cast<int16_t>(code), 1)}));
    end(m);
    if (!alone || start(m, cell("Note", {kel::int_item(static_cast<int16_t>(code), 1)})) != alone) {
      end(m);
      continue;
    }
    end(m);
    kept_codes.push_back(static_cast<int16_t>(code));
  }
  ASSERT_EQ(kept_codes.size(), 10u);
  std::vector<int16_t> codes;
  for (size_t i = 0; i < 30; ++i) codes.push_back(kept_codes[i % kept_codes.size()]);
  const auto items = [&](size_t changed) {
    ItemList list;
    for (size_t i = 0; i < codes.size(); ++i)
      list.add(kel::int_item(codes[i], i == changed ? 2 : 1));
    return cell("Data", std::move(list));
  };
  const size_t none = codes.size();
  Object* first = start(m, items(none));
  ASSERT_EQ(last_status, 0);
  end(m);
  EXPECT_EQ(start(m, items(none)), first);
  end(m);
  for (size_t changed : {size_t{0}, size_t{23}, size_t{24}, codes.size() - 1}) {
    SCOPED_TRACE(changed);
    EXPECT_NE(start(m, items(changed)), first);
    end(m);
  }
}

TEST_F(Manager, NoCacheWhenAskedOrWhileATableIsMade) {
  Object* m = manager(templates);
  Object* first = start(m, cell("Data"));
  end(m);
  EXPECT_NE(start(m, cell("Data", {kel::int_item(g::mgr_attr::do_not_cache, 1)})), first);
  end(m);
  EXPECT_NE(start(m, cell("Data", {kel::int_item(ea::no_defaults, 1)})), first);
  end(m);
  kel::PrintContext context{};
  context.table_start = 1;
  fields(m).print_context = &context;
  EXPECT_NE(start(m, cell("Data")), first);
  end(m);
  fields(m).print_context = nullptr;
  EXPECT_EQ(start(m, cell("Data")), first);
  end(m);
  EXPECT_EQ(fields(m).cache_count, 1);
}

TEST_F(Manager, TheTwentyFirstEnvironmentEvictsTheLeastRecentlyUsed) {
  Object* m = manager(templates);
  std::vector<Object*> made;
  for (int i = 0; i < 20; ++i) {
    made.push_back(start(m, cell("Data", {kel::int_item(874, i % 8), kel::int_item(873, i / 8)})));
    end(m);
  }
  EXPECT_EQ(fields(m).cache_count, 20);
  // A hit moves the oldest to the front, so the second oldest goes next.
  EXPECT_EQ(start(m, cell("Data", {kel::int_item(874, 0), kel::int_item(873, 0)})), made[0]);
  end(m);
  EXPECT_EQ(fields(m).cache[0].environment, made[0]);
  start(m, cell("Header"));
  end(m);
  EXPECT_EQ(fields(m).cache_count, 20);
  EXPECT_FALSE(k.objects().is_object(made[1]));  // its last reference went with the entry
  EXPECT_TRUE(k.objects().is_object(made[0]));
}

TEST_F(Manager, AStaleEnvironmentLeavesTheCache) {
  Object* m = manager(templates);
  Object* first = start(m, cell("Data"));
  ItemList stale{kel::int_item(ea::stale, 1)};
  ASSERT_EQ(kel::set_attributes(first, stale), 0);
  end(m);
  EXPECT_TRUE(k.objects().is_object(first));  // the cache still holds it
  const int resolves = state.resolves;
  Object* again = start(m, cell("Data"));
  EXPECT_EQ(state.resolves, resolves + 1);  // made anew
  EXPECT_EQ(fields(m).cache_count, 1);
  EXPECT_EQ(fields(m).cache[0].environment, again);
  end(m);
}

TEST_F(Manager, OverrideSourcesLayerLastAndTheirEntriesDieWithThem) {
  Object* m = manager(templates);
  Object* inline_style = nullptr;
  ItemList owner{kel::pointer_item(host::attr::owner_context, k.templates().pool())};
  ASSERT_EQ(k.objects().create("template", "style", owner.count(), owner.data(), &inline_style), 0);
  ASSERT_EQ(kernel::add_style_setting(inline_style, 871, "Arial"), 0);

  Object* first =
      start(m, cell("Data", {kel::object_item(g::mgr_attr::override_source, inline_style),
                             kel::int_item(874, 2)}));
  ASSERT_EQ(last_status, 0);
  const AttributeItem* s = environment_fields(first).specified;
  EXPECT_EQ(kel::item_text(s[14]), "Arial");  // the source's over the style element's
  EXPECT_EQ(s[14].word, g::origin::overlay);
  EXPECT_EQ(s[54].value.integer, 2);
  EXPECT_EQ(static_cast<char>(s[49].value.integer), 'r');
  end(m);
  EXPECT_EQ(fields(m).override_link.owner, inline_style);
  Object* again =
      start(m, cell("Data", {kel::object_item(g::mgr_attr::override_source, inline_style),
                             kel::int_item(874, 2)}));
  EXPECT_EQ(again, first);
  end(m);
  // Without the source the entry does not match.
  EXPECT_NE(start(m, cell("Data", {kel::int_item(874, 2)})), first);
  end(m);

  ASSERT_EQ(k.objects().destroy(inline_style), 0);
  EXPECT_EQ(fields(m).override_link.owner, nullptr);
  const int32_t before = fields(m).cache_count;
  start(m, cell("Note"));
  end(m);
  EXPECT_EQ(fields(m).cache_count, before);  // one dead entry out, one new in
  for (int32_t i = 0; i < fields(m).cache_count; ++i)
    EXPECT_EQ(fields(m).cache[i].link_node, nullptr);
  for (const host::Link& node : fields(m).link_nodes) EXPECT_EQ(node.owner, nullptr);
}

TEST_F(Manager, OverrideThatIsNoStyleElementFailsAndTheStackComesBack) {
  Object* m = manager(templates);
  Object* outer = start(m, cell("Note"));
  start(m, cell("Data", {kel::object_item(g::mgr_attr::override_uncached, m)}));
  EXPECT_TRUE(host::failed(last_status));
  EXPECT_EQ(fields(m).current_environment, outer);
  EXPECT_EQ(fields(m).depth, 0);
  EXPECT_EQ(fields(m).current_resolved, environment_fields(outer).resolved);
}

TEST_F(Manager, EndRestoresTheEnclosingEnvironment) {
  Object* m = manager(templates);
  Object* outer = start(m, cell("Note"));
  Object* inner = start(m, cell("Data"));
  EXPECT_EQ(fields(m).depth, 1);
  EXPECT_NE(inner, outer);
  EXPECT_EQ(end(m), outer);
  EXPECT_EQ(fields(m).current_resolved, environment_fields(outer).resolved);
  EXPECT_EQ(end(m), nullptr);
  EXPECT_EQ(fields(m).current_resolved, nullptr);
  EXPECT_EQ(fields(m).depth, 0);
  EXPECT_EQ(literal_lines("underflow"), 0);
}

// A slot whose environment was deleted is passed over; with nothing left the underflow line
// is written and the depth stays at 0.
TEST_F(Manager, EndPassesOverVanishedEnvironmentsAndReportsUnderflow) {
  Object* m = manager(templates);
  Object* outer = start(m, cell("Note", {kel::int_item(g::mgr_attr::do_not_cache, 1)}));
  start(m, cell("Data", {kel::int_item(g::mgr_attr::do_not_cache, 1)}));
  ASSERT_EQ(k.objects().destroy(outer), 0);
  EXPECT_EQ(end(m), nullptr);
  EXPECT_EQ(literal_lines("ZUN: Environment stack underflow"), 1);
  EXPECT_EQ(fields(m).depth, 0);
  // The stack still works.
  Object* a = start(m, cell("Note"));
  start(m, cell("Data"));
  EXPECT_EQ(end(m), a);
}

// Past 100 nested elements the overflow line is written, but every end still restores the
// environment its start replaced.
TEST_F(Manager, DeepNestingWritesTheOverflowLineAndStaysBalanced) {
  Object* m = manager(templates);
  std::vector<Object*> nested;
  for (int i = 0; i < 105; ++i) {
    nested.push_back(start(m, cell("Data", {kel::int_item(g::mgr_attr::do_not_cache, 1)})));
    ASSERT_EQ(last_status, 0);
    EXPECT_EQ(literal_lines("ZUN: Environment stack overflow"), i < 101 ? 0 : i - 100) << i;
  }
  EXPECT_EQ(fields(m).depth, 104);
  for (int i = 104; i > 0; --i) EXPECT_EQ(end(m), nested[static_cast<size_t>(i - 1)]) << i;
  EXPECT_EQ(end(m), nullptr);
  EXPECT_EQ(fields(m).depth, 0);
  EXPECT_EQ(literal_lines("underflow"), 0);
}

TEST(StyleNameHash, FollowsTheWorkedCase) {
  EXPECT_EQ(g::style_name_hash("abc", 3), 119);
  // Longer names take their second to fourth characters too.
  const int32_t h = 5 + 2 * 'a' + 128 * 'e' + 8 * 'b' + 16 * 'c' + 32 * 'd';
  EXPECT_EQ(g::style_name_hash("abcde", 5), (h + (h >> 8)) & 255);
  // Characters count as signed bytes.
  const int32_t s = 1 + 2 * -56 + 128 * -56;
  EXPECT_EQ(g::style_name_hash("\xC8", 1), (s + (s >> 8)) & 255);
}

TEST_F(Manager, UnfoundStyleNamesAreReportedOncePerHash) {
  Object* m = manager(templates);
  start(m, {kel::string_item(host::attr::style, "abc")});
  EXPECT_EQ(last_status, 0);
  EXPECT_EQ(fields(m).unfound[14], 0x01);
  end(m);
  start(m, {kel::string_item(host::attr::style, "abc")});
  end(m);
  EXPECT_EQ(messages(580, 389), 1);
  // Another name of the same hash.
  std::string other;
  for (char c = 'a'; c <= 'z' && other.empty(); ++c) {
    for (char d = 'a'; d <= 'z'; ++d) {
      const std::string candidate{c, d, 'c'};
      if (candidate != "abc" && g::style_name_hash(candidate.data(), 3) == 119) {
        other = candidate;
        break;
      }
    }
  }
  ASSERT_FALSE(other.empty());
  start(m, {kel::string_item(host::attr::style, other)});
  end(m);
  EXPECT_EQ(messages(580, 389), 1);
  start(m, {kel::string_item(host::attr::style, "zzzz")});
  end(m);
  EXPECT_EQ(messages(580, 389), 2);
}

// An empty style name is no style: no look-up, no hash of characters that are not there.
TEST_F(Manager, AnEmptyStyleNameIsNoStyle) {
  Object* m = manager(templates);
  Object* e = start(m, {kel::string_item(host::attr::style, "")});
  ASSERT_EQ(last_status, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(messages(580, 389), 0);
  for (uint8_t byte : fields(m).unfound) EXPECT_EQ(byte, 0);
  end(m);
}

TEST_F(Manager, EndRunDropsTheCacheAndTheBaseStyle) {
  Object* m = manager(templates);
  Object* first = start(m, cell("Data"));
  end(m);
  ASSERT_EQ(send(m, ms::end_run), 0);
  EXPECT_EQ(fields(m).cache_count, 0);
  EXPECT_EQ(fields(m).base_style_element, nullptr);
  EXPECT_FALSE(k.objects().is_object(first));
  EXPECT_NE(start(m, cell("Data")), nullptr);
  end(m);
}

// The holds a start takes on the environment its cache gives and its end lets go of: counted
// in the environment's fields where its bind and release are the generic ones, sent where its
// class has its own; either way each start holds it once more until its end, and the cache's
// hold is the last, whose release deletes it.
int sent_binds = 0;
int sent_releases = 0;
Status own_bind(void* object, void*, int32_t, int32_t, AttributeItem*) {
  ++sent_binds;
  ++environment_fields(object).reference_count;
  return host::status::ok;
}
Status own_release(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  ++sent_releases;
  if (environment_fields(object).reference_count-- != 1) return host::status::ok;
  auto* self = static_cast<Object*>(object);
  return host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, count,
                         list);
}

TEST_F(Manager, ACachedEnvironmentIsHeldOnceByEachOpenStart) {
  using M = kernel::ObjectSystem::HostMethod;
  static constexpr M own_holds[] = {{g::env_selector::resolve, &test_resolve},
                                    {g::env_selector::bind, &own_bind},
                                    {g::env_selector::release, &own_release}};
  ASSERT_EQ(k.objects().define_host_class({"GTOWN", "ENV_MGR", "GENDOC.ENV_MGR", 0, {}, {}, {}}), 0);
  ASSERT_EQ(k.objects().define_host_class(
                {"GTOWN", "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, own_holds, {}, {}}),
            0);
  struct Case {
    const char* name_space;
    int sends;  // binds and releases sent for each start and end
  };
  for (const Case& c : {Case{"GTEST", 0}, Case{"GTOWN", 1}}) {
    SCOPED_TRACE(c.name_space);
    Object* m = make(c.name_space, "env_mgr", {kel::object_item(host::attr::style, templates)});
    ASSERT_NE(m, nullptr);
    Object* first = start(m, cell("Data"));
    end(m);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(environment_fields(first).reference_count, 1);
    sent_binds = sent_releases = 0;
    // Nested starts of the same element: each is given the cached one and holds it.
    for (int32_t open = 1; open <= 3; ++open) {
      EXPECT_EQ(start(m, cell("Data")), first);
      EXPECT_EQ(environment_fields(first).reference_count, 1 + open);
    }
    for (int32_t open = 2; open >= 0; --open) {
      end(m);
      EXPECT_EQ(environment_fields(first).reference_count, 1 + open);
    }
    EXPECT_EQ(sent_binds, 3 * c.sends);
    EXPECT_EQ(sent_releases, 3 * c.sends);
    ASSERT_EQ(send(m, ms::end_run), 0);
    EXPECT_FALSE(k.objects().is_object(first));
    EXPECT_EQ(send(m, host::selector::delete_object), 0);
  }
}

TEST_F(Manager, WriteStylesWritesEveryElementOfTheTemplate) {
  Object* m = manager(templates);
  Object* target = make("GTEST", "target");
  state.target_manager = m;
  ASSERT_EQ(send(m, ms::write_styles, {kel::object_item(0, target)}), 0);
  const std::vector<std::string> expected = {"Data", "head", "Note"};
  EXPECT_EQ(state.written_styles, expected);
  EXPECT_EQ(fields(m).current_environment, nullptr);
  EXPECT_EQ(fields(m).cache_count, 0);  // 2342 keeps them out of the cache
}

// A class given as an empty text names nothing: the element's own name stands in for it.
TEST_F(Manager, WriteStylesNamesAStyleByItsElementWhenItsClassIsEmpty) {
  Object* blank = styles(R"({"templates": {"B": {"Plain": {"htmlclass": ""}}}})", "B");
  Object* m = manager(blank);
  Object* target = make("GTEST", "target");
  state.target_manager = m;
  ASSERT_EQ(send(m, ms::write_styles, {kel::object_item(0, target)}), 0);
  const std::vector<std::string> expected = {"Plain"};
  EXPECT_EQ(state.written_styles, expected);
}

TEST_F(Manager, DeleteEndsOpenEnvironmentsAndLetsGoOfEverything) {
  Object* m = manager(templates);
  Object* outer = start(m, cell("Note"));
  Object* inner = start(m, cell("Data"));
  Object* base = fields(m).base_environment;
  Object* manager_strings = fields(m).string_manager;
  ASSERT_EQ(k.objects().destroy(m), 0);
  for (Object* gone : {outer, inner, base, manager_strings})
    EXPECT_FALSE(k.objects().is_object(gone));
}

}  // namespace
}  // namespace gendoc_tests
