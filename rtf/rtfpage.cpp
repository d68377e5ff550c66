// RTF.ODA's pages, titles and bylines: every page is an RTF section whose header holds the
// date and page-number fields and the titles and whose footer holds the footnotes; notes and
// procedure titles become one-row tables of the document; bylines and the blank lines
// between output objects are paragraphs written straight into the document's put block.
// Choices of this build: an unset JUST writes "\ql" (a letter 0 would put a NUL into the
// file); a section that starts a page begins with a small empty paragraph, which word
// processors need to keep its page break when the section begins with a table.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/fontrec.h"
#include "common/genutil.h"
#include "common/ggzutil.h"
#include "common/prtctx.h"
#include "common/vzatl.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "gendoc/gendoc.h"
#include "host/contents.h"
#include "host/oda.h"
#include "host/services.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtfenv.h"
#include "rtf/rtfoda.h"
#include "rtf/rtftext.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace osel = markup::oda_selector;
namespace asel = agent_selector;

namespace pattr {
constexpr int16_t page_break = 435;
constexpr int16_t start_page = 949;
constexpr int16_t end_page = 950;
constexpr int16_t force_section = 2726;
constexpr int16_t returned = 2170;
constexpr int16_t lines_given = 358;
constexpr int16_t entries = 510;
constexpr int16_t titles = 2418;
constexpr int16_t footnotes = 2419;
constexpr int16_t formatter = 284;
constexpr int16_t title_list = 944;
constexpr int16_t page_value = 292;
constexpr int16_t skip = 371;
constexpr int16_t rule = 2234;
constexpr int16_t just = 273;
constexpr int16_t second_just = 2343;
constexpr int16_t message = 580;
constexpr int16_t text_reference = 577;
constexpr int16_t after = 280;
constexpr int16_t keep = 619;
constexpr int16_t resolved = 852;
constexpr int16_t style = 380;
constexpr int16_t text = 153;
constexpr int16_t fixed_pitch = 1779;
constexpr int16_t percent = 917;
constexpr int16_t escapes = 2441;
constexpr int16_t vjust_banner = 2634;
constexpr int16_t continuation = 174;
}  // namespace pattr

namespace slot_at {
// Positions in the slot array a style environment answers with, not attribute codes.
// Environment::integer and Environment::text take them and give 0 or an empty text for a slot the
// array lacks.
constexpr int32_t prehtml = 1;
constexpr int32_t posthtml = 2;
constexpr int32_t pretext = 5;
constexpr int32_t posttext = 6;
constexpr int32_t background = 44;
constexpr int32_t foreground = 45;
constexpr int32_t just = 49;
constexpr int32_t weight = 54;
constexpr int32_t font_style = 55;
constexpr int32_t protect = 61;
constexpr int32_t underline = 66;
constexpr int32_t font = 67;
}  // namespace slot_at

constexpr int32_t date_option = 4140;
constexpr int32_t number_option = 4246;
constexpr int32_t byline_option = 4110;
// Bytes a byline may take. The cut falls between characters, so a multibyte character on the limit
// is dropped whole and the text can end a little shorter.
constexpr int32_t text_room = 1024;
// Limit on what one new_title request writes. A null entry and a finished table each count, a
// title with blank text does not.
constexpr int32_t most_titles = 10;
constexpr uint32_t fixed_pitch_bit = 0x100;

// The date field's instruction: the picture in quotes, a blank at the end (40 characters).
constexpr std::string_view date_instruction = "DATE \\\\@ \"hh:mm  dddd, MMMM dd, yyyy  \" ";
// section_start cuts the first 5 characters, "DATE ", off this text, so its layout matters as well
// as its length. The backslash is doubled in the output because RTF reads "\\" as one literal
// backslash, which leaves "\@" in the field.
static_assert(date_instruction.size() == 40);

// The agent's own print context wins over the document's. The answer can be null, and callers then
// work with zero margins and no graph count.
PrintContext* context_of(const OdaFields& f) {
  if (auto* c = static_cast<PrintContext*>(f.markup.print_context)) return c;
  auto* g = chain_part<gendoc::DocumentFields>(f.markup.document, "GENDOC", "DOCUMENT");
  return g ? g->print_context : nullptr;
}

bool option_on(int32_t number) {
  double value = 0;
  // An option that cannot be read counts as on, so the date and page number appear. The byline
  // option in oda_byline goes the other way: a failed read there suppresses the byline.
  if (host::failed(xyrngef(number, nullptr, 0, &value, 0, task_context()))) return true;
  return value != 0;
}

