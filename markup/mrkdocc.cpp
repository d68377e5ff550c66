// The markup document's text cleaner: format directives, reserved characters, inline escapes
// and wrapping rewritten into the put block's clean buffer, and the splitter that cleans the
// segments of a text between split characters and joins them with the break text.
// Choice of this build: the slots in force before the first inline style are remembered once,
// and every span an inline style opens is ended (by the next style escape or at the end of
// the text), so no text leaves a span open.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/genstr.h"
#include "common/prtctx.h"
#include "common/wzstr.h"
#include "gendoc/gendoc.h"
#include "gendoc/genenv.h"
#include "gendoc/genshare.h"
#include "host/services.h"
#include "host/styles.h"
#include "markup/mrkdoc.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace da = doc_attr;
namespace ds = doc_selector;

constexpr uint32_t buffer_flags = 4;
constexpr int32_t clean_growth = 2048;
// Stands in for a split character of -1 or one whose low byte is 0xFF. The value lies above the
// range of a byte.
constexpr int32_t no_split_character = 0x20000;
constexpr int32_t severity_set = 205;
constexpr int32_t protect_special_slot = 61;  // PROTECTSPECIALCHARS
constexpr int32_t element_item = 7;           // resolved items: the inline style element
constexpr int32_t environment_item = gendoc::env_item::self;  // resolved items: the environment
constexpr std::string_view span = "span";

MarkupDocumentFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<MarkupDocumentFields>(object, class_argument);
}

// The clean buffer replaced by one of the given capacity, its bytes kept.
Status regrow_clean(Object* self, PutBlock& b, int64_t capacity) {
  // The new buffer is obtained before the old one is freed, so a failed allocation leaves the put
  // block with its old buffer, length and capacity intact.
  auto* bigger = static_cast<char*>(
      vmalloc_handler(self->pool, static_cast<size_t>(capacity), buffer_flags));
  if (!bigger) return host::status::no_memory;
  if (b.clean_length > 0) std::memcpy(bigger, b.clean_buffer, static_cast<size_t>(b.clean_length));
  if (b.clean_buffer) vmfree_handler(self->pool, b.clean_buffer, -1, buffer_flags);
  b.clean_buffer = bigger;
  // The narrowing holds because both callers refuse a needed size above INT32_MAX and
  // grown_capacity clamps to it.
  b.clean_capacity = static_cast<int32_t>(capacity);
  return host::status::ok;
}

// The capacity a full buffer grows to for needed bytes: at least half as large again, in steps
// of 2048 bytes, so that cleaning a long text copies it a bounded number of times and the
// time stays linear in the text.
int64_t grown_capacity(int64_t capacity, int64_t needed) {
  // For example, capacity 2048 with 2100 bytes needed gives max(2100, 3072) = 3072, which rounds
  // up to 4096. Capacity 4096 with 4097 needed gives 6144, already a multiple of 2048.
  int64_t bigger = std::max<int64_t>(needed, capacity * 3 / 2);
  bigger = (bigger + clean_growth - 1) / clean_growth * clean_growth;
  // Rounding can pass INT32_MAX. The clamp still leaves room for the text, since callers have
  // checked that needed itself fits.
  return std::min<int64_t>(bigger, INT32_MAX);
}

// Appends to the clean buffer.
Status append_clean(Object* self, PutBlock& b, const char* text, int32_t length) {
  // An empty piece returns here, so a null pointer with length 0 does not reach memcpy.
  if (length <= 0) return host::status::ok;
  // The sum is taken in 64 bits so that it cannot overflow before it is compared with INT32_MAX.
  const int64_t needed = int64_t{b.clean_length} + length;
  if (needed > b.clean_capacity) {
    if (needed > INT32_MAX) return host::status::no_memory;
    if (Status s = regrow_clean(self, b, grown_capacity(b.clean_capacity, needed));
        host::failed(s)) {
      return s;
    }
  }
  std::memcpy(b.clean_buffer + b.clean_length, text, static_cast<size_t>(length));
  b.clean_length += length;
  return host::status::ok;
}

