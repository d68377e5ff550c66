// RTF.DOCUMENT's life: creation with its measuring print context, the member collection
// and the head of the file (open), the buffer's routing to the members (flush_buf), the
// information group and page setup (doc_start), the joining of the members into the output
// (doc_end), renewal for a next file, deletion, and the output notice.
// Choices of this build: the title, author and operator are escaped (by character code, as
// readers of the information group take them back), so that a brace or backslash in them
// cannot break the information group; doc_end answers a member
// that cannot be written or read back instead of writing a short file silently.
#include "rtf/rtfdoc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/ggzutil.h"
#include "common/prtctx.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/zuntf.h"
#include "host/graphics.h"
#include "host/hostclasses.h"
#include "host/printing.h"
#include "markup/mrkstr.h"
#include "host/services.h"
#include "rtf/rtfenv.h"
#include "rtf/rtftext.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

// Writes an RTF file as four parts that can each grow until the end and are then joined. doc_open
// creates a collection with members for fonts, colours, styles and body. Text passes through the
// shared PutBlock, and doc_flush_buf sends it to the member a target number names, so one member's
// text is flushed before another's is put. doc_doc_end closes the members, reads them back in
// order into the document's write method and drops the collection. doc_renew either restarts the
// document within the same file or runs this end and a new open for the next.
DocumentFields* rtf_document(Object* document) {
  return chain_part<DocumentFields>(document, "RTF", "DOCUMENT");
}

markup::MarkupDocumentFields* markup_document(Object* document) {
  return chain_part<markup::MarkupDocumentFields>(document, "MARKUP", "DOCUMENT");
}

// The target travels with the block as its flush argument. The piece list is emptied even when
// putit2 fails, so the next writer does not send old pieces again.
Status put_pieces(PutBlock& block, int32_t target) {
  block.reserved = 0;
  block.flush_argument = target;
  const Status status = putit2(&block);
  block.piece_count = 0;
  return status;
}

// Enlarges the buffer once to 64 KB; a block that already has that much or has no document is left
// alone. Text still waiting is copied to the same offsets, so output_length and last_line_end stay
// right. Without memory the old buffer remains in use.
Status widen_output(PutBlock& block) {
  constexpr int32_t output_bytes = 64 * 1024;
  constexpr uint32_t buffer_flags = 4;
  if (block.output_capacity >= output_bytes || !block.document) return host::status::ok;
  host::PoolObject* pool = block.document->pool;
  auto* buffer = static_cast<char*>(vmalloc_handler(pool, output_bytes, buffer_flags));
  if (!buffer) return host::status::no_memory;
  if (block.output_length > 0)
    std::memcpy(buffer, block.output_buffer, static_cast<size_t>(block.output_length));
  vmfree_handler(pool, block.output_buffer, -1, buffer_flags);
  block.output_buffer = buffer;
  block.output_capacity = output_bytes;
  return host::status::ok;
}

Status flush_to(Object* document, int32_t target) {
  ItemList items{int_item(attr::positional, target)};
  return send_attributes(document, sel::flush_buf, items);
}

