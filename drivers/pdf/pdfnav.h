// The PDF driver's navigation records: what the printer destination's pdfmark requests become
// while a document is drawn (document information, catalog entries, named destinations,
// bookmarks, annotations and file specifications), kept until the close writes them as PDF
// objects. Records live in the easel's pool; a request that cannot be recorded whole is dropped.
#pragma once
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/pdfmark.h"
#include "common/wzstr.h"
#include "drivers/pdf/pdfctl.h"

namespace pdf {

// Blocks of the document's pool for the standard containers; no memory throws bad_alloc,
// which the request handler catches (the request is then dropped).
template <typename T>
struct PoolAllocator {
  using value_type = T;
  host::PoolObject* pool;

  explicit PoolAllocator(host::PoolObject* p) : pool(p) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}  // NOLINT: rebinding
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = vmalcp_handler(pool, n * sizeof(T), 2);
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) { vmfree_handler(pool, block, 0, 4); }
  template <typename U>
  bool operator==(const PoolAllocator<U>& other) const { return pool == other.pool; }
};

using PoolString = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;
template <typename T>
using PoolVector = std::vector<T, PoolAllocator<T>>;

// A named destination: the object "n 0 obj << /D [...] >> endobj" and the name the name
// tree lists it under.
struct Destination {
  int32_t page;
  int32_t object_number;
  PoolString name;
  PoolString text;
};

// An annotation on a page: its whole object.
struct Annotation {
  int32_t colour;
  const host::DeviceColourRequest* own_colour;
  int32_t page;
  int32_t object_number;
  PoolString text;
};

// A file that links name: one object per file name.
struct FileSpecification {
  int32_t object_number;
  PoolString name;
  PoolString text;
};

// A bookmark: its head and body ("/Title", "/Dest" ...); the links that place it in the tree
// are worked out when the outline is written.
struct OutlineEntry {
  int32_t object_number;
  int32_t count;        // the children the request announced
  PoolString text;
  // Filled when the outline is written: object numbers, 0 for none; the count of the
  // entries below; and indexes of the entries (-1 for none) while the tree is put together.
  int32_t parent;
  int32_t previous;
  int32_t next;
  int32_t first;
  int32_t last;
  int32_t descendants;
  int32_t parent_index;
  int32_t last_index;   // the latest child
  int32_t remaining;    // announced children still to come
};

struct Navigation {
  explicit Navigation(host::PoolObject* pool)
      : information(PoolAllocator<char>(pool)),
        catalog_entries(PoolAllocator<char>(pool)),
        destinations(PoolAllocator<Destination>(pool)),
        annotations(PoolAllocator<Annotation>(pool)),
        files(PoolAllocator<FileSpecification>(pool)),
        outlines(PoolAllocator<OutlineEntry>(pool)) {}

  PoolString information;      // the /Info lines of DOCINFO requests
  bool author_given = false;   // a DOCINFO request gave the author
  PoolString catalog_entries;  // the catalog lines of the latest DOCVIEW request with a PageMode
  PoolVector<Destination> destinations;
  PoolVector<Annotation> annotations;
  PoolVector<FileSpecification> files;
  PoolVector<OutlineEntry> outlines;
  bool drop_logged = false;    // a request was dropped for want of memory, and that was logged
};

// ---- dispatch, document information and catalog (pdfmark.cpp)

// Records one request on the page being drawn. Nothing is written before the close.
void pdf_mark(DocumentBlock* d, const void* request);
// Frees the records with the document.
void release_navigation(DocumentBlock* d);
// The catalog object; the bytes added to the content buffer.
int32_t yugp_pdf_catalog(DocumentBlock* d, int32_t object);

// ---- what the request handlers share (pdfmark.cpp)