// A style environment of the document, open while it lives.
class Environment {
 public:
  // Opens the style in the document and asks for its resolved values in the second item. When the
  // request fails, open_ stays false, so no env_end is sent for an environment that never began.
  Environment(Object* document, std::string_view style) : document_(document) {
    ItemList start{string_item(pattr::style, style), list_item(pattr::resolved, nullptr, 0)};
    status_ = send_attributes(document_, asel::env_start, start);
    if (host::failed(status_)) return;
    open_ = true;
    slots_ = item_items(start[1]);
    count_ = slots_ ? item_count(start[1]) : 0;
  }
  // Covers early returns between opening and end(). The status of env_end is lost here, so callers
  // that need it call end() themselves.
  ~Environment() {
    if (open_) end();
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  Status status() const { return status_; }
  Status end() {
    // Cleared before the message goes out, so the destructor does not close the environment a
    // second time even when env_end fails.
    open_ = false;
    return send_self(document_, asel::env_end);
  }
  // A slot past the array or without a type reads as 0, so a style that sets no weight yields
  // "\b0" and one without colours yields colour 0.
  int32_t integer(int32_t slot) const {
    return slot < count_ && slots_[slot].type ? item_int(slots_[slot]) : 0;
  }
  std::string_view text(int32_t slot) const {
    return slot < count_ && slots_[slot].type == host::type::string ? item_text(slots_[slot])
                                                                     : std::string_view();
  }
  // Null when the style resolves no font. spit_titles then falls back to font 0 and size 0.
  const FontRecord* font() const {
    return slot_at::font < count_ && slots_[slot_at::font].type
               ? static_cast<const FontRecord*>(item_object(slots_[slot_at::font]))
               : nullptr;
  }

 private:
  Object* document_;
  const AttributeItem* slots_ = nullptr;
  int32_t count_ = 0;
  bool open_ = false;
  Status status_ = 0;
};

bool rtf_text(std::string_view text) {
  return !text.empty() && is_rtf(text.data(), static_cast<int32_t>(text.size())) != 0;
}

// The defaults give a bare run of text with no paragraph mark and no escaping, which is what the
// field instructions in section_start need. Bylines switch on the other members.
struct LineForm {
  int32_t blank_lines = 0;       // n: "\par" before the line
  bool par_after = false;
  bool par_before_reset = false;
  bool keep_next = false;
  bool escape = false;
};

// One formatted line in the environment E.
Status spit_titles(OdaFields& f, const Environment& e, std::string_view text, const LineForm& form) {
  // Most results of the writer are not checked on the way: it keeps its failure and writes nothing
  // afterwards, so the flush at the end reports it. The checks in between guard the places where
  // text goes out by another route.
  PieceWriter w(f.put);
  // 1.
  w.add("\\pard", piece::transcode);
  for (int32_t i = 0; i < form.blank_lines; ++i) w.add("\\par", piece::transcode);
  // 2.
  if (form.keep_next) {
    w.add("\\keepn", piece::transcode);
    // "\pard" would cancel "\keepn", so tspace is told to leave it out of the next blank lines.
    // They then stay tied to this line and to the output that follows.
    f.skip_pard = 1;
  }
  // 3.
  w.add(e.integer(slot_at::weight) ? "\\b" : "\\b0", piece::transcode);
  w.add(e.integer(slot_at::font_style) ? "\\i" : "\\i0", piece::transcode);
  const bool underline = e.integer(slot_at::underline) != 0;
  if (underline) w.add("\\ul", piece::transcode);
  // 4.
  const FontRecord* font = e.font();
  w.format(0, "\\chcbpat%d", e.integer(slot_at::background));
  // RTF counts font sizes in half points and the record holds tenths of a point, hence the
  // division by 5: 110 tenths become "\fs22", which is 11 points. Fractions are dropped, so 107
  // gives 21.
  w.format(0, "\\q%c\\f%d\\fs%d\\cf%d",
           justification_letter(static_cast<char>(e.integer(slot_at::just))),
           font ? font->font_table_index : 0, font ? font->size_tenths / 5 : 0,
           e.integer(slot_at::foreground));
  // 5.
  if (rtf_text(e.text(slot_at::pretext))) w.add(e.text(slot_at::pretext), 0);
  // Unlike pretext and posttext, which are written only when they are RTF, this text and posthtml
  // go out as they stand.
  if (!e.text(slot_at::prehtml).empty()) w.add(e.text(slot_at::prehtml), 0);
  w.flush();
  // 6.
  w.add("{", piece::transcode);
  // esc_rtf writes into the same put block directly, so the opening brace must have left the
  // writer first or it would land behind the text.
  if (host::failed(w.flush())) return w.status();
  if (!text.empty()) {
    if (form.escape) {
      // A line end of the text is a line break of the paragraph (RTF readers skip it).
      for (size_t start = 0; start <= text.size();) {
        // Without a further line end, find answers npos and the minimum picks the text's size. For
        // "ab\ncd" the rounds cover 0 to 2 and 3 to 5, then start is 6 and the loop stops. A text
        // that ends in a line end gets one last empty round, which still writes its "\line".
        const size_t end = std::min(text.find('\n', start), text.size());
        if (start > 0) {
          w.add("{\\line}", piece::transcode);
          if (host::failed(w.flush())) return w.status();
        }
        const int32_t n = esc_rtf(f.put, text.data() + start, static_cast<int32_t>(end - start),
                                  e.integer(slot_at::protect));
        // A negative count from esc_rtf is a failure and is passed on as the status.
        if (n < 0) return n;
        start = end + 1;
      }
    } else {
      // Written raw: the caller has already put the text into RTF form, as with the doubled
      // backslash of the date instruction.
      w.add(text, 0);
      if (host::failed(w.flush())) return w.status();
    }
  }
  w.add("}", piece::transcode);
  w.flush();
  // 7.
  if (!e.text(slot_at::posthtml).empty()) w.add(e.text(slot_at::posthtml), 0);
  if (rtf_text(e.text(slot_at::posttext))) w.add(e.text(slot_at::posttext), 0);
  // 8.
  if (form.par_before_reset) w.add("\\par", piece::transcode);
  // The colours were set before the opening brace, so closing the group did not restore them and
  // they have to be reset by hand.
  w.add("\\cf0\\chcbpat0", piece::transcode);
  if (underline) w.add("\\ul0", piece::transcode);
  if (form.par_after) w.add("\\par", piece::transcode);
  w.add("", piece::line_end);
  return w.flush();
}

// Whether a graph's picture paragraph is still open, and from now on it is not.
bool picture_ended(OdaFields& f) {
  // Tests and clears in one go, so a second call answers false until another picture sets the
  // flag. A caller must use the answer at once or accept that it is gone.
  DocumentFields* own = f.markup.document ? rtf_document(f.markup.document) : nullptr;
  if (!own || !(own->flags & document_flag::picture_open)) return false;
  own->flags &= ~document_flag::picture_open;
  return true;
}

// Blank lines.
Status tspace(OdaFields& f, int32_t count) {
  // Returns before skip_pard is touched, so a request for no lines leaves the mark for the next
  // real one.
  if (count <= 0 || !f.put) return host::status::ok;
  PieceWriter w(f.put);
  const PrintContext* c = context_of(f);
  // After a "\keepn" line, or with more than one graph in the print context, the paragraph
  // settings carry over and only the "\par" words are written. Otherwise two lines come out as
  // "\pard\par\par". The skip_pard mark serves one call.
  if (f.skip_pard || (c && c->graph_count > 1)) {
    f.skip_pard = 0;
  } else {
    w.add("\\pard", piece::transcode);
  }
  for (int32_t i = 0; i < count; ++i) w.add("\\par", piece::transcode);
  // The answer is not needed: the "\par" just written has ended the picture's paragraph, and
  // clearing the flag keeps section_start from ending it again.
  picture_ended(f);
  return w.flush();
}

// Uses a writer of its own on the shared block and flushes it before returning. A caller that
// holds another writer has to flush that one first to keep the pieces in order.
Status write_line(OdaFields& f, std::string_view text, int32_t flags) {
  PieceWriter w(f.put);
  w.add(text, flags);
  return w.flush();
}

// The byline of step 2 of new_page, written now or owed to the next output object.
Status page_byline(Object* agent, OdaFields& f) {
  if (f.graph_flags & graph_flag::titles) return host::status::ok;
  // The item's value 1 makes oda_byline write no blank lines before the byline and end its
  // paragraph after it.
  if (f.page_start) return send_self(agent, osel::byline, {int_item(pattr::page_break, 1)});
  f.byline_pending = 1;
  return host::status::ok;
}

// Position 1 asks system_titles for the footnotes, where section_start sends 0 for the titles. A
// graph that draws its own footnotes suppresses them here.
Status system_footnotes(Object* agent, OdaFields& f) {
  if (f.graph_flags & graph_flag::footnotes) return host::status::ok;
  return send_self(agent, osel::system_titles, {int_item(attr::positional, 1)});
}

Status section_start(Object* agent, OdaFields& f, int32_t page_break) {
  Object* document = f.markup.document;
  // Kept in a local because f.fresh is cleared at once, while the choice of control words further
  // down still depends on the old value.
  const bool was_fresh = f.fresh != 0;
  f.fresh = 0;
  // The first byline of a section gets no blank lines before it, which oda_byline decides from
  // this count.
  f.byline_count = 0;
  const bool date_on = option_on(date_option);
  const bool number_on = option_on(number_option);
  const bool titles_in_body = f.markup.value_2803 != 0;
  PieceWriter w(f.put);
  // The section's control words and geometry.
  std::string_view words = "\\sect\\sectd\\linex0\\endnhere\\sbknone";
  // Takes off "\sect", which ends the preceding section; a fresh document has none to end.
  if (was_fresh) words.remove_prefix(5);
  // Takes off the 8 characters of "\sbknone". What remains is the default set by "\sectd", a
  // section that begins on a new page. With page_break 0 the word stays and the section goes on in
  // the same page.
  if (page_break) words.remove_suffix(8);
  // picture_ended stands first so that its flag is cleared for a fresh document too, although no
  // "\par" is written then.
  if (picture_ended(f) && !was_fresh) w.add("\\par", piece::transcode);
  w.add("", piece::line_end);
  w.add(words, 0);
  const PrintContext* c = context_of(f);
  // The offsets are in the order left, right, top, bottom. Without a print context all four
  // margins are 0.
  const int32_t left = c ? c->left_margin + c->page_side_style_offsets[0] : 0;
  const int32_t right = c ? c->right_margin + c->page_side_style_offsets[1] : 0;
  const int32_t top = c ? c->top_margin + c->page_side_style_offsets[2] : 0;
  const int32_t bottom = c ? c->bottom_margin + c->page_side_style_offsets[3] : 0;
  // RTF measures in twips, 1440 to the inch, so header and footer lie a quarter inch further in
  // than the margin: a top margin of 1080 gives "\headery1440".
  w.format(piece::line_end,
           "\\headery%d\\footery%d\\marglsxn%d\\margrsxn%d\\margtsxn%d\\margbsxn%d", top + 360,
           bottom + 360, left, right, top, bottom);
  w.add("{\\header\\pard\\plain\\qc", piece::transcode);
  // Places the paragraph against the right and top margins, apart from the titles. It is ended
  // further down by "{\par}\pard\plain", under the same condition, so that the titles do not
  // inherit the position.
  if (date_on || number_on) w.add("\\pvmrg\\phmrg\\posxr\\posy0", piece::transcode);
  // This brace and the one before "\header" stay open across the page texts. The matching "}}"
  // comes right after them when titles go into the body, otherwise only after titles and byline.
  w.add("{", piece::transcode | piece::line_end);
  // The environments, write_line and the messages to the agent all write to the same block, so w
  // is emptied before each of them.
  if (host::failed(w.flush())) return w.status();
  // The page texts: the date, then the page number.
  const struct {
    bool on;
    std::string_view style;
  } fields[] = {{date_on, "BodyDate"}, {number_on, "PageNo"}};
  for (const auto& field : fields) {
    if (!field.on) continue;
    Environment e(document, field.style);
    if (host::failed(e.status())) return e.status();
    // Opens three groups, which the "}}}" after the environment's end closes.
    if (Status s = write_line(f, "{\\field{\\*\\fldinst{", piece::transcode); host::failed(s))
      return s;
    std::string_view instruction = "PAGE ";
    // A style with posthtml supplies its own date picture: spit_titles writes that text after the
    // instruction, so only "DATE " is given here. Without it the full instruction with its
    // built-in picture is used.
    if (field.style == "BodyDate")
      instruction = e.text(slot_at::posthtml).empty() ? date_instruction
                                                      : date_instruction.substr(0, 5);
    if (Status s = spit_titles(f, e, instruction, {}); host::failed(s)) return s;
    if (Status s = e.end(); host::failed(s)) return s;
    if (Status s = write_line(f, "}}}", piece::transcode | piece::line_end); host::failed(s))
      return s;
  }
  if (date_on || number_on) w.add("{\\par}\\pard\\plain", piece::transcode);
  if (titles_in_body) w.add("}}", piece::transcode | piece::line_end);
  if (host::failed(w.flush())) return w.status();
  // The titles, the procedure titles and the byline.
  if (!(f.graph_flags & graph_flag::titles)) {
    if (Status s = send_self(agent, osel::system_titles, {int_item(attr::positional, 0)});
        host::failed(s))
      return s;
    if (f.markup.title_count > 0) {
      // Sent without items, so oda_new_title takes the agent's own title list, treats the lines as
      // procedure titles and clears titles_changed.
      if (Status s = send_self(agent, osel::new_title); host::failed(s)) return s;
    }
    if (Status s = page_byline(agent, f); host::failed(s)) return s;
  }
  // The footer.
  if (!titles_in_body) {
    // Ends the header only now, so the titles and any byline written above are part of it and
    // repeat on each page of the section. With titles in the body the footnotes are left out here
    // too; oda_new_page writes them when the page ends.
    w.add("}}", piece::transcode | piece::line_end);
    w.add("{\\footer\\pard\\plain\\qc{", piece::transcode | piece::line_end);
    if (host::failed(w.flush())) return w.status();
    if (Status s = system_footnotes(agent, f); host::failed(s)) return s;
    w.add("}}", piece::transcode);
    if (host::failed(w.flush())) return w.status();
  }
  // A section that starts a page opens with a paragraph of its own: without one, LibreOffice
  // lets a section that begins with a table run on after the one before, page break and all.
  if (page_break) {
    // "\fs2" is a one point font, so the paragraph takes up almost no height.
    w.add("{\\pard\\plain\\fs2\\par}", piece::transcode | piece::line_end);
    if (host::failed(w.flush())) return w.status();
  }
  // -1 makes write_vspace swallow the first blank lines of a new page. A section that continues
  // the page starts at 0, and there page_started holds them back instead.
  f.vspace_state = page_break ? -1 : 0;
  f.page_started = 1;
  f.objects_on_page = 0;
  return host::status::ok;
}

// What a title object answers.
struct TitleLine {
  bool fixed = false;
  // -1 stands for a value the title did not set, which has to stay apart from a real 0. The two
  // letters use 0 for the same purpose.
  int32_t skip = -1;
  int32_t rule = -1;
  char just = 0;
  char second = 0;
  int32_t message = -1;
  int32_t keep = -1;
  std::string text;
};

// Works in two requests: the title object answers its settings and a reference to its text, then
// the formatter turns that reference into a string. The items of ask are read back by position, so
// their order must not change.
Status read_title(Object* line, Object* formatter, bool lines_given, TitleLine& t) {
  int32_t record[3] = {};
  AttributeItem just = int_item(pattr::just, -1);
  AttributeItem second = int_item(pattr::second_just, -1);
  ItemList ask{array_item(0, host::type::object_array, nullptr, 0),
               pointer_item(0, record),
               int_item(pattr::skip, -1),
               int_item(pattr::rule, -1),
               just,
               second,
               int_item(pattr::message, -1),
               result_item(pattr::text_reference, host::type::text_reference),
               int_item(pattr::after, -1),
               int_item(pattr::keep, -1)};
  ask[7].value.address = nullptr;
  if (Status s = send_attributes(line, asel::title_query, ask); host::failed(s)) return s;
  t.fixed = (static_cast<uint32_t>(record[1]) & fixed_pitch_bit) != 0;
  t.skip = item_int(ask[2]);
  t.rule = item_int(ask[3]);
  const int32_t j = item_int(ask[4]);
  const int32_t k = item_int(ask[5]);
  // Unset (-1) and 0 both become 0, meaning no letter, which lets the callers test the character
  // alone.
  t.just = j > 0 ? static_cast<char>(j) : 0;
  t.second = k > 0 ? static_cast<char>(k) : 0;
  t.message = item_int(ask[6]);
  t.keep = item_int(ask[9]);
  AttributeItem value = result_item(host::output_attr::value, host::type::text_reference);
  value.value.address = item_object(ask[7]);
  ItemList format{value, int_item(host::output_attr::lines_given, lines_given ? 0 : 1),
                  string_item(host::output_attr::format_mode, "a"),
                  result_item(host::output_attr::formatted, host::type::string)};
  // Without a formatter the text stays empty, and oda_new_title treats such a line as blank.
  if (formatter) {
    if (Status s = send_attributes(formatter, host::output_selector::format_value, format);
        host::failed(s))
      return s;
    t.text = std::string(item_text(format[3]));
  }
  return host::status::ok;
}

bool blank(std::string_view text) {
  return vzatl(' ', text.data(), static_cast<int32_t>(text.size())) != 0;
}

struct Severity {
  std::string_view code;
  std::string_view banner;
  std::string_view content;
};

// The banner and content styles of a note by its severity code, the first of "%4z", "%1z",
// "%z", "%2z", "%3z" found in it; none when there is none or a "%" stands before it.
const Severity* find_severity(std::string_view text, size_t* at) {
  static constexpr Severity severities[] = {
      {"%4z", "FatalBanner", "FatalContent"}, {"%1z", "ErrorBanner", "ErrorContent"},
      {"%z", "ErrorBanner", "ErrorContent"},  {"%2z", "WarnBanner", "WarnContent"},
      {"%3z", "NoteBanner", "NoteContent"},
  };
  *at = 0;
  // The order of the table decides, not the place in the text: where "%2z" stands before "%4z",
  // the fatal styles are still chosen.
  for (const Severity& s : severities) {
    const size_t found = text.find(s.code);
    if (found == std::string_view::npos) continue;
    *at = found;
    // A doubled percent sign is a literal one, not a code. The search ends here, and the codes
    // further down the table are not tried.
    if (found > 0 && text[found - 1] == '%') return nullptr;
    return &s;
  }
  return nullptr;
}

// The 174 item of a title table: J and K where they are set.
struct Justifications {
  AttributeItem items[2];
  int32_t count = 0;
  // Packs the letters that are set to the front: with only K given, it is item 0 and the count is
  // 1.
  Justifications(char j, char k) {
    if (j) items[count++] = char_item(pattr::just, j);
    if (k) items[count++] = char_item(pattr::second_just, k);
  }
  AttributeItem item() { return list_item(pattr::continuation, items, count); }
};

// The order is fixed: table, row, optional banner cell, content cell, then the ends. The first
// failure stops it, and a null banner gives a table of one cell.
Status one_row_table(Object* document, ItemList& table, ItemList* banner, ItemList& cell) {
  if (Status s = send_attributes(document, asel::table_start, table); host::failed(s)) return s;
  if (Status s = send_self(document, asel::row_start); host::failed(s)) return s;
  if (banner) {
    if (Status s = send_attributes(document, asel::format_cell, *banner); host::failed(s)) return s;
  }
  if (Status s = send_attributes(document, asel::format_cell, cell); host::failed(s)) return s;
  if (Status s = send_self(document, asel::row_end); host::failed(s)) return s;
  return send_self(document, asel::table_end);
}

}  // namespace