namespace {

constexpr int32_t orientation_option = 4254;
constexpr int32_t generic_option = 4184;
constexpr int32_t landscape_length = 9;
constexpr int32_t rtf_output_kind = 64;
constexpr int32_t collection_kind = 1;
constexpr int32_t member_kind = 16;
constexpr int32_t create_mode = 2;
constexpr int32_t read_mode = 1;
constexpr int32_t message_set = 580;
constexpr int32_t starting_file = 191;
constexpr int32_t utf8_code_page = 65001;
constexpr size_t gather_bytes = 64 * 1024;
// Index i belongs to target i + 1, and doc_doc_end joins the members in this order: the fonts
// member holds the head of the file and so must come first.
constexpr std::string_view member_names[member_count] = {"_fonts_", "_colors_", "_styles_",
                                                          "_body_"};

struct Self {
  Object* object;
  const host::ClassLoadRequest* request;
  DocumentFields& f;
  markup::MarkupDocumentFields& m;
  gendoc::DocumentFields& g() { return m.generic; }
  PutBlock& put() { return m.put; }
};

Self self_of(void* object, void* class_argument) {
  return {static_cast<Object*>(object), static_cast<const host::ClassLoadRequest*>(class_argument),
          instance_data<DocumentFields>(object, class_argument),
          parent_data<markup::MarkupDocumentFields>(object, class_argument)};
}

// Starts at the parent class, so a method that overrides a selector can call the inherited one
// without calling itself.
Status parent_call(Self& s, int32_t selector, int32_t count, AttributeItem* list) {
  return wobmth(s.object, s.request->parent_class, selector, count, list);
}

// Uses pieces[0] and resets the count, so no half-built piece list may be waiting in the block.
Status write_text(Self& s, std::string_view text, int32_t flags, int32_t target) {
  PutBlock& b = s.put();
  b.pieces[0] = text_piece(text.data(), static_cast<int32_t>(text.size()), flags);
  b.piece_count = 1;
  return put_pieces(b, target);
}

bool notices_on(Self& s) {
  const auto* options = static_cast<const uint8_t*>(s.g().host.word_1);
  return options && (options[1] & 1);
}

std::string_view field_text(const host::StringField& field) {
  return field.text ? std::string_view(field.text, static_cast<size_t>(field.length))
                    : std::string_view();
}

// ---- the output notice

Status send_xam_rtf(Self& s, int32_t event) {
  // The packet is nine 32-bit words, 36 bytes, then the name from offset 36, with five bytes
  // counted beyond it. A name of 10 characters gives a total of 51 and 11 in the second word.
  const std::string_view name = field_text(s.m.file_name);
  const auto total = static_cast<int32_t>(name.size()) + 41;
  auto* packet = static_cast<char*>(vmalcp_handler(s.object->pool, static_cast<size_t>(total), 6));
  if (!packet) return host::status::no_memory;
  const int32_t words[] = {total, static_cast<int32_t>(name.size()) + 1, 0, 0, 0, s.m.target_kind,
                           0, 0, 0};
  std::memcpy(packet, words, sizeof words);
  if (!name.empty()) std::memcpy(packet + 36, name.data(), name.size());
  const int32_t header[3] = {8, rtf_output_kind, event};
  const Status status = xamsend(task_context(), header, packet, total);
  vmfree_handler(s.object->pool, packet, total, 6);
  return status;
}

// ---- flush_buf

Status doc_flush_buf(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  Self s = self_of(object, class_argument);
  PutBlock& b = s.put();
  // 1.
  void* destination = s.f.members[target::body - 1];
  // Item 0 names the destination; a flush request of the markup document's own (2534 of
  // close) names none.
  if (count > 0 && list && list[0].code == attr::positional) {
    // Numbers from fonts to body pick a member; another number, or a member that is not open,
    // gives null and sends the text to the document's own write method. An item of another type is
    // taken as the destination itself.
    if (list[0].type == host::type::int32) {
      const int32_t code = item_int(list[0]);
      destination = code >= target::fonts && code <= target::body ? s.f.members[code - 1] : nullptr;
    } else {
      destination = item_object(list[0]);
    }
  }
  // 2.
  int32_t length = b.last_line_end ? b.last_line_end : b.output_length;
  // 3.
  Status status = host::status::ok;
  // The first pass writes up to the last line end and the second the rest, so complete lines go
  // out as a record of their own: with 100 bytes waiting and last_line_end at 80, records of 80
  // and 20 bytes are written.
  while (length > 0) {
    if (destination) {
      status = xyswrit(destination, "*c", length, b.output_buffer);
    } else {
      ItemList write{address_item(attr::buffer, b.output_buffer), value_item(attr::byte_count, length)};
      write[0].type = host::type::host_pointer;
      status = send_attributes(s.object, sel::write, write);
    }
    // What was not written stays in the buffer with its length, as the counts change only after a
    // good write.
    if (host::failed(status)) return status;
    b.output_length -= length;
    b.last_line_end = 0;
    std::memmove(b.output_buffer, b.output_buffer + length, static_cast<size_t>(b.output_length));
    length = b.output_length;
  }
  // 4.
  return status;
}

// ---- open

Status open_member(Self& s, int32_t index, int32_t mode) {
  const std::string_view name = member_names[index];
  return xysopen(s.f.collection, &s.f.members[index], name.data(),
                 static_cast<int32_t>(name.size()), 0, member_kind, mode, nullptr);
}

Status doc_open(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Self s = self_of(object, class_argument);
  // 1.
  std::memset(s.f.fileref, 0, sizeof s.f.fileref);
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code != attr::fileref) return;
    // A fileref is kept blank-padded to eight characters and a missing one as zero bytes, which is
    // how doc_doc_start tells the two apart.
    std::memset(s.f.fileref, ' ', sizeof s.f.fileref);
    const std::string_view name = item_text(item);
    std::memcpy(s.f.fileref, name.data(), name.size() < 8 ? name.size() : 8);
  });
  // 2.
  if (Status status = parent_call(s, sel::open, count, list); host::failed(status)) return status;
  // 3.
  void* options[13] = {};
  options[6] = s.object->pool;
  if (Status status = xysopen(nullptr, &s.f.collection, "WORK.", 5, 0, collection_kind,
                              create_mode, options);
      host::failed(status))
    return status;
  // 4.
  if (Status status = open_member(s, 0, create_mode); host::failed(status)) return status;
  host::LanguageInfo language{};
  // A failed language query is answered with US English, 1033, and code page 1252, so the head can
  // still be written.
  if (host::failed(wztxgmsl(s.object->pool, &language))) language = {1033, 1252, 0};
  s.f.unicode_text = language.code_page == utf8_code_page;
  // 5.
  constexpr std::string_view head = "{\\rtf1\\ansi\\ansicpg%d\\uc1\\deff0\\deflang%d\\deflangfe%d";
  // With those fallback values this gives \ansicpg1252, \deflang1033 and \deflangfe1033; the
  // language id fills both language words. The group this head opens stays open across the four
  // members until doc_doc_end closes it in the body.
  const char* text = nullptr;
  int32_t length = 0;
  if (Status status = zunsfmt(s.f.string_pool ? static_cast<void*>(s.f.string_pool) : s.object,
                              head.data(), static_cast<int32_t>(head.size()), &text, &length,
                              language.code_page, language.language_id, language.language_id);
      host::failed(status))
    return status;
  PutBlock& b = s.put();
  b.pieces[0] = text_piece(text, length, piece::line_end);
  b.pieces[1] = text_piece("{\\fonttbl", 9, piece::line_end | piece::transcode);
  b.piece_count = 2;
  if (Status status = put_pieces(b, target::fonts); host::failed(status)) return status;
  if (Status status = flush_to(s.object, target::fonts); host::failed(status)) return status;
  // 6-8.
  struct Table {
    std::string_view opening;
    int32_t target;
  };
  // Each opening leaves its group unclosed for later entries; doc_doc_end adds the brace. The
  // semicolon after \colortbl is an empty entry, the automatic colour 0, so the base colours count
  // from 1.
  constexpr Table tables[] = {
      {"{\\colortbl;", target::colours},
      {"{\\stylesheet{\\widctlpar\\adjustright\\fs20\\cgrid\\snext0 Normal;}{\\*\\cs10\\additive "
       "Default Paragraph Font;}",
       target::styles},
  };
  for (const Table& t : tables) {
    if (Status status = open_member(s, t.target - 1, create_mode); host::failed(status)) return status;
    if (Status status = write_text(s, t.opening, piece::line_end | piece::transcode, t.target);
        host::failed(status))
      return status;
    // The buffer is shared, so each opening is flushed before the next member's text goes in.
    if (Status status = flush_to(s.object, t.target); host::failed(status)) return status;
  }
  return open_member(s, target::body - 1, create_mode);
}

