// Gen strings and inline escapes. Growth, split characters, protected blanks, escaped
// escapes, raw text, front insertion and freeing run on the strings alone; style switches,
// message banners and functions run against recording document and environment classes
// registered in the object system, with the real style element and tokenizer behind
// parse_style.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/genstr.h"
#include "common/prtctx.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/styles/style_element.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::GenString;

// Built from the length rather than up to a NUL, because the handle inside a style switch usually
// contains 0 bytes.
std::string bytes(const GenString& s) { return std::string(s.data, static_cast<size_t>(s.length)); }

// \x03 followed by c.
std::string esc(char c) { return std::string(1, '\x03') + c; }
// The argument is read as a C string and ends at its first NUL, so a form that carries a binary
// handle cannot be built here; style_switch() does that.
std::string esc(const char* s) { return "\x03" + std::string(s); }

// ---- recording classes

struct Recorder {
  // One line per handler call, in call order. Tests compare the whole list, so it also shows that
  // a step was not taken.
  std::vector<std::string> events;
  // The creation items of the last environment made with 852 wanted.
  AttributeItem* copy_slots = nullptr;
  AttributeItem* override_slots = nullptr;
  // -1 means the item was never passed. That keeps it apart from a real 0, which the style tests
  // expect for no_resolve and, without a print context, for page_width.
  int32_t no_resolve = -1, style_mapping = -1, page_width = -1;
  void* print_context = nullptr;
  void* pool = nullptr;
  Object* manager = nullptr;
  Object* owner = nullptr;
  // The settings of the element set into an environment, read while it lives.
  std::vector<std::pair<int, std::string>> settings_set;
  // Kept as an address only. The element may already be destroyed when a test looks at it, so ask
  // the object system whether it still exists before reading through it.
  Object* element_set = nullptr;
  // What format_function appends to its result string.
  std::string function_result;
  // A failing value makes document_env_start return it at once, before any event is recorded or
  // any environment is made.
  Status env_start_status = 0;
};

// The class handlers are plain functions with no place for test data, so they and the tests meet
// in this one static. It outlives a test; the fixture's constructor resets it.
Recorder& recorder() {
  static Recorder r;
  return r;
}

// Sizes both item arrays and the counts given in the attribute table, so they cannot drift apart.
// It must stay above the highest slot the tests use, which is 49.
constexpr int32_t slot_count = 75;

// Instance data of the recording environment class. The two pointers lead into the arrays of the
// same instance, so an address taken from either one is good only while that object lives.
struct TestEnvironment {
  AttributeItem* specified_pointer;  // 864
  AttributeItem* resolved_pointer;   // 852
  int32_t binds;
  AttributeItem specified[slot_count];
  AttributeItem resolved[slot_count];
};

// Instance data starts instance_offset bytes into the object. The object must be of the
// environment class; nothing here checks that.
TestEnvironment& environment_fields(Object* object) {
  return *reinterpret_cast<TestEnvironment*>(reinterpret_cast<uint8_t*>(object) +
                                             object->class_node->info->instance_offset);
}

// Runs the parent's creation first, since that leaves the new object in list[0]; the caller's own
// items start at list + 1. Items asking for 864 or 852 are answered with this instance's arrays,
// and the other codes are copied into the recorder for the tests to check.
Status environment_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(cls);
  Status s = host::call_slot(request->parent_class->new_slot, info, host::selector::new_object, count, list);
  if (host::failed(s)) return s;
  auto* object = static_cast<Object*>(list[0].value.address);
  TestEnvironment& e = environment_fields(object);
  e.specified_pointer = e.specified;
  e.resolved_pointer = e.resolved;
  Recorder& r = recorder();
  // Asking for the resolved items (852) is what tells a styled environment from an ordinary one in
  // the event list.
  bool styled = false;
  kel::for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    switch (item.code) {
      case 864: kel::put_items(item, e.specified, slot_count); break;
      case 852: kel::put_items(item, e.resolved, slot_count); styled = true; break;
      case 1842: r.copy_slots = kel::item_items(item); break;
      case 1830: r.override_slots = kel::item_items(item); break;
      case 1843: r.no_resolve = kel::item_int(item); break;
      case 1879: r.style_mapping = kel::item_int(item); break;
      case 278: r.page_width = kel::item_int(item); break;
      case 1062: r.print_context = kel::item_object(item); break;
      case 139: r.pool = kel::item_object(item); break;
      case 867: r.manager = static_cast<Object*>(kel::item_object(item)); break;
      case 866: r.owner = static_cast<Object*>(kel::item_object(item)); break;
      default: break;
    }
  });
  r.events.push_back(styled ? "new styled environment" : "new environment");
  return s;
}

// Counts on the object as well as in the event list: the event says that a bind took place, the
// counter says which environment it was.
Status environment_bind(void* object, void*, int32_t, int32_t, AttributeItem*) {
  ++environment_fields(static_cast<Object*>(object)).binds;
  recorder().events.push_back("bind");
  return 0;
}

// Copies the settings out as strings, because with a print context the element is gone by the time
// the test compares them.
Status environment_set_style(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  Recorder& r = recorder();
  r.element_set = count > 0 ? static_cast<Object*>(kel::item_object(list[0])) : nullptr;
  r.settings_set.clear();
  for (const auto& s : kernel::style_settings(r.element_set)) r.settings_set.emplace_back(s.code, std::string(s.text, s.length));
  r.events.push_back("set_style");
  return 0;
}

