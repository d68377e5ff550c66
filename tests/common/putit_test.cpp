// Piece-list output against a recording document class whose flush_buf writes the complete
// lines of the put block (all of it when it holds no line end) to a sink, as a markup
// document does: piece flags, the full-buffer boundary, flush failures, the alternate
// buffer, transcoding into a UTF-8 and a single-byte session, and putit's two forms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/putit.h"
#include "host/output.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/objects/objects.h"
#include "kernel/core/text.h"

namespace {

using host::AttributeItem;
using host::Status;
using kel::PutBlock;
namespace piece = kel::piece;

// Instance data of the test document. The block and the sink are borrowed from the fixture, which
// never sets fail_with or flushes and so relies on a new object starting out cleared.
// argument_seen becomes -1 when a flush arrives without an argument.
struct RecordingDocument {
  host::HostWords words;  // the output context behind the transcoding switch
  PutBlock* block;
  std::string* sink;
  Status fail_with;
  int32_t flushes;
  int32_t argument_seen;
};

// Hands everything up to the last line end to the sink and moves the unfinished line to the front:
// 4096 bytes with a line end at 10 send 10 and keep 4086. Without a line end the whole content
// goes, since otherwise no room would be won. A set failure returns before the buffer is touched,
// though the call has already been counted. flush_count is left alone; the output code keeps that
// one.
Status flush_buf(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  auto& d = kel::instance_data<RecordingDocument>(object, cls);
  ++d.flushes;
  d.argument_seen = count > 0 ? kel::item_int(list[0]) : -1;
  if (host::failed(d.fail_with)) return d.fail_with;
  PutBlock& b = *d.block;
  const int32_t cut = b.last_line_end > 0 ? b.last_line_end : b.output_length;
  d.sink->append(b.output_buffer, static_cast<size_t>(cut));
  std::memmove(b.output_buffer, b.output_buffer + cut, static_cast<size_t>(b.output_length - cut));
  b.output_length -= cut;
  b.last_line_end = 0;
  return 0;
}

constexpr kernel::ObjectSystem::HostMethod document_methods[] = {{kel::flush_buf_selector, &flush_buf}};

class PieceList : public ::testing::Test {
 protected:
  PieceList() {
    k.log().set_stream(nullptr);
    // Each test has a kernel of its own, so the global anchor must be pointed at the new one
    // before any output call; the one it held before belongs to a finished test.
    v_global_gcb_anchor = k.gcb();
    EXPECT_EQ(k.objects().define_host_class(
                  {"test", "document", "", sizeof(RecordingDocument), document_methods, {}, {}}),
              0);
    EXPECT_EQ(k.objects().create("test", "document", 0, nullptr, &document), 0);
    doc = reinterpret_cast<RecordingDocument*>(reinterpret_cast<uint8_t*>(document) +
                                               document->class_node->info->instance_offset);
    block = std::make_unique<PutBlock>();
    doc->words.output_context = &output_context;
    doc->block = block.get();
    doc->sink = &sink;
    // The block is its own owner. putit compares its second argument with this to tell the form
    // with emit values from the form with an item list.
    block->owner = block.get();
    block->document = document;
    block->line_end = "\n";
    block->line_end_length = 1;
    block->output_capacity = 4096;
    // Both buffers come from the document's pool because a buffer that is too small gets replaced
    // during output, and fill gives the replacement back to this same pool.
    block->output_buffer = allocate(4096);
    block->alternate_capacity = 64;
    block->alternate_buffer = allocate(64);
  }
  char* allocate(int32_t size) {
    return static_cast<char*>(document->pool->allocate(document->pool, static_cast<size_t>(size), 4));
  }
  // Pieces through putit2, the count set back afterwards as callers do.
  Status put(const std::vector<AttributeItem>& pieces) {
    block->piece_count = static_cast<int32_t>(pieces.size());
    // The pieces are copied into the block's own array without a bound check, so a list must not
    // be longer than that array.
    std::copy(pieces.begin(), pieces.end(), block->pieces);
    Status s = putit2(block.get());
    block->piece_count = 0;
    return s;
  }
  std::string buffered() const {
    return std::string(block->output_buffer, static_cast<size_t>(block->output_length));
  }
  // A fresh output buffer of 4096 bytes holding `length` bytes whose last line end is at
  // `line_end` (0: none).
  void fill(int32_t length, int32_t line_end) {
    // A growth in an earlier case leaves another capacity behind, such as 4106. The release needs
    // that size, so the field is set to 4096 only afterwards.
    if (block->output_capacity != 4096) {
      document->pool->release(document->pool, block->output_buffer, block->output_capacity, 4);
      block->output_buffer = allocate(4096);
      block->output_capacity = 4096;
    }
    std::memset(block->output_buffer, 'x', static_cast<size_t>(length));
    // Line ends are kept as the position just past them: a value of 10 means that byte 9 is the
    // line end, and 0 can mean that there is none.
    if (line_end > 0) block->output_buffer[line_end - 1] = '\n';
    block->output_length = length;
    block->last_line_end = line_end;
  }
  void use_session_encoding(const char* name) {
    int32_t id = 0;
    ASSERT_EQ(wztxcei(0, name, -1, &id), 0) << name;
    k.text().set_encoding_id(id);
  }