// A key or text of an item: a length of -1 ends it at its NUL byte.
std::string_view text_of(const char* text, int32_t length);
std::string_view key_of(const kel::PdfmarkItem& item);
// The key matches the keyword when it is the keyword or a leading part of it.
bool key_matches(std::string_view key, std::string_view keyword);
// The key begins with "Border", whatever follows.
bool border_key(std::string_view key);
// The text of an item of value kind 2, 3 or 4; false for the other kinds.
bool item_text(const kel::PdfmarkItem& item, std::string_view* text);
// The page a request refers to: the given page when it was begun, else the page being drawn.
int32_t known_page(const DocumentBlock* d, int32_t page);

// Appending to a record's text as the content buffer's writers append.
class RecordText {
 public:
  RecordText(const DocumentBlock* d, PoolString& text) : d_(d), text_(text) {}
  RecordText& literal(std::string_view piece);
  RecordText& number(int64_t value);
  // A PDF string's bytes, escaped (without its parentheses).
  RecordText& escaped(std::string_view bytes);
  // A PDF name's bytes after its "/", with name escapes.
  RecordText& name(std::string_view bytes);
  // "[page 0 R /FitR left bottom right top]\r" for a rectangle item.
  RecordText& fit_rectangle(int32_t page, const kel::PdfmarkItem& rectangle);
  // "/C [r g b]\r" of a colour of the colour resources; for a colour they do not hold, of
  // the colour's own components when it comes with them; else nothing.
  RecordText& colour(int32_t identifier, const host::DeviceColourRequest* own = nullptr);

 private:
  const DocumentBlock* d_;
  PoolString& text_;
};

// The array items of one request ("/Border [ 0 0 1]"), kept across its nested groups: an
// array start opens the array under its key, each item inside adds its number, the array
// end closes it.
struct ArrayState {
  bool started = false;
  bool inside = false;
  bool ended = false;
  // Step 1 of an item: an array start or end.
  void take(const kel::PdfmarkItem& item);
  // Step 2: true when the array state wrote the item (its number, or none when null).
  bool put(RecordText& text, std::string_view key, const int32_t* number);
};

// Room for one more record before it is made, so that adding it cannot fail.
template <typename T>
void make_room(PoolVector<T>& records) {
  if (records.size() == records.capacity()) records.reserve(std::max<size_t>(8, 2 * records.size()));
}

// A rectangle item in PDF points: x moved by the page's x offset, y upward from the page
// base; half is added to the y values before they are truncated.
struct PointRectangle {
  int32_t left, bottom, right, top;
};
PointRectangle points(const DocumentBlock* d, const kel::PdfmarkItem& rectangle, double half);

// ---- the handlers (pdfdest.cpp, pdfoutl.cpp, pdfannot.cpp); each throws bad_alloc when
// memory runs out, before the request's record is complete.

void grab_destination(DocumentBlock* d, Navigation& nav, const kel::PdfmarkItem* items, int32_t count);
void grab_outline(DocumentBlock* d, Navigation& nav, const kel::PdfmarkItem* items, int32_t count);
void grab_annotation(DocumentBlock* d, Navigation& nav, const kel::PdfmarkItem* items, int32_t count);

// ---- the writers of the close; each appends to the content buffer

int32_t yugp_pdf_dest(DocumentBlock* d);     // the names dictionary
int32_t yugp_pdf_names(DocumentBlock* d);    // the name tree
int32_t pdf_destinations(DocumentBlock* d);  // the destination objects, entered in the xref
int32_t pdf_outlines(DocumentBlock* d);      // the outline root
int32_t pdf_outline(DocumentBlock* d);       // the outline entries, entered in the xref
int32_t pdf_anno(DocumentBlock* d);          // the annotations, entered in the xref
int32_t pdf_filespec(DocumentBlock* d);      // the file specifications, entered in the xref
// "/Annots [...]\r" of the page (1-based), when it has annotations.
void put_annotations(DocumentBlock* d, int32_t page);
// How many destinations were recorded.
int32_t destination_count(const DocumentBlock* d);

}  // namespace pdf