// The creation handler is marked as a class method because it runs before there is an instance;
// its first argument is therefore not an object, unlike in the other two.
constexpr kernel::ObjectSystem::HostMethod environment_methods[] = {
    {host::selector::new_object, &environment_new, host::registration::class_method},
    {489, &environment_bind},
    {868, &environment_set_style},
};

// The offsets name the pointer members, not the arrays. A query for 864 or 852 thus depends on
// environment_new having set those pointers.
const host::AttributeTableEntry environment_attributes[] = {
    {.code = 864, .offset = offsetof(TestEnvironment, specified_pointer), .flags = 0x200, .type = 28, .count = slot_count},
    {.code = 852, .offset = offsetof(TestEnvironment, resolved_pointer), .flags = 0x200, .type = 28, .count = slot_count},
};

// Instance data of the recording document. The class has no creation handler of its own, so the
// code counts on the instance starting zeroed: a null styles entry means a free slot, and a null
// inline_environment means none has been made yet.
struct TestDocument {
  Object* current_environment;       // 853
  Object* manager;                   // 802
  Object* inline_environment;        // 2694
  AttributeItem* inline_items;       // 2695
  AttributeItem* current_resolved;   // 2479
  Object* styles[8];                 // environments made by env_start, by name
  // Runs parallel to styles: names[i] belongs to styles[i]. An entry holds at most 15 characters
  // and a NUL.
  char names[8][16];
};

TestDocument& document_fields(Object* object) {
  return *reinterpret_cast<TestDocument*>(reinterpret_cast<uint8_t*>(object) +
                                          object->class_node->info->instance_offset);
}

// env_start answers a named environment whose slot 1 holds "<name>:".
Status document_env_start(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  Recorder& r = recorder();
  if (host::failed(r.env_start_status)) return r.env_start_status;
  auto* document = static_cast<Object*>(object);
  TestDocument& d = document_fields(document);
  std::string name;
  // '?' stays when the caller passes no 2343 item, so a missing justification shows up in the
  // event text. A passed 0 is written as "0".
  char justification = '?';
  kel::for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == 380) name = std::string(kel::item_text(item));
    if (item.code == 2343) justification = static_cast<char>(kel::item_int(item));
  });
  r.events.push_back("env_start " + name + " " + (justification ? std::string(1, justification) : "0"));
  // Stops at the slot that already has this name or at the first free one. Slots fill from the
  // front and are not released, so a ninth different name is refused.
  int slot = 0;
  while (slot < 8 && d.styles[slot] && name != d.names[slot]) ++slot;
  if (slot == 8) return host::status::bad_request;
  if (!d.styles[slot]) {
    // Made on the first request for a name and reused afterwards, so a test can compute the
    // expected switch from the same environment once the append is done.
    EXPECT_EQ(kernel::current().objects().create("test", "environment", 0, nullptr, &d.styles[slot]), 0);
    r.events.pop_back();  // the document's own making, not the caller's
    // Cuts a name longer than 15 characters. Such a name would not equal its stored copy at the
    // next lookup and would take another slot; the names the tests expect are shorter.
    std::snprintf(d.names[slot], sizeof d.names[slot], "%s", name.c_str());
    static std::vector<std::string> texts;
    texts.push_back(name + ":");
    environment_fields(d.styles[slot]).resolved[1] = kel::string_item(694, texts.back());
  }
  // A second pass over the same items: the first read the inputs, and the outputs can be filled
  // only now that the environment is known.
  kel::for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == 852) kel::put_items(item, environment_fields(d.styles[slot]).resolved, slot_count);
    if (item.code == 853) kel::put_object(item, d.styles[slot]);
  });
  return 0;
}

// Records the number passed under code 132, so a test can check that each env_start was closed and
// with which event.
Status document_env_end(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  int32_t event = 0;
  kel::for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == 132) event = kel::item_int(item);
  });
  recorder().events.push_back("env_end " + std::to_string(event));
  return 0;
}

// Stands in for a document function. The call is recorded before its outcome is decided, and the
// name "fail" gives a failure that leaves the result string untouched.
Status document_format_function(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  Recorder& r = recorder();
  std::string name, argument;
  GenString* out = nullptr;
  kel::for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == 112) name = std::string(kel::item_text(item));
    if (item.code == 2697) argument = std::string(kel::item_text(item));
    if (item.code == 2698) out = static_cast<GenString*>(kel::item_object(item));
  });
  r.events.push_back("function " + name + "(" + argument + ")");
  if (name == "fail") return host::status::quiet_failure;
  // The null print context makes this append raw, so escapes in the answer reach the caller
  // unexpanded. The block comes from the task pool, the same one the fixture frees its strings
  // with.
  return append_gen_string(nullptr, v_global_gcb_anchor->task_pool, out, r.function_result.data(),
                           static_cast<int32_t>(r.function_result.size()), kel::gen::no_split, 0);
}

constexpr kernel::ObjectSystem::HostMethod document_methods[] = {
    {803, &document_env_start},
    {804, &document_env_end},
    {2696, &document_format_function},
};