  kernel::Kernel k;
  host::Object* document = nullptr;
  RecordingDocument* doc = nullptr;
  host::OutputContext output_context{};
  std::unique_ptr<PutBlock> block;
  std::string sink;
};

AttributeItem text(const char* t, int32_t flags = 0) {
  return kel::text_piece(t, static_cast<int32_t>(std::strlen(t)), flags);
}

TEST_F(PieceList, EachPieceFlag) {
  struct Case {
    const char* what;
    AttributeItem piece;
    int32_t content_before;
    std::string bytes;
    int32_t last_line_end;
    int32_t content_after;
  };
  // Anything written sets the content flag, even a lone line end or a pair of quotes, while a
  // piece that writes nothing keeps the flag as it was. clear_content acts before the text, so
  // clearing and then writing "x" ends with the flag set. With the transcoding switch off, the
  // transcode flag changes nothing and \xe9 stays one byte.
  const Case cases[] = {
      {"line end and quotes", text("ab", piece::line_end | piece::quoted), 0, "\"ab\"\n", 5, 1},
      {"plain", text("ab"), 0, "ab", 0, 1},
      {"plain text of nothing keeps a clear flag", text(""), 0, "", 0, 0},
      {"plain text of nothing keeps a set flag", text(""), 1, "", 0, 1},
      {"closing quote", text("ab", piece::close_quote), 0, "ab\"", 0, 1},
      {"closing quote wins over quotes", text("ab", piece::close_quote | piece::quoted), 0, "ab\"", 0, 1},
      {"quotes around nothing", text("", piece::quoted), 0, "\"\"", 0, 1},
      {"blank run of 5", kel::blank_piece(5, 0), 0, "     ", 0, 1},
      {"blank run of 0 keeps a clear flag", kel::blank_piece(0, 0), 0, "", 0, 0},
      {"blank run of 0 keeps a set flag", kel::blank_piece(0, 0), 1, "", 0, 1},
      {"line end alone", text("", piece::line_end), 0, "\n", 1, 1},
      {"clear, then write", text("x", piece::clear_content), 1, "x", 0, 1},
      {"clear and write nothing", text("", piece::clear_content), 1, "", 0, 0},
      {"transcoding asked with the switch off", text("\xe9", piece::transcode), 0, "\xe9", 0, 1},
      {"transcoding asked with the switch off, quoted to a line end",
       text("\xe9", piece::transcode | piece::quoted | piece::line_end), 0, "\"\xe9\"\n", 4, 1},
      {"transcoding asked with the switch off, a clear and nothing",
       text("", piece::transcode | piece::clear_content), 1, "", 0, 0},
  };
  for (const Case& c : cases) {
    block->output_length = 0;
    block->last_line_end = 0;
    block->line_has_content = c.content_before;
    EXPECT_EQ(put({c.piece}), 0) << c.what;
    EXPECT_EQ(buffered(), c.bytes) << c.what;
    EXPECT_EQ(block->last_line_end, c.last_line_end) << c.what;
    EXPECT_EQ(block->line_has_content, c.content_after) << c.what;
  }
  EXPECT_EQ(doc->flushes, 0);
}

TEST_F(PieceList, PiecesFollowEachOtherAndTheLastLineEndMoves) {
  ASSERT_EQ(put({text("<p>", piece::line_end), kel::blank_piece(2, 0), text("a", piece::quoted),
                 text("b", piece::line_end)}),
            0);
  EXPECT_EQ(buffered(), "<p>\n  \"a\"b\n");
  // Counted along the pieces: "<p>" and its line end reach 4, the blanks 6, the quoted a 9, and b
  // with its line end 11. The later line end replaces the earlier 4.
  EXPECT_EQ(block->last_line_end, 11);
}

// Texts of every length up to past two words, plain, quoted and ending a line (of one byte and
// of two), each byte in its place: the short ones are copied without the library.
TEST_F(PieceList, TextsOfEveryShortLengthArriveWhole) {
  const std::string source = "0123456789abcdefghijklmnopqrstu";
  for (const char* line_end : {"\n", "\r\n"}) {
    block->line_end = line_end;
    block->line_end_length = static_cast<int32_t>(std::strlen(line_end));
    for (size_t n = 0; n <= source.size(); ++n) {
      const std::string t = source.substr(0, n);
      const auto length = static_cast<int32_t>(n);
      // Starting over for each length keeps the buffer far from full: the longest round writes 131
      // bytes, so no flush can disturb the comparison.
      block->output_length = 0;
      ASSERT_EQ(put({kel::text_piece(t.data(), length, 0),
                     kel::text_piece(t.data(), length, piece::quoted),
                     kel::text_piece(t.data(), length, piece::line_end),
                     kel::text_piece(t.data(), length, piece::close_quote | piece::line_end)}),
                0);
      EXPECT_EQ(buffered(), t + "\"" + t + "\"" + t + line_end + t + "\"" + line_end)
          << n << " bytes, line end of " << std::strlen(line_end);
    }
  }
}

TEST_F(PieceList, FullBufferBoundary) {
  struct Case {
    const char* what;
    int32_t length, line_end, piece;
    int32_t flushes;
    int32_t capacity_after, length_after;
    size_t flushed;
  };
  // A flush is due when length plus piece reaches the capacity: 4076 + 19 = 4095 passes, 4076 + 20
  // = 4096 flushes. After the flush the rule is looser and the last byte may be used: 4096 - 20 +
  // 20 fills the buffer exactly. Only when the piece still does not fit is the buffer replaced, by
  // one of just the needed size: 4086 kept + 20 = 4106.
  const Case cases[] = {
      {"one byte stays free: no flush", 4076, 10, 19, 0, 4096, 4095, 0},
      {"no byte would stay free: flush", 4076, 10, 20, 1, 4096, 4086, 10},
      {"exactly 20 free after the flush: filled to the last byte", 4096, 20, 20, 1, 4096, 4096, 20},
      {"fewer than 20 free: replaced by the line plus 20", 4096, 10, 20, 1, 4106, 4106, 10},
      {"no line end: everything is flushed", 4096, 0, 20, 1, 4096, 20, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.clear();
    doc->flushes = 0;
    block->flush_count = 0;
    fill(c.length, c.line_end);
    const std::string before = buffered();
    const std::string piece_text(static_cast<size_t>(c.piece), 'p');
    ASSERT_EQ(put({kel::text_piece(piece_text.data(), c.piece, 0)}), 0);
    EXPECT_EQ(doc->flushes, c.flushes);
    EXPECT_EQ(block->flush_count, c.flushes);
    EXPECT_EQ(block->output_capacity, c.capacity_after);
    EXPECT_EQ(block->output_length, c.length_after);
    EXPECT_EQ(sink.size(), c.flushed);
    EXPECT_EQ(sink + buffered(), before + piece_text);  // nothing lost, nothing reordered
  }
}

// Quotes and a line end count with the text: one byte of the buffer always stays free.
TEST_F(PieceList, QuotesAndALineEndCountAtTheBufferBoundary) {
  struct Case {
    const char* what;
    int32_t piece;
    int32_t flags;
    int32_t flushes;
  };
  // 20 bytes are free and at most 19 may be taken. 16 characters with two quotes and a line end
  // make 19 and fit; 17 make 20 and flush. With a single extra byte the limit is 18 characters.
  const Case cases[] = {
      {"quotes and a line end fit", 16, piece::quoted | piece::line_end, 0},
      {"one byte more: flush", 17, piece::quoted | piece::line_end, 1},
      {"a closing quote fits", 18, piece::close_quote, 0},
      {"a closing quote and one byte more", 19, piece::close_quote, 1},
      {"a line end fits", 18, piece::line_end, 0},
      {"a line end and one byte more", 19, piece::line_end, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.clear();
    doc->flushes = 0;
    fill(4076, 10);
    const std::string before = buffered();
    const std::string piece_text(static_cast<size_t>(c.piece), 'p');
    ASSERT_EQ(put({kel::text_piece(piece_text.data(), c.piece, c.flags)}), 0);
    EXPECT_EQ(doc->flushes, c.flushes);
    const std::string quoted = (c.flags & piece::quoted) ? "\"" + piece_text + "\""
                               : (c.flags & piece::close_quote) ? piece_text + "\""
                                                                 : piece_text;
    const std::string expected = before + quoted + ((c.flags & piece::line_end) ? "\n" : "");
    EXPECT_EQ(sink + buffered(), expected);
    // A piece with a line end leaves the mark at the very end of the content. Otherwise a flush
    // has reset it to 0, and without a flush the 10 from fill still stands.
    EXPECT_EQ(block->last_line_end,
              (c.flags & piece::line_end) ? block->output_length : c.flushes ? 0 : 10);
    EXPECT_LT(block->output_length, block->output_capacity);
  }
}

TEST_F(PieceList, FlushCountAndArgument) {
  block->flush_argument = 7;
  fill(4090, 100);
  ASSERT_EQ(put({text("0123456789")}), 0);
  EXPECT_EQ(block->flush_count, 1);
  EXPECT_EQ(doc->argument_seen, 7);
}

TEST_F(PieceList, AFailingFlushStopsAtThePieceThatNeededRoom) {
  doc->fail_with = host::status::quiet_failure;
  fill(4085, 0);
  // 4085 + 5 = 4090 fits; 4090 + 10 would pass 4096 and needs the flush that fails. "z" would
  // still fit but is not tried, because writing it would leave a gap in the output. flush_count
  // stays 0 since it counts successful flushes only.
  Status s = put({text("abcde"), text("0123456789"), text("z")});
  EXPECT_EQ(s, host::status::quiet_failure);
  EXPECT_EQ(block->output_length, 4090);  // the first piece stays
  EXPECT_EQ(buffered().substr(4085), "abcde");
  EXPECT_EQ(block->flush_count, 0);
}

TEST_F(PieceList, AFailedGrowthAnswersNoMemoryWithoutAMessage) {
  fill(4096, 10);
  // The flush sends 10 bytes and keeps 4086; with the 31 of the piece a buffer of 4117 would be
  // needed, which this limit refuses. The old buffer has to stay in place with its content and its
  // capacity.
  k.memory().fail_above(4096);
  Status s = put({text("0123456789012345678901234567890")});
  EXPECT_EQ(s, host::status::no_memory);
  EXPECT_EQ(block->output_capacity, 4096);
  EXPECT_EQ(block->output_length, 4086);  // flushed, nothing written
  EXPECT_TRUE(k.log().records().empty());
}

TEST_F(PieceList, TheAlternateBufferIsNeverFlushedAndNeverOverrun) {
  block->alternate = 1;
  ASSERT_EQ(put({text("abc", piece::line_end)}), 0);
  EXPECT_EQ(std::string(block->alternate_buffer, block->alternate_length), "abc\n");
  EXPECT_EQ(block->output_length, 0);
  EXPECT_EQ(block->last_line_end, 0);  // it counts in the output buffer only
  // More than its 64 bytes: it grows to what it holds, and still no flush.
  const std::string long_text(100, 'q');
  ASSERT_EQ(put({kel::text_piece(long_text.data(), 100, 0)}), 0);
  EXPECT_EQ(block->alternate_length, 104);
  EXPECT_GE(block->alternate_capacity, 104);
  EXPECT_EQ(std::string(block->alternate_buffer, 104), "abc\n" + long_text);
  EXPECT_EQ(doc->flushes, 0);
}

// Latin-1 text as the UTF-8 session gets it.
std::string utf8_of(const std::string& latin1) {
  std::string out;
  // Read as unsigned char, or \xe9 would be negative where char is signed and pass for ASCII.
  // Example: 0xE9 shifted right by 6 is 3, giving 0xC3, and its low six bits are 0x29, giving
  // 0xA9.
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A piece list far longer than the buffer: lines of accented text with line ends, runs of
// blanks, quoted values, and one piece longer than the whole buffer.
struct LongList {
  std::vector<std::string> texts;
  std::vector<AttributeItem> pieces;
  std::string latin1;  // what the pieces say, before transcoding
};

LongList long_list() {
  LongList l;
  l.texts.reserve(200);
  for (int i = 0; i < 150; ++i) {
    l.texts.push_back("Caf\xe9 cr\xe8me " + std::to_string(i) + " na\xefve \xc5ngstr\xf6m");
  }
  // Quoted and in UTF-8 this one piece takes 10002 bytes, far more than the buffer of 4096, so a
  // flush alone cannot make room and the buffer has to grow.
  l.texts.push_back(std::string(5000, '\xe9'));
  // The pieces are made in a second loop, once texts has its final size, so no string they were
  // built from is moved by a later push_back.
  for (size_t i = 0; i < l.texts.size(); ++i) {
    const std::string& t = l.texts[i];
    // The different periods mix the flags: text 5 is quoted and ends a line, text 2 only ends a
    // line, text 10 is only quoted.
    int32_t flags = piece::transcode | (i % 3 == 2 ? piece::line_end : 0) | (i % 5 == 0 ? piece::quoted : 0);
    l.pieces.push_back(kel::text_piece(t.data(), static_cast<int32_t>(t.size()), flags));
    l.latin1 += (flags & piece::quoted) ? "\"" + t + "\"" : t;
    if (flags & piece::line_end) l.latin1 += "\n";
    if (i % 7 == 0) {
      l.pieces.push_back(kel::blank_piece(3, 0));
      l.latin1 += "   ";
    }
  }
  return l;
}

TEST_F(PieceList, ALongListReachesTheFlushTargetWholeAndInOrderInUtf8) {
  use_session_encoding("UTF-8");
  output_context.transcoding = 1;
  LongList l = long_list();
  // 151 texts and 22 blank runs make 173 pieces; this guards the copy into the block's array
  // should the list be made longer.
  ASSERT_LE(l.pieces.size(), 200u);
  ASSERT_EQ(put(l.pieces), 0);
  EXPECT_GT(doc->flushes, 1);
  EXPECT_EQ(sink + buffered(), utf8_of(l.latin1));
}

TEST_F(PieceList, ALongListReachesTheFlushTargetWholeAndInOrderInASingleByteSession) {
  use_session_encoding("windows-1252");
  output_context.transcoding = 1;
  LongList l = long_list();
  ASSERT_EQ(put(l.pieces), 0);
  EXPECT_GT(doc->flushes, 1);
  EXPECT_EQ(sink + buffered(), l.latin1);  // these characters are the same bytes there
}

TEST_F(PieceList, ATranscodedPieceAtTheEndOfTheBufferIsNeverCut) {
  use_session_encoding("UTF-8");
  output_context.transcoding = 1;
  // Three source bytes would fit in the four left, their six UTF-8 bytes would not.
  fill(4092, 4000);
  const std::string before = buffered();
  ASSERT_EQ(put({text("\xe9\xe9\xe9", piece::transcode)}), 0);
  EXPECT_EQ(doc->flushes, 1);
  EXPECT_EQ(sink + buffered(), before + "\xc3\xa9\xc3\xa9\xc3\xa9");
}

TEST_F(PieceList, ATranscoderFailureIsTheAnswerButLaterPiecesAreWritten) {
  use_session_encoding("US-ASCII");
  output_context.transcoding = 1;
  // US-ASCII has no \xe9, so that piece loses its text but keeps its quotes. Unlike a failing
  // flush, this does not stop the list. "after" asks for no transcoding and so leaves the
  // remembered failure standing.
  Status s = put({text("ok", piece::transcode), text("\xe9", piece::transcode | piece::quoted),
                  text("after", piece::line_end)});
  EXPECT_TRUE(host::failed(s));
  EXPECT_EQ(buffered(), "ok\"\"after\n");
  // The last transcoder status counts: a later success clears it.
  block->output_length = 0;
  EXPECT_EQ(put({text("\xe9", piece::transcode), text("ok", piece::transcode)}), 0);
}

// ---- putit

TEST_F(PieceList, PutitWithTheOwnerWritesRecordsWhoseEmitIsSet) {
  // Each record is text, length, flags and emit; a null text ends the list. A length of -1 has the
  // text measured, and the record with emit 0 is dropped. The arguments carry explicit types
  // because a variable argument list converts nothing to what the reader expects.
  Status s = putit(block.get(), block.get(),
                   "<td", int32_t{3}, int32_t{0}, int32_t{1},
                   " skipped", int32_t{8}, int32_t{0}, int32_t{0},
                   ">", int32_t{-1}, int32_t{piece::line_end}, int32_t{1},
                   static_cast<const char*>(nullptr), int32_t{0}, int32_t{-1});
  EXPECT_EQ(s, 0);
  EXPECT_EQ(buffered(), "<td>\n");
  EXPECT_EQ(block->piece_count, 0);
}

TEST_F(PieceList, PutitWithAnItemListWritesWhatItsItemsAllow) {
  // Here the fourth value of a record is an index into these items. A record with text is written
  // when its item is set, and a record with empty text writes the item's own value. Item 0 gives
  // class="main", the empty item 1 suppresses both of its records, and item 2 gives n=7.
  AttributeItem items[] = {kel::string_item(0, "main"), kel::string_item(0, "", 0),
                           kel::string_item(0, "7", 1)};
  Status s = putit(block.get(), items,
                   " class=", int32_t{7}, int32_t{0}, int32_t{0},        // item 0 is set
                   "", int32_t{0}, int32_t{piece::quoted}, int32_t{0},   // its own text
                   " id=", int32_t{4}, int32_t{0}, int32_t{1},           // item 1 is empty
                   "", int32_t{0}, int32_t{0}, int32_t{1},
                   " always", int32_t{-1}, int32_t{0}, int32_t{-1},      // -1: written anyway
                   " never", int32_t{6}, int32_t{0}, int32_t{-2},        // below 0: an empty item
                   " n=", int32_t{3}, int32_t{0}, int32_t{2},
                   "", int32_t{0}, int32_t{0}, int32_t{2},
                   static_cast<const char*>(nullptr), int32_t{0}, int32_t{-1});
  EXPECT_EQ(s, 0);
  EXPECT_EQ(buffered(), " class=\"main\" always n=7");
}

TEST_F(PieceList, PutitPassesAFailingFlushOn) {
  doc->fail_with = host::status::quiet_failure;
  fill(4090, 0);
  Status s = putit(block.get(), block.get(), "0123456789", int32_t{10}, int32_t{0}, int32_t{1},
                   static_cast<const char*>(nullptr), int32_t{0}, int32_t{-1});
  EXPECT_EQ(s, host::status::quiet_failure);
  EXPECT_EQ(block->output_length, 4090);
}

}  // namespace

namespace {

// A destination's document class may keep a block of its own below the class that holds the
// host words (the one right below ZUN.ZUN): the switch is read from the host words, not from
// the start of the document's own block.
TEST_F(PieceList, TheTranscodingSwitchIsReadBelowZunZun) {
  // Three levels are needed: the middle class holds the host words directly below ZUN.ZUN, and the
  // deepest adds a block of its own that opens with words of the same shape.
  ASSERT_EQ(k.objects().define_host_class({"test", "words", "ZUN.ZUN", sizeof(host::HostWords),
                                           {}, {}, {}}),
            0);
  ASSERT_EQ(k.objects().define_host_class({"test", "deep", "test.words",
                                           sizeof(RecordingDocument), document_methods, {}, {}}),
            0);
  host::Object* deep = nullptr;
  ASSERT_EQ(k.objects().create("test", "deep", 0, nullptr, &deep), 0);
  auto* own = reinterpret_cast<RecordingDocument*>(reinterpret_cast<uint8_t*>(deep) +
                                                   deep->class_node->info->instance_offset);
  host::OutputContext decoy{};  // what the document's own block opens with: switch off
  // The decoy's switch stays off throughout. Reading it by mistake would leave \xe9 untouched in
  // the first check, where the real switch is on; the second check turns the real one off to show
  // that it decides.
  own->words.output_context = &decoy;
  own->block = block.get();
  own->sink = &sink;
  block->document = deep;
  use_session_encoding("UTF-8");
  k.host_classes().output_context().transcoding = 1;
  ASSERT_EQ(put({text("\xe9", piece::transcode)}), 0);
  EXPECT_EQ(buffered(), "\xc3\xa9");
  k.host_classes().output_context().transcoding = 0;
  block->output_length = 0;
  ASSERT_EQ(put({text("\xe9", piece::transcode)}), 0);
  EXPECT_EQ(buffered(), "\xe9");
  // The block goes back to the fixture's document before deep is destroyed, so that it never names
  // a dead object.
  block->document = document;
  EXPECT_EQ(k.objects().destroy(deep), 0);
}

}  // namespace
