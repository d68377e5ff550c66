// HTML.DOCUMENT's styles, fonts and text: the style sheet and one element's style as a CSS
// rule or a style attribute, the FONT, B, I and U tags with their stack, styled text, the
// items a style places around an element, and what the markup cleaner asks of the document.
// Choices of this build: a failed write is answered by the routine that made it (a cut file
// never reports success); "&" is a special character, written "&amp;", so that a text holding
// "&lt;" reads back as it was; format_text leaves the style-sheet mode as it found it also
// when its environment cannot be started.
#include <cmath>
#include <cstring>

#include "common/classarg.h"
#include "common/csstext.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/services.h"
#include "host/styles.h"
#include "html/htmdoc.h"

namespace kel::html {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

constexpr char overflow_line[] = "ZUN: Font stack overflow";
constexpr char underflow_line[] = "ZUN: Font stack underflow";

// Whether a resolved slot holds something: a text that is not empty, a number that is not 0
// (the scale of slot 40 counts from its default of 1).
bool slot_set(const AttributeItem* slots, int32_t n) {
  // A null slot table and an item of type 0 both read as "not set", so callers need not test the
  // table first.
  if (!slots || slots[n].type == 0) return false;
  const AttributeItem& item = slots[n];
  // A text counts by its length alone: the text "0" is set, while the number 0 is not.
  if (item.type == host::type::string || item.type == host::type::answered_string) return item.length != 0;
  if (item.type == host::type::real) return n == slot::clean_multiplier ? item.value.real != 1.0
                                                                         : item.value.real != 0.0;
  // The remaining types are judged as whole numbers.
  return item_int(item) != 0;
}

// The lengths go along because a view need not end in a zero byte. Just the answer 1 counts as
// equal.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return wzsteqn(a.data(), static_cast<int32_t>(a.size()), b.data(),
                 static_cast<int32_t>(b.size())) == 1;
}

// Reads the leading positional item as a number. An empty list, or a first item with another code,
// gives 0, so a caller cannot tell a missing item from a given 0.
int32_t positional_int(int32_t count, AttributeItem* list) {
  return count > 0 && list[0].code == attr::position ? item_int(list[0]) : 0;
}

// ---- write_style

// Slots that call for a style when no alignment does.
constexpr int32_t style_slots[] = {12, 13, 14, 18, 19, 20, 24, 25, 26, 29, 30, 31, 32, 33,
                                   34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                   48, 50, 51, 52, 54, 55, 56, 66};

// A value is written as the environment resolved it, or as a CSS url() of it: an image's
// link is any text, which only a CSS string keeps inside its declaration.
enum class ValueForm { resolved, url };
// One CSS declaration: label and closing enclose the slot's text. The form has a default, so that
// just an entry that needs url() has to name it.
struct Declaration {
  int32_t slot;
  std::string_view label;
  std::string_view closing;
  ValueForm form = ValueForm::resolved;
};
// The order here is the order in the output. The alignments and borders are written between this
// table and the next one.
constexpr Declaration font_and_colours[] = {
    {slot::font_face, " Font-Family: ", ";"},     {slot::font_size, " Font-Size:", ";"},
    {slot::font_weight, " Font-weight:", ";"},    {slot::font_style, " Font-style:", ";"},
    {slot::foreground, " Color:", ";"},           {slot::background, " BackGround-Color:", ";"},
    {slot::background_image, " BackGround-Image:", ";", ValueForm::url},
    {slot::left_margin, " Margin-Left:", ";"},    {slot::right_margin, " Margin-Right:", ";"},
    {slot::top_margin, " Margin-Top:", ";"},      {slot::bottom_margin, " Margin-Bottom:", ";"},
};
constexpr Declaration list_and_sizes[] = {
    {slot::bullet, " List-Style-type:", ";"},
    {slot::height, " Height:", ";"},
    {slot::output_width, " Width:", ";"},
};

// The letter 'd' goes right along with 'r'. An unknown letter gives an empty view, which makes
// declarations() leave the property out.
std::string_view horizontal_word(char h) {
  switch (h) {
    case 'l': return "LEFT";
    case 'r':
    case 'd': return "RIGHT";
    case 'c': return "CENTER";
    default: return {};
  }
}

