// pdfmark requests in the PDF driver: the dispatch by request kind, the item-reading rules the
// handlers share, the document information (DOCINFO) and catalog entries (DOCVIEW), and the
// catalog object. A request is recorded whole or not at all: one that finds no memory is
// dropped, logged once for the document, and the document stays as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "common/wzstr.h"
#include "drivers/common/yugpdev.h"
#include "drivers/pdf/pdfnav.h"
#include "drivers/pdf/pdfwrite.h"
#include "host/services.h"

namespace pdf {

using kel::PdfmarkItem;
using kel::PdfmarkRequest;
namespace value = kel::pdfmark_value;

namespace {

// The kinds that are only named in a debug line.
struct LoggedKind {
  int32_t kind;
  // A printf format with exactly one %i, which pdf_mark fills with the count as the request gives
  // it, even a negative one.
  const char* line;
};
constexpr LoggedKind logged_kinds[] = {
    {kel::pdfmark_kind::article, "Article Requested: Values count = %i"},
    {kel::pdfmark_kind::postscript, "PassThrough Requested: Values count = %i"},
    {kel::pdfmark_kind::pages, "PageCrop Requested: Values count = %i"},
    {kel::pdfmark_kind::object, "COSObject Requested: Values count = %i"},
    {kel::pdfmark_kind::begin_picture, "BP: Values count = %i"},
    {kel::pdfmark_kind::end_picture, "EP: Values count = %i"},
    {kel::pdfmark_kind::set_picture, "SP Requested: Values count = %i"},
};
constexpr const char* unknown_kind_line = "UNKNOWN VALUE Requested: Values count = %i";

// Document information keys, in the order they are tested, with the head of their line.
struct InformationKey {
  std::string_view keyword;
  // Ends with the "(" that opens the PDF string; grab_info closes it with ")\r" after the value.
  std::string_view head;  // 11 bytes
  bool author;
};
// Keys compare by exact case, so only the capitalised and the all-lowercase spellings are found;
// "AUTHOR" matches neither and its item is skipped.
constexpr InformationKey information_keys[] = {
    {"Author", "/Author   (", true},    {"author", "/Author   (", true},
    {"Title", "/Title    (", false},    {"title", "/Title    (", false},
    {"Subject", "/Subject  (", false},  {"subject", "/Subject  (", false},
    {"Keywords", "/Keywords (", false}, {"keywords", "/Keywords (", false},
};

// Catalog keys, in the order they are tested.
enum class CatalogKey { page_mode, dests, names, ignored };
struct CatalogKeyword {
  std::string_view keyword;
  CatalogKey key;
};
// The first match wins and a key may be a shortened keyword, so the order decides: "Page" fits
// three entries and is taken as PageMode, while "PageL" passes PageMode by and stops at
// PageLabels.
constexpr CatalogKeyword catalog_keys[] = {
    {"PageMode", CatalogKey::page_mode}, {"Dests", CatalogKey::dests},
    {"Names", CatalogKey::names},        {"OpenAction", CatalogKey::ignored},
    {"PageLabels", CatalogKey::ignored}, {"PageLayout", CatalogKey::ignored},
};

// Colour components run from 0 to 65535; dividing by this gives the 0 to 1 range that a PDF colour
// array uses.
constexpr double component_full = 65535;

template <typename... Args>
void debug_line(const DocumentBlock* d, const char* format, Args... args) {
  if (!d->output || !d->output->easel) return;
  // A line without arguments goes through "%s", so a percent sign in it is printed and not read as
  // a format.
  if constexpr (sizeof...(Args) == 0) yugpdebug(d->output->easel, "%s", format);
  else yugpdebug(d->output->easel, format, args...);
}

// Makes the records on first use, so a document without recorded requests has none and the readers
// of d->navigation must allow for null. Running out of memory throws, so call it only inside
// pdf_mark's try block.
Navigation& navigation(DocumentBlock* d) {
  if (!d->navigation) {
    void* block = vmalcp_handler(d->context->pool, sizeof(Navigation), 6);
    if (!block) throw std::bad_alloc();
    // The pointer is stored only after construction. Placement new in a pool block means that
    // plain delete must not be used on it; release_navigation undoes both steps.
    d->navigation = new (block) Navigation(d->context->pool);
  }
  return *d->navigation;
}

// DOCINFO: each known key adds its line; the value is a string.
void grab_info(DocumentBlock* d, Navigation& nav, const PdfmarkItem* items, int32_t count) {
  // The lines gather in a local string first, so memory running out halfway through the items
  // leaves the document's information untouched.
  PoolString lines{PoolAllocator<char>(d->context->pool)};
  RecordText text(d, lines);
  bool author = false;
  for (int32_t i = 0; i < count; ++i) {
    std::string_view given;
    if (!item_text(items[i], &given)) continue;
    const std::string_view key = key_of(items[i]);
    for (const InformationKey& k : information_keys) {
      if (!key_matches(key, k.keyword)) continue;
      // The value is turned into a PDF text string before it is escaped, so that parentheses and
      // backslashes among the resulting bytes get their escapes too.
      text.literal(k.head).escaped(kel::pdf_text_string(given)).literal(")\r");
      author = author || k.author;
      break;
    }
  }
  // One append adds the whole request, after those of earlier requests. It can throw, so the
  // author flag is set only after it has succeeded.
  nav.information += lines;
  nav.author_given = nav.author_given || author;
}

// DOCVIEW: the PageMode lines of the request replace the catalog entries.
void grab_catalog(DocumentBlock* d, Navigation& nav, const PdfmarkItem* items, int32_t count) {
  PoolString work{PoolAllocator<char>(d->context->pool)};
  RecordText text(d, work);
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view key = key_of(items[i]);
    const auto k = std::find_if(std::begin(catalog_keys), std::end(catalog_keys),
                                [key](const CatalogKeyword& c) { return key_matches(key, c.keyword); });
    if (k == std::end(catalog_keys)) continue;
    std::string_view given;
    switch (k->key) {
      case CatalogKey::page_mode:
        if (!item_text(items[i], &given)) break;
        text.literal("/PageMode /").name(given).literal("\r");
        // Happens only at a PageMode item with a text value, so a request without one keeps the
        // entries of an earlier request. As work starts empty for each request, the assignment
        // discards the earlier lines.
        nav.catalog_entries = work;
        break;
      case CatalogKey::dests:
        debug_line(d, "*Named Destinations Requested*");
        break;
      case CatalogKey::names:
        debug_line(d, "*List of Names Requested*");
        break;
      case CatalogKey::ignored:
        break;
    }
  }
}

void drop(DocumentBlock* d) {
  // The flag is not cleared here, so later dropped requests of the same document return without
  // another log entry.
  if (d->request_dropped) return;
  d->request_dropped = 1;
  xprrlog(0, host::status::no_memory);
}

}  // namespace