// ---- blank lines

Status write_vspace(Object*, OdaFields& f, int32_t lines) {
  // Leaves the state alone, so a request for 0 lines does not use up the suppression at the top of
  // a page.
  if (lines == 0) return host::status::ok;
  Status status = host::status::ok;
  // Blank lines separate output, so there must be something before them: the state is not
  // negative, the current line has content, and on a page just started more than one object has
  // been placed.
  if (f.vspace_state >= 0 && f.put && f.put->line_has_content &&
      (!f.page_started || f.objects_on_page > 1))
    status = tspace(f, lines);
  // Reset even when nothing was written. After a section with a page break, a first request for 2
  // lines writes none, and an identical second one writes both if the line has content.
  f.vspace_state = 0;
  f.page_started = 0;
  return status;
}

Status oda_vspace(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  return write_vspace(static_cast<Object*>(object), f, count > 0 ? item_int(list[0]) : 0);
}

// ---- pages

Status oda_new_page(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  // A request without this item starts a new page. A forced request skips the checks below and
  // goes straight to the section.
  const int32_t page_break = find_int(list, count, pattr::page_break, 1);
  const int32_t start = find_int(list, count, pattr::start_page, 0);
  const int32_t end = find_int(list, count, pattr::end_page, 0);
  const int32_t force = find_int(list, count, pattr::force_section, 0);
  Status status = host::status::ok;
  const auto done = [&](Status s) {
    agent_trace(f, class_argument, selector, "Exited.");
    return s;
  };
  if (!f.markup.document || !f.put) return done(status);
  if (!force) {
    // 2.
    if (f.markup.start_page_mode <= 0) {
      // Without page mode no section is made: the document only gets a paragraph, followed by the
      // byline.
      if (status = send_self(f.markup.document, asel::paragraph); host::failed(status))
        return done(status);
      return done(page_byline(agent, f));
    }
    // 3.
    if (f.markup.value_2803 && !f.fresh && end) {
      // With titles in the body the footer is not used, so the footnotes of the page being ended
      // are written here, before the next section opens. A fresh document has no page to end. The
      // two braces opened here are closed by "}\par}" once the footnotes are out.
      if (status = write_line(f, "{\\pard\\plain\\qc{", piece::transcode | piece::line_end);
          host::failed(status))
        return done(status);
      if (status = system_footnotes(agent, f); host::failed(status)) return done(status);
      if (status = write_line(f, "}\\par}", piece::transcode); host::failed(status))
        return done(status);
    }
    // 4.
    if (end && !start) return done(status);
  }
  // 5.
  return done(section_start(agent, f, page_break));
}