// styles and names have no entry, so they are reached only through document_fields().
const host::AttributeTableEntry document_attributes[] = {
    {.code = 853, .offset = offsetof(TestDocument, current_environment), .flags = 0x200, .type = 12},
    {.code = 802, .offset = offsetof(TestDocument, manager), .flags = 0x200, .type = 12},
    {.code = 2694, .offset = offsetof(TestDocument, inline_environment), .flags = 0x200, .type = 12},
    {.code = 2695, .offset = offsetof(TestDocument, inline_items), .flags = 0x200, .type = 7},
    {.code = 2479, .offset = offsetof(TestDocument, current_resolved), .flags = 0x200, .type = 7},
};

class GenStrings : public ::testing::Test {
 protected:
  GenStrings() {
    // The recorder is static and would otherwise carry the events, pointers and forced failures of
    // the previous test into this one.
    recorder() = Recorder{};
    k.log().set_stream(nullptr);
    // document_format_function takes its pool from this global, so it has to point at the kernel
    // of the current test.
    v_global_gcb_anchor = k.gcb();
    pool = k.gcb()->task_pool;
    context = std::make_unique<kel::PrintContext>();
    context->escape_character = '^';
    context->handles.pool = pool;
    context->page_width = 612;
  }
  // Runs before the members are destroyed, so the kernel that owns the pool still exists when the
  // table's block goes back to it.
  ~GenStrings() override { kel::free_handles(&context->handles); }

  // The recording classes, a document with a current environment, and the print context
  // pointing at them.
  void make_document() {
    // An ASSERT returns from make_document only, not from the test that called it. Both classes
    // must be registered before the create calls below.
    ASSERT_EQ(k.objects().define_host_class({"test", "environment", "", sizeof(TestEnvironment),
                                             environment_methods, environment_attributes, {}}),
              0);
    ASSERT_EQ(k.objects().define_host_class({"test", "document", "", sizeof(TestDocument),
                                             document_methods, document_attributes, {}}),
              0);
    ASSERT_EQ(k.objects().create("test", "document", 0, nullptr, &document), 0);
    ASSERT_EQ(k.objects().create("test", "environment", 0, nullptr, &current), 0);
    ASSERT_EQ(k.objects().create("test", "environment", 0, nullptr, &manager), 0);
    TestDocument& d = document_fields(document);
    d.current_environment = current;
    d.manager = manager;
    d.current_resolved = environment_fields(current).resolved;
    d.current_resolved[49] = kel::char_item(273, 'C');
    context->document = document;
    context->string_manager_link.owner = manager;
    // Making the current environment and the manager has recorded two "new environment" events.
    // They are dropped so that a test sees only what its own calls cause.
    recorder().events.clear();
  }

  int32_t append(GenString* s, const std::string& text, int32_t split = kel::gen::no_split,
                 int32_t flags = 0) {
    return append_gen_string(context.get(), pool, s, text.data(), static_cast<int32_t>(text.size()), split, flags);
  }
  // The bytes of a fresh string after one append.
  std::string expanded(const std::string& text, int32_t split = kel::gen::no_split, int32_t flags = 0) {
    // The zeroed string makes every call independent of earlier ones. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    GenString s{};
    EXPECT_EQ(append(&s, text, split, flags), 0) << text;
    std::string out = bytes(s);
    free_gen_string(pool, &s);
    return out;
  }
  // Builds the 7 bytes a switch should have: byte 3, "S:", then the 4-byte handle in the machine's
  // own byte order.
  std::string style_switch(void* items) {
    // An address already in the table gets its old handle back, so calling this after the append
    // gives the number the append wrote. An address the append did not register would get a fresh
    // number, and the comparison would fail.
    const uint32_t handle = kel::handle_of(&context->handles, items);
    std::string form = "\x03S:";
    form.append(reinterpret_cast<const char*>(&handle), sizeof handle);
    return form;
  }

  // Declared before the context, and so destroyed after it: members go in reverse order.
  kernel::Kernel k;
  host::PoolObject* pool = nullptr;
  std::unique_ptr<kel::PrintContext> context;
  // These three stay null until make_document() runs, and context->document is set only there.
  Object* document = nullptr;
  Object* current = nullptr;
  Object* manager = nullptr;
};

// ---- storage

TEST_F(GenStrings, GrowsFromTheInlineBufferIntoAPoolBlock) {
  GenString s{};
  const std::string twenty(20, 'a');
  ASSERT_EQ(append(&s, twenty), 0);
  EXPECT_NE(s.data, s.inline_buffer);
  // The block is the needed length plus 25: 20 + 25 = 45. The next 10 bytes bring the length to 30
  // and fit, so the block must not move.
  EXPECT_EQ(s.capacity, 45);
  char* block = s.data;
  ASSERT_EQ(append(&s, std::string(10, 'b')), 0);
  EXPECT_EQ(s.data, block);
  EXPECT_EQ(s.capacity, 45);
  EXPECT_EQ(bytes(s), twenty + std::string(10, 'b'));
  // Past the block it is reallocated, keeping its bytes.
  ASSERT_EQ(append(&s, std::string(30, 'c')), 0);
  EXPECT_EQ(s.capacity, 60 + 25);
  EXPECT_EQ(bytes(s), twenty + std::string(10, 'b') + std::string(30, 'c'));
  free_gen_string(pool, &s);
}