// ---- the reading rules

std::string_view text_of(const char* text, int32_t length) {
  // The result points into the caller's bytes and copies nothing, so it lasts only as long as they
  // do. A null text or a zero length gives an empty view.
  if (!text || length == 0) return {};
  if (length < 0) return text;
  return {text, static_cast<size_t>(length)};
}

std::string_view key_of(const PdfmarkItem& item) { return text_of(item.key, item.key_length); }

bool key_matches(std::string_view key, std::string_view keyword) {
  // An empty key is a leading part of every keyword, so it matches whichever entry a table lists
  // first.
  return key.size() <= keyword.size() && keyword.compare(0, key.size(), key) == 0;
}

bool border_key(std::string_view key) { return key.substr(0, 6) == "Border"; }

bool item_text(const PdfmarkItem& item, std::string_view* text) {
  // On false, *text is left as it was.
  if (item.kind != value::text && item.kind != value::name && item.kind != value::raw) return false;
  *text = text_of(item.text, item.length);
  return true;
}

int32_t known_page(const DocumentBlock* d, int32_t page) {
  // Pages count from 1. The capacity and null tests come before the array access, since the page
  // count alone does not show that the entry exists.
  const bool begun = page >= 1 && page <= d->page_count && page <= d->page_capacity && d->pages &&
                     d->pages[page - 1].page_object != 0;
  return begun ? page : d->page_number;
}

