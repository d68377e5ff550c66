// Preferences and encoding names: zunnlsg over the registry key of a namespace, and
// zunnlse over the encoding services; both close what they open and give the task scratch
// stack back to the mark they took, on every path.
#include "common/zunnls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/files.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/registry.h"
#include "kernel/core/text.h"

namespace {

class Zunnls : public ::testing::Test {
 protected:
  Zunnls() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    auto& reg = k.registry();
    markup = reg.make(reg.root(), "ZUN\\PREFERENCES\\markup");
    reg.set(markup, "RS", host::registry_type::text, "\r\n");
    reg.set(markup, "MetaText", host::registry_type::text, "<meta name=\"x\">");
    reg.make(reg.root(), "ZUN\\PREFERENCES\\empty");
  }
  // Reads a preference into a buffer of capacity bytes filled with '#'.
  std::string preference(const char* name_space, const char* value, int32_t capacity, int32_t* length) {
    buffer.assign(64, '#');
    *length = capacity;
    zunnlsg(nullptr, name_space, value, buffer.data(), length);
    return buffer;
  }
  host::ScratchStack& scratch() { return *k.gcb()->task->scratch; }

  kernel::Kernel k;
  kernel::Registry::Key* markup = nullptr;
  std::string buffer;
};

TEST_F(Zunnls, ReadsOnePreferenceOfTheNamespace) {
  int32_t length = 0;
  std::string b = preference("markup", "MetaText", 64, &length);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(b.substr(0, 16), "<meta name=\"x\">#") << "the bytes carry no NUL";
  b = preference("MARKUP", "rs", 64, &length);
  EXPECT_EQ(std::string(b, 0, length), "\r\n");
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

// A preference is a text: a value of another type is not handed on as its raw bytes (an
// integer RS would follow every record as four bytes); the log names the value and its key.
TEST_F(Zunnls, AValueThatIsNotATextIsNotUsed) {
  k.registry().set(markup, "RS", host::registry_type::integer, std::string("\x0A\0\0\0", 4));
  k.registry().set(markup, "HeadText", host::registry_type::real, std::string(8, '\x01'));
  for (const char* value : {"RS", "HeadText"}) {
    SCOPED_TRACE(value);
    k.log().clear();
    int32_t length = 0;
    const std::string b = preference("markup", value, 64, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(b, std::string(64, '#'));
    const std::string log = k.log().all_text();
    EXPECT_NE(log.find(std::string("registry value ") + value + " of key ZUN\\PREFERENCES\\markup"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(k.registry().open_keys(), 0u);
}

TEST_F(Zunnls, MissingKeysOrValuesAnswerNothingAndLongValuesAreCut) {
  struct Case {
    const char* what;
    const char* name_space;
    const char* value;
    int32_t capacity;
    std::string expected;  // the bytes stored; the rest of the buffer stays '#'
  };
  const Case cases[] = {
      {"a namespace without a preferences key", "tagsets", "RS", 64, ""},
      {"a key without the value", "empty", "RS", 64, ""},
      {"a key with other values only", "markup", "Charset", 64, ""},
      {"a value longer than the capacity is cut", "markup", "MetaText", 5, "<meta"},
      {"no namespace: the encoding, whatever the value name", nullptr, "RS", 64, "ISO-8859-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t length = -1;
    std::string b = preference(c.name_space, c.value, c.capacity, &length);
    EXPECT_EQ(length, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(b, c.expected + std::string(64 - c.expected.size(), '#'));
    EXPECT_EQ(k.registry().open_keys(), 0u) << "the key is closed on every path";
  }
}

TEST_F(Zunnls, EncodingNames) {
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"latin1", "ISO-8859-1"}, {"utf8", "UTF-8"}, {"wlatin2", "windows-1250"}, {"no such encoding", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char name[32];
    std::memset(name, '#', sizeof name);
    int32_t length = -1;
    zunnlse(nullptr, c.name, static_cast<int32_t>(std::strlen(c.name)), name, &length);
    EXPECT_EQ(std::string(name, length), c.expected);
  }
  k.text().set_encoding_id(20);
  char name[31];
  int32_t length = 0;  // the capacity in *length is not consulted
  zunnlse(nullptr, nullptr, 0, name, &length);
  EXPECT_EQ(std::string(name, length), "UTF-8");
  k.text().set_encoding_id(0);
  zunnlse(nullptr, nullptr, 0, name, &length);
  EXPECT_EQ(length, 0) << "a session without an encoding has no name";
}

TEST_F(Zunnls, ScratchStackIsReleasedToItsMark) {
  // A chunk with some bytes already taken: the routine's work space comes after them.
  host::ScratchStack& stack = scratch();
  void* held = stack.allocate(&stack, 100, 0);
  ASSERT_NE(held, nullptr);
  host::ScratchChunk* chunk = stack.chunk;
  uint8_t* mark = chunk->next_free;
  int64_t left = chunk->bytes_left;
  int32_t length = 0;
  preference("markup", "MetaText", 64, &length);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(stack.chunk, chunk);
  EXPECT_EQ(chunk->next_free, mark);
  EXPECT_EQ(chunk->bytes_left, left);

  // A value larger than what the chunk has left takes a chunk of its own, freed again.
  std::string big(static_cast<size_t>(left) + 10, 'v');
  k.registry().set(markup, "Big", host::registry_type::text, big);
  std::string into(big.size(), '#');
  length = static_cast<int32_t>(into.size());
  zunnlsg(nullptr, "markup", "Big", into.data(), &length);
  EXPECT_EQ(length, static_cast<int32_t>(big.size()));
  EXPECT_EQ(into, big);
  EXPECT_EQ(stack.chunk, chunk) << "the chunk taken for the value is gone";
  EXPECT_EQ(chunk->next_free, mark);
}

}  // namespace