TEST_F(GenStrings, ShortTextsStayInTheInlineBuffer) {
  GenString s{};
  ASSERT_EQ(append(&s, "0123456789abcdef"), 0);
  EXPECT_EQ(s.data, s.inline_buffer);
  // Sixteen bytes fill the buffer exactly. No room is kept for a closing NUL, which is why the
  // tests read a string by its length.
  EXPECT_EQ(s.capacity, 16);
  // Replaces the contents where an append would add to them, and keeps using the inline buffer.
  ASSERT_EQ(set_gen_string(context.get(), pool, &s, "xy", 2, kel::gen::no_split, 0), 0);
  EXPECT_EQ(bytes(s), "xy");
  // A NUL-terminated text by a negative length.
  ASSERT_EQ(append_gen_string(nullptr, pool, &s, "zz", -1, kel::gen::no_split, 0), 0);
  EXPECT_EQ(bytes(s), "xyzz");
}

TEST_F(GenStrings, OutOfMemoryLeavesTheStringAsItWas) {
  GenString s{};
  ASSERT_EQ(append(&s, "keep"), 0);
  // Makes the next allocation fail. The first case is the move out of the inline buffer (4 + 40
  // bytes against 16), the second the growth of a pool block, the third a replacement too long for
  // the block.
  k.memory().fail_nth(1);
  EXPECT_EQ(append(&s, std::string(40, 'x')), -1);
  EXPECT_EQ(bytes(s), "keep");
  ASSERT_EQ(append(&s, std::string(40, 'y')), 0);
  k.memory().fail_nth(1);
  EXPECT_EQ(append(&s, std::string(100, 'z')), -1);
  EXPECT_EQ(bytes(s), "keep" + std::string(40, 'y'));
  k.memory().fail_nth(1);
  // The temporary holding the z's lives until the end of this statement, so its data() is valid
  // for the whole call.
  EXPECT_EQ(set_gen_string(context.get(), pool, &s, std::string(100, 'z').data(), 100, kel::gen::no_split, 0), -1);
  EXPECT_EQ(bytes(s), "keep" + std::string(40, 'y'));
  free_gen_string(pool, &s);
}

// ---- escapes without documents

TEST_F(GenStrings, Appends) {
  struct Case {
    const char* what;
    // A std::string and not a char pointer, because one case has a 0 byte in the middle of its
    // text.
    std::string text;
    // escape goes into the print context. The negative values both stand for having no escape
    // character; the case with -1 also expects a byte 3 in the text to come out doubled.
    int32_t split, flags, escape;
    std::string expected;
  };
  // Expected texts show the stored form. "a b/c" split at '/' becomes a, 03 _, b, 03 n, c: the
  // split turns on blank protection and makes the break. With split -1 the text's first byte is
  // tried as the split character; '/' is accepted, a letter or '-' is not. "a\x03" "b" is written
  // as two literals because b is a hex digit and would be read into the escape.
  const Case cases[] = {
      {"split '/', trailing break removed", "a/b/", '/', 0, '^', "a" + esc('n') + "b"},
      {"a split protects blanks", "a b/c", '/', 0, '^', "a" + esc('_') + "b" + esc('n') + "c"},
      {"a split at the start is dropped", "/a", '/', 0, '^', "a"},
      {"every closing break goes", "a///", '/', 0, '^', "a"},
      {"split from the text", "/a/b", -1, 0, '^', "a" + esc('n') + "b"},
      {"no split from a letter", "a/b", -1, 0, '^', "a/b"},
      {"no split from '-'", "-a b", -1, 0, '^', "-a b"},
      {"split 0 protects blanks when the text holds a 0 byte", std::string("a b\0c", 5), 0, 0, '^',
       "a" + esc('_') + "b" + esc('n') + "c"},
      {"split 0 without a 0 byte leaves blanks", "a b", 0, 0, '^', "a b"},
      {"escaped escape", "x^^y", kel::gen::no_split, 0, '^', "x" + esc('^') + "y"},
      {"escape letter left for the reader", "a^nb^_c", kel::gen::no_split, 0, '^',
       "a" + esc('n') + "b" + esc('_') + "c"},
      {"protect blanks", "a b", kel::gen::no_split, kel::gen::protect_blanks, '^', "a" + esc('_') + "b"},
      {"byte 3 doubled without an escape character", "a\x03" "b", kel::gen::no_split, 0, -1,
       "a" + esc('\x03') + "b"},
      {"no escape character", "a^b", kel::gen::no_split, 0, -2, "a^b"},
      {"'%' escapes under flag 2", "100%% a%_b", kel::gen::no_split, kel::gen::percent_escapes, '^',
       "100" + esc('%') + " a" + esc('_') + "b"},
      {"'%' is plain without flag 2", "100%", kel::gen::no_split, 0, '^', "100%"},
      {"raw copies untouched", "a^^b/ c", '/', kel::gen::raw_append, '^', "a^^b/ c"},
      {"a trailing escape letter n is a break", "ab^n", kel::gen::no_split, 0, '^', "ab"},
      {"a line end breaks the line", "Narrative\nsecond", kel::gen::no_split, 0, '^',
       "Narrative" + esc('n') + "second"},
      {"CR LF is one line end, CR alone another", "a\r\nb\rc", kel::gen::no_split, 0, '^',
       "a" + esc('n') + "b" + esc('n') + "c"},
      {"line ends at the start stay, at the end go", "\na\n\n", kel::gen::no_split, 0, '^',
       esc('n') + "a"},
      {"breaks already made that end a plain text go", "ab\x03n\x03n", kel::gen::no_split, 0, '^',
       "ab"},
      {"a break made inside a plain text stays", "a\x03nb", kel::gen::no_split, 0, '^',
       "a" + esc('n') + "b"},
      {"a tab is a blank", "a\tb", kel::gen::no_split, 0, '^', "a b"},
      {"a tab among protected blanks is one", "a\tb", kel::gen::no_split, kel::gen::protect_blanks,
       '^', "a" + esc('_') + "b"},
  };
  for (const Case& c : cases) {
    context->escape_character = c.escape;
    EXPECT_EQ(expanded(c.text, c.split, c.flags), c.expected) << c.what;
  }
}

