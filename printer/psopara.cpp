// Printed paragraphs, captions, rules and inline functions of PRINTER.DOCUMENT: a paragraph
// is a cell of the printer namespace handed to the placement as one object, a caption a cell
// kept in a caption slot of the page state, a rule an empty cell with a frame below; text,
// line breaks and protected blanks go into the current cell.
#include <cstring>
#include <string_view>

#include "common/classarg.h"
#include "common/genstr.h"
#include "common/genutil.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "printer/psodoc.h"
#include "printer/psopage.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

// Serves as the edges value of a paragraph whose caller names none, and of the captions, which do
// not look for the attribute.
constexpr int32_t all_edges = 15;
// The number of items announced when g.current_slots is handed to a cell as a list. The array must
// hold at least this many, since the receiver has no other length to go by.
constexpr int32_t slot_count = 75;
constexpr int16_t cell_spacing = 673;
constexpr int16_t cell_padding = 674;
constexpr int16_t frame = 676;
constexpr int16_t rules = 679;
constexpr int16_t preimage = 696;
constexpr int16_t line_end = 821;
constexpr int32_t current_encoding_id = 29;
constexpr char escape = gen::escape;

DocumentFields& own(void* object, const void* class_argument) {
  return instance_data<DocumentFields>(object, class_argument);
}

// The class argument handed to the methods here is the load request of this class, and the parent
// class is read from it. Passing another class's argument would make parent_call start at the
// wrong level.
host::ClassNode* parent_class(const void* class_argument) {
  return static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class;
}

// Runs the parent's version of a method on the same object. Sending the selector to the object
// instead would enter the override again, so an override that wants the inherited work done has to
// come through here.
Status parent_call(Object* self, const void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  return wobmth(self, parent_class(class_argument), selector, count, list);
}

// A cell of the printer namespace with the print context's host handle as owner.
Status make_cell(Object* self, PrintContext* c, ItemList& extra, Object** cell) {
  ItemList items{pointer_item(pattr::owner, c->pool), address_item(pattr::print_context, c)};
  // The extra items follow the owner and the print context, which a new cell gets in the same way
  // whoever asks for it. The callers here pass an empty list.
  for (int32_t i = 0; i < extra.count(); ++i) items.add(extra[static_cast<size_t>(i)]);
  return create(self, "tcell", items, cell);
}

// The slot index of a caption position letter; any other letter is 0.
int32_t slot_of(char position) {
  // strchr also finds the terminating zero, so a position of 0 would yield the length of the
  // letter string as an index. The test of position in the return turns that case into slot 0.
  const char* at = std::strchr(caption_slot::letters, position);
  return position && at ? static_cast<int32_t>(at - caption_slot::letters) : 0;
}

// Captions at these four positions bypass the parent's caption_start and caption_end. Both caption
// methods must ask this same question, or a start would be left without its end.
bool page_text_position(char position) {
  return position == 'N' || position == 'D' || position == 'Y' || position == 'E';
}

Status put_cell_text(Object* cell, const char* text, int32_t length) {
  // Without a cell the text is dropped and the call still succeeds.
  if (!cell) return host::status::ok;
  return send_items(cell, psel::put_string, {string_item(pattr::text, text, length)});
}

}  // namespace

// ---- paragraphs

Status doc_format_paragraph(void* object, void* class_argument, int32_t, int32_t count,
                            AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PageState& p = g.print_context->page;
  const int32_t mode = p.placement_mode;
  // The mode given for the paragraph holds just while the parent formats it, because place_ stamps
  // the current mode on the objects handed over meanwhile. The saved mode is put back before the
  // status is looked at, so a failure does not leave the paragraph's mode in the page state.
  if (const AttributeItem* given = find_item(list, count, pattr::placement_mode_of_paragraph))
    p.placement_mode = item_int(*given);
  const Status status = parent_call(self, class_argument, psel::format_paragraph, count, list);
  p.placement_mode = mode;
  return method_tail(g, status);
}

