// The PDF document's structure: a page's content stream object when the page ends, and at
// the close the catalog, the names (with named destinations), the outline root, the pages
// tree, the fonts, the annotations, file specifications, outline entries and destinations,
// the page objects, the document information, the cross-reference table and the trailer, in
// that order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "drivers/common/yugpreg.h"
#include "drivers/pdf/pdffall.h"
#include "drivers/pdf/pdffnt.h"
#include "drivers/pdf/pdfnav.h"
#include "drivers/pdf/pdfwrite.h"
#include "host/services.h"

namespace pdf {

// Writes a PDF's fixed structure around the drawn content. close_graph_object runs at each page
// end, turning the collected content into a stream object; close_document runs once at the end and
// writes the remaining objects, with gen_info last. Object writers append text to the content and
// return how many bytes they added. The caller hands that size to enter_object with the object's
// number, and flush_content moves the text to the output and empties the content. Numbers come
// from xref_count for the catalog, outline root and pages tree, and from next_object elsewhere, so
// the order of calls decides which number an object gets.
void flush_content(DocumentBlock* d) {
  buffcode(d->output, d->content, d->content_length);
  end_record(d->output);
  clear_content(d);
}

namespace {

constexpr std::string_view producer = "/Producer (Orvelle Tessar Co.)\r\n";
constexpr std::string_view creator = "/Creator  (KEL Version 8.2-BB97)\r\n";

DocumentBlock* document_of(host::Easel* easel) { return &driver_block(easel)->document; }

// Digits with leading zeros to a width; zeros alone below 1.
void put_padded(DocumentBlock* d, int32_t value, int32_t width) {
  char digits[12];
  std::memset(digits, '0', sizeof digits);
  if (value >= 1) {
    char text[12];
    const int32_t n = wzcichr(value, text);
    // Copying to the right end leaves the zeros in front: 1234 at width 10 becomes 0000001234. A
    // number with more digits than the width is not copied, so the field keeps its width and shows
    // zeros alone. The width may not exceed the 12 bytes of the buffer.
    if (n <= width) std::memcpy(digits + width - n, text, static_cast<size_t>(n));
  }
  put(d, digits, width);
}

// Two digits, a "0" before values up to 9.
void put_two(DocumentBlock* d, int32_t value) {
  if (value <= 9) put_literal(d, "0");
  put_number(d, value);
}

// The "Author" of the printer's ADVANCED key, between "(" and ")" with the string escapes.
void put_author(host::Easel* easel, DocumentBlock* d) {
  const host::PrinterName& printer = easel->options.printer_name;
  void* key = nullptr;
  if (host::failed(yugporg(easel->context, printer.text, printer.length, &key, "ADVANCED", 8))) return;
  char author[256];
  int32_t type = 0, length = sizeof author;
  if (!host::failed(yaaqval(easel->context, key, "Author", 6, &type, author, &length, 0, 0)) && length > 0) {
    put_literal(d, "/Author   (");
    // The length went in as the buffer's size and came back from the query, so it is capped again
    // before it is used to read the buffer.
    put_escaped(d, author, std::min<int32_t>(length, sizeof author));
    put_literal(d, ")\r\n");
  }
  // Reached whether or not the value was found, so an opened key is closed on both paths.
  yaaclos(easel->context, key);
}

// The document information object, then the cross-reference table and the trailer.
void gen_info(host::Easel* easel) {
  DocumentBlock* d = document_of(easel);
  // 1.
  int32_t generic = 0;
  xoptbgt("GENERIC", &generic);
  // 2.
  const int32_t n = d->next_object++;
  // 3.
  put_number(d, n);
  // The number was taken from next_object just before, which makes this the highest object. The
  // trailer relies on it: it names N - 1 as /Info, so no object may be numbered between here and
  // yugp_pdf_trl.
  put_literal(d, " 0 obj\r\n<<\r\n");
  put_literal(d, producer);
  put_literal(d, creator);
  // 4.
  if (!d->navigation || !d->navigation->author_given) put_author(easel, d);
  // 5.
  if (d->navigation && !d->navigation->information.empty()) {
    PoolString& information = d->navigation->information;
    put(d, information.data(), static_cast<int32_t>(information.size()));
    // Swapping with an empty string of the same allocator gives the storage back at once; clearing
    // alone could keep it.
    PoolString(information.get_allocator()).swap(information);
  }
  // 6.
  if (!generic) {
    put_literal(d, "/CreationDate (D:");
    setdate(d);
  }
  // 7, 8.
  put_literal(d, ">>\r\nendobj\r\n");
  // The whole content length is taken as this object's size, so the content must be empty when the
  // object is begun.
  enter_object(d, n, d->content_length);
  flush_content(d);
  // 9.
  yugp_pdf_trl(d);
  flush_content(d);
}

// A font object is declared when some text was shown in a record that uses it: the printer's
// default font is made at open to measure with, and a document that prints nothing in it
// names it nowhere. Its object number then stays a free entry of the cross-reference table.
bool declared(const ::FontRecord* fonts, const FontRecord* font) {
  for (const ::FontRecord* r = fonts; r; r = r->next) {
    const auto* other = static_cast<const FontRecord*>(r);
    // Compared by object number, not by record: several records can share one object, and text
    // printed through one of them declares it for the others too.
    if (other->printed && other->object.object_number == font->object.object_number) return true;
  }
  return false;
}

}  // namespace

// Writes the current page's content as a stream object under the number new_page reserved for it.
// page_number counts from 1, the page table from 0. The data is compressed before the header is
// built, because /Length must state the final size.
host::Status close_graph_object(DocumentBlock* d) {
  if (d->failure) return d->failure;
  // 1.
  PageEntry& e = d->pages[d->page_number - 1];
  const int32_t k = e.content_object;
  // 2.
  const bool compressed = d->compression_method == 3;
  host::Status status = 0;
  uint8_t* area = nullptr;
  int32_t L = d->content_length;
  if (compressed) {
    // The area is kept from page to page, grown when a page needs more.
    const int64_t room = compressed_room(d, d->content_length);
    if (room > d->page_area_room) {
      // The larger area is obtained before the old one is released, so a failed allocation leaves
      // page_area and its room valid. Nothing is copied over, since the area holds only one page's
      // output at a time.
      auto* grown = static_cast<uint8_t*>(vmalcp_handler(d->context->pool, static_cast<size_t>(room), 6));
      if (!grown) return host::status::no_memory;
      if (d->page_area) vmfree_handler(d->context->pool, d->page_area, 0, 4);
      d->page_area = grown;
      d->page_area_room = room;
    }
    area = d->page_area;
    bool reset_failed = false;
    status = compress_into(d, reinterpret_cast<const uint8_t*>(d->content), d->content_length, area,
                           d->page_area_room, &L, &reset_failed);
    // A failed reset ends here with nothing written. Any other compression status lets the object
    // be written with the L at hand, and is logged and returned at the end.
    if (reset_failed) return status;
  }
  // 3.
  e.stream_length = L;
  // 4.
  OutputControlBlock* out = d->output;
  end_record(out);
  char digits[12];
  std::string head(digits, static_cast<size_t>(wzcichr(k, digits)));
  head += " 0 obj\r<</Length ";
  head.append(digits, static_cast<size_t>(wzcichr(L, digits)));
  if (compressed) head += " /Filter /FlateDecode \r";
  head += " >>\rstream\r\n";
  write(out, head);
  // 5.
  end_record(out);
  // Uncompressed data is written straight from the content, so the content may be cleared only
  // after this.
  write_data(out, compressed ? area : reinterpret_cast<const uint8_t*>(d->content), L);
  end_record(out);
  // 6.
  constexpr std::string_view tail = "\nendstream\rendobj\r";
  write(out, tail);
  end_record(out);
  // 7.
  const int32_t S = static_cast<int32_t>(head.size()) + L + static_cast<int32_t>(tail.size());
  // S covers header, data and tail. For object 5 with 100 uncompressed bytes the header has 33
  // bytes and the tail 18, so 151 is entered.
  enter_object(d, k, S);
  // 8.
  clear_content(d);
  e.content_size = S;
  // 9.
  if (host::failed(status)) xprrlog(0, status);
  // A failure recorded in the document takes precedence over the compression status.
  return d->failure ? d->failure : status;
}

host::Status close_document(host::Easel* easel) {
  DriverBlock* block = driver_block(easel);
  DocumentBlock* d = &block->document;
  // 1.
  clear_content(d);
  // 2. The catalog, the outline root and the pages tree take the numbers 1, 2 and 3.
  const int32_t catalog = d->xref_count++;
  // The trailer names the root as the literal 1 0 R, so the catalog must be the first to draw from
  // xref_count.
  enter_object(d, catalog, yugp_pdf_catalog(d, catalog));
  // 3.
  if (destination_count(d) != 0) {
    enter_object(d, d->next_object, yugp_pdf_dest(d));
    // next_object moves on only after the entry, so while a writer runs it still names the object
    // being written.
    ++d->next_object;
    enter_object(d, d->next_object, yugp_pdf_names(d));
    ++d->next_object;
  }
  // 4.
  const int32_t outline_root = d->xref_count++;
  enter_object(d, outline_root, pdf_outlines(d));
  // 5.
  const int32_t pages = d->xref_count++;
  // Third from xref_count: the page objects below are given the literal 3 as their parent.
  enter_object(d, pages, yugp_pdf_pgs(d, pages, d->page_count, d->pages));
  // 6.
  flush_content(d);
  // 7.
  for (::FontRecord* r = block->default_font; r; r = r->next) {
    auto* font = static_cast<FontRecord*>(r);
    // The same test as in yugp_pdf_pg, so that a font named in a page's resources also has its
    // object written. Change both together.
    if (font->shared_object || !declared(block->default_font, font)) continue;
    enter_object(d, font->object.object_number, SendFontObjectData(d, font));
    if (!font->metrics.standard) enter_object(d, font->descriptor_number, SendFontDescriptor(d, font));
  }
  end_record(d->output);
  flush_content(d);
  write_fallback_fonts(d);
  // 8. Each writer enters its objects itself.
  for (int32_t (*writer)(DocumentBlock*) : {pdf_anno, pdf_filespec, pdf_outline, pdf_destinations})
    if (writer(d) != 0) flush_content(d);
  // 9.
  d->media[0] = static_cast<int32_t>(d->media_width * d->points_per_dot + 0.49);
  // Adding 0.49 before the cut rounds to the nearest point, with an exact half going down: 612.5
  // becomes 612 and 612.6 becomes 613.
  d->media[1] = static_cast<int32_t>(d->media_height * d->points_per_dot + 0.49);
  d->media[2] = d->rotation == 90 || d->rotation == 180 ? 180 : 0;
  // 10.
  for (int32_t i = 0; i < d->page_count; ++i) {
    // Pages are written this late because their resources list the fonts printed anywhere in the
    // document, which is known only once drawing has ended.
    const int32_t v = yugp_pdf_pg(d, 3, i, d->media[0], d->media[1], d->media[2], &d->procedure_sets,
                                  block->default_font);
    enter_object(d, d->pages[i].page_object, v);
    flush_content(d);
  }
  // 11.
  gen_info(easel);
  return d->failure;
}

int32_t yugp_pdf_pgs(DocumentBlock* d, int32_t object, int32_t count, const PageEntry* pages) {
  const int32_t before = d->content_length;
  put_number(d, object);
  put_literal(d, " 0 obj\r");
  put_literal(d, "<< ");
  put_literal(d, "/Type /Pages\r");
  put_literal(d, "/Count ");
  put_number(d, count);
  put_literal(d, "\r/Kids [");
  // The kids are references to numbers reserved when each page began; the page objects themselves
  // follow later in the file.
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) put_literal(d, " ");
    put_number(d, pages[i].page_object);
    put_literal(d, " 0 R");
  }
  put_literal(d, "]\r>>");
  put_literal(d, "\rendobj\r");
  return d->content_length - before;
}

