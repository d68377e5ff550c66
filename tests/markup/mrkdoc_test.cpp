// MARKUP.DOCUMENT through a document class of the tests' own: creation with its buffers and
// stream, put_string with and without cleaning, flush_buf in whole lines, write, close with an
// unfinished last line, and the failures that leave no half-made document behind.
#include "markup/mrkdoc.h"

#include "kernel/core/memory.h"
#include "tests/markup/markup_fixture.h"
#include "tests/support/file_size_limit.h"

namespace markup_tests {
namespace {

namespace ds = kel::markup::doc_selector;
namespace da = kel::markup::doc_attr;

// Drives a markup document by sending it selectors, then checks the bytes in out.txt and the
// fields of its put block. Text enters through put_string, is cleaned unless raw, waits in the
// output buffer, and goes to the stream or an open section on a flush or at close. The constructor
// defines the test classes first, because creation looks them up by name. Tests that expect
// cleaned text send charmap before putting it. Closing leaves the object alive, so the tests
// destroy it separately.
class Document : public MarkupTest {
 protected:
  Document() { define_test_document(); }

  // The checks here do not stop the test, so after a failed creation the caller may still receive
  // null.
  Object* open_document(ItemList items = {}) {
    Object* d = document(dir.file("out.txt"), std::move(items));
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    EXPECT_NE(d, nullptr);
    return d;
  }
  // Both flags are passed even when they are 0. The items replace whatever `last` held.
  Status put(Object* d, std::string_view text, bool line_end = false, bool raw = false) {
    return send(
        d, ds::put_string,
        {kel::string_item(host::attr::positional, text),
         kel::int_item(da::line_end, line_end ? 1 : 0), kel::int_item(da::raw, raw ? 1 : 0)});
  }
  // Reads what has reached the file so far; text still waiting in the document's buffer or its
  // stream does not show.
  std::string output() { return testing_support::read_file(dir.file("out.txt")); }
};

TEST_F(Document, RawTextWithALineEndReachesTheFileAtClose) {
  Object* d = open_document();
  ASSERT_EQ(put(d, "a<b", true, true), 0);
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(output(), "a<b\n");
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, TheRecordSeparatorEndsALine) {
  Object* d = open_document({kel::string_item(da::record_separator, "\r\n")});
  ASSERT_EQ(send(d, ds::charmap), 0);
  ASSERT_EQ(put(d, "<raw>", true, true), 0);
  // With raw off, '<' becomes "&lt;", while the raw line before it keeps its brackets. Both lines
  // end in the separator given at creation, not in "\n".
  ASSERT_EQ(put(d, "a<b", true), 0);  // cleaned
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(output(), "<raw>\r\na&lt;b\r\n");
  // A closed document still answers gets until it is destroyed.
  EXPECT_EQ(kel::item_int(get(d, da::open_flag, host::type::int32)), 0);
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, ABreakTextOfNoTextIsEmpty) {
  // Set before the document is made, so that get_split answers a null text of length 0 whenever it
  // is asked.
  settings->split = nullptr;
  Object* d = open_document();
  ASSERT_EQ(send(d, ds::charmap), 0);
  ASSERT_EQ(put(d, "a<b", true), 0);
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(output(), "a&lt;b\n");
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, OpenTellsWhatItOpened) {
  const std::string path = dir.file("out.txt");
  Object* d =
      open_document({kel::int_item(da::open_556, 1), kel::int_item(da::open_557, 2),
                     kel::string_item(da::author, "me"), kel::string_item(da::operator_text, "op"),
                     kel::int_item(da::style_mapping, 1)});
  EXPECT_EQ(kel::item_int(get(d, da::open_flag, host::type::int32)), 1);
  // The target kind is the attribute code of the item that named the target: path here, fileref
  // when a fileref was given.
  EXPECT_EQ(kel::item_int(get(d, da::target_kind, host::type::int32)), da::path);
  EXPECT_EQ(kel::item_int(get(d, da::object_server, host::type::int32)), 0);
  EXPECT_EQ(kel::item_int(get(d, da::no_head, host::type::int32)), 1);
  EXPECT_EQ(kel::item_int(get(d, da::no_end, host::type::int32)), 2);
  EXPECT_EQ(kel::item_text(get(d, da::path, host::type::string)), path);
  EXPECT_FALSE(kel::item_text(get(d, da::file_name, host::type::string)).empty());
  EXPECT_EQ(kel::item_text(get(d, da::author, host::type::string)), "me");
  EXPECT_EQ(kel::item_text(get(d, da::operator_text, host::type::string)), "op");
  // The answer is the address of the block inside the document itself, not of a copy.
  EXPECT_EQ(kel::item_object(get(d, da::put_block, host::type::address)), &fields(d).put);
  // The style mapping goes to the put block and to the environment manager.
  EXPECT_EQ(fields(d).put.style_mapping, 1);
  EXPECT_EQ(kel::item_int(
                get(fields(d).generic.environment_manager, da::style_mapping, host::type::int32)),
            1);
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(destroy(d), 0);
}

// Whichever way the flushes run, the bytes after the last line end are not lost.
TEST_F(Document, CloseWritesAnUnfinishedLastLine) {
  struct Case {
    const char* what;
    bool section;
  };
  for (const Case c : {Case{"to the stream", false}, Case{"through a section", true}}) {
    SCOPED_TRACE(c.what);
    Object* d = open_document();
    if (c.section) {
      // With a section open, the text passes through the section on its way to the file; the
      // result must be the same.
      ASSERT_EQ(send(d, ds::new_section), 0);
    }
    ASSERT_EQ(put(d, "a", true, true), 0);
    ASSERT_EQ(put(d, "b", false, true), 0);
    EXPECT_EQ(send(d, ds::close), 0);
    // No line end is added after "b", since none was asked for.
    EXPECT_EQ(output(), "a\nb");
    EXPECT_EQ(destroy(d), 0);
  }
}

TEST_F(Document, AFullBufferWithoutALineEndIsWrittenWhole) {
  Object* d = open_document();
  const std::string piece(1000, 'x');
  // Four pieces make 4000 bytes and fit in the 4096. The fifth would make 5000, so the buffer is
  // flushed first and the fifth piece is left in it. With no line end to cut at, the flush takes
  // the whole buffer.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(put(d, piece, false, true), 0);
  const kel::PutBlock& b = fields(d).put;
  EXPECT_EQ(b.flush_count, 1);
  EXPECT_EQ(b.output_length, 1000);  // the first 4000 went out in one write
  EXPECT_EQ(b.output_capacity, 4096);
  // A single piece larger than the buffer makes it grow to hold it.
  ASSERT_EQ(put(d, std::string(5000, 'y'), false, true), 0);
  // The exact size after growing is left open; it has to hold the piece of 5000.
  EXPECT_GE(b.output_capacity, 5000);
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(output(), std::string(5000, 'x') + std::string(5000, 'y'));
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, FlushBufKeepsTheUnfinishedLineUnlessAskedForEverything) {
  Object* d = open_document();
  ASSERT_EQ(put(d, "one", true, true), 0);
  ASSERT_EQ(put(d, "tw", false, true), 0);
  ASSERT_EQ(send(d, ds::flush_buf), 0);
  const kel::PutBlock& b = fields(d).put;
  // The finished line "one" has gone out and the rest has moved to the front of the buffer. No
  // line end is left in it, hence the 0 below.
  EXPECT_EQ(std::string(b.output_buffer, static_cast<size_t>(b.output_length)), "tw");
  EXPECT_EQ(b.last_line_end, 0);
  // With flush_all the unfinished "tw" goes out too, without a line end being added.
  ASSERT_EQ(send(d, ds::flush_buf, {kel::int_item(da::flush_all, 1)}), 0);
  EXPECT_EQ(b.output_length, 0);
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(output(), "one\ntw");
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, CollectedTextStaysInTheCleanBuffer) {
  Object* d = open_document();
  ASSERT_EQ(send(d, ds::charmap), 0);
  // While collect is set, cleaned text stays in the clean buffer and bypasses the output buffer.
  // The requested line end is not added to it either.
  fields(d).put.collect = 1;
  ASSERT_EQ(put(d, "a<b", true), 0);
  EXPECT_EQ(clean_buffer(d), "a&lt;b");
  EXPECT_EQ(fields(d).put.output_length, 0);
  fields(d).put.collect = 0;
  EXPECT_EQ(send(d, ds::close), 0);
  // Collected text is for its collector to use: close does not write it, even with collect
  // switched off again.
  EXPECT_EQ(output(), "");
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, AnotherModuleWritesThroughTheExportedPutit) {
  Object* d = open_document();
  // Filled by export_interface with putit's routine record, the put block and the document, in
  // that order.
  void* words[3] = {};
  ASSERT_EQ(send(d, ds::export_interface, {kel::pointer_item(host::attr::positional, words)}), 0);
  auto* handle = static_cast<host::RoutineRecord*>(words[0]);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(words[1], &fields(d).put);
  EXPECT_EQ(words[2], d);
  using Putit = Status (*)(void*, void*, ...);
  // The record holds an untyped code address. The cast must match putit's real signature, because
  // the compiler cannot check the arguments of a variadic call.
  auto call = reinterpret_cast<Putit>(handle->code);
  ASSERT_EQ(call(words[1], words[1], "exported", 8, kel::piece::line_end, 1, nullptr, 0, -1), 0);
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(output(), "exported\n");
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, NothingIsWrittenOnceTheDocumentIsClosed) {
  Object* d = open_document();
  ASSERT_EQ(put(d, "kept", true, true), 0);
  ASSERT_EQ(send(d, ds::close), 0);
  std::string late = "late\n";
  // A write after close answers success but drops its 5 bytes, and a second close is harmless too.
  EXPECT_EQ(send(d, ds::write,
                 {kel::address_item(da::buffer, late.data()), kel::value_item(da::byte_count, 5)}),
            0);
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(output(), "kept\n");
  EXPECT_EQ(destroy(d), 0);
}

// Whatever allocation fails while a document is made, the creation answers the failure and
// leaves nothing of the document behind in the owner's pool.
TEST_F(Document, AFailedCreationLeavesNoHalfMadeDocument) {
  host::PoolObject* owner = k.tasks().task_context()->pool;
  const size_t before = k.memory().live_blocks(owner);
  const int64_t start = k.memory().allocation_count();
  // A run without failures counts the allocations to go through. It must leave the pool as it
  // found it, or the comparisons in the loop would mean nothing.
  Object* whole = open_document();
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(send(whole, ds::close), 0);
  ASSERT_EQ(destroy(whole), 0);
  const int64_t allocations = k.memory().allocation_count() - start;
  ASSERT_EQ(k.memory().live_blocks(owner), before);
  int no_memory = 0;
  // The count also covers close and destroy, so the highest values of n lie beyond the creation.
  // Those documents are made whole and take the branch that closes and destroys them.
  for (int64_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    k.memory().fail_nth(n);
    Object* d = document(dir.file("out.txt"));
    // Cleared at once, so that a failure still pending cannot hit the close or destroy below.
    k.memory().clear_failures();
    if (!host::failed(last_status)) {
      ASSERT_NE(d, nullptr);
      send(d, ds::close);
      destroy(d);
      continue;
    }
    no_memory += last_status == host::status::no_memory;
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(k.memory().live_blocks(owner), before);
  }
  // Other failure codes are accepted in the loop, but at least one creation must report the lack
  // of memory; otherwise the loop could pass without a failure reaching it.
  EXPECT_GT(no_memory, 0);
}

TEST_F(Document, AFilerefNamedObjectServerSelectsTheObjectServerStream) {
  for (const char* name : {"ObjectServer", "objectserver"}) {
    SCOPED_TRACE(name);
    // Made directly, because document() would add a path item and the fileref has to be the
    // target.
    Object* d = make("MRKTEST", "document", {kel::string_item(da::fileref, name)});
    ASSERT_EQ(last_status, 0) << k.log().all_text();
    EXPECT_EQ(kel::item_int(get(d, da::object_server, host::type::int32)), 1);
    EXPECT_EQ(kel::item_int(get(d, da::target_kind, host::type::int32)), da::fileref);
    const host::ClassInfo* stream = fields(d).stream->class_node->info;
    EXPECT_EQ(std::string(stream->class_name, static_cast<size_t>(stream->class_name_length)),
              "STREAM_OBJECTSERVER");
    EXPECT_EQ(send(d, ds::close), 0);
    EXPECT_EQ(destroy(d), 0);
  }
}

// A stream that cannot write what it was given fails its close: the document says so.
TEST_F(Document, AFailingStreamCloseIsReported) {
  Object* d = document(dir.file("full.txt"));
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  {
    // The disk is full: no byte more goes into any file.
    const testing_support::FileSizeLimit full(0);
    // The 3000 bytes and the line end fit in the 4096 byte buffer, so the put succeeds even now.
    // The failure first shows when close has to write them.
    ASSERT_EQ(put(d, std::string(3000, 'x'), true, true), 0);
    EXPECT_TRUE(host::failed(send(d, ds::close)));
  }
  // The stream is let go even though its close failed, and the document can still be destroyed
  // normally.
  EXPECT_EQ(fields(d).stream, nullptr);
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, AFailingWriteClosesTheStreamForGood) {
  Object* d = open_document();
  ASSERT_EQ(send(d, ds::new_section), 0);
  ASSERT_EQ(put(d, std::string(3000, 'x'), false, true), 0);
  // The limit lies below the 3000 bytes waiting in the buffer, so keeping them fails while small
  // allocations still succeed.
  k.memory().fail_above(2500);  // the section's memory stream cannot keep the bytes
  // flush_all is needed because the text has no line end; a plain flush would keep it in the
  // buffer as an unfinished line.
  EXPECT_TRUE(host::failed(send(d, ds::flush_buf, {kel::int_item(da::flush_all, 1)})));
  k.memory().clear_failures();
  EXPECT_EQ(fields(d).stream, nullptr);
  EXPECT_EQ(kel::item_int(get(d, da::open_flag, host::type::int32)), 0);
  // Later writes go nowhere and fail nothing.
  ASSERT_EQ(put(d, "late", true, true), 0);
  EXPECT_EQ(send(d, ds::flush_buf, {kel::int_item(da::flush_all, 1)}), 0);
  EXPECT_EQ(send(d, ds::close), 0);
  // Neither the bytes of the failed flush nor the later "late" reached the file.
  EXPECT_EQ(output(), "");
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, EndRunFlushesTheBufferAndTheStream) {
  Object* d = open_document();
  ASSERT_EQ(put(d, "run", false, true), 0);
  EXPECT_EQ(send(d, ds::end_run), 0);
  EXPECT_EQ(fields(d).put.output_length, 0);
  // Read while the document is still open: end_run must push the unfinished line out of the buffer
  // and also out of the stream.
  EXPECT_EQ(output(), "run");
  EXPECT_EQ(send(d, ds::close), 0);
  EXPECT_EQ(destroy(d), 0);
}

TEST_F(Document, SectionsLeftOpenGoWithTheDocument) {
  Object* d = open_document();
  ASSERT_EQ(send(d, ds::new_section), 0);
  Object* section = fields(d).current_section;
  ASSERT_TRUE(k.objects().is_object(section));
  ASSERT_EQ(send(d, ds::close), 0);  // written and deleted
  EXPECT_FALSE(k.objects().is_object(section));
  // A section can be opened even after close. This one is not closed, so destroying the document
  // has to take it along.
  ASSERT_EQ(send(d, ds::new_section), 0);
  section = fields(d).current_section;
  EXPECT_EQ(destroy(d), 0);
  EXPECT_FALSE(k.objects().is_object(section));
}

}  // namespace
}  // namespace markup_tests