PointRectangle points(const DocumentBlock* d, const PdfmarkItem& r, double half) {
  // Example with 0.25 points per dot, page base 3168 and x offset 20: a rectangle at x 100, y 200,
  // 400 wide and 50 high gives left 30, right 130 and top 742. Its bottom is (3168 - 250) x 0.25 =
  // 729.5, which becomes 729 when half is 0 and 730 when half is 0.5.
  const double f = d->points_per_dot;
  const double H = d->page_base;
  const double x = static_cast<double>(r.x) + d->x_offset;
  const double y = r.y;
  auto truncated = [](double v) {
    constexpr double low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined behaviour.
    return static_cast<int32_t>(std::clamp(std::trunc(v), low, high));
  };
  // The y axis is flipped, so the rectangle's lower edge, y + height, becomes the bottom.
  return {truncated(x * f), truncated((H - (y + r.height)) * f + half), truncated((x + r.width) * f),
          truncated((H - y) * f + half)};
}

// Call this before put for the same item: it only moves the state, and put then writes what the
// new state asks for.
void ArrayState::take(const PdfmarkItem& item) {
  if (item.kind == value::array_start) {
    started = inside = true;
  } else if (item.kind == value::array_end) {
    inside = false;
    ended = true;
  }
}

// For "/Border [ 0 0 1]" the start item writes "/Border [", each number item writes a space and
// its number, and the end item writes "]\r". The order of the tests matters, as started and inside
// are both set at the start item. False means that no array is in progress and the caller must
// handle the item itself.
bool ArrayState::put(RecordText& text, std::string_view key, const int32_t* number) {
  if (started) {
    // An array under another key than Border is written under its own.
    if (border_key(key))
      text.literal("/Border [");
    else
      text.literal("/").name(key).literal(" [");
    started = false;
  } else if (inside) {
    // A null number writes nothing, but the item still counts as handled.
    if (number) text.literal(" ").number(*number);
  } else if (ended) {
    text.literal("]\r");
    ended = false;
  } else {
    return false;
  }
  return true;
}

// ---- record texts

RecordText& RecordText::literal(std::string_view piece) {
  if (host::Transcoder* t = literal_transcoder(d_); t && !piece.empty()) {
    text_ += converted(t, piece.data(), static_cast<int32_t>(piece.size()));
  } else {
    text_.append(piece.data(), piece.size());
  }
  return *this;
}

RecordText& RecordText::number(int64_t value) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters and the closing NUL, so 24
  // bytes suffice.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  // Digits have their own transcoder, asked for separately from the one literal uses, so a number
  // must not be passed through literal instead.
  if (host::Transcoder* t = number_transcoder(d_)) {
    text_ += converted(t, digits, n);
  } else {
    text_.append(digits, static_cast<size_t>(n));
  }
  return *this;
}

RecordText& RecordText::escaped(std::string_view bytes) {
  escape_string(
      bytes.data(), static_cast<int32_t>(bytes.size()),
      [this](const char* run, int32_t n) { literal(std::string_view(run, static_cast<size_t>(n))); },
      [this](const char* form, int32_t n) { literal(std::string_view(form, static_cast<size_t>(n))); });
  return *this;
}

RecordText& RecordText::name(std::string_view bytes) {
  escape_name(bytes, [this](const char* piece, int32_t n) { literal(std::string_view(piece, static_cast<size_t>(n))); });
  return *this;
}

RecordText& RecordText::fit_rectangle(int32_t page, const PdfmarkItem& rectangle) {
  // The page is used as an index unchecked, so it must be 1 or more and have an entry in d->pages.
  // With half 0 the coordinates are cut towards zero, not rounded.
  const PointRectangle p = points(d_, rectangle, 0);
  literal("[").number(d_->pages[page - 1].page_object).literal(" 0 R /FitR ");
  number(p.left).literal(" ").number(p.bottom).literal(" ").number(p.right).literal(" ").number(p.top);
  return literal("]\r");
}