// The split character, the blank protection and the style escape would each change this text if it
// were expanded. All 7 bytes must arrive as given.
TEST_F(GenStrings, WithoutAPrintContextEveryAppendIsRaw) {
  GenString s{};
  ASSERT_EQ(append_gen_string(nullptr, pool, &s, "a^Sb/ c", 7, '/', kel::gen::protect_blanks), 0);
  EXPECT_EQ(bytes(s), "a^Sb/ c");
  free_gen_string(pool, &s);
}

// The first insertion expands to 7 bytes and, with "world", still fits the inline buffer at 12.
// The second brings the length to 42, so moving to a block and shifting the old text happen in one
// call.
TEST_F(GenStrings, InsertAtTheFront) {
  GenString s{};
  ASSERT_EQ(append(&s, "world"), 0);
  ASSERT_EQ(append(&s, "big^^ ", kel::gen::no_split, kel::gen::insert_at_front | kel::gen::protect_blanks), 0);
  EXPECT_EQ(bytes(s), "big" + esc('^') + esc('_') + "world");
  ASSERT_EQ(append(&s, std::string(30, '>'), kel::gen::no_split, kel::gen::insert_at_front), 0);
  EXPECT_EQ(bytes(s), std::string(30, '>') + "big" + esc('^') + esc('_') + "world");
  free_gen_string(pool, &s);
}

// A kept raw escape is stored as byte 3, the payload length in decimal, 'R' and the payload: \par
// has 4 characters, giving "4R\par". Either quote mark may enclose the payload. Without a closing
// quote the text is left as an ordinary escape letter, quote included.
TEST_F(GenStrings, RawEscapes) {
  struct Case {
    const char* what;
    // Flags of the print context, which decide the destination; they are not the flags of the
    // append call.
    uint32_t flags;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"for RTF, kept for RTF", kel::print_flags::rtf_measuring, "a^R/RTF\"\\par\"b", "a" + esc("4R\\par") + "b"},
      {"for RTF, dropped for PDF", kel::print_flags::pdf, "a^R/RTF\"\\par\"b", "ab"},
      {"case counts", kel::print_flags::rtf_measuring, "^R/rtf'x'", ""},
      {"for every destination", kel::print_flags::postscript, "^R'(x) show'", esc("8R(x) show")},
      {"for the printer", 0, "^R/PRINTER\"p\"^R/PS\"q\"", esc("1Rp")},
      {"no closing quote: no raw escape", 0, "^R\"abc", esc("R\"abc")},
  };
  for (const Case& c : cases) {
    context->flags = c.flags;
    EXPECT_EQ(expanded(c.text), c.expected) << c.what;
  }
}

TEST_F(GenStrings, AnExpansionLongerThanItsReservationGrowsTheString) {
  make_document();
  // A function reserves 100 bytes; its result is three times that.
  recorder().function_result = std::string(300, 'f');
  GenString s{};
  ASSERT_EQ(append(&s, "^{f}"), 0);
  // The text "^{f}" counts as 4 bytes plus the 100 reserved, and 104 + 25 gives the first block of
  // 129. The result of 300 bytes does not fit and forces a block of 325.
  EXPECT_EQ(s.capacity, 300 + 25);  // counted 104 (a block of 129), then grown to fit
  EXPECT_EQ(bytes(s), std::string(300, 'f'));
  // A long raw text needs one byte more than counted for each further digit of its length.
  const std::string raw(1500, 'r');
  // 1504 is 3 bytes for ^R and the opening quote, 1500 of payload and the closing quote. The
  // result takes 1506: byte 3, four digits, 'R' and the payload.
  ASSERT_EQ(set_gen_string(context.get(), pool, &s, ("^R\"" + raw + "\"").data(), 1504, kel::gen::no_split, 0), 0);
  EXPECT_EQ(bytes(s), esc("1500R") + raw);
  free_gen_string(pool, &s);
}

// ---- freeing

host::PoolObject* real_pool = nullptr;
std::vector<std::string> released;

// Passes real_pool on in place of its own first argument, since the real functions must work on
// their own pool object and not on the spy.
void* spy_allocate(host::PoolObject*, size_t size, uint32_t flags) {
  return real_pool->allocate(real_pool, size, flags);
}
void spy_release(host::PoolObject*, void* block, int64_t size, uint32_t flags) {
  // The bytes have to be copied before the release below, because the block may not be read
  // afterwards.
  released.emplace_back(static_cast<const char*>(block), static_cast<size_t>(size));
  real_pool->release(real_pool, block, size, flags);
}