// Appends a run of bytes that the cleaner copies as they are, at once. The buffer is left as
// large as appending them one at a time would have left it.
Status append_copied(Object* self, PutBlock& b, const char* text, int32_t length) {
  const int64_t needed = int64_t{b.clean_length} + length;
  if (needed > b.clean_capacity) {
    if (needed > INT32_MAX) return host::status::no_memory;
    // Growth is replayed as if each full buffer had asked for one more byte. From 2048 with 7000
    // needed the steps are 4096, 6144, 10240, where append_clean would go straight to 8192. A
    // capacity of 0 starts at 2048, so the loop ends.
    int64_t capacity = b.clean_capacity;
    while (capacity < needed) capacity = grown_capacity(capacity, capacity + 1);
    if (Status s = regrow_clean(self, b, capacity); host::failed(s)) return s;
  }
  std::memcpy(b.clean_buffer + b.clean_length, text, static_cast<size_t>(length));
  b.clean_length += length;
  return host::status::ok;
}

Status append_clean(Object* self, PutBlock& b, std::string_view text) {
  return append_clean(self, b, text.data(), static_cast<int32_t>(text.size()));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One request of clean_string, over one or two passes of text.
class Cleaner {
 public:
  // A print context, when there is one, decides the escape character alone. Otherwise the host
  // output context supplies it, and there a zero word means that none is set.
  Cleaner(Object* self, MarkupDocumentFields& f) : self_(self), f_(f), b_(f.put) {
    g_ = &f.generic;
    context_ = g_->print_context;
    if (context_) {
      escape_ = context_->escape_character;
    } else if (g_ && g_->host.output_context) {
      const int32_t word = g_->host.output_context->escape_character;
      escape_ = word != 0 ? word : gen::escape_none;
    }
    double_byte_ = v_global_gcb_anchor && v_global_gcb_anchor->charset &&
                   v_global_gcb_anchor->charset->double_byte != 0;
  }
  // Releases the work string and the second-pass copy on whichever path run returns, including the
  // failing ones.
  ~Cleaner() {
    if (work_.data) free_gen_string(self_->pool, &work_);
    if (copy_) vmfree_handler(self_->pool, copy_, -1, buffer_flags);
  }
  Cleaner(const Cleaner&) = delete;
  Cleaner& operator=(const Cleaner&) = delete;

  // Cleans text onto the end of the clean buffer. The first pass interprets directives and
  // replaces reserved characters; a second pass runs only if the first one met %w, because whether
  // to break there depends on the cleaned length. A failure in either pass returns at once, with
  // the output so far left in the buffer.
  Status run(std::string_view text, int32_t width, bool directives, bool blank_mode, bool protect) {
    width_ = width;
    // With width 72 and a clean_unit of 1 the threshold is 75, so the first blank that can break
    // is one with more than 75 characters counted before it. Width 0 turns wrapping off.
    threshold_ = width != 0 ? (width + 3) * b_.clean_unit : 0;
    directives_ = directives;
    blank_mode_ = blank_mode;
    protect_ = protect;
    Status status = pass(text);
    if (host::failed(status)) return status;
    // 5. A wrap point asks for a second pass over everything cleaned so far.
    if (wrap_seen_) {
      const int32_t length = b_.clean_length;
      // The second pass writes into the clean buffer from its start, so its input has to be a
      // separate copy. At least one byte is requested, so that an empty result does not ask for a
      // block of size zero.
      copy_ = static_cast<char*>(
          vmalloc_handler(self_->pool, static_cast<size_t>(length > 0 ? length : 1), buffer_flags));
      if (!copy_) return host::status::no_memory;
      std::memcpy(copy_, b_.clean_buffer, static_cast<size_t>(length));
      // Blank mode keeps the second pass from cleaning twice: a reserved character that came out
      // of a substitution is copied, not replaced again. Only protected blanks and the %w marks
      // are still rewritten.
      directives_ = blank_mode_ = protect_ = true;
      no_clean_ = -1;
      // Cleared so that ordinary blanks may wrap again in the second pass. Blank mode does not
      // reach directive, so the flag cannot be set again and no third pass is needed.
      wrap_seen_ = false;
      count_ = 0;
      b_.clean_length = 0;
      status = pass(std::string_view(copy_, static_cast<size_t>(length)));
      if (host::failed(status)) return status;
    }
    // The span left open by the last inline style is closed here, after both passes, so that its
    // ending lands behind the whole text.
    return styled_ ? end_style() : host::status::ok;
  }

 private:
  // A position past the end answers false, which lets directive probe the bytes after '%' without
  // a length check of its own. In single-byte character sets each position inside the text
  // qualifies.
  bool single_byte(std::string_view text, size_t i) const {
    if (i >= text.size()) return false;
    return !double_byte_ || wzsxoff(const_cast<char*>(text.data()), static_cast<int32_t>(i)) == 1;
  }
  // Two characters count as escapes: the fixed gen::escape and the one the constructor found, if
  // it is not negative.
  bool is_escape(char ch) const {
    return ch == gen::escape || (escape_ >= 0 && static_cast<uint8_t>(ch) == escape_);
  }
  std::string_view break_text() const {
    return {f_.break_text, static_cast<size_t>(f_.break_length)};
  }
  // Here k is zero-based, one less than the entry in character_map. The caller must have checked
  // that the substitution table exists.
  std::string_view substitution(int32_t k) const {
    const Substitution& s = f_.special.substitutions[k];
    return {s.text, static_cast<size_t>(s.length)};
  }
  AttributeItem* current_slots() const { return g_ ? g_->current_slots : nullptr; }

  Status out(std::string_view text) { return append_clean(self_, b_, text); }

  // 3.5 and 3.6: a blank past the threshold becomes the break text, else the byte is copied.
  Status wrap_or_copy(std::string_view text, size_t i, char ch) {
    // A blank breaks only if at least three bytes follow it: in a text of 100 bytes the one at
    // index 96 may, the one at 97 may not. Once %w has been seen, blanks are copied and the choice
    // is left to the second pass. plain_end repeats this test and has to change with it.
    if (i + 3 < text.size() && !wrap_seen_ && width_ != 0 && count_ > threshold_ && ch == ' ' &&
        single_byte(text, i)) {
      count_ = 0;
      return out(break_text());
    }
    ++count_;
    return out(std::string_view(&ch, 1));
  }

  // 3.3: whether the text is written without its reserved characters replaced.
  Status decide(std::string_view text) {
    // The answer is found once per pass and kept, so the subclass is asked about the whole text at
    // most once in a pass. run resets it before the second pass.
    if (no_clean_ >= 0) return host::status::ok;
    int32_t mode = 0;
    // The current style's slot comes first, and the document's clean_mode counts only if the slot
    // gives 0. Mode 2 writes the text unreplaced, higher modes replace, and anything lower puts
    // the question to the object through no_clean.
    if (AttributeItem* slots = current_slots()) mode = item_int(slots[protect_special_slot]);
    if (mode == 0) mode = f_.clean_mode;
    if (mode == 2) {
      no_clean_ = 1;
    } else if (mode > 2) {
      no_clean_ = 0;
    } else {
      ItemList ask{string_item(host::attr::positional, text),
                   result_item(host::attr::positional, host::type::int32)};
      if (Status status = send_attributes(self_, ds::no_clean, ask); host::failed(status)) {
        return status;
      }
      no_clean_ = item_int(ask[1]) != 0 ? 1 : 0;
    }
    return host::status::ok;
  }

  // Writes the message text found under number s, then a colon and a blank. If the lookup gives no
  // text, only the colon and blank are written.
  Status severity(int32_t s) {
    const char* text = nullptr;
    int32_t length = 0;
    wkread(severity_set, s, &text, &length);
    if (text && length > 0) {
      if (Status status = out(std::string_view(text, static_cast<size_t>(length)));
          host::failed(status)) {
        return status;
      }
    }
    return out(": ");
  }

  // 3.2: a host format directive at '%'. *handled is false when the byte goes on to 3.3.
  Status directive(std::string_view text, size_t& i, bool* handled) {
    *handled = true;
    const size_t start = i;
    // Reading past the end yields a NUL, so a directive cut off by the end of the text matches
    // none of the cases.
    const auto at = [&](size_t j) { return j < text.size() ? text[j] : '\0'; };
    // Digits are skipped as a count, as in %20n, unless the byte after the first one is z: in %2z
    // the digit is the level and is needed further down.
    if (at(i + 2) != 'z' && is_digit(at(i + 1))) {
      while (is_digit(at(i + 1))) ++i;
    }
    int32_t selected = 0;
    if (single_byte(text, i + 1)) {
      switch (at(i + 1)) {
        case '%':
          ++count_;
          ++i;
          return out("%");
        case 'm':
        // These three directives are consumed and leave nothing in the output.
        case 'a':
        case 'h':
          ++i;
          return host::status::ok;
        case '-':
        case 'n':
          // Accepts the form %-2n, with one character between the hyphen and the n. For that text
          // i moves from the percent sign to the n. Without an n in that place the switch is left
          // and the percent sign is treated as text.
          if (at(i + 1) == '-') {
            if (at(i + 3) != 'n') break;
            i += 2;
          }
          ++i;
          // A line break that opens the text writes nothing; elsewhere it becomes the break text
          // and the character count starts over.
          if (start == 0) return host::status::ok;
          count_ = 0;
          return out(break_text());
        case 'w':
          // The mark stays in the clean buffer as it is, and the flag makes run start the second
          // pass, which turns it into a break or a blank.
          wrap_seen_ = true;
          ++i;
          return out("%w");
        case 'z':
          selected = 95;
          ++i;
          break;
        default:
          break;
      }
    }
    if (at(i + 2) == 'z' && single_byte(text, i + 2)) {
      // The numbers do not follow the levels in order: %1z selects 95, %2z 97, %3z 96 and %4z 98.
      // A plain %z selects 95 as well.
      constexpr int32_t levels[] = {95, 97, 96, 98};
      const char level = at(i + 1);
      if (level >= '1' && level <= '4') {
        selected = levels[level - '1'];
        i += 2;
      }
    }
    if (selected != 0) return severity(selected);
    // The digits skipped above stay skipped.
    *handled = false;
    return host::status::ok;
  }

  // 4.1: the span in force ends and the slots from before it are current again.
  Status end_style() {
    // The element and the environment are reached through the current slots, so both must be dealt
    // with before the remembered slots are put back. The release here answers the bind sent by
    // switch_style.
    if (AttributeItem* slots = current_slots()) {
      if (auto* element = static_cast<Object*>(item_object(slots[element_item]));
          element && slots[element_item].type == host::type::object) {
        host::call_slot(element->class_node->delete_slot, element, host::selector::delete_object, 0,
                        nullptr);
        // The slot is emptied after the delete so that a later use of the same slots does not
        // delete the element a second time.
        slots[element_item] = AttributeItem{};
      }
      if (auto* environment = static_cast<Object*>(item_object(slots[environment_item]))) {
        ItemList none;
        send_attributes(environment, host::selector::release, none);
      }
    }
    if (g_) g_->current_slots = remembered_;
    styled_ = false;
    // The work string still holds the last result, so its length is reset before its address is
    // handed over for the closing text. The span_end item tells this call from the one that opens
    // a span.
    work_.length = 0;
    ItemList call{string_item(da::function_name, span), int_item(da::span_end, 1),
                  address_item(da::function_out, &work_)};
    if (Status status = send_attributes(self_, ds::format_function, call); host::failed(status)) {
      return status;
    }
    return out(std::string_view(work_.data ? work_.data : "", static_cast<size_t>(work_.length)));
  }

  // 4: an inline style switch at the escape character.
  Status switch_style(std::string_view text, size_t& i) {
    // Spans do not nest: the one in force is closed before the next is read. The slots are
    // remembered only when no span is open, so that end_style returns to the slots from before the
    // styles.
    if (styled_) {
      if (Status status = end_style(); host::failed(status)) return status;
    } else {
      remembered_ = current_slots();
    }
    const int32_t consumed =
        get_style(&text[i], static_cast<int32_t>(text.size() - i), &work_, self_,
                  g_ ? g_->string_manager : nullptr, self_->pool, context_, &f_.handles);
    i += static_cast<size_t>(consumed);
    // A result too short to hold a switch opens nothing. As the earlier span has been ended by
    // then, the text goes on under the remembered slots.
    if (work_.length < gen::style_switch_size) return host::status::ok;
    AttributeItem* slots = style_switch_items(&f_.handles, work_.data);
    if (!slots || slots == current_slots()) return host::status::ok;
    // The new slots are made current and styled_ is set before format_function is called, so the
    // opening text is produced under the new style.
    if (g_) g_->current_slots = slots;
    styled_ = true;
    if (auto* environment = static_cast<Object*>(item_object(slots[environment_item]))) {
      ItemList none;
      send_attributes(environment, host::selector::bind, none);
    }
    work_.length = 0;
    ItemList call{string_item(da::function_name, span), address_item(da::function_out, &work_)};
    if (Status status = send_attributes(self_, ds::format_function, call); host::failed(status)) {
      return status;
    }
    return out(std::string_view(work_.data ? work_.data : "", static_cast<size_t>(work_.length)));
  }

  // 3.7: the escape character and what follows it.
  Status escape(std::string_view text, size_t& i) {
    // An escape character that ends the text is dropped.
    if (i + 1 >= text.size()) return host::status::ok;
    const char next = text[i + 1];
    const auto left = static_cast<int32_t>(text.size() - i);
    if (next == '{') {
      // The result of the function goes straight into the clean buffer, without directives or
      // substitutions being applied to it. i moves by the bytes consumed, and the loop in pass
      // adds one more.
      const int32_t consumed = get_func(&text[i], left, &work_, self_, self_->pool, context_);
      i += static_cast<size_t>(consumed);
      return out(std::string_view(work_.data ? work_.data : "", static_cast<size_t>(work_.length)));
    }
    if (next == gen::raw) {
      const std::string_view name = gendoc::namespace_of(self_);
      const int32_t consumed = get_raw(&text[i], left, &work_, self_->pool, name.data(),
                                       static_cast<int32_t>(name.size()));
      // With nothing consumed only the escape character is dropped, and the bytes after it are
      // cleaned as ordinary text.
      if (consumed == 0) return host::status::ok;
      i += static_cast<size_t>(consumed);
      const std::string_view form(work_.data ? work_.data : "", static_cast<size_t>(work_.length));
      // What is written is the part of the form behind its first raw marker. A form without a
      // marker writes nothing.
      const size_t r = form.find(gen::raw);
      return r == std::string_view::npos ? host::status::ok : out(form.substr(r + 1));
    }
    if (next == 'S') return switch_style(text, i);
    // Before any other character the escape is dropped and that character is cleaned as usual.
    return host::status::ok;
  }

  // Where the run of bytes from i that are copied as they stand ends: none is mapped, starts
  // a directive or an escape, or is a blank the width wraps at. Only for single-byte texts.
  size_t plain_end(std::string_view text, size_t i) const {
    // Must agree with pass and wrap_or_copy: a byte may be run over only if they would copy it
    // unchanged. A new special case there needs a stop here too, or the run will swallow it. The
    // local count advances with i so that the wrap test fires at the same blank as it would byte
    // by byte.
    const size_t size = text.size();
    const uint8_t* map = f_.special.substitutions ? f_.character_map : nullptr;
    const int32_t escape = escape_ >= 0 ? escape_ : gen::escape;
    int32_t count = count_;
    for (; i < size; ++i, ++count) {
      const int32_t c = static_cast<uint8_t>(text[i]);
      if (c == gen::escape || c == escape) break;
      // Blanks, percent signs and byte 3 all lie at or below '%'.
      if (c <= '%') {
        // A blank is mapped only while blanks are protected.
        if (c == ' ') {
          if (map && map[c] != 0 && protect_) break;
          if (width_ != 0 && !wrap_seen_ && count > threshold_ && i + 3 < size) break;
          // Skips the map test below: a blank that is mapped but not protected is copied as a
          // blank.
          continue;
        }
        if (c == '%' && directives_) break;
      }
      if (map && map[c] != 0) break;
    }
    return i;
  }

  Status pass(std::string_view text) {
    // Takes each byte to one of four ends: copied in a run, replaced or read as a directive,
    // handled as an escape, or wrapped or copied singly. The helpers leave i on the last byte they
    // used, and the loop steps past it.
    for (size_t i = 0; i < text.size(); ++i) {
      if (!double_byte_) {
        // Bytes with nothing to do are copied a run at a time, a whole text at once when it
        // has nothing to clean.
        const size_t end = plain_end(text, i);
        if (end > i) {
          const auto length = static_cast<int32_t>(end - i);
          if (Status status = append_copied(self_, b_, text.data() + i, length);
              host::failed(status)) {
            return status;
          }
          count_ += length;
          i = end - 1;
          continue;
        }
      }
      const char ch = text[i];
      // 3.1.
      int32_t k = f_.character_map[static_cast<uint8_t>(ch)] - 1;
      // No substitution applies to an unprotected blank, to a byte that belongs to a double-byte
      // character, or when there is no substitution table. k is then -1.
      if ((ch == ' ' && !protect_) || !single_byte(text, i) || !f_.special.substitutions) k = -1;
      Status status = host::status::ok;
      if (k >= 0 || (directives_ && ch == '%')) {
        // 3.2.
        bool handled = false;
        // Blank mode expects text that is already clean: mapped blanks are replaced, %w becomes a
        // break past the threshold and a blank before it, and other reserved characters are
        // copied. Setting handled keeps decide out of it.
        if (blank_mode_) {
          handled = true;
          if (ch == ' ' && k >= 0) {
            ++count_;
            status = out(substitution(k));
          } else if (ch == '%' && i + 3 < text.size() && text[i + 1] == 'w') {
            ++i;
            if (width_ != 0 && count_ > threshold_) {
              count_ = 0;
              status = out(break_text());
            } else {
              ++count_;
              status = out(" ");
            }
          } else {
            ++count_;
            status = out(std::string_view(&text[i], 1));
          }
        } else if (directives_ && ch == '%' && i + 1 < text.size()) {
          status = directive(text, i, &handled);
        }
        if (!handled && !host::failed(status)) {
          // 3.3, 3.4.
          status = decide(text);
          if (!host::failed(status)) {
            // Only a percent sign can arrive here with k at -1. ch was read before directive moved
            // i, so it is still the percent sign that is written, not the last digit skipped.
            if (k == -1 || no_clean_ == 1) {
              status = wrap_or_copy(text, i, ch);
            } else {
              ++count_;
              status = out(substitution(k));
            }
          }
        }
      } else if (is_escape(ch)) {
        status = escape(text, i);
      } else {
        status = wrap_or_copy(text, i, ch);
      }
      if (host::failed(status)) return status;
    }
    return host::status::ok;
  }

  Object* self_;
  MarkupDocumentFields& f_;
  PutBlock& b_;
  gendoc::DocumentFields* g_ = nullptr;
  PrintContext* context_ = nullptr;
  int32_t escape_ = gen::escape_none;
  bool double_byte_ = false;
  int32_t width_ = 0;
  int32_t threshold_ = 0;
  int32_t count_ = 0;      // characters since the last break
  int32_t no_clean_ = -1;  // -1 undecided
  bool directives_ = false;
  bool blank_mode_ = false;
  bool protect_ = false;
  bool wrap_seen_ = false;
  bool styled_ = false;
  // The slots in force before the first inline style; meaningful only while styled_ is set.
  AttributeItem* remembered_ = nullptr;
  // One buffer shared by functions, raw forms, style switches and span texts. Each result must be
  // written out before the next call reuses it.
  GenString work_{};
  // The input of the second pass, which must stay allocated until that pass ends.
  char* copy_ = nullptr;
};

}  // namespace