// As for the horizontal word, an empty view means that no declaration is written. Here 'c' is the
// middle of the height.
std::string_view vertical_word(char v) {
  switch (v) {
    case 't': return "TOP";
    case 'b': return "BOTTOM";
    case 'c': return "CENTER";
    default: return {};
  }
}

// Writes the declarations of one slot table in either of two layouts: on one line inside a style
// attribute, or with a line end after each declaration in a rule. It borrows the writer and the
// slots, so both must outlive it.
class StyleWriter {
 public:
  StyleWriter(Writer& w, const AttributeItem* slots, bool inline_form)
      : w_(w), slots_(slots), inline_(inline_form) {}

  // A declaration's closing text ends the line in a rule.
  void close(std::string_view closing) { w_.fixed(closing, inline_ ? 0 : piece::line_end); }
  // An inline value stands between the double quotes of the style attribute and is therefore
  // escaped. In a rule there are no such quotes, and the value goes through value() instead.
  void text(std::string_view value) {
    if (inline_) {
      w_.escaped(value);
    } else {
      w_.value(value);
    }
  }
  // An empty slot writes nothing, not even the label. A font size of "10pt" gives "
  // Font-Size:10pt;".
  void declare(const Declaration& d) {
    const std::string_view value = slot_text(slots_, d.slot);
    if (value.empty()) return;
    w_.fixed(d.label);
    // The url() text is made on the spot while the writer gathers pieces until write(), so the
    // writer has to keep it until then.
    text(d.form == ValueForm::url ? w_.keep(css::url(value)) : value);
    close(d.closing);
  }
  // The word "outset" comes with the colour: width "1" and colour "red" give " Border:1 outset
  // red;", width "1" alone gives " Border:1;".
  void border_group(std::string_view label, int32_t colour_slot) {
    const std::string_view width = slot_text(slots_, slot::border_width);
    const std::string_view colour = slot_text(slots_, colour_slot);
    if (!width.empty()) {
      w_.fixed(label);
      text(width);
    }
    if (!colour.empty()) {
      w_.fixed(" outset ");
      text(colour);
    }
    close(";");
  }
  // One of the light and dark colours is enough to choose the four-sided form: light on the left
  // and top, dark on the right and bottom, which looks raised. The plain border colour is then not
  // used. Without them, a width or a plain colour gives a single Border declaration.
  void borders() {
    if (slot_set(slots_, slot::border_color_dark) || slot_set(slots_, slot::border_color_light)) {
      border_group(" Border-left: ", slot::border_color_light);
      border_group(" Border-top: ", slot::border_color_light);
      border_group(" Border-right: ", slot::border_color_dark);
      border_group(" Border-bottom: ", slot::border_color_dark);
    } else if (slot_set(slots_, slot::border_width) || slot_set(slots_, slot::border_color)) {
      border_group(" Border:", slot::border_color);
    }
  }
  // The two letters are parameters rather than read from the slots here, because write_style may
  // have cleared the horizontal one when a class already gives the alignment.
  void declarations(char h, char v) {
    for (const Declaration& d : font_and_colours) declare(d);
    if (const std::string_view word = horizontal_word(h); !word.empty()) {
      w_.fixed(" Text-align:").fixed(word);
      close(";");
    }
    if (const std::string_view word = vertical_word(v); !word.empty()) {
      w_.fixed(" Vertical-align:").fixed(word);
      close(";");
    }
    borders();
    for (const Declaration& d : list_and_sizes) declare(d);
    // The author's own style text comes after the declarations built from slots. In CSS the later
    // of two equal properties wins, so this text can override them.
    const std::string_view style = slot_text(slots_, slot::html_style);
    if (!style.empty()) {
      text(style);
      // The text brings its own punctuation, so close() is not used; in a rule the line is ended
      // here to keep the next text apart.
      if (!inline_) w_.end_line();
    }
  }

 private:
  Writer& w_;
  const AttributeItem* slots_;
  bool inline_;
};

}  // namespace