// Open paragraphs form a stack kept in the cells themselves: the new cell stores the former
// container under before and the former current cell under after, and doc_paragraph_end reads the
// two back. The space before is requested while the new cell does not yet exist, because
// handle_space looks at the current cell to tell a nested paragraph from an outer one.
Status doc_paragraph_start(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  DocumentFields& f = own(self, class_argument);
  // 1.
  const int32_t keep = find_int(list, count, pattr::keep_next, 0);
  const int32_t edges = find_int(list, count, pattr::edges, all_edges);
  // 2.
  Status status = handle_space(c, list, count, 4);
  // 3.
  if (!host::failed(status)) status = parent_call(self, class_argument, psel::paragraph_start, count, list);
  if (host::failed(status)) return method_tail(g, status);
  // 4.
  Object* cell = nullptr;
  ItemList none;
  if (host::failed(status = make_cell(self, c, none, &cell))) return method_tail(g, status);
  status = send_items(cell, psel::cell_start,
                      {int_item(pattr::edges, edges), int_item(pattr::keep_next, keep),
                       object_item(pattr::before, f.container), object_item(pattr::after, g.current_cell),
                       object_item(pattr::environment, g.current_environment),
                       list_item(pattr::resolved, g.current_slots, slot_count),
                       continuation_item(list, count)});
  if (host::failed(status)) return method_tail(g, status);
  // 5.
  if (g.current_cell) {
    // A nested paragraph is handed to the cell around it instead of to the placement. This has to
    // happen while g.current_cell still names the enclosing cell.
    ItemList held{object_item(pattr::table, cell)};
    status = set_attributes(g.current_cell, held);
  }
  g.current_cell = f.container = cell;
  return method_tail(g, status);
}

Status doc_paragraph_end(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  DocumentFields& f = own(self, class_argument);
  Object* cell = g.current_cell;
  Status status = host::status::ok;
  // With no open cell there is nothing to close or place, but the space after and the parent's
  // paragraph_end still take their turn.
  if (cell) {
    // 1.
    status = send_items(cell, psel::cell_end, {});
    // 2.
    ItemList around{result_item(pattr::before, host::type::object),
                    result_item(pattr::after, host::type::object)};
    if (!host::failed(status)) status = get_attributes(cell, around);
    if (!host::failed(status)) {
      // Takes one level off the stack. If after is empty the paragraph was an outermost one and
      // goes to place_; an inner cell reaches the page through the cell that holds it. The space
      // after is requested later than that, since place_ gives the collected space to the object
      // it receives and the paragraph would otherwise get its own space after in front of it.
      f.container = static_cast<Object*>(item_object(around[0]));
      g.current_cell = static_cast<Object*>(item_object(around[1]));
    }
    // 3.
    if (!host::failed(status) && !g.current_cell) status = place_(c, cell, 0);
  }
  // 4.
  if (!host::failed(status)) status = handle_space(c, list, count, 8);
  // 5, 6.
  const Status parent = parent_call(self, class_argument, psel::paragraph_end, count, list);
  // The parent's end runs even when closing or placing failed, and its own failure is the one
  // reported if both went wrong.
  return method_tail(g, host::failed(parent) ? parent : status);
}

// ---- captions

