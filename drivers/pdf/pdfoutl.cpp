// The outline: one bookmark entry per OUT request, sent in depth-first order, each telling
// how many children follow it. The tree is put together when it is written, from the entries
// that were recorded: links name only entries that exist, and every /Count counts the entries
// written below, also when the announced counts do not match what came.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "drivers/pdf/pdfnav.h"
#include "drivers/pdf/pdfwrite.h"
#include "host/services.h"

namespace pdf {

using kel::PdfmarkItem;
namespace value = kel::pdfmark_value;

namespace {

constexpr int32_t utf16_encoding = 24;  // two-byte Unicode, most significant byte first
constexpr int32_t latin1_encoding = 29;

struct OutlineRequest {
  OutlineEntry& record;
  int32_t page;  // 0 until a Page item
  RecordText body;
  ArrayState array;
};

// "/Title (" ... ")\r": as two-byte Unicode (each byte in octal after the byte order mark)
// when the header's version numbers add up to more than 3, else the bytes as a string.
// A title that cannot be transcoded is left out.
void put_title(DocumentBlock* d, RecordText& body, std::string_view title) {
  if (d->language_level + d->version <= 3) {
    body.literal("/Title (").escaped(title).literal(")\r");
    return;
  }
  int32_t from = v_global_gcb_anchor && v_global_gcb_anchor->encoding ? v_global_gcb_anchor->encoding->current_id : 0;
  if (from == 0) from = latin1_encoding;
  const auto n = static_cast<int32_t>(title.size());
  std::string unicode(2 * title.size() + 2, '\0');
  int32_t length = static_cast<int32_t>(unicode.size());
  host::Status s = wztxcod(from, utf16_encoding, title.data(), n, unicode.data(), &length);
  if (s == host::status::transcode_room && length > static_cast<int32_t>(unicode.size())) {
    unicode.resize(static_cast<size_t>(length));
    s = wztxcod(from, utf16_encoding, title.data(), n, unicode.data(), &length);
  }
  if (host::failed(s)) return;
  unicode.resize(static_cast<size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(unicode.size()))));
  std::string octal;
  octal.reserve(4 * unicode.size());
  for (const char c : unicode) {
    const auto b = static_cast<uint8_t>(c);
    octal += '\\';
    octal += static_cast<char>('0' + (b >> 6));
    octal += static_cast<char>('0' + ((b >> 3) & 7));
    octal += static_cast<char>('0' + (b & 7));
  }
  body.literal("/Title (").literal("\\376\\377").literal(octal).literal(")\r");
}

void storeOutlineData(DocumentBlock* d, OutlineRequest& r, const PdfmarkItem& item, int32_t depth) {
  // 1.
  switch (item.kind) {
    case value::group:
      if (depth < kel::pdfmark_depth && item.items)
        for (int32_t i = 0; i < item.count; ++i) storeOutlineData(d, r, item.items[i], depth + 1);
      break;
    default:
      r.array.take(item);
      break;
  }
  // 2.
  const std::string_view key = key_of(item);
  std::string_view text;
  const bool integer = item.kind == value::integer;
  if (key_matches(key, "Action")) {
    if (item_text(item, &text)) r.body.literal("/Subtype /Link\r/A ").literal(text).literal("\r");
  } else if (key_matches(key, "Title")) {
    if (item_text(item, &text)) put_title(d, r.body, text);
  } else if (key_matches(key, "Count")) {
    if (integer) r.record.count = item.integer;
  } else if (key_matches(key, "Page")) {
    if (integer) r.page = known_page(d, item.integer);
  } else if (r.array.put(r.body, key, integer ? &item.integer : nullptr)) {
    // an item of an array
  } else if (key_matches(key, "Color")) {
    if (integer) r.body.colour(item.integer);
    if (item.kind == value::colour && item.colour) r.body.colour(item.colour->handle, item.colour);
  } else if (key_matches(key, "FitR")) {
    // Before any Page item the entry is on the page being drawn.
    if (item.kind == value::rectangle)
      r.body.literal("/Dest ").fit_rectangle(r.page ? r.page : d->page_number, item);
  }
}