// ---- doc_start

constexpr int32_t base_colours[16][3] = {
    {0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255},   {255, 0, 0},
    {255, 255, 0}, {255, 255, 255}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0},     {128, 0, 128},
    {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};

// Flushes the body first, because text waiting in the shared buffer belongs there and would
// otherwise land among the colours.
Status init_colors(Self& s) {
  // 1.
  if (Status status = flush_to(s.object, target::body); host::failed(status)) return status;
  Object* manager = s.g().environment_manager;
  // 2.
  for (const auto& rgb : base_colours) {
    const char* text = nullptr;
    int32_t length = 0;
    constexpr std::string_view format = "\\red%d\\green%d\\blue%d;";
    if (Status status = zunsfmt(s.object, format.data(), static_cast<int32_t>(format.size()),
                                &text, &length, rgb[0], rgb[1], rgb[2]);
        host::failed(status))
      return status;
    PutBlock& b = s.put();
    // The entry's place in the table is its colour number in RTF: red, the sixth row, is written
    // as colour 6, since the empty entry before the rows holds 0.
    b.pieces[0] = text_piece(text, length, piece::line_end);
    b.piece_count = 1;
    if (Status status = put_pieces(b, target::colours); host::failed(status)) return status;
    if (!manager) return host::status::ok;
    // Asks the manager for the colour object with this value and numbers it with the manager's
    // next index, in the same pass as the table entry so that both follow one order.
    ColourValue value{};
    value.red = static_cast<uint8_t>(rgb[0]);
    value.green = static_cast<uint8_t>(rgb[1]);
    value.blue = static_cast<uint8_t>(rgb[2]);
    AttributeItem colour_item = address_item(attr::positional, &value);
    ItemList get{list_item(attr::positional, &colour_item, 1), int_item(attr::positional, 0),
                 result_item(attr::positional, host::type::object)};
    if (Status status = send_attributes(manager, sel::get_color, get); host::failed(status))
      return status;
    if (auto* colour = static_cast<Object*>(item_object(get[2]))) {
      ItemList next{int_item(attr::positional, 2), result_item(attr::positional, host::type::int32)};
      if (Status status = send_attributes(manager, sel::get_index, next); host::failed(status))
        return status;
      ItemList set{int_item(attr::colour_index, item_int(next[1]))};
      if (Status status = set_attributes(colour, set); host::failed(status)) return status;
    }
  }
  // 3.
  return flush_to(s.object, target::colours);
}

// The paper's size in twips, rounded from its exact size in millimetres (the task's printer
// options, turned with the orientation), not built up from the measured page, whose whole
// printer pixels lose up to a pixel's width on each side. Without an answer, the measured sizes.
struct PaperTwips {
  int32_t width;
  int32_t height;
};