// ---- bylines

Status oda_byline(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  const auto done = [&](Status s) {
    agent_trace(f, class_argument, selector, "Exited.");
    return s;
  };
  // 4.
  for_each_item(list, count, [&](AttributeItem& item) {
    // Done before anything can return, so the sender finds this item answered even when no byline
    // is written.
    if (item.code == pattr::returned) item = int_item(pattr::returned, 1);
  });
  // 1.
  std::string text;
  // A text in the request takes precedence; otherwise the view that owns the by group is asked for
  // its byline. With neither there is nothing to write, which is not a failure.
  if (const AttributeItem* given = find_item(list, count, pattr::text)) {
    text = std::string(item_text(*given));
  } else {
    auto* view = static_cast<Object*>(f.markup.by_view.owner);
    if (!view) return done(host::status::ok);
    ItemList line{result_item(host::output_attr::byline, host::type::string)};
    if (Status s = get_attributes(view, line); host::failed(s)) return done(s);
    text = std::string(item_text(line[0]));
  }
  if (text.empty() || !f.markup.document || !f.put) return done(host::status::ok);
  // 2.
  double on = 0;
  if (host::failed(xyrngef(byline_option, nullptr, 0, &on, 0, task_context())) || on == 0)
    return done(host::status::ok);
  // 3.
  // A long by-line is cut before the character that does not fit whole.
  text.resize(static_cast<size_t>(
      whole_characters(text.data(), static_cast<int32_t>(text.size()), text_room)));
  const int32_t v = find_int(list, count, pattr::page_break, -1);
  Environment e(f.markup.document, "ByLine");
  if (host::failed(e.status())) return done(e.status());
  LineForm form;
  // Spaces a byline from an earlier one in the same section. With value_371 at 2 and page_break 0,
  // the first byline gets no lines before it and the second gets 2. A missing page_break is -1 and
  // never adds lines.
  form.blank_lines = v == 0 && f.byline_count > 0 ? f.markup.value_371 : 0;
  // Missing counts as 1, so a plain request ends the byline with two "\par", one on each side of
  // the colour reset. An explicit 0 writes neither.
  const int32_t p = v < 0 ? 1 : v;
  form.par_after = form.par_before_reset = p != 0;
  form.keep_next = true;
  form.escape = true;
  Status status = spit_titles(f, e, text, form);
  // The environment is closed whether or not the line was written, and a failure of the line takes
  // precedence over one of the closing.
  const Status ended = e.end();
  if (!host::failed(status)) status = ended;
  ++f.byline_count;
  return done(status);
}

