// ZUN.STREAM and the loading of the stream classes: each class through kelmrk's router, the
// separator and encoding a stream starts with, and the translate table chosen by name or by
// the TRANTAB option, with the entries that hold no first table.
#include <array>
#include <cstring>
#include <string>

#include "common/ztrttab.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/core/options.h"
#include "tests/markup/stream_fixture.h"

namespace stream_tests {
namespace {

class StreamBase : public StreamTest {
 protected:
  // A table that maps each byte to the one `shift` above it.
  static std::array<uint8_t, 256> shifted(int shift) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i + shift);
    return table;
  }
  void put_table(std::string_view name, const uint8_t* first, const uint8_t* second) {
    TranslateTableName n{};
    n.length = static_cast<int16_t>(name.size());
    std::memset(n.text, ' ', sizeof n.text);
    std::memcpy(n.text, name.data(), name.size());
    ASSERT_EQ(zputtab(&n, first, second), 0) << name;
  }
  // "NAMESPACE.CLASS" as the class's definition block named it.
  static std::string defined_name(const host::ClassNode* node) {
    const host::ClassInfo* info = node->info;
    return std::string(info->name_space, static_cast<size_t>(info->namespace_length)) + "." +
           std::string(info->class_name, static_cast<size_t>(info->class_name_length));
  }
};

TEST_F(StreamBase, EachStreamClassLoadsThroughKelmrkWithItsDefinition) {
  struct Case {
    const char* request;
    const char* defined_as;
    int32_t class_flags;
  };
  const Case cases[] = {
      {"stream", "ZUN.STREAM", 0x808},
      {"stream_memory", "ZUN.STREAM_MEMORY", 0x8},
      {"stream_flatfile", "ZUN.STREAM_FLATFILE", 0x808},
      {"stream_objectserver", "ZUN.STREAM_OBJECTSERVER", 0x808},
      // The catalog stream's block carries the object-server stream's names.
      {"stream_catalog", "ZUN.STREAM_OBJECTSERVER", 0x808},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    host::ClassNode* node = nullptr;
    ASSERT_EQ(k.objects().load_class("zun", c.request, &node), 0);
    EXPECT_EQ(defined_name(node), c.defined_as);
    EXPECT_EQ(node->info->class_flags, c.class_flags);
    EXPECT_EQ(defined_name(node->parent),
              c.request == std::string("stream") ? "BASE.OBJECT" : "ZUN.STREAM");
  }
  // Keyed by the request: the catalog stream and the object-server stream are two classes.
  EXPECT_NE(k.objects().find_class("zun", "stream_catalog"),
            k.objects().find_class("zun", "stream_objectserver"));
}

TEST_F(StreamBase, AClassKelmrkDoesNotKnowIsRefused) {
  Object* stream = nullptr;
  EXPECT_EQ(create("stream_pipe", {}, &stream), host::status::no_class);
  EXPECT_EQ(stream, nullptr);
}

TEST_F(StreamBase, SeparatorIsALineFeedUnlessTheCreatorGivesOne) {
  Object* plain = make("stream");
  EXPECT_EQ(text(plain, host::attr::record_separator), "\n");
  Object* given = make("stream", {kel::string_item(host::attr::record_separator, "\r\n")});
  EXPECT_EQ(text(given, host::attr::record_separator), "\r\n");
  // An empty separator is none: an agent without a preference passes its empty field on.
  Object* empty = make("stream", {kel::string_item(host::attr::record_separator, "")});
  EXPECT_EQ(text(empty, host::attr::record_separator), "\n");
  // A fileref without a separator still gives a line feed.
  char name[] = "OUT     ";
  ASSERT_EQ(xxrasgn(name, nullptr, nullptr, dir.file("out").c_str(), -1, nullptr), 0);
  Object* by_fileref = make("stream", {kel::string_item(host::attr::fileref, "out")});
  EXPECT_EQ(text(by_fileref, host::attr::record_separator), "\n");
  for (Object* s : {plain, given, empty, by_fileref}) EXPECT_EQ(destroy(s), 0);
}