// Puts the recorded entries into a tree: each entry is a child of the latest entry whose
// announced children have not all come. Parents, siblings, first and last children, and the
// number of entries below each.
void link_outline(PoolVector<OutlineEntry>& entries, int32_t root) {
  constexpr int32_t none = -1;
  int32_t open = none;            // the entry whose children come now; none: the top level
  int32_t top_last = none;        // the latest top-level entry
  for (int32_t i = 0; i < static_cast<int32_t>(entries.size()); ++i) {
    OutlineEntry& e = entries[static_cast<size_t>(i)];
    e.parent_index = open;
    e.parent = open == none ? root : entries[static_cast<size_t>(open)].object_number;
    e.previous = e.next = e.first = e.last = e.descendants = 0;
    int32_t& last = open == none ? top_last : entries[static_cast<size_t>(open)].last_index;
    if (last != none) {
      OutlineEntry& before = entries[static_cast<size_t>(last)];
      e.previous = before.object_number;
      before.next = e.object_number;
    } else if (open != none) {
      entries[static_cast<size_t>(open)].first = e.object_number;
    }
    last = i;
    if (open != none) {
      OutlineEntry& parent = entries[static_cast<size_t>(open)];
      parent.last = e.object_number;
      --parent.remaining;
    }
    for (int32_t up = open; up != none; up = entries[static_cast<size_t>(up)].parent_index)
      ++entries[static_cast<size_t>(up)].descendants;
    e.last_index = none;
    e.remaining = e.count == std::numeric_limits<int32_t>::min() ? 0 : std::abs(e.count);
    if (e.remaining > 0) {
      open = i;
      continue;
    }
    while (open != none && entries[static_cast<size_t>(open)].remaining <= 0)
      open = entries[static_cast<size_t>(open)].parent_index;
  }
}

}  // namespace

void grab_outline(DocumentBlock* d, Navigation& nav, const PdfmarkItem* items, int32_t count) {
  host::PoolObject* pool = d->context->pool;
  // 1, 2.
  OutlineEntry record{0, 0, PoolString(PoolAllocator<char>(pool)), 0, 0, 0, 0, 0, 0, -1, -1, 0};
  PoolString body{PoolAllocator<char>(pool)};
  OutlineRequest r{record, 0, RecordText(d, body), {}};
  // 3.
  for (int32_t i = 0; i < count; ++i) storeOutlineData(d, r, items[i], 0);
  // 4. The entry takes its number once it is whole; it is linked when the outline is written.
  make_room(nav.outlines);
  record.object_number = d->next_object;
  RecordText(d, record.text).number(record.object_number).literal(" 0 obj\r<<\r").literal(body);
  nav.outlines.push_back(std::move(record));
  ++d->next_object;
}

int32_t pdf_outlines(DocumentBlock* d) {
  const int32_t before = d->content_length;
  const int32_t root = d->outline_base;
  int32_t count = 0, first = 0, last = 0;
  if (d->navigation && !d->navigation->outlines.empty()) {
    PoolVector<OutlineEntry>& entries = d->navigation->outlines;
    link_outline(entries, root);
    count = static_cast<int32_t>(entries.size());
    first = entries.front().object_number;
    for (const OutlineEntry& e : entries)
      if (e.parent_index < 0) last = e.object_number;
  }
  put_number(d, root);
  put_literal(d, " 0 obj\r<<\r/Type /Outlines\r");
  put_literal(d, "/Count ");
  put_number(d, count);
  put_literal(d, "\r");
  if (count != 0) {
    put_literal(d, "/First ");
    put_number(d, first);
    put_literal(d, " 0 R\r");
    put_literal(d, "/Last ");
    put_number(d, last);
    put_literal(d, " 0 R\r");
  }
  put_literal(d, ">>\rendobj\r");
  return d->content_length - before;
}

int32_t pdf_outline(DocumentBlock* d) {
  if (!d->navigation) return 0;
  const int32_t start = d->content_length;
  auto link = [d](const char* key, int32_t object) {
    if (object == 0) return;
    put_literal(d, key);
    put_number(d, object);
    put_literal(d, " 0 R\r");
  };
  for (const OutlineEntry& e : d->navigation->outlines) {
    const int32_t before = d->content_length;
    put(d, e.text.data(), static_cast<int32_t>(e.text.size()));
    link("/Parent ", e.parent);
    link("/Prev ", e.previous);
    link("/Next ", e.next);
    link("/First ", e.first);
    link("/Last ", e.last);
    if (e.descendants != 0) {
      put_literal(d, "/Count ");
      put_number(d, e.descendants);
      put_literal(d, "\r");
    }
    put_literal(d, ">>\rendobj\r");
    enter_object(d, e.object_number, d->content_length - before);
  }
  return d->content_length - start;
}

}  // namespace pdf