RecordText& RecordText::colour(int32_t identifier, const host::DeviceColourRequest* own) {
  const auto* record = static_cast<const ColourRecord*>(yugprsget(d_->colours, identifier));
  if (!record && !own) return *this;
  // The colour resources' record wins over the request's own components.
  const double red = record ? record->actual.red : own->red;
  const double green = record ? record->actual.green : own->green;
  const double blue = record ? record->actual.blue : own->blue;
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, "%-7.3f %-7.3f %-7.3f", red / component_full, green / component_full,
                blue / component_full);
  // Three fields of 7 and two spaces make 23 characters; keeping 21 cuts the last field's two
  // padding blanks. Components 65535, 32768 and 0 give "1.000   0.500   0.000", exactly 21.
  return literal("/C [").literal(std::string_view(numbers, 21)).literal("]\r");
}

// ---- dispatch

void pdf_mark(DocumentBlock* d, const void* record) {
  const auto* request = static_cast<const PdfmarkRequest*>(record);
  if (!request || !d->context) return;
  const PdfmarkItem* items = request->items;
  // A null item array or a negative count becomes zero items, so the handlers can loop without
  // checking either.
  const int32_t count = items ? std::max(request->count, 0) : 0;
  const int32_t kind = request->kind;
  const auto logged = std::find_if(std::begin(logged_kinds), std::end(logged_kinds),
                                   [kind](const LoggedKind& k) { return k.kind == kind; });
  // These kinds return before navigation() is called, so they never allocate the records.
  if (logged != std::end(logged_kinds)) return debug_line(d, logged->line, request->count);
  // navigation(d) is evaluated inside the try as well, so failing to create the records drops the
  // request just as a failing handler does.
  try {
    switch (kind) {
      case kel::pdfmark_kind::annotation:
        return grab_annotation(d, navigation(d), items, count);
      case kel::pdfmark_kind::outline:
        return grab_outline(d, navigation(d), items, count);
      case kel::pdfmark_kind::destination:
        return grab_destination(d, navigation(d), items, count);
      case kel::pdfmark_kind::document_information:
        return grab_info(d, navigation(d), items, count);
      case kel::pdfmark_kind::document_view:
        return grab_catalog(d, navigation(d), items, count);
      default:
        return debug_line(d, unknown_kind_line, request->count);
    }
  } catch (const std::bad_alloc&) {
    drop(d);
  }
}

void release_navigation(DocumentBlock* d) {
  if (!d->navigation) return;
  // The pool is read from a member's allocator, so it must be fetched before the destructor runs;
  // the block is still needed for the free after it.
  host::PoolObject* pool = d->navigation->information.get_allocator().pool;
  d->navigation->~Navigation();
  vmfree_handler(pool, d->navigation, 0, 4);
  // Makes a second call harmless.
  d->navigation = nullptr;
}

int32_t destination_count(const DocumentBlock* d) {
  return d->navigation ? static_cast<int32_t>(d->navigation->destinations.size()) : 0;
}

// The outline root and the page tree are referred to by the fixed object numbers 2 and 3, so the
// close must write them under those numbers.
int32_t yugp_pdf_catalog(DocumentBlock* d, int32_t object) {
  const int32_t before = d->content_length;
  // 1.
  put_number(d, object);
  put_literal(d, " 0 obj\r");
  put_literal(d, "<<\r");
  put_literal(d, "/Type /Catalog\r");
  put_literal(d, "/Pages 3 0 R\r");
  put_literal(d, "/Outlines 2 0 R\r");
  // 2.
  if (destination_count(d) != 0) {
    put_literal(d, "/Names ");
    // The number is only read here, not taken, so the names dictionary must be the next object to
    // get a number, or this reference points at something else.
    put_number(d, d->next_object);
    put_literal(d, " 0 R\r");
  }
  // 3.
  if (d->navigation && !d->navigation->catalog_entries.empty()) {
    const PoolString& entries = d->navigation->catalog_entries;
    // These bytes were already converted when RecordText built them, hence put and not
    // put_literal.
    put(d, entries.data(), static_cast<int32_t>(entries.size()));
  }
  // 4.
  put_literal(d, ">>\r");
  put_literal(d, "endobj\r");
  return d->content_length - before;
}

}  // namespace pdf