// The 38 bytes exceed the inline buffer, so the text lies in a block and its state at release can
// be seen. The append is raw, so handles 1 and 2 are only bytes here and need no table.
TEST_F(GenStrings, FreeingLeavesPercentSColonWhereAStyleSwitchWas) {
  real_pool = pool;
  released.clear();
  host::PoolObject spy{&spy_allocate, &spy_release};
  GenString s{};
  const std::string text = "lead" + std::string("\x03S:\x01\x00\x00\x00", 7) + std::string(20, 't') +
                           std::string("\x03S:\x02\x00\x00\x00", 7);
  ASSERT_EQ(append_gen_string(nullptr, &spy, &s, text.data(), static_cast<int32_t>(text.size()),
                              kel::gen::no_split, kel::gen::raw_append),
            0);
  ASSERT_NE(s.data, s.inline_buffer);
  // Read before the free, which sets it to 0.
  const int32_t length = s.length;
  free_gen_string(&spy, &s);
  ASSERT_EQ(released.size(), 1u);
  // The recorded block includes spare capacity past the text, so only the first length bytes are
  // compared. Byte 3 of each switch has become '%', while the handle bytes stay as they were.
  EXPECT_EQ(released[0].substr(0, static_cast<size_t>(length)),
            "lead%S:" + std::string("\x01\x00\x00\x00", 4) + std::string(20, 't') + "%S:" +
                std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.capacity, 0);
  EXPECT_EQ(s.data, nullptr);
  // A string in its inline buffer gives nothing back to the pool, and a cleared one can be
  // used again.
  ASSERT_EQ(append_gen_string(nullptr, &spy, &s, "short", 5, kel::gen::no_split, 0), 0);
  free_gen_string(&spy, &s);
  EXPECT_EQ(released.size(), 1u);
}

// ---- style switches

TEST_F(GenStrings, AStyleEscapeSwitchesToANewEnvironmentOverTheCurrentOne) {
  make_document();
  GenString s{};
  ASSERT_EQ(append(&s, "a^S={foreground=red font_weight=bold}b"), 0);
  Recorder& r = recorder();
  // The inline environment was made once and given to the document.
  TestDocument& d = document_fields(document);
  ASSERT_NE(d.inline_environment, nullptr);
  EXPECT_EQ(d.inline_items, environment_fields(d.inline_environment).specified);
  // The order shows the method: the settings are put into the inline environment first, and the
  // styled environment is then built over it and the current one.
  EXPECT_EQ(r.events, (std::vector<std::string>{"new environment", "set_style", "new styled environment"}));
  EXPECT_EQ(r.settings_set, (std::vector<std::pair<int, std::string>>{{666, "red"}, {874, "bold"}}));
  // The styled environment was built over the current and the inline items.
  EXPECT_EQ(r.copy_slots, environment_fields(current).specified);
  EXPECT_EQ(r.override_slots, d.inline_items);
  EXPECT_EQ(r.no_resolve, 0);
  EXPECT_EQ(r.style_mapping, 1);
  EXPECT_EQ(r.page_width, 612);
  EXPECT_EQ(r.print_context, context.get());
  EXPECT_EQ(r.pool, pool);
  EXPECT_EQ(r.manager, manager);
  EXPECT_EQ(r.owner, manager);
  // The switch names the new environment's resolved items through a handle.
  ASSERT_EQ(s.length, 1 + kel::gen::style_switch_size + 1);
  EXPECT_EQ(s.data[0], 'a');
  EXPECT_EQ(std::string(s.data + 1, 3), "\x03S:");
  auto* items = kel::style_switch_items(&context->handles, s.data + 1);
  ASSERT_NE(items, nullptr);
  EXPECT_NE(items, environment_fields(current).resolved);
  // Index 0 is 'a' and the switch fills 1 to 7, so the text resumes at 8.
  EXPECT_EQ(s.data[8], 'b');
  // With a print context the element goes at once and no address of it is left behind.
  EXPECT_FALSE(k.objects().is_object(r.element_set));
  EXPECT_EQ(items[7].value.address, nullptr);
  // A second style escape uses the same inline environment.
  ASSERT_EQ(append(&s, "^S={foreground=blue}"), 0);
  // Three events from the first escape and two from this one: there is no second "new
  // environment".
  EXPECT_EQ(r.events.size(), 5u);
  EXPECT_EQ(r.events[3], "set_style");
  free_gen_string(pool, &s);
}

TEST_F(GenStrings, AnEmptyStyleBindsTheCurrentEnvironmentAgain) {
  make_document();
  const std::string out = expanded("^S={}x");
  EXPECT_EQ(out, style_switch(environment_fields(current).resolved) + "x");
  EXPECT_EQ(environment_fields(current).binds, 1);
  // The inline environment is made even though there is nothing to put into it. The missing
  // "set_style" shows that no element was applied, and the switch returns to the current items.
  EXPECT_EQ(recorder().events, (std::vector<std::string>{"new environment", "bind"}));
}