namespace detail {

// Position 1 asks for a style attribute inside an open tag, any other position for a CSS rule.
// With a class request the inline form may write the class attribute as well. When no slot calls
// for a style, nothing more than that class attribute is written.
Status write_style(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  AttributeItem* slots = d.slots();
  // 1.
  const bool inline_form = positional_int(count, list) == 1;
  // The search starts behind the positional item; when nothing follows it, there is no class
  // request.
  const int32_t class_request =
      count > 1 ? find_int(list + 1, count - 1, attr::class_request, 0) : 0;
  // Not constant, unlike the vertical letter: step 2 clears it when the class takes over the
  // alignment.
  char h = slot_letter(slots, slot::just);
  const char v = slot_letter(slots, slot::vjust);
  const std::string_view html_class = slot_text(slots, slot::html_class);
  const bool data = equal_ignoring_case(html_class, "Data");
  Writer w(d.put());
  // 2.
  int32_t mode = 0;
  if (inline_form && class_request) {
    // The sheet gives TD right alignment and the class Data left alignment, see step 7. So a
    // right-aligned data cell (mode 1) needs neither class nor Text-align, a left-aligned one
    // (mode 2) needs just the class, and a centred one (mode 0) gets the class and its own
    // Text-align.
    if (data) mode = (h == 'r' || h == 'd') ? 1 : h == 'l' ? 2 : 0;
    if (mode != 0) h = 0;
    if (mode != 1) w.quoted_if(" class=", html_class);
  }
  // 3.
  if (h == 0 && v == 0) {
    bool wanted = false;
    for (int32_t n : style_slots) wanted = wanted || slot_set(slots, n);
    // In modes 1 and 2 the alignment slot is set but already dealt with. Counting it would bring
    // an empty style attribute.
    if (mode == 0) wanted = wanted || slot_set(slots, slot::just);
    // The class attribute may be waiting in the writer, so leaving early still has to write.
    if (!wanted) return w.write();
  }
  // 4.
  const int32_t passes = data && !inline_form ? 2 : 1;
  StyleWriter style(w, slots, inline_form);
  for (int32_t pass = 0; pass < passes; ++pass) {
    // 5.
    if (inline_form) {
      w.fixed(" style=\"");
    } else {
      if (pass == 1) {
        // The second pass repeats the declarations of the data class for the bare TD tag, so that
        // cells without a class attribute get them too.
        w.fixed("TD");
      } else if (!html_class.empty()) {
        w.fixed(".").value(html_class);
      }
      if (!html_class.empty()) w.line("{");
    }
    // 6.
    style.declarations(h, v);
    // 7.
    if (data && !inline_form) w.line(pass == 0 ? " Text-align: left;" : " Text-align: right;");
    // 8.
    if (inline_form) {
      w.fixed("\"");
    } else {
      w.line("}");
    }
  }
  // 9.
  return w.write();
}

// Writes the whole style sheet, embedded in a page's head for position 1, or else as an output of
// its own. The rules come from the environment manager, which is given this document to write to;
// this method adds what goes around them.
Status write_styles(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  const int32_t in_head = positional_int(count, list);
  Writer w(d.put());
  // 1.
  if (in_head == 0 && d.m.http_header) w.line("Content-type: text/css").end_line();
  // 2.
  if (in_head == 1) w.line("<STYLE TYPE=\"text/css\">").line("<!-- ");
  // The opening lines must be out before the environment manager writes, or they would follow the
  // rules they enclose.
  Status status = w.write();
  if (host::failed(status)) return status;
  // 3.
  ItemList items{object_item(attr::position, d.self)};
  status = send_attributes(d.m.generic.environment_manager, sel::write_styles, items);
  if (host::failed(status)) return status;
  // 4.
  if (in_head == 1) {
    w.line("-->").line("</STYLE>");
    return w.write();
  }
  // Set for a sheet that is not embedded, and not before the rules have been written with success.
  d.f.whole_file = 1;
  return status;
}

// ---- fonts

Status font_start(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  if (d.style_sheet()) return host::status::ok;
  const AttributeItem* slots = d.slots();
  // 2.
  int32_t flags = 0;
  if (slot_letter(slots, slot::font_style) == 'i') flags |= font_flag::italic;
  if (slot_letter(slots, slot::font_weight) == 'b') flags |= font_flag::bold;
  if (slot_int(slots, slot::underline) != 0) flags |= font_flag::underline;
  Writer w(d.put());
  // 3.
  const std::string_view face = slot_text(slots, slot::font_face);
  const std::string_view size = slot_text(slots, slot::font_size);
  const std::string_view colour = slot_text(slots, slot::foreground);
  // One of the three values is enough for a FONT tag, and the flag then makes font_end close it.
  if (!face.empty() || !size.empty() || !colour.empty()) {
    w.fixed("<font ").quoted_if(" face=", face).quoted_if(" size=", size);
    w.quoted_if(" color=", colour).fixed(">");
    flags |= font_flag::font;
  }
  // 4.
  if (flags & font_flag::bold) w.fixed("<b>");
  if (flags & font_flag::italic) w.fixed("<i>");
  if (flags & font_flag::underline) w.fixed("<u>");
  const Status status = w.write();
  // 5.
  if (d.f.font_depth >= font_stack_room) {
    xebug(overflow_line);
  } else {
    // The test above comes before the store, so the highest index written is font_stack_room - 1.
    d.f.font_stack[d.f.font_depth++] = flags;
  }
  return status;
}

// Takes the flags of the latest font_start and closes exactly those tags, innermost first. The
// slots are not read again, so it does not matter if they have changed since.
Status font_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  if (d.style_sheet()) return host::status::ok;
  // 2.
  int32_t flags = 0;
  // On an empty stack the flags stay 0: the message goes out, but no end tag is written.
  if (d.f.font_depth == 0) {
    xebug(underflow_line);
  } else {
    flags = d.f.font_stack[--d.f.font_depth];
  }
  // 3.
  Writer w(d.put());
  if (flags & font_flag::underline) w.fixed("</u>");
  if (flags & font_flag::italic) w.fixed("</i>");
  if (flags & font_flag::bold) w.fixed("</b>");
  if (flags & font_flag::font) w.fixed("</font>");
  return w.write();
}

