// The PDF driver's writers: the growable content buffer and what appends to it (literal
// operator text, whole numbers, numbers in points), the content-stream writers of paths,
// rectangles, pattern fills, arcs, pies, point lists and colours, and the channel idioms
// with which objects go straight to the output.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpagg.h"
#include "drivers/pdf/pdfctl.h"

namespace pdf {

// ---- the content buffer (pdfbuf.cpp)

// Appends bytes unchanged, growing the buffer (pointer, capacity, length) to twice its
// capacity plus n when it is too small. No memory: 0x80000803 and nothing appended.
host::Status yugp_pdf_put(char** buffer, int32_t* capacity, int32_t* length, host::TaskContext* context,
                          const char* bytes, int32_t n);
// Appends to the document's content buffer; after a failure to grow it nothing more is
// appended and the document keeps the failure.
void put(DocumentBlock* d, const char* bytes, int32_t n);
// Makes room for n more bytes in the content buffer at once.
void reserve(DocumentBlock* d, int64_t n);
// The transcoders of literal text (the channel's second) and of numbers (the easel's first);
// null when not set. A text through a transcoder.
inline host::Transcoder* literal_transcoder(const DocumentBlock* d) {
  return d->output ? d->output->transcoders[1] : nullptr;
}
inline host::Transcoder* number_transcoder(const DocumentBlock* d) {
  return d->output && d->output->easel ? d->output->easel->transcoders[0] : nullptr;
}
std::string converted(host::Transcoder* transcoder, const char* bytes, int32_t n);
// Appends operator text through the channel's second transcoder when it has one.
void put_literal(DocumentBlock* d, std::string_view text);
// Appends a whole number in decimal through the easel's first transcoder when it has one.
void put_number(DocumentBlock* d, int64_t value);
// Appends a double: "-" when below zero, the integer digits ("0" below 1), and a point with
// at most so many fraction digits when any is not zero.
void yugp_pdf_d2s(DocumentBlock* d, double value, int32_t decimals);
// Appends a length or coordinate in device units as points with two decimals, then a
// blank; 0 is "0 ". Answers the content buffer's length.
int32_t yupxpdf(DocumentBlock* d, double value);
// The texts yugp_pdf_d2s(x, 2) and a blank, and yupxpdf(value), copied to out (room for
// kept_number_room bytes) where the numbers and the blank go as they are and the text is
// kept: its length, or 0 when the caller must write it piece by piece.
constexpr int32_t kept_number_room = 28;
int32_t decimal_text(DocumentBlock* d, double x, char* out);
int32_t coordinate_text(DocumentBlock* d, double value, char* out);
// Whether a number's pieces (its digits through the number transcoder, its sign, point and
// blank through the literal one) each go as they are: no transcoder, or none that changes
// printable ASCII. The kept texts of numbers stand for them then. The answer is kept for the
// transcoders it was found for; probe_numbers finds it again.
bool probe_numbers(DocumentBlock* d);
inline bool numbers_as_is(DocumentBlock* d) {
  if (d->probed != 0 && d->probed_transcoders[0] == number_transcoder(d) &&
      d->probed_transcoders[1] == literal_transcoder(d))
    return d->probed > 0;
  return probe_numbers(d);
}
// The content buffer's end with room for n more bytes made first; null after a failure, when
// nothing more is appended. What is made there counts once the caller moves the length.
inline char* content_end(DocumentBlock* d, int64_t n) {
  if (int64_t{d->content_capacity} - d->content_length < n) reserve(d, n);
  return d->failure ? nullptr : d->content + d->content_length;
}
// Whole coordinate v's text at p (room for kept_number_room bytes), as coordinate_text makes
// it, where numbers_as_is holds: the end, or null when it must be written piece by piece.
inline char* coordinate_at(DocumentBlock* d, int32_t v, char* p) {
  const KeptCoordinate& k = d->coordinates[static_cast<uint32_t>(v) % kept_coordinates];
  if (k.value == v && k.length > 0) {
    std::memcpy(p, k.text, sizeof k.text);
    return p + k.length;
  }
  const int32_t n = coordinate_text(d, v, p);
  return n > 0 ? p + n : nullptr;
}
// Empties the content buffer: its length goes to 0, its bytes are left as they are.
void clear_content(DocumentBlock* d);
// The PDF text of a string's bytes: "(" ")" "\" escaped with "\", bytes below 32 or above
// 126 as "\" and three octal digits.
void put_escaped(DocumentBlock* d, const char* bytes, int32_t n);
// The escapes of a PDF string: runs of bytes that stand as they are go to plain(bytes, n),
// each escape ("\\" and the byte, or "\\" and three octal digits) to escape(form, n).
template <typename Plain, typename Escape>
void escape_string(const char* bytes, int32_t n, Plain plain, Escape escape) {
  int32_t run = 0;
  for (int32_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const bool octal = b < 32 || b > 126;
    if (!octal && b != '(' && b != ')' && b != '\\') continue;
    if (i > run) plain(bytes + run, i - run);
    char form[4] = {'\\', static_cast<char>(b), 0, 0};
    if (octal) {
      form[1] = static_cast<char>('0' + (b >> 6));
      form[2] = static_cast<char>('0' + ((b >> 3) & 7));
      form[3] = static_cast<char>('0' + (b & 7));
    }
    escape(form, octal ? 4 : 2);
    run = i + 1;
  }
  if (n > run) plain(bytes + run, n - run);
}
// A string's "(", its escaped bytes (escaped: their length), ")" and the tail, put at once
// with the room of escaped + 25 made first, where the literals go as they are: false, with
// nothing put, otherwise.
bool put_string_at_once(DocumentBlock* d, const char* bytes, int32_t n, int64_t escaped, std::string_view tail);
// The length of bytes so escaped.
int64_t escaped_length(const char* bytes, int32_t n);
// A byte that a name writes as "#" and two hexadecimal digits.
bool name_escaped(uint8_t b);
// A name's bytes with those escapes, handed to sink(bytes, n) a piece at a time.
template <typename Sink>
void escape_name(std::string_view name, Sink sink) {
  static constexpr char hex[] = "0123456789ABCDEF";
  size_t run = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (!name_escaped(b)) continue;
    if (i > run) sink(name.data() + run, static_cast<int32_t>(i - run));
    const char form[3] = {'#', hex[b >> 4], hex[b & 15]};
    sink(form, 3);
    run = i + 1;
  }
  if (name.size() > run) sink(name.data() + run, static_cast<int32_t>(name.size() - run));
}
// A name after its "/": the bytes as they stand, but a byte outside "!" to "~", "#" and
// the delimiters as "#" and two hexadecimal digits.
void put_name(DocumentBlock* d, std::string_view name);

