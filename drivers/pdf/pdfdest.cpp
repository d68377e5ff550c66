// Named destinations: one destination object per DEST request, and at the close the names
// dictionary and the name tree, which lists the destinations sorted by their names' bytes so
// that a viewer's binary search finds every one.
#include <algorithm>

#include "drivers/pdf/pdfnav.h"
#include "drivers/pdf/pdfwrite.h"

namespace pdf {

using kel::PdfmarkItem;
namespace value = kel::pdfmark_value;

namespace {

struct DestinationRequest {
  Destination& record;
  RecordText body;
  ArrayState array;
};

void storeDestination(DocumentBlock* d, DestinationRequest& r, const PdfmarkItem& item, int32_t depth) {
  // 1.
  std::string_view text;
  switch (item.kind) {
    case value::group:
      if (depth < kel::pdfmark_depth && item.items)
        for (int32_t i = 0; i < item.count; ++i) storeDestination(d, r, item.items[i], depth + 1);
      break;
    case value::text:
    case value::name:
    case value::raw:
      item_text(item, &text);
      r.record.name.assign(text.data(), text.size());
      break;
    default:
      r.array.take(item);
      break;
  }
  // 2.
  const std::string_view key = key_of(item);
  const bool integer = item.kind == value::integer;
  if (key_matches(key, "Page")) {
    if (integer) r.record.page = known_page(d, item.integer);
  } else if (r.array.put(r.body, key, integer ? &item.integer : nullptr)) {
    // an item of an array
  } else if (key_matches(key, "FitR") && item.kind == value::rectangle) {
    r.body.fit_rectangle(r.record.page, item);
  }
}

}  // namespace

void grab_destination(DocumentBlock* d, Navigation& nav, const PdfmarkItem* items, int32_t count) {
  host::PoolObject* pool = d->context->pool;
  // 1, 2. The record starts on the page being drawn.
  Destination record{d->page_number, 0, PoolString(PoolAllocator<char>(pool)), PoolString(PoolAllocator<char>(pool))};
  PoolString body{PoolAllocator<char>(pool)};
  DestinationRequest r{record, RecordText(d, body), {}};
  // 3.
  for (int32_t i = 0; i < count; ++i) storeDestination(d, r, items[i], 0);
  // 4. The record takes its number once it is whole.
  make_room(nav.destinations);
  record.object_number = d->next_object;
  RecordText(d, record.text)
      .number(record.object_number)
      .literal(" 0 obj\r<<\r/D ")
      .literal(body)
      .literal(">>\rendobj\r");
  nav.destinations.push_back(std::move(record));
  ++d->next_object;
}

int32_t pdf_destinations(DocumentBlock* d) {
  if (!d->navigation) return 0;
  PoolVector<Destination>& records = d->navigation->destinations;
  // The name tree sorted them by name: back to creation order, which is number order.
  std::sort(records.begin(), records.end(),
            [](const Destination& a, const Destination& b) { return a.object_number < b.object_number; });
  const int32_t before = d->content_length;
  for (const Destination& r : records) {
    const auto n = static_cast<int32_t>(r.text.size());
    put(d, r.text.data(), n);
    enter_object(d, r.object_number, n);
  }
  return d->content_length - before;
}

int32_t yugp_pdf_dest(DocumentBlock* d) {
  const int32_t before = d->content_length;
  const int32_t N = d->next_object;
  put_number(d, N);
  put_literal(d, " 0 obj\r");
  put_literal(d, "<<\r");
  put_literal(d, "/Dests ");
  put_number(d, N + 1);
  put_literal(d, " 0 R\r");
  put_literal(d, ">>\r");
  put_literal(d, "endobj\r");
  return d->content_length - before;
}

int32_t yugp_pdf_names(DocumentBlock* d) {
  const int32_t before = d->content_length;
  put_number(d, d->next_object);
  put_literal(d, " 0 obj\r");
  put_literal(d, "<<\r");
  put_literal(d, "/Names [");
  if (d->navigation) {
    // Equal names keep their creation order.
    PoolVector<Destination>& records = d->navigation->destinations;
    std::stable_sort(records.begin(), records.end(),
                     [](const Destination& a, const Destination& b) { return a.name < b.name; });
    for (const Destination& r : records) {
      put_literal(d, "(");
      put_escaped(d, r.name.data(), static_cast<int32_t>(r.name.size()));
      put_literal(d, ") ");
      put_number(d, r.object_number);
      put_literal(d, " 0 R ");
    }
  }
  put_literal(d, "]\r>>\r\nendobj\r");
  return d->content_length - before;
}

}  // namespace pdf
