// ZUN.STREAM_MEMORY: chunks per write, reading and seeking in them, copying whole lines into
// another stream, the refusals by item count, and a failed new that leaves nothing behind.
#include <string>

#include "host/objserver.h"
#include "kernel/files/files.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objserver.h"
#include "tests/markup/stream_fixture.h"
#include "tests/support/file_size_limit.h"

namespace stream_tests {
namespace {

using testing_support::read_file;

class MemoryStream : public StreamTest {
 protected:
  Object* memory() { return make("stream_memory"); }
  bool logged(const std::string& line) {
    for (const std::string& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
  Status seek(Object* stream, int32_t position) {
    return send(stream, sel::seek, {kel::int_item(host::attr::positional, position)});
  }
  Status copy(Object* from, Object* to, bool append = false) {
    kel::ItemList items{kel::object_item(host::attr::positional, to)};
    if (append) items.add(kel::int_item(sattr::append, 1));
    return send(from, sel::copy, items);
  }
  void set_size(Object* stream, double bytes) {
    AttributeItem item = kel::double_item(sattr::size, bytes);
    ASSERT_EQ(host::call_slot(stream->class_node->set_slot, stream, host::selector::set, 1, &item),
              0);
  }
};

TEST_F(MemoryStream, WritesAreKeptAndReadBackAcrossChunks) {
  Object* stream = memory();
  EXPECT_EQ(text(stream, host::attr::name), "");
  EXPECT_EQ(send(stream, sel::open, {kel::char_item(sattr::memory_mode, 'O')}), 0);
  for (const char* w : {"ab", "c", "de"}) EXPECT_EQ(write(stream, w), 0);
  EXPECT_EQ(size(stream), 5);
  // The read position starts at the first byte; seeking to 2 finds the start of "c".
  std::string part;
  EXPECT_EQ(read(stream, 1, part), 0);
  EXPECT_EQ(part, "a");
  EXPECT_EQ(seek(stream, 2), 0);
  EXPECT_EQ(read(stream, 10, part), 0);
  EXPECT_EQ(part, "cde");
  EXPECT_TRUE(logged("WARNING: at EOF: more bytes requested than available"));
  // close makes the first chunk the read position again.
  EXPECT_EQ(close(stream), 0);
  EXPECT_EQ(read(stream, 4, part), 0);
  EXPECT_EQ(part, "abcd");
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(MemoryStream, WritingAfterAReadLeavesTheReadPosition) {
  Object* stream = memory();
  EXPECT_EQ(write(stream, "ab"), 0);
  std::string part;
  EXPECT_EQ(read(stream, 1, part), 0);
  EXPECT_EQ(write(stream, "cd"), 0);
  EXPECT_EQ(read(stream, 3, part), 0);
  EXPECT_EQ(part, "bcd");
  // At the end, a later write is read next.
  EXPECT_EQ(read(stream, 1, part), 0);
  EXPECT_EQ(part, "");
  EXPECT_EQ(write(stream, "e"), 0);
  EXPECT_EQ(read(stream, 1, part), 0);
  EXPECT_EQ(part, "e");
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(MemoryStream, SeekBounds) {
  Object* empty = memory();
  EXPECT_EQ(seek(empty, 0), 0);
  Object* five = memory();
  EXPECT_EQ(write(five, "12345"), 0);
  struct Case {
    int32_t position;
    Status expected;
    const char* line;  // logged on refusal
    const char* rest;  // read after a seek that succeeds
  };
  const Case cases[] = {
      {0, 0, nullptr, "12345"},
      {4, 0, nullptr, "5"},
      {5, host::status::already_reported, "ERROR: streamSeek: seekPos past EOF", nullptr},
      {-1, host::status::already_reported, "ERROR: streamSeek: negative seek not supported",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    k.log().clear();
    EXPECT_EQ(seek(five, c.position), c.expected);
    if (c.line) {
      EXPECT_TRUE(logged(c.line));
    }
    if (!c.rest) continue;
    std::string part;
    EXPECT_EQ(read(five, 10, part), 0);
    EXPECT_EQ(part, c.rest);
  }
  // A size beyond the chunks finds no chunk to hold the position.
  set_size(five, 10);
  EXPECT_EQ(seek(five, 7), host::status::already_reported);
  EXPECT_TRUE(logged("streamSeek: between bound offset not found"));
  EXPECT_EQ(destroy(empty), 0);
  EXPECT_EQ(destroy(five), 0);
}

TEST_F(MemoryStream, RequestsWithTheWrongItemsAreRefused) {
  Object* stream = memory();
  struct Case {
    int32_t selector;
    int count;
    const char* line;
  };
  const Case cases[] = {
      {sel::open, 0, "ERROR: streamOpen: parmcount: 1 required 0 received"},
      {sel::open, 2, "ERROR: streamOpen: parmcount: 1 required 2 received"},
      {sel::write, 1, "ERROR: streamWrite: require 2 received 1 parms"},
      {sel::read, 2, "ERROR: streamread: require 3 received 2 parms"},
      {sel::seek, 0, "ERROR: streamSeek: position required"},
      {sel::copy, 0, "ERROR: streamCopy: target stream parm required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    k.log().clear();
    kel::ItemList items;
    for (int i = 0; i < c.count; ++i) items.add(kel::int_item(host::attr::positional, 0));
    EXPECT_EQ(send(stream, c.selector, items), host::status::already_reported);
    EXPECT_TRUE(logged(c.line));
  }
  EXPECT_EQ(destroy(stream), 0);
}

// The copy hands the target whole lines: what follows the last line feed waits for the rest.
TEST_F(MemoryStream, CopyWritesWholeLinesFirst) {
  ASSERT_EQ(k.object_server().publish(), 0);
  Object* target = make("stream_objectserver");
  Object* source = memory();
  EXPECT_EQ(write(source, "x\nyz"), 0);
  EXPECT_EQ(copy(source, target), 0);
  EXPECT_EQ(k.object_server().texts(), (std::vector<std::string>{"x\n", "yz"}));
  EXPECT_EQ(destroy(source), 0);
  EXPECT_EQ(destroy(target), 0);
}

TEST_F(MemoryStream, CopyIntoAFileOpensAndClosesItUnlessAppending) {
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + " of the deferred section\n";
  lines += "no line feed at the end";
  Object* source = memory();
  for (size_t at = 0; at < lines.size(); at += 97)
    EXPECT_EQ(write(source, lines.substr(at, 97)), 0);

  const std::string whole = dir.file("whole.html");
  Object* file = make("stream_flatfile", {kel::string_item(host::attr::name, whole)});
  EXPECT_EQ(copy(source, file), 0);
  EXPECT_EQ(read_file(whole), lines);
  EXPECT_EQ(k.files().open_files(), 0u);
  EXPECT_EQ(destroy(file), 0);

  // Appending: the target is already open and stays open for more.
  const std::string appended = dir.file("appended.html");
  Object* open_file = make("stream_flatfile", {kel::string_item(host::attr::name, appended)});
  ASSERT_EQ(open(open_file, 'O'), 0);
  EXPECT_EQ(write(open_file, "<head/>\n"), 0);
  EXPECT_EQ(copy(source, open_file, true), 0);
  EXPECT_EQ(write(open_file, "<tail/>"), 0);
  EXPECT_EQ(close(open_file), 0);
  EXPECT_EQ(read_file(appended), "<head/>\n" + lines + "<tail/>");
  EXPECT_EQ(destroy(open_file), 0);
  EXPECT_EQ(destroy(source), 0);
}

TEST_F(MemoryStream, CopyFailures) {
  // A size beyond the bytes held: the copy cannot read them all.
  Object* source = memory();
  EXPECT_EQ(write(source, "abc\n"), 0);
  set_size(source, 10);
  Object* target = memory();
  EXPECT_EQ(copy(source, target), host::status::already_reported);
  EXPECT_TRUE(logged("ERROR: streamCopy could not read source stream"));
  EXPECT_EQ(destroy(target), 0);

  // A target that cannot take the lines: its failure is the answer, reported once.
  Object* large = memory();
  const std::string line(1000, 'x');
  for (int i = 0; i < 100; ++i) EXPECT_EQ(write(large, line + "\n"), 0);
  Object* full = make("stream_flatfile", {kel::string_item(host::attr::name, dir.file("full.txt"))});
  k.log().clear();
  {
    const testing_support::FileSizeLimit disk_full(0);
    EXPECT_EQ(copy(large, full), host::status::already_reported);
    EXPECT_EQ(statuses(host::status::file_io), 1);
    EXPECT_EQ(destroy(full), host::status::already_reported);
  }
  EXPECT_EQ(statuses(host::status::file_io), 1);
  EXPECT_EQ(destroy(large), 0);
  EXPECT_EQ(destroy(source), 0);
}

// A new whose parent new or allocation fails answers that failure and leaves no object.
TEST_F(MemoryStream, AFailedNewAnswersTheFailure) {
  EXPECT_EQ(destroy(memory()), 0);  // the classes are loaded
  host::PoolObject* pool = k.gcb()->task_pool;
  const size_t before = k.memory().live_blocks(pool);
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    k.log().clear();
    k.memory().fail_nth(nth);
    Object* stream = nullptr;
    EXPECT_EQ(create("stream_memory", {}, &stream), host::status::no_memory);
    k.memory().clear_failures();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(k.memory().live_blocks(pool), before);
    EXPECT_EQ(statuses(host::status::no_memory), 1);
  }
}

TEST_F(MemoryStream, AWriteWithoutMemoryIsRefused) {
  Object* stream = memory();
  EXPECT_EQ(write(stream, "kept"), 0);
  k.memory().fail_nth(2);
  EXPECT_EQ(write(stream, "lost"), host::status::already_reported);
  k.memory().clear_failures();
  EXPECT_TRUE(logged("ERROR: streamWrite: out of memory"));
  EXPECT_EQ(size(stream), 4);
  std::string part;
  EXPECT_EQ(read(stream, 8, part), 0);
  EXPECT_EQ(part, "kept");
  EXPECT_EQ(destroy(stream), 0);
}

}  // namespace
}  // namespace stream_tests