Status doc_caption_start(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  // 1.
  const AttributeItem* given = find_item(list, count, pattr::caption_position);
  const char position = given ? static_cast<char>(item_int(*given)) : 0;
  // 2.
  Status status = host::status::ok;
  if (page_text_position(position)) {
    // For page texts these two fields are set here, as the parent's caption_start is not called.
    // doc_caption_end reads them to find the slot and to fill its keep field.
    g.caption_kind = position;
    g.caption_repeat = 0;
  } else {
    status = parent_call(self, class_argument, psel::caption_start, count, list);
  }
  // 3.
  if (!host::failed(status)) {
    // The environment is opened under the selector caption_start, and doc_caption_end closes it
    // with the same event_selector. The two must stay equal.
    ItemList start{int_item(pattr::event_selector, psel::caption_start)};
    if (position == 'L') start.add(int_item(cell_spacing, 0)).add(int_item(cell_padding, 0));
    start.add(continuation_item(list, count));
    status = parent_call(self, class_argument, psel::env_start, start.count(), start.data());
  }
  // 4.
  Object* cell = nullptr;
  ItemList none;
  if (!host::failed(status)) status = make_cell(self, g.print_context, none, &cell);
  if (!host::failed(status)) {
    // A caption cell replaces the current cell without storing it, unlike a paragraph cell, and
    // doc_caption_end leaves no current cell behind. Captions therefore do not nest inside an open
    // paragraph.
    g.current_cell = cell;
    status = send_items(cell, psel::cell_start,
                        {int_item(pattr::edges, all_edges), int_item(pattr::keep_next, caption_keep),
                         object_item(pattr::environment, g.current_environment),
                         list_item(pattr::resolved, g.current_slots, slot_count),
                         continuation_item(list, count)});
  }
  return method_tail(g, status);
}

Status doc_caption_end(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  PrintContext* c = g.print_context;
  // 1, 2.
  const char position = g.caption_kind;
  const int32_t index = slot_of(position);
  if (g.failed) return rc_quiet;
  CaptionSlot& slot = c->page.captions[index];
  Object* cell = g.current_cell;
  // 3.
  Status status = cell ? send_items(cell, psel::cell_end, {}) : host::status::ok;
  // 4.
  if (!host::failed(status) && cell) {
    // The slot holds one object. A caption given again for the same position releases the former
    // one; the comparison keeps the cell from being released when it is the one already there.
    if (slot.object && slot.object != cell) status = release(slot.object);
    slot.object = cell;
    // do_caption reads keep after placing the caption: zero empties the slot, any other value
    // leaves the caption there for another use.
    slot.keep = g.caption_repeat;
  }
  // 5.
  if (!host::failed(status) && cell &&
      (index == caption_slot::top || index == caption_slot::bottom || index == caption_slot::byline)) {
    MeasureRecord r;
    status = measure(cell, 1, &r);
    if (!host::failed(status)) {
      // The height is at least one line of the cell's font: ascent 30 and descent 8 with a line
      // height of 45 give 45, not 38. place_ subtracts the bottom caption's height from the room
      // on the page. A caption without width is released and its slot cleared, so it takes up no
      // room there.
      if (r.width) {
        const FontRecord* font = object_font(c, cell);
        slot.height = std::max(r.ascent + r.descent, font ? font->line_height : 0);
        slot.width = r.width;
      } else {
        status = release(cell);
        slot = CaptionSlot{};
      }
      // A new byline has not been shown yet. Clearing the mark lets place_ put it in front of the
      // next object handed over.
      if (index == caption_slot::byline) c->page.byline_placed = 0;
    }
  }
  // 6.
  g.current_cell = nullptr;
  // 7, 8.
  ItemList end{int_item(pattr::event_selector, psel::caption_start), continuation_item(list, count)};
  // Closes in the reverse order of the start, environment first and the parent's caption after it.
  // The environment is ended even if the cell failed, and the earlier failure is then the one
  // returned.
  Status ended = parent_call(self, class_argument, psel::env_end, end.count(), end.data());
  if (!host::failed(ended) && !page_text_position(position))
    ended = parent_call(self, class_argument, psel::caption_end, count, list);
  return method_tail(g, host::failed(status) ? status : ended);
}

// ---- text into the current cell

Status doc_put_string(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  gendoc::DocumentFields& g = generic(object, class_argument);
  if (g.failed) return rc_quiet;
  // Text that arrives while no cell is open is dropped, and the call reports success.
  Status status = host::status::ok;
  // The cell reads its text from the first item: the caller's list goes on as it is.
  if (g.current_cell) status = wobmth(g.current_cell, nullptr, psel::put_string, count, list);
  return method_tail(g, status);
}