TEST_F(GenStrings, WithoutAPrintContextTheElementStaysInTheEighthItem) {
  make_document();
  GenString out{};
  const std::string text = "^S={url='x.html'}tail";
  // Without a print context there is no handle table to use, so the caller supplies one and has to
  // free it.
  kel::HandleTable table{pool, nullptr, 0, 0};
  const int32_t consumed = get_style(text.data(), static_cast<int32_t>(text.size()), &out, document,
                                     manager, pool, nullptr, &table);
  // Counts the bytes after the escape character, which is the index of the last byte used: the '}'
  // is at index 16 of this text. get_func() counts in the same way.
  EXPECT_EQ(consumed, 16);  // through the '}'
  ASSERT_EQ(out.length, kel::gen::style_switch_size);
  auto* items = kel::style_switch_items(&table, out.data);
  ASSERT_NE(items, nullptr);
  auto* element = static_cast<Object*>(items[7].value.address);
  EXPECT_EQ(items[7].type, host::type::object);
  ASSERT_TRUE(k.objects().is_object(element));
  EXPECT_EQ(kernel::style_settings(element).size(), 1u);
  EXPECT_EQ(recorder().page_width, 0);
  // The element was left alive for whoever reads the switch, so the test has to destroy it.
  EXPECT_EQ(k.objects().destroy(element), 0);
  free_gen_string(pool, &out);
  kel::free_handles(&table);
}

TEST_F(GenStrings, ARefusedStyleTextIsReportedAndWritesNothing) {
  make_document();
  EXPECT_EQ(expanded("a^S={colour=red}b"), "ab");
  ASSERT_TRUE(k.log().has_message(580, 526));
  // The last argument of the message is the text between the braces, without "^S=" or the braces.
  EXPECT_EQ(k.log().records().back().arguments.back(), "colour=red");
  // The inline environment is made before the text is parsed, so its event appears. No "set_style"
  // follows, because the refused settings are not applied.
  EXPECT_EQ(recorder().events, (std::vector<std::string>{"new environment"}));
}

TEST_F(GenStrings, AFailingStyleQueryConsumesTheRestOfTheText) {
  make_document();
  document_fields(document).current_environment = nullptr;
  // Unlike a refused style text, where reading goes on after the '}', a failed query also drops
  // the "bcd" that follows.
  EXPECT_EQ(expanded("a^S={foreground=red}bcd"), "a");
  GenString out{};
  const std::string text = "^S={x}rest";
  // The text has 10 bytes, and 9 is everything after the '^'.
  EXPECT_EQ(get_style(text.data(), 10, &out, document, manager, pool, context.get()), 9);
  EXPECT_EQ(out.length, 0);
}

TEST_F(GenStrings, OnlySEqualsIsAStyleEscape) {
  make_document();
  GenString out{};
  // A result of 0 means that this is not a style escape, and the document is not touched.
  EXPECT_EQ(get_style("^Sx", 3, &out, document, manager, pool, context.get()), 0);
  EXPECT_EQ(get_style("^S", 2, &out, document, manager, pool, context.get()), 0);
  EXPECT_TRUE(recorder().events.empty());
  // "^S" alone is an escape letter for the reader.
  EXPECT_EQ(expanded("^Sx"), esc('S') + "x");
}

// ---- message codes

TEST_F(GenStrings, AMessageCodeAtTheStartSwitchesToTheBannerWithoutItsText) {
  make_document();
  const std::string out = expanded("^2zCheck this.");
  TestDocument& d = document_fields(document);
  // Each env_start is followed by a bind and an env_end before the next begins, so banner and
  // content are not nested.
  EXPECT_EQ(recorder().events,
            (std::vector<std::string>{"env_start WarnBanner C", "bind", "env_end 846",
                                      "env_start WarnContent L", "bind", "env_end 846"}));
  // Styles are numbered in the order they are first asked for, so 0 is the banner and 1 the
  // content.
  const std::string banner = style_switch(environment_fields(d.styles[0]).resolved);
  const std::string content = style_switch(environment_fields(d.styles[1]).resolved);
  EXPECT_EQ(out, banner + " " + esc('m') + content + "Check this.");
}

TEST_F(GenStrings, AMessageCodeInsideTheTextWritesTheBannerText) {
  make_document();
  // Another escape character shows that the code is recognised through the print context and not
  // through a fixed '^'.
  context->escape_character = '*';
  const std::string out = expanded("x*3zy");
  TestDocument& d = document_fields(document);
  const std::string banner = style_switch(environment_fields(d.styles[0]).resolved);
  const std::string content = style_switch(environment_fields(d.styles[1]).resolved);
  // "NoteBanner:" is the text document_env_start put into slot 1 of the banner's items. With text
  // before the code it is written out, followed by a blank.
  EXPECT_EQ(out, "x" + banner + "NoteBanner: " + esc('m') + content + "y");
}

TEST_F(GenStrings, MessageKindsNameTheirStyles) {
  make_document();
  struct Case {
    std::string text;
    int32_t flags;
    std::string first_event;
  };
  // No number means the same as 1, and a minus sign makes no difference: -2 gives the same banner
  // as 2. The '%' form needs its flag.
  const Case cases[] = {
      {"^zx", 0, "env_start ErrorBanner C"},   {"^1zx", 0, "env_start ErrorBanner C"},
      {"^3zx", 0, "env_start NoteBanner C"},   {"^4zx", 0, "env_start FatalBanner C"},
      {"^-2zx", 0, "env_start WarnBanner C"},  {"%2zx", kel::gen::percent_escapes, "env_start WarnBanner C"},
  };
  for (const Case& c : cases) {
    recorder().events.clear();
    // Only the events matter here, so the expanded text is dropped.
    expanded(c.text, kel::gen::no_split, c.flags);
    ASSERT_FALSE(recorder().events.empty()) << c.text;
    EXPECT_EQ(recorder().events[0], c.first_event) << c.text;
  }
}