// ---- styled text

namespace {

// The result is not returned: the split leaves it in the put block, where clean_buffer() reads it.
Status clean_text(const Doc& d, std::string_view text, int32_t split) {
  ItemList items{string_item(attr::position, text), int_item(attr::split_character, split)};
  return send_self(d, sel::split_string, items);
}

// A view into the put block and not a copy, so it must be used before the next cleaning. A
// negative length counts as 0.
std::string_view clean_buffer(const Doc& d) {
  const PutBlock& b = d.put();
  return {b.clean_buffer ? b.clean_buffer : "", static_cast<size_t>(std::max(b.clean_length, 0))};
}

// Restores the style-sheet mode when it leaves.
class ModeKeeper {
 public:
  // The initialiser list saves the old mode before the body sets the new one; the order matters,
  // since both concern the same field.
  explicit ModeKeeper(PutBlock& b) : b_(b), kept_(b.style_mapping) { b.style_mapping = 1; }
  ~ModeKeeper() { b_.style_mapping = kept_; }
  // A copy would restore the mode a second time, at the end of its own life.
  ModeKeeper(const ModeKeeper&) = delete;
  ModeKeeper& operator=(const ModeKeeper&) = delete;

 private:
  PutBlock& b_;
  int32_t kept_;
};

}  // namespace