Status doc_format_text(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  // 1.
  ItemList start{int_item(pattr::event_selector, psel::format_text), continuation_item(list, count)};
  // Sent to the document itself and not to the parent class, so an env_start of this class takes
  // part. The env_end below goes the same way.
  Status status = send_attributes(self, psel::env_start, start);
  // 2. The style switch carries the handle of the resolved slots, as every escape does.
  if (!host::failed(status) && g.current_slots) {
    // The style switch stays in the cell's text while the environment is ended a few lines below.
    // It carries no more than a handle to the slots, so the environment is bound first.
    status = bind(g.current_environment);
    const uint32_t handle = handle_of(&c->handles, g.current_slots);
    char form[gen::style_switch_size];
    std::memcpy(form, gen::style_switch_prefix, sizeof gen::style_switch_prefix);
    // The handle is copied as raw bytes right behind the prefix, so style_switch_size has to equal
    // the prefix plus four bytes. The bytes may include zeros, which is why the text travels with
    // an explicit length.
    std::memcpy(form + sizeof gen::style_switch_prefix, &handle, sizeof handle);
    if (!host::failed(status)) status = put_cell_text(g.current_cell, form, gen::style_switch_size);
  }
  // 3.
  if (!host::failed(status) && g.current_cell)
    status = wobmth(g.current_cell, nullptr, psel::put_string, count, list);
  // 4.
  ItemList end{int_item(pattr::event_selector, psel::format_text), continuation_item(list, count)};
  const Status ended = send_attributes(self, psel::env_end, end);
  return method_tail(g, host::failed(status) ? status : ended);
}

Status doc_break_line(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  gendoc::DocumentFields& g = generic(object, class_argument);
  if (g.failed) return rc_quiet;
  // The cell appends its line break (escape, "n") as it stands when asked by 821: a break
  // handed in as text would be dropped at the text's end.
  Status status = host::status::ok;
  if (g.current_cell)
    status = send_items(g.current_cell, psel::put_string,
                        {string_item(pattr::text, "", 0), int_item(line_end, 1)});
  return method_tail(g, status);
}

namespace {
// Two characters with no terminating zero. Users must pass the length 2, as answer_text does.
const char split_text[2] = {escape, gen::line_break};
const char space_text[2] = {escape, gen::protected_blank};

Status answer_text(gendoc::DocumentFields& g, AttributeItem* list, int32_t count, const char* text) {
  if (g.failed) return rc_quiet;
  // The answer is written into the caller's first item, whatever that item held before. An empty
  // list gets no answer and is not an error.
  if (count > 0) {
    list[0].type = host::type::string;
    put_text(list[0], text, 2);
  }
  return host::status::ok;
}
}  // namespace

Status doc_get_split(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return answer_text(generic(object, class_argument), list, count, split_text);
}

Status doc_get_space(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return answer_text(generic(object, class_argument), list, count, space_text);
}

// ---- inline functions