namespace detail {

// Cleans the text in the first item and leaves the result in the put block's clean buffer; the
// remaining items are options. A new Cleaner is made for each request, so the count towards the
// wrap threshold starts at 0 even when the text is appended to earlier output.
Status clean_string(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  // 1.
  int32_t width = 0;
  bool restart = false, directives = false, blank_mode = false, protect = false;
  for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    switch (item.code) {
      case da::width:
        width = item_int(item);
        break;
      case da::restart:
        restart = item_int(item) != 0;
        break;
      case da::blank_mode:
        // Blank mode brings blank protection with it. Items are applied in list order, so a
        // protect_blanks item that comes later overrides this.
        blank_mode = protect = item_int(item) != 0;
        break;
      case da::directives:
        directives = item_int(item) != 0;
        break;
      case da::protect_blanks:
        protect = item_int(item) != 0;
        break;
      default:
        break;
    }
  });
  // While the put block is collecting, a restart is ignored and the new text is added to what is
  // already there.
  if (restart && !f.put.collect) f.put.clean_length = 0;
  Cleaner cleaner(self, f);
  return cleaner.run(item_text(list[0]), width, directives, blank_mode, protect);
}

// Adds text to the clean buffer as it stands, with no directives or substitutions. The first
// restart item found decides whether the buffer is emptied first, and as in clean_string a
// collecting put block is not emptied.
Status append_2_clean(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  PutBlock& b = fields_of(object, class_argument).put;
  if (count < 1) return host::status::bad_request;
  for (int32_t i = 1; i < count; ++i) {
    if (list[i].code != da::restart) continue;
    if (item_int(list[i]) != 0 && !b.collect) b.clean_length = 0;
    break;
  }
  return append_clean(self, b, item_text(list[0]));
}