TEST_F(GenStrings, AFailingBannerConsumesTheCodeAndWritesNothing) {
  make_document();
  recorder().env_start_status = host::status::quiet_failure;
  // The three bytes of the code are gone although nothing replaces them, and the text after it
  // continues.
  EXPECT_EQ(expanded("a^2zb"), "ab");
}

// ---- functions

TEST_F(GenStrings, AFunctionGoesToTheDocument) {
  make_document();
  recorder().function_result = "<sup>2</sup>";
  // The name ends at the first blank and the rest up to the '}' is the argument. The result holds
  // no byte 3, so it is copied as it is.
  EXPECT_EQ(expanded("x^{super 2}y"), "x<sup>2</sup>y");
  EXPECT_EQ(recorder().events, (std::vector<std::string>{"function super(2)"}));
}

TEST_F(GenStrings, AFunctionArgument) {
  make_document();
  struct Case {
    std::string text;
    std::string event;
    int32_t consumed;
  };
  // The blanks between name and argument are skipped, those inside the argument kept: "f   a b"
  // gives "a b". consumed is the index of the last byte used, so the '}' at index 9 gives 9.
  const Case cases[] = {
      {"^{f   a b}tail", "function f(a b)", 9},
      {"^{f ^R\"}\"x}tail", "function f(^R\"}\"x)", 10},  // a raw escape hides its '}'
      {"^{f a^{g b}}", "function f(a^{)", 6},            // stops just after a nested '{'
      {"^{f open", "function f(open)", 7},               // no '}': the rest of the text
      {"^{}", "function ()", 2},
  };
  for (const Case& c : cases) {
    recorder().events.clear();
    GenString out{};
    EXPECT_EQ(get_func(c.text.data(), static_cast<int32_t>(c.text.size()), &out, document, pool,
                       context.get()),
              c.consumed)
        << c.text;
    EXPECT_EQ(recorder().events, (std::vector<std::string>{c.event})) << c.text;
    free_gen_string(pool, &out);
  }
}

TEST_F(GenStrings, AFunctionResultWithEscapesIsExpandedAgain) {
  make_document();
  recorder().function_result = "a\x03S={}b";
  EXPECT_EQ(expanded("^{f}"), "a" + style_switch(environment_fields(current).resolved) + "b");
  // Without a print context the result stays as the document gave it.
  GenString out{};
  // 3 is the whole "^{f}" after its '^'.
  EXPECT_EQ(get_func("^{f}", 4, &out, document, pool, nullptr), 3);
  EXPECT_EQ(bytes(out), "a\x03S={}b");
  free_gen_string(pool, &out);
}

TEST_F(GenStrings, AFunctionThatKeepsAnsweringAFunctionStops) {
  make_document();
  recorder().function_result = "\x03{f}";
  // Each expansion of this result yields the same text again and would never end by itself. When
  // the limit is reached, the last answer stays in the string unexpanded.
  EXPECT_EQ(expanded("^{f}"), "\x03{f}");
  EXPECT_EQ(recorder().events.size(), 9u);  // the call and eight expansions of its result
}

TEST_F(GenStrings, AFailingFunctionWritesNothing) {
  make_document();
  EXPECT_EQ(expanded("a^{fail x}b"), "ab");
}

// ---- handles

TEST(HandleTable, HandlesAreStableAndStartAtOne) {
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  kel::HandleTable table{k.gcb()->task_pool, nullptr, 0, 0};
  int a = 0, b = 0;
  std::vector<int> many(40);
  EXPECT_EQ(kel::handle_of(&table, &a), 1u);
  EXPECT_EQ(kel::handle_of(&table, &b), 2u);
  EXPECT_EQ(kel::handle_of(&table, &a), 1u);
  // The 40 new addresses take handles 3 to 42, which is why 42 is the last valid one below and 43
  // is not.
  for (int& m : many) kel::handle_of(&table, &m);  // past the first capacity
  EXPECT_EQ(kel::address_of(&table, 1), &a);
  EXPECT_EQ(kel::address_of(&table, 42), &many.back());
  EXPECT_EQ(kel::address_of(&table, 0), nullptr);
  EXPECT_EQ(kel::address_of(&table, 43), nullptr);
  // 0 is never a real handle: it stands for a null address here and for a failed growth further
  // down.
  EXPECT_EQ(kel::handle_of(&table, nullptr), 0u);
  k.memory().fail_nth(1);
  int c = 0;
  // A copy, so that the changed capacity does not disturb the original. Both share one block.
  kel::HandleTable full = table;
  full.capacity = full.count;  // the next one must grow the table
  EXPECT_EQ(kel::handle_of(&full, &c), 0u);
  // Frees the shared block once, through the original. The copy must not be freed as well, nor
  // used after this.
  kel::free_handles(&table);
  EXPECT_EQ(kel::address_of(&table, 1), nullptr);
}

}  // namespace