// Writes a complete styled text in one call: it starts an environment, cleans the text, writes a
// span with its style and an optional link, and ends the environment. The mode keeper spans the
// whole call, so a document that otherwise writes FONT tags gets CSS here too.
Status format_text(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  const ModeKeeper mode(d.put());
  const std::string_view text =
      count > 0 && list[0].code == attr::position ? item_text(list[0]) : std::string_view();
  const int32_t split = find_int(list, count, attr::split_character, 0);
  // 2.
  ItemList start{int_item(attr::event_selector, sel::format_text), int_item(attr::no_defaults, 1),
                 continuation_item(list, count)};
  Status status = env_start(d, start);
  if (host::failed(status)) return status;
  // 3.
  if (!text.empty() && host::failed(status = clean_text(d, text, split))) return status;
  // 4.
  Writer w(d.put());
  w.fixed("<span ");
  // write_style writes through a writer of its own, so the open tag has to be out before its style
  // attribute.
  if (host::failed(status = w.write())) return status;
  if (host::failed(status = send_position(d, sel::write_style, 1))) return status;
  // 5.
  const AttributeItem* slots = d.slots();
  const std::string_view url = slot_text(slots, slot::url);
  w.fixed(">");
  // A subclass_word other than 0 stands for a link still open; cell_start sets it to the length of
  // the cell's link. HTML links cannot nest, so that link is closed before a new one opens, and
  // the mark is cleared.
  if (!url.empty() && d.m.generic.subclass_word != 0) {
    w.fixed("</a>");
    d.m.generic.subclass_word = 0;
  }
  if (!url.empty()) {
    w.fixed(" <a href=").fixed("\"").escaped(url).fixed("\"");
    w.quoted_if(" Target=", slot_text(slots, slot::href_target)).fixed(">");
  }
  // 6.
  if (!text.empty()) w.value(clean_buffer(d));
  w.fixed("</span>");
  if (!url.empty()) w.fixed("</a>");
  if (host::failed(status = w.write())) return status;
  // 7.
  return env_end(d, sel::format_text);
}

// Opens a styled text that format_text_end closes. Unlike format_text it takes the text from a
// text item and follows the current mode: a span in style-sheet mode, otherwise the tags of
// font_start. The mode must not change between the two calls.
Status format_text_start(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  const AttributeItem* given = find_item(list, count, attr::text);
  const std::string_view text = given ? item_text(*given) : std::string_view();
  const int32_t split = find_int(list, count, attr::split_character, 0);
  ItemList start{int_item(attr::event_selector, sel::format_text_start),
                 int_item(attr::no_defaults, d.put().style_mapping), continuation_item(list, count)};
  Status status = env_start(d, start);
  if (host::failed(status)) return status;
  if (!text.empty() && host::failed(status = clean_text(d, text, split))) return status;
  // 2.
  if (!d.style_sheet()) return send_self(d, sel::font_start);
  // 3.
  Writer w(d.put());
  w.fixed("<span ");
  if (host::failed(status = w.write())) return status;
  if (host::failed(status = send_position(d, sel::write_style, 1))) return status;
  // The span stays open for what follows, until format_text_end.
  w.fixed(">");
  if (!text.empty()) w.value(clean_buffer(d));
  return w.write();
}

// Closes what format_text_start opened, chosen by the same mode. The end tag goes out before the
// environment is ended.
Status format_text_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  Status status = host::status::ok;
  if (d.style_sheet()) {
    Writer w(d.put());
    w.fixed("</span>");
    status = w.write();
  } else {
    status = send_self(d, sel::font_end);
  }
  if (host::failed(status)) return status;
  return env_end(d, sel::format_text_end);
}

// ---- items around an element

Status put_style_item(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // The positional item is an attribute code, which is turned into a slot number; 0 means there is
  // no slot for it.
  const int32_t n = host::style::slot_of(positional_int(count, list));
  AttributeItem* slots = d.slots();
  // A slot that holds nothing is no error, so callers can ask for an item without testing it
  // first.
  if (n == 0 || !slots || slots[n].code == 0) return host::status::ok;
  // A text item in the list turns the call into a question: the slot's item is handed back in it
  // and nothing is written.
  if (AttributeItem* answer = count > 1 ? find_item(list + 1, count - 1, attr::text) : nullptr) {
    *answer = slots[n];
    // The assignment also copied the slot's own code; without this line the caller would no longer
    // find its item under attr::text.
    answer->code = attr::text;
    return host::status::ok;
  }
  Writer w(d.put());
  w.value(slot_text(slots, n));
  return w.write();
}