// Appends one page object and returns its size. The index counts from 0, while put_annotations is
// given the page number from 1. Procedure sets, fonts and images are the document's, so every page
// lists the same ones, whether it uses them or not.
int32_t yugp_pdf_pg(DocumentBlock* d, int32_t parent, int32_t index, int32_t width, int32_t height,
                    int32_t rotation, const ProcedureSets* sets, const ::FontRecord* fonts) {
  const int32_t before = d->content_length;
  const PageEntry& page = d->pages[index];
  // 1.
  put_number(d, page.page_object);
  put_literal(d, " 0 obj\r");
  put_literal(d, "<<\r");
  put_literal(d, "/Type /Page\r/Parent ");
  put_number(d, parent);
  put_literal(d, " 0 R\r");
  // 2.
  put_literal(d, "/Resources <<\r");
  put_literal(d, "/ProcSet [/PDF ");
  if (sets->text) put_literal(d, "/Text ");
  if (sets->grey_image) put_literal(d, "/ImageB ");
  if (sets->colour_image) put_literal(d, "/ImageC ");
  put_literal(d, "]\r");
  // 3.
  put_literal(d, "/Font << ");
  for (const ::FontRecord* r = fonts; r; r = r->next) {
    const auto* font = static_cast<const FontRecord*>(r);
    if (font->shared_object || !declared(fonts, font)) continue;
    put_literal(d, counted_text(font->object.resource_name));
    put_literal(d, " ");
    put_number(d, font->object.object_number);
    put_literal(d, " 0 R ");
  }
  put_fallback_resources(d);
  put_literal(d, ">>\r");
  // 4.
  if (d->images) {
    put_literal(d, "/XObject\r<< ");
    for (int32_t i = 0; i < d->image_count; ++i) {
      put_literal(d, counted_text(d->images[i].name));
      put_literal(d, " ");
      put_number(d, d->images[i].object_number);
      put_literal(d, " 0 R ");
    }
    put_literal(d, ">>\r");
  }
  // 5.
  put_literal(d, ">>\r");
  // 6.
  put_annotations(d, index + 1);
  // 7.
  put_literal(d, "/MediaBox [0 0 ");
  put_number(d, width);
  put_literal(d, " ");
  put_number(d, height);
  put_literal(d, "]\r");
  // 8.
  if (rotation > 0) {
    put_literal(d, "/Rotate ");
    put_number(d, rotation);
    put_literal(d, " \r\n");
  }
  // 9.
  put_literal(d, "/Contents ");
  put_number(d, page.content_object);
  put_literal(d, " 0 R\r");
  put_literal(d, ">>\r");
  put_literal(d, "endobj\r");
  return d->content_length - before;
}