// ---- the channel (pdfbuf.cpp)

// Literal text packed into the channel through the literal transcoder; whole numbers.
void write(OutputControlBlock* out, std::string_view text);
void write_number(OutputControlBlock* out, int32_t value);
// Data bytes packed through the fourth transcoder when the channel writes the session
// encoding.
void write_data(OutputControlBlock* out, const uint8_t* bytes, int32_t n);
// Ends the current record: after a failure its fill returns to the start.
void end_record(OutputControlBlock* out);
// Hands the content buffer's text to the channel in pieces of at most a record, each broken
// after a blank or a line feed where one is found.
void buffcode(OutputControlBlock* out, const char* bytes, int32_t n);
// Enters object k in the cross-reference list at the running output count + 1, with so
// many bytes, and moves the count past them. No memory to grow the list: the document
// keeps 0x80000803.
void enter_object(DocumentBlock* d, int32_t k, int32_t length);
// Compresses n bytes with the document's compressor into a new area of the pool: *out and
// *out_length, a zlib stream; the area is sized so that one deflate ends the stream.
// 0x80000803 with *out null when the area cannot be had or the compressor cannot be reset
// (*reset_failed set); deflate's result as a failure when the stream did not end (the area
// then holds what it made). A caller that writes the bytes uncompressed when no area can be
// had says so (uncompressed_fallback): the area refused is then no memory failure of the run.
host::Status compress(DocumentBlock* d, const uint8_t* bytes, int32_t n, uint8_t** out, int32_t* out_length,
                      bool* reset_failed = nullptr, bool uncompressed_fallback = false);