// The measured sizes stand in for a side without a usable answer, each side by itself. The return
// value of yugqpop is not needed, since a failed call marks the items.
PaperTwips paper_twips(const PrintContext* c, int32_t measured_width, int32_t measured_height) {
  namespace po = host::printer_option;
  constexpr double twips_per_millimetre = 1440 / 25.4;
  host::PrinterOptionItem items[2] = {};
  items[0].code = po::paper_width;
  items[1].code = po::paper_height;
  for (host::PrinterOptionItem& item : items) item.item_size = po::item_size;
  yugqpop(c->option_scope, items, 2);
  const auto twips = [&](const host::PrinterOptionItem& item, int32_t measured) {
    // !(item.real > 0) also catches a NaN, and the upper bound keeps the product within int32: 1e6
    // mm is about 56.7 million twips.
    if (item.status != 0 || !(item.real > 0) || item.real > 1e6) return measured;
    // For the width of A4, 210 mm times 1440 / 25.4 is 11905.5, rounded to 11906.
    return static_cast<int32_t>(std::lround(item.real * twips_per_millimetre));
  };
  return {twips(items[0], measured_width), twips(items[1], measured_height)};
}

Status doc_doc_start(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  Self s = self_of(object, class_argument);
  // 1.
  if (s.f.skip_next_start) {
    // The mark counts for one call: doc_renew sets it, and the start after the skipped one runs in
    // full.
    s.f.skip_next_start = 0;
    return host::status::ok;
  }
  // 2.
  std::string_view named(s.f.fileref, static_cast<size_t>(wzstrip(s.f.fileref, 8)));
  // The first byte is tested as well, because an unset fileref is eight zero bytes rather than
  // blanks.
  if (named.empty() || s.f.fileref[0] == '\0') named = field_text(s.m.path);
  xpmlog(message_set, starting_file, static_cast<int32_t>(named.size()), named.data());
  // 3.
  if (Status status = init_colors(s); host::failed(status)) return status;
  // 4.
  if (Status status = parent_call(s, sel::doc_start, count, list); host::failed(status))
    return status;
  // 5.
  if (const AttributeItem* slots = s.g().current_slots)
    s.f.protection = static_cast<int32_t>(slots[61].value.integer);
  // 6. The information group.
  PutBlock& b = s.put();
  struct Group {
    std::string_view opening;
    std::string_view value;
    std::string_view otherwise;
  };
  // An empty value falls back to the fixed text beside it. Only a value the document was given
  // goes through esc_rtf; the openings are ready-made RTF whose braces and backslashes have to
  // stay as they are.
  const Group groups[] = {
      {"{\\title ", field_text(s.f.title), "V8 KEL System Output"},
      {"{\\author ", field_text(s.f.author), "KEL Version 8"},
      {"{\\operator ", field_text(s.f.operator_text), "KEL Version 8"},
  };
  Status status = write_text(s, "{\\info", piece::transcode, target::body);
  for (const Group& group : groups) {
    if (!host::failed(status)) status = write_text(s, group.opening, piece::transcode, target::body);
    if (host::failed(status)) return status;
    if (group.value.empty()) {
      status = write_text(s, group.otherwise, piece::transcode, target::body);
    } else {
      const int32_t n = esc_rtf(&b, group.value.data(), static_cast<int32_t>(group.value.size()),
                                protect::escape, Reserved::hexadecimal);
      status = n < 0 ? n : host::status::ok;
    }
    if (!host::failed(status)) status = write_text(s, "}", piece::transcode, target::body);
  }
  if (!host::failed(status)) status = write_text(s, "{\\version1}", piece::transcode, target::body);
  if (host::failed(status)) return status;
  double generic = 0;
  // With the generic option on, the creation time is left out, so two runs do not differ by it. A
  // failed read of the option counts as off.
  if (host::failed(xyrngef(generic_option, nullptr, 0, &generic, 0, nullptr)) || generic == 0) {
    int32_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
    double seconds = 0;
    wzdate(&month, &day, &year);
    wztime(&hour, &minute, &seconds);
    const char* text = nullptr;
    int32_t length = 0;
    constexpr std::string_view format = "\\yr%d\\mo%d\\dy%d\\hr%d\\min%d\\sec%d";
    if (status = zunsfmt(s.object, format.data(), static_cast<int32_t>(format.size()), &text,
                         &length, year, month, day, hour, minute, static_cast<int32_t>(seconds));
        host::failed(status))
      return status;
    b.pieces[0] = text_piece("{\\creatim", 9, piece::transcode);
    b.pieces[1] = text_piece(text, length, 0);
    b.pieces[2] = text_piece("}", 1, piece::transcode);
    b.piece_count = 3;
    if (status = put_pieces(b, target::body); host::failed(status)) return status;
  }
  constexpr std::string_view view =
      "\\widowctrl\\ftnbj\\aenddoc\\formshade\\viewkind1\\viewscale100\\pgbrdrhead\\pgbrdrfoot\\fet0";
  // This brace closes \info; the document settings have to follow it, outside the group.
  b.pieces[0] = text_piece("}", 1, piece::line_end | piece::transcode);
  b.pieces[1] = text_piece(view.data(), static_cast<int32_t>(view.size()), piece::transcode);
  b.piece_count = 2;
  if (status = put_pieces(b, target::body); host::failed(status)) return status;
  // 7. The page setup, in twips.
  if (const PrintContext* c = s.g().print_context) {
    // create_context asks for a resolution of 1440, so these measures are already in twips and
    // need no conversion. Each side's margin is the context's margin plus the page style's offset,
    // and the measured paper is the page area with both added back: 9360 wide with 1440 left and
    // right gives 12240.
    const int32_t left = c->left_margin + c->page_side_style_offsets[0];
    const int32_t right = c->right_margin + c->page_side_style_offsets[1];
    const int32_t top = c->top_margin + c->page_side_style_offsets[2];
    const int32_t bottom = c->bottom_margin + c->page_side_style_offsets[3];
    const PaperTwips paper =
        paper_twips(c, c->page_width + left + right, c->page_height + top + bottom);
    const char* text = nullptr;
    int32_t length = 0;
    constexpr std::string_view format = "\\paperw%d\\paperh%d\\margl%d\\margr%d\\margt%d\\margb%d";
    if (status = zunsfmt(s.object, format.data(), static_cast<int32_t>(format.size()), &text,
                         &length, paper.width, paper.height, left, right, top, bottom);
        host::failed(status))
      return status;
    // Built up by count, as \landscape is put only for a landscape document and comes before the
    // sizes.
    b.piece_count = 0;
    if (s.f.landscape) b.pieces[b.piece_count++] = text_piece("\\landscape", 10, piece::transcode);
    b.pieces[b.piece_count++] = text_piece(text, length, 0);
    if (status = put_pieces(b, target::body); host::failed(status)) return status;
  }
  // 8.
  if (status = flush_to(s.object, target::body); host::failed(status)) return status;
  return notices_on(s) ? send_xam_rtf(s, notice_event::opened) : status;
}