// ---- titles

Status oda_title(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  // The first two items are positional; the search for named items starts at the third.
  AttributeItem* rest = count > 2 ? list + 2 : nullptr;
  const int32_t rest_count = count > 2 ? count - 2 : 0;
  const AttributeItem* lines = find_item(rest, rest_count, pattr::lines_given);
  // The item may carry a number or a pointer, so either one being set counts as lines given.
  // oda_new_title uses the same test.
  const bool with_lines = lines && (item_int(*lines) != 0 || item_pointer_word(*lines) != 0);
  auto* holder = find_object(rest, rest_count, pattr::entries);
  Status status = host::status::ok;
  if (with_lines && holder && !find_int(rest, rest_count, pattr::titles, 0) &&
      !find_int(rest, rest_count, pattr::footnotes, 0)) {
    for (auto* entry = reinterpret_cast<host::ContentsEntry*>(holder); entry;
         entry = entry->next) {
      // The visited list lives in the agent and so spans requests: an entry it already holds gets
      // no second make_dir.
      if (have_visited_dir(entry, nullptr, &f.visited)) continue;
      status = send_self(agent, osel::make_dir, {pointer_item(attr::positional, entry)});
      if (host::failed(status)) break;
    }
  } else if (!with_lines) {
    // Titles changed without being written yet. The next notes see this in oda_new_title and start
    // a new section first, so that the page carries the new titles.
    f.titles_changed = 1;
  }
  // The parent runs last, after the contents entries have been handled, and not at all when one of
  // them failed.
  if (!host::failed(status)) status = agent_parent(object, class_argument, selector, count, list);
  agent_trace(f, class_argument, selector, "Exited.");
  return status;
}