TEST_F(StreamBase, EncodingIsTheCreatorsAndTheOwnOperationsDoNothing) {
  Object* stream = make("stream", {kel::string_item(host::attr::encoding, "utf-8")});
  EXPECT_EQ(text(stream, host::attr::encoding), "utf-8");
  EXPECT_EQ(table(stream), nullptr);
  EXPECT_EQ(open(stream, 'O'), 0);
  EXPECT_EQ(write(stream, "abc"), 0);
  EXPECT_EQ(send(stream, sel::copy), 0);
  EXPECT_EQ(close(stream), 0);
  // flush is declared without a routine: nothing in the chain answers it.
  EXPECT_EQ(send(stream, sel::flush), host::status::no_method);
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(StreamBase, TranslateTableByNameOrByTheTrantabOption) {
  const auto latin2 = shifted(1), mine = shifted(2), long_name = shifted(3);
  put_table("LATIN2", latin2.data(), nullptr);
  put_table("MINE", mine.data(), nullptr);
  const std::string thirty_two = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  put_table(thirty_two, long_name.data(), nullptr);
  struct Case {
    const char* name;
    const char* trantab;
    const std::array<uint8_t, 256>* expected;  // null: no table
    const char* announced;                     // the table message 580/239 names, or null
  };
  const std::string cut = thirty_two + "6789";
  const Case cases[] = {
      {"ascii", "", nullptr, nullptr},
      {"ascii", "(LATIN2,X)", &latin2, "LATIN2"},
      {"ASCII", "latin2", &latin2, "LATIN2"},
      {"ascii", "ascii", nullptr, "ASCII"},
      {"mine", "(LATIN2,X)", &mine, nullptr},
      {cut.c_str(), "", &long_name, nullptr},  // cut to 32 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.trantab);
    k.log().clear();
    k.options().set_character("TRANTAB", c.trantab);
    Object* stream = make("stream", {kel::string_item(host::attr::translate_table, c.name)});
    ASSERT_NE(stream, nullptr);
    const uint8_t* t = table(stream);
    if (c.expected) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::memcmp(t, c.expected->data(), 256), 0);
    } else {
      EXPECT_EQ(t, nullptr);
    }
    const auto announced = messages(580, 239);
    if (c.announced) {
      ASSERT_EQ(announced.size(), 1u);
      EXPECT_EQ(announced[0].arguments.back(), c.announced);
    } else {
      EXPECT_TRUE(announced.empty());
    }
    EXPECT_EQ(destroy(stream), 0);
  }
}

// An entry that holds no first table leaves the stream without one: a table left unfilled
// would change every byte written.
TEST_F(StreamBase, AnEntryWithoutAFirstTableGivesNoTable) {
  const auto second = shifted(5);
  put_table("ONLYBACK", nullptr, second.data());
  put_table("EMPTY", nullptr, nullptr);
  for (const char* name : {"onlyback", "empty"}) {
    SCOPED_TRACE(name);
    Object* stream = nullptr;
    ASSERT_EQ(create("stream", {kel::string_item(host::attr::translate_table, name)}, &stream), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(table(stream), nullptr);
    EXPECT_EQ(destroy(stream), 0);
  }
}

// A table name given as no text at all behaves as an empty name: nothing is read from it.
TEST_F(StreamBase, ATableNameWithoutTextIsAnEmptyName) {
  Object* with_empty = nullptr;
  Object* with_null = nullptr;
  const Status empty = create("stream", {kel::string_item(host::attr::translate_table, "")}, &with_empty);
  const Status null =
      create("stream", {kel::string_item(host::attr::translate_table, nullptr, 0)}, &with_null);
  EXPECT_EQ(null, empty);
  EXPECT_EQ(with_null != nullptr, with_empty != nullptr);
  if (with_null) {
    EXPECT_EQ(table(with_null), table(with_empty));
    EXPECT_EQ(destroy(with_null), 0);
  }
  if (with_empty) {
    EXPECT_EQ(destroy(with_empty), 0);
  }
}

TEST_F(StreamBase, AFailedNewLeavesNoHalfMadeStream) {
  make("stream");  // the class is loaded; what follows allocates only for the new stream
  host::PoolObject* pool = k.gcb()->task_pool;
  const size_t before = k.memory().live_blocks(pool);
  struct Case {
    const char* what;
    const char* table_name;
    size_t fail_above;  // 0: no allocation fails
    Status expected;
  };
  const Case cases[] = {
      {"an absent table entry", "NOSUCH", 0, host::status::no_entry},
      {"no memory for the table", "ascii2", 500, host::status::no_memory},
      {"no memory for the stream", nullptr, 1, host::status::no_memory},
  };
  const auto table = shifted(1);
  put_table("ASCII2", table.data(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    k.log().clear();
    if (c.fail_above) k.memory().fail_above(c.fail_above);
    std::vector<AttributeItem> items;
    if (c.table_name) items.push_back(kel::string_item(host::attr::translate_table, c.table_name));
    Object* stream = nullptr;
    EXPECT_EQ(create("stream", items, &stream), c.expected);
    k.memory().clear_failures();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(k.memory().live_blocks(pool), before);
    EXPECT_EQ(statuses(c.expected), 1);
  }
}

}  // namespace
}  // namespace stream_tests