// ---- doc_end

bool members_open(const DocumentFields& f) {
  // A document that was not opened, or whose end has run, has no collection; doc_doc_end then
  // returns at once, without calling the parent's end.
  if (!f.collection) return false;
  for (void* m : f.members)
    if (!m) return false;
  return true;
}

// The handle is cleared even if the close fails, so no later step closes it a second time.
Status close_member(DocumentFields& f, int32_t index) {
  const Status status = xysclos(f.members[index], 0);
  f.members[index] = nullptr;
  return status;
}

Status doc_doc_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Self s = self_of(object, class_argument);
  // 1.
  if (!members_open(s.f)) return host::status::ok;
  // 2.
  Status status = write_text(s, "}", piece::line_end | piece::transcode, target::body);
  // The brace just put ends the RTF group that doc_open began in the fonts member.
  if (!host::failed(status)) status = flush_to(s.object, target::body);
  // 3. Every member is closed, whatever failed before.
  for (int32_t i = 0; i < member_count; ++i) {
    // The reading loop below takes a length and then that many characters, with a length of -1 as
    // the end mark. The first three members still need the brace that closes their table, written
    // as a one-character record before the mark; the body has its brace already.
    Status step = i + 1 == target::body ? xyswrit(s.f.members[i], "i", -1)
                                        : xyswrit(s.f.members[i], "*ci", 1, "}", -1);
    const Status closed = close_member(s.f, i);
    if (!host::failed(step)) step = closed;
    // The first failure is the one kept: an earlier status over this step's, and a write's failure
    // over its close's.
    if (!host::failed(status)) status = step;
  }
  // 4. The records of a member are written to the file some at a time: a long table's body is
  // thousands of records of a few kilobytes.
  std::vector<char> records;
  size_t gathered = 0;
  const auto write_gathered = [&] {
    if (gathered == 0) return host::status::ok;
    ItemList write{address_item(attr::buffer, records.data()),
                   value_item(attr::byte_count, static_cast<int32_t>(gathered))};
    write[0].type = host::type::host_pointer;
    gathered = 0;
    return send_attributes(s.object, sel::write, write);
  };
  for (int32_t i = 0; i < member_count && !host::failed(status); ++i) {
    status = open_member(s, i, read_mode);
    int32_t length = 0;
    while (!host::failed(status)) {
      // Reads the length alone first, so that room can be made before the characters come. -1 is
      // the proper end; running out of records earlier leaves another value in length, which the
      // check after the loop turns into an error.
      status = xysread(s.f.members[i], "i", &length);
      if (host::failed(status) || status == host::status::end_of_file || length == -1) break;
      if (length < 0) {
        status = host::status::bad_request;
        break;
      }
      // With 60000 bytes gathered, a record of 8000 would pass 65536, so the 60000 go out first
      // and the record starts at offset 0. A single record above the limit is still taken whole,
      // as the vector grows to hold it.
      if (gathered > 0 && gathered + static_cast<size_t>(length) > gather_bytes) {
        if (host::failed(status = write_gathered())) break;
      }
      // One byte more than needed keeps the vector from being empty, so the read gets a real
      // address even for a record of length 0.
      records.resize(std::max(records.size(), gathered + static_cast<size_t>(length) + 1));
      status = xysread(s.f.members[i], "*c", length, records.data() + gathered);
      if (status == host::status::end_of_file) break;
      if (host::failed(status) || length == 0) continue;
      gathered += static_cast<size_t>(length);
    }
    if (!host::failed(status)) status = write_gathered();
    // A member that ends before its end mark lost records.
    if (!host::failed(status) && length != -1) status = host::status::file_io;
    if (s.f.members[i]) {
      const Status closed = close_member(s.f, i);
      if (!host::failed(status)) status = closed;
    }
  }
  // 5.
  const Status closed = xysclos(s.f.collection, 0);
  // Cleared before the failures are returned, so doc_delete does not close the collection again.
  s.f.collection = nullptr;
  if (host::failed(status)) return status;
  if (host::failed(closed)) return closed;
  // 6.
  if (notices_on(s)) {
    if (status = send_xam_rtf(s, notice_event::closed); host::failed(status)) return status;
  }
  // 7.
  return parent_call(s, sel::doc_end, count, list);
}

