// ZUN.STREAM_OBJECTSERVER: texts handed to the object server by content type, the log dump
// without a communication block, and the block's use count across streams.
#include <cstring>
#include <memory>
#include <string>

#include "host/objserver.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objserver.h"
#include "tests/markup/stream_fixture.h"

namespace stream_tests {
namespace {

// Creates output streams, drives them through open, write, close and destroy, and checks where
// each text ends up: in server.texts() while a published block is held, otherwise as a dump in the
// log that lines() returns. The tie to the block is made when a stream is created, so the tests
// call publish before server_stream. Destroying the last holder frees the block, so a test that
// runs several streams one after another keeps an extra one alive.
class ObjectServerStream : public StreamTest {
 protected:
  Object* server_stream(std::string_view content_type) {
    return make("stream_objectserver", {kel::string_item(host::attr::content_type, content_type),
                                        kel::string_item(host::attr::name, "body"),
                                        kel::string_item(sattr::location, "/srv/out")});
  }
  // Compares whole entries, so the expected text must include the line feed with which the "**
  // file=" entries begin.
  bool logged(const std::string& line) {
    for (const std::string& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
  kernel::ObjectServer& server = k.object_server();
};

TEST_F(ObjectServerStream, TextsGoToTheServerForTheContentTypesItTakes) {
  ASSERT_EQ(server.publish(), 0);
  Object* keeper = server_stream("html");  // holds the block while the others come and go
  struct Case {
    const char* content_type;
    bool handed_on;
  };
  // The match ignores case ("Xml", "RTF") but takes the whole word: "htm" and "xmlx" are refused.
  // An empty content type counts as accepted.
  const Case cases[] = {
      {"", true},     {"html", true}, {"Xml", true},   {"RTF", true},  {"latex", true},
      {"csv", false}, {"htm", false}, {"xmlx", false}, {"wml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_type);
    Object* stream = server_stream(c.content_type);
    // Texts pile up over the cases, so each case checks the growth from here and not the total.
    const size_t before = server.texts().size();
    EXPECT_EQ(open(stream, 'O'), 0);
    EXPECT_EQ(write(stream, "<p>text</p>\n"), 0);
    EXPECT_EQ(close(stream), 0);
    EXPECT_EQ(server.texts().size(), before + (c.handed_on ? 1 : 0));
    if (c.handed_on) {
      EXPECT_EQ(server.texts().back(), "<p>text</p>\n");
    }
    EXPECT_EQ(destroy(stream), 0);
  }
  // Even the refused types leave no dump, because the log is used only when no block is held.
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(destroy(keeper), 0);
}

TEST_F(ObjectServerStream, CreationKeepsTheNamesAndALineFeedSeparator) {
  Object* stream = server_stream("html");
  EXPECT_EQ(text(stream, host::attr::content_type), "html");
  EXPECT_EQ(text(stream, host::attr::name), "body");
  EXPECT_EQ(text(stream, sattr::location), "/srv/out");
  EXPECT_EQ(text(stream, host::attr::record_separator), "\n");
  // A separator given at creation wins over the default line feed.
  Object* own =
      make("stream_objectserver", {kel::string_item(host::attr::record_separator, "\r\n")});
  EXPECT_EQ(text(own, host::attr::record_separator), "\r\n");
  EXPECT_EQ(destroy(stream), 0);
  EXPECT_EQ(destroy(own), 0);
}

// The text is handed on from a buffer of its own: the caller's may end right after it.
TEST_F(ObjectServerStream, AFullBufferIsHandedOnWithoutWritingPastIt) {
  ASSERT_EQ(server.publish(), 0);
  Object* stream = server_stream("xml");
  const std::string text = "<row>exactly the caller's bytes</row>";
  // Exactly as long as the text, with no room for a terminator: one byte written past the end
  // would leave the allocation.
  auto buffer = std::make_unique<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  EXPECT_EQ(write(stream, std::string_view(buffer.get(), text.size())), 0);
  EXPECT_EQ(std::string(buffer.get(), text.size()), text);
  EXPECT_EQ(server.texts(), std::vector<std::string>{text});
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(ObjectServerStream, TheServersAnswerIsTheWritesAnswer) {
  ASSERT_EQ(server.publish(), 0);
  Object* stream = server_stream("html");
  server.set_answer(host::status::file_io);
  EXPECT_EQ(write(stream, "refused"), host::status::file_io);
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(ObjectServerStream, WithoutABlockTheLinesGoToTheLog) {
  Object* stream = server_stream("html");
  // This text has no line feed yet, so it is held back. The next write completes the line: "ab"
  // and "c" make "abc", dumped once with length 3, while each write reports its own 2 bytes ("c\n"
  // counts its line feed).
  EXPECT_EQ(write(stream, "ab"), 0);
  EXPECT_EQ(write(stream, "c\n"), 0);
  int writes = 0, complete = 0;
  for (const std::string& l : lines()) {
    writes += l == "\n** file=OBJECTSERVER len=    2 **";
    if (l.rfind("** len=", 0) != 0) continue;
    ++complete;
    // The prefix is 15 characters long because the length is padded to four places.
    EXPECT_EQ(l.substr(0, 15), "** len=   3 ** ");
    EXPECT_EQ(l.substr(l.size() - 3), "abc");
  }
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(complete, 1);
  EXPECT_TRUE(server.texts().empty());
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(ObjectServerStream, ANulInTheLogDumpBecomesABlank) {
  Object* stream = server_stream("html");
  // The explicit length 5 is needed: without it the string would end at the first NUL and hold
  // only "a".
  std::string text("a\0b\0\n", 5);
  const std::string before = text;
  EXPECT_EQ(write(stream, text), 0);
  // The blanks belong to the dump alone; the caller's text must keep its NULs.
  EXPECT_EQ(text, before);
  EXPECT_TRUE(logged("OOPS. NULL found in ***text data at offset 1!!"));
  bool found = false;
  // Five bytes less the line feed give length 4, and both NULs show as blanks: "a b ".
  for (const std::string& l : lines())
    found = found || (l.rfind("** len=   4 **", 0) == 0 && l.substr(l.size() - 4) == "a b ");
  EXPECT_TRUE(found);
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(ObjectServerStream, TheLastStreamToGoFreesTheBlock) {
  ASSERT_EQ(server.publish(), 0);
  host::ObjectServerBlock* block = server.published();
  Object* first = server_stream("html");
  Object* second = server_stream("xml");
  // Each creation adds one use and each destroy takes one away; the pool's storage goes only when
  // the count reaches 0.
  EXPECT_EQ(block->use_count, 2);
  EXPECT_EQ(destroy(first), 0);
  EXPECT_EQ(block->use_count, 1);
  EXPECT_EQ(k.memory().live_blocks(server.pool()), 1u);
  EXPECT_EQ(destroy(second), 0);
  EXPECT_EQ(k.memory().live_blocks(server.pool()), 0u);
  // The block is gone, and so is its name: a later stream writes into the log.
  Object* later = server_stream("html");
  EXPECT_EQ(write(later, "after\n"), 0);
  EXPECT_TRUE(logged("\n** file=OBJECTSERVER len=    6 **"));
  EXPECT_EQ(destroy(later), 0);
}

TEST_F(ObjectServerStream, ABlockWithoutTheServiceIsNotHeld) {
  ASSERT_EQ(server.publish(), 0);
  // After this call a new stream no longer takes the block, although it is still published: the
  // use count stays 0, the text is not handed on, and destroying the stream leaves the block in
  // its pool.
  ASSERT_EQ(xytnr(k.gcb()->system->system_context, host::object_server::service_slot,
                  host::object_server::service_slot_length),
            0);
  Object* stream = server_stream("html");
  EXPECT_EQ(server.published()->use_count, 0);
  EXPECT_EQ(write(stream, "x\n"), 0);
  EXPECT_TRUE(server.texts().empty());
  EXPECT_EQ(destroy(stream), 0);
  EXPECT_EQ(k.memory().live_blocks(server.pool()), 1u);
}

TEST_F(ObjectServerStream, RequestsItCannotServe) {
  Object* stream = server_stream("html");
  expect_write_only(stream);
  EXPECT_EQ(destroy(stream), 0);
}

}  // namespace
}  // namespace stream_tests