// Position 1 writes the text and then the image before an element, any other position the image
// and then the text after it. The orders mirror each other, so the texts stay outermost.
Status put_pre_post_style_items(void* object, void* class_argument, int32_t, int32_t count,
                                AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  const bool before = positional_int(count, list) == 1;
  // Each call has its own writer and writes at once, which keeps the text in order with the image,
  // sent through another method.
  auto text = [&](int32_t n) {
    Writer w(d.put());
    w.value(slot_text(d.slots(), n));
    return w.write();
  };
  auto image = [&](int32_t n) {
    const std::string_view source = slot_text(d.slots(), n);
    if (source.empty()) return host::status::ok;
    ItemList items{string_item(attr::position, source), int_item(attr::as_is, 1)};
    return send_self(d, sel::image, items);
  };
  Status status = host::status::ok;
  if (before) {
    if (host::failed(status = text(slot::pretext))) return status;
    return image(slot::preimage);
  }
  if (host::failed(status = image(slot::postimage))) return status;
  return text(slot::posttext);
}

// ---- what the markup cleaner asks

namespace {

// Answers in place by overwriting the caller's first item, so the list needs at least one. The
// item refers to the text; the callers here pass literals, which stay valid.
Status answer_text(int32_t count, AttributeItem* list, std::string_view text) {
  if (count < 1) return host::status::bad_request;
  list[0] = string_item(attr::position, text);
  return host::status::ok;
}

// One character of a text and what the page shows in its place.
struct Special {
  char character;
  std::string_view replacement;
};
// A line end in a text is a line break of the page (HTML would show it as a blank). The
// blank is last: it takes part only when non-breaking blanks are asked for.
constexpr Special specials[] = {{'>', "&gt;"},    {'<', "&lt;"},    {'\1', "&#169;"},
                                {'\2', "&#174;"}, {'\4', "&#153;"}, {'&', "&amp;"},
                                {'\n', "<br>"},   {' ', "&nbsp;"}};
// The table has eight entries, so this is 7, the index of the blank. An entry added behind the
// blank would break this count.
constexpr int32_t without_blank = static_cast<int32_t>(std::size(specials)) - 1;

}  // namespace

Status get_split(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  return answer_text(count, list, "<br>");
}

Status get_space(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  return answer_text(count, list, "&nbsp;");
}

// Gives the markup cleaner its table as two parallel arrays: substitution i belongs to character
// i. Both are allocated from the object's pool and pass to the caller's map, which is filled at
// the very end and so keeps its old contents when the call fails.
Status get_special_chars(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  if (count < 1) return host::status::bad_request;
  auto* map = static_cast<markup::SpecialCharacters*>(item_object(list[0]));
  if (!map) return host::status::bad_request;
  const int32_t blanks = count > 1 ? find_int(list + 1, count - 1, attr::protect_blanks, 0) : 0;
  // Eight entries when blanks are to be protected, otherwise the first seven.
  const int32_t n = blanks != 0 ? without_blank + 1 : without_blank;
  constexpr uint32_t pool_flags = 4;
  auto* characters = static_cast<char*>(vmalloc_handler(self->pool, static_cast<size_t>(n), pool_flags));
  auto* substitutions = static_cast<markup::Substitution*>(
      vmalloc_handler(self->pool, sizeof(markup::Substitution) * static_cast<size_t>(n), pool_flags));
  // Either allocation may fail alone, so just the one that succeeded is given back.
  if (!characters || !substitutions) {
    if (characters) vmfree_handler(self->pool, characters, -1, pool_flags);
    if (substitutions) vmfree_handler(self->pool, substitutions, -1, pool_flags);
    return host::status::no_memory;
  }
  for (int32_t i = 0; i < n; ++i) {
    characters[i] = specials[i].character;
    markup::Substitution& s = substitutions[i];
    // Clears the bytes behind a shorter replacement. The longest ones now have 6 characters, such
    // as "&nbsp;"; a new entry must fit s.text as well.
    std::memset(s.text, 0, sizeof s.text);
    std::memcpy(s.text, specials[i].replacement.data(), specials[i].replacement.size());
    s.length = static_cast<int32_t>(specials[i].replacement.size());
  }
  map->count = n;
  map->characters = characters;
  map->substitutions = substitutions;
  return host::status::ok;
}

}  // namespace detail

}  // namespace kel::html