// ---- new, renew, delete

Status set_string(Object* object, const AttributeItem& item) {
  ItemList set{string_item(item.code, item_text(item))};
  return set_attributes(object, set);
}

bool own_string(int16_t code) {
  return code == attr::title || code == attr::link_prefix || code == attr::author ||
         code == attr::operator_text;
}

// The measuring print context carries the destination's label, which its messages name (a
// face list it has no font of).
Status create_context(Self& s, std::string_view label) {
  // 1440 to the inch is the twip, the unit in which RTF page measures are written.
  ItemList global{int_item(attr::creation_flags, static_cast<int32_t>(print_flags::rtf_measuring)),
                  int_item(attr::colour, 1), int_item(attr::resolution, 1440),
                  int_item(attr::document_word, 2), string_item(attr::destination_label, label)};
  const Status status = send_attributes(s.object, sel::create_global, global);
  if (!host::failed(status) && s.g().print_context) s.g().print_context->newly_built = 0;
  return status;
}

Status doc_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1.
  list[0].type = host::type::object;
  // list[0] is the place for the new object, which the parent's creation fills; the caller's
  // attributes start at list + 1. self_of needs that object and so can run only afterwards.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* object = static_cast<Object*>(item_object(list[0]));
  Self s = self_of(object, class_argument);
  // 2.
  char orientation[32];
  int32_t length = sizeof orientation;
  // Just the length is compared: nine characters, as in LANDSCAPE. A longer or shorter value, or a
  // failed read, leaves the document upright.
  s.f.landscape = !host::failed(xyrcgef(orientation_option, nullptr, 0, orientation, &length, 0,
                                        nullptr)) &&
                  length == landscape_length;
  // 3.
  std::string_view label;
  // The label is looked for ahead of the other items, because create_context needs it.
  for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    if (item.code == attr::destination_label) label = item_text(item);
  });
  if (status = create_context(s, label); host::failed(status)) return status;
  // 4.
  for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    if (host::failed(status)) return;
    if (item.code == attr::string_pool) s.f.string_pool = static_cast<Object*>(item_object(item));
    if (own_string(item.code)) status = set_string(object, item);
  });
  if (host::failed(status)) return status;
  // 5.
  host::GraphicsOptions* options = gzcomget();
  const PrintContext* c = s.g().print_context;
  // A device name already set is left alone. Grey shading is tested before colour, so it wins when
  // both are on. The flag lets doc_delete blank the name only if it was filled here.
  if (options && c && (options->graph_device[0] == '\0' || options->graph_device[0] == ' ')) {
    const char* name = c->grey_shade_mode ? "KELPRTM " : c->colour_on ? "KELPRTC " : "KELPRTG ";
    std::memcpy(options->graph_device, name, 8);
    s.f.flags |= document_flag::graph_device_set;
  }
  return status;
}

// Logs a failure and hands it on, so each failing return in doc_renew can report and leave in one
// statement; a good status passes without a message.
Status renew_failed(Status status) {
  if (host::failed(status)) xprrlog(0, status);
  return status;
}