Status doc_format_function(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  gendoc::DocumentFields& g = generic(object, class_argument);
  PrintContext* c = g.print_context;
  const AttributeItem* name_item = find_item(list, count, pattr::function_name);
  const AttributeItem* argument_item = find_item(list, count, pattr::function_argument);
  const AttributeItem* result_item_ = find_item(list, count, pattr::function_result);
  // Without a context or a string to write to there is nothing to do, and that counts as success.
  if (!c || !result_item_ || !result_item_->value.address) return host::status::ok;
  auto* result = static_cast<GenString*>(result_item_->value.address);
  const std::string_view name = name_item ? item_text(*name_item) : std::string_view{};
  const std::string_view argument = argument_item ? item_text(*argument_item) : std::string_view{};
  const FontRecord* font = g.current_slots && g.current_slots[pslot::font].value.address
                               ? static_cast<const FontRecord*>(g.current_slots[pslot::font].value.address)
                               : c->default_font;
  const auto add = [&](std::string_view text) {
    append_gen_string(c, c->pool, result, text.data(), static_cast<int32_t>(text.size()),
                      gen::no_split, gen::raw_append);
  };
  const auto number = [&](int32_t n) {
    char digits[16];
    // Sixteen characters are enough: the longest 32-bit number with its sign takes eleven and the
    // terminating zero one more.
    const int32_t length = xpsstr(digits, sizeof digits, "%d", n);
    add(std::string_view(digits, static_cast<size_t>(length)));
  };
  const std::string_view esc(&escape, 1);
  // The result is emptied before name and argument are used, so neither may point into the result
  // string.
  set_gen_string(c, c->pool, result, "", 0, gen::no_split, gen::raw_append);
  if (name == "super" || name == "sub") {
    const bool super = name == "super";
    // Multiplied before dividing to keep the precision: an ascent of 42 raises by 126 / 4 = 31,
    // and a half ascent of 20 lowers by 40 / 3 = 13. Without a font the shift is 0.
    const int32_t n = super ? (3 * (font ? font->ascent : 0)) / 4
                            : (2 * (font ? font->half_ascent : 0)) / 3;
    // The argument stands between a switch to smaller type with a vertical move and the exact
    // opposite of both. With a shift of 31, super writes -31y before the argument and 31y after
    // it; sub has the signs the other way round. The moves must cancel, or the text that follows
    // would leave its baseline.
    add(esc);
    add("S={font_size=0.67fs}");
    add(esc);
    if (super) add("-");
    number(n);
    add("y");
    add(argument);
    add(esc);
    if (!super) add("-");
    number(n);
    add("y");
    add(esc);
    add("S={}");
  } else if (name == "dagger" || name == "sigma") {
    char symbol[7] = {escape, '0', 'P', name == "dagger" ? static_cast<char>(0xB2) : 's',
                      escape, name == "dagger" ? '2' : '1', 'P'};
    const host::EncodingInfo* encoding = v_global_gcb_anchor->encoding;
    // The symbol byte is written for one encoding. Under another, or when no encoding is known,
    // that byte goes through fix_ascii before the sequence is appended.
    if (!encoding || encoding->current_id != current_encoding_id) fix_ascii(&symbol[3]);
    add(std::string_view(symbol, sizeof symbol));
  } else {
    // An unknown function is put back as text, so that it shows in the output: name foo with
    // argument x gives {foo x}. The blank stays even without an argument.
    add("{");
    add(name);
    add(" ");
    add(argument);
    add("}");
  }
  return host::status::ok;
}

// ---- images and rules

Status doc_image(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  const std::string_view reference = count > 0 ? item_text(list[0]) : std::string_view{};
  // An image is a paragraph with empty text and the reference as an attribute, so it gets its
  // spacing and placement from the paragraph methods. The reference is taken from the first item,
  // whatever attribute that item names.
  const Status status = send_items(self, psel::format_paragraph,
                                   {string_item(pattr::text, "", 0), string_item(preimage, reference)});
  return method_tail(g, status);
}

Status doc_line(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  // 1.
  const int32_t width = find_int(list, count, pattr::rule_width, 0);
  // 2.
  Object* cell = nullptr;
  ItemList none;
  Status status = make_cell(self, c, none, &cell);
  // 3.
  if (!host::failed(status))
    status = send_items(cell, psel::cell_start,
                        {string_item(frame, "BELOW"), string_item(rules, "NONE"),
                         int_item(pattr::rule, width),
                         object_item(pattr::environment, g.current_environment)});
  // The cell is closed with nothing in it. It was not made the current cell, so text that follows
  // still goes where it went before.
  if (!host::failed(status)) status = send_items(cell, psel::cell_end, {});
  // 4.
  MeasureRecord r;
  if (!host::failed(status)) status = measure(cell, 0, &r);
  // The rule goes to the placement directly, even while a paragraph is open, and is not handed to
  // the enclosing cell.
  if (!host::failed(status)) status = place_(c, cell, 0);
  return method_tail(g, status);
}

}  // namespace kel::printer
