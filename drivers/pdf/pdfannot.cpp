// Annotations: one object per ANN request on the page being drawn (a flyover note, or a link
// to a named destination, a web address or another file), and one file specification object
// per file name that links to PDF files name. Page objects list their page's annotations.
#include <algorithm>

#include "drivers/pdf/pdfnav.h"
#include "drivers/pdf/pdfwrite.h"

namespace pdf {

using kel::PdfmarkItem;
namespace value = kel::pdfmark_value;

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The state of one request: the text of the latest text item, the latest integer and
// rectangle, the array state, and what is open in the body.
struct AnnotationRequest {
  std::string_view value;
  int32_t last_integer = 0;
  PdfmarkItem last_rectangle{};
  ArrayState array;
  bool action_open = false;    // "<< /S /name" waits for its file
  bool contents_open = false;  // "/Contents (" waits for its text
  int32_t dest_taken = -1;     // a Dest item already written into a remote action
};

// The file reference of a link to a PDF file: the file's specification object, made at its
// first link, and "/D [...] /F n 0 R >>\r" closing the action (without the default /D when
// the action names one). The bytes appended.
size_t update_filespec(DocumentBlock* d, Navigation& nav, std::string_view file, PoolString& body) {
  // 1.
  auto found = std::find_if(nav.files.begin(), nav.files.end(),
                            [file](const FileSpecification& f) { return f.name == file; });
  int32_t number = 0;
  if (found != nav.files.end()) {
    number = found->object_number;
  } else {
    // 2.
    host::PoolObject* pool = d->context->pool;
    make_room(nav.files);
    FileSpecification f{d->next_object, PoolString(file.data(), file.size(), PoolAllocator<char>(pool)),
                        PoolString(PoolAllocator<char>(pool))};
    RecordText(d, f.text)
        .number(f.object_number)
        .literal(" 0 obj\r<</Type /Filespec\r/F (")
        .escaped(file)
        .literal(")\r>>\rendobj\r");
    number = f.object_number;
    nav.files.push_back(std::move(f));
    ++d->next_object;
  }
  // 3.
  const size_t before = body.size();
  RecordText text(d, body);
  text.literal(contains(body, "/D ") ? "/F " : "/D [ 0 /XYZ null null null ] /F ");
  text.number(number).literal(" 0 R >>\r");
  return body.size() - before;
}

// A Dest item that follows the File item of a remote action names the place in that file:
// its index, or -1.
int32_t later_dest(const PdfmarkItem* items, int32_t count, int32_t from) {
  for (int32_t j = from + 1; j < count; ++j) {
    std::string_view text;
    if (key_of(items[j]) == "Dest" && item_text(items[j], &text)) return j;
  }
  return -1;
}

}  // namespace