// The room an area needs for one deflate of n bytes to end the stream, and the compression
// into such an area (room bytes) as compress() makes it; the area stays the caller's.
int64_t compressed_room(DocumentBlock* d, int32_t n);
host::Status compress_into(DocumentBlock* d, const uint8_t* bytes, int32_t n, uint8_t* area, int64_t room,
                           int32_t* out_length, bool* reset_failed);
// The Adler-32 sum of n bytes, continued from adler (1 to start).
uint32_t adler32_sum(uint32_t adler, const uint8_t* bytes, size_t n);
// Writes an image or mask entry's XObject straight to the channel and enters it.
void write_image_object(DocumentBlock* d, ImageEntry* entry);
// Adds an entry to the image list (one larger, named "/IM" and its index); null when the list
// cannot grow.
ImageEntry* add_image(DocumentBlock* d);

// ---- the content-stream writers (pdfpath.cpp)

void pdf_move(DocumentBlock* d, int32_t x, int32_t y);
void pdf_draw(DocumentBlock* d, int32_t x, int32_t y);
void pdf_line(DocumentBlock* d, const int16_t* line);
void pdf_dot(DocumentBlock* d, int32_t x, int32_t y);
// Style 0 outline, above 1 a pattern, any other filled. The pattern fill's result.
host::Status pdf_rect(DocumentBlock* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);
host::Status dofill(DocumentBlock* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);
void pdf_arc(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start, int32_t sweep,
             int32_t flags);
void pdf_pie(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start, int32_t sweep);
// Point lists with their subpath breaks (null: one subpath).
void pdf_plln(DocumentBlock* d, const int16_t* points, int32_t count, const AggregateRun* runs);
void pdf_plgn(DocumentBlock* d, const int16_t* points, int32_t count, const AggregateRun* runs);
void pdf_dots(DocumentBlock* d, const int16_t* points, int32_t count);
void pdf_lines(DocumentBlock* d, const int16_t* lines, int32_t count);
void pdf_boxes(DocumentBlock* d, const int16_t* boxes, int32_t count, int32_t style);
void pdf_arcs(DocumentBlock* d, const int16_t* arcs, int32_t count, int32_t flags);
void pdf_pies(DocumentBlock* d, const int16_t* pies, int32_t count);
// Appends bytes unchanged.
int32_t pdf_text(DocumentBlock* d, int32_t, int32_t, const char* bytes, int32_t length);
// Writes the colour's fill and stroke codes unless it is current; the handle, 0 when it is
// not in the colour resources.
int32_t pdf_color(DocumentBlock* d, int32_t colour);
// "S " when a path is pending, which it no longer is.
void end_pending_path(DocumentBlock* d);

// ---- the document (pdfdoc.cpp)

// Hands the content buffer to the channel and empties it.
void flush_content(DocumentBlock* d);

// Writes the current page's content stream object.
host::Status close_graph_object(DocumentBlock* d);
// Writes everything the close writes, up to the trailer; the first failure.
host::Status close_document(host::Easel* easel);
int32_t yugp_pdf_pgs(DocumentBlock* d, int32_t object, int32_t count, const PageEntry* pages);
int32_t yugp_pdf_pg(DocumentBlock* d, int32_t parent, int32_t index, int32_t width, int32_t height,
                    int32_t rotation, const ProcedureSets* sets, const ::FontRecord* fonts);
int32_t yugp_pdf_trl(DocumentBlock* d);
// The creation date's text after "/CreationDate (D:".
void setdate(DocumentBlock* d);

}  // namespace pdf