// Completes the date string that gen_info opened with "(D:", including its closing parenthesis. 7
// March 2024, 09:05:02 with an offset of -18000 seconds gives 20240307090502-05.
void setdate(DocumentBlock* d) {
  int32_t month = 1, day = 1, year = 1970, hours = 0, minutes = 0;
  double seconds = 0, offset = 0;
  wzdate(&month, &day, &year);
  wztime(&hours, &minutes, &seconds);
  wzdtgmt(&offset);
  put_number(d, year);
  put_two(d, month);
  put_two(d, day);
  put_two(d, hours);
  put_two(d, minutes);
  const auto whole_seconds = static_cast<int32_t>(seconds);
  put_two(d, whole_seconds);
  put_literal(d, offset < 0 ? "-" : "+");
  put_two(d, static_cast<int32_t>(std::fabs(offset) / 3600));
  put_literal(d, ")\r\n");
}

int32_t yugp_pdf_trl(DocumentBlock* d) {
  const int32_t before = d->content_length;
  const int32_t N = d->next_object;
  // 1.
  put_literal(d, "xref\r\n");
  put_literal(d, "0");
  put_literal(d, " ");
  put_number(d, N);
  put_literal(d, "\r\n");
  // 2. A number that no object filled is a free entry.
  for (int32_t j = 0; j < N; ++j) {
    // Numbers run to next_object, which may lie beyond the table's capacity; those take a default
    // entry instead of a read past its end.
    const XrefEntry e = j < d->xref_capacity && d->xref ? d->xref[j] : XrefEntry{};
    const bool in_use = e.type == 'n';
    put_padded(d, in_use ? e.offset : 0, 10);
    put_literal(d, " ");
    // Each entry must be exactly 20 bytes, as readers find entries by position: 10 + 1 + 5 + 1 + 1
    // and the two of the line end. Entry 0 heads the free list and carries generation 65535.
    put_padded(d, j == 0 ? 65535 : in_use ? e.generation : 0, 5);
    put_literal(d, " ");
    put_literal(d, in_use ? "n" : "f");
    put_literal(d, "\r\n");
  }
  // 3.
  put_literal(d, "trailer\r\n");
  put_literal(d, "<<\r\n");
  put_literal(d, "/Size ");
  // Size is the highest object number plus one, which N already is because the table starts at 0.
  put_number(d, N);
  put_literal(d, "\r\n");
  put_literal(d, "/Root 1 0 R\r\n");
  put_literal(d, "/Info ");
  put_number(d, N - 1);
  put_literal(d, " 0 R\r\n");
  put_literal(d, ">>\r\n");
  put_literal(d, "startxref\r\n");
  put_number(d, d->output_count + 1);
  put_literal(d, "\r\n%%EOF\r\n");
  return d->content_length - before;
}

}  // namespace pdf