Status doc_renew(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Self s = self_of(object, class_argument);
  // 1.
  int16_t new_output = 0;
  Status status = host::status::ok;
  for_each_item(list, count, [&](AttributeItem& item) {
    if (host::failed(status)) return;
    switch (item.code) {
      case attr::next_file:
      case attr::fileref:
      case attr::path:
      case attr::catalog_entry:
      case attr::new_output_2506:
        // Each of these codes names a new output, and the last one in the list decides.
        new_output = item.code;
        break;
      case attr::string_pool:
        s.f.string_pool = static_cast<Object*>(item_object(item));
        break;
      default:
        if (own_string(item.code)) status = set_string(s.object, item);
        break;
    }
  });
  if (host::failed(status)) return renew_failed(status);
  if (!new_output) {
    // 3.
    if (!s.g().style_link.owner) {
      // The file stays the same, so the parent's end and start are called directly: doc_doc_end
      // would join and close the members. A document with a style owner skips this restart.
      ItemList none;
      if (status = parent_call(s, sel::doc_end, 0, nullptr); host::failed(status))
        return renew_failed(status);
      ItemList keep{int_item(attr::empty_dictionaries, 0), continuation_item(list, count)};
      if (status = parent_call(s, sel::renew, keep.count(), keep.data()); host::failed(status))
        return renew_failed(status);
      if (Object* manager = s.g().environment_manager) {
        ItemList set{address_item(attr::print_context, s.g().print_context)};
        if (status = set_attributes(manager, set); host::failed(status)) return renew_failed(status);
      }
      ItemList body{string_item(attr::style, "Body")};
      if (status = parent_call(s, sel::doc_start, body.count(), body.data()); host::failed(status))
        return renew_failed(status);
    }
    // Makes the next doc_doc_start return at once, because the start has been dealt with here.
    s.f.skip_next_start = 1;
    return host::status::ok;
  }
  // 2.1.
  ItemList none;
  // The old file is finished before anything is renewed: doc_end joins its members into the output
  // while that is still in place, and close follows.
  if (status = send_attributes(s.object, sel::doc_end, none); host::failed(status))
    return renew_failed(status);
  ItemList none2;
  if (status = send_attributes(s.object, sel::close, none2); host::failed(status))
    return renew_failed(status);
  // 2.2.
  ItemList next;
  // next and path stay outside the branch below because passed may point into next, whose path
  // item is made from path, until the open at the end of 2.3.
  std::string path;
  AttributeItem* passed = list;
  int32_t passed_count = count;
  if (new_output == attr::next_file) {
    const std::string_view old_path = field_text(s.m.path);
    int32_t number = 0;
    const char* stem = nullptr;
    const char* suffix = nullptr;
    int32_t stem_length = 0, suffix_length = 0;
    if (status = zunext(0, old_path.data(), static_cast<int32_t>(old_path.size()), &number, &stem,
                        &stem_length, &suffix, &suffix_length);
        host::failed(status))
      return renew_failed(status);
    // Added in 64 bits, so the largest int32 does not overflow. Number 3 with stem "out" and
    // suffix ".rtf" gives "out4.rtf"; a number of -1 would give 0 and is made 1.
    int64_t following = static_cast<int64_t>(number) + 1;
    if (following == 0) following = 1;
    const char* made = nullptr;
    int32_t made_length = 0;
    constexpr std::string_view format = "%*s%ld%*s";
    if (status = zunsfmt(s.object, format.data(), static_cast<int32_t>(format.size()), &made,
                         &made_length, stem_length, stem, static_cast<long>(following),
                         suffix_length, suffix);
        host::failed(status))
      return renew_failed(status);
    path.assign(made, static_cast<size_t>(made_length));
    // The parent's renew and the open see these items in place of the caller's list, so whatever
    // the next file has to inherit through them must be added here.
    next.add(string_item(attr::path, path));
    next.add(object_item(attr::style, s.g().style_link.owner));
    next.add(object_item(attr::string_pool, s.f.string_pool));
    next.add(object_item(attr::output_agent, s.g().output_agent));
    ItemList agent{result_item(attr::translate_table, host::type::string),
                   result_item(attr::record_separator, host::type::string),
                   result_item(attr::encoding, host::type::string)};
    // The agent's own table, separator and encoding are carried over, but only those it has; a
    // failed query carries none.
    if (s.g().output_agent && !host::failed(get_attributes(s.g().output_agent, agent))) {
      for (int32_t i = 0; i < agent.count(); ++i) {
        const AttributeItem& item = agent[static_cast<size_t>(i)];
        if (!item_text(item).empty()) next.add(string_item(item.code, item_text(item)));
      }
    }
    passed = next.data();
    passed_count = next.count();
  }
  // 2.3.
  if (status = parent_call(s, sel::renew, passed_count, passed); host::failed(status))
    return renew_failed(status);
  // Sent to the object itself, not the parent, so that doc_open runs and makes a new collection
  // and members.
  if (status = wobmth(s.object, nullptr, sel::open, passed_count, passed); host::failed(status))
    return renew_failed(status);
  // 2.4.
  std::string label;
  // Copied into a string of its own, because the old context is ended before the new one is
  // created with the label.
  if (const PrintContext* old = s.g().print_context; old && old->label_text.data)
    label.assign(old->label_text.data, static_cast<size_t>(std::max(old->label_text.length, 0)));
  term_global(s.g().print_context);
  // If the creation below fails, no pointer to the ended context is left for doc_delete to follow.
  s.g().print_context = nullptr;
  if (status = create_context(s, label); host::failed(status)) return renew_failed(status);
  // 2.5. The mark a renewal before this one left (its doc_start skipped) must not make this
  // file's own start skip: every numbered file opens with the document's start.
  if (new_output == attr::next_file) {
    s.f.skip_next_start = 0;
    ItemList body{string_item(attr::style, "Body")};
    if (status = send_attributes(s.object, sel::doc_start, body); host::failed(status))
      return renew_failed(status);
  }
  // 2.6.
  if (PrintContext* c = s.g().print_context) c->newly_built = 0;
  s.f.skip_next_start = 1;
  if (!s.g().output_agent) return host::status::ok;
  ItemList page;
  return renew_failed(send_attributes(s.g().output_agent, sel::page, page));
}