Status oda_new_title(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  const auto done = [&](Status s) {
    agent_trace(f, class_argument, selector, "Exited.");
    return s;
  };
  Object* document = f.markup.document;
  if (!document || !f.put) return done(host::status::ok);
  Object* formatter = f.markup.title_object;
  Object** titles = f.markup.title_lines;
  int32_t title_count = f.markup.title_count;
  if (const AttributeItem* item = find_item(list, count, pattr::formatter))
    formatter = static_cast<Object*>(item_object(*item));
  if (const AttributeItem* item = find_item(list, count, pattr::title_list)) {
    titles = static_cast<Object**>(item->pointer);
    // A null list gives a count of 0 and a negative count is raised to 0, so the loop below never
    // indexes a missing array.
    title_count = titles ? std::max(item_count(*item), 0) : 0;
  }
  const AttributeItem* lines_item = find_item(list, count, pattr::lines_given);
  const bool lines_given =
      lines_item && (item_int(*lines_item) != 0 || item_pointer_word(*lines_item) != 0);
  const int32_t page_value = find_int(list, count, pattr::page_value, 0);
  const int32_t x = find_int(list, count, pattr::titles, 0);
  const int32_t y = find_int(list, count, pattr::footnotes, 0);
  Status status = host::status::ok;
  // 1.
  if (lines_given && x == 0 && y == 0 && f.titles_changed) {
    status = send_self(agent, osel::new_page, {int_item(pattr::page_break, page_value)});
    // With a nonzero page value the request ends with the new page. With 0 the section continues
    // the page and the notes are written into it below.
    if (host::failed(status) || page_value != 0) return done(status);
  } else if (y != 0) {
    if (status = write_line(f, "\\par", piece::transcode); host::failed(status)) return done(status);
  }
  // 2.
  if (!lines_given) f.titles_changed = 0;
  // 3.
  int32_t written = 0;
  // The index runs over the whole list while written counts only real output, so blank titles in
  // between do not use up the limit.
  for (int32_t i = 0; i < title_count && written < most_titles; ++i) {
    Object* line = titles[i];
    if (!line) {
      ++written;
      if (status = write_line(f, "\\par", piece::transcode); host::failed(status)) return done(status);
      continue;
    }
    TitleLine t;
    if (status = read_title(line, formatter, lines_given, t); host::failed(status))
      return done(status);
    Justifications justs(t.just, t.second);
    if (lines_given) {
      // Notes and messages.
      const int32_t s = t.skip != -1 ? t.skip : x != 0 ? f.markup.value_371 : 1;
      if (f.vspace_state == 0 && host::failed(status = tspace(f, s))) return done(status);
      // For notes x is 0, so each one gets its blank lines. With the titles item set the state
      // turns nonzero, and the lines after the first follow without a gap.
      f.vspace_state = x;
      if (t.text.empty() || blank(t.text)) {
        // A message without text is drawn as a rule, a paragraph with a top border of 15 twips. An
        // unset rule is -1 and counts as wanted; only an explicit 0 turns it off.
        if (t.message != -1 && t.message != 0 && t.rule != 0) {
          status = write_line(f, "\\pard\\brdrt\\brdrs\\brdrw15{\\par}\\pard",
                              piece::transcode | piece::line_end);
          if (host::failed(status)) return done(status);
        }
        continue;
      }
      size_t at = 0;
      const Severity* severity = find_severity(t.text, &at);
      std::string_view cell = t.text;
      if (severity) {
        // Drops the code and what stands before it: "%2zLow memory" becomes "Low memory" in the
        // cell, while the severity shows in the banner.
        cell.remove_prefix(at + severity->code.size());
      } else {
        cell.remove_prefix(at);
      }
      const std::string_view content =
          severity ? severity->content : t.fixed ? "ProcTitleFixed" : "ProcTitle";
      // A note with a severity is set left whatever letters it carries. Otherwise the first letter
      // wins over the second, and 'A' stands in when neither is set.
      const char letter = severity ? 'L' : t.just ? t.just : t.second ? t.second : 'A';
      ItemList table{string_item(pattr::style, "TitleAndNoteContainer"),
                     int_item(pattr::keep, t.keep), justs.item()};
      ItemList banner{char_item(pattr::vjust_banner, 'T'),
                      string_item(pattr::style, severity ? severity->banner : ""),
                      char_item(pattr::second_just, 'L')};
      ItemList cell_items{string_item(pattr::style, content), int_item(pattr::fixed_pitch, t.fixed),
                          string_item(pattr::text, cell), int_item(pattr::percent, 1),
                          int_item(pattr::escapes, 1), char_item(pattr::second_just, letter)};
      // The banner list is built in either case but handed over only with a severity, so its empty
      // style is not used.
      status = one_row_table(document, table, severity ? &banner : nullptr, cell_items);
      if (host::failed(status)) return done(status);
      ++written;
      continue;
    }
    // Procedure titles.
    if (t.text.empty() || blank(t.text)) continue;
    ItemList table{string_item(pattr::style, "TitleAndNoteContainer"), justs.item()};
    ItemList cell_items{string_item(pattr::style, t.fixed ? "ProcTitleFixed" : "ProcTitle"),
                        string_item(pattr::text, t.text), int_item(pattr::fixed_pitch, t.fixed),
                        int_item(pattr::escapes, 1)};
    // Added only when set, so that an unset letter leaves the justification to the cell's style.
    if (t.just) cell_items.add(char_item(pattr::just, t.just));
    if (t.second) cell_items.add(char_item(pattr::second_just, t.second));
    if (status = one_row_table(document, table, nullptr, cell_items); host::failed(status))
      return done(status);
    ++written;
  }
  // 4.
  if (!lines_given && title_count > 0) status = write_line(f, "\\par", piece::transcode);
  return done(status);
}

}  // namespace kel::rtf