void grab_annotation(DocumentBlock* d, Navigation& nav, const PdfmarkItem* items, int32_t count) {
  host::PoolObject* pool = d->context->pool;
  // add_annotate: the record on the page being drawn takes the next number.
  Annotation record{0, nullptr, d->page_number, d->next_object, PoolString(PoolAllocator<char>(pool))};
  ++d->next_object;
  const size_t files_before = nav.files.size();
  try {
    PoolString body{PoolAllocator<char>(pool)};
    RecordText text(d, body);
    AnnotationRequest r;
    for (int32_t i = 0; i < count; ++i) {
      const PdfmarkItem& item = items[i];
      // 1.
      switch (item.kind) {
        case value::integer:
          r.last_integer = item.integer;
          break;
        case value::text:
        case value::name:
        case value::raw:
          item_text(item, &r.value);
          break;
        case value::rectangle:
          r.last_rectangle = item;
          break;
        case value::colour:
          record.colour = item.colour ? item.colour->handle : -1;  // no record: no colour (0 is the foreground)
          record.own_colour = item.colour;
          break;
        default:
          r.array.take(item);
          break;
      }
      // 2.
      const std::string_view key = key_of(item);
      if (key_matches(key, "Action")) {
        if (r.value.substr(0, 2) == "<<") {
          text.literal("/Subtype /Link\r/A ").literal(r.value);
        } else {
          text.literal("/Subtype /Link\r/A << /S /").name(r.value);
          r.action_open = true;
        }
        text.literal(r.action_open ? " " : "\r");
      } else if (key_matches(key, "File")) {
        // A file reference closes an open action; without one there is nothing to refer.
        if (r.action_open) {
          if (contains(r.value, "PDF") || contains(r.value, "pdf")) {
            const std::string_view file = r.value;
            if (const int32_t j = later_dest(items, count, i); j >= 0 && !contains(body, "/D ")) {
              std::string_view place;
              item_text(items[j], &place);
              text.literal("/D (").escaped(place).literal(") ");
              r.dest_taken = j;
            }
            update_filespec(d, nav, file, body);
          } else {
            text.literal("/F (").escaped(r.value).literal(")>>\r");
          }
        }
        r.action_open = false;
      } else if (key_matches(key, "Title")) {
        text.literal("/Subtype /Text\r/Contents (");
        r.contents_open = true;
      } else if (key_matches(key, "Contents")) {
        if (!r.contents_open) text.literal("/Contents (");
        text.escaped(r.value).literal(")\r");
        r.contents_open = false;
      } else if (key_matches(key, "Rect")) {
        const PointRectangle p = points(d, r.last_rectangle, 0.5);
        text.literal("/Rect [").number(p.left).literal(" ").number(p.bottom).literal(" ").number(p.right);
        text.literal(" ").number(p.top).literal("]\r");
      } else if (r.array.put(text, key, &r.last_integer)) {
        // an item of an array
      } else if (key_matches(key, "Color")) {
        text.colour(record.colour, record.own_colour);
      } else if (key_matches(key, "Dest")) {
        if (i != r.dest_taken) {
          if (contains(body, "Link"))
            text.literal("/D (").escaped(r.value).literal(") ");
          else
            text.literal("/Dest (").escaped(r.value).literal(") /Subtype /Link\r");
        }
      }
    }
    // What a request left open is closed, so that the object stays whole.
    if (r.contents_open) text.literal(")\r");
    if (r.action_open) text.literal(">>\r");
    // 3. update_annotate.
    make_room(nav.annotations);
    RecordText(d, record.text)
        .number(record.object_number)
        .literal(" 0 obj\r<<\r/Type /Annot\r")
        .literal(body)
        .literal(">>\rendobj\r");
    nav.annotations.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    // The number goes back unless a file specification took the one after it.
    if (nav.files.size() == files_before) --d->next_object;
    throw;
  }
}

int32_t pdf_anno(DocumentBlock* d) {
  if (!d->navigation) return 0;
  const int32_t before = d->content_length;
  for (const Annotation& a : d->navigation->annotations) {
    const auto n = static_cast<int32_t>(a.text.size());
    put(d, a.text.data(), n);
    enter_object(d, a.object_number, n);
  }
  return d->content_length - before;
}

int32_t pdf_filespec(DocumentBlock* d) {
  if (!d->navigation) return 0;
  const int32_t before = d->content_length;
  for (const FileSpecification& f : d->navigation->files) {
    const auto n = static_cast<int32_t>(f.text.size());
    put(d, f.text.data(), n);
    enter_object(d, f.object_number, n);
  }
  return d->content_length - before;
}

void put_annotations(DocumentBlock* d, int32_t page) {
  if (!d->navigation) return;
  bool listed = false;
  for (const Annotation& a : d->navigation->annotations) {
    if (a.page != page) continue;
    if (!listed) put_literal(d, "/Annots [");
    listed = true;
    put_number(d, a.object_number);
    put_literal(d, " 0 R ");
  }
  if (listed) put_literal(d, "]\r");
}

}  // namespace pdf