Status doc_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Self s = self_of(object, class_argument);
  // 1.
  if (s.f.flags & document_flag::graph_device_set) {
    if (host::GraphicsOptions* options = gzcomget()) std::memset(options->graph_device, ' ', 8);
    s.f.flags &= ~document_flag::graph_device_set;
  }
  // 2.
  PrintContext* c = s.g().print_context;
  if (c && c->image_collection) {
    // The images are deleted one by one first, then the collection through its own class's delete
    // slot; clearing the pointer keeps the context from naming a deleted object.
    ItemList each{int_item(host::collection::each_selector, sel::delete_object)};
    send_attributes(c->image_collection, host::collection::for_each_item, each);
    host::call_slot(c->image_collection->class_node->delete_slot, c->image_collection,
                    sel::delete_object, 0, nullptr);
    c->image_collection = nullptr;
  }
  // 3. The members of a document deleted before its end go with their collection.
  if (s.f.collection) {
    for (int32_t i = 0; i < member_count; ++i)
      if (s.f.members[i]) close_member(s.f, i);
    xysclos(s.f.collection, 0);
    s.f.collection = nullptr;
  }
  // Comes last, since the steps above read fields of the object that the parent deletes.
  parent_delete(object, class_argument, count, list);
  return host::status::ok;
}

using kel::Registration;
constexpr kel::MethodRegistration methods[] = {
    {sel::new_object, &doc_new, host::registration::class_method},
    {sel::renew, &doc_renew},
    {sel::open, &doc_open},
    {sel::flush_buf, &doc_flush_buf},
    {sel::doc_start, &doc_doc_start},
    {sel::doc_end, &doc_doc_end},
    {sel::break_line, &events::break_line},
    {sel::href, &events::href},
    {sel::paragraph, &events::paragraph},
    {sel::paragraph_start, &events::paragraph_start},
    {sel::put_pre_post_style_items, &events::put_pre_post_style_items},
    {sel::format_text, &events::format_text},
    {sel::get_split, &events::get_sp},
    {sel::get_space, &events::get_sp},
    {sel::get_special_chars, &events::get_special_chars},
    {sel::caption_start, &events::caption_start},
    {sel::put_string, &events::put_string},
    {sel::delete_object, &doc_delete},
    {sel::grseg, &events::grseg},
    {sel::format_function, &events::format_function},
};

using kel::stream::field;
using kel::stream::owned_entry;
using kel::stream::owned_string;
constexpr host::AttributeTableEntry attributes[] = {
    field(attr::skip_next_start, offsetof(DocumentFields, skip_next_start), host::type::int32),
    owned_string(attr::link_prefix, offsetof(DocumentFields, link_prefix)),
    owned_string(attr::title, offsetof(DocumentFields, title)),
    owned_string(attr::author, offsetof(DocumentFields, author)),
    owned_string(attr::operator_text, offsetof(DocumentFields, operator_text)),
};

// Lists the same four fields as the owned_string entries above; a new string attribute needs a
// line in both tables and its code in own_string.
constexpr host::OwnedStringEntry owned_strings[] = {
    owned_entry(offsetof(DocumentFields, link_prefix)),
    owned_entry(offsetof(DocumentFields, title)),
    owned_entry(offsetof(DocumentFields, author)),
    owned_entry(offsetof(DocumentFields, operator_text)),
};

constexpr const char* module_names[] = {"KELRTF  "};

}  // namespace

}  // namespace kel::rtf

host::Status rtfdoc(host::ClassLoadRequest* request) {
  using namespace kel::rtf;
  // self_of reads the inherited part as MarkupDocumentFields, so the parent named here and that
  // type have to change together.
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "DOCUMENT",
                                   .parent = "MARKUP.DOCUMENT",
                                   .module_names = module_names,
                                   .class_flags = 0x801 | host::class_flags::own_block,
                                   .instance_size = sizeof(DocumentFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .owned_strings = owned_strings});
}