constexpr int16_t split_codes[] = {da::width, da::directives, da::protect_blanks};

Status split_string(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  PutBlock& b = fields_of(object, class_argument).put;
  if (count < 2) return host::status::bad_request;
  const std::string_view text = item_text(list[0]);
  // 1.
  int32_t split = item_int(list[1]);
  if (split == -1 || (split & 0xFF) == 0xFF) split = no_split_character;
  const ItemPick<split_codes> pick(list + 2, count - 2);
  const int32_t width = pick.find_int<da::width>(0);
  const int32_t directives = pick.find_int<da::directives>(0);
  int32_t protect = pick.find_int<da::protect_blanks>(0);
  const auto length = static_cast<int32_t>(text.size());
  // Each piece is sent to the object as a clean_string request, so a subclass that answers this
  // selector takes part in the cleaning.
  auto clean = [&](std::string_view piece, int32_t piece_width, int32_t restart) {
    AttributeItem items[] = {string_item(host::attr::positional, piece),
                             int_item(da::width, piece_width), int_item(da::restart, restart),
                             int_item(da::protect_blanks, protect),
                             int_item(da::directives, directives)};
    return send_attributes(self, ds::clean_string, items);
  };
  // 3.
  if (!ztxany(split, text.data(), length)) return clean(text, width, 1);
  // 2.
  ItemList answer{result_item(host::attr::positional, host::type::string)};
  Status status = send_attributes(self, ds::get_split, answer);
  if (host::failed(status)) return status;
  const std::string_view joint = item_text(answer[0]);
  int32_t state = 0;
  bool first = true;
  // Only the first piece restarts the clean buffer; later ones are appended. With '/' as the split
  // character and a blank as the joint, a/b/c comes out as a b c. The pieces are cleaned with
  // width 0, so they are not wrapped.
  do {
    int32_t offset = 0, piece = 0;
    status = ztxnext(split, text.data(), length, 0, &state, &offset, &piece);
    if (host::failed(status)) return status;
    // A piece one byte shorter than the text means that the split character stands at one end of
    // it, as in abc/ with a piece of 3 out of 4 bytes. Blanks are then protected for this piece
    // and those after it.
    if (piece == length - 1) protect = 1;
    status = clean(text.substr(static_cast<size_t>(offset), static_cast<size_t>(piece)), 0,
                   first ? 1 : 0);
    if (host::failed(status)) return status;
    first = false;
    // The joint goes between pieces and not behind the last one. It is appended directly, so that
    // markup in it is not replaced as reserved characters.
    if (state >= 0 && !joint.empty()) {
      if (status = append_clean(self, b, joint); host::failed(status)) return status;
    }
  } while (state >= 0);
  return status;
}

// The default joint is a single blank. split_string asks for it through the object, so a subclass
// can answer with its own.
Status get_split(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count < 1) return host::status::bad_request;
  put_text(list[0], " ", 1);
  return host::status::ok;
}

}  // namespace detail

}  // namespace kel::markup
